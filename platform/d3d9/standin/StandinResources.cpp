/*
 * Keeps device resources in plain memory and counts their references and locks, so that wrong use
 * by a caller shows up as a recorded violation. An object starts with one caller reference and
 * deletes itself once caller references and device bindings are both zero. Texture levels pass
 * their counting on to the texture that owns them. A lock is logged first, may then fail with an
 * injected result, and is checked for state and range before a pointer into the memory is handed
 * out. Ids, live counts, the log and the number of open locks are shared through core().
 */
#include "platform/d3d9/standin/StandinResources.h"

#include "platform/d3d9/standin/CStandinDevice.h"

#include <algorithm>
#include <string>

namespace ulx {
namespace d3d9 {
namespace standin {

// The member `listed` ends up false for a null device or KIND_NONE, whatever the argument says, so
// destroyIfUnused takes out only what was put in here.
CCounted::CCounted(EKind kind, CStandinDevice* device, bool listed)
    : id(core().newId()), kind(kind), device(device), listed(listed && device && kind != KIND_NONE)
{
    if (kind < KIND_COUNT)
        ++core().alive[kind];
    if (this->listed)
        device->addResource(this);
}

CCounted::~CCounted()
{
    // The test for zero keeps the unsigned counter from wrapping.
    if (kind < KIND_COUNT && core().alive[kind] > 0)
        --core().alive[kind];
}

u32 CCounted::addCaller()
{
    ++callerRefs;
    return references();
}

u32 CCounted::releaseCaller()
{
    // A Release too many is reported and changes nothing. Taking one from an unsigned zero would
    // wrap and keep the object alive.
    if (callerRefs == 0) {
        core().violate("Release of #" + std::to_string(id) + ", which the caller no longer holds");
        return references();
    }
    --callerRefs;
    // Read before destroyIfUnused, which may delete this object; no member may be touched after
    // that call.
    const u32 left = references();
    destroyIfUnused();
    return left;
}

void CCounted::unbind()
{
    if (bindings > 0)
        --bindings;
    destroyIfUnused();
}

void CCounted::destroyIfUnused()
{
    if (references() != 0)
        return;
    // The device's entry goes first, or its list would keep a pointer to a deleted object.
    if (listed && device)
        device->removeResource(this);
    delete this;
}

namespace {

bool rectInside(const SRect& r, u32 width, u32 height)
{
    // Empty and reversed rectangles are refused. The signed tests come first, so right and bottom
    // are known to be positive when they are cast.
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && static_cast<u32>(r.right) <= width
           && static_cast<u32>(r.bottom) <= height;
}

} // namespace

// A level gets KIND_NONE and so is never listed with the device, although `own` is false for it.
CSurface::CSurface(CStandinDevice* device, const SSurfaceDesc& desc, CTexture* parent, bool own)
    : CCounted(parent ? KIND_NONE : KIND_SURFACE, device, !own), desc(desc), parent(parent)
{
    pool = desc.pool;
    const u32 bytes = std::max<u32>(formatBytesPerPixel(desc.format), 1);
    // Padding makes rows longer than their pixels: 64 pixels of 4 bytes with a padding of 16 give
    // a pitch of 272, so code that steps by width instead of pitch lands in the wrong place.
    pitch = desc.width * bytes + core().config.pitchPadding;
    memory.assign(static_cast<size_t>(pitch) * desc.height, 0);
}

CSurface::~CSurface()
{
    // An object deleted while locked must give its lock back, or the shared count would stay too
    // high.
    if (locked)
        --core().lockedCount;
}

u32 CSurface::AddRef()
{
    return parent ? parent->AddRef() : addCaller();
}

u32 CSurface::Release()
{
    return parent ? parent->Release() : releaseCaller();
}

Result CSurface::GetDesc(SSurfaceDesc& out)
{
    out = desc;
    return RES_OK;
}

Result CSurface::LockRect(SLockedRect& locked, const SRect* rect, u32 lockFlags)
{
    core().log.record("LockRect", objectName(this) + " " + std::to_string(lockFlags));
    if (const Result r = core().injected("LockRect"); r != RES_OK)
        return r;
    // One lock at a time per surface, even for rectangles that don't overlap.
    if (this->locked) {
        core().violate("LockRect of " + objectName(this) + ", which is locked");
        return RES_INVALIDCALL;
    }
    if (formatIsDepth(desc.format))
        return RES_INVALIDCALL;
    SRect whole{0, 0, static_cast<s32>(desc.width), static_cast<s32>(desc.height)};
    const SRect& r = rect ? *rect : whole;
    if (!rectInside(r, desc.width, desc.height))
        return RES_INVALIDCALL;
    const u32 bytes = formatBytesPerPixel(desc.format);
    locked.pitch = static_cast<s32>(pitch);
    // With a pitch of 272 and 4 bytes a pixel, a rectangle at left 2, top 3 starts at 3 * 272 + 2
    // * 4 = 824.
    locked.bits = memory.data() + static_cast<size_t>(r.top) * pitch + static_cast<size_t>(r.left) * bytes;
    this->locked = true;
    ++core().lockedCount;
    return RES_OK;
}

Result CSurface::UnlockRect()
{
    core().log.record("UnlockRect", objectName(this));
    if (const Result r = core().injected("UnlockRect"); r != RES_OK) {
        // A failed unlock still ends the lock, so that a test may go on.
        if (locked) {
            locked = false;
            --core().lockedCount;
        }
        return r;
    }
    if (!locked) {
        core().violate("UnlockRect of " + objectName(this) + ", which is not locked");
        return RES_INVALIDCALL;
    }
    locked = false;
    --core().lockedCount;
    return RES_OK;
}

CTexture::CTexture(CStandinDevice* device, u32 width, u32 height, u32 levelCount, u32 usage, EFormat format,
                   EPool pool)
    : CCounted(KIND_TEXTURE, device)
{
    this->pool = pool;
    u32 chain = 1;
    // Halves both sides, neither below 1, until both are 1: 8x2 goes to 4x1, 2x1 and 1x1, which
    // makes a chain of 4.
    for (u32 w = width, h = height; w > 1 || h > 1; w = std::max(w / 2, 1u), h = std::max(h / 2, 1u))
        ++chain;
    // Zero asks for the full chain, and a larger request is cut to it: 10 levels of an 8x2 texture
    // become 4.
    const u32 count = levelCount == 0 ? chain : std::min(levelCount, chain);
    for (u32 l = 0; l < count; ++l) {
        SSurfaceDesc d;
        d.format = format;
        d.type = RTYPE_SURFACE;
        d.usage = usage;
        d.pool = pool;
        d.width = std::max(width >> l, 1u);
        d.height = std::max(height >> l, 1u);
        levels.push_back(new CSurface(device, d, this));
    }
}

CTexture::~CTexture()
{
    // Levels are deleted directly, since their Release would only count on this texture.
    for (CSurface* level : levels)
        delete level;
}

Result CTexture::GetLevelDesc(u32 level, SSurfaceDesc& desc)
{
    if (level >= levels.size())
        return RES_INVALIDCALL;
    desc = levels[level]->desc;
    return RES_OK;
}

Result CTexture::GetSurfaceLevel(u32 level, IDirect3DSurface9** surface)
{
    core().log.record("GetSurfaceLevel", objectName(this) + " " + std::to_string(level));
    if (!surface || level >= levels.size())
        return RES_INVALIDCALL;
    if (const Result r = core().injected("GetSurfaceLevel"); r != RES_OK)
        return r;
    // The reference is taken on the texture, which the level's Release later gives back, so a held
    // level keeps its whole texture alive.
    addCaller();
    *surface = levels[level];
    return RES_OK;
}

Result CTexture::LockRect(u32 level, SLockedRect& locked, const SRect* rect, u32 lockFlags)
{
    if (level >= levels.size())
        return RES_INVALIDCALL;
    return levels[level]->LockRect(locked, rect, lockFlags);
}

Result CTexture::UnlockRect(u32 level)
{
    if (level >= levels.size())
        return RES_INVALIDCALL;
    return levels[level]->UnlockRect();
}

CBuffer::CBuffer(EKind kind, CStandinDevice* device, const SBufferDesc& desc)
    : CCounted(kind, device), desc(desc), memory(desc.size, 0)
{
    pool = desc.pool;
}

CBuffer::~CBuffer()
{
    if (locked)
        --core().lockedCount;
}

Result CBuffer::lock(const char* method, u32 offset, u32 size, void** data, u32 flags)
{
    core().log.record(method, std::string("#").append(std::to_string(id)).append(" ").append(std::to_string(offset))
                                  .append(" ").append(std::to_string(size)).append(" ").append(std::to_string(flags)));
    if (const Result r = core().injected(method); r != RES_OK)
        return r;
    // The second name depends on the kind, so a failure can be injected for index buffers while
    // vertex buffers still lock.
    if (const Result r = core().injected(kind == KIND_INDEXBUFFER ? "IndexBuffer.Lock" : "VertexBuffer.Lock");
        r != RES_OK)
        return r;
    if (!data)
        return RES_INVALIDCALL;
    if (locked) {
        core().violate(std::string(method) + " of #" + std::to_string(id) + ", which is locked");
        return RES_INVALIDCALL;
    }
    // Subtracting avoids the overflow that offset + size could have. In a buffer of 100 bytes,
    // offset 4 allows up to 96; an offset of 100 passes only with size 0.
    if (offset > desc.size || size > desc.size - offset)
        return RES_INVALIDCALL;
    *data = memory.data() + offset;
    locked = true;
    ++core().lockedCount;
    return RES_OK;
}

Result CBuffer::unlock(const char* method)
{
    core().log.record(method, std::string("#").append(std::to_string(id)));
    if (!locked) {
        core().violate(std::string(method) + " of #" + std::to_string(id) + ", which is not locked");
        return RES_INVALIDCALL;
    }
    locked = false;
    --core().lockedCount;
    return RES_OK;
}

} // namespace standin
} // namespace d3d9
} // namespace ulx

// The Direct3D 9 driver's hardware buffers: a mesh buffer's vertices and
// indices copied into default-pool vertex and index buffers, refreshed by
// the mesh buffer's change ids.

#include "video/d3d9/CD3D9Driver.h"

#include <cstring>

namespace ulx::video {

using namespace d3d9;

namespace {

// Gives the bytes from one vertex to the next, which must match the layout of the mesh buffer's
// array, since that array is copied unchanged. Zero marks an unknown type, and updateVertexBuffer
// refuses it.
u32 strideOf(s32 vertexType)
{
    switch (vertexType) {
    case EVT_STANDARD: return 36;
    case EVT_2TCOORDS: return 44;
    case EVT_TANGENTS: return 60;
    default: return 0;
    }
}

// The default branch serves the tangent type only: updateVertexBuffer has already turned away
// types without a stride. This format goes into the buffer's creation, while the format used for
// drawing comes from selectVertexFormat.
u32 bufferFVF(s32 vertexType)
{
    switch (vertexType) {
    case EVT_STANDARD: return FVF_STANDARD;
    case EVT_2TCOORDS: return FVF_TWO_TCOORDS;
    default: return FVF_TANGENTS_BUFFER;
    }
}

bool isStatic(s32 hint) { return hint == scene::EHM_STATIC; }

// Each hint other than static gives a dynamic buffer. Write-only fits both kinds, because the
// driver copies into them and does not read them back.
u32 usageFor(s32 hint) { return isStatic(hint) ? u32(USAGE_WRITEONLY) : u32(USAGE_WRITEONLY | USAGE_DYNAMIC); }

} // namespace

// One side with a hint other than "never" is enough for a link. No device buffer is created here;
// refreshHardwareBuffer does that when it finds one missing.
CNullDriver::SHWBufferLink* CD3D9Driver::makeHardwareBuffer(const scene::IMeshBuffer* meshBuffer)
{
    if (!meshBuffer || !device)
        return nullptr;
    if (meshBuffer->vertexMappingHint() == scene::EHM_NEVER && meshBuffer->indexMappingHint() == scene::EHM_NEVER)
        return nullptr;
    return enterNewLink(new SHWBufferLink_d3d9(meshBuffer));
}

// Brings the two sides up to date independently. A side whose hint is "never" is passed over and
// does not count as a failure, so true can also mean that one buffer does not exist.
bool CD3D9Driver::refreshHardwareBuffer(SHWBufferLink* base)
{
    if (!base || !base->MeshBuffer)
        return false;
    auto* link = static_cast<SHWBufferLink_d3d9*>(base);
    const scene::IMeshBuffer* mb = link->MeshBuffer;
    bool ok = true;
    if (link->VertexMappingHint != scene::EHM_NEVER
        && (link->VertexChangeId != mb->vertexChangeId() || !link->vertexBuffer)) {
        // The id is stored before the copy, so after a failure it already reads as current. A
        // caller that gets false must therefore not draw from the link; drawHardwareBuffer deletes
        // it.
        link->VertexChangeId = mb->vertexChangeId();
        ok = updateVertexBuffer(link) && ok;
    }
    if (link->IndexMappingHint != scene::EHM_NEVER
        && (link->IndexChangeId != mb->indexChangeId() || !link->indexBuffer)) {
        link->IndexChangeId = mb->indexChangeId();
        // The call stands before "&& ok" so that the indices are still updated when the vertices
        // failed.
        ok = updateIndexBuffer(link) && ok;
    }
    return ok;
}

bool CD3D9Driver::updateVertexBuffer(SHWBufferLink_d3d9* link)
{
    const scene::IMeshBuffer* mb = link->MeshBuffer;
    const u32 stride = strideOf(mb->vertexType());
    if (stride == 0)
        return false;
    // The product is formed in 64 bits because 120,000,000 vertices of 36 bytes make
    // 4,320,000,000, which would wrap to 25,032,704 in 32 bits and pass as a small buffer.
    const u64 wanted = static_cast<u64>(mb->vertexCount()) * stride;
    if (wanted > 0xFFFFFFFFu)
        return false;
    const u32 bytes = static_cast<u32>(wanted);
    void* data = nullptr;
    // A buffer that is large enough is kept, and its recorded size stays the capacity. With 3600
    // bytes, 50 standard vertices (1800 bytes) reuse it, while 101 (3636 bytes) need a new one.
    if (link->vertexBuffer && link->vertexBufferSize >= bytes) {
        if (failed(link->vertexBuffer->Lock(0, bytes, &data, LOCK_DISCARD)))
            return false;
        std::memcpy(data, mb->vertices(), bytes);
        link->vertexBuffer->Unlock();
        return true;
    }
    if (link->vertexBuffer)
        link->vertexBuffer->Release();
    // Pointer and size are cleared before the creation, so a failure leaves an empty link and
    // nothing is released twice.
    link->vertexBuffer = nullptr;
    link->vertexBufferSize = 0;
    const s32 hint = link->VertexMappingHint;
    if (failed(device->CreateVertexBuffer(bytes, usageFor(hint), bufferFVF(mb->vertexType()), POOL_DEFAULT,
                                          &link->vertexBuffer))
        || !link->vertexBuffer) {
        link->vertexBuffer = nullptr;
        return false;
    }
    // The lock flag follows the same hint as the usage given at creation: discard for a dynamic
    // buffer, none for a static one.
    if (failed(link->vertexBuffer->Lock(0, bytes, &data, isStatic(hint) ? LOCK_NONE : LOCK_DISCARD)))
        return false;
    std::memcpy(data, mb->vertices(), bytes);
    link->vertexBuffer->Unlock();
    // Recorded only once the data is in. If the lock above fails, the size stays 0 and the next
    // update that has data replaces the buffer.
    link->vertexBufferSize = bytes;
    return true;
}

// Follows the same course as updateVertexBuffer, with 2 or 4 bytes an entry: 3000 indices take
// 6000 or 12000 bytes.
bool CD3D9Driver::updateIndexBuffer(SHWBufferLink_d3d9* link)
{
    const scene::IMeshBuffer* mb = link->MeshBuffer;
    const bool wide = mb->indexType() == EIT_32BIT;
    const u64 wanted = static_cast<u64>(mb->indexCount()) * (wide ? 4 : 2);
    if (wanted > 0xFFFFFFFFu)
        return false;
    const u32 bytes = static_cast<u32>(wanted);
    void* data = nullptr;
    if (link->indexBuffer && link->indexBufferSize >= bytes) {
        // A lock that fails must not count as an update: the old indices
        // would be drawn.
        if (failed(link->indexBuffer->Lock(0, 0, &data, LOCK_DISCARD)))
            return false;
        std::memcpy(data, mb->indices(), bytes);
        link->indexBuffer->Unlock();
        return true;
    }
    if (link->indexBuffer)
        link->indexBuffer->Release();
    link->indexBuffer = nullptr;
    link->indexBufferSize = 0;
    const s32 hint = link->IndexMappingHint;
    if (failed(device->CreateIndexBuffer(bytes, usageFor(hint), wide ? FMT_INDEX32 : FMT_INDEX16, POOL_DEFAULT,
                                         &link->indexBuffer))
        || !link->indexBuffer) {
        link->indexBuffer = nullptr;
        return false;
    }
    // Offset and size 0 lock the whole buffer.
    if (failed(link->indexBuffer->Lock(0, 0, &data, isStatic(hint) ? LOCK_NONE : LOCK_DISCARD)))
        return false;
    std::memcpy(data, mb->indices(), bytes);
    link->indexBuffer->Unlock();
    link->indexBufferSize = bytes;
    return true;
}

// The division drops an incomplete triangle at the end: 7 indices draw 2 triangles.
void CD3D9Driver::drawFromMemory(const scene::IMeshBuffer* mb)
{
    drawPrimitives(mb->vertices(), mb->vertexCount(), mb->indices(), mb->indexCount() / 3, mb->vertexType(),
                   EPT_TRIANGLES, mb->indexType());
}

void CD3D9Driver::drawHardwareBuffer(SHWBufferLink* base)
{
    if (!base || !base->MeshBuffer || !device)
        return;
    auto* link = static_cast<SHWBufferLink_d3d9*>(base);
    const scene::IMeshBuffer* mb = link->MeshBuffer;
    if (!refreshHardwareBuffer(link)) {
        // A buffer whose update failed would draw stale data or none: the
        // link goes (the next draw makes it again) and this one comes from
        // memory. The link's reference may be the mesh buffer's last.
        mb->addReference();
        deleteHardwareBuffer(link);
        drawFromMemory(mb);
        mb->releaseReference();
        return;
    }
    link->FramesSinceUse = 0;
    // The indexed draw needs both streams; a link with one side "never"
    // draws from memory.
    if (!link->vertexBuffer || !link->indexBuffer) {
        drawFromMemory(mb);
        return;
    }
    // Both buffers must be bound before drawPrimitives, whose null vertex pointer below selects
    // the draw from bound buffers.
    device->SetStreamSource(0, link->vertexBuffer, 0, strideOf(mb->vertexType()));
    device->SetIndices(link->indexBuffer);
    drawPrimitives(nullptr, mb->vertexCount(), nullptr, mb->indexCount() / 3, mb->vertexType(), EPT_TRIANGLES,
                   mb->indexType());
    // Unbinding keeps later draws off these buffers and lets deleteHardwareBuffer release them
    // while they are not set on the device.
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
}

// The device buffers are released first, while the link still exists; the base call then disposes
// of the link, so callers must not use it afterwards.
void CD3D9Driver::deleteHardwareBuffer(SHWBufferLink* base)
{
    if (!base)
        return;
    auto* link = static_cast<SHWBufferLink_d3d9*>(base);
    if (link->indexBuffer)
        link->indexBuffer->Release();
    link->indexBuffer = nullptr;
    if (link->vertexBuffer)
        link->vertexBuffer->Release();
    link->vertexBuffer = nullptr;
    CNullDriver::deleteHardwareBuffer(link);
}

} // namespace ulx::video

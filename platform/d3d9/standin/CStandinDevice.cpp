/*
 * Plays a Direct3D 9 device in ordinary memory: the state lives in current, pixels and vertices in
 * byte arrays, and the call log, settings and rule violations in the shared core. A typical setter
 * logs the call with a flag telling whether the value differs, checks it, then stores it, and
 * bound objects pass through rebind so that their binding counts stay right. Draws run through
 * checkDraw, then range checks, then recordDraw, which keeps a copy of the state beside the
 * decoded vertices. Failures are steered through injected results, the cooperative script and
 * loseDevice with allowReset. Construction and Reset both call makeOwnSurfaces before resetState,
 * because the second binds what the first creates.
 */
#include "platform/d3d9/standin/CStandinDevice.h"

#include "platform/d3d9/standin/CStandinObject.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace ulx {
namespace d3d9 {
namespace standin {

namespace {

std::string num(u32 v) { return std::to_string(v); }
std::string num(s32 v) { return std::to_string(v); }
// The format %g keeps six significant digits and drops trailing zeros: 1.0 logs as 1 and 0.5 as
// 0.5. Two nearly equal values can thus log alike while the record is still marked as changed.
std::string num(f32 v)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", static_cast<double>(v));
    return text;
}

template <typename C, typename I>
C* ours(I* object)
{
    return object ? dynamic_cast<C*>(object) : nullptr;
}

CCounted* counted(IUnknown9* object) { return object ? dynamic_cast<CCounted*>(object) : nullptr; }

// What a binding keeps alive: a texture's level keeps its texture.
CCounted* holder(IUnknown9* object)
{
    // A level has no life apart from its texture, so the binding is counted on the parent. Both
    // halves of rebind use this function, which makes the count go up and down on the same object.
    if (CSurface* surface = object ? dynamic_cast<CSurface*>(object) : nullptr; surface && surface->parent)
        return surface->parent;
    return counted(object);
}

// Textures up to 256 MB a level keep tests from asking for absurd memory.
constexpr u64 MAX_SURFACE_BYTES = 256ull << 20;

bool sizeFits(u32 width, u32 height, EFormat format)
{
    // The product is taken in 64 bits, and the limit is inclusive: 8192 x 8192 at 4 bytes is
    // exactly 256 MB and fits, 16384 x 8192 does not. Sides so large that even 64 bits would wrap
    // are caught by the separate 16384 bound. Formats of unknown size count as one byte.
    const u64 bytes = static_cast<u64>(width) * height * std::max<u32>(formatBytesPerPixel(format), 1);
    return width > 0 && height > 0 && width <= 16384 && height <= 16384 && bytes <= MAX_SURFACE_BYTES;
}

} // namespace

std::string objectName(IUnknown9* object)
{
    if (!object)
        return "null";
    CCounted* c = counted(object);
    return c ? std::string("#").append(std::to_string(c->id)) : "foreign";
}

CStandinDevice::CStandinDevice(CStandinObject* owner, u32 adapter, EDeviceType type, u32 behaviourFlags,
                               const SPresentParameters& parameters, WindowHandle window)
    : CCounted(KIND_DEVICE, nullptr), owner(owner), adapter(adapter), type(type), behaviour(behaviourFlags),
      parameters(parameters), window(window)
{
    // Keeps the owner bound for the device's lifetime; the destructor ends with the matching
    // unbind.
    owner->bind();
    core().devices.push_back(this);
    // Must run before resetState, which reads the sizes filled in here and binds the surfaces made
    // here.
    makeOwnSurfaces();
    resetState();
}

CStandinDevice::~CStandinDevice()
{
    // Bindings go first, while the device is still whole, so objects held by nothing else can
    // leave before the remaining resources are counted as leaks.
    rebind(current.streamSource, static_cast<IDirect3DVertexBuffer9*>(nullptr));
    rebind(current.indices, static_cast<IDirect3DIndexBuffer9*>(nullptr));
    for (auto& t : current.textures)
        rebind(t, static_cast<IDirect3DTexture9*>(nullptr));
    rebind(current.renderTarget, static_cast<IDirect3DSurface9*>(nullptr));
    rebind(current.depthStencil, static_cast<IDirect3DSurface9*>(nullptr));
    rebind(current.vertexShader, static_cast<IDirect3DVertexShader9*>(nullptr));
    rebind(current.pixelShader, static_cast<IDirect3DPixelShader9*>(nullptr));
    dropOwnSurfaces();
    // What is left in the list is still referenced from outside the device, which breaks the rule
    // that resources are released before it.
    if (!resources.empty())
        core().violate("Device released while " + std::to_string(resources.size()) + " of its resources live");
    // The survivors outlive the device, so their back pointer is cleared; otherwise they would
    // keep pointing at freed memory.
    for (CCounted* r : resources)
        r->device = nullptr;
    auto& list = core().devices;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    owner->unbind();
}

// Sets a binding slot and moves the binding count along. The new object is bound before the old
// one is unbound, so setting the object already in the slot cannot drop its count to zero on the
// way. The slot is also written before the unbind, so it no longer names an object that may end
// there. Null is allowed on either side.
template <typename I>
void CStandinDevice::rebind(I*& slot, I* next)
{
    if (CCounted* c = holder(next))
        c->bind();
    I* old = slot;
    slot = next;
    if (CCounted* c = holder(old))
        c->unbind();
}

// Drops a resource from the list that Reset searches for POOL_DEFAULT entries and the destructor
// reports as leaks; a resource not in the list changes nothing.
void CStandinDevice::removeResource(CCounted* resource)
{
    resources.erase(std::remove(resources.begin(), resources.end(), resource), resources.end());
}

void CStandinDevice::makeOwnSurfaces()
{
    // An adapter number without an entry in the configuration gets an empty mode, so sizes not
    // given stay 0 in full screen.
    const SConfig& config = core().config;
    const SDisplayMode mode =
        adapter < config.adapters.size() ? config.adapters[adapter].mode : SDisplayMode{};
    // Each unset field is filled on its own: a windowed request of 0 x 480 takes the configured
    // client width and keeps 480. The results are stored in parameters, where resetState and Reset
    // pick them up.
    if (parameters.backBufferWidth == 0)
        parameters.backBufferWidth = parameters.windowed ? config.clientWidth : mode.width;
    if (parameters.backBufferHeight == 0)
        parameters.backBufferHeight = parameters.windowed ? config.clientHeight : mode.height;
    if (parameters.backBufferFormat == FMT_UNKNOWN)
        parameters.backBufferFormat = mode.format;
    if (parameters.backBufferCount == 0)
        parameters.backBufferCount = 1;

    SSurfaceDesc d;
    d.format = parameters.backBufferFormat;
    d.usage = USAGE_RENDERTARGET;
    d.pool = POOL_DEFAULT;
    d.multiSampleType = parameters.multiSampleType;
    d.multiSampleQuality = parameters.multiSampleQuality;
    d.width = parameters.backBufferWidth;
    d.height = parameters.backBufferHeight;
    ownBackBuffer = new CSurface(this, d, nullptr, true);
    // The description is reused with another format and usage, so the depth surface has the same
    // size and multisampling as the back buffer and passes the size check in checkDraw.
    if (parameters.enableAutoDepthStencil) {
        d.format = parameters.autoDepthStencilFormat;
        d.usage = USAGE_DEPTHSTENCIL;
        ownDepthStencil = new CSurface(this, d, nullptr, true);
    }
}

void CStandinDevice::dropOwnSurfaces()
{
    // The device's reference is the caller's one the surface started with.
    // One the caller still holds outlives the device, without it.
    for (CSurface* own : {ownBackBuffer, ownDepthStencil})
        if (own) {
            // The back pointer is cleared before the reference is given up, because the surface
            // may be gone afterwards. Both callers, the destructor and Reset, unbind the render
            // target and depth surface first, so bindings do not add to this count.
            if (own->references() > 1)
                own->device = nullptr;
            own->releaseCaller();
        }
    ownBackBuffer = nullptr;
    ownDepthStencil = nullptr;
}

// Puts the state back to its defaults without losing track of what is bound. The old binding
// pointers are swapped into the fresh state, so the assignment to current carries them over with
// their counts untouched, and each rebind to null afterwards gives up one binding. Assigning a
// fresh state directly would forget the pointers and leave their objects bound for good.
void CStandinDevice::resetState()
{
    SDeviceState fresh;
    fresh.renderStates[RS_ZENABLE] = parameters.enableAutoDepthStencil ? ZB_TRUE : ZB_FALSE;
    // Viewport and scissor cover the whole back buffer: for 800 x 600 the scissor becomes 0, 0,
    // 800, 600.
    fresh.viewport = {0, 0, parameters.backBufferWidth, parameters.backBufferHeight, 0.f, 1.f};
    fresh.scissor = {0, 0, static_cast<s32>(parameters.backBufferWidth), static_cast<s32>(parameters.backBufferHeight)};
    // Bindings move from the old state to the new one.
    std::swap(fresh.streamSource, current.streamSource);
    std::swap(fresh.indices, current.indices);
    for (u32 i = 0; i < TEXTURE_STAGES; ++i)
        std::swap(fresh.textures[i], current.textures[i]);
    std::swap(fresh.renderTarget, current.renderTarget);
    std::swap(fresh.depthStencil, current.depthStencil);
    std::swap(fresh.vertexShader, current.vertexShader);
    std::swap(fresh.pixelShader, current.pixelShader);
    current = fresh;
    rebind(current.streamSource, static_cast<IDirect3DVertexBuffer9*>(nullptr));
    rebind(current.indices, static_cast<IDirect3DIndexBuffer9*>(nullptr));
    for (auto& t : current.textures)
        rebind(t, static_cast<IDirect3DTexture9*>(nullptr));
    rebind(current.vertexShader, static_cast<IDirect3DVertexShader9*>(nullptr));
    rebind(current.pixelShader, static_cast<IDirect3DPixelShader9*>(nullptr));
    // Comes after the surfaces are made. Without an automatic depth surface ownDepthStencil is
    // null, and the slot is left empty.
    rebind(current.renderTarget, static_cast<IDirect3DSurface9*>(ownBackBuffer));
    rebind(current.depthStencil, static_cast<IDirect3DSurface9*>(ownDepthStencil));
    current.streamOffset = 0;
    current.streamStride = 0;
}

// Records a state call. The changed flag lets the log's reader tell redundant sets from real ones,
// so setters work it out from the old value before they store the new one.
void CStandinDevice::logSet(const char* method, std::string args, bool changed)
{
    core().log.record(method, std::move(args), true, changed);
}

// Starts the loss cycle: the device reports RES_DEVICELOST until allowReset is called, then
// RES_DEVICENOTRESET until a Reset succeeds. Losing the device again withdraws a permission
// already given.
void CStandinDevice::loseDevice()
{
    lost = true;
    resetAllowed = false;
}

void CStandinDevice::allowReset()
{
    // Without a loss there is nothing to allow, so a call on a working device leaves no permission
    // behind for a later loss.
    if (lost)
        resetAllowed = true;
}

Result CStandinDevice::TestCooperativeLevel()
{
    core().log.record("TestCooperativeLevel", "");
    auto& script = core().config.cooperativeScript;
    // Scripted answers go before the lost flags and leave them alone. Each call takes one from the
    // front: with RES_DEVICELOST and RES_DEVICENOTRESET queued, a working device gives those two
    // and RES_OK on the third call. The queue sits in the core, so devices on it draw from the
    // same one.
    if (!script.empty()) {
        const Result r = script.front();
        script.pop_front();
        return r;
    }
    if (lost)
        return resetAllowed ? RES_DEVICENOTRESET : RES_DEVICELOST;
    return RES_OK;
}

Result CStandinDevice::Reset(SPresentParameters& next)
{
    core().log.record("Reset", num(next.backBufferWidth) + " " + num(next.backBufferHeight));
    // Reported as a violation, but not a reason to fail by itself; the checks below decide the
    // result.
    if (core().lockedCount > 0)
        core().violate("Reset while a resource is locked");
    // A result planted for this call name ends the call here, after logging and before the device
    // changes. The same pattern opens most other calls that can be made to fail.
    if (const Result r = core().injected("Reset"); r != RES_OK)
        return r;
    if (lost && !resetAllowed)
        return RES_DEVICELOST;
    // The refusals stand ahead of the first change, so a failed Reset leaves surfaces, state and
    // the lost flag as they were, and the caller can release what is in the way and try again.
    for (CCounted* r : resources)
        if (r->pool == POOL_DEFAULT)
            return RES_INVALIDCALL;
    // The device's own reference to its surfaces counts as a caller's one.
    if ((ownBackBuffer && ownBackBuffer->callerReferences() > 1)
        || (ownDepthStencil && ownDepthStencil->callerReferences() > 1))
        return RES_INVALIDCALL;
    // Unbind what the old state holds before its surfaces go.
    rebind(current.renderTarget, static_cast<IDirect3DSurface9*>(nullptr));
    rebind(current.depthStencil, static_cast<IDirect3DSurface9*>(nullptr));
    // The order matters from here: the old surfaces go, the new parameters come in, the new
    // surfaces are made from them, and resetState then reads the completed sizes and binds the
    // surfaces.
    dropOwnSurfaces();
    parameters = next;
    makeOwnSurfaces();
    // Hands the completed values to the caller, so a windowed request with width 0 returns holding
    // the client width.
    next = parameters;
    resetState();
    // Loss ends here, at the point where nothing can fail any more, and a scene left open is
    // closed so that the next BeginScene is accepted.
    lost = false;
    resetAllowed = false;
    sceneOpen = false;
    return RES_OK;
}

Result CStandinDevice::Present(const SRect* source, const SRect* dest, WindowHandle destWindow)
{
    (void)source;
    (void)dest;
    core().log.record("Present", destWindow ? "window" : "");
    // Counts attempts, so a present that fails or meets a lost device is included.
    ++presents;
    if (core().lockedCount > 0)
        core().violate("Present while a resource is locked");
    if (const Result r = core().injected("Present"); r != RES_OK)
        return r;
    return lost ? RES_DEVICELOST : RES_OK;
}

Result CStandinDevice::BeginScene()
{
    core().log.record("BeginScene", "");
    if (const Result r = core().injected("BeginScene"); r != RES_OK)
        return r;
    // Scenes do not nest: a second BeginScene fails and leaves the first one open, and EndScene
    // without an open scene fails likewise.
    if (sceneOpen)
        return RES_INVALIDCALL;
    sceneOpen = true;
    return RES_OK;
}

Result CStandinDevice::EndScene()
{
    core().log.record("EndScene", "");
    if (const Result r = core().injected("EndScene"); r != RES_OK)
        return r;
    if (!sceneOpen)
        return RES_INVALIDCALL;
    sceneOpen = false;
    return RES_OK;
}

// Checks depth and stencil before it touches pixels, so a refused clear leaves the target as it
// was. Depth and stencil values are logged but written to no memory; the colour fill is the one
// visible effect.
Result CStandinDevice::Clear(u32 rectCount, const SRect* rects, u32 clearFlags, u32 colour, f32 z, u32 stencil)
{
    (void)rects;
    core().log.record("Clear", num(rectCount) + " " + num(clearFlags) + " " + num(colour) + " " + num(z) + " "
                                   + num(stencil));
    if (const Result r = core().injected("Clear"); r != RES_OK)
        return r;
    CSurface* depth = ours<CSurface>(current.depthStencil);
    if ((clearFlags & (CLEAR_ZBUFFER | CLEAR_STENCIL)) && !depth) {
        core().violate("Clear of depth or stencil without a depth-stencil surface");
        return RES_INVALIDCALL;
    }
    // The test above has already returned for a missing surface, so depth can be used here. A
    // stencil clear on FMT_D16 ends in this branch.
    if ((clearFlags & CLEAR_STENCIL) && !formatHasStencil(depth->desc.format)) {
        core().violate("Clear of the stencil on a depth format without one");
        return RES_INVALIDCALL;
    }
    CSurface* target = ours<CSurface>(current.renderTarget);
    // Pixels are filled for four-byte formats and a clear without rectangles; other colour clears
    // succeed and are only logged. Rows are reached by pitch, since a row may be longer than its
    // pixels, and the colour word is copied as given.
    if ((clearFlags & CLEAR_TARGET) && target && formatBytesPerPixel(target->desc.format) == 4 && rectCount == 0)
        for (u32 y = 0; y < target->desc.height; ++y) {
            u8* row = target->memory.data() + static_cast<size_t>(y) * target->pitch;
            for (u32 x = 0; x < target->desc.width; ++x)
                std::memcpy(row + x * 4, &colour, 4);
        }
    return RES_OK;
}

Result CStandinDevice::GetDeviceCaps(SCaps& caps)
{
    core().log.record("GetDeviceCaps", "");
    // Copied from the configuration on each call, so a change there shows at the next one. Device
    // type and adapter are then overwritten with those this device was created with.
    caps = core().config.caps;
    caps.deviceType = type;
    caps.adapterOrdinal = adapter;
    return RES_OK;
}

Result CStandinDevice::GetDisplayMode(u32 swapChain, SDisplayMode& mode)
{
    core().log.record("GetDisplayMode", num(swapChain));
    // The adapter is tested because the constructor accepts a number without a configured entry.
    if (swapChain != 0 || adapter >= core().config.adapters.size())
        return RES_INVALIDCALL;
    mode = core().config.adapters[adapter].mode;
    return RES_OK;
}

Result CStandinDevice::GetBackBuffer(u32 swapChain, u32 index, EBackBufferType bufferType,
                                     IDirect3DSurface9** surface)
{
    core().log.record("GetBackBuffer", num(swapChain) + " " + num(index) + " " + num(static_cast<u32>(bufferType)));
    if (const Result r = core().injected("GetBackBuffer"); r != RES_OK)
        return r;
    if (!surface || swapChain != 0 || index != 0 || !ownBackBuffer)
        return RES_INVALIDCALL;
    // Counted as a caller's reference, which is what Reset looks at: a back buffer the caller has
    // not released makes it fail.
    ownBackBuffer->addCaller();
    *surface = ownBackBuffer;
    return RES_OK;
}

Result CStandinDevice::GetDepthStencilSurface(IDirect3DSurface9** surface)
{
    core().log.record("GetDepthStencilSurface", "");
    if (const Result r = core().injected("GetDepthStencilSurface"); r != RES_OK)
        return r;
    if (!surface)
        return RES_INVALIDCALL;
    CSurface* depth = ours<CSurface>(current.depthStencil);
    // With nothing bound, the caller's pointer is set to null as well, so it holds no stale
    // surface when the result is RES_NOTAVAILABLE.
    if (!depth) {
        *surface = nullptr;
        return RES_NOTAVAILABLE;
    }
    depth->addCaller();
    *surface = depth;
    return RES_OK;
}

Result CStandinDevice::SetDepthStencilSurface(IDirect3DSurface9* surface)
{
    // Worked out before the checks and the injected result, so the log can mark a call as changed
    // although it was then refused and the old surface stayed.
    const bool changed = surface != current.depthStencil;
    logSet("SetDepthStencilSurface", objectName(surface), changed);
    if (const Result r = core().injected("SetDepthStencilSurface"); r != RES_OK)
        return r;
    CSurface* s = ours<CSurface>(surface);
    // Null passes and unbinds the depth surface. A surface of another implementation, of another
    // device or in a colour format is refused; one whose device is gone has a null back pointer
    // and fails the same test.
    if (surface && (!s || s->device != this || !formatIsDepth(s->desc.format)))
        return RES_INVALIDCALL;
    rebind(current.depthStencil, surface);
    return RES_OK;
}

Result CStandinDevice::GetRenderTarget(u32 index, IDirect3DSurface9** surface)
{
    core().log.record("GetRenderTarget", num(index));
    if (const Result r = core().injected("GetRenderTarget"); r != RES_OK)
        return r;
    if (!surface || index != 0)
        return RES_INVALIDCALL;
    CSurface* target = ours<CSurface>(current.renderTarget);
    if (!target)
        return RES_NOTAVAILABLE;
    target->AddRef();
    *surface = target;
    return RES_OK;
}

Result CStandinDevice::SetRenderTarget(u32 index, IDirect3DSurface9* surface)
{
    const bool changed = surface != current.renderTarget;
    logSet("SetRenderTarget", num(index) + " " + objectName(surface), changed);
    if (const Result r = core().injected("SetRenderTarget"); r != RES_OK)
        return r;
    CSurface* s = ours<CSurface>(surface);
    // Null is refused here, as the target at index 0 cannot be taken away, only replaced. The
    // usage bit shuts out plain offscreen surfaces, which are created with usage 0.
    if (index != 0 || !s || s->device != this || !(s->desc.usage & USAGE_RENDERTARGET))
        return RES_INVALIDCALL;
    rebind(current.renderTarget, surface);
    // As on the platform, the viewport follows the new target.
    current.viewport = {0, 0, s->desc.width, s->desc.height, 0.f, 1.f};
    return RES_OK;
}

Result CStandinDevice::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination)
{
    core().log.record("GetRenderTargetData", objectName(renderTarget) + " " + objectName(destination));
    if (const Result r = core().injected("GetRenderTargetData"); r != RES_OK)
        return r;
    CSurface* from = ours<CSurface>(renderTarget);
    CSurface* to = ours<CSurface>(destination);
    // Size and format must match because the bytes are copied in one piece, with no conversion and
    // no walk over rows.
    if (!from || !to || to->desc.pool != POOL_SYSTEMMEM || from->desc.width != to->desc.width
        || from->desc.height != to->desc.height || from->desc.format != to->desc.format)
        return RES_INVALIDCALL;
    to->memory = from->memory;
    return RES_OK;
}

Result CStandinDevice::GetFrontBufferData(u32 swapChain, IDirect3DSurface9* destination)
{
    core().log.record("GetFrontBufferData", num(swapChain) + " " + objectName(destination));
    if (const Result r = core().injected("GetFrontBufferData"); r != RES_OK)
        return r;
    CSurface* to = ours<CSurface>(destination);
    const SConfig& config = core().config;
    // The destination is written as four-byte pixels below, which is why just this one format is
    // accepted.
    if (!to || swapChain != 0 || to->desc.format != FMT_A8R8G8B8 || adapter >= config.adapters.size())
        return RES_INVALIDCALL;
    const SDisplayMode& mode = config.adapters[adapter].mode;
    if (to->desc.width != mode.width || to->desc.height != mode.height)
        return RES_INVALIDCALL;
    for (u32 y = 0; y < mode.height; ++y)
        for (u32 x = 0; x < mode.width; ++x) {
            const size_t i = static_cast<size_t>(y) * config.frontBufferWidth + x;
            // The configured picture may be smaller than the display, and pixels outside it read
            // as 0. The test on x is needed beside the one on i: with a picture 4 wide, x = 5 in
            // row 0 gives i = 5, which would be pixel 1 of row 1.
            const u32 pixel = x < config.frontBufferWidth && i < config.frontBuffer.size() ? config.frontBuffer[i] : 0;
            std::memcpy(to->memory.data() + static_cast<size_t>(y) * to->pitch + x * 4, &pixel, 4);
        }
    return RES_OK;
}

Result CStandinDevice::CreateTexture(u32 width, u32 height, u32 levels, u32 usage, EFormat format, EPool pool,
                                     IDirect3DTexture9** texture)
{
    core().log.record("CreateTexture", num(width) + " " + num(height) + " " + num(levels) + " " + num(usage) + " "
                                           + num(static_cast<u32>(format)) + " " + num(static_cast<u32>(pool)));
    if (!texture)
        return RES_INVALIDCALL;
    *texture = nullptr;
    if (const Result r = core().injected("CreateTexture"); r != RES_OK)
        return r;
    // Looked up by the requested format, before substitution and before the general checks, so a
    // test can make one format fail with a result of its choice.
    const auto failing = core().config.textureFormatFailures.find(format);
    if (failing != core().config.textureFormatFailures.end())
        return failing->second;
    if (formatBytesPerPixel(format) == 0 || formatIsDepth(format))
        return RES_INVALIDCALL;
    // Render targets live in the default pool, and so they are among the resources that must be
    // released before a Reset.
    if ((usage & USAGE_RENDERTARGET) && pool != POOL_DEFAULT)
        return RES_INVALIDCALL;
    // The texture may be made in a substitute format. Its description then shows the format really
    // used, and a caller that writes pixels in the requested one without looking would get the
    // layout wrong.
    EFormat made = format;
    const auto substitute = core().config.textureSubstitutes.find(format);
    if (substitute != core().config.textureSubstitutes.end())
        made = substitute->second;
    // Measured in the format really made. A zero side is the caller's mistake and gives
    // RES_INVALIDCALL, while too large a size plays a card out of memory. The surface creators
    // below split their results in the same way.
    if (!sizeFits(width, height, made))
        return width == 0 || height == 0 ? RES_INVALIDCALL : RES_OUTOFVIDEOMEMORY;
    *texture = new CTexture(this, width, height, levels, usage, made, pool);
    return RES_OK;
}

Result CStandinDevice::CreateDepthStencilSurface(u32 width, u32 height, EFormat format, EMultiSampleType multiSample,
                                                 u32 quality, bool discard, IDirect3DSurface9** surface)
{
    core().log.record("CreateDepthStencilSurface", num(width) + " " + num(height) + " "
                                                       + num(static_cast<u32>(format)) + " "
                                                       + num(static_cast<u32>(multiSample)) + " " + num(quality) + " "
                                                       + (discard ? "1" : "0"));
    if (!surface)
        return RES_INVALIDCALL;
    *surface = nullptr;
    if (const Result r = core().injected("CreateDepthStencilSurface"); r != RES_OK)
        return r;
    // A colour format is refused, so the surface passes the depth test in SetDepthStencilSurface
    // later. The discard flag is logged and has no other effect.
    if (!formatIsDepth(format))
        return RES_INVALIDCALL;
    if (!sizeFits(width, height, format))
        return width == 0 || height == 0 ? RES_INVALIDCALL : RES_OUTOFVIDEOMEMORY;
    SSurfaceDesc d;
    d.format = format;
    d.usage = USAGE_DEPTHSTENCIL;
    d.pool = POOL_DEFAULT;
    d.multiSampleType = multiSample;
    d.multiSampleQuality = quality;
    d.width = width;
    d.height = height;
    *surface = new CSurface(this, d);
    return RES_OK;
}

Result CStandinDevice::CreateOffscreenPlainSurface(u32 width, u32 height, EFormat format, EPool pool,
                                                   IDirect3DSurface9** surface)
{
    core().log.record("CreateOffscreenPlainSurface", num(width) + " " + num(height) + " "
                                                         + num(static_cast<u32>(format)) + " "
                                                         + num(static_cast<u32>(pool)));
    if (!surface)
        return RES_INVALIDCALL;
    *surface = nullptr;
    if (const Result r = core().injected("CreateOffscreenPlainSurface"); r != RES_OK)
        return r;
    // No managed pool for these surfaces, as in Direct3D 9, and no depth formats, which have their
    // own creator. The usage in the description stays 0.
    if (pool == POOL_MANAGED || formatBytesPerPixel(format) == 0 || formatIsDepth(format))
        return RES_INVALIDCALL;
    if (!sizeFits(width, height, format))
        return width == 0 || height == 0 ? RES_INVALIDCALL : RES_OUTOFVIDEOMEMORY;
    SSurfaceDesc d;
    d.format = format;
    d.pool = pool;
    d.width = width;
    d.height = height;
    *surface = new CSurface(this, d);
    return RES_OK;
}

Result CStandinDevice::CreateVertexBuffer(u32 length, u32 usage, u32 fvf, EPool pool, IDirect3DVertexBuffer9** buffer)
{
    core().log.record("CreateVertexBuffer",
                      num(length) + " " + num(usage) + " " + num(fvf) + " " + num(static_cast<u32>(pool)));
    if (!buffer)
        return RES_INVALIDCALL;
    *buffer = nullptr;
    if (const Result r = core().injected("CreateVertexBuffer"); r != RES_OK)
        return r;
    // One limit serves buffers and surfaces: length 0 is an invalid call, and more than 256 MB
    // counts as out of memory.
    if (length == 0 || length > MAX_SURFACE_BYTES)
        return length == 0 ? RES_INVALIDCALL : RES_OUTOFVIDEOMEMORY;
    SBufferDesc d;
    d.format = FMT_VERTEXDATA;
    d.usage = usage;
    d.pool = pool;
    d.size = length;
    d.fvf = fvf;
    *buffer = new CVertexBuffer(this, d);
    return RES_OK;
}

Result CStandinDevice::CreateIndexBuffer(u32 length, u32 usage, EFormat format, EPool pool,
                                         IDirect3DIndexBuffer9** buffer)
{
    core().log.record("CreateIndexBuffer", num(length) + " " + num(usage) + " " + num(static_cast<u32>(format)) + " "
                                               + num(static_cast<u32>(pool)));
    if (!buffer)
        return RES_INVALIDCALL;
    *buffer = nullptr;
    if (const Result r = core().injected("CreateIndexBuffer"); r != RES_OK)
        return r;
    // The format is settled here as one of the two index formats, and DrawIndexedPrimitive relies
    // on that when it picks the index size. If format and length are both bad, the length decides
    // the result.
    if ((format != FMT_INDEX16 && format != FMT_INDEX32) || length == 0 || length > MAX_SURFACE_BYTES)
        return length > MAX_SURFACE_BYTES ? RES_OUTOFVIDEOMEMORY : RES_INVALIDCALL;
    SBufferDesc d;
    d.format = format;
    d.usage = usage;
    d.pool = pool;
    d.size = length;
    *buffer = new CIndexBuffer(this, d);
    return RES_OK;
}

Result CStandinDevice::SetRenderState(ERenderState state, u32 value)
{
    // Tested before the array is read, as the enum can carry any u32. The refused call is still
    // logged, marked as unchanged.
    if (state >= RS_COUNT) {
        logSet("SetRenderState", num(static_cast<u32>(state)) + " " + num(value), false);
        return RES_INVALIDCALL;
    }
    const bool changed = current.renderStates[state] != value;
    logSet("SetRenderState", num(static_cast<u32>(state)) + " " + num(value), changed);
    current.renderStates[state] = value;
    return RES_OK;
}

Result CStandinDevice::GetRenderState(ERenderState state, u32& value)
{
    // State reads like this one, down to GetFVF, write nothing to the log, so a test can inspect
    // the device without disturbing the record. The result is left alone when the call fails.
    if (state >= RS_COUNT)
        return RES_INVALIDCALL;
    value = current.renderStates[state];
    return RES_OK;
}

Result CStandinDevice::SetTextureStageState(u32 stage, ETextureStageState state, u32 value)
{
    // Built once ahead of the check, because the refused call and the accepted one log the same
    // text.
    const std::string args = num(stage) + " " + num(static_cast<u32>(state)) + " " + num(value);
    if (stage >= TEXTURE_STAGES || state >= TSS_COUNT) {
        logSet("SetTextureStageState", args, false);
        return RES_INVALIDCALL;
    }
    const bool changed = current.stageStates[stage][state] != value;
    logSet("SetTextureStageState", args, changed);
    current.stageStates[stage][state] = value;
    return RES_OK;
}

Result CStandinDevice::GetTextureStageState(u32 stage, ETextureStageState state, u32& value)
{
    if (stage >= TEXTURE_STAGES || state >= TSS_COUNT)
        return RES_INVALIDCALL;
    value = current.stageStates[stage][state];
    return RES_OK;
}

Result CStandinDevice::SetSamplerState(u32 sampler, ESamplerState state, u32 value)
{
    const std::string args = num(sampler) + " " + num(static_cast<u32>(state)) + " " + num(value);
    // Samplers have their own bound of 16, so settings for samplers 8 to 15 are kept although no
    // texture stage goes that high.
    if (sampler >= SAMPLERS || state >= SAMP_COUNT) {
        logSet("SetSamplerState", args, false);
        return RES_INVALIDCALL;
    }
    const bool changed = current.samplerStates[sampler][state] != value;
    logSet("SetSamplerState", args, changed);
    current.samplerStates[sampler][state] = value;
    return RES_OK;
}

Result CStandinDevice::GetSamplerState(u32 sampler, ESamplerState state, u32& value)
{
    if (sampler >= SAMPLERS || state >= SAMP_COUNT)
        return RES_INVALIDCALL;
    value = current.samplerStates[sampler][state];
    return RES_OK;
}

Result CStandinDevice::SetTransform(u32 state, const SMatrix& matrix)
{
    std::string args = num(state);
    for (f32 v : matrix.m) {
        args += ' ';
        args += num(v);
    }
    if (state >= TS_COUNT) {
        logSet("SetTransform", args, false);
        return RES_INVALIDCALL;
    }
    // Compared byte by byte: 0 and -0 count as a change, while the same NaN pattern sent twice
    // does not.
    const bool changed = std::memcmp(current.transforms[state].m, matrix.m, sizeof(matrix.m)) != 0;
    logSet("SetTransform", args, changed);
    current.transforms[state] = matrix;
    return RES_OK;
}

Result CStandinDevice::GetTransform(u32 state, SMatrix& matrix)
{
    if (state >= TS_COUNT)
        return RES_INVALIDCALL;
    matrix = current.transforms[state];
    return RES_OK;
}

namespace {

std::string colourText(const SColorValue& c) { return num(c.r) + " " + num(c.g) + " " + num(c.b) + " " + num(c.a); }

// Compared by value, unlike the bytewise test in SetTransform: 0 equals -0, and a NaN differs even
// from itself, so setting it again is logged as changed.
bool sameColour(const SColorValue& a, const SColorValue& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

bool sameMaterial(const SMaterial& a, const SMaterial& b)
{
    return sameColour(a.diffuse, b.diffuse) && sameColour(a.ambient, b.ambient) && sameColour(a.specular, b.specular)
           && sameColour(a.emissive, b.emissive) && a.power == b.power;
}

bool sameVector(const SVector& a, const SVector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Covers each field of SLight; a field added there must be added here too, or a change of it alone
// would be logged as redundant.
bool sameLight(const SLight& a, const SLight& b)
{
    return a.type == b.type && sameColour(a.diffuse, b.diffuse) && sameColour(a.specular, b.specular)
           && sameColour(a.ambient, b.ambient) && sameVector(a.position, b.position)
           && sameVector(a.direction, b.direction) && a.range == b.range && a.falloff == b.falloff
           && a.attenuation0 == b.attenuation0 && a.attenuation1 == b.attenuation1
           && a.attenuation2 == b.attenuation2 && a.theta == b.theta && a.phi == b.phi;
}

} // namespace

Result CStandinDevice::SetMaterial(const SMaterial& material)
{
    // The change is judged in the same statement that logs it, so the assignment has to stay
    // below.
    logSet("SetMaterial",
           colourText(material.diffuse) + " " + colourText(material.ambient) + " " + colourText(material.specular)
               + " " + colourText(material.emissive) + " " + num(material.power),
           !sameMaterial(current.material, material));
    current.material = material;
    return RES_OK;
}

Result CStandinDevice::GetMaterial(SMaterial& material)
{
    material = current.material;
    return RES_OK;
}

Result CStandinDevice::SetLight(u32 index, const SLight& light)
{
    const auto it = current.lights.find(index);
    // An index never set before counts as changed, even when the light equals the default one.
    const bool changed = it == current.lights.end() || !sameLight(it->second, light);
    // The text holds just the type and the diffuse colour, but the flag compares the whole light,
    // so two records may read alike and still be marked as changed.
    logSet("SetLight", num(index) + " " + num(static_cast<u32>(light.type)) + " " + colourText(light.diffuse), changed);
    current.lights[index] = light;
    return RES_OK;
}

Result CStandinDevice::GetLight(u32 index, SLight& light)
{
    const auto it = current.lights.find(index);
    if (it == current.lights.end())
        return RES_INVALIDCALL;
    light = it->second;
    return RES_OK;
}

Result CStandinDevice::LightEnable(u32 index, bool enable)
{
    const auto it = current.lightEnabled.find(index);
    // A light without an entry counts as off. Switching off an unknown light is therefore logged
    // as unchanged, yet it stores an entry, after which GetLightEnable succeeds for that index
    // instead of returning RES_INVALIDCALL.
    const bool was = it != current.lightEnabled.end() && it->second;
    logSet("LightEnable", num(index) + (enable ? " 1" : " 0"), was != enable);
    // Enabling a light never set gives it the default light, as on the platform.
    if (enable && current.lights.find(index) == current.lights.end())
        current.lights[index] = SLight{};
    // Kept apart from the light's own values, so switching a light off and on again leaves its
    // settings in place.
    current.lightEnabled[index] = enable;
    return RES_OK;
}

Result CStandinDevice::GetLightEnable(u32 index, bool& enable)
{
    const auto it = current.lightEnabled.find(index);
    if (it == current.lightEnabled.end())
        return RES_INVALIDCALL;
    enable = it->second;
    return RES_OK;
}

Result CStandinDevice::SetClipPlane(u32 index, const f32 plane[4])
{
    // A null plane is tested first, since the text below reads its four numbers; the refused call
    // logs the index alone.
    if (!plane || index >= CLIP_PLANES) {
        logSet("SetClipPlane", num(index), false);
        return RES_INVALIDCALL;
    }
    const bool changed = std::memcmp(current.clipPlanes[index], plane, sizeof(f32) * 4) != 0;
    logSet("SetClipPlane", num(index) + " " + num(plane[0]) + " " + num(plane[1]) + " " + num(plane[2]) + " "
                               + num(plane[3]),
           changed);
    std::memcpy(current.clipPlanes[index], plane, sizeof(f32) * 4);
    return RES_OK;
}

Result CStandinDevice::GetClipPlane(u32 index, f32 plane[4])
{
    if (!plane || index >= CLIP_PLANES)
        return RES_INVALIDCALL;
    std::memcpy(plane, current.clipPlanes[index], sizeof(f32) * 4);
    return RES_OK;
}

Result CStandinDevice::SetViewport(const SViewport& viewport)
{
    // This is a reference to the live state, so the comparison must be finished before the
    // assignment below overwrites it.
    const SViewport& v = current.viewport;
    const bool changed = v.x != viewport.x || v.y != viewport.y || v.width != viewport.width
                         || v.height != viewport.height || v.minZ != viewport.minZ || v.maxZ != viewport.maxZ;
    logSet("SetViewport", num(viewport.x) + " " + num(viewport.y) + " " + num(viewport.width) + " "
                              + num(viewport.height) + " " + num(viewport.minZ) + " " + num(viewport.maxZ),
           changed);
    current.viewport = viewport;
    return RES_OK;
}

Result CStandinDevice::GetViewport(SViewport& viewport)
{
    viewport = current.viewport;
    return RES_OK;
}

Result CStandinDevice::SetScissorRect(const SRect& rect)
{
    const SRect& s = current.scissor;
    const bool changed = s.left != rect.left || s.top != rect.top || s.right != rect.right || s.bottom != rect.bottom;
    logSet("SetScissorRect", num(rect.left) + " " + num(rect.top) + " " + num(rect.right) + " " + num(rect.bottom),
           changed);
    current.scissor = rect;
    return RES_OK;
}

Result CStandinDevice::GetScissorRect(SRect& rect)
{
    rect = current.scissor;
    return RES_OK;
}

Result CStandinDevice::SetFVF(u32 fvf)
{
    logSet("SetFVF", num(fvf), current.fvf != fvf);
    // The log entry is already written at this point, so an injected failure can leave a record
    // marked as changed while the old format stays in force.
    if (const Result r = core().injected("SetFVF"); r != RES_OK)
        return r;
    current.fvf = fvf;
    return RES_OK;
}

Result CStandinDevice::GetFVF(u32& fvf)
{
    fvf = current.fvf;
    return RES_OK;
}

Result CStandinDevice::SetStreamSource(u32 stream, IDirect3DVertexBuffer9* buffer, u32 offset, u32 stride)
{
    // Buffer, offset and stride count as one setting: moving the offset within the same buffer is
    // a change too.
    const bool changed =
        current.streamSource != buffer || current.streamOffset != offset || current.streamStride != stride;
    logSet("SetStreamSource", num(stream) + " " + objectName(buffer) + " " + num(offset) + " " + num(stride), changed);
    CVertexBuffer* b = ours<CVertexBuffer>(buffer);
    // The device has a single stream, number 0. Null is accepted and leaves no buffer bound, after
    // which the draws that read from a stream fail.
    if (stream != 0 || (buffer && (!b || b->device != this)))
        return RES_INVALIDCALL;
    rebind(current.streamSource, buffer);
    current.streamOffset = offset;
    current.streamStride = stride;
    return RES_OK;
}

Result CStandinDevice::SetIndices(IDirect3DIndexBuffer9* buffer)
{
    logSet("SetIndices", objectName(buffer), current.indices != buffer);
    CIndexBuffer* b = ours<CIndexBuffer>(buffer);
    // A buffer of another device is refused, since the binding would not be undone when that
    // device goes.
    if (buffer && (!b || b->device != this))
        return RES_INVALIDCALL;
    rebind(current.indices, buffer);
    return RES_OK;
}

Result CStandinDevice::SetTexture(u32 stage, IDirect3DTexture9* texture)
{
    // The stage is tested first, so the array is not read past its end; a stage out of range is
    // logged as changed and then refused.
    const bool changed = stage >= TEXTURE_STAGES || current.textures[stage] != texture;
    logSet("SetTexture", num(stage) + " " + objectName(texture), changed);
    if (stage >= TEXTURE_STAGES)
        return RES_INVALIDCALL;
    CTexture* t = ours<CTexture>(texture);
    // Mixing devices is reported as a violation as well as refused, unlike in the other setters,
    // which just return RES_INVALIDCALL.
    if (texture && (!t || t->device != this)) {
        core().violate("SetTexture of a texture of another device");
        return RES_INVALIDCALL;
    }
    rebind(current.textures[stage], texture);
    return RES_OK;
}

// Holds the rules common to the four draw calls. Apart from the primitive limit, which ends it at
// once, it goes on after a problem, so one bad draw reports each of its violations. On false the
// caller returns RES_INVALIDCALL and records nothing.
bool CStandinDevice::checkDraw(const char* call, u32 primitiveCount, u32 stride, bool fromStream)
{
    bool ok = true;
    // Stops right here, before a caller goes on to compute vertex counts from so large a number.
    if (primitiveCount > core().config.caps.maxPrimitiveCount) {
        core().violate(std::string(call) + " of " + num(primitiveCount) + " primitives, above MaxPrimitiveCount");
        return false;
    }
    if (!sceneOpen) {
        core().violate(std::string(call) + " outside BeginScene/EndScene");
        ok = false;
    }
    // The format word is held to its stride for fixed-function draws alone; with a vertex shader
    // bound, neither is checked. Example: the word 0x152 needs 36 bytes, so a stride of 44 is
    // reported and refused.
    if (!current.vertexShader) {
        const SVertexLayout layout = vertexLayout(current.fvf);
        if (layout.stride == 0) {
            core().violate(std::string(call) + " with the unknown vertex format " + num(current.fvf));
            ok = false;
        } else if (stride != layout.stride) {
            core().violate(std::string(call) + (fromStream ? " from a stream of stride " : " with stride ")
                           + num(stride) + ", while the vertex format " + num(current.fvf) + " is "
                           + num(layout.stride) + " bytes");
            ok = false;
        }
    }
    CSurface* target = ours<CSurface>(current.renderTarget);
    CSurface* depth = ours<CSurface>(current.depthStencil);
    // Either side being too small is enough: a 1024 x 512 depth surface under an 800 x 600 target
    // fails because of its height. With depth testing off, or with no depth surface bound, the
    // sizes do not matter.
    if (current.renderStates[RS_ZENABLE] != ZB_FALSE && target && depth
        && (depth->desc.width < target->desc.width || depth->desc.height < target->desc.height)) {
        core().violate(std::string(call) + " with depth testing on a depth-stencil surface smaller than the target");
        ok = false;
    }
    return ok;
}

void CStandinDevice::recordDraw(SDrawRecord record)
{
    if (!recordDraws)
        return;
    // The state is copied whole at the moment of the draw, so later Set calls do not alter the
    // record. The copy does not pass through rebind and adds no binding to the objects it names.
    record.state = current;
    drawRecords.push_back(std::move(record));
}

namespace {

// Reads `count` indices of the format; false when the format is neither.
bool readIndices(const u8* data, u32 count, EFormat format, std::vector<u32>& out)
{
    // Widens both index sizes to 32 bits so that the later steps need no format. The reads go
    // through memcpy because the caller's data need not be aligned. The format is tested inside
    // the loop, so a count of 0 gives true whatever it is.
    out.resize(count);
    for (u32 i = 0; i < count; ++i) {
        if (format == FMT_INDEX16) {
            u16 v;
            std::memcpy(&v, data + static_cast<size_t>(i) * 2, 2);
            out[i] = v;
        } else if (format == FMT_INDEX32) {
            std::memcpy(&out[i], data + static_cast<size_t>(i) * 4, 4);
        } else {
            return false;
        }
    }
    return true;
}

bool checkIndices(const char* call, const std::vector<u32>& indices, u32 minIndex, u32 vertexCount)
{
    // The sum is formed in 64 bits, so a large minIndex cannot wrap it. The end is exclusive:
    // minimum 10 with 4 vertices accepts 10 to 13 and reports 14.
    const u64 end = static_cast<u64>(minIndex) + vertexCount;
    for (u32 index : indices)
        if (index < minIndex || index >= end) {
            core().violate(std::string(call) + ": index " + std::to_string(index) + " outside the "
                           + std::to_string(vertexCount) + " vertices from " + std::to_string(minIndex));
            // Stops at the first bad index, so a draw adds at most one such violation to the log.
            return false;
        }
    return true;
}

} // namespace

Result CStandinDevice::DrawPrimitive(EPrimitiveType primitive, u32 startVertex, u32 primitiveCount)
{
    core().log.record("DrawPrimitive",
                      num(static_cast<u32>(primitive)) + " " + num(startVertex) + " " + num(primitiveCount));
    CVertexBuffer* buffer = ours<CVertexBuffer>(current.streamSource);
    const u32 stride = current.streamStride;
    // The check runs first, so its violations are reported even when no buffer is bound.
    if (!checkDraw("DrawPrimitive", primitiveCount, stride, true) || !buffer)
        return RES_INVALIDCALL;
    const u32 count = verticesOfPrimitives(primitive, primitiveCount);
    // The last byte needed, computed in 64 bits: offset 0, start vertex 2 and a list of 4
    // triangles at 36 bytes give (2 + 12) * 36 = 504. A buffer of exactly 504 bytes passes.
    const u64 end = current.streamOffset + (static_cast<u64>(startVertex) + count) * stride;
    if (end > buffer->desc.size || buffer->locked) {
        core().violate("DrawPrimitive past the end of its vertex buffer, or from a locked one");
        return RES_INVALIDCALL;
    }
    SDrawRecord record;
    record.call = "DrawPrimitive";
    record.type = primitive;
    record.primitiveCount = primitiveCount;
    record.vertexCount = count;
    record.stride = stride;
    // Decoding is skipped when nobody keeps the record; the checks above run either way, so
    // results do not depend on recording.
    if (recordDraws)
        record.vertices = decodeVertices(buffer->memory.data() + current.streamOffset
                                             + static_cast<size_t>(startVertex) * stride,
                                         count, stride, current.fvf);
    recordDraw(std::move(record));
    return RES_OK;
}

Result CStandinDevice::DrawIndexedPrimitive(EPrimitiveType primitive, s32 baseVertex, u32 minIndex, u32 vertexCount,
                                            u32 startIndex, u32 primitiveCount)
{
    core().log.record("DrawIndexedPrimitive", num(static_cast<u32>(primitive)) + " " + num(baseVertex) + " "
                                                  + num(minIndex) + " " + num(vertexCount) + " " + num(startIndex)
                                                  + " " + num(primitiveCount));
    CVertexBuffer* vertices = ours<CVertexBuffer>(current.streamSource);
    CIndexBuffer* indices = ours<CIndexBuffer>(current.indices);
    const u32 stride = current.streamStride;
    // A negative base is refused here, which lets the conversions to unsigned types below keep its
    // value.
    if (!checkDraw("DrawIndexedPrimitive", primitiveCount, stride, true) || !vertices || !indices || baseVertex < 0)
        return RES_INVALIDCALL;
    const u32 count = verticesOfPrimitives(primitive, primitiveCount);
    // Two bytes for whatever is not FMT_INDEX32 is enough, since index buffers are created in one
    // of two formats.
    const u32 indexBytes = indices->desc.format == FMT_INDEX32 ? 4 : 2;
    const u64 indexEnd = (static_cast<u64>(startIndex) + count) * indexBytes;
    // Covers the vertices up to the end of the announced range: base 100, minimum 0 and 4 vertices
    // at 36 bytes need 104 * 36 = 3744 bytes beyond the stream offset. The indices themselves are
    // held to that range further down.
    const u64 vertexEnd =
        current.streamOffset + (static_cast<u64>(baseVertex) + minIndex + vertexCount) * stride;
    if (indexEnd > indices->desc.size || vertexEnd > vertices->desc.size || vertices->locked || indices->locked) {
        core().violate("DrawIndexedPrimitive past the end of its buffers, or from a locked one");
        return RES_INVALIDCALL;
    }
    SDrawRecord record;
    record.call = "DrawIndexedPrimitive";
    record.type = primitive;
    record.primitiveCount = primitiveCount;
    // Counted from the base vertex and not from minIndex, so an index can be looked up in the
    // decoded vertices as it is: with minimum 10 and 4 vertices, 14 are decoded and index 12 is
    // entry 12.
    record.vertexCount = minIndex + vertexCount;
    record.stride = stride;
    // The range was checked above, so the read stays inside the buffer. The return value can be
    // ignored because the buffer's format was settled when it was created.
    readIndices(indices->memory.data() + static_cast<size_t>(startIndex) * indexBytes, count, indices->desc.format,
                record.indices);
    // Must come before the decoding: together with the range check above, it ensures that each
    // index in the record names a decoded vertex.
    if (!checkIndices("DrawIndexedPrimitive", record.indices, minIndex, vertexCount))
        return RES_INVALIDCALL;
    if (recordDraws)
        record.vertices = decodeVertices(vertices->memory.data() + current.streamOffset
                                             + static_cast<size_t>(baseVertex) * stride,
                                         record.vertexCount, stride, current.fvf);
    recordDraw(std::move(record));
    return RES_OK;
}

Result CStandinDevice::DrawPrimitiveUP(EPrimitiveType primitive, u32 primitiveCount, const void* vertexData,
                                       u32 stride)
{
    core().log.record("DrawPrimitiveUP", num(static_cast<u32>(primitive)) + " " + num(primitiveCount) + " "
                                             + num(stride));
    // The caller's stride is checked in place of the stream's. The size of the memory behind the
    // pointer is unknown here, so the caller must supply enough bytes for the whole primitive
    // count.
    if (!checkDraw("DrawPrimitiveUP", primitiveCount, stride, false) || !vertexData)
        return RES_INVALIDCALL;
    SDrawRecord record;
    record.call = "DrawPrimitiveUP";
    record.type = primitive;
    record.primitiveCount = primitiveCount;
    record.vertexCount = verticesOfPrimitives(primitive, primitiveCount);
    record.stride = stride;
    if (recordDraws)
        record.vertices =
            decodeVertices(static_cast<const u8*>(vertexData), record.vertexCount, stride, current.fvf);
    recordDraw(std::move(record));
    return RES_OK;
}

Result CStandinDevice::DrawIndexedPrimitiveUP(EPrimitiveType primitive, u32 minIndex, u32 vertexCount,
                                              u32 primitiveCount, const void* indexData, EFormat indexFormat,
                                              const void* vertexData, u32 stride)
{
    core().log.record("DrawIndexedPrimitiveUP", num(static_cast<u32>(primitive)) + " " + num(minIndex) + " "
                                                    + num(vertexCount) + " " + num(primitiveCount) + " "
                                                    + num(static_cast<u32>(indexFormat)) + " " + num(stride));
    if (!checkDraw("DrawIndexedPrimitiveUP", primitiveCount, stride, false) || !indexData || !vertexData)
        return RES_INVALIDCALL;
    SDrawRecord record;
    record.call = "DrawIndexedPrimitiveUP";
    record.type = primitive;
    record.primitiveCount = primitiveCount;
    // As for the buffered draw, counting starts at vertex 0 of the caller's array, so the indices
    // need no shift.
    record.vertexCount = minIndex + vertexCount;
    record.stride = stride;
    // The format comes straight from the caller here, so a wrong one has to be turned into
    // RES_INVALIDCALL.
    if (!readIndices(static_cast<const u8*>(indexData), verticesOfPrimitives(primitive, primitiveCount), indexFormat,
                     record.indices))
        return RES_INVALIDCALL;
    if (!checkIndices("DrawIndexedPrimitiveUP", record.indices, minIndex, vertexCount))
        return RES_INVALIDCALL;
    if (recordDraws)
        record.vertices =
            decodeVertices(static_cast<const u8*>(vertexData), record.vertexCount, stride, current.fvf);
    recordDraw(std::move(record));
    return RES_OK;
}

namespace {

constexpr u32 END_TOKEN = 0x0000FFFF;
// Bounds the search for the end token, so a stream without one is given up after 65536 words.
constexpr size_t MAX_TOKENS = 1u << 16;

// The tokens up to and with the end token; empty without one, or when the
// version token is not of the kind (0xFFFE vertex, 0xFFFF pixel) or above
// what the device runs.
std::vector<u32> shaderTokens(const u32* code, u32 kind, u32 deviceVersion)
{
    // The low word uses the packing of shaderVersion, so a plain comparison orders versions: a 2.0
    // vertex shader starts with 0xFFFE0200, and its 0x0200 is refused on a device of version 1.1,
    // which is 0x0101.
    if (!code || code[0] >> 16 != kind || (code[0] & 0xFFFF) > deviceVersion)
        return {};
    std::vector<u32> tokens;
    for (size_t i = 0; i < MAX_TOKENS; ++i) {
        tokens.push_back(code[i]);
        // Tested after the push, so the end token is part of the stored stream. Each word is
        // compared as it is, without following instruction lengths.
        if (code[i] == END_TOKEN)
            return tokens;
    }
    return {};
}

} // namespace

Result CStandinDevice::CreateVertexShader(const u32* code, IDirect3DVertexShader9** shader)
{
    core().log.record("CreateVertexShader", "");
    if (!shader)
        return RES_INVALIDCALL;
    *shader = nullptr;
    if (const Result r = core().injected("CreateVertexShader"); r != RES_OK)
        return r;
    std::vector<u32> tokens = shaderTokens(code, 0xFFFE, core().config.caps.vertexShaderVersion);
    // An accepted stream holds at least the version and end tokens, so empty can only mean
    // refused.
    if (tokens.empty())
        return RES_INVALIDCALL;
    *shader = new CVertexShader(this, std::move(tokens));
    return RES_OK;
}

Result CStandinDevice::SetVertexShader(IDirect3DVertexShader9* shader)
{
    logSet("SetVertexShader", objectName(shader), current.vertexShader != shader);
    CVertexShader* s = ours<CVertexShader>(shader);
    // Null is allowed and returns to fixed-function drawing, where checkDraw compares the stride
    // with the vertex format again.
    if (shader && (!s || s->device != this))
        return RES_INVALIDCALL;
    rebind(current.vertexShader, shader);
    return RES_OK;
}

Result CStandinDevice::GetVertexShader(IDirect3DVertexShader9** shader)
{
    core().log.record("GetVertexShader", "");
    if (!shader)
        return RES_INVALIDCALL;
    *shader = current.vertexShader;
    // With no shader bound the caller gets null and still RES_OK, so the pointer has to be tested
    // as well as the result.
    if (CVertexShader* s = ours<CVertexShader>(current.vertexShader))
        s->AddRef();
    return RES_OK;
}

Result CStandinDevice::CreatePixelShader(const u32* code, IDirect3DPixelShader9** shader)
{
    core().log.record("CreatePixelShader", "");
    if (!shader)
        return RES_INVALIDCALL;
    *shader = nullptr;
    if (const Result r = core().injected("CreatePixelShader"); r != RES_OK)
        return r;
    // Differs from the vertex path in the kind word and in the limit: pixel shaders are measured
    // against their own version in the caps.
    std::vector<u32> tokens = shaderTokens(code, 0xFFFF, core().config.caps.pixelShaderVersion);
    if (tokens.empty())
        return RES_INVALIDCALL;
    *shader = new CPixelShader(this, std::move(tokens));
    return RES_OK;
}

Result CStandinDevice::SetPixelShader(IDirect3DPixelShader9* shader)
{
    logSet("SetPixelShader", objectName(shader), current.pixelShader != shader);
    CPixelShader* s = ours<CPixelShader>(shader);
    if (shader && (!s || s->device != this))
        return RES_INVALIDCALL;
    rebind(current.pixelShader, shader);
    return RES_OK;
}

namespace {

// Shared by both shader kinds. The registers argument points at an array of four-float rows, so
// registers[start] is the first float of the row to write, and the rows after it follow without
// gaps.
Result setConstants(const char* method, f32 (*registers)[4], u32 start, const f32* data, u32 count)
{
    std::string args = std::to_string(start) + " " + std::to_string(count);
    // Written as a subtraction because start + count could wrap for a huge count. From start 250
    // there are 6 registers left, so a count of 10 is refused; start 256 passes with a count of 0
    // alone.
    if (!data || start > SHADER_CONSTANTS || count > SHADER_CONSTANTS - start) {
        core().log.record(method, args, true, false);
        return RES_INVALIDCALL;
    }
    // Compares the whole range bytewise, so one differing float marks the call as changed, even if
    // the other registers keep their values.
    const bool changed = std::memcmp(registers[start], data, sizeof(f32) * 4 * count) != 0;
    for (u32 i = 0; i < count * 4; ++i) {
        args += ' ';
        args += num(data[i]);
    }
    // The full text with the values is logged for accepted calls; a refused call logs the range
    // alone, since its data may be null.
    core().log.record(method, args, true, changed);
    std::memcpy(registers[start], data, sizeof(f32) * 4 * count);
    return RES_OK;
}

} // namespace

Result CStandinDevice::SetVertexShaderConstantF(u32 startRegister, const f32* data, u32 vector4fCount)
{
    return setConstants("SetVertexShaderConstantF", current.vertexConstants, startRegister, data, vector4fCount);
}

Result CStandinDevice::SetPixelShaderConstantF(u32 startRegister, const f32* data, u32 vector4fCount)
{
    return setConstants("SetPixelShaderConstantF", current.pixelConstants, startRegister, data, vector4fCount);
}

} // namespace standin
} // namespace d3d9
} // namespace ulx

#include "platform/d3d8/standin/StandinD3D8.h"

#include "platform/d3d9/standin/CStandinObject.h"
#include "platform/modules/ulxModules.h"

#include <cstring>
#include <string>

namespace ulx {
namespace d3d8 {
namespace standin {

using d3d9::standin::core;
using d3d9::standin::CStandinDevice;
using d3d9::standin::CSurface;
using d3d9::standin::objectName;

namespace {

std::string num(u32 v) { return std::to_string(v); }

// Calls of the inner face leave no trace of their own.
template <typename F>
Result quietly(F f)
{
    // Wrappers record their own entry before coming here, since a record made inside f would fall
    // into the muted stretch. Failures come back as a Result, so the log is unmuted after a
    // refused call too.
    core().log.mute();
    const Result r = f();
    core().log.unmute();
    return r;
}

// Translates the sampler settings, which Direct3D 8 keeps among the texture-stage states, to
// Direct3D 9 sampler states. SAMP_COUNT means "not a sampler setting", and SetTextureStageState
// relies on that to choose the inner call.
d3d9::ESamplerState samplerOf(ETextureStageState8 state)
{
    switch (state) {
    case TSS_ADDRESSU: return d3d9::SAMP_ADDRESSU;
    case TSS_ADDRESSV: return d3d9::SAMP_ADDRESSV;
    case TSS_MAGFILTER: return d3d9::SAMP_MAGFILTER;
    case TSS_MINFILTER: return d3d9::SAMP_MINFILTER;
    case TSS_MIPFILTER: return d3d9::SAMP_MIPFILTER;
    case TSS_MAXANISOTROPY: return d3d9::SAMP_MAXANISOTROPY;
    default: return d3d9::SAMP_COUNT;
    }
}

class CDevice8 final : public IDirect3DDevice8
{
public:
    // Takes over the caller's reference to the inner device without adding one. The device has to
    // be a CStandinDevice, because the setters read its state through the second pointer without
    // testing it for null.
    explicit CDevice8(d3d9::IDirect3DDevice9* inner)
        : inner(inner), standin(dynamic_cast<CStandinDevice*>(inner))
    {
    }
    u32 AddRef() override { return ++references; }
    u32 Release() override
    {
        const u32 left = --references;
        if (!left) {
            // The inner device goes first, while the member that points to it still exists. The
            // lambda returns RES_OK only because quietly needs a Result.
            quietly([&] {
                inner->Release();
                return RES_OK;
            });
            delete this;
        }
        // Answers from the local copy, as the members are gone once the object has deleted itself.
        return left;
    }

    Result TestCooperativeLevel() override
    {
        core().log.record("TestCooperativeLevel", "");
        return quietly([&] { return inner->TestCooperativeLevel(); });
    }
    Result Reset(SPresentParameters8& p) override
    {
        core().log.record("Reset", num(p.backBufferWidth) + " " + num(p.backBufferHeight));
        return quietly([&] { return inner->Reset(p); });
    }
    Result Present(const SRect* source, const SRect* dest, WindowHandle window) override
    {
        core().log.record("Present", window ? "window" : "");
        return quietly([&] { return inner->Present(source, dest, window); });
    }
    Result BeginScene() override
    {
        core().log.record("BeginScene", "");
        return quietly([&] { return inner->BeginScene(); });
    }
    Result EndScene() override
    {
        core().log.record("EndScene", "");
        return quietly([&] { return inner->EndScene(); });
    }
    Result Clear(u32 count, const SRect* rects, u32 flags, u32 colour, f32 z, u32 stencil) override
    {
        core().log.record("Clear", num(count) + " " + num(flags) + " " + num(colour) + " " + std::to_string(z) + " "
                                       + num(stencil));
        return quietly([&] { return inner->Clear(count, rects, flags, colour, z, stencil); });
    }
    Result GetDeviceCaps(SCaps8& caps) override
    {
        core().log.record("GetDeviceCaps", "");
        return quietly([&] { return inner->GetDeviceCaps(caps); });
    }
    Result GetDisplayMode(SDisplayMode& mode) override
    {
        core().log.record("GetDisplayMode", "");
        // Direct3D 9 asks for a swap chain index first; Direct3D 8 has no such parameter, so 0
        // stands for the one chain.
        return quietly([&] { return inner->GetDisplayMode(0, mode); });
    }
    Result GetBackBuffer(u32 index, d3d9::EBackBufferType type, IDirect3DSurface8** surface) override
    {
        core().log.record("GetBackBuffer", num(index) + " " + num(static_cast<u32>(type)));
        return quietly([&] { return inner->GetBackBuffer(0, index, type, surface); });
    }
    Result GetRenderTarget(IDirect3DSurface8** surface) override
    {
        core().log.record("GetRenderTarget", "");
        return quietly([&] { return inner->GetRenderTarget(0, surface); });
    }
    Result GetDepthStencilSurface(IDirect3DSurface8** surface) override
    {
        core().log.record("GetDepthStencilSurface", "");
        return quietly([&] { return inner->GetDepthStencilSurface(surface); });
    }
    Result SetRenderTarget(IDirect3DSurface8* colour, IDirect3DSurface8* depth) override
    {
        // A null colour target counts as no change, since it keeps the current one, while a null
        // depth surface is a real value that means none. With a null colour and the same depth
        // surface as before, the call is logged as unchanged.
        const bool changed = (colour && standin->state().renderTarget != colour) || standin->state().depthStencil != depth;
        core().log.record("SetRenderTarget", objectName(colour) + " " + objectName(depth), true, changed);
        // Asked under the Direct3D 8 name before anything is forwarded, so an injected failure
        // leaves both targets as they were.
        if (const Result r = core().injected("SetRenderTarget"); r != RES_OK)
            return r;
        // A null colour target keeps the one set.
        return quietly([&] {
            // One Direct3D 8 call becomes two inner ones, colour first. If the colour target is
            // refused, its result is returned and the depth surface is not touched.
            if (colour)
                if (const Result r = inner->SetRenderTarget(0, colour); failed(r))
                    return r;
            return inner->SetDepthStencilSurface(depth);
        });
    }
    Result CreateTexture(u32 width, u32 height, u32 levels, u32 usage, d3d9::EFormat format, d3d9::EPool pool,
                         IDirect3DTexture8** texture) override
    {
        core().log.record("CreateTexture", num(width) + " " + num(height) + " " + num(levels) + " " + num(usage) + " "
                                               + num(static_cast<u32>(format)) + " " + num(static_cast<u32>(pool)));
        return quietly([&] { return inner->CreateTexture(width, height, levels, usage, format, pool, texture); });
    }
    Result CreateImageSurface(u32 width, u32 height, d3d9::EFormat format, IDirect3DSurface8** surface) override
    {
        core().log.record("CreateImageSurface", num(width) + " " + num(height) + " " + num(static_cast<u32>(format)));
        // Cleared before the injected failure is looked up, so the caller finds null instead of a
        // stale pointer when the call fails there.
        if (surface)
            *surface = nullptr;
        if (const Result r = core().injected("CreateImageSurface"); r != RES_OK)
            return r;
        // Direct3D 9 has no image surfaces of its own; an offscreen plain surface in the system
        // memory pool takes their place.
        return quietly([&] { return inner->CreateOffscreenPlainSurface(width, height, format, d3d9::POOL_SYSTEMMEM, surface); });
    }
    Result CopyRects(IDirect3DSurface8* source, const SRect* rects, u32 count, IDirect3DSurface8* destination,
                     const SPoint* points) override;
    Result GetFrontBuffer(IDirect3DSurface8* destination) override
    {
        core().log.record("GetFrontBuffer", objectName(destination));
        if (const Result r = core().injected("GetFrontBuffer"); r != RES_OK)
            return r;
        return quietly([&] { return inner->GetFrontBufferData(0, destination); });
    }

    Result SetVertexShader(u32 handle) override
    {
        // An active vertex shader makes this a change even when the format word is the same,
        // because forwarding the call also removes that shader.
        const bool changed = standin->state().fvf != handle || standin->state().vertexShader;
        core().log.record("SetVertexShader", num(handle), true, changed);
        // No shaders are ever made here: only vertex format words are known.
        if (d3d9::vertexLayout(handle).stride == 0)
            return RES_INVALIDCALL;
        // The shader is cleared before the format is set, as in Direct3D 9 the two are separate
        // states and a shader would take precedence over the fixed vertex format. Only the result
        // of SetFVF reaches the caller.
        return quietly([&] {
            inner->SetVertexShader(nullptr);
            return inner->SetFVF(handle);
        });
    }
    Result SetPixelShader(u32 handle) override
    {
        // Handle 0 is the one accepted value and removes the shader, so the call counts as a
        // change exactly when a pixel shader is set now. Other handles are logged and then
        // refused.
        core().log.record("SetPixelShader", num(handle), true, standin->state().pixelShader != nullptr);
        if (handle)
            return RES_INVALIDCALL;
        return quietly([&] { return inner->SetPixelShader(nullptr); });
    }
    Result DeleteVertexShader(u32 handle) override
    {
        core().log.record("DeleteVertexShader", num(handle));
        // The interface has no call that creates shaders, so no handle can be valid here, 0
        // included. Each delete is therefore reported as a violation as well as refused.
        core().violate("DeleteVertexShader of the handle " + num(handle) + ", which no CreateVertexShader made");
        return RES_INVALIDCALL;
    }
    Result DeletePixelShader(u32 handle) override
    {
        core().log.record("DeletePixelShader", num(handle));
        core().violate("DeletePixelShader of the handle " + num(handle) + ", which no CreatePixelShader made");
        return RES_INVALIDCALL;
    }
    Result SetVertexShaderConstant(u32 start, const void* data, u32 count) override
    {
        // Logs the register range but not the values, and marks the call as a change without
        // comparing with what the registers hold.
        core().log.record("SetVertexShaderConstant", num(start) + " " + num(count), true, true);
        return quietly([&] { return inner->SetVertexShaderConstantF(start, static_cast<const f32*>(data), count); });
    }
    Result SetPixelShaderConstant(u32 start, const void* data, u32 count) override
    {
        core().log.record("SetPixelShaderConstant", num(start) + " " + num(count), true, true);
        return quietly([&] { return inner->SetPixelShaderConstantF(start, static_cast<const f32*>(data), count); });
    }

    Result SetTransform(u32 state, const SMatrix& m) override
    {
        std::string args = num(state);
        for (f32 v : m.m) {
            args += ' ';
            args += std::to_string(v);
        }
        // The range test comes first and short-circuits, so an unknown state never indexes the
        // transforms; it is logged as a change and left to the inner device to judge. The
        // comparison is by bytes, so 0.0 against -0.0 counts as a change although the numbers are
        // equal.
        const bool changed = state >= d3d9::TS_COUNT
                             || std::memcmp(standin->state().transforms[state].m, m.m, sizeof(m.m)) != 0;
        core().log.record("SetTransform", args, true, changed);
        return quietly([&] { return inner->SetTransform(state, m); });
    }
    Result SetRenderState(d3d9::ERenderState state, u32 value) override
    {
        // As with transforms, the range test guards the array access, and a state out of range is
        // logged as a change.
        const bool changed = state >= d3d9::RS_COUNT || standin->state().renderStates[state] != value;
        core().log.record("SetRenderState", num(static_cast<u32>(state)) + " " + num(value), true, changed);
        return quietly([&] { return inner->SetRenderState(state, value); });
    }
    Result GetRenderState(d3d9::ERenderState state, u32& value) override
    {
        core().log.record("GetRenderState", num(static_cast<u32>(state)));
        return quietly([&] { return inner->GetRenderState(state, value); });
    }
    Result SetTextureStageState(u32 stage, ETextureStageState8 state, u32 value) override
    {
        const d3d9::ESamplerState sampler = samplerOf(state);
        // Stays true for a stage or state that has no stored value to compare with.
        bool changed = true;
        if (stage < d3d9::TEXTURE_STAGES) {
            // The two kinds of state live in separate arrays. TSS_MAGFILTER, for example, is
            // compared with the sampler state SAMP_MAGFILTER, while TSS_COLOROP maps to SAMP_COUNT
            // and is compared with the stage states.
            if (sampler != d3d9::SAMP_COUNT)
                changed = standin->state().samplerStates[stage][sampler] != value;
            else if (state < TSS_ADDRESSU)
                changed = standin->state().stageStates[stage][state] != value;
        }
        core().log.record("SetTextureStageState", num(stage) + " " + num(static_cast<u32>(state)) + " " + num(value),
                          true, changed);
        // Checked after recording, so a refused state still shows in the log. It also keeps values
        // past the sampler settings from reaching the cast below, where samplerOf would have
        // answered SAMP_COUNT for them as well.
        if (state >= TSS_COUNT8)
            return RES_INVALIDCALL;
        // The cast keeps the number: states below TSS_ADDRESSU are defined with the values of
        // their Direct3D 9 namesakes, and the sampler settings have taken the other branch.
        return quietly([&] {
            return sampler != d3d9::SAMP_COUNT
                       ? inner->SetSamplerState(stage, sampler, value)
                       : inner->SetTextureStageState(stage, static_cast<d3d9::ETextureStageState>(state), value);
        });
    }
    Result SetTexture(u32 stage, IDirect3DTexture8* texture) override
    {
        // Compares object pointers, not contents: setting the same texture again after its pixels
        // were rewritten is logged as unchanged.
        const bool changed = stage >= d3d9::TEXTURE_STAGES || standin->state().textures[stage] != texture;
        core().log.record("SetTexture", num(stage) + " " + objectName(texture), true, changed);
        return quietly([&] { return inner->SetTexture(stage, texture); });
    }
    Result SetMaterial(const SMaterial& material) override
    {
        // The material's values are not logged. Like the light, clip plane and viewport setters
        // below, this marks each call as a change without comparing.
        core().log.record("SetMaterial", "", true, true);
        return quietly([&] { return inner->SetMaterial(material); });
    }
    Result SetLight(u32 index, const SLight& light) override
    {
        core().log.record("SetLight", num(index), true, true);
        return quietly([&] { return inner->SetLight(index, light); });
    }
    Result LightEnable(u32 index, bool enable) override
    {
        core().log.record("LightEnable", num(index) + (enable ? " 1" : " 0"), true, true);
        return quietly([&] { return inner->LightEnable(index, enable); });
    }
    Result SetClipPlane(u32 index, const f32 plane[4]) override
    {
        core().log.record("SetClipPlane", num(index), true, true);
        return quietly([&] { return inner->SetClipPlane(index, plane); });
    }
    Result SetViewport(const SViewport& v) override
    {
        core().log.record("SetViewport", num(v.x) + " " + num(v.y) + " " + num(v.width) + " " + num(v.height), true,
                          true);
        return quietly([&] { return inner->SetViewport(v); });
    }
    Result DrawPrimitiveUP(d3d9::EPrimitiveType type, u32 primitives, const void* vertices, u32 stride) override
    {
        // Only the type, the primitive count and the stride are logged; the vertex data goes to
        // the inner device and leaves no trace here.
        core().log.record("DrawPrimitiveUP", num(static_cast<u32>(type)) + " " + num(primitives) + " " + num(stride));
        return quietly([&] { return inner->DrawPrimitiveUP(type, primitives, vertices, stride); });
    }
    Result DrawIndexedPrimitiveUP(d3d9::EPrimitiveType type, u32 minIndex, u32 vertexCount, u32 primitives,
                                  const void* indices, d3d9::EFormat indexFormat, const void* vertices,
                                  u32 stride) override
    {
        core().log.record("DrawIndexedPrimitiveUP", num(static_cast<u32>(type)) + " " + num(minIndex) + " "
                                                        + num(vertexCount) + " " + num(primitives) + " "
                                                        + num(static_cast<u32>(indexFormat)) + " " + num(stride));
        return quietly([&] {
            return inner->DrawIndexedPrimitiveUP(type, minIndex, vertexCount, primitives, indices, indexFormat,
                                                 vertices, stride);
        });
    }

    d3d9::IDirect3DDevice9* const inner;
    // The same object as inner, seen as its concrete class to reach its state. It holds no
    // reference of its own and is valid as long as inner is.
    CStandinDevice* const standin;

private:
    // Starts at 1 for the caller of CreateDevice, who gives it back with Release.
    u32 references = 1;
};

Result CDevice8::CopyRects(IDirect3DSurface8* source, const SRect* rects, u32 count, IDirect3DSurface8* destination,
                           const SPoint* points)
{
    core().log.record("CopyRects", objectName(source) + " " + num(count) + " " + objectName(destination));
    if (const Result r = core().injected("CopyRects"); r != RES_OK)
        return r;
    auto* from = source ? dynamic_cast<CSurface*>(source) : nullptr;
    auto* to = destination ? dynamic_cast<CSurface*>(destination) : nullptr;
    // Refuses a copy within one surface, a surface that is locked, and differing formats, as
    // pixels are copied byte for byte without conversion.
    if (!from || !to || from == to || from->locked || to->locked || from->desc.format != to->desc.format)
        return RES_INVALIDCALL;
    // A format without a whole number of bytes per pixel to work with gives 0 and is refused,
    // since offsets below are counted in pixels times bytes.
    const u32 bytes = d3d9::formatBytesPerPixel(from->desc.format);
    if (!bytes)
        return RES_INVALIDCALL;
    const SRect whole = {0, 0, static_cast<s32>(from->desc.width), static_cast<s32>(from->desc.height)};
    // Without rectangles the count is ignored and the whole source is copied once. With rectangles
    // and a count of 0, nothing is copied and the call succeeds.
    const u32 n = rects ? count : 1;
    for (u32 i = 0; i < n; ++i) {
        const SRect r = rects ? rects[i] : whole;
        // Without points, a rectangle lands at its own left and top corner in the destination.
        const SPoint at = points ? points[i] : SPoint{r.left, r.top};
        // Taken in 64 bits, so extreme corners cannot overflow: right 2147483647 with left
        // -2147483648 gives 4294967295, which the bounds test then rejects.
        const s64 w = static_cast<s64>(r.right) - r.left, h = static_cast<s64>(r.bottom) - r.top;
        // Right and bottom are exclusive, so touching the edge is allowed: a width of 64 at x 192
        // fits a destination 256 wide, at x 193 it does not. Each rectangle is tested just before
        // its own copy, so those ahead of a refused one have already been copied.
        if (r.left < 0 || r.top < 0 || w <= 0 || h <= 0 || r.right > static_cast<s64>(from->desc.width)
            || r.bottom > static_cast<s64>(from->desc.height) || at.x < 0 || at.y < 0
            || at.x + w > static_cast<s64>(to->desc.width) || at.y + h > static_cast<s64>(to->desc.height))
            return RES_INVALIDCALL;
        // Goes row by row because the two pitches may differ. With 4 bytes per pixel and a pitch
        // of 1024, the point (10, 2) starts at byte 2 * 1024 + 10 * 4 = 2088.
        for (s64 y = 0; y < h; ++y)
            std::memcpy(to->memory.data() + static_cast<size_t>(at.y + y) * to->pitch + static_cast<size_t>(at.x) * bytes,
                        from->memory.data() + static_cast<size_t>(r.top + y) * from->pitch
                            + static_cast<size_t>(r.left) * bytes,
                        static_cast<size_t>(w) * bytes);
    }
    return RES_OK;
}

class CObject8 final : public IDirect3D8
{
public:
    // Creates the inner object together with the wrapper, which keeps that first reference until
    // its own last Release.
    CObject8() : inner(new d3d9::standin::CStandinObject()) {}
    u32 AddRef() override { return ++references; }
    u32 Release() override
    {
        const u32 left = --references;
        if (!left) {
            // Same order as in the device: the inner object is released, muted, while the member
            // is still there.
            quietly([&] {
                inner->Release();
                return RES_OK;
            });
            delete this;
        }
        return left;
    }
    Result GetAdapterIdentifier(u32 adapter, u32 flags, SAdapterIdentifier& identifier) override
    {
        core().log.record("GetAdapterIdentifier", num(adapter) + " " + num(flags));
        return quietly([&] { return inner->GetAdapterIdentifier(adapter, flags, identifier); });
    }
    Result GetAdapterDisplayMode(u32 adapter, SDisplayMode& mode) override
    {
        core().log.record("GetAdapterDisplayMode", num(adapter));
        return quietly([&] { return inner->GetAdapterDisplayMode(adapter, mode); });
    }
    Result CheckDeviceFormat(u32 adapter, d3d9::EDeviceType type, d3d9::EFormat adapterFormat, u32 usage,
                             d3d9::EResourceType resourceType, d3d9::EFormat checkFormat) override
    {
        core().log.record("CheckDeviceFormat", num(adapter) + " " + num(static_cast<u32>(checkFormat)));
        return quietly(
            [&] { return inner->CheckDeviceFormat(adapter, type, adapterFormat, usage, resourceType, checkFormat); });
    }
    Result CheckDeviceMultiSampleType(u32 adapter, d3d9::EDeviceType type, d3d9::EFormat format, bool windowed,
                                      d3d9::EMultiSampleType multiSample) override
    {
        core().log.record("CheckDeviceMultiSampleType", num(adapter) + " " + num(static_cast<u32>(multiSample)));
        // The null takes the place of the quality level output, which Direct3D 9 has and Direct3D
        // 8 lacks.
        return quietly(
            [&] { return inner->CheckDeviceMultiSampleType(adapter, type, format, windowed, multiSample, nullptr); });
    }
    Result CheckDepthStencilMatch(u32 adapter, d3d9::EDeviceType type, d3d9::EFormat adapterFormat,
                                  d3d9::EFormat targetFormat, d3d9::EFormat depthFormat) override
    {
        core().log.record("CheckDepthStencilMatch", num(adapter) + " " + num(static_cast<u32>(depthFormat)));
        return quietly(
            [&] { return inner->CheckDepthStencilMatch(adapter, type, adapterFormat, targetFormat, depthFormat); });
    }
    Result GetDeviceCaps(u32 adapter, d3d9::EDeviceType type, SCaps8& caps) override
    {
        core().log.record("GetDeviceCaps", num(adapter));
        return quietly([&] { return inner->GetDeviceCaps(adapter, type, caps); });
    }
    Result CreateDevice(u32 adapter, d3d9::EDeviceType type, WindowHandle window, u32 flags,
                        SPresentParameters8& parameters, IDirect3DDevice8** device) override
    {
        core().log.record("CreateDevice", num(adapter) + " " + num(static_cast<u32>(type)) + " " + num(flags));
        if (!device)
            return RES_INVALIDCALL;
        *device = nullptr;
        d3d9::IDirect3DDevice9* made = nullptr;
        // The inner device is made into a local first, so the caller's pointer stays null unless a
        // wrapper exists to put there.
        const Result r = quietly([&] { return inner->CreateDevice(adapter, type, window, flags, parameters, &made); });
        // A failure keeps its own code; success without a device is turned into RES_NOTAVAILABLE,
        // so that RES_OK guarantees a device. The new wrapper then takes over the reference in
        // made.
        if (failed(r) || !made)
            return failed(r) ? r : RES_NOTAVAILABLE;
        *device = new CDevice8(made);
        return RES_OK;
    }

private:
    d3d9::IDirect3D9* const inner;
    u32 references = 1;
};

IDirect3D8* createObject8(u32 sdkVersion)
{
    // Recorded before the version test, so a request with a wrong SDK version is visible in the
    // log too.
    core().log.record("Direct3DCreate8", std::to_string(sdkVersion));
    if (sdkVersion != SDK_VERSION)
        return nullptr;
    return new CObject8();
}

} // namespace

void install(bool alsoDirect3D9)
{
    // The Direct3D 9 install runs in both cases and is undone at once when only Direct3D 8 is
    // wanted. The entry still works then, because createObject8 constructs the inner object
    // directly instead of loading it through a module.
    d3d9::standin::install();
    if (!alsoDirect3D9)
        d3d9::standin::remove();
    // The cast only stores the entry in the registry's general pointer type; a caller has to cast
    // it back to Direct3DCreate8Function before calling it.
    const os::SModuleEntry entries[] = {{CREATE_ENTRY, reinterpret_cast<os::ModuleEntryPoint>(&createObject8)}};
    os::registerModule(MODULE_NAME, entries, 1);
}

void remove()
{
    os::unregisterModule(MODULE_NAME);
    d3d9::standin::remove();
}

// Gives tests the inner device behind a wrapper, or null for a null device or one of another
// class. No reference is added, so the pointer is good only while the wrapper lives.
CStandinDevice* innerDevice(IDirect3DDevice8* device)
{
    auto* d = device ? dynamic_cast<CDevice8*>(device) : nullptr;
    return d ? d->standin : nullptr;
}

} // namespace standin
} // namespace d3d8
} // namespace ulx

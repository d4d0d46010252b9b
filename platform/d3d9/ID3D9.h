#pragma once
// Our Direct3D 9 interface: the objects the Direct3D 9 driver loads from the
// module "d3d9.dll" through its entry "Direct3DCreate9". Only the calls the
// driver makes are here. Objects are reference counted: Release the
// reference every Create or Get call hands out.

#include "platform/d3d9/D3D9Types.h"

namespace ulx {
namespace d3d9 {

constexpr const char* MODULE_NAME = "d3d9.dll";
constexpr const char* CREATE_ENTRY = "Direct3DCreate9";

// The protected destructor stops a delete through an interface pointer; a holder gives an object
// up with Release, and the object's own count decides when it ends.
class IUnknown9
{
public:
    virtual u32 AddRef() = 0;
    virtual u32 Release() = 0;

protected:
    virtual ~IUnknown9() = default;
};

class IDirect3DDevice9;

class IDirect3DSurface9 : public IUnknown9
{
public:
    virtual Result GetDesc(SSurfaceDesc& desc) = 0;
    // rect null: the whole surface.
    virtual Result LockRect(SLockedRect& locked, const SRect* rect, u32 lockFlags) = 0;
    virtual Result UnlockRect() = 0;
};

class IDirect3DTexture9 : public IUnknown9
{
public:
    virtual u32 GetLevelCount() = 0;
    virtual Result GetLevelDesc(u32 level, SSurfaceDesc& desc) = 0;
    virtual Result GetSurfaceLevel(u32 level, IDirect3DSurface9** surface) = 0;
    virtual Result LockRect(u32 level, SLockedRect& locked, const SRect* rect, u32 lockFlags) = 0;
    // Locks are kept per level, so pass the level number that was given to LockRect.
    virtual Result UnlockRect(u32 level) = 0;
};

class IDirect3DVertexBuffer9 : public IUnknown9
{
public:
    // sizeToLock 0: to the end.
    virtual Result Lock(u32 offsetToLock, u32 sizeToLock, void** data, u32 lockFlags) = 0;
    virtual Result Unlock() = 0;
    virtual Result GetDesc(SBufferDesc& desc) = 0;
};

// Offsets and sizes are in bytes: index 100 starts at byte 200 with FMT_INDEX16 and at byte 400
// with FMT_INDEX32.
class IDirect3DIndexBuffer9 : public IUnknown9
{
public:
    virtual Result Lock(u32 offsetToLock, u32 sizeToLock, void** data, u32 lockFlags) = 0;
    virtual Result Unlock() = 0;
    virtual Result GetDesc(SBufferDesc& desc) = 0;
};

// Has no calls of its own and serves as a handle. Separate types for the two shader kinds let the
// compiler reject a pixel shader passed as a vertex shader.
class IDirect3DVertexShader9 : public IUnknown9
{
};

class IDirect3DPixelShader9 : public IUnknown9
{
};

class IDirect3DDevice9 : public IUnknown9
{
public:
    // RES_DEVICELOST tells the caller to wait and ask again, RES_DEVICENOTRESET that Reset may now
    // be tried, and RES_OK that drawing can go on.
    virtual Result TestCooperativeLevel() = 0;
    virtual Result Reset(SPresentParameters& parameters) = 0;
    virtual Result Present(const SRect* source, const SRect* dest, WindowHandle destWindow) = 0;
    virtual Result BeginScene() = 0;
    virtual Result EndScene() = 0;
    // A rectCount of 0 means the whole target. Depth and stencil flags need a bound depth-stencil
    // surface, and the stencil flag a format with stencil bits.
    virtual Result Clear(u32 rectCount, const SRect* rects, u32 clearFlags, u32 colour, f32 z, u32 stencil) = 0;

    virtual Result GetDeviceCaps(SCaps& caps) = 0;
    virtual Result GetDisplayMode(u32 swapChain, SDisplayMode& mode) = 0;

    virtual Result GetBackBuffer(u32 swapChain, u32 index, EBackBufferType type, IDirect3DSurface9** surface) = 0;
    virtual Result GetDepthStencilSurface(IDirect3DSurface9** surface) = 0;
    virtual Result SetDepthStencilSurface(IDirect3DSurface9* surface) = 0;
    virtual Result GetRenderTarget(u32 index, IDirect3DSurface9** surface) = 0;
    virtual Result SetRenderTarget(u32 index, IDirect3DSurface9* surface) = 0;
    // The destination must be a POOL_SYSTEMMEM surface of the same size and format, since nothing
    // is scaled or converted.
    virtual Result GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) = 0;
    // The picture is that of the whole display, so the destination takes the display mode's size,
    // not the window's, in FMT_A8R8G8B8.
    virtual Result GetFrontBufferData(u32 swapChain, IDirect3DSurface9* destination) = 0;

    virtual Result CreateTexture(u32 width, u32 height, u32 levels, u32 usage, EFormat format, EPool pool,
                                 IDirect3DTexture9** texture) = 0;
    virtual Result CreateDepthStencilSurface(u32 width, u32 height, EFormat format, EMultiSampleType multiSample,
                                             u32 quality, bool discard, IDirect3DSurface9** surface) = 0;
    virtual Result CreateOffscreenPlainSurface(u32 width, u32 height, EFormat format, EPool pool,
                                               IDirect3DSurface9** surface) = 0;
    virtual Result CreateVertexBuffer(u32 length, u32 usage, u32 fvf, EPool pool, IDirect3DVertexBuffer9** buffer) = 0;
    virtual Result CreateIndexBuffer(u32 length, u32 usage, EFormat format, EPool pool,
                                     IDirect3DIndexBuffer9** buffer) = 0;

    virtual Result SetRenderState(ERenderState state, u32 value) = 0;
    virtual Result GetRenderState(ERenderState state, u32& value) = 0;
    virtual Result SetTextureStageState(u32 stage, ETextureStageState state, u32 value) = 0;
    virtual Result GetTextureStageState(u32 stage, ETextureStageState state, u32& value) = 0;
    virtual Result SetSamplerState(u32 sampler, ESamplerState state, u32 value) = 0;
    virtual Result GetSamplerState(u32 sampler, ESamplerState state, u32& value) = 0;
    // The state is a plain u32, so TS_TEXTURE0 + stage can be passed without a cast to
    // ETransformState.
    virtual Result SetTransform(u32 state, const SMatrix& matrix) = 0;
    virtual Result GetTransform(u32 state, SMatrix& matrix) = 0;
    virtual Result SetMaterial(const SMaterial& material) = 0;
    virtual Result GetMaterial(SMaterial& material) = 0;
    virtual Result SetLight(u32 index, const SLight& light) = 0;
    virtual Result GetLight(u32 index, SLight& light) = 0;
    virtual Result LightEnable(u32 index, bool enable) = 0;
    virtual Result GetLightEnable(u32 index, bool& enable) = 0;
    virtual Result SetClipPlane(u32 index, const f32 plane[4]) = 0;
    virtual Result GetClipPlane(u32 index, f32 plane[4]) = 0;
    virtual Result SetViewport(const SViewport& viewport) = 0;
    virtual Result GetViewport(SViewport& viewport) = 0;
    virtual Result SetScissorRect(const SRect& rect) = 0;
    virtual Result GetScissorRect(SRect& rect) = 0;

    virtual Result SetFVF(u32 fvf) = 0;
    virtual Result GetFVF(u32& fvf) = 0;
    virtual Result SetStreamSource(u32 stream, IDirect3DVertexBuffer9* buffer, u32 offset, u32 stride) = 0;
    virtual Result SetIndices(IDirect3DIndexBuffer9* buffer) = 0;
    virtual Result SetTexture(u32 stage, IDirect3DTexture9* texture) = 0;

    virtual Result DrawPrimitive(EPrimitiveType type, u32 startVertex, u32 primitiveCount) = 0;
    // The base is added to each index after it is read, while minIndex and vertexCount bound the
    // index values before that: base 100, minimum 0 and count 4 cover vertices 100 to 103.
    virtual Result DrawIndexedPrimitive(EPrimitiveType type, s32 baseVertex, u32 minIndex, u32 vertexCount,
                                        u32 startIndex, u32 primitiveCount) = 0;
    // Reads the vertices from the caller's memory during the call, so no vertex buffer has to be
    // bound.
    virtual Result DrawPrimitiveUP(EPrimitiveType type, u32 primitiveCount, const void* vertices, u32 stride) = 0;
    virtual Result DrawIndexedPrimitiveUP(EPrimitiveType type, u32 minIndex, u32 vertexCount, u32 primitiveCount,
                                          const void* indices, EFormat indexFormat, const void* vertices,
                                          u32 stride) = 0;

    // Code is the assembled token stream: the version token first (high
    // word 0xFFFE vertex, 0xFFFF pixel; low word major << 8 | minor), the
    // end token last.
    virtual Result CreateVertexShader(const u32* code, IDirect3DVertexShader9** shader) = 0;
    virtual Result SetVertexShader(IDirect3DVertexShader9* shader) = 0;
    // The bound shader (or null) with a reference for the caller.
    virtual Result GetVertexShader(IDirect3DVertexShader9** shader) = 0;
    virtual Result CreatePixelShader(const u32* code, IDirect3DPixelShader9** shader) = 0;
    virtual Result SetPixelShader(IDirect3DPixelShader9* shader) = 0;
    // The count is in registers of four floats, so a count of 2 reads 8 floats from data.
    virtual Result SetVertexShaderConstantF(u32 startRegister, const f32* data, u32 vector4fCount) = 0;
    virtual Result SetPixelShaderConstantF(u32 startRegister, const f32* data, u32 vector4fCount) = 0;
};

class IDirect3D9 : public IUnknown9
{
public:
    virtual u32 GetAdapterCount() = 0;
    virtual Result GetAdapterIdentifier(u32 adapter, u32 flags, SAdapterIdentifier& identifier) = 0;
    virtual Result GetAdapterDisplayMode(u32 adapter, SDisplayMode& mode) = 0;
    virtual Result CheckDeviceFormat(u32 adapter, EDeviceType type, EFormat adapterFormat, u32 usage,
                                     EResourceType resourceType, EFormat checkFormat) = 0;
    virtual Result CheckDeviceMultiSampleType(u32 adapter, EDeviceType type, EFormat surfaceFormat, bool windowed,
                                              EMultiSampleType multiSample, u32* qualityLevels) = 0;
    virtual Result CheckDepthStencilMatch(u32 adapter, EDeviceType type, EFormat adapterFormat,
                                          EFormat renderTargetFormat, EFormat depthStencilFormat) = 0;
    virtual Result GetDeviceCaps(u32 adapter, EDeviceType type, SCaps& caps) = 0;
    virtual Result CreateDevice(u32 adapter, EDeviceType type, WindowHandle focusWindow, u32 behaviourFlags,
                                SPresentParameters& parameters, IDirect3DDevice9** device) = 0;
};

// The entry "Direct3DCreate9": null for any SDK version but SDK_VERSION.
using Direct3DCreate9Function = IDirect3D9* (*)(u32 sdkVersion);

} // namespace d3d9
} // namespace ulx

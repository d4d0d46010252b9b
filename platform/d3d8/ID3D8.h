#pragma once
// Our Direct3D 8 interface: the objects the Direct3D 8 driver of the second
// build loads from the module "d3d8.dll" through its entry
// "Direct3DCreate8". Only the calls the driver makes are here. Surfaces,
// textures and the records they describe have the shape of our Direct3D 9
// interface and are shared with it; the device and the object are Direct3D
// 8's: the vertex format goes through SetVertexShader, sampler settings are
// texture-stage states, SetRenderTarget takes the depth surface too, and
// there are no vertex or index buffers and no scissor.

#include "platform/d3d9/ID3D9.h"

namespace ulx {
namespace d3d8 {

using d3d9::Result;
using d3d9::RES_OK;
using d3d9::RES_DEVICELOST;
using d3d9::RES_DEVICENOTRESET;
using d3d9::RES_INVALIDCALL;
using d3d9::RES_OUTOFVIDEOMEMORY;
using d3d9::RES_OUTOFMEMORY;
using d3d9::RES_NOTAVAILABLE;
using d3d9::failed;
using d3d9::succeeded;

using IUnknown8 = d3d9::IUnknown9;
using IDirect3DSurface8 = d3d9::IDirect3DSurface9;
using IDirect3DTexture8 = d3d9::IDirect3DTexture9;
using SCaps8 = d3d9::SCaps;
using SPresentParameters8 = d3d9::SPresentParameters;
using d3d9::SAdapterIdentifier;
using d3d9::SDisplayMode;
using d3d9::SLight;
using d3d9::SMaterial;
using d3d9::SMatrix;
using d3d9::SRect;
using d3d9::SViewport;
using d3d9::WindowHandle;

constexpr const char* MODULE_NAME = "d3d8.dll";
constexpr const char* CREATE_ENTRY = "Direct3DCreate8";
constexpr u32 SDK_VERSION = 220;

// GetAdapterIdentifier flag: no WHQL level asked.
constexpr u32 ENUM_NO_WHQL_LEVEL = 2;

// Texture-stage states: those of Direct3D 9, then the sampler settings.
enum ETextureStageState8 : u32
{
    TSS_COLOROP = d3d9::TSS_COLOROP,
    TSS_COLORARG1 = d3d9::TSS_COLORARG1,
    TSS_COLORARG2 = d3d9::TSS_COLORARG2,
    TSS_ALPHAOP = d3d9::TSS_ALPHAOP,
    TSS_ALPHAARG1 = d3d9::TSS_ALPHAARG1,
    TSS_ALPHAARG2 = d3d9::TSS_ALPHAARG2,
    TSS_TEXCOORDINDEX = d3d9::TSS_TEXCOORDINDEX,
    TSS_TEXTURETRANSFORMFLAGS = d3d9::TSS_TEXTURETRANSFORMFLAGS,
    TSS_ADDRESSU = d3d9::TSS_COUNT,
    TSS_ADDRESSV,
    TSS_MAGFILTER,
    TSS_MINFILTER,
    TSS_MIPFILTER,
    TSS_MAXANISOTROPY,
    TSS_COUNT8
};

// A point of CopyRects' destination.
struct SPoint
{
    s32 x = 0, y = 0;
};

class IDirect3DDevice8 : public IUnknown8
{
public:
    virtual Result TestCooperativeLevel() = 0;
    virtual Result Reset(SPresentParameters8& parameters) = 0;
    virtual Result Present(const SRect* source, const SRect* dest, WindowHandle destWindow) = 0;
    virtual Result BeginScene() = 0;
    virtual Result EndScene() = 0;
    virtual Result Clear(u32 rectCount, const SRect* rects, u32 clearFlags, u32 colour, f32 z, u32 stencil) = 0;

    virtual Result GetDeviceCaps(SCaps8& caps) = 0;
    virtual Result GetDisplayMode(SDisplayMode& mode) = 0;

    // Only back buffer 0, mono.
    virtual Result GetBackBuffer(u32 index, d3d9::EBackBufferType type, IDirect3DSurface8** surface) = 0;
    virtual Result GetRenderTarget(IDirect3DSurface8** surface) = 0;
    virtual Result GetDepthStencilSurface(IDirect3DSurface8** surface) = 0;
    // The colour target and the depth-stencil surface (null: none) together.
    virtual Result SetRenderTarget(IDirect3DSurface8* colour, IDirect3DSurface8* depthStencil) = 0;

    virtual Result CreateTexture(u32 width, u32 height, u32 levels, u32 usage, d3d9::EFormat format,
                                 d3d9::EPool pool, IDirect3DTexture8** texture) = 0;
    // A lockable surface in system memory.
    virtual Result CreateImageSurface(u32 width, u32 height, d3d9::EFormat format, IDirect3DSurface8** surface) = 0;
    // Rectangles of the source (null: the whole) to points of the destination
    // (null: the same places); formats must match.
    virtual Result CopyRects(IDirect3DSurface8* source, const SRect* rects, u32 count, IDirect3DSurface8* destination,
                             const SPoint* points) = 0;
    // The front buffer into an A8R8G8B8 surface of the display size.
    virtual Result GetFrontBuffer(IDirect3DSurface8* destination) = 0;

    // A vertex format word (no shader), or a shader handle.
    virtual Result SetVertexShader(u32 handle) = 0;
    // 0: none.
    virtual Result SetPixelShader(u32 handle) = 0;
    virtual Result DeleteVertexShader(u32 handle) = 0;
    virtual Result DeletePixelShader(u32 handle) = 0;
    virtual Result SetVertexShaderConstant(u32 startRegister, const void* data, u32 count) = 0;
    virtual Result SetPixelShaderConstant(u32 startRegister, const void* data, u32 count) = 0;

    virtual Result SetTransform(u32 state, const SMatrix& matrix) = 0;
    virtual Result SetRenderState(d3d9::ERenderState state, u32 value) = 0;
    virtual Result GetRenderState(d3d9::ERenderState state, u32& value) = 0;
    virtual Result SetTextureStageState(u32 stage, ETextureStageState8 state, u32 value) = 0;
    virtual Result SetTexture(u32 stage, IDirect3DTexture8* texture) = 0;
    virtual Result SetMaterial(const SMaterial& material) = 0;
    virtual Result SetLight(u32 index, const SLight& light) = 0;
    virtual Result LightEnable(u32 index, bool enable) = 0;
    virtual Result SetClipPlane(u32 index, const f32 plane[4]) = 0;
    virtual Result SetViewport(const SViewport& viewport) = 0;

    virtual Result DrawPrimitiveUP(d3d9::EPrimitiveType type, u32 primitiveCount, const void* vertices,
                                   u32 stride) = 0;
    virtual Result DrawIndexedPrimitiveUP(d3d9::EPrimitiveType type, u32 minIndex, u32 vertexCount,
                                          u32 primitiveCount, const void* indices, d3d9::EFormat indexFormat,
                                          const void* vertices, u32 stride) = 0;
};

class IDirect3D8 : public IUnknown8
{
public:
    virtual Result GetAdapterIdentifier(u32 adapter, u32 flags, SAdapterIdentifier& identifier) = 0;
    virtual Result GetAdapterDisplayMode(u32 adapter, SDisplayMode& mode) = 0;
    virtual Result CheckDeviceFormat(u32 adapter, d3d9::EDeviceType type, d3d9::EFormat adapterFormat, u32 usage,
                                     d3d9::EResourceType resourceType, d3d9::EFormat checkFormat) = 0;
    // No quality levels in this version.
    virtual Result CheckDeviceMultiSampleType(u32 adapter, d3d9::EDeviceType type, d3d9::EFormat surfaceFormat,
                                              bool windowed, d3d9::EMultiSampleType multiSample) = 0;
    virtual Result CheckDepthStencilMatch(u32 adapter, d3d9::EDeviceType type, d3d9::EFormat adapterFormat,
                                          d3d9::EFormat renderTargetFormat, d3d9::EFormat depthStencilFormat) = 0;
    virtual Result GetDeviceCaps(u32 adapter, d3d9::EDeviceType type, SCaps8& caps) = 0;
    virtual Result CreateDevice(u32 adapter, d3d9::EDeviceType type, WindowHandle focusWindow, u32 behaviourFlags,
                                SPresentParameters8& parameters, IDirect3DDevice8** device) = 0;
};

// The entry "Direct3DCreate8": null for any SDK version but SDK_VERSION.
using Direct3DCreate8Function = IDirect3D8* (*)(u32 sdkVersion);

} // namespace d3d8
} // namespace ulx

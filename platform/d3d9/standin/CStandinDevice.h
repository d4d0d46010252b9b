/*
 * Declares a Direct3D 9 device that drivers call through IDirect3DDevice9 while a test watches it
 * through the plain accessors. CStandinObject::CreateDevice makes it and at once copies its
 * presentation parameters back to the caller. State set by the drivers has its place in one
 * SDeviceState and draws in a list of SDrawRecord, both handed out as live const references. A
 * loss is played in a fixed order: loseDevice, allowReset, then a Reset that succeeds.
 */
#pragma once
// The stand-in device: keeps every state the drivers set, logs each call,
// records draws, loses itself on demand and refuses what the platform
// refuses (strict checks, noted as violations in the core).

#include "platform/d3d9/standin/StandinResources.h"
#include "platform/d3d9/standin/StandinState.h"

#include <vector>

namespace ulx {
namespace d3d9 {
namespace standin {

// A forward declaration is enough, since this header only handles pointers to the creating object.
class CStandinObject;

class CStandinDevice final : public IDirect3DDevice9, public CCounted
{
public:
    // CreateDevice passes the device window when the parameters name one and otherwise the focus
    // window. It reads presentParameters() as soon as construction ends, so the stored set must be
    // final by then. In the constructor body the arguments hide the fields of the same names,
    // which are reached there only through this->.
    CStandinDevice(CStandinObject* owner, u32 adapter, EDeviceType type, u32 behaviourFlags,
                   const SPresentParameters& parameters, WindowHandle window);
    ~CStandinDevice() override;

    u32 AddRef() override { return addCaller(); }
    u32 Release() override { return releaseCaller(); }

    Result TestCooperativeLevel() override;
    // The argument hides the field `parameters`, so the body reaches the stored set only as
    // this->parameters.
    Result Reset(SPresentParameters& parameters) override;
    Result Present(const SRect* source, const SRect* dest, WindowHandle destWindow) override;
    Result BeginScene() override;
    Result EndScene() override;
    Result Clear(u32 rectCount, const SRect* rects, u32 clearFlags, u32 colour, f32 z, u32 stencil) override;
    Result GetDeviceCaps(SCaps& caps) override;
    Result GetDisplayMode(u32 swapChain, SDisplayMode& mode) override;
    Result GetBackBuffer(u32 swapChain, u32 index, EBackBufferType type, IDirect3DSurface9** surface) override;
    Result GetDepthStencilSurface(IDirect3DSurface9** surface) override;
    Result SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    Result GetRenderTarget(u32 index, IDirect3DSurface9** surface) override;
    Result SetRenderTarget(u32 index, IDirect3DSurface9* surface) override;
    Result GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) override;
    Result GetFrontBufferData(u32 swapChain, IDirect3DSurface9* destination) override;
    Result CreateTexture(u32 width, u32 height, u32 levels, u32 usage, EFormat format, EPool pool,
                         IDirect3DTexture9** texture) override;
    Result CreateDepthStencilSurface(u32 width, u32 height, EFormat format, EMultiSampleType multiSample, u32 quality,
                                     bool discard, IDirect3DSurface9** surface) override;
    Result CreateOffscreenPlainSurface(u32 width, u32 height, EFormat format, EPool pool,
                                       IDirect3DSurface9** surface) override;
    Result CreateVertexBuffer(u32 length, u32 usage, u32 fvf, EPool pool, IDirect3DVertexBuffer9** buffer) override;
    Result CreateIndexBuffer(u32 length, u32 usage, EFormat format, EPool pool, IDirect3DIndexBuffer9** buffer) override;
    Result SetRenderState(ERenderState state, u32 value) override;
    Result GetRenderState(ERenderState state, u32& value) override;
    Result SetTextureStageState(u32 stage, ETextureStageState state, u32 value) override;
    Result GetTextureStageState(u32 stage, ETextureStageState state, u32& value) override;
    Result SetSamplerState(u32 sampler, ESamplerState state, u32 value) override;
    Result GetSamplerState(u32 sampler, ESamplerState state, u32& value) override;
    // `state` is a plain number because Direct3D 9 counts world matrices up from 256: world matrix
    // 2 is state 258.
    Result SetTransform(u32 state, const SMatrix& matrix) override;
    Result GetTransform(u32 state, SMatrix& matrix) override;
    Result SetMaterial(const SMaterial& material) override;
    Result GetMaterial(SMaterial& material) override;
    Result SetLight(u32 index, const SLight& light) override;
    Result GetLight(u32 index, SLight& light) override;
    Result LightEnable(u32 index, bool enable) override;
    Result GetLightEnable(u32 index, bool& enable) override;
    // The [4] is not enforced, as an array parameter is really a pointer; the caller must supply
    // four readable floats.
    Result SetClipPlane(u32 index, const f32 plane[4]) override;
    Result GetClipPlane(u32 index, f32 plane[4]) override;
    Result SetViewport(const SViewport& viewport) override;
    Result GetViewport(SViewport& viewport) override;
    Result SetScissorRect(const SRect& rect) override;
    Result GetScissorRect(SRect& rect) override;
    Result SetFVF(u32 fvf) override;
    Result GetFVF(u32& fvf) override;
    Result SetStreamSource(u32 stream, IDirect3DVertexBuffer9* buffer, u32 offset, u32 stride) override;
    Result SetIndices(IDirect3DIndexBuffer9* buffer) override;
    Result SetTexture(u32 stage, IDirect3DTexture9* texture) override;
    // The count is in primitives, not vertices: two triangles take 6 vertices as a list but 4 as a
    // strip.
    Result DrawPrimitive(EPrimitiveType type, u32 startVertex, u32 primitiveCount) override;
    // In Direct3D 9 the signed baseVertex is added to each index after it is read, so index 5 with
    // base 100 fetches vertex 105, and minIndex is counted before that addition.
    Result DrawIndexedPrimitive(EPrimitiveType type, s32 baseVertex, u32 minIndex, u32 vertexCount, u32 startIndex,
                                u32 primitiveCount) override;
    Result DrawPrimitiveUP(EPrimitiveType type, u32 primitiveCount, const void* vertices, u32 stride) override;
    Result DrawIndexedPrimitiveUP(EPrimitiveType type, u32 minIndex, u32 vertexCount, u32 primitiveCount,
                                  const void* indices, EFormat indexFormat, const void* vertices,
                                  u32 stride) override;
    // No length is passed: Direct3D 9 shader code is a run of tokens closed by an end token, and
    // without that token a reader would run past the buffer.
    Result CreateVertexShader(const u32* code, IDirect3DVertexShader9** shader) override;
    Result SetVertexShader(IDirect3DVertexShader9* shader) override;
    Result GetVertexShader(IDirect3DVertexShader9** shader) override;
    Result CreatePixelShader(const u32* code, IDirect3DPixelShader9** shader) override;
    Result SetPixelShader(IDirect3DPixelShader9* shader) override;
    // The count is in registers of four floats: startRegister 4 with a count of 3 covers registers
    // 4 to 6 and needs 12 floats behind `data`.
    Result SetVertexShaderConstantF(u32 startRegister, const f32* data, u32 vector4fCount) override;
    Result SetPixelShaderConstantF(u32 startRegister, const f32* data, u32 vector4fCount) override;

    // Device loss on demand: Present answers DEVICELOST and
    // TestCooperativeLevel DEVICELOST, then after allowReset DEVICENOTRESET
    // until a Reset succeeds.
    void loseDevice();
    void allowReset();
    bool isLost() const { return lost; }

    // This is a view of the live state, so copy it before further calls if a before-and-after
    // comparison is wanted.
    const SDeviceState& state() const { return current; }
    // A held reference sees later draws and goes empty after clearDraws; references to single
    // records do not survive the vector growing.
    const std::vector<SDrawRecord>& draws() const { return drawRecords; }
    void clearDraws() { drawRecords.clear(); }
    const SPresentParameters& presentParameters() const { return parameters; }
    u32 behaviourFlags() const { return behaviour; }
    EDeviceType deviceType() const { return type; }
    WindowHandle focusWindow() const { return window; }
    bool inScene() const { return sceneOpen; }
    u32 presentCount() const { return presents; }
    // Hands out the bare pointer without adding a reference, so the caller must not release it.
    // The field starts as null.
    CSurface* backBuffer() const { return ownBackBuffer; }
    CSurface* autoDepthStencil() const { return ownDepthStencil; }
    // Keeps draws (with vertex copies) only while on; benchmarks turn it off.
    void setRecordDraws(bool on) { recordDraws = on; }

    // For the resources.
    void addResource(CCounted* resource) { resources.push_back(resource); }
    // Undoes addResource, which appends without looking for duplicates, so a resource should
    // register once. The list holds bare pointers, and one left behind after its object is gone
    // would dangle.
    void removeResource(CCounted* resource);

private:
    void makeOwnSurfaces();
    void dropOwnSurfaces();
    void resetState();
    // Moves a binding held in `slot` to `next` (either may be null).
    template <typename I>
    void rebind(I*& slot, I* next);
    bool checkDraw(const char* call, u32 primitiveCount, u32 stride, bool fromStream);
    void recordDraw(SDrawRecord record);
    // The caller has to work out `changed` before it overwrites the old value, because
    // CCallLog::changesText leaves out set calls whose flag is false.
    void logSet(const char* method, std::string args, bool changed);

    // The pointer and the three fields after it are fixed for the device's life, which also rules
    // out assigning one device to another.
    CStandinObject* const owner;
    const u32 adapter;
    const EDeviceType type;
    const u32 behaviour;
    // Not const, unlike the fields above, because a Reset brings a new set of parameters.
    SPresentParameters parameters;
    WindowHandle window;
    SDeviceState current;
    std::vector<SDrawRecord> drawRecords;
    std::vector<CCounted*> resources;
    CSurface* ownBackBuffer = nullptr;
    CSurface* ownDepthStencil = nullptr;
    bool sceneOpen = false;
    bool lost = false;
    // Has a meaning only together with `lost`: it separates a loss that still has to be waited out
    // from one that a Reset may end.
    bool resetAllowed = false;
    bool recordDraws = true;
    u32 presents = 0;
};

// Short text of an object for the log: "#id", or "null".
std::string objectName(IUnknown9* object);

} // namespace standin
} // namespace d3d9
} // namespace ulx

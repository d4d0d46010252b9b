#pragma once
// The driver of type 3, in the second build only: draws through Direct3D 8,
// loaded at run time from "d3d8.dll", the sibling of the Direct3D 9 driver.

#include "platform/d3d8/ID3D8.h"
#include "platform/modules/ulxModules.h"
#include "video/CNullDriver.h"
#include "video/IMaterialRendererServices.h"
#include "video/SMaterial.h"
#include "video/d3d9/D3DCommonStates.h"

namespace ulx {
struct SOpaqueWindow;
using WindowHandle = SOpaqueWindow*;
} // namespace ulx

namespace ulx::video {

class CD3D8Driver : public CNullDriver, public IMaterialRendererServices
{
public:
    CD3D8Driver(const core::size2du& screenSize, io::IFileSystem* fileSystem);
    ~CD3D8Driver() override;

    bool createDevice(const core::size2du& screenSize, WindowHandle window, u32 colourBits, bool fullscreen,
                      bool pureSoftware, bool highPrecisionFPU, bool vsync, bool antiAlias);

    bool beginFrame(bool clearBackBuffer, bool clearZBuffer, SColor color, void* window,
                    const core::recti* sourceRect) override;
    bool endFrame() override;
    bool wasReset() const override { return wasResetFlag; }
    bool supportsFeature(s32 feature) const override;
    void screenResized(const core::size2du& size) override;
    bool resetDevice();
    // Whether createDevice looks for a stencil format.
    void setStencilRequest(bool on) { stencilBuffer = on; }

    const wchar* driverName() const override { return u"Direct3D 8.1"; }
    EDriverType driverType() const override { return static_cast<EDriverType>(3); }
    u32 maxPrimitiveCount() const override { return caps.maxPrimitiveCount; }
    u32 maxLights() const override { return caps.maxActiveLights; }
    IGPUProgrammingServices* gpuProgramming() override { return this; }
    const core::size2du& renderTargetSize() const override;
    void clearZBuffer() override;
    void setFogParameters(SColor color, bool linearFog, f32 start, f32 end, f32 density, bool pixelFog,
                          bool rangeFog) override;
    void setAmbient(const SColorf& color) override;

    // ---- transformations, lights, clip planes, viewport ----------------------
    void setMatrix(ETransformationState state, const core::matrix4& matrix) override;
    const core::matrix4& matrix(ETransformationState state) const override;
    void clearLights() override;
    void addLight(const SLight& light) override;
    bool setUserClipPlane(u32 index, const core::plane3df& plane, bool enable) override;
    void enableUserClipPlane(u32 index, bool enable) override;
    // Clipped to the screen, whatever target is bound.
    void setViewport(const core::recti& area) override;
    bool transformationHasChanged() const { return transformationChanged; }

    // ---- textures and render targets ------------------------------------------
    ITexture* createDriverTexture(IImage* image, const char* name) override;
    ITexture* addRenderTargetTexture(const core::size2du& size, const char* name) override;
    // Refuses other drivers' textures, plain textures and targets larger than
    // the screen; the device's depth buffer stays bound.
    bool setRenderTargetTexture(ITexture* texture, bool clearBackBuffer, bool clearZBuffer, SColor color) override;
    // A texture going away leaves no stage naming it.
    void textureGone(const ITexture* texture);

    // The window's client area from the front buffer, opaque on a desktop
    // without alpha.
    IImage* captureScreen() override;

    // ---- 2D ------------------------------------------------------------------
    // Clipped by moving the texture coordinates: there is no scissor.
    void drawImageScaled(ITexture* texture, const core::recti& destination, const core::recti& source,
                         const core::recti* clip, const SColor* colors, bool useAlphaChannel,
                         bool linearFilter) override;
    void drawImage(ITexture* texture, const core::position2di& position, const core::recti& source,
                   const core::recti* clip, SColor color, bool useAlphaChannel, bool linearFilter) override;
    using CNullDriver::drawRect;
    void drawRect(const core::recti& area, SColor upperLeft, SColor upperRight, SColor lowerLeft, SColor lowerRight,
                  const core::recti* clip) override;
    void drawLine2D(const core::position2di& start, const core::position2di& end, SColor color) override;
    void plotPixel(const core::position2di& position, SColor color) override;
    // Enters 2D (the whole set-up also after a transformation change) and
    // sets stage 0 and blending for one 2D draw.
    void apply2DStates(bool alpha, bool texture, bool alphaChannel, bool pointFilter);

    // ---- stencil shadows -------------------------------------------------------
    void drawShadowVolume(const core::vector3df* triangles, s32 count, bool zFail) override;
    void fillStencilShadow(bool clearStencil, SColor upperLeft, SColor upperRight, SColor lowerLeft,
                           SColor lowerRight) override;

    // ---- materials and 3D drawing ---------------------------------------------
    void setCurrentMaterial(const SMaterial& material) override;
    // Always from memory with 16-bit indices; a 32-bit list is narrowed when
    // every index fits, and refused otherwise.
    void drawPrimitives(const void* vertices, u32 vertexCount, const void* indices, u32 primitiveCount,
                        EVertexType vertexType, EPrimitiveType primitiveType, EIndexType indexType) override;
    void drawLine3D(const core::vector3df& start, const core::vector3df& end, SColor color) override;
    // Leaves 2D or shadows for 3D and applies the material; false when its
    // renderer refuses the draw.
    bool apply3DStates();
    s32 currentRenderMode() const { return renderMode; }

    // No program is ever made on this driver.
    using CNullDriver::registerAsmShader;
    s32 registerAsmShader(const char* vertexProgram, const char* pixelProgram, IShaderConstantSetCallBack* callback,
                          EMaterialType baseMaterial, s32 userData) override;

    // ---- IMaterialRendererServices -----------------------------------------
    void applyCommonStates(const SMaterial& material, const SMaterial& lastMaterial, bool resetAllStates) override;
    void setVertexShaderConstant(const f32* data, s32 firstRegister, s32 registerCount) override;
    bool setVertexShaderConstant(const char* name, const f32* data, s32 floatCount) override;
    void setPixelShaderConstant(const f32* data, s32 firstRegister, s32 registerCount) override;
    bool setPixelShaderConstant(const char* name, const f32* data, s32 floatCount) override;
    IVideoDriver* videoDriver() override { return this; }

    d3d8::IDirect3DDevice8* d3dDevice() const { return device; }
    bool stencilBufferOn() const { return stencilBuffer; }
    u32 textureUnits() const { return maxTextureUnits; }
    const d3d8::SPresentParameters8& presentation() const { return presentParameters; }

protected:
    // The render-mode switch, 2D and shadows it shares with the Direct3D 9
    // driver.
    template <class> friend struct TD3DRenderModes;
    template <class, class> friend struct TD3D2DDrawing;
    template <class> friend struct TD3DStencilShadows;

    // The fixed-function vertex format of a vertex type, set on every call.
    bool selectVertexFormat(s32 vertexType);
    // Stage states by their Direct3D 9 names, which share the numbers.
    void setStage(u32 stage, d3d9::ETextureStageState state, u32 value)
    {
        device->SetTextureStageState(stage, static_cast<d3d8::ETextureStageState8>(state), value);
    }
    // Sampler settings are texture-stage states here.
    void setSampler(u32 stage, ESamplerSetting setting, u32 value);
    // Positions only, for shadow volumes; the vertex type is forgotten.
    void selectPositionFormat();
    bool bindTexture(u32 stage, ITexture* texture);
    // The built-in material renderers, in the order that gives their ids.
    void registerBuiltInRenderers();

    s32 renderMode = 0;
    d3d8::SPresentParameters8 presentParameters;
    SMaterial material;
    SMaterial lastMaterial;
    bool resetRenderStates = true;
    bool transformationChanged = false;
    bool stencilBuffer = false;
    bool lastInvertCulling = false;
    bool lastFogEnable = false;
    bool lastShadowFillAlpha = false;
    ITexture* stageTextures[4] = {};
    core::matrix4 matrices[7];
    d3d8::IDirect3D8* d3d = nullptr;
    d3d8::IDirect3DDevice8* device = nullptr;
    d3d8::IDirect3DSurface8* previousRenderTarget = nullptr;
    core::size2du currentTargetSize;
    WindowHandle presentWindow = nullptr;
    core::recti presentSourceRect;
    bool hasPresentSourceRect = false;
    d3d8::SCaps8 caps;
    s32 lastVertexType = -1;
    u32 maxTextureUnits = 0;
    u32 maxUserClipPlanes = 0;
    s32 lastLightIndex = -1;
    bool deviceLost = false;
    bool wasResetFlag = true;
};

// The type-3 creator (the shape of Direct3D8DriverCreator): a driver with one
// reference, or null after the reason is logged.
IVideoDriver* makeDirect3D8Driver(const core::size2du& windowSize, WindowHandle window, u32 colourBits,
                                  bool fullscreen, bool stencilBuffer, io::IFileSystem* fileSystem,
                                  bool pureSoftware, bool highPrecisionFPU, bool vsync, bool antiAlias);

} // namespace ulx::video

#pragma once
// The driver of type 4: draws through Direct3D 9, loaded at run time from
// "d3d9.dll" so that the program starts without it and tries another type.

#include "platform/d3d9/ID3D9.h"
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

// A depth-stencil surface shared by the render targets that fit it; entry 0
// of the driver's list is the device's own.
struct SDepthSurface
{
    d3d9::IDirect3DSurface9* Surface = nullptr;
    core::size2du Size;
    s32 References = 1;
};

struct SD3D9DriverOptions
{
    // The second build knows no "device removed": it is any other code.
    bool deviceRemovedKnown = true;
};

class CD3D9Driver : public CNullDriver, public IMaterialRendererServices
{
public:
    // A mesh buffer's vertex and index buffers in the default pool.
    struct SHWBufferLink_d3d9 : public SHWBufferLink
    {
        explicit SHWBufferLink_d3d9(const scene::IMeshBuffer* meshBuffer) : SHWBufferLink(meshBuffer) {}
        d3d9::IDirect3DVertexBuffer9* vertexBuffer = nullptr;
        d3d9::IDirect3DIndexBuffer9* indexBuffer = nullptr;
        u32 vertexBufferSize = 0;
        u32 indexBufferSize = 0;
    };

    CD3D9Driver(const core::size2du& screenSize, io::IFileSystem* fileSystem, const SD3D9DriverOptions& options = {});
    ~CD3D9Driver() override;

    bool createDevice(const core::size2du& screenSize, WindowHandle window, u32 colourBits, bool fullscreen,
                      bool pureSoftware, bool highPrecisionFPU, bool vsync, bool antiAlias,
                      const char* displayName);

    bool beginFrame(bool clearBackBuffer, bool clearZBuffer, SColor color, void* window,
                    const core::recti* sourceRect) override;
    bool endFrame() override;
    bool wasReset() const override { return wasResetFlag; }
    bool supportsFeature(s32 feature) const override;
    void screenResized(const core::size2du& size) override;
    bool resetDevice();
    // Whether createDevice looks for a stencil format.
    void setStencilRequest(bool on) { stencilBuffer = on; }

    const wchar* driverName() const override { return u"Direct3D 9.0"; }
    EDriverType driverType() const override { return static_cast<EDriverType>(4); }
    core::stringc vendorText() const override { return vendorName; }
    EColorFormat backBufferFormat() const override { return backBufferColorFormat; }
    u32 maxPrimitiveCount() const override { return caps.maxPrimitiveCount; }
    u32 maxLights() const override { return caps.maxActiveLights; }
    IGPUProgrammingServices* gpuProgramming() override { return this; }
    const core::size2du& renderTargetSize() const override;
    void clearZBuffer() override;
    void setFogParameters(SColor color, bool linearFog, f32 start, f32 end, f32 density, bool pixelFog,
                          bool rangeFog) override;
    void setAmbient(const SColorf& color) override;

    // ---- 3D states and drawing ----------------------------------------------
    void setMatrix(ETransformationState state, const core::matrix4& matrix) override;
    const core::matrix4& matrix(ETransformationState state) const override;
    // Kept and bound; the renderer applies it at the next draw.
    void setCurrentMaterial(const SMaterial& newMaterial) override;
    void drawPrimitives(const void* vertices, u32 vertexCount, const void* indices, u32 primitiveCount,
                        EVertexType vertexType, EPrimitiveType primitiveType, EIndexType indexType) override;
    void drawLine3D(const core::vector3df& start, const core::vector3df& end, SColor color) override;
    void setViewport(const core::recti& area) override;
    void clearLights() override;
    void addLight(const SLight& light) override;
    bool setUserClipPlane(u32 index, const core::plane3df& plane, bool enable) override;
    void enableUserClipPlane(u32 index, bool enable) override;
    // Enters 3D and applies the current material; false when its renderer
    // refuses the draw.
    bool apply3DStates();

    // ---- 2D, stencil shadows, capture -------------------------------------
    void drawImageScaled(ITexture* texture, const core::recti& destination, const core::recti& source,
                         const core::recti* clip, const SColor* colors, bool useAlphaChannel,
                         bool linearFilter) override;
    void drawImage(ITexture* texture, const core::position2di& position, const core::recti& source,
                   const core::recti* clip, SColor color, bool useAlphaChannel, bool linearFilter) override;
    using CNullDriver::drawRect;
    void drawRect(const core::recti& area, SColor upperLeft, SColor upperRight, SColor lowerLeft, SColor lowerRight,
                  const core::recti* clip) override;
    void drawLine2D(const core::position2di& start, const core::position2di& end, SColor color) override;
    void drawLines2D(const core::position2di* points, u32 pairCount, SColor color) override;
    void plotPixel(const core::position2di& position, SColor color) override;
    void drawShadowVolume(const core::vector3df* triangles, s32 count, bool zFail) override;
    void fillStencilShadow(bool clearStencil, SColor upperLeft, SColor upperRight, SColor lowerLeft,
                           SColor lowerRight) override;
    IImage* captureScreen() override;
    // Enters 2D (once) and sets stage 0 and blending for one 2D draw.
    void apply2DStates(bool alpha, bool texture, bool alphaChannel, bool pointFilter);

    // ---- hardware buffers --------------------------------------------------
    bool refreshHardwareBuffer(SHWBufferLink* link) override;
    SHWBufferLink* makeHardwareBuffer(const scene::IMeshBuffer* meshBuffer) override;
    void drawHardwareBuffer(SHWBufferLink* link) override;
    void deleteHardwareBuffer(SHWBufferLink* link) override;
    using CNullDriver::hardwareLinkCount;
    using CNullDriver::linkOf;

    // ---- shader materials ----------------------------------------------------
    using CNullDriver::registerAsmShader;
    using CNullDriver::registerHighLevelShader;
    s32 registerAsmShader(const char* vertexProgram, const char* pixelProgram, IShaderConstantSetCallBack* callback,
                          EMaterialType baseMaterial, s32 userData) override;
    s32 registerHighLevelShader(const char* vertexProgram, const char* vertexEntryName,
                                EVertexShaderType vertexTarget, const char* pixelProgram, const char* pixelEntryName,
                                EPixelShaderType pixelTarget, IShaderConstantSetCallBack* callback,
                                EMaterialType baseMaterial, s32 userData) override;

    // ---- IMaterialRendererServices -----------------------------------------
    void applyCommonStates(const SMaterial& material, const SMaterial& lastMaterial, bool resetAllStates) override;
    void setVertexShaderConstant(const f32* data, s32 firstRegister, s32 registerCount) override;
    bool setVertexShaderConstant(const char* name, const f32* data, s32 floatCount) override;
    void setPixelShaderConstant(const f32* data, s32 firstRegister, s32 registerCount) override;
    bool setPixelShaderConstant(const char* name, const f32* data, s32 floatCount) override;
    IVideoDriver* videoDriver() override { return this; }

    ITexture* createDriverTexture(IImage* image, const char* name) override;
    // Mip maps stay off on a device without them.
    void setTextureFlag(u32 flag, bool enabled) override;
    // Binds the texture (or none) on a stage; nothing when the stage holds it.
    bool bindTexture(u32 stage, ITexture* texture);
    // A texture of this driver is going: no stage may name it any more.
    void textureGone(const ITexture* texture);
    ITexture* addRenderTargetTexture(const core::size2du& size, const char* name) override;
    bool setRenderTargetTexture(ITexture* texture, bool clearBackBuffer, bool clearZBuffer, SColor color) override;
    // Shares a depth surface that fits the render target, else makes one.
    void attachDepthSurface(class CD3D9Texture* texture);
    // Drops a texture's share; the record goes with its last one.
    void releaseDepthSurface(SDepthSurface* surface);
    ITexture* stageTexture(u32 stage) const { return stage < 4 ? stageTextures[stage] : nullptr; }

    d3d9::EFormat backBufferD3DFormat() const { return backBufferFormatD3D; }
    d3d9::IDirect3DDevice9* d3dDevice() const { return device; }
    bool stencilBufferOn() const { return stencilBuffer; }
    u32 textureUnits() const { return maxTextureUnits; }
    s32 currentRenderMode() const { return renderMode; }
    const d3d9::SPresentParameters& presentation() const { return presentParameters; }
    const core::array<SDepthSurface*>& depthSurfaceList() const { return depthSurfaces; }

    // The shared texture matrices of the material renderers.
    static const core::matrix4& identityMatrix();
    static const core::matrix4& sphereMapMatrix();

protected:
    // The render-mode switch, 2D and shadows it shares with the Direct3D 8
    // driver.
    template <class> friend struct TD3DRenderModes;
    template <class, class> friend struct TD3D2DDrawing;
    template <class> friend struct TD3DStencilShadows;

    // The fixed-function vertex format of a vertex type, set on a change;
    // false when the device refuses it or the type is unknown.
    bool selectVertexFormat(s32 vertexType);
    // The renderers of the 26 built-in material types, in id order.
    void registerBuiltInRenderers();
    bool updateVertexBuffer(SHWBufferLink_d3d9* link);
    bool updateIndexBuffer(SHWBufferLink_d3d9* link);
    void drawFromMemory(const scene::IMeshBuffer* meshBuffer);
    bool setNamedConstant(bool vertexShader, const char* name, const f32* data, s32 floatCount);
    void setStage(u32 stage, d3d9::ETextureStageState state, u32 value)
    {
        device->SetTextureStageState(stage, state, value);
    }
    void setSampler(u32 stage, ESamplerSetting setting, u32 value);
    // Positions only, for shadow volumes; the vertex type is forgotten.
    void selectPositionFormat();

    s32 renderMode = 0;
    d3d9::SPresentParameters presentParameters;
    SMaterial material;
    SMaterial lastMaterial;
    bool resetRenderStates = true;
    bool transformationChanged = false;
    bool stencilBuffer = false;
    bool lastInvertCulling = false;
    bool lastInvertDepth = false;
    bool lastFogEnable = false;
    bool lastShadowFillAlpha = false;
    ITexture* stageTextures[4] = {};
    core::matrix4 matrices[7];
    os::ModuleHandle d3dModule = nullptr;
    d3d9::IDirect3D9* d3d = nullptr;
    d3d9::IDirect3DDevice9* device = nullptr;
    d3d9::IDirect3DSurface9* previousRenderTarget = nullptr;
    core::size2du currentTargetSize;
    WindowHandle presentWindow = nullptr;
    // A copy: the caller's rectangle need not outlive beginFrame.
    core::recti presentSourceRect;
    bool hasPresentSourceRect = false;
    d3d9::SCaps caps;
    s32 lastVertexType = -1;
    core::stringc vendorName;
    core::array<SDepthSurface*> depthSurfaces;
    u32 maxTextureUnits = 0;
    u32 maxUserClipPlanes = 0;
    s32 lastLightIndex = -1;
    EColorFormat backBufferColorFormat = static_cast<EColorFormat>(3);
    d3d9::EFormat backBufferFormatD3D = d3d9::FMT_UNKNOWN;
    bool deviceLost = false;
    bool wasResetFlag = true;
    SD3D9DriverOptions options;
};

// Colour format of a Direct3D format: 2 R8G8B8, 3 the 32-bit ones, 1 R5G6B5,
// 0 anything else.
EColorFormat d3dFormatToColorFormat(d3d9::EFormat format);

// The type-4 creator (the shape of Direct3D9DriverCreator): a driver with one
// reference, or null after the reason is logged.
IVideoDriver* makeDirect3D9Driver(const core::size2du& windowSize, WindowHandle window, u32 colourBits,
                                  bool fullscreen, bool stencilBuffer, io::IFileSystem* fileSystem,
                                  bool pureSoftware, bool highPrecisionFPU, bool vsync, bool antiAlias,
                                  const char* displayName);
// The same with the second build's options.
IVideoDriver* makeDirect3D9DriverWith(const SD3D9DriverOptions& options, const core::size2du& windowSize,
                                      WindowHandle window, u32 colourBits, bool fullscreen, bool stencilBuffer,
                                      io::IFileSystem* fileSystem, bool pureSoftware, bool highPrecisionFPU,
                                      bool vsync, bool antiAlias, const char* displayName);

} // namespace ulx::video

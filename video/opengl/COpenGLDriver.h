#pragma once
// The video driver of type 5: OpenGL 1.x with extensions on the device's
// window. It extends the null driver and overrides what touches the
// graphics system; textures, image loading, the renderer registry and the
// statistics stay the null driver's. Main thread only: that thread owns the
// rendering context.

#include "foundation/core/CMatrix4.h"
#include "foundation/core/plane3d.h"
#include "foundation/core/ulxArray.h"
#include "foundation/core/ulxString.h"
#include "platform/window/IGLContext.h"
#include "video/CNullDriver.h"
#include "video/IMaterialRendererServices.h"
#include "video/SMaterial.h"
#include "video/opengl/COpenGLExtensionHandler.h"

namespace ulx::video {

class COpenGLDriver : public CNullDriver, public IMaterialRendererServices, public COpenGLExtensionHandler
{
public:
    // Render modes.
    enum ERenderMode : s32 { ERM_NONE = 0, ERM_2D = 1, ERM_3D = 2 };

    // Not usable until createContext succeeded.
    COpenGLDriver(const SDeviceCreationRecord& record, io::IFileSystem* fileSystem);
    ~COpenGLDriver() override;

    // The pixel format with its fallbacks, the context on the record's
    // window, then initGLState. False (with the reason logged) when no
    // context could be had.
    bool createContext(SDeviceCreationRecord record);
    bool initGLState(const core::size2du& screenSize, bool stencilBuffer);

    // ---- IVideoDriver ----------------------------------------------------------
    bool beginFrame(bool clearBackBuffer, bool clearZBuffer, SColor color, void* windowId,
                    const core::recti* sourceRect) override;
    bool endFrame() override;
    bool supportsFeature(s32 feature) const override;
    void setMatrix(ETransformationState state, const core::matrix4& matrix) override;
    const core::matrix4& matrix(ETransformationState state) const override;
    void setCurrentMaterial(const SMaterial& material) override;
    bool setRenderTargetTexture(ITexture* texture, bool clearBackBuffer, bool clearZBuffer, SColor color) override;
    void setViewport(const core::recti& area) override;
    void screenResized(const core::size2du& size) override;
    const core::size2du& renderTargetSize() const override;
    EColorFormat backBufferFormat() const override;
    void clearLights() override;
    void addLight(const SLight& light) override;
    u32 maxLights() const override;
    void setAmbient(const SColorf& color) override;
    void setFogParameters(SColor color, bool linear, f32 start, f32 end, f32 density, bool pixelFog,
                          bool rangeFog) override;
    const wchar* driverName() const override;
    core::stringc vendorText() const override;
    u32 maxPrimitiveCount() const override;
    IGPUProgrammingServices* gpuProgramming() override;
    EDriverType driverType() const override;
    void clearZBuffer() override;
    IImage* captureScreen() override;
    bool setUserClipPlane(u32 index, const core::plane3df& plane, bool enable) override;
    void enableUserClipPlane(u32 index, bool enable) override;

    // ---- textures and render targets (COpenGLTexture.cpp users) ------------------
    ITexture* createDriverTexture(IImage* image, const char* name) override;
    ITexture* addRenderTargetTexture(const core::size2du& size, const char* name) override;
    // A depth buffer for a framebuffer-object target, with a reference for
    // the caller, or null; shared ones are reused by size.
    ITexture* createDepthTexture(ITexture* texture, bool shared = true);
    // Takes a depth buffer whose last user went out of the shared list.
    void removeDepthTexture(ITexture* texture);
    u32 sharedDepthTextureCount() const { return DepthTextures.size(); }
    u32 textureFlagBits() const { return TextureCreationFlags; }
    // A texture going away: the stages and the bound target forget it, so a
    // new texture at the same address is bound again.
    void textureGone(const ITexture* texture);

    // ---- drawing (COpenGLDriverDrawing.cpp) -----------------------------------------
    void drawPrimitives(const void* vertices, u32 vertexCount, const void* indices, u32 primitiveCount,
                        EVertexType vertexType, EPrimitiveType primitiveType, EIndexType indexType) override;
    void drawLine3D(const core::vector3df& start, const core::vector3df& end, SColor color) override;
    void drawImageScaled(ITexture* texture, const core::recti& destination, const core::recti& source,
                         const core::recti* clip, const SColor* colors, bool useAlphaChannel,
                         bool linearFilter) override;
    void drawImage(ITexture* texture, const core::position2di& position, const core::recti& source,
                   const core::recti* clip, SColor color, bool useAlphaChannel, bool linearFilter) override;
    // The images the indices select, side by side from the position.
    void drawImageRunClipped(ITexture* texture, const core::position2di& position,
                             const core::array<core::recti>& sourceRects, const core::array<s32>& indices,
                             const core::recti* clip, SColor color, bool useAlphaChannel, bool linearFilter);
    void drawRect(const core::recti& area, SColor upperLeft, SColor upperRight, SColor lowerLeft, SColor lowerRight,
                  const core::recti* clip) override;
    void drawRect(SColor color, const core::recti& area, const core::recti* clip) override;
    void drawLine2D(const core::position2di& start, const core::position2di& end, SColor color) override;
    void plotPixel(const core::position2di& position, SColor color) override;
    void drawShadowVolume(const core::vector3df* triangles, s32 count, bool zFail) override;
    void fillStencilShadow(bool clearStencil, SColor upperLeft, SColor upperRight, SColor lowerLeft,
                           SColor lowerRight) override;

    // A mesh buffer kept in buffer objects.
    struct SHWBufferLink_opengl : public SHWBufferLink
    {
        explicit SHWBufferLink_opengl(const scene::IMeshBuffer* meshBuffer) : SHWBufferLink(meshBuffer) {}
        GLuint VertexBuffer = 0;
        GLuint IndexBuffer = 0;
        u32 VertexBufferSize = 0;
        u32 IndexBufferSize = 0;
    };
    bool refreshHardwareBuffer(SHWBufferLink* link) override;
    SHWBufferLink* makeHardwareBuffer(const scene::IMeshBuffer* meshBuffer) override;
    void drawHardwareBuffer(SHWBufferLink* link) override;
    void deleteHardwareBuffer(SHWBufferLink* link) override;

    // ---- GPU programs ------------------------------------------------------------------
    // The read-file and file-name forms are the null driver's; they end in
    // these. New materials get ids from 26 up, or -1.
    using CNullDriver::registerAsmShader;
    using CNullDriver::registerHighLevelShader;
    s32 registerHighLevelShader(const char* vertexProgram, const char* vertexEntryName,
                                EVertexShaderType vertexTarget, const char* pixelProgram, const char* pixelEntryName,
                                EPixelShaderType pixelTarget, IShaderConstantSetCallBack* callback,
                                EMaterialType baseMaterial, s32 userData) override;
    s32 registerAsmShader(const char* vertexProgram, const char* pixelProgram, IShaderConstantSetCallBack* callback,
                          EMaterialType baseMaterial, s32 userData) override;

    // ---- IMaterialRendererServices -----------------------------------------------
    void applyCommonStates(const SMaterial& material, const SMaterial& lastMaterial, bool resetAllStates) override;
    void setVertexShaderConstant(const f32* data, s32 firstRegister, s32 registerCount) override;
    bool setVertexShaderConstant(const char* name, const f32* data, s32 floatCount) override;
    void setPixelShaderConstant(const f32* data, s32 firstRegister, s32 registerCount) override;
    bool setPixelShaderConstant(const char* name, const f32* data, s32 floatCount) override;
    IVideoDriver* videoDriver() override;

    // ---- for the renderers and the drawing ---------------------------------------
    // Makes the window the target of the next frames; null is the window
    // drawn into last. False when the window cannot take the driver's format.
    bool selectRenderWindow(WindowHandle window);
    bool setActiveTexture(u32 stage, ITexture* texture);
    void disableTextures(u32 firstStage = 0);
    void set3DStates();
    void apply2DStates(bool vertexAlpha, bool texture, bool alphaChannel, bool noFilter = false);
    void applyTextureWrap(const SMaterial& material);
    // The renderers of the built-in material types, in id order.
    void registerBuiltInRenderers();

    ERenderMode renderMode() const { return CurrentRenderMode; }
    bool resetRenderStatesPending() const { return ResetRenderStates; }
    const SMaterial& lastMaterial() const { return LastMaterial; }
    // The window the frames go to.
    WindowHandle currentWindow() const { return CurrentWindow; }
    // The context of the current window, not owned by the caller.
    os::IGLContext* currentContext() const { return CurrentContext; }

    // Texture transform that turns v into 1 - v, for render-target textures.
    const core::matrix4& renderTargetFlipMatrix() const { return RenderTargetFlip; }

private:
    // One window the driver has drawn into, with its context (owned).
    struct SWindowContext
    {
        WindowHandle Window = nullptr;
        os::IGLContext* Context = nullptr;
    };

    // The chosen format on the window, or null; logs nothing.
    os::IGLContext* searchFormat(WindowHandle window, os::SGLPixelFormat& format, SDeviceCreationRecord& record);
    void loadProjection(const core::matrix4& projection);
    void loadModelView();
    void sendClipPlane(u32 index);
    void clearBuffers(bool clearBackBuffer, bool clearZBuffer, SColor color);
    // The client area of the window as the GL viewport.
    void viewportToWindow(WindowHandle window);
    // The states initGLState sets on a context, for further windows' contexts.
    void applyContextDefaults(const SColorf& ambient);
    void selectTextureUnit(u32 stage);
    bool updateVertexBuffer(SHWBufferLink_opengl* link);
    bool updateIndexBuffer(SHWBufferLink_opengl* link);
    // Units the states are sent to: 1 without multitexture, at most one per layer.
    u32 usableTextureUnits() const;

    core::array<SWindowContext> WindowContexts;
    core::stringw Name;
    core::matrix4 Matrices[7];
    core::array<u8> ColorBuffer;
    ERenderMode CurrentRenderMode = ERM_NONE;
    bool ResetRenderStates = true;
    bool Transformation3DChanged = true;
    bool AntiAlias = false;
    bool InverseCullingCache = false;
    bool InverseDepthCache = false;
    bool FogOverrideCache = false;
    SMaterial Material;
    SMaterial LastMaterial;
    ITexture* BoundRenderTarget = nullptr;
    ITexture* CurrentTexture[materialLayerCount] = {};
    core::array<ITexture*> DepthTextures;
    s32 LastSetLight = -1;
    core::array<core::plane3df> UserClipPlanes;
    core::array<bool> UserClipPlaneEnabled;
    core::size2du CurrentRendertargetSize;
    core::stringc VendorName;
    core::matrix4 RenderTargetFlip;
    EColorFormat ColorFormat = ECF_R8G8B8;

    WindowHandle CurrentWindow = nullptr;
    os::IGLContext* CurrentContext = nullptr;
    // The context made for the creation window (owned); further windows'
    // contexts are in WindowContexts.
    os::IGLContext* MainContext = nullptr;
    WindowHandle MainWindow = nullptr;
    os::SGLPixelFormat PixelFormat;
    bool DoubleBuffered = true;
};

// Driver type 5: a new driver with one reference for the caller, or null
// when no rendering context could be made on the record's window.
IVideoDriver* makeOpenGLDriver(const SDeviceCreationRecord& record, io::IFileSystem* fileSystem);

} // namespace ulx::video

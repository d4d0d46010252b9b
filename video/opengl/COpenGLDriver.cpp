/*
 * Runs a fixed-function and ARB/GLSL capable video driver on top of one OpenGL context per window.
 * Creation has two steps: the constructor only stores settings, then createContext finds a pixel
 * format, makes the first context current and has initGLState set up extensions, renderers and
 * default states. Each frame goes through beginFrame, which selects a window and clears it, and
 * endFrame, which flushes and swaps. The list of window contexts owns the contexts, while the
 * current context, window and exposed data follow the selected one. OpenGL states belong to a
 * context, so a switch of window marks cached states as stale.
 */
#include "video/opengl/COpenGLDriver.h"

#include "foundation/os/ulxOs.h"
#include "platform/window/IWindowSystem.h"
#include "video/IImage.h"
#include "video/IMaterialRenderer.h"
#include "video/opengl/COpenGLSLMaterialRenderer.h"
#include "video/opengl/COpenGLShaderMaterialRenderer.h"
#include "video/opengl/OpenGLContextHooks.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace ulx::video {

// No context exists yet after construction, so OpenGL calls have to wait until createContext
// succeeds. The function table is fetched here, and the current window starts as the one from the
// record.
COpenGLDriver::COpenGLDriver(const SDeviceCreationRecord& record, io::IFileSystem* fileSystem)
    : CNullDriver(fileSystem, core::size2du(record.windowWidth, record.windowHeight)), AntiAlias(record.antialias),
      MainWindow(record.externalWindow)
{
    setDebugName("COpenGLDriver");
    GL = libraryOpenGLCalls();
    CurrentWindow = MainWindow;
}

COpenGLDriver::~COpenGLDriver()
{
    // Renderers and textures may still hold GL objects: free them while a
    // context is current.
    if (CurrentContext)
        CurrentContext->makeCurrent();
    releaseMaterialRenderers();
    CNullDriver::setRenderTargetTexture(nullptr, false, false, SColor(0));
    // The kept materials hold texture references too: textures must go
    // while the driver and its context are whole.
    Material = SMaterial();
    LastMaterial = SMaterial();
    clearTextures();
    DepthTextures.clearAll();

    // Each context makes itself not current when it goes.
    for (u32 i = 0; i < WindowContexts.size(); ++i)
        delete WindowContexts[i].Context;
    WindowContexts.clearAll();
    // The main and current context are entries of the list just emptied, so they are already
    // deleted and only the pointers need clearing.
    CurrentContext = nullptr;
    MainContext = nullptr;
    Context = nullptr;
    ExposedData = SExposedVideoData();
}

// ---- context ---------------------------------------------------------------

os::IGLContext* COpenGLDriver::searchFormat(WindowHandle window, os::SGLPixelFormat& format,
                                            SDeviceCreationRecord& record)
{
    // Tries the full request first and then drops demands in steps. Both format and record are
    // references, so the caller learns what was given up. A 32-bit request with stencil goes from
    // 24 depth and 8 stencil bits to 24 and 0, then to 16 and 0.
    if (os::IGLContext* context = createGLContext(window, format))
        return context;
    if (record.stencilBuffer) {
        os::logMessage("Cannot create a GL device with stencil buffer, disabling stencil shadows.", ELL_WARNING);
        record.stencilBuffer = false;
        format.stencilBits = 0;
        if (os::IGLContext* context = createGLContext(window, format))
            return context;
    }
    // The stencil stays off here if the step above removed it. A 16-bit colour request skips this
    // last try and ends with null.
    if (format.colourBits != 16) {
        format.depthBits = 16;
        if (os::IGLContext* context = createGLContext(window, format))
            return context;
    }
    return nullptr;
}

// The record is a copy, so clearing its stencil flag during the search does not reach the caller's
// settings.
bool COpenGLDriver::createContext(SDeviceCreationRecord record)
{
    const WindowHandle window = record.externalWindow;
    if (!window) {
        os::logMessage("Cannot create a GL device context.", ELL_ERROR);
        return false;
    }

    // Double-buffered RGBA with depth; the alpha matches what the device's
    // window was made with, so the window and the context agree.
    os::SGLPixelFormat format;
    format.colourBits = record.colourBits;
    format.alphaBits = record.colourBits >= 32 ? 8 : 0;
    format.depthBits = 24;
    format.stencilBits = record.stencilBuffer ? 8 : 0;
    format.doubleBuffer = true;
    format.multisampleSamples = 0;

    os::IGLContext* context = nullptr;
    if (record.antialias) {
        // Multisampled formats first, 4 then 2 samples; the plain search
        // after that, as when the system has no multisampled formats.
        os::SGLPixelFormat multisampled = format;
        // The multisampled tries use the depth the record asks for, while the plain search keeps
        // the 24 bits set above.
        multisampled.depthBits = record.depthBits;
        for (u8 samples = 4; samples > 1 && !context; samples /= 2) {
            multisampled.multisampleSamples = samples;
            context = createGLContext(window, multisampled);
        }
        // The format that worked is kept, sample count included, because it later serves to create
        // contexts for further windows.
        if (context)
            format = multisampled;
    }
    if (!context)
        context = searchFormat(window, format, record);
    if (!context) {
        os::logMessageWithHint("Cannot create a GL device context", "No suitable format.", ELL_ERROR);
        return false;
    }
    // The context is not in the window list yet, so the destructor would not free it and it must
    // be deleted on this path.
    if (!context->makeCurrent()) {
        os::logMessage("Cannot activate GL rendering context", ELL_ERROR);
        delete context;
        return false;
    }

    // From here on the driver reports what the system really gave, which can differ from the
    // request. For example, 32 colour bits with alpha become ECF_A8R8G8B8, and 16 without alpha
    // become ECF_R5G6B5.
    const os::SGLPixelFormat got = context->pixelFormat();
    const bool eightBitRed = got.colourBits >= 24;
    if (got.alphaBits)
        ColorFormat = eightBitRed ? ECF_A8R8G8B8 : ECF_A1R5G5B5;
    else
        ColorFormat = eightBitRed ? ECF_R8G8B8 : ECF_R5G6B5;
    DoubleBuffered = got.doubleBuffer;
    // A format that came without the stencil asked for must not report one.
    if (record.stencilBuffer && got.stencilBits == 0) {
        os::logMessage("Cannot create a GL device with stencil buffer, disabling stencil shadows.", ELL_WARNING);
        record.stencilBuffer = false;
    }

    PixelFormat = format;
    MainContext = context;
    MainWindow = window;
    CurrentContext = context;
    CurrentWindow = window;
    Context = context;
    SWindowContext entry;
    entry.Window = window;
    entry.Context = context;
    // Joining the list hands over ownership: the destructor deletes this context along with those
    // of other windows.
    WindowContexts.append(entry);

    // Needs the context to be current, since it starts by querying OpenGL strings. The stencil
    // flag passed is the one left after the search and the check above.
    initGLState(ScreenSize, record.stencilBuffer);

    context->setSwapInterval(record.verticalSync ? 1 : 0);

    ExposedData.DeviceContext = context;
    ExposedData.RenderingContext = context;
    ExposedData.Window = window;
    return true;
}

bool COpenGLDriver::initGLState(const core::size2du& screenSize, bool stencilBuffer)
{
    const char* version = reinterpret_cast<const char*>(GL.GetString(GL_VERSION));
    core::stringc name("OpenGL ");
    if (version)
        name += version;
    // Only the version number stays.
    const char* text = name.c_str();
    // The scan starts at 7, the length of the prefix, so the space inside the prefix is not taken
    // for the end. With a version text of "4.6.0 build" the space is found at 12 and the name
    // becomes "OpenGL 4.6.0".
    for (u32 i = 7; text[i]; ++i)
        if (text[i] == ' ') {
            name = name.substring(0, static_cast<s32>(i));
            break;
        }
    Name = core::stringw(name.c_str());
    logRendererName();

    const char* renderer = reinterpret_cast<const char*>(GL.GetString(GL_RENDERER));
    const char* vendor = reinterpret_cast<const char*>(GL.GetString(GL_VENDOR));
    if (renderer && vendor) {
        os::logMessageWithHint(renderer, vendor, ELL_INFORMATION);
        VendorName = vendor;
    }

    for (ITexture*& texture : CurrentTexture)
        texture = nullptr;

    // Must come before the feature queries, the context defaults and the renderer registration
    // below, which depend on the extensions found here.
    initExtensions(stencilBuffer);

    if (supportsFeature(18)) {
        char hint[32];
        // The version is held as a hundredfold number, so 130 prints as 1.30.
        std::snprintf(hint, sizeof(hint), "%u.%u", ShaderLanguageVersion / 100, ShaderLanguageVersion % 100);
        os::logMessageWithHint("GLSL version", hint, ELL_INFORMATION);
    } else {
        os::logMessage("GLSL not available.", ELL_INFORMATION);
    }

    GL.Viewport(0, 0, static_cast<GLsizei>(screenSize.Width), static_cast<GLsizei>(screenSize.Height));
    applyContextDefaults(SColorf(0.0f, 0.0f, 0.0f, 0.0f));

    UserClipPlanes.clearAll();
    UserClipPlaneEnabled.clearAll();
    // Fills every slot up front, so a plane index below MaxUserClipPlanes is valid from the start.
    // All planes begin disabled.
    for (u32 i = 0; i < MaxUserClipPlanes; ++i) {
        UserClipPlanes.append(core::plane3df(core::vector3df(0, 1, 0), 0.0f));
        UserClipPlaneEnabled.append(false);
    }

    registerBuiltInRenderers();
    set3DStates();
    // With this function an enabled alpha test drops fragments whose alpha is exactly 0.
    GL.AlphaFunc(GL_GREATER, 0.0f);

    setFogParameters(FogColor, LinearFog, FogStart, FogEnd, FogDensity, PixelFog, RangeFog);

    RenderTargetFlip.makeIdentity();
    // Together with element 9 this turns the second coordinate v into 1 − v when the third
    // coordinate is 1, so 0.25 becomes 0.75. It mirrors an image vertically.
    RenderTargetFlip.M[5] = -1.0f;
    RenderTargetFlip.M[9] = 1.0f;
    RenderTargetFlip.M[10] = 1.0f;
    // The elements were written directly after makeIdentity, so the flag is cleared by hand. Left
    // set, code relying on it could treat the flip as an identity and skip it.
    RenderTargetFlip.knownIdentity = false;
    ResetRenderStates = true;
    return true;
}

void COpenGLDriver::applyContextDefaults(const SColorf& ambient)
{
    // Runs once for the first context and once for each context created later, because a new
    // context starts with OpenGL's own defaults. The context must be current and the extensions
    // already known. Alignment 1 packs rows without padding: five RGB pixels take 15 bytes, not
    // 16.
    GL.PixelStorei(GL_PACK_ALIGNMENT, 1);
    GL.Enable(GL_COLOR_MATERIAL);
    setAmbient(ambient);
    if (queryExtension(EOE_EXT_separate_specular_color))
        GL.LightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    GL.LightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
    GL.ClearDepth(1.0);
    GL.Hint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    // Equal depth passes, so a later pass over the same geometry can still draw.
    GL.DepthFunc(GL_LEQUAL);
    // Clockwise triangles count as front faces, the reverse of OpenGL's default. Culling and
    // two-sided states depend on this.
    GL.FrontFace(GL_CW);
    if (AntiAlias) {
        // Multisampling needs the extension, while line smoothing is core OpenGL and is turned on
        // either way.
        if (MultiSamplingExtension)
            GL.Enable(GL_MULTISAMPLE_ARB);
        GL.Hint(GL_LINE_SMOOTH_HINT, GL_NICEST);
        GL.Enable(GL_LINE_SMOOTH);
    }
}

// ---- frames and windows ------------------------------------------------------

void COpenGLDriver::clearBuffers(bool clearBackBuffer, bool clearZBuffer, SColor color)
{
    GLbitfield mask = 0;
    if (clearBackBuffer) {
        const f32 inv = 1.0f / 255.0f;
        // OpenGL wants colour parts from 0 to 1, so a byte of 255 becomes 1 and 51 becomes 0.2.
        GL.ClearColor(static_cast<f32>(color.red()) * inv, static_cast<f32>(color.green()) * inv,
                      static_cast<f32>(color.blue()) * inv, static_cast<f32>(color.alpha()) * inv);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (clearZBuffer) {
        // With inverted depth the far end is 0 instead of 1, and the buffer has to start at the
        // far end for anything to be drawn.
        GL.ClearDepth(InvertDepth ? 0.0 : 1.0);
        // glClear obeys the depth mask. If the last material had turned depth writes off, the
        // depth buffer would keep its old contents.
        GL.DepthMask(GL_TRUE);
        // The next material set-up must see depth writes as they are now.
        LastMaterial.ZWriteEnable = true;
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (mask)
        GL.Clear(mask);
}

bool COpenGLDriver::beginFrame(bool clearBackBuffer, bool clearZBuffer, SColor color, void* windowId,
                               const core::recti* sourceRect)
{
    CNullDriver::beginFrame(clearBackBuffer, clearZBuffer, color, windowId, sourceRect);
    // The window comes before the clear, because clearing acts on whichever context is current. A
    // null id stays with the current window.
    selectRenderWindow(static_cast<WindowHandle>(windowId));
    clearBuffers(clearBackBuffer, clearZBuffer, color);
    return true;
}

bool COpenGLDriver::endFrame()
{
    CNullDriver::endFrame();
    GL.Flush();
    // Without a context there is nothing to present, so the frame ends with false after the base
    // class has done its part.
    if (!CurrentContext)
        return false;
    CurrentContext->swapBuffers();
    return true;
}

void COpenGLDriver::viewportToWindow(WindowHandle window)
{
    core::recti client;
    // When the window system gives no client area, the viewport stays as it was.
    if (os::windowSystem().clientRect(window, client))
        GL.Viewport(0, 0, client.width(), client.height());
}

bool COpenGLDriver::selectRenderWindow(WindowHandle window)
{
    if (!window)
        window = CurrentWindow;
    if (!CurrentContext)
        return false;
    // Even for an unchanged window the context is made current again and the viewport is read
    // anew, so a resized window gets the right size on its next frame.
    if (window == CurrentWindow) {
        if (!CurrentContext->makeCurrent())
            os::logMessage("Could not resize", ELL_INFORMATION);
        viewportToWindow(window);
        return true;
    }

    SWindowContext* entry = nullptr;
    for (u32 i = 0; i < WindowContexts.size(); ++i)
        if (WindowContexts[i].Window == window)
            entry = &WindowContexts[i];
    bool fresh = false;
    if (!entry) {
        // The window layer gives each window a context of its own, made with
        // the driver's format.
        os::IGLContext* context = createGLContext(window, PixelFormat);
        if (!context)
            return false;
        SWindowContext made;
        made.Window = window;
        made.Context = context;
        WindowContexts.append(made);
        // The pointer is taken after the append, since growing the array may move its entries.
        entry = &WindowContexts[WindowContexts.size() - 1];
        fresh = true;
    }
    // The members below change only once the new context is current, so a failure leaves the
    // driver pointing at the previous window.
    if (!entry->Context->makeCurrent())
        return false;
    CurrentWindow = window;
    CurrentContext = entry->Context;
    Context = CurrentContext;
    ExposedData.DeviceContext = CurrentContext;
    ExposedData.RenderingContext = CurrentContext;
    ExposedData.Window = window;
    if (fresh) {
        // The driver's ambient colour stays what the program set.
        applyContextDefaults(SColorf(AmbientLight));
        // The alpha function and fog are also context state. They repeat what initGLState sent to
        // the first context, using the driver's present fog values.
        GL.AlphaFunc(GL_GREATER, 0.0f);
        setFogParameters(FogColor, LinearFog, FogStart, FogEnd, FogDensity, PixelFog, RangeFog);
    }
    viewportToWindow(window);
    // Another context keeps states of its own: send everything again.
    CurrentRenderMode = ERM_NONE;
    ResetRenderStates = true;
    Transformation3DChanged = true;
    for (ITexture*& texture : CurrentTexture)
        texture = nullptr;
    return true;
}

// ---- screen capture ----------------------------------------------------------

IImage* COpenGLDriver::captureScreen()
{
    // The image is as large as ScreenSize with three bytes per pixel. On success the caller
    // receives the reference and has to release it.
    IImage* image = newImage(ECF_R8G8B8, ScreenSize);
    if (!image)
        return nullptr;
    u8* pixels = static_cast<u8*>(image->lock());
    if (!pixels || !CurrentContext) {
        image->unlock();
        image->releaseReference();
        return nullptr;
    }
    const u32 width = ScreenSize.Width;
    const u32 height = ScreenSize.Height;
    const u32 pitch = image->pitch();

    // After a swap the front buffer is not readable everywhere; the back
    // buffer still holds the frame just shown.
    const GLenum source = DoubleBuffered ? GL_BACK : GL_FRONT;
    const bool invert = queryExtension(EOE_MESA_pack_invert);
    GL.PixelStorei(GL_PACK_ALIGNMENT, 1);
    // OpenGL counts the row length in pixels, so the byte pitch is divided by the three bytes of a
    // pixel: 300 bytes give 100.
    GL.PixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(pitch / 3));
    if (invert)
        GL.PixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
    GL.ReadBuffer(source);
    GL.ReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGB, GL_UNSIGNED_BYTE,
                  pixels);
    if (invert)
        GL.PixelStorei(GL_PACK_INVERT_MESA, GL_FALSE);
    // Pack settings stay in the context. Zero restores the default, where the row length follows
    // the width of each read.
    GL.PixelStorei(GL_PACK_ROW_LENGTH, 0);
    if (DoubleBuffered)
        GL.ReadBuffer(GL_BACK);

    if (!invert && height > 1) {
        // OpenGL gives the bottom row first.
        std::vector<u8> row(pitch);
        // Swaps rows from the outside in. With a height of 5, rows 0 and 4 and rows 1 and 3 change
        // places, and row 2 stays.
        for (u32 i = 0; i < height / 2; ++i) {
            u8* top = pixels + static_cast<size_t>(i) * pitch;
            u8* bottom = pixels + static_cast<size_t>(height - 1 - i) * pitch;
            std::memcpy(row.data(), top, pitch);
            std::memcpy(top, bottom, pitch);
            std::memcpy(bottom, row.data(), pitch);
        }
    }
    image->unlock();
    return image;
}

// ---- names, limits, services -----------------------------------------------------

bool COpenGLDriver::supportsFeature(s32 feature) const
{
    // Rejects numbers outside the table before they are used as an index. A feature then counts as
    // present only if it is both switched on and backed by the extensions.
    if (feature < 0 || static_cast<u32>(feature) >= featureCount)
        return false;
    return FeatureEnabled[feature] && extensionFeatureSupported(feature);
}

const wchar* COpenGLDriver::driverName() const
{
    return Name.c_str();
}

core::stringc COpenGLDriver::vendorText() const
{
    return VendorName;
}

u32 COpenGLDriver::maxPrimitiveCount() const
{
    return 0x7fffffffu;
}

IGPUProgrammingServices* COpenGLDriver::gpuProgramming()
{
    // The driver itself implements the programming services, so the returned pointer is valid only
    // as long as the driver lives.
    return this;
}

EDriverType COpenGLDriver::driverType() const
{
    return EDT_OPENGL;
}

EColorFormat COpenGLDriver::backBufferFormat() const
{
    return ColorFormat;
}

IVideoDriver* COpenGLDriver::videoDriver()
{
    return this;
}

void COpenGLDriver::setVertexShaderConstant(const f32* data, s32 firstRegister, s32 registerCount)
{
    // Without ARB programs the function pointer is null and the call does nothing.
    if (!data || !pGlProgramLocalParameter4fvARB)
        return;
    // Each register takes four floats, so data must hold four times registerCount. First register
    // 8 with count 4 fills 8 to 11 from floats 0 to 15. Local parameters belong to the bound
    // vertex program, which must therefore be bound beforehand.
    for (s32 i = 0; i < registerCount; ++i)
        pGlProgramLocalParameter4fvARB(GL_VERTEX_PROGRAM_ARB, static_cast<GLuint>(firstRegister + i), data + 4 * i);
}

bool COpenGLDriver::setVertexShaderConstant(const char* name, const f32* data, s32 floatCount)
{
    // Shares the named pixel version, so it also logs the message and returns false without
    // setting anything.
    return setPixelShaderConstant(name, data, floatCount);
}

void COpenGLDriver::setPixelShaderConstant(const f32* data, s32 firstRegister, s32 registerCount)
{
    if (!data || !pGlProgramLocalParameter4fvARB)
        return;
    for (s32 i = 0; i < registerCount; ++i)
        pGlProgramLocalParameter4fvARB(GL_FRAGMENT_PROGRAM_ARB, static_cast<GLuint>(firstRegister + i),
                                       data + 4 * i);
}

bool COpenGLDriver::setPixelShaderConstant(const char*, const f32*, s32)
{
    os::logMessage("Error: Please call services->setPixelShaderConstant(), not VideoDriver->setPixelShaderConstant().",
                   ELL_INFORMATION);
    return false;
}

// ---- GPU programs ----------------------------------------------------------------

s32 COpenGLDriver::registerHighLevelShader(const char* vertexProgram, const char* vertexEntryName,
                                          EVertexShaderType vertexTarget, const char* pixelProgram,
                                          const char* pixelEntryName, EPixelShaderType pixelTarget,
                                          IShaderConstantSetCallBack* callback, EMaterialType baseMaterial,
                                          s32 userData)
{
    // The value returned is whatever the renderer's constructor leaves in id, and −1 means no
    // material type was assigned.
    s32 id = -1;
    COpenGLSLMaterialRenderer* renderer = new COpenGLSLMaterialRenderer(
        this, id, vertexProgram, vertexEntryName, vertexTarget, pixelProgram, pixelEntryName, pixelTarget, callback,
        materialRendererAt(static_cast<u32>(baseMaterial)), userData);
    // Gives up the reference from new. A registered renderer lives on through the driver's own
    // reference, and one that nobody holds is destroyed here.
    renderer->releaseReference();
    return id;
}

s32 COpenGLDriver::registerAsmShader(const char* vertexProgram, const char* pixelProgram,
                                    IShaderConstantSetCallBack* callback, EMaterialType baseMaterial, s32 userData)
{
    s32 id = -1;
    // The base renderer is looked up by material number at this moment, so the base material must
    // already be registered.
    COpenGLShaderMaterialRenderer* renderer = new COpenGLShaderMaterialRenderer(
        this, id, vertexProgram, pixelProgram, callback, materialRendererAt(static_cast<u32>(baseMaterial)), userData);
    renderer->releaseReference();
    return id;
}

// ---- creation ------------------------------------------------------------------

IVideoDriver* makeOpenGLDriver(const SDeviceCreationRecord& record, io::IFileSystem* fileSystem)
{
    COpenGLDriver* driver = new COpenGLDriver(record, fileSystem);
    if (!driver->createContext(record)) {
        // Releasing the only reference destroys the half-made driver. Its destructor copes with a
        // missing context, so this works at whichever step createContext gave up.
        driver->releaseReference();
        return nullptr;
    }
    return driver;
}

} // namespace ulx::video

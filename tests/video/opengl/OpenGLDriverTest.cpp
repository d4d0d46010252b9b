// The OpenGL driver on SDL's offscreen display (Mesa llvmpipe): creation,
// frames and capture, viewport, limits, context fallbacks, several windows.

#include "video/opengl/COpenGLDriver.h"

#include "GLTestSupport.h"
#include "video/IImage.h"
#include "video/opengl/OpenGLContextHooks.h"
#include "video/software/CSoftwareTexture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace ulx::video {
namespace {

// Size of the test windows, also passed to the driver as its own. Tests set their hooks, create a
// driver with make(), drive it, and then compare its answers with OpenGL's own state or with
// captured pixels. The context creator and the list of hidden extensions are shared by the whole
// process, so they are set before make(), and the fixture resets them around each test.
// WatchedContext and the two creators record the formats the driver asks for, and can refuse them
// to force its fallbacks.
constexpr u32 W = 64;
constexpr u32 H = 48;

// Wraps a real context and keeps what the driver asked of it.
class WatchedContext : public os::IGLContext
{
public:
    // Takes over the real context, which the destructor deletes. It must not be null, as the calls
    // are forwarded unchecked.
    explicit WatchedContext(os::IGLContext* real) : inner(real) {}
    ~WatchedContext() override { delete inner; }
    bool makeCurrent() override { return inner->makeCurrent(); }
    void swapBuffers() override { inner->swapBuffers(); }
    bool setSwapInterval(s32 interval) override
    {
        // Noted before forwarding, so the request counts even when the real context refuses it.
        lastInterval() = interval;
        return inner->setSwapInterval(interval);
    }
    void* procAddress(const char* name) override { return inner->procAddress(name); }
    os::SGLPixelFormat pixelFormat() const override
    {
        os::SGLPixelFormat f = inner->pixelFormat();
        // A window system may grant stencil bits nobody asked for. Reporting zero makes the
        // refusal complete, whatever the real context has.
        if (refuseStencil())
            f.stencilBits = 0;
        return f;
    }

    // Static, as are the next two, because the contexts are created out of the tests' reach. The
    // start value -1 means that no interval was set, which differs from both 0 and 1.
    static s32& lastInterval()
    {
        static s32 value = -1;
        return value;
    }
    static bool& refuseStencil()
    {
        static bool value = false;
        return value;
    }
    // Requests in the order they were made, so a test can follow the fallbacks step by step.
    static std::vector<os::SGLPixelFormat>& asked()
    {
        static std::vector<os::SGLPixelFormat> formats;
        return formats;
    }

private:
    os::IGLContext* inner;
};

os::IGLContext* watchedCreator(WindowHandle window, const os::SGLPixelFormat& format)
{
    // Recorded before the refusal below, so failed attempts count too.
    WatchedContext::asked().push_back(format);
    // Only formats with stencil bits are refused; the driver's next attempt without them can
    // succeed.
    if (WatchedContext::refuseStencil() && format.stencilBits)
        return nullptr;
    os::IGLContext* real = os::windowSystem().createGLContext(window, format);
    // A failure is passed on as null and not wrapped, since a wrapper around null would crash on
    // its first call.
    return real ? new WatchedContext(real) : nullptr;
}

// Fails each attempt but records it, which shows how many formats the driver tries before it gives
// up.
os::IGLContext* refusingCreator(WindowHandle, const os::SGLPixelFormat& format)
{
    WatchedContext::asked().push_back(format);
    return nullptr;
}

// Owns the windows and the current driver. A test that needs a second driver releases the first
// and sets the pointer to null before it calls make() again.
class OpenGLDriverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping ends SetUp at once, but TearDown still runs, so it has to cope with members
        // that are still null.
        if (!std::getenv("SDL_VIDEODRIVER"))
            GTEST_SKIP() << "SDL_VIDEODRIVER is not set";
        // All shared state goes back to its defaults here, so a test does not see what an earlier
        // one left behind.
        setHiddenGLExtensions(nullptr);
        WatchedContext::lastInterval() = -1;
        WatchedContext::refuseStencil() = false;
        WatchedContext::asked().clear();
        window = gltest::makeGLWindow(W, H);
        if (!window)
            GTEST_SKIP() << "no window for OpenGL";
        // Tries a plain context before the driver is involved: a machine without OpenGL skips the
        // tests, and a later failure of make() is then a real one. The probe is deleted before the
        // test creates its own context.
        os::IGLContext* probe = os::windowSystem().createGLContext(window, os::SGLPixelFormat{});
        if (!probe)
            GTEST_SKIP() << "the window system has no OpenGL here";
        delete probe;
    }

    void TearDown() override
    {
        // The driver goes before the windows, because its contexts belong to them.
        if (driver)
            driver->releaseReference();
        setGLContextCreator(nullptr);
        setHiddenGLExtensions(nullptr);
        for (WindowHandle w : {window, second})
            if (w)
                os::windowSystem().destroyWindow(w);
    }

    // Keeps the result in the member so that TearDown releases it. When creation fails, the cast
    // of null gives null and there is nothing to release.
    COpenGLDriver* make(SDeviceCreationRecord record)
    {
        IVideoDriver* made = makeOpenGLDriver(record, nullptr);
        driver = dynamic_cast<COpenGLDriver*>(made);
        return driver;
    }
    COpenGLDriver* make() { return make(gltest::recordFor(window, W, H)); }

    // Every pixel of the capture is the colour (red, green, blue).
    static void expectEverywhere(IImage* image, u32 r, u32 g, u32 b)
    {
        // A failed assertion leaves only this helper, not the test, so callers may still hold a
        // null image afterwards.
        ASSERT_NE(image, nullptr);
        // Width and height differ, so a capture with the two swapped fails here.
        ASSERT_EQ(image->size().Width, W);
        ASSERT_EQ(image->size().Height, H);
        // Counted rather than checked one by one: a wrong frame gives one failure, not up to 3072.
        u32 wrong = 0;
        for (u32 y = 0; y < H; ++y)
            for (u32 x = 0; x < W; ++x) {
                const SColor c = image->getPixel(x, y);
                // Alpha is left out of the comparison.
                if (c.red() != r || c.green() != g || c.blue() != b)
                    ++wrong;
            }
        EXPECT_EQ(wrong, 0u);
    }

    gltest::RecordingLogger logger;
    WindowHandle window = nullptr;
    WindowHandle second = nullptr;
    COpenGLDriver* driver = nullptr;
};

TEST_F(OpenGLDriverTest, CreationLogsTheRendererAndKeepsOnlyTheVersionNumber)
{
    ASSERT_NE(make(), nullptr);
    EXPECT_EQ(driver->driverType(), EDT_OPENGL);
    // glGetString needs a current context, which exists only once the driver has been made.
    const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // The number ends at the first space: "4.5 Mesa" would give "4.5". Without a space, find
    // returns npos and the whole text is kept.
    const std::string number = version.substr(0, version.find(' '));
    EXPECT_TRUE(logger.has("Using renderer: OpenGL " + number));
    const std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const std::string vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
    EXPECT_EQ(logger.levelOf(renderer + ": " + vendor), ELL_INFORMATION);
    EXPECT_EQ(driver->vendorText(), core::stringc(vendor.c_str()));
    EXPECT_TRUE(logger.hasPrefix("GLSL version: "));
    EXPECT_EQ(driver->renderMode(), COpenGLDriver::ERM_3D);
    EXPECT_EQ(driver->maxPrimitiveCount(), 2147483647u);
    EXPECT_EQ(driver->backBufferFormat(), ECF_A8R8G8B8);
    EXPECT_EQ(driver->platformHandles().Window, static_cast<void*>(window));
    EXPECT_NE(driver->platformHandles().RenderingContext, nullptr);
    // The cast gives the address of that base within the driver, so the two pointers compare as
    // the same interface.
    EXPECT_EQ(driver->gpuProgramming(), static_cast<IGPUProgrammingServices*>(driver));
}

// The capture must give the frame just shown, top row first, by either path.
TEST_F(OpenGLDriverTest, CapturedFrameHoldsTheClearColourTopRowFirst)
{
    for (const char* hidden : {"", "GL_MESA_pack_invert"}) {
        SCOPED_TRACE(hidden);
        // Each round makes its own driver, because the list has to be in place before the
        // extensions are looked up.
        setHiddenGLExtensions(hidden);
        ASSERT_NE(make(), nullptr);
        if (*hidden) {
            EXPECT_FALSE(driver->queryExtension(EOE_MESA_pack_invert));
        }
        ASSERT_TRUE(driver->beginFrame(true, true, SColor(255, 10, 200, 30), nullptr, nullptr));
        ASSERT_TRUE(driver->endFrame());
        IImage* image = driver->captureScreen();
        expectEverywhere(image, 10, 200, 30);
        if (image)
            image->releaseReference();

        // The top eight rows in another colour: they must come first.
        driver->beginFrame(true, true, SColor(255, 0, 0, 255), nullptr, nullptr);
        glEnable(GL_SCISSOR_TEST);
        // OpenGL counts rows from the bottom: starting at 48 - 8 = 40, eight rows reach the upper
        // edge and become rows 0 to 7 of the capture.
        glScissor(0, H - 8, W, 8);
        glClearColor(1, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // Switched off again, so the driver does not go on with a scissor it knows nothing about.
        glDisable(GL_SCISSOR_TEST);
        driver->endFrame();
        image = driver->captureScreen();
        ASSERT_NE(image, nullptr);
        // Colours read as alpha, red, green, blue, so this is opaque yellow. Rows 7 and 8 are the
        // two sides of the border, where an error of a single row would show.
        EXPECT_EQ(image->getPixel(5, 0).color, 0xFFFFFF00u);
        EXPECT_EQ(image->getPixel(W - 1, 7).color, 0xFFFFFF00u);
        EXPECT_EQ(image->getPixel(5, 8).color, 0xFF0000FFu);
        EXPECT_EQ(image->getPixel(W - 1, H - 1).color, 0xFF0000FFu);
        image->releaseReference();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

        // Released within the loop while the window stays. The null keeps TearDown from releasing
        // the driver a second time.
        driver->releaseReference();
        driver = nullptr;
    }
}

TEST_F(OpenGLDriverTest, ViewportIsClippedToTheTarget)
{
    ASSERT_NE(make(), nullptr);
    GLint vp[4];
    driver->setViewport(core::recti(-10, -10, 50, 40));
    EXPECT_EQ(driver->viewport(), core::recti(0, 0, 50, 40));
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[0], 0);
    // The driver measures from the top and OpenGL from the bottom, so the lower edge at 40 becomes
    // y = 48 - 40 = 8.
    EXPECT_EQ(vp[1], static_cast<GLint>(H) - 40);
    EXPECT_EQ(vp[2], 50);
    EXPECT_EQ(vp[3], 40);

    // The far corner is cut to (64, 48), which leaves 54 × 28 pixels and an OpenGL y of 48 - 48 =
    // 0.
    driver->setViewport(core::recti(10, 20, 500, 400));
    EXPECT_EQ(driver->viewport(), core::recti(10, 20, W, H));
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[0], 10);
    EXPECT_EQ(vp[1], 0);
    EXPECT_EQ(vp[2], static_cast<GLint>(W) - 10);
    EXPECT_EQ(vp[3], static_cast<GLint>(H) - 20);

    // Entirely outside: stored empty, the OpenGL viewport stays.
    driver->setViewport(core::recti(100, 100, 200, 200));
    EXPECT_EQ(driver->viewport().width(), 0);
    EXPECT_EQ(driver->viewport().height(), 0);
    GLint after[4];
    glGetIntegerv(GL_VIEWPORT, after);
    // vp still holds the values of the previous viewport, which the empty one must not have
    // replaced.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(after[i], vp[i]);

    // Only the driver is told of the new size; the window is not resized. The viewport must follow
    // to the full new target without a call to setViewport.
    driver->screenResized(core::size2du(32, 16));
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 32);
    EXPECT_EQ(vp[3], 16);
    EXPECT_EQ(driver->renderTargetSize(), core::size2du(32, 16));
}

TEST_F(OpenGLDriverTest, MatricesReachOpenGLInTheirLayouts)
{
    ASSERT_NE(make(), nullptr);
    GLfloat m[16];
    core::matrix4 projection;
    projection.M[0] = 2.0f;
    projection.M[12] = 0.5f;
    // The elements are written directly, so the flag has to be cleared by hand; otherwise it would
    // claim identity for a matrix that no longer is one.
    projection.knownIdentity = false;
    driver->setMatrix(ETS_PROJECTION, projection);
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    EXPECT_FLOAT_EQ(m[0], 2.0f);
    // Only the copy sent to OpenGL has this element negated. The driver's own matrix keeps 0.5, so
    // reading it back and setting it again does not flip the sign twice.
    EXPECT_FLOAT_EQ(m[12], -0.5f);
    EXPECT_FLOAT_EQ(driver->matrix(ETS_PROJECTION).M[12], 0.5f);

    core::matrix4 view, world;
    view.M[12] = 1.0f;
    world.M[13] = 2.0f;
    view.knownIdentity = world.knownIdentity = false;
    driver->setMatrix(ETS_VIEW, view);
    driver->setMatrix(ETS_WORLD, world);
    // OpenGL has one matrix for view and world together, so the x translation of the one and the y
    // translation of the other must both be in it.
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    EXPECT_FLOAT_EQ(m[12], 1.0f);
    EXPECT_FLOAT_EQ(m[13], 2.0f);

    // The engine's 2D texture transform keeps its translation in 8 and 9.
    core::matrix4 texture;
    texture.M[0] = 2.0f;
    texture.M[8] = 0.25f;
    texture.M[9] = 0.75f;
    texture.knownIdentity = false;
    driver->setMatrix(ETS_TEXTURE_0, texture);
    glGetFloatv(GL_TEXTURE_MATRIX, m);
    EXPECT_FLOAT_EQ(m[0], 2.0f);
    EXPECT_FLOAT_EQ(m[12], 0.25f);
    EXPECT_FLOAT_EQ(m[13], 0.75f);
    // The translation has to move, not be copied: element 8 goes back to 0, and element 10 gets
    // the 1 of an identity.
    EXPECT_FLOAT_EQ(m[8], 0.0f);
    EXPECT_FLOAT_EQ(m[10], 1.0f);

    // A material brings its layers' transforms; identity for a layer without.
    SMaterial plain;
    // Setting the material is enough, without a draw: the translation of 0.25 left from above must
    // be gone afterwards.
    driver->setCurrentMaterial(plain);
    glGetFloatv(GL_TEXTURE_MATRIX, m);
    EXPECT_FLOAT_EQ(m[12], 0.0f);
    EXPECT_FLOAT_EQ(m[0], 1.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Render targets are drawn upside down: their texture transform turns v into 1 - v.
TEST_F(OpenGLDriverTest, RenderTargetLayersGetTheFlippedTextureMatrix)
{
    ASSERT_NE(make(), nullptr);
    IImage* image = driver->newImage(ECF_A8R8G8B8, core::size2du(4, 4));
    // A software texture will do, since nothing is drawn and only the matrix chosen for a render
    // target is read.
    CSoftwareTexture* target = new CSoftwareTexture(image, "target", true);
    image->releaseReference();
    SMaterial m;
    m.setLayerTexture(0, target);
    // The test gives up its own reference, so from here on the material's layer has to keep the
    // texture alive.
    target->releaseReference();

    GLfloat t[16];
    driver->setCurrentMaterial(m);
    glGetFloatv(GL_TEXTURE_MATRIX, t);
    // With -1 as scale and 1 as offset, v = 0.25 becomes 0.75. u keeps its scale of 1.
    EXPECT_FLOAT_EQ(t[5], -1.0f);
    EXPECT_FLOAT_EQ(t[13], 1.0f);
    EXPECT_FLOAT_EQ(t[0], 1.0f);

    // A transform of its own comes first, then the flip.
    core::matrix4 scale;
    scale.M[5] = 2.0f;
    scale.knownIdentity = false;
    m.Layers[0].setTextureMatrix(scale);
    driver->setCurrentMaterial(m);
    glGetFloatv(GL_TEXTURE_MATRIX, t);
    const core::matrix4 expected = scale * driver->renderTargetFlipMatrix();
    EXPECT_FLOAT_EQ(t[5], expected.M[5]);
    // The indices differ because the driver's 2D transforms keep the v translation in element 9,
    // while OpenGL reads it from 13.
    EXPECT_FLOAT_EQ(t[13], expected.M[9]);
}

TEST_F(OpenGLDriverTest, WithoutMultitextureOnlyStageZeroIsUsed)
{
    // Has to come before make(), as the entry points are loaded during creation.
    setHiddenGLExtensions("GL_ARB_multitexture");
    ASSERT_NE(make(), nullptr);
    EXPECT_FALSE(driver->hasMultitexture());
    EXPECT_FALSE(driver->supportsFeature(2));
    EXPECT_TRUE(logger.has("Failed to load OpenGL's multitexture extension, proceeding without."));
    EXPECT_EQ(driver->pGlActiveTextureARB, nullptr);
    // Stage 0 works without the extension, even with no texture; stage 1 is refused.
    EXPECT_TRUE(driver->setActiveTexture(0, nullptr));
    EXPECT_FALSE(driver->setActiveTexture(1, nullptr));

    // A stage-1 transform must not land on unit 0.
    core::matrix4 shifted;
    shifted.M[8] = 0.5f;
    shifted.knownIdentity = false;
    driver->setMatrix(ETS_TEXTURE_1, shifted);
    GLfloat t[16];
    glGetFloatv(GL_TEXTURE_MATRIX, t);
    EXPECT_FLOAT_EQ(t[12], 0.0f);
    // The driver still stores the transform for stage 1, although OpenGL never gets it. The same
    // matrix on stage 0 then does arrive, which shows that only the stage made the difference.
    EXPECT_FLOAT_EQ(driver->matrix(ETS_TEXTURE_1).M[8], 0.5f);
    driver->setMatrix(ETS_TEXTURE_0, shifted);
    glGetFloatv(GL_TEXTURE_MATRIX, t);
    EXPECT_FLOAT_EQ(t[12], 0.5f);
}

TEST_F(OpenGLDriverTest, WireframeOverrideDropsTheFirstTwoLayersTextures)
{
    ASSERT_NE(make(), nullptr);
    ITexture* texture = driver->addBlankTexture(core::size2du(4, 4), "t", ECF_A8R8G8B8);
    ASSERT_NE(texture, nullptr);
    SMaterial m;
    for (u32 layer = 0; layer < 3; ++layer)
        m.setLayerTexture(layer, texture);
    // Set before the material, so that it is in force when the states are applied by set3DStates.
    driver->setWireframeOverride(true);
    driver->setCurrentMaterial(m);
    driver->set3DStates();
    EXPECT_TRUE(driver->lastMaterial().Wireframe);
    EXPECT_EQ(driver->lastMaterial().Layers[0].Texture, nullptr);
    EXPECT_EQ(driver->lastMaterial().Layers[1].Texture, nullptr);
    // The third layer marks the limit: its texture stays.
    EXPECT_EQ(driver->lastMaterial().Layers[2].Texture, texture);
    // The override changes the driver's copy and not the caller's material.
    EXPECT_FALSE(m.Wireframe);
}

TEST_F(OpenGLDriverTest, ClipPlanesAndLightsStopAtTheirLimits)
{
    ASSERT_NE(make(), nullptr);
    GLint planes = 0, lights = 0;
    glGetIntegerv(GL_MAX_CLIP_PLANES, &planes);
    glGetIntegerv(GL_MAX_LIGHTS, &lights);
    // Guards the subtraction below, which would wrap round to a huge index for zero planes.
    ASSERT_GT(planes, 0);
    EXPECT_EQ(driver->maxUserClipPlanes(), static_cast<u32>(planes));
    EXPECT_EQ(driver->maxLights(), static_cast<u32>(lights));

    const core::plane3df plane(core::vector3df(0, 0, 1), 2.0f);
    const u32 last = static_cast<u32>(planes) - 1;
    // The number of planes is itself the first index out of range, and one less is the last valid
    // one.
    EXPECT_FALSE(driver->setUserClipPlane(static_cast<u32>(planes), plane, true));
    EXPECT_TRUE(driver->setUserClipPlane(last, plane, true));
    EXPECT_TRUE(glIsEnabled(GL_CLIP_PLANE0 + last));
    driver->enableUserClipPlane(static_cast<u32>(planes), true); // ignored
    driver->enableUserClipPlane(last, false);
    EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0 + last));

    SLight light;
    light.LightType = ELT_DIRECTIONAL;
    // Two more than fit: with 8 lights, 10 are added and 8 are kept, the extra ones being dropped
    // without an error.
    for (s32 i = 0; i < lights + 2; ++i)
        driver->addLight(light);
    EXPECT_EQ(driver->lightCount(), static_cast<u32>(lights));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0 + lights - 1));
    driver->clearLights();
    EXPECT_EQ(driver->lightCount(), 0u);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0 + lights - 1));
    // An index passed on beyond a limit would have left an error here, even if all the states
    // looked right.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(OpenGLDriverTest, StencilThatCannotBeHadIsDroppedWithItsWarning)
{
    // Both rounds use the same creator, so the refusal switched on below is all that differs
    // between them.
    setGLContextCreator(&watchedCreator);
    ASSERT_NE(make(), nullptr);
    EXPECT_TRUE(driver->supportsFeature(6));
    EXPECT_FALSE(logger.has("Cannot create a GL device with stencil buffer, disabling stencil shadows."));
    driver->releaseReference();
    driver = nullptr;

    WatchedContext::refuseStencil() = true;
    // Removes the requests of the first round, so that the count and the indices below belong to
    // the second one alone.
    WatchedContext::asked().clear();
    ASSERT_NE(make(), nullptr);
    EXPECT_EQ(logger.levelOf("Cannot create a GL device with stencil buffer, disabling stencil shadows."),
              ELL_WARNING);
    EXPECT_FALSE(driver->supportsFeature(6));
    // One request with stencil, which is refused, and one without, which succeeds. The depth stays
    // at 24, since only the stencil was the obstacle.
    ASSERT_EQ(WatchedContext::asked().size(), 2u);
    EXPECT_GT(WatchedContext::asked()[0].stencilBits, 0);
    EXPECT_EQ(WatchedContext::asked()[1].stencilBits, 0);
    EXPECT_EQ(WatchedContext::asked()[1].depthBits, 24);
}

TEST_F(OpenGLDriverTest, NoContextAtAllGivesNoDriver)
{
    setGLContextCreator(&refusingCreator);
    // The driver member is null as well now, so TearDown has nothing to release.
    EXPECT_EQ(make(), nullptr);
    EXPECT_EQ(logger.levelOf("Cannot create a GL device context: No suitable format."), ELL_ERROR);
    // As asked, without stencil, then with depth 16.
    ASSERT_EQ(WatchedContext::asked().size(), 3u);
    EXPECT_EQ(WatchedContext::asked()[2].depthBits, 16);
    EXPECT_EQ(WatchedContext::asked()[2].stencilBits, 0);

    logger.entries.clear();
    // Brings back the normal creator, so the missing window is the only cause of the second
    // failure. It has its own message, without the part about formats.
    setGLContextCreator(nullptr);
    SDeviceCreationRecord noWindow = gltest::recordFor(nullptr, W, H);
    EXPECT_EQ(make(noWindow), nullptr);
    EXPECT_EQ(logger.levelOf("Cannot create a GL device context."), ELL_ERROR);
}

TEST_F(OpenGLDriverTest, AntialiasingAsksForMultisampledFormatsFirst)
{
    setGLContextCreator(&watchedCreator);
    SDeviceCreationRecord record = gltest::recordFor(window, W, H);
    record.antialias = true;
    ASSERT_NE(make(record), nullptr);
    ASSERT_FALSE(WatchedContext::asked().empty());
    // Only the first request is checked, because the display may not offer multisampling and later
    // requests may do without it.
    EXPECT_EQ(WatchedContext::asked()[0].multisampleSamples, 4);
}

TEST_F(OpenGLDriverTest, VerticalSyncBecomesTheSwapInterval)
{
    setGLContextCreator(&watchedCreator);
    for (bool sync : {true, false}) {
        SDeviceCreationRecord record = gltest::recordFor(window, W, H);
        record.verticalSync = sync;
        ASSERT_NE(make(record), nullptr);
        // In the first round the value must move away from -1, and in the second from the 1 left
        // by the first, so neither result can come from a missing call.
        EXPECT_EQ(WatchedContext::lastInterval(), sync ? 1 : 0);
        driver->releaseReference();
        driver = nullptr;
    }
}

TEST_F(OpenGLDriverTest, RunsWithoutFramebufferObjectsNpotTexturesAndPrograms)
{
    // Names are separated by spaces and all take effect for the same driver.
    setHiddenGLExtensions("GL_EXT_framebuffer_object GL_ARB_texture_non_power_of_two GL_ARB_vertex_program "
                          "GL_ARB_fragment_program");
    ASSERT_NE(make(), nullptr);
    for (s32 feature : {16, 17, 21, 22})
        EXPECT_FALSE(driver->supportsFeature(feature)) << feature;
    // A feature that does not depend on the hidden names stays available.
    EXPECT_TRUE(driver->supportsFeature(23));
    EXPECT_EQ(driver->pGlBindFramebufferEXT, nullptr);
    EXPECT_EQ(driver->pGlProgramLocalParameter4fvARB, nullptr);
    // Two constants of four floats each, matching the count of 2 in the calls below.
    const f32 constants[8] = {};
    driver->setVertexShaderConstant(constants, 0, 2); // skipped, no entry point
    driver->setPixelShaderConstant(constants, 0, 2);
    // A whole frame is still drawn and captured, so none of the missing entry points is needed for
    // basic work.
    driver->beginFrame(true, true, SColor(255, 40, 50, 60), nullptr, nullptr);
    driver->endFrame();
    IImage* image = driver->captureScreen();
    expectEverywhere(image, 40, 50, 60);
    if (image)
        image->releaseReference();
}

TEST_F(OpenGLDriverTest, FeaturesFollowTheDisableSwitch)
{
    ASSERT_NE(make(), nullptr);
    EXPECT_TRUE(driver->supportsFeature(22));
    driver->setFeatureDisabled(22, true);
    EXPECT_FALSE(driver->supportsFeature(22));
    // Switching back restores the feature, so the switch hides what the driver found without
    // forgetting it.
    driver->setFeatureDisabled(22, false);
    EXPECT_TRUE(driver->supportsFeature(22));
    // Features are plain numbers, so 24 and a negative one must get an answer too, and it is
    // false.
    EXPECT_FALSE(driver->supportsFeature(24));
    EXPECT_FALSE(driver->supportsFeature(-1));
}

TEST_F(OpenGLDriverTest, FramesGoToTheSelectedWindow)
{
    ASSERT_NE(make(), nullptr);
    // Created after the driver, which therefore has no context for this window until the first
    // frame goes to it.
    second = gltest::makeGLWindow(W, H);
    ASSERT_NE(second, nullptr);

    // Set while the first window is in use, with a value unlike OpenGL's default of 0.2, so that
    // it can be recognised in the other context.
    driver->setAmbient(SColorf(0.25f, 0.5f, 0.75f, 1.0f));
    driver->beginFrame(true, true, SColor(255, 200, 0, 0), second, nullptr);
    // The second window's context starts with the driver's states, not the
    // defaults.
    GLfloat ambient[4] = {};
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient);
    EXPECT_FLOAT_EQ(ambient[1], 0.5f);
    // The driver's own record must survive the change of window too.
    EXPECT_FLOAT_EQ(driver->ambient().b, 0.75f);
    driver->endFrame();
    EXPECT_EQ(driver->currentWindow(), second);
    EXPECT_EQ(driver->platformHandles().Window, static_cast<void*>(second));
    IImage* image = driver->captureScreen();
    expectEverywhere(image, 200, 0, 0);
    image->releaseReference();

    // Back to the first window in another colour, so the captures tell the windows apart.
    driver->beginFrame(true, true, SColor(255, 0, 200, 0), window, nullptr);
    driver->endFrame();
    image = driver->captureScreen();
    expectEverywhere(image, 0, 200, 0);
    image->releaseReference();

    // Null is the window drawn into last; the other keeps its own frame.
    driver->beginFrame(false, false, SColor(0), nullptr, nullptr);
    EXPECT_EQ(driver->currentWindow(), window);
    // Selects the window without starting a frame, so the capture shows what was drawn there
    // earlier.
    EXPECT_TRUE(driver->selectRenderWindow(second));
    image = driver->captureScreen();
    expectEverywhere(image, 200, 0, 0);
    image->releaseReference();
    // Each context has its own state, so after a change of window the driver has to set its render
    // states again.
    EXPECT_TRUE(driver->resetRenderStatesPending());
}

TEST_F(OpenGLDriverTest, RenderTargetsOfOtherDriversAreRefused)
{
    ASSERT_NE(make(), nullptr);
    // The driver's own blank textures are OpenGL ones: a software texture
    // stands for another driver's.
    IImage* image = driver->newImage(ECF_A8R8G8B8, core::size2du(8, 8));
    ASSERT_NE(image, nullptr);
    ITexture* foreign = new CSoftwareTexture(image, "foreign", false);
    image->releaseReference();
    // Being in the driver's texture list does not make a texture its own: it is still refused
    // below. The list keeps it alive after the test lets go.
    driver->addTextureToList(foreign);
    foreign->releaseReference();
    EXPECT_FALSE(driver->setRenderTargetTexture(foreign, true, true, SColor(0)));
    EXPECT_EQ(logger.levelOf("Fatal Error: Tried to set a texture not owned by this driver."), ELL_ERROR);
    // The refusal leaves the current target as it was, here the window itself.
    EXPECT_EQ(driver->currentRenderTarget(), nullptr);
    EXPECT_FALSE(driver->setActiveTexture(0, foreign));

    // A small viewport first, so it is visible that going back to the window restores the full
    // size.
    driver->setViewport(core::recti(0, 0, 10, 10));
    EXPECT_TRUE(driver->setRenderTargetTexture(nullptr, true, true, SColor(255, 1, 2, 3)));
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], static_cast<GLint>(W));
    EXPECT_EQ(vp[3], static_cast<GLint>(H));
    EXPECT_EQ(driver->renderTargetSize(), core::size2du(W, H));
    EXPECT_TRUE(driver->resetRenderStatesPending());
}

TEST_F(OpenGLDriverTest, DriverServicesRefuseConstantsByName)
{
    ASSERT_NE(make(), nullptr);
    // Valid data, so the calls can only be refused because they go by name.
    const f32 data[4] = {1, 2, 3, 4};
    EXPECT_FALSE(driver->setVertexShaderConstant("name", data, 4));
    EXPECT_FALSE(driver->setPixelShaderConstant("name", data, 4));
    EXPECT_EQ(logger.levelOf(
                  "Error: Please call services->setPixelShaderConstant(), not VideoDriver->setPixelShaderConstant()."),
              ELL_INFORMATION);
    // The driver acts as its own services object, so asking that for its driver gives the same
    // object back.
    EXPECT_EQ(driver->videoDriver(), static_cast<IVideoDriver*>(driver));
}

TEST_F(OpenGLDriverTest, DriversComeAndGoOnOneWindow)
{
    // Each round must give up its context completely, or the next driver could not be created on
    // the same window. Drawing a frame makes sure that the context was really in use.
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(make(), nullptr);
        driver->beginFrame(true, true, SColor(255, 9, 9, 9), nullptr, nullptr);
        driver->endFrame();
        driver->releaseReference();
        driver = nullptr;
    }
}

} // namespace
} // namespace ulx::video

// The SDL window system on the offscreen display (a real OpenGL context
// without an X server) and, in a child under xvfb-run, on an X display.

#include "platform/window/CSdlClipboard.h"
#include "platform/window/CSdlWindowSystem.h"

#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// Mesa, EGL and dbus keep allocations past the leak check of this binary.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace ulx::os {
namespace {

// Messages go to whichever window system is installed when they arrive, not to a stored object.
// SetUp therefore installs the SDL system before a test makes a window of this class.
s64 plainProc(WindowHandle w, u32 message, u64 wParam, s64 lParam)
{
    return windowSystem().defaultWindowProc(w, message, wParam, lParam);
}

// Every test gets a window system of its own, installed globally while the test runs. When SetUp
// skips, the test body does not run but TearDown still does, so teardown has to cope with a
// half-finished setup.
class SdlWindowSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* driver = std::getenv("SDL_VIDEODRIVER");
        // With the variable unset SDL would choose a driver by itself, and the result would depend
        // on the desktop of the machine.
        if (!driver)
            GTEST_SKIP() << "SDL_VIDEODRIVER is not set";
        sdl.reset(CSdlWindowSystem::create());
        if (!sdl)
            GTEST_SKIP() << "SDL video does not start with the " << driver << " driver";
        // The call hands back the system that was installed before, which TearDown puts back.
        previous = setWindowSystem(sdl.get());
        sdl->registerWindowClass("sdl test", &plainProc);
    }

    void TearDown() override
    {
        // A null pointer here means that SetUp skipped before it replaced anything. The old system
        // is restored before the member sdl is destroyed, so the global pointer does not outlive
        // the object behind it.
        if (sdl)
            setWindowSystem(previous);
    }

    // Takes a corner and a size and turns them into the two corners of the outer rectangle:
    // make(10, 20, 64, 48, false) would span (10, 20) to (74, 68). The caller destroys the window,
    // after any context made for it.
    WindowHandle make(s32 x, s32 y, s32 w, s32 h, bool openGL)
    {
        SWindowDesc desc;
        desc.style = EWS_POPUP;
        desc.outer = core::recti(x, y, x + w, y + h);
        desc.openGL = openGL;
        desc.glFormat.depthBits = 24;
        desc.glFormat.stencilBits = 8;
        return sdl->createWindow("sdl test", desc);
    }

    std::unique_ptr<CSdlWindowSystem> sdl;
    // Borrowed, not owned; it is kept only to be reinstalled.
    IWindowSystem* previous = nullptr;
};

TEST_F(SdlWindowSystemTest, OpenGLWindowClearsToAColourReadBack)
{
    const WindowHandle w = make(0, 0, 64, 48, true);
    ASSERT_NE(w, nullptr);
    std::unique_ptr<IGLContext> context(sdl->createGLContext(w, SGLPixelFormat{32, 8, 24, 8, true, 0}));
    ASSERT_NE(context, nullptr) << SDL_GetError();
    ASSERT_TRUE(context->makeCurrent());
    EXPECT_NE(context->procAddress("glGenBuffers"), nullptr);
    const SGLPixelFormat got = context->pixelFormat();
    // The request was for 24 depth bits, but a driver may answer with another depth, so 16 is
    // enough. The stencil has to match exactly.
    EXPECT_GE(got.depthBits, 16);
    EXPECT_EQ(got.stencilBits, 8);
    // With interval 0 the later swap does not wait for a display refresh.
    context->setSwapInterval(0);

    glViewport(0, 0, 64, 48);
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    // Four bytes for each of the 64 x 48 pixels make 12288. A row is 256 bytes, a multiple of
    // OpenGL's default pack alignment of 4, so no padding comes between rows.
    std::vector<u8> pixels(64 * 48 * 4);
    glReadPixels(0, 0, 64, 48, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Byte offsets 0, 6144 and 12284: the first pixel, the first pixel of row 24 and the last
    // pixel. All are multiples of four, so i + 0 is the red byte.
    for (size_t i : {size_t(0), pixels.size() / 2, pixels.size() - 4}) {
        // 0.2, 0.4 and 0.6 of 255 are 51, 102 and 153; the tolerance of 1 leaves room for the
        // driver's rounding.
        EXPECT_NEAR(pixels[i + 0], 51, 1);
        EXPECT_NEAR(pixels[i + 1], 102, 1);
        EXPECT_NEAR(pixels[i + 2], 153, 1);
    }
    context->swapBuffers();
    // The context goes before the window it draws to; leaving it to the unique_ptr would end it
    // only after destroyWindow.
    context.reset();
    sdl->destroyWindow(w);
}

TEST_F(SdlWindowSystemTest, PixelFormatRequestsAreHonoured)
{
    const SGLPixelFormat cases[] = {
        {32, 8, 24, 8, true, 4}, // multisampled with stencil
        {16, 0, 16, 0, true, 0},
    };
    for (const SGLPixelFormat& asked : cases) {
        SCOPED_TRACE(int(asked.multisampleSamples));
        SWindowDesc desc;
        desc.style = EWS_POPUP;
        desc.outer = core::recti(0, 0, 32, 32);
        desc.openGL = true;
        // The same format goes to the window here and to createGLContext below. Each case needs a
        // new window, because the pixel format is settled when the window is made.
        desc.glFormat = asked;
        const WindowHandle w = sdl->createWindow("sdl test", desc);
        ASSERT_NE(w, nullptr);
        std::unique_ptr<IGLContext> context(sdl->createGLContext(w, asked));
        ASSERT_NE(context, nullptr) << SDL_GetError();
        ASSERT_TRUE(context->makeCurrent());
        const SGLPixelFormat got = context->pixelFormat();
        // The sample count has to be met exactly, while depth and stencil may come out larger than
        // asked.
        EXPECT_EQ(got.multisampleSamples, asked.multisampleSamples);
        EXPECT_GE(got.depthBits, asked.depthBits);
        EXPECT_GE(got.stencilBits, asked.stencilBits);
        // Starting at -1 makes a query that writes nothing fail in both cases, including the one
        // that expects 0 samples.
        GLint samples = -1;
        glGetIntegerv(GL_SAMPLES, &samples);
        EXPECT_EQ(samples, asked.multisampleSamples);
        context.reset();
        sdl->destroyWindow(w);
    }
}

TEST_F(SdlWindowSystemTest, ContextNeedsAWindowMadeForOpenGL)
{
    const WindowHandle w = make(0, 0, 16, 16, false);
    ASSERT_NE(w, nullptr);
    // Both refusals are a null result: a real window made without the openGL flag, and no window
    // at all.
    EXPECT_EQ(sdl->createGLContext(w, SGLPixelFormat{}), nullptr);
    EXPECT_EQ(sdl->createGLContext(nullptr, SGLPixelFormat{}), nullptr);
    sdl->destroyWindow(w);
}

// A pattern of eight vertical bars, stretched from 8 x 2 pixels.
const u32 barColours[8] = {0xFFFFFFFFu, 0xFFFFFF00u, 0xFF00FFFFu, 0xFF00FF00u,
                           0xFFFF00FFu, 0xFFFF0000u, 0xFF0000FFu, 0xFF000000u};

bool presentBars(IWindowSystem& system, WindowHandle w)
{
    // Two rows of eight pixels. The index modulo 8 gives both rows the same colours, so pixel 3
    // and pixel 11 are both barColours[3].
    std::vector<u32> pattern(16);
    for (int i = 0; i < 16; ++i)
        pattern[i] = barColours[i % 8];
    SBitmapDesc d;
    d.width = 8;
    // The sign selects the order of the rows. As the two rows are equal, the picture is the same
    // either way.
    d.height = -2;
    // Bytes in a row: 8 pixels of 4 bytes.
    d.pitch = 32;
    // The rectangle names the part of the source to show, here all of it. The target is the whole
    // window, so the scale follows from the window's size.
    return system.stretchBitmap(w, d, pattern.data(), core::recti(0, 0, 8, 2));
}

TEST_F(SdlWindowSystemTest, StretchedFrameReachesTheWindowSurface)
{
    // 64 x 16 is eight times the pattern in both directions, so each bar is 8 pixels wide.
    const WindowHandle w = make(0, 0, 64, 16, false);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(presentBars(*sdl, w));
    // SDL owns this surface and frees it with the window, so the test does not free it.
    SDL_Surface* surface = SDL_GetWindowSurface(static_cast<SDL_Window*>(sdl->sdlWindow(w)));
    ASSERT_NE(surface, nullptr);
    for (int bar = 0; bar < 8; ++bar) {
        // Row 8 is the first one that comes from the second source row. The column bar * 8 + 4
        // lies inside the bar, at 28 for bar 3, away from its edges.
        const u8* row = static_cast<const u8*>(surface->pixels) + 8 * surface->pitch;
        u32 raw = 0;
        // The pixel size depends on the surface, so only that many bytes are copied into the
        // zeroed value, and SDL_GetRGB decodes them with the surface's own format.
        std::memcpy(&raw, row + (bar * 8 + 4) * surface->format->BytesPerPixel, surface->format->BytesPerPixel);
        u8 r, g, b;
        SDL_GetRGB(raw, surface->format, &r, &g, &b);
        // Alpha is filled in as 0xFF, since SDL_GetRGB returns none and the expected colours carry
        // it.
        EXPECT_EQ((0xFFu << 24) | (u32(r) << 16) | (u32(g) << 8) | b, barColours[bar]) << "bar " << bar;
    }
    sdl->destroyWindow(w);
}

TEST_F(SdlWindowSystemTest, DisplayModesAreListed)
{
    EXPECT_GT(sdl->displayModeCount(), 0);
    SDisplayMode current;
    ASSERT_TRUE(sdl->currentDisplayMode(current));
    EXPECT_GT(current.width, 0);
    EXPECT_EQ(sdl->systemMetric(ESM_CXSCREEN), current.width);
    // A mode of 12345 x 7 is answered with an error code.
    EXPECT_EQ(sdl->changeDisplayMode(SDisplayMode{12345, 7, 32, 0}), EDCR_BADMODE);
}

TEST_F(SdlWindowSystemTest, ClipboardTextRoundTrips)
{
    // SDL's clipboard needs the video subsystem, which SetUp has started. The two escaped bytes
    // are one UTF-8 character, so the trip covers text beyond ASCII.
    CSdlClipboard clipboard;
    ASSERT_TRUE(clipboard.setText("copied \xc3\xa9"));
    ASSERT_NE(clipboard.text(), nullptr);
    EXPECT_STREQ(clipboard.text(), "copied \xc3\xa9");
}

// ---- on an X display --------------------------------------------------------

std::vector<u8> readFile(const std::string& path)
{
    // A file that cannot be opened yields an empty vector, which the caller's size check then
    // reports.
    std::ifstream in(path, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs inside xvfb-run (started by the test below): a 640 x 480 window at the
// origin shows the bars; ImageMagick's import takes a screenshot of the root
// window, which must show them.
TEST_F(SdlWindowSystemTest, XvfbChildShowsThePattern)
{
    // The variable marks the child process and also carries the path, without extension, for the
    // pictures.
    const char* out = std::getenv("ULX_XVFB_SHOT");
    if (!out)
        GTEST_SKIP() << "runs only as the child of XvfbWindowShowsAPresentedPattern";
    // Under another driver the window would not appear on the X root window that is photographed.
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    const WindowHandle w = make(0, 0, 640, 480, false);
    ASSERT_NE(w, nullptr);
    // Let the server map the window before drawing into it.
    for (int i = 0; i < 50; ++i) {
        SWindowMessage m;
        // Empties the queue in each of the 50 rounds; with 10 ms between them the server gets at
        // least half a second.
        while (sdl->peekMessage(m, true))
            sdl->dispatchMessage(m);
        SDL_Delay(10);
    }
    ASSERT_TRUE(presentBars(*sdl, w));
    const std::string png = std::string(out) + ".png";
    const std::string rgb = std::string(out) + ".rgb";
    // The raw file has no header, just three bytes per pixel row by row, which is what the size
    // check and the indexing below rely on. Because of the && the status is zero only if both
    // tools succeed.
    const std::string shoot = "import -window root -crop 640x480+0+0 +repage png:" + png + " && convert " + png +
                              " -depth 8 rgb:" + rgb;
    ASSERT_EQ(std::system(shoot.c_str()), 0);
    const std::vector<u8> pixels = readFile(rgb);
    ASSERT_EQ(pixels.size(), 640u * 480u * 3u);
    for (int y : {0, 240, 479}) {
        for (int bar = 0; bar < 8; ++bar) {
            // The first and last column of each 80 pixel bar, 80 and 159 for bar 1. Smooth scaling
            // would blend colours there, so this demands hard edges.
            for (int x : {bar * 80, bar * 80 + 79}) {
                const u8* p = &pixels[(static_cast<size_t>(y) * 640 + x) * 3];
                const u32 seen = 0xFF000000u | (u32(p[0]) << 16) | (u32(p[1]) << 8) | p[2];
                EXPECT_EQ(seen, barColours[bar]) << x << "," << y;
            }
        }
    }
    sdl->destroyWindow(w);
}

} // namespace

// Uses no fixture, because this process needs no SDL itself; it starts its own binary again and
// judges the child by exit status and log.
TEST(XvfbWindow, XvfbWindowShowsAPresentedPattern)
{
    if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run is not installed (scripts/setup installs it)";
    if (std::system("command -v import > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's import is not installed (scripts/setup installs it)";
    const std::string self = ::testing::internal::GetArgvs()[0];
    const std::string shot = std::string(ULX_BINARY_DIR) + "/xvfb-pattern";
    std::remove((shot + ".png").c_str());
    // The filter is essential: without it the child would run this test as well and start children
    // of its own. The leading assignments hold for this one command, -a picks a free display
    // number, and the 1024 x 768 screen has room for the whole window.
    const std::string command = "ULX_XVFB_SHOT=" + shot +
                                " SDL_VIDEODRIVER=x11 xvfb-run -a -s '-screen 0 1024x768x24' " + self +
                                " --gtest_filter=SdlWindowSystemTest.XvfbChildShowsThePattern"
                                " --gtest_also_run_disabled_tests > " +
                                shot + ".log 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream log(shot + ".log");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_EQ(status, 0) << text;
    // A skipped test also exits with 0, so the status alone would accept a child that drew
    // nothing. The log must name one passed test.
    EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
}

} // namespace ulx::os

// The same scenes drawn by the Tessel driver, the simple software driver and
// the OpenGL driver on Mesa (llvmpipe, and softpipe under the program's second
// registration), compared by measures rather than equality: coverage differs
// only along edges, interior colours agree within tolerances, and the same
// surface wins every interior pixel. This checks the vertex pipelines
// (transforms, clipping, lighting, culling, depth order); the pixel formulas
// are pinned by the software drivers' table tests and goldens.
//
// A failing measure writes the software frame, the OpenGL frame and their
// difference next to the test binary, and prints the values.

#include "../opengl/GLTestSupport.h"
#include "CrossCheckMetrics.h"
#include "support/PixelTestKit.h"
#include "support/ReplayScene.h"
#include "video/opengl/COpenGLDriver.h"
#include "video/software/CSoftwareDriver.h"
#include "video/software/CTesselVideoDriver.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

namespace ulx::crosscheck {
namespace {

using namespace ulx::video;
using replay::SScene;

constexpr u32 W = 128;
constexpr u32 H = 128;

// A new A8R8G8B8 copy with alpha 255 (Tessel writes alpha 0).
IImage* opaque(IImage* captured)
{
    if (!captured)
        return nullptr;
    auto* image = new CImage(ECF_A8R8G8B8, captured);
    captured->releaseReference();
    u32* p = static_cast<u32*>(image->lock());
    for (u32 i = 0; i < W * H; ++i)
        p[i] |= 0xff000000u;
    return image;
}

IImage* drawSoftware(bool tessel, const SScene& scene)
{
    IVideoDriver* driver = tessel ? makeTesselVideoDriver(core::size2du(W, H), false, nullptr, nullptr)
                                  : makeSoftwareDriver(core::size2du(W, H), false, nullptr, nullptr);
    if (!driver)
        return nullptr;
    replay::replay(driver, scene);
    IImage* frame = opaque(driver->captureScreen());
    driver->releaseReference();
    return frame;
}

class CrossCheck : public ::testing::TestWithParam<SScene>
{
protected:
    void SetUp() override
    {
        if (!std::getenv("SDL_VIDEODRIVER"))
            GTEST_SKIP() << "SDL_VIDEODRIVER is not set";
        window = gltest::makeGLWindow(W, H);
        ASSERT_TRUE(window) << "no window for OpenGL";
        gl = makeOpenGLDriver(gltest::recordFor(window, W, H), nullptr);
        ASSERT_TRUE(gl) << "no OpenGL driver";
        renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        RecordProperty("renderer", renderer);
        // The second registration runs on softpipe: make sure it really does.
        if (const char* wanted = std::getenv("GALLIUM_DRIVER")) {
            ASSERT_NE(renderer.find(wanted), std::string::npos) << renderer;
        }
    }
    void TearDown() override
    {
        if (gl)
            gl->releaseReference();
        if (window)
            os::windowSystem().destroyWindow(window);
    }

    IImage* drawGL(const SScene& scene, const replay::SReplayOptions& options)
    {
        replay::replay(gl, scene, options);
        IImage* frame = opaque(gl->captureScreen());
        gl->endFrame();
        gl->clearTextures();
        return frame;
    }

    // Reports the three images and the values when the check failed.
    void report(bool failed, const std::string& what, IImage* actual, IImage* reference, const std::string& values)
    {
        if (!failed)
            return;
        const std::string stem = GetParam().name + "_" + what + "_" + mesa();
        ADD_FAILURE() << stem << ": " << values << "; see " << pixeltest::dumpMismatch(stem, actual, reference);
    }

    std::string mesa() const { return renderer.find("softpipe") != std::string::npos ? "softpipe" : "llvmpipe"; }

    // Coverage differs only along the outline, by at most its length.
    void checkCoverage(const std::string& what, IImage* actual, IImage* reference, u32 dropBits)
    {
        const SScene& s = GetParam();
        const CoverageResult c = compareCoverage(coverage(actual, s.clear, dropBits), coverage(reference, s.clear, 0));
        std::ostringstream v;
        v << "coverage: " << c.differing << " pixels differ, " << c.awayFromEdge << " away from an edge, edge length "
          << c.edgeLength;
        RecordProperty(what + "_coverage", v.str());
        report(c.awayFromEdge != 0 || c.differing > c.edgeLength, what + "_coverage", actual, reference, v.str());
    }

    // Covered in both and 2 pixels from the outline; with `hardEdges`, also
    // 2 pixels from the reference's hard colour edges (nearest-sampled
    // texel edges, where half a pixel of placement shows in full).
    Mask interior(IImage* actual, IImage* reference, u32 dropBits, bool hardEdges)
    {
        const SScene& s = GetParam();
        Mask both = coverage(reference, s.clear, 0);
        const Mask other = coverage(actual, s.clear, dropBits);
        for (u32 i = 0; i < both.bits.size(); ++i)
            both.bits[i] &= other.bits[i];
        Mask inner = eroded(both, 2);
        if (!hardEdges)
            return inner;
        const Mask edges = dilated(colourEdges(reference, 48), 2);
        for (u32 i = 0; i < inner.bits.size(); ++i)
            inner.bits[i] &= edges.bits[i] ? 0 : 1;
        return inner;
    }

    std::string describe(const ColourResult& r)
    {
        std::ostringstream v;
        v << r.pixels << " interior pixels: mean " << r.mean << ", worst " << r.worst << " at (" << r.worstX << ", "
          << r.worstY << "), " << r.unequal << " unequal, PSNR " << r.psnr << " dB";
        return v.str();
    }

    WindowHandle window = nullptr;
    IVideoDriver* gl = nullptr;
    std::string renderer;
    gltest::RecordingLogger logger;
};

TEST_P(CrossCheck, TesselAgreesWithMesa)
{
    const SScene& s = GetParam();
    IImage* tessel = drawSoftware(true, s);
    ASSERT_TRUE(tessel);
    // Tessel samples textures at texel corners: GL's half-texel centres are
    // moved onto them.
    replay::SReplayOptions options;
    options.texelShift = 0.5f;
    IImage* reference = drawGL(s, options);
    ASSERT_TRUE(reference);
    checkCoverage("tessel", tessel, reference, 0);
    // For colour, GL's pixel centres are moved onto Tessel's samples, which
    // its viewport mapping insets by 0.375 pixel at each edge; the picture
    // is otherwise the same, so any difference is the colour pipeline's.
    options.clipScaleX = (W - 0.75f) / W;
    options.clipScaleY = (H - 0.75f) / H;
    IImage* aligned = drawGL(s, options);
    ASSERT_TRUE(aligned);
    const Mask inner = interior(tessel, aligned, 0, false);
    const ColourResult c = compareColour(tessel, aligned, inner);
    RecordProperty("tessel_colour", describe(c));
    EXPECT_GT(c.pixels, W * H / 20) << "too little interior to compare";
    report(c.mean > 2.0 || c.worst > 8, "tessel_colour", tessel, aligned, describe(c));
    tessel->releaseReference();
    reference->releaseReference();
    aligned->releaseReference();
}

TEST_P(CrossCheck, SimpleDriverAgreesWithMesa)
{
    const SScene& s = GetParam();
    if (!s.simpleDraws)
        GTEST_SKIP() << "the simple driver neither lights, clips nor multi-textures";
    IImage* simple = drawSoftware(false, s);
    ASSERT_TRUE(simple);
    replay::SReplayOptions options;
    options.bilinear = false;
    IImage* reference = drawGL(s, options);
    ASSERT_TRUE(reference);
    checkCoverage("simple", simple, reference, 3);
    // It samples at the pixels' corners: GL's centres are moved onto them.
    options.clipOffsetX = 1.0f / W;
    options.clipOffsetY = -1.0f / H;
    IImage* aligned = drawGL(s, options);
    ASSERT_TRUE(aligned);
    // Its 5-bit channels widened the way a display does; the reference goes
    // through the same 5 bits, and a textured one through the renderers'
    // modulation (t × 31) >> 5 by a white vertex colour.
    const bool textured = !s.textures.empty();
    const auto widen = [](IImage* from, bool modulate) {
        auto* to = new CImage(ECF_A8R8G8B8, core::size2du(W, H));
        for (u32 y = 0; y < H; ++y)
            for (u32 x = 0; x < W; ++x) {
                const u32 c = from->getPixel(x, y).color;
                const auto e = [&](u32 shift) {
                    u32 v = ((c >> shift) & 255) >> 3;
                    if (modulate)
                        v = (v * 31) >> 5;
                    return (v << 3) | (v >> 2);
                };
                to->putPixel(x, y, SColor(255, e(16), e(8), e(0)));
            }
        return to;
    };
    IImage* widened = widen(simple, false);
    IImage* expected = widen(aligned, textured);
    const Mask inner = interior(widened, expected, 3, true);
    const ColourResult c = compareColour(widened, expected, inner);
    RecordProperty("simple_colour", describe(c));
    EXPECT_GT(c.pixels, W * H / 20) << "too little interior to compare";
    if (s.screenParallel && textured)
        report(c.unequal != 0, "simple_exact", widened, expected, describe(c));
    else if (!s.affineBends)
        report(c.psnr < 25.0, "simple_psnr", widened, expected, describe(c));
    for (IImage* i : {widened, expected, simple, reference, aligned})
        i->releaseReference();
}

// In the depth-order scene every interior pixel shows the same surface.
TEST_P(CrossCheck, TheSameSurfaceWinsEverywhere)
{
    const SScene& s = GetParam();
    if (s.name != "depth_order" && s.name != "culled_cube")
        GTEST_SKIP() << "not a depth-order scene";
    std::vector<SColor> palette;
    for (const replay::SDraw& d : s.draws)
        for (const auto& v : d.vertices)
            palette.push_back(v.color);
    IImage* reference = drawGL(s, {});
    ASSERT_TRUE(reference);
    for (bool tessel : {true, false}) {
        IImage* frame = drawSoftware(tessel, s);
        ASSERT_TRUE(frame);
        Mask both = coverage(reference, s.clear, 0);
        const Mask other = coverage(frame, s.clear, tessel ? 0 : 3);
        for (u32 i = 0; i < both.bits.size(); ++i)
            both.bits[i] &= other.bits[i];
        const Mask inner = eroded(both, 2);
        // Within 2 pixels of where the winner changes (the line two quads
        // cross along, one surface's outline over another) either is fine.
        Mask seam(W, H);
        for (u32 y = 0; y < H; ++y)
            for (u32 x = 0; x < W; ++x) {
                const u32 id = nearestOf(reference->getPixel(x, y), palette);
                bool change = false;
                for (s32 dy = -2; dy <= 2; ++dy)
                    for (s32 dx = -2; dx <= 2; ++dx) {
                        const s32 px = static_cast<s32>(x) + dx, py = static_cast<s32>(y) + dy;
                        if (px >= 0 && py >= 0 && px < static_cast<s32>(W) && py < static_cast<s32>(H))
                            change |= palette[nearestOf(reference->getPixel(static_cast<u32>(px),
                                                                            static_cast<u32>(py)),
                                                        palette)] != palette[id];
                    }
                seam.set(x, y, change);
            }
        u32 compared = 0, wrong = 0;
        for (u32 y = 0; y < H; ++y)
            for (u32 x = 0; x < W; ++x) {
                if (!inner.at(static_cast<s32>(x), static_cast<s32>(y)) || seam.at(static_cast<s32>(x), static_cast<s32>(y)))
                    continue;
                ++compared;
                wrong += palette[nearestOf(frame->getPixel(x, y), palette)] !=
                         palette[nearestOf(reference->getPixel(x, y), palette)];
            }
        std::ostringstream v;
        v << wrong << " of " << compared << " interior pixels show another surface";
        EXPECT_GT(compared, W * H / 10);
        report(wrong != 0, tessel ? "tessel_depth" : "simple_depth", frame, reference, v.str());
        frame->releaseReference();
    }
    reference->releaseReference();
}

INSTANTIATE_TEST_SUITE_P(Scenes, CrossCheck, ::testing::ValuesIn(replay::scenes::all()),
                         [](const ::testing::TestParamInfo<SScene>& info) { return info.param.name; });

} // namespace
} // namespace ulx::crosscheck

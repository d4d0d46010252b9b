// The Direct3D 9 driver's 2D drawing, stencil shadows and screen capture on
// the stand-in: clip-space positions and texture coordinates of the draw
// records, the 2D state cases, the shadow passes and the captured pixels.

#include "platform/window/CHeadlessWindowSystem.h"
#include "tests/support/D3D9Standin.h"
#include "tests/support/RecordingLogger.h"
#include "video/CImage.h"
#include "video/IMaterialRenderer.h"
#include "video/d3d9/CD3D9Driver.h"
#include "video/d3d9/CD3D9Texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace ulx::video {
namespace {

using namespace d3d9;
using test::D3D9Standin;

// Counts how often the driver takes its states back.
class CCountingRenderer : public IMaterialRenderer
{
public:
    void revertMaterialStates() override { ++reverts; }
    int reverts = 0;
};

// Each test starts inside an open frame on an 800 x 600 driver with a 4 x 4 texture. Expected
// positions therefore divide by 400 and 300, and texture coordinates by 4.
class D3D9Draw2D : public testing::Test
{
protected:
    void SetUp() override { make(true); }
    void TearDown() override
    {
        // The driver has to go before the count below, or everything it still owns would be
        // counted as left over.
        release();
        EXPECT_EQ(standin.aliveTotal(), 0u);
    }
    // May be called again in the middle of a test to get a driver with other settings. An ASSERT
    // in here leaves only this method, so a test body that calls it still runs on after a failure.
    void make(bool stencil, WindowHandle window = D3D9Standin::window())
    {
        // The old driver ends its frame and is released before a new one is created. On the first
        // call the pointer is null and nothing happens.
        release();
        // A null result passes through the cast unchanged, so the check below still catches a
        // failed creation.
        driver = static_cast<CD3D9Driver*>(makeDirect3D9Driver({800, 600}, window, 32, false, stencil, nullptr, false,
                                                               false, false, false, nullptr));
        ASSERT_NE(driver, nullptr);
        // The frame stays open for the whole test and is ended by release(). This call also logs
        // one Clear, which the stencil fill test includes in its total.
        ASSERT_TRUE(driver->beginFrame(true, true, SColor(0), nullptr, nullptr));
        CImage image(ECF_A8R8G8B8, {4, 4});
        // The fixture keeps a plain pointer and does not release the texture. The pointer belongs
        // to the current driver, so make() fetches a new one each time.
        texture = driver->addTextureFromImage("t", &image);
        ASSERT_NE(texture, nullptr);
    }
    // Can be called when there is no driver. Clearing the pointer keeps TearDown() or a later
    // make() from releasing the same driver twice.
    void release()
    {
        if (driver) {
            driver->endFrame();
            driver->releaseReference();
        }
        driver = nullptr;
    }
    // Gives the device's live list, so a reference to a record should not be used after a further
    // draw or clearDraws(). Each record holds the state at the time of its draw, while state()
    // gives what is set now.
    const std::vector<standin::SDrawRecord>& draws() const { return standin.device()->draws(); }
    const standin::SDeviceState& state() const { return standin.device()->state(); }
    void clearDraws() const { standin.device()->clearDraws(); }
    // Counts whole lines only; a line that merely starts with the given text does not match.
    u32 count(const std::vector<std::string>& calls, const std::string& line) const
    {
        return static_cast<u32>(std::count(calls.begin(), calls.end(), line));
    }
    // Builds a line as the log writes it, with both the state and its value as decimal numbers.
    static std::string renderState(ERenderState s, u32 v)
    {
        return "SetRenderState " + std::to_string(static_cast<u32>(s)) + " " + std::to_string(v);
    }

    // Outlives the driver, because TearDown() releases the driver before the members are
    // destroyed.
    D3D9Standin standin;
    CD3D9Driver* driver = nullptr;
    ITexture* texture = nullptr;
};

TEST_F(D3D9Draw2D, ImagesMapPixelsToClipSpaceWithHalfTexelCentres)
{
    // A 1 x 1 image at the corner: integer halves of 800 x 600.
    driver->drawImage(texture, {0, 0}, core::recti(0, 0, 1, 1), nullptr, SColor(0xffffffff), false, false);
    // The checks that follow index the list, so a wrong count must end the test here.
    ASSERT_EQ(draws().size(), 1u);
    const standin::SDrawRecord& d = draws()[0];
    EXPECT_STREQ(d.call, "DrawIndexedPrimitiveUP");
    // The corners run round the rectangle from the upper left, and the two triangles share the
    // diagonal from corner 0 to corner 2.
    EXPECT_EQ(d.indices, (std::vector<u32>{0, 1, 2, 0, 2, 3}));
    ASSERT_EQ(d.vertices.size(), 4u);
    EXPECT_FLOAT_EQ(d.vertices[0].position[0], -1.0f);
    // The right edge is (1 - 400) / 400 = -0.9975. Y points up in clip space, so the lower edge is
    // (300 - 1) / 300.
    EXPECT_FLOAT_EQ(d.vertices[1].position[0], -0.9975f);
    EXPECT_FLOAT_EQ(d.vertices[0].position[1], 1.0f);
    EXPECT_FLOAT_EQ(d.vertices[2].position[1], 299.0f / 300.0f);
    // Source pixel 0 gives (0 + 0.5) / 4 = 0.125, and the far edge at 1 gives (1 + 0.5) / 4 =
    // 0.375.
    EXPECT_FLOAT_EQ(d.vertices[0].texCoords[0][0], 0.5f / 4);
    EXPECT_FLOAT_EQ(d.vertices[2].texCoords[0][0], 1.5f / 4);
    EXPECT_FLOAT_EQ(d.vertices[2].texCoords[0][1], 1.5f / 4);
    EXPECT_EQ(d.state.transforms[TS_PROJECTION].m[0], 1.0f);
    EXPECT_EQ(d.state.textures[0], static_cast<CD3D9Texture*>(texture)->d3dTexture());
}

TEST_F(D3D9Draw2D, ImagesAreClippedToTheClipAndTheTarget)
{
    const core::recti clip(10, 10, 20, 20);
    const struct
    {
        // Cutting an edge of the destination moves the source by as many pixels. At x = -2 the
        // image covers -2 to 2, of which 0 to 2 stays, so the source starts at column 2. At 18
        // with a clip ending at 20, only source columns 0 to 2 are left.
        const char* name;
        core::position2di at;
        const core::recti* clip;
        bool drawn;
        // The right and lower ends are exclusive: 798 to 800 is two pixels wide.
        s32 x0, x1, y0, y1;   // pixels drawn
        f32 sx, sy, sx1, sy1; // source corners, before the half texel
    } cases[] = {
        {"left of the screen", {-2, 0}, nullptr, true, 0, 2, 0, 4, 2, 0, 4, 4},
        {"above the screen", {5, -3}, nullptr, true, 5, 9, 0, 1, 0, 3, 4, 4},
        {"past the right edge", {798, 0}, nullptr, true, 798, 800, 0, 4, 0, 0, 2, 4},
        {"past the bottom", {0, 597}, nullptr, true, 0, 4, 597, 600, 0, 0, 4, 3},
        {"wholly left", {-4, 0}, nullptr, false, 0, 0, 0, 0, 0, 0, 0, 0},
        {"left of the clip", {8, 12}, &clip, true, 10, 12, 12, 16, 2, 0, 4, 4},
        {"across the clip's corner", {18, 18}, &clip, true, 18, 20, 18, 20, 0, 0, 2, 2},
        {"outside the clip", {30, 12}, &clip, false, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearDraws();
        driver->drawImage(texture, c.at, core::recti(0, 0, 4, 4), c.clip, SColor(0xffffffff), false, false);
        // An image that ends exactly at the border, such as one 4 wide at -4, has no pixel left
        // and must not reach the device at all.
        ASSERT_EQ(draws().size(), c.drawn ? 1u : 0u);
        if (!c.drawn)
            continue;
        const auto& v = draws()[0].vertices;
        // Corner 0 gives the left and upper edges, corner 1 the right edge and corner 2 the lower
        // edge, so three corners fix the whole rectangle.
        EXPECT_FLOAT_EQ(v[0].position[0], (c.x0 - 400) / 400.0f);
        EXPECT_FLOAT_EQ(v[1].position[0], (c.x1 - 400) / 400.0f);
        EXPECT_FLOAT_EQ(v[0].position[1], (300 - c.y0) / 300.0f);
        EXPECT_FLOAT_EQ(v[2].position[1], (300 - c.y1) / 300.0f);
        EXPECT_FLOAT_EQ(v[0].texCoords[0][0], (c.sx + 0.5f) / 4);
        EXPECT_FLOAT_EQ(v[0].texCoords[0][1], (c.sy + 0.5f) / 4);
        EXPECT_FLOAT_EQ(v[2].texCoords[0][0], (c.sx1 + 0.5f) / 4);
        EXPECT_FLOAT_EQ(v[2].texCoords[0][1], (c.sy1 + 0.5f) / 4);
    }
    // Reversed source rectangles, no texture and foreign sizes draw nothing.
    clearDraws();
    // The width is 1 - 3 = -2 here, and the height is -2 in the next call. The list is not cleared
    // in between, so one check covers all three calls.
    driver->drawImage(texture, {0, 0}, core::recti(3, 0, 1, 4), nullptr, SColor(0xffffffff), false, false);
    driver->drawImage(texture, {0, 0}, core::recti(0, 3, 4, 1), nullptr, SColor(0xffffffff), false, false);
    driver->drawImage(nullptr, {0, 0}, core::recti(0, 0, 4, 4), nullptr, SColor(0xffffffff), false, false);
    EXPECT_TRUE(draws().empty());
}

TEST_F(D3D9Draw2D, ScaleToViewportMultipliesImageCorners)
{
    // Half the target's width but its full height, so the factors differ: 800 / 400 = 2 across and
    // 600 / 600 = 1 down.
    driver->setViewport(core::recti(0, 0, 400, 600));
    driver->setScale2DToViewport(true);
    driver->drawImage(texture, {100, 0}, core::recti(0, 0, 4, 4), nullptr, SColor(0xffffffff), false, false);
    ASSERT_EQ(draws().size(), 1u);
    // 100 x (800 / 400) = 200, then (200 - 400) / 400.
    EXPECT_FLOAT_EQ(draws()[0].vertices[0].position[0], -0.5f);
    // The right edge is scaled as well, 104 x 2 = 208, so the image becomes 8 pixels wide and does
    // not just move.
    EXPECT_FLOAT_EQ(draws()[0].vertices[1].position[0], (208 - 400) / 400.0f);
    // With a factor of 1 the lower edge stays at 4.
    EXPECT_FLOAT_EQ(draws()[0].vertices[2].position[1], (300 - 4) / 300.0f);
    // Off, the same image stays at 100.
    driver->setScale2DToViewport(false);
    // The viewport is still 400 wide here, so only the switch can account for the different
    // result. The record is added after the first one, hence index 1.
    driver->drawImage(texture, {100, 0}, core::recti(0, 0, 4, 4), nullptr, SColor(0xffffffff), false, false);
    EXPECT_FLOAT_EQ(draws()[1].vertices[0].position[0], -0.75f);
}

TEST_F(D3D9Draw2D, TheTwoDProjectionSurroundsEveryDrawButPlotPixel)
{
    core::matrix4 projection;
    // Neither value occurs at its place in an identity matrix, and both are exact as floats, so
    // plain equality can tell the two matrices apart.
    projection[0] = 0.5f;
    projection[13] = 0.25f;
    driver->set2DProjection(true, &projection);
    // drawLines2D takes a number of pairs, so these four points make the two lines asked for
    // below.
    const core::position2di lines[4] = {{0, 0}, {10, 10}, {20, 0}, {30, 10}};
    const SColor colours[4] = {SColor(0xffffffff), SColor(0xffffffff), SColor(0xffffffff), SColor(0xffffffff)};
    const struct
    {
        const char* name;
        // The lambdas capture by reference and run only inside this test, while the points,
        // colours and texture are still there.
        std::function<void()> draw;
        bool projected;
    } cases[] = {
        {"drawImage",
         [&] { driver->drawImage(texture, {5, 5}, core::recti(0, 0, 4, 4), nullptr, SColor(0xffffffff), false, false); },
         true},
        {"drawImageScaled",
         [&] {
             driver->drawImageScaled(texture, core::recti(0, 0, 40, 40), core::recti(0, 0, 4, 4), nullptr, colours,
                                     false, true);
         },
         true},
        {"drawRect", [&] { driver->drawRect(SColor(0xff102030), core::recti(1, 1, 9, 9), nullptr); }, true},
        {"drawLine2D", [&] { driver->drawLine2D({1, 1}, {9, 9}, SColor(0xff102030)); }, true},
        {"drawLines2D", [&] { driver->drawLines2D(lines, 2, SColor(0xff102030)); }, true},
        {"plotPixel", [&] { driver->plotPixel({3, 3}, SColor(0xff102030)); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearDraws();
        c.draw();
        ASSERT_EQ(draws().size(), 1u);
        // Reads the matrix from the draw record, because the device has already been set back by
        // the time the call returns.
        EXPECT_EQ(draws()[0].state.transforms[TS_PROJECTION].m[0], c.projected ? 0.5f : 1.0f);
        EXPECT_EQ(draws()[0].state.transforms[TS_PROJECTION].m[13], c.projected ? 0.25f : 0.0f);
        // Back to identity after the draw.
        EXPECT_EQ(state().transforms[TS_PROJECTION].m[0], 1.0f);
        // Checked after each case, so a projection left behind by one kind of draw is reported
        // under that draw's name.
        EXPECT_EQ(state().transforms[TS_PROJECTION].m[13], 0.0f);
    }
}

TEST_F(D3D9Draw2D, ScaledImagesUseTheScissorForTheirClip)
{
    // Four different colours, so that a swapped corner shows up.
    const SColor colours[4] = {SColor(0xff000001), SColor(0xff000002), SColor(0xff000003), SColor(0xff000004)};
    const core::recti clip(5, 6, 70, 80);
    driver->drawImageScaled(texture, core::recti(0, 0, 400, 300), core::recti(1, 1, 3, 3), &clip, colours, false,
                            false);
    ASSERT_EQ(draws().size(), 1u);
    const standin::SDrawRecord& d = draws()[0];
    // The record shows the scissor on during the draw, and state() further down shows it off
    // again. If it stayed on, later draws without a clip would be cut too.
    EXPECT_EQ(d.state.renderStates[RS_SCISSORTESTENABLE], 1u);
    EXPECT_EQ(d.state.scissor.left, 5);
    EXPECT_EQ(d.state.scissor.top, 6);
    EXPECT_EQ(d.state.scissor.right, 70);
    EXPECT_EQ(d.state.scissor.bottom, 80);
    EXPECT_EQ(state().renderStates[RS_SCISSORTESTENABLE], 0u);
    // No half texel; destination by 2 / W without integer halving.
    EXPECT_FLOAT_EQ(d.vertices[0].texCoords[0][0], 0.25f);
    EXPECT_FLOAT_EQ(d.vertices[2].texCoords[0][1], 0.75f);
    EXPECT_FLOAT_EQ(d.vertices[0].position[0], -1.0f);
    // 400 x 2 / 800 - 1 = 0, the middle of the target. The clip ends at 70, yet the corner stays
    // at 400: the vertices are not cut, only the pixels.
    EXPECT_FLOAT_EQ(d.vertices[2].position[0], 0.0f);
    EXPECT_FLOAT_EQ(d.vertices[2].position[1], 0.0f);
    // Upper-left, upper-right, lower-right, lower-left take colours 0, 3, 2, 1.
    EXPECT_EQ(d.vertices[0].colour, 0xff000001u);
    EXPECT_EQ(d.vertices[1].colour, 0xff000004u);
    EXPECT_EQ(d.vertices[2].colour, 0xff000003u);
    EXPECT_EQ(d.vertices[3].colour, 0xff000002u);
    // Point sampling for filter off, no scissor without a clip.
    EXPECT_EQ(d.state.samplerStates[0][SAMP_MINFILTER], static_cast<u32>(TEXF_POINT));
    driver->drawImageScaled(texture, core::recti(0, 0, 4, 4), core::recti(0, 0, 4, 4), nullptr, nullptr, false, true);
    EXPECT_EQ(draws()[1].state.renderStates[RS_SCISSORTESTENABLE], 0u);
    EXPECT_EQ(draws()[1].state.samplerStates[0][SAMP_MINFILTER], static_cast<u32>(TEXF_LINEAR));
    // Without a colour array the corners are opaque white, which leaves the texture's colours
    // unchanged when modulated.
    EXPECT_EQ(draws()[1].vertices[1].colour, 0xffffffffu);
}

TEST_F(D3D9Draw2D, RectanglesBlendOnlyWithATranslucentCorner)
{
    // 0xfe is the highest alpha that is not opaque, so this tests the very edge of the decision.
    const SColor opaque(0xff204060), translucent(0xfe204060);
    driver->drawRect(core::recti(10, 20, 30, 40), opaque, opaque, opaque, opaque, nullptr);
    driver->drawRect(core::recti(10, 20, 30, 40), opaque, opaque, translucent, opaque, nullptr);
    ASSERT_EQ(draws().size(), 2u);
    EXPECT_EQ(draws()[0].state.renderStates[RS_ALPHABLENDENABLE], 0u);
    EXPECT_EQ(draws()[1].state.renderStates[RS_ALPHABLENDENABLE], 1u);
    // With no texture bound, alpha can come only from the vertex colour.
    EXPECT_EQ(draws()[1].state.stageStates[0][TSS_ALPHAOP], static_cast<u32>(TOP_SELECTARG1));
    EXPECT_EQ(draws()[1].state.stageStates[0][TSS_ALPHAARG1], static_cast<u32>(TA_DIFFUSE));
    // Corners in vertex order upper-left, upper-right, lower-right, lower-left.
    const auto& v = draws()[1].vertices;
    // The third colour argument belongs to the lower left corner, which is vertex 3 and not vertex
    // 2.
    EXPECT_EQ(v[3].colour, translucent.color);
    EXPECT_FLOAT_EQ(v[0].position[0], (10 - 400) / 400.0f);
    EXPECT_FLOAT_EQ(v[2].position[1], (300 - 40) / 300.0f);
    EXPECT_EQ(draws()[1].state.textures[0], nullptr);

    // A rectangle clipped away is still drawn, empty; reversed ones without a
    // clip are not.
    clearDraws();
    // Shares no pixel with the rectangle at 10 to 20, so the clipped result has no width and its
    // left and right corners meet.
    const core::recti clip(50, 50, 60, 60);
    driver->drawRect(core::recti(10, 10, 20, 20), opaque, opaque, opaque, opaque, &clip);
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_FLOAT_EQ(draws()[0].vertices[0].position[0], draws()[0].vertices[1].position[0]);
    driver->drawRect(core::recti(20, 10, 10, 20), opaque, opaque, opaque, opaque, nullptr);
    driver->drawRect(core::recti(10, 20, 20, 10), opaque, opaque, opaque, opaque, nullptr);
    // The list was not cleared after the clipped rectangle, so a count of 1 means that neither
    // reversed rectangle was added.
    EXPECT_EQ(draws().size(), 1u);
}

TEST_F(D3D9Draw2D, LinesAndPixels)
{
    const core::position2di points[6] = {{0, 0}, {800, 600}, {10, 0}, {10, 10}, {-5, 3}, {7, 7}};
    // The count is in lines and not in points: 3 lines use all 6 points.
    driver->drawLines2D(points, 3, SColor(0xff00ff00));
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_STREQ(draws()[0].call, "DrawPrimitiveUP");
    EXPECT_EQ(draws()[0].type, PT_LINELIST);
    EXPECT_EQ(draws()[0].primitiveCount, 3u);
    ASSERT_EQ(draws()[0].vertices.size(), 6u);
    // The point (800, 600) lies at the far corner: (800 - 400) / 400 = 1 and (300 - 600) / 300 =
    // -1.
    EXPECT_FLOAT_EQ(draws()[0].vertices[1].position[0], 1.0f);
    EXPECT_FLOAT_EQ(draws()[0].vertices[1].position[1], -1.0f);
    // Lines are not clipped here: -5 becomes -1.0125, outside the clip range of -1 to 1, and is
    // passed on as it is.
    EXPECT_FLOAT_EQ(draws()[0].vertices[4].position[0], (-5 - 400) / 400.0f);
    // All three lines go out in a single device call.
    EXPECT_EQ(standin.log().count("DrawPrimitiveUP"), 1u);

    clearDraws();
    driver->drawLine2D({1, 2}, {3, 4}, SColor(0x80ffffff));
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(draws()[0].primitiveCount, 1u);
    // Alpha 0x80 is below 0xff, and that alone switches blending on for a line.
    EXPECT_EQ(draws()[0].state.renderStates[RS_ALPHABLENDENABLE], 1u);

    // Pixels: at W and H still sent; negative positions compare as huge.
    const struct
    {
        core::position2di at;
        // Read as an unsigned 32-bit number, -1 is 4294967295, which is above 800 and 600, so one
        // upper bound also rejects negative positions.
        bool drawn;
    } pixels[] = {{{800, 0}, true}, {{0, 600}, true}, {{801, 0}, false}, {{0, 601}, false},
                  {{-1, 0}, false}, {{0, -1}, false}, {{5, 5}, true}};
    for (const auto& p : pixels) {
        SCOPED_TRACE(testing::Message() << p.at.X << ", " << p.at.Y);
        clearDraws();
        driver->plotPixel(p.at, SColor(0xffffffff));
        ASSERT_EQ(draws().size(), p.drawn ? 1u : 0u);
        if (p.drawn) {
            EXPECT_EQ(draws()[0].type, PT_POINTLIST);
            EXPECT_FLOAT_EQ(draws()[0].vertices[0].position[0], (p.at.X - 400) / 400.0f);
        }
    }
    // No pairs, no points: nothing.
    clearDraws();
    // An empty count with valid points and a null array with a valid count are tried apart, so
    // that each check is tested on its own.
    driver->drawLines2D(points, 0, SColor(0xffffffff));
    driver->drawLines2D(nullptr, 3, SColor(0xffffffff));
    EXPECT_TRUE(draws().empty());
}

TEST_F(D3D9Draw2D, StageZeroAndBlendingByCase)
{
    // Written to every stage state before each case. Where a row expects it back, apply2DStates()
    // must have left that state alone.
    const u32 keep = 0xDEAD;
    const struct
    {
        const char* name;
        // The inputs in argument order: vertex alpha wanted, texture in use, texture has an alpha
        // channel. The channel counts only together with a texture, as the last row shows.
        bool alpha, texture, channel;
        // Colour is set up alike in all rows; alpha varies. Both sources are multiplied, a single
        // one is selected, and with neither the alpha stage is disabled. Blending is expected when
        // vertex alpha is wanted or the texture has a channel.
        u32 colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2, blend;
    } cases[] = {
        {"texture with channel, alpha", true, true, true, TOP_MODULATE, TA_TEXTURE, TA_DIFFUSE, TOP_MODULATE,
         TA_TEXTURE, TA_DIFFUSE, 1},
        {"texture with channel", false, true, true, TOP_MODULATE, TA_TEXTURE, TA_DIFFUSE, TOP_SELECTARG1, TA_TEXTURE,
         keep, 1},
        {"texture without channel, alpha", true, true, false, TOP_MODULATE, TA_TEXTURE, TA_DIFFUSE, TOP_SELECTARG2,
         keep, TA_DIFFUSE, 1},
        {"no texture, alpha", true, false, true, TOP_MODULATE, TA_TEXTURE, TA_DIFFUSE, TOP_SELECTARG1, TA_DIFFUSE,
         keep, 1},
        {"texture, no alpha", false, true, false, TOP_MODULATE, TA_TEXTURE, TA_DIFFUSE, TOP_DISABLE, keep, keep, 0},
        {"nothing", false, false, true, TOP_MODULATE, TA_TEXTURE, TA_DIFFUSE, TOP_DISABLE, keep, keep, 0},
    };
    // The device is written to directly, behind the driver's back, to plant the old values.
    IDirect3DDevice9* device = driver->d3dDevice();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Whatever an earlier set-up left.
        for (ETextureStageState s : {TSS_COLOROP, TSS_COLORARG1, TSS_COLORARG2, TSS_ALPHAOP, TSS_ALPHAARG1,
                                     TSS_ALPHAARG2})
            device->SetTextureStageState(0, s, keep);
        // Neither 0 nor 1, so a case that does not write the state fails whichever result it
        // expects.
        device->SetRenderState(RS_ALPHABLENDENABLE, 7);
        driver->apply2DStates(c.alpha, c.texture, c.channel, true);
        const auto& s = state().stageStates[0];
        EXPECT_EQ(s[TSS_COLOROP], c.colorOp);
        EXPECT_EQ(s[TSS_COLORARG1], c.colorArg1);
        EXPECT_EQ(s[TSS_COLORARG2], c.colorArg2);
        EXPECT_EQ(s[TSS_ALPHAOP], c.alphaOp);
        EXPECT_EQ(s[TSS_ALPHAARG1], c.alphaArg1);
        EXPECT_EQ(s[TSS_ALPHAARG2], c.alphaArg2);
        EXPECT_EQ(state().renderStates[RS_ALPHABLENDENABLE], c.blend);
        // The blend factors have no effect while blending is off, so they are checked only when it
        // is on.
        if (c.blend) {
            EXPECT_EQ(state().renderStates[RS_SRCBLEND], static_cast<u32>(BLEND_SRCALPHA));
            EXPECT_EQ(state().renderStates[RS_DESTBLEND], static_cast<u32>(BLEND_INVSRCALPHA));
        }
        // The mode is the same after every case. From the second one on, the states must therefore
        // be written again even though the driver is already in this mode.
        EXPECT_EQ(driver->currentRenderMode(), 1);
    }
}

TEST_F(D3D9Draw2D, EnteringTwoDFromThreeDRevertsTheRendererOnce)
{
    auto* counting = new CCountingRenderer;
    const s32 id = driver->registerMaterialRenderer(counting, "counting");
    // Gives up the test's own reference. The counter is still read below, so this relies on the
    // registered renderer being kept alive by the driver.
    counting->releaseReference();
    SMaterial m;
    m.Type = static_cast<EMaterialType>(id);
    // Depth testing on in 3D makes the later check for ZB_FALSE a real change.
    m.ZBuffer = EZB_LESS_EQUAL;
    driver->setCurrentMaterial(m);
    // Drawing in 3D puts the material into effect, so the first 2D draw has a renderer to revert.
    driver->drawLine3D({0, 0, 0}, {1, 1, 1}, SColor(0xffffffff));
    EXPECT_EQ(counting->reverts, 0);

    driver->drawRect(SColor(0xff000000), core::recti(0, 0, 5, 5), nullptr);
    EXPECT_EQ(counting->reverts, 1);
    EXPECT_EQ(state().renderStates[RS_ZENABLE], static_cast<u32>(ZB_FALSE));
    EXPECT_EQ(state().renderStates[RS_LIGHTING], 0u);
    EXPECT_EQ(state().renderStates[RS_CULLMODE], static_cast<u32>(CULL_CCW));
    EXPECT_EQ(state().transforms[TS_VIEW].m[12], 0.0f);

    // Further 2D draws change nothing but what they draw with.
    const size_t mark = standin.log().mark();
    // Opaque black as before: a translucent colour would switch blending on and count as a change.
    driver->drawRect(SColor(0xff000000), core::recti(0, 0, 5, 5), nullptr);
    driver->drawLine2D({0, 0}, {5, 5}, SColor(0xff000000));
    EXPECT_EQ(counting->reverts, 1);
    EXPECT_EQ(standin.log().changesText(mark), std::vector<std::string>());

    // A new transform while in 2D is undone at the next 2D draw.
    core::matrix4 view;
    view[12] = 3.0f;
    driver->setMatrix(ETS_VIEW, view);
    driver->drawLine2D({0, 0}, {5, 5}, SColor(0xff000000));
    // The draw uses an identity view although 3 was just set. The check at the next 3D draw shows
    // that the driver stored the value and did not drop it.
    EXPECT_EQ(draws().back().state.transforms[TS_VIEW].m[12], 0.0f);

    // Back in 3D the kept transforms return, and the next 2D reverts again.
    driver->drawLine3D({0, 0, 0}, {1, 1, 1}, SColor(0xffffffff));
    EXPECT_EQ(draws().back().state.transforms[TS_VIEW].m[12], 3.0f);
    driver->drawLine2D({0, 0}, {5, 5}, SColor(0xff000000));
    // The count goes up once for each move from 3D to 2D, however many 2D draws follow.
    EXPECT_EQ(counting->reverts, 2);
}

// ---- stencil shadows -------------------------------------------------------

TEST_F(D3D9Draw2D, ShadowVolumesDrawTwoSaturatingPassesWithOppositeCulling)
{
    // Six vertices make two triangles, the primitive count expected below.
    const core::vector3df triangle[6] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {0, 0, 2}, {1, 0, 2}, {0, 1, 2}};
    auto* counting = new CCountingRenderer;
    const s32 id = driver->registerMaterialRenderer(counting, "counting");
    counting->releaseReference();
    SMaterial m;
    m.Type = static_cast<EMaterialType>(id);
    driver->setCurrentMaterial(m);
    // Leaves the driver in 3D with the counting renderer active, so the first shadow volume has
    // something to revert.
    driver->drawLine3D({0, 0, 0}, {1, 1, 1}, SColor(0xffffffff));
    clearDraws();

    const size_t mark = standin.log().mark();
    driver->drawShadowVolume(triangle, 6, true);
    // The same volume again: the common states must be set only by the first call, which is why
    // the counts below are 1 and not 2.
    driver->drawShadowVolume(triangle, 6, true);
    EXPECT_EQ(counting->reverts, 1);
    const std::vector<std::string> calls = standin.log().callsText(mark);
    EXPECT_EQ(count(calls, renderState(RS_STENCILFUNC, CMP_ALWAYS)), 1u);
    EXPECT_EQ(count(calls, renderState(RS_STENCILREF, 0)), 1u);
    EXPECT_EQ(count(calls, renderState(RS_STENCILPASS, STENCILOP_KEEP)), 1u);
    EXPECT_EQ(count(calls, "SetFVF " + std::to_string(FVF_XYZ)), 1u);
    // Two volumes with two passes each.
    ASSERT_EQ(draws().size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const standin::SDeviceState& s = draws()[i].state;
        EXPECT_EQ(draws()[i].primitiveCount, 2u);
        // Positions alone are sent: three floats of 4 bytes.
        EXPECT_EQ(draws()[i].stride, 12u);
        // Even records are the first pass of a volume and odd ones the second. One counts up and
        // the other down where the depth test fails, so a volume whose two sides both fail adds 1
        // and takes it away again.
        EXPECT_EQ(s.renderStates[RS_CULLMODE], static_cast<u32>(i % 2 ? CULL_CCW : CULL_CW));
        EXPECT_EQ(s.renderStates[RS_STENCILZFAIL], static_cast<u32>(i % 2 ? STENCILOP_DECRSAT : STENCILOP_INCRSAT));
        EXPECT_EQ(s.renderStates[RS_STENCILPASS], static_cast<u32>(STENCILOP_KEEP));
        EXPECT_EQ(s.renderStates[RS_STENCILENABLE], 1u);
        // A volume may only change the stencil. It writes no depth, and the factors zero and one
        // keep the target's colour: source x 0 + target x 1.
        EXPECT_EQ(s.renderStates[RS_ZWRITEENABLE], 0u);
        EXPECT_EQ(s.renderStates[RS_SRCBLEND], static_cast<u32>(BLEND_ZERO));
        EXPECT_EQ(s.renderStates[RS_DESTBLEND], static_cast<u32>(BLEND_ONE));
        EXPECT_EQ(s.renderStates[RS_SHADEMODE], static_cast<u32>(SHADE_FLAT));
        EXPECT_EQ(s.stageStates[0][TSS_COLOROP], static_cast<u32>(TOP_DISABLE));
    }
    // The driver reports mode 4 after the depth fail method and mode 5 after the depth pass
    // method, so changing methods is a change of mode.
    EXPECT_EQ(driver->currentRenderMode(), 4);

    // Depth pass: its own stencil states once, the passes counting STENCILPASS.
    clearDraws();
    driver->drawShadowVolume(triangle, 3, false);
    ASSERT_EQ(draws().size(), 2u);
    EXPECT_EQ(draws()[0].state.renderStates[RS_STENCILREF], 1u);
    EXPECT_EQ(draws()[0].state.renderStates[RS_STENCILZFAIL], static_cast<u32>(STENCILOP_KEEP));
    // The culling order is the reverse of the depth fail method. Counting up still comes first: a
    // saturating decrement at 0 stays at 0, so counting down first would leave 1 where up and down
    // should cancel.
    EXPECT_EQ(draws()[0].state.renderStates[RS_CULLMODE], static_cast<u32>(CULL_CCW));
    EXPECT_EQ(draws()[0].state.renderStates[RS_STENCILPASS], static_cast<u32>(STENCILOP_INCRSAT));
    EXPECT_EQ(draws()[1].state.renderStates[RS_CULLMODE], static_cast<u32>(CULL_CW));
    EXPECT_EQ(draws()[1].state.renderStates[RS_STENCILPASS], static_cast<u32>(STENCILOP_DECRSAT));
    EXPECT_EQ(driver->currentRenderMode(), 5);
    // Going from one shadow method to the other does not revert the 3D renderer again.
    EXPECT_EQ(counting->reverts, 1);

    // Too few vertices or none: nothing.
    clearDraws();
    // Two vertices do not make a triangle.
    driver->drawShadowVolume(triangle, 2, false);
    driver->drawShadowVolume(nullptr, 6, false);
    EXPECT_TRUE(draws().empty());
}

TEST_F(D3D9Draw2D, TheFillShadesWhereTheStencilCountedAndClearsWhenAsked)
{
    const core::vector3df triangle[3] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
    // Leaves the shadow states set, so the checks below show that the fill replaces them.
    driver->drawShadowVolume(triangle, 3, true);
    clearDraws();
    const size_t mark = standin.log().mark();
    const SColor c1(0x80000001), c2(0x80000002), c3(0x80000003), c4(0x80000004);
    driver->fillStencilShadow(true, c1, c2, c3, c4);
    ASSERT_EQ(draws().size(), 1u);
    const standin::SDrawRecord& d = draws()[0];
    const standin::SDeviceState& s = d.state;
    EXPECT_EQ(s.renderStates[RS_STENCILREF], 1u);
    // Direct3D compares the reference with the stored value, so 1 <= stencil passes for counts of
    // 1 and more and fails for 0.
    EXPECT_EQ(s.renderStates[RS_STENCILFUNC], static_cast<u32>(CMP_LESSEQUAL));
    EXPECT_EQ(s.renderStates[RS_STENCILPASS], static_cast<u32>(STENCILOP_KEEP));
    EXPECT_EQ(s.renderStates[RS_STENCILZFAIL], static_cast<u32>(STENCILOP_KEEP));
    EXPECT_EQ(s.renderStates[RS_STENCILENABLE], 1u);
    // The fill covers the whole target and must not be hidden by the scene's depth.
    EXPECT_EQ(s.renderStates[RS_ZENABLE], static_cast<u32>(ZB_FALSE));
    EXPECT_EQ(s.renderStates[RS_FOGENABLE], 0u);
    EXPECT_EQ(s.renderStates[RS_CULLMODE], static_cast<u32>(CULL_CCW));
    EXPECT_EQ(s.renderStates[RS_ALPHABLENDENABLE], 1u);
    EXPECT_EQ(s.stageStates[0][TSS_COLOROP], static_cast<u32>(TOP_MODULATE));
    EXPECT_EQ(s.stageStates[0][TSS_ALPHAOP], static_cast<u32>(TOP_SELECTARG1));
    EXPECT_EQ(s.stageStates[0][TSS_ALPHAARG1], static_cast<u32>(TA_DIFFUSE));
    EXPECT_EQ(s.transforms[TS_PROJECTION].m[0], 1.0f);
    // The corners here run upper right, lower right, upper left, lower left. With these indices
    // both triangles are clockwise, so neither is removed by the CULL_CCW set above.
    EXPECT_EQ(d.indices, (std::vector<u32>{0, 1, 2, 1, 3, 2}));
    const f32 corners[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    const SColor colours[4] = {c1, c2, c3, c4};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(d.vertices[i].position[0], corners[i][0]);
        EXPECT_EQ(d.vertices[i].position[1], corners[i][1]);
        EXPECT_EQ(d.vertices[i].colour, colours[i].color);
    }
    // The stencil alone is cleared, after the draw.
    const std::vector<std::string> calls = standin.log().callsText(mark);
    // rfind with position 0 tests only the start of the line, whatever arguments follow the name.
    const auto draw = std::find_if(calls.begin(), calls.end(),
                                   [](const std::string& c) { return c.rfind("DrawIndexedPrimitiveUP", 0) == 0; });
    const auto clear = std::find_if(calls.begin(), calls.end(),
                                    [](const std::string& c) { return c.rfind("Clear", 0) == 0; });
    ASSERT_NE(clear, calls.end());
    // If no draw was logged, draw is the end of the list and this check fails as well.
    EXPECT_GT(clear, draw);
    // The ten characters are the call, the rectangle count 0, a one-digit flag and a space. The
    // space rules out further digits, so no target or depth flag can be mixed in.
    EXPECT_EQ(clear->substr(0, 10), "Clear 0 " + std::to_string(CLEAR_STENCIL) + " ");
    EXPECT_EQ(driver->currentRenderMode(), 3);

    // An opaque fill right after switches blending off, and keeps the stencil.
    clearDraws();
    const size_t second = standin.log().mark();
    const SColor o(0xff000000);
    driver->fillStencilShadow(false, o, o, o, o);
    ASSERT_EQ(draws().size(), 1u);
    // The mode is unchanged since the first fill, yet blending has to follow the new colours.
    EXPECT_EQ(draws()[0].state.renderStates[RS_ALPHABLENDENABLE], 0u);
    EXPECT_EQ(draws()[0].state.stageStates[0][TSS_ALPHAOP], static_cast<u32>(TOP_DISABLE));
    EXPECT_EQ(standin.log().count("Clear"), 2u) << "one at beginFrame, one for the first fill";
    // Staying in the same mode, the second fill does not set the stencil function again.
    EXPECT_EQ(count(standin.log().callsText(second), renderState(RS_STENCILFUNC, CMP_LESSEQUAL)), 0u);
}

TEST_F(D3D9Draw2D, NoStencilBufferNoShadows)
{
    // Replaces the driver from SetUp() with one that has no stencil buffer.
    make(false);
    const core::vector3df triangle[3] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
    const size_t mark = standin.log().mark();
    driver->drawShadowVolume(triangle, 3, true);
    driver->fillStencilShadow(true, SColor(0), SColor(0), SColor(0), SColor(0));
    EXPECT_TRUE(draws().empty());
    // Stricter than finding no draws: both calls must return before they set even one state.
    EXPECT_EQ(standin.log().callsText(mark), std::vector<std::string>());
}

// ---- screen capture --------------------------------------------------------

class D3D9Capture : public D3D9Draw2D
{
protected:
    // Static, because a window class takes a plain function. It looks up the installed window
    // system on each message, so that system must stay installed while windows exist.
    static s64 proc(WindowHandle w, u32 message, u64 wParam, s64 lParam)
    {
        return os::windowSystem().defaultWindowProc(w, message, wParam, lParam);
    }
    void SetUp() override
    {
        // Installed before any window or driver is made. The previous system is kept so that
        // TearDown() can put it back.
        before = os::setWindowSystem(&windows);
        windows.registerWindowClass("capture", &proc);
        // A desktop of 1024 x 768 whose pixel (x, y) is x + 1000 y, alpha 0x12.
        standin.config().frontBufferWidth = 1024;
        // Larger than the 800 x 600 window, which leaves room to place it away from the corner.
        standin.config().frontBuffer.resize(1024 * 768);
        for (u32 y = 0; y < 768; ++y)
            for (u32 x = 0; x < 1024; ++x)
                standin.config().frontBuffer[y * 1024 + x] = 0x12000000u | (x + 1000 * y);
        // Also creates the driver, since the base SetUp() is not called here.
        place(10, 20);
    }
    void TearDown() override
    {
        // The order matters: first the driver that uses the window, then the window, and last the
        // window system whose messages reach proc().
        release();
        if (window)
            windows.destroyWindow(window);
        os::setWindowSystem(before);
        EXPECT_EQ(standin.aliveTotal(), 0u);
    }
    // Moves the test to a new window at the given desktop position, with a new driver for it. The
    // old driver is released before its window is destroyed.
    void place(s32 x, s32 y)
    {
        release();
        if (window)
            windows.destroyWindow(window);
        os::SWindowDesc desc;
        desc.outer = core::recti(x, y, x + 800, y + 600);
        window = windows.createWindow("capture", desc);
        ASSERT_NE(window, nullptr);
        make(true, window);
    }
    // The driver may hold surfaces of its own, so tests compare this with an earlier count and not
    // with zero.
    u32 surfaces() const { return standin.alive(standin::KIND_SURFACE); }

    os::CHeadlessWindowSystem windows;
    os::IWindowSystem* before = nullptr;
    WindowHandle window = nullptr;
};

TEST_F(D3D9Capture, AnXRGBDesktopGivesOpaquePixelsFromTheClientArea)
{
    const u32 alive = surfaces();
    IImage* image = driver->captureScreen();
    ASSERT_NE(image, nullptr);
    // Checked while the image is still held: the pixels must have been copied out and the working
    // surface released.
    EXPECT_EQ(surfaces(), alive);
    EXPECT_EQ(image->colorFormat(), ECF_A8R8G8B8);
    EXPECT_EQ(image->size(), core::size2du(800, 600));
    const u32* pixels = static_cast<const u32*>(image->lock());
    // The window's first pixel is desktop pixel (10, 20), 10 + 20000 = 20010. Its alpha of 0x12
    // has been replaced by 0xFF.
    EXPECT_EQ(pixels[0], 0xFF000000u | (10 + 1000 * 20));
    // The last pixel is desktop (10 + 799, 20 + 599) = (809, 619), which confirms the row length
    // as well as the offset.
    EXPECT_EQ(pixels[599 * 800 + 799], 0xFF000000u | (809 + 1000 * 619));
    image->unlock();
    image->releaseReference();
    // The working surface has the size of the desktop and not of the window; the window's part is
    // cut out afterwards.
    EXPECT_EQ(standin.log().count("CreateOffscreenPlainSurface"), 1u);
    EXPECT_NE(std::find(standin.log().callsText().begin(), standin.log().callsText().end(),
                        "CreateOffscreenPlainSurface 1024 768 " + std::to_string(FMT_A8R8G8B8) + " "
                            + std::to_string(POOL_SCRATCH)),
              standin.log().callsText().end());
}

TEST_F(D3D9Capture, AlphaIsKeptWhenTheFirstPixelIsOpaqueOrTheDesktopHasAlpha)
{
    const struct
    {
        const char* name;
        EFormat desktop;
        // The alpha planted in the first captured pixel, and expected back unchanged.
        u32 firstAlpha;
    } cases[] = {{"opaque first pixel", FMT_X8R8G8B8, 0xFF}, {"desktop with alpha", FMT_A8R8G8B8, 0x12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Changed before place(), so that the new driver is created with this desktop format.
        standin.config().adapters[0].mode.format = c.desktop;
        // This index is desktop pixel (10, 20), the upper left of the window. No other pixel is
        // changed.
        standin.config().frontBuffer[20 * 1024 + 10] = (c.firstAlpha << 24) | 7;
        place(10, 20);
        IImage* image = driver->captureScreen();
        ASSERT_NE(image, nullptr);
        const u32* pixels = static_cast<const u32*>(image->lock());
        EXPECT_EQ(pixels[0], (c.firstAlpha << 24) | 7);
        // The neighbour still has 0x12. Had the alpha been forced opaque, as in the test above, it
        // would be 0xFF.
        EXPECT_EQ(pixels[1], 0x12000000u | (11 + 1000 * 20));
        image->unlock();
        image->releaseReference();
    }
}

TEST_F(D3D9Capture, EveryFailureGivesNullAndReleasesTheSurface)
{
    const u32 alive = surfaces();
    // Windows partly off the desktop: the lock is refused.
    for (const core::position2di at : {core::position2di(-10, 20), core::position2di(300, 0), core::position2di(0, 200)}) {
        SCOPED_TRACE(testing::Message() << at.X << ", " << at.Y);
        // A window at -10 starts left of the desktop, one at 300 ends at 1100 of 1024, and one at
        // 200 down ends at 800 of 768.
        place(at.X, at.Y);
        // Counted again, because place() has made a new driver.
        const u32 now = surfaces();
        EXPECT_EQ(driver->captureScreen(), nullptr);
        EXPECT_EQ(surfaces(), now);
    }
    place(10, 20);
    for (const char* method : {"CreateOffscreenPlainSurface", "GetFrontBufferData", "LockRect"}) {
        SCOPED_TRACE(method);
        // The three methods are steps of one capture. Failing them one at a time shows that the
        // surface is released even when the failure comes after its creation.
        standin.config().failures[method] = RES_INVALIDCALL;
        EXPECT_EQ(driver->captureScreen(), nullptr);
        EXPECT_EQ(surfaces(), alive);
        // Removed again, so that the next round gets as far as its own method.
        standin.config().failures.erase(method);
    }
    // A window the window system does not know.
    make(true, D3D9Standin::window());
    const u32 now = surfaces();
    // The driver now has a handle that did not come from this window system, so its place on the
    // desktop cannot be found. The fixture's own window still exists and is destroyed in
    // TearDown().
    EXPECT_EQ(driver->captureScreen(), nullptr);
    EXPECT_EQ(surfaces(), now);
}

} // namespace
} // namespace ulx::video

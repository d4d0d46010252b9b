// The Direct3D 8 driver's 2D drawing on the stand-in's Direct3D 8 face: the
// 2D drawing is shared with the Direct3D 9 driver, so these cases show where
// this driver differs: the full set-up on a transformation change, the clip
// mapping by integer halves, scaled images clipped by their texture
// coordinates, and no 2D projection.

#include "tests/video/d3d8/D3D8DrawFixture.h"
#include "video/CImage.h"
#include "video/d3d8/CD3D8Texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace ulx::video {
namespace {

using namespace d3d9;
namespace standin = d3d9::standin;
using test::CCountingRenderer;

// Each test starts on an 800 x 600 screen, where x maps to (x - 400) / 400 and y to (300 - y) /
// 300. The texture is 4 texels wide and high, so one texel is 0.25 in texture coordinates.
class D3D8Draw2D : public test::D3D8DrawFixture
{
protected:
    void SetUp() override { make({800, 600}); }
    // A driver on a screen of that size, with a 4 x 4 texture.
    void make(const core::size2du& screen)
    {
        // The base fixture makes the driver first, as the texture is created through it. A second
        // call therefore has to fetch a new texture pointer too.
        D3D8DrawFixture::make(screen, true);
        CImage image(ECF_A8R8G8B8, {4, 4});
        texture = driver->addTextureFromImage("t", &image);
        ASSERT_NE(texture, nullptr);
    }

    ITexture* texture = nullptr;
};

// Spoils the states that the 2D set-up is expected to own, draws one rectangle and then checks
// each of them on the device.
TEST_F(D3D8Draw2D, EnteringTwoDRunsTheWholeSetUpWithoutTheDefaultMaterial)
{
    core::matrix4 view;
    view[12] = 3.0f;
    driver->setMatrix(ETS_VIEW, view);
    CCountingRenderer* counting = enter3DWithCountingRenderer();
    core::matrix4 uv;
    uv[8] = 0.5f;
    driver->setMatrix(ETS_TEXTURE_0, uv);
    // These go straight to the device, so the driver is not told of them; the set-up has to write
    // its values without relying on what it last sent.
    for (u32 s = 0; s < 4; ++s) {
        driver->d3dDevice()->SetTextureStageState(s, d3d8::TSS_ADDRESSU, TADDRESS_CLAMP);
        driver->d3dDevice()->SetTextureStageState(s, d3d8::TSS_ADDRESSV, TADDRESS_MIRROR);
    }
    driver->d3dDevice()->SetTextureStageState(0, d3d8::TSS_TEXCOORDINDEX, 1);
    driver->d3dDevice()->SetRenderState(RS_STENCILENABLE, 1);
    driver->d3dDevice()->SetRenderState(RS_LIGHTING, 1);
    driver->d3dDevice()->SetRenderState(RS_CULLMODE, CULL_NONE);
    driver->d3dDevice()->SetRenderState(RS_FILLMODE, FILL_WIREFRAME);
    driver->d3dDevice()->SetRenderState(RS_FOGENABLE, 1);

    // Marked after the spoiling calls, so that the log checks below see the rectangle's calls
    // alone.
    const size_t mark = standin.log().mark();
    driver->drawRect(SColor(0xff000000), core::recti(0, 0, 5, 5), nullptr);
    EXPECT_EQ(counting->reverts, 1);
    const standin::SDeviceState& s = state();
    const core::matrix4 identity;
    // The view and texture matrices were given offsets above, so an identity here shows that the
    // set-up replaced them.
    for (u32 t : {u32(TS_VIEW), u32(TS_WORLD), u32(TS_PROJECTION), u32(TS_TEXTURE0)})
        for (u32 i = 0; i < 16; ++i)
            EXPECT_EQ(s.transforms[t].m[i], identity[i]) << t << " " << i;
    EXPECT_EQ(s.renderStates[RS_ZENABLE], static_cast<u32>(ZB_FALSE));
    EXPECT_EQ(s.renderStates[RS_FILLMODE], static_cast<u32>(FILL_SOLID));
    EXPECT_EQ(s.renderStates[RS_LIGHTING], 0u);
    EXPECT_EQ(s.renderStates[RS_FOGENABLE], 0u);
    EXPECT_EQ(s.renderStates[RS_STENCILENABLE], 0u);
    EXPECT_EQ(s.renderStates[RS_CULLMODE], static_cast<u32>(CULL_CCW));
    for (u32 st = 0; st < 4; ++st) {
        SCOPED_TRACE(st);
        EXPECT_EQ(s.samplerStates[st][SAMP_ADDRESSU], static_cast<u32>(TADDRESS_WRAP));
        EXPECT_EQ(s.samplerStates[st][SAMP_ADDRESSV], static_cast<u32>(TADDRESS_WRAP));
        // Stage 0 is left out because the draw itself uses it; the stages above must be off or
        // they would blend into the 2D colours.
        if (st > 0) {
            EXPECT_EQ(s.stageStates[st][TSS_COLOROP], static_cast<u32>(TOP_DISABLE));
            EXPECT_EQ(s.stageStates[st][TSS_ALPHAOP], static_cast<u32>(TOP_DISABLE));
        }
    }
    EXPECT_EQ(s.stageStates[0][TSS_TEXTURETRANSFORMFLAGS], static_cast<u32>(TTFF_DISABLE));
    EXPECT_EQ(s.stageStates[0][TSS_TEXCOORDINDEX], 0u);
    // Unlike Direct3D 9, no default material's common states: no material,
    // shading or depth writes are set.
    EXPECT_EQ(starting(mark, "SetMaterial"), 0u);
    // The space after the number keeps the prefix from matching a state whose number merely begins
    // with the same digits.
    EXPECT_EQ(starting(mark, "SetRenderState " + std::to_string(RS_SHADEMODE) + " "), 0u);
    EXPECT_EQ(starting(mark, "SetRenderState " + std::to_string(RS_ZWRITEENABLE) + " "), 0u);
    EXPECT_EQ(driver->currentRenderMode(), 1);
}

// Two events are told apart here: leaving 3D, which reverts the 3D renderer and runs the set-up,
// and a matrix change while in 2D, which runs the set-up alone.
TEST_F(D3D8Draw2D, TheSetUpRunsAgainOnlyAfterAViewWorldOrProjectionChange)
{
    CCountingRenderer* counting = enter3DWithCountingRenderer();
    // The first line leaves 3D and runs the set-up, so the cases below start in 2D with no matrix
    // change pending.
    driver->drawLine2D({0, 0}, {5, 5}, SColor(0xff000000));
    ASSERT_EQ(counting->reverts, 1);
    const std::string zOff = renderState(RS_ZENABLE, ZB_FALSE);
    const std::string solid = renderState(RS_FILLMODE, FILL_SOLID);
    const struct
    {
        const char* name;
        s32 changed; // -1: none
        bool setUp;
    } cases[] = {
        {"nothing changed", -1, false},
        {"texture matrix", ETS_TEXTURE_0, false},
        {"view", ETS_VIEW, true},
        {"world", ETS_WORLD, true},
        {"projection", ETS_PROJECTION, true},
    };
    // The cases share one driver, and their order matters: each draw uses up the change made
    // before it, and the matrices set here stay with the driver until the 3D line at the end.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A state the set-up owns, spoilt behind the driver's back.
        driver->d3dDevice()->SetRenderState(RS_FILLMODE, FILL_WIREFRAME);
        core::matrix4 m;
        m[12] = 2.0f;
        if (c.changed >= 0)
            driver->setMatrix(static_cast<ETransformationState>(c.changed), m);
        // Taken after the spoiling and the matrix change, so only the line's own calls are
        // counted.
        const size_t mark = standin.log().mark();
        driver->drawLine2D({0, 0}, {5, 5}, SColor(0xff000000));
        EXPECT_EQ(count(mark, zOff), c.setUp ? 1u : 0u);
        EXPECT_EQ(count(mark, solid), c.setUp ? 1u : 0u);
        // When the set-up is skipped the spoilt wireframe mode reaches the draw, which proves that
        // nothing wrote the fill mode again.
        EXPECT_EQ(draws().back().state.renderStates[RS_FILLMODE],
                  static_cast<u32>(c.setUp ? FILL_SOLID : FILL_WIREFRAME));
        // The driver may hold an offset of 2 in these matrices by now, but a 2D draw must still
        // see the identity.
        EXPECT_EQ(draws().back().state.transforms[TS_VIEW].m[12], 0.0f);
        EXPECT_EQ(draws().back().state.transforms[TS_WORLD].m[12], 0.0f);
        EXPECT_EQ(draws().back().state.transforms[TS_PROJECTION].m[12], 0.0f);
        // Only leaving 3D reverts the renderer.
        EXPECT_EQ(counting->reverts, 1);
    }
    // Back in 3D the kept transforms return, and the next 2D reverts again.
    driver->drawLine3D({0, 0, 0}, {1, 1, 1}, SColor(0xffffffff));
    // The 2 comes from the view case above: 2D replaced the device's matrix, not the one the
    // driver keeps.
    EXPECT_EQ(draws().back().state.transforms[TS_VIEW].m[12], 2.0f);
    driver->drawLine2D({0, 0}, {5, 5}, SColor(0xff000000));
    EXPECT_EQ(counting->reverts, 2);
}

TEST_F(D3D8Draw2D, ImagesRectanglesAndLinesMapByIntegerHalves)
{
    // On an odd target the two mappings part: X(x) = (x - 400) / 400 and
    // Y(y) = (301 - y) / 300 here, where Direct3D 9's (x - 400) * 2 / 801 and
    // (300 - y) * 2 / 601 put the corner at -0.99875, 0.99834.
    make({801, 601});
    const auto halvesX = [](s32 x) { return (x - 400) / 400.0f; };
    // The 301 is 601 - 300, the rows left after the integer half. Row 0 therefore maps to 301 /
    // 300 = 1.0033, a little above the top, and row 601 to exactly -1.
    const auto halvesY = [](s32 y) { return (301 - y) / 300.0f; };
    const auto scaledX = [](s32 x) { return (x - 400) * (2.0f / 801.0f); };
    const auto scaledY = [](s32 y) { return (300 - y) * (2.0f / 601.0f); };
    const SColor colours[4] = {SColor(0xffffffff), SColor(0xffffffff), SColor(0xffffffff), SColor(0xffffffff)};
    const struct
    {
        const char* name;
        std::function<void()> draw;
        // The first vertex and the one across from it.
        f32 x0, y0, x1, y1;
        // Index of the second vertex to compare: 2 is the opposite corner of a quad, 1 the end of
        // a line, and 0 compares a point with itself.
        size_t across;
    } cases[] = {
        {"drawImage",
         [&] { driver->drawImage(texture, {0, 0}, core::recti(0, 0, 4, 4), nullptr, SColor(0xffffffff), false, false); },
         halvesX(0), halvesY(0), halvesX(4), halvesY(4), 2},
        {"drawRect", [&] { driver->drawRect(SColor(0xff102030), core::recti(10, 20, 801, 601), nullptr); },
         halvesX(10), halvesY(20), halvesX(801), halvesY(601), 2},
        {"drawLine2D", [&] { driver->drawLine2D({0, 0}, {801, 601}, SColor(0xff102030)); }, halvesX(0), halvesY(0),
         halvesX(801), halvesY(601), 1},
        // Scaled images and pixels keep the other mapping.
        {"drawImageScaled",
         [&] {
             // Here x maps to x * 2 / 801 - 1, so 0 falls exactly on -1 and 400 on about -0.00125.
             // Integer halves would put 400 at 0.
             driver->drawImageScaled(texture, core::recti(0, 0, 400, 300), core::recti(0, 0, 4, 4), nullptr, colours,
                                     false, false);
         },
         -1.0f, 1.0f, 400 * (2.0f / 801) - 1, 1 - 300 * (2.0f / 601), 2},
        {"plotPixel", [&] { driver->plotPixel({5, 7}, SColor(0xff102030)); }, scaledX(5), scaledY(7), scaledX(5),
         scaledY(7), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearDraws();
        c.draw();
        ASSERT_EQ(draws().size(), 1u);
        const auto& v = draws()[0].vertices;
        // Stops the case before the reads below could run past the end of a shorter vertex list.
        ASSERT_GT(v.size(), c.across);
        EXPECT_FLOAT_EQ(v[0].position[0], c.x0);
        EXPECT_FLOAT_EQ(v[0].position[1], c.y0);
        EXPECT_FLOAT_EQ(v[c.across].position[0], c.x1);
        EXPECT_FLOAT_EQ(v[c.across].position[1], c.y1);
    }
    // The left and bottom edges come out exact, so the odd pixel's excess lies at the right and
    // top: halvesX(801) is 401 / 400 = 1.0025.
    EXPECT_FLOAT_EQ(halvesX(0), -1.0f);
    EXPECT_FLOAT_EQ(halvesY(601), -1.0f);
}

// The clip must shrink the quad and its texture coordinates together. For a clip from x = 100 on a
// destination 400 wide, the left coordinate moves by 100 / 400 of the source's width, to 0.25.
TEST_F(D3D8Draw2D, ScaledImagesAreClippedByTheirTextureCoordinates)
{
    const SColor colours[4] = {SColor(0xff000001), SColor(0xff000002), SColor(0xff000003), SColor(0xff000004)};
    // The first clip ends at y = 330, below the destination's 300, so it cuts three sides and
    // leaves v at 1 on the fourth. The last one starts at x = 400, where the destination ends;
    // sharing just an edge leaves no area to draw.
    const core::recti inside(100, 30, 300, 330), corner(-50, -50, 200, 150), whole(-10, -10, 900, 700),
        apart(500, 400, 600, 500), touching(400, 0, 500, 300);
    // The last three have their sides swapped on purpose. Putting them in order before drawing
    // would lose the mirroring.
    const core::recti screenQuarter(0, 0, 400, 300), leftward(400, 0, 0, 300), upward(0, 300, 400, 0),
        reversed(400, 300, 0, 0);
    const struct
    {
        const char* name;
        const core::recti& destination;
        core::recti source;
        const core::recti* clip;
        bool drawn;
        s32 x0, y0, x1, y1; // the first corner drawn and the one across from it
        // Traced for the mirrored clip inside: x starts at 400 and is cut to 300, so u0 = 100 /
        // 400 = 0.25; y ends at 30 instead of 0, so v1 = (300 - 30) / 300 = 0.9. For the clip over
        // the corner, half of the source's 0.25 to 0.75 remains, which ends at 0.5.
        f32 u0, v0, u1, v1;
    } cases[] = {
        {"no clip", screenQuarter, core::recti(0, 0, 4, 4), nullptr, true, 0, 0, 400, 300, 0, 0, 1, 1},
        {"clip inside", screenQuarter, core::recti(0, 0, 4, 4), &inside, true, 100, 30, 300, 300, 0.25f, 0.1f, 0.75f,
         1},
        {"clip over the corner", screenQuarter, core::recti(1, 1, 3, 3), &corner, true, 0, 0, 200, 150, 0.25f, 0.25f,
         0.5f, 0.5f},
        {"clip around", screenQuarter, core::recti(1, 1, 3, 3), &whole, true, 0, 0, 400, 300, 0.25f, 0.25f, 0.75f,
         0.75f},
        {"clip apart", screenQuarter, core::recti(0, 0, 4, 4), &apart, false, 0, 0, 0, 0, 0, 0, 0, 0},
        {"clip touching the edge", screenQuarter, core::recti(0, 0, 4, 4), &touching, false, 0, 0, 0, 0, 0, 0, 0, 0},
        // A destination given right to left or bottom to top draws the image
        // mirrored; the clip cuts it as a scissor would, each corner keeping
        // its own texture coordinates.
        {"mirrored both ways, clip around", reversed, core::recti(0, 0, 4, 4), &whole, true, 400, 300, 0, 0, 0, 0, 1,
         1},
        {"mirrored both ways, clip inside", reversed, core::recti(0, 0, 4, 4), &inside, true, 300, 300, 100, 30, 0.25f,
         0, 0.75f, 0.9f},
        {"mirrored left and right, clip inside", leftward, core::recti(0, 0, 4, 4), &inside, true, 300, 30, 100, 300,
         0.25f, 0.1f, 0.75f, 1},
        {"mirrored top and bottom, clip inside", upward, core::recti(0, 0, 4, 4), &inside, true, 100, 300, 300, 30,
         0.25f, 0, 0.75f, 0.9f},
        {"mirrored, clip apart", reversed, core::recti(0, 0, 4, 4), &apart, false, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearDraws();
        const size_t mark = standin.log().mark();
        driver->drawImageScaled(texture, c.destination, c.source, c.clip, colours, false, false);
        // There is no scissor at all.
        EXPECT_EQ(starting(mark, "SetRenderState " + std::to_string(RS_SCISSORTESTENABLE) + " "), 0u);
        // A clip that leaves nothing must send no draw at all, not an empty quad.
        ASSERT_EQ(draws().size(), c.drawn ? 1u : 0u);
        if (!c.drawn)
            continue;
        const auto& v = draws()[0].vertices;
        ASSERT_EQ(v.size(), 4u);
        EXPECT_FLOAT_EQ(v[0].position[0], c.x0 / 400.0f - 1);
        EXPECT_FLOAT_EQ(v[0].position[1], 1 - c.y0 / 300.0f);
        EXPECT_FLOAT_EQ(v[2].position[0], c.x1 / 400.0f - 1);
        EXPECT_FLOAT_EQ(v[2].position[1], 1 - c.y1 / 300.0f);
        EXPECT_FLOAT_EQ(v[0].texCoords[0][0], c.u0);
        EXPECT_FLOAT_EQ(v[0].texCoords[0][1], c.v0);
        EXPECT_FLOAT_EQ(v[2].texCoords[0][0], c.u1);
        EXPECT_FLOAT_EQ(v[2].texCoords[0][1], c.v1);
        // Vertices 1 and 3 are the corners between: 1 shares its u with the opposite corner and 3
        // its v, which fixes the order around the quad.
        EXPECT_FLOAT_EQ(v[1].texCoords[0][0], c.u1);
        EXPECT_FLOAT_EQ(v[3].texCoords[0][1], c.v1);
        // Vertex 1 takes the fourth colour, so the colours are not in the order of the vertices.
        EXPECT_EQ(v[1].colour, 0xff000004u);
        EXPECT_EQ(draws()[0].state.textures[0], static_cast<CD3D8Texture*>(texture)->d3dTexture());
    }
}

// A 2D projection is offered that scales x by 0.5 and shifts y by 0.25; the draws must all still
// use the identity.
TEST_F(D3D8Draw2D, NoTwoDProjectionAndLinesOneByOne)
{
    core::matrix4 projection;
    projection[0] = 0.5f;
    projection[13] = 0.25f;
    driver->set2DProjection(true, &projection);
    // Two lines as pairs of end points, so drawLines2D gets a count of 2 for the four positions.
    const core::position2di lines[4] = {{0, 0}, {10, 10}, {20, 0}, {30, 10}};
    const SColor colours[4] = {SColor(0xffffffff), SColor(0xffffffff), SColor(0xffffffff), SColor(0xffffffff)};
    const struct
    {
        const char* name;
        std::function<void()> draw;
        // Direct3D 9 draws the lines as one list.
        u32 draws;
    } cases[] = {
        {"drawImage",
         [&] { driver->drawImage(texture, {5, 5}, core::recti(0, 0, 4, 4), nullptr, SColor(0xffffffff), false, false); },
         1},
        {"drawImageScaled",
         [&] {
             driver->drawImageScaled(texture, core::recti(0, 0, 40, 40), core::recti(0, 0, 4, 4), nullptr, colours,
                                     false, true);
         },
         1},
        {"drawRect", [&] { driver->drawRect(SColor(0xff102030), core::recti(1, 1, 9, 9), nullptr); }, 1},
        {"drawLine2D", [&] { driver->drawLine2D({1, 1}, {9, 9}, SColor(0xff102030)); }, 1},
        {"drawLines2D", [&] { driver->drawLines2D(lines, 2, SColor(0xff102030)); }, 2},
        {"plotPixel", [&] { driver->plotPixel({3, 3}, SColor(0xff102030)); }, 1},
    };
    const std::string projectionSet = "SetTransform " + std::to_string(TS_PROJECTION) + " ";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Leave 2D, so that its set-up sets the identity once.
        driver->drawLine3D({0, 0, 0}, {1, 1, 1}, SColor(0xffffffff));
        clearDraws();
        // The 3D line sets its own projection, so the mark comes after it.
        const size_t mark = standin.log().mark();
        c.draw();
        ASSERT_EQ(draws().size(), c.draws);
        for (const standin::SDrawRecord& d : draws()) {
            EXPECT_EQ(d.state.transforms[TS_PROJECTION].m[0], 1.0f);
            EXPECT_EQ(d.state.transforms[TS_PROJECTION].m[13], 0.0f);
        }
        // One set-up serves the whole call: drawLines2D makes two draws but sets the projection
        // once.
        EXPECT_EQ(starting(mark, projectionSet), 1u);
    }
}

// Scaling 2D to the viewport, like the 2D projection, belongs to the
// Direct3D 9 driver alone: here an image at x = 100 stays at 100 whatever
// the viewport (Direct3D 9 puts it at 200 on half the screen's width).
TEST_F(D3D8Draw2D, TheScaleToViewportFlagIsIgnored)
{
    // The viewport is half the screen's width, yet positions are still mapped by the screen's 800:
    // x = 100 gives (100 - 400) / 400 = -0.75.
    driver->setViewport(core::recti(0, 0, 400, 600));
    // The pass with the flag off gives the positions that the pass with it on must repeat.
    for (const bool scale : {false, true}) {
        SCOPED_TRACE(scale);
        driver->setScale2DToViewport(scale);
        clearDraws();
        driver->drawImage(texture, {100, 0}, core::recti(0, 0, 4, 4), nullptr, SColor(0xffffffff), false, false);
        ASSERT_EQ(draws().size(), 1u);
        EXPECT_FLOAT_EQ(draws()[0].vertices[0].position[0], -0.75f);
        EXPECT_FLOAT_EQ(draws()[0].vertices[1].position[0], (104 - 400) / 400.0f);
        EXPECT_FLOAT_EQ(draws()[0].vertices[2].position[1], (300 - 4) / 300.0f);
    }
}

// The limits are inclusive: x = 800 is sent and lands on the right edge at 1.0, while 801 is
// dropped. As an unsigned number -1 is 4294967295, far beyond either limit, so one comparison
// rejects both sides.
TEST_F(D3D8Draw2D, PixelsFiltersAndTheVertexFormat)
{
    // Pixels: at W and H still sent; negative positions compare as huge.
    const struct
    {
        core::position2di at;
        bool drawn;
    } pixels[] = {{{800, 0}, true}, {{0, 600}, true}, {{801, 0}, false}, {{0, 601}, false},
                  {{-1, 0}, false}, {{0, -1}, false}, {{5, 5}, true}};
    for (const auto& p : pixels) {
        SCOPED_TRACE(testing::Message() << p.at.X << ", " << p.at.Y);
        clearDraws();
        driver->plotPixel(p.at, SColor(0x80ffffff));
        ASSERT_EQ(draws().size(), p.drawn ? 1u : 0u);
        if (!p.drawn)
            continue;
        const standin::SDrawRecord& d = draws()[0];
        EXPECT_STREQ(d.call, "DrawPrimitiveUP");
        EXPECT_EQ(d.type, PT_POINTLIST);
        EXPECT_EQ(d.vertices[0].colour, 0x80ffffffu);
        EXPECT_FLOAT_EQ(d.vertices[0].position[0], (p.at.X - 400) / 400.0f);
        EXPECT_FLOAT_EQ(d.vertices[0].position[1], (300 - p.at.Y) / 300.0f);
        // The colour's alpha of 0x80 is what calls for blending.
        EXPECT_EQ(d.state.renderStates[RS_ALPHABLENDENABLE], 1u);
        // A pixel takes its colour from the vertex, so a texture left bound would tint it.
        EXPECT_EQ(d.state.textures[0], nullptr);
    }

    // Filters are stage-0 texture-stage states; every draw sets the format.
    for (const bool linear : {true, false}) {
        SCOPED_TRACE(linear);
        // The mark is set anew in each pass, so a count of 1 means that this very draw sent the
        // state, even where the value is the same as in the pass before, as with the mip filter.
        const size_t mark = standin.log().mark();
        clearDraws();
        driver->drawImage(texture, {0, 0}, core::recti(0, 0, 4, 4), nullptr, SColor(0xffffffff), true, linear);
        ASSERT_EQ(draws().size(), 1u);
        const u32 filter = linear ? TEXF_LINEAR : TEXF_POINT;
        EXPECT_EQ(count(mark, "SetTextureStageState 0 " + std::to_string(d3d8::TSS_MINFILTER) + " "
                                  + std::to_string(filter)),
                  1u);
        EXPECT_EQ(count(mark, "SetTextureStageState 0 " + std::to_string(d3d8::TSS_MAGFILTER) + " "
                                  + std::to_string(filter)),
                  1u);
        EXPECT_EQ(count(mark, "SetTextureStageState 0 " + std::to_string(d3d8::TSS_MIPFILTER) + " "
                                  + std::to_string(TEXF_NONE)),
                  1u);
        EXPECT_EQ(draws()[0].state.samplerStates[0][SAMP_MINFILTER], filter);
        // In Direct3D 8 a fixed-function vertex format is chosen through SetVertexShader, which
        // takes the format code in place of a shader handle.
        EXPECT_EQ(count(mark, "SetVertexShader " + std::to_string(FVF_STANDARD)), 1u);
        // Selecting the first argument passes one alpha through unchanged instead of multiplying
        // two.
        EXPECT_EQ(draws()[0].state.stageStates[0][TSS_ALPHAOP], static_cast<u32>(TOP_SELECTARG1));
    }
}

} // namespace
} // namespace ulx::video

// The Direct3D 8 driver's stencil shadows on the stand-in's Direct3D 8 face:
// the volume passes (depth fail and depth pass), the shading fill, and the
// render-mode switch between 3D, the shadow modes and 2D.

#include "tests/video/d3d8/D3D8DrawFixture.h"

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

class D3D8Shadow : public test::D3D8DrawFixture
{
protected:
    // Tests start with a stencil buffer; the one about its absence calls make again with false.
    void SetUp() override { make(true); }
    void make(bool stencil) { D3D8DrawFixture::make({800, 600}, stencil); }

    // Two parallel triangles, at z = 1 and z = 2. Passing 6 vertices uses both, 3 just the first,
    // and 2 is less than a triangle.
    const core::vector3df triangles[6] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {0, 0, 2}, {1, 0, 2}, {0, 1, 2}};
};

TEST_F(D3D8Shadow, VolumesDrawTwoSaturatingPassesWithOppositeCulling)
{
    core::matrix4 world;
    // Element 12 is the x translation. Finding 4 again in the recorded transform shows that
    // volumes are drawn with the world matrix.
    world[12] = 4.0f;
    driver->setMatrix(ETS_WORLD, world);
    // Starting in 3D with a counting renderer makes the switch to the shadow modes visible as one
    // revert.
    CCountingRenderer* counting = enter3DWithCountingRenderer();
    clearDraws();
    // In each case one stencil operation does the counting while the other must stay at keep;
    // which is which depends on the depth method.
    const struct
    {
        const char* name;
        bool zFail;
        s32 mode;
        ERenderState counted, kept;
        u32 reference;
    } cases[] = {
        {"depth fail", true, 4, RS_STENCILZFAIL, RS_STENCILPASS, 0},
        {"depth pass", false, 5, RS_STENCILPASS, RS_STENCILZFAIL, 1},
    };
    // This mark spans both cases, while the one in the loop is renewed for each, so calls can be
    // counted per kind of volume and overall.
    const size_t start = standin.log().mark();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearDraws();
        const size_t mark = standin.log().mark();
        driver->drawShadowVolume(triangles, 6, c.zFail);
        // The second volume repeats the first in the same mode, so that states set again without
        // need would show up as a count of 2.
        driver->drawShadowVolume(triangles, 6, c.zFail);
        // The stencil states once for both volumes.
        EXPECT_EQ(count(mark, renderState(RS_STENCILFUNC, CMP_ALWAYS)), 1u);
        EXPECT_EQ(count(mark, renderState(RS_STENCILREF, c.reference)), 1u);
        EXPECT_EQ(count(mark, renderState(c.kept, STENCILOP_KEEP)), 1u);
        // Two volumes with two passes each give four draws; even indices are first passes and odd
        // ones second passes.
        ASSERT_EQ(draws().size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const standin::SDrawRecord& d = draws()[i];
            const standin::SDeviceState& s = d.state;
            EXPECT_STREQ(d.call, "DrawPrimitiveUP");
            EXPECT_EQ(d.type, PT_TRIANGLELIST);
            // Six vertices make two triangles, and a stride of 12 is three floats: a bare
            // position.
            EXPECT_EQ(d.primitiveCount, 2u);
            EXPECT_EQ(d.stride, 12u);
            EXPECT_EQ(s.fvf, static_cast<u32>(FVF_XYZ));
            // Depth fail counts back faces up first, depth pass front faces.
            const bool first = i % 2 == 0;
            // For depth fail the first pass compares true == true and culls CW, the second false
            // == true and culls CCW. For depth pass the same test gives CCW first and then CW.
            EXPECT_EQ(s.renderStates[RS_CULLMODE],
                      static_cast<u32>(first == c.zFail ? CULL_CW : CULL_CCW));
            EXPECT_EQ(s.renderStates[c.counted], static_cast<u32>(first ? STENCILOP_INCRSAT : STENCILOP_DECRSAT));
            EXPECT_EQ(s.renderStates[c.kept], static_cast<u32>(STENCILOP_KEEP));
            EXPECT_EQ(s.renderStates[RS_STENCILFAIL], static_cast<u32>(STENCILOP_KEEP));
            EXPECT_EQ(s.renderStates[RS_STENCILMASK], 0xFFFFFFFFu);
            EXPECT_EQ(s.renderStates[RS_STENCILWRITEMASK], 0xFFFFFFFFu);
            EXPECT_EQ(s.renderStates[RS_STENCILENABLE], 1u);
            // Volumes must not write depth, or later passes would be tested against the volume
            // instead of the scene.
            EXPECT_EQ(s.renderStates[RS_ZWRITEENABLE], 0u);
            EXPECT_EQ(s.renderStates[RS_ALPHABLENDENABLE], 1u);
            // Source times zero plus destination times one leaves the colour buffer as it was, so
            // a volume changes nothing but the stencil.
            EXPECT_EQ(s.renderStates[RS_SRCBLEND], static_cast<u32>(BLEND_ZERO));
            EXPECT_EQ(s.renderStates[RS_DESTBLEND], static_cast<u32>(BLEND_ONE));
            EXPECT_EQ(s.renderStates[RS_SHADEMODE], static_cast<u32>(SHADE_FLAT));
            EXPECT_EQ(s.transforms[TS_WORLD].m[12], 4.0f);
            for (u32 st = 0; st < 4; ++st) {
                EXPECT_EQ(s.stageStates[st][TSS_COLOROP], static_cast<u32>(TOP_DISABLE));
                EXPECT_EQ(s.textures[st], nullptr);
            }
        }
        EXPECT_EQ(driver->currentRenderMode(), c.mode);
    }
    // The positions-only format went through SetVertexShader, once: the
    // second kind of volume only changes the stencil states.
    EXPECT_EQ(count(start, "SetVertexShader " + std::to_string(FVF_XYZ)), 1u);
    // Still one revert after both cases: it belongs to leaving 3D, and going from one shadow mode
    // to the other adds none.
    EXPECT_EQ(counting->reverts, 1);

    // A transformation change while in the shadow modes is sent again.
    world[12] = 6.0f;
    // The driver is already in a shadow mode here, so the new matrices cannot rely on a mode
    // switch to reach the device.
    driver->setMatrix(ETS_WORLD, world);
    core::matrix4 view;
    view[13] = 2.0f;
    driver->setMatrix(ETS_VIEW, view);
    clearDraws();
    driver->drawShadowVolume(triangles, 3, false);
    // One triangle still takes two draws, one for each pass.
    ASSERT_EQ(draws().size(), 2u);
    EXPECT_EQ(draws()[0].state.transforms[TS_WORLD].m[12], 6.0f);
    EXPECT_EQ(draws()[0].state.transforms[TS_VIEW].m[13], 2.0f);
    // Sending the matrices again must not count as leaving 3D a second time.
    EXPECT_EQ(counting->reverts, 1);

    // Too few vertices or none: nothing.
    clearDraws();
    // Two vertices make no triangle, and the null pointer comes with a valid count, so each
    // condition is tested by itself.
    driver->drawShadowVolume(triangles, 2, false);
    driver->drawShadowVolume(nullptr, 6, false);
    EXPECT_TRUE(draws().empty());
}

TEST_F(D3D8Shadow, TheFillShadesWhereTheStencilCountedAndClearsWhenAsked)
{
    // A volume goes first so that the fill is entered from a shadow mode; the mark comes after it
    // and covers the fill alone.
    driver->drawShadowVolume(triangles, 3, true);
    clearDraws();
    const size_t mark = standin.log().mark();
    // Four different colours let each corner be told apart, and the alpha of 0x80 calls for
    // blending.
    const SColor c1(0x80000001), c2(0x80000002), c3(0x80000003), c4(0x80000004);
    driver->fillStencilShadow(true, c1, c2, c3, c4);
    ASSERT_EQ(draws().size(), 1u);
    const standin::SDrawRecord& d = draws()[0];
    const standin::SDeviceState& s = d.state;
    EXPECT_STREQ(d.call, "DrawIndexedPrimitiveUP");
    EXPECT_EQ(s.fvf, static_cast<u32>(FVF_STANDARD));
    // Direct3D compares the reference with the stored value, so 1 <= stencil passes where the
    // count is at least 1 and fails where it is 0.
    EXPECT_EQ(s.renderStates[RS_STENCILREF], 1u);
    EXPECT_EQ(s.renderStates[RS_STENCILFUNC], static_cast<u32>(CMP_LESSEQUAL));
    EXPECT_EQ(s.renderStates[RS_STENCILPASS], static_cast<u32>(STENCILOP_KEEP));
    EXPECT_EQ(s.renderStates[RS_STENCILZFAIL], static_cast<u32>(STENCILOP_KEEP));
    EXPECT_EQ(s.renderStates[RS_STENCILENABLE], 1u);
    // The fill covers the whole screen whatever the depth there, so the stencil alone decides
    // which pixels are shaded.
    EXPECT_EQ(s.renderStates[RS_ZENABLE], static_cast<u32>(ZB_FALSE));
    EXPECT_EQ(s.renderStates[RS_LIGHTING], 0u);
    EXPECT_EQ(s.renderStates[RS_FOGENABLE], 0u);
    EXPECT_EQ(s.renderStates[RS_CULLMODE], static_cast<u32>(CULL_CCW));
    EXPECT_EQ(s.renderStates[RS_ALPHABLENDENABLE], 1u);
    EXPECT_EQ(s.renderStates[RS_SRCBLEND], static_cast<u32>(BLEND_SRCALPHA));
    EXPECT_EQ(s.renderStates[RS_DESTBLEND], static_cast<u32>(BLEND_INVSRCALPHA));
    EXPECT_EQ(s.stageStates[0][TSS_COLOROP], static_cast<u32>(TOP_MODULATE));
    EXPECT_EQ(s.stageStates[0][TSS_COLORARG2], static_cast<u32>(TA_DIFFUSE));
    EXPECT_EQ(s.stageStates[0][TSS_ALPHAOP], static_cast<u32>(TOP_SELECTARG1));
    EXPECT_EQ(s.stageStates[0][TSS_ALPHAARG1], static_cast<u32>(TA_DIFFUSE));
    EXPECT_EQ(s.stageStates[1][TSS_COLOROP], static_cast<u32>(TOP_DISABLE));
    EXPECT_EQ(s.textures[0], nullptr);
    // With an identity projection the corners at plus and minus 1 reach the edges of the viewport
    // directly.
    EXPECT_EQ(s.transforms[TS_PROJECTION].m[0], 1.0f);
    // The two triangles share the edge from corner 1 to corner 2. Both run clockwise on the
    // screen, so culling CCW keeps them.
    EXPECT_EQ(d.indices, (std::vector<u32>{0, 1, 2, 1, 3, 2}));
    const f32 corners[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    // The colours go to the corners in this order: top right, bottom right, top left, bottom left.
    const SColor colours[4] = {c1, c2, c3, c4};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(d.vertices[i].position[0], corners[i][0]);
        EXPECT_EQ(d.vertices[i].position[1], corners[i][1]);
        EXPECT_EQ(d.vertices[i].colour, colours[i].color);
    }
    // The stencil alone is cleared, after the draw.
    const std::vector<std::string> calls = standin.log().callsText(mark);
    const auto draw = std::find_if(calls.begin(), calls.end(),
                                   [](const std::string& c) { return c.rfind("DrawIndexedPrimitiveUP", 0) == 0; });
    const auto clear =
        std::find_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("Clear", 0) == 0; });
    // The iterator is dereferenced below, so the test has to stop here if no clear was logged.
    ASSERT_NE(clear, calls.end());
    EXPECT_GT(clear, draw);
    // The flags must equal the stencil bit exactly; clearing colour or depth along with it would
    // change the text and fail.
    EXPECT_EQ(clear->substr(0, 10), "Clear 0 " + std::to_string(CLEAR_STENCIL) + " ");
    EXPECT_EQ(driver->currentRenderMode(), 3);

    // An opaque fill right after switches blending off and keeps the
    // stencil; the stencil states are not set again.
    clearDraws();
    const size_t second = standin.log().mark();
    const SColor o(0xff000000);
    // The colours have full alpha and no clear is asked for, so both choices differ from the first
    // fill.
    driver->fillStencilShadow(false, o, o, o, o);
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(draws()[0].state.renderStates[RS_ALPHABLENDENABLE], 0u);
    EXPECT_EQ(draws()[0].state.stageStates[0][TSS_ALPHAOP], static_cast<u32>(TOP_DISABLE));
    EXPECT_EQ(standin.log().count("Clear"), 2u) << "one at beginFrame, one for the first fill";
    // The mode is still that of the fill, so a repeated stencil function would be a needless call.
    EXPECT_EQ(count(second, renderState(RS_STENCILFUNC, CMP_LESSEQUAL)), 0u);
    // The standard format is set on every fill.
    EXPECT_EQ(count(second, "SetVertexShader " + std::to_string(FVF_STANDARD)), 1u);
}

TEST_F(D3D8Shadow, TheRenderModeSwitchBetweenThreeDShadowsAndTwoD)
{
    // Entering 3D has already applied the material once, which is why the first row expects one
    // full apply.
    CCountingRenderer* counting = enter3DWithCountingRenderer();
    const SColor o(0xff000000);
    // The steps depend on their order: each starts in the mode the one before left, and the two
    // counts are running totals, not changes per step.
    const struct
    {
        const char* name;
        std::function<void()> step;
        s32 mode;
        int reverts, fullApplies; // after the step
    } steps[] = {
        {"3D to depth fail", [&] { driver->drawShadowVolume(triangles, 3, true); }, 4, 1, 1},
        {"to depth pass", [&] { driver->drawShadowVolume(triangles, 3, false); }, 5, 1, 1},
        {"to the fill", [&] { driver->fillStencilShadow(false, o, o, o, o); }, 3, 1, 1},
        // Direct3D 9 reverts the renderer again when any mode but 2D enters
        // 2D; here only 3D's renderer reverts.
        {"fill to 2D", [&] { driver->drawRect(o, core::recti(0, 0, 4, 4), nullptr); }, 1, 1, 1},
        {"2D to 3D", [&] { driver->drawLine3D({0, 0, 0}, {1, 1, 1}, o); }, 2, 1, 2},
        {"3D to 2D", [&] { driver->drawLine2D({0, 0}, {4, 4}, o); }, 1, 2, 2},
        {"2D to depth pass", [&] { driver->drawShadowVolume(triangles, 3, false); }, 5, 2, 2},
        {"depth pass to 3D", [&] { driver->drawLine3D({0, 0, 0}, {1, 1, 1}, o); }, 2, 2, 3},
    };
    // Each step runs and is checked before the next, so the trace names the transition that went
    // wrong.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        s.step();
        EXPECT_EQ(driver->currentRenderMode(), s.mode);
        EXPECT_EQ(counting->reverts, s.reverts);
        EXPECT_EQ(counting->fullApplies, s.fullApplies);
    }
    // 3D leaves the stencil test off.
    EXPECT_EQ(standin.device()->state().renderStates[RS_STENCILENABLE], 0u);
}

TEST_F(D3D8Shadow, NoStencilBufferNoShadows)
{
    make(false);
    // The mark comes after the driver is made again, so the calls of its creation do not count.
    const size_t mark = standin.log().mark();
    driver->drawShadowVolume(triangles, 3, true);
    driver->fillStencilShadow(true, SColor(0), SColor(0), SColor(0), SColor(0));
    EXPECT_TRUE(draws().empty());
    // Not even a clear may reach the device, although the fill asked for one.
    EXPECT_EQ(standin.log().callsText(mark), std::vector<std::string>());
}

} // namespace
} // namespace ulx::video

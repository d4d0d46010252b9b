// The Direct3D 8 driver's render-mode switch, shared material states and
// primitive lists on the stand-in's Direct3D 8 face.

#include "scene/CMeshBuffer.h"
#include "tests/support/D3D8Standin.h"
#include "tests/support/RecordingLogger.h"
#include "video/d3d8/CD3D8Driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ulx::video {
namespace {

using namespace d3d9;
namespace standin = d3d9::standin;
using test::D3D8Standin;
using test::RecordingLogger;

class D3D8Draw : public testing::Test
{
protected:
    void SetUp() override
    {
        driver = static_cast<CD3D8Driver*>(makeDirect3D8Driver({800, 600}, D3D8Standin::window(), 32, false, true,
                                                               nullptr, false, false, false, false));
        // A fatal failure here skips the test body, but TearDown still runs, so it has to cope
        // with a null driver.
        ASSERT_NE(driver, nullptr);
        ASSERT_TRUE(driver->beginFrame(true, true, SColor(0), D3D8Standin::window(), nullptr));
    }
    void TearDown() override
    {
        if (driver) {
            driver->endFrame();
            driver->releaseReference();
        }
        EXPECT_EQ(standin.aliveTotal(), 0u);
    }
    const standin::SDeviceState& state() const { return standin.device()->state(); }
    u32 rs(ERenderState s) const { return state().renderStates[s]; }
    u32 stage(u32 i, d3d8::ETextureStageState8 s) const
    {
        // Sampler stage states land in the inner sampler states.
        switch (s) {
        case d3d8::TSS_ADDRESSU: return state().samplerStates[i][SAMP_ADDRESSU];
        case d3d8::TSS_MINFILTER: return state().samplerStates[i][SAMP_MINFILTER];
        case d3d8::TSS_MIPFILTER: return state().samplerStates[i][SAMP_MIPFILTER];
        default: return state().stageStates[i][s];
        }
    }
    // Sets `m` as both materials of the driver's last state and applies the
    // common states from `last`.
    void common(const SMaterial& m, const SMaterial& last, bool reset = false)
    {
        driver->applyCommonStates(m, last, reset);
    }

    D3D8Standin standin;
    CD3D8Driver* driver = nullptr;
};

TEST_F(D3D8Draw, CommonStatesWithThisDriversDifferences)
{
    SMaterial base;
    // The full reset puts the device in the state of `base`, so later calls that pass `base` as
    // the last material describe what is really set.
    common(base, base, true);
    // Inverted depth has no effect: LESSEQUAL, and nothing is set again when
    // only the inversion changes.
    driver->setInvertDepth(true);
    SMaterial depth = base;
    depth.ZBuffer = EZB_NO_DEPTH_TEST;
    // Going to a material without the depth test and back makes the depth setting differ in both
    // calls, so it passes through a change while the inversion is on.
    common(depth, base);
    EXPECT_EQ(rs(RS_ZENABLE), static_cast<u32>(ZB_FALSE));
    common(base, depth);
    EXPECT_EQ(rs(RS_ZENABLE), static_cast<u32>(ZB_TRUE));
    EXPECT_EQ(rs(RS_ZFUNC), static_cast<u32>(CMP_LESSEQUAL));
    const size_t mark = standin.log().mark();
    common(base, base);
    const std::string zfunc = "SetRenderState " + std::to_string(RS_ZFUNC) + " ";
    // A result of 0 means the call starts with the prefix. The space at its end keeps out state
    // numbers that merely begin with the same digits.
    for (const std::string& call : standin.log().callsText(mark))
        EXPECT_NE(call.rfind(zfunc, 0), 0u) << call;
    // The inversion belongs to the driver, not to a material, and would stay on for the steps
    // below.
    driver->setInvertDepth(false);

    // Shininess switches the specular highlight and the normalisation; the
    // material's own flag then wins when it changed.
    SMaterial shiny = base;
    shiny.Shininess = 20.0f;
    common(shiny, base);
    EXPECT_EQ(rs(RS_SPECULARENABLE), 1u);
    EXPECT_EQ(rs(RS_NORMALIZENORMALS), 1u);
    EXPECT_EQ(rs(RS_SPECULARMATERIALSOURCE), static_cast<u32>(MCS_MATERIAL));
    common(base, shiny);
    EXPECT_EQ(rs(RS_SPECULARENABLE), 0u);
    EXPECT_EQ(rs(RS_NORMALIZENORMALS), 0u);
    SMaterial shinyNormalised = shiny;
    shinyNormalised.Shininess = 0.0f;
    shinyNormalised.NormalizeNormals = true;
    // Two changes compete: shininess falls from 20 to 0, which alone switched the normalisation
    // off just above, while the material's own flag now asks for it. The expected 1 shows the flag
    // winning.
    common(shinyNormalised, shiny);
    EXPECT_EQ(rs(RS_NORMALIZENORMALS), 1u);

    // The fog override applies to every type, the normal and parallax maps
    // too.
    driver->setFogOverride(true, true);
    for (s32 type : {s32(EMT_SOLID), s32(EMT_NORMALMAP_SOLID), s32(EMT_PARALLAXMAP_TRANS_VERTEXALPHA)}) {
        SCOPED_TRACE(type);
        SMaterial m = base;
        m.Type = static_cast<EMaterialType>(type);
        // The reset applies each type in full, whatever the previous round left as the last
        // material.
        common(m, base, true);
        EXPECT_EQ(rs(RS_FOGENABLE), 1u);
    }
    driver->setFogOverride(false, false);

    // Addressing and filters are texture-stage states.
    SMaterial filtered = base;
    filtered.Layers[1].TextureWrap = ETW_CLAMP;
    filtered.Layers[1].BilinearFilter = false;
    // Bilinear is off on this layer, so the linear mip filter expected below has to come from the
    // trilinear flag.
    filtered.Layers[1].TrilinearFilter = true;
    // The values end up in sampler states either way, so reading them back can't tell which call
    // set them. The log since this mark can.
    const size_t before = standin.log().mark();
    common(filtered, base);
    EXPECT_EQ(stage(1, d3d8::TSS_ADDRESSU), static_cast<u32>(TADDRESS_CLAMP));
    EXPECT_EQ(stage(1, d3d8::TSS_MIPFILTER), static_cast<u32>(TEXF_LINEAR));
    bool sawStageState = false;
    for (const std::string& call : standin.log().callsText(before)) {
        EXPECT_EQ(call.find("SetSamplerState"), std::string::npos) << call;
        sawStageState = sawStageState || call.rfind("SetTextureStageState 1 ", 0) == 0;
    }
    EXPECT_TRUE(sawStageState);
}

TEST_F(D3D8Draw, TheSwitchToThreeDAndTheVertexFormatOnEveryDraw)
{
    const S3DVertex v[3] = {S3DVertex(0, 0, 0, 0, 0, 1, SColor(0xffffffff), 0, 0),
                            S3DVertex(1, 0, 0, 0, 0, 1, SColor(0xffffffff), 1, 0),
                            S3DVertex(0, 1, 0, 0, 0, 1, SColor(0xffffffff), 0, 1)};
    const u16 i[3] = {0, 1, 2};
    core::matrix4 world;
    world[12] = 5.0f;
    driver->setMatrix(ETS_WORLD, world);
    // Set on the device behind the driver's back, so the 0 expected after the draws has to come
    // from the switch to 3D.
    standin.device()->SetRenderState(RS_STENCILENABLE, 1);
    EXPECT_EQ(driver->currentRenderMode(), 0);
    // Direct3D 8 takes a vertex format code through SetVertexShader, so this count covers format
    // settings. Creating the driver may already have added some, hence the difference.
    const u32 formats = standin.log().count("SetVertexShader");
    standin.device()->clearDraws();
    for (int n = 0; n < 3; ++n)
        driver->drawTriangles(v, 3, i, 1);
    EXPECT_EQ(driver->currentRenderMode(), 2);
    EXPECT_EQ(state().transforms[TS_WORLD].m[12], 5.0f);
    EXPECT_EQ(rs(RS_STENCILENABLE), 0u);
    // The same format is set again on every draw.
    EXPECT_EQ(standin.log().count("SetVertexShader"), formats + 3);
    ASSERT_EQ(standin.device()->draws().size(), 3u);
    EXPECT_STREQ(standin.device()->draws()[0].call, "DrawIndexedPrimitiveUP");
    EXPECT_EQ(state().fvf, static_cast<u32>(FVF_STANDARD));
}

TEST_F(D3D8Draw, IndexListsAreSixteenBitsFromMemory)
{
    std::vector<S3DVertex> v;
    // With 70000 vertices, index 65536 names an existing vertex. The refusal of that list can then
    // only be due to the index width, not to a missing vertex.
    for (u32 n = 0; n < 70000; ++n)
        v.push_back(S3DVertex(static_cast<f32>(n % 7), static_cast<f32>(n % 5), 0, 0, 0, 1, SColor(0xff000000 | n), 0, 0));
    struct
    {
        const char* name;
        std::vector<u32> indices;
        EPrimitiveType type;
        // The count decides how many entries are read: three for a triangle, one more than the
        // count for a line strip. Two triangles read 6 entries, one triangle reads 3 and never
        // reaches the 70000, and three strip lines read 4.
        u32 primitives;
        bool drawn;
    } cases[] = {
        {"fits", {0, 1, 2, 3, 65535, 5}, EPT_TRIANGLES, 2, true},
        {"one too large", {0, 1, 2, 3, 65536, 5}, EPT_TRIANGLES, 2, false},
        // Only the entries the primitives use are looked at.
        {"unused entry", {0, 1, 2, 70000}, EPT_TRIANGLES, 1, true},
        {"strip", {4, 5, 6, 7}, EPT_LINE_STRIP, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new logger for each case, so a warning from the refused list can't spoil the empty log
        // expected of the next one.
        RecordingLogger log;
        standin.device()->clearDraws();
        driver->drawPrimitives(v.data(), static_cast<u32>(v.size()), c.indices.data(), c.primitives, EVT_STANDARD,
                               c.type, EIT_32BIT);
        if (!c.drawn) {
            EXPECT_TRUE(standin.device()->draws().empty());
            EXPECT_TRUE(log.has(
                "Direct3D8 draws 16-bit index lists only; a list with larger indices was not drawn.", ELL_WARNING));
            continue;
        }
        EXPECT_TRUE(log.lines.empty());
        ASSERT_EQ(standin.device()->draws().size(), 1u);
        const standin::SDrawRecord& d = standin.device()->draws()[0];
        const std::vector<u32> used(c.indices.begin(),
                                    c.indices.begin() + (c.type == EPT_TRIANGLES ? 3 * c.primitives : c.primitives + 1));
        // The largest accepted index, 65535, must come through the narrowing to 16 bits unchanged.
        EXPECT_EQ(d.indices, used);
        const size_t last = standin.log().calls().size() - 1;
        EXPECT_EQ(standin.log().calls()[last].method, "DrawIndexedPrimitiveUP");
        // The list was handed over as 32-bit, yet the call has to name the 16-bit index format.
        EXPECT_NE(standin.log().calls()[last].arguments.find(" " + std::to_string(FMT_INDEX16) + " 36"),
                  std::string::npos);
    }
}

TEST_F(D3D8Draw, TheLineLoopClosesBetweenTheFirstAndLastEntries)
{
    std::vector<S3DVertex> v;
    for (u32 n = 0; n < 8; ++n)
        v.push_back(S3DVertex(static_cast<f32>(n), 0, 0, 0, 0, 1, SColor(0xff000000 | n), 0, 0));
    // The values are out of order on purpose: the closing line must join entries 5 and 3, which
    // are neither the positions 0 and 3 nor the smallest and largest values, 2 and 7.
    const u16 shortList[4] = {5, 2, 7, 3};
    const u32 wideList[4] = {6, 1, 4, 0};
    const struct
    {
        const void* indices;
        EIndexType type;
        std::vector<u32> closing;
    } cases[] = {{shortList, EIT_16BIT, {5, 3}}, {wideList, EIT_32BIT, {6, 0}}};
    for (const auto& c : cases) {
        standin.device()->clearDraws();
        driver->drawPrimitives(v.data(), 8, c.indices, 3, EVT_STANDARD, EPT_LINE_LOOP, c.type);
        // Three primitives over four entries give one strip through the list, then a separate line
        // that closes it.
        ASSERT_EQ(standin.device()->draws().size(), 2u);
        EXPECT_EQ(standin.device()->draws()[0].type, PT_LINESTRIP);
        EXPECT_EQ(standin.device()->draws()[1].type, PT_LINELIST);
        EXPECT_EQ(standin.device()->draws()[1].indices, c.closing);
    }
}

TEST_F(D3D8Draw, AMappedMeshBufferIsDrawnFromMemory)
{
    auto* b = new scene::CMeshBuffer<S3DVertex>;
    for (u32 n = 0; n < 1000; ++n)
        b->Vertices.append(S3DVertex(static_cast<f32>(n), 0, 0, 0, 0, 1, SColor(0xff000000 | n), 0, 0));
    for (u32 n = 0; n + 3 <= 1000; ++n)
        b->Indices.append(static_cast<u16>(n));
    // The hint asks for hardware buffers, but this driver is expected to draw from memory all the
    // same and leave no vertex buffer alive.
    b->setHardwareMappingHint(scene::EHM_STATIC, scene::EBT_VERTEX_AND_INDEX);
    standin.device()->clearDraws();
    driver->renderMeshBuffer(b);
    ASSERT_EQ(standin.device()->draws().size(), 1u);
    EXPECT_STREQ(standin.device()->draws()[0].call, "DrawIndexedPrimitiveUP");
    EXPECT_EQ(standin.device()->draws()[0].vertexCount, 1000u);
    EXPECT_EQ(standin.alive(standin::KIND_VERTEXBUFFER), 0u);
    // The test holds the reference from `new` and has to drop it itself.
    b->releaseReference();
}

TEST_F(D3D8Draw, LinesInThreeDSetTheFormatAndEnterThreeD)
{
    standin.device()->clearDraws();
    // Taken after SetUp, so the difference below counts the line's own format setting and not
    // those made at creation.
    const u32 formats = standin.log().count("SetVertexShader");
    driver->drawLine3D(core::vector3df(0, 0, 0), core::vector3df(1, 1, 1), SColor(0xff00ff00));
    ASSERT_EQ(standin.device()->draws().size(), 1u);
    EXPECT_STREQ(standin.device()->draws()[0].call, "DrawPrimitiveUP");
    EXPECT_EQ(standin.log().count("SetVertexShader"), formats + 1);
    EXPECT_EQ(driver->currentRenderMode(), 2);
}

} // namespace
} // namespace ulx::video

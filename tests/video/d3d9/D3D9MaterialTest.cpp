// The Direct3D 9 driver's material renderers and common states on the
// stand-in: every built-in type against its table row and revert, the
// Param1 conversions, state economy, and the depth, culling and fog rules.

#include "tests/support/D3D9Standin.h"
#include "tests/support/RecordingLogger.h"
#include "video/IMaterialRenderer.h"
#include "video/d3d9/CD3D9Driver.h"
#include "video/d3d9/CD3D9MaterialRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace ulx::video {
namespace {

using namespace d3d9;
using test::D3D9Standin;
using test::RecordingLogger;

class D3D9Materials : public testing::Test
{
protected:
    void SetUp() override { driver = make(); }
    void TearDown() override
    {
        if (driver)
            driver->releaseReference();
        driver = nullptr;
        EXPECT_EQ(standin.aliveTotal(), 0u);
    }
    CD3D9Driver* make()
    {
        auto* d = static_cast<CD3D9Driver*>(makeDirect3D9Driver({100, 80}, D3D9Standin::window(), 32, false, false,
                                                                nullptr, false, false, false, false, nullptr));
        EXPECT_NE(d, nullptr);
        return d;
    }
    // A fresh driver, for cases that must start from the creation states.
    void remake()
    {
        driver->releaseReference();
        driver = make();
    }
    void apply(const SMaterial& m)
    {
        driver->setCurrentMaterial(m);
        // Normal and parallax maps draw tangent vertices only, and the driver
        // starts on standard ones; their states are set all the same.
        const bool tangentsOnly = m.Type >= EMT_NORMALMAP_SOLID && m.Type <= EMT_PARALLAXMAP_TRANS_VERTEXALPHA;
        // The range test relies on the normal and parallax map types being consecutive in the
        // enumeration. For them apply3DStates must answer false, for every other type true.
        EXPECT_EQ(driver->apply3DStates(), !tangentsOnly);
    }
    // Takes a plain number so that a loop can walk through the types. The default Param1 of 0.5 is
    // what gives the alpha reference 127 in the table.
    static SMaterial of(s32 type, f32 param1 = 0.5f)
    {
        SMaterial m;
        m.Type = static_cast<EMaterialType>(type);
        m.Param1 = param1;
        return m;
    }
    const standin::SDeviceState& state() const { return standin.device()->state(); }
    u32 rs(ERenderState s) const { return state().renderStates[s]; }
    u32 tss(u32 stage, ETextureStageState s) const { return state().stageStates[stage][s]; }
    // Leaves out calls that set a state to the value it already had; callsText has those as well.
    std::vector<std::string> changesSince(size_t mark) const { return standin.log().changesText(mark); }
    // Builds the text of a log line, so that a test can look one up in the recorded calls.
    static std::string renderState(ERenderState s, u32 v)
    {
        return "SetRenderState " + std::to_string(static_cast<u32>(s)) + " " + std::to_string(v);
    }

    D3D9Standin standin;
    CD3D9Driver* driver = nullptr;
};

// One expected device value: a stage state, a render state or a texture
// transform (sphere map or identity).
struct SExpect
{
    // Decides which fields count: Render does not use index, and Transform does not use state.
    enum EKind { Stage, Render, Transform } kind;
    u32 index; // stage
    u32 state;
    u32 value; // for Transform: 1 sphere map, 0 identity
};

SExpect st(u32 stage, ETextureStageState s, u32 v) { return {SExpect::Stage, stage, s, v}; }
// In the bodies of the fixture's tests the member rs, which reads a state, hides this function.
// There the tests use st and transform, and rs expectations are built outside them.
SExpect rs(ERenderState s, u32 v) { return {SExpect::Render, 0, s, v}; }
SExpect transform(u32 stage, bool sphere) { return {SExpect::Transform, stage, 0, sphere ? 1u : 0u}; }

using Expectations = std::vector<SExpect>;

// The left side is taken by value and grown, so the shared constants stay as they are. Entries are
// not merged: if two lists name the same state with different values, one of the checks must fail.
Expectations operator+(Expectations a, const Expectations& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Stage 0 multiplies the texture by the vertex colour.
const Expectations mod0 = {st(0, TSS_COLOROP, TOP_MODULATE), st(0, TSS_COLORARG1, TA_TEXTURE),
                           st(0, TSS_COLORARG2, TA_DIFFUSE)};
const Expectations noAlpha0 = {st(0, TSS_ALPHAOP, TOP_DISABLE)};
const Expectations blendOff = {rs(RS_ALPHABLENDENABLE, 0)};
const Expectations blendAlpha = {rs(RS_ALPHABLENDENABLE, 1), rs(RS_SRCBLEND, BLEND_SRCALPHA),
                                 rs(RS_DESTBLEND, BLEND_INVSRCALPHA)};
// Param1 is 0.5 in every row: floor(127.5).
const Expectations alphaTest = {rs(RS_ALPHAREF, 127), rs(RS_ALPHAFUNC, CMP_GREATEREQUAL), rs(RS_ALPHATESTENABLE, 1)};
const Expectations alphaTestOff = {rs(RS_ALPHATESTENABLE, 0)};
const Expectations select0 = {st(0, TSS_COLOROP, TOP_SELECTARG1), st(0, TSS_COLORARG1, TA_TEXTURE)};
// Stage 1 multiplies the result of stage 0 by a second texture. Its two coordinates are generated
// from the camera-space reflection vector and go through the sphere-map matrix.
const Expectations reflection1 = {st(1, TSS_COLOROP, TOP_MODULATE), st(1, TSS_COLORARG1, TA_TEXTURE),
                                  st(1, TSS_COLORARG2, TA_CURRENT), transform(1, true),
                                  st(1, TSS_TEXTURETRANSFORMFLAGS, TTFF_COUNT2),
                                  st(1, TSS_TEXCOORDINDEX, TSS_TCI_CAMERASPACEREFLECTIONVECTOR)};
// What leaving a reflection type must undo. Otherwise the next material to use stage 1 would still
// look up its texture with generated coordinates.
const Expectations reflection1Reverted = {st(1, TSS_TEXTURETRANSFORMFLAGS, TTFF_DISABLE),
                                          st(1, TSS_TEXCOORDINDEX, 1), transform(1, false)};
// The alpha comes from the texture alone, and stage 1 is off for both colour and alpha.
const Expectations alphaChannel = {st(0, TSS_COLOROP, TOP_MODULATE), st(0, TSS_COLORARG1, TA_TEXTURE),
                                   st(0, TSS_COLORARG2, TA_CURRENT), st(0, TSS_ALPHAOP, TOP_SELECTARG1),
                                   st(0, TSS_ALPHAARG1, TA_TEXTURE), st(1, TSS_COLOROP, TOP_DISABLE),
                                   st(1, TSS_ALPHAOP, TOP_DISABLE)};
// A function because the lightmap types differ in the stage 1 operation only: the second texture,
// with its own coordinates, combined with the current colour.
const Expectations lightmap1(u32 op)
{
    return {st(1, TSS_TEXCOORDINDEX, 1), st(1, TSS_COLOROP, op), st(1, TSS_COLORARG1, TA_TEXTURE),
            st(1, TSS_COLORARG2, TA_CURRENT), st(1, TSS_ALPHAOP, TOP_DISABLE)};
}

struct SRow
{
    // Only the states listed here are compared; any other state the type sets goes unchecked.
    Expectations applied;
    bool transparent;
    // The states that type has to undo itself. The test adds the row of "solid" to them, so an
    // empty list means nothing beyond that row is expected.
    Expectations reverted; // after switching to "solid"
};

std::vector<SRow> materialTable()
{
    // Also the row every other type is checked against after switching back, so a change here
    // affects all the revert checks.
    const SRow solid{mod0 + noAlpha0 + Expectations{st(1, TSS_COLOROP, TOP_DISABLE)} + blendOff, false, {}};
    // Adds the source to a destination scaled by one minus the source, so the sum stays within 1:
    // 0.5 over 0.5 gives 0.5 + 0.5 * 0.5 = 0.75.
    const SRow add{mod0 + noAlpha0 + Expectations{st(1, TSS_COLOROP, TOP_DISABLE), rs(RS_ALPHABLENDENABLE, 1),
                                                  rs(RS_SRCBLEND, BLEND_ONE), rs(RS_DESTBLEND, BLEND_INVSRCCOLOR)},
                   true,
                   {}};
    const SRow vertexAlpha{mod0 + Expectations{st(0, TSS_ALPHAOP, TOP_SELECTARG1), st(0, TSS_ALPHAARG1, TA_DIFFUSE),
                                               st(1, TSS_COLOROP, TOP_DISABLE), st(1, TSS_ALPHAOP, TOP_DISABLE)}
                               + blendAlpha,
                           true,
                           {}};
    // In type order from number 2: multiply, add, multiply doubled, multiply by four.
    const SRow unlitLightmap[4] = {
        {select0 + noAlpha0 + lightmap1(TOP_MODULATE) + blendOff, false, {}},
        {select0 + noAlpha0 + lightmap1(TOP_ADD) + blendOff, false, {}},
        {select0 + noAlpha0 + lightmap1(TOP_MODULATE2X) + blendOff, false, {}},
        {select0 + noAlpha0 + lightmap1(TOP_MODULATE4X) + blendOff, false, {}}};
    // Stage 0 multiplies by the vertex colour where the unlit rows take the texture alone. Types
    // 6, 7 and 8 share this row, with a plain multiply in stage 1 for all three.
    const SRow litLightmap{mod0 + noAlpha0 + lightmap1(TOP_MODULATE) + blendOff, false, {}};
    // The position in this list is the type number, so a row put in the wrong place shifts the
    // expectations of all that follow. Rows 17 to 22 repeat solid, add and vertexAlpha twice, for
    // the normal map and then the parallax map types.
    return {
        solid,
        {select0 + noAlpha0
             + Expectations{st(1, TSS_TEXCOORDINDEX, 0), st(1, TSS_COLOROP, TOP_BLENDDIFFUSEALPHA)} + blendOff,
         false,
         {}},
        unlitLightmap[0],
        unlitLightmap[1],
        unlitLightmap[2],
        unlitLightmap[3],
        litLightmap,
        litLightmap,
        litLightmap,
        {mod0 + noAlpha0
             + Expectations{st(1, TSS_COLOROP, TOP_ADDSIGNED), st(1, TSS_COLORARG1, TA_TEXTURE),
                            st(1, TSS_COLORARG2, TA_CURRENT), st(1, TSS_ALPHAOP, TOP_DISABLE),
                            st(1, TSS_TEXCOORDINDEX, 1)}
             + blendOff,
         false,
         {}},
        {mod0 + noAlpha0
             + Expectations{transform(0, true), st(0, TSS_TEXTURETRANSFORMFLAGS, TTFF_COUNT2),
                            st(0, TSS_TEXCOORDINDEX, TSS_TCI_CAMERASPACEREFLECTIONVECTOR),
                            st(1, TSS_COLOROP, TOP_DISABLE)}
             + blendOff,
         false,
         {st(0, TSS_TEXTURETRANSFORMFLAGS, TTFF_DISABLE), st(0, TSS_TEXCOORDINDEX, 0), transform(0, false)}},
        {mod0 + noAlpha0 + reflection1 + blendOff, false, reflection1Reverted},
        add,
        {alphaChannel + blendAlpha + alphaTest, true, alphaTestOff},
        {alphaChannel + blendOff + alphaTest, false, alphaTestOff},
        vertexAlpha,
        {mod0 + Expectations{st(0, TSS_ALPHAOP, TOP_SELECTARG1), st(0, TSS_ALPHAARG1, TA_TEXTURE)} + reflection1
             + blendAlpha + alphaTest,
         true,
         reflection1Reverted + alphaTestOff},
        solid,
        add,
        vertexAlpha,
        solid,
        add,
        vertexAlpha,
        // Param1 1030 = 0x406: source 4 (SRCCOLOR), destination 6 (SRCALPHA).
        {mod0
             + Expectations{rs(RS_ALPHABLENDENABLE, 1), rs(RS_SRCBLEND, BLEND_SRCCOLOR),
                            rs(RS_DESTBLEND, BLEND_SRCALPHA), st(0, TSS_ALPHAOP, TOP_SELECTARG1),
                            st(0, TSS_ALPHAARG1, TA_TEXTURE), st(1, TSS_COLOROP, TOP_DISABLE)},
         false,
         {}},
        {mod0
             + Expectations{st(0, TSS_ALPHAOP, TOP_MODULATE), st(0, TSS_ALPHAARG1, TA_DIFFUSE),
                            st(0, TSS_ALPHAARG2, TA_TEXTURE), st(1, TSS_COLOROP, TOP_DISABLE),
                            st(1, TSS_ALPHAOP, TOP_DISABLE)}
             + blendAlpha + alphaTest,
         true,
         alphaTestOff},
        {Expectations{st(0, TSS_COLOROP, TOP_SELECTARG1), st(0, TSS_COLORARG1, TA_TEXTURE),
                      st(0, TSS_ALPHAOP, TOP_SELECTARG1), st(1, TSS_TEXCOORDINDEX, 0),
                      st(1, TSS_COLOROP, TOP_BLENDDIFFUSEALPHA), st(1, TSS_COLORARG1, TA_TEXTURE),
                      st(1, TSS_COLORARG2, TA_CURRENT), st(1, TSS_ALPHAOP, TOP_SELECTARG1),
                      st(1, TSS_ALPHAARG1, TA_CURRENT), st(2, TSS_COLOROP, TOP_MODULATE),
                      st(2, TSS_COLORARG1, TA_CURRENT), st(2, TSS_COLORARG2, TA_DIFFUSE)}
             + blendOff,
         false,
         {st(2, TSS_COLOROP, TOP_DISABLE)}},
    };
}

void expectState(const standin::SDeviceState& s, const Expectations& expected)
{
    // Copies the driver's sixteen floats into a device matrix, so that both sides of the
    // comparison have the same layout.
    const SMatrix sphere = [] {
        SMatrix m;
        for (u32 i = 0; i < 16; ++i)
            m.m[i] = CD3D9Driver::sphereMapMatrix()[i];
        return m;
    }();
    const SMatrix identity;
    for (const SExpect& e : expected) {
        switch (e.kind) {
        case SExpect::Stage:
            EXPECT_EQ(s.stageStates[e.index][e.state], e.value) << "stage " << e.index << " state " << e.state;
            break;
        case SExpect::Render: EXPECT_EQ(s.renderStates[e.state], e.value) << "render state " << e.state; break;
        case SExpect::Transform: {
            const SMatrix& want = e.value ? sphere : identity;
            // Compares the bytes, so the matrix must arrive exactly as given; even a zero of the
            // other sign would count as different.
            EXPECT_EQ(std::memcmp(s.transforms[TS_TEXTURE0 + e.index].m, want.m, sizeof(want.m)), 0)
                << "texture transform " << e.index << (e.value ? " (sphere map)" : " (identity)");
            break;
        }
        }
    }
}

TEST_F(D3D9Materials, EveryBuiltInTypeMatchesItsRowAndItsRevert)
{
    const std::vector<SRow> table = materialTable();
    // These stop the test before a short table or renderer list could be indexed out of range by
    // the loop.
    ASSERT_EQ(table.size(), 26u);
    ASSERT_EQ(driver->materialRendererCount(), 26u);
    for (s32 type = 0; type < 26; ++type) {
        SCOPED_TRACE(testing::Message() << "type " << type << " " << materialTypeNames[type]);
        // A new driver per type, so that states left by the type before can neither satisfy nor
        // spoil this row.
        remake();
        EXPECT_STREQ(driver->materialRendererName(static_cast<u32>(type)), materialTypeNames[type]);
        EXPECT_EQ(driver->materialRendererAt(static_cast<u32>(type))->isTransparent(), table[type].transparent);
        // The one-texture blend reads Param1 as packed blend factors, so 0.5 would give it a word
        // of 0; the row was written for 1030.
        apply(of(type, type == EMT_ONETEXTURE_BLEND ? 1030.0f : 0.5f));
        expectState(state(), table[type].applied);
        apply(of(EMT_SOLID));
        // Two things at once: what the type has to undo by itself, and the whole row of "solid",
        // which must hold whatever came before it.
        expectState(state(), table[type].reverted + table[0].applied);
    }
    // One lightmap object serves seven ids; the held ids have their own.
    for (u32 id = 3; id <= 8; ++id)
        EXPECT_EQ(driver->materialRendererAt(id), driver->materialRendererAt(2));
    // Type 17 has the same row as "solid" but must still be an object of its own.
    EXPECT_NE(driver->materialRendererAt(17), driver->materialRendererAt(0));
}

TEST_F(D3D9Materials, GeneratedTextureTransformsStayWhileTheirMaterialRepeats)
{
    // Every node sets its material before it draws; the renderer of an
    // unchanged type does not set its states again, so its sphere-map
    // transform must survive the material being set again.
    const std::pair<EMaterialType, u32> cases[] = {
        {EMT_SPHERE_MAP, 0}, {EMT_REFLECTION_2LAYER, 1}, {EMT_TRANS_REFLECTION_2LAYER, 1}};
    // The stage is the one with generated coordinates: 0 for the sphere map, 1 for the two
    // reflection types.
    for (const auto& [type, stage] : cases) {
        SCOPED_TRACE(materialTypeNames[type]);
        remake();
        SMaterial m = of(type);
        apply(m);
        // The second, identical material is the point: its layers' own transforms must not be put
        // over the sphere-map matrix.
        apply(m);
        expectState(state(), {transform(stage, true), st(stage, TSS_TEXTURETRANSFORMFLAGS, TTFF_COUNT2)});
        // Now the material differs while its type does not, so the states are gone through again
        // and the transform must survive that too.
        m.Diffuse = SColor(0xff203040);
        apply(m);
        expectState(state(), {transform(stage, true), st(stage, TSS_TEXTURETRANSFORMFLAGS, TTFF_COUNT2)});
        apply(of(EMT_SOLID));
        expectState(state(), {transform(stage, false), st(stage, TSS_TEXTURETRANSFORMFLAGS, TTFF_DISABLE)});
        // The other stages still take their layers' transforms.
        SMaterial plain = of(type);
        core::matrix4 shift;
        // Element 12 belongs to the translation row of the matrix, so the 0.5 is easy to recognise
        // if it is left behind.
        shift[12] = 0.5f;
        apply(plain);
        // Sets the transform of stage 2 past the material. Neither generated stage is touched, so
        // applying the material again must restore the layer's own transform, with 0 in that
        // element.
        driver->setMatrix(ETS_TEXTURE_2, shift);
        apply(plain);
        EXPECT_EQ(state().transforms[TS_TEXTURE0 + 2].m[12], 0.0f);
    }
}

TEST_F(D3D9Materials, AlphaReferenceAndBlendWordAreHeldInRange)
{
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const f32 inf = std::numeric_limits<f32>::infinity();
    // The reference is Param1 times 255, rounded down and held between 0 and 255: 0.5 gives 127,
    // 7.0 would give 1785 and becomes 255. A NaN gives 0.
    const std::pair<f32, u32> references[] = {{0.5f, 127}, {1.0f, 255}, {0.0f, 0},    {-3.0f, 0},
                                              {7.0f, 255}, {nan, 0},    {1e30f, 255}, {-inf, 0}};
    for (const auto& [param1, expected] : references) {
        SCOPED_TRACE(param1);
        // Checked twice, first as a plain function and then as the value that reaches the device
        // through a material.
        EXPECT_EQ(alphaReference(param1), expected);
        remake();
        apply(of(EMT_TRANS_ALPHACH, param1));
        EXPECT_EQ(rs(RS_ALPHAREF), expected);
    }
    // The fraction is cut off, so 1030.9 gives 1030. Unlike the alpha reference, a value too large
    // to convert gives 0 and not the highest value.
    const std::pair<f32, u32> words[] = {{1030.0f, 1030}, {1030.9f, 1030}, {-5.0f, 0},
                                         {nan, 0},        {1e20f, 0},      {inf, 0}};
    for (const auto& [param1, expected] : words)
        EXPECT_EQ(blendWord(param1), expected) << param1;
    // Such words draw as any other: no factor of theirs is beyond the table.
    apply(of(EMT_ONETEXTURE_BLEND, nan));
    // A NaN gives the word 0, and so factor 0 for both source and destination. That is an ordinary
    // pair to the renderer, and blending is switched on with it.
    EXPECT_EQ(rs(RS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(rs(RS_SRCBLEND), static_cast<u32>(BLEND_ZERO));
}

TEST_F(D3D9Materials, OnlyTheAlphaChannelTypeFollowsParam1)
{
    const struct
    {
        EMaterialType type;
        bool follows;
    } cases[] = {{EMT_TRANS_ALPHACH, true},
                 {EMT_TRANS_ALPHACH_REF, false},
                 {EMT_TRANS_VERTEX_ALPHA_AND_CHANNEL, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(materialTypeNames[c.type]);
        remake();
        apply(of(c.type, 0.5f));
        // Taken after the first material, so that only what the change of Param1 causes is
        // searched.
        const size_t mark = standin.log().mark();
        apply(of(c.type, 0.75f));
        const std::vector<std::string> changes = changesSince(mark);
        // 0.75 * 255 = 191.25, rounded down to 191. The other two types must keep the 127 of the
        // first material, because for them a new Param1 alone does not set the reference again.
        const bool set = std::find(changes.begin(), changes.end(), renderState(RS_ALPHAREF, 191)) != changes.end();
        EXPECT_EQ(set, c.follows);
        EXPECT_EQ(rs(RS_ALPHAREF), c.follows ? 191u : 127u);
    }
}

TEST_F(D3D9Materials, OneTextureBlendUnpacksParam1)
{
    // Modulation sits above bit 16, the source factor in bits 8 to 15 and the destination factor
    // in bits 0 to 7; word(0, 4, 6) is 1030. The largest word used here, word(4, 7, 6) = 263942,
    // is still exact in a 32-bit float.
    const auto word = [](u32 modulation, u32 source, u32 destination) {
        return static_cast<f32>(modulation << 16 | source << 8 | destination);
    };
    const struct
    {
        f32 param1;
        // Modulation 2 and 4 choose the doubled and fourfold operations, the other values used (0,
        // 1 and 3) a plain multiply. The texture's alpha is selected when a factor needs the
        // source alpha, as 6, 7 and 10 do. Blending is off for 1024, source colour with zero, but
        // stays on for one with zero.
        u32 blending, source, destination, colourOp, alphaOp;
    } cases[] = {
        {1030.0f, 1, BLEND_SRCCOLOR, BLEND_SRCALPHA, TOP_MODULATE, TOP_SELECTARG1},
        {1024.0f, 0, 0, 0, TOP_MODULATE, TOP_DISABLE},
        {word(2, 1, 0), 1, BLEND_ONE, BLEND_ZERO, TOP_MODULATE2X, TOP_DISABLE},
        {word(4, 7, 6), 1, BLEND_INVSRCALPHA, BLEND_SRCALPHA, TOP_MODULATE4X, TOP_SELECTARG1},
        {word(3, 9, 10), 1, BLEND_INVDESTALPHA, BLEND_SRCALPHASAT, TOP_MODULATE, TOP_SELECTARG1},
        {word(1, 2, 3), 1, BLEND_DESTCOLOR, BLEND_INVDESTCOLOR, TOP_MODULATE, TOP_DISABLE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.param1);
        remake();
        apply(of(EMT_ONETEXTURE_BLEND, c.param1));
        EXPECT_EQ(rs(RS_ALPHABLENDENABLE), c.blending);
        // With blending off the factors have no effect, so they are not compared.
        if (c.blending) {
            EXPECT_EQ(rs(RS_SRCBLEND), c.source);
            EXPECT_EQ(rs(RS_DESTBLEND), c.destination);
        }
        EXPECT_EQ(tss(0, TSS_COLOROP), c.colourOp);
        EXPECT_EQ(tss(0, TSS_ALPHAOP), c.alphaOp);
    }
    // Param1 alone re-applies it.
    apply(of(EMT_ONETEXTURE_BLEND, 1024.0f));
    EXPECT_EQ(rs(RS_ALPHABLENDENABLE), 0u);
}

// Both types are served by the same renderer object, so the driver has to notice the change by the
// type; comparing renderers would leave stage 1 multiplying.
TEST_F(D3D9Materials, LightmapToLightmapAddMakesStageOneAdd)
{
    apply(of(EMT_LIGHTMAP));
    EXPECT_EQ(tss(1, TSS_COLOROP), static_cast<u32>(TOP_MODULATE));
    apply(of(EMT_LIGHTMAP_ADD));
    EXPECT_EQ(tss(1, TSS_COLOROP), static_cast<u32>(TOP_ADD));
}

TEST_F(D3D9Materials, StateEconomy)
{
    SMaterial m = of(EMT_SOLID);
    apply(m);
    size_t mark = standin.log().mark();
    apply(m);
    // The same material again must change nothing at the device.
    EXPECT_EQ(changesSince(mark), std::vector<std::string>{});

    m.Diffuse = SColor(0xff804020);
    // A new mark, so that the list holds the effect of the new colour alone.
    mark = standin.log().mark();
    apply(m);
    const std::vector<std::string> changes = changesSince(mark);
    ASSERT_EQ(changes.size(), 1u);
    // rfind with position 0 can match only at the start, so this checks that the one change is a
    // SetMaterial.
    EXPECT_EQ(changes[0].rfind("SetMaterial ", 0), 0u) << changes[0];
    // The raw view has what is set on every call: depth writes and "solid"'s
    // stage 1 and blending.
    const std::vector<std::string> calls = standin.log().callsText(mark);
    for (const std::string& line : {renderState(RS_ZWRITEENABLE, 1), renderState(RS_ALPHABLENDENABLE, 0),
                                    std::string("SetTextureStageState 1 0 1")})
        EXPECT_NE(std::find(calls.begin(), calls.end(), line), calls.end()) << line;
}

TEST_F(D3D9Materials, DepthTestAndWrites)
{
    const struct
    {
        u8 mode;
        bool inverted;
        // Inversion turns less-or-equal into greater-or-equal, leaves equal as it is and does not
        // matter when the test is off.
        u32 enable, func;
    } tests[] = {{EZB_LESS_EQUAL, false, ZB_TRUE, CMP_LESSEQUAL},
                 {EZB_LESS_EQUAL, true, ZB_TRUE, CMP_GREATEREQUAL},
                 {EZB_EQUAL, false, ZB_TRUE, CMP_EQUAL},
                 {EZB_EQUAL, true, ZB_TRUE, CMP_EQUAL},
                 {EZB_NO_DEPTH_TEST, false, ZB_FALSE, 0}};
    for (const auto& t : tests) {
        SCOPED_TRACE(testing::Message() << int(t.mode) << (t.inverted ? " inverted" : ""));
        remake();
        driver->setInvertDepth(t.inverted);
        SMaterial m = of(EMT_SOLID);
        m.ZBuffer = t.mode;
        apply(m);
        EXPECT_EQ(rs(RS_ZENABLE), t.enable);
        // With the depth test off the comparison function has no effect, so it is not checked.
        if (t.enable) {
            EXPECT_EQ(rs(RS_ZFUNC), t.func);
        }
    }
    // Inverting alone re-applies the test at the next material application.
    remake();
    apply(of(EMT_SOLID));
    // Comes after a material has been applied, so the device still holds the old comparison until
    // the next one.
    driver->setInvertDepth(true);
    SMaterial other = of(EMT_SOLID);
    // A different colour makes this another material, while its type and depth mode are those of
    // the first.
    other.Diffuse = SColor(0xff000000);
    apply(other);
    EXPECT_EQ(rs(RS_ZFUNC), static_cast<u32>(CMP_GREATEREQUAL));

    const struct
    {
        s32 type;
        bool zwrite, allow;
        // A material that does not want depth writes never gets them, whatever the allow flag
        // says. One that does gets them if its type is opaque or the flag is set.
        // EMT_TRANS_ALPHACH_REF writes without the flag, as its renderer does not call itself
        // transparent.
        u32 writes;
    } writes[] = {{EMT_SOLID, true, false, 1},
                  {EMT_SOLID, false, false, 0},
                  {EMT_TRANS_ADD, true, false, 0},
                  {EMT_TRANS_ADD, true, true, 1},
                  {EMT_TRANS_ALPHACH, true, false, 0},
                  {EMT_TRANS_VERTEX_ALPHA, true, false, 0},
                  {EMT_TRANS_REFLECTION_2LAYER, true, false, 0},
                  {EMT_TRANS_VERTEX_ALPHA_AND_CHANNEL, true, false, 0},
                  {EMT_TRANS_ALPHACH_REF, true, false, 1},
                  {EMT_TRANS_ADD, false, true, 0}};
    for (const auto& w : writes) {
        SCOPED_TRACE(testing::Message() << materialTypeNames[w.type] << " zwrite " << w.zwrite << " allow "
                                        << w.allow);
        remake();
        driver->setAllowZWriteOnTransparent(w.allow);
        SMaterial m = of(w.type);
        m.ZWriteEnable = w.zwrite;
        apply(m);
        EXPECT_EQ(rs(RS_ZWRITEENABLE), w.writes);
    }
}

TEST_F(D3D9Materials, CullingWithInversion)
{
    // Culling back faces gives CCW and front faces CW, and inversion swaps the two. With both set
    // the front face rule wins, so the mode is CW. With neither set nothing is culled, inverted or
    // not.
    const struct
    {
        bool back, front, inverted;
        u32 mode;
    } cases[] = {{true, false, false, CULL_CCW}, {true, false, true, CULL_CW},  {false, true, false, CULL_CW},
                 {false, true, true, CULL_CCW},  {true, true, false, CULL_CW},  {false, false, false, CULL_NONE},
                 {false, false, true, CULL_NONE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.back << c.front << c.inverted);
        remake();
        driver->setInvertCulling(c.inverted);
        SMaterial m = of(EMT_SOLID);
        m.BackfaceCulling = c.back;
        m.FrontfaceCulling = c.front;
        apply(m);
        EXPECT_EQ(rs(RS_CULLMODE), c.mode);
    }
}

TEST_F(D3D9Materials, FogUnderAndWithoutTheOverride)
{
    // With the override on, the material's own flag is ignored, and normal and parallax map types
    // get no fog even if the override asks for it. With it off, the material's flag decides for
    // every type listed, normal maps included.
    const struct
    {
        bool overrideOn, overrideFog, materialFog;
        s32 type;
        u32 fog;
    } cases[] = {
        {true, true, false, EMT_SOLID, 1},
        {true, true, false, EMT_NORMALMAP_SOLID, 0},
        {true, true, true, EMT_PARALLAXMAP_TRANS_VERTEXALPHA, 0},
        {true, true, false, EMT_ONETEXTURE_BLEND, 1},
        {true, false, true, EMT_SOLID, 0},
        {false, false, true, EMT_SOLID, 1},
        {false, true, false, EMT_SOLID, 0},
        {false, false, true, EMT_NORMALMAP_SOLID, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "override " << c.overrideOn << "/" << c.overrideFog << " material "
                                        << c.materialFog << " type " << c.type);
        remake();
        // The null driver starts with the override on and fog off.
        bool on = false, fog = true;
        // Both variables start with the opposite of the expected answer, so a call that left
        // either untouched would be noticed.
        driver->fogOverride(on, fog);
        EXPECT_TRUE(on);
        EXPECT_FALSE(fog);
        driver->setFogOverride(c.overrideOn, c.overrideFog);
        SMaterial m = of(c.type, c.type == EMT_ONETEXTURE_BLEND ? 1030.0f : 0.5f);
        m.FogEnable = c.materialFog;
        apply(m);
        EXPECT_EQ(rs(RS_FOGENABLE), c.fog);
    }
}

TEST_F(D3D9Materials, SwitchingTheFogOverrideLeavesNoStaleFog)
{
    // The material's fog without the override, then the override's "no fog":
    // both compare with what the device holds.
    driver->setFogOverride(false, false);
    SMaterial m = of(EMT_SOLID);
    m.FogEnable = true;
    apply(m);
    ASSERT_EQ(rs(RS_FOGENABLE), 1u);
    driver->setFogOverride(true, false);
    // The new colour makes this a changed material, so its states are applied again under the new
    // override. FogEnable stays true, so the 0 expected below can come only from the override.
    m.Diffuse = SColor(0xff112233);
    apply(m);
    EXPECT_EQ(rs(RS_FOGENABLE), 0u);
    // And back: the override's fog, then a material without it.
    driver->setFogOverride(true, true);
    m.Diffuse = SColor(0xff445566);
    apply(m);
    ASSERT_EQ(rs(RS_FOGENABLE), 1u);
    driver->setFogOverride(false, false);
    // This time the material's own flag turns the fog off, while the device still holds the fog of
    // the override.
    m.FogEnable = false;
    apply(m);
    EXPECT_EQ(rs(RS_FOGENABLE), 0u);
}

TEST_F(D3D9Materials, CommonStatesOfTheMaterial)
{
    SMaterial m = of(EMT_SOLID);
    m.Wireframe = true;
    m.GouraudShading = false;
    m.Lighting = false;
    // A shininess above zero is what the specular highlights expected below depend on; the same
    // value arrives as the material's power.
    m.Shininess = 20.0f;
    m.NormalizeNormals = true;
    m.StrokeWidth = 3.5f;
    // Alpha 0x80 is 128, so the device must get 128 / 255, about 0.502.
    m.Diffuse = SColor(0x80ff0000);
    m.Layers[0].TextureWrap = ETW_CLAMP_TO_BORDER;
    m.Layers[1].TextureWrap = ETW_MIRROR;
    m.Layers[2].TextureWrap = ETW_CLAMP_TO_EDGE;
    // The layers differ on purpose. Layer 0, without bilinear filtering, gets point sampling and
    // no mip filter. Layer 1 asks for both anisotropic and trilinear: the first decides the
    // magnifying and minifying filters, the second makes the mip filter linear. Layer 2 keeps the
    // default filters, linear with point mips, and layer 3 shows the default wrap mode.
    m.Layers[0].BilinearFilter = false;
    m.Layers[1].AnisotropicFilter = 1;
    m.Layers[1].TrilinearFilter = true;
    apply(m);
    EXPECT_EQ(rs(RS_FILLMODE), static_cast<u32>(FILL_WIREFRAME));
    EXPECT_EQ(rs(RS_SHADEMODE), static_cast<u32>(SHADE_FLAT));
    EXPECT_EQ(rs(RS_LIGHTING), 0u);
    EXPECT_EQ(rs(RS_SPECULARENABLE), 1u);
    EXPECT_EQ(rs(RS_SPECULARMATERIALSOURCE), static_cast<u32>(MCS_MATERIAL));
    EXPECT_EQ(rs(RS_NORMALIZENORMALS), 1u);
    f32 size;
    const u32 bits = rs(RS_POINTSIZE);
    // The point size travels as the bits of a float in an integer state, so they are copied back
    // into a float and not converted.
    std::memcpy(&size, &bits, 4);
    EXPECT_EQ(size, 3.5f);
    EXPECT_FLOAT_EQ(state().material.diffuse.r, 1.0f);
    EXPECT_FLOAT_EQ(state().material.diffuse.a, 128.0f / 255.0f);
    EXPECT_EQ(state().material.power, 20.0f);
    const auto& s = state().samplerStates;
    EXPECT_EQ(s[0][SAMP_ADDRESSU], static_cast<u32>(TADDRESS_BORDER));
    EXPECT_EQ(s[1][SAMP_ADDRESSV], static_cast<u32>(TADDRESS_MIRROR));
    EXPECT_EQ(s[2][SAMP_ADDRESSU], static_cast<u32>(TADDRESS_CLAMP));
    EXPECT_EQ(s[3][SAMP_ADDRESSU], static_cast<u32>(TADDRESS_WRAP));
    EXPECT_EQ(s[0][SAMP_MAGFILTER], static_cast<u32>(TEXF_POINT));
    EXPECT_EQ(s[0][SAMP_MIPFILTER], static_cast<u32>(TEXF_NONE));
    EXPECT_EQ(s[1][SAMP_MAGFILTER], static_cast<u32>(TEXF_ANISOTROPIC));
    EXPECT_EQ(s[1][SAMP_MINFILTER], static_cast<u32>(TEXF_ANISOTROPIC));
    EXPECT_EQ(s[1][SAMP_MIPFILTER], static_cast<u32>(TEXF_LINEAR));
    EXPECT_EQ(s[2][SAMP_MAGFILTER], static_cast<u32>(TEXF_LINEAR));
    EXPECT_EQ(s[2][SAMP_MIPFILTER], static_cast<u32>(TEXF_POINT));

    // Points, and anisotropy the device lacks.
    standin.config().caps.textureFilterCaps = 0;
    // The caps were changed under a living driver; a new one is made so that it starts with them.
    remake();
    // Taken back so that DrawAsPoints alone decides the fill mode.
    m.Wireframe = false;
    m.DrawAsPoints = true;
    apply(m);
    EXPECT_EQ(rs(RS_FILLMODE), static_cast<u32>(FILL_POINT));
    // Layer 1 still asks for anisotropic filtering, but without the cap it falls back to linear.
    EXPECT_EQ(state().samplerStates[1][SAMP_MAGFILTER], static_cast<u32>(TEXF_LINEAR));
}

TEST_F(D3D9Materials, NamedValuesAreRefusedByFixedFunctionRenderers)
{
    RecordingLogger log;
    const f32 v[4] = {};
    // No material has been set yet, and the call is refused whatever the name is. Both calls must
    // return false and log one line each, at information level and not as a warning.
    EXPECT_FALSE(driver->setVertexShaderConstant("x", v, 4));
    EXPECT_FALSE(driver->setPixelShaderConstant("x", v, 4));
    EXPECT_EQ(log.lines, (std::vector<std::string>(2, "Invalid material to set variable in.")));
    EXPECT_EQ(log.levels, (std::vector<ELogLevel>(2, ELL_INFORMATION)));
}

} // namespace
} // namespace ulx::video

// The Direct3D 9 driver's 3D drawing on the stand-in: primitive lists from
// memory and from bound buffers, point sprites, the line loop, lines,
// transformations, texture binding, lights, clip planes and the viewport.

#include "tests/support/D3D9Standin.h"
#include "tests/support/RecordingLogger.h"
#include "video/CImage.h"
#include "video/d3d9/CD3D9Driver.h"
#include "video/d3d9/CD3D9Texture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace ulx::video {
namespace {

using namespace d3d9;
using test::D3D9Standin;
using test::RecordingLogger;

class D3D9Drawing : public testing::Test
{
protected:
    void SetUp() override
    {
        // An ASSERT inside startDriver returns from that function alone. This wrapper passes the
        // failure on, so SetUp stops as well.
        ASSERT_NO_FATAL_FAILURE(startDriver());
        for (u32 i = 0; i < 8; ++i)
            vertices.push_back(S3DVertex(static_cast<f32>(i), 0, 0, 0, 0, 1, SColor(0xff000000 | i), 0, 0));
    }
    // A driver in its first frame, made with the stand-in's caps as they are now.
    void startDriver()
    {
        // The 100 x 80 size matters to the viewport test, which clips against it. Whatever the
        // factory returns is stored before it is tested, so after a failed start the pointer is
        // null and not a released driver.
        driver = static_cast<CD3D9Driver*>(makeDirect3D9Driver({100, 80}, D3D9Standin::window(), 32, false, false,
                                                               nullptr, false, false, false, false, nullptr));
        ASSERT_NE(driver, nullptr);
        ASSERT_TRUE(driver->beginFrame(true, true, SColor(0), D3D9Standin::window(), nullptr));
    }
    void restartDriver()
    {
        driver->endFrame();
        driver->releaseReference();
        startDriver();
    }
    void TearDown() override
    {
        if (driver) {
            driver->endFrame();
            driver->releaseReference();
        }
        EXPECT_EQ(standin.aliveTotal(), 0u);
    }
    const std::vector<standin::SDrawRecord>& draws() const { return standin.device()->draws(); }
    const standin::SDeviceState& state() const { return standin.device()->state(); }

    D3D9Standin standin;
    CD3D9Driver* driver = nullptr;
    std::vector<S3DVertex> vertices;
};

TEST_F(D3D9Drawing, EveryPrimitiveTypeFromMemoryAndFromBuffers)
{
    const u16 indices[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    const struct
    {
        // Unqualified, this is the driver's own enumeration. The device has one of the same name,
        // which needs the d3d9:: prefix two lines down.
        EPrimitiveType type;
        // Chosen to fit eight indices: a strip through 8 points has 7 lines, separate lines use
        // them in pairs (4), a triangle strip or fan gives 8 - 2 = 6, and 2 separate triangles use
        // 6 of the 8.
        u32 primitives;
        std::vector<d3d9::EPrimitiveType> drawn; // device types, in order; empty: nothing drawn
    } cases[] = {
        {EPT_POINTS, 8, {PT_POINTLIST}},
        {EPT_LINE_STRIP, 7, {PT_LINESTRIP}},
        {EPT_LINE_LOOP, 7, {PT_LINESTRIP, PT_LINELIST}},
        {EPT_LINES, 4, {PT_LINELIST}},
        {EPT_TRIANGLE_STRIP, 6, {PT_TRIANGLESTRIP}},
        {EPT_TRIANGLE_FAN, 6, {PT_TRIANGLEFAN}},
        {EPT_TRIANGLES, 2, {PT_TRIANGLELIST}},
        {EPT_QUAD_STRIP, 3, {}},
        {EPT_QUADS, 2, {}},
        {EPT_POLYGON, 8, {}},
        {EPT_POINT_SPRITES, 8, {PT_POINTLIST}},
    };
    // Buffers bound as drawHardwareBuffer binds them.
    IDirect3DDevice9* device = driver->d3dDevice();
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    // 36 bytes is the standard vertex: position 12, normal 12, colour 4 and texture coordinates 8.
    // The same number is the stream's stride below.
    ASSERT_EQ(device->CreateVertexBuffer(8 * 36, USAGE_WRITEONLY, FVF_STANDARD, POOL_DEFAULT, &vb), RES_OK);
    // Eight 16-bit indices make 16 bytes.
    ASSERT_EQ(device->CreateIndexBuffer(16, USAGE_WRITEONLY, FMT_INDEX16, POOL_DEFAULT, &ib), RES_OK);
    void* data = nullptr;
    // Offset 0 with size 0 locks the whole buffer. The pointer holds until Unlock and is then
    // reused for the index buffer.
    vb->Lock(0, 0, &data, 0);
    std::memcpy(data, vertices.data(), 8 * 36);
    vb->Unlock();
    ib->Lock(0, 0, &data, 0);
    std::memcpy(data, indices, 16);
    ib->Unlock();

    for (const bool fromBuffers : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "type " << c.type << (fromBuffers ? " from buffers" : " from memory"));
            // Draw records pile up on the device, so they are emptied here to let the counts below
            // speak for one case.
            standin.device()->clearDraws();
            if (fromBuffers) {
                // Stream and indices have to be bound before the call: with null for both lists
                // the driver has nothing else to draw from. They are unbound afterwards, so that
                // the next case does not start with buffers left over from this one.
                device->SetStreamSource(0, vb, 0, 36);
                device->SetIndices(ib);
                driver->drawPrimitives(nullptr, 8, nullptr, c.primitives, EVT_STANDARD, c.type, EIT_16BIT);
                device->SetStreamSource(0, nullptr, 0, 0);
                device->SetIndices(nullptr);
            } else {
                driver->drawPrimitives(vertices.data(), 8, indices, c.primitives, EVT_STANDARD, c.type, EIT_16BIT);
            }
            // The closing line of a loop is drawn from memory only.
            std::vector<d3d9::EPrimitiveType> expected = c.drawn;
            // The loop's list ends with the closing line, so popping the last entry leaves the
            // strip alone.
            if (fromBuffers && c.type == EPT_LINE_LOOP)
                expected.pop_back();
            // Fatal, because the loop below indexes draws() by the expected size. For quad strips,
            // quads and polygons both sizes must be 0.
            ASSERT_EQ(draws().size(), expected.size());
            for (size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(draws()[i].type, expected[i]);
                EXPECT_STREQ(draws()[i].call, fromBuffers ? "DrawIndexedPrimitive" : "DrawIndexedPrimitiveUP");
            }
            // The count is checked on the first draw alone, since the closing line of a loop is a
            // second draw with a count of 1.
            if (!expected.empty()) {
                EXPECT_EQ(draws()[0].primitiveCount, c.primitives);
            }
        }
    }
    // The test created both buffers and so has to release them before TearDown counts the live
    // objects.
    vb->Release();
    ib->Release();
}

TEST_F(D3D9Drawing, DrawsOfAnUnchangedMaterialIssueOnlyTheDraw)
{
    SMaterial m;
    m.Type = EMT_TRANS_ALPHACH;
    m.Diffuse = SColor(0xff336699);
    driver->setCurrentMaterial(m);
    const u16 indices[3] = {0, 1, 2};
    // This first draw brings the device up to date with the material and the vertex format. Those
    // calls fall before the mark and are not compared.
    driver->drawPrimitives(vertices.data(), 3, indices, 1, EVT_STANDARD, EPT_TRIANGLES, EIT_16BIT);
    const size_t mark = standin.log().mark();
    for (int i = 0; i < 5; ++i)
        driver->drawPrimitives(vertices.data(), 3, indices, 1, EVT_STANDARD, EPT_TRIANGLES, EIT_16BIT);
    // The text reads: triangle list (4), lowest index 0, 3 vertices, 1 primitive, index format,
    // stride 36. Comparing the whole list proves that no render state, texture or format call
    // slips in between the five draws.
    EXPECT_EQ(standin.log().callsText(mark),
              std::vector<std::string>(5, "DrawIndexedPrimitiveUP 4 0 3 1 " + std::to_string(FMT_INDEX16) + " 36"));
}

TEST_F(D3D9Drawing, PointSpriteStatesBeforeAndAfter)
{
    SMaterial m;
    m.StrokeWidth = 4.0f;
    driver->setCurrentMaterial(m);
    const u16 indices[4] = {0, 1, 2, 3};
    // Render states travel as 32-bit integers, so a float is sent as its bit pattern and not
    // converted: 4.0f appears in the log as 1082130432 (0x40800000), not as 4.
    const auto rs = [](ERenderState s, f32 v) {
        return "SetRenderState " + std::to_string(static_cast<u32>(s)) + " " + std::to_string(std::bit_cast<u32>(v));
    };
    const auto flag = [](ERenderState s, u32 v) {
        return "SetRenderState " + std::to_string(static_cast<u32>(s)) + " " + std::to_string(v);
    };
    for (const bool sprites : {true, false}) {
        SCOPED_TRACE(sprites ? "sprites" : "points");
        // Flushes pending material states ahead of the mark, which leaves the log with just the
        // calls that drawing points adds.
        driver->apply3DStates();
        const size_t mark = standin.log().mark();
        driver->drawPrimitives(vertices.data(), 4, indices, 4, EVT_STANDARD, sprites ? EPT_POINT_SPRITES : EPT_POINTS,
                               EIT_16BIT);
        std::vector<std::string> expected;
        // The sprite flag encloses everything else: switched on before the first point state and
        // off after the last. Plain points run the same sequence without it.
        if (sprites)
            expected.push_back(flag(RS_POINTSPRITEENABLE, 1));
        // The point size is the material's StrokeWidth of 4. The size and scale states have to
        // precede the draw to affect it, and scaling is switched off again after it so that later
        // draws do not inherit it.
        for (const std::string& s :
             {flag(RS_POINTSCALEENABLE, 1), rs(RS_POINTSIZE, 4.0f), rs(RS_POINTSCALE_C, 1.0f),
              rs(RS_POINTSIZE_MIN, 0.0f), rs(RS_POINTSCALE_A, 0.0f), rs(RS_POINTSCALE_B, 0.0f),
              std::string("DrawIndexedPrimitiveUP 1 0 4 4 14 36"), flag(RS_POINTSCALEENABLE, 0)})
            expected.push_back(s);
        if (sprites)
            expected.push_back(flag(RS_POINTSPRITEENABLE, 0));
        // Vector equality checks the order as well as the content, so a state set after the draw
        // would fail here.
        EXPECT_EQ(standin.log().callsText(mark), expected);
    }
}

TEST_F(D3D9Drawing, LineLoopClosesThroughTheIndexEntries)
{
    // Starting at 0 and counting up, these lists cannot tell a closing line built from the index
    // entries from one built from bare positions. The shifted lists below can.
    const u16 plain16[4] = {0, 1, 2, 3};
    const u32 plain32[4] = {0, 1, 2, 3};
    // An index list that does not start at 0: its closing line joins
    // vertices 5 and 2, not 0 and 3.
    const u16 shifted16[4] = {5, 4, 3, 2};
    // The 32-bit list has different values from the 16-bit one, so reading it with the wrong entry
    // size would give wrong vertices.
    const u32 shifted32[4] = {7, 6, 5, 4};
    const struct
    {
        const void* indices;
        EIndexType type;
        // Three primitives use four entries: the strip takes all of them, and the closing line
        // takes entry 0 and entry 3, which are vertices 5 and 2 for the first shifted list.
        std::vector<u32> strip, closing;
    } cases[] = {
        {plain16, EIT_16BIT, {0, 1, 2, 3}, {0, 3}},
        {plain32, EIT_32BIT, {0, 1, 2, 3}, {0, 3}},
        {shifted16, EIT_16BIT, {5, 4, 3, 2}, {5, 2}},
        {shifted32, EIT_32BIT, {7, 6, 5, 4}, {7, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.closing[0] << "-" << c.closing[1] << " " << c.type);
        standin.device()->clearDraws();
        // The vertex count is 8, although the loop has four corners, because the indices reach up
        // to 7.
        driver->drawPrimitives(vertices.data(), 8, c.indices, 3, EVT_STANDARD, EPT_LINE_LOOP, c.type);
        // Fatal, as both records are read below.
        ASSERT_EQ(draws().size(), 2u);
        EXPECT_EQ(draws()[0].type, PT_LINESTRIP);
        EXPECT_EQ(draws()[0].primitiveCount, 3u);
        EXPECT_EQ(draws()[0].indices, c.strip);
        EXPECT_EQ(draws()[1].type, PT_LINELIST);
        EXPECT_EQ(draws()[1].primitiveCount, 1u);
        EXPECT_EQ(draws()[1].indices, c.closing);
        // In the list's own index format.
        const std::string format = std::to_string(c.type == EIT_32BIT ? FMT_INDEX32 : FMT_INDEX16);
        // The closing line is the last call in the log: line list (2), lowest index 0, 8 vertices,
        // 1 line. A 32-bit list must not be closed with 16-bit indices, or the device would read
        // the pair wrongly.
        EXPECT_EQ(standin.log().calls().back().text(), "DrawIndexedPrimitiveUP 2 0 8 1 " + format + " 36");
    }
}

TEST_F(D3D9Drawing, TooManyPrimitivesAndEmptyListsDrawNothing)
{
    // The limit has to be in the caps before the driver is made, so the driver from SetUp is
    // replaced.
    standin.config().caps.maxPrimitiveCount = 10;
    ASSERT_NO_FATAL_FAILURE(restartDriver());
    // 11 triangles need 33 indices, so even the refused draw is given a full list.
    std::vector<u16> indices(33, 0);
    // Created after the restart, so that the lines logged while the driver starts are not
    // recorded.
    RecordingLogger log;
    // 11 is the first count above the limit of 10.
    driver->drawPrimitives(vertices.data(), 8, indices.data(), 11, EVT_STANDARD, EPT_TRIANGLES, EIT_16BIT);
    EXPECT_EQ(log.lines, std::vector<std::string>{"Could not draw triangles, too many primitives(11), maxium is 10."});
    EXPECT_EQ(log.levels, std::vector<ELogLevel>{ELL_ERROR});
    // From here each call breaks one condition: no vertices, no primitives, vertices without
    // indices, and a vertex type outside the enumeration. The log was compared before them, so
    // what they may log is not checked.
    driver->drawPrimitives(vertices.data(), 0, indices.data(), 1, EVT_STANDARD, EPT_TRIANGLES, EIT_16BIT);
    driver->drawPrimitives(vertices.data(), 8, indices.data(), 0, EVT_STANDARD, EPT_TRIANGLES, EIT_16BIT);
    driver->drawPrimitives(vertices.data(), 8, nullptr, 1, EVT_STANDARD, EPT_TRIANGLES, EIT_16BIT);
    driver->drawPrimitives(vertices.data(), 8, indices.data(), 1, static_cast<EVertexType>(7), EPT_TRIANGLES,
                           EIT_16BIT);
    EXPECT_TRUE(draws().empty());
}

TEST_F(D3D9Drawing, VertexFormatsAreSetOnChange)
{
    std::vector<S3DVertexTangents> tangents(3);
    std::vector<S3DVertex2TCoords> two(3);
    const u16 indices[3] = {0, 1, 2};
    // A new driver has already set the standard format, so the tangent draw counts as a change.
    const size_t mark = standin.log().mark();
    driver->drawPrimitives(tangents.data(), 3, indices, 1, EVT_TANGENTS, EPT_TRIANGLES, EIT_16BIT);
    driver->drawPrimitives(tangents.data(), 3, indices, 1, EVT_TANGENTS, EPT_TRIANGLES, EIT_16BIT);
    driver->drawPrimitives(two.data(), 3, indices, 1, EVT_2TCOORDS, EPT_TRIANGLES, EIT_16BIT);
    u32 fvfCalls = 0;
    std::vector<std::string> strides;
    for (const std::string& call : standin.log().callsText(mark)) {
        // rfind with position 0 can match at the start alone, which makes it a prefix test.
        if (call.rfind("SetFVF", 0) == 0)
            ++fvfCalls;
        // The stride is the last word of the call, so everything after the final space is taken.
        if (call.rfind("DrawIndexedPrimitiveUP", 0) == 0)
            strides.push_back(call.substr(call.rfind(' ') + 1));
    }
    // Three draws but two changes: standard to tangents, then tangents to two texture coordinates.
    // The repeated tangent draw sets nothing.
    EXPECT_EQ(fvfCalls, 2u);
    // The strides build on the 36 bytes of the standard vertex: tangent and binormal add 24, a
    // second pair of texture coordinates adds 8.
    EXPECT_EQ(strides, (std::vector<std::string>{"60", "60", "44"}));
    EXPECT_EQ(state().fvf, FVF_TWO_TCOORDS);
}

TEST_F(D3D9Drawing, Line3D)
{
    driver->drawLine3D({1, 2, 3}, {4, 5, 6}, SColor(0xff00ff00));
    ASSERT_EQ(draws().size(), 1u);
    const standin::SDrawRecord& d = draws()[0];
    EXPECT_STREQ(d.call, "DrawPrimitiveUP");
    EXPECT_EQ(d.type, PT_LINELIST);
    EXPECT_EQ(d.primitiveCount, 1u);
    ASSERT_EQ(d.vertices.size(), 2u);
    // Component 2 of the second vertex is the z of the line's end, which shows that both points
    // arrive in order.
    EXPECT_EQ(d.vertices[1].position[2], 6.0f);
    EXPECT_EQ(d.vertices[0].colour, 0xff00ff00u);
    EXPECT_EQ(d.vertices[0].normal[1], 0.0f);
}

TEST_F(D3D9Drawing, TransformationsAndTextureMatrices)
{
    core::matrix4 m;
    // The matrix starts as identity. Element 12 is the x translation, so one changed number is
    // enough to recognise it on the device.
    m[12] = 5.0f;
    driver->setMatrix(ETS_WORLD, m);
    EXPECT_EQ(state().transforms[TS_WORLD].m[12], 5.0f);
    driver->setMatrix(ETS_TEXTURE_2, m);
    EXPECT_EQ(state().transforms[TS_TEXTURE0 + 2].m[12], 5.0f);
    // Setting the matrix alone is not enough: a stage ignores its texture matrix until its
    // transform flag is on, here for two coordinates.
    EXPECT_EQ(state().stageStates[2][TSS_TEXTURETRANSFORMFLAGS], static_cast<u32>(TTFF_COUNT2));
    EXPECT_EQ(driver->matrix(ETS_TEXTURE_2)[12], 5.0f);
    // The view matrix still holds the identity's 0 in this element, so the world and texture calls
    // did not touch it.
    EXPECT_EQ(driver->matrix(ETS_VIEW)[12], 0.0f);
    // Leaving 3D and coming back sets the three 3D transforms from the kept ones.
    driver->setMatrix(ETS_VIEW, m);
    EXPECT_EQ(state().transforms[TS_VIEW].m[12], 5.0f);
}

TEST_F(D3D9Drawing, MaterialTexturesAndTheWireframeOverride)
{
    CImage image(ECF_A8R8G8B8, {4, 4});
    // The test releases none of the three textures, yet TearDown expects nothing alive: they
    // belong to the driver.
    ITexture* a = driver->addTextureFromImage("a", &image);
    ITexture* b = driver->addTextureFromImage("b", &image);
    ITexture* c = driver->addTextureFromImage("c", &image);
    SMaterial m;
    m.setLayerTexture(0, a);
    m.setLayerTexture(1, b);
    m.setLayerTexture(2, c);
    driver->setCurrentMaterial(m);
    EXPECT_EQ(state().textures[0], static_cast<CD3D9Texture*>(a)->d3dTexture());
    EXPECT_EQ(state().textures[2], static_cast<CD3D9Texture*>(c)->d3dTexture());
    // All four stages get the flag, including stage 3, which has no texture in this material.
    for (u32 s = 0; s < 4; ++s)
        EXPECT_EQ(state().stageStates[s][TSS_TEXTURETRANSFORMFLAGS], static_cast<u32>(TTFF_COUNT2)) << s;

    // The override takes effect with the material set after it and the state pass that follows.
    // Layers 0 and 1 then lose their textures while layer 2 keeps its own.
    driver->setWireframeOverride(true);
    driver->setCurrentMaterial(m);
    driver->apply3DStates();
    EXPECT_EQ(state().textures[0], nullptr);
    EXPECT_EQ(state().textures[1], nullptr);
    EXPECT_EQ(state().textures[2], static_cast<CD3D9Texture*>(c)->d3dTexture());
    EXPECT_EQ(state().renderStates[RS_FILLMODE], static_cast<u32>(FILL_WIREFRAME));
    // The caller's material keeps its layers.
    EXPECT_EQ(m.layerTexture(0), a);
}

TEST_F(D3D9Drawing, LightsUpToTheDeviceLimit)
{
    standin.config().caps.maxActiveLights = 2;
    ASSERT_NO_FATAL_FAILURE(restartDriver());
    SLight spot;
    spot.LightType = ELT_SPOT;
    // Cone angles are given in degrees from the axis, while the device wants the full angle in
    // radians. So 10 becomes 20 degrees (about 0.349) and 30 becomes 60 degrees (about 1.047), as
    // checked below.
    spot.InnerCone = 10.0f;
    spot.OuterCone = 30.0f;
    spot.Attenuation = {1.0f, 0.5f, 0.25f};
    spot.DiffuseColor = SColorf(0.5f, 0.25f, 1.0f, 1.0f);
    SLight directional;
    directional.LightType = ELT_DIRECTIONAL;
    driver->addLight(spot);
    driver->addLight(directional);
    // One more than the device allows. It is dropped, and the count stays at 2.
    driver->addLight(spot);
    EXPECT_EQ(driver->lightCount(), 2u);
    ASSERT_EQ(state().lights.size(), 2u);
    // The prefix picks the device's light structure, not the driver's SLight used above.
    const d3d9::SLight& l = state().lights.at(0);
    EXPECT_EQ(l.type, LIGHT_SPOT);
    EXPECT_NEAR(l.theta, 10.0 * 2.0 * M_PI / 180.0, 1e-6);
    EXPECT_NEAR(l.phi, 30.0 * 2.0 * M_PI / 180.0, 1e-6);
    EXPECT_EQ(l.attenuation1, 0.5f);
    EXPECT_EQ(l.attenuation2, 0.25f);
    EXPECT_EQ(l.falloff, 1.0f);
    EXPECT_EQ(l.diffuse.g, 0.25f);
    // 1e38 is close to the top of the f32 range, so the light has in practice no distance at which
    // it is cut off.
    EXPECT_GT(l.range, 1e38f);
    EXPECT_EQ(state().lights.at(1).type, LIGHT_DIRECTIONAL);
    EXPECT_TRUE(state().lightEnabled.at(0));
    EXPECT_TRUE(state().lightEnabled.at(1));

    // Clearing switches the lights off on the device and starts the numbering again. The light
    // added next takes index 0 and overwrites the spot light there.
    driver->clearLights();
    EXPECT_EQ(driver->lightCount(), 0u);
    EXPECT_FALSE(state().lightEnabled.at(0));
    EXPECT_FALSE(state().lightEnabled.at(1));
    driver->addLight(directional);
    EXPECT_EQ(state().lights.at(0).type, LIGHT_DIRECTIONAL);
    EXPECT_TRUE(state().lightEnabled.at(0));
}

TEST_F(D3D9Drawing, AmbientAndFog)
{
    driver->setAmbient(SColorf(0.5f, 0.25f, 1.0f, 1.0f));
    // Channels are cut off, not rounded: 0.5 * 255 = 127.5 gives 7f and 0.25 * 255 = 63.75 gives
    // 3f, where rounding would give 80 and 40.
    EXPECT_EQ(state().renderStates[RS_AMBIENT], 0xff7f3fffu);
    const struct
    {
        bool linear, pixel, range;
    } cases[] = {{true, false, true}, {true, true, false}, {false, false, false}, {false, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.linear << c.pixel << c.range);
        const size_t mark = standin.log().mark();
        driver->setFogParameters(SColor(0xff102030), c.linear, 5.0f, 50.0f, 0.25f, c.pixel, c.range);
        const auto rs = [](ERenderState s, u32 v) {
            return "SetRenderState " + std::to_string(static_cast<u32>(s)) + " " + std::to_string(v);
        };
        // Fog colour is expected in all four rounds although it does not change, so these states
        // go to the device each time. Pixel fog uses the table mode, otherwise the vertex mode is
        // set.
        std::vector<std::string> expected = {rs(RS_FOGCOLOR, 0xff102030),
                                             rs(c.pixel ? RS_FOGTABLEMODE : RS_FOGVERTEXMODE,
                                                c.linear ? FOG_LINEAR : FOG_EXP)};
        // Linear fog is defined by its start and end, exponential fog by its density. The values
        // that do not apply are not sent.
        if (c.linear) {
            expected.push_back(rs(RS_FOGSTART, std::bit_cast<u32>(5.0f)));
            expected.push_back(rs(RS_FOGEND, std::bit_cast<u32>(50.0f)));
        } else {
            expected.push_back(rs(RS_FOGDENSITY, std::bit_cast<u32>(0.25f)));
        }
        // Range-based distance belongs to vertex fog, so with pixel fog the range argument has no
        // effect, as the first and last cases show from both sides.
        if (!c.pixel)
            expected.push_back(rs(RS_RANGEFOGENABLE, c.range ? 1 : 0));
        EXPECT_EQ(standin.log().callsText(mark), expected);
    }
}

TEST_F(D3D9Drawing, ClipPlanes)
{
    const core::plane3df plane(core::vector3df(0, 1, 0), 2.0f);
    // Planes 0 to 5 are accepted. 40 is tried as well as 6 because it lies beyond the width of the
    // 32-bit enable mask.
    EXPECT_FALSE(driver->setUserClipPlane(6, plane, true));
    EXPECT_FALSE(driver->setUserClipPlane(40, plane, true));
    EXPECT_TRUE(driver->setUserClipPlane(0, plane, true));
    EXPECT_EQ(state().clipPlanes[0][1], 1.0f);
    EXPECT_EQ(state().clipPlanes[0][3], 2.0f);
    EXPECT_TRUE(driver->setUserClipPlane(3, plane, true));
    // One bit per plane: planes 0 and 3 give 1 + 8 = 9, and switching plane 0 off leaves 8.
    EXPECT_EQ(state().renderStates[RS_CLIPPLANEENABLE], 0x9u);
    driver->enableUserClipPlane(0, false);
    EXPECT_EQ(state().renderStates[RS_CLIPPLANEENABLE], 0x8u);
    // Neither index may change the mask. On hardware that wraps shift counts, 33 would otherwise
    // turn into bit 1.
    driver->enableUserClipPlane(7, true);
    driver->enableUserClipPlane(33, true);
    EXPECT_EQ(state().renderStates[RS_CLIPPLANEENABLE], 0x8u);
    // Setting a plane without enabling it succeeds and leaves bit 5 clear.
    EXPECT_TRUE(driver->setUserClipPlane(5, plane, false));
    EXPECT_EQ(state().renderStates[RS_CLIPPLANEENABLE], 0x8u);
}

TEST_F(D3D9Drawing, ViewportClippedToTheTarget)
{
    {
        RecordingLogger log;
        // Clipped to 100 x 80, the negative corner moves to 0, 0 and the bottom from 500 to 80,
        // while the right edge at 50 stays.
        driver->setViewport(core::recti(-10, -5, 50, 500));
        EXPECT_TRUE(log.lines.empty());
        EXPECT_EQ(driver->viewport(), core::recti(0, 0, 50, 80));
        const SViewport& v = state().viewport;
        EXPECT_EQ(v.x, 0u);
        EXPECT_EQ(v.width, 50u);
        EXPECT_EQ(v.height, 80u);
    }
    {
        RecordingLogger log;
        const size_t mark = standin.log().mark();
        // The rectangle lies wholly to the right of the target. Both x values clamp to 100, which
        // leaves a width of 0: the driver remembers that rectangle and warns, but makes no
        // SetViewport call.
        driver->setViewport(core::recti(200, 10, 300, 50));
        EXPECT_EQ(log.lines, std::vector<std::string>{"Failed setting the viewport."});
        EXPECT_EQ(log.levels, std::vector<ELogLevel>{ELL_WARNING});
        EXPECT_EQ(driver->viewport(), core::recti(100, 10, 100, 50));
        for (const std::string& call : standin.log().callsText(mark))
            EXPECT_NE(call.rfind("SetViewport", 0), 0u) << call;
    }
    // A bound render target is what the viewport is clipped to.
    ITexture* rt = driver->addRenderTargetTexture({64, 32}, nullptr);
    ASSERT_TRUE(driver->setRenderTargetTexture(rt, false, false, SColor(0)));
    driver->setViewport(core::recti(0, 0, 100, 80));
    EXPECT_EQ(driver->viewport(), core::recti(0, 0, 64, 32));
    // Goes back to the back buffer before TearDown ends the frame.
    ASSERT_TRUE(driver->setRenderTargetTexture(nullptr, false, false, SColor(0)));
}

} // namespace
} // namespace ulx::video

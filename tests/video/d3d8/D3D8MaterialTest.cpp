// The Direct3D 8 driver's material renderers on the stand-in's Direct3D 8
// face: the shared fixed-function set with this driver's two differences,
// and shader renderers that never hold programs.

#include "tests/support/D3D8Standin.h"
#include "tests/support/RecordingLogger.h"
#include "video/d3d8/CD3D8Driver.h"
#include "video/d3d8/CD3D8MaterialRenderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ulx::video {
namespace {

using namespace d3d9;
namespace standin = d3d9::standin;
using test::D3D8Standin;
using test::RecordingLogger;

// A driver inside a frame.
CD3D8Driver* makeDriver()
{
    // The static_cast is unchecked but keeps null as null, so a failed creation can still be
    // tested by the caller.
    auto* d = static_cast<CD3D8Driver*>(makeDirect3D8Driver({800, 600}, D3D8Standin::window(), 32, false, true,
                                                            nullptr, false, false, false, false));
    // On success the caller owns the one reference and must give it back with releaseReference
    // before counting the objects still alive.
    if (d)
        d->beginFrame(true, true, SColor(0), D3D8Standin::window(), nullptr);
    return d;
}

// The callback is reference counted and starts with one reference, which belongs to the test. A
// count of 1 after a registration therefore shows that nobody else still holds it.
class CCountingCallback final : public IShaderConstantSetCallBack
{
public:
    void setConstants(IMaterialRendererServices*, s32) override { ++calls; }
    u32 calls = 0;
};

// One triangle of `type` on tangent or standard vertices; the state calls
// it made.
std::vector<std::string> drawOnce(D3D8Standin& standin, CD3D8Driver* d, EMaterialType type, bool tangents,
                                  f32 param1 = 0.0f)
{
    // Apart from the type and Param1 the material keeps its defaults, so two draws differ by
    // nothing else.
    SMaterial m;
    m.Type = type;
    m.Param1 = param1;
    d->setCurrentMaterial(m);
    // The mark is set after setCurrentMaterial, so device calls made there stay out of the result
    // and the calls of the draw itself remain.
    const size_t mark = standin.log().mark();
    const u16 i[3] = {0, 1, 2};
    if (tangents) {
        // The vertex type picks the drawTriangles overload. The contents stay at their defaults
        // because the tests look at states, not at geometry.
        const S3DVertexTangents v[3];
        d->drawTriangles(v, 3, i, 1);
    } else {
        const S3DVertex v[3];
        d->drawTriangles(v, 3, i, 1);
    }
    std::vector<std::string> out;
    // rfind with position 0 can match just at the start of the text, so this keeps calls by prefix
    // and drops draws and other calls.
    for (const std::string& c : standin.log().callsText(mark))
        if (c.rfind("SetRenderState", 0) == 0 || c.rfind("SetTextureStageState", 0) == 0
            || c.rfind("SetTransform", 0) == 0 || c.rfind("SetVertexShader", 0) == 0
            || c.rfind("SetPixelShader", 0) == 0)
            out.push_back(c);
    return out;
}

TEST(D3D8Materials, TheBuiltInSetWithThisDriversDifferences)
{
    D3D8Standin standin;
    CD3D8Driver* d = makeDriver();
    ASSERT_NE(d, nullptr);
    // Material types serve as indices into this list, so an added or dropped renderer would shift
    // the ids that the other tests rely on.
    ASSERT_EQ(d->materialRendererCount(), 26u);
    EXPECT_STREQ(d->materialRendererName(EMT_SPHERE_MAP), "sphere_map");

    // The sphere map by the camera-space normal; the reflection layers keep
    // the reflection vector.
    drawOnce(standin, d, EMT_SPHERE_MAP, false);
    // The generated coordinates are checked on stage 0 here and on stage 1 for the two-layer
    // reflection below, where the reflecting texture is the second layer.
    EXPECT_EQ(standin.device()->state().stageStates[0][TSS_TEXCOORDINDEX],
              static_cast<u32>(TSS_TCI_CAMERASPACENORMAL));
    drawOnce(standin, d, EMT_REFLECTION_2LAYER, false);
    EXPECT_EQ(standin.device()->state().stageStates[1][TSS_TEXCOORDINDEX],
              static_cast<u32>(TSS_TCI_CAMERASPACEREFLECTIONVECTOR));

    // Vertex alpha and channel: texture times current, alphas of texture and
    // diffuse, and the alpha reference alone applies the states again.
    drawOnce(standin, d, EMT_TRANS_VERTEX_ALPHA_AND_CHANNEL, false, 0.25f);
    const standin::SDeviceState& s = standin.device()->state();
    EXPECT_EQ(s.stageStates[0][TSS_COLOROP], static_cast<u32>(TOP_MODULATE));
    EXPECT_EQ(s.stageStates[0][TSS_COLORARG1], static_cast<u32>(TA_TEXTURE));
    EXPECT_EQ(s.stageStates[0][TSS_COLORARG2], static_cast<u32>(TA_CURRENT));
    EXPECT_EQ(s.stageStates[0][TSS_ALPHAOP], static_cast<u32>(TOP_MODULATE));
    EXPECT_EQ(s.stageStates[0][TSS_ALPHAARG1], static_cast<u32>(TA_TEXTURE));
    EXPECT_EQ(s.stageStates[0][TSS_ALPHAARG2], static_cast<u32>(TA_DIFFUSE));
    // Param1 is scaled to 0..255 and cut off, not rounded: 0.25 * 255 = 63.75 gives 63, and 0.5 *
    // 255 = 127.5 gives 127 below.
    EXPECT_EQ(s.renderStates[RS_ALPHAREF], 63u);
    EXPECT_EQ(s.renderStates[RS_ALPHATESTENABLE], 1u);
    drawOnce(standin, d, EMT_TRANS_VERTEX_ALPHA_AND_CHANNEL, false, 0.5f);
    EXPECT_EQ(standin.device()->state().renderStates[RS_ALPHAREF], 127u);
    // Leaving it switches the alpha test off.
    drawOnce(standin, d, EMT_SOLID, false);
    // The previous draw left the alpha test on, so a 0 here must come from the change of material.
    EXPECT_EQ(standin.device()->state().renderStates[RS_ALPHATESTENABLE], 0u);
    d->releaseReference();
    EXPECT_EQ(standin.aliveTotal(), 0u);
}

TEST(D3D8Materials, NormalAndParallaxMapsDrawAsTheirBase)
{
    D3D8Standin standin;
    // The pairs cover an opaque, an additive and a vertex-alpha base, with both normal and
    // parallax maps among them.
    const struct
    {
        EMaterialType map, base;
    } pairs[] = {{EMT_NORMALMAP_SOLID, EMT_SOLID},
                 {EMT_NORMALMAP_TRANS_ADD, EMT_TRANS_ADD},
                 {EMT_PARALLAXMAP_TRANS_VERTEXALPHA, EMT_TRANS_VERTEX_ALPHA}};
    // The states the device ends with: depth writes aside (the maps are not
    // among the types that keep them off), those of the base.
    const auto same = [](const standin::SDeviceState& x, const standin::SDeviceState& y, bool depthWrites) {
        // The comparison stops at the first difference and names its index, so a failure tells
        // which state to look at.
        for (u32 r = 0; r < RS_COUNT; ++r)
            if ((depthWrites || r != RS_ZWRITEENABLE) && x.renderStates[r] != y.renderStates[r])
                return ::testing::AssertionFailure() << "render state " << r;
        for (u32 t = 0; t < TEXTURE_STAGES; ++t)
            for (u32 k = 0; k < TSS_COUNT; ++k)
                if (x.stageStates[t][k] != y.stageStates[t][k])
                    return ::testing::AssertionFailure() << "stage " << t << " state " << k;
        for (u32 t = 0; t < SAMPLERS; ++t)
            for (u32 k = 0; k < SAMP_COUNT; ++k)
                if (x.samplerStates[t][k] != y.samplerStates[t][k])
                    return ::testing::AssertionFailure() << "sampler " << t << " state " << k;
        return ::testing::AssertionSuccess();
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(static_cast<s32>(p.map));
        CD3D8Driver* a = makeDriver();
        const std::vector<std::string> asMap = drawOnce(standin, a, p.map, true);
        const standin::SDeviceState mapState = standin.device()->state();
        EXPECT_EQ(a->materialRendererAt(p.map)->renderSupport(), 1);
        // A map type is as transparent as its base: false for the solid pair, true for the other
        // two.
        EXPECT_EQ(a->materialRendererAt(p.map)->isTransparent(), p.base != EMT_SOLID);
        a->releaseReference();
        // The base is drawn by a new driver made after the first is gone, so states left by the
        // map draw cannot hide a difference.
        CD3D8Driver* b = makeDriver();
        drawOnce(standin, b, p.base, true);
        // The last argument includes the depth-write state in the comparison for the solid pair
        // alone.
        EXPECT_TRUE(same(mapState, standin.device()->state(), p.base == EMT_SOLID));
        b->releaseReference();
        // SetVertexShader is not checked in the same way, because in Direct3D 8 that call also
        // selects the plain vertex format of fixed-function draws.
        for (const std::string& call : asMap)
            EXPECT_NE(call.rfind("SetPixelShader", 0), 0u) << call; // no program is ever set
    }
    // Only tangent vertices.
    CD3D8Driver* d = makeDriver();
    const struct
    {
        EMaterialType type;
        const char* message;
    } refusals[] = {{EMT_NORMALMAP_SOLID, "Error: Normal map renderer only supports vertices of type EVT_TANGENTS"},
                    {EMT_PARALLAXMAP_SOLID, "Error: Parallax map renderer only supports vertices of type EVT_TANGENTS"}};
    for (const auto& r : refusals) {
        RecordingLogger log;
        // Earlier draws are dropped first, so the empty list below speaks for this refusal alone.
        standin.device()->clearDraws();
        drawOnce(standin, d, r.type, false);
        EXPECT_TRUE(log.has(r.message, ELL_ERROR));
        EXPECT_TRUE(standin.device()->draws().empty());
    }
    // The first of each kind owns the (empty) handles; the others borrow.
    const std::pair<u32, bool> owners[] = {{17, true}, {18, false}, {19, false}, {20, true}, {21, false}, {22, false}};
    for (const auto& [id, owns] : owners) {
        // dynamic_cast gives null for a renderer of another class, so the assertion also proves
        // that ids 17 to 22 are map renderers.
        auto* r = dynamic_cast<CD3D8MapRenderer*>(d->materialRendererAt(id));
        ASSERT_NE(r, nullptr) << id;
        EXPECT_EQ(r->ownsShaders, owns) << id;
        // The handle is zero for owners and borrowers alike, as no program was ever created.
        EXPECT_EQ(r->vertexShaderHandle(), 0u);
    }
    d->releaseReference();
    EXPECT_EQ(standin.aliveTotal(), 0u);
}

TEST(D3D8Materials, AssemblyShadersAlwaysGiveMinusOne)
{
    D3D8Standin standin;
    // The low word holds the shader version, major byte first: 1.1, 1.4 and 2.0. The high word
    // tells vertex (0xfffe) from pixel (0xffff) shaders, so 1.4 becomes 0xfffe0104 and 0xffff0104.
    // Even a device that reports shader support must get the refusal.
    for (u32 version : {0x0101u, 0x0104u, 0x0200u}) {
        // The capabilities are set before the driver is made, so it sees them from its creation
        // on.
        standin.config().caps.vertexShaderVersion = 0xfffe0000u | version;
        standin.config().caps.pixelShaderVersion = 0xffff0000u | version;
        CD3D8Driver* d = makeDriver();
        ASSERT_NE(d, nullptr);
        auto* callback = new CCountingCallback;
        const u32 renderers = d->materialRendererCount();
        // The count is taken beforehand because the solid renderer is passed as the base material,
        // and a leaked renderer could keep a reference to it.
        const s32 solidReferences = d->materialRendererAt(EMT_SOLID)->getReferenceCount();
        EXPECT_EQ(d->registerAsmShader("vs.1.1\nmov oPos, v0", "ps.1.1\nmov r0, v0", callback, EMT_SOLID, 0), -1);
        // A failed registration must not leave an entry behind, or later material ids would move.
        EXPECT_EQ(d->materialRendererCount(), renderers);
        // The renderer went with its references.
        EXPECT_EQ(callback->getReferenceCount(), 1);
        EXPECT_EQ(d->materialRendererAt(EMT_SOLID)->getReferenceCount(), solidReferences);
        // This drops the test's own reference, the last one left.
        callback->releaseReference();
        d->releaseReference();
    }
    EXPECT_EQ(standin.aliveTotal(), 0u);
}

} // namespace
} // namespace ulx::video

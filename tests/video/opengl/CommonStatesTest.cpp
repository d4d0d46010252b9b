// Which render-state groups the driver sends, seen through a recording
// table over the OpenGL calls: the compared groups only on change (or with
// reset all), the groups OpenGL keeps per texture every time.

#include "video/opengl/COpenGLDriver.h"

#include "GLTestSupport.h"
#include "video/opengl/OpenGLContextHooks.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace ulx::video {
namespace {

// Every recorder appends to this one list. OpenGL entry points are plain function pointers, so the
// recorders cannot reach the fixture and share a function-local static instead. The list outlives
// a test, so whoever reads it must clear it first.
std::vector<std::string>& calls()
{
    static std::vector<std::string> log;
    return log;
}

// The recorders pass their calls on through this table, so the context really changes state while
// the log is kept. It is filled once, on first use.
const SOpenGLCalls& real()
{
    static const SOpenGLCalls table = libraryOpenGLCalls();
    return table;
}

// One switch serves capabilities, texture parameters, comparison functions and faces, which works
// because the listed values are all distinct. A value outside the list is logged as a decimal
// number: enabling GL_TEXTURE_2D (0x0DE1) gives "Enable 3553".
std::string capName(GLenum cap)
{
    switch (cap) {
    case GL_LIGHTING: return "LIGHTING";
    case GL_BLEND: return "BLEND";
    case GL_DEPTH_TEST: return "DEPTH_TEST";
    case GL_CULL_FACE: return "CULL_FACE";
    case GL_FOG: return "FOG";
    case GL_NORMALIZE: return "NORMALIZE";
    case GL_CLIP_PLANE0: return "CLIP_PLANE0";
    case GL_TEXTURE_MAG_FILTER: return "MAG";
    case GL_TEXTURE_MIN_FILTER: return "MIN";
    case GL_TEXTURE_WRAP_S: return "WRAP_S";
    case GL_TEXTURE_WRAP_T: return "WRAP_T";
    case GL_TEXTURE_MAX_ANISOTROPY_EXT: return "ANISOTROPY";
    case GL_LESS: return "LESS";
    case GL_LEQUAL: return "LEQUAL";
    case GL_GREATER: return "GREATER";
    case GL_EQUAL: return "EQUAL";
    case GL_FRONT: return "FRONT";
    case GL_BACK: return "BACK";
    case GL_FRONT_AND_BACK: return "FRONT_AND_BACK";
    default: return std::to_string(cap);
    }
}

void APIENTRY recEnable(GLenum cap)
{
    calls().push_back("Enable " + capName(cap));
    real().Enable(cap);
}
void APIENTRY recDisable(GLenum cap)
{
    calls().push_back("Disable " + capName(cap));
    real().Disable(cap);
}
void APIENTRY recTexParameteri(GLenum target, GLenum name, GLint value)
{
    // Only the parameter's name is kept, not the target or value, so a test can count these calls
    // but not tell which filter or wrap mode was set.
    calls().push_back("TexParameteri " + capName(name));
    real().TexParameteri(target, name, value);
}
void APIENTRY recTexParameterf(GLenum target, GLenum name, GLfloat value)
{
    calls().push_back("TexParameterf " + capName(name));
    real().TexParameterf(target, name, value);
}
void APIENTRY recMaterialfv(GLenum face, GLenum name, const GLfloat* v)
{
    calls().push_back("Materialfv");
    real().Materialfv(face, name, v);
}
void APIENTRY recPolygonMode(GLenum face, GLenum mode)
{
    calls().push_back("PolygonMode");
    real().PolygonMode(face, mode);
}
void APIENTRY recShadeModel(GLenum mode)
{
    calls().push_back("ShadeModel");
    real().ShadeModel(mode);
}
void APIENTRY recDepthFunc(GLenum f)
{
    calls().push_back("DepthFunc " + capName(f));
    real().DepthFunc(f);
}
void APIENTRY recDepthMask(GLboolean on)
{
    calls().push_back(on ? "DepthMask on" : "DepthMask off");
    real().DepthMask(on);
}
void APIENTRY recCullFace(GLenum faces)
{
    calls().push_back("CullFace " + capName(faces));
    real().CullFace(faces);
}
void APIENTRY recPointSize(GLfloat s)
{
    calls().push_back("PointSize");
    real().PointSize(s);
}
void APIENTRY recClipPlane(GLenum plane, const GLdouble* eq)
{
    // Only the plane's fourth coefficient is logged. std::to_string prints six decimals, so a
    // distance of 1 reads "ClipPlane 1.000000" and the tests must spell it that way.
    calls().push_back("ClipPlane " + std::to_string(eq[3]));
    real().ClipPlane(plane, eq);
}

class CommonStatesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip here returns from SetUp and the test body does not run, but TearDown still does.
        // That is why the window and driver start as null and are checked there.
        if (!std::getenv("SDL_VIDEODRIVER"))
            GTEST_SKIP() << "SDL_VIDEODRIVER is not set";
        window = gltest::makeGLWindow(32, 32);
        if (!window)
            GTEST_SKIP() << "no window for OpenGL";
        // A null from the factory stays null through the cast, so the one check below covers it.
        driver = dynamic_cast<COpenGLDriver*>(makeOpenGLDriver(gltest::recordFor(window, 32, 32), nullptr));
        if (!driver)
            GTEST_SKIP() << "no OpenGL context here";
        // The recorders replace entries in the driver's own table after it has been made, so its
        // start-up calls go straight to OpenGL. Functions not listed here, such as the texture
        // binding call, leave no trace in the log.
        SOpenGLCalls& gl = driver->GL;
        gl.Enable = &recEnable;
        gl.Disable = &recDisable;
        gl.TexParameteri = &recTexParameteri;
        gl.TexParameterf = &recTexParameterf;
        gl.Materialfv = &recMaterialfv;
        gl.PolygonMode = &recPolygonMode;
        gl.ShadeModel = &recShadeModel;
        gl.DepthFunc = &recDepthFunc;
        gl.DepthMask = &recDepthMask;
        gl.CullFace = &recCullFace;
        gl.PointSize = &recPointSize;
        gl.ClipPlane = &recClipPlane;
        // Drops whatever an earlier test in the same process left in the shared log.
        calls().clear();
    }

    void TearDown() override
    {
        // The driver goes before the window, because its OpenGL context draws into that window.
        if (driver)
            driver->releaseReference();
        if (window)
            os::windowSystem().destroyWindow(window);
    }

    // Compares whole entries, unlike sent(), which takes a prefix. Asking for "CullFace FRONT"
    // here does not count "CullFace FRONT_AND_BACK", while sent() would accept it.
    static size_t count(const std::string& call) { return std::count(calls().begin(), calls().end(), call); }
    static bool sent(const std::string& prefix)
    {
        for (const std::string& c : calls())
            if (c.compare(0, prefix.size(), prefix) == 0)
                return true;
        return false;
    }

    gltest::RecordingLogger logger;
    WindowHandle window = nullptr;
    COpenGLDriver* driver = nullptr;
};

// The groups that compare with the last material: what changes, and the call
// that shows the group was sent.
struct SGroupCase
{
    const char* group;
    // Applied to a default material, so the result differs from the default in this group alone.
    std::function<void(SMaterial&)> change;
    // A prefix for sent(), so "Materialfv" is enough where the log has no further detail.
    const char* call;
};

// The cases lean on the defaults of SMaterial. Back faces are culled by default, so adding
// front-face culling gives FRONT_AND_BACK, and turning back-face culling off leaves nothing to
// cull and disables CULL_FACE. Wireframe and points both show up as PolygonMode.
const SGroupCase groupCases[] = {
    {"colours", [](SMaterial& m) { m.Diffuse = SColor(255, 1, 2, 3); }, "Materialfv"},
    {"shininess", [](SMaterial& m) { m.Shininess = 20.0f; }, "Materialfv"},
    {"polygon mode", [](SMaterial& m) { m.Wireframe = true; }, "PolygonMode"},
    {"points", [](SMaterial& m) { m.DrawAsPoints = true; }, "PolygonMode"},
    {"shading", [](SMaterial& m) { m.GouraudShading = false; }, "ShadeModel"},
    {"lighting", [](SMaterial& m) { m.Lighting = false; }, "Disable LIGHTING"},
    {"depth test", [](SMaterial& m) { m.ZBuffer = EZB_EQUAL; }, "DepthFunc EQUAL"},
    {"no depth test", [](SMaterial& m) { m.ZBuffer = EZB_NO_DEPTH_TEST; }, "Disable DEPTH_TEST"},
    {"culling", [](SMaterial& m) { m.FrontfaceCulling = true; }, "CullFace FRONT_AND_BACK"},
    {"no culling", [](SMaterial& m) { m.BackfaceCulling = false; }, "Disable CULL_FACE"},
    {"normals", [](SMaterial& m) { m.NormalizeNormals = true; }, "Enable NORMALIZE"},
    {"stroke", [](SMaterial& m) { m.StrokeWidth = 3.0f; }, "PointSize"},
};

// Prefixes again: "DepthFunc" covers any comparison function. Groups with a switch are listed with
// both Enable and Disable, so a needless call in either direction is caught. DepthMask and
// TexParameteri are left out because they are sent without comparing.
const char* const comparedCalls[] = {"Materialfv", "PolygonMode", "ShadeModel",   "Enable LIGHTING",
                                     "Disable LIGHTING", "DepthFunc", "Enable DEPTH_TEST", "Disable DEPTH_TEST",
                                     "CullFace",   "Enable CULL_FACE", "Disable CULL_FACE", "Enable NORMALIZE",
                                     "Disable NORMALIZE", "PointSize", "Enable FOG", "Disable FOG"};

TEST_F(CommonStatesTest, UnchangedMaterialSendsOnlyThePerTextureGroupsAndDepthWrites)
{
    const SMaterial m;
    // Reset all sends the groups although both materials are equal, which brings the context in
    // line with m before the comparisons below.
    driver->applyCommonStates(m, m, true);
    EXPECT_TRUE(sent("Materialfv"));
    EXPECT_TRUE(sent("ShadeModel"));
    EXPECT_TRUE(sent("PolygonMode"));

    // The second round shows that an unchanged call leaves nothing pending for the next one.
    for (int round = 0; round < 2; ++round) {
        calls().clear();
        driver->applyCommonStates(m, m, false);
        for (const char* c : comparedCalls)
            EXPECT_FALSE(sent(c)) << c << " sent for an unchanged material";
        // Without multitexture only one unit is set up. Otherwise the four parameters go out once
        // per unit, so with 4 units MAG must appear exactly 4 times.
        const size_t units = driver->hasMultitexture() ? driver->maxTextureUnits() : 1;
        for (const char* c : {"TexParameteri MAG", "TexParameteri MIN", "TexParameteri WRAP_S", "TexParameteri WRAP_T"})
            EXPECT_EQ(count(c), units) << c;
        EXPECT_EQ(count("DepthMask on"), 1u);
    }
}

TEST_F(CommonStatesTest, EachComparedGroupIsSentWhenItChanges)
{
    for (const SGroupCase& c : groupCases) {
        SCOPED_TRACE(c.group);
        const SMaterial last;
        SMaterial next;
        c.change(next);
        calls().clear();
        // The comparison is against the material passed as last, not against what the previous
        // case left in the context, so the cases do not depend on their order.
        driver->applyCommonStates(next, last, false);
        EXPECT_TRUE(sent(c.call));
        // No other compared group goes along.
        size_t compared = 0;
        for (const char* call : comparedCalls)
            if (sent(call))
                ++compared;
        // Two and not one, because a single group can match two prefixes: a depth test may send
        // DepthFunc together with Enable DEPTH_TEST.
        EXPECT_LE(compared, 2u);
        // WRAP_S stands for the per-texture groups, which go out whatever field changed.
        EXPECT_TRUE(sent("TexParameteri WRAP_S"));
        // And with reset all it is sent even when nothing differs.
        calls().clear();
        driver->applyCommonStates(next, next, true);
        EXPECT_TRUE(sent(c.call));
    }
}

TEST_F(CommonStatesTest, DriverWideSwitchesResendTheirGroups)
{
    const SMaterial m;
    driver->applyCommonStates(m, m, true);

    // The material stays the same, so only the switch itself can cause the group to be sent again.
    // The default depth test then goes out as GREATER.
    driver->setInvertDepth(true);
    calls().clear();
    driver->applyCommonStates(m, m, false);
    EXPECT_EQ(count("DepthFunc GREATER"), 1u);
    calls().clear();
    driver->applyCommonStates(m, m, false);
    // The first call after the switch used up the resend, so the next equal call is silent.
    EXPECT_FALSE(sent("DepthFunc"));

    driver->setInvertCulling(true);
    calls().clear();
    driver->applyCommonStates(m, m, false);
    // Back-face culling with inversion becomes FRONT. The whole-entry match matters here, since
    // FRONT_AND_BACK would be wrong.
    EXPECT_EQ(count("CullFace FRONT"), 1u);

    // The fog override decides fog while it is on; the material's flag after.
    driver->setFogOverride(true, true);
    calls().clear();
    SMaterial fogged;
    fogged.FogEnable = true;
    driver->applyCommonStates(fogged, m, false);
    EXPECT_EQ(count("Enable FOG"), 1u);
    calls().clear();
    // The two materials differ in FogEnable, but the override keeps fog on, so there is nothing to
    // send in either direction.
    driver->applyCommonStates(m, fogged, false);
    EXPECT_FALSE(sent("Enable FOG"));
    EXPECT_FALSE(sent("Disable FOG"));
    driver->setFogOverride(false, false);
    calls().clear();
    // With the override gone the same pair of materials is decided by FogEnable again.
    driver->applyCommonStates(fogged, m, false);
    EXPECT_EQ(count("Enable FOG"), 1u);
}

TEST_F(CommonStatesTest, DepthWritesFollowTheTransparencyRule)
{
    const struct
    {
        EMaterialType type;
        bool zWrite;
        bool allowOnTransparent;
        const char* expected;
    } cases[] = {
        {EMT_SOLID, true, false, "DepthMask on"},
        {EMT_SOLID, false, false, "DepthMask off"},
        {EMT_TRANS_ADD, true, false, "DepthMask off"},
        {EMT_TRANS_ALPHACH, true, false, "DepthMask off"},
        {EMT_TRANS_ALPHACH_REF, true, false, "DepthMask on"},
        {EMT_TRANS_VERTEX_ALPHA, true, false, "DepthMask off"},
        {EMT_TRANS_REFLECTION_2LAYER, true, false, "DepthMask off"},
        {EMT_TRANS_VERTEX_ALPHA_AND_CHANNEL, true, false, "DepthMask off"},
        {EMT_TRANS_ADD, true, true, "DepthMask on"},
    };
    for (const auto& c : cases) {
        SMaterial m;
        m.Type = c.type;
        m.ZWriteEnable = c.zWrite;
        // Writes need ZWriteEnable and either a type that does not count as transparent or this
        // switch. EMT_TRANS_ADD is therefore off in its first row and on in the last.
        // EMT_TRANS_ALPHACH_REF keeps its writes without the switch.
        driver->setAllowZWriteOnTransparent(c.allowOnTransparent);
        calls().clear();
        // The same material on both sides is enough, because the depth mask is sent without
        // comparing.
        driver->applyCommonStates(m, m, false);
        EXPECT_EQ(count(c.expected), 1u) << "type " << c.type;
    }
}

TEST_F(CommonStatesTest, ClipPlanesAreResentWhenTheyChangeOrTheViewMoves)
{
    // An assertion, since index 0 below needs at least one plane.
    ASSERT_GT(driver->maxUserClipPlanes(), 0u);
    driver->setUserClipPlane(0, core::plane3df(core::vector3df(0, 1, 0), 1.0f), true);
    EXPECT_EQ(count("ClipPlane 1.000000"), 1u);
    EXPECT_EQ(count("Enable CLIP_PLANE0"), 1u);

    // A new plane on an enabled index reaches OpenGL at once.
    calls().clear();
    driver->setUserClipPlane(0, core::plane3df(core::vector3df(0, 1, 0), 5.0f), true);
    EXPECT_EQ(count("ClipPlane 5.000000"), 1u);

    calls().clear();
    core::matrix4 view;
    view.M[12] = 3.0f;
    // Writing M directly cannot clear this flag, so it is cleared by hand. Left set, the matrix
    // could still be taken for the identity.
    view.knownIdentity = false;
    // glClipPlane transforms the plane by the modelview matrix current at the call, so a plane set
    // under the old view has to be sent again. The distance logged is still 5, as the plane itself
    // did not change.
    driver->setMatrix(ETS_VIEW, view);
    EXPECT_EQ(count("ClipPlane 5.000000"), 1u);

    driver->enableUserClipPlane(0, false);
    calls().clear();
    // The plane is off now, so a changed matrix gives no reason to send it.
    driver->setMatrix(ETS_WORLD, view);
    EXPECT_FALSE(sent("ClipPlane"));
}

TEST_F(CommonStatesTest, TexturesAreSkippedWhenTheStageHoldsThemAndStagesBeyondTheUnitsAreRefused)
{
    // Puts the stage into a known state, so that the second call below is surely a repeat.
    EXPECT_TRUE(driver->setActiveTexture(0, nullptr));
    calls().clear();
    EXPECT_TRUE(driver->setActiveTexture(0, nullptr));
    EXPECT_TRUE(calls().empty());
    // Stages count from 0, so the number of units is the first index past the end: with 4 units,
    // stages 0 to 3 are valid.
    EXPECT_FALSE(driver->setActiveTexture(driver->maxTextureUnits(), nullptr));
}

TEST_F(CommonStatesTest, TwoDimensionalModeUsesAPlainMaterialAndComesBackToThreeD)
{
    driver->apply2DStates(false, false, false);
    EXPECT_EQ(driver->renderMode(), COpenGLDriver::ERM_2D);
    EXPECT_TRUE(sent("Disable DEPTH_TEST"));
    EXPECT_TRUE(sent("Disable LIGHTING"));
    // The plain 2D material is remembered as the last one, so later comparisons start from what
    // OpenGL really holds.
    EXPECT_FALSE(driver->lastMaterial().Lighting);

    // Staying in 2D does not send the plain material again.
    calls().clear();
    // Only the first flag differs from the earlier call. Blending is switched on for it while the
    // material stays as sent.
    driver->apply2DStates(true, false, false);
    EXPECT_FALSE(sent("Materialfv"));
    EXPECT_TRUE(sent("Enable BLEND"));

    driver->setCurrentMaterial(SMaterial());
    driver->set3DStates();
    EXPECT_EQ(driver->renderMode(), COpenGLDriver::ERM_3D);
    // Going back to 3D has applied the states, so no full reset is left waiting for the next draw.
    EXPECT_FALSE(driver->resetRenderStatesPending());
}

} // namespace
} // namespace ulx::video

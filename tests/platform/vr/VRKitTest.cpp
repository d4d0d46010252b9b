/*
 * Exercises the headset kit through its one entry, openVRKit, first with no headset module, then
 * over a simulated headset, and last through the projection helpers. The simulation is shared
 * state outside the test objects: install puts a configuration in place, the kit opened afterwards
 * hands out a headset that follows it, and record gives back what the calls on that headset left
 * behind. Because of this a test installs first, then opens the kit, creates the headset and reads
 * the record. Meshes and matrices are checked by recomputing the expected numbers from the field
 * of view.
 */
#include "platform/modules/ulxModules.h"
#include "platform/vr/IVRKit.h"
#include "platform/vr/sim/SimulatedHeadset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace ulx;
using namespace ulx::vr;

class VRKitTest : public ::testing::Test
{
protected:
    // Runs even when an ASSERT ends a test early, so a simulated headset cannot leak into the next
    // test, which may expect the plain kit.
    void TearDown() override { sim::remove(); }
};

TEST_F(VRKitTest, WithoutModuleOrEntryTheKitStartsAndHasNoHeadset)
{
    // Starts from a known state, since the kit returned depends on what is installed at the moment
    // of the call.
    sim::remove();
    IVRKit* plain = os::openVRKit();
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->initialize());
    EXPECT_EQ(plain->createHmd(0), nullptr);
    plain->shutdown();

    // A module of that name without the open entry is no kit either.
    os::registerModule(MODULE_NAME, nullptr, 0);
    // The same pointer as before is expected: the fallback kit is one shared object, and it still
    // answers after its shutdown.
    EXPECT_EQ(os::openVRKit(), plain);
    // Takes the empty module out again, so that the different kit expected below can come from the
    // simulation alone.
    os::unregisterModule(MODULE_NAME);

    sim::install();
    EXPECT_NE(os::openVRKit(), plain);
}

TEST_F(VRKitTest, SimulatedHeadsetDescribesItselfAndRecordsCalls)
{
    sim::SConfig c;
    // Right before left, so the check of eyeRenderOrder[0] shows that the configured order reaches
    // the description.
    c.eyeOrder[0] = EYE_RIGHT;
    c.eyeOrder[1] = EYE_LEFT;
    sim::install(c);
    IVRKit* kit = os::openVRKit();
    ASSERT_TRUE(kit->initialize());
    // The simulation has one headset, at index 0; another index gives null, not a second object.
    EXPECT_EQ(kit->createHmd(1), nullptr);
    IHmd* hmd = kit->createHmd(0);
    ASSERT_NE(hmd, nullptr);
    const SHmdDesc& d = hmd->description();
    EXPECT_STREQ(d.productName, "Simulated Head-set");
    EXPECT_STREQ(d.displayDeviceName, "\\\\.\\DISPLAY2");
    EXPECT_EQ(d.resolution.w, 1280);
    EXPECT_EQ(d.resolution.h, 800);
    EXPECT_EQ(d.windowsPos.x, 1920);
    EXPECT_EQ(d.eyeRenderOrder[0], EYE_RIGHT);
    EXPECT_FLOAT_EQ(d.defaultEyeFov[0].leftTan, 1.1f);
    // At a pixel density of 1 an eye gets half the display width: 1280 / 2 = 640.
    EXPECT_EQ(hmd->fovTextureSize(EYE_RIGHT, d.defaultEyeFov[1], 1.f).w, 640);

    // Stands in for a window: the test compares its address with the recorded one, so any distinct
    // object will do.
    int window = 0;
    EXPECT_TRUE(hmd->attachToWindow(&window));
    hmd->setEnabledCaps(0x280);
    EXPECT_TRUE(hmd->configureTracking(0x30, 0));
    // This value feeds the eye offsets checked further down: 0.128 / 2 = 0.064 to either side.
    EXPECT_TRUE(hmd->setFloat("IPD", 0.128f));
    EXPECT_FALSE(hmd->setFloat(nullptr, 1.f));
    // A reference to the live record, so the later calls show up in r without fetching it again.
    // It is still read after destroy and shutdown.
    const sim::SRecord& r = sim::record();
    ASSERT_EQ(r.attachedWindows.size(), 1u);
    EXPECT_EQ(r.attachedWindows[0], &window);
    ASSERT_EQ(r.enabledCaps.size(), 1u);
    EXPECT_EQ(r.enabledCaps[0], 0x280u);
    ASSERT_EQ(r.trackingConfigs.size(), 1u);
    EXPECT_EQ(r.trackingConfigs[0].first, 0x30u);
    EXPECT_FLOAT_EQ(sim::property("IPD", 0), 0.128f);
    // The second argument is what comes back for a property nobody set. IPD was set above, so its
    // 0 is not used; EyeHeight was not, so -1 returns.
    EXPECT_FLOAT_EQ(sim::property("EyeHeight", -1), -1);

    // Each eye sits half the eye distance off centre, the left to +x.
    EXPECT_FLOAT_EQ(hmd->renderDesc(EYE_LEFT, d.defaultEyeFov[0]).viewAdjust.x, 0.064f);
    EXPECT_FLOAT_EQ(hmd->renderDesc(EYE_RIGHT, d.defaultEyeFov[1]).viewAdjust.x, -0.064f);

    // Timing returns at once; the wait is recorded, not slept.
    const SFrameTiming t = hmd->beginFrameTiming(0);
    // The time asked for is returned unchanged, 100 seconds ahead; really sleeping until then
    // would stall the test.
    EXPECT_EQ(hmd->waitTillTime(t.timewarpPointSeconds + 100.0), t.timewarpPointSeconds + 100.0);
    hmd->endFrameTiming();
    EXPECT_EQ(r.framesBegun, 1u);
    EXPECT_EQ(r.framesEnded, 1u);
    ASSERT_EQ(r.waits.size(), 1u);

    // A unit quaternion for a turn of 60 degrees about y: sin 30 = 0.5 and cos 30 = 0.8660254.
    sim::setHeadOrientation({0, 0.5f, 0, 0.8660254f});
    EXPECT_FLOAT_EQ(hmd->trackingState(0).headPose.orientation.y, 0.5f);
    SMatrix4f start, end;
    // The two matrices differ in different cells, so start and end swapped on the way would be
    // noticed.
    start.m[0][3] = 2;
    end.m[1][3] = 3;
    sim::setTimewarpMatrices(EYE_RIGHT, start, end);
    SMatrix4f m[2];
    hmd->eyeTimewarpMatrices(EYE_RIGHT, SPosef(), m);
    EXPECT_EQ(m[0].m[0][3], 2);
    EXPECT_EQ(m[1].m[1][3], 3);
    // No matrices were set for the left eye. The array still holds the right eye's 2 in this cell,
    // so reading 0 shows the call overwrites it.
    hmd->eyeTimewarpMatrices(EYE_LEFT, SPosef(), m);
    EXPECT_EQ(m[0].m[0][3], 0);

    // The headset goes before the kit that made it.
    hmd->destroy();
    kit->shutdown();
    EXPECT_EQ(r.destroyCalls, 1u);
    EXPECT_EQ(r.shutdownCalls, 1u);
}

TEST_F(VRKitTest, HeadsetPluggedInLaterOrWithoutName)
{
    // One way a headset can appear: how many creation attempts fail first, its name, and the
    // attempt expected to succeed. Two failures mean success on the third.
    struct SCase
    {
        // A negative count means the headset stays absent.
        s32 absent;
        const char* name;
        int attemptsToObject; // 0: never within four
    };
    const SCase cases[] = {{0, "A", 1}, {2, "A", 3}, {-1, "A", 0}, {0, "", 1}};
    for (const SCase& k : cases)
    {
        sim::SConfig c;
        c.absentAttempts = k.absent;
        c.productName = k.name;
        // Installing again starts the count of attempts afresh, so the last case succeeds at once
        // although the one before it never did.
        sim::install(c);
        IVRKit* kit = os::openVRKit();
        int got = 0;
        // Stops at the first headset; got stays 0 when four attempts bring none, which is the
        // value the table uses for that case.
        for (int attempt = 1; attempt <= 4 && !got; ++attempt)
            if (IHmd* hmd = kit->createHmd(0))
            {
                got = attempt;
                // An empty name must still come with a usable object, so callers cannot take an
                // empty name for a missing headset.
                EXPECT_STREQ(hmd->description().productName, k.name);
                hmd->destroy();
            }
        EXPECT_EQ(got, k.attemptsToObject) << k.absent;
    }
}

// Texture coordinates the render scale and offset give a channel's
// tangents, and the place in the render target the vertex's screen
// position shows with render target halves matching the display halves.
SVector2f uvOf(SVector2f tan, const SVector2f so[2]) { return {tan.x * so[0].x + so[1].x, tan.y * so[0].y + so[1].y}; }

TEST_F(VRKitTest, DistortionMeshesMapIdentityOrTheKnownWarp)
{
    // The same checks run for both warps, because the identity alone would also pass if the warp
    // setting were ignored.
    for (sim::EWarp warp : {sim::EWarp::IDENTITY, sim::EWarp::RADIAL})
    {
        sim::SConfig c;
        c.warp = warp;
        sim::install(c);
        IHmd* hmd = os::openVRKit()->createHmd(0);
        ASSERT_NE(hmd, nullptr);
        // Two eye areas of 640 side by side, the same split as the 1280 wide display, so target
        // and screen positions can be compared directly.
        const SSizei target{640 + 640, 800};
        for (EEye eye : {EYE_LEFT, EYE_RIGHT})
        {
            const SFovPort fov = hmd->description().defaultEyeFov[eye];
            const SRecti vp = eye == EYE_LEFT ? SRecti{0, 0, 640, 800} : SRecti{640, 0, 640, 800};
            SVector2f so[2];
            // so[0] receives the scale and so[1] the offset, the order in which uvOf applies them.
            hmd->renderScaleAndOffset(fov, target, vp, so);
            SDistortionMesh mesh;
            ASSERT_TRUE(hmd->createDistortionMesh(eye, fov, 11, mesh));
            // Neighbouring cells share their corners, so n cells a side need n + 1 vertices a
            // side, and a cell takes two triangles, or 6 indices.
            ASSERT_EQ(mesh.vertexCount, u32((sim::GRID_CELLS + 1) * (sim::GRID_CELLS + 1)));
            ASSERT_EQ(mesh.indexCount, u32(sim::GRID_CELLS * sim::GRID_CELLS * 6));
            for (u32 i = 0; i < mesh.indexCount; ++i)
                ASSERT_LT(mesh.indices[i], mesh.vertexCount);
            f32 worst = 0;
            for (u32 i = 0; i < mesh.vertexCount; ++i)
            {
                const SDistortionVertex& v = mesh.vertices[i];
                // In device coordinates the left eye owns x from -1 to 0 and the right eye 0 to 1;
                // a vertex beyond that would draw into the other eye's half.
                ASSERT_GE(v.screenPosNDC.x, eye == EYE_LEFT ? -1.f : 0.f);
                ASSERT_LE(v.screenPosNDC.x, eye == EYE_LEFT ? 0.f : 1.f);
                // Turns device coordinates into 0 to 1 with y downwards: y = 1 at the top becomes
                // 0, y = -1 becomes 1.
                const SVector2f screen{(v.screenPosNDC.x + 1) / 2, (1 - v.screenPosNDC.y) / 2};
                const SVector2f* channels[3] = {&v.tanEyeAnglesR, &v.tanEyeAnglesG, &v.tanEyeAnglesB};
                for (int ch = 0; ch < 3; ++ch)
                {
                    // Back out the unwarped tangent from the screen place.
                    const f32 fx = eye == EYE_LEFT ? v.screenPosNDC.x + 1 : v.screenPosNDC.x;
                    const f32 fy = (1 - v.screenPosNDC.y) / 2;
                    // Runs linearly across the field of view: fx = 0 gives -leftTan, fx = 1 gives
                    // rightTan, and likewise from -upTan to downTan.
                    const SVector2f t{-fov.leftTan + fx * (fov.leftTan + fov.rightTan),
                                      -fov.upTan + fy * (fov.upTan + fov.downTan)};
                    // The radial factor grows with the squared distance from the axis and has its
                    // own constant for each colour channel, which is why the three are checked
                    // apart.
                    const f32 s = warp == sim::EWarp::IDENTITY ? 1.f : 1.f + sim::RADIAL_K[ch] * (t.x * t.x + t.y * t.y);
                    EXPECT_NEAR(channels[ch]->x, t.x * s, 1e-5f);
                    EXPECT_NEAR(channels[ch]->y, t.y * s, 1e-5f);
                    const SVector2f uv = uvOf(*channels[ch], so);
                    // Keeps the largest distance over the vertices and channels of this eye.
                    worst = std::fmax(worst, std::fmax(std::fabs(uv.x - screen.x), std::fabs(uv.y - screen.y)));
                }
            }
            // Unwarped, a vertex must sample the spot it is drawn at. Warped, at least one must
            // miss it clearly, or the warp had no effect.
            if (warp == sim::EWarp::IDENTITY)
                EXPECT_LT(worst, 1e-5f);
            else
                EXPECT_GT(worst, 0.05f);
            hmd->destroyDistortionMesh(mesh);
            hmd->destroyDistortionMesh(mesh); // emptied: a second call is harmless
        }
        // Exactly zero: the repeated destroy above must not count a mesh down twice.
        EXPECT_EQ(sim::record().liveMeshes, 0);
        EXPECT_EQ(sim::record().meshDistortionCaps.size(), 2u);
        hmd->destroy();
    }
}

TEST_F(VRKitTest, ProjectionMapsTheFieldOfViewEdgesAndDepthRange)
{
    // Four different tangents, so a mix-up of two sides cannot cancel out.
    const SFovPort fov{0.8f, 1.2f, 1.1f, 0.9f};
    for (bool rightHanded : {false, true})
    {
        const SMatrix4f p = os::openVRKit()->projection(fov, 0.5f, 100.f, rightHanded);
        // The viewer looks along +z in the left-handed case and along -z in the right-handed one.
        const f32 zs = rightHanded ? -1.f : 1.f;
        // Multiplies the matrix by a column vector, then divides by the fourth component, as the
        // graphics pipeline does after the vertex stage.
        auto project = [&](f32 x, f32 y, f32 z, f32 out[3]) {
            const f32 in[4] = {x, y, z, 1};
            f32 c[4] = {0, 0, 0, 0};
            for (int r = 0; r < 4; ++r)
                for (int k = 0; k < 4; ++k)
                    c[r] += p.m[r][k] * in[k];
            for (int r = 0; r < 3; ++r)
                out[r] = c[r] / c[3];
        };
        f32 o[3];
        // A tangent times the depth is the distance off the axis: 1.1 at depth 2 lies 2.2 out. The
        // divide removes the depth again, so the edge lands on -1 or 1.
        project(-fov.leftTan * 2, fov.upTan * 2, zs * 2, o); // top left edge at depth 2
        EXPECT_NEAR(o[0], -1, 1e-5f);
        EXPECT_NEAR(o[1], 1, 1e-5f);
        project(fov.rightTan * 3, -fov.downTan * 3, zs * 3, o);
        EXPECT_NEAR(o[0], 1, 1e-5f);
        EXPECT_NEAR(o[1], -1, 1e-5f);
        // Depth runs from 0 at the near distance to 1 at the far one, not from -1.
        project(0, 0, zs * 0.5f, o);
        EXPECT_NEAR(o[2], 0, 1e-5f);
        project(0, 0, zs * 100.f, o);
        EXPECT_NEAR(o[2], 1, 1e-5f);
    }
    // A degenerate field of view gives the identity, not infinities.
    const SMatrix4f bad = vr::fovProjection(SFovPort{0, 0, 0, 0}, 1, 1, false);
    // The tangents add up to 0 and near equals far, so both the scale and the depth terms would
    // divide by zero.
    EXPECT_EQ(bad.m[0][0], 1);
    EXPECT_EQ(bad.m[3][3], 1);
}

} // namespace

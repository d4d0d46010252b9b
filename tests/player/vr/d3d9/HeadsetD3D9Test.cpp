// The VR head-set support's Direct3D 9 path, on the Direct3D 9 and D3DX
// stand-ins with the simulated head-set: the player never asks for it (its
// record always says OpenGL), so the device is made as type 4 here.

#include "platform/vr/sim/SimulatedHeadset.h"
#include "platform/window/CHeadlessWindowSystem.h"
#include "player/vr/CHeadsetSupport.h"
#include "scene/ICameraSceneNode.h"
#include "scene/ISceneManager.h"
#include "scene/device/CUlxDeviceWin32.h"
#include "scene/device/SDeviceCreationRecord.h"
#include "foundation/device/OstriluxDevice.h"
#include "tests/support/D3D9Standin.h"
#include "tests/support/D3DX9Standin.h"
#include "video/d3d9/CD3D9Driver.h"
#include "video/d3d9/CD3D9ShaderMaterialRenderer.h"
#include "video/d3d9/CD3D9Texture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace ulx;
namespace sim = ulx::vr::sim;
namespace standin = ulx::d3d9::standin;

namespace {

constexpr s32 TARGET_W = 128, TARGET_H = 80;

// A distinct matrix per eye and end, so that a register read from the
// wrong eye or the wrong end shows.
vr::SMatrix4f timewarp(int eye, int end)
{
    vr::SMatrix4f m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.m[r][c] = static_cast<f32>(100 * eye + 50 * end + 4 * r + c) / 8.0f;
    return m;
}

// The stand-ins, the head-set and a type-4 device for one case: the
// head-set detected, the record adjusted as the player does, then the
// driver type changed to Direct3D 9.
struct SHeadsetD3D9
{
    os::CHeadlessWindowSystem windows;
    os::IWindowSystem* previousWindows = nullptr;
    test::D3D9Standin standin;
    std::optional<test::D3DX9Standin> d3dx;
    sim::SConfig c;
    CHeadsetSupport* support = nullptr;
    OstriluxDevice* device = nullptr;
    video::CD3D9Driver* driver = nullptr;
    std::vector<standin::SDrawRecord> drawn;

    // `setUp` may change the head-set, the stand-in's configuration or take
    // D3DX away before the device is made.
    explicit SHeadsetD3D9(const std::function<void(SHeadsetD3D9&)>& setUp = nullptr)
    {
        video::forgetShaderCompilers();
        d3dx.emplace();
        windows.setScreenSize(1024, 768);
        previousWindows = os::setWindowSystem(&windows);
        c.resolution = {TARGET_W, TARGET_H};
        c.textureSize[0] = c.textureSize[1] = {TARGET_W / 2, TARGET_H};
        c.windowsPos = {40, 30};
        if (setUp)
            setUp(*this);
        sim::install(c);
        for (int eye = 0; eye < 2; ++eye)
            sim::setTimewarpMatrices(eye ? vr::EYE_RIGHT : vr::EYE_LEFT, timewarp(eye, 0), timewarp(eye, 1));
        support = new CHeadsetSupport();
        if (!support->detect())
            return;
        SDeviceCreationRecord record;
        record.colourBits = 32;
        record.depthBits = 24;
        support->adjustCreationRecord(record);
        record.driverType = EDT_DIRECT3D9;
        device = createWin32DeviceFromParameters(record);
        if (device)
            driver = dynamic_cast<video::CD3D9Driver*>(device->videoDriver());
    }

    ~SHeadsetD3D9()
    {
        // As in the player: the support goes before the device.
        if (support)
            support->releaseReference();
        if (device)
            device->releaseReference();
        EXPECT_EQ(sim::record().liveHeadsets, 0);
        EXPECT_EQ(sim::record().liveMeshes, 0);
        sim::remove();
        EXPECT_EQ(standin.aliveTotal(), 0u);
        if (d3dx) {
            EXPECT_EQ(d3dx->alive(), 0u);
        }
        d3dx.reset();
        video::forgetShaderCompilers();
        os::setWindowSystem(previousWindows);
    }

    // A cube in front of the active camera.
    void addScene()
    {
        scene::ISceneManager* manager = device->sceneManager();
        manager->addCameraNode(manager->rootNode(), core::vector3df(0, 0, -30), core::vector3df(0, 0, 0), -1);
        manager->addCubeNode(10, manager->rootNode(), -1, core::vector3df(0, 0, 0), core::vector3df(0, 0, 0),
                             core::vector3df(1, 1, 1));
    }

    // One VR frame; its draws in `drawn`.
    void frame()
    {
        ASSERT_TRUE(driver->beginFrame(true, true, video::SColor(0xff000000), nullptr, nullptr));
        standin.device()->clearDraws();
        support->drawFrame(device->sceneManager());
        drawn = standin.device()->draws();
        driver->endFrame();
    }
};

TEST(HeadsetD3D9, PrepareMovesAttachesAndRegistersTheAssemblyShaders)
{
    SHeadsetD3D9 set;
    ASSERT_NE(set.driver, nullptr);
    video::CD3D9Driver* driver = set.driver;
    const u32 assembledBefore = set.d3dx->state().assembleCalls;
    const u32 renderersBefore = driver->materialRendererCount();
    ASSERT_TRUE(set.support->prepare(set.device));

    // The window: the head-set's desktop place, size kept, and attached.
    auto* window = static_cast<WindowHandle>(driver->platformHandles().Window);
    ASSERT_NE(window, nullptr);
    core::recti outer;
    ASSERT_TRUE(set.windows.windowRect(window, outer));
    EXPECT_EQ(outer.UpperLeftCorner, core::position2di(40, 30));
    ASSERT_EQ(sim::record().attachedWindows.size(), 1u);
    EXPECT_EQ(sim::record().attachedWindows[0], static_cast<void*>(window));

    // Both eyes side by side in one Direct3D render target.
    EXPECT_EQ(set.support->renderTargetWidth(), TARGET_W);
    EXPECT_EQ(set.support->renderTargetHeight(), TARGET_H);
    auto* target = dynamic_cast<video::CD3D9Texture*>(set.support->renderTarget());
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->size(), core::size2du(TARGET_W, TARGET_H));
    EXPECT_NE(target->renderTargetSurface(), nullptr);

    EXPECT_EQ(sim::record().enabledCaps, std::vector<u32>{0x280u});
    ASSERT_EQ(sim::record().trackingConfigs.size(), 1u);
    EXPECT_EQ(sim::record().trackingConfigs[0], std::make_pair(0x30u, 0u));

    // Assembly (one vertex and one pixel program), no high-level compile,
    // and one new material of the driver's shader kind.
    EXPECT_EQ(set.d3dx->state().assembleCalls - assembledBefore, 2u);
    EXPECT_EQ(set.d3dx->state().compileCalls, 0u);
    ASSERT_EQ(driver->materialRendererCount(), renderersBefore + 1);
    const s32 type = static_cast<s32>(set.support->distortionMaterial().Type);
    EXPECT_EQ(type, static_cast<s32>(renderersBefore));
    EXPECT_GE(type, 26);
    EXPECT_NE(dynamic_cast<video::CD3D9ShaderMaterialRenderer*>(driver->materialRendererAt(static_cast<u32>(type))),
              nullptr);
    EXPECT_EQ(set.support->distortionMaterial().layerTexture(0), set.support->renderTarget());
}

// One frame in each eye order: two scene passes into the target, then one
// distortion draw per eye on the back buffer, its programs vs_1_1 and ps_2_0
// over the target, with that eye's time-warp rows in c0-c3 and c4-c7 and a
// scale (c8) and offset (c9) that put the eye's field of view onto its half.
TEST(HeadsetD3D9, AFramesDistortionDrawsCarryEachEyesConstantsInC0ToC9)
{
    for (const bool rightFirst : {false, true}) {
        SCOPED_TRACE(rightFirst ? "right eye first" : "left eye first");
        SHeadsetD3D9 set([&](SHeadsetD3D9& s) {
            if (rightFirst) {
                s.c.eyeOrder[0] = vr::EYE_RIGHT;
                s.c.eyeOrder[1] = vr::EYE_LEFT;
            }
        });
        ASSERT_NE(set.driver, nullptr);
        ASSERT_TRUE(set.support->prepare(set.device));
        set.addScene();
        set.frame();
        auto* target = static_cast<video::CD3D9Texture*>(set.support->renderTarget());

        // The scene into the target, twice, without shaders; the rest are
        // the distortion draws.
        u32 scenePasses = 0;
        std::vector<const standin::SDrawRecord*> draws;
        for (const standin::SDrawRecord& d : set.drawn) {
            if (d.state.renderTarget == target->renderTargetSurface()) {
                ++scenePasses;
                EXPECT_EQ(d.state.vertexShader, nullptr);
                EXPECT_EQ(d.state.pixelShader, nullptr);
            } else {
                draws.push_back(&d);
            }
        }
        EXPECT_EQ(scenePasses, 2u) << "the cube once per eye";
        ASSERT_EQ(draws.size(), 2u);

        for (int n = 0; n < 2; ++n) {
            const standin::SDrawRecord& d = *draws[n];
            const int eye = set.c.eyeOrder[n] == vr::EYE_RIGHT ? 1 : 0;
            SCOPED_TRACE(eye ? "right eye" : "left eye");
            EXPECT_EQ(d.type, d3d9::PT_TRIANGLELIST);
            EXPECT_EQ(d.primitiveCount, static_cast<u32>(sim::GRID_CELLS * sim::GRID_CELLS * 2));
            EXPECT_EQ(d.vertexCount, static_cast<u32>((sim::GRID_CELLS + 1) * (sim::GRID_CELLS + 1)));
            EXPECT_EQ(d.state.renderTarget, set.standin.device()->backBuffer());
            EXPECT_EQ(d.state.textures[0], target->d3dTexture());
            EXPECT_EQ(d.state.samplerStates[0][d3d9::SAMP_ADDRESSU], static_cast<u32>(d3d9::TADDRESS_CLAMP));
            EXPECT_EQ(d.state.samplerStates[0][d3d9::SAMP_ADDRESSV], static_cast<u32>(d3d9::TADDRESS_CLAMP));
            EXPECT_EQ(d.state.renderStates[d3d9::RS_ZENABLE], 0u);

            const auto* vs = static_cast<standin::CVertexShader*>(d.state.vertexShader);
            const auto* ps = static_cast<standin::CPixelShader*>(d.state.pixelShader);
            ASSERT_NE(vs, nullptr);
            ASSERT_NE(ps, nullptr);
            ASSERT_FALSE(vs->code.empty());
            ASSERT_FALSE(ps->code.empty());
            EXPECT_EQ(vs->code[0], 0xFFFE0101u) << "vs_1_1";
            EXPECT_EQ(ps->code[0], 0xFFFF0200u) << "ps_2_0";

            const auto& reg = d.state.vertexConstants;
            const vr::SMatrix4f start = timewarp(eye, 0), end = timewarp(eye, 1);
            for (int r = 0; r < 4; ++r)
                for (int k = 0; k < 4; ++k) {
                    EXPECT_FLOAT_EQ(reg[r][k], start.m[r][k]) << "c" << r << "." << k;
                    EXPECT_FLOAT_EQ(reg[4 + r][k], end.m[r][k]) << "c" << 4 + r << "." << k;
                }
            // uv = tangent * c8 + c9: the field of view's edges land on the
            // edges of the eye's half (v downwards, as Direct3D's textures run).
            const vr::SFovPort& fov = set.c.eyeFov[eye];
            const f32 left = eye ? 0.5f : 0.0f;
            EXPECT_NEAR(-fov.leftTan * reg[8][0] + reg[9][0], left, 1e-5);
            EXPECT_NEAR(fov.rightTan * reg[8][0] + reg[9][0], left + 0.5f, 1e-5);
            EXPECT_NEAR(-fov.upTan * reg[8][1] + reg[9][1], 0.0f, 1e-5);
            EXPECT_NEAR(fov.downTan * reg[8][1] + reg[9][1], 1.0f, 1e-5);
            EXPECT_EQ(reg[8][2], 0.0f);
            EXPECT_EQ(reg[8][3], 0.0f);
            EXPECT_EQ(reg[9][2], 0.0f);
            EXPECT_EQ(reg[9][3], 0.0f);
        }
    }
}

// What the device lacks makes prepare fail, so that the player runs without
// VR: no render targets, no D3DX to assemble with, pixel shaders below 2.0.
TEST(HeadsetD3D9, PrepareFailsWhenTheDeviceCannotTakeTheFrame)
{
    const struct
    {
        const char* name;
        std::function<void(SHeadsetD3D9&)> before; // before the device
        bool renderToTextureOff;
    } cases[] = {
        {"no render targets", [](SHeadsetD3D9& s) { s.standin.config().caps.numSimultaneousRTs = 0; }, false},
        {"render to texture off", nullptr, true},
        {"no D3DX", [](SHeadsetD3D9& s) { s.d3dx.reset(); }, false},
        {"pixel shaders 1.4",
         [](SHeadsetD3D9& s) { s.standin.config().caps.pixelShaderVersion = d3d9::shaderVersion(1, 4); }, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        SHeadsetD3D9 set(k.before);
        ASSERT_NE(set.driver, nullptr);
        if (k.renderToTextureOff)
            set.driver->setFeatureDisabled(0, true);
        const u32 renderersBefore = set.driver->materialRendererCount();
        EXPECT_FALSE(set.support->prepare(set.device));
        EXPECT_EQ(set.driver->materialRendererCount(), renderersBefore);
    }
}

} // namespace

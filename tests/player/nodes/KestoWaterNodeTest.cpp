// The program's water node on a recording driver that answers OpenGL (5) or
// Direct3D 9 (4) with fake GPU services: the reflection texture sizes, the
// attribute clamps, the refresh interval on a fake real clock, the shader
// constants, the reflection's saved and restored state, the underwater
// tint, the plain material of other drivers and the block.

#include "player/nodes/CKestoWaterSceneNode.h"

#include "foundation/os/ulxOs.h"
#include "player/nodes/KestoNodeTypes.h"
#include "scene/CMeshBuffer.h"
#include "scene/ISceneManager.h"
#include "scene/SMesh.h"
#include "tests/player/nodes/KestoNodeTestSupport.h"
#include "tests/support/FakeClock.h"
#include "tests/support/RecordingLogger.h"
#include "tests/support/SceneFrame.h"
#include "video/IGPUProgrammingServices.h"
#include "video/IImage.h"
#include "video/IMaterialRendererServices.h"
#include "video/ITexture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace ulx;
using namespace ulx::test;
using Water = CKestoWaterSceneNode;

namespace {

// Registers every shader it is given under one id, keeping the callback.
class FakeGpu : public video::IGPUProgrammingServices
{
public:
    // Records one GLSL registration and answers with the set id. The texts are copied, while the
    // callback is kept as a bare pointer without a reference, so a test may call it only while its
    // owner is alive.
    s32 highLevel(const char* vs, const char*, video::EVertexShaderType vt, const char* ps, const char*,
                  video::EPixelShaderType pt, video::IShaderConstantSetCallBack* cb, video::EMaterialType base)
    {
        calls.push_back("glsl");
        vertexText = vs;
        pixelText = ps;
        vertexTarget = vt;
        pixelTarget = pt;
        callback = cb;
        baseMaterial = base;
        return answer;
    }
    // Passes everything but the user data on to highLevel, so there is one place that records.
    s32 registerHighLevelShader(const char* vs, const char* ve, video::EVertexShaderType vt, const char* ps,
                                const char* pe, video::EPixelShaderType pt, video::IShaderConstantSetCallBack* cb,
                                video::EMaterialType base, s32) override
    {
        return highLevel(vs, ve, vt, ps, pe, pt, cb, base);
    }
    // The forms that read from files answer -1 and record nothing. A node that turned to them
    // would fail the tests that compare the list of calls.
    s32 registerHighLevelShader(io::IReadFile*, const char*, video::EVertexShaderType, io::IReadFile*, const char*,
                                video::EPixelShaderType, video::IShaderConstantSetCallBack*, video::EMaterialType,
                                s32) override
    {
        return -1;
    }
    s32 registerHighLevelShaderFromFiles(const char*, const char*, video::EVertexShaderType, const char*, const char*,
                                         video::EPixelShaderType, video::IShaderConstantSetCallBack*,
                                         video::EMaterialType, s32) override
    {
        return -1;
    }
    // Records like the GLSL form but leaves both shader targets untouched, as an assembly text
    // names its version itself.
    s32 registerAsmShader(const char* vs, const char* ps, video::IShaderConstantSetCallBack* cb,
                          video::EMaterialType base, s32) override
    {
        calls.push_back("asm");
        vertexText = vs;
        pixelText = ps;
        callback = cb;
        baseMaterial = base;
        return answer;
    }
    s32 registerAsmShaderFromFiles(const char*, const char*, video::IShaderConstantSetCallBack*, video::EMaterialType,
                                   s32) override
    {
        return -1;
    }
    s32 registerAsmShader(io::IReadFile*, io::IReadFile*, video::IShaderConstantSetCallBack*, video::EMaterialType,
                          s32) override
    {
        return -1;
    }

    // The material number given to the node, which the tests expect to find again in
    // shaderMaterial().
    s32 answer = 7;
    // One entry per registration, in order. Comparing the whole list with a single entry proves
    // both the kind of shader and that it was registered once.
    std::vector<std::string> calls;
    std::string vertexText, pixelText;
    video::EVertexShaderType vertexTarget{};
    video::EPixelShaderType pixelTarget{};
    video::IShaderConstantSetCallBack* callback = nullptr;
    video::EMaterialType baseMaterial{};
};

class WaterDriver : public RecordingNullDriver
{
public:
    using RecordingNullDriver::RecordingNullDriver;

    // The fake is a member of the driver, so it lives as long as the driver and is not released by
    // whoever asks for it.
    video::IGPUProgrammingServices* gpuProgramming() override { return &gpu; }
    // The null driver keeps no matrices; the shader callback reads them.
    void setMatrix(video::ETransformationState state, const core::matrix4& matrix) override
    {
        RecordingNullDriver::setMatrix(state, matrix);
        // The bound is the size of the kept array. States outside it still reach the base class
        // but are not remembered.
        if (state >= 0 && state < 8)
            kept[state] = matrix;
    }
    const core::matrix4& matrix(video::ETransformationState state) const override
    {
        // A reference has to point at something, so a state outside the array gets slot 0.
        return kept[state >= 0 && state < 8 ? state : 0];
    }
    core::matrix4 kept[8];
    // Notes the wanted size and returns an ordinary texture of that size. The running number in
    // the name keeps a second target from sharing the name of the first.
    video::ITexture* addRenderTargetTexture(const core::size2du& size, const char*) override
    {
        targetSizes.push_back(size);
        video::IImage* image = newImage(video::ECF_A8R8G8B8, size);
        video::ITexture* t = addTextureFromImage(("#target" + std::to_string(targetSizes.size())).c_str(), image);
        image->releaseReference();
        return t;
    }
    bool setRenderTargetTexture(video::ITexture* texture, bool clearBack, bool clearDepth, video::SColor c) override
    {
        // Recorded before the failure is decided, so that a refused target still shows up in the
        // list.
        targets.push_back({texture, clearBack, clearDepth});
        // Failure applies to textures alone; a null texture, the way back to the back buffer, is
        // passed on even then.
        if (texture && failTarget)
            return false;
        return RecordingNullDriver::setRenderTargetTexture(texture, clearBack, clearDepth, c);
    }
    void setInvertDepth(bool invert) override
    {
        inversions.push_back(invert);
        RecordingNullDriver::setInvertDepth(invert);
    }

    struct Target
    {
        video::ITexture* texture;
        bool clearBack, clearDepth;
    };
    FakeGpu gpu;
    std::vector<core::size2du> targetSizes;
    std::vector<Target> targets;
    std::vector<bool> inversions;
    bool failTarget = false;
};

class WaterDevice : public HeadlessDeviceStub
{
public:
    // The base class provides the file system, then come the driver and the scene manager that is
    // built on it; this order cannot be changed. OpenGL is the type answered at first, and a test
    // that wants another one sets it before the first frame, when the shaders are registered.
    WaterDevice() : HeadlessDeviceStub(SDeviceCreationRecord())
    {
        scene::installMeshManipulatorCreator();
        Driver = new WaterDriver(FileSystem, core::size2du(800, 600));
        Driver->useOpenGLTransparency();
        Driver->typeAnswered = EDT_OPENGL;
        VideoDriver = Driver;
        SceneManager = scene::createSceneManager(VideoDriver, FileSystem, nullptr, nullptr);
    }
    // The same driver as VideoDriver under its full type, which gives the tests access to its
    // records.
    WaterDriver* Driver;
};

// Records the constants set by name and by register.
class FakeServices : public video::IMaterialRendererServices
{
public:
    explicit FakeServices(video::IVideoDriver* d) : driver(d) {}
    void applyCommonStates(const video::SMaterial&, const video::SMaterial&, bool) override {}
    // The count is in registers of four floats, so a matrix sent as four registers from 0 is kept
    // as 16 values under "v0".
    void setVertexShaderConstant(const f32* data, s32 first, s32 count) override
    {
        registers["v" + std::to_string(first)] = std::vector<f32>(data, data + 4 * count);
    }
    // By name the count is in single floats, unlike the register form. True tells the caller that
    // the name was found.
    bool setVertexShaderConstant(const char* name, const f32* data, s32 count) override
    {
        named[name] = std::vector<f32>(data, data + count);
        return true;
    }
    // The prefix keeps pixel register 0 apart from vertex register 0, as both share one map.
    void setPixelShaderConstant(const f32* data, s32 first, s32 count) override
    {
        registers["p" + std::to_string(first)] = std::vector<f32>(data, data + 4 * count);
    }
    // Vertex and pixel constants set by name land in the same map, so a later value replaces an
    // earlier one of that name.
    bool setPixelShaderConstant(const char* name, const f32* data, s32 count) override
    {
        named[name] = std::vector<f32>(data, data + count);
        return true;
    }
    video::IVideoDriver* videoDriver() override { return driver; }

    video::IVideoDriver* driver;
    std::map<std::string, std::vector<f32>> named, registers;
};

// Texture layer numbers are integers handed over through a float pointer. Copying the bytes gives
// the integer back, where a conversion would turn the tiny float made of the bits of 1 into 0.
s32 bitsOf(f32 v)
{
    s32 i;
    std::memcpy(&i, &v, 4);
    return i;
}

// Holds a device with its recording driver and scene manager, which are borrowed from it and end
// with its release. A test adds water, places a camera, draws a frame and reads the driver's
// lists.
class KestoWater : public ::testing::Test
{
protected:
    // Members are set up in the order of their declaration, so the device has to stay declared
    // before the two that are taken from it.
    KestoWater() : device(new WaterDevice()), driver(device->Driver), manager(device->sceneManager()) {}
    ~KestoWater() override { device->releaseReference(); }

    // A water node over an own 20 x 20 quad at height y, with a normal map
    // in its buffer's first layer; the root holds it.
    Water* addWater(f32 y = 0, bool emptyMesh = false)
    {
        auto* water = new Water(nullptr, nullptr, manager->rootNode(), manager, core::vector3df(0, y, 0), 5);
        // From here on the root's reference alone keeps the node, so removing the root's children
        // ends it.
        water->releaseReference();
        auto* mesh = new scene::SMesh();
        if (!emptyMesh) {
            auto* buffer = new scene::CMeshBuffer<video::S3DVertex>();
            for (const auto& [x, z] : {std::pair{-10, -10}, {10, -10}, {-10, 10}, {10, 10}})
                buffer->Vertices.append(video::S3DVertex(static_cast<f32>(x), 0, static_cast<f32>(z), 0, 1, 0,
                                                         video::SColor(0xffffffff), 0, 0));
            for (const u16 i : {0, 2, 1, 1, 2, 3})
                buffer->Indices.append(i);
            // The buffer's box comes first, because the mesh box below is put together from the
            // boxes of its buffers.
            buffer->recalculateBoundingBox();
            video::IImage* image = driver->newImage(video::ECF_A8R8G8B8, core::size2du(2, 2));
            normalMap = driver->addTextureFromImage("waves.png", image);
            image->releaseReference();
            // Put in layer 0 before the node gets the mesh. In a drawn frame the same texture is
            // found in layer 1, which leaves layer 0 to the reflection.
            buffer->Material.setLayerTexture(0, normalMap);
            mesh->addMeshBuffer(buffer);
            buffer->releaseReference();
            mesh->recalculateBoundingBox();
        } else {
            // A box shrunk to one point has a diagonal of 0, the special case for a distance
            // measured in diagonals.
            mesh->setBoundingBox(core::aabbox3df(0, 0, 0, 0, 0, 0));
        }
        water->setOwnMesh(mesh);
        mesh->releaseReference();
        // Brings the absolute position up to date, so that the height y counts before the first
        // frame.
        water->updateAbsoluteTransformation();
        return water;
    }

    // Reflections drawn in the last frame: render targets set to a texture.
    size_t reflectionsAt(u32 targetsBefore) const
    {
        size_t n = 0;
        // Targets set to null are returns to the back buffer and are not counted. The argument is
        // the length of the list before the frame, so older entries are left out.
        for (size_t i = targetsBefore; i < driver->targets.size(); ++i)
            n += driver->targets[i].texture != nullptr;
        return n;
    }

    WaterDevice* device;
    WaterDriver* driver;
    scene::ISceneManager* manager;
    video::ITexture* normalMap = nullptr;
    ProgramNodeKindsInstalled kinds;
};

// The rows follow one pattern: each side is the largest power of two within the screen, shifted
// right by the details, and the width is at least 64. Thus 800 x 600 gives 512 x 512 and at
// details 2 it gives 128 x 128, while 100 x 50 gives 64 >> 2 = 16, raised to 64, by 32 >> 2 = 8.
// Details of 5 or -1 shift nothing.
TEST_F(KestoWater, ReflectionTextureSizes)
{
    struct Row
    {
        core::size2du screen;
        s32 details;
        core::size2du size;
    };
    for (const Row& r : std::vector<Row>{{{800, 600}, 2, {128, 128}},
                                         {{1920, 1080}, 0, {1024, 1024}},
                                         {{800, 600}, 5, {512, 512}},
                                         {{800, 600}, -1, {512, 512}},
                                         {{800, 600}, 1, {256, 256}},
                                         {{100, 50}, 2, {64, 8}},
                                         {{1, 1}, 0, {64, 1}}}) {
        // Only the screen size is asked of this driver, so it needs neither a file system nor a
        // device.
        RecordingNullDriver screen(nullptr, r.screen);
        EXPECT_EQ(Water::reflectionTextureSize(&screen, r.details), r.size) << r.details;
    }
}

TEST_F(KestoWater, AttributesClampWavesAndDetailsRemakeTheTexture)
{
    Water* water = addWater();
    placeCamera(manager, SCameraPlacement{{0, 10, -30}});
    // The first frame makes the texture. Details start at 1, hence 512 >> 1 = 256 a side.
    drawFrame(manager, driver);
    ASSERT_NE(water->reflectionTexture(), nullptr);
    ASSERT_EQ(driver->targetSizes.size(), 1u);
    EXPECT_EQ(driver->targetSizes[0], core::size2du(256, 256));

    Attributes bag;
    water->writeAttributes(bag.get());
    EXPECT_EQ(bag.keys(), (std::vector<std::string>{"Name", "Position", "Rotation", "Scale", "Visible", "Details",
                                                    "WaterFlowDirection.X", "WaterFlowDirection.Y", "WaveLength",
                                                    "WaveHeight", "WaterColor", "Alpha", "ColorWhenUnderwater",
                                                    "UnderWaterColor", "UnderWaterAlpha"}));
    // Both values lie outside their ranges, one above 1000 and one below 0, so each ends at the
    // nearer limit.
    bag->storeFloat("WaveLength", 5000);
    bag->storeFloat("WaveHeight", -1);
    bag->storeFloat("Alpha", 0.5f);
    bag->storeEnum("Details", "Low", nullptr);
    water->readAttributes(bag.get());
    EXPECT_FLOAT_EQ(water->waveLength(), 1000);
    EXPECT_FLOAT_EQ(water->waveHeight(), 0);
    EXPECT_EQ(water->details(), 2);
    // No frame is drawn between the change and this check, so the texture must have been remade
    // while the attributes were read.
    ASSERT_EQ(driver->targetSizes.size(), 2u) << "a new texture at once";
    EXPECT_EQ(driver->targetSizes[1], core::size2du(128, 128));
    Attributes after;
    water->writeAttributes(after.get());
    // 0.5 * 255 is 127.5, and the fraction is cut off, not rounded up.
    EXPECT_EQ(after->fetchColor("WaterColor").alpha(), 127u);
}

TEST_F(KestoWater, TheRefreshIntervalFollowsDistanceAndTurning)
{
    FakeClock clock(1000000, 5000);
    for (const bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty mesh box" : "20 diagonals away");
        // Removes the water and camera of the first pass, so that the second starts with a node
        // that has seen no view yet.
        manager->rootNode()->removeAllChildren();
        addWater(0, empty);
        // The quad's diagonal is sqrt(800); the camera stands 20 of them off.
        scene::CCameraSceneNode* camera = placeCamera(manager, SCameraPlacement{{0, 300, -445}});
        driver->targets.clear();
        // Moves the clock, draws one frame and returns how many reflections that frame drew.
        const auto frameAt = [&](u64 ms) {
            clock.setNowMs(ms);
            const u32 before = static_cast<u32>(driver->targets.size());
            drawFrame(manager, driver);
            return reflectionsAt(before);
        };
        // The first pass ends at 6000 + 1023 = 7023, so the second starts later and the clock does
        // not run backwards.
        const u64 t0 = empty ? 20000 : 6000;
        EXPECT_EQ(frameAt(t0), 1u) << "the first request";
        EXPECT_EQ(frameAt(t0 + 11), 1u) << "the view was not seen before";
        EXPECT_EQ(frameAt(t0 + 500), 0u);
        // The last reflection was at t0 + 11. At t0 + 1011 exactly 1000 ms have gone by, which is
        // not yet enough; one more millisecond is. The comparison is strict.
        EXPECT_EQ(frameAt(t0 + 1011), 0u);
        EXPECT_EQ(frameAt(t0 + 1012), 1u) << "at most 1000 ms";
        // The turn cuts the wait to 10 ms. The frame at t0 + 1023 comes 11 ms after the last
        // reflection and is therefore drawn, long before the 1000 ms are over.
        camera->setTarget(core::vector3df(5, 0, 0));
        EXPECT_EQ(frameAt(t0 + 1023), 1u) << "10 ms once it turns";
    }
}

TEST_F(KestoWater, TheGLSLPairIsRegisteredOnceAndItsConstantsReachTheNamedUniforms)
{
    Water* water = addWater(2);
    placeCamera(manager, SCameraPlacement{{0, 10, -30}});
    drawFrame(manager, driver);
    // The second frame must not add a registration, which the single entry in the list below
    // confirms.
    drawFrame(manager, driver);
    ASSERT_EQ(driver->gpu.calls, std::vector<std::string>{"glsl"});
    EXPECT_EQ(driver->gpu.vertexTarget, video::EVST_VS_1_1);
    EXPECT_EQ(driver->gpu.pixelTarget, video::EPST_PS_2_0);
    EXPECT_EQ(driver->gpu.baseMaterial, video::EMT_TRANS_ALPHACH);
    EXPECT_EQ(water->shaderMaterial(), 7);
    // Uniforms are found by their names, so a name changed in the shader text but not in the
    // callback would leave its constant unset.
    for (const char* name : {"mWorldViewProj", "mWaveLength", "mWaveMovement", "WavesTexCoord", "TexCoord"})
        EXPECT_NE(driver->gpu.vertexText.find(name), std::string::npos) << name;
    for (const char* name : {"mWaveHeight", "mWaterColor", "WaterNormalMap", "ReflectionTex"})
        EXPECT_NE(driver->gpu.pixelText.find(name), std::string::npos) << name;

    const core::matrix4 p = core::matrix4().buildProjectionMatrixPerspectiveFovLH(1, 1.3f, 1, 100);
    core::matrix4 v;
    v.setTranslation(core::vector3df(1, 2, 3));
    core::matrix4 w;
    w.setTranslation(core::vector3df(0, 2, 0));
    driver->setMatrix(video::ETS_PROJECTION, p);
    driver->setMatrix(video::ETS_VIEW, v);
    driver->setMatrix(video::ETS_WORLD, w);
    // The wave movement is the flow times the seconds passed: (0.1, 0.05) * 2 = (0.2, 0.1). The
    // time has to be set before the callback runs.
    os::setVirtualTime(2000);
    FakeServices services(driver);
    ASSERT_NE(driver->gpu.callback, nullptr);
    driver->gpu.callback->setConstants(&services, 0);
    // The world matrix is applied to a vertex first, so it stands last in the product. The three
    // matrices differ, which would expose a wrong order.
    const core::matrix4 wvp = p * v * w;
    ASSERT_EQ(services.named["mWorldViewProj"].size(), 16u);
    for (u32 i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(services.named["mWorldViewProj"][i], wvp[i]);
    // The node's wave length of 0.5 reaches the shader as 50, a hundred times as much, whereas the
    // wave height is sent as it is.
    EXPECT_EQ(services.named["mWaveLength"], std::vector<f32>{50});
    EXPECT_EQ(services.named["mWaveMovement"], (std::vector<f32>{0.2f, 0.1f}));
    EXPECT_EQ(services.named["mWaveHeight"], std::vector<f32>{0.5f});
    // Red, green, blue, alpha, each divided by 255, from the default colour 0xb2dfebf7.
    EXPECT_EQ(services.named["mWaterColor"],
              (std::vector<f32>{0xdf / 255.0f, 0xeb / 255.0f, 0xf7 / 255.0f, 0xb2 / 255.0f}));
    // These numbers match the material's layers: the reflection lies in layer 0 and the normal map
    // in layer 1.
    EXPECT_EQ(bitsOf(services.named["WaterNormalMap"].at(0)), 1);
    EXPECT_EQ(bitsOf(services.named["ReflectionTex"].at(0)), 0);
    EXPECT_TRUE(services.registers.empty());
}

TEST_F(KestoWater, Direct3D9RegistersTheAssemblyPairWithRegisterConstants)
{
    // Set before the first frame, since the driver's type decides which pair is registered then.
    driver->typeAnswered = EDT_DIRECT3D9;
    addWater();
    placeCamera(manager, SCameraPlacement{{0, 10, -30}});
    drawFrame(manager, driver);
    ASSERT_EQ(driver->gpu.calls, std::vector<std::string>{"asm"});
    // A search backwards from position 0 can match only at the start, so this checks that the text
    // begins with its version.
    EXPECT_EQ(driver->gpu.vertexText.rfind("vs.1.1", 0), 0u);
    EXPECT_EQ(driver->gpu.pixelText.rfind("ps_2_0", 0), 0u);
    FakeServices services(driver);
    core::matrix4 p;
    // The other two matrices are identities, so the product is this one. Its element 12 (row 3,
    // column 0) moves to element 3 when rows and columns are swapped.
    p[12] = 4;
    driver->setMatrix(video::ETS_PROJECTION, p);
    driver->setMatrix(video::ETS_VIEW, core::matrix4());
    driver->setMatrix(video::ETS_WORLD, core::matrix4());
    driver->gpu.callback->setConstants(&services, 0);
    EXPECT_TRUE(services.named.empty());
    ASSERT_EQ(services.registers["v0"].size(), 16u);
    EXPECT_FLOAT_EQ(services.registers["v0"][3], 4) << "transposed";
    // The assembly shaders know no names, so the register numbers are the contract: 5 for the wave
    // length, and for pixels 0 for the wave height and 1 for the colour with alpha last.
    EXPECT_FLOAT_EQ(services.registers["v5"][0], 50);
    EXPECT_FLOAT_EQ(services.registers["p0"][0], 0.5f);
    EXPECT_FLOAT_EQ(services.registers["p1"][3], 0xb2 / 255.0f);
}

TEST_F(KestoWater, TheReflectionRestoresCameraAndViewportAndLeavesTheWaterOut)
{
    Water* water = addWater(2);
    // Shares the water's mesh but stands above it as a plain mesh node. It is drawn in the solid
    // pass and the water in the transparent one, so the two can be told apart in the list.
    auto* other = new CKestoMeshSceneNode(nullptr, water->getOwnMesh(), manager->rootNode(), manager, 9,
                                          core::vector3df(0, 20, 0));
    other->releaseReference();
    scene::CCameraSceneNode* camera = placeCamera(manager, SCameraPlacement{{0, 10, -30}});
    // Switched on before the frame to see that it is on again afterwards, when position and target
    // have been put back.
    camera->setTargetRotationBinding(true);
    drawFrame(manager, driver);
    const core::vector3df position = camera->position();
    const core::vector3df target = camera->target();
    const core::matrix4 view = camera->viewMatrix();
    EXPECT_EQ(position, core::vector3df(0, 10, -30));
    EXPECT_EQ(target, core::vector3df(0, 0, 100));
    EXPECT_TRUE(camera->targetAndRotationBound());
    EXPECT_FALSE(water->isRenderingReflection());
    // Inversion is switched on and off once; left on, it would spoil the depth test of the frame
    // itself.
    EXPECT_EQ(driver->inversions, (std::vector<bool>{true, false}));
    ASSERT_EQ(driver->targets.size(), 2u);
    EXPECT_EQ(driver->targets[0].texture, water->reflectionTexture());
    EXPECT_EQ(driver->targets[1].texture, nullptr);
    // The return to the back buffer clears depth, which the reflection has no claim on, but keeps
    // the colours.
    EXPECT_FALSE(driver->targets[1].clearBack);
    EXPECT_TRUE(driver->targets[1].clearDepth);
    ASSERT_FALSE(driver->viewports.empty());

    // The other mesh is drawn twice (reflection and frame), the water once.
    size_t waterDraws = 0, otherDraws = 0;
    for (const auto& d : driver->meshBuffers) {
        if (d.pass == scene::ESNRP_TRANSPARENT && d.material.layerTexture(0) == water->reflectionTexture())
            ++waterDraws;
        if (d.pass == scene::ESNRP_SOLID)
            ++otherDraws;
    }
    // One draw for the frame and none for the reflection: the water must not appear in its own
    // texture while that is being drawn into.
    EXPECT_EQ(waterDraws, 1u);
    EXPECT_EQ(otherDraws, 2u);
    bool reflected = false;
    for (const auto& m : driver->matrices)
        if (m.state == video::ETS_PROJECTION && m.matrix == water->reflectionProjection())
            reflected = true;
    EXPECT_TRUE(reflected) << "set before the solid objects";

    // A point on the surface gets depth 1, the near end while the depth
    // test is inverted.
    core::matrix4 mirrored;
    // The camera is mirrored at the surface y = 2: its height 10 becomes 2 * 2 - 10 = -6, and the
    // target's 0 becomes 4.
    mirrored.buildCameraLookAtMatrixLH(core::vector3df(0, -6, -30), core::vector3df(0, 4, 100), {0, 1, 0});
    // Any point with y = 2 lies on the surface; x and z are arbitrary. Dividing by the fourth
    // component below gives the depth.
    f32 p[4] = {3, 2, 7, 1};
    mirrored.transform4(p);
    water->reflectionProjection().transform4(p);
    EXPECT_NEAR(p[2] / p[3], 1.0f, 1e-4f);
    EXPECT_EQ(camera->viewMatrix(), view);
}

TEST_F(KestoWater, AFailedRenderTargetOnlySwitchesDepthInversionOff)
{
    driver->failTarget = true;
    Water* water = addWater();
    scene::CCameraSceneNode* camera = placeCamera(manager, SCameraPlacement{{0, 10, -30}});
    drawFrame(manager, driver);
    // Inversion goes on before the target is tried, so it has to be taken back on the failing path
    // too.
    EXPECT_EQ(driver->inversions, (std::vector<bool>{true, false}));
    // The one entry is the refused attempt. As nothing was bound, there is no return to the back
    // buffer.
    EXPECT_EQ(driver->targets.size(), 1u);
    EXPECT_FALSE(water->isRenderingReflection());
    EXPECT_EQ(camera->position(), core::vector3df(0, 10, -30));
    for (const auto& d : driver->meshBuffers)
        EXPECT_NE(d.pass, scene::ESNRP_FIRST);
    for (const auto& d : driver->matrices)
        EXPECT_NE(d.pass, scene::ESNRP_FIRST) << "nothing is drawn into the back buffer";
}

TEST_F(KestoWater, TheTintIsDrawnOnlyBelowTheSurfaceInsideItsExtent)
{
    addWater(5);
    struct Row
    {
        core::vector3df eye;
        bool tinted;
    };
    // The surface is at y = 5 and reaches 10 to each side. The second row stands right on the
    // corner and still counts as inside; the others are above the surface, beside it in X and
    // beside it in Z.
    for (const Row& r : std::vector<Row>{{{0, 0, 0}, true},
                                         {{10, 4, -10}, true},
                                         {{0, 6, 0}, false},
                                         {{10.5f, 0, 0}, false},
                                         {{0, 0, -11}, false}}) {
        SCOPED_TRACE(testing::Message() << r.eye.X << " " << r.eye.Y << " " << r.eye.Z);
        placeCamera(manager, SCameraPlacement{r.eye, r.eye + core::vector3df(0, 0, 10)});
        drawFrame(manager, driver);
        size_t tints = 0;
        for (const auto& rect : driver->rects)
            tints += rect.area == core::recti(0, 0, 800, 600) && rect.upperLeft.color == 0x99545aa5;
        EXPECT_EQ(tints, r.tinted ? 1u : 0u);
    }
}

TEST_F(KestoWater, OtherDriversDrawThePlainMaterialWithTheNormalMap)
{
    // A type that is neither OpenGL nor Direct3D 9, so the node goes without reflection and
    // shaders.
    driver->typeAnswered = EDT_NULL;
    addWater();
    placeCamera(manager, SCameraPlacement{{0, 10, -30}});
    drawFrame(manager, driver);
    EXPECT_TRUE(driver->targets.empty());
    EXPECT_TRUE(driver->gpu.calls.empty());
    ASSERT_EQ(driver->meshBuffers.size(), 1u);
    const video::SMaterial& m = driver->meshBuffers[0].material;
    EXPECT_EQ(m.Type, video::EMT_SOLID);
    // Layer 0 stays empty because no reflection exists, and the normal map sits in layer 1 just as
    // it does with shaders.
    EXPECT_EQ(m.layerTexture(0), nullptr);
    EXPECT_EQ(m.layerTexture(1), normalMap);
    EXPECT_FALSE(m.Lighting);
    EXPECT_FALSE(m.BackfaceCulling);
}

TEST_F(KestoWater, TheBlockHasItsGoldenBytesAndKeepsAnyDetailsValue)
{
    auto* water = new Water(nullptr, nullptr, manager->rootNode(), manager, core::vector3df(0, 0, 0), 5);
    water->releaseReference();
    KestoBytes block;
    // Details 5, wave length 2000 and wave height -3 are outside what the attributes allow.
    // Reading a block does not clamp them, so writing gives the same bytes back.
    block.i32(0).i32(5).floats({0.25f, 0.5f, 2000, -3}).i32(0x11223344).u8s({0}).i32(0x55667788);
    block.floats({-1, -1, -1, 1, 1, 1}).u8s({0, 1, 0, 1});
    const BlockRead read = readBlockInto(water, block);
    EXPECT_EQ(read.position, read.chunkEnd);
    EXPECT_EQ(water->details(), 5);
    EXPECT_FLOAT_EQ(water->waveLength(), 2000) << "stored as read";
    EXPECT_TRUE(sameBytes(blockBytes(water), block.b));
    Attributes bag;
    water->writeAttributes(bag.get());
    // The flag byte for the underwater colour is 0 in this block, and the attribute is then left
    // out of the bag.
    EXPECT_EQ(bag->indexOf("UnderWaterColor"), -1);

    // Has neither parent nor mesh and has read nothing, so its bytes are the defaults. Colours are
    // stored low byte first: f7 eb df b2 is 0xb2dfebf7.
    Water fresh(nullptr, nullptr, nullptr, manager, core::vector3df(0, 0, 0), 1);
    const std::vector<u8> golden = {
        0, 0, 0, 0, 1, 0, 0, 0,                                                 // reserved, details
        0xcd, 0xcc, 0xcc, 0x3d, 0xcd, 0xcc, 0x4c, 0x3d,                         // flow
        0x00, 0x00, 0x00, 0x3f, 0x00, 0x00, 0x00, 0x3f,                         // wave length, height
        0xf7, 0xeb, 0xdf, 0xb2, 0x01, 0xa5, 0x5a, 0x54, 0x99,                   // colours, underwater
        0x00, 0x00, 0x80, 0xbf, 0x00, 0x00, 0x80, 0xbf, 0x00, 0x00, 0x80, 0xbf, // mesh node box
        0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x80, 0x3f, //
        0x00, 0x00, 0x00, 0x00,                                                 // mesh flags
    };
    EXPECT_TRUE(sameBytes(blockBytes(&fresh), golden));
}

TEST_F(KestoWater, TheCloneCopiesValuesAndTheOwnMesh)
{
    Water* water = addWater(3);
    Attributes bag;
    water->writeAttributes(bag.get());
    // Differs from the default of 0.5, so the clone can have it only by copying.
    bag->storeFloat("WaveHeight", 2);
    water->readAttributes(bag.get());
    auto* copy = dynamic_cast<Water*>(water->clone(nullptr, nullptr, nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_FLOAT_EQ(copy->waveHeight(), 2);
    ASSERT_NE(copy->getOwnMesh(), nullptr);
    // The clone has a mesh object of its own, so giving one node another mesh or changing its
    // buffer list leaves the other alone.
    EXPECT_NE(copy->getOwnMesh(), water->getOwnMesh());
    EXPECT_EQ(copy->getOwnMesh()->meshBufferCount(), 1u);
    // Texture and shader number are not taken over; the clone starts without them, like a node
    // that has not been drawn.
    EXPECT_EQ(copy->reflectionTexture(), nullptr);
    EXPECT_EQ(copy->shaderMaterial(), -1);
}

} // namespace

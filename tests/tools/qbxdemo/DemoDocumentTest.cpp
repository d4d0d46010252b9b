// The demo document holds what the player shows now, and the published demo
// carries it with the trailer the demo is played with.

#include "player/CKestoDocument.h"
#include "player/CKestoScene.h"
#include "player/SPublishedSettings.h"
#include "player/nodes/CKestoCameraSceneNode.h"
#include "player/nodes/CKestoLightSceneNode.h"
#include "player/nodes/CKestoMeshSceneNode.h"
#include "player/nodes/CKestoParticleSystemSceneNode.h"
#include "player/nodes/CKestoSkyBoxSceneNode.h"
#include "player/nodes/CKestoWaterSceneNode.h"
#include "player/behaviours/CKestoAnimatorOnKeyPress.h"
#include "player/behaviours/CKestoAnimatorRotation.h"
#include "player/behaviours/KestoAnimatorTypes.h"
#include "scene/IMeshBuffer.h"
#include "scene/SMesh.h"
#include "tests/player/KestoDocumentTestSupport.h"
#include "tests/support/BehaviourTestKit.h"
#include "tests/support/KestoNodeTestKit.h"
#include "video/ITexture.h"
#include "tools/qbxdemo/DemoDocument.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

using namespace ulx;

namespace {

// Checks the document-wide values: settings, scene name, background, default camera, ambient light
// and fog. It looks at no nodes, and so does without the node kinds object that the later loading
// tests create.
TEST(DemoDocument, LoadsWithItsSceneAndSettings)
{
    const std::vector<u8> bytes = demo::writeDemoDocument();
    ASSERT_FALSE(bytes.empty());
    // The file reads from a separate heap copy, which the test does not delete itself; the vector
    // keeps its own storage.
    u8* copy = new u8[bytes.size()];
    std::memcpy(copy, bytes.data(), bytes.size());
    io::IReadFile* file = io::makeMemoryReadFile(copy, static_cast<s32>(bytes.size()), "archive", true);

    auto* device = new test::DocumentTestDevice();
    auto* document = new CKestoDocument(device, nullptr);
    EXPECT_EQ(document->load(file, nullptr), 0);
    // The file is given up as soon as loading is done; everything below must come from the
    // document alone.
    file->releaseReference();

    const SKestoDocumentSettings* settings = document->settings();
    EXPECT_STREQ(settings->title.c_str(), demo::title);
    EXPECT_TRUE(settings->showsFrameRate());
    EXPECT_EQ(settings->loadingColour.color, demo::loadingColour);
    EXPECT_STREQ(settings->loadingText.c_str(), demo::loadingText);

    ASSERT_EQ(document->sceneCount(), 1);
    // The cast gives null for a scene of another type, so the assertion after it covers both a
    // missing scene and a wrong one.
    auto* scene = dynamic_cast<CKesto3DScene*>(document->getCurrentScene());
    ASSERT_NE(scene, nullptr);
    EXPECT_STREQ(scene->getName().c_str(), "Demo");
    video::SColor background;
    scene->getBackgroundColour(background);
    EXPECT_EQ(background.color, demo::backgroundColour);
    EXPECT_EQ(scene->defaultCameraPosition(), core::vector3df(0, 60, -160));
    EXPECT_EQ(scene->defaultCameraTarget(), core::vector3df(0, 0, 0));
    scene::ISceneManager* sceneManager = scene->getSceneManager();
    ASSERT_NE(sceneManager, nullptr);
    // Values such as 0.35 have no exact float form, so these comparisons allow a few units in the
    // last place.
    EXPECT_FLOAT_EQ(sceneManager->ambientLight().r, 0.35f);
    EXPECT_FLOAT_EQ(sceneManager->ambientLight().b, 0.4f);
    // The outputs start at values the checks reject, so a call that left the flag or density
    // untouched would fail the test.
    bool fog = false;
    video::SColor fogColour;
    f32 density = 0;
    sceneManager->fog(fog, fogColour, density);
    EXPECT_TRUE(fog);
    // Fog and background share one colour, so distant things fade into the background.
    EXPECT_EQ(fogColour.color, demo::backgroundColour);
    EXPECT_FLOAT_EQ(density, 0.004f);

    document->releaseReference();
    device->releaseReference();
}

// Checks that the start camera agrees with the scene's default view tested above, and that there
// is something to see around its target.
TEST(DemoDocument, HoldsAStartCameraAndMeshNodesWhereItLooks)
{
    // Made before the document is loaded and alive until the test ends, as in the other tests that
    // look up nodes by their concrete class.
    test::ProgramNodeKindsInstalled kinds;
    const std::vector<u8> bytes = demo::writeDemoDocument();
    u8* copy = new u8[bytes.size()];
    std::memcpy(copy, bytes.data(), bytes.size());
    io::IReadFile* file = io::makeMemoryReadFile(copy, static_cast<s32>(bytes.size()), "archive", true);
    auto* device = new test::DocumentTestDevice();
    auto* document = new CKestoDocument(device, nullptr);
    EXPECT_EQ(document->load(file, nullptr), 0);
    file->releaseReference();
    CKestoScene* scene = document->getCurrentScene();
    ASSERT_NE(scene, nullptr);
    scene::ISceneManager* sceneManager = scene->getSceneManager();

    CKestoCameraSceneNode* camera = scene->findStartCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->position(), core::vector3df(0, 60, -160));
    EXPECT_EQ(camera->target(), core::vector3df(0, 0, 0));

    core::array<scene::ISceneNode*> meshes;
    sceneManager->nodesOfType(scene::EKNT_MESH, meshes);
    // The count is exact: adding a mesh node to the demo, or removing one, means changing this
    // number.
    ASSERT_EQ(meshes.size(), 4u);
    for (scene::ISceneNode* node : meshes) {
        auto* mesh = dynamic_cast<CKestoMeshSceneNode*>(node);
        ASSERT_NE(mesh, nullptr);
        // Asserted before the buffer count is read, since a node without a mesh would give a null
        // pointer there.
        ASSERT_NE(mesh->getOwnMesh(), nullptr) << mesh->name();
        EXPECT_GT(mesh->getOwnMesh()->meshBufferCount(), 0u) << mesh->name();
        // Near the point the camera looks at.
        EXPECT_LT(mesh->worldPosition().length(), 60.0f) << mesh->name();
    }
    scene::ISceneNode* floor = sceneManager->nodeByName("Floor");
    ASSERT_NE(floor, nullptr);
    // Guards the material(0) access on the next line.
    ASSERT_GT(floor->materialCount(), 0u);
    video::ITexture* texture = floor->material(0)->Layers[0].Texture;
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->size(), core::size2du(64, 64)) << "the embedded image";

    document->releaseReference();
    device->releaseReference();
}

// Checks the pool and the plume by concrete class as well as by name, so a node of another type
// under either name fails.
TEST(DemoDocument, HoldsAPoolWithItsWavesTextureAndAParticlePlume)
{
    test::ProgramNodeKindsInstalled kinds;
    const std::vector<u8> bytes = demo::writeDemoDocument();
    u8* copy = new u8[bytes.size()];
    std::memcpy(copy, bytes.data(), bytes.size());
    io::IReadFile* file = io::makeMemoryReadFile(copy, static_cast<s32>(bytes.size()), "archive", true);
    auto* device = new test::DocumentTestDevice();
    auto* document = new CKestoDocument(device, nullptr);
    EXPECT_EQ(document->load(file, nullptr), 0);
    file->releaseReference();
    CKestoScene* scene = document->getCurrentScene();
    ASSERT_NE(scene, nullptr);
    scene::ISceneManager* sceneManager = scene->getSceneManager();

    // The pool lies just above the floor, between the camera and the solids.
    auto* pool = dynamic_cast<CKestoWaterSceneNode*>(sceneManager->nodeByName("Pool"));
    ASSERT_NE(pool, nullptr);
    // The pool must be higher than zero, not level with it: two surfaces at the same height would
    // flicker against each other in the depth test.
    EXPECT_GT(pool->worldPosition().Y, 0.0f);
    ASSERT_NE(pool->getOwnMesh(), nullptr);
    // The mesh needs at least one buffer before the first one's material can be read below.
    ASSERT_GT(pool->getOwnMesh()->meshBufferCount(), 0u);
    // The surface takes its normal map from its mesh's first texture.
    const video::ITexture* waves = pool->getOwnMesh()->meshBuffer(0)->material().Layers[0].Texture;
    ASSERT_NE(waves, nullptr);
    EXPECT_EQ(waves->size(), core::size2du(64, 64)) << "the embedded image";

    auto* plume = dynamic_cast<CKestoParticleSystemSceneNode*>(sceneManager->nodeByName("Plume"));
    ASSERT_NE(plume, nullptr);
    EXPECT_GT(plume->worldPosition().Y, 50.0f) << "on top of the pillar";

    document->releaseReference();
    device->releaseReference();
}

// Reads the published program from disk and takes it apart from the end: the trailer comes last,
// and the document lies directly before it.
TEST(DemoDocument, PublishedDemoCarriesItAndItsTrailer)
{
    // Opened at the end so that tellg gives the file size; the seek back to 0 must come before the
    // read.
    std::ifstream in(ULX_DEMO_PROGRAM, std::ios::binary | std::ios::ate);
    ASSERT_TRUE(in) << ULX_DEMO_PROGRAM;
    std::vector<u8> program(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(program.data()), static_cast<std::streamsize>(program.size()));
    // Without this, a short file would make the trailer's address below fall before the start of
    // the buffer.
    ASSERT_GT(program.size(), static_cast<size_t>(SPublishedSettings::TRAILER_SIZE));

    SPublishedSettings trailer;
    trailer.decode(program.data() + program.size() - SPublishedSettings::TRAILER_SIZE);
    EXPECT_EQ(trailer.magic, SPublishedSettings::VALID_MAGIC);
    EXPECT_EQ(trailer.driverType, 5);
    EXPECT_EQ(trailer.windowWidth, 800);
    EXPECT_EQ(trailer.windowHeight, 600);
    EXPECT_EQ(trailer.fullscreen, 0);
    // The trailer has its own loading colour and text, which must match those stored in the
    // document's settings.
    EXPECT_EQ(trailer.loadingColor, demo::loadingColour);
    EXPECT_STREQ(trailer.loadingScreenText().c_str(), demo::loadingText);

    // The document is written afresh and compared with the published one byte for byte. Writing it
    // must therefore give the same bytes each time, and a change to the demo document needs the
    // program published again.
    const std::vector<u8> document = demo::writeDemoDocument();
    // Equal sizes are asserted first because the comparison below takes its length from the fresh
    // document alone.
    ASSERT_EQ(trailer.documentSize, document.size());
    // Nothing may lie between document and trailer: an offset of 1000 and a size of 200 mean a
    // program of 1200 bytes plus the trailer. This also keeps the comparison below inside the
    // buffer.
    ASSERT_EQ(trailer.documentOffset + trailer.documentSize + SPublishedSettings::TRAILER_SIZE, program.size());
    EXPECT_TRUE(std::equal(document.begin(), document.end(), program.begin() + trailer.documentOffset));
}

} // namespace

TEST(DemoDocument, ItsSolidsAreLitByALampAndASkyBoxSurroundsTheCamera)
{
    test::ProgramNodeKindsInstalled kinds;
    const std::vector<u8> bytes = demo::writeDemoDocument();
    u8* copy = new u8[bytes.size()];
    std::memcpy(copy, bytes.data(), bytes.size());
    io::IReadFile* file = io::makeMemoryReadFile(copy, static_cast<s32>(bytes.size()), "archive", true);
    auto* device = new test::DocumentTestDevice();
    auto* document = new CKestoDocument(device, nullptr);
    EXPECT_EQ(document->load(file, nullptr), 0);
    file->releaseReference();
    CKestoScene* scene = document->getCurrentScene();
    ASSERT_NE(scene, nullptr);
    scene::ISceneManager* sceneManager = scene->getSceneManager();

    // A dynamic_cast of null is null, so one assertion covers both a missing lamp and a node of
    // another type.
    auto* lamp = dynamic_cast<CKestoLightSceneNode*>(sceneManager->nodeByName("Lamp"));
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->lightType(), video::ELT_POINT);
    EXPECT_GT(lamp->radius(), 200.0f);
    for (const char* name : {"Ball", "Pillar", "Floor"}) {
        scene::ISceneNode* node = sceneManager->nodeByName(name);
        ASSERT_NE(node, nullptr) << name;
        ASSERT_GT(node->materialCount(), 0u) << name;
        // A material with lighting off would ignore the lamp, so the flag is checked on each solid
        // as well as the lamp itself.
        EXPECT_TRUE(node->material(0)->Lighting) << name;
    }
    auto* sky = dynamic_cast<CKestoSkyBoxSceneNode*>(sceneManager->nodeByName("Sky"));
    ASSERT_NE(sky, nullptr);
    // One material for each face of the box; the exact count also makes the loop's indices valid.
    ASSERT_EQ(sky->materialCount(), 6u);
    for (u32 i = 0; i < 6; ++i) {
        video::ITexture* face = sky->material(i)->Layers[0].Texture;
        ASSERT_NE(face, nullptr) << i;
        EXPECT_EQ(face->size(), core::size2du(64, 64)) << "the embedded sky image";
        // Clamping keeps texture filtering at a face's border from mixing in texels of the
        // opposite edge, which would show as seams where the faces meet.
        EXPECT_EQ(sky->material(i)->Layers[0].TextureWrap, video::ETW_CLAMP_TO_EDGE);
    }

    document->releaseReference();
    device->releaseReference();
}

// Runs the behaviours rather than just finding them: the scene is animated by hand and key events
// are posted straight to the scene manager, with no window or clock involved.
TEST(DemoDocument, TheSpinnerTurnsAndSpaceShowsOrHidesTheBall)
{
    test::ProgramNodeKindsInstalled kinds;
    const std::vector<u8> bytes = demo::writeDemoDocument();
    u8* copy = new u8[bytes.size()];
    std::memcpy(copy, bytes.data(), bytes.size());
    io::IReadFile* file = io::makeMemoryReadFile(copy, static_cast<s32>(bytes.size()), "archive", true);
    auto* device = new test::DocumentTestDevice();
    auto* document = new CKestoDocument(device, nullptr);
    EXPECT_EQ(document->load(file, nullptr), 0);
    file->releaseReference();
    CKestoScene* scene = document->getCurrentScene();
    ASSERT_NE(scene, nullptr);
    scene::ISceneManager* sceneManager = scene->getSceneManager();

    scene::ISceneNode* spinner = sceneManager->nodeByName("Spinner");
    scene::ISceneNode* ball = sceneManager->nodeByName("Ball");
    ASSERT_NE(spinner, nullptr);
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(ball->id(), demo::ballId);
    // Both animators sit on the spinner, though the key press acts on the ball.
    auto* turn = dynamic_cast<scene::CKestoAnimatorRotation*>(spinner->animatorOfType(scene::EKAT_ROTATION));
    ASSERT_NE(turn, nullptr);
    EXPECT_GT(turn->rotation().Z, 0.0f);
    auto* key = dynamic_cast<scene::CKestoAnimatorOnKeyPress*>(spinner->animatorOfType(scene::EKAT_ON_KEY_PRESS));
    ASSERT_NE(key, nullptr);
    // 32 is the code of the space key, the same one the events below carry.
    EXPECT_EQ(key->key(), 32);

    // The first step turns the spinner and lets the trigger take its node.
    const core::vector3df before = spinner->rotation();
    // Two steps, at times 0 and 1000, give the rotation an interval to turn over; the starting
    // rotation was taken before either. They also have to come before the key events.
    sceneManager->rootNode()->animate(0);
    sceneManager->rootNode()->animate(1000);
    EXPECT_NE(spinner->rotation(), before);
    // Shows that animating alone leaves the ball visible, so the change after the next event is
    // due to the key.
    EXPECT_TRUE(ball->isVisible());
    sceneManager->postEvent(test::keyEvent(32, true, u' '));
    EXPECT_FALSE(ball->isVisible());
    // The key goes up before it is pressed again, giving two separate presses. Only presses may
    // switch the ball: if the release switched it too, the sequence would run hidden, visible,
    // hidden and the last check would fail.
    sceneManager->postEvent(test::keyEvent(32, false, u' '));
    sceneManager->postEvent(test::keyEvent(32, true, u' '));
    EXPECT_TRUE(ball->isVisible());

    document->releaseReference();
    device->releaseReference();
}

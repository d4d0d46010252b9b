// The program's camera node: its block and automatic aspect, the aspect
// presets and both attribute sets, the editor icon and its registration,
// drawing as the active camera, clone, and damaged blocks.

#include "player/nodes/CKestoCameraSceneNode.h"

#include "player/nodes/KestoNodeTypes.h"
#include "scene/ISceneManager.h"
#include "tests/player/nodes/KestoNodeTestSupport.h"
#include "tests/support/RecordingLogger.h"
#include "tests/support/SceneFrame.h"
#include "video/ITexture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace ulx;
using namespace ulx::test;

namespace {

// Supplies cameras in a recording scene world, either with constructor defaults or filled from a
// block, and the means to switch the editor mode and pick the icon quads out of the driver's
// records.
class KestoCamera : public ::testing::Test
{
protected:
    // A camera below the root of the world's scene manager; the root holds it.
    CKestoCameraSceneNode* addCamera(const core::vector3df& position = core::vector3df(0, 0, 0),
                                     const core::vector3df& lookAt = core::vector3df(0, 0, 100))
    {
        // The id 7 is fixed here and expected again where a record is read back.
        auto* camera = new CKestoCameraSceneNode(nullptr, world.manager->rootNode(), world.manager, 7, position, lookAt);
        // Leaves the root's reference as the one that keeps the camera, so removeFromParent() is
        // enough to destroy it and reference counts can be compared exactly.
        camera->releaseReference();
        return camera;
    }

    // A camera that read the block.
    CKestoCameraSceneNode* cameraFrom(const CameraBlock& block)
    {
        // Starts from a camera with default values; whatever the block does not supply keeps that
        // default.
        CKestoCameraSceneNode* camera = addCamera();
        readBlockInto(camera, block.bytes());
        return camera;
    }

    // The editor's icon quads drawn in the last frame.
    std::vector<RecordingNullDriver::Primitives> iconDraws() const
    {
        // An icon is recognised by its shape, 4 vertices making 2 triangles, as the records carry
        // no mark for it. Other geometry of the same shape in a test scene would be counted too.
        std::vector<RecordingNullDriver::Primitives> out;
        for (const auto& p : world.driver->primitives)
            if (p.vertexCount == 4 && p.primitiveCount == 2)
                out.push_back(p);
        return out;
    }

    // The prefix is put directly before "~default_cam.png" to form the texture's name, so it has
    // to end with its own separator.
    void setEditorMode(bool on, const char* prefix = "icons/")
    {
        world.manager->parameters()->storeBool("ULX_Editor", on);
        world.manager->parameters()->storeString("ULX_Editor_Defaulttextures", prefix);
    }

    KestoNodeWorld world;
};

// Goes through all elements, since a division by a zero height or width can spoil single elements
// of a projection matrix and leave the rest looking right.
bool finite(const core::matrix4& m)
{
    for (f32 value : m.M)
        if (!std::isfinite(value))
            return false;
    return true;
}

TEST_F(KestoCamera, ABlockWithAspectZeroFollowsTheRenderTargetAndWritesZeroBack)
{
    const struct
    {
        u32 width, height;
    } targets[] = {{800, 600}, {1280, 720}, {300, 600}};
    for (const auto& t : targets) {
        SCOPED_TRACE(std::to_string(t.width) + " x " + std::to_string(t.height));
        // Set before the camera reads its block, because an automatic aspect is worked out from
        // the render target: 800 x 600 gives 1.333, 300 x 600 gives 0.5.
        world.driver->renderTarget = core::size2du(t.width, t.height);
        CameraBlock block;
        block.aspect = 0.0f;
        CKestoCameraSceneNode* camera = cameraFrom(block);
        EXPECT_TRUE(camera->isAspectAutomatic());
        EXPECT_FLOAT_EQ(camera->aspectRatio(), static_cast<f32>(t.width) / static_cast<f32>(t.height));
        // The 0 must come back, not the ratio in use. Writing 1.333 instead would tie the camera
        // to this render target's shape when the block is next read.
        EXPECT_TRUE(sameBytes(blockBytes(camera), block.bytes().b));
    }
}

TEST_F(KestoCamera, TheBlockIsWrittenFieldByFieldInItsOrder)
{
    CameraBlock block;
    block.aspect = 1.5f;
    CKestoCameraSceneNode* camera = cameraFrom(block);
    EXPECT_FALSE(camera->isAspectAutomatic());
    EXPECT_TRUE(camera->isActive());
    EXPECT_EQ(camera->localBoundingBox(), block.box);
    // Spelled out as bytes rather than taken from CameraBlock, so that a mistake made alike in
    // that helper and in the camera's writer still shows. The fields add up to 65 bytes with no
    // padding before the closing flag byte.
    const std::vector<u8> golden = {
        0x00, 0x00, 0x80, 0xbf, 0x00, 0x00, 0x00, 0xc0, 0x00, 0x00, 0x40, 0xc0, // box minimum
        0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40, // box maximum
        0x00, 0x00, 0x80, 0x40, 0x00, 0x00, 0xa0, 0x40, 0x00, 0x00, 0xc0, 0x40, // target
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x00, // up vector
        0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0xc0, 0x3f, 0x00, 0x00, 0x00, 0x40, // fov, aspect, near
        0x00, 0x00, 0xfa, 0x43, 0x01,                                           // far, active
    };
    EXPECT_TRUE(sameBytes(blockBytes(camera), golden));
}

TEST_F(KestoCamera, TheAspectPresetIsWrittenByItsRatioOrAsAutomatic)
{
    const struct
    {
        f32 blockAspect;
        const char* literal;
    } cases[] = {
        {0.0f, "Auto (screen resolution)"}, {1.7777778f, "16:9"}, {1.6f, "Auto (screen resolution)"},
        {2.35f, "2.35:1"},                  {1.0f, "1:1"},        {1.3333334f, "4:3"},
    };
    // The text is found by comparing the ratio with the presets: 16/9 is 1.7777778 and 4/3 is
    // 1.3333334 as floats. 1.6 matches none and gets the automatic text, although the camera
    // itself is not automatic.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blockAspect);
        CameraBlock block;
        block.aspect = c.blockAspect;
        CKestoCameraSceneNode* camera = cameraFrom(block);
        Attributes bag;
        camera->writeAttributes(bag.get());
        EXPECT_STREQ(bag->fetchEnum("AspectRatio"), c.literal);
    }
    // 1.6 is no preset: its camera keeps its ratio and stays fixed.
    CameraBlock odd;
    odd.aspect = 1.6f;
    EXPECT_FALSE(cameraFrom(odd)->isAspectAutomatic());
}

TEST_F(KestoCamera, TheFieldOfViewTravelsInDegreesThroughTheSimpleSet)
{
    CKestoCameraSceneNode* camera = addCamera();
    Attributes in;
    camera->writeAttributes(in.get());
    in->storeFloat("FieldOfView_Degrees", 90.0f);
    camera->readAttributes(in.get());
    // The node keeps radians and the bag degrees: 90 * pi / 180 = 1.5707963. The way back is
    // compared with a tolerance because two float conversions lie between.
    EXPECT_FLOAT_EQ(camera->fieldOfView(), 1.5707963f);

    Attributes out;
    camera->writeAttributes(out.get());
    EXPECT_NEAR(out->fetchFloat("FieldOfView_Degrees"), 90.0f, 1e-4f);
}

TEST_F(KestoCamera, ReadingAnAspectPresetSetsTheFlagAndTheRatio)
{
    // A shape unlike all values used below: 1000 / 500 = 2, so a ratio of 2 can only come from the
    // automatic setting.
    world.driver->renderTarget = core::size2du(1000, 500);
    // Builds the step that puts one preset into a bag. The returned function outlives this call,
    // so it captures the pointer by value; the texts are string literals and last as long as the
    // program.
    const auto preset = [](const char* literal) {
        return [literal](io::IAttributes* a) {
            a->storeEnum("AspectRatio", literal, CKestoCameraSceneNode::aspectRatioNames);
        };
    };
    const struct
    {
        const char* what;
        std::function<void(io::IAttributes*)> set;
        bool automatic;
        f32 aspect;
    } cases[] = {
        {"automatic", preset("Auto (screen resolution)"), true, 2.0f},
        {"16:9", preset("16:9"), false, 1.7777778f},
        {"1:1", preset("1:1"), false, 1.0f},
        // None of these is one of the literals: flag and ratio stay.
        {"unknown text", preset("5:4"), false, 1.5f},
        {"plain string",
         [](io::IAttributes* a) {
             // Clearing first makes sure that the key exists as a plain string and not as the enum
             // the camera wrote, and that the camera's other keys are missing as well.
             a->clear();
             a->appendString("AspectRatio", "16:9x");
         },
         false, 1.5f},
        {"missing", [](io::IAttributes* a) { a->clear(); }, false, 1.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CameraBlock block;
        // A known fixed ratio to start from: where the text is not understood, 1.5 and the cleared
        // flag must both survive.
        block.aspect = 1.5f;
        CKestoCameraSceneNode* camera = cameraFrom(block);
        Attributes bag;
        camera->writeAttributes(bag.get());
        c.set(bag.get());
        camera->readAttributes(bag.get());
        EXPECT_EQ(camera->isAspectAutomatic(), c.automatic);
        EXPECT_FLOAT_EQ(camera->aspectRatio(), c.aspect);
    }
}

TEST_F(KestoCamera, AClonedCameraCopiesItsViewButIsNeverActive)
{
    CameraBlock block;
    block.aspect = 2.0f;
    CKestoCameraSceneNode* camera = cameraFrom(block);
    // Both settings differ from what a newly made camera would have, so the copy can match them
    // only by taking them over.
    camera->setTargetRotationBinding(true);
    camera->setReceivesInput(false);
    ASSERT_TRUE(camera->isActive());

    // A null parent means the source's own parent, and the copy is then kept by that parent alone.
    // The test has nothing to release.
    auto* copy = dynamic_cast<CKestoCameraSceneNode*>(camera->clone(nullptr, nullptr, nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->isActive());
    EXPECT_EQ(copy->parent(), camera->parent());
    EXPECT_EQ(copy->typeId(), scene::EKNT_CAMERA);
    EXPECT_EQ(copy->target(), block.target);
    EXPECT_EQ(copy->upVector(), block.up);
    EXPECT_FLOAT_EQ(copy->fieldOfView(), block.fieldOfView);
    EXPECT_FLOAT_EQ(copy->aspectRatio(), 2.0f);
    EXPECT_FLOAT_EQ(copy->nearValue(), block.nearValue);
    EXPECT_FLOAT_EQ(copy->farValue(), block.farValue);
    EXPECT_EQ(copy->localBoundingBox(), block.box);
    EXPECT_TRUE(copy->targetAndRotationBound());
    EXPECT_FALSE(copy->receivesInput());
    // The projection has to agree at once, without waiting for a first draw to build it.
    EXPECT_EQ(copy->projectionMatrix(), camera->projectionMatrix());
    EXPECT_EQ(copy->getReferenceCount(), 1) << "the parent's reference only";
}

TEST_F(KestoCamera, AParentlessCameraClonedWithoutAParentComesBackWithTheCallersReference)
{
    // With no parent on the source and none given, no node can take over the copy. The single
    // reference then belongs to the caller, who has to release it; for a camera with a parent the
    // same call returns a borrowed pointer.
    auto* alone = new CKestoCameraSceneNode(nullptr, nullptr, world.manager, 1, core::vector3df(1, 2, 3),
                                            core::vector3df(0, 0, 0));
    scene::ISceneNode* copy = alone->clone(nullptr, nullptr, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->parent(), nullptr);
    EXPECT_EQ(copy->getReferenceCount(), 1);
    EXPECT_EQ(copy->position(), core::vector3df(1, 2, 3));
    // releaseReference() returns true when it destroyed the object, which shows that nobody else
    // held the copy.
    EXPECT_TRUE(copy->releaseReference());
    alone->releaseReference();
}

TEST_F(KestoCamera, TheEditorIconSizeGivesTheIconAndTheBox)
{
    ulx::test::SCameraPlacement eye;
    eye.position = core::vector3df(0, 0, -50);
    eye.target = core::vector3df(0, 0, 0);
    ulx::test::placeCamera(world.manager, eye);
    setEditorMode(true);
    const struct
    {
        f32 width, height;
        f32 boxHalf, iconWidth, iconHeight;
    } cases[] = {
        {10, 10, 10.0f / 3, 10, 10}, {0, 0, 0, 1, 1}, {6, 12, 3, 6, 12}, {0, 6, 1, 1, 6},
    };
    // The box's half extent is a third of the mean of width and height, (width + height) / 6: 20 /
    // 6 = 3.33, 18 / 6 = 3, 6 / 6 = 1. The icon's sides are taken singly and a side of 0 becomes
    // 1, so 0 x 6 draws a 1 x 6 quad, while the box for 0 x 0 shrinks to a point.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        CKestoCameraSceneNode* camera = addCamera();
        camera->setEditorIconSize(c.width, c.height);
        EXPECT_EQ(camera->localBoundingBox(), core::aabbox3df(-c.boxHalf, -c.boxHalf, -c.boxHalf, c.boxHalf,
                                                              c.boxHalf, c.boxHalf));
        drawFrame(world.manager, world.driver);
        const auto icons = iconDraws();
        // The active camera placed above shows no icon, so the one quad belongs to the camera
        // under test.
        ASSERT_EQ(icons.size(), 1u);
        const auto& v = icons[0].standardVertices;
        ASSERT_EQ(v.size(), 4u);
        // Corners 0 and 3 span the width, 0 and 1 the height. Distances are used so that the check
        // does not depend on how the quad is turned.
        EXPECT_NEAR(v[0].position.distanceTo(v[3].position), c.iconWidth, 1e-5f);
        EXPECT_NEAR(v[0].position.distanceTo(v[1].position), c.iconHeight, 1e-5f);
        // Takes the camera out before the next case, whose frame would otherwise hold two icons.
        camera->removeFromParent();
    }
}

TEST_F(KestoCamera, InEditorModeAnInactiveCameraDrawsItsIconTargetBoxAndLine)
{
    ulx::test::SCameraPlacement eye;
    eye.position = core::vector3df(0, 0, -50);
    eye.target = core::vector3df(0, 0, 0);
    ulx::test::placeCamera(world.manager, eye);
    setEditorMode(true, "icons/");
    // Entered in the driver under prefix plus file name, the name the camera asks for, so the
    // lookup succeeds without any file on disk.
    video::ITexture* icon =
        world.driver->addBlankTexture(core::size2du(4, 4), "icons/~default_cam.png", video::ECF_A8R8G8B8);
    ASSERT_NE(icon, nullptr);
    // Taken before the camera exists, as the base for the two reference checks at the end.
    const s32 cacheReferences = icon->getReferenceCount();

    CKestoCameraSceneNode* camera = addCamera(core::vector3df(5, 0, 0), core::vector3df(5, 0, 20));
    camera->setDebugDataVisible(1);
    drawFrame(world.manager, world.driver);

    // Registering in editor mode switches culling off: the small node box says nothing about the
    // target box and the line, which reach far outside it.
    EXPECT_EQ(camera->automaticCulling(), scene::EAC_OFF);
    {
        const auto icons = iconDraws();
        ASSERT_EQ(icons.size(), 1u);
        const RecordingNullDriver::Primitives& quad = icons[0];
        EXPECT_EQ(quad.pass, scene::ESNRP_TRANSPARENT);
        EXPECT_EQ(quad.material.Type, video::EMT_TRANS_ALPHACH);
        EXPECT_FALSE(quad.material.Lighting);
        EXPECT_EQ(quad.material.Layers[0].Texture, icon);
        // The quad's corners are already in world space, turned towards the viewer, so the world
        // matrix must be the identity; the camera's own transformation would move them a second
        // time.
        EXPECT_EQ(quad.world, core::matrix4());
        for (const video::S3DVertex& v : quad.standardVertices) {
            // Alpha 0x80 makes the icon half transparent, which is why it is drawn in the
            // transparent pass with an alpha material.
            EXPECT_EQ(v.color, video::SColor(0x80ffffffu));
            EXPECT_EQ(v.normal, core::vector3df(0, 0, -1)) << "facing the active camera";
        }
        EXPECT_EQ(quad.standardVertices[0].texCoords, core::vector2df(1, 1));
        EXPECT_EQ(quad.standardVertices[2].texCoords, core::vector2df(0, 0));

        // The debug box first, in node space; then, after the icon, the box
        // around the camera's own target and the line to it, in world space.
        const video::SColor lines(0x00706853);
        ASSERT_EQ(world.driver->boxes3D.size(), 2u);
        const auto& debugBox = world.driver->boxes3D[0];
        EXPECT_EQ(debugBox.box, camera->localBoundingBox());
        EXPECT_EQ(debugBox.world, camera->absoluteTransformation());
        EXPECT_EQ(debugBox.color, lines);
        // The records of boxes, lines and quads are kept in separate lists; the sequence numbers
        // are what allows their order to be compared across them.
        EXPECT_LT(debugBox.sequence, quad.sequence);
        const auto& targetBox = world.driver->boxes3D[1];
        // One unit to each side of the target (5, 0, 20).
        EXPECT_EQ(targetBox.box, core::aabbox3df(4, -1, 19, 6, 1, 21));
        EXPECT_EQ(targetBox.world, core::matrix4());
        EXPECT_GT(targetBox.sequence, quad.sequence);
        const auto& line = world.driver->lines3D.back();
        EXPECT_EQ(line.start, core::vector3df(5, 0, 0));
        EXPECT_EQ(line.end, core::vector3df(5, 0, 20));
        EXPECT_EQ(line.color, lines);
        EXPECT_GT(line.sequence, targetBox.sequence);
        // Whatever is drawn after the icon must be unlit, or the lights of the scene would change
        // the colour of the target box and line.
        for (const auto& m : world.driver->materials) {
            if (m.sequence > quad.sequence) {
                EXPECT_FALSE(m.material.Lighting);
            }
        }
    }
    // The icon is held by the camera, and by its material only while it
    // draws (the driver's records hold copies of the materials).
    world.driver->clearRecords();
    EXPECT_EQ(camera->material(3)->Layers[0].Texture, nullptr);
    // The one reference more is the camera's own, kept between frames; it must go when the camera
    // is destroyed, which the last check confirms.
    EXPECT_EQ(icon->getReferenceCount(), cacheReferences + 1);
    camera->removeFromParent();
    EXPECT_EQ(icon->getReferenceCount(), cacheReferences);
}

TEST_F(KestoCamera, AMissingIconIsLookedUpOnceAndTheQuadDrawnWithoutIt)
{
    ulx::test::placeCamera(world.manager, ulx::test::SCameraPlacement());
    setEditorMode(true, "nowhere/");
    CKestoCameraSceneNode* camera = addCamera(core::vector3df(0, 0, 30));
    RecordingLogger log;
    for (int frame = 0; frame < 3; ++frame)
        drawFrame(world.manager, world.driver);
    int lookups = 0;
    // A failed lookup leaves a log line with the file's name, so counting these lines counts the
    // attempts. One in three frames means that the camera remembers the failure and does not
    // search again for each frame.
    for (const std::string& line : log.lines)
        lookups += line.find("~default_cam.png") != std::string::npos ? 1 : 0;
    EXPECT_EQ(lookups, 1);
    const auto icons = iconDraws();
    // One quad after three frames: the records hold the last frame only, and a missing texture
    // does not suppress the icon.
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].material.Layers[0].Texture, nullptr);
    (void)camera;
}

TEST_F(KestoCamera, OutsideEditorModeOnlyTheActiveCameraRegistersAndGivesItsMatrices)
{
    CKestoCameraSceneNode* active = addCamera(core::vector3df(0, 0, -10));
    CKestoCameraSceneNode* other = addCamera(core::vector3df(0, 5, 0));
    // Set to the value the editor mode would leave behind, so that the check below sees
    // registration put box culling back.
    other->setAutomaticCulling(scene::EAC_OFF);
    world.manager->setActiveCamera(active);
    drawFrame(world.manager, world.driver);

    EXPECT_EQ(other->automaticCulling(), scene::EAC_BOX);
    EXPECT_TRUE(iconDraws().empty());
    EXPECT_TRUE(world.driver->boxes3D.empty());
    std::vector<video::ETransformationState> cameraPass;
    // Narrowed to the camera pass because other passes set matrices too. Exactly one projection
    // followed by one view remains: the active camera gave its pair and the other gave nothing.
    for (const auto& m : world.driver->matrices)
        if (m.pass == scene::ESNRP_CAMERA)
            cameraPass.push_back(m.state);
    EXPECT_EQ(cameraPass, (std::vector<video::ETransformationState>{video::ETS_PROJECTION, video::ETS_VIEW}));
}

TEST_F(KestoCamera, ARenderTargetWithoutWidthOrHeightGivesFourToThree)
{
    // A height of 0 would divide by zero and a width of 0 would give a ratio of 0, by which the
    // projection in turn divides. The three cases must end in 4:3 before any matrix is built.
    const core::size2du targets[] = {{800, 0}, {0, 600}, {0, 0}};
    for (const core::size2du& target : targets) {
        SCOPED_TRACE(std::to_string(target.Width) + " x " + std::to_string(target.Height));
        world.driver->renderTarget = target;
        CKestoCameraSceneNode* camera = addCamera();
        camera->updateAspectRatio();
        EXPECT_EQ(camera->aspectRatio(), 1.3333334f);
        EXPECT_TRUE(finite(camera->projectionMatrix())) << "the projection is made from 4:3";
    }
    // Without a driver the ratio stays, unless it is 0.
    auto* alone = new CKestoCameraSceneNode(nullptr, nullptr, nullptr, -1, core::vector3df(0, 0, 0),
                                            core::vector3df(0, 0, 1));
    alone->setAspectRatio(2.5f);
    alone->updateAspectRatio();
    EXPECT_EQ(alone->aspectRatio(), 2.5f);
    alone->setAspectRatio(0.0f);
    alone->updateAspectRatio();
    EXPECT_EQ(alone->aspectRatio(), 1.3333334f);
    alone->releaseReference();
}

TEST_F(KestoCamera, BothAttributeSetsWriteTheirKeysInOrder)
{
    CKestoCameraSceneNode* camera = addCamera();
    Attributes simple;
    camera->writeAttributes(simple.get());
    EXPECT_EQ(simple.keys(),
              (std::vector<std::string>{"Name", "Position", "Rotation", "Scale", "Visible", "Target", "UpVector",
                                        "FieldOfView_Degrees", "AspectRatio", "NearPlane", "FarPlane", "Active"}));
    io::SAttributeReadWriteOptions options = fullAttributeSet();
    Attributes full;
    camera->writeAttributes(full.get(), &options);
    // The full set uses other names for the same values, Fovy for FieldOfView_Degrees and ZNear
    // for NearPlane. It has Binding but no Active, so neither set carries the whole state.
    EXPECT_EQ(full.keys(), (std::vector<std::string>{"Name", "Id", "Position", "Rotation", "Scale", "Visible",
                                                     "AutomaticCulling", "DebugDataVisible", "IsDebugObject",
                                                     "Target", "UpVector", "Fovy", "Aspect", "ZNear", "ZFar",
                                                     "Binding"}));
    // Other flags than 8 keep the simple set.
    io::SAttributeReadWriteOptions other;
    // 7 has the three bits below 8 set and 8 itself clear: the choice depends on that one bit and
    // not on the flags being nonzero.
    other.Flags = 7;
    Attributes plain;
    camera->writeAttributes(plain.get(), &other);
    EXPECT_EQ(plain.keys(), simple.keys());
}

TEST_F(KestoCamera, TheFullSetMakesTheAspectAutomaticOnlyForZero)
{
    // 900 / 300 = 3, a ratio none of the fixed cases has.
    world.driver->renderTarget = core::size2du(900, 300);
    io::SAttributeReadWriteOptions options = fullAttributeSet();
    const struct
    {
        f32 aspect;
        bool automatic;
        f32 result;
    } cases[] = {{0.0f, true, 3.0f}, {1.5f, false, 1.5f}, {1.7777778f, false, 1.7777778f}, {1.1f, false, 1.1f}};
    // Here the aspect is a plain number. 1.1 is kept although it is no preset, and 1.7777778 stays
    // a fixed ratio; 0 is the one value that asks for the automatic aspect.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.aspect);
        CKestoCameraSceneNode* camera = addCamera();
        Attributes bag;
        camera->writeAttributes(bag.get(), &options);
        bag->storeFloat("Aspect", c.aspect);
        // Fovy is in radians and taken unchanged, unlike the degrees of the simple set.
        bag->storeFloat("Fovy", 0.5f);
        bag->storeBool("Binding", true);
        camera->readAttributes(bag.get(), &options);
        EXPECT_EQ(camera->isAspectAutomatic(), c.automatic);
        EXPECT_FLOAT_EQ(camera->aspectRatio(), c.result);
        EXPECT_FLOAT_EQ(camera->fieldOfView(), 0.5f);
        EXPECT_TRUE(camera->targetAndRotationBound());
    }
    // A ratio of 0 is written as 4:3.
    CKestoCameraSceneNode* zero = addCamera();
    zero->setAspectRatio(0.0f);
    Attributes out;
    zero->writeAttributes(out.get(), &options);
    EXPECT_FLOAT_EQ(out->fetchFloat("Aspect"), 1.3333334f);
}

TEST_F(KestoCamera, TheSimpleSetReadsTheCommonKeysRawAndTheCameraKeys)
{
    CKestoCameraSceneNode* camera = addCamera();
    camera->setTargetRotationBinding(false);
    Attributes bag;
    // Filled by hand instead of by a camera, with each value different from the defaults, so that
    // a key that is not read shows up.
    bag->appendString("Name", "eye");
    bag->appendVector3d("Position", core::vector3df(1, 2, 3));
    bag->appendVector3d("Rotation", core::vector3df(0, 90, 0));
    bag->appendVector3d("Scale", core::vector3df(2, 2, 2));
    bag->appendBool("Visible", false);
    bag->appendVector3d("Target", core::vector3df(7, 8, 9));
    bag->appendVector3d("UpVector", core::vector3df(0, 0, 1));
    bag->appendFloat("FieldOfView_Degrees", 45);
    bag->appendEnum("AspectRatio", "3:2", CKestoCameraSceneNode::aspectRatioNames);
    bag->appendFloat("NearPlane", 0.5f);
    bag->appendFloat("FarPlane", 900);
    bag->appendBool("Active", true);
    camera->readAttributes(bag.get());
    EXPECT_STREQ(camera->name(), "eye");
    EXPECT_EQ(camera->position(), core::vector3df(1, 2, 3));
    EXPECT_EQ(camera->rotation(), core::vector3df(0, 90, 0));
    EXPECT_EQ(camera->scale(), core::vector3df(2, 2, 2));
    EXPECT_FALSE(camera->isVisible());
    // Reading has to bring the absolute transformation up to date itself; no frame is drawn and no
    // update is called here.
    EXPECT_EQ(camera->absoluteTransformation().translation(), core::vector3df(1, 2, 3));
    EXPECT_EQ(camera->target(), core::vector3df(7, 8, 9));
    EXPECT_EQ(camera->upVector(), core::vector3df(0, 0, 1));
    EXPECT_FLOAT_EQ(camera->fieldOfView(), 45 * 0.017453292f);
    EXPECT_FLOAT_EQ(camera->aspectRatio(), 1.5f);
    EXPECT_FLOAT_EQ(camera->nearValue(), 0.5f);
    EXPECT_FLOAT_EQ(camera->farValue(), 900);
    EXPECT_TRUE(camera->isActive());
    core::matrix4 projection;
    // Built from the four values just read. The matrices are compared exactly, which works because
    // the same function gets the same inputs, 45 * 0.017453292 = 0.785398 radians among them. A
    // camera that kept its old projection after reading would fail here.
    projection.buildProjectionMatrixPerspectiveFovLH(45 * 0.017453292f, 1.5f, 0.5f, 900);
    EXPECT_EQ(camera->projectionMatrix(), projection);
}

TEST_F(KestoCamera, EachSetCarriesTheCameraToAnotherThroughABag)
{
    CameraBlock block;
    block.aspect = 1.5f;
    block.fieldOfView = 0.75f;
    CKestoCameraSceneNode* from = cameraFrom(block);
    from->setName("eye");
    from->setPosition(core::vector3df(3, 4, 5));
    // Turned on so that both sides of the difference can be seen: the source is active from its
    // block and bound from here, and each set passes on one of the two.
    from->setTargetRotationBinding(true);
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "full set" : "simple set");
        io::SAttributeReadWriteOptions options = fullAttributeSet();
        // A new target for each set, since values left by the first exchange would hide keys
        // missing from the second.
        CKestoCameraSceneNode* to = addCamera();
        Attributes bag;
        exchangeAttributes(from, to, bag, full ? &options : nullptr);
        EXPECT_STREQ(to->name(), "eye");
        EXPECT_EQ(to->position(), core::vector3df(3, 4, 5));
        EXPECT_EQ(to->target(), block.target);
        EXPECT_FLOAT_EQ(to->fieldOfView(), 0.75f);
        EXPECT_FLOAT_EQ(to->aspectRatio(), 1.5f);
        EXPECT_FLOAT_EQ(to->nearValue(), block.nearValue);
        EXPECT_FLOAT_EQ(to->farValue(), block.farValue);
        // The simple set carries the Active flag, the full set the binding.
        EXPECT_EQ(to->isActive(), !full);
        EXPECT_EQ(to->targetAndRotationBound(), full);
    }
}

TEST_F(KestoCamera, ARecordWrittenByTheSceneWriterReadsBackIntoAFreshScene)
{
    CameraBlock block;
    block.aspect = 2.35f;
    CKestoCameraSceneNode* camera = cameraFrom(block);
    camera->setName("eye");
    camera->setPosition(core::vector3df(1, 2, 3));
    const std::vector<u8> record = world.writeRecord(camera);
    // The record holds a single chunk, the camera's block; a material chunk would add a second
    // tag.
    EXPECT_EQ(tagsOf(recordChunks(record)), (std::vector<u16>{10})) << "a camera stores no materials";

    auto* back = dynamic_cast<CKestoCameraSceneNode*>(world.readRecord(record, world.fresh));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->sceneManager(), world.fresh);
    EXPECT_STREQ(back->name(), "eye");
    EXPECT_EQ(back->id(), 7);
    EXPECT_EQ(back->position(), core::vector3df(1, 2, 3));
    EXPECT_TRUE(back->isActive());
    EXPECT_FALSE(back->isAspectAutomatic());
    EXPECT_FLOAT_EQ(back->aspectRatio(), 2.35f);
    EXPECT_EQ(back->target(), block.target);
    // Comparing the blocks of both cameras covers the fields not named above, near and far values
    // and the box included.
    EXPECT_TRUE(sameBytes(blockBytes(back), blockBytes(camera)));
}

TEST_F(KestoCamera, ACutBlockKeepsTheWholeFieldsReadAndLogsAnError)
{
    CameraBlock block;
    block.aspect = 1.5f;
    // Differs from the default (0, 1, 0), so that an up vector read from the block can be told
    // from one left untouched.
    block.up = core::vector3df(0, 0, 1);
    const std::vector<u8> whole = block.bytes().b;
    // Field ends: box 24, target 36, up 48, fov 52, aspect 56, near 60,
    // far 64, active 65.
    for (const size_t length : {0, 23, 24, 40, 48, 52, 55, 60, 64}) {
        SCOPED_TRACE(length);
        RecordingLogger log;
        CKestoCameraSceneNode* camera = addCamera();
        const core::aabbox3df box = camera->localBoundingBox();
        const f32 fov = camera->fieldOfView();
        const f32 aspect = camera->aspectRatio();
        KestoBytes cut;
        cut.raw(whole.data(), length);
        // Bytes of a following chunk must not be taken for the missing ones.
        const BlockRead read = readBlockInto(camera, cut, nullptr, KestoBytes().chunk(11, KestoBytes().i32(-1)));
        EXPECT_LE(read.position, read.chunkEnd);
        EXPECT_EQ(camera->localBoundingBox(), length >= 24 ? block.box : box);
        EXPECT_EQ(camera->target(), length >= 36 ? block.target : core::vector3df(0, 0, 100));
        EXPECT_EQ(camera->upVector(), length >= 48 ? block.up : core::vector3df(0, 1, 0));
        EXPECT_FLOAT_EQ(camera->fieldOfView(), length >= 52 ? block.fieldOfView : fov);
        EXPECT_FLOAT_EQ(camera->aspectRatio(), length >= 56 ? block.aspect : aspect);
        // A new camera has the automatic aspect; the flag is cleared when the aspect field, which
        // ends at byte 56, has been read with a value other than 0.
        EXPECT_EQ(camera->isAspectAutomatic(), length < 56);
        EXPECT_FLOAT_EQ(camera->nearValue(), length >= 60 ? block.nearValue : 1.0f);
        EXPECT_FLOAT_EQ(camera->farValue(), length >= 64 ? block.farValue : 3000.0f);
        // The flag is the 65th byte and the longest cut has 64, so no case can activate the
        // camera.
        EXPECT_FALSE(camera->isActive());
        ASSERT_FALSE(log.lines.empty());
        EXPECT_EQ(log.levels.back(), ELL_ERROR);
    }
}

TEST_F(KestoCamera, NonFiniteValuesAreKeptAndDrawWithoutHarm)
{
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const f32 inf = std::numeric_limits<f32>::infinity();
    CameraBlock block;
    block.fieldOfView = nan;
    block.aspect = inf;
    block.nearValue = -inf;
    block.farValue = nan;
    // A target that is not finite also reaches the view matrix and, in editor mode, the target box
    // and line; the zero up vector gives the view no direction to normalise.
    block.target = core::vector3df(nan, 0, inf);
    block.up = core::vector3df(0, 0, 0);
    // Reading does not replace such values, so all code that draws with them has to cope.
    CKestoCameraSceneNode* camera = cameraFrom(block);
    EXPECT_TRUE(std::isnan(camera->fieldOfView()));
    EXPECT_EQ(camera->nearValue(), -inf);
    world.manager->setActiveCamera(camera);
    setEditorMode(true);
    // A second camera with the same values takes the other path: while the first one is active,
    // this one is drawn as icon, debug box, target box and line.
    CKestoCameraSceneNode* other = cameraFrom(block);
    other->setDebugDataVisible(1);
    for (int frame = 0; frame < 2; ++frame)
        drawFrame(world.manager, world.driver);
    // Exchanges the roles, so that each camera has been drawn both as the active one and as an
    // editor icon.
    world.manager->setActiveCamera(other);
    drawFrame(world.manager, world.driver);
    // The pictures are not judged; the test passes by getting through the frames without a crash.
    SUCCEED();
}

} // namespace

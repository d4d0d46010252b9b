// The program's sky box, billboard and light nodes on the recording null
// driver: the sky box's cube, its draw about perspective and orthogonal
// cameras and its clamped faces; the billboard's size, box, colours and
// camera-facing quad; the light's record, passes, debug aids and blocks.

#include "player/nodes/CKestoBillboardSceneNode.h"
#include "player/nodes/CKestoLightSceneNode.h"
#include "player/nodes/CKestoSkyBoxSceneNode.h"
#include "scene/SMesh.h"
#include "tests/player/nodes/KestoNodeTestSupport.h"
#include "tests/support/KestoNodeTestKit.h"
#include "tests/support/SceneFrame.h"
#include "video/ITexture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace ulx;
using namespace ulx::test;

namespace {

// Checks each axis apart, so a failure names the component that is off. The default tolerance
// suits coordinates of a few units. A caller working with large values must pass a looser one:
// near 1530 neighbouring floats are already about 1.2e-4 apart.
void expectNear(const core::vector3df& actual, const core::vector3df& expected, f32 tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.X, expected.X, tolerance);
    EXPECT_NEAR(actual.Y, expected.Y, tolerance);
    EXPECT_NEAR(actual.Z, expected.Z, tolerance);
}

// GoogleTest builds a new fixture for each test, so every sky box test starts with its own world,
// driver and camera state.
class KestoSkyBox : public ::testing::Test
{
protected:
    CKestoSkyBoxSceneNode* addSky()
    {
        auto* sky = new CKestoSkyBoxSceneNode(nullptr, world.manager->rootNode(), world.manager, 3);
        // Drops the reference that came with new. The root node, passed as parent, keeps the sky
        // alive from here on, so the returned pointer is borrowed and must not be released by the
        // test.
        sky->releaseReference();
        return sky;
    }
    KestoNodeWorld world;
};

TEST_F(KestoSkyBox, TheCubeHasSixFacesOfTheTableWithClampedUnlitMaterials)
{
    CKestoSkyBoxSceneNode* sky = addSky();
    EXPECT_EQ(sky->automaticCulling(), scene::EAC_OFF);
    // The box is a single point at the origin and says nothing about where the cube is drawn. That
    // is why culling has to be off: a test against this box could drop the sky while it fills the
    // view.
    EXPECT_EQ(sky->localBoundingBox(), core::aabbox3df(0, 0, 0, 0, 0, 0));
    scene::SMesh* cube = sky->getOwnMesh();
    ASSERT_NE(cube, nullptr);
    ASSERT_EQ(cube->meshBufferCount(), 6u);
    // The normals point inwards, towards a viewer inside the cube, and their order is the face
    // order. Entry 1, (-1, 0, 0), belongs to the face at x = 1, since 1 * -1 gives the -1 checked
    // below; entry 5, (0, 1, 0), belongs to the bottom at y = -1.
    const core::vector3df normals[6] = {{0, 0, 1}, {-1, 0, 0}, {0, 0, -1}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
    for (u32 i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const scene::IMeshBuffer* b = cube->meshBuffer(i);
        ASSERT_EQ(b->vertexCount(), 4u);
        ASSERT_EQ(b->indexCount(), 6u);
        const auto* v = static_cast<const video::S3DVertex*>(b->vertices());
        for (u32 k = 0; k < 4; ++k) {
            EXPECT_EQ(v[k].normal, normals[i]);
            // Every corner on the face the normal points away from.
            EXPECT_FLOAT_EQ(v[k].position.dot(normals[i]), -1.0f);
            EXPECT_EQ(v[k].color.color, 0xffffffffu);
        }
        // Two triangles share the diagonal from corner 0 to corner 2. With back faces culled, the
        // winding matters as much as the positions: reversed indices would hide the face from
        // inside.
        const u16 expected[6] = {0, 1, 2, 0, 2, 3};
        for (u32 k = 0; k < 6; ++k)
            EXPECT_EQ(b->indices()[k], expected[k]);
        const video::SMaterial& m = b->material();
        EXPECT_FALSE(m.Lighting);
        // With neither depth writes nor a depth test, the sky leaves the depth buffer as it was,
        // and whatever is drawn later covers it at any distance.
        EXPECT_FALSE(m.ZWriteEnable);
        EXPECT_TRUE(m.BackfaceCulling);
        EXPECT_EQ(m.ZBuffer, video::EZB_NO_DEPTH_TEST);
        // Clamping keeps filtering at a texture's border from blending in texels of the opposite
        // edge, which would show as seams along the cube's edges.
        EXPECT_EQ(m.Layers[0].TextureWrap, video::ETW_CLAMP_TO_EDGE);
    }
    // Buffer 5 is the bottom face. Its opposite corners 0 and 2 carry (0, 0) and (1, 1), so the
    // whole texture spans the face once.
    const auto* bottom = static_cast<const video::S3DVertex*>(cube->meshBuffer(5)->vertices());
    EXPECT_EQ(bottom[0].texCoords, core::vector2df(0, 0));
    EXPECT_EQ(bottom[2].texCoords, core::vector2df(1, 1));
}

TEST_F(KestoSkyBox, APerspectiveCameraDrawsTheCubeScaledAroundItself)
{
    CKestoSkyBoxSceneNode* sky = addSky();
    // A position far from the camera's shows that the node's own place has no effect on the draw.
    // If it counted, the corner below would land near 2000 on each axis instead of near 1510, 1520
    // and 1530.
    sky->setPosition(core::vector3df(500, 500, 500));
    SCameraPlacement eye;
    eye.position = core::vector3df(10, 20, 30);
    placeCamera(world.manager, eye);
    drawFrame(world.manager, world.driver);
    ASSERT_EQ(world.driver->meshBuffers.size(), 6u);
    for (const auto& draw : world.driver->meshBuffers) {
        EXPECT_EQ(draw.pass, scene::ESNRP_SKY_BOX);
        // The cube's corners lie at 1 and -1, so the image of (1, 1, 1) gives scale and
        // translation in one check: on x, 1 * 1500.5 plus the camera's 10 makes 1510.5.
        core::vector3df corner(1, 1, 1);
        draw.world.transformPointInPlace(corner);
        expectNear(corner, core::vector3df(10 + 1500.5f, 20 + 1500.5f, 30 + 1500.5f), 1e-2f);
    }
}

TEST_F(KestoSkyBox, AnOrthogonalCameraLookingDownDrawsTheBottomFaceOnePixelLeft)
{
    CKestoSkyBoxSceneNode* sky = addSky();
    video::ITexture* faces[6];
    for (u32 i = 0; i < 6; ++i) {
        faces[i] = world.driver->addBlankTexture(core::size2du(64, 32), ("face" + std::to_string(i)).c_str(),
                                                 video::ECF_A8R8G8B8);
        // A texture of its own on each face lets the recorded image tell which face was chosen.
        sky->material(i)->setLayerTexture(0, faces[i]);
    }
    SCameraPlacement eye;
    eye.target = core::vector3df(0, -100, 0);
    // The view runs straight down the y axis, so up must lie along another axis; an up vector
    // parallel to the view gives no usable camera basis.
    eye.up = core::vector3df(0, 0, 1);
    eye.orthogonal = true;
    placeCamera(world.manager, eye);
    // Must be set before the frame, as the destination rectangle is worked out from the target's
    // size while drawing.
    world.driver->renderTarget = core::size2du(320, 200);
    drawFrame(world.manager, world.driver);
    EXPECT_TRUE(world.driver->meshBuffers.empty());
    ASSERT_EQ(world.driver->scaledImages.size(), 1u);
    const auto& image = world.driver->scaledImages[0];
    EXPECT_EQ(image.texture, faces[5]);
    // The image keeps the target's full 320 by 200 size but is moved one pixel left, so x runs
    // from -1 to 319. The source is the whole 64 by 32 texture, stretched to fit.
    EXPECT_EQ(image.destination, core::recti(-1, 0, 319, 200));
    EXPECT_EQ(image.source, core::recti(0, 0, 64, 32));
    EXPECT_FALSE(image.clip);
    EXPECT_TRUE(image.colors.empty());
}

TEST_F(KestoSkyBox, TheWireframeOverrideDrawsNothing)
{
    addSky();
    placeCamera(world.manager, SCameraPlacement());
    // Both lists are checked afterwards because the sky has two ways to draw, the cube's mesh
    // buffers and a scaled image, and the override has to stop either one.
    world.driver->setWireframeOverride(true);
    drawFrame(world.manager, world.driver);
    EXPECT_TRUE(world.driver->meshBuffers.empty());
    EXPECT_TRUE(world.driver->scaledImages.empty());
}

TEST_F(KestoSkyBox, ACubeReadFromABlockIsClampedOnEveryFaceAndKeysAreTheCommonFive)
{
    CKestoSkyBoxSceneNode* sky = addSky();
    // Repeat is set on purpose before writing. A clamped face in the node read back can then come
    // from the reading itself and not from the values in the block.
    for (u32 i = 0; i < 6; ++i)
        sky->material(i)->Layers[0].TextureWrap = video::ETW_REPEAT;
    auto* read = world.roundTrip<CKestoSkyBoxSceneNode>(sky);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->materialCount(), 6u);
    for (u32 i = 0; i < 6; ++i)
        EXPECT_EQ(read->material(i)->Layers[0].TextureWrap, video::ETW_CLAMP_TO_EDGE) << i;

    // The comparison covers order as well as names. The simple and the full set give the same five
    // keys, so the sky's materials do not travel through attributes at all.
    const std::vector<std::string> common{"Name", "Position", "Rotation", "Scale", "Visible"};
    Attributes simple;
    sky->writeAttributes(simple.get());
    EXPECT_EQ(simple.keys(), common);
    io::SAttributeReadWriteOptions full = fullAttributeSet();
    Attributes fullSet;
    sky->writeAttributes(fullSet.get(), &full);
    EXPECT_EQ(fullSet.keys(), common);

    auto* copy = static_cast<CKestoSkyBoxSceneNode*>(sky->clone(world.manager->rootNode(), nullptr, nullptr));
    ASSERT_NE(copy->getOwnMesh(), nullptr);
    // The clone gets a mesh of its own, so changing a buffer of one sky leaves the other as it is.
    EXPECT_NE(copy->getOwnMesh(), sky->getOwnMesh());
    EXPECT_EQ(copy->getOwnMesh()->meshBufferCount(), 6u);
}

class KestoBillboard : public ::testing::Test
{
protected:
    // The billboard sits at the origin, so the corner positions the tests read are plain offsets
    // from its centre.
    CKestoBillboardSceneNode* addBillboard(const core::size2df& size, video::SColor top = video::SColor(0xffffffff),
                                           video::SColor bottom = video::SColor(0xffffffff))
    {
        auto* b = new CKestoBillboardSceneNode(nullptr, world.manager->rootNode(), world.manager, 4,
                                               core::vector3df(0, 0, 0), size, top, bottom);
        b->releaseReference();
        return b;
    }
    KestoNodeWorld world;
};

TEST_F(KestoBillboard, ItFacesTheCameraAndKeepsUprightWithTheVerticalFlag)
{
    CKestoBillboardSceneNode* b = addBillboard(core::size2df(4, 2));
    placeCamera(world.manager, SCameraPlacement{{0, 0, -100}, {0, 0, 0}});
    drawFrame(world.manager, world.driver);
    ASSERT_EQ(world.driver->primitives.size(), 1u);
    EXPECT_EQ(world.driver->primitives[0].pass, scene::ESNRP_SOLID) << "the automatic pass, solid material";
    // The pointer is kept over the second frame. Drawing rewrites the corners in place, so the
    // later checks through it see the new quad. Here half of 4 by 2 gives 2 and 1, starting at the
    // lower corner on the +x side and going up first.
    const video::S3DVertex* c = b->corners();
    expectNear(c[0].position, {2, -1, 0});
    expectNear(c[1].position, {2, 1, 0});
    expectNear(c[2].position, {-2, 1, 0});
    expectNear(c[3].position, {-2, -1, 0});
    expectNear(c[0].normal, {0, 0, -1});

    // Looking down at 45 degrees, the upright quad keeps its height.
    b->setVertical(true);
    world.manager->activeCamera()->setPosition(core::vector3df(0, 100, -100));
    drawFrame(world.manager, world.driver);
    // Without the flag the quad would tilt to face the camera and its corners would lie at a
    // height of about 0.707, which is 1 * cos 45°. The loop checks the height alone; the two lines
    // after it check that top and bottom have not changed places.
    for (u32 i = 0; i < 4; ++i)
        EXPECT_NEAR(std::fabs(c[i].position.Y), 1.0f, 1e-4f) << i;
    EXPECT_NEAR(c[1].position.Y, 1.0f, 1e-4f);
    EXPECT_NEAR(c[0].position.Y, -1.0f, 1e-4f);
}

TEST_F(KestoBillboard, SizesOfZeroBecomeOneAndTheBoxComesFromTheSizeGiven)
{
    // Records vector changes and ignores the other two kinds. The three lists grow together, so
    // one index describes one call in all of them.
    struct Notes : scene::ISceneNodeChangeNotifier
    {
        void childChanged(s32, scene::ISceneNode*, scene::ISceneNode*, s32) override {}
        void animatorChanged(s32, scene::ISceneNode*, scene::ISceneNodeAnimator*, s32) override {}
        void vectorChanged(scene::ISceneNode*, scene::ESceneNodeVector member, const core::vector3df& oldValue,
                           const core::vector3df& newValue) override
        {
            members.push_back(member);
            olds.push_back(oldValue);
            news.push_back(newValue);
        }
        std::vector<scene::ESceneNodeVector> members;
        std::vector<core::vector3df> olds, news;
    } notes;
    CKestoBillboardSceneNode* b = addBillboard(core::size2df(10, 10));
    // The box is built from the width given, 0, and not from the 1 that replaces it: each half
    // extent is (0 + 6) / 6 = 1, where the stored size would give 7 / 6.
    b->setSize(core::size2df(0, 6), &notes);
    EXPECT_EQ(b->getSize(), core::size2df(1, 6));
    EXPECT_EQ(b->localBoundingBox(), core::aabbox3df(-1, -1, -1, 1, 1, 1));
    // One setSize call sends three notices, and their order is part of the check. The first holds
    // the old box's minimum, -(10 + 10) / 6 on each axis, and the last holds the size as a vector
    // with z at 0.
    ASSERT_EQ(notes.members.size(), 3u);
    EXPECT_EQ(notes.members[2], scene::ESNV_SIZE);
    EXPECT_EQ(notes.olds[2], core::vector3df(10, 10, 0));
    EXPECT_EQ(notes.news[2], core::vector3df(1, 6, 0));
    EXPECT_EQ(notes.olds[0], core::vector3df(-20.0f / 6, -20.0f / 6, -20.0f / 6));

    // The flag is set before the size, so the box is worked out for an upright quad. That quad
    // turns about the y axis, so the width sets x and z, 6 / 3 = 2, and the height sets y, 3 / 3 =
    // 1.
    b->setVertical(true);
    b->setSize(core::size2df(6, 3));
    EXPECT_EQ(b->localBoundingBox(), core::aabbox3df(-2, -1, -2, 2, 1, 2));
}

TEST_F(KestoBillboard, BlockFlagsCornerColoursAndAWhiteClone)
{
    const video::SColor yellow(0xffffff00), blue(0xff0000ff);
    CKestoBillboardSceneNode* b = addBillboard(core::size2df(4, 2), yellow, blue);
    video::SColor top, bottom;
    b->getColors(top, bottom);
    EXPECT_EQ(top, yellow);
    EXPECT_EQ(bottom, blue);
    // Corner 2 is an upper one and corner 3 a lower one, matching the order in which the quad is
    // built.
    EXPECT_EQ(b->corners()[2].color, yellow);
    EXPECT_EQ(b->corners()[3].color, blue);

    KestoBytes block;
    // The layout is box minimum, box maximum, width, height and one flag byte, where 3 sets both
    // flags. The box deliberately disagrees with the size: upright, 0 by 9 would give half extents
    // of 0 and 3, so finding 7 proves the box is taken from the block.
    block.floats({-7, -7, -7, 7, 7, 7}).f32v(0).f32v(9).u8s({3});
    readBlockInto(b, block);
    EXPECT_TRUE(b->occludesLight());
    EXPECT_TRUE(b->isVertical());
    EXPECT_EQ(b->getSize(), core::size2df(0, 9)) << "stored as read, setSize not called";
    EXPECT_EQ(b->localBoundingBox(), core::aabbox3df(-7, -7, -7, 7, 7, 7));
    b->getColors(top, bottom);
    EXPECT_EQ(top, yellow) << "reading leaves the colours";
    // Writing must return the same bytes, including the width of 0. Raising it to 1 while reading
    // would change the data on every load and save.
    EXPECT_TRUE(sameBytes(blockBytes(b), block.b));

    // A clone keeps both flags but not the colours: it comes out white although the source is
    // still yellow and blue.
    auto* copy = static_cast<CKestoBillboardSceneNode*>(b->clone(world.manager->rootNode(), nullptr, nullptr));
    copy->getColors(top, bottom);
    EXPECT_EQ(top.color, 0xffffffffu);
    EXPECT_EQ(bottom.color, 0xffffffffu);
    EXPECT_TRUE(copy->isVertical());
    EXPECT_TRUE(copy->occludesLight());
}

TEST_F(KestoBillboard, TheAttributeSets)
{
    CKestoBillboardSceneNode* b = addBillboard(core::size2df(4, 2), video::SColor(0xff102030), video::SColor(0xff405060));
    Attributes simple;
    b->writeAttributes(simple.get());
    EXPECT_EQ(simple.keys(), (std::vector<std::string>{"Name", "Position", "Rotation", "Scale", "Visible", "Width",
                                                       "Height", "OccludesLight", "IsVertical"}));
    // Attributes go through the size rule that block reading leaves out, so a width of 0 becomes 1
    // here. The height of 2 comes back from the same set unchanged.
    simple->storeFloat("Width", 0);
    b->readAttributes(simple.get());
    EXPECT_EQ(b->getSize(), core::size2df(1, 2));

    io::SAttributeReadWriteOptions full = fullAttributeSet();
    Attributes fullSet;
    b->writeAttributes(fullSet.get(), &full);
    const std::vector<std::string> keys = fullSet.keys();
    ASSERT_GE(keys.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(keys.end() - 4, keys.end()),
              (std::vector<std::string>{"Width", "Height", "Shade_Top", "Shade_Down"}));
    fullSet->storeColor("Shade_Top", video::SColor(0xffaaaaaa));
    fullSet->storeColor("Shade_Down", video::SColor(0xff555555));
    b->readAttributes(fullSet.get(), &full);
    EXPECT_EQ(b->corners()[1].color.color, 0xffaaaaaau);
    EXPECT_EQ(b->corners()[2].color.color, 0xff102030u) << "only corner 1 takes the top colour";
    EXPECT_EQ(b->corners()[0].color.color, 0xff555555u);
    EXPECT_EQ(b->corners()[3].color.color, 0xff405060u);
}

class KestoLight : public ::testing::Test
{
protected:
    CKestoLightSceneNode* addLight(f32 radius = 50, const core::vector3df& at = core::vector3df(0, 0, 0))
    {
        // The alpha of 128 / 255 is neither 0 nor 1, so the record tests can tell whether alpha is
        // carried through or mixed.
        auto* light = new CKestoLightSceneNode(nullptr, world.manager->rootNode(), world.manager, 5, at,
                                               video::SColorf(1, 1, 1, 128.0f / 255.0f), radius);
        light->releaseReference();
        return light;
    }
    // Members are built before the constructor's body runs, so world is ready here although it is
    // declared further down. The light limit is then in place before any test adds a light.
    KestoLight() { world.driver->maxLightCount = 8; }
    KestoNodeWorld world;
};

TEST_F(KestoLight, TheRecordAsTheReaderMakesItAndTheRadiusInTheAttenuation)
{
    CKestoLightSceneNode* light = addLight();
    const video::SLight& l = light->lightData();
    EXPECT_FLOAT_EQ(l.DiffuseColor.a, 0.5019608f);
    EXPECT_FLOAT_EQ(l.DiffuseColor.r, 1.0f);
    // The specular colour is the given one mixed with white: 0.7 * 0.5019608 + 0.3 is about
    // 0.65137. Channels already at 1 stay at 1.
    EXPECT_FLOAT_EQ(l.SpecularColor.a, 0.6513726f);
    EXPECT_FLOAT_EQ(l.SpecularColor.g, 1.0f);
    EXPECT_NEAR(l.Direction.length(), 1.0f, 1e-6f);
    // The radius is stored as its inverse in the linear term, so a radius of 50 gives 0.02. A zero
    // radius has no finite inverse.
    EXPECT_EQ(l.Attenuation, core::vector3df(0, 1.0f / 50, 0));

    KestoBytes block;
    block.floats({-1, -1, -1, 1, 1, 1}).i32(0).floats({0.5f, 0.5f, 0.5f, 1}).floats({1, 1, 1, 1}).u8s({0});
    // The direction and the radius close the block. Reading must also renew the attenuation, here
    // 1 / 200 = 0.005, or the light would keep the 0.02 of the radius it was made with.
    block.floats({0, -1, 0}).f32v(200);
    readBlockInto(light, block);
    EXPECT_FLOAT_EQ(light->lightData().Attenuation.Y, 0.005f);
    EXPECT_EQ(light->radius(), 200.0f);
    EXPECT_FALSE(light->castsShadows());
    EXPECT_TRUE(sameBytes(blockBytes(light), block.b));
}

TEST_F(KestoLight, PointLightsFollowTheNodeAndDirectionalOnesKeepTheirPosition)
{
    CKestoLightSceneNode* light = addLight(100, core::vector3df(1, 2, 3));
    placeCamera(world.manager, SCameraPlacement());
    drawFrame(world.manager, world.driver);
    ASSERT_EQ(world.driver->lights.size(), 1u);
    EXPECT_EQ(world.driver->lights[0].pass, scene::ESNRP_LIGHT);
    EXPECT_EQ(world.driver->lights[0].light.Position, core::vector3df(1, 2, 3));
    EXPECT_EQ(light->automaticCulling(), scene::EAC_BOX);

    light->setPosition(core::vector3df(4, 5, 6));
    drawFrame(world.manager, world.driver);
    // Index 0 is the light of the latest frame, as the recorder starts its list again for each
    // one. The record's position follows the node when the frame is drawn.
    EXPECT_EQ(world.driver->lights.at(0).light.Position, core::vector3df(4, 5, 6));

    // From here the record stops following the node, so the last point position, (4, 5, 6), stays
    // while the node moves to (7, 8, 9). Culling goes off as well, since a directional light
    // reaches the scene wherever its node stands.
    light->setLightType(video::ELT_DIRECTIONAL);
    light->setPosition(core::vector3df(7, 8, 9));
    drawFrame(world.manager, world.driver);
    EXPECT_EQ(light->automaticCulling(), scene::EAC_OFF);
    EXPECT_EQ(world.driver->lights.at(0).light.Position, core::vector3df(4, 5, 6));

    video::SLight record = light->lightData();
    record.Position = core::vector3df(-3, 0, 0);
    // Data also flows the other way: setting the record moves the node. The world position is
    // right at once, with no frame drawn in between.
    light->setLightData(record);
    EXPECT_EQ(light->position(), core::vector3df(-3, 0, 0));
    EXPECT_EQ(light->worldPosition(), core::vector3df(-3, 0, 0));
}

TEST_F(KestoLight, TheDebugAidsInTheTransparentPass)
{
    CKestoLightSceneNode* light = addLight(20, core::vector3df(0, 0, 50));
    placeCamera(world.manager, SCameraPlacement());
    light->setDebugDataVisible(1 | 8);
    drawFrame(world.manager, world.driver);
    EXPECT_EQ(world.driver->lights.size(), 1u) << "added in the light pass only";
    ASSERT_EQ(world.driver->primitives.size(), 1u);
    const auto& quad = world.driver->primitives[0];
    EXPECT_EQ(quad.pass, scene::ESNRP_TRANSPARENT);
    EXPECT_EQ(quad.material.Type, video::EMT_TRANS_ALPHACH);
    EXPECT_EQ(quad.material.layerTexture(0), nullptr) << "no icon outside the editor";
    ASSERT_EQ(quad.standardVertices.size(), 4u);
    // Corners 0 and 2 are opposite, so this is the diagonal of a 10 by 10 quad: the root of 100 +
    // 100, about 14.14. Measuring it this way does not depend on how the quad is turned towards
    // the camera.
    EXPECT_NEAR(quad.standardVertices[0].position.distanceTo(quad.standardVertices[2].position),
                std::sqrt(200.0f), 1e-3f);
    EXPECT_EQ(world.driver->boxes3D.size(), 1u);
    EXPECT_EQ(world.driver->boxes3D[0].color.color, 0x00d0c398u);
    // The reach: from the centre, then 15 chords, open between the last and
    // the first point.
    // The null driver draws each box as 12 lines of its own, first.
    std::vector<RecordingNullDriver::Line3D> reach(world.driver->lines3D.begin() + 12, world.driver->lines3D.end());
    ASSERT_EQ(reach.size(), 16u);
    EXPECT_EQ(reach[0].start, core::vector3df(0, 0, 50));
    // The first line runs from the light's centre along +z by the radius: 50 + 20 = 70.
    expectNear(reach[0].end, core::vector3df(0, 0, 70));
    // The circle lies in the plane y = 0, in steps of 22.5 degrees. The last point is at 15 * 22.5
    // = 337.5 degrees, about (-7.65, 0, 68.48), one step short of the first.
    expectNear(reach[15].end, core::vector3df(20 * std::sin(15 * 2 * 3.14159265f / 16), 0,
                                                             50 + 20 * std::cos(15 * 2 * 3.14159265f / 16)));

    light->setLightType(video::ELT_DIRECTIONAL);
    light->setLightDirection(core::vector3df(0, 0, 1));
    light->setDebugDataVisible(2);
    drawFrame(world.manager, world.driver);
    // Each arrow takes three lines, which makes 9, and the box adds its 12.
    EXPECT_EQ(world.driver->lines3D.size(), 9u + 12u) << "three arrows and the box's lines";
    ASSERT_EQ(world.driver->boxes3D.size(), 1u);
    // The box is 3 units wide and centred on z = 100, which is 50 units from the light at z = 50
    // along its direction.
    EXPECT_EQ(world.driver->boxes3D[0].box,
              core::aabbox3df(-1.5f, -1.5f, 98.5f, 1.5f, 1.5f, 101.5f));
}

TEST_F(KestoLight, TheAttributeSetsAndTheSpotLightsMissingRadius)
{
    CKestoLightSceneNode* light = addLight();
    Attributes simple;
    light->writeAttributes(simple.get());
    EXPECT_EQ(simple.keys(), (std::vector<std::string>{"Name", "Position", "Rotation", "Scale", "Visible", "Color",
                                                       "Radius", "CastShadows"}));
    simple->storeColorf("Color", video::SColorf(0.2f, 0.4f, 0.6f, 1));
    simple->storeFloat("Radius", 200);
    light->readAttributes(simple.get());
    // Colour read from attributes goes into the specular colour as it is. The mix with white used
    // on construction would give 0.7 * 0.4 + 0.3 = 0.58.
    EXPECT_EQ(light->lightData().SpecularColor.g, 0.4f);
    EXPECT_FLOAT_EQ(light->lightData().Attenuation.Y, 0.005f);

    light->setLightType(video::ELT_SPOT);
    Attributes spot;
    light->writeAttributes(spot.get());
    EXPECT_FALSE(spot->contains("Radius"));
    // The key is added by hand because a spot light does not write it. The value 10 differs from
    // the current 200, so accepting it would show.
    spot->appendFloat("Radius", 10);
    light->readAttributes(spot.get());
    EXPECT_EQ(light->radius(), 200.0f) << "read only for point lights";

    io::SAttributeReadWriteOptions full = fullAttributeSet();
    Attributes fullSet;
    light->writeAttributes(fullSet.get(), &full);
    EXPECT_STREQ(fullSet->fetchEnum("LightType"), "Spot");
    fullSet->storeEnum("LightType", "Directional", nullptr);
    // The full set takes a radius for a directional light too, unlike the simple set. The
    // attenuation stays at 1 / 200 = 0.005 and does not become 1 / 400 = 0.0025, so radius and
    // attenuation can disagree after this call.
    fullSet->storeFloat("Radius", 400);
    light->readAttributes(fullSet.get(), &full);
    EXPECT_EQ(light->lightType(), video::ELT_DIRECTIONAL);
    EXPECT_EQ(light->radius(), 400.0f);
    EXPECT_FLOAT_EQ(light->lightData().Attenuation.Y, 0.005f) << "the full set keeps the attenuation";
}

} // namespace

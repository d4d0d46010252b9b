// Sky box and sky dome: the face table and its inset, drawing around the
// camera, the one face of an orthogonal view, the dome's rings and its
// resolutions kept within 16-bit indices.

#include "scene/nodes/CSkyBoxSceneNode.h"
#include "scene/nodes/CSkyDomeSceneNode.h"

#include "video/ITexture.h"

#include "StockNodeTestSupport.h"

#include <cmath>

namespace ulx::scene::test {
namespace {

// Adds helpers to the stock node fixture, whose driver, manager and camera the tests use. Tests
// add a sky node through the manager, then read its vertices directly or draw a frame and look at
// the driver's records; a perspective sky box shows up as triangle fans and an orthogonal one as a
// scaled image.
class SkySceneNodeTest : public StockNodeTest
{
protected:
    video::ITexture* blank(u32 width, const char* name)
    {
        // The width matters beyond the picture: the sky box derives its texture inset from it, and
        // the orthogonal view takes its source rectangle from the size.
        return driver->addBlankTexture(core::size2du(width, width), name, video::ECF_A8R8G8B8);
    }
    // The arguments are not in face order: the front texture is the fifth argument but belongs to
    // face 0, and the left one is third but belongs to face 1.
    CSkyBoxSceneNode* addSkyBox(video::ITexture* top, video::ITexture* bottom, video::ITexture* left,
                                video::ITexture* right, video::ITexture* front, video::ITexture* back)
    {
        auto* node =
            dynamic_cast<CSkyBoxSceneNode*>(manager->addSkyBoxNode(top, bottom, left, right, front, back, nullptr, -1));
        // The helper returns a value, so a fatal ASSERT, which needs a void function, cannot be
        // used; a failed cast is reported and null is returned.
        EXPECT_NE(nullptr, node);
        return node;
    }
    CSkyDomeSceneNode* addSkyDome(u32 h, u32 v, f64 texturePercentage, f64 spherePercentage)
    {
        auto* node = dynamic_cast<CSkyDomeSceneNode*>(
            manager->addSkyDomeNode(nullptr, h, v, texturePercentage, spherePercentage, nullptr, -1));
        EXPECT_NE(nullptr, node);
        return node;
    }
    std::vector<RecordingNullDriver::Primitives> fans() const
    {
        std::vector<RecordingNullDriver::Primitives> out;
        // Keeps the drawing order, so for a single sky box the position in the result is the face
        // number.
        for (const auto& p : driver->primitives)
            if (p.primitiveType == video::EPT_TRIANGLE_FAN)
                out.push_back(p);
        return out;
    }
    // Hands the camera its own projection matrix back and changes just the orthogonal flag, which
    // is what the sky nodes are tested against.
    void makeOrthogonal() { camera->setProjectionMatrix(camera->projectionMatrix(), true); }
};

TEST_F(SkySceneNodeTest, InsetComesFromTheFirstTextureInFaceOrderAndAppliesToEveryFace)
{
    // The front texture comes first; its 256 pixels give 1 / 384.
    CSkyBoxSceneNode* box = addSkyBox(blank(64, "top"), nullptr, blank(32, "left"), nullptr, blank(256, "front"),
                                      nullptr);
    // The inset is 1 / (1.5 x width), so 256 pixels give 1 / 384. The top texture would have given
    // 1 / 96 and the left one 1 / 48.
    const f32 o = 1.0f / 384.0f;
    const f32 t = 1.0f - o;
    for (u32 f = 0; f < 6; ++f)
        for (u32 k = 0; k < 4; ++k) {
            const core::vector2df& uv = box->faceVertices(f)[k].texCoords;
            EXPECT_TRUE(std::fabs(uv.X - o) < 1e-7f || std::fabs(uv.X - t) < 1e-7f) << f << " " << k;
            EXPECT_TRUE(std::fabs(uv.Y - o) < 1e-7f || std::fabs(uv.Y - t) < 1e-7f) << f << " " << k;
        }
    // Face 0 starts at the far corner, the bottom face at the near one.
    EXPECT_FLOAT_EQ(t, box->faceVertices(0)[0].texCoords.X);
    EXPECT_FLOAT_EQ(o, box->faceVertices(5)[0].texCoords.X);
    EXPECT_EQ(core::vector3df(-1, -1, -1), box->faceVertices(0)[0].position);
    EXPECT_EQ(core::vector3df(0, 1, 0), box->faceVertices(5)[0].normal);

    // Without the front the left texture (3rd argument, face 1) comes next.
    CSkyBoxSceneNode* second = addSkyBox(blank(64, "top2"), nullptr, blank(32, "left2"), nullptr, nullptr, nullptr);
    // The left texture's 32 pixels give 1 / 48, although the 64 pixel top texture comes earlier
    // among the arguments.
    EXPECT_FLOAT_EQ(1.0f - 1.0f / 48.0f, second->faceVertices(3)[0].texCoords.X);
    CSkyBoxSceneNode* bare = addSkyBox(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // With no texture to take a width from there is no inset, and the coordinates reach the full
    // 1.
    EXPECT_FLOAT_EQ(1.0f, bare->faceVertices(2)[0].texCoords.X);
    EXPECT_EQ(6u, bare->materialCount());
    // Callers outside the scene manager may ask for any index.
    EXPECT_NE(nullptr, bare->material(5));
    EXPECT_EQ(nullptr, bare->material(6));
}

TEST_F(SkySceneNodeTest, PerspectiveDrawingScalesTheFacesAroundTheCameraInTheSkyBoxPass)
{
    // The faces are expected at the mean of the near and far distances, (1 + 1000) / 2 = 500.5.
    // The corners of the cube are then about 867 away, still short of the far plane.
    camera->setNearValue(1);
    camera->setFarValue(1000);
    video::ITexture* front = blank(16, "front");
    CSkyBoxSceneNode* box = addSkyBox(nullptr, nullptr, nullptr, nullptr, front, nullptr);
    // The node's own position is ignored.
    box->setPosition(core::vector3df(10, 20, 30));
    drawFrame();

    const auto drawn = fans();
    // Six fans are expected although just the front has a texture: in a perspective view a face
    // without one is still drawn.
    ASSERT_EQ(6u, drawn.size());
    for (const auto& fan : drawn) {
        EXPECT_EQ(ESNRP_SKY_BOX, fan.pass);
        EXPECT_EQ(4u, fan.vertexCount);
        EXPECT_EQ(2u, fan.primitiveCount);
        EXPECT_FLOAT_EQ(500.5f, fan.world[0]);
        EXPECT_FLOAT_EQ(500.5f, fan.world[5]);
        EXPECT_FLOAT_EQ(500.5f, fan.world[10]);
        EXPECT_EQ(camera->worldPosition(), fan.world.translation());
        EXPECT_FALSE(fan.material.Lighting);
        // With neither depth test nor depth writing the sky cannot hide what is drawn after it,
        // however near its faces are.
        EXPECT_FALSE(fan.material.ZWriteEnable);
        EXPECT_EQ(video::EZB_NO_DEPTH_TEST, fan.material.ZBuffer);
        EXPECT_EQ(video::ETW_CLAMP, fan.material.Layers[0].TextureWrap);
    }
    EXPECT_EQ(front, drawn[0].material.layerTexture(0));
    EXPECT_EQ(nullptr, drawn[1].material.layerTexture(0));
}

TEST_F(SkySceneNodeTest, OrthogonalViewDrawsTheFaceOfTheDominantAxisIntoTheRenderTarget)
{
    video::ITexture* top = blank(8, "top");
    video::ITexture* bottom = blank(8, "bottom");
    video::ITexture* left = blank(8, "left");
    video::ITexture* right = blank(8, "right");
    video::ITexture* front = blank(32, "front");
    video::ITexture* back = blank(8, "back");
    addSkyBox(top, bottom, left, right, front, back);
    makeOrthogonal();
    // The destination below follows this size: 640 wide and 480 high, but starting at -1, so it
    // ends at 639.
    driver->renderTarget = core::size2du(640, 480);

    struct SCase
    {
        core::vector3df view;
        video::ITexture* shown;
    };
    // The axis with the largest absolute part decides and its sign picks the side: (0, 1, 0.5)
    // shows the top, and (0.2, 0, 1) counts as +Z and shows the left texture.
    const SCase cases[] = {
        {{1, 0, 0}, front}, {{-1, 0, 0}, back}, {{0, 1, 0.5f}, top},
        {{0, -1, 0}, bottom}, {{0.2f, 0, 1}, left}, {{0, 0, -1}, right},
    };
    for (const SCase& c : cases) {
        // The target is set relative to the camera, so the viewing direction equals the case's
        // vector wherever the camera stands.
        camera->setTarget(camera->position() + c.view * 10.0f);
        drawFrame();
        EXPECT_TRUE(fans().empty());
        // Expecting exactly one image on each turn relies on the records covering a single frame.
        ASSERT_EQ(1u, driver->scaledImages.size()) << c.view.X << c.view.Y << c.view.Z;
        const auto& image = driver->scaledImages[0];
        EXPECT_EQ(c.shown, image.texture);
        EXPECT_EQ(core::recti(-1, 0, 639, 480), image.destination);
        EXPECT_EQ(core::recti(0, 0, static_cast<s32>(c.shown->size().Width),
                              static_cast<s32>(c.shown->size().Height)),
                  image.source);
        EXPECT_FALSE(image.clip.has_value());
        EXPECT_TRUE(image.colors.empty());
        EXPECT_FALSE(image.useAlphaChannel);
        EXPECT_FALSE(image.linearFilter);
    }
}

TEST_F(SkySceneNodeTest, OrthogonalFaceWithoutTextureDrawsNothing)
{
    addSkyBox(blank(8, "top"), nullptr, nullptr, nullptr, nullptr, nullptr);
    makeOrthogonal();
    // Looking along +X selects the front face, which has no texture here; the top texture must not
    // be used in its place.
    camera->setTarget(camera->position() + core::vector3df(1, 0, 0));
    drawFrame();
    EXPECT_TRUE(driver->scaledImages.empty());
    EXPECT_TRUE(fans().empty());
}

TEST_F(SkySceneNodeTest, SkyBoxCloneCopiesTheMaterialsButNotTheInset)
{
    video::ITexture* front = blank(256, "front");
    CSkyBoxSceneNode* box = addSkyBox(nullptr, nullptr, nullptr, nullptr, front, nullptr);
    auto* copy = dynamic_cast<CSkyBoxSceneNode*>(box->clone(nullptr, nullptr, nullptr));
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(front, copy->material(0)->layerTexture(0));
    EXPECT_EQ(ESNT_SKY_BOX, copy->typeId());
    // The original's first coordinate is 1 - 1 / 384, about 0.9974, so a plain 1 shows that the
    // clone has the vertices of a box built without an inset.
    EXPECT_FLOAT_EQ(1.0f, copy->faceVertices(0)[0].texCoords.X);
    EXPECT_EQ(manager->rootNode(), copy->parent());
}

TEST_F(SkySceneNodeTest, DomeRingsFromTheTopDownToTheSpherePercentage)
{
    CSkyDomeSceneNode* dome = addSkyDome(4, 2, 1.0, 1.0);
    const auto* buffer = dome->buffer();
    // Four columns need five rows of vertices, since the first and last share a place but not a
    // texture coordinate, and two rings need three vertices in each: 5 x 3 = 15. Each column has
    // one cap triangle and one quad, 9 indices, so 4 x 9 = 36.
    ASSERT_EQ(15u, buffer->Vertices.size());
    ASSERT_EQ(36u, buffer->Indices.size());
    const video::S3DVertex& top = buffer->Vertices[0];
    EXPECT_NEAR(0.0f, top.position.X, 1e-3f);
    // The radius is 1000 and the centre lies at height 50. A sphere percentage of 1 is the upper
    // half, so the dome runs from 1050 down to 50.
    EXPECT_FLOAT_EQ(1050.0f, top.position.Y);
    EXPECT_NEAR(0.0f, top.position.Z, 1e-3f);
    for (u32 k = 0; k <= 4; ++k) {
        // Vertices are stored column by column from the top down, so k * 3 + 2 is the lowest
        // vertex of column k and k * 3 + 1 the middle one.
        EXPECT_NEAR(50.0f, buffer->Vertices[k * 3 + 2].position.Y, 1e-3f);
        EXPECT_FLOAT_EQ(static_cast<f32>(k) / 4.0f, buffer->Vertices[k * 3 + 1].texCoords.X);
    }
    EXPECT_FLOAT_EQ(0.5f, buffer->Vertices[1].texCoords.Y);
    // The first column's ring lies along +Z, the second along +X.
    EXPECT_NEAR(1000.0f, buffer->Vertices[2].position.Z, 1e-3f);
    EXPECT_NEAR(1000.0f, buffer->Vertices[5].position.X, 1e-3f);
    EXPECT_EQ(core::aabbox3df(0, 0, 0, 0, 0, 0), dome->localBoundingBox());
    const u16 cap[3] = {buffer->Indices[0], buffer->Indices[1], buffer->Indices[2]};
    // Column 1 starts at vertex 3, so the cap joins its first ring vertex, 4, with that of column
    // 0, 1, and the top, 0.
    EXPECT_EQ(4, cap[0]);
    EXPECT_EQ(1, cap[1]);
    EXPECT_EQ(0, cap[2]);

    // Beyond a full sphere is a full sphere; a negative one counts as positive.
    for (const f64 percentage : {5.0, -2.0}) {
        CSkyDomeSceneNode* full = addSkyDome(4, 2, 1.0, percentage);
        // A percentage of 2 is the full sphere, with its lowest point at 50 - 1000 = -950; 5 is
        // cut down to 2, and -2 loses its sign.
        EXPECT_NEAR(-950.0f, full->buffer()->Vertices[2].position.Y, 1e-3f) << percentage;
    }
}

TEST_F(SkySceneNodeTest, DomeDrawsAtTheCameraButNotInOrthogonalViewsAndIsNotCloned)
{
    CSkyDomeSceneNode* dome = addSkyDome(8, 4, 1.0, 1.0);
    dome->setPosition(core::vector3df(5, 5, 5));
    drawFrame();
    const auto draws = drawsOf(dome->buffer());
    ASSERT_EQ(1u, draws.size());
    EXPECT_EQ(ESNRP_SKY_BOX, draws[0].pass);
    // The node was moved to (5, 5, 5), yet the dome is drawn around the camera.
    EXPECT_EQ(camera->worldPosition(), draws[0].world.translation());
    EXPECT_FALSE(draws[0].material.Lighting);
    EXPECT_EQ(nullptr, dome->clone(nullptr, nullptr, nullptr));

    makeOrthogonal();
    drawFrame();
    EXPECT_TRUE(drawsOf(dome->buffer()).empty());
}

// Zero resolutions used to divide by zero (and a vertical one of 0 to loop
// four billion times); huge ones overflow the 16-bit indices.
TEST_F(SkySceneNodeTest, DomeResolutionsStayBuildableWithinSixteenBitIndices)
{
    struct SCase
    {
        u32 h, v;
    };
    // A grid has (h + 1) x (v + 1) vertices: 1000 x 1000 would need 1002001 and 65535 x 1 would
    // need 131072, both too many. With 0xffffffff the added one wraps to 0 in 32 bits, so a limit
    // has to be applied before the sum.
    const SCase cases[] = {{0, 2}, {4, 0}, {0, 0}, {1000, 1000}, {100000, 100000}, {1, 0xffffffffu},
                           {0xffffffffu, 1}, {65535, 1}};
    for (const SCase& c : cases) {
        CSkyDomeSceneNode* dome = addSkyDome(c.h, c.v, 1.0, 1.0);
        const auto* buffer = dome->buffer();
        const u32 vertices = buffer->Vertices.size();
        // 65536 vertices is the most that works, as the highest index is then 65535; 4 is the
        // smallest dome, one column and one ring.
        EXPECT_LE(vertices, 65536u) << c.h << " x " << c.v;
        EXPECT_GE(vertices, 4u) << c.h << " x " << c.v;
        ASSERT_GT(buffer->Indices.size(), 0u);
        EXPECT_EQ(0u, buffer->Indices.size() % 3);
        // Gathered into one flag, so a broken dome gives one failure instead of thousands.
        bool inside = true;
        for (const u16 index : buffer->Indices)
            inside = inside && index < vertices;
        EXPECT_TRUE(inside) << c.h << " x " << c.v;
        // A division by zero would show up here as an infinite or undefined coordinate, even when
        // the counts and indices look right.
        for (const video::S3DVertex& v : buffer->Vertices)
            ASSERT_TRUE(std::isfinite(v.position.X) && std::isfinite(v.position.Y) &&
                        std::isfinite(v.texCoords.Y));
        // Takes the dome out of the scene before the next case, so the large ones do not pile up.
        dome->removeFromParent();
    }
}

} // namespace
} // namespace ulx::scene::test

// The Quake 3 shader node on a generated level: the level's shader-face
// buffers made into nodes with addQuake3ShaderNode, then drawn stage by
// stage: lightmap stages, animated maps, autosprites, depth writing per
// pass, wave colours, tcmod matrices and environment coordinates against
// the formulas, transparency, and the node's materials.

#include "scene/loaders/CBSPMeshFileLoader.h"
#include "scene/loaders/CQ3LevelMesh.h"
#include "scene/nodes/CQuake3ShaderSceneNode.h"
#include "video/ITexture.h"

#include "StockNodeTestSupport.h"
#include "support/InMemoryFileSystem.h"
#include "support/Q3LevelBuilder.h"

#include <cmath>
#include <map>

namespace ulx::scene::test {
namespace {

namespace q3 = ulx::test::q3;

::testing::AssertionResult near(const core::vector3df& a, const core::vector3df& b)
{
    // The tolerance is on the distance between the two points, not on each coordinate: a gap of
    // 0.0001 along one axis passes, but the same gap along all three is about 0.00017 and fails.
    if ((a - b).length() <= 1e-4f)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.X << ", " << a.Y << ", " << a.Z << ") is not (" << b.X << ", "
                                         << b.Y << ", " << b.Z << ")";
}

// In the tests a script stage is found two places further on in the node's stages and materials,
// so the first stage of a shader has index 2. Adding, removing or reordering stages here changes
// the draw counts and stage indices the tests below rely on.
const char* const shaderScript = R"(textures/n/lm
{
	{
		map $lightmap
	}
}
textures/n/anim
{
	{
		animmap 2 textures/n/a.tga textures/n/b.tga textures/n/c.tga
	}
}
textures/n/anim0
{
	{
		animmap 0 textures/n/a.tga
	}
}
textures/n/sprite
{
	deformvertexes autosprite
	{
		map textures/n/a.tga
	}
}
textures/n/sprite2
{
	deformvertexes autosprite2
	{
		map textures/n/a.tga
	}
}
textures/n/depth
{
	{
		map textures/n/a.tga
	}
	{
		map textures/n/b.tga
	}
	{
		map textures/n/c.tga
		depthwrite
	}
}
textures/n/transdepth
{
	surfaceparm trans
	{
		map textures/n/a.tga
	}
	{
		map textures/n/b.tga
		depthwrite
	}
}
textures/n/high
{
	{
		map textures/n/a.tga
		rgbgen wave sin 2 1 0 1
	}
}
textures/n/low
{
	{
		map textures/n/a.tga
		rgbgen wave sin -2 1 0 1
	}
}
textures/n/tc
{
	cull none
	{
		map textures/n/a.tga
		tcmod scroll 0.5 0.25
	}
	{
		map textures/n/a.tga
		tcmod scale 2 3
	}
	{
		map textures/n/a.tga
		tcmod rotate 30
	}
	{
		map textures/n/a.tga
		tcmod stretch sin 1 0.5 0 1
	}
	{
		clampmap textures/n/b.tga
		tcgen environment
	}
}
)";

// The position in this table is also the texture index SetUp gives to the face, so names and quads
// stay paired. A shader added to the script needs its name here too before a face uses it.
const char* const shaderNames[] = {"textures/n/lm",    "textures/n/anim",       "textures/n/anim0",
                                   "textures/n/sprite", "textures/n/sprite2",    "textures/n/depth",
                                   "textures/n/transdepth", "textures/n/high",   "textures/n/low",
                                   "textures/n/tc"};

// Builds a new level, scene and set of nodes for each test, so a test may animate or redraw nodes
// freely. The steps depend on each other: script and images go into the file system, the level is
// loaded from memory, and nodes are made from its shader faces.
class Q3ShaderNodeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        files = new ulx::test::InMemoryFileSystem();
        driver = new RecordingNullDriver(files);
        driver->useOpenGLTransparency();
        manager = new CSceneManager(driver, files, nullptr);
        ulx::test::SCameraPlacement eye;
        eye.position = core::vector3df(30, 60, -80);
        eye.target = core::vector3df(0, 0, 0);
        camera = ulx::test::placeCamera(manager, eye);

        // The script and its images have to be in the file system before the level is loaded and
        // nodes are made, since both are looked up by the names used here.
        files->addFile("scripts/n.shader", q3::crlf(shaderScript));
        for (const char* image : {"textures/n/a.tga", "textures/n/b.tga", "textures/n/c.tga"})
            files->addFile(image, q3::imageFile(driver, image, video::SColor(0xff808080)));
        q3::Level level;
        level.Lightmaps = {q3::lightmap(50, 60, 70)};
        // Quad i uses texture i and starts 20 units after the one before; with sides of 8 the
        // quads leave gaps of 12 and do not overlap.
        for (u32 i = 0; i < std::size(shaderNames); ++i) {
            level.Textures.push_back(shaderNames[i]);
            q3::Face& face = level.addQuad(s32(i), 0, f32(i) * 20, 0, 0, 8);
            (void)face;
        }
        // Give every vertex a distinct normal, colour and lightmap place.
        for (size_t v = 0; v < level.Vertices.size(); ++v) {
            level.Vertices[v].Normal[0] = 0.2f;
            // Counting v modulo 4 gives the corners of a quad the lightmap places (0, 0.3), (0.1,
            // 0.35), (0.2, 0.4) and (0.3, 0.45), so a stage that mixed up corners or used constant
            // coordinates would show.
            level.Vertices[v].LightmapCoords[0] = 0.1f * f32(v % 4);
            level.Vertices[v].LightmapCoords[1] = 0.05f * f32(v % 4) + 0.3f;
            level.Vertices[v].Color[1] = u8(10 * (v % 4));
        }
        const std::vector<u8> bytes = q3::write(level);
        auto* loader = new CBSPMeshFileLoader(manager, files);
        // The file reads from the local bytes, which therefore have to outlive it; it is released
        // a few lines down, well before they go out of scope. Its name comes back later as the
        // first part of the lightmap texture's name.
        io::IReadFile* file = io::makeMemoryReadFile(bytes.data(), s32(bytes.size()), "maps/n.bsp", false);
        // The cast gives null both for a failed load and for a mesh of another type. File and
        // loader are released before the check, so a failure here does not leak them.
        mesh = dynamic_cast<CQ3LevelMesh*>(loader->createMesh(file));
        file->releaseReference();
        loader->releaseReference();
        ASSERT_NE(mesh, nullptr);

        IMesh* shaded = mesh->meshForFrame(1);
        for (u32 i = 0; i < shaded->meshBufferCount(); ++i) {
            const IMeshBuffer* buffer = shaded->meshBuffer(i);
            // Param2 of the buffer's material carries the shader index. Going through s32 keeps a
            // negative value well defined: -1 becomes 4294967295 instead of depending on a direct
            // conversion to unsigned.
            const quake3::SShader* shader = mesh->shaderByIndex(u32(s32(buffer->material().Param2)));
            ASSERT_NE(shader, nullptr);
            auto* node = dynamic_cast<CQuake3ShaderSceneNode*>(manager->addQuake3ShaderNode(buffer, shader, nullptr, -1));
            ASSERT_NE(node, nullptr);
            nodes[shader->name.c_str()] = node;
        }
        // Two buffers with the same shader name would share one map entry, and a face without a
        // buffer would leave none; either way the count falls short of the table and the test
        // stops here.
        ASSERT_EQ(nodes.size(), std::size(shaderNames));
        // drawAt bypasses the scene's passes, so for tests that use nothing else this is the one
        // whole frame that runs before they read the camera's matrices.
        ulx::test::drawFrame(manager, driver);
    }
    void TearDown() override
    {
        // The manager goes first, while the driver and file system it was built with are still
        // held here. GoogleTest calls TearDown even after a fatal failure in SetUp, so the mesh
        // may still be null.
        manager->releaseReference();
        if (mesh)
            mesh->releaseReference();
        driver->releaseReference();
        files->releaseReference();
    }

    // Draws only that node at the time, outside the scene's passes.
    std::vector<RecordingNullDriver::MeshBufferDraw> drawAt(CQuake3ShaderSceneNode* node, u32 ms)
    {
        // Old records are cleared first, so the result holds just the draws of this call, one for
        // each stage drawn. The time has to be set by animate before draw, and the records are
        // returned as a copy that survives the next call.
        driver->clearRecords();
        node->animate(ms);
        node->draw();
        return driver->meshBuffers;
    }
    // The draws of one node in a whole frame, with their passes.
    std::vector<RecordingNullDriver::MeshBufferDraw> frameDrawsOf(CQuake3ShaderSceneNode* node)
    {
        ulx::test::drawFrame(manager, driver);
        std::vector<RecordingNullDriver::MeshBufferDraw> out;
        // A frame draws the other nodes too. The stages of one node share its working buffer, so
        // comparing the buffer's address picks out that node's draws and keeps them in drawing
        // order.
        for (const auto& d : driver->meshBuffers)
            if (d.buffer == node->workingBuffer())
                out.push_back(d);
        return out;
    }
    static std::string layer0(const video::SMaterial& m)
    {
        // A layer without a texture gives the empty text, so a comparison with an image name fails
        // with a readable message instead of following a null pointer.
        const video::ITexture* t = m.layerTexture(0);
        return t ? t->name().c_str() : "";
    }

    // Declared before the guard that takes its address: members are destroyed in reverse order, so
    // the creator outlives the guard.
    CStockSceneNodeCreator creator;
    ScopedStockNodes stock{&creator};
    ulx::test::InMemoryFileSystem* files = nullptr;
    RecordingNullDriver* driver = nullptr;
    CSceneManager* manager = nullptr;
    CCameraSceneNode* camera = nullptr;
    CQ3LevelMesh* mesh = nullptr;
    // Plain pointers without a reference of their own, valid until TearDown releases the manager.
    // Looking up a name that is not there with [] inserts a null node, so the tests must spell the
    // names exactly as in the table.
    std::map<std::string, CQuake3ShaderSceneNode*> nodes;
};

TEST_F(Q3ShaderNodeTest, TheBufferIsCentredOnTheNode)
{
    CQuake3ShaderSceneNode* node = nodes["textures/n/lm"];
    EXPECT_STREQ(node->name(), "textures/n/lm");
    EXPECT_EQ(node->typeId(), ESNT_UNKNOWN);
    // The first quad runs from 0 to 8 along X and Z, so its centre (4, 0, 4) becomes the node's
    // position and the vertices are kept relative to it.
    EXPECT_TRUE(near(node->position(), core::vector3df(4, 0, 4)));
    EXPECT_TRUE(near(node->localBoundingBox().center(), core::vector3df(0, 0, 0)));
    // SetUp stored a green value of 0 for the first vertex, so white here shows that the level's
    // vertex colour is not what gets drawn.
    EXPECT_EQ(node->workingBuffer()->Vertices[0].color.color, 0xffffffffu);
}

TEST_F(Q3ShaderNodeTest, ALightmapStageDrawsTheLightmapWithItsCoordinates)
{
    CQuake3ShaderSceneNode* node = nodes["textures/n/lm"];
    const auto draws = drawAt(node, 0);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(layer0(draws[0].material), "maps/n.bsp.lightmap.0");
    // Exact equality is right because the second coordinate set is copied, not computed; the
    // corners differ, so a swapped pair would fail.
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(node->workingBuffer()->Vertices[i].texCoords, node->referenceBuffer()->Vertices[i].texCoords2);
}

TEST_F(Q3ShaderNodeTest, AnimatedMapsShowEachImageForHalfASecond)
{
    CQuake3ShaderSceneNode* node = nodes["textures/n/anim"];
    // Index 2 is the script's first stage, as two entries stand before it.
    ASSERT_EQ(node->stages()[2].textures.size(), 3u);
    EXPECT_EQ(node->stages()[2].frequency, 2.0f);
    const struct
    {
        u32 ms;
        const char* image;
    } frames[] = {{0, "textures/n/a.tga"},    {499, "textures/n/a.tga"}, {500, "textures/n/b.tga"},
                  {1000, "textures/n/c.tga"}, {1499, "textures/n/c.tga"}, {1500, "textures/n/a.tga"}};
    for (const auto& f : frames) {
        const auto draws = drawAt(node, f.ms);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(layer0(draws[0].material), f.image) << f.ms;
    }
    // A frequency of 0 in the script is stored as a small positive number instead of zero.
    EXPECT_FLOAT_EQ(nodes["textures/n/anim0"]->stages()[2].frequency, 0.0001f);
}

TEST_F(Q3ShaderNodeTest, AutospriteTurnsQuadsToTheCameraAndAutosprite2DoesNothing)
{
    CQuake3ShaderSceneNode* still = nodes["textures/n/sprite2"];
    drawAt(still, 0);
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(still->workingBuffer()->Vertices[i].position, still->referenceBuffer()->Vertices[i].position);

    CQuake3ShaderSceneNode* sprite = nodes["textures/n/sprite"];
    drawAt(sprite, 0);
    const core::matrix4& v = camera->viewFrustum()->Matrices[SCameraFrustum::ETS_VIEW];
    // Elements 0, 4, 8 and 1, 5, 9 of the view matrix are the camera's right and up axes in world
    // space. The third set is its viewing direction, negated so that the normal points back
    // towards the camera.
    const core::vector3df right(v[0], v[4], v[8]), up(v[1], v[5], v[9]), normal(-v[2], -v[6], -v[10]);
    // Starting from a real vertex keeps the box to the quad's own points.
    core::aabbox3df box(sprite->referenceBuffer()->Vertices[0].position);
    for (u32 i = 1; i < 4; ++i)
        box.includePoint(sprite->referenceBuffer()->Vertices[i].position);
    const core::vector3df c = box.center();
    const core::vector3df r = right * ((box.Maximum.Z - box.Minimum.Z) * 0.5f);
    const core::vector3df u = up * ((box.Maximum.Y - box.Minimum.Y) * 0.5f);
    // Corners 0 and 1 are diagonal opposites, and so are 2 and 3; the expected places must follow
    // this vertex order, not a walk around the quad.
    const core::vector3df expected[4] = {c + r + u, c - r - u, c + r - u, c - r + u};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_TRUE(near(sprite->workingBuffer()->Vertices[i].position, expected[i])) << i;
        EXPECT_TRUE(near(sprite->workingBuffer()->Vertices[i].normal, normal)) << i;
    }
}

TEST_F(Q3ShaderNodeTest, AutospriteTurnsOnlyWholeQuads)
{
    auto* six = new CMeshBuffer<video::S3DVertex2TCoords>();
    // Six vertices make one whole quad, 0 to 3, and two left over, 4 and 5, which have to stay
    // where they are.
    for (u32 i = 0; i < 6; ++i) {
        video::S3DVertex2TCoords vertex;
        vertex.position.set(f32(i), f32(i % 2), 0);
        six->Vertices.append(vertex);
    }
    for (u16 i : {0, 1, 2, 3, 4, 5})
        six->Indices.append(i);
    auto* node = dynamic_cast<CQuake3ShaderSceneNode*>(
        manager->addQuake3ShaderNode(six, mesh->shaderByName("textures/n/sprite", false), nullptr, -1));
    // The test gives up its own reference here, so the comparisons below go through the node's
    // reference buffer and not through this pointer.
    six->releaseReference();
    ASSERT_NE(node, nullptr);
    drawAt(node, 0);
    for (u32 i = 4; i < 6; ++i)
        EXPECT_EQ(node->workingBuffer()->Vertices[i].position, node->referenceBuffer()->Vertices[i].position);
    // Without this check a node that turned nothing at all would pass.
    EXPECT_NE(node->workingBuffer()->Vertices[0].position, node->referenceBuffer()->Vertices[0].position);
}

TEST_F(Q3ShaderNodeTest, DepthIsWrittenByTheFirstSolidStageOrByDepthwrite)
{
    std::vector<bool> writes;
    for (const auto& d : frameDrawsOf(nodes["textures/n/depth"])) {
        EXPECT_EQ(d.pass, ESNRP_SOLID);
        writes.push_back(d.material.ZWriteEnable);
    }
    // The first solid stage writes depth by itself, the second does not, and the third does
    // because of its depthwrite.
    EXPECT_EQ(writes, (std::vector<bool>{true, false, true}));
    writes.clear();
    for (const auto& d : frameDrawsOf(nodes["textures/n/transdepth"])) {
        EXPECT_EQ(d.pass, ESNRP_TRANSPARENT);
        writes.push_back(d.material.ZWriteEnable);
    }
    // In the transparent pass the first stage gets no depth writing of its own; just the stage
    // with depthwrite has it.
    EXPECT_EQ(writes, (std::vector<bool>{false, true}));
}

TEST_F(Q3ShaderNodeTest, WaveColoursClampToTheByteInAllChannels)
{
    CQuake3ShaderSceneNode* high = nodes["textures/n/high"];
    CQuake3ShaderSceneNode* low = nodes["textures/n/low"];
    // The waves are 2 + sin and -2 + sin, so they stay within 1 to 3 and -3 to -1, outside the 0
    // to 1 range at any time. At 250 ms the sine peaks, giving 3 and -1, which clamp to 255 and 0
    // in alpha as well.
    for (u32 ms : {0u, 250u, 700u}) {
        drawAt(high, ms);
        drawAt(low, ms);
        for (u32 i = 0; i < 4; ++i) {
            EXPECT_EQ(high->workingBuffer()->Vertices[i].color.color, 0xffffffffu) << ms;
            EXPECT_EQ(low->workingBuffer()->Vertices[i].color.color, 0x00000000u) << ms;
        }
    }
}

TEST_F(Q3ShaderNodeTest, MaterialsFollowTheStagesAndAreNullPastThem)
{
    CQuake3ShaderSceneNode* node = nodes["textures/n/depth"];
    // Three script stages plus the two entries before them make five, so index 3 is the second
    // script stage and 5 is the first index past the end.
    ASSERT_EQ(node->materialCount(), 5u);
    ASSERT_NE(node->material(0), nullptr);
    EXPECT_EQ(node->material(0)->layerTexture(0), nullptr);
    EXPECT_EQ(layer0(*node->material(3)), "textures/n/b.tga");
    EXPECT_EQ(node->material(5), nullptr);
    EXPECT_EQ(node->material(100), nullptr);
}

TEST_F(Q3ShaderNodeTest, TextureMatricesAndEnvironmentCoordinatesFollowTheFormulas)
{
    CQuake3ShaderSceneNode* node = nodes["textures/n/tc"];
    const f32 t = 1.25f;
    const auto draws = drawAt(node, 1250);
    ASSERT_EQ(draws.size(), 5u);
    EXPECT_FALSE(draws[0].material.BackfaceCulling);
    const auto matrixOf = [&](size_t i) { return draws[i].material.Layers[0].textureMatrix(); };

    core::matrix4 scroll;
    // At 1.25 seconds the scroll has moved by 0.625 and 0.3125. A texture matrix keeps its
    // translation in elements 8 and 9.
    scroll[8] = 0.5f * t;
    scroll[9] = 0.25f * t;
    EXPECT_TRUE(matrixOf(0).equals(scroll, 1e-5f));

    core::matrix4 scale;
    scale[0] = 2;
    scale[5] = 3;
    EXPECT_TRUE(matrixOf(1).equals(scale, 1e-5f));

    // 30 degrees a second for 1.25 seconds is 37.5 degrees, about 0.654 radians.
    const f32 a = 30.0f * 0.017453292f * t;
    core::matrix4 rotate;
    rotate[0] = std::cos(a);
    rotate[1] = std::sin(a);
    rotate[4] = -std::sin(a);
    rotate[5] = std::cos(a);
    // The translation keeps the texture's middle fixed: putting (0.5, 0.5) through the matrix
    // cancels the sine and cosine terms and gives (0.5, 0.5) again.
    rotate[8] = 0.5f + 0.5f * std::sin(a) - 0.5f * std::cos(a);
    rotate[9] = 0.5f - 0.5f * (std::cos(a) + std::sin(a));
    EXPECT_TRUE(matrixOf(2).equals(rotate, 1e-5f));

    // The phase at 1.25 seconds is 0.25, the peak of the sine, so the wave is 1.5. The matrix
    // scales by its inverse, 0.667, and shifts by 0.167, which again leaves the middle at 0.5.
    const f32 wave = 1.0f + 0.5f * std::sin(2 * 3.14159265f * (t - std::floor(t)));
    const f32 v = 1.0f / wave;
    core::matrix4 stretch;
    stretch[0] = v;
    stretch[5] = v;
    stretch[8] = 0.5f - 0.5f * v;
    stretch[9] = 0.5f - 0.5f * v;
    EXPECT_TRUE(matrixOf(3).equals(stretch, 1e-4f));

    EXPECT_EQ(draws[4].material.Layers[0].TextureWrap, video::ETW_CLAMP);
    const SCameraFrustum& frustum = *camera->viewFrustum();
    const core::matrix4& view = frustum.Matrices[SCameraFrustum::ETS_VIEW];
    const core::matrix4& inverse = frustum.Matrices[SCameraFrustum::ETS_VIEW_INVERSE];
    core::vector3df x(1, 0, 0), y(0, 1, 0);
    // Both axes are transformed as points, translation included, before they are normalised, so
    // the expected coordinates depend on the camera's place as well as its direction.
    inverse.transformPointInPlace(x);
    inverse.transformPointInPlace(y);
    x.normalize();
    y.normalize();
    for (u32 i = 0; i < 4; ++i) {
        core::vector3df d = node->referenceBuffer()->Vertices[i].position;
        view.transformPointInPlace(d);
        d.normalize();
        // Dot products from -1 to 1 are mapped to 0 to 1, with the second coordinate flipped: a
        // product of 0 gives 0.5 in both, and 1 gives 1 across but 0 down.
        const core::vector2df expected((d.dot(x) + 1) * 0.5f, 1 - (d.dot(y) + 1) * 0.5f);
        EXPECT_NEAR(node->workingBuffer()->Vertices[i].texCoords.X, expected.X, 1e-5f) << i;
        EXPECT_NEAR(node->workingBuffer()->Vertices[i].texCoords.Y, expected.Y, 1e-5f) << i;
    }
}

TEST_F(Q3ShaderNodeTest, SurfaceparmTransDrawsInTheTransparentPass)
{
    EXPECT_TRUE(nodes["textures/n/transdepth"]->isTransparent());
    EXPECT_FALSE(nodes["textures/n/depth"]->isTransparent());
    for (const auto& d : frameDrawsOf(nodes["textures/n/transdepth"]))
        EXPECT_EQ(d.pass, ESNRP_TRANSPARENT);
    // Being solid must not mean being left out of the frame, so the solid node has to have draws
    // as well.
    EXPECT_FALSE(frameDrawsOf(nodes["textures/n/depth"]).empty());
}

TEST_F(Q3ShaderNodeTest, ANullShaderGivesNoNode)
{
    // The buffer is a valid one from the level, so the missing shader is the sole reason for the
    // null result.
    EXPECT_EQ(manager->addQuake3ShaderNode(mesh->meshForFrame(1)->meshBuffer(0), nullptr, nullptr, -1), nullptr);
}

} // namespace
} // namespace ulx::scene::test

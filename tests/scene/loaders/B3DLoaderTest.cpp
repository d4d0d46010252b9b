// The B3D loader: chunks and their skipping, textures and brushes with the
// material rules, nodes, vertices, triangles with their buffer maps, bones
// and keys, the texture-flag restore, hostile chunk lengths, and the real
// B3D files of Debian's minetest-data.

#include "scene/loaders/CB3DMeshFileLoader.h"

#include "scene/CSkinnedMesh.h"
#include "scene/SSkinMeshBuffer.h"

#include "AssimpProbeRun.h"
#include "B3dFileBuilder.h"
#include "LoaderTestSupport.h"
#include "TextureNameDriver.h"
#include "support/FakeSceneManager.h"
#include "support/MeshInvariants.h"
#include "support/MeshLoaderRobustness.h"
#include "support/RecordingLogger.h"

#include "video/ETextureCreationFlag.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

namespace ulx::scene::test {
namespace {

namespace b3d = ulx::test::b3d;
using SJoint = ISkinnedMesh::SJoint;

// Keeps the texture-creation flags it is given, so the restore shows.
class FlagDriver : public ulx::test::TextureNameDriver
{
public:
    // Starts with mip maps on, so a load that turns them off for one texture has a set bit to put
    // back.
    u32 flags = video::ETCF_CREATE_MIP_MAPS;
    std::vector<std::pair<std::string, bool>> mipMapsAtLoad;
    void setTextureFlag(u32 flag, bool on) override { flags = on ? flags | flag : flags & ~flag; }
    bool textureFlag(u32 flag) const override { return (flags & flag) != 0; }
    // The flag state is noted before the base class is called, so an entry tells what was in force
    // when the loader asked for that texture, not what it was after the load ended.
    video::ITexture* findOrLoadTexture(const char* name) override
    {
        mipMapsAtLoad.push_back({name, (flags & video::ETCF_CREATE_MIP_MAPS) != 0});
        return TextureNameDriver::findOrLoadTexture(name);
    }
};

// Fixture shared by the tests. Members are built in declaration order: the driver must exist
// before the manager takes its address, and the manager before the loader. Meshes are released in
// TearDown, while the driver and manager are still alive.
class B3DTest : public ::testing::Test
{
protected:
    B3DTest() : manager(&driver), loader(&manager) {}
    // Gives null when the loader refuses the bytes; the cast keeps null as null. A loaded mesh
    // goes on the held list and is released in TearDown, so a test must not release it itself. The
    // default name puts the file in "models/", which is why expected texture names begin with that
    // folder.
    CSkinnedMesh* load(const std::vector<u8>& bytes, const char* name = "models/probe.b3d")
    {
        IAnimatedMesh* mesh = test::loadBytes(loader, bytes, name);
        if (mesh)
            held.push_back(mesh);
        return static_cast<CSkinnedMesh*>(mesh);
    }
    void TearDown() override
    {
        // Each mesh a test loaded gets the invariant check here, without the test asking for it.
        for (IAnimatedMesh* mesh : held) {
            const std::vector<std::string> problems = ulx::test::meshInvariantViolations(mesh, 4);
            // The streamed front() is evaluated only when the expectation fails, so an empty list
            // is never read.
            EXPECT_TRUE(problems.empty()) << problems.front();
            mesh->releaseReference();
        }
    }
    // Counts whole-line matches over everything logged since the last clear, so a test with
    // several loads has to clear the lines in between.
    u32 count(const std::string& line) const
    {
        return u32(std::count(logger.lines.begin(), logger.lines.end(), line));
    }

    ulx::test::RecordingLogger logger;
    FlagDriver driver;
    FakeSceneManager manager;
    CB3DMeshFileLoader loader;
    std::vector<IAnimatedMesh*> held;
};

// A file of one node holding one quad mesh; `brushes` and `textures` go
// before the node.
std::vector<u8> quadFile(const std::function<void(b3d::Writer&)>& head, s32 meshBrush = -1, s32 trisBrush = -1,
                         bool normals = true)
{
    // The writer nests header, node and mesh; the vertex and triangle helpers close their own
    // chunks, which leaves three end() calls. The node sits at z = 5 so that its transform shows
    // in the vertices. The given normals point along +y while the faces point along +z, so kept
    // normals can be told from computed ones.
    b3d::Writer w;
    w.begin("BB3D").i32(1);
    head(w);
    w.node("quad", {0, 0, 5});
    w.begin("MESH").i32(meshBrush);
    b3d::vertices(w, {{{0, 0, 0}, {0, 1, 0}, {0, 0}}, {{1, 0, 0}, {0, 1, 0}, {1, 0}}, {{1, 1, 0}, {0, 1, 0}, {1, 1}},
                      {{0, 1, 0}, {0, 1, 0}, {0, 1}}},
                  normals);
    b3d::triangles(w, trisBrush, {{0, 1, 2}, {0, 2, 3}});
    w.end().end().end();
    return w.bytes();
}

// The name test also has to accept ".b3d" followed by a further suffix. For the header, a tag
// differing in its last letter must give null and exactly one error line that carries the file
// name.
TEST_F(B3DTest, NameTestAndHeader)
{
    EXPECT_TRUE(loader.isALoadableFileExtension("a.b3d"));
    EXPECT_TRUE(loader.isALoadableFileExtension("a.b3d.bak"));
    EXPECT_FALSE(loader.isALoadableFileExtension("a.b3"));
    b3d::Writer w;
    w.begin("BB3E").i32(1).end();
    EXPECT_EQ(load(w.bytes()), nullptr);
    ASSERT_EQ(logger.lines.size(), 1u);
    EXPECT_EQ(logger.lines[0], "File is not a b3d file. Loading failed (No header found): models/probe.b3d");
    EXPECT_EQ(logger.levels[0], ELL_ERROR);
}

// A node without bones still counts as a joint, and its translation ends up in the vertex
// positions: corner 2 is (1, 1, 0) in the file and (1, 1, 5) in the mesh.
TEST_F(B3DTest, QuadInANodeIsMovedByItsJoint)
{
    CSkinnedMesh* mesh = load(quadFile([](b3d::Writer&) {}));
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->meshBufferCount(), 1u);
    ASSERT_EQ(mesh->jointCount(), 1u);
    EXPECT_EQ(mesh->jointName(0), std::string("quad"));
    SSkinMeshBuffer* b = mesh->meshBuffers()[0];
    ASSERT_EQ(b->vertexCount(), 4u);
    EXPECT_EQ(std::vector<u16>(b->Indices.begin(), b->Indices.end()), (std::vector<u16>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(b->vertex(2)->position, core::vector3df(1, 1, 5));
    // Normals in the file are kept.
    EXPECT_EQ(b->vertex(0)->normal, core::vector3df(0, 1, 0));
    EXPECT_EQ(b->vertex(2)->texCoords, core::vector2df(1, 1));
}

// Corners 0, 1, 2 have edges (1, 0, 0) and (1, 1, 0), whose cross product is (0, 0, 1). The second
// triangle lies in the same plane with the same winding, so the four vertices share that normal.
TEST_F(B3DTest, NormalsAreSummedFaceNormalsWhenAbsent)
{
    CSkinnedMesh* mesh = load(quadFile([](b3d::Writer&) {}, -1, -1, false));
    ASSERT_NE(mesh, nullptr);
    SSkinMeshBuffer* b = mesh->meshBuffers()[0];
    for (u32 i = 0; i < 4; ++i)
        EXPECT_TRUE(near(b->vertex(i)->normal, {0, 0, 1})) << i;
}

// Follows texture indices from the brush into the material's four layers. An index of -1 is an
// empty slot, and later textures move up to fill it: {-1, 2, -1, 0} becomes c, a.
TEST_F(B3DTest, BrushTexturesKeepFourWarnOnceAndCloseGaps)
{
    struct Case
    {
        std::vector<s32> indices;
        std::vector<std::string> expected;
        bool warns;
    };
    // Six slots alone give no warning when the last two are -1; the third case has a real index in
    // the sixth slot and does warn.
    const Case cases[] = {
        {{-1, 2, -1, 0}, {"models/c.png", "models/a.png"}, false},
        {{0, 1, 2, 0, -1, -1}, {"models/a.png", "models/b.png", "models/c.png", "models/a.png"}, false},
        {{0, 1, 2, 0, -1, 1}, {"models/a.png", "models/b.png", "models/c.png", "models/a.png"}, true},
        // 0x10000 on the first texture swaps it with the second...
        {{3, 0}, {"models/a.png", "models/d.png"}, false},
        // ...and with no second texture the gap closing moves it back.
        {{3}, {"models/d.png"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.indices.size());
        logger.lines.clear();
        driver.asked.clear();
        CSkinnedMesh* mesh = load(quadFile(
            [&](b3d::Writer& w) {
                // Folders in the stored names, with either kind of slash, are dropped and the
                // model's own folder is used: "x/y/c.png" is asked for as "models/c.png".
                w.begin("TEXS").texture("a.png").texture("dir\\b.png").texture("x/y/c.png").texture("d.png", 0x10000).end();
                // Both brushes hold the same list. Two brushes over the limit must still log one
                // warning between them.
                w.begin("BRUS").i32(s32(c.indices.size())).brush({1, 1, 1, 1}, 0, c.indices).brush({1, 1, 1, 1}, 0, c.indices).end();
            },
            0, 1));
        ASSERT_NE(mesh, nullptr);
        const video::SMaterial& m = mesh->meshBuffers()[0]->Material;
        // Runs over the four layers even when fewer are expected, so a texture left behind in a
        // later layer fails the test.
        for (u32 i = 0; i < 4; ++i) {
            const std::string name = m.Layers[i].Texture ? m.Layers[i].Texture->name().c_str() : "";
            EXPECT_EQ(name, i < c.expected.size() ? c.expected[i] : "") << i;
        }
        EXPECT_EQ(count("Too many textures used in one material: models/probe.b3d"), c.warns ? 1u : 0u);
    }
}

// Checks how texture flags, the second texture's blend, brush alpha and brush effects combine into
// one material type and its render states.
TEST_F(B3DTest, MaterialRulesByAlphaFlagsBlendAndEffects)
{
    struct Case
    {
        s32 firstFlags, secondBlend;
        bool second;
        f32 alpha;
        s32 effects;
        video::EMaterialType type;
        bool zwrite, lighting;
    };
    // Order of precedence shows in the eighth row: alpha 0.5 gives vertex alpha even though a
    // second texture with blend 5 would otherwise give a lightmap. The last row sets three effect
    // bits at once, which turn off lighting, Gouraud shading and backface culling while the type
    // stays solid.
    const Case cases[] = {
        {0, 2, false, 1, 0, video::EMT_SOLID, true, true},
        {0, 2, false, 0.5f, 0, video::EMT_TRANS_VERTEX_ALPHA, false, true},
        {2, 2, false, 1, 0, video::EMT_TRANS_ALPHACH, false, true},
        {4, 2, false, 1, 0, video::EMT_TRANS_ALPHACH_REF, true, true},
        {0x40, 2, false, 1, 0, video::EMT_SPHERE_MAP, true, true},
        {0, 2, true, 1, 0, video::EMT_LIGHTMAP, true, false},
        {0, 5, true, 1, 0, video::EMT_LIGHTMAP_M2, true, false},
        {0, 5, true, 0.5f, 0, video::EMT_TRANS_VERTEX_ALPHA, false, true},
        {0, 2, false, 1, 1 | 4 | 0x10, video::EMT_SOLID, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        CSkinnedMesh* mesh = load(quadFile([&](b3d::Writer& w) {
            w.begin("TEXS").texture("a.png", c.firstFlags).texture("b.png", 0, c.secondBlend).end();
            // The brush keeps two slots in both cases, matching the count written below; -1 leaves
            // the second one empty.
            std::vector<s32> textures = c.second ? std::vector<s32>{0, 1} : std::vector<s32>{0, -1};
            w.begin("BRUS").i32(2).brush({1, 0.5f, 0, c.alpha}, c.effects, textures, 7).end();
        }, 0, 0));
        ASSERT_NE(mesh, nullptr);
        const video::SMaterial& m = mesh->meshBuffers()[0]->Material;
        EXPECT_EQ(m.Type, c.type);
        EXPECT_EQ(m.ZWriteEnable, c.zwrite);
        EXPECT_EQ(m.Lighting, c.lighting);
        EXPECT_EQ(m.Diffuse, video::SColorf(1, 0.5f, 0, c.alpha).toColor());
        // Effect bit 1 makes the ambient colour white; without it, ambient follows the brush
        // colour.
        EXPECT_EQ(m.Ambient.color, (c.effects & 1) ? 0xFFFFFFFFu : m.Diffuse.color);
        EXPECT_EQ(m.GouraudShading, !(c.effects & 4));
        EXPECT_EQ(m.BackfaceCulling, !(c.effects & 0x10));
        EXPECT_EQ(m.Shininess, 7.0f);
        // The triangles' brush puts its alpha into the vertices.
        EXPECT_EQ(mesh->meshBuffers()[0]->vertex(0)->color.alpha(), u32(c.alpha * 255));
    }
}

// The loader changes the driver's mip map flag for individual textures and must leave the driver
// as it found it. The 16 bit flag is set beforehand because it is not among the driver's starting
// flags here.
TEST_F(B3DTest, TextureFlagsAreSetPerTextureAndRestored)
{
    driver.flags = video::ETCF_ALWAYS_16_BIT | video::ETCF_CREATE_MIP_MAPS;
    CSkinnedMesh* mesh = load(quadFile([](b3d::Writer& w) {
        // Flag 8 asks for mip maps and 0x10 for clamping, so the first texture loads without mip
        // maps and clamped, the second with mip maps and repeating.
        w.begin("TEXS").texture("a.png", 0x10, 2, 2, 3).texture("b.png", 8).end();
        // The triangles' brush stays at -1 in this file, so the material comes from the mesh's
        // brush.
        w.begin("BRUS").i32(2).brush({1, 1, 1, 1}, 0, {0, 1}).end();
    }, 0));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(driver.mipMapsAtLoad,
              (std::vector<std::pair<std::string, bool>>{{"models/a.png", false}, {"models/b.png", true}}));
    EXPECT_EQ(driver.flags, u32(video::ETCF_ALWAYS_16_BIT | video::ETCF_CREATE_MIP_MAPS));
    const video::SMaterial& m = mesh->meshBuffers()[0]->Material;
    EXPECT_EQ(m.Layers[0].TextureWrap, video::ETW_CLAMP);
    EXPECT_EQ(m.Layers[1].TextureWrap, video::ETW_REPEAT);
}

// Each TRIS chunk makes its own buffer, and a file vertex has one link to a buffer, which bone
// weights are resolved through. Using a vertex in two chunks therefore moves its link to the later
// one.
TEST_F(B3DTest, VertexSharedByTwoTrisChunksAndItsWeights)
{
    b3d::Writer w;
    w.begin("BB3D").i32(1);
    w.node("root");
    w.begin("MESH").i32(-1);
    b3d::vertices(w, {{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}, {{0, 1, 0}}}, true);
    b3d::triangles(w, -1, {{0, 1, 2}});
    // Uses vertices 0, 2 and 3, so 0 and 2 are shared with the first chunk, yet the warning is
    // expected once.
    b3d::triangles(w, -1, {{0, 2, 3}, {0, 3, 2}});
    w.end();
    // Weights for a shared vertex, an unshared one and an id far beyond the four vertices that
    // exist.
    w.node("bone").begin("BONE").i32(0).f32(0.5f).i32(1).f32(1).i32(99).f32(1).end();
    // Flags 1, 2 and 4 announce position, scale and rotation, so a key is a frame number and ten
    // floats.
    w.begin("KEYS").i32(1 | 2 | 4).i32(3).floats({1, 2, 3, 1, 1, 1, 1, 0, 0, 0}).i32(7).floats({0, 0, 0, 2, 2, 2, 0, 1, 0, 0}).end();
    w.end().end().end();
    CSkinnedMesh* mesh = load(w.bytes());
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->meshBufferCount(), 2u);
    EXPECT_EQ(mesh->meshBuffers()[0]->vertexCount(), 3u);
    EXPECT_EQ(mesh->meshBuffers()[1]->vertexCount(), 3u);
    EXPECT_EQ(count("B3dMeshLoader: Warning, different meshbuffers linking to the same vertex, this will cause "
                    "problems with animated meshes"),
              1u);
    EXPECT_EQ(count("B3dMeshLoader: Weight has bad vertex id (no link to meshbuffer index found)"), 1u);
    // Joints are listed in file order: the root is 0, its child 1.
    SJoint* bone = mesh->allJoints()[1];
    // Vertex 0 went to the later buffer; vertex 1 stayed in the first; the
    // weight of vertex 99 pointed at buffer 0 vertex 0 and sums with it.
    ASSERT_EQ(bone->Weights.size(), 3u);
    EXPECT_EQ(bone->Weights[0].buffer_id, 1u);
    EXPECT_EQ(bone->Weights[0].vertex_id, 0u);
    EXPECT_EQ(bone->Weights[1].buffer_id, 0u);
    EXPECT_EQ(bone->Weights[1].vertex_id, 1u);
    // Integer key frames are floats; finalize pads nothing inside 3..7.
    ASSERT_GE(bone->PositionKeys.size(), 2u);
    // The file's first key is at index 1, so the finished list has another key in front of it.
    EXPECT_EQ(bone->PositionKeys[1].frame, 3.0f);
    EXPECT_EQ(bone->PositionKeys[1].position, core::vector3df(1, 2, 3));
    EXPECT_EQ(bone->ScaleKeys.getLast().frame, 7.0f);
    // Rotations are stored w first: 0, 1, 0, 0 in the file means w = 0, x = 1, which the
    // quaternion takes as (1, 0, 0, 0).
    EXPECT_EQ(bone->RotationKeys.getLast().rotation, core::quaternion(1, 0, 0, 0));
}

TEST_F(B3DTest, CoordinateSetsAndTheirLimits)
{
    // Builds one triangle with no normals or colours and the same coordinates on its three
    // vertices. The set count and size are written as given, so they can disagree with the floats
    // that follow.
    auto file = [](s32 sets, s32 size, std::initializer_list<f32> coordinates) {
        b3d::Writer w;
        w.begin("BB3D").i32(1).node("n").begin("MESH").i32(-1);
        w.begin("VRTS").i32(0).i32(sets).i32(size);
        for (int v = 0; v < 3; ++v) {
            w.floats({f32(v), f32(v == 2), 0});
            for (f32 c : coordinates)
                w.f32(c);
        }
        w.end();
        b3d::triangles(w, -1, {{0, 1, 2}});
        w.end().end().end();
        return w.bytes();
    };
    CSkinnedMesh* one = load(file(1, 1, {0.75f}));
    ASSERT_NE(one, nullptr);
    // A single coordinate is no usable pair: the 0.75 is read past and the vertex keeps (0, 0).
    EXPECT_EQ(one->meshBuffers()[0]->vertex(0)->texCoords, core::vector2df(0, 0));
    CSkinnedMesh* two = load(file(2, 2, {0.25f, 0.5f, 0.75f, 1}));
    ASSERT_NE(two, nullptr);
    // A second set needs the vertex type with two coordinate pairs; floats three and four of the
    // vertex land in it.
    ASSERT_EQ(two->meshBuffers()[0]->VertexType, video::EVT_2TCOORDS);
    EXPECT_EQ(two->meshBuffers()[0]->Vertices_2TCoords[1].texCoords2, core::vector2df(0.75f, 1));
    // One pair exceeds the number of sets, the other the size of a set; each must be refused with
    // the same message.
    for (const auto& [sets, size] : {std::pair{3, 2}, std::pair{1, 4}}) {
        logger.lines.clear();
        EXPECT_EQ(load(file(sets, size, {})), nullptr);
        EXPECT_EQ(count("tex_coord_sets or tex_coord_set_size too big: models/probe.b3d"), 1u);
    }
    // A negative set count must be refused as well.
    EXPECT_EQ(load(file(-1, 2, {})), nullptr);
}

// Damaged files must give null with an error as the last log line, whether the damage is in a
// chunk length, a count, an index or the nesting.
TEST_F(B3DTest, HostileFilesFailCleanly)
{
    auto withHead = [](const std::function<void(b3d::Writer&)>& body) {
        b3d::Writer w;
        w.begin("BB3D").i32(1);
        body(w);
        w.end();
        return w.bytes();
    };
    struct Case
    {
        const char* label;
        std::vector<u8> bytes;
    };
    std::vector<u8> negative = withHead([](b3d::Writer& w) { w.begin("TEXS").end(); });
    // Bytes 0 to 11 are the outer tag, its length and the version, and 12 to 15 the inner tag. The
    // inner length is therefore at 16 to 19, and four 0xFF bytes make it -1.
    negative[16] = 0xFF, negative[17] = 0xFF, negative[18] = 0xFF, negative[19] = 0xFF;
    std::vector<u8> pastParent = withHead([](b3d::Writer& w) { w.begin("NODE").str("n").end(); });
    // The node holds two bytes, "n" and its terminator, but now claims 100, more than its parent
    // has.
    pastParent[16] = 100;
    std::vector<u8> pastFile = withHead([](b3d::Writer&) {});
    // Patches the low byte of the outer length: a 12 byte file claims 200 bytes of content.
    pastFile[4] = 200;
    std::string deep;
    const Case cases[] = {
        {"negative length", negative},
        {"past the parent", pastParent},
        {"past the file", pastFile},
        {"deep nodes", withHead([](b3d::Writer& w) {
             for (u32 i = 0; i < CB3DMeshFileLoader::MaxNodeDepth + 5; ++i)
                 w.node("n");
             // Each opened node must be closed, or the writer would patch the header's length into
             // the wrong chunk.
             for (u32 i = 0; i < CB3DMeshFileLoader::MaxNodeDepth + 5; ++i)
                 w.end();
         })},
        {"mesh brush", withHead([](b3d::Writer& w) { w.node("n").begin("MESH").i32(3).end().end(); })},
        {"tris brush", quadFile([](b3d::Writer&) {}, -1, 0)},
        {"negative texture count", withHead([](b3d::Writer& w) { w.begin("BRUS").i32(-2).end(); })},
        {"vertex index", withHead([](b3d::Writer& w) {
             w.node("n").begin("MESH").i32(-1);
             b3d::vertices(w, {{{0, 0, 0}}}, true);
             b3d::triangles(w, -1, {{0, 0, 5}});
             w.end().end();
         })},
        {"truncated record", withHead([](b3d::Writer& w) { w.begin("TEXS").str("a.png").i32(0).end(); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        logger.lines.clear();
        EXPECT_EQ(load(c.bytes), nullptr);
        ASSERT_FALSE(logger.lines.empty());
        EXPECT_EQ(logger.levels.back(), ELL_ERROR);
    }
    // Unknown chunks are skipped with their parent's message.
    logger.lines.clear();
    // Places an unknown chunk at each level: beside the nodes, inside a node and inside a mesh.
    // The load must go on after each, and a mesh chunk without vertices is accepted here.
    CSkinnedMesh* skipped = load(withHead([](b3d::Writer& w) {
        w.begin("XTRA").i32(5).end();
        w.node("n").begin("ANIM").i32(0).i32(0).i32(0).end().begin("MESH").i32(-1).begin("ZZZZ").end().end().end();
    }));
    ASSERT_NE(skipped, nullptr);
    EXPECT_EQ(count("Unknown chunk found in mesh base - skipping: XTRA"), 1u);
    EXPECT_EQ(count("Unknown chunk found in node chunk - skipping: ANIM"), 1u);
    EXPECT_EQ(count("Unknown chunk found in mesh - skipping: ZZZZ"), 1u);
}

// The grid has 25 vertices and 32 triangles, with rows 0-1, 2-3 and 4 weighted to the three bones.
// The factory gives the runner a new loader on each call, built with no scene manager, so the
// fixture has to load without one.
TEST_F(B3DTest, RobustnessRunnerOnAGeneratedFile)
{
    const std::vector<u8> bytes = b3d::skinnedGrid(4, 4, 3, 3);
    const ulx::test::RobustnessResult result = ulx::test::runLoaderRobustness(
        [] { return static_cast<IMeshLoader*>(new CB3DMeshFileLoader(nullptr)); }, bytes, "robust.b3d",
        ulx::test::robustnessPlan(bytes.size()));
    EXPECT_TRUE(result.fixtureLoaded);
    EXPECT_TRUE(result.problems.empty()) << result.problems.front();
}

// ---- the minetest files ----------------------------------------------------------

const char* const minetestRoot = "/usr/share/games/minetest/games/";

// Counts by walking the chunks as the format lays them out.
struct Walked
{
    u32 nodes = 0, triangles = 0;
    // Keyed by node name, so nodes of the same name are added together. A BONE chunk makes an
    // entry even when it holds no weights.
    std::map<std::string, u32> weights, keys;
};

// An independent count to hold the loader against. It recurses into chunks that contain others,
// passing down the name of the enclosing node so that bones and keys are booked to it. Lengths are
// taken as they stand, so it is meant for well-formed files.
void walk(const std::vector<u8>& d, size_t at, size_t end, const std::string& node, Walked& out)
{
    while (at + 8 <= end) {
        const std::string tag(reinterpret_cast<const char*>(&d[at]), 4);
        s32 length;
        std::memcpy(&length, &d[at + 4], 4);
        const size_t start = at + 8, stop = start + size_t(length);
        if (tag == "BB3D") {
            // Skips the four byte version to reach the first child chunk.
            walk(d, start + 4, stop, node, out);
        } else if (tag == "NODE") {
            size_t p = start;
            std::string name;
            while (d[p])
                name += char(d[p++]);
            ++out.nodes;
            // Children start after the name's terminator and ten floats: position, scale and
            // rotation, 40 bytes.
            walk(d, p + 1 + 40, stop, name, out);
        } else if (tag == "MESH") {
            walk(d, start + 4, stop, node, out);
        } else if (tag == "TRIS") {
            // A brush index comes first, then three four-byte indices per triangle: a length of 28
            // gives (28 - 4) / 12 = 2.
            out.triangles += u32((length - 4) / 12);
        } else if (tag == "BONE") {
            out.weights[node] += u32(length / 8);
        } else if (tag == "KEYS") {
            s32 flags;
            std::memcpy(&flags, &d[start], 4);
            // The frame number takes 4 bytes and the flags add the rest: with position and
            // rotation a record is 4 + 12 + 16 = 32 bytes.
            const u32 record = 4 + ((flags & 1) ? 12 : 0) + ((flags & 2) ? 12 : 0) + ((flags & 4) ? 16 : 0);
            out.keys[node] += u32((length - 4) / record);
        }
        // Also steps over tags not handled above.
        at = stop;
    }
}

// Compares each real model with the walker's counts, with assimp's when the probe was built, and
// finally puts it through the robustness runner.
TEST_F(B3DTest, MinetestModelsLoadAsFinalizedSkinnedMeshes)
{
    struct Case
    {
        const char* path;
        u32 joints, triangles;
        bool animated;
    };
    // A zero for joints or triangles means no fixed number is demanded; the loader is still
    // compared with the walked count.
    const Case cases[] = {
        {"minetest_game/mods/player_api/models/character.b3d", 7, 84, true},
        {"devtest/mods/testformspec/models/testformspec_character.b3d", 7, 84, true},
        {"minetest_game/mods/carts/models/carts_cart.b3d", 0, 0, true},
        {"minetest_game/mods/doors/models/door_a.b3d", 0, 12, false},
        {"minetest_game/mods/doors/models/door_b.b3d", 0, 12, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string path = std::string(minetestRoot) + c.path;
        // Skipping leaves the whole test, so one missing model also ends the loop for those after
        // it.
        if (!std::filesystem::exists(path))
            GTEST_SKIP() << path << " is missing: scripts/setup installs minetest-data";
        std::ifstream in(path, std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration.
        const std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Walked walked;
        walk(bytes, 0, bytes.size(), "", walked);
        if (c.joints) {
            EXPECT_EQ(walked.nodes, c.joints);
        }
        if (c.triangles) {
            EXPECT_EQ(walked.triangles, c.triangles);
        }

        logger.lines.clear();
        CSkinnedMesh* mesh = load(bytes, path.c_str());
        ASSERT_NE(mesh, nullptr);
        // Each NODE chunk becomes a joint, whether or not it has weights.
        EXPECT_EQ(mesh->jointCount(), walked.nodes);
        u32 triangles = 0;
        for (u32 b = 0; b < mesh->meshBufferCount(); ++b)
            triangles += mesh->meshBuffer(b)->indexCount() / 3;
        EXPECT_EQ(triangles, walked.triangles);
        EXPECT_EQ(mesh->isStatic(), !c.animated);
        u32 weighted = 0;
        for (const SJoint* joint : mesh->allJoints()) {
            const auto w = walked.weights.find(joint->Name.c_str());
            if (w != walked.weights.end() && w->second > 0) {
                ++weighted;
                // Finalize drops weights of strength 0 only.
                EXPECT_LE(joint->Weights.size(), w->second) << joint->Name.c_str();
                EXPECT_GT(joint->Weights.size(), 0u) << joint->Name.c_str();
            }
            const auto k = walked.keys.find(joint->Name.c_str());
            if (k != walked.keys.end() && k->second > 0) {
                EXPECT_FALSE(joint->PositionKeys.empty() && joint->RotationKeys.empty() && joint->ScaleKeys.empty());
            }
        }
        // In the character models one of the seven nodes carries no weights.
        if (c.joints == 7) {
            EXPECT_EQ(weighted, 6u);
        }
        if (std::string(c.path).find("cart") != std::string::npos) {
            EXPECT_GT(walked.keys.size(), 0u);
            EXPECT_GT(walked.weights.size(), 0u);
        }

        if (assimpProbeBuilt()) {
            // Empty bytes make the helper probe the installed file at this path instead of writing
            // a copy.
            const AssimpCounts assimp = assimpCounts({}, path);
            ASSERT_TRUE(assimp.loaded);
            EXPECT_EQ(assimp.triangles, triangles);
        }
        EXPECT_TRUE(ulx::test::runLoaderRobustness(
                        [] { return static_cast<IMeshLoader*>(new CB3DMeshFileLoader(nullptr)); }, bytes, "m.b3d",
                        ulx::test::robustnessPlan(bytes.size()))
                        .problems.empty());
    }
}

} // namespace
} // namespace ulx::scene::test

// The Milkshape MS3D loader: header and version checks, shared corners and
// their hash lookup (against the search from the buffer's start), weights
// from joint ids and the version 4 extras, joints and keys, texture names,
// the section checks, and triangles out of group order.

#include "scene/loaders/CMS3DMeshFileLoader.h"

#include "scene/CSkinnedMesh.h"
#include "scene/SSkinMeshBuffer.h"

#include "LoaderTestSupport.h"
#include "Ms3dFileBuilder.h"
#include "TextureNameDriver.h"
#include "support/MeshInvariants.h"
#include "support/MeshLoaderRobustness.h"
#include "support/RecordingLogger.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace ulx::scene::test {
namespace {

namespace ms = ulx::test::ms3d;
using SJoint = ISkinnedMesh::SJoint;

// Fixture that loads generated files and keeps the resulting meshes. Tests must not release a mesh
// they got from load or loadBytes: TearDown checks each one against the mesh invariants and then
// drops its reference.
class MS3DTest : public ::testing::Test
{
protected:
    // The driver is declared before the loader, so it exists when its address is passed here and
    // is destroyed after the loader.
    MS3DTest() : loader(&driver) {}
    CSkinnedMesh* load(const ms::Model& model, const char* name = "models\\a.ms3d")
    {
        return loadBytes(ms::write(model), name);
    }
    CSkinnedMesh* loadBytes(const std::vector<u8>& bytes, const char* name = "models\\a.ms3d")
    {
        // The qualification is needed because the member of the same name hides the free function.
        IAnimatedMesh* mesh = test::loadBytes(loader, bytes, name);
        // A refused file gives null, which is passed on to the test but not kept for TearDown.
        if (mesh)
            held.push_back(mesh);
        return static_cast<CSkinnedMesh*>(mesh);
    }
    void TearDown() override
    {
        for (IAnimatedMesh* mesh : held) {
            const std::vector<std::string> problems = ulx::test::meshInvariantViolations(mesh, 4);
            // The streamed text is evaluated only when the expectation fails, so front() is not
            // called on an empty list.
            EXPECT_TRUE(problems.empty()) << problems.front();
            mesh->releaseReference();
        }
    }
    // Strengths on each joint of one buffer vertex, before finalize scaled
    // them: finalize scales a vertex's weights to sum 1.
    std::vector<f32> strengths(CSkinnedMesh* mesh, u32 vertex)
    {
        // One sum per joint, in the order of allJoints, with 0 for a joint that does not hold the
        // vertex. Several weights of one joint on the same vertex are added up. Buffers other than
        // 0 are passed over.
        std::vector<f32> out;
        for (SJoint* j : mesh->allJoints()) {
            f32 s = 0;
            for (const ISkinnedMesh::SWeight& w : j->Weights)
                if (w.buffer_id == 0 && w.vertex_id == vertex)
                    s += w.strength;
            out.push_back(s);
        }
        return out;
    }

    ulx::test::RecordingLogger logger;
    ulx::test::TextureNameDriver driver;
    CMS3DMeshFileLoader loader;
    std::vector<IAnimatedMesh*> held;
};

// A unit square cut along the diagonal from vertex 0 to vertex 2, so the two triangles share two
// corners. Tests change this version 3 model into the case they need.
ms::Model twoTriangles()
{
    ms::Model m;
    m.version = 3;
    m.vertices = {{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}, {{0, 1, 0}}};
    ms::Triangle a, b;
    a.vertices = {0, 1, 2};
    b.vertices = {0, 2, 3};
    m.triangles = {a, b};
    ms::Group g;
    g.triangles = {0, 1};
    g.material = 0;
    m.groups = {g};
    m.materials = {ms::Material{}};
    return m;
}

TEST_F(MS3DTest, HeaderAndVersions)
{
    EXPECT_TRUE(loader.isALoadableFileExtension("x.ms3d"));
    EXPECT_FALSE(loader.isALoadableFileExtension("x.ms3"));
    // The nearest versions on either side of the accepted 3 and 4.
    for (s32 version : {2, 5}) {
        ms::Model m = twoTriangles();
        m.version = version;
        logger.lines.clear();
        EXPECT_EQ(load(m), nullptr);
        // Exactly one line: the version failure must not be followed by a second, more general
        // message.
        ASSERT_EQ(logger.lines.size(), 1u);
        EXPECT_EQ(logger.lines[0],
                  "Only Milkshape3D version 3 and 4 (1.3 to 1.8) is supported. Loading failed: models\\a.ms3d");
        EXPECT_EQ(logger.levels[0], ELL_ERROR);
    }
    std::vector<u8> bytes = ms::write(twoTriangles());
    bytes[3] = 'X';
    EXPECT_EQ(loadBytes(bytes), nullptr);
    EXPECT_TRUE(logger.has("Not a valid Milkshape3D Model File. Loading failed: models\\a.ms3d", ELL_ERROR));
}

TEST_F(MS3DTest, SharedCornersShareAVertexUnlessTheirNormalDiffers)
{
    ms::Model m = twoTriangles();
    CSkinnedMesh* mesh = load(m);
    ASSERT_NE(mesh, nullptr);
    SSkinMeshBuffer* b = mesh->meshBuffers()[0];
    // Corners 2, 1, 0: z negated, winding reversed.
    EXPECT_EQ(b->vertexCount(), 4u);
    // The first triangle reads file vertices 2, 1, 0 and makes buffer vertices 0, 1, 2. The second
    // reads 3, 2, 0: vertex 3 is new, the other two are found again as 0 and 2.
    EXPECT_EQ(std::vector<u16>(b->Indices.begin(), b->Indices.end()), (std::vector<u16>{0, 1, 2, 3, 0, 2}));
    EXPECT_EQ(b->vertex(0)->position, core::vector3df(1, 1, 0));

    // This corner is file vertex 0 in the second triangle, the last one read. With another normal
    // it can no longer share buffer vertex 2 and becomes the fifth vertex, number 4.
    m.triangles[1].normals[0] = {0, 1, 0};
    CSkinnedMesh* apart = load(m);
    ASSERT_NE(apart, nullptr);
    EXPECT_EQ(apart->meshBuffers()[0]->vertexCount(), 5u);
    EXPECT_EQ(apart->meshBuffers()[0]->vertex(4)->normal, core::vector3df(0, 1, -0.0f));
}

TEST_F(MS3DTest, WeightsFromJointIdsAndExtras)
{
    ms::Model m = twoTriangles();
    m.version = 4;
    // Joint 0 is the root with joints 1 and 2 below it, linked by the parent's name.
    m.joints = {ms::Joint{"a", "", {}, {}, {}, {}}, ms::Joint{"b", "a", {}, {}, {}, {}}, ms::Joint{"c", "a", {}, {}, {}, {}}};
    m.vertices[0].joint = -1;
    m.vertices[1].joint = 0;
    m.vertices[2].joint = 1;
    m.vertices[3].joint = 0;
    CSkinnedMesh* plain = load(m);
    ASSERT_NE(plain, nullptr);
    // Buffer vertex 0 is file vertex 2, 1 is 1, 2 is 0 (joint -1: no weight).
    EXPECT_EQ(strengths(plain, 0), (std::vector<f32>{0, 1, 0}));
    EXPECT_EQ(strengths(plain, 2), (std::vector<f32>{0, 0, 0}));
    ASSERT_EQ(plain->allJoints()[0]->Children.size(), 2u);

    m.extension = true;
    m.extras.resize(4);
    // File vertex 2 belongs to joint 1. Its extra ids name joint 2 twice, first and last, so the
    // 0.3 and the remaining 0.2 both land on joint 2.
    m.extras[2] = {{2, 0, 2}, {50, 30, 0}};
    // File vertex 1 belongs to joint 0 and its last extra id is joint 2, so these two share the
    // weight when every given weight is zero.
    m.extras[1] = {{1, 1, 2}, {0, 0, 0}};
    CSkinnedMesh* extra = load(m);
    ASSERT_NE(extra, nullptr);
    // 50, 30, 0: J 0.5, e0 0.3, e2 the rest 0.2 (already summing to 1).
    const std::vector<f32> mixed = strengths(extra, 0);
    EXPECT_FLOAT_EQ(mixed[1], 0.5f);
    EXPECT_FLOAT_EQ(mixed[2], 0.3f + 0.2f);
    // All zero: e2 gets 1 and J gets 1, which finalize scales to 0.5 each.
    const std::vector<f32> zero = strengths(extra, 1);
    EXPECT_FLOAT_EQ(zero[0], 0.5f);
    EXPECT_FLOAT_EQ(zero[2], 0.5f);
}

TEST_F(MS3DTest, JointsKeysAndFramesPerSecond)
{
    // A rate below 1 counts as 1, so key times stay as written; with 10 they are multiplied by
    // ten.
    for (f32 fps : {0.0f, 10.0f}) {
        ms::Model m = twoTriangles();
        ms::Joint j{"root", "", {0, 0, 0}, {1, 2, 3}, {{1, {0, 0, 0}}, {2, {0, 0, 0}}}, {{1, {1, 1, 1}}, {2, {0, 0, 0}}}};
        m.joints = {j};
        m.fps = fps;
        m.vertices[0].joint = 0;
        CSkinnedMesh* mesh = load(m);
        ASSERT_NE(mesh, nullptr);
        SJoint* root = mesh->allJoints()[0];
        // The joint's position (1, 2, 3) has its z negated, as the vertices have.
        EXPECT_EQ(root->LocalMatrix.translation(), core::vector3df(1, 2, -3));
        const f32 scale = fps < 1 ? 1 : fps;
        // Finalize padded frame 0 in front.
        ASSERT_EQ(root->PositionKeys.size(), 3u);
        // Key times become frame numbers through the rate: time 1 is frame 1 at rate 0 and frame
        // 10 at rate 10.
        EXPECT_EQ(root->PositionKeys[1].frame, 1 * scale);
        // Position keys are relative to the joint: (1, 2, 3) plus (1, 1, 1) is (2, 3, 4), and then
        // z is negated.
        EXPECT_EQ(root->PositionKeys[1].position, core::vector3df(2, 3, -4));
        EXPECT_EQ(root->PositionKeys[2].frame, 2 * scale);
        EXPECT_EQ(root->RotationKeys[1].rotation, core::quaternion(0, 0, 0, 1));
    }
}

TEST_F(MS3DTest, TextureNamesAreRelativeToTheModel)
{
    ms::Model m = twoTriangles();
    // The blanks in front and the line end behind must be trimmed. The folders in the name are
    // dropped, and the bare file name is looked for beside the model.
    m.materials[0].texture = "  ..\\textures\\wall.bmp\r\n";
    m.materials[0].alphaMap = "mask.png";
    m.materials[0].diffuse = {1, 0, 0, 1};
    CSkinnedMesh* mesh = load(m);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(driver.asked, (std::vector<std::string>{"models\\wall.bmp", "models\\mask.png"}));
    const video::SMaterial& mat = mesh->meshBuffers()[0]->Material;
    ASSERT_NE(mat.Layers[0].Texture, nullptr);
    // The alpha map goes to layer 2, the main texture to layer 0.
    ASSERT_NE(mat.Layers[2].Texture, nullptr);
    EXPECT_EQ(mat.Diffuse.color, 0xFFFF0000u);
    // The material's diffuse colour is also written into the vertices that use it.
    EXPECT_EQ(mesh->meshBuffers()[0]->vertex(0)->color.color, 0xFFFF0000u);
}

TEST_F(MS3DTest, Version3IgnoresTrailingDataAndBrokenSectionsFail)
{
    std::vector<u8> bytes = ms::write(twoTriangles());
    bytes.insert(bytes.end(), {1, 2, 3, 4, 5});
    ASSERT_NE(loadBytes(bytes), nullptr);

    const std::vector<u8> whole = ms::write(twoTriangles());
    // 15 bytes end halfway through the two-byte vertex count behind the 14-byte header, 20 inside
    // the first vertex and 100 inside the first triangle. The last cut lacks a single byte.
    for (size_t cut : {size_t(15), size_t(20), size_t(100), whole.size() - 1}) {
        logger.lines.clear();
        EXPECT_EQ(loadBytes(std::vector<u8>(whole.begin(), whole.begin() + cut)), nullptr) << cut;
        EXPECT_TRUE(logger.has("Loading failed. Corrupted data found.: models\\a.ms3d", ELL_ERROR)) << cut;
    }
    ms::Model v4 = twoTriangles();
    v4.version = 4;
    v4.joints = {ms::Joint{"a", "", {}, {}, {}, {}}};
    v4.extension = true;
    std::vector<u8> joints = ms::write(v4);
    joints.resize(joints.size() - 6);
    logger.lines.clear();
    EXPECT_EQ(loadBytes(joints), nullptr);
    // This message has no full stop after "found", unlike the one above, which tells the two
    // checks apart.
    EXPECT_TRUE(logger.has("Loading failed. Corrupted data found: models\\a.ms3d", ELL_ERROR));

    ms::Model bad = twoTriangles();
    // Index 9 with four vertices.
    bad.triangles[1].vertices[2] = 9;
    EXPECT_EQ(load(bad), nullptr);
}

TEST_F(MS3DTest, TrianglesOutOfGroupOrderDrawWithEveryIndexInRange)
{
    // Two groups of two materials, their triangles interleaved, the group
    // lists not adding up, one triangle of a group that does not exist and
    // one of a group whose material has no buffer.
    ms::Model m = twoTriangles();
    m.vertices.push_back({{5, 5, 5}});
    m.materials = {ms::Material{}, ms::Material{}};
    m.materials[1].diffuse = {0, 0, 1, 1};
    ms::Group second;
    second.material = 1;
    // Lists triangle 1 alone, although triangles 1 and 2 both name this group. The triangle's own
    // group number decides its buffer.
    second.triangles = {1};
    ms::Group third;
    // Material 7 of two, so no buffer belongs to this group.
    third.material = 7;
    m.groups = {m.groups[0], second, third};
    m.groups[0].triangles = {0};
    ms::Triangle c;
    c.vertices = {2, 3, 4};
    c.group = 1;
    ms::Triangle d = c;
    // Group 9 of three.
    d.group = 9;
    ms::Triangle e = c;
    e.group = 2;
    m.triangles[1].group = 1;
    // The order is group 0, 1, 1, none, 0, 2, so buffer 0 is left and entered again. Indices must
    // count from the buffer's own vertices and not from a running total.
    m.triangles = {m.triangles[0], m.triangles[1], c, d, m.triangles[0], e};
    CSkinnedMesh* mesh = load(m);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->meshBufferCount(), 2u);
    // Buffer 0: triangles 0, 3 (no group), 4 and 5 (no buffer); buffer 1:
    // triangles 1 and 2.
    EXPECT_EQ(mesh->meshBuffers()[0]->indexCount(), 12u);
    // With the 12 indices of buffer 0 this makes 18, the corners of all six triangles; none is
    // dropped.
    EXPECT_EQ(mesh->meshBuffers()[1]->indexCount(), 6u);
    EXPECT_EQ(mesh->meshBuffers()[1]->vertex(0)->color.color, 0xFF0000FFu);
}

TEST_F(MS3DTest, HashLookupGivesTheBuffersOfTheSearch)
{
    // A fixed seed, so every run compares the same models.
    std::mt19937 random(7);
    std::vector<ms::Model> models = {ms::grid(20, 15, 4, 2), twoTriangles()};
    // Noisy corners: positions a tolerance apart, either side of a cell
    // border, repeated normals and coordinates.
    ms::Model noisy = ms::grid(12, 12, 0, 0);
    // Steps of 0, 4e-7 or 8e-7 put some corners close enough to count as equal and others just too
    // far apart.
    for (ms::Vertex& v : noisy.vertices)
        for (f32& c : v.position)
            c = c / 1024.0f + f32(random() % 3) * 4e-7f;
    for (ms::Triangle& t : noisy.triangles)
        if (random() % 3 == 0)
            t.normals[random() % 3] = {0, 0, 1.0f + 5e-7f};
    models.push_back(noisy);
    for (const ms::Model& model : models) {
        const std::vector<u8> bytes = ms::write(model);
        CMS3DMeshFileLoader linear(nullptr);
        // Turns on the plain search from the buffer's start, whose result is the reference for the
        // hash lookup.
        linear.setLinearVertexSearch(true);
        CMS3DMeshFileLoader hashed(nullptr);
        // Loaded through the free function, so the fixture does not hold these meshes and the test
        // releases them itself.
        IAnimatedMesh* a = test::loadBytes(linear, bytes, "a.ms3d");
        IAnimatedMesh* b = test::loadBytes(hashed, bytes, "a.ms3d");
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        // Counts are compared first with ASSERT, because the byte comparisons below use the first
        // mesh's counts to read both.
        ASSERT_EQ(a->meshBufferCount(), b->meshBufferCount());
        for (u32 i = 0; i < a->meshBufferCount(); ++i) {
            const IMeshBuffer* x = a->meshBuffer(i);
            const IMeshBuffer* y = b->meshBuffer(i);
            ASSERT_EQ(x->vertexCount(), y->vertexCount());
            ASSERT_EQ(x->indexCount(), y->indexCount());
            // Compared byte for byte: both searches must pick the same earlier vertex, not merely
            // one within tolerance.
            EXPECT_EQ(std::memcmp(x->vertices(), y->vertices(), x->vertexCount() * sizeof(video::S3DVertex)), 0);
            EXPECT_EQ(std::memcmp(x->indices(), y->indices(), x->indexCount() * 2), 0);
        }
        a->releaseReference();
        b->releaseReference();
    }
}

TEST_F(MS3DTest, RobustnessRunnerOnGeneratedFiles)
{
    for (const ms::Model& model : {ms::grid(4, 4, 3, 2), twoTriangles()}) {
        const std::vector<u8> bytes = ms::write(model);
        const ulx::test::RobustnessResult result = ulx::test::runLoaderRobustness(
            [] { return static_cast<IMeshLoader*>(new CMS3DMeshFileLoader(nullptr)); }, bytes, "robust.ms3d",
            ulx::test::robustnessPlan(bytes.size()));
        // The unchanged file must load, or the damaged variants would start from a file that is
        // refused anyway.
        EXPECT_TRUE(result.fixtureLoaded);
        EXPECT_TRUE(result.problems.empty()) << result.problems.front();
    }
}

} // namespace
} // namespace ulx::scene::test

// Cross-checks against assimp: the generated MD2 and MD3 files load there
// with the same triangle counts and, at frame 0, the same positions (and, for
// MD2, the same table normals) once the axis convention is pinned: assimp
// keeps the files' axes, the engine swaps the second and third. assimp runs
// in a probe program of its own (AssimpProbe.h); without it these tests skip.

#include "scene/loaders/CMD2MeshFileLoader.h"
#include "scene/loaders/CMD3MeshFileLoader.h"

#include "AssimpProbe.h"
#include "LoaderTestSupport.h"
#include "Md2FileBuilder.h"
#include "Md3FileBuilder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ulx::scene::test {
namespace {

// assimp's (x, y, z) is the engine's (x, z, y).
core::vector3df engineAxes(f32 x, f32 y, f32 z)
{
    return core::vector3df(x, z, y);
}

TEST(AssimpCrossCheck, MD2TrianglesPositionsAndTableNormalsAgree)
{
    if (!probeBuilt())
        GTEST_SKIP() << "assimp was not found when the build was configured: no probe to compare with";
    // 162 vertices whose frame-0 normal indices run through the whole table.
    const ulx::test::md2::Model model = ulx::test::md2::grid(80, 3);
    const std::vector<u8> bytes = ulx::test::md2::write(model);
    const ProbeResult assimp = probe(bytes, "crosscheck.md2");
    ASSERT_TRUE(assimp.loaded);

    CMD2MeshFileLoader loader;
    IAnimatedMesh* mesh = loadBytes(loader, bytes, "crosscheck.md2");
    ASSERT_NE(mesh, nullptr);
    const IMeshBuffer* b = mesh->meshForFrame(0)->meshBuffer(0);
    EXPECT_EQ(assimp.meshes, 1u);
    EXPECT_EQ(assimp.triangles, b->indexCount() / 3);
    ASSERT_EQ(assimp.parts.size(), 1u);
    const ProbeMesh& part = assimp.parts[0];
    ASSERT_EQ(part.vertices.size(), b->vertexCount());
    // Vertex by vertex: three per triangle in file order on both sides.
    for (u32 i = 0; i < b->vertexCount(); ++i) {
        const auto& v = part.vertices[i];
        EXPECT_TRUE(near(b->position(i), engineAxes(v[0], v[1], v[2]), 2e-6f)) << "vertex " << i;
        EXPECT_TRUE(near(b->normal(i), engineAxes(v[3], v[4], v[5]), 2e-6f)) << "normal " << i;
    }
    mesh->releaseReference();
}

TEST(AssimpCrossCheck, MD3SurfacesTrianglesAndPositionsAgree)
{
    if (!probeBuilt())
        GTEST_SKIP() << "assimp was not found when the build was configured: no probe to compare with";
    // Not named like the parts of a character, for which assimp joins files.
    const ulx::test::md3::Model model = ulx::test::md3::strip(3, 4, 3, 2);
    const std::vector<u8> bytes = ulx::test::md3::write(model);
    const ProbeResult assimp = probe(bytes, "crosscheck_model.md3");
    ASSERT_TRUE(assimp.loaded);

    CMD3MeshFileLoader loader;
    IAnimatedMesh* mesh = loadBytes(loader, bytes, "crosscheck_model.md3");
    ASSERT_NE(mesh, nullptr);
    IMesh* frame = mesh->meshForFrame(0);
    ASSERT_EQ(assimp.meshes, frame->meshBufferCount());
    u32 triangles = 0;
    for (u32 s = 0; s < frame->meshBufferCount(); ++s)
        triangles += frame->meshBuffer(s)->indexCount() / 3;
    EXPECT_EQ(assimp.triangles, triangles);

    // assimp orders the surfaces its own way and unshares the vertices,
    // three per triangle corner: find each surface by its first corner.
    std::vector<bool> used(assimp.parts.size(), false);
    for (u32 s = 0; s < frame->meshBufferCount(); ++s) {
        SCOPED_TRACE("surface " + std::to_string(s));
        const IMeshBuffer* b = frame->meshBuffer(s);
        const core::vector3df first = b->position(b->indices()[0]);
        size_t match = assimp.parts.size();
        for (size_t p = 0; p < assimp.parts.size(); ++p) {
            const auto& v = assimp.parts[p].vertices;
            if (!used[p] && !v.empty() && near(first, engineAxes(v[0][0], v[0][1], v[0][2]), 2e-6f))
                match = p;
        }
        ASSERT_LT(match, assimp.parts.size());
        used[match] = true;
        const ProbeMesh& part = assimp.parts[match];
        ASSERT_EQ(part.vertices.size(), b->indexCount());
        EXPECT_EQ(part.faces.size(), b->indexCount() / 3);
        for (u32 k = 0; k < b->indexCount(); ++k) {
            const auto& v = part.vertices[k];
            EXPECT_TRUE(near(b->position(b->indices()[k]), engineAxes(v[0], v[1], v[2]), 2e-6f)) << "corner " << k;
        }
    }
    mesh->releaseReference();
}

} // namespace
} // namespace ulx::scene::test

// Cross-checks of the X loader against assimp: generated static and skinned
// files, text and binary, load there with the same triangle count (assimp
// cutting the faces into triangles), and
// every joint of ours is a node of assimp's scene.

#include "scene/loaders/CXMeshFileLoader.h"

#include "scene/CSkinnedMesh.h"

#include "AssimpProbeRun.h"
#include "LoaderTestSupport.h"
#include "XFileBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ulx::scene::test {
namespace {

namespace xf = ulx::test::xfile;

TEST(XAssimpCrossCheck, TrianglesAndJointNamesAgree)
{
    if (!assimpProbeBuilt())
        GTEST_SKIP() << "assimp was not found when the build was configured: no probe to compare with";
    xf::File flat;
    flat.meshes = {xf::cube(), xf::grid(4, 3)};
    flat.meshes[0].materialList = true;
    flat.meshes[0].materialCount = 2;
    // One entry for each of the cube's six faces, switching between the two materials.
    flat.meshes[0].faceMaterials = {0, 1, 0, 1, 0, 1};
    flat.meshes[0].materials = {xf::Material{}, xf::Material{}};
    const xf::File skinned = xf::skinnedGrid(6, 5, 4, 3);
    // The list in the loop below needs pairs of one type. The address of skinned is already a
    // pointer to const, while that of flat is not, so it is converted here.
    const xf::File* constFlat = &flat;
    for (const auto& [label, file] : {std::pair{"static", constFlat}, std::pair{"skinned", &skinned}}) {
        for (xf::Form form : {xf::Form::Text, xf::Form::Binary32, xf::Form::Binary64}) {
            SCOPED_TRACE(std::string(label) + " " + xf::formName(form));
            const std::vector<u8> bytes = xf::write(*file, form);
            const AssimpCounts assimp =
                assimpCounts(bytes, std::string("crosscheck_") + label + "_" + xf::formName(form) + ".x", "--triangulate");
            ASSERT_TRUE(assimp.loaded);

            CXMeshFileLoader loader(nullptr, nullptr);
            IAnimatedMesh* loaded = loadBytes(loader, bytes, "crosscheck.x");
            ASSERT_NE(loaded, nullptr);
            // The cast is not checked, so it relies on the loader making a CSkinnedMesh for the
            // static file too.
            auto* mesh = static_cast<CSkinnedMesh*>(loaded);
            // Counted over all buffers, since one file can end up in several, and compared with
            // assimp's total.
            u32 triangles = 0;
            for (u32 b = 0; b < mesh->meshBufferCount(); ++b)
                triangles += mesh->meshBuffer(b)->indexCount() / 3;
            EXPECT_EQ(assimp.triangles, triangles);
            // Goes one way only: assimp may have further nodes that are no joints of ours.
            for (u32 j = 0; j < mesh->jointCount(); ++j)
                EXPECT_NE(std::find(assimp.nodeNames.begin(), assimp.nodeNames.end(), mesh->jointName(j)),
                          assimp.nodeNames.end())
                    << mesh->jointName(j);
            // The loop above would also pass on a mesh without joints, so the skinned file is held
            // to a fixed number.
            if (file == &skinned) {
                EXPECT_EQ(mesh->jointCount(), 5u);
            }
            loaded->releaseReference();
        }
    }
}

} // namespace
} // namespace ulx::scene::test

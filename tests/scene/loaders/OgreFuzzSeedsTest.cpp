// The fuzz seeds of the Ogre mesh, material script and skeleton targets are
// generated files: every seed must load through its target's world (the
// other two files fixed) and hold the mesh invariants, so a fuzz run starts
// deep inside the loader. With ULX_UPDATE_FUZZ_SEEDS=1 the seeds are written
// anew from the generator first.

#include "tests/fuzz/ogre_fuzz.h"

#include "OgreFileBuilder.h"
#include "support/MeshInvariants.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace ulx::scene::test {
namespace {

namespace og = ulx::test::ogre;
using Seeds = std::vector<std::pair<std::string, std::vector<u8>>>;

// Each pass of the loop builds two meshes and serialises them in one byte order, which gives four
// seeds: own_data_v130.mesh, shared_data_skinned_v140.mesh and a "_swapped" twin of each.
Seeds meshSeeds()
{
    Seeds seeds;
    for (bool swapped : {false, true}) {
        const std::string order = swapped ? "_swapped" : "";
        og::Mesh plain;
        plain.swapped = swapped;
        plain.version = "[MeshSerializer_v1.30]";
        og::SubMesh quad;
        quad.geometry = og::interleaved(4);
        // Four vertices give the two triangles (0, 1, 2) and (1, 2, 3), so six indices, all below
        // the vertex count.
        quad.indices = og::strip(4);
        plain.subMeshes = {quad};
        seeds.emplace_back("own_data_v130" + order + ".mesh", og::write(plain));

        og::Mesh shared;
        shared.swapped = swapped;
        shared.version = "[MeshSerializer_v1.40]";
        shared.shared = og::interleaved(5, true, 2);
        og::SubMesh a;
        a.shared = true;
        a.indices = og::strip(5);
        a.indices32 = true;
        a.assignments = {{0, 0, 1}, {4, 1, 1}};
        // The copy keeps the quad's own geometry and 16-bit indices, so this one file mixes a
        // submesh on the shared vertices with 32-bit indices and a submesh on its own data.
        og::SubMesh b = quad;
        b.material = "Other";
        b.operation = 5;
        // Vertex 1 is tied to two bones whose weights add up to 1, while the first submesh gives
        // its listed vertices one bone each.
        b.assignments = {{1, 1, 0.5f}, {1, 0, 0.5f}};
        shared.subMeshes = {a, b};
        shared.skeletonLink = "fuzz.skeleton";
        // Repeats the first submesh's (0, 0, 1) at mesh level, so the same assignment is written
        // in both a 0x4100 and a 0x7000 chunk.
        shared.meshAssignments = {{0, 0, 1}};
        seeds.emplace_back("shared_data_skinned_v140" + order + ".mesh", og::write(shared));
    }
    return seeds;
}

Seeds scriptSeeds()
{
    // Takes in named and unnamed techniques and passes, a quoted and a bare texture name, and a
    // last brace with no newline after it.
    const std::string full =
        "// passes of every kind\nvertex_program skin glsl\n{\n source skin.glsl\n default_params\n {\n"
        "  param_named a float 1\n }\n}\nmaterial Body\n{\n receive_shadows on\n technique first\n {\n"
        "  pass one\n  {\n   ambient 0.5 0.5 0.5 0.5\n   diffuse vertexcolour\n   specular 1 1 1 1 20\n"
        "   emissive 0 0 1\n   scene_blend src_alpha one_minus_src_alpha\n   depth_func less\n   lighting off\n"
        "   texture_unit\n   {\n    texture \"t.bmp\" 2d 1\n    filtering linear linear point\n"
        "    max_anisotropy 16\n    colour_op alpha_blend\n   }\n   texture_unit\n   {\n    texture t.bmp\n"
        "    filtering anisotropic\n   }\n  }\n }\n}\nmaterial Other\n{\n technique\n {\n  pass\n  {\n"
        "   polygon_mode wireframe\n   alpha_rejection greater 128\n  }\n }\n}";
    return {
        {"fixed.material", ogre_fuzz::bytesOf(ogre_fuzz::fixedScript())},
        {"every_keyword.material", ogre_fuzz::bytesOf(full)},
    };
}

Seeds skeletonSeeds()
{
    og::Skeleton two = og::twoBones();
    // A single key at 0.5 s in a 2 s animation, on bone 0 only. Its quaternion (0.5, 0, 0, 0.5)
    // has a length of about 0.71, so it is not normalised.
    two.animations.push_back(og::Animation{"second", 2, {og::Track{0, {og::Key{0.5f, {0.5f, 0, 0, 0.5f}, {1, 1, 1},
                                                                             og::Vector{2, 2, 2}}}}}});
    return {
        {"two_bones.skeleton", og::write(og::twoBones())},
        {"two_animations.skeleton", og::write(two)},
    };
}

// Works from the files on disk, not from the bytes in `seeds`: those are used for rewriting and
// for the final count.
void checkSeeds(const char* target, const Seeds& seeds, const std::function<IAnimatedMesh*(const std::vector<u8>&)>& load)
{
    const std::filesystem::path folder = std::filesystem::path(ULX_SOURCE_DIR) / "tests/fuzz/corpus" / target;
    // Only the first character counts: "1" and "10" both rewrite, while unset, empty or "0" leaves
    // the folder alone.
    if (const char* update = std::getenv("ULX_UPDATE_FUZZ_SEEDS"); update && *update == '1') {
        std::filesystem::create_directories(folder);
        // Files of the same name are overwritten; others in the folder stay and are checked below
        // too.
        for (const auto& [name, bytes] : seeds)
            std::ofstream(folder / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    u32 count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        IAnimatedMesh* mesh = load(bytes);
        // A fatal assertion returns from this function, so the first file that fails to load ends
        // the run over the folder.
        ASSERT_NE(mesh, nullptr);
        EXPECT_GT(mesh->meshForFrame(0)->meshBufferCount(), 0u);
        const std::vector<std::string> problems = ulx::test::meshInvariantViolations(mesh, 4);
        // The streamed part is evaluated only on failure, so front() is never called on an empty
        // list.
        EXPECT_TRUE(problems.empty()) << problems.front();
        mesh->releaseReference();
        ++count;
    }
    // Extra files are allowed, but fewer files than generated seeds fail; names are not compared.
    EXPECT_GE(count, seeds.size());
}

TEST(FuzzSeeds, OgreMeshSeedsLoadSoundly)
{
    checkSeeds("mesh_ogre", meshSeeds(), [](const std::vector<u8>& bytes) {
        return ogre_fuzz::load(bytes, ogre_fuzz::bytesOf(ogre_fuzz::fixedScript()), ogre_fuzz::fixedSkeleton());
    });
}

TEST(FuzzSeeds, OgreMaterialSeedsLoadSoundly)
{
    checkSeeds("mesh_ogre_material", scriptSeeds(), [](const std::vector<u8>& bytes) {
        return ogre_fuzz::load(ogre_fuzz::fixedMesh(), bytes, ogre_fuzz::fixedSkeleton());
    });
}

TEST(FuzzSeeds, OgreSkeletonSeedsLoadSoundly)
{
    checkSeeds("mesh_ogre_skeleton", skeletonSeeds(), [](const std::vector<u8>& bytes) {
        IAnimatedMesh* mesh = ogre_fuzz::load(ogre_fuzz::fixedMesh(), ogre_fuzz::bytesOf(ogre_fuzz::fixedScript()), bytes);
        // Null maps to -1, so a failed load is reported here without a dereference and again by
        // the null check in checkSeeds. A fatal assertion would not compile in a lambda that
        // returns a pointer.
        EXPECT_EQ(mesh ? mesh->meshType() : -1, EAMT_SKINNED);
        return mesh;
    });
}

} // namespace
} // namespace ulx::scene::test

// The fuzz seeds of the X target are generated files in the text form and
// both binary forms: every seed must load and hold the mesh invariants, so
// a fuzz run starts deep inside the loader. With ULX_UPDATE_FUZZ_SEEDS=1 the
// seeds are written anew from the generator first.

#include "scene/loaders/CXMeshFileLoader.h"

#include "LoaderTestSupport.h"
#include "XFileBuilder.h"
#include "support/MeshInvariants.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace ulx::scene::test {
namespace {

namespace xf = ulx::test::xfile;

std::vector<std::pair<std::string, std::vector<u8>>> xSeeds()
{
    // Two columns, three rows, two bones and two keys. The additions below bring in object kinds
    // that skinnedGrid() does not make.
    xf::File skinned = xf::skinnedGrid(2, 3, 2, 2);
    xf::Material wood;
    wood.name = "Wood";
    wood.texture = "textures\\wood.png";
    skinned.templateMaterials = {wood};
    xf::Mesh box = xf::cube();
    box.materialList = true;
    box.materialCount = 2;
    // Two numbers for six faces: the loader repeats the last one, so faces 1 to 5 use material 1,
    // the unnamed one behind the reference to Wood.
    box.faceMaterials = {0, 1};
    box.references = {"Wood"};
    box.materials = {xf::Material{}};
    box.colours = {{0, {1, 0, 0, 1}}};
    skinned.meshes = {box};
    // A matrix key on the first bone, since skinnedGrid() writes only rotation and position keys.
    skinned.animationSets[0][0].keys.push_back({4, {{5, std::vector<f32>(16, 0.5f)}}});

    xf::File decl;
    decl.meshes = {xf::quad()};
    decl.meshes[0].declData = true;
    decl.meshes[0].normals = {{0, 0, 1}, {0, 0, 1}, {0, -1, 0}, {0, 0, 1}};
    decl.meshes[0].uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

    std::vector<std::pair<std::string, std::vector<u8>>> seeds;
    // Two models in three forms make six seeds, with names such as skinned_text.x.
    for (xf::Form form : {xf::Form::Text, xf::Form::Binary32, xf::Form::Binary64}) {
        const std::string suffix = std::string("_") + xf::formName(form) + ".x";
        seeds.push_back({"skinned" + suffix, xf::write(skinned, form)});
        seeds.push_back({"decl_data" + suffix, xf::write(decl, form)});
    }
    return seeds;
}

TEST(FuzzSeeds, XSeedsLoadSoundly)
{
    const auto seeds = xSeeds();
    const std::filesystem::path folder = std::filesystem::path(ULX_SOURCE_DIR) / "tests/fuzz/corpus/mesh_x";
    // Only the first character is compared. Files of the same name are replaced, and others in the
    // folder stay.
    if (const char* update = std::getenv("ULX_UPDATE_FUZZ_SEEDS"); update && *update == '1') {
        std::filesystem::create_directories(folder);
        for (const auto& [name, bytes] : seeds)
            std::ofstream(folder / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    u32 count = 0;
    // Reads the folder and not `seeds`, so extra files placed there are tested too. A missing
    // folder throws and fails the test.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Both pointers are null, so these seeds must load without a scene manager or a file
        // system.
        CXMeshFileLoader loader(nullptr, nullptr);
        IAnimatedMesh* mesh = loadBytes(loader, bytes, entry.path().filename().c_str());
        ASSERT_NE(mesh, nullptr);
        EXPECT_GT(mesh->meshBufferCount(), 0u);
        const std::vector<std::string> problems = ulx::test::meshInvariantViolations(mesh);
        EXPECT_TRUE(problems.empty()) << problems.front();
        // The caller holds the reference that loading returned.
        mesh->releaseReference();
        ++count;
    }
    // Extra files may raise the count, but fewer than the six generated ones means that seeds are
    // missing on disk.
    EXPECT_GE(count, seeds.size());
}

} // namespace
} // namespace ulx::scene::test

// The fuzz seeds of the B3D and MS3D targets are generated files: every
// seed must load and hold the mesh invariants. With
// ULX_UPDATE_FUZZ_SEEDS=1 the seeds are written anew first.

#include "scene/loaders/CB3DMeshFileLoader.h"
#include "scene/loaders/CMS3DMeshFileLoader.h"

#include "B3dFileBuilder.h"
#include "LoaderTestSupport.h"
#include "Ms3dFileBuilder.h"
#include "support/MeshInvariants.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace ulx::scene::test {
namespace {

using Seeds = std::vector<std::pair<std::string, std::vector<u8>>>;

std::vector<u8> fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Checks every file in the folder, not just the generated ones, so a seed added by hand must load
// as well. The bytes are not compared with the generator.
void checkSeeds(const char* target, const Seeds& seeds, const std::function<IMeshLoader*()>& makeLoader)
{
    const std::filesystem::path folder = std::filesystem::path(ULX_SOURCE_DIR) / "tests/fuzz/corpus" / target;
    // Only the first character is looked at, so any value that begins with 1 rewrites the seeds.
    if (const char* update = std::getenv("ULX_UPDATE_FUZZ_SEEDS"); update && *update == '1') {
        std::filesystem::create_directories(folder);
        for (const auto& [name, bytes] : seeds)
            std::ofstream(folder / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    u32 count = 0;
    // This form of the iterator throws when the folder does not exist, which fails the test.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().string());
        IMeshLoader* loader = makeLoader();
        // The name points into a temporary path and is valid only until this call returns.
        IAnimatedMesh* mesh = loadBytes(*loader, fileBytes(entry.path()), entry.path().filename().c_str());
        // The loader goes before the mesh is examined, so the mesh must not depend on it.
        loader->releaseReference();
        ASSERT_NE(mesh, nullptr);
        const std::vector<std::string> problems = ulx::test::meshInvariantViolations(mesh);
        // The message is built only on failure, so front() is never called on an empty list.
        EXPECT_TRUE(problems.empty()) << problems.front();
        mesh->releaseReference();
        ++count;
    }
    // More files than generated seeds are fine; fewer mean that some were not stored.
    EXPECT_GE(count, seeds.size());
}

TEST(FuzzSeeds, B3DSeedsLoadSoundly)
{
    const Seeds seeds = {{"skinned_grid.b3d", ulx::test::b3d::skinnedGrid(3, 3, 2, 3)}};
    checkSeeds("mesh_b3d", seeds, [] { return static_cast<IMeshLoader*>(new CB3DMeshFileLoader(nullptr)); });
}

TEST(FuzzSeeds, MS3DSeedsLoadSoundly)
{
    ulx::test::ms3d::Model v3 = ulx::test::ms3d::grid(3, 2, 0, 0);
    v3.version = 3;
    ulx::test::ms3d::Model sub1 = ulx::test::ms3d::grid(2, 2, 2, 2);
    sub1.extrasSubVersion = 1;
    // One extras record for each vertex; this line must follow the creation of the grid, whose
    // vertex count it uses.
    sub1.extras.assign(sub1.vertices.size(), {{1, 0, 1}, {40, 30, 20}});
    const Seeds seeds = {
        {"grid_v4.ms3d", ulx::test::ms3d::write(ulx::test::ms3d::grid(3, 3, 3, 2))},
        {"grid_v3.ms3d", ulx::test::ms3d::write(v3)},
        {"extras_sub1.ms3d", ulx::test::ms3d::write(sub1)},
    };
    checkSeeds("mesh_ms3d", seeds, [] { return static_cast<IMeshLoader*>(new CMS3DMeshFileLoader(nullptr)); });
}

} // namespace
} // namespace ulx::scene::test

// The fuzz seeds of the MD2 and MD3 targets are generated files: every seed
// must load and hold the mesh invariants, so a fuzz run starts deep inside
// the loaders. With ULX_UPDATE_FUZZ_SEEDS=1 the seeds are written anew from
// the generators first.

#include "scene/loaders/CMD2MeshFileLoader.h"
#include "scene/loaders/CMD3MeshFileLoader.h"

#include "LoaderTestSupport.h"
#include "Md2FileBuilder.h"
#include "Md3FileBuilder.h"
#include "support/MeshInvariants.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace ulx::scene::test {
namespace {

namespace md2 = ulx::test::md2;
namespace md3 = ulx::test::md3;

std::string actionFrames(u32 f)
{
    static const char* names[] = {"stand1", "stand2", "run1", "run2", "run3", "pain1"};
    return names[f % 6];
}

std::vector<std::pair<std::string, std::vector<u8>>> md2Seeds()
{
    md2::Model odd = md2::grid(2, 2);
    odd.Frames[1].Vertices[0].Normal = 255;
    return {
        {"one_key_frame.md2", md2::write(md2::grid(1, 1))},
        {"named_frames.md2", md2::write(md2::grid(3, 6, &actionFrames))},
        {"normal_past_table.md2", md2::write(odd)},
    };
}

std::vector<std::pair<std::string, std::vector<u8>>> md3Seeds()
{
    md3::Model halfTurn = md3::strip(1, 1, 2, 1);
    const f32 axis[9] = {1, 0, 0, 0, -1, 0, 0, 0, -1};
    std::copy(axis, axis + 9, halfTurn.TagFrames[1][0].Axis);
    md3::Model chainEnd = md3::strip(2, 1, 1, 0);
    chainEnd.Surfaces[0].EndOffset = 0;
    return {
        {"one_surface.md3", md3::write(md3::strip(1, 1, 1, 0))},
        {"surfaces_and_tags.md3", md3::write(md3::strip(2, 2, 3, 2))},
        {"half_turn_tag.md3", md3::write(halfTurn)},
        {"chain_ends_early.md3", md3::write(chainEnd)},
    };
}

void checkSeeds(const char* target, const std::vector<std::pair<std::string, std::vector<u8>>>& seeds,
                const std::function<IMeshLoader*()>& makeLoader)
{
    const std::filesystem::path folder = std::filesystem::path(ULX_SOURCE_DIR) / "tests/fuzz/corpus" / target;
    if (const char* update = std::getenv("ULX_UPDATE_FUZZ_SEEDS"); update && *update == '1') {
        std::filesystem::create_directories(folder);
        for (const auto& [name, bytes] : seeds)
            std::ofstream(folder / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    u32 count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        IMeshLoader* loader = makeLoader();
        IAnimatedMesh* mesh = loadBytes(*loader, bytes, entry.path().filename().c_str());
        loader->releaseReference();
        ASSERT_NE(mesh, nullptr);
        const std::vector<std::string> problems = ulx::test::meshInvariantViolations(mesh);
        EXPECT_TRUE(problems.empty()) << problems.front();
        mesh->releaseReference();
        ++count;
    }
    EXPECT_GE(count, seeds.size());
}

TEST(FuzzSeeds, MD2SeedsLoadSoundly)
{
    checkSeeds("mesh_md2", md2Seeds(), [] { return static_cast<IMeshLoader*>(new CMD2MeshFileLoader()); });
}

TEST(FuzzSeeds, MD3SeedsLoadSoundly)
{
    checkSeeds("mesh_md3", md3Seeds(), [] { return static_cast<IMeshLoader*>(new CMD3MeshFileLoader()); });
}

} // namespace
} // namespace ulx::scene::test

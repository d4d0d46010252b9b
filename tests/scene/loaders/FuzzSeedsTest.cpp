// The fuzz seeds of the MD2, MD3 and engine mesh XML targets are generated files: every seed
// must load and hold the mesh invariants, so a fuzz run starts deep inside
// the loaders. With ULX_UPDATE_FUZZ_SEEDS=1 the seeds are written anew from
// the generators first.

#include "scene/loaders/CMD2MeshFileLoader.h"
#include "scene/loaders/CMD3MeshFileLoader.h"
#include "scene/loaders/CUlxMeshFileLoader.h"
#include "scene/loaders/CUlxMeshWriter.h"

#include "LoaderTestSupport.h"
#include "Md2FileBuilder.h"
#include "Md3FileBuilder.h"
#include "MeshWriterTestSupport.h"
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

// Written by the engine's own writer (UTF-16, every vertex kind, a
// textured material), and a hand-written 8-bit file with the elements the
// loader passes over.
std::vector<std::pair<std::string, std::vector<u8>>> ulxSeeds(WriterWorld& world)
{
    auto* writer = new CUlxMeshWriter(world.driver, world.files);
    auto* two = generatedBuffer<video::S3DVertex2TCoords>(4, 2, 2);
    two->Material.setLayerTexture(0, world.driver->findOrLoadTexture("wall.bmp"));
    SMesh* kinds = meshOf({generatedBuffer<video::S3DVertex>(3, 1, 1), two,
                           generatedBuffer<video::S3DVertexTangents>(3, 1, 3)});
    SMesh* none = meshOf({});
    std::vector<std::pair<std::string, std::vector<u8>>> seeds = {
        {"three_kinds.xml", written(*writer, kinds)},
        {"no_buffers.xml", written(*writer, none)},
    };
    const std::string text = "<?xml version=\"1.0\"?><mesh><other><x/></other><boundingBox/><buffer><material/>"
                             "<group><vertices type=\"standard\" vertexCount=\"3\">0 0 0 0 1 0 ffffffff 0 0\n"
                             "1 0 0 0 1 0 ff00ff00 1 0\n0 1 0 0 1 0 ff0000ff 0 1</vertices></group>"
                             "<indices indexCount=\"6\">0 1 2 2 1 0</indices></buffer></mesh>";
    seeds.emplace_back("passed_over.xml", std::vector<u8>(text.begin(), text.end()));
    kinds->releaseReference();
    none->releaseReference();
    writer->releaseReference();
    return seeds;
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

namespace ulx::scene::test {
namespace {

TEST(FuzzSeeds, MeshXmlSeedsLoadSoundly)
{
    // The fuzz target's world: its file system holds no textures.
    WriterWorld world;
    auto* empty = new ulx::test::InMemoryFileSystem();
    video::IVideoDriver* driver = video::makeNullDriver(empty, core::size2du(64, 64));
    auto* manager = new CSceneManager(driver, empty, nullptr);
    checkSeeds("mesh_ulx_xml", ulxSeeds(world),
               [&] { return static_cast<IMeshLoader*>(new CUlxMeshFileLoader(manager, empty)); });
    manager->releaseReference();
    driver->releaseReference();
    empty->releaseReference();
}

} // namespace
} // namespace ulx::scene::test

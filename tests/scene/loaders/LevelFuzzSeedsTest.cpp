// The fuzz seeds of the level targets (OCT, LMTS, CSM, MY3D, DMF) are generated files:
// every seed must load and hold the mesh invariants, so a fuzz run starts
// deep inside the loaders, and each survives the robustness runner's cut
// and flipped variants. With ULX_UPDATE_FUZZ_SEEDS=1 the seeds are written
// anew from the generators first.

#include "scene/loaders/CCSMLoader.h"
#include "scene/loaders/CDMFLoader.h"
#include "scene/loaders/CLMTSMeshFileLoader.h"
#include "scene/loaders/CMY3DMeshFileLoader.h"
#include "scene/loaders/COCTLoader.h"

#include "LevelFileBuilders.h"
#include "LevelWorld.h"
#include "support/MeshLoaderRobustness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace ulx::scene::test {
namespace {

namespace oct = ulx::test::oct;
namespace lmts = ulx::test::lmts;
namespace csm = ulx::test::csm;

using Seeds = std::vector<std::pair<std::string, std::vector<u8>>>;

// Like the other generators, it depends on no outside input and yields the same bytes on each
// call, so seeds written anew change only when the generators or builders do.
Seeds octSeeds()
{
    oct::Level pairs;
    pairs.Textures = {{0, "wall.bmp"}, {1, "floor.bmp"}};
    // The ids run against the order of the table, so looking up a light map by id and by position
    // gives different images.
    pairs.Lightmaps = {oct::Lightmap{1}, oct::Lightmap{0}};
    // Byte 7 is the second byte of the third pixel, 7 = 2 * 3 + 1. It makes the two light maps
    // differ.
    pairs.Lightmaps[0].Pixels[7] = 200;
    oct::addQuad(pairs, 0, 0, 0);
    oct::addQuad(pairs, 2, 1, 1);
    // No texture has the id 5 and the table has only two entries, so this quad covers a reference
    // that cannot be resolved.
    oct::addQuad(pairs, 4, 5, -1);
    // Reuses the first three vertices of the first quad with another light map, so the same
    // vertices belong to two texture and light map pairs.
    pairs.Faces.push_back({0, 3, 0, 1});
    pairs.Lights = 2;
    oct::Level lightmapOnly;
    lightmapOnly.Lightmaps = {oct::Lightmap{0}};
    oct::addQuad(lightmapOnly, 0, -1, 0);
    // Light map 4 does not exist in this level, and neither quad names a texture.
    oct::addQuad(lightmapOnly, 2, -1, 4);
    return {{"two_pairs.oct", oct::write(pairs)}, {"lightmap_only.oct", oct::write(lightmapOnly)}};
}

Seeds lmtsSeeds()
{
    lmts::File f;
    f.Textures = {{"base.bmp", 0}, {"light.bmp", 1}};
    lmts::addTriangle(f, 0);
    lmts::addTriangle(f, 1);
    lmts::addTriangle(f, 2);
    // The first two subsets use the same texture pair and the third swaps it. Their ranges
    // overlap: 0 to 0, 1 to 2, and 0 to 2 again.
    f.Subsets = {{0, 1, 0, 1}, {1, 2, 0, 1}, {0, 3, 1, 0}};
    lmts::File reversed = f;
    reversed.Reversed = true;
    lmts::File padded = f;
    // The larger sizes add 8 filler bytes to the header and 4 to each subset and vertex, so a
    // loader has to step by the stored sizes.
    padded.HeaderSize = 32;
    padded.SubsetSize = 16;
    padded.VertexSize = 32;
    return {{"subsets.lmts", lmts::write(f)},
            {"reversed.lmts", lmts::write(reversed)},
            {"padded.lmts", lmts::write(padded)}};
}

Seeds csmSeeds()
{
    Seeds seeds;
    for (s32 version : {4, 5}) {
        csm::File f;
        f.Version = version;
        // Both images have no pixels of their own and are filled by write. The 1 x 3 one is
        // neither square nor a power of two in height.
        f.Lightmaps = {csm::Lightmap{2, 2, {}}, csm::Lightmap{1, 3, {}}};
        csm::Surface quad = csm::triangleSurface("stone.bmp", 2);
        // Turns the triangle into a unit square: the copy of vertex 1 is moved to (1, 1), and
        // triangle (1, 3, 2) keeps the winding of the first.
        quad.Vertices.push_back(quad.Vertices[1]);
        quad.Vertices.back().Position[1] = 1;
        quad.Triangles.push_back({1, 3, 2});
        quad.Lines = 2;
        f.Meshes.push_back({"m", {quad, csm::triangleSurface("brick.bmp", 1)}});
        f.Meshes.push_back({"n", {csm::triangleSurface("stone.bmp", 1)}});
        seeds.push_back({"version" + std::to_string(version) + ".csm", csm::write(f)});
    }
    return seeds;
}

Seeds dmfSeeds()
{
    namespace dmf = ulx::test::dmf;
    dmf::File f;
    // Material 0 keeps the defaults, 1 has another kind with a hexadecimal text in place of a file
    // name, and 2 uses the short line without a light map.
    f.Materials.resize(3);
    f.Materials[1].Kind = 1;
    f.Materials[1].Texture = "80ff0000";
    f.Materials[1].Blend = 4;
    f.Materials[2].HasLightMap = false;
    f.Objects = {dmf::polygon(5, 0), dmf::polygon(3, 1), dmf::polygon(4, 2), dmf::polygon(4, 0)};
    f.Objects[3].Name = "water_a";
    f.Objects[3].Flag = "0";
    // Only the version line differs between the two files; the rest of the text is identical.
    dmf::File old = f;
    old.Version = "1.0";
    const std::string text = dmf::write(f);
    const std::string oldText = dmf::write(old);
    return {{"materials.dmf", std::vector<u8>(text.begin(), text.end())},
            {"version_1_0.dmf", std::vector<u8>(oldText.begin(), oldText.end())}};
}

Seeds my3dSeeds()
{
    namespace my3d = ulx::test::my3d;
    // 12 bytes are the 2 x 2 pixels of 3 bytes that the default size and format call for.
    const std::vector<u8> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    my3d::File f;
    f.Materials.resize(3);
    my3d::Texture wall;
    wall.Name = "wall.bmp";
    my3d::Texture lm;
    lm.Name = "wall_lm.bmp";
    my3d::Texture stored;
    stored.Embedded = true;
    stored.Mode = my3d::runLength;
    stored.Data = my3d::runLengthOf(pixels);
    my3d::Texture runs = stored;
    runs.Mode = my3d::runList;
    runs.Format = my3d::bits16;
    ulx::test::LittleEndianWriter w;
    // Each entry is a 32-bit count and a 16-bit pixel. The counts 3 and 1 add up to the 4 pixels
    // of the 2 x 2 image.
    w.put32(3).put16(0x801F).put32(1).put16(0x7C00);
    runs.Data = w.bytes;
    f.Materials[0].Textures = {wall, lm};
    f.Materials[1].Index = 1;
    f.Materials[1].Name = "AlphaChannel-leaves";
    f.Materials[1].Textures = {wall, stored};
    f.Materials[2].Index = 2;
    f.Materials[2].Transparency = 0.5f;
    f.Materials[2].Textures = {runs};
    // The last two meshes have one and three channels instead of the default two, and materials 0
    // and 2 differ in how many textures they list.
    f.Meshes = {my3d::triangles(0, 2), my3d::triangles(1, 1), my3d::triangles(2, 2, 1), my3d::triangles(0, 1, 3)};
    return {{"materials.my3d", my3d::write(f)}};
}

// fileName is the name the loader is given, not the name of the seed. Its directory matters
// because the fixture registers textures under maps/ and models/. The caller owns the loader that
// make returns and must release it.
struct Target
{
    const char* folder;
    const char* fileName;
    Seeds (*seeds)();
    std::function<IMeshLoader*(LevelWorld&)> make;
};

const Target targets[] = {
    {"mesh_oct", "level.oct", &octSeeds,
     [](LevelWorld& w) -> IMeshLoader* { return new COCTLoader(w.manager, w.files); }},
    {"mesh_lmts", "level.lmts", &lmtsSeeds,
     [](LevelWorld& w) -> IMeshLoader* {
         return new CLMTSMeshFileLoader(w.files, w.driver, w.manager->parameters());
     }},
    {"mesh_csm", "level.csm", &csmSeeds,
     [](LevelWorld& w) -> IMeshLoader* { return new CCSMLoader(w.manager, w.files); }},
    {"mesh_my3d", "models/level.my3d", &my3dSeeds,
     [](LevelWorld& w) -> IMeshLoader* { return new CMY3DMeshFileLoader(w.manager, w.files); }},
    {"mesh_dmf", "maps/level.dmf", &dmfSeeds,
     [](LevelWorld& w) -> IMeshLoader* { return new CDMFLoader(w.manager, w.files); }},
};

class LevelFuzzSeeds : public ::testing::TestWithParam<Target>
{
protected:
    LevelFuzzSeeds()
    {
        // brick.bmp, which csmSeeds uses, is not registered, so the set also covers a texture file
        // that is absent.
        for (const char* name : {"wall.bmp", "floor.bmp", "base.bmp", "light.bmp", "/stone.bmp", "maps/wall.bmp", "maps/lm.bmp", "models/wall.bmp", "models/Lightmaps/wall_lm.bmp"})
            world.files->addFile(name, levelBmp());
    }
    LevelWorld world;
};

TEST_P(LevelFuzzSeeds, SeedsLoadSoundlyAndSurviveCutsAndFlips)
{
    const Target& target = GetParam();
    const Seeds seeds = target.seeds();
    const std::filesystem::path folder = std::filesystem::path(ULX_SOURCE_DIR) / "tests/fuzz/corpus" / target.folder;
    // Any value that begins with 1 turns this on. Files with the same name are overwritten, but
    // others in the folder stay and are loaded below too.
    if (const char* update = std::getenv("ULX_UPDATE_FUZZ_SEEDS"); update && *update == '1') {
        std::filesystem::create_directories(folder);
        // The stream is a temporary that closes at the end of the statement, so the data is on
        // file before the loop below reads it.
        for (const auto& [name, bytes] : seeds)
            std::ofstream(folder / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    u32 count = 0;
    // Reads what is in the folder, not the seeds in memory, so further files kept there are
    // checked as well. That is why the count is compared with at least, not equal.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        IMeshLoader* loader = target.make(world);
        IAnimatedMesh* mesh = world.load(*loader, bytes, target.fileName);
        // Released before the assertion, which leaves the test at once on a null mesh and would
        // otherwise leak the loader.
        loader->releaseReference();
        ASSERT_NE(mesh, nullptr);
        EXPECT_GT(mesh->meshBufferCount(), 0u);
        ++count;
    }
    EXPECT_GE(count, seeds.size());

    // Works on the generated bytes, not on the stored files, with a new loader from each call of
    // the factory.
    for (const auto& [name, bytes] : seeds) {
        SCOPED_TRACE(name);
        const ulx::test::RobustnessResult result = ulx::test::runLoaderRobustness(
            [&] { return target.make(world); }, bytes, target.fileName, ulx::test::robustnessPlan(bytes.size()));
        EXPECT_TRUE(result.fixtureLoaded);
        EXPECT_GT(result.variants, 60u);
        // The streamed message is evaluated only when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(result.problems.empty()) << result.problems.front();
    }
}

// The folder becomes part of the test name, so it must be unique and consist of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Levels, LevelFuzzSeeds, ::testing::ValuesIn(targets),
                         [](const ::testing::TestParamInfo<Target>& info) {
                             return std::string(info.param.folder);
                         });

} // namespace
} // namespace ulx::scene::test

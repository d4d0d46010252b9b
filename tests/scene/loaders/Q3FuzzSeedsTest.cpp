// The fuzz seeds of the Quake 3 level and script targets: generated here,
// each must load in the targets' own world (levels holding the mesh
// invariants), so that a fuzz run starts deep inside the readers. With
// ULX_UPDATE_FUZZ_SEEDS=1 the seeds are written anew first.

#include "tests/fuzz/q3_fuzz.h"

#include "Q3TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace ulx::scene::test {
namespace {

using Seeds = std::vector<std::pair<std::string, std::vector<u8>>>;

std::vector<u8> bytesOf(const std::string& text)
{
    return std::vector<u8>(text.begin(), text.end());
}

// The result has to be the same on every call: checkSeeds compares the stored files with it byte
// for byte, and the level test calls it a second time to load the meshes. After a change here the
// stored seeds differ until they are written anew.
Seeds bspSeeds()
{
    const q3::Package package = q3::standardPackage();
    q3::Level patches;
    patches.Textures = {"textures/base/floor", "textures/fx/glow"};
    patches.Lightmaps = {q3::lightmap(1, 2, 3)};
    patches.addPatch(0, 0, 5, 3, 0, 0, 0);
    patches.addPatch(1, -1, 3, 5, 64, 0, 0);
    patches.addPatch(0, -1, 7, 7, 0, 64, 0);
    q3::Level hostile = package.level;
    // Each of the first four faces gets a different field changed, so the standard level must have
    // at least four faces. The level test still expects a mesh with buffers from this seed: such
    // faces may not make the whole load fail.
    hostile.Faces[0].Texture = 99;
    hostile.Faces[1].Lightmap = 40;
    hostile.MeshVertices[hostile.Faces[2].FirstMeshVertex] = 9;
    hostile.Faces[3].PatchHeight = -3;
    return {
        {"standard_level.bsp", q3::write(package.level)},
        {"patches.bsp", q3::write(patches)},
        {"hostile_indices.bsp", q3::write(hostile)},
    };
}

Seeds scriptSeeds()
{
    const q3::Package package = q3::standardPackage();
    // The text goes through crlf because line feeds alone would run a name and the brace on the
    // next line into one word.
    const std::string stages = q3::crlf("textures/probe/all\n{\n\tcull disable\n\tsurfaceparm trans\n"
                                        "\tdeformvertexes wave 100 sin 0 2 0 0.5\n\tdeformvertexes autosprite\n"
                                        "\t{\n\t\tanimmap 2 textures/base/wall.jpg textures/base/floor.tga\n"
                                        "\t\trgbgen wave triangle 0 1 0 1\n\t\ttcmod rotate 30\n"
                                        "\t\ttcmod stretch sin 0.8 0.2 0 1\n\t\tdepthfunc equal\n\t}\n"
                                        "\t{\n\t\tclampmap textures/fx/water.jpg\n\t\ttcgen environment\n"
                                        "\t\tblendfunc gl_src_alpha gl_one_minus_src_alpha\n"
                                        "\t\talphafunc ge128\n\t\tdepthwrite\n\t}\n}\n");
    std::string withEntities = package.scripts.at("scripts/fx.shader");
    // The zero byte parts the script from the entities. The tokenizer ends at a zero byte, so the
    // script test below, which passes the whole seed, gets its shaders from the first part.
    withEntities.push_back('\0');
    withEntities += package.level.Entities;
    return {
        {"fx_crlf.shader", bytesOf(package.scripts.at("scripts/fx.shader"))},
        {"liquid_lf_only.shader", bytesOf(package.scripts.at("scripts/liquid.shader"))},
        {"every_stage_keyword.shader", bytesOf(stages)},
        {"script_then_entities.txt", bytesOf(withEntities)},
    };
}

// Works through the seeds in order: write if asked, read back, compare, then run the fuzz target
// on the stored bytes. The ASSERT leaves only this function, so the calling test goes on with its
// own checks even when a file is missing.
void checkSeeds(const char* target, const Seeds& seeds, int (*run)(const uint8_t*, size_t))
{
    const auto dir = std::filesystem::path(ULX_SOURCE_DIR) / "tests/fuzz/corpus" / target;
    const char* update = std::getenv("ULX_UPDATE_FUZZ_SEEDS");
    if (update && std::string(update) == "1") {
        std::filesystem::create_directories(dir);
        // Each stream is a temporary that is flushed and closed at the end of its statement, so
        // the loop below already reads the complete new files.
        for (const auto& [name, bytes] : seeds)
            std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                              std::streamsize(bytes.size()));
    }
    for (const auto& [name, bytes] : seeds) {
        std::ifstream in(dir / name, std::ios::binary);
        ASSERT_TRUE(in) << target << "/" << name << " is missing; run with ULX_UPDATE_FUZZ_SEEDS=1";
        const std::vector<u8> stored{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(stored, bytes) << target << "/" << name << " differs from its generator";
        EXPECT_EQ(run(stored.data(), stored.size()), 0);
    }
}

TEST(Q3FuzzSeeds, LevelSeedsLoadAndHoldTheInvariants)
{
    checkSeeds("mesh_bsp", bspSeeds(), &fuzzBsp);
    // The target's return value says nothing about the mesh, so each seed is loaded once more in a
    // fresh world and the mesh itself is looked at.
    for (const auto& [name, bytes] : bspSeeds()) {
        Q3FuzzWorld world;
        IAnimatedMesh* mesh = loadFuzzBsp(world, bytes.data(), bytes.size());
        ASSERT_NE(mesh, nullptr) << name;
        EXPECT_GT(mesh->meshForFrame(0)->meshBufferCount(), 0u) << name;
        EXPECT_TRUE(ulx::test::meshInvariantViolations(mesh, 4).empty()) << name;
        mesh->releaseReference();
    }
}

TEST(Q3FuzzSeeds, ScriptSeedsParseIntoShaders)
{
    checkSeeds("q3_shader_script", scriptSeeds(), &fuzzQ3Script);
    Q3FuzzWorld world;
    for (const auto& [name, bytes] : scriptSeeds()) {
        // With line feeds alone a block may never open, so no new shader can be demanded of this
        // seed. It still went through checkSeeds above.
        if (name.find("lf_only") != std::string::npos)
            continue;
        auto* level = new CQ3LevelMesh(world.files, world.manager);
        // A new level mesh already holds shaders from its constructor, so only growth over this
        // count shows that the seed's text was parsed.
        const u32 before = level->shaderCount();
        level->parseScriptText(reinterpret_cast<const char*>(bytes.data()), u32(bytes.size()), false);
        EXPECT_GT(level->shaderCount(), before) << name;
        level->releaseReference();
    }
}

} // namespace
} // namespace ulx::scene::test

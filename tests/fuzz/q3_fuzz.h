#pragma once
// Shared body of the Quake 3 fuzz targets: a world (an in-memory file
// system holding the standard package's scripts and images, a null driver
// and a scene manager), in which a fresh BSP loader reads the
// input as a level, or a fresh level mesh parses it as shader script and
// entity text and runs every value parser over what it found. A level that
// loads must hold the mesh invariants.

#include "foundation/io/IReadFile.h"
#include "scene/CSceneManager.h"
#include "scene/loaders/CBSPMeshFileLoader.h"
#include "scene/loaders/CQ3LevelMesh.h"
#include "scene/loaders/Quake3Shader.h"
#include "tests/support/InMemoryFileSystem.h"
#include "tests/support/MeshInvariants.h"
#include "tests/support/MeshLoaderRobustness.h"
#include "tests/support/Q3LevelBuilder.h"
#include "video/CNullDriver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The files of the world: written once per process, copied into each run's
// file system.
inline const std::vector<std::pair<std::string, std::vector<ulx::u8>>>& q3FuzzFiles()
{
    static const auto files = [] {
        using namespace ulx;
        std::vector<std::pair<std::string, std::vector<u8>>> out;
        auto* scratch = new test::InMemoryFileSystem();
        video::IVideoDriver* driver = video::makeNullDriver(scratch, core::size2du(64, 64));
        const test::q3::Package package = test::q3::standardPackage();
        for (const auto& [name, text] : package.scripts)
            out.emplace_back(name, std::vector<u8>(text.begin(), text.end()));
        for (const auto& [name, colour] : package.images)
            out.emplace_back(name, test::q3::imageFile(driver, name, colour));
        driver->releaseReference();
        scratch->releaseReference();
        return out;
    }();
    return files;
}

// A fresh world per run, so that a run leaves nothing behind (a texture
// list or a lookup record that grows would look like a leak).
struct Q3FuzzWorld
{
    ulx::test::InMemoryFileSystem* files;
    ulx::video::IVideoDriver* driver;
    ulx::scene::CSceneManager* manager;

    Q3FuzzWorld()
    {
        using namespace ulx;
        files = new test::InMemoryFileSystem();
        for (const auto& [name, bytes] : q3FuzzFiles())
            files->addFile(name, bytes);
        driver = video::makeNullDriver(files, core::size2du(64, 64));
        manager = new scene::CSceneManager(driver, files, nullptr);
    }
    ~Q3FuzzWorld()
    {
        manager->releaseReference();
        driver->releaseReference();
        files->releaseReference();
    }
    Q3FuzzWorld(const Q3FuzzWorld&) = delete;
    Q3FuzzWorld& operator=(const Q3FuzzWorld&) = delete;
};

// The level (one reference) the loader makes of the bytes, or null.
inline ulx::scene::IAnimatedMesh* loadFuzzBsp(Q3FuzzWorld& world, const uint8_t* data, size_t size)
{
    using namespace ulx;
    auto* loader = new scene::CBSPMeshFileLoader(world.manager, world.files);
    io::IReadFile* file = io::makeMemoryReadFile(data, static_cast<s32>(size), "maps/fuzz.bsp", false);
    scene::IAnimatedMesh* mesh = loader->createMesh(file);
    file->releaseReference();
    loader->releaseReference();
    return mesh;
}

inline void fuzzAbort(const std::string& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

inline int fuzzBsp(const uint8_t* data, size_t size)
{
    using namespace ulx;
    static test::SilentLogger quiet;
    if (size > (1u << 20))
        return 0;
    Q3FuzzWorld world;
    scene::IAnimatedMesh* mesh = loadFuzzBsp(world, data, size);
    if (!mesh)
        return 0;
    const std::vector<std::string> problems = test::meshInvariantViolations(mesh, 1);
    if (!problems.empty())
        fuzzAbort("maps/fuzz.bsp: " + problems.front());
    auto* level = dynamic_cast<scene::IQ3LevelMesh*>(mesh);
    if (!level)
        fuzzAbort("maps/fuzz.bsp: not a level mesh");
    // Every shader a shader-face buffer names must be one of the table's.
    if (scene::IMesh* shaded = level->meshForFrame(1))
        for (u32 i = 0; i < shaded->meshBufferCount(); ++i) {
            const f32 state = shaded->meshBuffer(i)->material().Param2;
            if (const scene::quake3::SShader* shader = level->shaderByIndex(static_cast<u32>(static_cast<s32>(state))))
                (void)shader->groupCount();
        }
    level->entityList();
    level->releaseMesh(0);
    (void)level->boundingBox();
    mesh->releaseReference();
    return 0;
}

// Every value parser over one variable's content.
inline void fuzzQ3Value(Q3FuzzWorld& world, const ulx::core::stringc& value, ulx::scene::CQ3LevelMesh* level)
{
    using namespace ulx::scene::quake3;
    isCullingEnabled(value);
    parseDepthTest(value);
    SBlendState blend;
    parseBlendState(value, blend);
    SWaveForm wave;
    ulx::u32 at = 0;
    parseWaveForm(value, wave, at);
    if (at > value.length())
        fuzzAbort("wave form position past its value");
    wave.evaluate(0.25f);
    for (EKeywordTable table : {Q3K_STAGE_FUNCTION, Q3K_STAGE_KEYWORD, Q3K_IMAGE_EXTENSION}) {
        at = 0;
        while (matchKeyword(table, value, at) >= 0 && at <= value.length()) {
        }
    }
    ulx::core::array<ulx::core::stringc> words;
    at = 0;
    splitWords(words, 8, value, at);
    stripExtension(value);
    ulx::core::array<ulx::video::ITexture*> textures;
    if (value.length() < 256)
        loadTextureList(ulx::core::stringc("q3\\maps\\fuzz.bsp"), textures, value, 0, world.files, world.driver);
    level->shaderByName(value.c_str(), false);
}

// The input is script text, then after its first zero byte, if any, entity
// text.
inline int fuzzQ3Script(const uint8_t* data, size_t size)
{
    using namespace ulx;
    static test::SilentLogger quiet;
    if (size > (1u << 20))
        return 0;
    const auto* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t scriptSize = zero ? static_cast<size_t>(zero - data) : size;
    Q3FuzzWorld world;
    auto* level = new scene::CQ3LevelMesh(world.files, world.manager);
    level->parseScriptText(reinterpret_cast<const char*>(data), static_cast<u32>(scriptSize), false);
    if (zero)
        level->parseScriptText(reinterpret_cast<const char*>(zero + 1), static_cast<u32>(size - scriptSize - 1), true);
    const u32 count = level->shaderCount();
    for (u32 s = 0; s < count && s < 64; ++s) {
        const scene::quake3::SShader* shader = level->shaderByIndex(s);
        for (u32 g = 0; shader && g < shader->groupCount() && g < 16; ++g)
            for (const scene::quake3::SVariable& v : shader->group(g)->Variable)
                fuzzQ3Value(world, v.content, level);
    }
    for (const scene::quake3::SShader& entity : level->entityList())
        if (entity.groupCount() != 2 || entity.ID != static_cast<s32>(count))
            fuzzAbort("an entity record breaks its shape");
    level->releaseReference();
    return 0;
}

#pragma once
// Shared body of the mesh loader fuzz targets: the input becomes a memory
// read file for one loader, made for a fresh scene manager over a null
// driver and an empty in-memory file system, so that every side file a
// loader looks up is missing at once. A mesh that loads must hold the mesh
// invariants at its frames; a breach aborts, so the fuzzer keeps it.

#include "foundation/io/IReadFile.h"
#include "scene/CSceneManager.h"
#include "scene/IAnimatedMesh.h"
#include "scene/IMeshLoader.h"
#include "tests/support/InMemoryFileSystem.h"
#include "tests/support/MeshInvariants.h"
#include "tests/support/MeshLoaderRobustness.h"
#include "video/CNullDriver.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

struct MeshLoaderFuzzContext
{
    ulx::io::IFileSystem* fileSystem;
    ulx::video::IVideoDriver* driver;
    ulx::scene::ISceneManager* sceneManager;
};

using MeshLoaderMaker = ulx::scene::IMeshLoader* (*)(const MeshLoaderFuzzContext& context);

inline int fuzzMeshLoader(MeshLoaderMaker make, const uint8_t* data, size_t size, const char* name)
{
    using namespace ulx;
    static test::SilentLogger quiet;
    static io::IFileSystem* fileSystem = new test::InMemoryFileSystem();
    static video::IVideoDriver* driver = video::makeNullDriver(fileSystem, core::size2du(64, 64));
    if (size > (1u << 20))
        return 0;

    auto* manager = new scene::CSceneManager(driver, fileSystem, nullptr);
    const MeshLoaderFuzzContext context{fileSystem, driver, manager};
    scene::IMeshLoader* loader = make(context);
    io::IReadFile* file = io::makeMemoryReadFile(data, static_cast<s32>(size), name, false);
    loader->isALoadableFileExtension(name);
    if (scene::IAnimatedMesh* mesh = loader->createMesh(file)) {
        const std::vector<std::string> problems = test::meshInvariantViolations(mesh, 4);
        if (!problems.empty()) {
            std::fprintf(stderr, "%s: %s\n", name, problems.front().c_str());
            std::abort();
        }
        mesh->releaseReference();
    }
    file->releaseReference();
    loader->releaseReference();
    manager->releaseReference();
    return 0;
}

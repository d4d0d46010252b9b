#pragma once
// Shared body of the OBJ and MTL fuzz targets: an OBJ text and an MTL text
// (served as "fuzz.mtl" and "folder/fuzz.mtl" by an in-memory file system
// that also holds a texture "t.bmp") loaded by a fresh OBJ loader, with the
// mesh manipulator installed so that normals and tangent copies run. A mesh
// that loads must hold the mesh invariants.

#include "foundation/io/IReadFile.h"
#include "scene/CSceneManager.h"
#include "scene/IAnimatedMesh.h"
#include "scene/SceneVideoHooks.h"
#include "scene/loaders/COBJMeshFileLoader.h"
#include "tests/support/InMemoryFileSystem.h"
#include "tests/support/MeshInvariants.h"
#include "tests/support/MeshLoaderRobustness.h"
#include "video/CNullDriver.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

inline std::vector<ulx::u8> fuzzBmp()
{
    std::vector<ulx::u8> b = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0,
                              1,   0,   24, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    b.resize(b.size() + 16, 0x80);
    return b;
}

inline int fuzzObj(const std::string& obj, const std::string& mtl)
{
    using namespace ulx;
    static test::SilentLogger quiet;
    auto* files = new test::InMemoryFileSystem();
    files->addFile("fuzz.mtl", mtl);
    files->addFile("folder/fuzz.mtl", mtl);
    files->addFile("t.bmp", fuzzBmp());
    scene::installMeshManipulatorCreator();
    video::IVideoDriver* driver = video::makeNullDriver(files, core::size2du(64, 64));
    auto* manager = new scene::CSceneManager(driver, files, nullptr);
    auto* loader = new scene::COBJMeshFileLoader(manager, files);
    io::IReadFile* file = io::makeMemoryReadFile(obj.data(), static_cast<s32>(obj.size()), "folder/fuzz.obj", false);
    if (scene::IAnimatedMesh* mesh = loader->createMesh(file)) {
        const std::vector<std::string> problems = test::meshInvariantViolations(mesh, 1);
        if (!problems.empty()) {
            std::fprintf(stderr, "fuzz.obj: %s\n", problems.front().c_str());
            std::abort();
        }
        mesh->releaseReference();
    }
    file->releaseReference();
    loader->releaseReference();
    manager->releaseReference();
    driver->releaseReference();
    files->releaseReference();
    return 0;
}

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
#include <cstring>
#include <string>
#include <utility>
#include <vector>

inline std::vector<ulx::u8> fuzzBmp()
{
    std::vector<ulx::u8> b = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0,
                              1,   0,   24, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    b.resize(b.size() + 16, 0x80);
    return b;
}

// The fixed OBJ file of the MTL target: it uses the first materials on a
// textured quad.
inline const std::string& fuzzMtlHost()
{
    static const std::string obj = "mtllib fuzz.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 1\n"
                                   "usemtl a\nf 1/1 2/2 3/1 4/2\ng second\nusemtl b\nf 1 2 3\nusemtl c\nf 3 4 1\n";
    return obj;
}

// The mesh (one reference) the OBJ target's world loads from the texts, or
// null.
inline ulx::scene::IAnimatedMesh* loadFuzzObj(const std::string& obj, const std::string& mtl)
{
    using namespace ulx;
    auto* files = new test::InMemoryFileSystem();
    files->addFile("fuzz.mtl", mtl);
    files->addFile("folder/fuzz.mtl", mtl);
    files->addFile("t.bmp", fuzzBmp());
    scene::installMeshManipulatorCreator();
    video::IVideoDriver* driver = video::makeNullDriver(files, core::size2du(64, 64));
    auto* manager = new scene::CSceneManager(driver, files, nullptr);
    auto* loader = new scene::COBJMeshFileLoader(manager, files);
    io::IReadFile* file = io::makeMemoryReadFile(obj.data(), static_cast<s32>(obj.size()), "folder/fuzz.obj", false);
    scene::IAnimatedMesh* mesh = loader->createMesh(file);
    file->releaseReference();
    loader->releaseReference();
    manager->releaseReference();
    driver->releaseReference();
    files->releaseReference();
    return mesh;
}

// The OBJ target's input: the OBJ text, then after the first zero byte, if
// any, its MTL file.
inline std::pair<std::string, std::string> splitFuzzObj(const uint8_t* data, size_t size)
{
    const auto* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t objSize = zero ? static_cast<size_t>(zero - data) : size;
    return {std::string(reinterpret_cast<const char*>(data), objSize),
            zero ? std::string(reinterpret_cast<const char*>(zero + 1), size - objSize - 1) : std::string()};
}

inline int fuzzObj(const std::string& obj, const std::string& mtl)
{
    static ulx::test::SilentLogger quiet;
    if (ulx::scene::IAnimatedMesh* mesh = loadFuzzObj(obj, mtl)) {
        const std::vector<std::string> problems = ulx::test::meshInvariantViolations(mesh, 1);
        if (!problems.empty()) {
            std::fprintf(stderr, "fuzz.obj: %s\n", problems.front().c_str());
            std::abort();
        }
        mesh->releaseReference();
    }
    return 0;
}

#pragma once
// Shared world of the Ogre fuzz targets: an in-memory file system holding a
// mesh "fuzz.mesh", its material script "fuzz.material" and its skeleton
// "fuzz.skeleton", one of them the fuzz input and the others fixed files
// from the test generator, loaded by a fresh loader over a null driver. A
// mesh that loads must hold the mesh invariants.

#include "foundation/io/IReadFile.h"
#include "scene/IAnimatedMesh.h"
#include "scene/loaders/COgreMeshFileLoader.h"
#include "tests/scene/loaders/OgreFileBuilder.h"
#include "tests/support/InMemoryFileSystem.h"
#include "tests/support/MeshInvariants.h"
#include "tests/support/MeshLoaderRobustness.h"
#include "video/CNullDriver.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace ogre_fuzz {

// Two sub-meshes (shared and own vertex data, two coordinate sets, 16- and
// 32-bit indices) weighted to both bones of the fixed skeleton.
inline const std::vector<ulx::u8>& fixedMesh()
{
    namespace og = ulx::test::ogre;
    static const std::vector<ulx::u8> bytes = [] {
        og::Mesh m;
        m.shared = og::interleaved(6, true, 2);
        og::SubMesh a;
        a.shared = true;
        a.indices = og::strip(6);
        a.assignments = {{0, 0, 0.5f}, {0, 1, 0.5f}, {5, 1, 1}};
        og::SubMesh b;
        b.material = "Other";
        b.geometry = og::interleaved(4);
        b.indices = og::strip(4);
        b.indices32 = true;
        b.assignments = {{3, 0, 1}};
        m.subMeshes = {a, b};
        m.skeletonLink = "fuzz.skeleton";
        return og::write(m);
    }();
    return bytes;
}

inline const std::vector<ulx::u8>& fixedSkeleton()
{
    static const std::vector<ulx::u8> bytes = ulx::test::ogre::write(ulx::test::ogre::twoBones());
    return bytes;
}

inline const std::string& fixedScript()
{
    static const std::string text = "material Body\n{\n technique\n {\n  pass\n  {\n   diffuse 1 0 0\n"
                                    "   texture_unit\n   {\n    texture t.bmp\n    filtering trilinear\n   }\n"
                                    "  }\n }\n}\nmaterial Other\n{\n technique\n {\n  pass\n  {\n"
                                    "   scene_blend add\n  }\n }\n}\n";
    return text;
}

inline std::vector<ulx::u8> fuzzBmp()
{
    std::vector<ulx::u8> b = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0,
                              1,   0,   24, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    b.resize(b.size() + 16, 0x80);
    return b;
}

// The mesh (one reference) loaded from the three files, or null.
inline ulx::scene::IAnimatedMesh* load(const std::vector<ulx::u8>& mesh, const std::vector<ulx::u8>& script,
                                       const std::vector<ulx::u8>& skeleton)
{
    using namespace ulx;
    auto* files = new test::InMemoryFileSystem();
    files->addFile("fuzz.material", script);
    files->addFile("fuzz.skeleton", skeleton);
    files->addFile("t.bmp", fuzzBmp());
    video::IVideoDriver* driver = video::makeNullDriver(files, core::size2du(64, 64));
    auto* loader = new scene::COgreMeshFileLoader(files, driver);
    io::IReadFile* file = io::makeMemoryReadFile(mesh.data(), static_cast<s32>(mesh.size()), "fuzz.mesh", false);
    scene::IAnimatedMesh* result = loader->createMesh(file);
    file->releaseReference();
    loader->releaseReference();
    driver->releaseReference();
    files->releaseReference();
    return result;
}

inline std::vector<ulx::u8> bytesOf(const std::string& text)
{
    return std::vector<ulx::u8>(text.begin(), text.end());
}

inline int check(ulx::scene::IAnimatedMesh* mesh)
{
    if (!mesh)
        return 0;
    const std::vector<std::string> problems = ulx::test::meshInvariantViolations(mesh, 4);
    if (!problems.empty()) {
        std::fprintf(stderr, "fuzz.mesh: %s\n", problems.front().c_str());
        std::abort();
    }
    mesh->releaseReference();
    return 0;
}

} // namespace ogre_fuzz

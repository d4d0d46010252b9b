#pragma once
// The Quake 3 loader tests' fixture: an in-memory file system holding the
// standard package's scripts and images (written by the null driver's image
// writers), a null driver and a scene manager over them, and the loader.

#include "scene/CSceneManager.h"
#include "scene/loaders/CBSPMeshFileLoader.h"
#include "scene/loaders/CQ3LevelMesh.h"
#include "video/CNullDriver.h"
#include "video/ITexture.h"

#include "LoaderTestSupport.h"
#include "support/InMemoryFileSystem.h"
#include "support/MeshInvariants.h"
#include "support/Q3LevelBuilder.h"
#include "support/RecordingLogger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ulx::scene::test {

namespace q3 = ulx::test::q3;

class Q3Fixture : public ::testing::Test
{
protected:
    Q3Fixture()
    {
        files = new ulx::test::InMemoryFileSystem();
        driver = video::makeNullDriver(files, core::size2du(64, 64));
        manager = new CSceneManager(driver, files, nullptr);
        loader = new CBSPMeshFileLoader(manager, files);
    }
    ~Q3Fixture() override
    {
        for (IAnimatedMesh* mesh : held)
            mesh->releaseReference();
        loader->releaseReference();
        manager->releaseReference();
        driver->releaseReference();
        files->releaseReference();
    }

    // Puts the package's scripts and images into the file system.
    void install(const q3::Package& package)
    {
        for (const auto& [name, text] : package.scripts)
            files->addFile(name, text);
        for (const auto& [name, colour] : package.images) {
            const std::vector<u8> bytes = q3::imageFile(driver, name, colour);
            ASSERT_FALSE(bytes.empty()) << name;
            files->addFile(name, bytes);
        }
    }

    // The loader's mesh of the bytes under the name; held and checked
    // against the mesh invariants.
    CQ3LevelMesh* load(const std::vector<u8>& bytes, const char* name = "maps/probe.bsp")
    {
        io::IReadFile* file = io::makeMemoryReadFile(bytes.data(), s32(bytes.size()), name, false);
        IAnimatedMesh* mesh = loader->createMesh(file);
        file->releaseReference();
        if (!mesh)
            return nullptr;
        held.push_back(mesh);
        const std::vector<std::string> problems = ulx::test::meshInvariantViolations(mesh, 4);
        EXPECT_TRUE(problems.empty()) << problems.front();
        return dynamic_cast<CQ3LevelMesh*>(mesh);
    }
    CQ3LevelMesh* load(const q3::Level& level, const char* name = "maps/probe.bsp")
    {
        return load(q3::write(level), name);
    }

    // A level mesh that read no level (the constructor's scripts only).
    CQ3LevelMesh* emptyLevel()
    {
        auto* mesh = new CQ3LevelMesh(files, manager);
        held.push_back(mesh);
        return mesh;
    }

    static std::string textureName(const IMeshBuffer* buffer, u32 layer)
    {
        const video::ITexture* t = buffer->material().layerTexture(layer);
        return t ? t->name().c_str() : "";
    }

    ulx::test::RecordingLogger logger;
    ulx::test::InMemoryFileSystem* files;
    video::IVideoDriver* driver;
    CSceneManager* manager;
    CBSPMeshFileLoader* loader;
    std::vector<IAnimatedMesh*> held;
};

} // namespace ulx::scene::test

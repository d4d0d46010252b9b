#pragma once
// What the loader benches share: an in-memory file system, the null driver
// over it and a scene manager over both, made once per program.

#include "scene/CSceneManager.h"
#include "tests/support/InMemoryFileSystem.h"
#include "video/CNullDriver.h"

namespace ulx::bench {

struct LoaderWorld
{
    // `addFiles` puts what the loaders look up into the file system before
    // the scene manager is made.
    explicit LoaderWorld(void (*addFiles)(test::InMemoryFileSystem*) = nullptr)
        : files(new test::InMemoryFileSystem()), driver(video::makeNullDriver(files, core::size2du(64, 64)))
    {
        if (addFiles)
            addFiles(files);
        manager = new scene::CSceneManager(driver, files, nullptr);
    }
    ~LoaderWorld()
    {
        manager->releaseReference();
        driver->releaseReference();
        files->releaseReference();
    }
    LoaderWorld(const LoaderWorld&) = delete;
    LoaderWorld& operator=(const LoaderWorld&) = delete;

    test::InMemoryFileSystem* files;
    video::IVideoDriver* driver;
    scene::CSceneManager* manager;
};

} // namespace ulx::bench

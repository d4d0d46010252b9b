// Fuzz target: bytes loaded as a scene file into a fresh scene manager over
// the null driver, and the scene read written out again.
#include "foundation/io/IFileSystem.h"
#include "foundation/io/IReadFile.h"
#include "scene/CSceneManager.h"
#include "tests/support/InMemoryWriteFile.h"
#include "video/CNullDriver.h"

#include <cstdint>

using namespace ulx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static io::IFileSystem* fileSystem = io::createFileSystem();
    static video::IVideoDriver* driver = video::makeNullDriver(fileSystem, core::size2du(64, 64));
    if (size > (1u << 20))
        return 0;

    auto* manager = new scene::CSceneManager(driver, fileSystem, nullptr);
    io::IReadFile* file = io::makeMemoryReadFile(data, static_cast<s32>(size), "fuzz.ulxscene", false);
    manager->loadScene(file, nullptr);
    file->releaseReference();

    auto* out = new test::InMemoryWriteFile("out.ulxscene");
    manager->saveScene(out, nullptr);
    out->releaseReference();
    manager->drawAll(nullptr, nullptr);
    manager->releaseReference();
    return 0;
}

// Fuzz target: bytes loaded as a GUI file into an environment of all 22
// standard element types over the null driver; the tree read is saved
// again and drawn.
#include "foundation/io/IFileSystem.h"
#include "foundation/io/IReadFile.h"
#include "foundation/os/ulxOs.h"
#include "gui/CGUIEnvironment.h"
#include "tests/fuzz/gui_font_fuzz.h"
#include "tests/support/InMemoryWriteFile.h"
#include "video/CNullDriver.h"

#include <cstddef>
#include <cstdint>

using namespace ulx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static io::IFileSystem* fileSystem = io::createFileSystem();
    if (size > (1u << 18))
        return 0;
    fuzz::silenceLogging();
    os::stopTimer();
    os::setVirtualTime(1000);

    auto* driver = new video::CNullDriver(fileSystem, core::size2du(640, 480));
    gui::IGUIEnvironment* env = gui::createGUIEnvironment(fileSystem, driver, nullptr);
    io::IReadFile* file = io::makeMemoryReadFile(data, static_cast<s32>(size), "fuzz.xml", false);
    env->loadGUI(file);
    file->releaseReference();

    auto* out = new test::InMemoryWriteFile("out.xml");
    env->saveGUI(out);
    out->releaseReference();
    env->drawAll();
    os::setVirtualTime(5000);
    env->drawAll();
    env->releaseReference();
    driver->releaseReference();
    return 0;
}

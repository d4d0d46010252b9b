#pragma once
// What the behaviour and action-list fuzz targets share: a quiet logger,
// a device with a settable cursor, the fake control interface for the
// variable actions, a node to read onto, and a few frames with injected
// mouse and key events.

#include "foundation/os/ILogger.h"
#include "foundation/os/ulxOs.h"
#include "player/CKestoSerializer.h"
#include "scene/ISceneManager.h"
#include "tests/support/BehaviourTestKit.h"
#include "tests/support/FakeControlInterface.h"
#include "tests/support/FakeSceneNode.h"

#include <cstdlib>
#include <vector>

namespace ulx::fuzz {

class SilentLogger : public ILogger
{
public:
    ELogLevel logLevel() const override { return ELL_NONE; }
    void setLogLevel(ELogLevel) override {}
    void log(const wchar*, ELogLevel) override {}
    void log(const wchar*, const wchar*, ELogLevel) override {}
    void log(const char*, const char*, ELogLevel) override {}
    void log(const char*, ELogLevel) override {}
};

struct BehaviourFuzzSetup
{
    BehaviourFuzzSetup()
    {
        os::setProcessLogger(&logger);
        device = new test::BehaviourTestDevice();
    }
    SilentLogger logger;
    test::BehaviourTestDevice* device;
};

// A fresh scene manager over the device's driver with one node below its
// root, id 20; one reference on the scene manager for the caller.
inline scene::ISceneManager* freshScene(test::BehaviourTestDevice* device, bool editor, scene::ISceneNode*& node)
{
    scene::ISceneManager* manager = device->sceneManager()->createNewSceneManager(false);
    manager->parameters()->storeBool("ULX_Editor", editor);
    auto* made = new scene::FakeSceneNode(manager->rootNode(), manager, 20);
    made->setName("target");
    made->releaseReference();
    node = made;
    return manager;
}

// Frames with a click, a key and a mouse move between them, posted to the
// scene manager as the device would.
inline void runFrames(scene::ISceneManager* manager, u32 frames)
{
    test::VirtualFrames clock(manager);
    for (u32 i = 0; i < frames; ++i) {
        clock.run(1, 40);
        manager->postEvent(test::mouseEvent(EMK_MOVED, 10 * s32(i), 5));
        manager->postEvent(test::mouseEvent(EMK_LEFT_PRESSED, 400, 300));
        manager->postEvent(test::mouseEvent(EMK_LEFT_RELEASED, 400, 300));
        manager->postEvent(test::keyEvent(65, i % 2 == 0, 'a'));
    }
}

// The writer closes every chunk it opens.
template <class Write>
std::vector<u8> writeClosed(Write&& write)
{
    auto* out = new test::InMemoryWriteFile("fuzz.ksto");
    {
        CKestoSerializer writer(out);
        write(writer);
        if (writer.openChunkCount() != 0)
            std::abort();
    }
    std::vector<u8> bytes = out->bytes;
    out->releaseReference();
    return bytes;
}

} // namespace ulx::fuzz

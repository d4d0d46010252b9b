#pragma once
// What the behaviour and action-list fuzz targets share: a quiet logger,
// a device with a settable cursor, a clock the frames move, the fake control
// interface for the variable actions, a mesh node to read onto in front of
// the active camera, and a few frames with injected mouse and key events.

#include "foundation/os/ILogger.h"
#include "foundation/os/ulxOs.h"
#include "player/CKestoSerializer.h"
#include "player/nodes/CKestoMeshSceneNode.h"
#include "scene/CMeshBuffer.h"
#include "scene/ICameraSceneNode.h"
#include "scene/ISceneManager.h"
#include "scene/SMesh.h"
#include "tests/support/BehaviourTestKit.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeControlInterface.h"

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
    // Real time, which the pointer polls go by.
    test::FakeClock clock;
};

// A fresh scene manager over the device's driver with one mesh node below
// its root, id 20 (a square of 20 x 20 at the origin, in the middle of the
// screen for the active camera at (0, 0, -50)); one reference on the scene
// manager for the caller.
inline scene::ISceneManager* freshScene(test::BehaviourTestDevice* device, bool editor, scene::ISceneNode*& node)
{
    scene::ISceneManager* manager = device->sceneManager()->createNewSceneManager(false);
    manager->parameters()->storeBool("ULX_Editor", editor);
    scene::ICameraSceneNode* camera =
        manager->addCameraNode(manager->rootNode(), core::vector3df(0, 0, -50), core::vector3df(0, 0, 0), -1);
    manager->setActiveCamera(camera);
    camera->registerForDrawing();

    auto* buffer = new scene::CMeshBuffer<video::S3DVertex>();
    const f32 corners[6][2] = {{-10, -10}, {-10, 10}, {10, 10}, {-10, -10}, {10, 10}, {10, -10}};
    for (u16 i = 0; i < 6; ++i) {
        buffer->Vertices.append(
            video::S3DVertex(corners[i][0], corners[i][1], 0, 0, 0, -1, video::SColor(0xffffffff), 0, 0));
        buffer->Indices.append(i);
    }
    buffer->recalculateBoundingBox();
    auto* mesh = new scene::SMesh();
    mesh->addMeshBuffer(buffer);
    buffer->releaseReference();
    mesh->recalculateBoundingBox();
    auto* made = new CKestoMeshSceneNode(nullptr, mesh, manager->rootNode(), manager, 20);
    mesh->releaseReference();
    made->setName("target");
    made->releaseReference();
    node = made;
    return manager;
}

// Frames with a click, a key and a mouse move between them, posted to the
// scene manager as the device would. Given the setup, the pointer also
// moves on and off the node and real time runs on by more than a poll.
inline void runFrames(scene::ISceneManager* manager, u32 frames, BehaviourFuzzSetup* setup = nullptr)
{
    test::VirtualFrames clock(manager);
    for (u32 i = 0; i < frames; ++i) {
        if (setup) {
            setup->device->Cursor->Position = i % 2 ? core::position2d<s32>(10, 5) : core::position2d<s32>(400, 300);
            setup->clock.advanceMs(250);
        }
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

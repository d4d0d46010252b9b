#pragma once
// A device for script tests that act on a real scene: the engine tests'
// recording device with a recording null driver, a real scene manager over
// it, a cursor control and a count of close requests.

#include "ScriptEngineTestSupport.h"

#include "scene/CSceneManager.h"
#include "scene/device/ICursorControl.h"
#include "support/RecordingNullDriver.h"

namespace ulx::test::script {

class TestCursor : public gui::ICursorControl
{
public:
    void setVisible(bool visible) override { Visible = visible; }
    bool isVisible() const override { return Visible; }
    void setPosition(s32 x, s32 y) override { Position = {x, y}; }
    void setPosition(const core::position2d<s32>& p) override { Position = p; }
    void setRelativePosition(f32, f32) override {}
    void setRelativePosition(const core::vector2d<f32>&) override {}
    core::position2d<s32> position() override { return Position; }
    core::vector2d<f32> relativePosition() override { return {}; }
    void setReferenceRect(core::rect<s32>*) override {}
    bool Visible = true;
    core::position2d<s32> Position{0, 0};
};

class SceneDevice : public FakeDevice
{
public:
    explicit SceneDevice(RecordingNullDriver* driver = nullptr)
        : Driver(driver ? driver : new RecordingNullDriver(FileSystem))
    {
        SceneManager = scene::createSceneManager(Driver, FileSystem, &Cursor, nullptr);
    }
    ~SceneDevice() override
    {
        SceneManager->releaseReference();
        Driver->releaseReference();
    }
    video::IVideoDriver* videoDriver() override { return Driver; }
    gui::ICursorControl* cursorControl() override { return &Cursor; }
    void closeDevice() override { ++Closes; }

    RecordingNullDriver* Driver;
    TestCursor Cursor;
    s32 Closes = 0;
};

} // namespace ulx::test::script

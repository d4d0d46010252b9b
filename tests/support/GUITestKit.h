#pragma once
// Helpers of the GUI tests: builders for the events elements receive, the
// virtual clock held still at a chosen time, an element of no particular
// kind that counts its live instances and notes its calls, and a leak check
// that every element and texture a test made is gone at its end.

#include "foundation/os/ulxOs.h"
#include "gui/IGUIElement.h"
#include "support/RecordingNullDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ulx::test {

// ---- events ----------------------------------------------------------------

inline SEngineEvent mouseEvent(EMouseEventKind kind, s32 x, s32 y, f32 wheel = 0.0f)
{
    SEngineEvent event{};
    event.kind = EEK_MOUSE;
    event.mouse.mouseKind = kind;
    event.mouse.x = x;
    event.mouse.y = y;
    event.mouse.wheel = wheel;
    return event;
}

// keyCode: the Windows virtual-key code (9 Tab, 13 Return, 27 Escape).
inline SEngineEvent keyEvent(s32 keyCode, bool pressed = true, wchar character = 0, bool shift = false,
                             bool control = false)
{
    SEngineEvent event{};
    event.kind = EEK_KEY;
    event.key.keyCode = keyCode;
    event.key.pressed = pressed;
    event.key.character = character;
    event.key.shift = shift;
    event.key.control = control;
    return event;
}

inline SEngineEvent guiEvent(gui::EGUIEventKind kind, gui::IGUIElement* caller, gui::IGUIElement* element = nullptr)
{
    SEngineEvent event{};
    event.kind = EEK_GUI;
    event.gui.guiKind = kind;
    event.gui.caller = caller;
    event.gui.element = element;
    return event;
}

// ---- clock -----------------------------------------------------------------

// Stops the engine's virtual clock at a time the test sets, for what reads
// os::virtualTimeMs; at the end of the scope the clock runs on from where it
// stood before. (FakeClock drives the real clock instead.)
class FrozenVirtualTime
{
public:
    explicit FrozenVirtualTime(u32 timeMs = 0) : Previous(os::virtualTimeMs())
    {
        os::stopTimer();
        os::setVirtualTime(timeMs);
    }
    ~FrozenVirtualTime()
    {
        os::setVirtualTime(Previous);
        os::startTimer();
    }
    FrozenVirtualTime(const FrozenVirtualTime&) = delete;
    FrozenVirtualTime& operator=(const FrozenVirtualTime&) = delete;

    void set(u32 timeMs) { os::setVirtualTime(timeMs); }

private:
    u32 Previous;
};

// ---- elements --------------------------------------------------------------

// An element with the base's behaviour that counts the live instances of its
// kind and, given a trace, notes "draw <id>", "afterDraw <id> <time>" and
// "event <id>" there.
class TestElement : public gui::IGUIElement
{
public:
    explicit TestElement(gui::IGUIElement* parent, s32 id = -1,
                         const core::recti& rectangle = core::recti(0, 0, 10, 10),
                         std::vector<std::string>* trace = nullptr, gui::IGUIEnvironment* environment = nullptr,
                         gui::EGUIElementType type = gui::EGUIET_ELEMENT)
        : IGUIElement(type, environment, parent, id, rectangle), Trace(trace)
    {
        ++live();
    }
    ~TestElement() override { --live(); }

    // Elements of this kind alive in the process.
    static s32& live()
    {
        static s32 count = 0;
        return count;
    }

    void draw() override
    {
        note("draw " + std::to_string(ID));
        IGUIElement::draw();
    }
    void afterDraw(u32 timeMs) override
    {
        note("afterDraw " + std::to_string(ID) + " " + std::to_string(timeMs));
        IGUIElement::afterDraw(timeMs);
    }
    bool handleEvent(const SEngineEvent& event) override
    {
        note("event " + std::to_string(ID));
        return Consume || IGUIElement::handleEvent(event);
    }

    // What handleEvent answers before it asks the parent.
    bool Consume = false;
    std::vector<std::string>* Trace;

private:
    void note(const std::string& line)
    {
        if (Trace)
            Trace->push_back(line);
    }
};

// A test element under parent (which must not be null) that only the parent
// holds, as the environment's add operations leave their elements.
inline TestElement* addTestElement(gui::IGUIElement* parent, s32 id, const core::recti& rectangle,
                                   std::vector<std::string>* trace = nullptr)
{
    auto* element = new TestElement(parent, id, rectangle, trace);
    element->releaseReference();
    return element;
}

// ---- leak check ------------------------------------------------------------

// Declared before what a test makes, so that it is destroyed after it: then
// as many test elements and counted textures are alive as when it was made.
class GUILeakCheck
{
public:
    GUILeakCheck() : Elements(TestElement::live()), Textures(CountedTexture::live()) {}
    ~GUILeakCheck()
    {
        EXPECT_EQ(TestElement::live(), Elements) << "test elements left alive";
        EXPECT_EQ(CountedTexture::live(), Textures) << "textures left alive";
    }
    GUILeakCheck(const GUILeakCheck&) = delete;
    GUILeakCheck& operator=(const GUILeakCheck&) = delete;

private:
    s32 Elements;
    s32 Textures;
};

} // namespace ulx::test

#pragma once
// The fixture of the environment and element tests: a real environment over
// a recording null driver of 800 x 600 and a real file system, a logger that
// keeps the messages, a user receiver, a font of fixed-size glyphs to measure
// with, elements that note what reaches them, and the leak check.

#include "gui/CGUIEnvironment.h"
#include "gui/IGUIFont.h"
#include "gui/IGUISkin.h"

#include "foundation/io/IFileSystem.h"
#include "support/GUITestKit.h"
#include "support/Held.h"
#include "support/RecordingEventReceiver.h"
#include "support/RecordingLogger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace ulx::gui::test {

using ulx::test::Held;
using ulx::test::keyEvent;
using ulx::test::mouseEvent;

// Every character 8 pixels wide (or as set), every line ("\r", "\n" or
// "\r\n" ends one) 10 pixels high, with a settable line spacing; notes each
// text it draws.
class FixedFont : public IGUIFont
{
public:
    explicit FixedFont(u32 charWidth = 8) : CharWidth(charWidth) {}

    struct Draw
    {
        std::u16string text;
        core::recti rect;
        video::SColor colour;
        bool centreHorizontally, centreVertically;
        std::optional<core::recti> clip;
    };

    void draw(const wchar* text, const core::recti& rect, video::SColor colour, bool centreHorizontally,
              bool centreVertically, const core::recti* clip) override
    {
        Draws.push_back({text ? text : u"", rect, colour, centreHorizontally, centreVertically,
                         clip ? std::optional<core::recti>(*clip) : std::nullopt});
    }
    core::size2du dimension(const wchar* text) const override
    {
        u32 widest = 0, width = 0, lines = 1;
        for (const wchar* c = text; c && *c; ++c) {
            if (*c == u'\r' || *c == u'\n') {
                if (*c == u'\r' && c[1] == u'\n')
                    ++c;
                ++lines;
                width = 0;
                continue;
            }
            width += CharWidth;
            widest = std::max(widest, width);
        }
        return core::size2du(widest, lines * 10);
    }
    s32 characterAt(const wchar*, s32) const override { return -1; }
    void setCharacterSpacing(s32) override {}
    void setLineSpacing(s32 spacing) override { Spacing = spacing; }
    s32 pairSpacing(const wchar*, const wchar*) const override { return 0; }
    s32 lineSpacing() const override { return Spacing; }

    std::vector<Draw> Draws;
    u32 CharWidth;
    s32 Spacing = 0;
};

// A test element of the environment that keeps every event it gets, vetoes
// the GUI event kinds it is told to and, before it notes an event, runs a
// hook that may take it out of the tree: the element must still be alive
// when the hook returns.
class ProbeElement : public ulx::test::TestElement
{
public:
    ProbeElement(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle)
        : TestElement(parent, id, rectangle, nullptr, environment)
    {
    }

    bool handleEvent(const SEngineEvent& event) override
    {
        const bool hooked = OnEvent && OnEvent(event);
        Events.push_back(event);
        if (event.kind == EEK_GUI && Vetoes.count(event.gui.guiKind))
            return true;
        return hooked || Consume || IGUIElement::handleEvent(event);
    }

    // The GUI events received, as (kind, caller, other element).
    std::vector<std::tuple<EGUIEventKind, IGUIElement*, IGUIElement*>> guiEvents() const
    {
        std::vector<std::tuple<EGUIEventKind, IGUIElement*, IGUIElement*>> out;
        for (const SEngineEvent& e : Events)
            if (e.kind == EEK_GUI)
                out.emplace_back(e.gui.guiKind, e.gui.caller, e.gui.element);
        return out;
    }

    std::set<EGUIEventKind> Vetoes;
    std::function<bool(const SEngineEvent&)> OnEvent;
    std::vector<SEngineEvent> Events;
};

class GUIEnvironmentTest : public ::testing::Test
{
protected:
    GUIEnvironmentTest() { Env->setUserEventReceiver(&Receiver); }

    // A probe under parent (the root when null) that only the parent holds.
    ProbeElement* addProbe(s32 id, const core::recti& rectangle, IGUIElement* parent = nullptr)
    {
        auto* probe = new ProbeElement(Env.get(), parent ? parent : Env->rootElement(), id, rectangle);
        probe->releaseReference();
        return probe;
    }

    bool logged(const std::string& line, ELogLevel level = ELL_ERROR) const { return Logger.has(line, level); }

    // The GUI events of the given kind that reached the user receiver.
    std::vector<SEngineEvent> receivedGUIEvents(EGUIEventKind kind) const
    {
        std::vector<SEngineEvent> out;
        for (const SEngineEvent& e : Receiver.events)
            if (e.kind == EEK_GUI && e.gui.guiKind == kind)
                out.push_back(e);
        return out;
    }

    ulx::test::GUILeakCheck LeakCheck;
    ulx::test::RecordingLogger Logger;
    RecordingEventReceiver Receiver;
    Held<io::IFileSystem> Files{io::createFileSystem()};
    Held<ulx::test::RecordingNullDriver> Driver{new ulx::test::RecordingNullDriver(Files.get())};
    Held<CGUIEnvironment> Env{
        static_cast<CGUIEnvironment*>(createGUIEnvironment(Files.get(), Driver.get(), nullptr))};
};

} // namespace ulx::gui::test

/*
 * Surrounds a real CPlayer with replaceable parts, so that a test can decide what the player finds
 * and read back what it did. Settings and a TestDocument go through PlayerExecutable::write() into
 * a file, which the player locates by asking the process services. The hooks are static functions
 * without a context argument and find their test through PlayerWorld::current(), the world
 * constructed last. The world and the executable must therefore exist before the player and
 * outlive it, since doubles still write into the world's trace while they are destroyed. The
 * pointers a world keeps to its doubles are borrowed and hold no reference.
 */
#pragma once
// Doubles of the player tests. The player makes its device through its
// device hook; the hook here notes every record it is given, makes a
// windowless device only for the drivers the test lets succeed, and gives
// that device a recording null driver, a scene manager that makes scene
// managers of its own kind (so the document's scenes get them), a recording
// GUI environment with list boxes and a font, and a cursor control. Sound,
// script engine, VR support, physics, HTTP and the default camera come
// through their hooks from recording doubles. Every double notes what
// matters into one trace, so a test sees the order of calls across them.
// The player's executable is a file written by the test: a stub, the
// document and the settings trailer.

#include "foundation/io/CAttributes.h"
#include "gui/IGUIFont.h"
#include "gui/IGUIListBox.h"
#include "platform/dialogs/IMessageBoxes.h"
#include "platform/process/IProcessServices.h"
#include "player/CKestoSerializer.h"
#include "player/COculusRiftSupport.h"
#include "player/CPlayer.h"
#include "player/CUlxEditServices.h"
#include "player/INetworkSupport.h"
#include "player/IPhysicsSimulation.h"
#include "player/IScriptEngine.h"
#include "player/PlayerCreatorHooks.h"
#include "player/SPublishedSettings.h"
#include "player/behaviours/CKestoAnimator3rdPersonCamera.h"
#include "player/behaviours/CKestoAnimatorCollisionResponse.h"
#include "player/behaviours/CKestoAnimatorGameAI.h"
#include "player/behaviours/CKestoAnimatorOnClick.h"
#include "player/nodes/CKestoCameraSceneNode.h"
#include "player/nodes/CKestoMeshSceneNode.h"
#include "scene/CCameraSceneNode.h"
#include "scene/IMetaTriangleSelector.h"
#include "scene/SMesh.h"
#include "scene/device/ICursorControl.h"
#include "sound/ISoundEngine.h"
#include "tests/support/FakeSceneManager.h"
#include "tests/support/GUIEnvironmentDoubles.h"
#include "tests/support/HeadlessDeviceStub.h"
#include "tests/support/KestoDocumentBuilder.h"
#include "tests/support/PhysicsSimulationStub.h"
#include "tests/support/RecordingNullDriver.h"
#include "tests/support/sound/StubSoundEngine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

// Its own namespace: the document tests in the same program have doubles
// of their own.
namespace ulx::test::playerkit {

// Keeps the low eight bits of each 16-bit unit, which is enough for the plain ASCII captions and
// console lines compared in tests; other characters come out garbled. Null gives an empty string.
inline std::string narrowText(const wchar* text)
{
    std::string out;
    while (text && *text)
        out += static_cast<char>(*text++);
    return out;
}

// ---- GUI ------------------------------------------------------------------------

class RecordingListBox : public gui::IGUIListBox
{
public:
    // The base gets no parent and the id -1 whatever the caller asked for. The id that was passed
    // to addListBox() is kept in the environment's ListBoxIds.
    RecordingListBox(gui::IGUIEnvironment* environment, const core::recti& rect)
        : IGUIListBox(environment, nullptr, -1, rect), Rect(rect)
    {
    }
    u32 itemCount() const override { return static_cast<u32>(Items.size()); }
    // The pointer leads into the stored string, so it is good only until that item is removed or
    // the list changes.
    const wchar* listItem(u32 index) const override { return index < Items.size() ? Items[index].c_str() : nullptr; }
    s32 addItem(const wchar* text) override
    {
        Items.push_back(text ? text : u"");
        return static_cast<s32>(Items.size()) - 1;
    }
    // An index past the end is ignored. The selection is left as it was, so after a removal it can
    // name a different item or none.
    void removeItem(u32 index) override
    {
        if (index < Items.size())
            Items.erase(Items.begin() + index);
    }
    // An index at or past the end clears the selection: with three items, 2 is kept and 3 becomes
    // -1. A negative index is stored as it comes.
    void setSelected(s32 index) override { Selected = index < static_cast<s32>(Items.size()) ? index : -1; }
    void setAutoScroll(bool on) override { AutoScroll = on; }
    // The rest of the list box does not concern the player.
    s32 addItem(const wchar* text, s32) override { return addItem(text); }
    s32 icon(u32) const override { return -1; }
    void setSpriteBank(gui::IGUISpriteBank*) override {}
    void clear() override { Items.clear(); }
    s32 selected() const override { return Selected; }
    bool isAutoScroll() const override { return AutoScroll; }
    void setItemOverrideColor(u32, gui::EGUIListBoxColor, video::SColor) override {}
    void setItemOverrideColor(u32, video::SColor) override {}
    void clearItemOverrideColor(u32, gui::EGUIListBoxColor) override {}
    void clearItemOverrideColor(u32) override {}
    bool hasItemOverrideColor(u32, gui::EGUIListBoxColor) const override { return false; }
    video::SColor itemOverrideColor(u32, gui::EGUIListBoxColor) const override { return video::SColor(0); }
    video::SColor itemDefaultColor(gui::EGUIListBoxColor) const override { return video::SColor(0); }
    void setItem(u32, const wchar*, s32) override {}
    // Answers the index as if the item had gone in, but stores nothing, so itemCount() and lines()
    // do not change.
    s32 insertItem(u32 index, const wchar*, s32) override { return static_cast<s32>(index); }
    void swapItems(u32, u32) override {}

    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        for (const std::u16string& item : Items)
            out.push_back(narrowText(item.c_str()));
        return out;
    }

    std::vector<std::u16string> Items;
    core::recti Rect;
    s32 Selected = -1;
    bool AutoScroll = false;
};

class RecordingFont : public gui::IGUIFont
{
public:
    // One call of draw() with its arguments. Of the clip rectangle only its presence is kept, so a
    // test can tell that clipping was asked for but not where.
    struct Draw
    {
        std::u16string text;
        core::recti rect;
        video::SColor colour;
        bool centreHorizontally, centreVertically, clipped;
    };
    void draw(const wchar* text, const core::recti& rect, video::SColor colour, bool centreHorizontally,
              bool centreVertically, const core::recti* clip) override
    {
        Draws.push_back({text ? text : u"", rect, colour, centreHorizontally, centreVertically, clip != nullptr});
    }
    // Text measures zero by zero here, so a caller that placed text by its measured size would get
    // the same position for any string.
    core::size2du dimension(const wchar*) const override { return core::size2du(0, 0); }
    s32 characterAt(const wchar*, s32) const override { return -1; }
    void setCharacterSpacing(s32) override {}
    void setLineSpacing(s32) override {}
    s32 pairSpacing(const wchar*, const wchar*) const override { return 0; }
    s32 lineSpacing() const override { return 0; }
    std::vector<Draw> Draws;
};

// Makes list boxes and answers a font; notes "gui drawAll" in the trace.
class RecordingGUIEnvironment : public NullGUIEnvironment
{
public:
    explicit RecordingGUIEnvironment(std::vector<std::string>* trace) : Trace(trace) {}
    // Each list box and the font still carry the reference of their creation, which this
    // environment owns. Dropping it here means that pointers given out earlier, such as the
    // player's debug console, must not be used after the environment is gone.
    ~RecordingGUIEnvironment() override
    {
        for (RecordingListBox* box : ListBoxes)
            box->releaseReference();
        Font->releaseReference();
    }

    void drawAll() override
    {
        if (Trace)
            Trace->push_back("gui drawAll");
    }
    // The parent element is ignored and the box is not put into an element tree. The caller gets a
    // borrowed pointer; the creating reference stays with ListBoxes.
    gui::IGUIListBox* addListBox(const core::recti& rect, gui::IGUIElement*, s32 id, bool drawBackground) override
    {
        if (Trace)
            Trace->push_back("addListBox");
        auto* box = new RecordingListBox(this, rect);
        ListBoxIds.push_back(id);
        ListBoxBackgrounds.push_back(drawBackground);
        ListBoxes.push_back(box);
        return box;
    }
    gui::IGUIFont* builtInFont() const override { return Font; }

    std::vector<std::string>* Trace;
    std::vector<RecordingListBox*> ListBoxes;
    // Runs parallel to ListBoxes, as ListBoxBackgrounds does: entry i of each belongs to the same
    // addListBox() call.
    std::vector<s32> ListBoxIds;
    std::vector<bool> ListBoxBackgrounds;
    // Made together with the environment, so a test reads the loading screen's text from the one
    // font that builtInFont() hands out.
    RecordingFont* Font = new RecordingFont();
};

class RecordingCursorControl : public gui::ICursorControl
{
public:
    void setVisible(bool visible) override { Visible.push_back(visible); }
    // The cursor counts as visible until the first setVisible(); after that the last value set
    // decides.
    bool isVisible() const override { return Visible.empty() || Visible.back(); }
    void setPosition(s32, s32) override {}
    void setPosition(const core::position2d<s32>&) override {}
    void setRelativePosition(f32, f32) override {}
    void setRelativePosition(const core::vector2d<f32>&) override {}
    core::position2d<s32> position() override { return {}; }
    core::vector2d<f32> relativePosition() override { return {}; }
    void setReferenceRect(core::rect<s32>*) override {}

    // Every visibility set, in order.
    std::vector<bool> Visible;
};

// Notes the message boxes shown while it lives.
class RecordingMessageBoxes : public os::IMessageBoxes
{
public:
    // Installs itself and remembers what was there before. With two of these alive at once, the
    // later one has to be destroyed first, otherwise the destructor of the earlier one restores
    // the wrong target.
    RecordingMessageBoxes() : previous(os::setMessageBoxes(this)) {}
    ~RecordingMessageBoxes() override { os::setMessageBoxes(previous); }
    // Answers OK at once whatever buttons were offered, so a test does not block on a box. Null
    // title or text is stored as an empty string.
    os::EMessageBoxAnswer showMessageBox(const char* title, const char* text, os::EMessageBoxButtons buttons,
                                         os::EMessageBoxIcon icon) override
    {
        shown.push_back({title ? title : "", text ? text : "", buttons, icon});
        return os::EMBA_OK;
    }
    struct Box
    {
        std::string title, text;
        os::EMessageBoxButtons buttons;
        os::EMessageBoxIcon icon;
    };
    std::vector<Box> shown;

private:
    os::IMessageBoxes* previous;
};

// ---- the device ---------------------------------------------------------------------

// What a test device is made with.
struct DeviceSetUp
{
    // May be null: the doubles that receive this pointer test it before they note anything.
    // Otherwise the vector must outlive the device.
    std::vector<std::string>* trace = nullptr;
    bool withGUI = true;
    // The window the driver's platform handles name.
    void* window = nullptr;
    // The desktop mode its video mode list reports.
    core::size2di desktop{1280, 1024};
    // Another recording driver in place of the plain one.
    std::function<RecordingNullDriver*(io::IFileSystem*, const core::size2du&)> makeDriver;
    // Told as the device's own destruction begins, before its services go.
    std::function<void()> onDestroyed;
};

// A device without a window whose parts are recording doubles. Driver, Scenes, GUI and Cursor are
// typed views of the same objects that the base class holds as VideoDriver, SceneManager,
// GUIEnvironment and CursorControl; this class does not release them itself.
class PlayerTestDevice : public HeadlessDeviceStub
{
public:
    PlayerTestDevice(const SDeviceCreationRecord& record, const DeviceSetUp& setUp)
        : HeadlessDeviceStub(record), Trace(setUp.trace), OnDestroyed(setUp.onDestroyed)
    {
        std::vector<std::string>* trace = setUp.trace;
        const bool withGUI = setUp.withGUI;
        const core::size2du size(record.windowWidth, record.windowHeight);
        // The driver comes first because the scene manager is constructed with it, and it needs
        // the file system that the base constructor has already made.
        Driver = setUp.makeDriver ? setUp.makeDriver(FileSystem, size) : new RecordingNullDriver(FileSystem, size);
        // The driver claims the type that was asked for, so the player treats it as that driver
        // although nothing is rendered.
        Driver->typeAnswered = record.driverType;
        Driver->setExposedWindow(setUp.window);
        VideoModeList.setDesktopMode(32, setUp.desktop);
        // The callback captures the local trace pointer and not the device, so it depends on
        // nothing but the trace itself.
        Driver->onFrameCall = [trace](const char* call) {
            if (trace)
                trace->push_back(call);
        };
        VideoDriver = Driver;
        Scenes = new scene::FakeSceneManager(Driver);
        Scenes->Trace = trace;
        Scenes->Name = "device";
        Scenes->MakesNewSceneManagers = true;
        SceneManager = Scenes;
        // Without a GUI both GUI and the base's GUIEnvironment are left alone, which is how a test
        // gets a device that has no environment.
        if (withGUI) {
            GUI = new RecordingGUIEnvironment(trace);
            GUIEnvironment = GUI;
        }
        Cursor = new RecordingCursorControl();
        CursorControl = Cursor;
        setEventReceiver(record.eventReceiver);
    }

    ~PlayerTestDevice() override
    {
        if (OnDestroyed)
            OnDestroyed();
    }

    // The stub keeps its normal handling of the caption and the trace gets a narrowed copy, so the
    // text of each caption can be placed in the order of the start-up.
    void setWindowCaption(const wchar* text) override
    {
        HeadlessDeviceStub::setWindowCaption(text);
        if (Trace)
            Trace->push_back("caption " + narrowText(text));
    }

    std::vector<std::string>* Trace;
    std::function<void()> OnDestroyed;
    RecordingNullDriver* Driver;
    scene::FakeSceneManager* Scenes;
    RecordingGUIEnvironment* GUI = nullptr;
    RecordingCursorControl* Cursor;
};

// ---- sound, scripts, VR, physics, HTTP ----------------------------------------------

class RecordingSoundEngine : public sonavert::test::StubSoundEngine
{
public:
    explicit RecordingSoundEngine(std::vector<std::string>* trace) : Trace(trace) {}
    // Noted from the destructor, so the entry appears when the last reference goes and not when
    // some owner merely drops its own.
    ~RecordingSoundEngine() override
    {
        if (Trace)
            Trace->push_back("sound released");
    }
    struct Listener
    {
        core::vector3df position, look, velocity, up;
    };
    void setListener(const core::vector3df& position, const core::vector3df& look, const core::vector3df& velocity,
                     const core::vector3df& up) override
    {
        Listeners.push_back({position, look, velocity, up});
        if (Trace)
            Trace->push_back("listener");
    }
    std::vector<std::string>* Trace;
    std::vector<Listener> Listeners;
};

// Notes scripts and function calls without running them. It holds a counted reference to the scene
// manager it was given, as an owner would, so a test also exercises the lifetime of the scenes.
class RecordingScriptEngine : public IScriptEngine
{
public:
    RecordingScriptEngine(OstriluxDevice* device, std::vector<std::string>* trace) : Device(device), Trace(trace) {}
    ~RecordingScriptEngine() override
    {
        // Gives back the reference to the last scene manager. Passing null adds no trace entry, so
        // "script engine released" is the only mark the destruction leaves here.
        setSceneManager(nullptr);
        if (Trace)
            Trace->push_back("script engine released");
    }

    struct Run
    {
        std::string text, name;
    };

    // The new manager is referenced before the old one is released. In the other order, setting
    // the same manager again could destroy it between the two steps. Null clears the manager and
    // is neither listed nor traced.
    void setSceneManager(scene::ISceneManager* sceneManager) override
    {
        if (sceneManager)
            sceneManager->addReference();
        if (SceneManager)
            SceneManager->releaseReference();
        SceneManager = sceneManager;
        if (sceneManager) {
            SceneManagersGiven.push_back(sceneManager);
            if (Trace)
                Trace->push_back("script scene manager");
        }
    }
    scene::ISceneManager* sceneManager() override { return SceneManager; }
    OstriluxDevice* device() override { return Device; }
    bool reservedQuery() override { return false; }
    // Reports success without looking at the text. The trace gets just the name, so a test that
    // cares about the content reads Runs, whose order is the order of execution.
    bool executeScript(const char* text, const char* name) override
    {
        Runs.push_back({text ? text : "", name ? name : ""});
        if (Trace)
            Trace->push_back(std::string("execute ") + (name ? name : ""));
        return true;
    }
    // Supplies the name "script", which is why unnamed scripts appear in the trace as "execute
    // script".
    bool executeScript(const char* text) override { return executeScript(text, "script"); }
    bool executeFile(io::IReadFile*) override { return false; }
    bool executeFile(const char*) override { return false; }
    // The call is noted before OnCall runs, so whatever the test does in that callback comes after
    // the call in the trace. The name must not be null, because it is appended to a string.
    bool callFunction(const char* name) override
    {
        note(std::string("call ") + name);
        if (OnCall)
            OnCall(name);
        return true;
    }
    bool registerNativeFunction(ScriptNativeHandler, const char*) override { return true; }
    // A new, empty set of attributes on each call; the reference of its creation passes to the
    // caller.
    io::IAttributes* argumentsAsAttributes() override { return new io::CAttributes(); }
    void returnVector3d(f32, f32, f32) override {}
    void returnInt(s32) override {}
    void returnBool(bool) override {}
    void returnWideString(const wchar*) override {}
    void returnString(const char*) override {}
    void returnFloat(f32) override {}
    void returnSceneNode(scene::ISceneNode*) override {}
    s32 nextScriptObjectId() override { return 0; }
    // The value becomes part of the entry: a function "tick" called with 5 is noted as "call
    // tick(5)". OnCall is not run for this form.
    bool callFunction(const char* name, s32 value) override
    {
        note(std::string("call ") + name + "(" + std::to_string(value) + ")");
        return true;
    }
    // The text argument is dropped, and the call goes on to the form without arguments, so it is
    // noted as "call " with the name alone and does reach OnCall.
    bool callFunction(const char* name, const char*) override { return callFunction(name); }
    bool callFunction(const char* name, s32 value, const void*, s32) override { return callFunction(name, value); }
    bool registerNativeFunction(ScriptNativeHandler, const char*, u32, u32) override { return true; }

    void note(const std::string& call)
    {
        Calls.push_back(call);
        if (Trace)
            Trace->push_back(call);
    }

    OstriluxDevice* Device;
    std::vector<std::string>* Trace;
    scene::ISceneManager* SceneManager = nullptr;
    std::vector<scene::ISceneManager*> SceneManagersGiven;
    std::vector<Run> Runs;
    std::vector<std::string> Calls;
    std::function<void(const char*)> OnCall;
};

// Plays a headset whose answers a test sets through the public fields. As they stand, the defaults
// describe one that is detected, does not quit and can be prepared. PlayerWorld::setUpVR is the
// place to change them before the player asks.
class RecordingVRSupport : public COculusRiftSupport
{
public:
    explicit RecordingVRSupport(std::vector<std::string>* trace) : Trace(trace) {}
    ~RecordingVRSupport() override { note("vr deleted"); }
    bool detect() override
    {
        note("vr detect");
        return Detects;
    }
    bool quitRequested() const override { return Quit; }
    // The creation record is left unchanged, so the attempts recorded with VR look the same as
    // those without it.
    void adjustCreationRecord(SDeviceCreationRecord&) override { note("vr adjust"); }
    bool prepare(OstriluxDevice*) override
    {
        note("vr prepare");
        return Prepares;
    }
    void setWorldScale(f32 scale) override
    {
        WorldScale = scale;
        note("vr scale");
    }
    // Counted but not traced, so a toggle cannot be placed in the order of the other calls.
    void toggleDistortion() override { ++Toggles; }
    void drawFrame(scene::ISceneManager*) override { note("vr drawFrame"); }
    void setConstants(video::IMaterialRendererServices*, s32) override {}

    void note(const char* call)
    {
        if (Trace)
            Trace->push_back(call);
    }

    std::vector<std::string>* Trace;
    bool Detects = true;
    bool Quit = false;
    bool Prepares = true;
    // Starts at 0, while a TestDocument writes 1.0 unless told otherwise, so a scale that was not
    // handed over can be told from the default one.
    f32 WorldScale = 0;
    s32 Toggles = 0;
};

class RecordingPhysicsWorld : public PhysicsSimulationStub
{
public:
    explicit RecordingPhysicsWorld(std::vector<std::string>* trace) : Trace(trace) {}
    // The geometry's reference is dropped first. Released points to a flag owned by the test,
    // which can still be read when this object no longer exists and therefore has to outlive it.
    ~RecordingPhysicsWorld() override
    {
        setWorldGeometry(nullptr);
        if (Released)
            *Released = true;
        if (Trace)
            Trace->push_back("physics released");
    }
    // Takes the new reference before giving up the old one, so that setting the same selector
    // twice does not destroy it in between. Null just clears.
    void setWorldGeometry(scene::ITriangleSelector* selector) override
    {
        if (selector)
            selector->addReference();
        if (Geometry)
            Geometry->releaseReference();
        Geometry = selector;
    }
    scene::ITriangleSelector* worldGeometry() const override { return Geometry; }
    void rebuildStaticWorld(f32, f32, f32, f32) override {}
    void step() override
    {
        if (Trace)
            Trace->push_back("physics step");
    }

    std::vector<std::string>* Trace;
    scene::ITriangleSelector* Geometry = nullptr;
    f32 Gravity = 0;
    bool* Released = nullptr;
};

class RecordingNetworkSupport : public net::INetworkSupport
{
public:
    explicit RecordingNetworkSupport(std::vector<std::string>* trace) : Trace(trace) {}
    ~RecordingNetworkSupport() override
    {
        if (Trace)
            Trace->push_back("network released");
    }
    // Answers 0 and does not touch the callback, so a script waiting for a reply gets none.
    s32 request(const char*, net::INetworkRequestCallback*) override { return 0; }
    void cancelRequest(s32) override {}
    void update() override
    {
        if (Trace)
            Trace->push_back("http");
    }
    std::vector<std::string>* Trace;
};

// ---- nodes and behaviours --------------------------------------------------------------

// A behaviour of any type id, with the camera behaviours' look setting in
// its attributes and an optional step run on each event.
class TypedBehaviour : public scene::ISceneNodeAnimator
{
public:
    explicit TypedBehaviour(s32 type, bool lookOnlyWhenMouseDown = false)
        : Type(type), LookOnlyWhenMouseDown(lookOnlyWhenMouseDown)
    {
    }
    void animateNode(scene::ISceneNode*, u32) override {}
    scene::ISceneNodeAnimator* clone(scene::ISceneNode*, scene::ISceneManager*, void*) override { return nullptr; }
    s32 typeId() const override { return Type; }
    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const override
    {
        // A reader that knows just the general animator interface finds the look setting under
        // this name in the attributes.
        out->appendBool("LookOnlyWhenMouseDown", LookOnlyWhenMouseDown);
    }
    s32 Type;
    bool LookOnlyWhenMouseDown;
};

// What a behaviour kind offers beyond the world selector, as plain values;
// the calls that change them are noted.
template <class Kind>
class BehaviourKindValues : public Kind
{
};

// Commands and damage are written down and not carried out: the node does not move, and
// applyDamage() leaves Health at its value. A test that needs a changed health has to call
// setHealth().
template <>
class BehaviourKindValues<scene::CKestoAnimatorGameAI> : public scene::CKestoAnimatorGameAI
{
public:
    s32 health() const override { return Health; }
    // Health holds the last value and Sets the whole sequence, so a test can tell one change from
    // several that end in the same number.
    void setHealth(s32 health) override
    {
        Health = health;
        Sets.push_back(health);
    }
    f32 movementSpeed() const override { return Speed; }
    void setMovementSpeed(f32 speed) override { Speed = speed; }
    void applyDamage(s32 damage, scene::ISceneNode* node) override { Damages.push_back({damage, node}); }
    void cancelCommand(scene::ISceneNode* node) override { Commands.push_back({"cancel", node, {}, nullptr}); }
    void commandMoveTo(scene::ISceneNode* node, f32 x, f32 y, f32 z) override
    {
        Commands.push_back({"moveto", node, {x, y, z}, nullptr});
    }
    void commandAttack(scene::ISceneNode* node, scene::ISceneNode* target) override
    {
        Commands.push_back({"attack", node, {}, target});
    }
    // The position belongs to "moveto" and the target to "attack"; in the other commands they stay
    // at zero and null.
    struct Command
    {
        std::string name;
        scene::ISceneNode* node;
        core::vector3df position;
        scene::ISceneNode* target;
    };
    std::vector<Command> Commands;
    s32 Health = 100;
    f32 Speed = 50;
    std::vector<s32> Sets;
    std::vector<std::pair<s32, scene::ISceneNode*>> Damages;
};

template <>
class BehaviourKindValues<scene::CKestoAnimatorCollisionResponse> : public scene::CKestoAnimatorCollisionResponse
{
public:
    // The handout reaches this kind through the interface's setWorld; the
    // selector fakes of every kind note it under one name.
    virtual void setWorldSelector(scene::ITriangleSelector*) {}
    // Forwards to the virtual above, which SelectorTakingBehaviour overrides, so a selector given
    // through either name ends up in the same counted pointer.
    void setWorld(scene::ITriangleSelector* world) override { setWorldSelector(world); }
    void setSlidingValue(f32 value) override
    {
        Sliding = value;
        // std::to_string writes six decimals, so a value of 0.5 is noted as "set 0.500000". The
        // notes of fixSlidingValue() and restart() share this list and show the order of the
        // three.
        Notes.push_back("set " + std::to_string(value));
    }
    f32 slidingValue() const override { return Sliding; }
    void fixSlidingValue() override { Notes.push_back("fix"); }
    void setLinearVelocity(f32 x, f32 y, f32 z) override { Velocities.push_back({x, y, z}); }
    void restart() override { Notes.push_back("restart"); }
    std::vector<core::vector3df> Velocities;
    f32 Sliding = 0.0005f;
    std::vector<std::string> Notes;
};

// A behaviour that takes the world selector, of one of the four kinds.
template <class Kind>
class SelectorTakingBehaviour : public BehaviourKindValues<Kind>
{
public:
    explicit SelectorTakingBehaviour(s32 type) : Type(type) {}
    // Drops the selector's reference through the same setter. Inside a destructor the call
    // resolves to this class's version, which is the one that holds the pointer.
    ~SelectorTakingBehaviour() override { setWorldSelector(nullptr); }
    void animateNode(scene::ISceneNode*, u32) override {}
    scene::ISceneNodeAnimator* clone(scene::ISceneNode*, scene::ISceneManager*, void*) override { return nullptr; }
    s32 typeId() const override { return Type; }
    void setWorldSelector(scene::ITriangleSelector* selector) override
    {
        // Counts calls with null as well, so Calls says how often the selector was handed out or
        // taken back and Selector says what was given last.
        ++Calls;
        if (selector)
            selector->addReference();
        if (Selector)
            Selector->releaseReference();
        Selector = selector;
    }
    s32 Type;
    s32 Calls = 0;
    scene::ITriangleSelector* Selector = nullptr;
};

// The scene's camera node kind.
class FakeKestoCamera : public CKestoCameraSceneNode
{
public:
    // Looks from the origin along the positive z axis to (0, 0, 100). Active is a plain field that
    // isActive() returns, so a test chooses the active camera without going through the scene
    // manager.
    FakeKestoCamera(scene::ISceneNode* parent, scene::ISceneManager* sceneManager, bool active)
        : CKestoCameraSceneNode(parent, sceneManager, -1, core::vector3df(0, 0, 0), core::vector3df(0, 0, 100),
                                nullptr),
          Active(active)
    {
    }
    bool isActive() const override { return Active; }
    u32 typeId() const override { return makeKindId("kcam"); }
    // Packs the first four characters with the first one in the lowest byte: "kcam" gives
    // 0x6d61636b. The step through u8 keeps a character above 127 from spreading its sign into the
    // higher bytes. The string needs at least four characters.
    static u32 makeKindId(const char* id)
    {
        return static_cast<u32>(static_cast<u8>(id[0])) | (static_cast<u32>(static_cast<u8>(id[1])) << 8) |
               (static_cast<u32>(static_cast<u8>(id[2])) << 16) | (static_cast<u32>(static_cast<u8>(id[3])) << 24);
    }
    bool Active;
};

// The program's mesh node kind, colliding, over a mesh of its own.
class CollidingMeshNode : public CKestoMeshSceneNode
{
public:
    CollidingMeshNode(scene::ISceneNode* parent, scene::ISceneManager* sceneManager)
        : CKestoMeshSceneNode(parent, sceneManager, -1, core::vector3df(0, 0, 0), core::vector3df(0, 0, 0),
                              core::vector3df(1, 1, 1), nullptr)
    {
    }
    // Releases the mesh created with this node. getMesh() hands out the pointer without a
    // reference of its own, so a user that keeps it beyond the node must add one.
    ~CollidingMeshNode() override { Mesh->releaseReference(); }
    void draw() override {}
    const core::aabbox3df& localBoundingBox() const override { return Box; }
    u32 typeId() const override { return FakeKestoCamera::makeKindId("kmsh"); }
    scene::IMesh* getMesh() override { return Mesh; }
    bool isCollisionEnabled() const override { return true; }
    IKestoMetaDataContainer* metaDataContainer() override { return nullptr; }
    bool shouldWriteMaterials() const override { return false; }
    void setUseOwnMesh(bool) override {}

    scene::SMesh* Mesh = new scene::SMesh();
    // A fixed cube from -1 to 1, not computed from the mesh, which is empty.
    core::aabbox3df Box{-1, -1, -1, 1, 1, 1};
};

// A new node below the parent, owned by it.
template <class Node, class... Arguments>
Node* addNode(scene::ISceneNode* parent, Arguments... arguments)
{
    Node* node = new Node(parent, parent->sceneManager(), arguments...);
    // The parent's reference now keeps the node alive, and the returned pointer is valid as long
    // as the parent keeps the child. The parent must not be null, because its scene manager is
    // asked for above.
    node->releaseReference();
    return node;
}

// Adds a behaviour to a node and drops the creator's reference.
template <class B>
B* attach(scene::ISceneNode* node, B* behaviour)
{
    // Added before the release below: the node must hold its own reference by the time the
    // creator's one goes, or the behaviour would be destroyed at once.
    node->addAnimator(behaviour);
    behaviour->releaseReference();
    return behaviour;
}

// ---- the environment of one player -----------------------------------------------------

// Installs every hook for its lifetime and keeps what the hooks made.
class PlayerWorld
{
public:
    // Each setter returns the hook it replaces, and the world that was current is kept as well.
    // Worlds can therefore be nested, as the case loops do with a local one inside the fixture's,
    // provided that the inner one is destroyed first.
    PlayerWorld()
    {
        previousWorld = current();
        current() = this;
        previousDevice = setPlayerDeviceCreator(&PlayerWorld::createDevice);
        previousSound = setPlayerSoundEngineCreator(&PlayerWorld::createSound);
        previousScript = setPlayerScriptEngineCreator(&PlayerWorld::createScript);
        previousVR = setVRSupportCreator(&PlayerWorld::createVR);
        previousCamera = setDefaultCameraCreator(&PlayerWorld::createCamera);
        previousPhysics = ulxedit::setPhysicsSimulationCreator(&PlayerWorld::createPhysics);
        previousNetwork = ulxedit::setNetworkSupportCreator(&PlayerWorld::createNetwork);
    }
    ~PlayerWorld()
    {
        setPlayerDeviceCreator(previousDevice);
        setPlayerSoundEngineCreator(previousSound);
        setPlayerScriptEngineCreator(previousScript);
        setVRSupportCreator(previousVR);
        setDefaultCameraCreator(previousCamera);
        ulxedit::setPhysicsSimulationCreator(previousPhysics);
        ulxedit::setNetworkSupportCreator(previousNetwork);
        // Puts the main build back whatever was set before this world, so the end of an inner
        // world also undoes a build chosen for the outer one.
        setPlayerBuild(EPB_QBXPLAY);
        current() = previousWorld;
    }
    // A copy would restore the same hooks a second time in its destructor and could bring back
    // ones that are out of date.
    PlayerWorld(const PlayerWorld&) = delete;
    PlayerWorld& operator=(const PlayerWorld&) = delete;

    // A local static inside a function defined in the class gives the whole program a single
    // pointer, even when several source files include this header. It is null while no world
    // exists.
    static PlayerWorld*& current()
    {
        static PlayerWorld* world = nullptr;
        return world;
    }

    // What the hooks do.
    std::function<bool(const SDeviceCreationRecord&)> deviceSucceeds = [](const SDeviceCreationRecord&) {
        return true;
    };
    bool withGUI = true;
    void* exposedWindow = nullptr;
    std::function<RecordingNullDriver*(io::IFileSystem*, const core::size2du&)> makeDriver;
    std::function<void()> onDeviceDestroyed;
    core::size2di desktop{1280, 1024};
    bool withSound = true;
    bool withVR = false;
    bool withPhysics = true;
    bool withNetwork = true;
    bool withDefaultCamera = true;
    // Null: the recording script engine; else the real one is made.
    bool realScriptEngine = false;
    // The turns the player's device runs (negative: until closed).
    s32 deviceTurns = -1;
    // The frame rate its driver answers; unset: the null driver's.
    std::optional<s32> deviceFps;
    std::function<void(RecordingVRSupport&)> setUpVR;

    // What they made.
    std::vector<std::string> trace;
    // Filled before the outcome is decided, so it also holds the failed attempts and the desktop
    // probe's record.
    std::vector<SDeviceCreationRecord> attempts;
    // The player's own device, not the probe's. Like the pointers below it is not cleared when the
    // object dies, so it must not be followed once the player has let go of it.
    PlayerTestDevice* device = nullptr;
    RecordingSoundEngine* sound = nullptr;
    RecordingScriptEngine* script = nullptr;
    RecordingVRSupport* vr = nullptr;
    std::vector<RecordingPhysicsWorld*> physicsWorlds;
    std::vector<f32> physicsGravities;
    std::vector<scene::ICameraSceneNode*> defaultCameras;
    std::vector<std::pair<scene::ISceneManager*, gui::ICursorControl*>> defaultCameraArguments;

    // The attempts as driver types, with fullscreen and stencil flags.
    std::string attemptText() const
    {
        // A fullscreen attempt with stencil on type 5 followed by a plain one on type 3 gives "5FS
        // 3 ". The space after the last attempt is part of the result.
        std::string out;
        for (const SDeviceCreationRecord& r : attempts)
            out += std::to_string(r.driverType) + (r.fullscreen ? "F" : "") + (r.stencilBuffer ? "S" : "") + " ";
        return out;
    }

    // Looks for an entry equal to the whole text: "script engine 1 api" does not match "script
    // engine 1 api sound".
    bool traced(const std::string& call) const
    {
        for (const std::string& t : trace)
            if (t == call)
                return true;
        return false;
    }

private:
    static OstriluxDevice* createDevice(const SDeviceCreationRecord& record)
    {
        PlayerWorld* w = current();
        // Recorded before deviceSucceeds is asked, so a refused driver still shows in the attempts
        // and in the trace.
        w->attempts.push_back(record);
        w->trace.push_back("device " + std::to_string(record.driverType));
        if (!w->deviceSucceeds(record))
            return nullptr;
        DeviceSetUp setUp;
        setUp.trace = &w->trace;
        setUp.withGUI = w->withGUI;
        setUp.window = w->exposedWindow;
        setUp.desktop = w->desktop;
        // A record with an event receiver is the player's. The probe's device gets the plain
        // driver and no destruction callback, so onDeviceDestroyed does not fire when the probe is
        // thrown away.
        if (record.eventReceiver) {
            setUp.makeDriver = w->makeDriver;
            setUp.onDestroyed = w->onDeviceDestroyed;
        }
        auto* device = new PlayerTestDevice(record, setUp);
        // The desktop probe's null device is no player device.
        if (record.eventReceiver) {
            w->device = device;
            device->TurnsLeft = w->deviceTurns;
            device->Driver->fpsAnswered = w->deviceFps;
        }
        return device;
    }
    // The request is traced even if no engine is made. A missing device id is written as "-" so
    // that it leaves a visible mark, a missing version as nothing.
    static sonavert::ISoundEngine* createSound(s32 driver, s32 options, const char* deviceId, const char* version)
    {
        PlayerWorld* w = current();
        w->trace.push_back("sound " + std::to_string(driver) + " " + std::to_string(options) + " " +
                           (deviceId ? deviceId : "-") + " " + (version ? version : ""));
        if (!w->withSound)
            return nullptr;
        w->sound = new RecordingSoundEngine(&w->trace);
        return w->sound;
    }
    static IScriptEngine* createScript(OstriluxDevice* device, sonavert::ISoundEngine* sound, s32 word,
                                       bool installApi, bool reportAll)
    {
        PlayerWorld* w = current();
        // The words are added just where they apply, so their absence can be tested too: without a
        // sound engine the entry ends at " api" or " all", or at the number.
        w->trace.push_back("script engine " + std::to_string(word) + (installApi ? " api" : "") +
                           (reportAll ? " all" : "") + (sound ? " sound" : ""));
        if (w->realScriptEngine) {
            // With this hook still installed, asking for the creator would lead straight back here
            // and recurse. It is taken out for the one call and put back right after, so a later
            // engine is traced as well. The script pointer of the world stays null on this path.
            setPlayerScriptEngineCreator(nullptr);
            IScriptEngine* real = playerScriptEngineCreator()(device, sound, word, installApi, reportAll);
            setPlayerScriptEngineCreator(&PlayerWorld::createScript);
            return real;
        }
        w->script = new RecordingScriptEngine(device, &w->trace);
        return w->script;
    }
    static COculusRiftSupport* createVR()
    {
        PlayerWorld* w = current();
        w->trace.push_back("vr created");
        if (!w->withVR)
            return nullptr;
        w->vr = new RecordingVRSupport(&w->trace);
        // Runs on the finished double before the player gets to see it, so even the answer of the
        // first detect() can be chosen by the test.
        if (w->setUpVR)
            w->setUpVR(*w->vr);
        return w->vr;
    }
    static scene::ICameraSceneNode* createCamera(scene::ISceneManager* sceneManager, gui::ICursorControl* cursor)
    {
        PlayerWorld* w = current();
        // The arguments are kept even when no camera is made, whereas the "default camera" entry
        // appears only for one that is.
        w->defaultCameraArguments.push_back({sceneManager, cursor});
        if (!w->withDefaultCamera)
            return nullptr;
        auto* camera = new scene::CCameraSceneNode(sceneManager->rootNode(), sceneManager, -1,
                                                   core::vector3df(0, 0, 0), core::vector3df(0, 0, 100), nullptr);
        // attach() drops the behaviour's creating reference and leaves it to the camera. The
        // camera's own creating reference is not dropped here and goes to the caller with the
        // pointer.
        attach(camera, new TypedBehaviour(104));
        w->defaultCameras.push_back(camera);
        w->trace.push_back("default camera");
        return camera;
    }
    static physics::IPhysicsSimulation* createPhysics(OstriluxDevice*, f32 gravity)
    {
        PlayerWorld* w = current();
        // One gravity for each request, including those answered with null, so this list can be
        // longer than physicsWorlds.
        w->physicsGravities.push_back(gravity);
        if (!w->withPhysics)
            return nullptr;
        auto* world = new RecordingPhysicsWorld(&w->trace);
        world->Gravity = gravity;
        w->physicsWorlds.push_back(world);
        return world;
    }
    static net::INetworkSupport* createNetwork()
    {
        PlayerWorld* w = current();
        // The creation itself leaves no trace entry; the object shows up later through "http" and
        // "network released".
        return w->withNetwork ? new RecordingNetworkSupport(&w->trace) : nullptr;
    }

    PlayerWorld* previousWorld;
    PlayerDeviceCreator previousDevice;
    PlayerSoundEngineCreator previousSound;
    PlayerScriptEngineCreator previousScript;
    VRSupportCreator previousVR;
    DefaultCameraCreator previousCamera;
    ulxedit::PhysicsSimulationCreator previousPhysics;
    ulxedit::NetworkSupportCreator previousNetwork;
};

// ---- the executable ---------------------------------------------------------------------

// A scene of a test document.
struct TestScene
{
    std::string name;
    u32 background = 0xff102030u;
    // Kind 0 gets the camera and gravity chunks as well. For another kind only the name and the
    // background are written, and the fields below have no effect.
    s32 kind = 0;
    core::vector3df cameraPosition{1, 2, 3};
    core::vector3df cameraTarget{4, 5, 6};
    f32 gravity = 9.5f;
};

// A document of named scenes, with settings, scripts and a start scene.
struct TestDocument
{
    std::vector<TestScene> scenes;
    s32 startScene = 0;
    std::string title = "Title";
    s32 captionFlags = 0;
    bool physics = false;
    f32 worldScale = 1.0f;
    std::string globalScript;
    // Embedded files: kind flags, name, text (8 is a script).
    struct File
    {
        s32 kinds;
        std::string name, text;
    };
    std::vector<File> files;

    // Serialises the document in the order of its sections: settings, scenes, global script, start
    // scene, and then the embedded files in a top-level block of their own. The values are written
    // without names, so their order and types are part of the format and must not be rearranged.
    std::vector<u8> bytes() const
    {
        KestoDocumentBuilder doc;
        doc.header().begin(1);
        doc.chunk(20, [&](CKestoSerializer& w) {
            w.writeInt(1);
            w.writeCString(title.c_str());
            // Each beginChunk() needs an endChunk() with the same number before the next one
            // starts.
            w.beginChunk(21);
            for (s32 v : {640, 480, 4, 32, 0, 16})
                w.writeInt(v);
            w.writeInt(physics ? 4 : 0);
            for (bool b : {false, false, false, false})
                w.writeBool(b);
            w.endChunk(21);
            w.beginChunk(37);
            // Bit 2 is masked out: flags of 3 are written as 1. A test that sets this bit will not
            // find it in the document.
            w.writeInt(captionFlags & ~2);
            w.writeInt(0);
            w.endChunk(37);
            w.beginChunk(39);
            w.writeInt(0);
            w.writeFloat(worldScale);
            for (s32 v : {0, 0, 0, 0})
                w.writeInt(v);
            w.endChunk(39);
        });
        for (const TestScene& s : scenes) {
            doc.scene(s.kind, [&](CKestoSerializer& w) {
                w.beginChunk(26);
                w.writeCString(s.name.c_str());
                // The cast keeps the bit pattern, so a colour with full alpha, such as 0xff102030,
                // is written as a negative number with the same four bytes.
                w.writeInt(static_cast<s32>(s.background));
                w.endChunk(26);
                if (s.kind != 0)
                    return;
                w.beginChunk(1007);
                w.writeVector3(s.cameraPosition);
                w.writeVector3(s.cameraTarget);
                w.endChunk(1007);
                w.beginChunk(1008);
                w.writeFloat(s.gravity);
                w.endChunk(1008);
            });
        }
        // An empty string leaves the whole entry out, so the document has no global script at all
        // and not one of length zero.
        if (!globalScript.empty())
            doc.globalScript(globalScript.c_str());
        doc.startScene(startScene);
        doc.end();
        // Comes after the end() of the first block because it is a sibling and not a child of it.
        // With no files the block is missing entirely.
        if (!files.empty()) {
            doc.begin(12);
            for (const File& f : files)
                doc.embeddedFile(f.kinds, f.name.c_str(), f.text.data(), static_cast<s32>(f.text.size()));
            doc.end();
        }
        return doc.bytes();
    }
};

// Writes the player's executable (a stub, the document, the trailer) and is
// the executable the player finds, for its lifetime.
class PlayerExecutable : public os::IProcessServices
{
public:
    explicit PlayerExecutable(const std::string& name)
        : path((std::filesystem::temp_directory_path() / ("ulx_player_" + name + "_" + std::to_string(::getpid())))
                   .string())
    {
        // The defaults go in first so that fields not named here have a defined value; the
        // assignments after it override some of them. In the other order they would be lost.
        settings.setDefaults();
        settings.magic = SPublishedSettings::VALID_MAGIC;
        settings.driverType = EDT_OPENGL;
        settings.windowWidth = 800;
        settings.windowHeight = 600;
        settings.fullscreen = 0;
        settings.stencilBuffer = 0;
        // From here on the player's question for its executable is answered with this object's
        // path, although the file does not exist until write() is called.
        previous = os::setProcessServices(this);
    }
    ~PlayerExecutable() override
    {
        os::setProcessServices(previous);
        // Removing a file that was not written is no error here: the call then just returns false.
        std::filesystem::remove(path);
    }

    // Writes the file; without a document the trailer names none.
    void write(const TestDocument* document)
    {
        std::vector<u8> bytes(64, 'M');
        if (document) {
            const std::vector<u8> doc = document->bytes();
            // Taken before the document is appended, so the offset is the length of the stub, 64.
            settings.documentOffset = static_cast<u32>(bytes.size());
            settings.documentSize = static_cast<u32>(doc.size());
            bytes.insert(bytes.end(), doc.begin(), doc.end());
        } else {
            settings.documentOffset = 0;
            settings.documentSize = 0;
        }
        std::vector<u8> trailer(SPublishedSettings::TRAILER_SIZE);
        // Encoded after offset and size are known, because the trailer carries both. It is
        // appended last and so forms the end of the file.
        settings.encode(trailer.data());
        bytes.insert(bytes.end(), trailer.begin(), trailer.end());
        // Opening truncates the file, so a shorter document leaves no bytes of an earlier, longer
        // one behind. The stream closes when the function returns, before a player is constructed.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    void setLoadingText(const std::string& text)
    {
        // The field is cleared first, so a short text is followed by zeros and not by the rest of
        // an earlier one. A text as long as the field or longer fills it and leaves no terminating
        // zero, which is a case the tests use on purpose.
        std::memset(settings.loadingText, 0, sizeof(settings.loadingText));
        std::memcpy(settings.loadingText, text.data(), std::min(text.size(), sizeof(settings.loadingText)));
    }

    std::string executablePath() override { return path; }
    std::string temporaryFolder() override { return std::filesystem::temp_directory_path().string(); }
    // Reports failure without starting anything, so a test cannot launch a real process through
    // the player.
    int runCommand(const char*) override { return -1; }

    SPublishedSettings settings;
    std::string path;

private:
    os::IProcessServices* previous;
};

} // namespace ulx::test::playerkit

#pragma once
// A control interface for behaviour and action tests: it keeps variables
// (names compared with A to Z folded, as the player does; a created one is
// the integer 0), answers stored registry values from a map, and records
// every call as a line ("getVariable x create", "changed x", "save x",
// "load x", "switch s", "reload s", ...). ControlInterfaceInstalled puts it
// on a real services object for a test's scope.

#include "player/CKestoVariable.h"
#include "player/CUlxEditServices.h"
#include "player/IQBActionHandler.h"
#include "player/IQBControlInterface.h"

#include <map>
#include <string>
#include <vector>

namespace ulx::test {

class FakeControlInterface : public IQBControlInterface
{
public:
    ~FakeControlInterface() override
    {
        for (CKestoVariable* v : Variables)
            v->releaseReference();
        for (IQBActionHandler* h : Handlers)
            if (h)
                h->releaseReference();
    }

    void switchToScene(const char* name) override { note("switch", name); }
    void reloadScene(const char* name) override { note("reload", name); }
    void setPendingActiveCamera(scene::ICameraSceneNode* camera) override
    {
        PendingCamera = camera;
        Calls.push_back("camera");
    }
    IQBVariable* getVariable(const char* name, bool create) override
    {
        Calls.push_back("getVariable " + text(name) + (create ? " create" : ""));
        if (!name)
            return nullptr;
        if (CKestoVariable* found = find(name)) {
            found->addReference();
            return found;
        }
        if (!create)
            return nullptr;
        auto* made = new CKestoVariable();
        made->setName(name);
        Variables.push_back(made);
        made->addReference();
        return made;
    }
    void onVariableChanged(IQBVariable* variable) override { note("changed", variable ? variable->name() : nullptr); }
    IScriptEngine* getScriptEngine() override { return ScriptEngine; }
    physics::IPhysicsSimulation* getPhysicsWorld() override { return PhysicsWorld; }
    void storeOrLoadVariable(IQBVariable* variable, bool load) override
    {
        note(load ? "load" : "save", variable ? variable->name() : nullptr);
        if (!variable)
            return;
        if (!load) {
            Stored[variable->name()] = variable->valueAsText();
            return;
        }
        const auto it = Stored.find(variable->name());
        if (it != Stored.end())
            variable->setString(it->second.c_str());
    }
    void setCurrentExtensionScriptBehavior(scene::ISceneNodeAnimator* behavior) override
    {
        ExtensionBehaviour = behavior;
        Calls.push_back("extension behaviour");
    }
    s32 registerActionHandler(IQBActionHandler* handler) override
    {
        Calls.push_back("register handler");
        for (size_t i = 0; i < Handlers.size(); ++i)
            if (Handlers[i] == handler)
                return static_cast<s32>(i);
        if (handler)
            handler->addReference();
        Handlers.push_back(handler);
        return static_cast<s32>(Handlers.size() - 1);
    }
    video::IVideoStreamControl* getVideoStream(const char* fileName, bool create, IQBActionHandler*) override
    {
        Calls.push_back("video " + text(fileName) + (create ? " create" : ""));
        return nullptr;
    }
    net::INetworkSupport* getNetworkSupport() override { return NetworkSupport; }

    // The listed variable of that name, or null; no reference.
    CKestoVariable* find(const char* name) const
    {
        const core::stringc wanted(name);
        for (CKestoVariable* v : Variables)
            if (v->nameString().equalsIgnoringAsciiCase(wanted))
                return v;
        return nullptr;
    }
    // "text abc", "int 3", "float 5.5" or "missing", read without a call
    // being noted.
    std::string value(const char* name) const
    {
        CKestoVariable* v = find(name);
        if (!v)
            return "missing";
        const char* kind = v->isString() ? "text " : v->isInt() ? "int " : "float ";
        return kind + std::string(v->valueAsText());
    }

    std::vector<std::string> Calls;
    std::vector<CKestoVariable*> Variables;
    std::map<std::string, std::string> Stored;
    std::vector<IQBActionHandler*> Handlers;
    scene::ICameraSceneNode* PendingCamera = nullptr;
    scene::ISceneNodeAnimator* ExtensionBehaviour = nullptr;
    IScriptEngine* ScriptEngine = nullptr;
    physics::IPhysicsSimulation* PhysicsWorld = nullptr;
    net::INetworkSupport* NetworkSupport = nullptr;

private:
    static std::string text(const char* t) { return t ? t : "(null)"; }
    void note(const char* what, const char* name) { Calls.push_back(std::string(what) + " " + text(name)); }
};

// A real services object, current while it lives, with the given control
// interface (a FakeControlInterface unless another is given). When it goes,
// the object that was current before is current again.
class ControlInterfaceInstalled
{
public:
    explicit ControlInterfaceInstalled(IQBControlInterface* control = nullptr)
        : Services(new ulxedit::CUlxEditServices(nullptr, nullptr)), Control(control ? control : &Own)
    {
        Services->setControlInterface(Control);
    }
    ~ControlInterfaceInstalled()
    {
        Services->setControlInterface(nullptr);
        Services->releaseReference();
    }
    ControlInterfaceInstalled(const ControlInterfaceInstalled&) = delete;
    ControlInterfaceInstalled& operator=(const ControlInterfaceInstalled&) = delete;

    FakeControlInterface& fake() { return Own; }
    ulxedit::CUlxEditServices* services() const { return Services; }

private:
    FakeControlInterface Own;
    ulxedit::CUlxEditServices* Services;
    IQBControlInterface* Control;
};

} // namespace ulx::test

#pragma once
// The extension-script behaviour (behaviour 117): attaches a script class
// of the scene's author to a node. Its first step creates one instance in
// the script array "_qbxScriptCache", assigns the author's values and lets
// the instance ask for mouse and key events; every step then calls the
// instance's onAnimate, and input reaches onMouseEvent and onKeyEvent when
// asked for. The calls are script texts built here; their form is the
// contract with the scene's scripts. Main thread only.

#include "foundation/core/ulxString.h"
#include "player/behaviours/CKestoAnimatorBase.h"
#include "player/behaviours/SExtensionScriptProperty.h"

namespace ulx::scene {

class CKestoAnimatorExtensionScript : public CKestoAnimatorBase
{
public:
    explicit CKestoAnimatorExtensionScript(ISceneManager* sceneManager = nullptr);
    ~CKestoAnimatorExtensionScript() override;

    // Nothing in the editor or without a class name.
    void animateNode(ISceneNode* node, u32 timeMs) override;
    // Same class and clones of the values; a new instance on its first step.
    ISceneNodeAnimator* clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved) override;
    bool wantsCameraEvents() const override { return WantsMouse || WantsKey; }
    s32 typeId() const override;
    IQBAction* findActionOfType(s32 type) override;
    void replaceNodeId(s32 oldId, s32 newId) override;
    // Passes the event to the script when it asked for its kind; never takes
    // it.
    bool handleEvent(const SEngineEvent& event) override;

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    // From the script, through the player's current behaviour: keeps both
    // wishes and, unless on a camera (which passes its events on itself),
    // registers with the scene manager, also when both are false.
    virtual void registerEventReceiver(bool wantsMouse, bool wantsKey);

    const core::stringc& className() const { return ClassName; }
    void setClassName(const core::stringc& name) { ClassName = name; }
    ExtensionScriptProperties& properties() { return Properties; }
    s32 scriptObjectId() const { return ScriptObjectId; }
    bool wantsMouseEvents() const { return WantsMouse; }
    bool wantsKeyEvents() const { return WantsKey; }

    // The per-frame text for an instance.
    static core::stringc animateText(s32 objectId, s32 nodeId, u32 timeMs);
    // The text for a mouse or key event, or empty for one not passed on.
    static core::stringc eventText(s32 objectId, const SEngineEvent& event);

private:
    void runEventText(const core::stringc& text);

    core::stringc ClassName;
    ExtensionScriptProperties Properties;
    s32 ScriptObjectId = -1;
    bool WantsMouse = false;
    bool WantsKey = false;
    bool OnCamera = false;
};

} // namespace ulx::scene

#pragma once
// The key trigger (behaviour 112): runs its action list when a key, or the
// left or right mouse button (codes 1 and 2), goes down or comes up. It
// registers with its scene manager for input as soon as it knows its node
// and never consumes an event. Main thread only.

#include "player/behaviours/CKestoAnimatorBase.h"

namespace ulx::scene {

class CKestoAnimatorOnKeyPress : public CKestoAnimatorBase
{
public:
    enum EKeyEvent : s32 {
        KEY_PRESSED_DOWN = 0,
        // Any value but 0 fires on the way up.
        KEY_LEFT_UP = 1
    };

    // Registers at once when both are given (a clone).
    explicit CKestoAnimatorOnKeyPress(ISceneManager* sceneManager = nullptr, ISceneNode* node = nullptr);

    // Takes the node it is called for as its target (and registers).
    void animateNode(ISceneNode* node, u32 timeMs) override;
    ISceneNodeAnimator* clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved) override;
    s32 typeId() const override;
    // Always false, so the event goes on to the others.
    bool handleEvent(const SEngineEvent& event) override;

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    s32 keyEvent() const { return KeyEvent; }
    void setKeyEvent(s32 keyEvent) { KeyEvent = keyEvent; }
    // Any int: events are only compared with it.
    s32 key() const { return Key; }
    void setKey(s32 key) { Key = key; }
    // Stored and saved; firing does not look at it.
    bool onlyIfCameraActive() const { return OnlyIfCameraActive; }
    void setOnlyIfCameraActive(bool on) { OnlyIfCameraActive = on; }

private:
    enum { SLOT_ACTION = 0 };

    void fire();

    s32 KeyEvent = KEY_PRESSED_DOWN;
    bool OnlyIfCameraActive = true;
    s32 Key = 65;
};

} // namespace ulx::scene

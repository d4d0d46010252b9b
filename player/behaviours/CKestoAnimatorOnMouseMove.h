#pragma once
// The mouse-move trigger (behaviour 110): runs one action list when the
// pointer comes over its node and another when it leaves. It polls the
// cursor from its frame step, at most once per 200 ms of real time, with
// the click trigger's pick test; it never registers for input. The first
// poll after it is given a node only learns where the pointer is, so a
// pointer resting over the node at the start runs nothing. Main thread only.

#include "player/behaviours/CKestoAnimatorOnClick.h"

namespace ulx::scene {

class CKestoAnimatorOnMouseMove : public CKestoAnimatorOnClick
{
public:
    // Real milliseconds that must pass between two polls.
    static constexpr u32 POLL_INTERVAL_MS = 200;

    // The factory's defaults. A reference is taken on the cursor control.
    CKestoAnimatorOnMouseMove(ISceneManager* sceneManager, ISceneNode* node, gui::ICursorControl* cursorControl);

    // The poll.
    void animateNode(ISceneNode* node, u32 timeMs) override;
    ISceneNodeAnimator* clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved) override;
    s32 typeId() const override;
    // Clicks are not its business.
    bool handleEvent(const SEngineEvent& event) override;

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    // A plain store: this kind never registers.
    void setTargetNode(ISceneNode* node) override;

    // The pointer was over the node at the last poll.
    bool isInside() const { return Inside; }

    // The slots, in the order findActionOfType asks them.
    enum { SLOT_ENTER = 0, SLOT_LEAVE = 1 };

private:
    // Real time of the last poll; 0 for none yet.
    u32 LastPollMs = 0;
    bool Inside = false;
};

} // namespace ulx::scene

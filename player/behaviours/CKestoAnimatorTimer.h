#pragma once
// The timer (behaviour 111): runs its action list each time more than its
// interval of real time has passed since its last run (or its
// construction), at most once per frame. Real time, so it runs on while the
// scene's virtual time is paused. Main thread only.

#include "player/behaviours/CKestoAnimatorBase.h"

namespace ulx::scene {

class CKestoAnimatorTimer : public CKestoAnimatorBase
{
public:
    // The last run time is the real time now.
    explicit CKestoAnimatorTimer(ISceneManager* sceneManager = nullptr);

    void animateNode(ISceneNode* node, u32 timeMs) override;
    ISceneNodeAnimator* clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved) override;
    s32 typeId() const override;

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    // Below 1 the timer is off.
    s32 interval() const { return IntervalMs; }
    void setInterval(s32 ms) { IntervalMs = ms; }
    u32 lastRunTime() const { return LastRunMs; }

private:
    enum { SLOT_ACTION = 0 };

    u32 LastRunMs;
    s32 IntervalMs = 5000;
};

} // namespace ulx::scene

#pragma once
// The first-frame trigger (behaviour 116): runs its action list once, on the
// first frame of its node; after a scene reload only when told to. Main
// thread only.

#include "player/behaviours/CKestoAnimatorBase.h"

namespace ulx::scene {

class CKestoAnimatorOnFirstFrame : public CKestoAnimatorBase
{
public:
    explicit CKestoAnimatorOnFirstFrame(ISceneManager* sceneManager = nullptr);

    void animateNode(ISceneNode* node, u32 timeMs) override;
    // A clone runs again on its own first frame.
    ISceneNodeAnimator* clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved) override;
    s32 typeId() const override;
    // Its list is not searched.
    IQBAction* findActionOfType(s32 type) override;

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    bool done() const { return Done; }
    bool alsoOnReload() const { return AlsoOnReload; }
    void setAlsoOnReload(bool on) { AlsoOnReload = on; }

private:
    enum { SLOT_ACTION = 0 };

    bool Done = false;
    bool AlsoOnReload = false;
};

} // namespace ulx::scene

#pragma once
// The animator factory every scene manager registers first: the nine stock
// animator kinds with fixed defaults.

#include "scene/ISceneNodeAnimatorFactory.h"

namespace ulx::gui {
class ICursorControl;
}

namespace ulx::scene {

class ISceneManager;

class CDefaultSceneNodeAnimatorFactory : public ISceneNodeAnimatorFactory
{
public:
    // The scene manager is not counted (it owns this factory); the cursor
    // control is, and may be null.
    CDefaultSceneNodeAnimatorFactory(ISceneManager* sceneManager, gui::ICursorControl* cursorControl);
    ~CDefaultSceneNodeAnimatorFactory() override;

    ISceneNodeAnimator* createAnimatorByName(const char* typeName, ISceneNode* target) override;
    ISceneNodeAnimator* createAnimatorByType(s32 typeId, ISceneNode* target) override;
    u32 typeCount() const override;
    s32 typeIdAt(u32 index) const override;
    const char* typeNameOfId(s32 typeId) const override;
    const char* typeNameAt(u32 index) const override;

private:
    ISceneManager* Manager;
    gui::ICursorControl* CursorControl;
};

} // namespace ulx::scene

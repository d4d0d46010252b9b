#pragma once
// The extension-script behaviour (behaviour 117), as far as the scripts tell
// it which input events they want. The behaviour itself completes the
// class.

#include "scene/ISceneNodeAnimator.h"

namespace ulx::scene {

class CKestoAnimatorExtensionScript : public ISceneNodeAnimator
{
public:
    // Keeps both wishes and registers for events with its scene manager.
    virtual void registerEventReceiver(bool wantsMouse, bool wantsKey) = 0;
};

} // namespace ulx::scene

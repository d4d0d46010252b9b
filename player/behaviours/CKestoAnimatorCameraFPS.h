#pragma once
// The player's first-person camera (behaviour 104), as far as the player's
// node variables read and set its move speed, which the engine's camera
// interface declares. The behaviour itself completes the class.

#include "scene/ISceneNodeAnimatorCameraFPS.h"

namespace ulx::scene {

class CKestoAnimatorCameraFPS : public ISceneNodeAnimatorCameraFPS
{
};

} // namespace ulx::scene

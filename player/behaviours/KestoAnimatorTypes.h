#pragma once
// Type ids of the player's behaviours, as behaviours answer them from
// typeId and as the scene stream stores them. The engine's own animators
// use lower ids.

#include "foundation/core/ulxTypes.h"

namespace ulx::scene {

enum EKestoAnimatorType : s32 {
    EKAT_ROTATION = 100,
    EKAT_FLY_STRAIGHT = 101,
    EKAT_FLY_CIRCLE = 102,
    EKAT_COLLISION_RESPONSE = 103,
    EKAT_CAMERA_FPS = 104,
    EKAT_CAMERA_MODEL_VIEWER = 105,
    EKAT_FOLLOW_PATH = 106,
    EKAT_ON_CLICK = 107,
    EKAT_ON_COLLIDE = 108,
    EKAT_ANIMATE_TEXTURES = 109,
    EKAT_ON_MOUSE_MOVE = 110,
    EKAT_TIMER = 111,
    EKAT_ON_KEY_PRESS = 112,
    EKAT_GAME_AI = 113,
    EKAT_3RD_PERSON_CAMERA = 114,
    EKAT_KEYBOARD_CONTROLLED = 115,
    EKAT_ON_FIRST_FRAME = 116,
    EKAT_EXTENSION_SCRIPT = 117,
    EKAT_RIGID_PHYSICS_BODY = 118
};

// The engine's own first-person camera animator.
inline constexpr s32 ENGINE_ANIMATOR_CAMERA_FPS = 7;

} // namespace ulx::scene

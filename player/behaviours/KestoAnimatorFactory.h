#pragma once
// The behaviour factory: a behaviour of the player from its type id, with
// the defaults of its kind. Each kind has a row, which says what the kind's
// constructor is handed; a kind whose row has no creator yet is unknown to
// the factory, as every id outside 100 to 118 is. Main thread only.

#include "foundation/core/ulxTypes.h"

class IKestoSerializationSupport;

namespace ulx::gui {
class ICursorControl;
}

namespace ulx::scene {

class CKestoAnimatorBase;
class ISceneManager;
class ISceneNodeAnimator;

// What a kind's constructor is handed. Rotation and the two flights get the
// current virtual time and no scene manager; every other kind the scene
// manager; the camera, mouse-move, third-person and keyboard kinds also the
// cursor control, on which they take a reference of their own.
struct SKestoAnimatorArguments
{
    ISceneManager* sceneManager = nullptr;
    gui::ICursorControl* cursorControl = nullptr;
    u32 nowMs = 0;
};

// The arguments of that kind for this call; all empty for an id outside
// 100 to 118.
SKestoAnimatorArguments kestoAnimatorArguments(s32 typeId, ISceneManager* sceneManager,
                                               gui::ICursorControl* cursorControl);

// A new behaviour with one reference for the caller, or null for an id the
// factory does not build. When one is made and `serialization` is given,
// *serialization receives its block part; otherwise it is left untouched.
ISceneNodeAnimator* createKestoAnimator(s32 typeId, ISceneManager* sceneManager,
                                        gui::ICursorControl* cursorControl,
                                        IKestoSerializationSupport** serialization);

} // namespace ulx::scene

/*
 * Builds a behaviour from its type id by means of a table with one row per kind. A row says which
 * arguments the kind needs and which function makes it. createKestoAnimator finds the row, has
 * kestoAnimatorArguments fill in those arguments, and calls the row's creator. Two creator forms
 * exist because some kinds derive from the player's base class and others from an engine
 * interface; in both cases the caller can also get the object's serialization side. The table is
 * indexed by id, so its order must follow the enumeration.
 */
#include "player/behaviours/KestoAnimatorFactory.h"

#include "foundation/os/ulxOs.h"
#include "player/behaviours/CKestoAnimatorAnimateTextures.h"
#include "player/behaviours/CKestoAnimator3rdPersonCamera.h"
#include "player/behaviours/CKestoAnimatorBase.h"
#include "player/behaviours/CKestoAnimatorCameraFPS.h"
#include "player/behaviours/CKestoAnimatorCameraModelViewer.h"
#include "player/behaviours/CKestoAnimatorCollisionResponse.h"
#include "player/behaviours/CKestoAnimatorExtensionScript.h"
#include "player/behaviours/CKestoAnimatorFlyCircle.h"
#include "player/behaviours/CKestoAnimatorFlyStraight.h"
#include "player/behaviours/CKestoAnimatorFollowPath.h"
#include "player/behaviours/CKestoAnimatorGameAI.h"
#include "player/behaviours/CKestoAnimatorKeyboardControlled.h"
#include "player/behaviours/CKestoAnimatorOnClick.h"
#include "player/behaviours/CKestoAnimatorOnCollide.h"
#include "player/behaviours/CKestoAnimatorOnFirstFrame.h"
#include "player/behaviours/CKestoAnimatorOnKeyPress.h"
#include "player/behaviours/CKestoAnimatorOnMouseMove.h"
#include "player/behaviours/CKestoAnimatorRigidPhysicsBody.h"
#include "player/behaviours/CKestoAnimatorRotation.h"
#include "player/behaviours/CKestoAnimatorTimer.h"
#include "player/behaviours/KestoAnimatorTypes.h"

namespace ulx::scene {

namespace {

// Says which members of SKestoAnimatorArguments get filled for a kind; the others keep their
// defaults. A creator may rely only on the members its row asks for.
enum EArguments {
    // The virtual time now, no scene manager.
    ARGUMENTS_NOW,
    // The cursor control is left out even if the caller passed one.
    ARGUMENTS_SCENE_MANAGER,
    ARGUMENTS_SCENE_MANAGER_AND_CURSOR
};

using Creator = CKestoAnimatorBase* (*)(const SKestoAnimatorArguments& arguments);

// Kinds built on one of the engine's animator interfaces instead of the
// player's base hand out their block part themselves.
struct SMadeOnInterface
{
    // Both pointers refer to the same object, seen through two of its base classes. They are kept
    // apart because this animator type alone does not lead to the serialization side.
    ISceneNodeAnimator* animator;
    IKestoSerializationSupport* block;
};
using InterfaceCreator = SMadeOnInterface (*)(const SKestoAnimatorArguments& arguments);

struct SKindRow
{
    // Must equal EKAT_ROTATION plus the row's index. rowOf goes by position and does not read this
    // field.
    s32 typeId;
    EArguments arguments;
    // Null while the kind is not built: the factory answers null for it.
    Creator create;
    // When set, it is used ahead of create, which then stays null in the row.
    InterfaceCreator createOnInterface = nullptr;
};

// Kind must derive from both interfaces, since the two conversions are implicit and fail to
// compile otherwise. Taking the concrete type here lets each pointer be adjusted to its own base
// class.
template <class Kind>
SMadeOnInterface madeOnInterface(Kind* made)
{
    return {made, made};
}

SMadeOnInterface createCollisionResponse(const SKestoAnimatorArguments& arguments)
{
    return madeOnInterface(new CKestoAnimatorCollisionResponse(arguments.sceneManager));
}

// Needs the cursor control as well, so its row must ask for ARGUMENTS_SCENE_MANAGER_AND_CURSOR;
// with the plain scene manager choice the cursor member would stay at its default.
SMadeOnInterface createCameraFPS(const SKestoAnimatorArguments& arguments)
{
    return madeOnInterface(new CKestoAnimatorCameraFPS(arguments.sceneManager, arguments.cursorControl));
}

CKestoAnimatorBase* createCameraModelViewer(const SKestoAnimatorArguments& arguments)
{
    return new CKestoAnimatorCameraModelViewer(arguments.sceneManager, arguments.cursorControl, 300.0f);
}

CKestoAnimatorBase* create3rdPersonCamera(const SKestoAnimatorArguments& arguments)
{
    return new CKestoAnimator3rdPersonCamera(arguments.sceneManager, arguments.cursorControl);
}

CKestoAnimatorBase* createKeyboardControlled(const SKestoAnimatorArguments& arguments)
{
    return new CKestoAnimatorKeyboardControlled(arguments.sceneManager, arguments.cursorControl);
}

CKestoAnimatorBase* createOnClick(const SKestoAnimatorArguments& arguments)
{
    return new CKestoAnimatorOnClick(arguments.sceneManager, nullptr);
}

CKestoAnimatorBase* createOnMouseMove(const SKestoAnimatorArguments& arguments)
{
    return new CKestoAnimatorOnMouseMove(arguments.sceneManager, nullptr, arguments.cursorControl);
}

CKestoAnimatorBase* createRotation(const SKestoAnimatorArguments& arguments)
{
    // The time comes from the arguments, so the row must ask for ARGUMENTS_NOW. The vector is a
    // starting value for a new object.
    return new CKestoAnimatorRotation(arguments.nowMs, core::vector3df(0.3f, 0, 0));
}

CKestoAnimatorBase* createFlyStraight(const SKestoAnimatorArguments& arguments)
{
    // Fixed starting values for a new object; only the time depends on the call. No scene manager
    // is used, which fits the row's ARGUMENTS_NOW.
    return new CKestoAnimatorFlyStraight(core::vector3df(0, 0, 0), core::vector3df(100, 100, 100), 10000, true,
                                         arguments.nowMs, false, false, true, nullptr);
}

CKestoAnimatorBase* createFlyCircle(const SKestoAnimatorArguments& arguments)
{
    return new CKestoAnimatorFlyCircle(arguments.nowMs, core::vector3df(0, 0, 0), 10.0f, 0.001f,
                                       core::vector3df(0, 1, 0));
}

CKestoAnimatorBase* createFollowPath(const SKestoAnimatorArguments& arguments)
{
    return new CKestoAnimatorFollowPath(arguments.sceneManager);
}

CKestoAnimatorBase* createAnimateTextures(const SKestoAnimatorArguments& arguments)
{
    return new CKestoAnimatorAnimateTextures(arguments.sceneManager);
}

CKestoAnimatorBase* createTimer(const SKestoAnimatorArguments& arguments)
{
    return new CKestoAnimatorTimer(arguments.sceneManager);
}

CKestoAnimatorBase* createOnKeyPress(const SKestoAnimatorArguments& arguments)
{
    return new CKestoAnimatorOnKeyPress(arguments.sceneManager, nullptr);
}

CKestoAnimatorBase* createOnFirstFrame(const SKestoAnimatorArguments& arguments)
{
    return new CKestoAnimatorOnFirstFrame(arguments.sceneManager);
}

CKestoAnimatorBase* createExtensionScript(const SKestoAnimatorArguments& arguments)
{
    return new CKestoAnimatorExtensionScript(arguments.sceneManager);
}

CKestoAnimatorBase* createOnCollide(const SKestoAnimatorArguments& arguments)
{
    return new CKestoAnimatorOnCollide(arguments.sceneManager);
}

CKestoAnimatorBase* createGameAI(const SKestoAnimatorArguments& arguments)
{
    return new CKestoAnimatorGameAI(arguments.sceneManager, nullptr, nullptr);
}

CKestoAnimatorBase* createRigidPhysicsBody(const SKestoAnimatorArguments& arguments)
{
    return new CKestoAnimatorRigidPhysicsBody(arguments.sceneManager);
}

// Keep the rows in the order of the enumeration and without gaps. A new kind needs its row at the
// place its id gives it, with exactly one of the two creators set and an argument choice that
// covers what that creator reads.
constexpr SKindRow rows[] = {
    {EKAT_ROTATION, ARGUMENTS_NOW, createRotation},
    {EKAT_FLY_STRAIGHT, ARGUMENTS_NOW, createFlyStraight},
    {EKAT_FLY_CIRCLE, ARGUMENTS_NOW, createFlyCircle},
    {EKAT_COLLISION_RESPONSE, ARGUMENTS_SCENE_MANAGER, nullptr, createCollisionResponse},
    {EKAT_CAMERA_FPS, ARGUMENTS_SCENE_MANAGER_AND_CURSOR, nullptr, createCameraFPS},
    {EKAT_CAMERA_MODEL_VIEWER, ARGUMENTS_SCENE_MANAGER_AND_CURSOR, createCameraModelViewer},
    {EKAT_FOLLOW_PATH, ARGUMENTS_SCENE_MANAGER, createFollowPath},
    {EKAT_ON_CLICK, ARGUMENTS_SCENE_MANAGER, createOnClick},
    {EKAT_ON_COLLIDE, ARGUMENTS_SCENE_MANAGER, createOnCollide},
    {EKAT_ANIMATE_TEXTURES, ARGUMENTS_SCENE_MANAGER, createAnimateTextures},
    {EKAT_ON_MOUSE_MOVE, ARGUMENTS_SCENE_MANAGER_AND_CURSOR, createOnMouseMove},
    {EKAT_TIMER, ARGUMENTS_SCENE_MANAGER, createTimer},
    {EKAT_ON_KEY_PRESS, ARGUMENTS_SCENE_MANAGER, createOnKeyPress},
    {EKAT_GAME_AI, ARGUMENTS_SCENE_MANAGER, createGameAI},
    {EKAT_3RD_PERSON_CAMERA, ARGUMENTS_SCENE_MANAGER_AND_CURSOR, create3rdPersonCamera},
    {EKAT_KEYBOARD_CONTROLLED, ARGUMENTS_SCENE_MANAGER_AND_CURSOR, createKeyboardControlled},
    {EKAT_ON_FIRST_FRAME, ARGUMENTS_SCENE_MANAGER, createOnFirstFrame},
    {EKAT_EXTENSION_SCRIPT, ARGUMENTS_SCENE_MANAGER, createExtensionScript},
    {EKAT_RIGID_PHYSICS_BODY, ARGUMENTS_SCENE_MANAGER, createRigidPhysicsBody},
};
// Compares the number of rows with the id range: the 19 rows require EKAT_RIGID_PHYSICS_BODY to be
// EKAT_ROTATION + 18. It checks the count and not the order. A kind added after the last one must
// also replace EKAT_RIGID_PHYSICS_BODY here and in rowOf.
static_assert(sizeof(rows) / sizeof(rows[0]) == EKAT_RIGID_PHYSICS_BODY - EKAT_ROTATION + 1,
              "one row per behaviour kind");

const SKindRow* rowOf(s32 typeId)
{
    // Both ends are tested before the subtraction, so the index stays within the table. For
    // example, EKAT_ROTATION + 3 gives rows[3], the collision response, and EKAT_ROTATION - 1
    // gives null instead of index -1.
    if (typeId < EKAT_ROTATION || typeId > EKAT_RIGID_PHYSICS_BODY)
        return nullptr;
    return &rows[typeId - EKAT_ROTATION];
}

} // namespace

SKestoAnimatorArguments kestoAnimatorArguments(s32 typeId, ISceneManager* sceneManager,
                                               gui::ICursorControl* cursorControl)
{
    SKestoAnimatorArguments arguments;
    const SKindRow* row = rowOf(typeId);
    // An unknown id is no error here: the caller gets the arguments with their defaults.
    if (!row)
        return arguments;
    switch (row->arguments) {
    case ARGUMENTS_NOW:
        // The clock is read at the time of the call, so these arguments should be used at once and
        // not kept for a later creation.
        arguments.nowMs = os::virtualTimeMs();
        break;
    case ARGUMENTS_SCENE_MANAGER_AND_CURSOR:
        arguments.cursorControl = cursorControl;
        arguments.sceneManager = sceneManager;
        break;
    case ARGUMENTS_SCENE_MANAGER:
        arguments.sceneManager = sceneManager;
        break;
    }
    return arguments;
}

// The serialization pointer is optional and is written only when an object was made. On a null
// result it keeps its earlier value, so callers should set it beforehand or test the returned
// animator first. The new object is handed over as it comes from its creator, and nothing here
// keeps a pointer to it.
ISceneNodeAnimator* createKestoAnimator(s32 typeId, ISceneManager* sceneManager, gui::ICursorControl* cursorControl,
                                        IKestoSerializationSupport** serialization)
{
    const SKindRow* row = rowOf(typeId);
    // Has to come before the test of create below, because these rows leave create null and would
    // be taken for kinds that are not built.
    if (row && row->createOnInterface) {
        const SMadeOnInterface made =
            row->createOnInterface(kestoAnimatorArguments(typeId, sceneManager, cursorControl));
        if (made.animator && serialization)
            *serialization = made.block;
        return made.animator;
    }
    // Covers both an id outside the table and a row without any creator.
    if (!row || !row->create)
        return nullptr;
    CKestoAnimatorBase* made = row->create(kestoAnimatorArguments(typeId, sceneManager, cursorControl));
    // The player's base class converts to the serialization interface directly, so this path needs
    // no pair of pointers.
    if (made && serialization)
        *serialization = made;
    return made;
}

} // namespace ulx::scene

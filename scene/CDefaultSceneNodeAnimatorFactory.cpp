/*
 * Makes animators from a name or a number, using fixed arguments. A name is first turned into its
 * position in the table, and that position is the type number the switch works on, so both ways of
 * asking end in createAnimatorByType. There the animator is made, attached to the target if one is
 * given, and returned. The query methods read the same table, which keeps names, numbers and the
 * count in step.
 */
#include "scene/CDefaultSceneNodeAnimatorFactory.h"

#include "scene/ISceneManager.h"
#include "scene/ISceneNode.h"
#include "scene/ISceneNodeAnimator.h"
#include "scene/SceneCreatorHooks.h"
#include "scene/device/ICursorControl.h"

#include <cstring>

namespace ulx::scene {

namespace {

// The order is binding: the position of a name is its type id and must match the case labels in
// createAnimatorByType. "rotation" stands at 3, so case 3 has to make the rotation animator. A new
// kind goes at the end, with a case of its own.
constexpr const char* animatorTypeNames[] = {"flyCircle", "flyStraight", "followSpline",
                                             "rotation",  "texture",     "deletion",
                                             "collisionResponse", "cameraFPS", "cameraMaya"};
constexpr u32 animatorTypeCount = sizeof(animatorTypeNames) / sizeof(animatorTypeNames[0]);

} // namespace

CDefaultSceneNodeAnimatorFactory::CDefaultSceneNodeAnimatorFactory(ISceneManager* sceneManager,
                                                                   gui::ICursorControl* cursorControl)
    : Manager(sceneManager), CursorControl(cursorControl)
{
    setDebugName("CDefaultSceneNodeAnimatorFactory");
    // Taken here and given back in the destructor, so the cursor control outlives the factory.
    if (CursorControl)
        CursorControl->addReference();
}

CDefaultSceneNodeAnimatorFactory::~CDefaultSceneNodeAnimatorFactory()
{
    if (CursorControl)
        CursorControl->releaseReference();
}

ISceneNodeAnimator* CDefaultSceneNodeAnimatorFactory::createAnimatorByName(const char* typeName,
                                                                         ISceneNode* target)
{
    // A null or unlisted name keeps this value, which relies on matching none of the case labels
    // so that the result is null.
    s32 type = ESNAT_UNKNOWN;
    if (typeName) {
        for (u32 i = 0; i < animatorTypeCount; ++i) {
            // The comparison is exact, including case: "Rotation" is not found.
            if (std::strcmp(animatorTypeNames[i], typeName) == 0) {
                type = static_cast<s32>(i);
                break;
            }
        }
    }
    return createAnimatorByType(type, target);
}

ISceneNodeAnimator* CDefaultSceneNodeAnimatorFactory::createAnimatorByType(const s32 typeId, ISceneNode* target)
{
    const core::vector3df zero(0, 0, 0);
    ISceneNodeAnimator* animator = nullptr;
    switch (typeId) {
    case 0:
        animator = Manager->createFlyCircleAnimator(zero, 10, 0.001f, core::vector3df(0, 1, 0));
        break;
    case 1:
        animator = Manager->createFlyStraightAnimator(zero, core::vector3df(100, 100, 100), 10000, true);
        break;
    // The braces give the point list a scope of its own; without them later case labels would jump
    // past its initialization.
    case 2: {
        core::array<core::vector3df> points;
        points.append(zero);
        points.append(core::vector3df(10, 5, 10));
        animator = Manager->createFollowSplineAnimator(0, points, 1, 0.5f);
        break;
    }
    case 3:
        animator = Manager->createRotationAnimator(core::vector3df(0.3f, 0, 0));
        break;
    case 4: {
        // The texture list is empty, so the animator starts with no frames to show.
        const core::array<video::ITexture*> textures;
        animator = Manager->createTextureAnimator(textures, 250, true);
        break;
    }
    case 5:
        animator = Manager->createDeleteAnimator(5000);
        break;
    case 6:
        // No collision world is given at this point, and target is passed on even when it is null.
        animator = Manager->createCollisionResponseAnimator(nullptr, target, core::vector3df(30, 60, 30),
                                                            core::vector3df(0, -10, 0), zero, 0.0005f);
        break;
    case 7:
        // The two camera animators come from the stock creator instead of the scene manager, and
        // they are given the cursor control, which may be null.
        animator = stockSceneNodeCreator()->cameraFPS(CursorControl, 100, 0.5f, 0, nullptr, 0, false);
        break;
    case 8:
        animator = stockSceneNodeCreator()->cameraMaya(CursorControl, -1500, 200, 1500);
        break;
    default:
        break;
    }
    // Attaching is optional, and the pointer is returned either way. Nothing is released here, so
    // the reference from creation passes to the caller even when the target has taken the
    // animator.
    if (animator && target)
        target->addAnimator(animator);
    return animator;
}

u32 CDefaultSceneNodeAnimatorFactory::typeCount() const
{
    return animatorTypeCount;
}

s32 CDefaultSceneNodeAnimatorFactory::typeIdAt(const u32 index) const
{
    return index < animatorTypeCount ? static_cast<s32>(index) : ESNAT_UNKNOWN;
}

const char* CDefaultSceneNodeAnimatorFactory::typeNameOfId(const s32 typeId) const
{
    // Ids equal table positions, so no search is needed: 7 gives "cameraFPS", while -1 and 9 give
    // null.
    return typeId >= 0 && static_cast<u32>(typeId) < animatorTypeCount ? animatorTypeNames[typeId] : nullptr;
}

const char* CDefaultSceneNodeAnimatorFactory::typeNameAt(const u32 index) const
{
    return index < animatorTypeCount ? animatorTypeNames[index] : nullptr;
}

} // namespace ulx::scene

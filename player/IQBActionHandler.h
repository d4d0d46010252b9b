#pragma once
// An action list: the actions a behaviour, a script or a video end runs in
// order on a node of a scene. The list holds one reference on each action
// and counts its own references. Main thread only.

#include "foundation/core/IReferenceCounted.h"
#include "player/IKestoSerializationSupport.h"

namespace ulx {

class IQBAction;

namespace scene {
class ISceneNode;
class ISceneManager;
} // namespace scene

class IQBActionHandler : public IReferenceCounted, public IKestoSerializationSupport
{
public:
    // A copy with one reference for the caller: each action cloned, the same
    // sound engine, no device.
    virtual IQBActionHandler* clone() const = 0;
    // Runs every action on the node of that scene manager's scene. Node and
    // scene manager are held for the whole run, so an action that switches or
    // reloads the scene leaves the rest of the list running on live objects.
    // The count is read again before each step: an action added during the
    // run runs in the same pass.
    virtual void runAll(scene::ISceneNode* node, scene::ISceneManager* sceneManager) = 0;
    virtual s32 count() const = 0;
    // Null outside 0 .. count - 1; no reference for the caller.
    virtual IQBAction* action(s32 index) const = 0;
    // Takes a reference and appends; null is ignored.
    virtual void add(IQBAction* action) = 0;
    // Releases the first entry of that pointer, keeping the order; nothing
    // when it is not listed.
    virtual void remove(IQBAction* action) = 0;
    // Nothing outside 0 .. count - 1.
    virtual void removeAt(s32 index) = 0;
    // The first action of that type in list order, or null; no reference.
    virtual IQBAction* findByType(s32 type) const = 0;
    // A new action of the type with its defaults and one reference for the
    // caller, or null for a type that does not exist; the list is unchanged.
    virtual IQBAction* createActionByType(s32 type) = 0;
    // Passed to every action in order.
    virtual void replaceNodeId(s32 oldId, s32 newId) = 0;
};

} // namespace ulx

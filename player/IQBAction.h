#pragma once
// One step of an action list. Actions count their references on their own
// (not through a shared virtual base) and store their settings as a block of
// the scene stream. Main thread only.

#include "foundation/core/IReferenceCounted.h"
#include "player/IKestoSerializationSupport.h"

namespace ulx {

namespace io {
class IAttributes;
struct SAttributeReadWriteOptions;
} // namespace io

namespace scene {
class ISceneNode;
class ISceneManager;
} // namespace scene

class IQBAction : public IReferenceCounted, public IKestoSerializationSupport
{
public:
    // The action's type id, 0 to 26.
    virtual s32 typeId() const = 0;
    // A new action with the same settings and one reference for the caller;
    // nested lists are cloned too, sound engine and device are shared.
    virtual IQBAction* clone() const = 0;
    // Runs on the node the list runs on, in that node's scene manager.
    // Settings do not change.
    virtual void execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager) = 0;
    // The editable settings; the scene manager names referenced nodes. The
    // options carry nothing actions use.
    virtual void writeAttributes(io::IAttributes* out, scene::ISceneManager* sceneManager,
                                 io::SAttributeReadWriteOptions* options) const = 0;
    virtual void readAttributes(io::IAttributes* in, scene::ISceneManager* sceneManager,
                                io::SAttributeReadWriteOptions* options) = 0;
    // Every stored node id equal to oldId becomes newId; nested lists are
    // left alone.
    virtual void replaceNodeId(s32 oldId, s32 newId) = 0;
};

} // namespace ulx

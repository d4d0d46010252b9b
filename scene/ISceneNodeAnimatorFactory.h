#pragma once
// Creates animators by type id or by type name.

#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/ulxTypes.h"

namespace ulx::scene {

class ISceneNode;
class ISceneNodeAnimator;

class ISceneNodeAnimatorFactory : public virtual IReferenceCounted
{
public:
    // A new animator with one reference for the caller, or null; a given
    // target node adds it (with a reference of its own).
    virtual ISceneNodeAnimator* createAnimatorByName(const char* typeName, ISceneNode* target) = 0;
    virtual ISceneNodeAnimator* createAnimatorByType(s32 typeId, ISceneNode* target) = 0;
    virtual u32 typeCount() const = 0;
    // 10 (unknown) for an index not below the count.
    virtual s32 typeIdAt(u32 index) const = 0;
    virtual const char* typeNameOfId(s32 typeId) const = 0;
    virtual const char* typeNameAt(u32 index) const = 0;
};

} // namespace ulx::scene

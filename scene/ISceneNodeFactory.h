#pragma once
// Creates scene nodes by four-character type id or by type name.

#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/ulxTypes.h"

namespace ulx::scene {

class ISceneNode;

class ISceneNodeFactory : public virtual IReferenceCounted
{
public:
    // The node belongs to its parent (no reference for the caller), or null.
    virtual ISceneNode* addNodeByName(const char* typeName, ISceneNode* parent) = 0;
    virtual ISceneNode* addNodeByType(u32 typeId, ISceneNode* parent) = 0;
    virtual u32 typeCount() const = 0;
    // "unkn" for an index not below the count.
    virtual u32 typeIdAt(u32 index) const = 0;
    // Null when the id is not listed.
    virtual const char* typeNameOfId(u32 typeId) const = 0;
    // Null for an index not below the count.
    virtual const char* typeNameAt(u32 index) const = 0;
};

} // namespace ulx::scene

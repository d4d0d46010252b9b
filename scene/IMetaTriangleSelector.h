#pragma once
// A selector made of other selectors, asked in order. Entries are counted:
// addSelector takes a reference, removal releases it.

#include "scene/ITriangleSelector.h"

namespace ulx::scene {

class IMetaTriangleSelector : public ITriangleSelector
{
public:
    // Null is ignored.
    virtual void addSelector(ITriangleSelector* selector) = 0;
    // Releases and removes the first equal entry; false when there is none.
    virtual bool removeSelector(ITriangleSelector* selector) = 0;
    virtual void removeAllSelectors() = 0;
    virtual s32 selectorCount() const = 0;
    // Null for an index outside 0 ... count - 1.
    virtual ITriangleSelector* selector(s32 index) const = 0;
};

} // namespace ulx::scene

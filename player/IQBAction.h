#pragma once
// One step of an action list. Actions count their references on their own
// (not through a shared virtual base). Only the type is declared so far; the
// action family completes the interface.

#include "foundation/core/IReferenceCounted.h"

namespace ulx {

class IQBAction : public IReferenceCounted
{
public:
    // The action's type id, 0 to 26.
    virtual s32 typeId() const = 0;
};

} // namespace ulx

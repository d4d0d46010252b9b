#pragma once
// Ownership root of every engine and player object.
//
// Counted interfaces derive from this class as a *virtual* base, so an object
// with several interfaces has exactly one count. A creator returns an object
// holding one reference; whoever keeps a pointer adds a reference and later
// releases it. Counting is not atomic: objects belong to the main thread.

#include "foundation/core/ulxTypes.h"

namespace ulx {

class IReferenceCounted
{
public:
    IReferenceCounted() = default;
    virtual ~IReferenceCounted() = default;

    IReferenceCounted(const IReferenceCounted&) = delete;
    IReferenceCounted& operator=(const IReferenceCounted&) = delete;

    void addReference() const { ++referenceCount; }

    // Returns true exactly when this release destroyed the object.
    bool releaseReference() const
    {
        if (--referenceCount == 0) {
            delete this;
            return true;
        }
        return false;
    }

    s32 getReferenceCount() const { return referenceCount; }
    const char* getDebugName() const { return debugName; }

protected:
    void setDebugName(const char* name) { debugName = name; }

private:
    mutable s32 referenceCount = 1;
    const char* debugName = nullptr;
};

} // namespace ulx

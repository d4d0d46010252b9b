#pragma once
// Base of every object that writes its properties into an attribute bag and
// reads them back (scene nodes, animators, GUI elements, the scene manager).

#include "foundation/core/IReferenceCounted.h"

namespace ulx::io {

class IAttributes;

// Options of one exchange. Each implementing class decides which flag bits
// it honours.
struct SAttributeReadWriteOptions
{
    s32 Flags = 0;
};

class IAttributeExchangingObject : public virtual IReferenceCounted
{
public:
    // Properties are looked up by name; the order written is the order the
    // bag lists them in. options may be null.
    virtual void writeAttributes(IAttributes* out, SAttributeReadWriteOptions* options = nullptr) const
    {
        (void)out;
        (void)options;
    }

    virtual void readAttributes(IAttributes* in, SAttributeReadWriteOptions* options = nullptr)
    {
        (void)in;
        (void)options;
    }
};

} // namespace ulx::io

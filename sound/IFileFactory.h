#pragma once
// Supplies files from elsewhere than the disk. Registered with the engine
// (by callers or plug-ins), asked before the disk in registration order.

#include "sound/IRefCounted.h"

namespace sonavert {

class IFileReader;

class IFileFactory : public virtual IRefCounted
{
public:
    // A new reader (one reference for the caller) for the name, or null when
    // this factory does not have it.
    virtual IFileReader* createReader(const char* fileName) = 0;
};

} // namespace sonavert

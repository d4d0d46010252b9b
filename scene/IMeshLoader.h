#pragma once
// Reads one mesh file format into an animated mesh.

#include "foundation/core/IReferenceCounted.h"

namespace ulx::io {
class IReadFile;
}

namespace ulx::scene {

class IAnimatedMesh;

class IMeshLoader : public virtual IReferenceCounted
{
public:
    // fileName is lower-cased by the caller.
    virtual bool isALoadableFileExtension(const char* fileName) const = 0;
    // The file stands at position 0. A new mesh with one reference, or null.
    virtual IAnimatedMesh* createMesh(io::IReadFile* file) = 0;
    // Handed the loader hint after a failed load; no loader uses it.
    virtual bool loaderHint(const char* hint)
    {
        (void)hint;
        return false;
    }
};

} // namespace ulx::scene

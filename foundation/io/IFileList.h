#pragma once
// A snapshot of a folder's entries, folders first, then by name ignoring
// ASCII case.

#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/ulxTypes.h"

namespace ulx::io {

class IFileList : public virtual IReferenceCounted
{
public:
    virtual u32 fileCount() const = 0;
    // The entry's name as listed; null when index is not below the count.
    virtual const char* fileName(u32 index) const = 0;
    // The listed folder's path, '/' and the name; null when out of range.
    virtual const char* fullFileName(u32 index) = 0;
    // False when out of range.
    virtual bool isDirectory(u32 index) const = 0;
};

} // namespace ulx::io

#pragma once
// A writable byte stream on disk.

#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/ulxTypes.h"

namespace ulx {
namespace io {

class IWriteFile : public virtual IReferenceCounted
{
public:
    // Bytes actually written; 0 on a closed file or for a count below 1.
    virtual s32 write(const void* buffer, s32 sizeToWrite) = 0;
    virtual bool seek(s32 finalPos, bool relativeMovement = false) = 0;
    virtual s32 position() const = 0;
    virtual const char* fileName() const = 0;
};

// Opens for writing: a new or truncated file, or with `update` an existing
// file whose bytes are overwritten from offset 0 on (it must exist). Null when
// the name is null or the file does not open.
IWriteFile* openWriteFile(const char* fileName, bool update);
IWriteFile* openWriteFile(const wchar* fileName, bool update);

} // namespace io
} // namespace ulx

#pragma once
// A readable byte stream: a disk file, a window onto another read file or a
// block of memory. Sizes and positions are signed 32-bit.

#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/ulxTypes.h"

namespace ulx {
namespace io {

class IReadFile : public virtual IReferenceCounted
{
public:
    // Bytes actually read; 0 at the end, on a closed file or for a count below 1.
    virtual s32 read(void* buffer, s32 sizeToRead) = 0;
    // From the start of the file, or from the current position when relative.
    virtual bool seek(s32 finalPos, bool relativeMovement = false) = 0;
    virtual s32 size() const = 0;
    virtual s32 position() const = 0;
    virtual const char* fileName() const = 0;
};

// A disk file from a UTF-8 name; null when it does not open or the name is
// null or empty.
IReadFile* openReadFile(const char* fileName);
IReadFile* openReadFile(const wchar* fileName);

// A window of `windowSize` bytes onto `underlying`, starting where the
// underlying file stands now. The window holds a reference to it. Null when
// there is no underlying file.
IReadFile* createLimitReadFile(const char* fileName, IReadFile* underlying, s32 windowSize);

// A read file over `length` bytes at `memory`. With `deleteWhenDropped` the
// file owns the block, which must come from new u8[].
IReadFile* makeMemoryReadFile(const void* memory, s32 length, const char* fileName, bool deleteWhenDropped);

} // namespace io
} // namespace ulx

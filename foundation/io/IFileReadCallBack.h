#pragma once
// Input of the XML reader.

#include "foundation/core/ulxTypes.h"

namespace ulx::io {

// The reader's input: the whole of it is read once, at construction.
class IFileReadCallBack
{
public:
    virtual ~IFileReadCallBack() = default;
    // Reads up to sizeToRead bytes into buffer; answers the bytes read.
    virtual s32 read(void* buffer, s32 sizeToRead) = 0;
    // Total size of the input in bytes; negative when unknown.
    virtual s32 size() = 0;
};

} // namespace ulx::io

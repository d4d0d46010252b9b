#pragma once
// Little-endian header fields and whole-piece writes shared by the image
// writers.

#include "foundation/core/ulxTypes.h"
#include "foundation/io/IWriteFile.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ulx::video::imagefile {

inline void putLE16(u8* p, u32 v)
{
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
}

inline void putLE32(u8* p, u32 v)
{
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
    p[2] = static_cast<u8>(v >> 16);
    p[3] = static_cast<u8>(v >> 24);
}

// True when every byte of the piece was written. Pieces beyond the file
// interface's signed 32-bit count are refused rather than truncated.
inline bool writeAll(io::IWriteFile* file, const void* data, size_t size)
{
    if (size == 0)
        return true;
    if (size > static_cast<size_t>(INT32_MAX))
        return false;
    const s32 count = static_cast<s32>(size);
    return file->write(data, count) == count;
}

// The case-sensitive "name contains the extension" test of most writers.
inline bool nameContains(const char* fileName, const char* extension)
{
    return fileName && std::strstr(fileName, extension) != nullptr;
}

} // namespace ulx::video::imagefile

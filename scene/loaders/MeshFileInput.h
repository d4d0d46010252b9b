#pragma once
// Byte-level helpers of the mesh loaders: exact reads, little-endian fields
// and the fit of a record range inside a file, all checked before anything
// is allocated from a count the file gives.

#include "foundation/core/ulxString.h"
#include "foundation/io/IReadFile.h"

#include <cstring>

namespace ulx::scene::meshfile {

// True when all `size` bytes were read; a short read (the end of the file,
// an error) is false.
inline bool readExactly(io::IReadFile* file, void* buffer, u64 size)
{
    u8* out = static_cast<u8*>(buffer);
    while (size > 0) {
        const s32 chunk = size > 0x40000000u ? 0x40000000 : static_cast<s32>(size);
        if (file->read(out, chunk) != chunk)
            return false;
        out += chunk;
        size -= static_cast<u64>(chunk);
    }
    return true;
}

inline u16 le16(const u8* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }
inline s16 les16(const u8* p) { return static_cast<s16>(le16(p)); }
inline u32 le32(const u8* p)
{
    return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
           (static_cast<u32>(p[3]) << 24);
}
inline s32 les32(const u8* p) { return static_cast<s32>(le32(p)); }
inline f32 lef32(const u8* p)
{
    const u32 bits = le32(p);
    f32 value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// True when `count` records of `recordSize` bytes starting at `offset` lie
// inside [0, limit); no records fit anywhere. Negative values never fit; no
// product can overflow.
inline bool recordsFit(s64 offset, s64 count, s64 recordSize, s64 limit)
{
    if (count == 0 || recordSize == 0)
        return true;
    if (offset < 0 || count < 0 || recordSize < 0 || offset > limit)
        return false;
    return count <= (limit - offset) / recordSize;
}

// The text of a zero-padded field of at most `length` characters.
inline core::stringc fixedText(const u8* p, u32 length)
{
    u32 n = 0;
    while (n < length && p[n] != 0)
        ++n;
    return core::stringc::fromTextAndLength(reinterpret_cast<const char*>(p), n);
}

// The loaders' name test: a plain substring of the lower-cased name.
inline bool nameContains(const char* fileName, const char* extension)
{
    return fileName && std::strstr(fileName, extension) != nullptr;
}

} // namespace ulx::scene::meshfile

#pragma once
// Field access and size checks shared by the image loaders. Every loader
// treats its file as hostile: sizes are checked against these limits and
// against the bytes the file holds before anything is allocated.

#include "foundation/core/ulxTypes.h"
#include "foundation/io/IReadFile.h"
#include "foundation/os/ulxOs.h"
#include "video/CImage.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace ulx::video::imageload {

// Above any texture the player draws (8192 x 4096, 128 MB at 32 bits),
// small enough that a forged header of a few bytes cannot make a loader ask
// for gigabytes.
constexpr u64 MaxImageSide = 65535;
constexpr u64 MaxImagePixels = u64(1) << 25;

inline bool saneImageSize(s64 width, s64 height)
{
    return width > 0 && height > 0 && static_cast<u64>(width) <= MaxImageSide &&
           static_cast<u64>(height) <= MaxImageSide &&
           static_cast<u64>(width) * static_cast<u64>(height) <= MaxImagePixels;
}

inline u32 le16(const u8* p) { return u32(p[0]) | (u32(p[1]) << 8); }
inline u32 le32(const u8* p) { return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24); }
inline u32 be16(const u8* p) { return (u32(p[0]) << 8) | u32(p[1]); }
inline u32 be32(const u8* p) { return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | u32(p[3]); }

// Bytes from the current position to the end (0 for a position past it).
inline u64 remainingBytes(io::IReadFile* file)
{
    const s64 rest = static_cast<s64>(file->size()) - file->position();
    return rest > 0 ? static_cast<u64>(rest) : 0;
}

// True when exactly `size` bytes were read.
inline bool readExactly(io::IReadFile* file, void* buffer, u64 size)
{
    if (size == 0)
        return true;
    if (size > static_cast<u64>(INT32_MAX))
        return false;
    const s32 count = static_cast<s32>(size);
    return file->read(buffer, count) == count;
}

// A zeroed block, or null when there is no memory for it.
inline std::unique_ptr<u8[]> allocateZeroed(u64 size)
{
    if (size > static_cast<u64>(SIZE_MAX))
        return nullptr;
    return std::unique_ptr<u8[]>(new (std::nothrow) u8[static_cast<size_t>(size ? size : 1)]());
}

// An image with pixels of its own (uninitialised), or null with a logged
// error when there is no memory for them.
inline CImage* newImage(EColorFormat format, u32 width, u32 height, const char* fileName)
{
    CImage* image = new (std::nothrow) CImage(format, core::size2du(width, height));
    if (image && image->lock())
        return image;
    if (image)
        image->releaseReference();
    os::logMessageWithHint("Out of memory for the image", fileName, ELL_ERROR);
    return nullptr;
}

// Logs a load failure as an error with the file name as hint.
inline void fail(const char* message, io::IReadFile* file)
{
    os::logMessageWithHint(message, file->fileName(), ELL_ERROR);
}

} // namespace ulx::video::imageload

#pragma once
// Unaligned-safe loads and stores of 16- and 32-bit pixels. Pixel memory
// may come from a caller or a file buffer at any offset; these compile to
// plain moves.

#include "foundation/core/ulxTypes.h"

#include <cstddef>
#include <cstring>

namespace ulx::video::pixel {

inline u16 load16(const void* p)
{
    u16 v;
    std::memcpy(&v, p, 2);
    return v;
}

inline u32 load32(const void* p)
{
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void store16(void* p, u16 v) { std::memcpy(p, &v, 2); }
inline void store32(void* p, u32 v) { std::memcpy(p, &v, 4); }

// `count` copies of a 32-bit word, eight at a time: one 32-byte block copy
// per group, which compilers turn into wide stores.
inline void fillWords(void* p, u32 value, size_t count)
{
    const u32 group[8] = {value, value, value, value, value, value, value, value};
    u8* d = static_cast<u8*>(p);
    for (; count >= 8; count -= 8, d += 32)
        std::memcpy(d, group, 32);
    for (; count > 0; --count, d += 4)
        store32(d, value);
}

// Bytes red, green, blue of an R8G8B8 pixel.
inline u32 loadRGB(const u8* p) { return (u32(p[0]) << 16) | (u32(p[1]) << 8) | u32(p[2]); }
inline void storeRGB(u8* p, u32 c)
{
    p[0] = static_cast<u8>(c >> 16);
    p[1] = static_cast<u8>(c >> 8);
    p[2] = static_cast<u8>(c);
}

} // namespace ulx::video::pixel

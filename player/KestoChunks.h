#pragma once
// What the scene document writer and reader share: the tags of the chunks
// they both know and the little-endian decoding of raw fields.

#include "foundation/core/ulxTypes.h"

#include <cstring>

namespace ulx {

// Chunk tags of a scene document.
enum EKestoChunk : u16 {
    CHUNK_MATERIAL = 11,
    CHUNK_MESH_BUFFER = 15,
    CHUNK_INDICES = 16,
    CHUNK_VERTICES_STANDARD = 17,
    CHUNK_VERTICES_2TCOORDS = 18,
    CHUNK_VERTICES_TANGENTS = 19,
    CHUNK_JOINT = 33,
    CHUNK_ANIMATION_RANGE = 34
};

// Little-endian decoding from raw bytes, whatever the host.
inline u32 u32At(const u8* b)
{
    return static_cast<u32>(b[0]) | (static_cast<u32>(b[1]) << 8) | (static_cast<u32>(b[2]) << 16) |
           (static_cast<u32>(b[3]) << 24);
}

inline f32 f32At(const u8* b)
{
    const u32 bits = u32At(b);
    f32 value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace ulx

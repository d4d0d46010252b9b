#pragma once
// What the scene document writer and reader share: the tags of the chunks
// they both know and the little-endian decoding of raw fields.

#include "foundation/core/ulxTypes.h"

#include <cstring>

namespace ulx {

// Chunk tags of a scene document.
enum EKestoChunk : u16 {
    CHUNK_DOCUMENT = 1,
    CHUNK_SCENE = 2,
    CHUNK_NODE_TREE = 8,
    CHUNK_NODE = 9,
    CHUNK_NODE_DATA = 10,
    CHUNK_MATERIAL = 11,
    CHUNK_EMBEDDED_FILES = 12,
    CHUNK_EMBEDDED_FILE = 13,
    CHUNK_MESH = 14,
    CHUNK_MESH_BUFFER = 15,
    CHUNK_INDICES = 16,
    CHUNK_VERTICES_STANDARD = 17,
    CHUNK_VERTICES_2TCOORDS = 18,
    CHUNK_VERTICES_TANGENTS = 19,
    CHUNK_SETTINGS = 20,
    CHUNK_SETTINGS_21 = 21,
    CHUNK_SETTINGS_22 = 22,
    CHUNK_SCENE_VALUES = 24,
    CHUNK_BEHAVIOUR = 25,
    CHUNK_SCENE_HEADER = 26,
    CHUNK_MESH_SOURCE_TEXT = 27,
    CHUNK_GLOBAL_SCRIPT = 28,
    CHUNK_ACTION_LIST = 29,
    CHUNK_ACTION = 30,
    CHUNK_METADATA = 31,
    CHUNK_METADATA_ENTRY = 32,
    CHUNK_JOINT = 33,
    CHUNK_ANIMATION_RANGE = 34,
    CHUNK_SETTINGS_35 = 35,
    CHUNK_SETTINGS_36 = 36,
    CHUNK_SETTINGS_LOADING = 37,
    CHUNK_SETTINGS_38 = 38,
    CHUNK_SETTINGS_39 = 39,
    CHUNK_PANORAMA_SIZE = 1002,
    CHUNK_START_SCENE = 1004,
    CHUNK_PANORAMA_VALUES = 1005,
    CHUNK_PANORAMA_TEXTURE = 1006,
    CHUNK_DEFAULT_CAMERA = 1007,
    CHUNK_SCENE_GRAVITY = 1008,
    CHUNK_SCENE_FOG = 1009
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

#pragma once
// Four-character node type ids, first character in the lowest byte.

#include "foundation/core/ulxTypes.h"

namespace ulx::scene {

constexpr u32 makeNodeTypeId(const char a, const char b, const char c, const char d)
{
    return static_cast<u32>(static_cast<u8>(a)) | (static_cast<u32>(static_cast<u8>(b)) << 8) |
           (static_cast<u32>(static_cast<u8>(c)) << 16) | (static_cast<u32>(static_cast<u8>(d)) << 24);
}

inline constexpr u32 ESNT_UNKNOWN = makeNodeTypeId('u', 'n', 'k', 'n');
inline constexpr u32 ESNT_CAMERA = makeNodeTypeId('c', 'a', 'm', '_');
inline constexpr u32 ESNT_MESH = makeNodeTypeId('m', 'e', 's', 'h');
inline constexpr u32 ESNT_CUBE = makeNodeTypeId('c', 'u', 'b', 'e');
inline constexpr u32 ESNT_SPHERE = makeNodeTypeId('s', 'p', 'h', 'r');
inline constexpr u32 ESNT_LIGHT = makeNodeTypeId('l', 'g', 'h', 't');
inline constexpr u32 ESNT_BILLBOARD = makeNodeTypeId('b', 'i', 'l', 'l');
inline constexpr u32 ESNT_SKY_BOX = makeNodeTypeId('s', 'k', 'y', '_');
inline constexpr u32 ESNT_WATER_SURFACE = makeNodeTypeId('w', 'a', 't', 'r');
inline constexpr u32 ESNT_TEXT = makeNodeTypeId('t', 'e', 'x', 't');

} // namespace ulx::scene

#pragma once
// Type ids of the program's own node kinds, four characters with the first
// in the lowest byte, as the scene reader and writer pick kinds by them.

#include "scene/ESceneNodeTypes.h"

namespace ulx::scene {

inline constexpr u32 EKNT_CAMERA = makeNodeTypeId('k', 'c', 'a', 'm');
inline constexpr u32 EKNT_MESH = makeNodeTypeId('k', 'm', 's', 'h');
inline constexpr u32 EKNT_ANIMATED_MESH = makeNodeTypeId('k', 'a', 'n', 'm');
inline constexpr u32 EKNT_PATH = makeNodeTypeId('k', 'p', 't', 'h');
inline constexpr u32 EKNT_HOTSPOT = makeNodeTypeId('h', 's', 'p', 't');
inline constexpr u32 EKNT_DUMMY_TRANSFORMATION = makeNodeTypeId('k', 'd', 'y', 't');
inline constexpr u32 EKNT_SKY_BOX = makeNodeTypeId('k', 's', 'k', 'y');
inline constexpr u32 EKNT_BILLBOARD = makeNodeTypeId('k', 'b', 'l', 'l');
inline constexpr u32 EKNT_LIGHT = makeNodeTypeId('k', 'l', 'g', 'h');
inline constexpr u32 EKNT_3D_SOUND = makeNodeTypeId('k', '3', 'd', 's');
inline constexpr u32 EKNT_2D_OVERLAY = makeNodeTypeId('k', '2', 'd', 'o');
inline constexpr u32 EKNT_2D_MOBILE_INPUT = makeNodeTypeId('k', '2', 'd', 'm');
inline constexpr u32 EKNT_TERRAIN = makeNodeTypeId('k', 't', 'r', 'r');
inline constexpr u32 EKNT_WATER = makeNodeTypeId('k', 'w', 't', 'r');
inline constexpr u32 EKNT_PARTICLE_SYSTEM = makeNodeTypeId('k', 'p', 't', 'c');

} // namespace ulx::scene

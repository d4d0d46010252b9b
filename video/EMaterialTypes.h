#pragma once
// Built-in material type ids and their names. Ids from 26 upward belong to
// renderers registered at run time, named at registration.

#include "foundation/core/ulxTypes.h"

namespace ulx::video {

enum EMaterialType : s32 {
    EMT_SOLID = 0,
    EMT_SOLID_2LAYER = 1,
    EMT_LIGHTMAP = 2,
    EMT_LIGHTMAP_ADD = 3,
    EMT_LIGHTMAP_M2 = 4,
    EMT_LIGHTMAP_M4 = 5,
    EMT_LIGHTMAP_LIGHT = 6,
    EMT_LIGHTMAP_LIGHT_M2 = 7,
    EMT_LIGHTMAP_LIGHT_M4 = 8,
    EMT_DETAIL_MAP = 9,
    EMT_SPHERE_MAP = 10,
    EMT_REFLECTION_2LAYER = 11,
    EMT_TRANS_ADD = 12,
    EMT_TRANS_ALPHACH = 13,
    EMT_TRANS_ALPHACH_REF = 14,
    EMT_TRANS_VERTEX_ALPHA = 15,
    EMT_TRANS_REFLECTION_2LAYER = 16,
    EMT_NORMALMAP_SOLID = 17,
    EMT_NORMALMAP_TRANS_ADD = 18,
    EMT_NORMALMAP_TRANS_VERTEXALPHA = 19,
    EMT_PARALLAXMAP_SOLID = 20,
    EMT_PARALLAXMAP_TRANS_ADD = 21,
    EMT_PARALLAXMAP_TRANS_VERTEXALPHA = 22,
    EMT_ONETEXTURE_BLEND = 23,
    EMT_TRANS_VERTEX_ALPHA_AND_CHANNEL = 24,
    EMT_VERTEX_ALPHA_TWO_TEXTURE_BLEND = 25
};

// Number of built-in material types.
inline constexpr s32 builtInMaterialTypeCount = 26;

// Null-terminated; the index is the id. The attribute form of a material
// uses it as the literal list of an enumeration.
inline constexpr const char* const materialTypeNames[builtInMaterialTypeCount + 1] = {
    "solid",
    "solid_2layer",
    "lightmap",
    "lightmap_add",
    "lightmap_m2",
    "lightmap_m4",
    "lightmap_light",
    "lightmap_light_m2",
    "lightmap_light_m4",
    "detail_map",
    "sphere_map",
    "reflection_2layer",
    "trans_add",
    "trans_alphach",
    "trans_alphach_ref",
    "trans_vertex_alpha",
    "trans_reflection_2layer",
    "normalmap_solid",
    "normalmap_trans_add",
    "normalmap_trans_vertexalpha",
    "parallaxmap_solid",
    "parallaxmap_trans_add",
    "parallaxmap_trans_vertexalpha",
    "onetexture_blend",
    "trans_vertex_alpha_and_channel",
    "vertex_alpha_two_texture_blend",
    nullptr,
};

} // namespace ulx::video

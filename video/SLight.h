#pragma once
// The dynamic light record. Plain value: copies copy every field.

#include "foundation/core/vector3d.h"
#include "video/SColor.h"

namespace ulx::video {

enum ELightType : s32 {
    ELT_POINT = 0,
    ELT_SPOT = 1,
    ELT_DIRECTIONAL = 2
};

// Null-terminated; the index is the id.
inline constexpr const char* const lightTypeNames[] = {"Point", "Spot", "Directional", nullptr};

struct SLight
{
    SColorf AmbientColor{0.0f, 0.0f, 0.0f, 1.0f};
    SColorf DiffuseColor{1.0f, 1.0f, 1.0f, 1.0f};
    SColorf SpecularColor{1.0f, 1.0f, 1.0f, 1.0f};
    // Constant, linear and quadratic attenuation factors.
    core::vector3df Attenuation{1.0f, 0.0f, 0.0f};
    // Spot cut-off angle in degrees.
    f32 OuterCone = 45.0f;
    // Inner cone angle in degrees.
    f32 InnerCone = 0.0f;
    // Spot exponent.
    f32 Falloff = 2.0f;
    core::vector3df Position{0.0f, 0.0f, 0.0f};
    core::vector3df Direction{0.0f, 0.0f, 1.0f};
    f32 Radius = 100.0f;
    ELightType LightType = ELT_POINT;
    bool CastShadows = true;

    SLight& assign(const SLight& other)
    {
        *this = other;
        return *this;
    }
};

} // namespace ulx::video

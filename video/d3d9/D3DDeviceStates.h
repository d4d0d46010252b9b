/*
 * Turns the engine's light and fog settings into Direct3D structures and render states.
 * deviceLight() only builds a description for its caller, while the two templates write straight
 * to the device they are given. Nothing is kept here between calls; only the clip-plane helper
 * also depends on what the device already holds.
 */
#pragma once
// Device settings both Direct3D drivers make the same way: fog, lights and
// the clip-plane bits. `Device` is a Direct3D 9 or a Direct3D 8 device.

#include "platform/d3d9/D3D9Types.h"
#include "video/SColor.h"
#include "video/SLight.h"

#include <cfloat>
#include <cstring>

namespace ulx::video {

inline d3d9::SColorValue deviceColour(const SColorf& c) { return {c.r, c.g, c.b, c.a}; }

// The light as the device takes it; cones are whole angles in radians.
inline d3d9::SLight deviceLight(const SLight& light)
{
    using namespace d3d9;
    d3d9::SLight d;
    switch (light.LightType) {
    case ELT_SPOT: d.type = LIGHT_SPOT; break;
    case ELT_DIRECTIONAL: d.type = LIGHT_DIRECTIONAL; break;
    default: d.type = LIGHT_POINT; break;
    }
    d.diffuse = deviceColour(light.DiffuseColor);
    d.specular = deviceColour(light.SpecularColor);
    d.ambient = deviceColour(light.AmbientColor);
    d.position = {light.Position.X, light.Position.Y, light.Position.Z};
    d.direction = {light.Direction.X, light.Direction.Y, light.Direction.Z};
    d.range = FLT_MAX;
    d.falloff = 1.0f;
    d.attenuation0 = light.Attenuation.X;
    d.attenuation1 = light.Attenuation.Y;
    d.attenuation2 = light.Attenuation.Z;
    constexpr f32 toRadians = 3.14159265358979f / 180.0f;
    // The cones are half-angles in degrees and Direct3D wants the full angle in radians: an
    // InnerCone of 20 becomes 40 degrees, about 0.698.
    d.theta = light.InnerCone * 2.0f * toRadians;
    d.phi = light.OuterCone * 2.0f * toRadians;
    return d;
}

template <class Device>
void applyFogStates(Device* device, SColor color, bool linearFog, f32 start, f32 end, f32 density, bool pixelFog,
                    bool rangeFog)
{
    using namespace d3d9;
    // Render states are 32-bit words, so a float travels as its bit pattern: 1.0f becomes
    // 0x3F800000, where a plain conversion would give 1.
    const auto bits = [](f32 f) {
        u32 b;
        std::memcpy(&b, &f, 4);
        return b;
    };
    device->SetRenderState(RS_FOGCOLOR, color.color);
    const u32 fogMode = linearFog ? u32(FOG_LINEAR) : u32(FOG_EXP);
    device->SetRenderState(pixelFog ? RS_FOGTABLEMODE : RS_FOGVERTEXMODE, fogMode);
    if (linearFog) {
        device->SetRenderState(RS_FOGSTART, bits(start));
        device->SetRenderState(RS_FOGEND, bits(end));
    } else {
        device->SetRenderState(RS_FOGDENSITY, bits(density));
    }
    // Direct3D applies range fog only to vertex fog, so with pixel fog this state is left alone.
    if (!pixelFog)
        device->SetRenderState(RS_RANGEFOGENABLE, rangeFog ? 1 : 0);
}

// Read, change and write back CLIPPLANEENABLE; `index` below 32.
template <class Device>
void setClipPlaneBit(Device* device, u32 index, bool enable)
{
    // Only the bit of `index` changes: with planes 0 and 1 on (3), enabling plane 2 writes 7.
    u32 bits = 0;
    device->GetRenderState(d3d9::RS_CLIPPLANEENABLE, bits);
    if (enable)
        bits |= 1u << index;
    else
        bits &= ~(1u << index);
    device->SetRenderState(d3d9::RS_CLIPPLANEENABLE, bits);
}

} // namespace ulx::video

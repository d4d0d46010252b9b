#pragma once
// One living particle of a particle system: made by its emitter, changed by
// its affectors, moved, aged and drawn by the node. Seventeen 32-bit words.

#include "foundation/core/size2d.h"
#include "foundation/core/vector3d.h"
#include "video/SColor.h"

namespace ulx::scene {

struct SParticle
{
    // Node space, or world space for a node with global particles.
    core::vector3df position;
    // Movement per millisecond.
    core::vector3df velocity;
    u32 startTime = 0;
    // The node removes the particle once its time is past this one.
    u32 endTime = 0;
    video::SColor color;
    video::SColor startColor;
    core::vector3df startVelocity;
    core::size2df size;
    core::size2df startSize;
};

static_assert(sizeof(SParticle) == 17 * 4);

} // namespace ulx::scene

#pragma once
// The key-frame animated mesh of MD2 files. Frames count in quarter key
// frames: four interpolation steps lie between two key frames. Main thread
// only.

#include "scene/IAnimatedMesh.h"

namespace ulx::scene {

class IAnimatedMeshMD2 : public IAnimatedMesh
{
public:
    // The number of standard animation types (0 to 20).
    static constexpr u32 StandardAnimationCount = 21;

    // The loop of the first named animation called exactly `name`, in
    // quarter frames, with its speed in quarter frames per second. False,
    // outputs unchanged, when there is none or the name is null.
    virtual bool frameLoopByName(const char* name, s32& outBegin, s32& outEnd, s32& outFps) const = 0;
    // The loop of a standard animation type; a type above 20 leaves the
    // outputs unchanged.
    virtual void frameLoopByType(u32 type, s32& outBegin, s32& outEnd, s32& outFps) const = 0;
    virtual s32 animationCount() const = 0;
    // Kept by the mesh; null when i is not below the count.
    virtual const char* animationName(s32 i) const = 0;
};

} // namespace ulx::scene

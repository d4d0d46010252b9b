#pragma once
// Moves its node along a closed cubic Hermite curve through a list of points
// at a constant number of points per second; after the last point comes the
// first. The tangents are the neighbours' differences times the tightness.

#include "foundation/core/ulxArray.h"
#include "foundation/core/vector3d.h"
#include "scene/ISceneNodeAnimator.h"

namespace ulx::scene {

class CSceneNodeAnimatorFollowSpline : public ISceneNodeAnimator
{
public:
    CSceneNodeAnimatorFollowSpline(u32 startTimeMs, const core::array<core::vector3df>& points, f32 speed,
                                   f32 tightness);

    void animateNode(ISceneNode* node, u32 timeMs) override;
    ISceneNodeAnimator* clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved) override;
    s32 typeId() const override { return ESNAT_FOLLOW_SPLINE; }

    // "Point1", "Point2", ... after speed and tightness; options with flag 2
    // add an empty (zero) slot for an editor, and reading with flag 2 drops
    // it again.
    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

private:
    core::array<core::vector3df> Points;
    // Points per second; a negative speed runs the curve backwards.
    f32 Speed;
    f32 Tightness;
    u32 StartTime;
};

} // namespace ulx::scene

#pragma once
// The circle flight (102): moves its node on a circle around a centre, in
// the plane perpendicular to a direction, at a rate in radians per ms.

#include "foundation/core/vector3d.h"
#include "player/behaviours/CKestoAnimatorBase.h"

namespace ulx::scene {

class CKestoAnimatorFlyCircle : public CKestoAnimatorBase
{
public:
    CKestoAnimatorFlyCircle(u32 startMs, const core::vector3df& centre, f32 radius, f32 speed,
                            const core::vector3df& direction);

    void animateNode(ISceneNode* node, u32 timeMs) override;
    ISceneNodeAnimator* clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved) override;
    s32 typeId() const override;

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;
    // A spoke from the centre to angle 0, then the circle in 15 of its 16
    // chords, in world space.
    void drawAid(video::IVideoDriver* driver, ISceneNode* node, video::SColor colour) override;

    const core::vector3df& direction() const { return Direction; }
    const core::vector3df& axisU() const { return U; }
    const core::vector3df& axisV() const { return V; }

private:
    // (0, 0, 0) becomes (0, 1, 0); normalised; the axes follow.
    void takeDirection(const core::vector3df& direction);
    core::vector3df pointAt(f32 radians) const;

    core::vector3df Centre;
    core::vector3df Direction;
    core::vector3df V;
    core::vector3df U;
    f32 Radius;
    f32 Speed;
    u32 StartMs;
};

} // namespace ulx::scene

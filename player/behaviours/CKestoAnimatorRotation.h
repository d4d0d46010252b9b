#pragma once
// The rotation behaviour (100): turns its node at a constant rate, in
// degrees per 10 ms of virtual time about X, Y and Z. Its timed form, which
// the animated node-rotation action starts, turns the node from a start to
// an end rotation by spherical interpolation and then removes itself.

#include "foundation/core/vector3d.h"
#include "player/behaviours/CKestoAnimatorBase.h"

namespace ulx::scene {

class CKestoAnimatorRotation : public CKestoAnimatorBase
{
public:
    CKestoAnimatorRotation(u32 startMs, const core::vector3df& rotation);

    void animateNode(ISceneNode* node, u32 timeMs) override;
    // Always the constant form.
    ISceneNodeAnimator* clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved) override;
    s32 typeId() const override;

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    // From the start rotation at the construction time to the end rotation
    // at endMs (degrees).
    void startTimedRotation(f32 endX, f32 endY, f32 endZ, f32 startX, f32 startY, f32 startZ, u32 endMs);

    const core::vector3df& rotation() const { return Rotation; }
    bool timed() const { return Timed; }

private:
    core::vector3df Rotation;
    u32 LastMs;
    bool Timed = false;
    u32 EndMs = 0;
    core::vector3df StartRotation;
};

} // namespace ulx::scene

#pragma once
// Grows a particle's size over its life: at its end it is scale-to larger
// than at its birth (an increase, not a target size).

#include "scene/nodes/CParticleAffectorBase.h"

namespace ulx::scene {

class CParticleScaleAffector : public CParticleAffectorBase<IParticleAffector>
{
public:
    explicit CParticleScaleAffector(const core::size2df& scaleTo);

    // A particle whose life has no length takes the full increase.
    void affect(u32 now, SParticle* particles, u32 count) override;

    // "ScaleToWidth", "ScaleToHeight" (floats).
    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    s32 readAttributesFrom(s32 startIndex, io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;

    EParticleAffectorType typeId() const override { return EPAT_SCALE; }

private:
    core::size2df ScaleTo;
};

} // namespace ulx::scene

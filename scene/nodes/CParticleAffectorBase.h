#pragma once
// The enabled flag every affector kind has.

#include "scene/IParticleAffector.h"

namespace ulx::scene {

template <class Interface>
class CParticleAffectorBase : public Interface
{
public:
    void setEnabled(const bool enabled) override { Enabled = enabled; }
    bool isEnabled() const override { return Enabled; }

protected:
    bool Enabled = true;
};

} // namespace ulx::scene

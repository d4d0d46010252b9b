/*
 * Keeps no state: setters and commands do nothing and queries return constants, so a derived
 * double overrides just the calls its test is about.
 */
#pragma once
// A physics world that answers nothing: the base of test doubles that only
// care about a few operations.

#include "player/IPhysicsSimulation.h"

namespace ulx::test {

class PhysicsSimulationStub : public physics::IPhysicsSimulation
{
public:
    void setWorldGeometry(scene::ITriangleSelector*) override {}
    scene::ITriangleSelector* worldGeometry() const override { return nullptr; }
    void rebuildStaticWorld(f32, f32, f32, f32) override {}
    void step() override {}
    // Null fits bodyCount() and body(): the world stays empty however many bodies are requested.
    physics::CBulletBody* createBody(s32, f32, f32, f32, f32, f32, f32, f32, f32, f32, f32, bool) override
    {
        return nullptr;
    }
    s32 bodyCount() const override { return 0; }
    void removeBody(physics::CBulletBody*) override {}
    physics::CBulletBody* body(s32) const override { return nullptr; }
    // Stays 60 even after setIntegerSetting(30); a double that must read the value back overrides
    // both.
    s32 integerSetting() const override { return 60; }
    void setIntegerSetting(s32) override {}
    s32 physicsKind() const override { return 1; }
    // A miss leaves the third vector as the caller passed it.
    bool rayTest(const core::vector3df&, const core::vector3df&, core::vector3df&) override { return false; }
    void rebuildStaticWorldDefault(s32, s32) override {}
};

} // namespace ulx::test

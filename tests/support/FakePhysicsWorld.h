#pragma once
// A physics world for behaviour tests: createBody records its arguments and,
// for sizes that are finite and positive, makes a FakePhysicsBody, whose
// transformation and velocity the test sets (the world's step would);
// setLinearVelocity calls are recorded. The world keeps one reference on
// each body, as the real one does.

#include "player/CBulletBody.h"
#include "tests/support/PhysicsSimulationStub.h"

#include <cmath>
#include <vector>

namespace ulx::test {

class FakePhysicsBody : public physics::CBulletBody
{
public:
    FakePhysicsBody(s32 shapeType, f32 mass) : CBulletBody(nullptr, shapeType, mass, nullptr, nullptr, nullptr) {}

    core::vector3df position() const override { return Transformation.translation(); }
    core::matrix4 transformation() const override { return Transformation; }
    void setLinearVelocity(f32 x, f32 y, f32 z) override
    {
        Velocity = core::vector3df(x, y, z);
        VelocitySets.push_back(Velocity);
    }
    core::vector3df linearVelocity() const override { return Velocity; }

    core::matrix4 Transformation;
    core::vector3df Velocity;
    std::vector<core::vector3df> VelocitySets;
};

class FakePhysicsWorld : public PhysicsSimulationStub
{
public:
    struct SBodyRequest
    {
        s32 shapeType;
        core::vector3df position;
        core::vector3df rotation;
        core::vector3df size;
        f32 mass;
        bool affectedByGravity;
    };

    ~FakePhysicsWorld() override
    {
        for (FakePhysicsBody* body : Bodies)
            body->releaseReference();
    }

    physics::CBulletBody* createBody(s32 shapeType, f32 px, f32 py, f32 pz, f32 rx, f32 ry, f32 rz, f32 sx, f32 sy,
                                     f32 sz, f32 mass, bool affectedByGravity) override
    {
        Requests.push_back({shapeType, {px, py, pz}, {rx, ry, rz}, {sx, sy, sz}, mass, affectedByGravity});
        // As a real world must: a size it cannot make a shape of gives no body.
        for (f32 size : {sx, sy, sz})
            if (!std::isfinite(size) || size <= 0)
                return nullptr;
        auto* body = new FakePhysicsBody(shapeType, mass);
        body->Transformation.setTranslation(core::vector3df(px, py, pz));
        Bodies.push_back(body);
        return body;
    }
    s32 bodyCount() const override { return static_cast<s32>(Bodies.size()); }
    physics::CBulletBody* body(s32 index) const override
    {
        return index >= 0 && index < bodyCount() ? Bodies[static_cast<size_t>(index)] : nullptr;
    }

    std::vector<SBodyRequest> Requests;
    std::vector<FakePhysicsBody*> Bodies;
};

} // namespace ulx::test

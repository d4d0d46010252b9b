#pragma once
// The scene manager's collision manager. Holds the scene manager without a
// reference and the video driver with one; queries share one triangle
// buffer, so the manager is not reentrant.

#include "scene/ISceneCollisionManager.h"

#include <vector>

namespace ulx::video {
class IVideoDriver;
}

namespace ulx::scene {

class ISceneManager;

class CSceneCollisionManager : public ISceneCollisionManager
{
public:
    CSceneCollisionManager(ISceneManager* sceneManager, video::IVideoDriver* driver);
    ~CSceneCollisionManager() override;

    bool rayHitPoint(const core::line3d& ray, ITriangleSelector* selector, core::vector3df& outPoint,
                     core::triangle3df& outTriangle, bool ignoreBackFaces = false) override;
    core::vector3df moveEllipsoid(ITriangleSelector* selector, const core::vector3df& position,
                                  const core::vector3df& radius, const core::vector3df& velocity,
                                  core::triangle3df& outTriangle, bool& outFalling, f32 veryCloseDistance,
                                  const core::vector3df& gravity) override;
    core::line3d rayFromScreenPoint(const core::position2di& position, ICameraSceneNode* camera = nullptr) override;
    core::position2di screenPointOf(const core::vector3df& position, ICameraSceneNode* camera = nullptr) override;
    ISceneNode* nodeAtScreenPoint(const core::position2di& position, s32 idBitMask = 0,
                                  bool noDebugObjects = false) override;
    ISceneNode* nodeHitByRay(const core::line3d& ray, s32 idBitMask = 0, bool noDebugObjects = false) override;
    ISceneNode* nodeCameraLooksAt(ICameraSceneNode* camera, s32 idBitMask = 0, bool noDebugObjects = false) override;

    // One ellipsoid movement, in ellipsoid space unless named world.
    struct SEllipsoidSweep
    {
        core::vector3df eRadius;
        core::vector3df worldVelocity;
        core::vector3df worldPosition;
        core::vector3df velocity;
        core::vector3df normalizedVelocity;
        core::vector3df basePoint;
        bool foundCollision = false;
        f32 nearestDistance = 3.4028235e38f;
        core::vector3df intersectionPoint;
        core::triangle3df intersectionTriangle;
        s32 triangleHits = 0;
        const ITriangleSelector* selector = nullptr;
        f32 veryCloseDistance = 0;
    };

    // Tests one ellipsoid-space triangle against the sweep and keeps it when
    // it is the nearest contact so far.
    static void testTriangle(SEllipsoidSweep& sweep, const core::triangle3df& triangle);

private:
    core::vector3df collideWithWorld(s32 depth, SEllipsoidSweep& sweep, const core::vector3df& position,
                                     const core::vector3df& velocity);
    // The buffer, large enough for the selector's triangles.
    core::triangle3df* bufferFor(const ITriangleSelector* selector, s32& size);
    void searchNodes(ISceneNode* parent, const core::line3d& ray, s32 idBitMask, bool noDebugObjects,
                     ISceneNode*& best, f32& bestDistance);

    ISceneManager* SceneManager;
    video::IVideoDriver* Driver;
    std::vector<core::triangle3df> Triangles;
};

} // namespace ulx::scene

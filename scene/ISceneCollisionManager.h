#pragma once
// Ray picking against triangle selectors, the sliding ellipsoid, screen and
// world conversions through a camera, and node picking by bounding boxes.
// A null camera means the scene manager's active camera. Main thread only;
// not reentrant.

#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/line3d.h"
#include "foundation/core/position2d.h"
#include "foundation/core/triangle3d.h"

namespace ulx::scene {

class ICameraSceneNode;
class ISceneNode;
class ITriangleSelector;

class ISceneCollisionManager : public virtual IReferenceCounted
{
public:
    // True when a triangle was hit; outPoint and outTriangle are the nearest
    // hit along the ray.
    virtual bool rayHitPoint(const core::line3d& ray, ITriangleSelector* selector, core::vector3df& outPoint,
                             core::triangle3df& outTriangle, bool ignoreBackFaces = false) = 0;

    // Slides an ellipsoid of the given radii from position by velocity, then
    // lets it fall by gravity; answers the new position.
    virtual core::vector3df moveEllipsoid(ITriangleSelector* selector, const core::vector3df& position,
                                          const core::vector3df& radius, const core::vector3df& velocity,
                                          core::triangle3df& outTriangle, bool& outFalling,
                                          f32 veryCloseDistance, const core::vector3df& gravity) = 0;

    // The zero line without a camera.
    virtual core::line3d rayFromScreenPoint(const core::position2di& position,
                                            ICameraSceneNode* camera = nullptr) = 0;
    // (-1000, -1000) without a driver or camera, (-10000, -10000) behind it.
    virtual core::position2di screenPointOf(const core::vector3df& position, ICameraSceneNode* camera = nullptr) = 0;

    // Nodes answered are owned by the scene; no reference for the caller.
    virtual ISceneNode* nodeAtScreenPoint(const core::position2di& position, s32 idBitMask = 0,
                                          bool noDebugObjects = false) = 0;
    virtual ISceneNode* nodeHitByRay(const core::line3d& ray, s32 idBitMask = 0, bool noDebugObjects = false) = 0;
    virtual ISceneNode* nodeCameraLooksAt(ICameraSceneNode* camera, s32 idBitMask = 0,
                                          bool noDebugObjects = false) = 0;
};

} // namespace ulx::scene

#include "scene/CSceneCollisionManager.h"

#include "foundation/core/plane3d.h"
#include "foundation/core/ulxMath.h"
#include "scene/COctTreeTriangleSelector.h"
#include "scene/ICameraSceneNode.h"
#include "scene/ISceneManager.h"
#include "scene/ITriangleSelector.h"
#include "video/IVideoDriver.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace ulx::scene {
namespace {

constexpr f32 farAway = 3.4028235e38f;

// Unit length for every non-zero vector: the engine's normalize leaves very
// short vectors as they are, which would skew distances in ellipsoid space
// where small triangles and slow steps are common.
core::vector3df unitOf(const core::vector3df& v)
{
    const f64 l = std::sqrt(static_cast<f64>(v.X) * v.X + static_cast<f64>(v.Y) * v.Y + static_cast<f64>(v.Z) * v.Z);
    if (l == 0.0)
        return v;
    return core::vector3df(static_cast<f32>(v.X / l), static_cast<f32>(v.Y / l), static_cast<f32>(v.Z / l));
}

// Smallest root r of a x^2 + b x + c with 0 < r < maxR.
bool lowestRoot(const f32 a, const f32 b, const f32 c, const f32 maxR, f32& root)
{
    if (a == 0.0f)
        return false;
    const f32 d = b * b - 4.0f * a * c;
    if (d < 0.0f)
        return false;
    const f32 s = std::sqrt(d);
    f32 r1 = (-b - s) / (2.0f * a);
    f32 r2 = (-b + s) / (2.0f * a);
    if (r1 > r2) {
        const f32 t = r1;
        r1 = r2;
        r2 = t;
    }
    if (r1 > 0.0f && r1 < maxR) {
        root = r1;
        return true;
    }
    if (r2 > 0.0f && r2 < maxR) {
        root = r2;
        return true;
    }
    return false;
}

f32 axisGap(const f32 p, const f32 low, const f32 high)
{
    if (p < low)
        return low - p;
    if (p > high)
        return p - high;
    return 0.0f;
}

// Squared distance from p to the box around the triangle: no point of the
// triangle, so no hit on it, is nearer.
f32 distanceSquaredToTriangleBox(const core::vector3df& p, const core::triangle3df& t)
{
    core::aabbox3df box(t.A);
    box.includePoint(t.B);
    box.includePoint(t.C);
    const f32 x = axisGap(p.X, box.Minimum.X, box.Maximum.X);
    const f32 y = axisGap(p.Y, box.Minimum.Y, box.Maximum.Y);
    const f32 z = axisGap(p.Z, box.Minimum.Z, box.Maximum.Z);
    return x * x + y * y + z * z;
}

s32 roundToScreen(const f64 v)
{
    if (!(v > -2147483648.0))
        return INT32_MIN;
    if (v > 2147483647.0)
        return INT32_MAX;
    return static_cast<s32>(v);
}

} // namespace

CSceneCollisionManager::CSceneCollisionManager(ISceneManager* sceneManager, video::IVideoDriver* driver)
    : SceneManager(sceneManager), Driver(driver)
{
    if (Driver)
        Driver->addReference();
}

CSceneCollisionManager::~CSceneCollisionManager()
{
    if (Driver)
        Driver->releaseReference();
}

core::triangle3df* CSceneCollisionManager::bufferFor(const ITriangleSelector* selector, s32& size)
{
    const s32 wanted = selector->triangleCount();
    size = wanted > 0 ? wanted : 0;
    if (Triangles.size() < static_cast<size_t>(size))
        Triangles.resize(static_cast<size_t>(size));
    return Triangles.data();
}

namespace {

// The nearest hit of a segment over triangles given one by one, in order.
class SRayHitSearch
{
public:
    SRayHitSearch(const core::line3d& ray, const bool ignoreBackFaces, core::vector3df& outPoint,
                  core::triangle3df& outTriangle)
        : Ray(ray), LengthSquared(ray.Start.distanceSquaredTo(ray.End)), Range(ray.Start),
          IgnoreBackFaces(ignoreBackFaces), OutPoint(outPoint), OutTriangle(outTriangle)
    {
        D = ray.End - ray.Start;
        D.normalize();
        Range.includePoint(ray.End);
    }

    void test(const core::triangle3df& t)
    {
        if (IgnoreBackFaces) {
            core::vector3df n = t.normal();
            n.normalize();
            if (n.dot(D) > 0.0f)
                return;
        }
        const core::vector3df& lo = Range.Minimum;
        const core::vector3df& hi = Range.Maximum;
        if ((t.A.X < lo.X && t.B.X < lo.X && t.C.X < lo.X) || (t.A.X > hi.X && t.B.X > hi.X && t.C.X > hi.X) ||
            (t.A.Y < lo.Y && t.B.Y < lo.Y && t.C.Y < lo.Y) || (t.A.Y > hi.Y && t.B.Y > hi.Y && t.C.Y > hi.Y) ||
            (t.A.Z < lo.Z && t.B.Z < lo.Z && t.C.Z < lo.Z) || (t.A.Z > hi.Z && t.B.Z > hi.Z && t.C.Z > hi.Z))
            return;
        // The corners can all be far while the triangle passes close by; only
        // the distance to its box bounds the hit from below.
        if (Nearest <= distanceSquaredToTriangleBox(Ray.Start, t))
            return;
        core::vector3df hit;
        if (!t.lineIntersection(Ray.Start, D, hit))
            return;
        const f32 fromStart = hit.distanceSquaredTo(Ray.Start);
        if (fromStart < LengthSquared && hit.distanceSquaredTo(Ray.End) < LengthSquared && fromStart < Nearest) {
            Nearest = fromStart;
            OutPoint = hit;
            OutTriangle = t;
            Found = true;
        }
    }

    // True only when test would pass over every triangle inside the box:
    // all corners beyond one side of the segment's range, or none nearer
    // than the best hit (a triangle's box lies in the run's box, so its
    // distance is no smaller, and the best hit only comes nearer).
    bool rejects(const core::aabbox3df& box) const
    {
        const core::vector3df& lo = Range.Minimum;
        const core::vector3df& hi = Range.Maximum;
        // Without branches: most boxes of a query are near misses.
        const bool outside = (box.Maximum.X < lo.X) | (box.Minimum.X > hi.X) | (box.Maximum.Y < lo.Y) |
                             (box.Minimum.Y > hi.Y) | (box.Maximum.Z < lo.Z) | (box.Minimum.Z > hi.Z);
        const f32 x = axisGap(Ray.Start.X, box.Minimum.X, box.Maximum.X);
        const f32 y = axisGap(Ray.Start.Y, box.Minimum.Y, box.Maximum.Y);
        const f32 z = axisGap(Ray.Start.Z, box.Minimum.Z, box.Maximum.Z);
        return outside | (Nearest <= x * x + y * y + z * z);
    }

    // Lets rejects(box, stray) also pass over boxes the segment misses by
    // more than a hit computed on a triangle inside could stray, for
    // triangles whose corners lie within reach of zero on every axis.
    void allowSlabTest(const f32 reach)
    {
        const f64 size = std::max({std::abs(Ray.Start.X), std::abs(Ray.Start.Y), std::abs(Ray.Start.Z),
                                   std::abs(Ray.End.X), std::abs(Ray.End.Y), std::abs(Ray.End.Z)});
        // Written so that NaN fails too.
        if (!(size <= 0x1p20 && reach <= 0x1p21f))
            return;
        for (u32 i = 0; i < 3; ++i) {
            From[i] = Ray.Start[i];
            Along[i] = static_cast<f64>(Ray.End[i]) - Ray.Start[i];
            Inverse[i] = Along[i] != 0.0 ? 1.0 / Along[i] : 0.0;
        }
        const f64 length = std::sqrt(Along[0] * Along[0] + Along[1] * Along[1] + Along[2] * Along[2]);
        // With u = 2^-24, r the triangle's (longest edge / lowest altitude)
        // (at most 64) and e its longest edge, a kept hit lies so near both
        // the triangle and the segment that they come within 74 * u * r^2 *
        // e + u * (27 * size + 18 * reach + 25 * length) of each other: the
        // edge tests' rounding lets
        // it past an edge by 14 * u * r * |hit - corner|, a corner's angle
        // makes that up to 2 * r times as far from the triangle, the plane's
        // normal is off by 9 * u * r, and the plane and line steps round
        // by a few u of the coordinates' size, as kept hits lie within the
        // segment's length of its start. 2^11 * u leaves room over both.
        SlabBase = 0x1p-13 * (static_cast<f64>(reach) + size + length);
    }

    // rejects(box), or the segment passes farther than the stray bound
    // from the box of triangles of that strayOf.
    bool rejects(const core::aabbox3df& box, const f32 stray) const
    {
        if (rejects(box))
            return true;
        if (!(SlabBase > 0.0) || stray == std::numeric_limits<f32>::infinity())
            return false;
        const f64 slack = SlabBase + 0x1p-13 * stray;
        f64 enter = 0.0, leave = 1.0;
        for (u32 i = 0; i < 3; ++i) {
            const f64 low = box.Minimum[i] - slack - From[i];
            const f64 high = box.Maximum[i] + slack - From[i];
            if (Along[i] == 0.0) {
                if (low > 0.0 || high < 0.0)
                    return true;
                continue;
            }
            f64 a = low * Inverse[i], b = high * Inverse[i];
            if (a > b)
                std::swap(a, b);
            enter = std::max(enter, a);
            leave = std::min(leave, b);
        }
        // The slack dwarfs the rounding of these steps.
        return enter > leave;
    }

    bool found() const { return Found; }

private:
    const core::line3d& Ray;
    core::vector3df D;
    const f32 LengthSquared;
    core::aabbox3df Range;
    const bool IgnoreBackFaces;
    core::vector3df& OutPoint;
    core::triangle3df& OutTriangle;
    f32 Nearest = farAway;
    bool Found = false;
    // The segment in doubles for the slab test; SlabBase 0 turns it off.
    f64 From[3] = {};
    f64 Along[3] = {};
    f64 Inverse[3] = {};
    f64 SlabBase = 0.0;
};

} // namespace

bool CSceneCollisionManager::rayHitPoint(const core::line3d& ray, ITriangleSelector* selector,
                                         core::vector3df& outPoint, core::triangle3df& outTriangle,
                                         const bool ignoreBackFaces)
{
    if (!selector)
        return false;
    SRayHitSearch search(ray, ignoreBackFaces, outPoint, outTriangle);
    // An octree hands its triangles over without the copy, passing over runs
    // the search rejects whole: every triangle that could give a kept hit
    // reaches the test, in the same order, so the hit is the same.
    if (const auto* octree = dynamic_cast<const COctTreeTriangleSelector*>(selector)) {
        search.allowSlabTest(octree->cornerReach());
        auto skipRun = [&search](const core::aabbox3df& box, const f32 stray) {
            return search.rejects(box, stray);
        };
        auto visit = [&search](const core::triangle3df& t) { search.test(t); };
        if (octree->visitTrianglesOnLine(ray, skipRun, visit))
            return search.found();
    }
    s32 size = 0;
    core::triangle3df* triangles = bufferFor(selector, size);
    s32 count = 0;
    selector->trianglesOnLine(triangles, size, count, ray, nullptr);
    if (count > size)
        count = size;
    for (s32 i = 0; i < count; ++i)
        search.test(triangles[i]);
    return search.found();
}

void CSceneCollisionManager::testTriangle(SEllipsoidSweep& sweep, const core::triangle3df& triangle)
{
    core::plane3df plane;
    plane.Normal = unitOf((triangle.B - triangle.A).cross(triangle.C - triangle.A));
    plane.D = -triangle.A.dot(plane.Normal);
    const core::vector3df& n = plane.Normal;
    // Only triangles facing the movement count.
    if (n.dot(sweep.normalizedVelocity) > 0.0f)
        return;

    const f32 signedDistance = n.dot(sweep.basePoint) + plane.D;
    const f32 nv = n.dot(sweep.velocity);
    bool embedded = false;
    f32 t0 = 0.0f;
    if (std::fabs(nv) <= 1e-6f) {
        if (std::fabs(signedDistance) > 1.0f)
            return;
        embedded = true;
    } else {
        t0 = (-1.0f - signedDistance) / nv;
        f32 t1 = (1.0f - signedDistance) / nv;
        if (t0 > t1) {
            const f32 s = t0;
            t0 = t1;
            t1 = s;
        }
        if (t0 > 1.0f || t1 < 0.0f)
            return;
        t0 = core::clamp(t0, 0.0f, 1.0f);
    }

    f32 t = 1.0f;
    bool found = false;
    core::vector3df point;
    if (!embedded) {
        const core::vector3df q = sweep.basePoint - n + sweep.velocity * t0;
        if (triangle.containsPointFast(q)) {
            found = true;
            t = t0;
            point = q;
        }
    }
    if (!found) {
        const core::vector3df& v = sweep.velocity;
        const core::vector3df& base = sweep.basePoint;
        const f32 v2 = v.lengthSquared();
        f32 r = 0.0f;
        // Every corner is tried against the best time so far: the first one
        // with a root need not be the one touched first.
        const core::vector3df* corners[3] = {&triangle.A, &triangle.B, &triangle.C};
        for (const core::vector3df* corner : corners) {
            const f32 b = 2.0f * v.dot(base - *corner);
            const f32 c = corner->distanceSquaredTo(base) - 1.0f;
            if (lowestRoot(v2, b, c, t, r)) {
                t = r;
                found = true;
                point = *corner;
            }
        }
        const core::vector3df* edges[3][2] = {
            {&triangle.A, &triangle.B}, {&triangle.B, &triangle.C}, {&triangle.C, &triangle.A}};
        for (const auto& edge : edges) {
            const core::vector3df e = *edge[1] - *edge[0];
            const core::vector3df w = *edge[0] - base;
            const f32 e2 = e.lengthSquared();
            const f32 ev = e.dot(v);
            const f32 ew = e.dot(w);
            const f32 a = ev * ev - e2 * v2;
            const f32 b = e2 * 2.0f * v.dot(w) - 2.0f * ev * ew;
            const f32 c = e2 * (1.0f - w.lengthSquared()) + ew * ew;
            if (e2 > 0.0f && lowestRoot(a, b, c, t, r)) {
                const f32 f = (ev * r - ew) / e2;
                if (f >= 0.0f && f <= 1.0f) {
                    t = r;
                    found = true;
                    point = *edge[0] + e * f;
                }
            }
        }
        if (!found)
            return;
    }

    const f32 distance = t * sweep.velocity.length();
    if (sweep.foundCollision && distance >= sweep.nearestDistance)
        return;
    sweep.nearestDistance = distance;
    sweep.intersectionPoint = point;
    sweep.foundCollision = true;
    sweep.intersectionTriangle = triangle;
    ++sweep.triangleHits;
}

core::vector3df CSceneCollisionManager::collideWithWorld(const s32 depth, SEllipsoidSweep& sweep,
                                                         const core::vector3df& position,
                                                         const core::vector3df& velocity)
{
    if (depth > 5)
        return position;

    sweep.velocity = velocity;
    sweep.normalizedVelocity = unitOf(velocity);
    sweep.basePoint = position;
    sweep.foundCollision = false;
    sweep.nearestDistance = farAway;

    core::aabbox3df box(sweep.worldPosition);
    box.includePoint(sweep.worldPosition + sweep.worldVelocity);
    box.Minimum -= sweep.eRadius;
    box.Maximum += sweep.eRadius;

    core::matrix4 scale;
    scale[0] = 1.0f / sweep.eRadius.X;
    scale[5] = 1.0f / sweep.eRadius.Y;
    scale[10] = 1.0f / sweep.eRadius.Z;

    s32 size = 0;
    core::triangle3df* triangles = bufferFor(sweep.selector, size);
    s32 count = 0;
    sweep.selector->trianglesInBox(triangles, size, count, box, &scale);
    if (count > size)
        count = size;
    for (s32 i = 0; i < count; ++i)
        testTriangle(sweep, triangles[i]);

    const core::vector3df destination = position + velocity;
    if (!sweep.foundCollision)
        return destination;

    core::vector3df newBase = position;
    if (sweep.veryCloseDistance <= sweep.nearestDistance) {
        const core::vector3df v = unitOf(velocity);
        newBase = sweep.basePoint + v * (sweep.nearestDistance - sweep.veryCloseDistance);
        sweep.intersectionPoint -= v * sweep.veryCloseDistance;
    }

    const core::vector3df s = unitOf(newBase - sweep.intersectionPoint);
    const core::vector3df newDestination =
        destination - s * (s.dot(destination) - s.dot(sweep.intersectionPoint));
    const core::vector3df newVelocity = newDestination - sweep.intersectionPoint;
    if (newVelocity.length() < sweep.veryCloseDistance)
        return newBase;
    return collideWithWorld(depth + 1, sweep, newBase, newVelocity);
}

core::vector3df CSceneCollisionManager::moveEllipsoid(ITriangleSelector* selector, const core::vector3df& position,
                                                      const core::vector3df& radius,
                                                      const core::vector3df& velocity,
                                                      core::triangle3df& outTriangle, bool& outFalling,
                                                      const f32 veryCloseDistance, const core::vector3df& gravity)
{
    if (!selector || radius.X == 0.0f || radius.Y == 0.0f || radius.Z == 0.0f)
        return position;

    SEllipsoidSweep sweep;
    sweep.eRadius = radius;
    sweep.worldVelocity = velocity;
    sweep.worldPosition = position;
    sweep.selector = selector;
    sweep.veryCloseDistance = veryCloseDistance;

    const core::vector3df ePosition(position.X / radius.X, position.Y / radius.Y, position.Z / radius.Z);
    const core::vector3df eVelocity(velocity.X / radius.X, velocity.Y / radius.Y, velocity.Z / radius.Z);
    core::vector3df result = collideWithWorld(0, sweep, ePosition, eVelocity);

    outFalling = false;
    if (!gravity.equals(core::vector3df(0, 0, 0))) {
        sweep.triangleHits = 0;
        sweep.worldPosition = core::vector3df(result.X * radius.X, result.Y * radius.Y, result.Z * radius.Z);
        sweep.worldVelocity = gravity;
        const core::vector3df eGravity(gravity.X / radius.X, gravity.Y / radius.Y, gravity.Z / radius.Z);
        result = collideWithWorld(0, sweep, result, eGravity);
        outFalling = sweep.triangleHits == 0;
        if (sweep.triangleHits > 0) {
            const core::vector3df n = unitOf(sweep.intersectionTriangle.normal());
            const f32 x = std::fabs(n.X), y = std::fabs(n.Y), z = std::fabs(n.Z);
            // A steep surface keeps the ellipsoid falling.
            outFalling = !(y > x && y > z);
        }
    }

    if (sweep.triangleHits > 0) {
        const core::triangle3df& t = sweep.intersectionTriangle;
        outTriangle = core::triangle3df(
            core::vector3df(t.A.X * radius.X, t.A.Y * radius.Y, t.A.Z * radius.Z),
            core::vector3df(t.B.X * radius.X, t.B.Y * radius.Y, t.B.Z * radius.Z),
            core::vector3df(t.C.X * radius.X, t.C.Y * radius.Y, t.C.Z * radius.Z));
    }
    return core::vector3df(result.X * radius.X, result.Y * radius.Y, result.Z * radius.Z);
}

core::line3d CSceneCollisionManager::rayFromScreenPoint(const core::position2di& position, ICameraSceneNode* camera)
{
    core::line3d ray(0, 0, 0, 0, 0, 0);
    if (!SceneManager)
        return ray;
    if (!camera)
        camera = SceneManager->activeCamera();
    if (!camera || !Driver)
        return ray;
    const core::recti& viewport = Driver->viewport();
    const s32 w = viewport.LowerRightCorner.X - viewport.UpperLeftCorner.X;
    const s32 h = viewport.LowerRightCorner.Y - viewport.UpperLeftCorner.Y;
    // An empty viewport has no screen positions.
    if (w == 0 || h == 0)
        return ray;

    const SCameraFrustum* frustum = camera->viewFrustum();
    const core::vector3df farLeftUp = frustum->farLeftUp();
    const core::vector3df right = frustum->farRightUp() - farLeftUp;
    const core::vector3df down = frustum->farLeftDown() - farLeftUp;
    const f32 dx = static_cast<f32>(position.X) / static_cast<f32>(w);
    const f32 dy = static_cast<f32>(position.Y) / static_cast<f32>(h);

    ray.Start = frustum->cameraPosition;
    if (camera->isOrthogonal())
        ray.Start += right * (dx - 0.5f) + down * (dy - 0.5f);
    ray.End = farLeftUp + right * dx + down * dy;
    return ray;
}

core::position2di CSceneCollisionManager::screenPointOf(const core::vector3df& position, ICameraSceneNode* camera)
{
    if (!SceneManager || !Driver)
        return core::position2di(-1000, -1000);
    if (!camera)
        camera = SceneManager->activeCamera();
    if (!camera)
        return core::position2di(-1000, -1000);

    const core::recti& viewport = Driver->viewport();
    const s32 hw = (viewport.LowerRightCorner.X - viewport.UpperLeftCorner.X) / 2;
    const s32 hh = (viewport.LowerRightCorner.Y - viewport.UpperLeftCorner.Y) / 2;

    const core::matrix4 m = camera->projectionMatrix() * camera->viewMatrix();
    f32 v[4] = {position.X, position.Y, position.Z, 1.0f};
    m.transform4(v);
    if (v[3] < 0.0f)
        return core::position2di(-10000, -10000);
    const f32 k = v[3] == 0.0f ? 1.0f : 1.0f / v[3];
    // A point near the camera plane maps far outside the screen; keep it in
    // range rather than overflowing.
    const f64 x = static_cast<f64>(hw) + std::floor(static_cast<f64>(hw) * v[0] * k + 0.5);
    const f64 y = static_cast<f64>(hh) - std::floor(static_cast<f64>(hh) * v[1] * k + 0.5);
    return core::position2di(roundToScreen(x), roundToScreen(y));
}

ISceneNode* CSceneCollisionManager::nodeAtScreenPoint(const core::position2di& position, const s32 idBitMask,
                                                      const bool noDebugObjects)
{
    const core::line3d ray = rayFromScreenPoint(position, nullptr);
    if (ray.Start.equals(ray.End))
        return nullptr;
    return nodeHitByRay(ray, idBitMask, noDebugObjects);
}

ISceneNode* CSceneCollisionManager::nodeCameraLooksAt(ICameraSceneNode* camera, const s32 idBitMask,
                                                      const bool noDebugObjects)
{
    if (!camera && SceneManager)
        camera = SceneManager->activeCamera();
    if (!camera)
        return nullptr;
    const core::vector3df start = camera->worldPosition();
    core::vector3df direction = camera->target() - start;
    direction.normalize();
    return nodeHitByRay(core::line3d(start, start + direction * camera->farValue()), idBitMask, noDebugObjects);
}

ISceneNode* CSceneCollisionManager::nodeHitByRay(const core::line3d& ray, const s32 idBitMask,
                                                 const bool noDebugObjects)
{
    if (!SceneManager || !SceneManager->rootNode())
        return nullptr;
    ISceneNode* best = nullptr;
    f32 bestDistance = farAway;
    searchNodes(SceneManager->rootNode(), ray, idBitMask, noDebugObjects, best, bestDistance);
    return best;
}

void CSceneCollisionManager::searchNodes(ISceneNode* parent, const core::line3d& ray, const s32 idBitMask,
                                         const bool noDebugObjects, ISceneNode*& best, f32& bestDistance)
{
    for (ISceneNode* child : parent->children()) {
        if (child->isVisible() && !(noDebugObjects && child->isDebugObject()) &&
            (idBitMask == 0 || (idBitMask & child->id()) != 0)) {
            core::matrix4 inverse;
            if (!child->absoluteTransformation().computeInverse(inverse))
                continue;
            core::line3d local = ray;
            inverse.transformPointInPlace(local.Start);
            inverse.transformPointInPlace(local.End);
            const core::aabbox3df& box = child->localBoundingBox();
            if (box.intersectsLine(local)) {
                core::vector3df corners[8];
                box.corners(corners);
                f32 distance = 0.0f;
                for (const core::vector3df& c : corners) {
                    const f32 d = c.distanceSquaredTo(local.Start);
                    if (d > distance)
                        distance = d;
                }
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = child;
                }
            }
        }
        searchNodes(child, ray, idBitMask, noDebugObjects, best, bestDistance);
    }
}

} // namespace ulx::scene

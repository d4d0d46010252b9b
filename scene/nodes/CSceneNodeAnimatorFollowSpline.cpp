/*
 * Turns elapsed time into a place on a closed curve. The whole part of the scaled time picks the
 * segment between two neighbouring points and the fraction gives the place within it; the points
 * on either side shape the tangents. No position is carried from call to call, so replacing the
 * points or the speed moves the node straight to its new place at the next call.
 */
#include "scene/nodes/CSceneNodeAnimatorFollowSpline.h"

#include "foundation/core/ulxString.h"
#include "foundation/io/IAttributes.h"
#include "scene/ISceneNode.h"

#include <cmath>

namespace ulx::scene {

namespace {

core::stringc pointKey(const u32 number)
{
    return core::stringc("Point") + core::stringc::fromUnsigned(number);
}

// Index wrapped once into 0 .. count - 1; callers stay within one count of
// the range.
u32 wrapped(const s64 index, const u32 count)
{
    const s64 n = count;
    return static_cast<u32>(index < 0 ? index + n : (index >= n ? index - n : index));
}

} // namespace

CSceneNodeAnimatorFollowSpline::CSceneNodeAnimatorFollowSpline(const u32 startTimeMs,
                                                               const core::array<core::vector3df>& points,
                                                               const f32 speed, const f32 tightness)
    : Points(points), Speed(speed), Tightness(tightness), StartTime(startTimeMs)
{
    setDebugName("CSceneNodeAnimatorFollowSpline");
}

void CSceneNodeAnimatorFollowSpline::animateNode(ISceneNode* node, const u32 timeMs)
{
    if (!node || Points.empty())
        return;
    const u32 count = Points.size();
    // One point makes no segment, and with a count of 1 the index i + 2 would still be out of
    // range after a single wrap.
    if (count == 1) {
        node->setPositionRaw(Points[0]);
        return;
    }

    // With a Speed of 2, 1250 ms after the start give 2.5: segment 2, half way along.
    const f32 dt = static_cast<f32>(static_cast<u32>(timeMs - StartTime)) * Speed * 0.001f;
    // A speed read as infinity or NaN gives no place on the curve.
    if (!std::isfinite(dt))
        return;
    // The segment as a non-negative remainder taken in double precision, so
    // that a negative dt runs backwards and a huge one stays defined.
    const f64 segments = std::floor(static_cast<f64>(dt));
    // fmod keeps the sign of its first operand, so a negative result is moved up by count. With 4
    // points and dt -0.25, the floor is -1, the segment becomes 3 and u is 0.75.
    f64 remainder = std::fmod(segments, static_cast<f64>(count));
    if (remainder < 0)
        remainder += count;
    const s64 i = static_cast<s64>(remainder);
    const f32 u = static_cast<f32>(static_cast<f64>(dt) - segments);

    // The node runs from p1 to p2. In segment 2 of 4 points these are Points[2] and Points[3],
    // with Points[1] before them and Points[0] after.
    const core::vector3df& p0 = Points[wrapped(i - 1, count)];
    const core::vector3df& p1 = Points[wrapped(i, count)];
    const core::vector3df& p2 = Points[wrapped(i + 1, count)];
    const core::vector3df& p3 = Points[wrapped(i + 2, count)];

    const f32 u2 = u * u;
    const f32 u3 = u2 * u;
    // Hermite weights for the two points and their tangents. At u = 0 only h1 is 1, which gives
    // p1; at u = 1 only h2 is 1, which gives p2. At 0.5 they are 0.5, 0.5, 0.125 and -0.125.
    const f32 h1 = 2.0f * u3 - 3.0f * u2 + 1.0f;
    const f32 h2 = -2.0f * u3 + 3.0f * u2;
    const f32 h3 = u3 - 2.0f * u2 + u;
    const f32 h4 = u3 - u2;

    // The end tangent of one segment is the start tangent of the next, so direction and speed do
    // not jump at a point.
    const core::vector3df t1 = (p2 - p0) * Tightness;
    const core::vector3df t2 = (p3 - p1) * Tightness;
    node->setPositionRaw(p1 * h1 + p2 * h2 + t1 * h3 + t2 * h4);
}

ISceneNodeAnimator* CSceneNodeAnimatorFollowSpline::clone(ISceneNode*, ISceneManager*, void*)
{
    return new CSceneNodeAnimatorFollowSpline(StartTime, Points, Speed, Tightness);
}

void CSceneNodeAnimatorFollowSpline::writeAttributes(io::IAttributes* out,
                                                     io::SAttributeReadWriteOptions* options) const
{
    out->appendFloat("Speed", Speed);
    out->appendFloat("Tightness", Tightness);
    u32 count = Points.size();
    if (options && (options->Flags & 2))
        ++count;
    for (u32 i = 0; i < count; ++i)
        out->appendVector3d(pointKey(i + 1).c_str(), i < Points.size() ? Points[i] : core::vector3df(0, 0, 0));
}

void CSceneNodeAnimatorFollowSpline::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    Speed = in->fetchFloat("Speed");
    Tightness = in->fetchFloat("Tightness");
    Points.clearAll();
    // The numbers must run without a gap: Point1, Point2 and Point4 give two points.
    for (u32 number = 1;; ++number) {
        const core::stringc key = pointKey(number);
        if (!in->contains(key.c_str()))
            break;
        Points.append(in->fetchVector3d(key.c_str()));
    }
    // Nothing is dropped once two points are left: A, B, zero, zero becomes A, B, while A, zero,
    // zero keeps one zero.
    if (options && (options->Flags & 2)) {
        // The editor's slot, and one zero point before it.
        for (int pass = 0; pass < 2; ++pass)
            if (Points.size() > 2 && Points.getLast().equals(core::vector3df(0, 0, 0)))
                Points.removeAt(Points.size() - 1);
    }
}

} // namespace ulx::scene

/*
 * Evaluates a curve through a list of points, draws it for debugging, and loads and saves the data
 * behind it. getPositionAt is the core: it scales t to a curve parameter, spanOf turns the whole
 * part into a span, and the fraction blends the four points around that span. Nothing is cached,
 * so a change to the points, tightness or closed flag shows in the next call. World-space results
 * use AbsoluteTransformation as it stands at the call. The box is separate state: after
 * construction it comes from a block or a clone's source, not from the points.
 */
#include "player/nodes/CKestoPathSceneNode.h"

#include "foundation/io/IAttributes.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/nodes/KestoNodeConventions.h"
#include "player/nodes/KestoNodeTypes.h"
#include "scene/ISceneManager.h"
#include "video/IVideoDriver.h"
#include "video/SMaterial.h"

#include <cmath>
#include <cstdint>

using namespace ulx;
using scene::ISceneManager;
using scene::ISceneNode;
using scene::ISceneNodeChangeNotifier;

namespace {

const video::SColor editorLineColour(0x00706853);
constexpr u32 segmentsPerSpan = 6;
// Box, tightness, closed, reserved word, point count.
constexpr s32 fixedBlockBytes = 24 + 4 + 1 + 4 + 4;
constexpr s64 pointBytes = 12;

// The span a curve parameter's whole part falls in: that whole part as a
// 32-bit integer taken unsigned, modulo n, so a negative parameter lands
// where the stored paths expect it. A whole part with no 32-bit form (the
// parameter of a long-running closed path, an infinity, NaN) has no such
// conversion; it is reduced modulo n in double precision instead, and NaN
// and the infinities give span 0.
u32 spanOf(const f32 whole, const u32 n)
{
    // The upper bound is exclusive because 2147483648 has no s32 form. NaN fails both comparisons
    // and so goes on to the fmod branch. In range, -1 becomes 4294967295, which gives span 3 for n
    // = 4 but span 0 for n = 3.
    if (whole >= -2147483648.0f && whole < 2147483648.0f)
        return static_cast<u32>(static_cast<s32>(whole)) % n;
    f64 reduced = std::fmod(static_cast<f64>(whole), static_cast<f64>(n));
    // fmod of an infinity or NaN is NaN, so this one test catches both before the cast to an
    // integer.
    if (!std::isfinite(reduced))
        return 0;
    // fmod keeps the sign of its first operand, so a negative remainder is lifted into 0 .. n - 1.
    if (reduced < 0)
        reduced += static_cast<f64>(n);
    // Exact: both operands are whole numbers.
    const u32 span = static_cast<u32>(reduced);
    return span < n ? span : 0;
}

// The half-width of 1 is in world units, since callers pass world positions; the node's scale
// doesn't change the size of the marker.
core::aabbox3df boxAround(const core::vector3df& p)
{
    const core::vector3df one(1, 1, 1);
    return core::aabbox3df(p - one, p + one);
}

} // namespace

CKestoPathSceneNode::CKestoPathSceneNode(ISceneNodeChangeNotifier* notifier, ISceneNode* parent,
                                         ISceneManager* sceneManager, const s32 id, const core::vector3df& position)
    : ISceneNode(parent, sceneManager, id, position, core::vector3df(0, 0, 0), core::vector3df(1, 1, 1), notifier)
{
    setDebugName("CKestoPathSceneNode");
    Points.append(core::vector3df(0, 0, 0));
    Points.append(core::vector3df(10, 5, 5));
    Points.append(core::vector3df(20, 0, 0));
    recalculateBoundingBox();
}

u32 CKestoPathSceneNode::typeId() const
{
    return scene::EKNT_PATH;
}

void CKestoPathSceneNode::recalculateBoundingBox()
{
    if (Points.empty()) {
        Box = core::aabbox3df(-1, -1, -1, 1, 1, 1);
        return;
    }
    // Starting from the first point keeps the old box, or the origin, from being counted in.
    Box.reset(Points[0]);
    for (u32 i = 1; i < Points.size(); ++i)
        Box.includePoint(Points[i]);
}

core::vector3df CKestoPathSceneNode::getPointAbsolutePosition(const s32 index) const
{
    if (index < 0 || index >= pointCount())
        return core::vector3df(0, 0, 0);
    core::vector3df p = Points[static_cast<u32>(index)];
    AbsoluteTransformation.transformPointInPlace(p);
    return p;
}

core::vector3df CKestoPathSceneNode::getPositionAt(const f32 t, const bool local) const
{
    const u32 n = Points.size();
    if (n < 2)
        return core::vector3df(0, 0, 0);
    // An open path has n - 1 spans, a closed one n, the extra span leading from the last point
    // back to the first. With three open points, t = 0.25 gives p = 0.5: span 0, halfway.
    const f32 p = Closed ? static_cast<f32>(n) * t : static_cast<f32>(n - 1) * core::clamp(t, 0.0f, 1.0f);
    const f32 whole = std::floor(p);
    const f32 u = p - whole;
    const s64 r = spanOf(whole, n);
    const s64 count = n;
    // The index runs from -1 to n + 1, so with at least two points a single wrap is enough. The
    // signed type lets r - 1 go below zero. On an open path the end points are repeated instead.
    const auto at = [&](s64 i) -> const core::vector3df& {
        if (Closed) {
            if (i < 0)
                i += count;
            else if (i >= count)
                i -= count;
        } else {
            i = i < 0 ? 0 : (i >= count ? count - 1 : i);
        }
        return Points[static_cast<u32>(i)];
    };
    const core::vector3df& p0 = at(r - 1);
    const core::vector3df& p1 = at(r);
    const core::vector3df& p2 = at(r + 1);
    const core::vector3df& p3 = at(r + 2);

    const f32 u2 = u * u;
    const f32 u3 = u2 * u;
    // Hermite weights: at u = 0 only h1 is 1 and the rest are 0, so the curve passes through p1.
    // For the constructor's points at t = 0.25 they are 0.5, 0.5, 0.125 and -0.125, giving (4.375,
    // 2.8125, 2.8125).
    const f32 h1 = 2 * u3 - 3 * u2 + 1;
    const f32 h2 = -2 * u3 + 3 * u2;
    const f32 h3 = u3 - 2 * u2 + u;
    const f32 h4 = u3 - u2;
    const core::vector3df t1 = (p2 - p0) * Tightness;
    const core::vector3df t2 = (p3 - p1) * Tightness;
    core::vector3df result = p1 * h1 + p2 * h2 + t1 * h3 + t2 * h4;
    if (!local)
        AbsoluteTransformation.transformPointInPlace(result);
    return result;
}

void CKestoPathSceneNode::registerForDrawing()
{
    if (!Visible)
        return;
    if (DebugDataVisible != 0 && SceneManager)
        SceneManager->registerNodeForPass(this, scene::ESNRP_AUTOMATIC);
    ISceneNode::registerForDrawing();
}

void CKestoPathSceneNode::draw()
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    if (!driver || !SceneManager->activeCamera())
        return;
    // The positions drawn below are already in world space, so the world matrix must be identity
    // or the node's transform would apply twice.
    driver->setMatrix(video::ETS_WORLD, core::matrix4());
    video::SMaterial unlit;
    unlit.Lighting = false;
    driver->setCurrentMaterial(unlit);

    const u32 n = Points.size();
    if (n == 0) {
        driver->drawBox3D(boxAround(worldPosition()), editorLineColour);
        return;
    }
    for (u32 i = 0; i < n; ++i) {
        driver->drawBox3D(boxAround(getPointAbsolutePosition(static_cast<s32>(i))), editorLineColour);
        // Each span is drawn on reaching its end point. Skipping the first point also keeps a
        // single-point path from dividing by n - 1 = 0.
        if (i == 0)
            continue;
        const f32 t0 = static_cast<f32>(i - 1) / static_cast<f32>(n - 1);
        const f32 t1 = static_cast<f32>(i) / static_cast<f32>(n - 1);
        const f32 step = (t1 - t0) / static_cast<f32>(segmentsPerSpan);
        f32 t = t0;
        for (u32 s = 0; s < segmentsPerSpan; ++s) {
            driver->drawLine3D(getPositionAt(t), getPositionAt(t + step), editorLineColour);
            t += step;
        }
    }
}

ISceneNode* CKestoPathSceneNode::clone(ISceneNode* newParent, ISceneManager* newSceneManager, void* changeNotifier)
{
    if (!newParent)
        newParent = Parent;
    if (!newSceneManager)
        newSceneManager = SceneManager;
    auto* copy = new CKestoPathSceneNode(static_cast<ISceneNodeChangeNotifier*>(changeNotifier), newParent,
                                         newSceneManager, Id, RelativeTranslation);
    copy->cloneMembers(this, newSceneManager);
    copy->Tightness = Tightness;
    copy->Closed = Closed;
    copy->Points = Points;
    // Copied rather than recalculated, because a box read from a block need not match the points.
    copy->Box = Box;
    return scene::handOverClone(copy, newParent);
}

void CKestoPathSceneNode::writeBlock(CKestoSerializer* writer)
{
    // The order and widths must match readBlock and fixedBlockBytes: 37 bytes, then 12 per point,
    // so 73 for the three initial points.
    writer->writeBox(Box);
    writer->writeFloat(Tightness);
    writer->writeBool(Closed);
    writer->writeInt(0);
    writer->writeInt(pointCount());
    for (const core::vector3df& p : Points)
        writer->writeVector3(p);
}

void CKestoPathSceneNode::readBlock(CKestoDeserializer* reader)
{
    const s32 end = reader->currentChunkEnd();
    // A cut block gives its whole fields, in order, and keeps the rest.
    const bool whole = kestoBlockHolds(reader, end, fixedBlockBytes, "kpth");
    bool going = true;
    // Once one field fails to fit, going stays false, so a later, smaller field isn't read from
    // the wrong place. With 26 bytes, the box is read, the tightness fails, and the closed flag is
    // skipped although one byte would fit.
    const auto fits = [&](s32 bytes) { return going = going && (whole || end - reader->position() >= bytes); };
    if (fits(24))
        Box = reader->readBox();
    if (fits(4))
        Tightness = reader->readFloat();
    if (fits(1))
        Closed = reader->readBool();
    if (fits(4))
        reader->readInt();
    if (!fits(4))
        return;
    const s32 count = reader->readInt();
    if (count <= 0) {
        Points.clearAll();
        return;
    }
    // The count is outside data: it must fit the block before anything is
    // allocated for it. A count beyond the block keeps the points as they
    // were.
    const s64 bytes = static_cast<s64>(count) * pointBytes;
    // The product is formed in 64 bits and capped: 400,000,000 points need 4,800,000,000 bytes,
    // which would wrap to 505,032,704 in 32 bits and understate the need.
    if (!kestoBlockHolds(reader, end, bytes > INT32_MAX ? INT32_MAX : static_cast<s32>(bytes), "kpth"))
        return;
    Points.clearAll();
    Points.resizeBuffer(static_cast<u32>(count));
    for (s32 i = 0; i < count; ++i)
        Points.append(reader->readVector3());
}

void CKestoPathSceneNode::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out || scene::wantsFullAttributeSet(options))
        return;
    scene::writeSimpleNodeAttributes(this, out, options);
    // The points and the box aren't written as attributes; of the two formats here, only the block
    // carries them.
    out->appendBool("IsClosedCircle", Closed);
    out->appendFloat("Tightness", Tightness);
}

void CKestoPathSceneNode::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in || scene::wantsFullAttributeSet(options))
        return;
    scene::readSimpleNodeAttributes(this, in, options);
    Closed = in->fetchBool("IsClosedCircle");
    Tightness = in->fetchFloat("Tightness");
}

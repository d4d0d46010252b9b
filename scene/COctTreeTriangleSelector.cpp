/*
 * Sorts a mesh's triangles into an octree in the node's local space and answers box and line
 * queries from it. The constructor builds the tree first and then lays bounds over runs of each
 * cell's triangle list, so that list must keep its order afterwards. A query is moved into local
 * space, walk drops the branches whose box it misses, and the triangles of the cells that remain
 * are written through the output matrix. They are not tested one by one, so the answer is a set of
 * candidates.
 */
#include "scene/COctTreeTriangleSelector.h"

#include "scene/ISceneNode.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace ulx::scene {

namespace {

bool isPlainNumber(const f32 v)
{
    // isnormal is false for zero, so zero is let in separately. Denormals, infinities and NaN
    // fail.
    return v == 0.0f || std::isnormal(v);
}

// An infinite coordinate times a zero matrix entry is NaN in the full product, so walk may leave
// the products out only when every corner passes this test.
bool hasPlainCorners(const core::triangle3df& t)
{
    for (const core::vector3df* p : {&t.A, &t.B, &t.C}) {
        if (!isPlainNumber(p->X) || !isPlainNumber(p->Y) || !isPlainNumber(p->Z))
            return false;
    }
    return true;
}

f64 edgeLength(const core::vector3df& a, const core::vector3df& b)
{
    // Widened before the arithmetic, because f32 squares overflow early: a difference of 1e20
    // squares to 1e40, beyond the f32 range.
    const f64 x = static_cast<f64>(b.X) - a.X, y = static_cast<f64>(b.Y) - a.Y, z = static_cast<f64>(b.Z) - a.Z;
    return std::sqrt(x * x + y * y + z * z);
}

f64 longestEdge(const core::triangle3df& t)
{
    return std::max(std::max(edgeLength(t.A, t.B), edgeLength(t.B, t.C)), edgeLength(t.C, t.A));
}

// A little above v, so rounding of the worked-out bounds never lowers them.
f32 roundedUp(const f64 v)
{
    // The cast to f32 may round down, which the one percent and the extra step outweigh. For v = 0
    // the result is the smallest positive float, not zero.
    return std::nextafter(static_cast<f32>(v * 1.01), std::numeric_limits<f32>::infinity());
}

} // namespace

// Gives the squared ratio of longest edge to shortest altitude, times the longest edge, rounded
// up. Legs of 3 and 4 give a longest edge of 5, an altitude of 12 / 5 = 2.4, a ratio of about
// 2.083 and so about 21.7, or 21.9 with the margin. Infinity marks a triangle that is too far out,
// too small or too thin for a bound.
f32 COctTreeTriangleSelector::strayOf(const core::triangle3df& t)
{
    constexpr f32 infinity = std::numeric_limits<f32>::infinity();
    for (const core::vector3df* p : {&t.A, &t.B, &t.C}) {
        // Written so that NaN fails too.
        if (!(std::abs(p->X) <= 0x1p20f && std::abs(p->Y) <= 0x1p20f && std::abs(p->Z) <= 0x1p20f))
            return infinity;
    }
    const f64 ux = static_cast<f64>(t.B.X) - t.A.X, uy = static_cast<f64>(t.B.Y) - t.A.Y,
              uz = static_cast<f64>(t.B.Z) - t.A.Z;
    const f64 vx = static_cast<f64>(t.C.X) - t.A.X, vy = static_cast<f64>(t.C.Y) - t.A.Y,
              vz = static_cast<f64>(t.C.Z) - t.A.Z;
    const f64 cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
    const f64 longest = longestEdge(t);
    // Three equal corners would otherwise divide by zero below.
    if (!(longest > 0.0))
        return infinity;
    // The cross product's length is twice the area, which is also longest edge times the altitude
    // on it, so the division leaves the altitude.
    const f64 altitude = std::sqrt(cx * cx + cy * cy + cz * cz) / longest;
    if (!(altitude >= 0x1p-14))
        return infinity;
    const f64 ratio = longest / altitude;
    if (!(ratio <= 64.0))
        return infinity;
    // With the limits above this stays near 1.5e10 at most, well inside f32, so a finite result
    // never turns into infinity.
    return roundedUp(ratio * ratio * longest);
}

// True only for an exact identity whose translation entries are +0. The other zero entries may
// have either sign, and a NaN anywhere fails. There is no tolerance, because walk relies on the
// result to replace the products.
bool COctTreeTriangleSelector::keepsPoints(const core::matrix4& m)
{
    for (u32 i = 0; i < 16; ++i) {
        if (i % 5 == 0) {
            if (m.M[i] != 1.0f)
                return false;
        } else if (i >= 12 && i <= 14) {
            // x + (+0) is x for every x but -0; a -0 here would keep it.
            if (std::bit_cast<u32>(m.M[i]) != 0u)
                return false;
        } else if (m.M[i] != 0.0f) {
            return false;
        }
    }
    return true;
}

COctTreeTriangleSelector::SOctreeCell::~SOctreeCell()
{
    // Each cell owns its children, so deleting the root frees the whole tree. Empty slots are
    // null, which delete ignores.
    for (SOctreeCell* child : Child)
        delete child;
}

// The copy shares no cells with the source, so each tree can be deleted on its own. A field added
// to the cell must be copied here too.
COctTreeTriangleSelector::SOctreeCell* COctTreeTriangleSelector::SOctreeCell::deepCopy() const
{
    auto* copy = new SOctreeCell();
    copy->Triangles = Triangles;
    copy->Box = Box;
    copy->RunBoxes = RunBoxes;
    copy->RunLevels = RunLevels;
    copy->RunStrays = RunStrays;
    for (u32 k = 0; k < 8; ++k)
        copy->Child[k] = Child[k] ? Child[k]->deepCopy() : nullptr;
    return copy;
}

COctTreeTriangleSelector* COctTreeTriangleSelector::create(const IMesh* mesh, ISceneNode* node,
                                                           const s32 minimalPolysPerNode,
                                                           const bool skipAlphaRefBuffers)
{
    if (!mesh || !node)
        return nullptr;
    return new COctTreeTriangleSelector(mesh, node, minimalPolysPerNode, skipAlphaRefBuffers);
}

COctTreeTriangleSelector::COctTreeTriangleSelector(const IMesh* mesh, ISceneNode* node,
                                                   const s32 minimalPolysPerNode, const bool skipAlphaRefBuffers)
    : CTriangleSelector(mesh, node, skipAlphaRefBuffers), MinimalPolysPerNode(minimalPolysPerNode)
{
    // Without triangles no tree is built, since build reads the first one. Queries check Root and
    // report a count of 0.
    if (Triangles.empty())
        return;
    Root = new SOctreeCell();
    // A copy, because build empties this list into the children while the selector's own Triangles
    // must stay whole for the loop below and for clone.
    Root->Triangles = Triangles;
    build(Root);
    buildRuns(Root);
    PlainCorners = true;
    // Only triangles of a finite strayOf are slab tested.
    f64 reach = 0;
    for (const core::triangle3df& t : Triangles) {
        if (!hasPlainCorners(t))
            PlainCorners = false;
        if (strayOf(t) == std::numeric_limits<f32>::infinity())
            continue;
        for (const core::vector3df* p : {&t.A, &t.B, &t.C})
            reach = std::max({reach, static_cast<f64>(std::abs(p->X)), static_cast<f64>(std::abs(p->Y)),
                              static_cast<f64>(std::abs(p->Z))});
    }
    // Bounds the absolute coordinates of the triangles with a finite stray. If the largest is 100,
    // Reach is just above 101.
    Reach = roundedUp(reach);
}

COctTreeTriangleSelector::~COctTreeTriangleSelector()
{
    delete Root;
}

// Needs at least one triangle. The box is taken before any are handed down, so it also encloses
// everything in the cells below, which lets walk drop a whole branch on one test. A triangle that
// fits no single child stays in this cell.
void COctTreeTriangleSelector::build(SOctreeCell* cell)
{
    ++NodeCount;
    cell->Box.reset(cell->Triangles[0].A);
    for (const core::triangle3df& t : cell->Triangles) {
        cell->Box.includePoint(t.A);
        cell->Box.includePoint(t.B);
        cell->Box.includePoint(t.C);
    }
    // Compared as s64 so that a negative minimum stays negative instead of becoming a huge
    // unsigned number. Such a minimum never stops the split, and only the other exits do.
    if (cell->Box.Minimum.equals(cell->Box.Maximum) ||
        static_cast<s64>(cell->Triangles.size()) <= static_cast<s64>(MinimalPolysPerNode))
        return;

    const core::vector3df middle = cell->Box.center();
    core::vector3df corner[8];
    cell->Box.corners(corner);
    const u32 held = cell->Triangles.size();
    for (u32 k = 0; k < 8; ++k) {
        // Growing the middle point to one corner gives one octant. For a box from 0 to 8 on each
        // axis, the corner (8, 0, 0) gives x from 4 to 8 and y and z from 0 to 4.
        core::aabbox3df childBox(middle);
        childBox.includePoint(corner[k]);
        auto* child = new SOctreeCell();
        core::array<core::triangle3df> kept;
        for (const core::triangle3df& t : cell->Triangles) {
            if (childBox.containsPoint(t.A) && childBox.containsPoint(t.B) && childBox.containsPoint(t.C))
                child->Triangles.append(t);
            else
                kept.append(t);
        }
        // A box one float step wide has its middle on a face: a child that
        // takes every triangle would rebuild the same box and never end.
        if (child->Triangles.size() == held) {
            // The sizes can match only while no earlier child has taken anything, so
            // cell->Triangles is still complete and the cell simply stays a leaf.
            delete child;
            return;
        }
        // Later children see only what is left, so a triangle lying on a shared face goes to the
        // first child that accepts it and is never stored twice.
        cell->Triangles = kept;
        if (child->Triangles.empty()) {
            delete child;
            continue;
        }
        cell->Child[k] = child;
        build(child);
    }
}

// Puts a box and a largest stray on each run of runLength triangles, then pairs them level by
// level up to a single entry. RunLevels holds the start of each level and a closing end: 5 runs
// make levels of 5, 3, 2 and 1 entries, with RunLevels 0, 5, 8, 10, 11. A cell without triangles
// keeps all three lists empty. Runs are found by position, so build must have finished first.
void COctTreeTriangleSelector::buildRuns(SOctreeCell* cell)
{
    for (SOctreeCell* child : cell->Child) {
        if (child)
            buildRuns(child);
    }
    const u32 n = cell->Triangles.size();
    if (n == 0)
        return;
    cell->RunLevels.push_back(0);
    for (u32 first = 0; first < n; first += runLength) {
        core::aabbox3df box(cell->Triangles[first].A);
        const u32 end = first + runLength < n ? first + runLength : n;
        for (u32 i = first; i < end; ++i) {
            box.includePoint(cell->Triangles[i].A);
            box.includePoint(cell->Triangles[i].B);
            box.includePoint(cell->Triangles[i].C);
        }
        cell->RunBoxes.push_back(box);
        f32 stray = 0;
        for (u32 i = first; i < end; ++i)
            stray = std::max(stray, strayOf(cell->Triangles[i]));
        cell->RunStrays.push_back(stray);
    }
    u32 levelStart = 0;
    u32 levelCount = static_cast<u32>(cell->RunBoxes.size());
    while (levelCount > 1) {
        const u32 nextStart = static_cast<u32>(cell->RunBoxes.size());
        cell->RunLevels.push_back(nextStart);
        for (u32 i = 0; i < levelCount; i += 2) {
            // A copy, since widening the stored box in place would spoil the lower level. An odd
            // last entry has no partner and is carried up unchanged.
            core::aabbox3df box = cell->RunBoxes[levelStart + i];
            f32 stray = cell->RunStrays[levelStart + i];
            if (i + 1 < levelCount) {
                box.includeBox(cell->RunBoxes[levelStart + i + 1]);
                // Taking the maximum carries an infinite stray up to the top level, so no group
                // hides a triangle that has no bound.
                stray = std::max(stray, cell->RunStrays[levelStart + i + 1]);
            }
            cell->RunBoxes.push_back(box);
            cell->RunStrays.push_back(stray);
        }
        levelStart = nextStart;
        levelCount = static_cast<u32>(cell->RunBoxes.size()) - nextStart;
    }
    // The closing end lets level L be read as RunLevels[L] up to RunLevels[L + 1], the top level
    // included.
    cell->RunLevels.push_back(static_cast<u32>(cell->RunBoxes.size()));
}

// Writes a cell's own triangles before those of its children, so when the buffer is too small the
// ones higher in the tree win. The intersects test must accept every box that encloses an accepted
// one, or whole branches are lost.
template <class Test>
void COctTreeTriangleSelector::walk(const SOctreeCell* cell, const Test& intersects, core::triangle3df* out,
                                    const s32 size, s32& written, const core::matrix4& m,
                                    const bool identity) const
{
    if (!intersects(cell->Box))
        return;
    const s32 room = size - written;
    const s32 have = static_cast<s32>(cell->Triangles.size());
    const s32 n = have < room ? have : room;
    if (identity) {
        // The same numbers the products give, without them.
        for (s32 i = 0; i < n; ++i) {
            const core::triangle3df& t = cell->Triangles[static_cast<u32>(i)];
            out[written + i] = core::triangle3df(identityImage(t.A), identityImage(t.B), identityImage(t.C));
        }
    } else {
        for (s32 i = 0; i < n; ++i) {
            const core::triangle3df& t = cell->Triangles[static_cast<u32>(i)];
            core::triangle3df& o = out[written + i];
            m.transformPointInto(o.A, t.A);
            m.transformPointInto(o.B, t.B);
            m.transformPointInto(o.C, t.C);
        }
    }
    // A negative size makes n negative. The loops then do nothing, and this check keeps written
    // from sinking below zero.
    if (n > 0)
        written += n;
    for (const SOctreeCell* child : cell->Child) {
        if (child)
            walk(child, intersects, out, size, written, m, identity);
    }
}

void COctTreeTriangleSelector::trianglesInBox(core::triangle3df* out, const s32 size, s32& count,
                                              const core::aabbox3df& box, const core::matrix4* transform) const
{
    if (Disabled)
        return;
    // The tree stays in local space, so moving the node needs no rebuild: the query is converted
    // instead. Without a node the box is used as given.
    core::aabbox3df local = box;
    if (ISceneNode* node = Node.get()) {
        core::matrix4 inverse = node->absoluteTransformation();
        inverse.invertInPlace();
        inverse.transformBox(local);
    }
    s32 written = 0;
    if (Root) {
        // Worked out once per query. The shortcut needs both an exact identity here and plain
        // corners throughout the mesh.
        const core::matrix4 m = outputTransformation(transform);
        walk(
            Root, [&local](const core::aabbox3df& cellBox) { return cellBox.intersectsBox(local); }, out, size,
            written, m, PlainCorners && keepsPoints(m));
    }
    count = written;
}

void COctTreeTriangleSelector::trianglesOnLine(core::triangle3df* out, const s32 size, s32& count,
                                               const core::line3d& line, const core::matrix4* transform) const
{
    if (Disabled)
        return;
    core::line3d local = line;
    if (ISceneNode* node = Node.get()) {
        const core::matrix4& absolute = node->absoluteTransformation();
        if (!absolute.checkIdentity()) {
            core::matrix4 inverse;
            const core::matrix4& use = absolute.computeInverse(inverse) ? inverse : absolute;
            use.transformPointInPlace(local.Start);
            use.transformPointInPlace(local.End);
        }
    }
    s32 written = 0;
    if (Root) {
        const core::matrix4 m = outputTransformation(transform);
        walk(
            Root, [&local](const core::aabbox3df& cellBox) { return cellBox.intersectsLine(local); }, out, size,
            written, m, PlainCorners && keepsPoints(m));
    }
    count = written;
}

// Copies the finished tree instead of reading the mesh again, so the clone keeps the same split
// under its new node. Reach and PlainCorners describe the triangles and must travel with them.
ITriangleSelector* COctTreeTriangleSelector::clone(ISceneNode* newNode) const
{
    auto* copy = new COctTreeTriangleSelector(newNode);
    copy->Triangles = Triangles;
    copy->Disabled = Disabled;
    copy->NodeCount = NodeCount;
    copy->MinimalPolysPerNode = MinimalPolysPerNode;
    copy->PlainCorners = PlainCorners;
    copy->Reach = Reach;
    copy->Root = Root ? Root->deepCopy() : nullptr;
    return copy;
}

} // namespace ulx::scene

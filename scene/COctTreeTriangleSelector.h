#pragma once
// A mesh's triangles in an octree, so line and box queries skip whole
// subtrees.

#include "scene/CTriangleSelector.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

namespace ulx::scene {

class COctTreeTriangleSelector : public CTriangleSelector
{
public:
    // Null unless both mesh and node are given.
    static COctTreeTriangleSelector* create(const IMesh* mesh, ISceneNode* node, s32 minimalPolysPerNode,
                                            bool skipAlphaRefBuffers);

    COctTreeTriangleSelector(const IMesh* mesh, ISceneNode* node, s32 minimalPolysPerNode,
                             bool skipAlphaRefBuffers);
    ~COctTreeTriangleSelector() override;

    void trianglesInBox(core::triangle3df* out, s32 size, s32& count, const core::aabbox3df& box,
                        const core::matrix4* transform) const override;
    void trianglesOnLine(core::triangle3df* out, s32 size, s32& count, const core::line3d& line,
                         const core::matrix4* transform) const override;
    ITriangleSelector* clone(ISceneNode* newNode) const override;

    s32 nodeCount() const { return NodeCount; }

    // Triangles of a run: the cell's list in its order, cut every runLength.
    static constexpr u32 runLength = 4;

    struct SOctreeCell
    {
        core::array<core::triangle3df> Triangles;
        core::aabbox3df Box{-1, -1, -1, 1, 1, 1};
        SOctreeCell* Child[8] = {};
        // Boxes over runs of Triangles, level by level: level 0 one box per
        // run, each level above one box per pair below, the last level one
        // box. Level k starts at RunLevels[k]; a last entry closes the list.
        std::vector<core::aabbox3df> RunBoxes;
        std::vector<u32> RunLevels;
        // Per run box, the largest strayOf of the triangles below it.
        std::vector<f32> RunStrays;

        SOctreeCell() = default;
        SOctreeCell(const SOctreeCell&) = delete;
        SOctreeCell& operator=(const SOctreeCell&) = delete;
        ~SOctreeCell();
        SOctreeCell* deepCopy() const;
    };

    const SOctreeCell* root() const { return Root; }

    // For a caller that tests the triangles of trianglesOnLine one by one:
    // hands each to visit without the copy, as trianglesOnLine writes them
    // and in its order, except those of runs whose box (in world space)
    // skipRun rejects. skipRun must reject a box only when no triangle
    // inside could change what the caller finds. False, with nothing
    // visited, when the written triangles are not the stored ones (a node
    // transformation that is not an identity by keepsPoints, or corners
    // that are not plain numbers): the caller uses trianglesOnLine then. A
    // skipRun that also takes a number gets the run's strayOf with each run
    // and triangle box (infinity with a cell's box).
    template <class SkipRun, class Visit>
    bool visitTrianglesOnLine(const core::line3d& line, SkipRun& skipRun, Visit& visit) const
    {
        if (Disabled)
            return true;
        if (!PlainCorners || !keepsPoints(outputTransformation(nullptr)))
            return false;
        // Such a matrix is an identity to trianglesOnLine too: the line stays.
        if (Root)
            visitCell(Root, SLineProbe(line), skipRun, visit);
        return true;
    }

    // 1 on the diagonal, zeros of either sign elsewhere and a translation of
    // +0 exactly: the products then give each coordinate that is zero or
    // normal back unchanged but for a negative zero, which turns positive.
    static bool keepsPoints(const core::matrix4& m);
    // What such a matrix makes of a corner of zero or normal coordinates.
    static core::vector3df identityImage(const core::vector3df& v)
    {
        return core::vector3df(v.X + 0.0f, v.Y + 0.0f, v.Z + 0.0f);
    }

    // (longest edge / lowest altitude)^2 * longest edge, rounded up, for a
    // triangle no thinner than 1:64, with an altitude of at least 2^-14 and
    // corners within 2^20 of the origin; infinity for any other. With the
    // coordinates' size it bounds how far a computed line hit that passes
    // the triangle's edge tests can lie from the triangle (see the ray
    // search).
    static f32 strayOf(const core::triangle3df& t);
    // Over the triangles of a finite strayOf, the largest corner coordinate
    // by size, rounded up.
    f32 cornerReach() const { return Reach; }

private:
    explicit COctTreeTriangleSelector(ISceneNode* node) : CTriangleSelector(node) {}

    void build(SOctreeCell* cell);
    template <class Test>
    void walk(const SOctreeCell* cell, const Test& intersects, core::triangle3df* out, s32 size, s32& written,
              const core::matrix4& m, bool identity) const;

    static void buildRuns(SOctreeCell* cell);

    // aabbox3df::intersectsLine with the line's part worked out once.
    struct SLineProbe
    {
        explicit SLineProbe(const core::line3d& line)
            : Middle(line.middle()), Direction(line.vector()), Half(line.length() / 2.0f)
        {
            Direction.normalize();
            Spread = core::vector3df(std::abs(Direction.X), std::abs(Direction.Y), std::abs(Direction.Z));
        }
        bool crosses(const core::aabbox3df& box) const
        {
            const core::vector3df& d = Direction;
            const core::vector3df& a = Spread;
            const core::vector3df e = (box.Maximum - box.Minimum) / 2.0f;
            const core::vector3df t = box.center() - Middle;
            if (std::abs(t.X) > e.X + Half * a.X || std::abs(t.Y) > e.Y + Half * a.Y ||
                std::abs(t.Z) > e.Z + Half * a.Z)
                return false;
            if (std::abs(t.Y * d.Z - t.Z * d.Y) > e.Y * a.Z + e.Z * a.Y)
                return false;
            if (std::abs(t.Z * d.X - t.X * d.Z) > e.X * a.Z + e.Z * a.X)
                return false;
            if (std::abs(t.X * d.Y - t.Y * d.X) > e.X * a.Y + e.Y * a.X)
                return false;
            return true;
        }
        core::vector3df Middle;
        core::vector3df Direction;
        core::vector3df Spread;
        f32 Half;
    };

    template <class SkipRun, class Visit>
    static void visitCell(const SOctreeCell* cell, const SLineProbe& line, SkipRun& skipRun, Visit& visit)
    {
        // The cell's box holds the triangles of its whole subtree.
        if (skip(skipRun, cell->Box, std::numeric_limits<f32>::infinity()) || !line.crosses(cell->Box))
            return;
        if (!cell->RunLevels.empty())
            visitRun(cell, static_cast<u32>(cell->RunLevels.size()) - 2, 0, skipRun, visit);
        for (const SOctreeCell* child : cell->Child) {
            if (child)
                visitCell(child, line, skipRun, visit);
        }
    }

    template <class SkipRun, class Visit>
    static void visitRun(const SOctreeCell* cell, const u32 level, const u32 index, SkipRun& skipRun, Visit& visit)
    {
        const u32 at = cell->RunLevels[level] + index;
        const f32 stray = cell->RunStrays[at];
        if (skip(skipRun, cell->RunBoxes[at], stray))
            return;
        if (level == 0) {
            const u32 first = index * runLength;
            const u32 end = first + runLength < cell->Triangles.size() ? first + runLength : cell->Triangles.size();
            for (u32 i = first; i < end; ++i) {
                const core::triangle3df& t = cell->Triangles[i];
                // A triangle is a run of one.
                if (!skip(skipRun, boundsOf(t), stray))
                    visit(core::triangle3df(identityImage(t.A), identityImage(t.B), identityImage(t.C)));
            }
            return;
        }
        const u32 below = level - 1;
        const u32 belowCount = cell->RunLevels[level] - cell->RunLevels[below];
        visitRun(cell, below, 2 * index, skipRun, visit);
        if (2 * index + 1 < belowCount)
            visitRun(cell, below, 2 * index + 1, skipRun, visit);
    }

    template <class SkipRun>
    static bool skip(SkipRun& skipRun, const core::aabbox3df& box, const f32 stray)
    {
        if constexpr (std::is_invocable_v<SkipRun&, const core::aabbox3df&, f32>)
            return skipRun(box, stray);
        else
            return skipRun(box);
    }

    // The box of corners that are plain numbers, without branches.
    static core::aabbox3df boundsOf(const core::triangle3df& t)
    {
        const auto low = [](f32 a, f32 b, f32 c) { return std::min(std::min(a, b), c); };
        const auto high = [](f32 a, f32 b, f32 c) { return std::max(std::max(a, b), c); };
        return core::aabbox3df(low(t.A.X, t.B.X, t.C.X), low(t.A.Y, t.B.Y, t.C.Y), low(t.A.Z, t.B.Z, t.C.Z),
                               high(t.A.X, t.B.X, t.C.X), high(t.A.Y, t.B.Y, t.C.Y), high(t.A.Z, t.B.Z, t.C.Z));
    }

    SOctreeCell* Root = nullptr;
    s32 NodeCount = 0;
    s32 MinimalPolysPerNode = 0;
    // Every corner coordinate is zero or normal, so a matrix that keepsPoints
    // writes it as identityImage does.
    bool PlainCorners = false;
    f32 Reach = std::numeric_limits<f32>::infinity();
};

} // namespace ulx::scene

/*
 * Construction does the costly work: a working copy of the chunk indices is handed to the root,
 * and cells pass triangles down to their children until few enough remain or none fits a child.
 * After that the cells stay as they are, and collectVisibleIndices only walks them and refills the
 * outputs, which hold one index list per chunk. A caller collects first and then reads outputs(),
 * whose contents last until the next collection.
 */
#pragma once
// The octree of the octree scene node: mesh chunks (copies of mesh
// buffers) whose triangles are sorted into nested boxes, each triangle into
// the deepest box that holds it whole. Each frame the indices of the boxes
// not wholly outside one frustum plane are gathered into outputs allocated
// once per tree. Main thread only.

#include "foundation/core/aabbox3d.h"
#include "foundation/core/ulxArray.h"
#include "foundation/core/ulxMath.h"
#include "scene/SCameraFrustum.h"

#include <memory>
#include <vector>

namespace ulx {

// T needs a member named position that holds a vector3df; the tree reads nothing else of a vertex.
template <class T>
class OctTree
{
public:
    struct SMeshChunk
    {
        core::array<T> vertices;
        core::array<u16> indices;
        s32 materialId = 0;
    };

    struct SIndexChunk
    {
        std::vector<u16> indices;
        s32 materialId = 0;
    };

    // Only the first count indices belong to the latest collection; what follows is left over from
    // earlier ones. The vector keeps its full size, so its size() is no measure of what to draw.
    struct SIndexOutput
    {
        std::vector<u16> indices;
        s32 count = 0;
        s32 maxCount = 0;
    };

    struct SCell
    {
        // A root without triangles keeps this default box, since buildCell returns before it fits
        // one.
        core::aabbox3df box{-1, -1, -1, 1, 1, 1};
        // One entry per mesh chunk; null for a cell that kept no triangles.
        std::unique_ptr<std::vector<SIndexChunk>> indexChunks;
        std::unique_ptr<SCell> children[8];
        s32 depth = 0;
    };

    // Every chunk index must name one of its chunk's vertices and the index
    // counts be whole triangles; the node checks that before building.
    OctTree(const std::vector<SMeshChunk>& chunks, s32 minimal) : Chunks(chunks)
    {
        Outputs.resize(chunks.size());
        for (size_t i = 0; i < chunks.size(); ++i) {
            Outputs[i].maxCount = static_cast<s32>(chunks[i].indices.size());
            Outputs[i].indices.assign(chunks[i].indices.size(), 0);
        }
        // The cells consume their lists while sorting, so they get a copy and the caller's chunks
        // stay whole.
        auto all = std::make_unique<std::vector<SIndexChunk>>(chunks.size());
        for (size_t i = 0; i < chunks.size(); ++i) {
            (*all)[i].indices.assign(chunks[i].indices.begin(), chunks[i].indices.end());
            (*all)[i].materialId = chunks[i].materialId;
        }
        Root = std::make_unique<SCell>();
        build(*Root, 0, std::move(all), minimal);
    }

    void collectVisibleIndices(const scene::SCameraFrustum& frustum)
    {
        for (SIndexOutput& output : Outputs)
            output.count = 0;
        std::vector<const SCell*> stack{Root.get()};
        while (!stack.empty()) {
            const SCell* cell = stack.back();
            stack.pop_back();
            // Skipping a cell drops its whole subtree. That loses nothing, because a child's box
            // is fitted to triangles that its parent's box already encloses.
            if (outsideOnePlane(cell->box, frustum))
                continue;
            if (cell->indexChunks) {
                const std::vector<SIndexChunk>& chunks = *cell->indexChunks;
                for (size_t i = 0; i < chunks.size() && i < Outputs.size(); ++i) {
                    SIndexOutput& output = Outputs[i];
                    const size_t n = chunks[i].indices.size();
                    // A triangle is stored in exactly one cell, so the cells' lists together never
                    // exceed the chunk's own count and maxCount suffices even when the whole tree
                    // is visible.
                    if (n > size_t(output.maxCount - output.count))
                        continue;
                    std::copy(chunks[i].indices.begin(), chunks[i].indices.end(),
                              output.indices.begin() + output.count);
                    output.count += static_cast<s32>(n);
                }
            }
            // Children in order: pushed last to first.
            for (u32 k = 8; k-- > 0;)
                if (cell->children[k])
                    stack.push_back(cell->children[k].get());
        }
    }

    // The boxes of the cells overlapping the box, parents before children.
    void collectCellBoxes(const core::aabbox3df& box, core::array<const core::aabbox3df*>& out) const
    {
        std::vector<const SCell*> stack{Root.get()};
        while (!stack.empty()) {
            const SCell* cell = stack.back();
            stack.pop_back();
            if (!cell->box.intersectsBox(box))
                continue;
            // The pointers refer to boxes inside the cells and are valid only as long as the tree
            // lives.
            out.append(&cell->box);
            for (u32 k = 8; k-- > 0;)
                if (cell->children[k])
                    stack.push_back(cell->children[k].get());
        }
    }

    const std::vector<SIndexOutput>& outputs() const { return Outputs; }
    s32 cellCount() const { return CellCount; }
    const SCell& root() const { return *Root; }

    // All eight corners more than 1e-6 outside one of the planes.
    static bool outsideOnePlane(const core::aabbox3df& box, const scene::SCameraFrustum& frustum)
    {
        core::vector3df corners[8];
        box.corners(corners);
        // Plane normals point out of the frustum. With normal (1, 0, 0) and D = -10, a box from X
        // = 11 to 12 gives 1 and 2 and is outside, while one from 9 to 12 gives -1 at a corner and
        // is kept. A box beyond the frustum's edge but not wholly behind a single plane is kept
        // too, which costs some drawing but hides nothing visible.
        for (const core::plane3df& plane : frustum.planes) {
            bool allOutside = true;
            for (const core::vector3df& c : corners)
                if (!(plane.Normal.dot(c) + plane.D > 1e-6f)) {
                    allOutside = false;
                    break;
                }
            if (allOutside)
                return true;
        }
        return false;
    }

private:
    struct SPending
    {
        SCell* cell;
        s32 parentDepth;
        std::unique_ptr<std::vector<SIndexChunk>> chunks;
    };

    // Cells are built from a work list rather than by recursion: the depth
    // has no limit but the triangles' sizes.
    void build(SCell& root, s32 parentDepth, std::unique_ptr<std::vector<SIndexChunk>> chunks, s32 minimal)
    {
        std::vector<SPending> work;
        work.push_back({&root, parentDepth, std::move(chunks)});
        while (!work.empty()) {
            // Moved out before the pop, because buildCell pushes onto the same vector and may
            // reallocate it. The cell pointers survive that, since the cells live on the heap.
            SPending job = std::move(work.back());
            work.pop_back();
            buildCell(*job.cell, job.parentDepth, std::move(job.chunks), minimal, work);
        }
    }

    const core::vector3df& position(size_t chunk, u16 index) const { return Chunks[chunk].vertices[index].position; }

    void buildCell(SCell& cell, s32 parentDepth, std::unique_ptr<std::vector<SIndexChunk>> chunks, s32 minimal,
                   std::vector<SPending>& work)
    {
        cell.depth = parentDepth + 1;
        ++CellCount;
        std::vector<SIndexChunk>& list = *chunks;
        size_t first = list.size();
        for (size_t i = 0; i < list.size(); ++i)
            if (!list[i].indices.empty()) {
                first = i;
                break;
            }
        if (first == list.size())
            return;

        // Starts from a real vertex; growing the default box instead would always include the cube
        // around the origin.
        cell.box.reset(position(first, list[first].indices[0]));
        u64 total = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            for (const u16 index : list[i].indices)
                cell.box.includePoint(position(i, index));
            total += list[i].indices.size();
        }

        const core::vector3df& low = cell.box.Minimum;
        const core::vector3df& high = cell.box.Maximum;
        // When all vertices fall on one point, a child would receive the same triangles in the
        // same box and the splitting would never end.
        const bool flat = core::equalsWithin(low.X, high.X, 1e-6f) && core::equalsWithin(low.Y, high.Y, 1e-6f) &&
                          core::equalsWithin(low.Z, high.Z, 1e-6f);
        // The limit counts indices, not triangles: with minimal 96 a cell of 32 triangles is left
        // whole and one of 33 is split. A negative limit acts as 0.
        if (total > u64(minimal > 0 ? minimal : 0) && !flat) {
            const core::vector3df middle = (low + high) * 0.5f;
            core::vector3df corners[8];
            cell.box.corners(corners);
            for (u32 k = 0; k < 8; ++k) {
                // The child spans from the middle to one corner. With X from 0 to 8 the halves are
                // 0 to 4 and 4 to 8, so a triangle reaching from 3 to 5 fits no child and stays in
                // this cell.
                core::aabbox3df childBox(middle);
                childBox.includePoint(corners[k]);
                auto childChunks = std::make_unique<std::vector<SIndexChunk>>(list.size());
                bool moved = false;
                for (size_t i = 0; i < list.size(); ++i) {
                    SIndexChunk& from = list[i];
                    SIndexChunk& to = (*childChunks)[i];
                    to.materialId = from.materialId;
                    // Triangles that stay are packed to the front of the same list. kept never
                    // passes t, so no unread index is overwritten: if the first of three triangles
                    // moves, the second lands at 0 and the third at 3, and the list shrinks to 6.
                    // Moved triangles are gone before the next child looks, so none is stored
                    // twice.
                    size_t kept = 0;
                    for (size_t t = 0; t + 2 < from.indices.size(); t += 3) {
                        const u16 a = from.indices[t], b = from.indices[t + 1], c = from.indices[t + 2];
                        if (childBox.containsPoint(position(i, a)) && childBox.containsPoint(position(i, b)) &&
                            childBox.containsPoint(position(i, c))) {
                            to.indices.insert(to.indices.end(), {a, b, c});
                            moved = true;
                        } else {
                            from.indices[kept++] = a;
                            from.indices[kept++] = b;
                            from.indices[kept++] = c;
                        }
                    }
                    from.indices.resize(kept);
                }
                if (moved) {
                    cell.children[k] = std::make_unique<SCell>();
                    // childBox only did the sorting; the child fits its own, often smaller, box
                    // when its turn comes.
                    work.push_back({cell.children[k].get(), cell.depth, std::move(childChunks)});
                }
            }
        }
        // Stored even when all triangles went to children; the lists are then empty and add
        // nothing to the outputs.
        cell.indexChunks = std::move(chunks);
    }

    // A reference, not a copy: the chunks must outlive the constructor, where position() looks up
    // vertices. Nothing reads them through it afterwards.
    const std::vector<SMeshChunk>& Chunks;
    std::unique_ptr<SCell> Root;
    std::vector<SIndexOutput> Outputs;
    s32 CellCount = 0;
};

} // namespace ulx

#include "scene/CTerrainTriangleSelector.h"

#include "scene/IMeshBuffer.h"
#include "scene/ITerrainSceneNode.h"

namespace ulx::scene {

CTerrainTriangleSelector::CTerrainTriangleSelector(ITerrainSceneNode* terrain, const s32 levelOfDetail)
{
    setTriangleData(terrain, levelOfDetail);
}

ISceneNode* CTerrainTriangleSelector::sceneNode() const
{
    return Terrain.get();
}

void CTerrainTriangleSelector::setTriangleData(ITerrainSceneNode* terrain, const s32 levelOfDetail)
{
    Terrain.set(terrain);
    Patches.clearAll();
    PatchCount = 0;
    TotalTriangles = 0;
    if (!terrain)
        return;
    const s32 n = terrain->patchCount();
    // n * n must stay a sensible s32.
    if (n <= 0 || n > 46340)
        return;
    const IMeshBuffer* buffer = terrain->renderBuffer();
    const u32 vertexCount = buffer ? buffer->vertexCount() : 0;
    Patches.resizeBuffer(static_cast<u32>(n * n));
    core::array<u32> indices;
    for (s32 x = 0; x < n; ++x) {
        for (s32 z = 0; z < n; ++z) {
            SGeoMipMapTrianglePatch patch;
            patch.Box = terrain->patchBoundingBox(x, z);
            const s32 got = terrain->indicesForPatch(indices, x, z, levelOfDetail);
            // A rejected level answers a negative count: the patch stays empty.
            const u32 usable = got > 0 && buffer ? (static_cast<u32>(got) < indices.size() ? static_cast<u32>(got)
                                                                                            : indices.size())
                                                  : 0;
            for (u32 i = 0; i + 2 < usable; i += 3) {
                const u32 a = indices[i], b = indices[i + 1], c = indices[i + 2];
                if (a >= vertexCount || b >= vertexCount || c >= vertexCount)
                    continue;
                patch.Triangles.append(core::triangle3df(buffer->position(a), buffer->position(b), buffer->position(c)));
            }
            patch.TriangleCount = static_cast<s32>(patch.Triangles.size());
            TotalTriangles += patch.TriangleCount;
            Patches.append(patch);
        }
    }
    PatchCount = n * n;
}

template <class Test>
void CTerrainTriangleSelector::gather(core::triangle3df* out, const s32 size, s32& count,
                                      const core::matrix4* transform, const Test& accepts) const
{
    const s32 limit = size < TotalTriangles ? size : TotalTriangles;
    const core::matrix4 m = transform ? *transform : core::matrix4();
    s32 written = 0;
    for (const SGeoMipMapTrianglePatch& patch : Patches) {
        if (patch.TriangleCount <= 0 || written + patch.TriangleCount > limit || !accepts(patch.Box))
            continue;
        for (s32 i = 0; i < patch.TriangleCount; ++i) {
            const core::triangle3df& t = patch.Triangles[static_cast<u32>(i)];
            core::triangle3df& o = out[written + i];
            m.transformPointInto(o.A, t.A);
            m.transformPointInto(o.B, t.B);
            m.transformPointInto(o.C, t.C);
        }
        written += patch.TriangleCount;
    }
    count = written;
}

void CTerrainTriangleSelector::allTriangles(core::triangle3df* out, const s32 size, s32& count,
                                            const core::matrix4* transform) const
{
    gather(out, size, count, transform, [](const core::aabbox3df&) { return true; });
}

void CTerrainTriangleSelector::trianglesInBox(core::triangle3df* out, const s32 size, s32& count,
                                              const core::aabbox3df& box, const core::matrix4* transform) const
{
    gather(out, size, count, transform, [&box](const core::aabbox3df& patchBox) { return patchBox.intersectsBox(box); });
}

void CTerrainTriangleSelector::trianglesOnLine(core::triangle3df* out, const s32 size, s32& count,
                                               const core::line3d& line, const core::matrix4* transform) const
{
    gather(out, size, count, transform,
           [&line](const core::aabbox3df& patchBox) { return patchBox.intersectsLine(line); });
}

} // namespace ulx::scene

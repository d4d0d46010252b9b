/*
 * Draws a square height field as patches whose triangle density falls with distance from the
 * camera. The loaded heights stay in HeightMapMesh in grid units, and applyTransformation()
 * derives the world-space vertices of RenderBuffer from them, so changes of placement do not pile
 * up rounding errors. On registration with the scene manager, updateLevelsOfDetail() gives the
 * patches a level or marks them as culled, and rebuildIndices() turns those levels into one index
 * list. draw() then submits as many indices as that step counted, so registration has to come
 * before drawing. Level queries and mesh export use the same patch walk as rendering.
 */
#include "scene/nodes/CTerrainSceneNode.h"

#include "foundation/io/IAttributes.h"
#include "foundation/io/IFileSystem.h"
#include "foundation/io/IReadFile.h"
#include "foundation/os/ulxOs.h"
#include "scene/CDynamicMeshBuffer.h"
#include "scene/ICameraSceneNode.h"
#include "scene/ISceneManager.h"
#include "scene/SCameraFrustum.h"
#include "scene/nodes/MeshNodeDrawing.h"
#include "video/IVideoDriver.h"

#include <cmath>
#include <cstdio>

namespace ulx::scene {

namespace {

constexpr f32 degreesToRadians = 0.017453292f;
constexpr f32 noHeight = -999999.9f;
// Above this the step of a level is wider than any patch the grid cap
// allows, so deeper levels all draw one quad per patch.
constexpr s32 deepestLevel = 30;
// Levels beyond this draw nothing new; the cap keeps a hostile count from
// sizing the distance table.
constexpr s32 maxLodCount = 32;

// Distance in grid lines between the vertices a level uses: level 0 gives 1, level 3 gives 8.
// Levels must not be negative here. The cut-off also keeps the shift below the 32 bits of the
// type, past which its result is undefined.
u32 levelStep(const s32 level)
{
    return level >= deepestLevel ? (1u << deepestLevel) : (1u << level);
}

// One value for every terrain of the process, so several terrains report
// at most once a second together.
u32 lastCountReportMs = 0;

// Placement angles are kept in degrees, while the matrix call takes radians: 90 becomes about
// 1.5708.
core::matrix4 rotationMatrixOf(const core::vector3df& degrees)
{
    core::matrix4 m;
    m.setRotationRadians(degrees * degreesToRadians);
    return m;
}

} // namespace

// The node starts with an empty render buffer and no height map; a loader fills both later. The
// render buffer's first reference belongs to the node until the destructor.
CTerrainSceneNode::CTerrainSceneNode(ISceneNode* parent, ISceneManager* sceneManager, io::IFileSystem* fileSystem,
                                     const s32 id, const s32 lodCount, const s32 patchSize,
                                     const core::vector3df& position, const core::vector3df& rotation,
                                     const core::vector3df& scale)
    : ITerrainSceneNode(parent, sceneManager, id, position, rotation, scale),
      RenderBuffer(new CDynamicMeshBuffer(video::EVT_2TCOORDS, video::EIT_16BIT)),
      FileSystem(fileSystem)
{
    setDebugName("CTerrainSceneNode");
    Grid.position = position;
    Grid.rotation = rotation;
    Grid.scale = scale;
    Grid.patchSize = patchSize;
    // patchSize counts vertices, and neighbouring patches share their edge vertices, so a patch
    // advances by one less: 17 vertices span 16 quads.
    Grid.quadsPerPatch = patchSize - 1;
    // The lower bound matters as well, because the count is converted to unsigned when the
    // distance table is sized.
    Grid.lodCount = lodCount < 0 ? 0 : (lodCount > maxLodCount ? maxLodCount : lodCount);
    // The table is complete from the start, so a distance fixed before the
    // first load has its place.
    computeLodDistances();
    if (FileSystem)
        FileSystem->addReference();
    // The node culls its patches itself.
    AutomaticCulling = EAC_OFF;
}

CTerrainSceneNode::~CTerrainSceneNode()
{
    if (FileSystem)
        FileSystem->releaseReference();
    RenderBuffer->releaseReference();
}

// The pointer comes without an extra reference, so a caller who keeps it beyond the node's life
// has to add one.
IDynamicMeshBuffer* CTerrainSceneNode::renderBuffer()
{
    return RenderBuffer;
}

// Callers that ask without looking at materialCount get null, as from the
// base.
video::SMaterial* CTerrainSceneNode::material(const u32 i)
{
    return i < HeightMapMesh.meshBufferCount() ? &HeightMapMesh.meshBuffer(i)->material() : nullptr;
}

// ---- placement ---------------------------------------------------------

void CTerrainSceneNode::setScaleRaw(const core::vector3df& scale)
{
    // Stored first because applyTransformation() reads it from Grid. The flag set afterwards makes
    // updateLevelsOfDetail() choose levels again even if the camera stands still, since the patch
    // boxes have moved. The rotation and position setters follow the same pattern.
    Grid.scale = scale;
    applyTransformation();
    ForceRecalculation = true;
}

void CTerrainSceneNode::setRotationRaw(const core::vector3df& rotation)
{
    Grid.rotation = rotation;
    applyTransformation();
    ForceRecalculation = true;
}

void CTerrainSceneNode::setPositionRaw(const core::vector3df& position)
{
    Grid.position = position;
    applyTransformation();
    ForceRecalculation = true;
}

void CTerrainSceneNode::setRotationPivot(const core::vector3df& pivot)
{
    // Keeps computePatchData() from putting the centre back as the pivot. The vertices do not move
    // here; the new pivot takes effect at the next change of scale, rotation or position.
    UseDefaultPivot = false;
    Grid.rotationPivot = pivot;
}

void CTerrainSceneNode::applyTransformation()
{
    // Before a load there are no vertices to move. The values stay in Grid, and handOver() applies
    // them once the heights are there.
    if (HeightMapMesh.meshBufferCount() == 0)
        return;
    const core::matrix4 m = rotationMatrixOf(Grid.rotation);
    const IMeshBuffer* source = HeightMapMesh.meshBuffer(0);
    IVertexBuffer& target = RenderBuffer->vertexBuffer();
    const u32 count = source->vertexCount() < target.size() ? source->vertexCount() : target.size();
    const core::vector3df& s = Grid.scale;
    const core::vector3df& t = Grid.position;
    const core::vector3df& pivot = Grid.rotationPivot;
    for (u32 i = 0; i < count; ++i) {
        const core::vector3df& g = source->position(i);
        // Scale and position come first, then the pivot is taken away for the rotation and added
        // back after it. With scale 10, position 5 and pivot 15, grid coordinate 2 becomes 25, and
        // the rotation turns the offset 10.
        const core::vector3df p = core::vector3df(g.X * s.X + t.X, g.Y * s.Y + t.Y, g.Z * s.Z + t.Z) - pivot;
        // The transpose of the rotation matrix.
        target.at(i).position = core::vector3df(m.M[0] * p.X + m.M[1] * p.Y + m.M[2] * p.Z,
                                                m.M[4] * p.X + m.M[5] * p.Y + m.M[6] * p.Z,
                                                m.M[8] * p.X + m.M[9] * p.Y + m.M[10] * p.Z) +
                                pivot;
    }
    // The distance table depends on the scale and the patch boxes on the moved vertices, so both
    // are renewed after the loop. computePatchData() also resets the patches to level 0, which is
    // why the setters force a new choice of levels.
    computeLodDistances();
    computePatchData();
    RenderBuffer->setDirty(EBT_VERTEX);
}

// ---- patches and levels --------------------------------------------------

void CTerrainSceneNode::createPatches()
{
    // Only whole patches count: a side of 257 with 16 quads gives 16 patches a side, and a side of
    // 260 gives 16 as well, leaving the last 3 quad rows undrawn. The test keeps a patch size of 1
    // from dividing by zero.
    Grid.patchCount = Grid.quadsPerPatch > 0 ? (Grid.size - 1) / Grid.quadsPerPatch : 0;
    Grid.patches.clearAll();
    // The new entries have no boxes or neighbours of their grid yet, so computePatchData() must
    // follow before they are used.
    const u32 count = static_cast<u32>(Grid.patchCount) * static_cast<u32>(Grid.patchCount);
    Grid.patches.resizeBuffer(count);
    for (u32 i = 0; i < count; ++i)
        Grid.patches.append(STerrainPatch());
}

void CTerrainSceneNode::computePatchData()
{
    // The box starts inside out, with its minimum above its maximum, so the first point included
    // sets both corners.
    const f32 far = 999999.9f;
    Grid.boundingBox = core::aabbox3df(far, far, far, -far, -far, -far);
    const s32 n = Grid.patchCount;
    const s32 q = Grid.quadsPerPatch;
    const u32 side = static_cast<u32>(Grid.size);
    const IVertexBuffer& vertices = RenderBuffer->vertexBuffer();
    for (s32 r = 0; r < n; ++r) {
        for (s32 c = 0; c < n; ++c) {
            STerrainPatch& patch = Grid.patches[static_cast<u32>(r * n + c)];
            patch.currentLod = 0;
            patch.boundingBox = core::aabbox3df(far, far, far, -far, -far, -far);
            for (s32 i = r * q; i <= (r + 1) * q; ++i)
                for (s32 j = c * q; j <= (c + 1) * q; ++j)
                    patch.boundingBox.includePoint(
                        vertices.at(static_cast<u32>(i) * side + static_cast<u32>(j)).position);
            Grid.boundingBox.includeBox(patch.boundingBox);
            patch.center = (patch.boundingBox.Minimum + patch.boundingBox.Maximum) * 0.5f;
            // The neighbour links point into Grid.patches itself and hold only until that array is
            // rebuilt. At the border of the grid they are null, which patchVertexIndex() tests
            // for.
            patch.previousRow = r > 0 ? &Grid.patches[static_cast<u32>((r - 1) * n + c)] : nullptr;
            patch.nextRow = r < n - 1 ? &Grid.patches[static_cast<u32>((r + 1) * n + c)] : nullptr;
            patch.previousColumn = c > 0 ? &Grid.patches[static_cast<u32>(r * n + c - 1)] : nullptr;
            patch.nextColumn = c < n - 1 ? &Grid.patches[static_cast<u32>(r * n + c + 1)] : nullptr;
        }
    }
    Grid.center = Grid.boundingBox.center();
    if (UseDefaultPivot)
        Grid.rotationPivot = Grid.center;
}

void CTerrainSceneNode::computeLodDistances()
{
    // Once a distance has been set by hand the whole table is left alone, so later changes of
    // scale do not wipe it out.
    if (OverrideDistances)
        return;
    const s32 count = Grid.lodCount;
    Grid.lodDistances.clearAll();
    Grid.lodDistances.resizeBuffer(static_cast<u32>(count));
    // The table holds squared distances, which spares a square root per patch. The product is
    // formed in f64 to keep large patches and scales precise.
    const f64 s = static_cast<f64>(Grid.patchSize) * static_cast<f64>(Grid.patchSize) *
                  static_cast<f64>(Grid.scale.X) * static_cast<f64>(Grid.scale.Z);
    for (s32 i = 0; i < count; ++i) {
        // Integer division makes the factors 1, 2, 4, 5, 7 and so on. Patch size 17 at scale 1
        // gives 289, 1156 and 4624, that is, distances of 17, 34 and 68.
        const f64 factor = static_cast<f64>(i + i / 2 + 1);
        Grid.lodDistances.append(s * factor * factor);
    }
}

bool CTerrainSceneNode::overrideLodDistance(const s32 levelOfDetail, const f64 distance)
{
    OverrideDistances = true;
    if (levelOfDetail < 0 || levelOfDetail > Grid.lodCount - 1)
        return false;
    // Squared to match what the patch distances are compared with: 50 is stored as 2500.
    Grid.lodDistances[static_cast<u32>(levelOfDetail)] = distance * distance;
    return true;
}

void CTerrainSceneNode::registerForDrawing()
{
    if (!Visible || !SceneManager || !SceneManager->activeCamera())
        return;
    // Levels have to be chosen first, because rebuildIndices() reads them from the patches. The
    // index list is written again at each registration, even when no level has changed.
    updateLevelsOfDetail();
    rebuildIndices();
    ISceneNode::registerForDrawing();
    ForceRecalculation = false;
}

void CTerrainSceneNode::updateLevelsOfDetail()
{
    // Registered before the early returns below, so a terrain under a still camera is drawn with
    // the levels it already has.
    SceneManager->registerNodeForPass(this, ESNRP_AUTOMATIC);
    const ICameraSceneNode* camera = SceneManager->activeCamera();
    if (!camera)
        return;
    const core::vector3df p = camera->absoluteTransformation().translation();
    const core::vector3df rot = (camera->target() - p).directionToRotationDegrees();
    const f32 fov = camera->fieldOfView();
    // Levels are kept only while all six camera values stay within their limits; one value at or
    // over its limit is enough to go on.
    if (!ForceRecalculation && std::fabs(rot.X - LastCameraRotation.X) < CameraRotationDelta &&
        std::fabs(rot.Y - LastCameraRotation.Y) < CameraRotationDelta &&
        std::fabs(p.X - LastCameraPosition.X) < CameraMovementDelta &&
        std::fabs(p.Y - LastCameraPosition.Y) < CameraMovementDelta &&
        std::fabs(p.Z - LastCameraPosition.Z) < CameraMovementDelta &&
        std::fabs(fov - LastCameraFov) < CameraFovDelta)
        return;
    // Remembered only when the levels are chosen again, so a slow drift adds up against the last
    // accepted pose and passes the limit in the end.
    LastCameraPosition = p;
    LastCameraRotation = rot;
    LastCameraFov = fov;

    const SCameraFrustum* frustum = camera->viewFrustum();
    if (!frustum)
        return;
    // Patches are tested against the box around the view frustum, not its planes, so some just
    // outside the view are still drawn.
    const core::aabbox3df& view = frustum->boundingBox;
    const s32 levels = Grid.lodCount;
    for (STerrainPatch& patch : Grid.patches) {
        const core::aabbox3df& b = patch.boundingBox;
        if (b.Maximum.X < view.Minimum.X || b.Maximum.Y < view.Minimum.Y || b.Maximum.Z < view.Minimum.Z ||
            b.Minimum.X > view.Maximum.X || b.Minimum.Y > view.Maximum.Y || b.Minimum.Z > view.Maximum.Z) {
            // The -1 means culled: rebuildIndices() skips such a patch, and its neighbours never
            // snap their edges to it.
            patch.currentLod = -1;
            continue;
        }
        const f32 d2 = p.distanceSquaredTo(patch.center);
        // Runs from the coarsest level down and takes the first whose distance is reached. With a
        // table of 289, 1156 and 4624, a squared distance of 2000 gives level 1. Closer than the
        // first entry, the patch ends at level 0.
        for (s32 j = levels - 1; j >= 0; --j) {
            if (Grid.lodDistances[static_cast<u32>(j)] <= d2) {
                patch.currentLod = j;
                break;
            }
            patch.currentLod = 0;
        }
    }
}

// Turns a position inside a patch into an index of the whole grid. On an edge shared with a
// coarser neighbour the position is moved back to a vertex that neighbour also uses; otherwise the
// two edges would differ and leave cracks in the surface.
u32 CTerrainSceneNode::patchVertexIndex(const s32 column, const s32 row, const s32 patchIndex, u32 x, u32 z) const
{
    const STerrainPatch& patch = Grid.patches[static_cast<u32>(patchIndex)];
    const s32 level = patch.currentLod;
    const u32 q = static_cast<u32>(Grid.quadsPerPatch);
    // Culled neighbours (-1) are never above a drawn patch's level.
    if (z == 0) {
        // With the neighbour at level 2 the step is 4, so an x of 5, 6 or 7 becomes 4. Triangles
        // whose corners fall together this way cover no area.
        if (patch.previousRow && patch.previousRow->currentLod > level)
            x -= x % levelStep(patch.previousRow->currentLod);
    } else if (z == q) {
        if (patch.nextRow && patch.nextRow->currentLod > level)
            x -= x % levelStep(patch.nextRow->currentLod);
    }
    if (x == 0) {
        if (patch.previousColumn && patch.previousColumn->currentLod > level)
            z -= z % levelStep(patch.previousColumn->currentLod);
    } else if (x == q) {
        if (patch.nextColumn && patch.nextColumn->currentLod > level)
            z -= z % levelStep(patch.nextColumn->currentLod);
    }
    // A step need not divide the patch evenly. With patch size 20 and step 4, the last quad would
    // reach from 16 to 20, past the final vertex 19, and is cut back to it.
    const u32 patchSize = static_cast<u32>(Grid.patchSize);
    if (z >= patchSize)
        z = q;
    if (x >= patchSize)
        x = q;
    // For a grid side of 257 and 16 quads per patch, row 1, column 2, z 3 and x 5 give (16 + 3) *
    // 257 + 32 + 5 = 4920.
    return (static_cast<u32>(row) * q + z) * static_cast<u32>(Grid.size) + static_cast<u32>(column) * q + x;
}

// Walks the quads of one patch and hands put six indices for each, as two triangles that share the
// edge from i11 to i22. Rendering, queries and export all go through here and so get the same
// winding. A patch of 17 at level 1 has 8 * 8 quads, 384 indices. A step wider than the patch
// still yields one quad, because patchVertexIndex() limits the far corners.
template <class Put>
void CTerrainSceneNode::forEachPatchIndex(const s32 row, const s32 column, const s32 levelOfDetail, Put put) const
{
    const s32 index = row * Grid.patchCount + column;
    const u32 step = levelStep(levelOfDetail);
    const u32 q = static_cast<u32>(Grid.quadsPerPatch);
    u32 x = 0, z = 0;
    while (z < q) {
        const u32 i11 = patchVertexIndex(column, row, index, x, z);
        const u32 i21 = patchVertexIndex(column, row, index, x + step, z);
        const u32 i22 = patchVertexIndex(column, row, index, x + step, z + step);
        const u32 i12 = patchVertexIndex(column, row, index, x, z + step);
        put(i12);
        put(i11);
        put(i22);
        put(i22);
        put(i11);
        put(i21);
        x += step;
        if (x >= q) {
            x = 0;
            z += step;
        }
    }
}

void CTerrainSceneNode::rebuildIndices()
{
    // Starts again from zero and counts what is written; draw() submits exactly this many, and
    // what lies behind it in the buffer is left over from earlier frames.
    IndicesToDraw = 0;
    IIndexBuffer& buffer = RenderBuffer->indexBuffer();
    const video::EIndexType type = buffer.indexType();
    if (type != video::EIT_16BIT && type != video::EIT_32BIT)
        return;
    // Sized at load for every patch at level 0; the limit only guards a
    // buffer someone else resized.
    const u32 limit = buffer.size();
    void* data = buffer.data();
    const s32 n = Grid.patchCount;
    for (s32 row = 0; row < n; ++row) {
        for (s32 column = 0; column < n; ++column) {
            const s32 level = Grid.patches[static_cast<u32>(row * n + column)].currentLod;
            if (level < 0)
                continue;
            // The storage is written directly, so the pointer type has to match the buffer's index
            // type. The narrowing to u16 loses nothing, because newGridBuffer() picks 16 bits only
            // below 65535 vertices.
            if (type == video::EIT_16BIT) {
                u16* out = static_cast<u16*>(data);
                forEachPatchIndex(row, column, level, [&](const u32 i) {
                    if (IndicesToDraw < limit)
                        out[IndicesToDraw++] = static_cast<u16>(i);
                });
            } else {
                u32* out = static_cast<u32*>(data);
                forEachPatchIndex(row, column, level, [&](const u32 i) {
                    if (IndicesToDraw < limit)
                        out[IndicesToDraw++] = i;
                });
            }
        }
    }
    RenderBuffer->setDirty(EBT_INDEX);
}

s32 CTerrainSceneNode::currentPatchLods(core::array<s32>& out)
{
    // One entry per patch, row after row, with -1 for culled ones; setPatchLods() takes the same
    // order back.
    out.clearAll();
    out.resizeBuffer(Grid.patches.size());
    for (const STerrainPatch& patch : Grid.patches)
        out.append(patch.currentLod);
    return static_cast<s32>(out.size());
}

void CTerrainSceneNode::setPatchLod(const s32 row, const s32 column, const s32 levelOfDetail)
{
    if (row < 0 || column < 0 || row >= Grid.patchCount || column >= Grid.patchCount)
        return;
    // Holds only until updateLevelsOfDetail() chooses levels again, after a camera move beyond the
    // limits or a change of placement. A level of -1 hides the patch.
    Grid.patches[static_cast<u32>(row * Grid.patchCount + column)].currentLod = levelOfDetail;
}

void CTerrainSceneNode::setAllPatchLods(const s32 levelOfDetail)
{
    for (STerrainPatch& patch : Grid.patches)
        patch.currentLod = levelOfDetail;
}

void CTerrainSceneNode::setPatchLods(const core::array<s32>& levels)
{
    // The shorter list decides, so a list saved from a smaller grid changes only the first
    // patches.
    const u32 count = levels.size() < Grid.patches.size() ? levels.size() : Grid.patches.size();
    for (u32 i = 0; i < count; ++i)
        Grid.patches[i].currentLod = levels[i];
}

core::aabbox3df CTerrainSceneNode::patchBoundingBox(const s32 row, const s32 column) const
{
    // Outside the grid the answer is a box of side 2 around the origin, not an empty one, so
    // callers cannot tell a wrong index from the box alone.
    if (row < 0 || column < 0 || row >= Grid.patchCount || column >= Grid.patchCount)
        return core::aabbox3df(-1, -1, -1, 1, 1, 1);
    return Grid.patches[static_cast<u32>(row * Grid.patchCount + column)].boundingBox;
}

s32 CTerrainSceneNode::indicesForPatch(core::array<u32>& indices, const s32 row, const s32 column,
                                       const s32 levelOfDetail)
{
    // A levelOfDetail of -1 asks for the patch's present level. The result is -1 for bad
    // arguments, -2 if the patch is culled, and otherwise the number of indices written.
    if (row < 0 || column < 0 || row >= Grid.patchCount || column >= Grid.patchCount || levelOfDetail < -1 ||
        levelOfDetail > Grid.lodCount - 1)
        return -1;
    core::array<s32> saved;
    // All patches get the requested level for the moment, so no neighbour is coarser and the edges
    // come out without snapping. The saved levels, culled marks included, are put back at the end.
    if (levelOfDetail != -1) {
        currentPatchLods(saved);
        setAllPatchLods(levelOfDetail);
    }
    const s32 level = Grid.patches[static_cast<u32>(row * Grid.patchCount + column)].currentLod;
    s32 written = -2;
    if (level >= 0) {
        // More room than needed: patch size 17 gives 1734 entries, of which level 0 fills 16 * 16
        // * 6 = 1536. Callers should use only as many as the result says, because the rest holds
        // zeros or earlier contents.
        const u32 count = static_cast<u32>(Grid.patchSize) * static_cast<u32>(Grid.patchSize) * 6;
        if (indices.getCapacity() < count)
            indices.resizeBuffer(count);
        while (indices.size() < count)
            indices.append(0);
        if (indices.size() > count)
            indices.erase(count, indices.size() - count);
        u32 at = 0;
        forEachPatchIndex(row, column, level, [&](const u32 i) {
            if (at < count)
                indices[at++] = i;
        });
        written = static_cast<s32>(at);
    }
    if (levelOfDetail != -1)
        setPatchLods(saved);
    return written;
}

void CTerrainSceneNode::fillMeshBufferForLod(IDynamicMeshBuffer& buffer, s32 levelOfDetail)
{
    if (HeightMapMesh.meshBufferCount() == 0)
        return;
    // A level out of range is brought to the nearest valid one. The second test also catches a
    // level count of 0, for which the first one yields -1.
    if (levelOfDetail > Grid.lodCount - 1)
        levelOfDetail = Grid.lodCount - 1;
    if (levelOfDetail < 0)
        levelOfDetail = 0;
    // The vertices come from the height map, so the exported mesh is in grid units without scale,
    // rotation or position. The cast holds because handOver() adds only buffers of this class.
    const auto* source = static_cast<const CDynamicMeshBuffer*>(HeightMapMesh.meshBuffer(0));
    const IVertexBuffer& from = source->vertexBuffer();
    IVertexBuffer& to = buffer.vertexBuffer();
    // Appended behind what the buffer holds, with the indices moved along.
    const u32 base = to.size();
    const u32 count = from.size();
    to.reserve(base + count);
    const auto* grid = static_cast<const video::S3DVertex2TCoords*>(from.data());
    for (u32 i = 0; i < count; ++i) {
        // A whole record of the target's kind is appended.
        switch (to.vertexType()) {
        case video::EVT_2TCOORDS:
            to.append(grid[i]);
            break;
        case video::EVT_TANGENTS:
            to.append(video::S3DVertexTangents(static_cast<const video::S3DVertex&>(grid[i])));
            break;
        default:
            to.append(static_cast<const video::S3DVertex&>(grid[i]));
            break;
        }
    }
    IIndexBuffer& indices = buffer.indexBuffer();
    indices.setIndexType(RenderBuffer->indexType());
    const s32 n = Grid.patchCount;
    for (s32 row = 0; row < n; ++row)
        for (s32 column = 0; column < n; ++column)
            forEachPatchIndex(row, column, levelOfDetail, [&](const u32 i) { indices.append(base + i); });
}

// Answers the terrain height at a world position, read from the full-resolution heights whatever
// level is drawn there. Without a height map the answer is 0, and outside the grid it is noHeight,
// so callers have to tell these two values from real heights.
f32 CTerrainSceneNode::heightAt(const f32 x, const f32 z) const
{
    if (HeightMapMesh.meshBufferCount() == 0)
        return 0;
    core::vector3df v(x, 0, z);
    rotationMatrixOf(Grid.rotation).rotateVector(v);
    const f32 gx = (v.X - Grid.position.X) / Grid.scale.X;
    const f32 gz = (v.Z - Grid.position.Z) / Grid.scale.Z;
    const f32 last = static_cast<f32>(Grid.size - 1);
    // Also catches NaN, before the integer conversion.
    if (!(gx >= 0 && gx < last && gz >= 0 && gz < last))
        return noHeight;
    const s32 X = static_cast<s32>(std::floor(gx));
    const s32 Z = static_cast<s32>(std::floor(gz));
    if (X > Grid.size - 2 || Z > Grid.size - 2)
        return noHeight;
    const IMeshBuffer* grid = HeightMapMesh.meshBuffer(0);
    const u32 size = static_cast<u32>(Grid.size);
    // Rows follow X, so adding size moves one line along X and adding 1 moves one along Z. The
    // range tests above make sure that all four corners exist.
    const u32 k = static_cast<u32>(X) * size + static_cast<u32>(Z);
    const f32 c00 = grid->position(k).Y;
    const f32 c10 = grid->position(k + size).Y;
    const f32 c01 = grid->position(k + 1).Y;
    const f32 c11 = grid->position(k + size + 1).Y;
    const f32 dx = gx - static_cast<f32>(X);
    const f32 dz = gz - static_cast<f32>(Z);
    // The quad is split along the diagonal from c00 to c11, as the drawn triangles are at level 0,
    // and the height is taken from the plane of the triangle that was hit. With c00 = 0, c10 = 4,
    // c11 = 10, dx = 0.5 and dz = 0.25 the result is 2 + 1.5 = 3.5.
    const f32 h = dz < dx ? c00 + dx * (c10 - c00) + dz * (c11 - c10) : c00 + dz * (c01 - c00) + dx * (c11 - c01);
    return h * Grid.scale.Y + Grid.position.Y;
}

// ---- drawing -------------------------------------------------------------

void CTerrainSceneNode::draw()
{
    if (!Visible || !SceneManager || !SceneManager->activeCamera() || HeightMapMesh.meshBufferCount() == 0)
        return;
    video::IVideoDriver* driver = SceneManager->videoDriver();
    if (!driver)
        return;
    // The vertices are in world space already, so the world matrix has to be the identity; the
    // node's own transformation would place them twice.
    driver->setMatrix(video::ETS_WORLD, core::matrix4());
    // The height-map buffer's material is used, the one material() hands out, not that of the
    // render buffer.
    driver->setCurrentMaterial(HeightMapMesh.meshBuffer(0)->material());
    // Only the count changes around the draw: the storage stays as sized
    // at load.
    IIndexBuffer& indices = RenderBuffer->indexBuffer();
    const u32 full = indices.size();
    indices.setCount(IndicesToDraw < full ? IndicesToDraw : full);
    driver->renderMeshBuffer(RenderBuffer);
    // rebuildIndices() takes this count as its limit, so leaving it lowered would cut off
    // triangles in later frames.
    indices.setCount(full);
    if (DebugDataVisible != 0)
        drawDebugViews(driver);
}

void CTerrainSceneNode::drawDebugViews(video::IVideoDriver* driver)
{
    video::SMaterial plain;
    // Lines and boxes are drawn unlit so that their colours do not depend on the scene's lights.
    plain.Lighting = false;
    driver->setCurrentMaterial(plain);
    if (DebugDataVisible & 1)
        driver->drawBox3D(Grid.boundingBox, video::SColor(0xffffffff));
    s32 visible = 0;
    if (DebugDataVisible & 32) {
        for (const STerrainPatch& patch : Grid.patches) {
            driver->drawBox3D(patch.boundingBox, video::SColor(0xffff0000));
            if (patch.currentLod >= 0)
                ++visible;
        }
    }
    if (DebugDataVisible & 2) {
        // The render buffer is in world space already.
        SMesh shown;
        shown.addMeshBuffer(RenderBuffer);
        drawNormalArrows(SceneManager, shown, AbsoluteTransformation, [](u32) { return core::matrix4(); });
    }
    const u32 now = os::realTimeMs();
    // The unsigned difference stays right when the millisecond counter wraps round to zero.
    if (now - lastCountReportMs > 1000) {
        char text[64];
        std::snprintf(text, sizeof text, "Count: %d, Visible: %d", Grid.patchCount * Grid.patchCount, visible);
        os::logMessage(text, ELL_INFORMATION);
        lastCountReportMs = now;
    }
}

// ---- attributes and clone ------------------------------------------------

void CTerrainSceneNode::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    ISceneNode::writeAttributes(out, options);
    // Only the file name is stored, not the heights, so reading the attributes back needs that
    // file to be reachable.
    out->appendString("Heightmap", HeightMapFile.c_str());
    out->appendFloat("TextureScale1", TextureScale1);
    out->appendFloat("TextureScale2", TextureScale2);
}

void CTerrainSceneNode::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    const core::stringc name = in->fetchString("Heightmap");
    f32 scale1 = in->fetchFloat("TextureScale1");
    f32 scale2 = in->fetchFloat("TextureScale2");
    // A name equal to the present one does not load the map again, so reading back unchanged
    // attributes costs no reload.
    if (!name.empty() && name != HeightMapFile) {
        io::IReadFile* file = FileSystem ? FileSystem->createReadFile(name.c_str()) : nullptr;
        if (file) {
            loadHeightMapImage(file, video::SColor(0xffffffff), 0);
            file->releaseReference();
        } else {
            os::logMessageWithHint("could not open heightmap", name.c_str(), ELL_INFORMATION);
        }
    }
    // A scale of practically zero would stretch a single texture point over the whole terrain, so
    // it is read as 1.
    if (std::fabs(scale1) <= 1e-6f)
        scale1 = 1.0f;
    if (std::fabs(scale2) <= 1e-6f)
        scale2 = 1.0f;
    // Comes after the load, because a load writes unscaled coordinates into the render buffer.
    if (std::fabs(scale1 - TextureScale1) > 1e-6f || std::fabs(scale2 - TextureScale2) > 1e-6f)
        scaleTextureCoordinates(scale1, scale2);
    // Position, rotation and scale arrive through the raw setters once the
    // grid exists.
    ISceneNode::readAttributes(in, options);
}

ISceneNode* CTerrainSceneNode::clone(ISceneNode* newParent, ISceneManager* newSceneManager, void*)
{
    if (!newParent)
        newParent = Parent;
    if (!newSceneManager)
        newSceneManager = SceneManager;
    auto* node = new CTerrainSceneNode(newParent, newSceneManager, FileSystem, Id, 4, 17, Grid.position,
                                       Grid.rotation, Grid.scale);
    node->cloneMembers(this, newSceneManager);
    // The heights are not copied but loaded again by name. If the file cannot be opened, the clone
    // stays without a surface.
    if (!HeightMapFile.empty() && FileSystem) {
        if (io::IReadFile* file = FileSystem->createReadFile(HeightMapFile.c_str())) {
            node->loadHeightMapImage(file, video::SColor(0xffffffff), 0);
            file->releaseReference();
        }
    }
    node->scaleTextureCoordinates(TextureScale1, TextureScale2);
    // Has to follow the load, which creates the buffers that carry these materials. The double
    // bound covers a clone whose load failed and which has none.
    for (u32 i = 0; i < HeightMapMesh.meshBufferCount() && i < node->HeightMapMesh.meshBufferCount(); ++i)
        node->HeightMapMesh.meshBuffer(i)->material() = HeightMapMesh.meshBuffer(i)->material();
    node->RenderBuffer->material() = RenderBuffer->material();
    // Under a parent, the parent's reference keeps the clone alive and the one from new is given
    // back. Without a parent that reference passes to the caller, who has to release it.
    if (newParent)
        node->releaseReference();
    return node;
}

} // namespace ulx::scene

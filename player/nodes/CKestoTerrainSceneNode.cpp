/*
 * Keeps a height grid with painted textures and grass blades and turns it into meshes on child
 * tile nodes. readBlock fills the grid and its lists, and computeBlend then derives each cell's
 * two texture layers and corner weights; reservedHook later swaps the tile ids read for the child
 * nodes they name. rebuildMeshes makes or reuses the tiles and fills them with ground and grass,
 * relying on what computeBlend left in Data, so a change to the painting needs computeBlend first.
 * The tiles draw themselves; this node stays at identity, as Origin is already part of the vertex
 * positions.
 */
#include "player/nodes/CKestoTerrainSceneNode.h"

#include "foundation/core/triangle3d.h"
#include "foundation/core/ulxMath.h"
#include "foundation/io/IAttributes.h"
#include "foundation/os/ulxOs.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/nodes/CKestoMeshSceneNode.h"
#include "player/nodes/KestoNodeConventions.h"
#include "player/nodes/KestoNodeTypes.h"
#include "scene/CMeshBuffer.h"
#include "scene/ISceneManager.h"
#include "scene/SMesh.h"
#include "video/ITexture.h"
#include "video/IVideoDriver.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace ulx;
using scene::IMeshBuffer;
using scene::ISceneManager;
using scene::ISceneNode;
using scene::ISceneNodeChangeNotifier;
using scene::SMesh;

namespace {

using StandardBuffer = scene::CMeshBuffer<video::S3DVertex>;

// Box, reserved word, eight grid ints, lighting, origin, texture scale.
constexpr s32 fixedBlockBytes = 24 + 4 + 32 + 4 + 12 + 4;
// The smallest texture reference is an empty string: its length word.
constexpr s64 textureReferenceBytes = 4;
// An entry is a height and a texture index here, five floats and a texture index for grass, and
// one id for a tile. The sizes must match what readBlock takes per entry.
constexpr s64 recordBytes = 8;
constexpr s64 grassBytes = 24;
constexpr s64 tileIdBytes = 4;
// Indices are 16 bits wide, so a buffer stays below this many vertices and indices.
constexpr u32 bufferLimit = 65536;
constexpr f32 crossedBladeTurn = 1.34f;

s32 clampBytes(const s64 bytes)
{
    // Cuts off instead of wrapping: 178956971 grass entries need 4294967304 bytes, which would
    // narrow to 8 and pass as a tiny list.
    return bytes > INT32_MAX ? INT32_MAX : static_cast<s32>(bytes);
}

// The count of a list the block announces, or -1 when its entries cannot
// all lie before the block's end.
s32 countInBlock(CKestoDeserializer* reader, const s32 end, const s64 entryBytes, const char* what)
{
    if (!kestoBlockHolds(reader, end, 4, "ktrr"))
        return -1;
    const s32 count = reader->readInt();
    // A count of zero or below is an empty list, not an error, and the caller goes on with the
    // next list.
    if (count <= 0)
        return 0;
    if (!kestoBlockHolds(reader, end, clampBytes(static_cast<s64>(count) * entryBytes), "ktrr")) {
        os::logMessageWithHint("Terrain list longer than its block", what, ELL_ERROR);
        return -1;
    }
    return count;
}

// The unit normal (p2 - p1) x (p3 - p1); zero for a flat triangle.
// Appends one quad's vertices and indices. The engine's append sizes its
// arrays exactly, which costs a copy of the buffer per quad; a buffer of our
// own kind grows by doubling instead.
void appendQuad(IMeshBuffer* buffer, const video::S3DVertex* vertices, const u16* indices)
{
    auto* own = dynamic_cast<StandardBuffer*>(buffer);
    if (!own) {
        buffer->append(vertices, 4, indices, 6);
        return;
    }
    // Taken before the vertices go in: for a second quad the base is 4, so its index 3 becomes 7.
    // The cast loses nothing because bufferFor keeps the vertex count below 65536.
    const u16 base = static_cast<u16>(own->Vertices.size());
    for (u32 i = 0; i < 4; ++i)
        own->Vertices.append(vertices[i]);
    for (u32 i = 0; i < 6; ++i)
        own->Indices.append(static_cast<u16>(base + indices[i]));
}

core::vector3df unitNormal(const core::vector3df& p1, const core::vector3df& p2, const core::vector3df& p3)
{
    // The order of the points decides the side: (0,0,0), (1,0,0), (0,0,1) gives (0,-1,0), so going
    // from +X to +Z on level ground yields a normal that points down. cornerNormal and addGrass
    // turn it round.
    return (p2 - p1).cross(p3 - p1).normalize();
}

core::vector3df closestOnSegment(const core::vector3df& a, const core::vector3df& b, const core::vector3df& p)
{
    const core::vector3df ab = b - a;
    const f32 length = ab.lengthSquared();
    if (length == 0.0f)
        return a;
    const f32 t = core::clamp((p - a).dot(ab) / length, 0.0f, 1.0f);
    return a + ab * t;
}

// The nearest of the closest points on the edges AB, BC, CA; on equal
// distances the later edge wins.
core::vector3df closestOnTriangle(const core::triangle3df& t, const core::vector3df& p)
{
    const core::vector3df candidates[3] = {closestOnSegment(t.A, t.B, p), closestOnSegment(t.B, t.C, p),
                                           closestOnSegment(t.C, t.A, p)};
    core::vector3df best = candidates[0];
    f32 bestDistance = best.distanceSquaredTo(p);
    for (u32 i = 1; i < 3; ++i) {
        const f32 d = candidates[i].distanceSquaredTo(p);
        if (d <= bestDistance) {
            bestDistance = d;
            best = candidates[i];
        }
    }
    return best;
}

bool sameXZ(const core::vector3df& a, const f32 x, const f32 z)
{
    return core::equalsWithin(a.X, x) && core::equalsWithin(a.Z, z);
}

// trunc(v) as an integer, or false when v has none in a range the grid
// could use.
bool truncated(const f32 v, s64& out)
{
    // Written as a negated less-than so that NaN fails too. The bound lies below 2^63, about
    // 9.2e18, past which the cast would be undefined.
    if (!(std::fabs(v) < 4.0e18f))
        return false;
    out = static_cast<s64>(v);
    return true;
}

} // namespace

CKestoTerrainSceneNode::CKestoTerrainSceneNode(ISceneNodeChangeNotifier* notifier, ISceneNode* parent,
                                               ISceneManager* sceneManager, video::IVideoDriver* driver, const s32 id)
    : ISceneNode(parent, sceneManager, id, core::vector3df(0, 0, 0), core::vector3df(0, 0, 0),
                 core::vector3df(1, 1, 1), notifier),
      Driver(driver)
{
    setDebugName("CKestoTerrainSceneNode");
}

CKestoTerrainSceneNode::~CKestoTerrainSceneNode()
{
    releaseTiles();
    for (video::ITexture* texture : Textures)
        if (texture)
            texture->releaseReference();
}

u32 CKestoTerrainSceneNode::typeId() const
{
    return scene::EKNT_TERRAIN;
}

void CKestoTerrainSceneNode::addTexture(video::ITexture* texture)
{
    // A null texture still takes a slot, as the records and blades refer to textures by their
    // position in this list.
    if (texture)
        texture->addReference();
    Textures.append(texture);
}

void CKestoTerrainSceneNode::stayAtIdentity()
{
    // Both animate and registerForDrawing call this before anything else, so a position, rotation
    // or scale set from outside does not outlast the next call. Without it the tiles, being
    // children, would be moved away from where Origin puts them.
    setPositionRaw(core::vector3df(0, 0, 0));
    setRotationRaw(core::vector3df(0, 0, 0));
    setScaleRaw(core::vector3df(1, 1, 1));
}

void CKestoTerrainSceneNode::animate(const u32 timeMs)
{
    stayAtIdentity();
    ISceneNode::animate(timeMs);
}

void CKestoTerrainSceneNode::registerForDrawing()
{
    stayAtIdentity();
    if (!Visible)
        return;
    // Only with debug data on does the terrain itself take a place in a pass; the tiles register
    // as nodes of their own.
    if (DebugDataVisible != 0 && SceneManager)
        SceneManager->registerNodeForPass(this, scene::ESNRP_AUTOMATIC);
    ISceneNode::registerForDrawing();
}

void CKestoTerrainSceneNode::draw()
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    if (driver && SceneManager->activeCamera())
        driver->setMatrix(video::ETS_WORLD, core::matrix4());
}

// Brings Materials in line with Textures on each call: surplus entries go, missing ones are added,
// and layer 0 is set again, so a texture put there by a caller does not last. The pointer is good
// until the list next grows or shrinks. An index past the textures gives null.
video::SMaterial* CKestoTerrainSceneNode::material(const u32 i)
{
    const u32 count = Textures.size();
    if (Materials.size() > count)
        Materials.erase(count, Materials.size() - count);
    while (Materials.size() < count)
        Materials.append(video::SMaterial());
    for (u32 k = 0; k < count; ++k)
        Materials[k].setLayerTexture(0, Textures[k]);
    return i < count ? &Materials[i] : nullptr;
}

void CKestoTerrainSceneNode::releaseTiles()
{
    for (CKestoMeshSceneNode* tile : Tiles) {
        if (!tile)
            continue;
        // Leaving the parent comes first: the reference held by Tiles keeps the node alive through
        // it and is given up after.
        tile->removeFromParent();
        tile->releaseReference();
    }
    Tiles.clearAll();
}

// Must run once the child nodes exist, since the ids are looked up from this node. An id of -1,
// one not found or one of another kind leaves a null slot, which keeps the later tiles at their
// places; rebuildMeshes finds a tile by its position. The ids are used up, so a further call
// without new ones leaves the list empty.
void CKestoTerrainSceneNode::reservedHook()
{
    releaseTiles();
    for (const s32 id : PendingTileIds) {
        ISceneNode* found = id != -1 && SceneManager ? SceneManager->nodeById(id, this) : nullptr;
        auto* tile = dynamic_cast<CKestoMeshSceneNode*>(found);
        if (tile)
            tile->addReference();
        Tiles.append(tile);
    }
    PendingTileIds.clearAll();
}

bool CKestoTerrainSceneNode::gridUsable() const
{
    // The product is taken in 64 bits: 50000 by 50000 is 2500000000, more than an s32 can hold, so
    // such a grid is refused. Zero sizes pass here, and callers that need cells test for them.
    return Grid.width >= 0 && Grid.depth >= 0 && static_cast<s64>(Grid.width) * Grid.depth <= INT32_MAX;
}

// Coordinates beyond the border take the nearest border record: in a grid 4 wide and 3 deep, (-1,
// 5) becomes (0, 2), index 8. Null means the grid has no usable cells or Data ends before that
// index, so callers must test for it even with a coordinate inside the grid.
const CKestoTerrainSceneNode::STerrainData* CKestoTerrainSceneNode::recordAt(s64 x, s64 z) const
{
    if (Grid.width <= 0 || Grid.depth <= 0 || !gridUsable())
        return nullptr;
    x = x < 0 ? 0 : (x >= Grid.width ? Grid.width - 1 : x);
    z = z < 0 ? 0 : (z >= Grid.depth ? Grid.depth - 1 : z);
    const s64 index = x + z * Grid.width;
    return index < static_cast<s64>(Data.size()) ? &Data[static_cast<u32>(index)] : nullptr;
}

bool CKestoTerrainSceneNode::gridPoint(s64 x, s64 z, const bool absolute, core::vector3df& out) const
{
    const STerrainData* record = recordAt(x, z);
    if (!record)
        return false;
    // recordAt clamped its own copies, so the position needs the same clamp again: with width 4
    // and cell size 10, x 4 gives X 30, the same as x 3. Cells of the last column and row thus
    // become quads without area.
    x = x < 0 ? 0 : (x >= Grid.width ? Grid.width - 1 : x);
    z = z < 0 ? 0 : (z >= Grid.depth ? Grid.depth - 1 : z);
    const f32 cell = static_cast<f32>(Grid.cellSize);
    out = core::vector3df(static_cast<f32>(x) * cell, record->height, static_cast<f32>(z) * cell);
    if (absolute)
        out += Origin;
    return true;
}

// Adds the unit normals of four triangles around the corner. At a border a clamped neighbour falls
// on the corner itself; its triangles are flat, give zero and drop out. On level ground each of
// the four is (0,-1,0), their sum (0,-4,0) is normalised, and the negation makes (0,1,0).
bool CKestoTerrainSceneNode::cornerNormal(const s64 x, const s64 z, core::vector3df& out) const
{
    core::vector3df p, a, b, c, d;
    if (!gridPoint(x, z, false, p) || !gridPoint(x, z - 1, false, a) || !gridPoint(x, z + 1, false, b) ||
        !gridPoint(x - 1, z, false, c) || !gridPoint(x + 1, z, false, d))
        return false;
    core::vector3df sum = unitNormal(a, p, c) + unitNormal(a, d, p) + unitNormal(p, d, b) + unitNormal(p, b, c);
    if (!core::isNearZero(sum.lengthSquared()))
        sum.normalize();
    out = -sum;
    return true;
}

void CKestoTerrainSceneNode::computeBlend(s32 x0, s32 z0, s32 x1, s32 z1)
{
    if (!gridUsable()) {
        os::logMessage("Terrain grid is damaged, its painting is not blended", ELL_ERROR);
        return;
    }
    x0 = x0 < 0 ? 0 : x0;
    z0 = z0 < 0 ? 0 : z0;
    x1 = x1 > Grid.width ? Grid.width : x1;
    z1 = z1 > Grid.depth ? Grid.depth : z1;
    if (Grid.width <= 0 || x0 >= x1 || z0 >= z1)
        return;
    // Only cells with records are visited: a huge grid with a short list
    // costs no more than the list.
    const s64 records = Data.size();
    // Rounded up so that a last, partly filled row counts: width 10 and 25 records give (25 + 9) /
    // 10 = 3 rows, and cellsOf visits at most 5 cells in the third.
    const s64 rows = (records + Grid.width - 1) / Grid.width;
    const s64 lastRow = z1 < rows ? z1 : rows;
    const auto cellsOf = [&](s64 z, auto visit) {
        const s64 inRow = records - z * Grid.width;
        const s64 last = x1 < inRow ? x1 : inRow;
        for (s64 x = x0; x < last; ++x)
            visit(x, Data[static_cast<u32>(x + z * Grid.width)]);
    };

    for (s64 z = z0; z < lastRow; ++z)
        cellsOf(z, [](s64, STerrainData& cell) {
            // Equal layers and zero weights mean plain ground: a cell without a higher neighbour
            // keeps them and gets a solid buffer from bufferFor.
            cell.firstLayer = cell.secondLayer = cell.textureIndex;
            for (u8& w : cell.weights)
                w = 0;
        });

    for (s64 z = z0; z < lastRow; ++z) {
        cellsOf(z, [&](s64 x, STerrainData& cell) {
            const s32 own = cell.textureIndex;
            bool found = false;
            s32 higher = own;
            for (s64 dx = -1; dx <= 1; ++dx) {
                for (s64 dz = -1; dz <= 1; ++dz) {
                    const STerrainData* n = recordAt(x + dx, z + dz);
                    if (n && n->textureIndex > own) {
                        higher = n->textureIndex;
                        found = true;
                        // This ends one column of neighbours, not the search, so a find at a later
                        // dx replaces an earlier one: with index 2 at dx -1 and 1 at dx 1 around
                        // an own 0, the second layer is 1.
                        break;
                    }
                }
            }
            if (!found)
                return;
            cell.secondLayer = higher;
            // The corners each neighbour touches: bit 0 (x, z), bit 1
            // (x+1, z), bit 2 (x, z+1), bit 3 (x+1, z+1).
            static constexpr struct {
                s32 dx, dz;
                u8 corners;
            } touches[] = {{-1, -1, 1}, {0, -1, 3}, {1, -1, 2}, {-1, 0, 5},
                           {1, 0, 10},  {-1, 1, 4}, {0, 1, 12}, {1, 1, 8}};
            for (const auto& t : touches) {
                const STerrainData* n = recordAt(x + t.dx, z + t.dz);
                if (!n || n->textureIndex == own)
                    continue;
                // The neighbour at (0, -1) has mask 3, bits 0 and 1, so it raises the weights of
                // (x, z) and (x+1, z), the two corners on the shared edge.
                for (u32 k = 0; k < 4; ++k)
                    if (t.corners & (1u << k))
                        cell.weights[k] = 255;
            }
        });
    }
}

bool CKestoTerrainSceneNode::makeTiles()
{
    const s64 wanted = static_cast<s64>(Grid.tilesX) * Grid.tilesZ;
    if (Grid.tilesX < 0 || Grid.tilesZ < 0 || wanted > tileLimit) {
        os::logMessage("Terrain asks for more tiles than a terrain can have, its meshes are not rebuilt", ELL_ERROR);
        return false;
    }
    if (wanted == static_cast<s64>(Tiles.size()))
        return true;
    releaseTiles();
    Tiles.resizeBuffer(static_cast<u32>(wanted));
    for (s64 i = 0; i < wanted; ++i) {
        auto* tile = new CKestoMeshSceneNode(nullptr, nullptr, this, SceneManager, -1);
        tile->setAutomaticCulling(scene::EAC_FRUSTUM_BOX);
        tile->setUseOwnMesh(true);
        Tiles.append(tile);
    }
    return true;
}

video::ITexture* CKestoTerrainSceneNode::textureAt(const s32 index) const
{
    return index >= 0 && static_cast<u32>(index) < Textures.size() ? Textures[static_cast<u32>(index)] : nullptr;
}

IMeshBuffer* CKestoTerrainSceneNode::bufferFor(SMesh* mesh, const s32 first, const s32 second, const u32 vertices,
                                               const u32 indices, const bool grass) const
{
    video::ITexture* a = textureAt(first);
    video::ITexture* b = textureAt(second);
    // The textures are compared, not the indices: two slots with the same texture count as one
    // layer, and the cell needs no blending.
    if (a == b)
        b = nullptr;
    for (u32 i = 0; i < mesh->meshBufferCount(); ++i) {
        IMeshBuffer* buffer = mesh->meshBuffer(i);
        if (!buffer || buffer->vertexType() != video::EVT_STANDARD)
            continue;
        const video::SMaterial& m = buffer->material();
        if (m.layerTexture(0) != a || m.layerTexture(1) != b || (m.Type == video::EMT_TRANS_ALPHACH_REF) != grass)
            continue;
        // A quad brings 4 vertices and 6 indices, so the indices run out first: ground fills a
        // buffer with 10922 quads, 65532 indices and 43688 vertices, then a new buffer with the
        // same material begins.
        if (buffer->vertexCount() + vertices < bufferLimit && buffer->indexCount() + indices < bufferLimit)
            return buffer;
    }
    auto* buffer = new StandardBuffer();
    video::SMaterial& m = buffer->Material;
    if (grass) {
        m.Type = video::EMT_TRANS_ALPHACH_REF;
        m.Param1 = 0.5f;
        // A blade is made of flat quads that must be seen from both sides.
        m.BackfaceCulling = false;
    } else {
        // Blending takes its share from the vertex alpha, where rebuildMeshes puts the corner
        // weights.
        m.Type = b ? video::EMT_VERTEX_ALPHA_TWO_TEXTURE_BLEND : video::EMT_SOLID;
    }
    m.setLayerTexture(0, a);
    m.setLayerTexture(1, b);
    m.Lighting = Lighting == 1;
    mesh->addMeshBuffer(buffer);
    // The mesh's reference keeps the buffer alive, so the pointer returned is good while the mesh
    // holds it.
    buffer->releaseReference();
    return buffer;
}

bool CKestoTerrainSceneNode::rebuildMeshes(const s32 x0, const s32 z0, const s32 x1, const s32 z1)
{
    // Must come first: it leaves Tiles with exactly tilesX * tilesZ slots, which keeps the index
    // tx + tilesX * tz in range below.
    if (!makeTiles())
        return false;
    const s64 per = Grid.cellsPerTile;
    const auto overlaps = [&](s64 tx, s64 tz) {
        // Both ranges are half-open: with 8 cells per tile, the range 8..9 touches tile 1 (8 < 9
        // and 8 < 16) but not tile 0 (8 < 8 fails).
        return tx * per < x1 && x0 < (tx + 1) * per && tz * per < z1 && z0 < (tz + 1) * per;
    };
    const bool usable = gridUsable() && Grid.width > 0 && Grid.depth > 0;
    const s64 records = Data.size();
    const s64 rows = usable ? (records + Grid.width - 1) / Grid.width : 0;

    for (s64 tx = 0; tx < Grid.tilesX; ++tx) {
        for (s64 tz = 0; tz < Grid.tilesZ; ++tz) {
            CKestoMeshSceneNode* tile = Tiles[static_cast<u32>(tx + Grid.tilesX * tz)];
            SMesh* mesh = tile ? tile->getOwnMesh() : nullptr;
            if (!mesh || !overlaps(tx, tz))
                continue;
            tile->setTriangleSelector(nullptr);
            while (mesh->meshBufferCount())
                mesh->removeMeshBuffer(mesh->meshBufferCount() - 1);
            if (usable && per > 0) {
                // Cells outside the grid, or without a record, are left out.
                const s64 firstX = tx * per;
                const s64 lastX = std::min<s64>({(tx + 1) * per, Grid.width, records});
                const s64 firstZ = tz * per;
                const s64 lastZ = std::min<s64>({(tz + 1) * per, Grid.depth, rows});
                for (s64 cx = firstX; cx < lastX; ++cx) {
                    for (s64 cz = firstZ; cz < lastZ; ++cz) {
                        const s64 index = cx + cz * Grid.width;
                        if (index >= records)
                            break;
                        const STerrainData& cell = Data[static_cast<u32>(index)];
                        video::S3DVertex corners[4];
                        bool complete = true;
                        // This order is that of the corner bits in computeBlend, so weights[k]
                        // belongs to corner k.
                        static constexpr s32 offsets[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
                        for (u32 k = 0; k < 4 && complete; ++k) {
                            const s64 px = cx + offsets[k][0];
                            const s64 pz = cz + offsets[k][1];
                            video::S3DVertex& v = corners[k];
                            complete = gridPoint(px, pz, true, v.position) && cornerNormal(px, pz, v.normal);
                            v.color = video::SColor(cell.weights[k], 255, 255, 255);
                            // Taken from the placed position, not from the cell, so the texture
                            // runs on without a break across cells and tiles.
                            v.texCoords = core::vector2df(v.position.X * TextureScale, v.position.Z * TextureScale);
                        }
                        if (!complete)
                            continue;
                        IMeshBuffer* buffer = bufferFor(mesh, cell.firstLayer, cell.secondLayer, 4, 6, false);
                        if (!buffer)
                            continue;
                        // Splits the cell along the diagonal from corner 0 to corner 3, with both
                        // triangles wound so that their cross product points up.
                        static constexpr u16 quad[6] = {0, 3, 1, 0, 2, 3};
                        appendQuad(buffer, corners, quad);
                    }
                }
            }
            for (u32 i = 0; i < mesh->meshBufferCount(); ++i)
                mesh->meshBuffer(i)->recalculateBoundingBox();
            mesh->recalculateBoundingBox();
        }
    }

    // A tile extent of 0 or below places no blade on any tile.
    if (Grid.tileExtent <= 0)
        return true;
    const f32 extent = static_cast<f32>(Grid.tileExtent);
    std::vector<bool> grassed(Tiles.size(), false);
    for (const SGrassInstance& blade : Grass) {
        s64 tx, tz;
        // Truncation rounds towards zero: with extent 80, x 170 gives tile 2, while x -10 gives 0
        // and stays on the first tile.
        if (!truncated(blade.x / extent, tx) || !truncated(blade.z / extent, tz))
            continue;
        // Blades go only to tiles the range touches, whose meshes were emptied above; on another
        // tile, which kept its blades, they would be added twice.
        if (tx < 0 || tx >= Grid.tilesX || tz < 0 || tz >= Grid.tilesZ || !overlaps(tx, tz))
            continue;
        CKestoMeshSceneNode* tile = Tiles[static_cast<u32>(tx + Grid.tilesX * tz)];
        SMesh* mesh = tile ? tile->getOwnMesh() : nullptr;
        if (!mesh)
            continue;
        addGrass(blade, mesh);
        grassed[static_cast<size_t>(tx + Grid.tilesX * tz)] = true;
    }
    // The boxes once per tile that got blades: per blade, they cost a pass
    // over the whole tile each.
    for (size_t t = 0; t < grassed.size(); ++t) {
        SMesh* mesh = grassed[t] && Tiles[static_cast<u32>(t)] ? Tiles[static_cast<u32>(t)]->getOwnMesh() : nullptr;
        if (!mesh)
            continue;
        for (u32 i = 0; i < mesh->meshBufferCount(); ++i)
            mesh->meshBuffer(i)->recalculateBoundingBox();
        mesh->recalculateBoundingBox();
    }
    return true;
}

void CKestoTerrainSceneNode::addGrass(const SGrassInstance& blade, SMesh* mesh)
{
    core::vector3df normal(0, 1, 0);
    const f32 h = heightAt(blade.x, blade.z, normal);
    // The triangle normals from heightAt point down on level ground and are turned round here; one
    // of zero length is replaced by straight up.
    if (normal.length() > 0)
        normal = -normal.normalize();
    else
        normal = core::vector3df(0, 1, 0);
    IMeshBuffer* buffer = bufferFor(mesh, blade.textureIndex, blade.textureIndex, 16, 24, true);
    if (!buffer)
        return;
    const core::vector3df centre(Origin.X + blade.x, Origin.Y + h, Origin.Z + blade.z);
    // Two upright quads cross at the blade's position. At angle 0 the sine is 0 and the cosine 1,
    // so a blade 2 wide runs along Z from 1 on one side of the centre to 1 on the other. Both take
    // the ground's normal rather than their own.
    for (const f32 angle : {blade.angle, blade.angle + crossedBladeTurn}) {
        const f32 s = std::sin(angle) * blade.bladeWidth * 0.5f;
        const f32 c = std::cos(angle) * blade.bladeWidth * 0.5f;
        const video::SColor white(0xffffffff);
        const video::S3DVertex v[4] = {
            {centre.X + s, centre.Y, centre.Z + c, normal.X, normal.Y, normal.Z, white, 0, 1},
            {centre.X - s, centre.Y, centre.Z - c, normal.X, normal.Y, normal.Z, white, 1, 1},
            {centre.X + s, centre.Y + blade.bladeHeight, centre.Z + c, normal.X, normal.Y, normal.Z, white, 0, 0},
            {centre.X - s, centre.Y + blade.bladeHeight, centre.Z - c, normal.X, normal.Y, normal.Z, white, 1, 0}};
        static constexpr u16 quad[6] = {2, 1, 0, 2, 3, 1};
        appendQuad(buffer, v, quad);
    }
}

// Works relative to the grid's own zero point: Origin is not added here, addGrass does that. The
// early returns of 0 leave normal as it was, so the caller must fill it beforehand.
f32 CKestoTerrainSceneNode::heightAt(const f32 x, const f32 z, core::vector3df& normal) const
{
    if (Grid.cellSize == 0)
        return 0;
    const f32 cell = static_cast<f32>(Grid.cellSize);
    s64 cx, cz;
    if (!truncated(x / cell, cx) || !truncated(z / cell, cz))
        return 0;
    core::vector3df p00, p10, p01, p11;
    if (!gridPoint(cx, cz, false, p00) || !gridPoint(cx + 1, cz, false, p10) || !gridPoint(cx, cz + 1, false, p01) ||
        !gridPoint(cx + 1, cz + 1, false, p11))
        return 0;
    const core::vector3df line(x, 0, z);
    const core::vector3df up(0, 1, 0);

    const core::triangle3df first(p00, p10, p01);
    core::vector3df hit;
    if (!first.planeLineIntersection(line, up, hit))
        return 0;
    const core::vector3df nearest = closestOnTriangle(first, hit);
    if (sameXZ(nearest, x, z)) {
        normal = unitNormal(first.A, first.B, first.C);
        return nearest.Y;
    }
    const core::triangle3df second(p00, p10, p11);
    normal = unitNormal(second.A, second.B, second.C);
    core::vector3df secondHit;
    if (second.planeLineIntersection(line, up, secondHit))
        return closestOnTriangle(second, secondHit).Y;
    return nearest.Y;
}

ISceneNode* CKestoTerrainSceneNode::clone(ISceneNode* newParent, ISceneManager* newSceneManager, void* changeNotifier)
{
    if (!newParent)
        newParent = Parent;
    if (!newSceneManager)
        newSceneManager = SceneManager;
    auto* copy = new CKestoTerrainSceneNode(static_cast<ISceneNodeChangeNotifier*>(changeNotifier), newParent,
                                            newSceneManager, Driver, Id);
    copy->cloneMembers(this, newSceneManager);
    copy->Data = Data;
    // addTexture takes a reference for the copy and keeps null slots, so a texture index means the
    // same in both nodes.
    for (video::ITexture* texture : Textures)
        copy->addTexture(texture);
    copy->Box = Box;
    return scene::handOverClone(copy, newParent);
}

// Layers and weights are not written; readBlock has computeBlend derive them again. The order and
// width of the fields must match readBlock.
void CKestoTerrainSceneNode::writeBlock(CKestoSerializer* writer)
{
    writer->writeBox(Box);
    writer->writeInt(0);
    for (const s32 v : {Grid.terrainExtent, Grid.cellSize, Grid.tileExtent, Grid.tilesX, Grid.tilesZ, Grid.width,
                        Grid.depth, Grid.cellsPerTile})
        writer->writeInt(v);
    writer->writeInt(Lighting);
    writer->writeVector3(Origin);
    writer->writeFloat(TextureScale);
    writer->writeInt(static_cast<s32>(Textures.size()));
    for (const video::ITexture* texture : Textures)
        writer->writeTexture(texture);
    writer->writeInt(static_cast<s32>(Data.size()));
    for (const STerrainData& record : Data) {
        writer->writeFloat(record.height);
        writer->writeInt(record.textureIndex);
    }
    writer->writeInt(static_cast<s32>(Grass.size()));
    for (const SGrassInstance& blade : Grass) {
        for (const f32 v : {blade.bladeHeight, blade.bladeWidth, blade.x, blade.z, blade.angle})
            writer->writeFloat(v);
        writer->writeInt(blade.textureIndex);
    }
    // Tiles not bound yet are written as they were read.
    if (Tiles.empty()) {
        writer->writeInt(static_cast<s32>(PendingTileIds.size()));
        for (const s32 id : PendingTileIds)
            writer->writeInt(id);
        return;
    }
    writer->writeInt(static_cast<s32>(Tiles.size()));
    // -1 marks an empty slot, which reservedHook turns back into null.
    for (const CKestoMeshSceneNode* tile : Tiles)
        writer->writeInt(tile ? tile->id() : -1);
}

void CKestoTerrainSceneNode::readBlock(CKestoDeserializer* reader)
{
    const s32 end = reader->currentChunkEnd();
    if (!kestoBlockHolds(reader, end, fixedBlockBytes, "ktrr")) {
        // A block too short for the fixed part still gives its box if those 24 bytes are there;
        // the other fields keep their values.
        if (end - reader->position() >= 24)
            Box = reader->readBox();
        return;
    }
    Box = reader->readBox();
    reader->readInt();
    for (s32* v : {&Grid.terrainExtent, &Grid.cellSize, &Grid.tileExtent, &Grid.tilesX, &Grid.tilesZ, &Grid.width,
                   &Grid.depth, &Grid.cellsPerTile})
        *v = reader->readInt();
    Lighting = reader->readInt();
    Origin = reader->readVector3();
    TextureScale = reader->readFloat();

    // Every count must fit the rest of the block before anything is made
    // for it; a list that does not stops the reading there.
    const auto finish = [this] { computeBlend(0, 0, Grid.width, Grid.depth); };
    const s32 textures = countInBlock(reader, end, textureReferenceBytes, "texture references");
    if (textures < 0)
        return finish();
    Textures.resizeBuffer(Textures.size() + static_cast<u32>(textures));
    for (s32 i = 0; i < textures; ++i)
        addTexture(reader->readTexture());

    const s32 records = countInBlock(reader, end, recordBytes, "terrain data");
    if (records < 0)
        return finish();
    Data.resizeBuffer(Data.size() + static_cast<u32>(records));
    for (s32 i = 0; i < records; ++i) {
        STerrainData record;
        record.height = reader->readFloat();
        record.textureIndex = reader->readInt();
        Data.append(record);
    }

    const s32 blades = countInBlock(reader, end, grassBytes, "grass");
    // Even on this early end finish runs computeBlend: the records are in, and rebuildMeshes needs
    // their layers.
    if (blades < 0)
        return finish();
    Grass.resizeBuffer(Grass.size() + static_cast<u32>(blades));
    for (s32 i = 0; i < blades; ++i) {
        SGrassInstance blade;
        for (f32* v : {&blade.bladeHeight, &blade.bladeWidth, &blade.x, &blade.z, &blade.angle})
            *v = reader->readFloat();
        blade.textureIndex = reader->readInt();
        Grass.append(blade);
    }

    const s32 tiles = countInBlock(reader, end, tileIdBytes, "tiles");
    if (tiles >= 0) {
        PendingTileIds.clearAll();
        PendingTileIds.resizeBuffer(static_cast<u32>(tiles));
        for (s32 i = 0; i < tiles; ++i)
            PendingTileIds.append(reader->readInt());
    }
    finish();
}

void CKestoTerrainSceneNode::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out || scene::wantsFullAttributeSet(options))
        return;
    scene::writeSimpleNodeAttributes(this, out, options);
    out->appendFloat("TextureScale", TextureScale);
}

void CKestoTerrainSceneNode::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in || scene::wantsFullAttributeSet(options))
        return;
    scene::readSimpleNodeAttributes(this, in, options);
    const f32 previous = TextureScale;
    TextureScale = in->fetchFloat("TextureScale");
    // The scale is baked into the texture coordinates, so a change needs new meshes for the whole
    // grid. The negated test counts NaN as a change.
    if (!(std::fabs(TextureScale - previous) <= 1e-6f))
        rebuildMeshes(0, 0, Grid.width, Grid.depth);
}

#pragma once
// The program's painted terrain ("ktrr"): a grid of height samples, one
// painting texture per cell, grass blades on the ground, and the visible
// geometry in tile children, mesh nodes with meshes of their own. A stored
// scene carries the finished tiles as child nodes, which the terrain binds
// by id once it is read; it rebuilds their meshes from the grid when
// "TextureScale" changes. The terrain itself draws nothing and stays at the
// identity. Main thread only.

#include "foundation/core/ulxArray.h"
#include "player/IKestoSerializationSupport.h"
#include "scene/ISceneNode.h"
#include "video/SMaterial.h"

namespace ulx::scene {
class IMeshBuffer;
class SMesh;
} // namespace ulx::scene
namespace ulx::video {
class ITexture;
class IVideoDriver;
} // namespace ulx::video

class CKestoMeshSceneNode;

class CKestoTerrainSceneNode : public ulx::scene::ISceneNode, public IKestoSerializationSupport
{
public:
    // One grid point and the cell that starts there. Only the height and
    // the painted texture are stored; the layers and the second layer's
    // corner weights, (x, z), (x+1, z), (x, z+1), (x+1, z+1), are derived.
    struct STerrainData
    {
        ulx::f32 height = 0;
        ulx::s32 textureIndex = 0;
        ulx::s32 firstLayer = 0;
        ulx::s32 secondLayer = 0;
        ulx::u8 weights[4] = {0, 0, 0, 0};
    };

    // X and Z relative to the grid origin; the angle in radians.
    struct SGrassInstance
    {
        ulx::f32 bladeHeight = 0;
        ulx::f32 bladeWidth = 0;
        ulx::f32 x = 0;
        ulx::f32 z = 0;
        ulx::f32 angle = 0;
        ulx::s32 textureIndex = 0;
    };

    // The grid values, as the block stores them.
    struct SGrid
    {
        ulx::s32 terrainExtent = 0;
        ulx::s32 cellSize = 0;
        ulx::s32 tileExtent = 0;
        ulx::s32 tilesX = 0;
        ulx::s32 tilesZ = 0;
        ulx::s32 width = 0;
        ulx::s32 depth = 0;
        ulx::s32 cellsPerTile = 0;
    };

    // The most tiles a terrain makes: each is a node.
    static constexpr ulx::s64 tileLimit = 65536;

    // The driver is only handed on to clones.
    CKestoTerrainSceneNode(ulx::scene::ISceneNodeChangeNotifier* notifier, ulx::scene::ISceneNode* parent,
                           ulx::scene::ISceneManager* sceneManager, ulx::video::IVideoDriver* driver, ulx::s32 id);
    ~CKestoTerrainSceneNode() override;

    // Back to the identity, then the automatic pass with debug data on,
    // then the children.
    void registerForDrawing() override;
    // Kept at the identity before the frame's transformations are made, so
    // a moved terrain is never drawn moved.
    void animate(ulx::u32 timeMs) override;
    // Sets the identity world; nothing is drawn.
    void draw() override;
    const ulx::core::aabbox3df& localBoundingBox() const override { return Box; }
    // One material per texture, texture i in layer 0 of material i.
    ulx::video::SMaterial* material(ulx::u32 i) override;
    ulx::u32 materialCount() const override { return Textures.size(); }
    ulx::u32 typeId() const override;
    // Data records, textures and box; the grid, grass and tiles stay at
    // their defaults. Made without any parent, the clone carries one
    // reference for the caller.
    ulx::scene::ISceneNode* clone(ulx::scene::ISceneNode* newParent, ulx::scene::ISceneManager* newSceneManager,
                                  void* changeNotifier) override;
    // Binds the tiles read as children by their ids.
    void reservedHook() override;

    virtual ulx::core::vector3df gridOrigin() const { return Origin; }

    // Ground height at (x, z) relative to the grid origin, from the cell's
    // two triangles; normal gets the unit normal of the triangle used. 0
    // with the normal unchanged for a cell size of 0 or a missing record.
    ulx::f32 heightAt(ulx::f32 x, ulx::f32 z, ulx::core::vector3df& normal) const;

    // Layers and weights of the cells [x0, x1) x [z0, z1).
    void computeBlend(ulx::s32 x0, ulx::s32 z0, ulx::s32 x1, ulx::s32 z1);
    // The tiles' meshes for the cells [x0, x1) x [z0, z1) and the grass on
    // them, making the tiles first when their number changed. False when
    // the tile count is refused.
    bool rebuildMeshes(ulx::s32 x0, ulx::s32 z0, ulx::s32 x1, ulx::s32 z1);

    const SGrid& grid() const { return Grid; }
    void setGrid(const SGrid& grid) { Grid = grid; }
    void setGridOrigin(const ulx::core::vector3df& origin) { Origin = origin; }
    ulx::f32 textureScale() const { return TextureScale; }
    // The node takes a reference; null entries are kept.
    void addTexture(ulx::video::ITexture* texture);
    ulx::core::array<STerrainData>& terrainData() { return Data; }
    ulx::core::array<SGrassInstance>& grass() { return Grass; }
    // Entries may be null.
    const ulx::core::array<CKestoMeshSceneNode*>& tiles() const { return Tiles; }

    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    // "TextureScale" after the simple set; nothing with the full-set option.
    void writeAttributes(ulx::io::IAttributes* out, ulx::io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(ulx::io::IAttributes* in, ulx::io::SAttributeReadWriteOptions* options = nullptr) override;

private:
    void stayAtIdentity();
    void releaseTiles();
    bool makeTiles();
    // The record of grid point (x, z) clamped into the grid, or null when
    // the grid is empty or damaged or the record does not exist.
    const STerrainData* recordAt(ulx::s64 x, ulx::s64 z) const;
    // The grid point (x, z), clamped, relative to the origin unless
    // absolute; false without its record.
    bool gridPoint(ulx::s64 x, ulx::s64 z, bool absolute, ulx::core::vector3df& out) const;
    bool cornerNormal(ulx::s64 x, ulx::s64 z, ulx::core::vector3df& out) const;
    // Grid dimensions usable for indexing: not negative, product in range.
    bool gridUsable() const;
    ulx::video::ITexture* textureAt(ulx::s32 index) const;
    ulx::scene::IMeshBuffer* bufferFor(ulx::scene::SMesh* mesh, ulx::s32 first, ulx::s32 second, ulx::u32 vertices,
                                       ulx::u32 indices, bool grass) const;
    void addGrass(const SGrassInstance& blade, ulx::scene::SMesh* mesh);

    SGrid Grid;
    ulx::s32 Lighting = 1;
    ulx::core::vector3df Origin{0, 0, 0};
    ulx::f32 TextureScale = 0.02f;
    ulx::core::array<ulx::video::ITexture*> Textures;
    ulx::core::array<STerrainData> Data;
    ulx::core::array<SGrassInstance> Grass;
    ulx::core::aabbox3df Box{0, 0, 0, 0, 0, 0};
    ulx::core::array<CKestoMeshSceneNode*> Tiles;
    ulx::core::array<ulx::video::SMaterial> Materials;
    ulx::core::array<ulx::s32> PendingTileIds;
    ulx::video::IVideoDriver* Driver;
};

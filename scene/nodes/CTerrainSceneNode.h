#pragma once
// The height-map terrain: a grid of size x size vertices placed in world
// space once per load or placement change, cut into square patches whose
// level of detail follows the camera each frame. Neighbouring patches at a
// coarser level get their shared edge collapsed onto the coarser vertices,
// so no cracks open. Drawn with an identity world matrix.

#include "scene/IDynamicMeshBuffer.h"
#include "scene/ITerrainSceneNode.h"
#include "scene/SMesh.h"

namespace ulx::io {
class IFileSystem;
}

namespace ulx::scene {

class CDynamicMeshBuffer;

struct STerrainPatch
{
    // -1: not drawn.
    s32 currentLod = -1;
    core::aabbox3df boundingBox{-1, -1, -1, 1, 1, 1};
    core::vector3df center;
    // Null at the grid border.
    STerrainPatch* previousRow = nullptr;
    STerrainPatch* nextRow = nullptr;
    STerrainPatch* nextColumn = nullptr;
    STerrainPatch* previousColumn = nullptr;
};

// Grid rows follow the height map's x axis and columns its z axis: grid
// vertex i * size + j lies at (i, height, j) before placement.
struct STerrainGrid
{
    // Vertices per side; 0 until a height map is loaded.
    s32 size = 0;
    core::vector3df position;
    // Degrees.
    core::vector3df rotation;
    core::vector3df rotationPivot;
    core::vector3df scale{1, 1, 1};
    core::vector3df center;
    s32 patchSize = 0;
    s32 quadsPerPatch = 0;
    // Patches per side; 0 until a height map is loaded.
    s32 patchCount = 0;
    s32 lodCount = 0;
    core::aabbox3df boundingBox{99999.9f, 99999.9f, 99999.9f, -99999.9f, -99999.9f, -99999.9f};
    // One squared switching distance per level, lodCount entries.
    core::array<f64> lodDistances;
    // patchCount * patchCount, row by row.
    core::array<STerrainPatch> patches;
};

class CTerrainSceneNode : public ITerrainSceneNode
{
public:
    // lodCount levels of detail (loading may lower it), patchSize vertices
    // per patch side. The node takes a reference to the file system.
    CTerrainSceneNode(ISceneNode* parent, ISceneManager* sceneManager, io::IFileSystem* fileSystem, s32 id,
                      s32 lodCount, s32 patchSize, const core::vector3df& position = core::vector3df(0, 0, 0),
                      const core::vector3df& rotation = core::vector3df(0, 0, 0),
                      const core::vector3df& scale = core::vector3df(1, 1, 1));
    ~CTerrainSceneNode() override;
    CTerrainSceneNode(const CTerrainSceneNode&) = delete;
    CTerrainSceneNode& operator=(const CTerrainSceneNode&) = delete;

    void registerForDrawing() override;
    void draw() override;
    const core::aabbox3df& localBoundingBox() const override { return Grid.boundingBox; }
    // Null for i not below materialCount.
    video::SMaterial* material(u32 i) override;
    u32 materialCount() const override { return HeightMapMesh.meshBufferCount(); }

    // The terrain's own placement; the base's values (from construction)
    // place the children and the debug views.
    const core::vector3df& scale() const override { return Grid.scale; }
    const core::vector3df& rotation() const override { return Grid.rotation; }
    const core::vector3df& position() const override { return Grid.position; }
    void setScaleRaw(const core::vector3df& scale) override;
    void setRotationRaw(const core::vector3df& rotation) override;
    void setPositionRaw(const core::vector3df& position) override;

    u32 typeId() const override { return ESNT_TERRAIN; }
    // Always 4 levels and patch size 17; the height map is loaded again
    // from its file.
    ISceneNode* clone(ISceneNode* newParent, ISceneManager* newSceneManager, void* reserved) override;

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    s32 patchCount() const override { return Grid.patchCount; }
    IDynamicMeshBuffer* renderBuffer() override;
    core::aabbox3df patchBoundingBox(s32 row, s32 column) const override;
    s32 indicesForPatch(core::array<u32>& indices, s32 row, s32 column, s32 levelOfDetail) override;
    u32 indexCount() const override { return IndicesToDraw; }
    IMesh* heightMapMesh() override { return &HeightMapMesh; }
    void fillMeshBufferForLod(IDynamicMeshBuffer& buffer, s32 levelOfDetail) override;
    s32 currentPatchLods(core::array<s32>& out) override;
    void setPatchLod(s32 row, s32 column, s32 levelOfDetail) override;
    core::vector3df terrainCenter() const override { return Grid.center; }
    f32 heightAt(f32 x, f32 z) const override;
    void setCameraMovementDelta(f32 delta) override { CameraMovementDelta = delta; }
    void setCameraRotationDelta(f32 delta) override { CameraRotationDelta = delta; }
    void setSelectorUpdate(bool) override {}
    bool overrideLodDistance(s32 levelOfDetail, f64 distance) override;
    void scaleTextureCoordinates(f32 scale1, f32 scale2) override;
    bool loadHeightMapImage(io::IReadFile* file, video::SColor vertexColour, s32 smoothFactor) override;
    bool loadHeightMapRaw(io::IReadFile* file, s32 bitsPerSample, bool signedSamples, bool floatSamples, s32 width,
                          video::SColor vertexColour, s32 smoothFactor) override;

    // The vertices are placed again about it at the next placement change.
    void setRotationPivot(const core::vector3df& pivot);
    // The per-frame level choice and index rebuild.
    void updateLevelsOfDetail();
    void rebuildIndices();

    const STerrainGrid& grid() const { return Grid; }
    const core::stringc& heightMapFile() const { return HeightMapFile; }
    bool recalculationForced() const { return ForceRecalculation; }

    // Grid sides above this are refused: the vertex and index storage of a
    // larger grid no longer fits 32-bit counts in every buffer.
    static constexpr s32 maxGridSide = 4097;

private:
    void applyTransformation();
    void createPatches();
    void computePatchData();
    void computeLodDistances();
    void setAllPatchLods(s32 levelOfDetail);
    void setPatchLods(const core::array<s32>& levels);
    u32 patchVertexIndex(s32 column, s32 row, s32 patchIndex, u32 x, u32 z) const;
    // Calls put(index) for the six indices of every quad of the patch at
    // the level, in drawing order.
    template <class Put>
    void forEachPatchIndex(s32 row, s32 column, s32 levelOfDetail, Put put) const;
    void drawDebugViews(video::IVideoDriver* driver);

    // Shared by both loaders.
    void releaseHeightMapMesh();
    // False (logged) for a grid the terrain cannot hold.
    bool prepareGrid(s64 side, const char* message, const char* hint);
    CDynamicMeshBuffer* newGridBuffer(s32 side) const;
    // Takes over the creation reference of gridBuffer. The image loader
    // times itself on the real-time clock, the raw loader on the virtual one.
    void handOver(CDynamicMeshBuffer* gridBuffer, s32 side, s32 smoothFactor, u32 startMs, bool fromImage);
    void smoothHeights(CDynamicMeshBuffer& buffer, s32 side, s32 passes) const;
    void computeNormals(CDynamicMeshBuffer& buffer, s32 side) const;

    STerrainGrid Grid;
    SMesh HeightMapMesh;
    CDynamicMeshBuffer* RenderBuffer;
    u32 IndicesToDraw = 0;
    bool OverrideDistances = false;
    bool UseDefaultPivot = true;
    bool ForceRecalculation = false;
    core::vector3df LastCameraPosition{-99999.9f, -99999.9f, -99999.9f};
    core::vector3df LastCameraRotation{-99999.9f, -99999.9f, -99999.9f};
    f32 LastCameraFov = 0;
    f32 CameraMovementDelta = 10.0f;
    f32 CameraRotationDelta = 1.0f;
    f32 CameraFovDelta = 0.1f;
    f32 TextureScale1 = 1.0f;
    f32 TextureScale2 = 1.0f;
    core::stringc HeightMapFile;
    io::IFileSystem* FileSystem;
};

} // namespace ulx::scene

#pragma once
// The document of the terrain, water and particle system nodes end to end,
// written with the player's scene writer and wrapped by the document
// builder: an active camera at (40, 60, -40) looking at (40, 0, 40); a
// "ktrr" "Ground" (id 40) of 2 x 2 tiles of 4 x 4 cells of 10 units over a
// 9 x 9 grid of points rising 1 unit a column, painted with "#wall.png" (texture 0)
// left of x = 4 and "#floor.png" (texture 1) from there on, with one grass
// blade on each tile, its tiles made at "TextureScale" 0.5 and given ids 41
// to 44; a "kwtr" "Pool" (id 50) over an own 40 x 40 plane mesh at
// (40, 2, 40); and a default "kptc" "Sparks" (id 60) at the origin. Both
// textures are embedded.

#include "foundation/io/CAttributes.h"
#include "player/CKestoScene.h"
#include "player/nodes/CKestoCameraSceneNode.h"
#include "player/nodes/CKestoMeshSceneNode.h"
#include "player/nodes/CKestoParticleSystemSceneNode.h"
#include "player/nodes/CKestoTerrainSceneNode.h"
#include "player/nodes/CKestoWaterSceneNode.h"
#include "scene/GeometryCreator.h"
#include "scene/ISceneManager.h"
#include "scene/SMesh.h"
#include "tests/player/nodes/KestoNodesDocument.h"
#include "tests/support/KestoDocumentBuilder.h"
#include "tests/support/KestoNodeTestKit.h"

#include <vector>

namespace ulx::test {

struct Nodes4Document
{
    static constexpr s32 cellSize = 10;
    static constexpr s32 cellsPerTile = 4;
    static constexpr s32 tilesAlong = 2;
    static constexpr s32 cellsAlong = cellsPerTile * tilesAlong;
    // A row of points more than cells, so every cell has its far corners.
    static constexpr s32 pointsAlong = cellsAlong + 1;
    // The first column painted with texture 1.
    static constexpr s32 paintedFrom = 4;
    static constexpr f32 textureScale = 0.5f;
    static constexpr s32 firstTileId = 41;

    static f32 height(s32 x, s32) { return static_cast<f32>(x); }
};

inline void setNodeFloat(scene::ISceneNode* node, const char* name, f32 value)
{
    Attributes bag;
    node->writeAttributes(bag.get());
    bag->storeFloat(name, value);
    node->readAttributes(bag.get());
}

inline std::vector<u8> nodes4Document()
{
    using D = Nodes4Document;
    KestoNodeWorld author;
    scene::ISceneManager* manager = author.manager;
    scene::ISceneNode* root = manager->rootNode();

    auto* camera = new CKestoCameraSceneNode(nullptr, root, manager, 11, core::vector3df(40, 60, -40),
                                             core::vector3df(40, 0, 40));
    camera->setName("Camera");
    {
        Attributes bag;
        camera->writeAttributes(bag.get());
        bag->storeBool("Active", true);
        camera->readAttributes(bag.get());
    }
    camera->releaseReference();

    auto* terrain = new CKestoTerrainSceneNode(nullptr, root, manager, author.driver, 40);
    terrain->setName("Ground");
    CKestoTerrainSceneNode::SGrid grid;
    grid.cellSize = D::cellSize;
    grid.cellsPerTile = D::cellsPerTile;
    grid.tilesX = grid.tilesZ = D::tilesAlong;
    grid.width = grid.depth = D::pointsAlong;
    grid.tileExtent = D::cellsPerTile * D::cellSize;
    grid.terrainExtent = D::cellsAlong * D::cellSize;
    terrain->setGrid(grid);
    for (s32 z = 0; z < D::pointsAlong; ++z)
        for (s32 x = 0; x < D::pointsAlong; ++x) {
            CKestoTerrainSceneNode::STerrainData cell;
            cell.height = D::height(x, z);
            cell.textureIndex = x < D::paintedFrom ? 0 : 1;
            terrain->terrainData().append(cell);
        }
    terrain->addTexture(author.driver->addBlankTexture(core::size2du(4, 4), "#wall.png", video::ECF_A8R8G8B8));
    terrain->addTexture(author.driver->addBlankTexture(core::size2du(2, 2), "#floor.png", video::ECF_A8R8G8B8));
    for (const f32 at : {15.0f, 55.0f}) {
        for (const f32 along : {15.0f, 55.0f}) {
            CKestoTerrainSceneNode::SGrassInstance blade;
            blade.bladeHeight = 3;
            blade.bladeWidth = 2;
            blade.x = at;
            blade.z = along;
            blade.textureIndex = 1;
            terrain->grass().append(blade);
        }
    }
    terrain->computeBlend(0, 0, D::pointsAlong, D::pointsAlong);
    setNodeFloat(terrain, "TextureScale", D::textureScale);
    for (u32 t = 0; t < terrain->tiles().size(); ++t)
        if (terrain->tiles()[t])
            terrain->tiles()[t]->setId(D::firstTileId + static_cast<s32>(t));
    terrain->releaseReference();

    auto* water = new CKestoWaterSceneNode(nullptr, nullptr, root, manager, core::vector3df(40, 2, 40), 50);
    water->setName("Pool");
    scene::SMesh* plane = scene::createHillPlaneMesh(core::vector2df(10, 10), core::size2du(4, 4), nullptr, 0,
                                                     core::vector2df(0, 0), core::vector2df(1, 1));
    water->setOwnMesh(plane);
    plane->releaseReference();
    water->releaseReference();

    auto* sparks = new CKestoParticleSystemSceneNode(nullptr, root, manager, 60, core::vector3df(0, 0, 0));
    sparks->setName("Sparks");
    sparks->releaseReference();

    auto* scene = new CKesto3DScene(manager);
    scene->setName("Nodes 4");
    KestoDocumentBuilder doc;
    doc.writer().setVideoDriver(author.driver);
    doc.header().begin(1);
    doc.scene(CKestoScene::KIND_3D, [&](CKestoSerializer& w) { scene->write(&w); });
    doc.startScene(0);
    doc.end();
    const std::vector<u8> wall = nodeFixture("wall.png");
    const std::vector<u8> floor = nodeFixture("floor.png");
    doc.begin(12);
    doc.embeddedFile(1, "#wall.png", wall.data(), static_cast<s32>(wall.size()));
    doc.embeddedFile(1, "#floor.png", floor.data(), static_cast<s32>(floor.size()));
    doc.end();
    scene->releaseReference();
    return doc.bytes();
}

} // namespace ulx::test

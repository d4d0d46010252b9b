#pragma once
// The document of the program-node end-to-end tests, written with the
// player's own scene writer: an active camera with an automatic aspect at
// (0, 0, -30) looking at the origin, and a mesh node owning a two-buffer
// mesh (a red solid quad left of the origin, a half-transparent green quad
// of material type 13 right of it) that carries a room-mesh entry (3 x 2
// cells, mode 2, two embedded textures).

#include "foundation/io/CAttributes.h"
#include "player/CKestoScene.h"
#include "player/nodes/CKestoCameraSceneNode.h"
#include "player/nodes/CKestoMeshSceneNode.h"
#include "player/nodes/CKestoMetaDataEntryRoomMesh.h"
#include "scene/CMeshBuffer.h"
#include "scene/ISceneManager.h"
#include "scene/SMesh.h"
#include "tests/support/KestoDocumentBuilder.h"
#include "tests/support/KestoNodeTestKit.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ulx::test {

struct NodesDocument
{
    static constexpr u32 background = 0xff203040u;
    static constexpr u32 solidColour = 0xffff0000u;
    static constexpr u32 transparentColour = 0x8000ff00u;
    static inline const std::vector<u8> cells{1, 2, 3, 4, 5, 6};
    // Triangles of the two buffers.
    static constexpr u32 triangles = 4;

    std::vector<u8> bytes;
};

inline std::vector<u8> nodeFixture(const char* name)
{
    std::ifstream in(std::string(ULX_FIXTURES_DIR) + "/nodes/" + name, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A quad in the plane z = 0 from (x0, y0) to (x1, y1), drawn from both sides
// without lighting.
inline scene::CMeshBuffer<video::S3DVertex>* quadBuffer(f32 x0, f32 y0, f32 x1, f32 y1, video::SColor colour,
                                                        video::EMaterialType type)
{
    auto* buffer = new scene::CMeshBuffer<video::S3DVertex>();
    buffer->Material.Type = type;
    buffer->Material.Lighting = false;
    buffer->Material.BackfaceCulling = false;
    buffer->Vertices.append(video::S3DVertex(x0, y0, 0, 0, 0, -1, colour, 0, 1));
    buffer->Vertices.append(video::S3DVertex(x0, y1, 0, 0, 0, -1, colour, 0, 0));
    buffer->Vertices.append(video::S3DVertex(x1, y1, 0, 0, 0, -1, colour, 1, 0));
    buffer->Vertices.append(video::S3DVertex(x1, y0, 0, 0, 0, -1, colour, 1, 1));
    for (u16 i : {0, 1, 2, 0, 2, 3})
        buffer->Indices.append(i);
    buffer->recalculateBoundingBox();
    return buffer;
}

// The scene built in a world of its own and written into a document.
inline NodesDocument buildNodesDocument()
{
    KestoNodeWorld author;
    scene::ISceneManager* manager = author.manager;
    manager->setBackgroundColour(video::SColor(NodesDocument::background));

    auto* camera = new CKestoCameraSceneNode(nullptr, manager->rootNode(), manager, 11, core::vector3df(0, 0, -30),
                                             core::vector3df(0, 0, 0));
    camera->setName("eye");
    {
        Attributes bag;
        camera->writeAttributes(bag.get());
        bag->storeBool("Active", true);
        camera->readAttributes(bag.get());
    }
    camera->releaseReference();

    auto* mesh = new scene::SMesh();
    for (auto* buffer : {quadBuffer(-16, -6, -4, 6, video::SColor(NodesDocument::solidColour), video::EMT_SOLID),
                         quadBuffer(4, -6, 16, 6, video::SColor(NodesDocument::transparentColour),
                                    video::EMT_TRANS_ALPHACH)}) {
        mesh->addMeshBuffer(buffer);
        buffer->releaseReference();
    }
    mesh->recalculateBoundingBox();
    auto* node = new CKestoMeshSceneNode(nullptr, nullptr, manager->rootNode(), manager, 12);
    node->setName("room");
    node->setOwnMesh(mesh);
    mesh->releaseReference();

    auto* entry = new CKestoMetaDataEntryRoomMesh();
    entry->setGridSize(3, 2);
    for (u32 i = 0; i < NodesDocument::cells.size(); ++i)
        entry->cells()[i] = NodesDocument::cells[i];
    entry->setMode(2);
    entry->setCellTexture(1, author.driver->addBlankTexture(core::size2du(4, 4), "#wall.png", video::ECF_A8R8G8B8));
    entry->setCellTexture(20, author.driver->addBlankTexture(core::size2du(2, 2), "#floor.png", video::ECF_A8R8G8B8));
    node->metaDataContainer()->add(entry);
    entry->releaseReference();
    node->releaseReference();

    auto* scene = new CKesto3DScene(manager);
    scene->setName("rooms");
    KestoDocumentBuilder doc;
    doc.writer().setWriteMetaData(true);
    doc.writer().setVideoDriver(author.driver);
    doc.header().begin(1);
    doc.scene(0, [&](CKestoSerializer& w) { scene->write(&w); });
    doc.startScene(0);
    doc.end();
    const std::vector<u8> wall = nodeFixture("wall.png");
    const std::vector<u8> floor = nodeFixture("floor.png");
    doc.begin(12);
    doc.embeddedFile(1, "#wall.png", wall.data(), static_cast<s32>(wall.size()));
    doc.embeddedFile(1, "#floor.png", floor.data(), static_cast<s32>(floor.size()));
    doc.end();
    scene->releaseReference();

    NodesDocument out;
    out.bytes = doc.bytes();
    return out;
}

} // namespace ulx::test

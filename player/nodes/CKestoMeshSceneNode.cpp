/*
 * Shows a mesh in the solid pass, the transparent pass or both, choosing per buffer between the
 * node's material copies and the buffers' own materials. setMesh fills the copies, while
 * setOwnMesh and setUseOwnMesh drop them and make one mesh serve as both Mesh and OwnMesh, with a
 * counted reference for each field. registerForDrawing decides which passes are needed and draw
 * then repeats the same transparency test in each pass, so the two must agree on which material a
 * buffer uses. writeBlock and readBlock store a fixed part followed by optional sub-chunks, and
 * their field order has to match.
 */
#include "player/nodes/CKestoMeshSceneNode.h"

#include "foundation/io/IAttributes.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/KestoChunks.h"
#include "player/nodes/KestoNodeConventions.h"
#include "player/nodes/KestoNodeTypes.h"
#include "scene/IMesh.h"
#include "scene/IMeshBuffer.h"
#include "scene/IMeshCache.h"
#include "scene/IMeshManipulator.h"
#include "scene/ISceneManager.h"
#include "scene/SMesh.h"
#include "scene/nodes/MeshNodeDrawing.h"
#include "video/IVideoDriver.h"

using namespace ulx;
using scene::IMesh;
using scene::IMeshBuffer;
using scene::ISceneManager;
using scene::ISceneNode;
using scene::ISceneNodeChangeNotifier;
using scene::SMesh;

namespace {

// Box and the four flags.
constexpr s32 fixedBlockBytes = 24 + 4;

} // namespace

CKestoMeshSceneNode::CKestoMeshSceneNode(ISceneNodeChangeNotifier* notifier, IMesh* mesh, ISceneNode* parent,
                                         ISceneManager* sceneManager, const s32 id, const core::vector3df& position,
                                         const core::vector3df& rotation, const core::vector3df& scale)
    : CKestoMeshSceneNode(parent, sceneManager, id, position, rotation, scale, notifier)
{
    // A null mesh is ignored here, which leaves a node that has no mesh and no materials until one
    // is set.
    setMesh(mesh);
}

CKestoMeshSceneNode::CKestoMeshSceneNode(ISceneNode* parent, ISceneManager* sceneManager, const s32 id,
                                         const core::vector3df& position, const core::vector3df& rotation,
                                         const core::vector3df& scale, ISceneNodeChangeNotifier* notifier)
    : IMeshSceneNode(parent, sceneManager, id, position, rotation, scale, notifier)
{
    setDebugName("CKestoMeshSceneNode");
}

CKestoMeshSceneNode::~CKestoMeshSceneNode()
{
    // The two fields are released separately even when they point to the same mesh, because each
    // took its own reference.
    if (Mesh)
        Mesh->releaseReference();
    if (OwnMesh)
        OwnMesh->releaseReference();
}

u32 CKestoMeshSceneNode::typeId() const
{
    return scene::EKNT_MESH;
}

void CKestoMeshSceneNode::setMesh(IMesh* mesh)
{
    if (!mesh)
        return;
    // Referenced before the old one goes: the same mesh again must survive.
    mesh->addReference();
    if (Mesh)
        Mesh->releaseReference();
    Mesh = mesh;
    // Must follow the assignment, since the copies are made from whatever Mesh points to now.
    copyMaterials();
}

void CKestoMeshSceneNode::setOwnMesh(SMesh* mesh)
{
    // Both references first, for the same reason as in setMesh.
    if (mesh) {
        // One reference for OwnMesh and one for Mesh. The caller keeps its own and has to release
        // it, as clone and readBlock do after this call.
        mesh->addReference();
        mesh->addReference();
    }
    Materials.clearAll();
    if (OwnMesh)
        OwnMesh->releaseReference();
    if (Mesh)
        Mesh->releaseReference();
    OwnMesh = mesh;
    Mesh = mesh;
}

void CKestoMeshSceneNode::setUseOwnMesh(const bool on)
{
    if (on) {
        if (OwnMesh)
            return;
        if (Mesh)
            Mesh->releaseReference();
        auto* mesh = new SMesh();
        // The reference from creation belongs to one field and this one to the other, so the
        // destructor's two releases balance.
        mesh->addReference();
        OwnMesh = mesh;
        Mesh = mesh;
        Materials.clearAll();
        return;
    }
    if (!OwnMesh)
        return;
    // Both fields are dropped, even if setMesh has put a different mesh in Mesh since the own mesh
    // was made. A node without an own mesh never gets here and keeps the mesh it shows.
    OwnMesh->releaseReference();
    OwnMesh = nullptr;
    if (Mesh)
        Mesh->releaseReference();
    Mesh = nullptr;
}

bool CKestoMeshSceneNode::shouldWriteMaterials() const
{
    return !OwnMesh && (!Mesh || ReadOnlyMaterials);
}

void CKestoMeshSceneNode::copyMaterials()
{
    if (Mesh)
        scene::copyBufferMaterials(*Mesh, Materials);
    else
        Materials.clearAll();
}

bool CKestoMeshSceneNode::drawsWithBufferMaterial(const u32 i) const
{
    // The last test also guards the index: draw reads Materials[i] when this returns false, so i
    // must be inside the array.
    return ReadOnlyMaterials || OwnMesh || i >= Materials.size();
}

void CKestoMeshSceneNode::registerForDrawing()
{
    if (!Visible || !SceneManager)
        return;
    // Counting stops as soon as both kinds have been seen. With solid, transparent, solid buffers
    // the third is not looked at, because both passes are already needed.
    u32 solid = 0;
    u32 transparent = 0;
    const auto count = [&](const video::SMaterial* material) {
        // A missing buffer counts as solid.
        if (material && scene::isTransparentMaterial(SceneManager, *material))
            ++transparent;
        else
            ++solid;
        return solid && transparent;
    };
    const u32 bufferCount = Mesh ? Mesh->meshBufferCount() : 0;
    // The buffers' materials decide here, as they do in drawsWithBufferMaterial. In the other
    // branch the node's copies decide, and a null Mesh is not touched there because bufferCount is
    // then 0.
    if ((ReadOnlyMaterials && Mesh) || OwnMesh) {
        for (u32 i = 0; i < bufferCount; ++i) {
            const IMeshBuffer* buffer = Mesh->meshBuffer(i);
            if (count(buffer ? &buffer->material() : nullptr))
                break;
        }
    } else {
        bool both = false;
        for (u32 i = 0; i < Materials.size() && !both; ++i)
            both = count(&Materials[i]);
        // Buffers the mesh gained after its materials were copied draw with
        // their own materials, so they choose passes too.
        for (u32 i = Materials.size(); i < bufferCount && !both; ++i)
            if (const IMeshBuffer* buffer = Mesh->meshBuffer(i))
                both = count(&buffer->material());
    }
    if (solid)
        SceneManager->registerNodeForPass(this, scene::ESNRP_SOLID);
    if (transparent)
        SceneManager->registerNodeForPass(this, scene::ESNRP_TRANSPARENT);
    if (Visible)
        ISceneNode::registerForDrawing();
}

void CKestoMeshSceneNode::draw()
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    if (!Mesh || !driver)
        return;
    const bool transparentPass = SceneManager->currentPass() == scene::ESNRP_TRANSPARENT;
    driver->setMatrix(video::ETS_WORLD, AbsoluteTransformation);
    // Keeps the latest bounds in the node, so writeBlock stores them and localBoundingBox still
    // has an answer once the mesh is gone.
    Box = Mesh->boundingBox();
    const u32 bufferCount = Mesh->meshBufferCount();
    for (u32 i = 0; i < bufferCount; ++i) {
        const IMeshBuffer* buffer = Mesh->meshBuffer(i);
        if (!buffer)
            continue;
        const video::SMaterial& material = drawsWithBufferMaterial(i) ? buffer->material() : Materials[i];
        // Sends each buffer to one of the two passes. Without this test a node registered for both
        // would draw its buffers twice.
        if (scene::isTransparentMaterial(SceneManager, material) != transparentPass)
            continue;
        driver->setCurrentMaterial(material);
        driver->renderMeshBuffer(buffer);
    }
    driver->setMatrix(video::ETS_WORLD, AbsoluteTransformation);
}

const core::aabbox3df& CKestoMeshSceneNode::localBoundingBox() const
{
    return Mesh ? Mesh->boundingBox() : Box;
}

video::SMaterial* CKestoMeshSceneNode::material(const u32 i)
{
    // An own mesh hands out the buffer's material itself, so changes made through the pointer
    // alter the mesh.
    if (OwnMesh) {
        IMeshBuffer* buffer = i < OwnMesh->meshBufferCount() ? OwnMesh->meshBuffer(i) : nullptr;
        return buffer ? &buffer->material() : nullptr;
    }
    if (Mesh && ReadOnlyMaterials && i < Mesh->meshBufferCount()) {
        // A copy: changes made through it do not reach the mesh.
        const IMeshBuffer* buffer = Mesh->meshBuffer(i);
        // One field serves all indices: the next call in this mode overwrites what an earlier
        // returned pointer shows.
        ReadOnlyMaterial = buffer ? buffer->material() : video::SMaterial();
        return &ReadOnlyMaterial;
    }
    return i < Materials.size() ? &Materials[i] : nullptr;
}

u32 CKestoMeshSceneNode::materialCount() const
{
    // Takes the sources in the same order as material(), so that an index below this count refers
    // to the same set of materials.
    if (OwnMesh)
        return OwnMesh->meshBufferCount();
    if (Mesh && ReadOnlyMaterials)
        return Mesh->meshBufferCount();
    return Materials.size();
}

ISceneNode* CKestoMeshSceneNode::clone(ISceneNode* newParent, ISceneManager* newSceneManager, void* changeNotifier)
{
    if (!newParent)
        newParent = Parent;
    if (!newSceneManager)
        newSceneManager = SceneManager;
    auto* copy = new CKestoMeshSceneNode(static_cast<ISceneNodeChangeNotifier*>(changeNotifier), Mesh, newParent,
                                         newSceneManager, Id, RelativeTranslation, RelativeRotation, RelativeScale);
    // The constructor has already run setMesh and copied the mesh's materials. The assignments
    // below replace those with this node's possibly edited copies.
    copy->cloneMembers(this, newSceneManager);
    copy->ReadOnlyMaterials = ReadOnlyMaterials;
    copy->FourthFlag = FourthFlag;
    copy->Collision = Collision;
    copy->OccludesLight = OccludesLight;
    copy->Materials = Materials;
    // Until this point the clone shares the original's mesh. setOwnMesh replaces it with the deep
    // copy and takes two references, so the one from copyMesh is given back. If no copy can be
    // made, the clone goes on showing the shared mesh without owning one.
    if (OwnMesh) {
        scene::IMeshManipulator* manipulator = newSceneManager ? newSceneManager->meshManipulator() : nullptr;
        if (SMesh* own = manipulator ? manipulator->copyMesh(OwnMesh) : nullptr) {
            copy->setOwnMesh(own);
            own->releaseReference();
        }
    }
    copy->MetaData.copyFrom(&MetaData);
    return scene::handOverClone(copy, newParent);
}

void CKestoMeshSceneNode::writeBlock(CKestoSerializer* writer)
{
    // The box and four flags form the 28 bytes that readBlock expects before any sub-chunk. The
    // text and mesh chunks are left out when there is nothing to store.
    writer->writeBox(Box);
    writer->writeBool(ReadOnlyMaterials);
    writer->writeBool(FourthFlag);
    writer->writeBool(Collision);
    writer->writeBool(OccludesLight);
    if (!SourceText.empty()) {
        writer->beginChunk(CHUNK_MESH_SOURCE_TEXT);
        writer->writeString(SourceText);
        writer->endChunk(CHUNK_MESH_SOURCE_TEXT);
    }
    if (OwnMesh) {
        writer->beginChunk(CHUNK_MESH);
        writer->writeMesh(OwnMesh);
        writer->endChunk(CHUNK_MESH);
    }
}

void CKestoMeshSceneNode::readBlock(CKestoDeserializer* reader)
{
    const s32 end = reader->currentChunkEnd();
    // A shorter block still gives its box if 24 bytes are there. With 26 bytes, for example, the
    // box is read and all four flags keep their present values.
    if (!kestoBlockHolds(reader, end, fixedBlockBytes, "kmsh")) {
        if (end - reader->position() >= 24)
            Box = reader->readBox();
        return;
    }
    Box = reader->readBox();
    ReadOnlyMaterials = reader->readBool();
    FourthFlag = reader->readBool();
    Collision = reader->readBool();
    OccludesLight = reader->readBool();

    u16 tag;
    // Sub-chunks are told apart by tag, so their order does not matter and either may be absent.
    while (reader->nextSubChunk(end, tag)) {
        switch (tag) {
        case CHUNK_MESH:
            if (SMesh* mesh = reader->readMesh()) {
                // setOwnMesh takes a reference for each field, after which the reader's reference
                // is released and the node alone decides how long it holds the mesh.
                setOwnMesh(mesh);
                mesh->releaseReference();
            }
            break;
        case CHUNK_MESH_SOURCE_TEXT:
            reader->readString(SourceText);
            break;
        default:
            reader->skipChunk();
            break;
        }
    }
}

void CKestoMeshSceneNode::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    if (scene::wantsFullAttributeSet(options)) {
        ISceneNode::writeAttributes(out, options);
        // The mesh is identified by its name in the mesh cache. Without a mesh, a scene manager, a
        // cache or a name, an empty string is written, so the attribute is present in the full set
        // either way.
        const char* name = Mesh && SceneManager && SceneManager->meshCache()
                               ? SceneManager->meshCache()->meshName(Mesh)
                               : nullptr;
        out->appendString("Mesh", name ? name : "");
        out->appendBool("ReadOnlyMaterials", ReadOnlyMaterials);
        return;
    }
    scene::writeSimpleNodeAttributes(this, out, options);
    out->appendBool("Collision", Collision);
    out->appendBool("OccludesLight", OccludesLight);
}

void CKestoMeshSceneNode::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    if (scene::wantsFullAttributeSet(options)) {
        ISceneNode::readAttributes(in, options);
        return;
    }
    Collision = in->fetchBool("Collision");
    OccludesLight = in->fetchBool("OccludesLight");
    scene::readSimpleNodeAttributes(this, in, options);
}

#pragma once
// The program's mesh node ("kmsh"): shows a static mesh with its own copies
// of the buffer materials or, with read-only materials or a mesh of its own,
// the buffers' materials. It can own the mesh it shows (read from its block,
// or an empty one that another part fills), carries metadata entries and the
// "Collision" and "OccludesLight" flags. Sky box and water nodes derive from
// it. Main thread only.

#include "foundation/core/ulxArray.h"
#include "foundation/core/ulxString.h"
#include "player/IKestoSerializationSupport.h"
#include "player/nodes/CKestoMetaDataContainer.h"
#include "scene/IMeshSceneNode.h"
#include "video/SMaterial.h"

namespace ulx::scene {
class IMesh;
class SMesh;
} // namespace ulx::scene

class IKestoMetaDataContainer;

class CKestoMeshSceneNode : public ulx::scene::IMeshSceneNode, public IKestoSerializationSupport
{
public:
    // Joins the parent (telling the notifier, which may be null); with a
    // mesh it does what setMesh does.
    CKestoMeshSceneNode(ulx::scene::ISceneNodeChangeNotifier* notifier, ulx::scene::IMesh* mesh,
                        ulx::scene::ISceneNode* parent, ulx::scene::ISceneManager* sceneManager, ulx::s32 id,
                        const ulx::core::vector3df& position = ulx::core::vector3df(0, 0, 0),
                        const ulx::core::vector3df& rotation = ulx::core::vector3df(0, 0, 0),
                        const ulx::core::vector3df& scale = ulx::core::vector3df(1, 1, 1));
    ~CKestoMeshSceneNode() override;

    // The solid and/or the transparent pass, by the materials it draws with.
    void registerForDrawing() override;
    // In each pass the buffers whose transparency matches it.
    void draw() override;
    const ulx::core::aabbox3df& localBoundingBox() const override;
    ulx::video::SMaterial* material(ulx::u32 i) override;
    ulx::u32 materialCount() const override;
    ulx::u32 typeId() const override;
    // An own mesh is copied deeply, metadata entries are shared. Made
    // without any parent, the clone carries one reference for the caller.
    ulx::scene::ISceneNode* clone(ulx::scene::ISceneNode* newParent, ulx::scene::ISceneManager* newSceneManager,
                                  void* changeNotifier) override;

    // Null is ignored; the materials are copied from the new mesh. The own
    // mesh is left as it is.
    void setMesh(ulx::scene::IMesh* mesh) override;
    ulx::scene::IMesh* getMesh() override { return Mesh; }
    void setReadOnlyMaterials(bool readOnly) override { ReadOnlyMaterials = readOnly; }
    bool isReadOnlyMaterials() const override { return ReadOnlyMaterials; }

    // The mesh becomes both the own mesh and the mesh shown (null clears
    // both); the material copies go.
    virtual void setOwnMesh(ulx::scene::SMesh* mesh);
    // No reference for the caller.
    ulx::scene::SMesh* getOwnMesh() const { return OwnMesh; }

    // "Collision": the scene's world selector takes the mesh's triangles.
    virtual bool isCollisionEnabled() const { return Collision; }
    // The node's metadata entries; never null.
    virtual IKestoMetaDataContainer* metaDataContainer() { return &MetaData; }
    // True when the node's own material copies are stored (no own mesh, and
    // no mesh or read-only materials).
    virtual bool shouldWriteMaterials() const;
    // On: an empty own mesh, also the mesh shown, unless one exists. Off:
    // no own mesh and no mesh, when it had an own mesh.
    virtual void setUseOwnMesh(bool on);

    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    void writeAttributes(ulx::io::IAttributes* out, ulx::io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(ulx::io::IAttributes* in, ulx::io::SAttributeReadWriteOptions* options = nullptr) override;

protected:
    // For kinds built on this one, in the node base's argument order.
    CKestoMeshSceneNode(ulx::scene::ISceneNode* parent, ulx::scene::ISceneManager* sceneManager, ulx::s32 id,
                        const ulx::core::vector3df& position, const ulx::core::vector3df& rotation,
                        const ulx::core::vector3df& scale, ulx::scene::ISceneNodeChangeNotifier* notifier);

    void copyMaterials();
    // Buffer i draws with its own material with read-only materials or an
    // own mesh, and where the node has no copy for it (the mesh gained
    // buffers after setMesh).
    bool drawsWithBufferMaterial(ulx::u32 i) const;

    ulx::core::array<ulx::video::SMaterial> Materials;
    ulx::core::aabbox3df Box{-1, -1, -1, 1, 1, 1};
    ulx::video::SMaterial ReadOnlyMaterial;
    // One reference each; an own mesh is also the mesh, with a reference
    // for each field.
    ulx::scene::IMesh* Mesh = nullptr;
    ulx::scene::SMesh* OwnMesh = nullptr;
    // Kept from the block and written back as it is.
    ulx::core::stringc SourceText;
    bool ReadOnlyMaterials = false;
    bool OccludesLight = true;
    bool Collision = true;
    // Stored and cloned; nothing in the player reads it.
    bool FourthFlag = true;
    CKestoMetaDataContainer MetaData;
};

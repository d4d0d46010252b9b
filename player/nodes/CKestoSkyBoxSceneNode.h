#pragma once
// The program's sky box ("ksky"): six textured faces of a cube drawn around
// the active camera in the sky box pass, so they seem infinitely far. With a
// perspective camera the cube is centred on the camera and scaled to the
// middle of its near and far planes; with an orthogonal camera only the face
// looked at is drawn over the whole render target. A mesh node that owns its
// cube; the face textures travel in that cube's materials. Main thread only.

#include "player/nodes/CKestoMeshSceneNode.h"

class CKestoSkyBoxSceneNode : public CKestoMeshSceneNode
{
public:
    // Joins the parent (telling the notifier, which may be null) at the
    // origin with its own default cube; automatic culling off, box all 0.
    CKestoSkyBoxSceneNode(ulx::scene::ISceneNodeChangeNotifier* notifier, ulx::scene::ISceneNode* parent,
                          ulx::scene::ISceneManager* sceneManager, ulx::s32 id);

    // The sky box pass only.
    void registerForDrawing() override;
    void draw() override;
    const ulx::core::aabbox3df& localBoundingBox() const override { return Box; }
    ulx::u32 typeId() const override;
    // A new sky box with a deep copy of the own mesh. Made without any
    // parent, the clone carries one reference for the caller.
    ulx::scene::ISceneNode* clone(ulx::scene::ISceneNode* newParent, ulx::scene::ISceneManager* newSceneManager,
                                  void* changeNotifier) override;

    // As the mesh node, then every face clamps its texture to the edge, a
    // cube read from a block as well.
    void setOwnMesh(ulx::scene::SMesh* mesh) override;

    // Exactly the five common keys, whatever the options.
    void writeAttributes(ulx::io::IAttributes* out, ulx::io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(ulx::io::IAttributes* in, ulx::io::SAttributeReadWriteOptions* options = nullptr) override;

    // The default cube: six buffers of four standard vertices, one reference
    // for the caller.
    static ulx::scene::SMesh* createCube();
};

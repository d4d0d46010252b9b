#pragma once
// The second scene kind: a scene seen from inside a cube, its panorama mesh
// node, with hotspot nodes and a panorama texture. It stores its node tree
// like a 3D scene and cannot be reloaded. Main thread only.

#include "foundation/core/ulxArray.h"
#include "player/CKestoScene.h"

namespace ulx::scene {
class ISceneNode;
}
namespace ulx::video {
class ITexture;
}

class CKestoMeshSceneNode;

class CKestoPanoramaScene : public CKestoScene
{
public:
    explicit CKestoPanoramaScene(ulx::scene::ISceneManager* sceneManager);
    ~CKestoPanoramaScene() override;

    ulx::s32 kind() const override { return KIND_PANORAMA; }
    // The scene manager's content becomes the cube: a new mesh node whose
    // own mesh holds six inward-facing squares of half size 50.
    void rebuild() override;
    void write(CKestoSerializer* writer) override;
    // The header is always read into the scene, reload or not.
    void read(CKestoDeserializer* reader, bool reload) override;

    // The first "kmsh" node after the node tree was read (or the cube's),
    // or null; the scene holds a reference.
    CKestoMeshSceneNode* panoramaMeshNode() const { return PanoramaMeshNode; }
    // Every "hspt" node of the node tree read, in tree order; the scene
    // holds a reference to each.
    const ulx::core::array<ulx::scene::ISceneNode*>& hotspots() const { return Hotspots; }
    // The scene holds a reference.
    ulx::video::ITexture* panoramaTexture() const { return PanoramaTexture; }
    void setPanoramaTexture(ulx::video::ITexture* texture);

    // Chunks 1002 and 1005, kept as read.
    struct SValues
    {
        ulx::s32 firstSize = 32;
        ulx::s32 secondSize = 32;
        ulx::s32 first = 1;
        ulx::s32 second = 100;
        bool flag = true;
    };
    const SValues& values() const { return Values; }

private:
    void setPanoramaMeshNode(CKestoMeshSceneNode* node);
    void collectNodes();

    SValues Values;
    CKestoMeshSceneNode* PanoramaMeshNode = nullptr;
    ulx::core::array<ulx::scene::ISceneNode*> Hotspots;
    ulx::video::ITexture* PanoramaTexture = nullptr;
};

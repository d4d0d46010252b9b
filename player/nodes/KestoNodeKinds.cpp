#include "player/nodes/KestoNodeKinds.h"

#include "player/KestoCreatorHooks.h"
#include "player/PlayerCreatorHooks.h"
#include "player/nodes/CKestoCameraSceneNode.h"
#include "player/nodes/CKestoMeshSceneNode.h"
#include "player/nodes/KestoNodeTypes.h"
#include "scene/ISceneManager.h"

#include <new>

using namespace ulx;

namespace {

scene::ISceneNode* createCamera(const SKestoNodeArguments& a)
{
    return new (std::nothrow)
        CKestoCameraSceneNode(a.notifier, a.parent, a.sceneManager, a.id, a.position, a.lookAt);
}

scene::ISceneNode* createMesh(const SKestoNodeArguments& a)
{
    return new (std::nothrow)
        CKestoMeshSceneNode(a.notifier, nullptr, a.parent, a.sceneManager, a.id, a.position, a.rotation, a.scale);
}

// The id alone does not prove the class: another kind may sit in the row.
IKestoSerializationSupport* cameraBlock(scene::ISceneNode* node)
{
    return dynamic_cast<CKestoCameraSceneNode*>(node);
}

IKestoSerializationSupport* meshBlock(scene::ISceneNode* node)
{
    return dynamic_cast<CKestoMeshSceneNode*>(node);
}

void installKind(u32 typeId, SKestoNodeKind::Creator create, SKestoNodeKind::SerializationOf serialization)
{
    if (!kestoNodeKind(typeId))
        registerKestoNodeKind(typeId, SKestoNodeKind{create, serialization});
}

} // namespace

void installKestoNodeKinds()
{
    installKind(scene::EKNT_CAMERA, &createCamera, &cameraBlock);
    installKind(scene::EKNT_MESH, &createMesh, &meshBlock);
    if (!defaultCameraCreator())
        setDefaultCameraCreator(&createKestoDefaultCamera);
}

scene::ICameraSceneNode* createKestoDefaultCamera(scene::ISceneManager* sceneManager, gui::ICursorControl*)
{
    if (!sceneManager)
        return nullptr;
    return new CKestoCameraSceneNode(nullptr, sceneManager->rootNode(), sceneManager, -1, core::vector3df(0, 0, 0),
                                     core::vector3df(0, 0, 100));
}

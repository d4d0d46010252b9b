#include "player/nodes/KestoNodeKinds.h"

#include "player/KestoCreatorHooks.h"
#include "player/PlayerCreatorHooks.h"
#include "player/nodes/CKestoCameraSceneNode.h"
#include "player/nodes/CKestoDummyTransformationSceneNode.h"
#include "player/nodes/CKestoMeshSceneNode.h"
#include "player/nodes/CKestoPathSceneNode.h"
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

scene::ISceneNode* createPath(const SKestoNodeArguments& a)
{
    return new (std::nothrow) CKestoPathSceneNode(a.notifier, a.parent, a.sceneManager, a.id, a.position);
}

// The record's position is not applied: the matrix of the block places it.
scene::ISceneNode* createDummyTransformation(const SKestoNodeArguments& a)
{
    return new (std::nothrow) CKestoDummyTransformationSceneNode(a.notifier, a.parent, a.sceneManager, a.id);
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

IKestoSerializationSupport* pathBlock(scene::ISceneNode* node)
{
    return dynamic_cast<CKestoPathSceneNode*>(node);
}

IKestoSerializationSupport* dummyTransformationBlock(scene::ISceneNode* node)
{
    return dynamic_cast<CKestoDummyTransformationSceneNode*>(node);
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
    installKind(scene::EKNT_PATH, &createPath, &pathBlock);
    installKind(scene::EKNT_DUMMY_TRANSFORMATION, &createDummyTransformation, &dummyTransformationBlock);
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

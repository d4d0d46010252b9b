/*
 * Connects node type ids to the code that builds and serializes each kind. installKestoNodeKinds
 * enters a pair of functions per id into the registry: a creator that makes an empty node from
 * SKestoNodeArguments, and a cast that finds the node's serialization interface. A caller looks up
 * the id, creates the node and lets its block fill in the rest, so a creator passes on only what
 * its constructor takes. Installing must come before the first lookup of these ids. The default
 * camera creator is a separate hook, set at the same time.
 */
#include "player/nodes/KestoNodeKinds.h"

#include "player/KestoCreatorHooks.h"
#include "player/PlayerCreatorHooks.h"
#include "player/behaviours/CKestoAnimatorCameraFPS.h"
#include "player/nodes/CKesto2DMobileInputNode.h"
#include "player/nodes/CKesto2DOverlayNode.h"
#include "player/nodes/CKesto3DSoundSceneNode.h"
#include "player/nodes/CKestoAnimatedMeshSceneNode.h"
#include "player/nodes/CKestoBillboardSceneNode.h"
#include "player/nodes/CKestoCameraSceneNode.h"
#include "player/nodes/CKestoDummyTransformationSceneNode.h"
#include "player/nodes/CKestoHotspotNode.h"
#include "player/nodes/CKestoMeshSceneNode.h"
#include "player/nodes/CKestoLightSceneNode.h"
#include "player/nodes/CKestoParticleSystemSceneNode.h"
#include "player/nodes/CKestoPathSceneNode.h"
#include "player/nodes/CKestoSkyBoxSceneNode.h"
#include "player/nodes/CKestoTerrainSceneNode.h"
#include "player/nodes/CKestoWaterSceneNode.h"
#include "player/nodes/KestoNodeTypes.h"
#include "scene/ISceneManager.h"

#include <new>

using namespace ulx;

namespace {

// Like the other creators here, it uses the nothrow form: when memory runs out the result is null
// instead of an exception, and the caller has to test for it.
scene::ISceneNode* createCamera(const SKestoNodeArguments& a)
{
    return new (std::nothrow)
        CKestoCameraSceneNode(a.notifier, a.parent, a.sceneManager, a.id, a.position, a.lookAt);
}

// The only creator that passes on the record's rotation and scale; for the other kinds these two
// arguments have no effect here.
scene::ISceneNode* createMesh(const SKestoNodeArguments& a)
{
    return new (std::nothrow)
        CKestoMeshSceneNode(a.notifier, nullptr, a.parent, a.sceneManager, a.id, a.position, a.rotation, a.scale);
}

// Takes only the position from the record's placement.
scene::ISceneNode* createPath(const SKestoNodeArguments& a)
{
    return new (std::nothrow) CKestoPathSceneNode(a.notifier, a.parent, a.sceneManager, a.id, a.position);
}

// The record's position is not applied: the matrix of the block places it.
scene::ISceneNode* createDummyTransformation(const SKestoNodeArguments& a)
{
    return new (std::nothrow) CKestoDummyTransformationSceneNode(a.notifier, a.parent, a.sceneManager, a.id);
}

// The reader sets the record's position afterwards.
scene::ISceneNode* createAnimatedMesh(const SKestoNodeArguments& a)
{
    return new (std::nothrow)
        scene::CKestoAnimatedMeshSceneNode(a.notifier, nullptr, a.parent, a.sceneManager, a.id);
}

// The record's position is not passed on here.
scene::ISceneNode* createSkyBox(const SKestoNodeArguments& a)
{
    return new (std::nothrow) CKestoSkyBoxSceneNode(a.notifier, a.parent, a.sceneManager, a.id);
}

// Size and both edge colours are needed at construction, so they must be set in the arguments
// before the call.
scene::ISceneNode* createBillboard(const SKestoNodeArguments& a)
{
    return new (std::nothrow) CKestoBillboardSceneNode(a.notifier, a.parent, a.sceneManager, a.id, a.position,
                                                       a.billboardSize, a.topColour, a.bottomColour);
}

// Colour and radius go in with the position, so the arguments must hold them before the call.
scene::ISceneNode* createLight(const SKestoNodeArguments& a)
{
    return new (std::nothrow)
        CKestoLightSceneNode(a.notifier, a.parent, a.sceneManager, a.id, a.position, a.lightColour, a.lightRadius);
}

// The reader sets the record's position afterwards.
scene::ISceneNode* createSound(const SKestoNodeArguments& a)
{
    return new (std::nothrow) CKesto3DSoundSceneNode(a.notifier, a.soundEngine, a.parent, a.sceneManager, a.id);
}

// No position: the terrain stays at the identity.
scene::ISceneNode* createTerrain(const SKestoNodeArguments& a)
{
    return new (std::nothrow) CKestoTerrainSceneNode(a.notifier, a.parent, a.sceneManager, a.videoDriver, a.id);
}

// No mesh: the block brings it.
scene::ISceneNode* createWater(const SKestoNodeArguments& a)
{
    return new (std::nothrow) CKestoWaterSceneNode(a.notifier, nullptr, a.parent, a.sceneManager, a.position, a.id);
}

// The GUI environment and cursor control are passed on unchecked, exactly as the arguments hold
// them.
scene::ISceneNode* createOverlay(const SKestoNodeArguments& a)
{
    return new (std::nothrow) CKesto2DOverlayNode(a.notifier, a.parent, a.sceneManager, a.id, a.guiEnvironment,
                                                  a.cursorControl, a.position);
}

// Takes what the overlay takes and the device as well.
scene::ISceneNode* createMobileInput(const SKestoNodeArguments& a)
{
    return new (std::nothrow) CKesto2DMobileInputNode(a.notifier, a.parent, a.sceneManager, a.id, a.guiEnvironment,
                                                      a.cursorControl, a.device, a.position);
}

// The collision manager comes from the arguments, so the caller must have filled it in for this
// kind.
scene::ISceneNode* createHotspot(const SKestoNodeArguments& a)
{
    return new (std::nothrow)
        CKestoHotspotNode(a.notifier, a.parent, a.sceneManager, a.id, a.collisionManager, a.position);
}

scene::ISceneNode* createParticleSystem(const SKestoNodeArguments& a)
{
    return new (std::nothrow) CKestoParticleSystemSceneNode(a.notifier, a.parent, a.sceneManager, a.id, a.position);
}

// The id alone does not prove the class: another kind may sit in the row.
IKestoSerializationSupport* cameraBlock(scene::ISceneNode* node)
{
    return dynamic_cast<CKestoCameraSceneNode*>(node);
}

// The cast goes by the object's real class and then converts to the serialization base, which may
// lie at another address inside the object. A static cast would return a wrong pointer for a
// foreign node; this returns null, as it does for a null node. The functions below follow the same
// rule.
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

// This class lives in the scene namespace, unlike the other node classes cast to here.
IKestoSerializationSupport* animatedMeshBlock(scene::ISceneNode* node)
{
    return dynamic_cast<scene::CKestoAnimatedMeshSceneNode*>(node);
}

IKestoSerializationSupport* skyBoxBlock(scene::ISceneNode* node)
{
    return dynamic_cast<CKestoSkyBoxSceneNode*>(node);
}

IKestoSerializationSupport* billboardBlock(scene::ISceneNode* node)
{
    return dynamic_cast<CKestoBillboardSceneNode*>(node);
}

IKestoSerializationSupport* lightBlock(scene::ISceneNode* node)
{
    return dynamic_cast<CKestoLightSceneNode*>(node);
}

IKestoSerializationSupport* soundBlock(scene::ISceneNode* node)
{
    return dynamic_cast<CKesto3DSoundSceneNode*>(node);
}

IKestoSerializationSupport* terrainBlock(scene::ISceneNode* node)
{
    return dynamic_cast<CKestoTerrainSceneNode*>(node);
}

IKestoSerializationSupport* waterBlock(scene::ISceneNode* node)
{
    return dynamic_cast<CKestoWaterSceneNode*>(node);
}

IKestoSerializationSupport* overlayBlock(scene::ISceneNode* node)
{
    return dynamic_cast<CKesto2DOverlayNode*>(node);
}

IKestoSerializationSupport* mobileInputBlock(scene::ISceneNode* node)
{
    return dynamic_cast<CKesto2DMobileInputNode*>(node);
}

IKestoSerializationSupport* hotspotBlock(scene::ISceneNode* node)
{
    return dynamic_cast<CKestoHotspotNode*>(node);
}

IKestoSerializationSupport* particleSystemBlock(scene::ISceneNode* node)
{
    return dynamic_cast<CKestoParticleSystemSceneNode*>(node);
}

// The first registration of an id wins. A kind entered earlier by someone else is kept, and a
// repeated install changes nothing.
void installKind(u32 typeId, SKestoNodeKind::Creator create, SKestoNodeKind::SerializationOf serialization)
{
    if (!kestoNodeKind(typeId))
        registerKestoNodeKind(typeId, SKestoNodeKind{create, serialization});
}

} // namespace

// Each row must pair the creator and the cast of the same class. With a mismatched pair the node
// would still be created, but its cast could give null and its block would find no reader.
void installKestoNodeKinds()
{
    installKind(scene::EKNT_CAMERA, &createCamera, &cameraBlock);
    installKind(scene::EKNT_MESH, &createMesh, &meshBlock);
    installKind(scene::EKNT_PATH, &createPath, &pathBlock);
    installKind(scene::EKNT_DUMMY_TRANSFORMATION, &createDummyTransformation, &dummyTransformationBlock);
    installKind(scene::EKNT_ANIMATED_MESH, &createAnimatedMesh, &animatedMeshBlock);
    installKind(scene::EKNT_SKY_BOX, &createSkyBox, &skyBoxBlock);
    installKind(scene::EKNT_BILLBOARD, &createBillboard, &billboardBlock);
    installKind(scene::EKNT_LIGHT, &createLight, &lightBlock);
    installKind(scene::EKNT_3D_SOUND, &createSound, &soundBlock);
    installKind(scene::EKNT_TERRAIN, &createTerrain, &terrainBlock);
    installKind(scene::EKNT_WATER, &createWater, &waterBlock);
    installKind(scene::EKNT_PARTICLE_SYSTEM, &createParticleSystem, &particleSystemBlock);
    installKind(scene::EKNT_2D_OVERLAY, &createOverlay, &overlayBlock);
    installKind(scene::EKNT_2D_MOBILE_INPUT, &createMobileInput, &mobileInputBlock);
    installKind(scene::EKNT_HOTSPOT, &createHotspot, &hotspotBlock);
    // The same rule as for the kinds: a creator that is already set stays.
    if (!defaultCameraCreator())
        setDefaultCameraCreator(&createKestoDefaultCamera);
}

// Builds a camera below the root node that the user can steer at once. Without a scene manager
// there is no root to attach to, and the result is null.
scene::ICameraSceneNode* createKestoDefaultCamera(scene::ISceneManager* sceneManager,
                                                  gui::ICursorControl* cursorControl)
{
    if (!sceneManager)
        return nullptr;
    // There is no notifier, and the id is -1. The camera stands at the origin and looks along
    // positive z, at a point 100 units away. Plain new is used here, so a lack of memory throws,
    // unlike in the creators above.
    auto* camera = new CKestoCameraSceneNode(nullptr, sceneManager->rootNode(), sceneManager, -1,
                                             core::vector3df(0, 0, 0), core::vector3df(0, 0, 100));
    auto* look = new scene::CKestoAnimatorCameraFPS(sceneManager, cursorControl, 300.0f, 0.1f, 4.0f, nullptr, 0, false);
    camera->addAnimator(look);
    // Drops the creation reference once the camera holds its own, so the animator goes when the
    // camera lets go of it. Releasing it before addAnimator would destroy it too early.
    look->releaseReference();
    return camera;
}

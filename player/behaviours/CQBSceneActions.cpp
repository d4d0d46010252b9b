/*
 * Carries out, copies and stores actions that work on the scene and the player: running a script,
 * opening a web page, choosing an animation, switching or reloading scenes, steering cameras and
 * restarting behaviours. The execute methods here look up their target, then change it directly or
 * pass the request to the control interface, and do nothing when a lookup fails. Attributes are
 * stored by name and may depend on the chosen mode. Blocks have no names, so readBlock must mirror
 * writeBlock value for value, including an extra 0 whose place differs between actions.
 */
#include "player/behaviours/CQBSceneActions.h"

#include "foundation/io/IAttributes.h"
#include "foundation/os/ulxOs.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoDocument.h"
#include "player/CKestoScene.h"
#include "player/CKestoSerializer.h"
#include "player/CUlxEditServices.h"
#include "player/IQBControlInterface.h"
#include "player/IScriptEngine.h"
#include "player/KestoNumbers.h"
#include "player/behaviours/CKestoAnimatorFlyStraight.h"
#include "player/nodes/CKestoAnimatedMeshSceneNode.h"
#include "player/nodes/KestoNodeTypes.h"
#include "scene/ESceneNodeTypes.h"
#include "scene/IAnimatedMeshSceneNode.h"
#include "scene/ICameraSceneNode.h"
#include "scene/ISceneManager.h"
#include "scene/ISceneNode.h"
#include "scene/ISceneNodeAnimator.h"
#include "scene/ISkinnedMesh.h"

#include <algorithm>
#include <vector>

namespace ulx {

namespace {

// Null when there are no edit services, so each caller tests the result before using it.
IQBControlInterface* controlInterface()
{
    ulxedit::CUlxEditServices* services = ulxedit::getUlxEditServices();
    return services ? services->controlInterface() : nullptr;
}

// Fits only references stored as ID, then flag. CQBActionSetCameraTarget stores its Relative
// reference the other way round and reads it by hand.
void readReferenceBlock(CKestoDeserializer* reader, SQBNodeReference& reference)
{
    reference.id = reader->readInt();
    reference.currentNode = reader->readBool();
}

// A text attribute's value by its index; empty when absent.
core::stringc textByIndex(io::IAttributes* in, const char* name)
{
    return in->fetchStringAt(in->indexOf(name));
}

// An entry's index is the number kept in PositionType and written to blocks, so reordering the
// entries would change the meaning of stored actions.
const char* const positionLiterals[] = {"Set fixed 3D Position", "Move by a vector", "Set relative to a scene node",
                                        nullptr};

const char* const cameraHead[] = {"", "<select>", nullptr};

// The active-camera choice has no current-node literal.
const SQBNodeReferenceForm& cameraReferenceForm()
{
    static const SQBNodeReferenceForm form{cameraHead, -1, 0, EQBNRR_KEEP_WHEN_NAMED};
    return form;
}

// Takes null, so the result of a node lookup can be passed in directly. The type ID decides first;
// the cast then gives null if the object does not have the camera interface.
scene::ICameraSceneNode* asCamera(scene::ISceneNode* node)
{
    if (!node || !isCameraNodeType(node->typeId()))
        return nullptr;
    return dynamic_cast<scene::ICameraSceneNode*>(node);
}

// The node must not be null; callers test it first. A node without a mesh, or with a mesh of
// another kind, gives null.
scene::ISkinnedMesh* skinnedMeshOf(scene::IAnimatedMeshSceneNode* node)
{
    scene::IAnimatedMesh* mesh = node->getMesh();
    if (!mesh || mesh->meshType() != scene::EAMT_SKINNED)
        return nullptr;
    return dynamic_cast<scene::ISkinnedMesh*>(mesh);
}

// Two type IDs stand for animated mesh nodes, and both have to be let through here for the
// animation action to reach them.
scene::IAnimatedMeshSceneNode* asAnimatedMeshNode(scene::ISceneNode* node)
{
    if (!node)
        return nullptr;
    const u32 type = node->typeId();
    if (type != scene::ESNT_ANIMATED_MESH && type != scene::EKNT_ANIMATED_MESH)
        return nullptr;
    return dynamic_cast<scene::IAnimatedMeshSceneNode*>(node);
}

} // namespace

bool isCameraNodeType(u32 typeId)
{
    return typeId == scene::ESNT_CAMERA || typeId == scene::EKNT_CAMERA;
}

// ---- 7: execute JavaScript -------------------------------------------------

IQBAction* CQBActionExecuteJavaScript::clone() const
{
    auto* copy = new CQBActionExecuteJavaScript();
    copy->Script = Script;
    return copy;
}

void CQBActionExecuteJavaScript::execute(scene::ISceneNode*, scene::ISceneManager*)
{
    if (Script.empty())
        return;
    // Without services, a control interface or a script engine the script is skipped without a
    // message.
    IQBControlInterface* control = controlInterface();
    IScriptEngine* engine = control ? control->getScriptEngine() : nullptr;
    if (engine)
        engine->executeScript(Script.c_str());
}

void CQBActionExecuteJavaScript::writeAttributes(io::IAttributes* out, scene::ISceneManager*,
                                                 io::SAttributeReadWriteOptions*) const
{
    if (out)
        out->appendString("JavaScript", Script.c_str());
}

void CQBActionExecuteJavaScript::readAttributes(io::IAttributes* in, scene::ISceneManager*,
                                                io::SAttributeReadWriteOptions*)
{
    if (in)
        Script = in->fetchString("JavaScript");
}

void CQBActionExecuteJavaScript::writeBlock(CKestoSerializer* writer)
{
    writer->writeInt(0);
    writer->writeString(Script);
}

void CQBActionExecuteJavaScript::readBlock(CKestoDeserializer* reader)
{
    reader->readInt();
    reader->readString(Script);
}

// ---- 8: open web page --------------------------------------------------------

IQBAction* CQBActionOpenWebpage::clone() const
{
    auto* copy = new CQBActionOpenWebpage();
    copy->Url = Url;
    copy->Target = Target;
    return copy;
}

void CQBActionOpenWebpage::writeAttributes(io::IAttributes* out, scene::ISceneManager*,
                                           io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    out->appendString("URL", Url.c_str());
    out->appendString("Target", Target.c_str());
}

void CQBActionOpenWebpage::readAttributes(io::IAttributes* in, scene::ISceneManager*,
                                          io::SAttributeReadWriteOptions*)
{
    if (!in)
        return;
    Url = in->fetchString("URL");
    Target = in->fetchString("Target");
}

void CQBActionOpenWebpage::writeBlock(CKestoSerializer* writer)
{
    writer->writeInt(0);
    writer->writeString(Url);
    writer->writeString(Target);
}

void CQBActionOpenWebpage::readBlock(CKestoDeserializer* reader)
{
    // Skips the number writeBlock puts in front. Without this read, the URL would be read from the
    // wrong place.
    reader->readInt();
    reader->readString(Url);
    reader->readString(Target);
}

// ---- 9: set animation -----------------------------------------------------------

IQBAction* CQBActionSetSceneNodeAnimation::clone() const
{
    auto* copy = new CQBActionSetSceneNodeAnimation();
    copy->Node = Node;
    copy->AnimationName = AnimationName;
    copy->Loop = Loop;
    return copy;
}

void CQBActionSetSceneNodeAnimation::execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager)
{
    if (!node || !sceneManager)
        return;
    scene::IAnimatedMeshSceneNode* target = asAnimatedMeshNode(Node.resolve(node, sceneManager));
    scene::ISkinnedMesh* mesh = target ? skinnedMeshOf(target) : nullptr;
    if (!mesh)
        return;
    // Named ranges of the mesh come first, so a range called "All" or "None" wins over the
    // built-in words below. A name that matches nothing leaves the node's animation as it was.
    if (scene::ISkinnedMesh::SNamedAnimationRange* range = mesh->findAnimationRange(AnimationName.c_str(), true)) {
        target->setFrameLoop(truncateToIntSaturated(range->StartFrame), truncateToIntSaturated(range->EndFrame));
        // A speed of 0 counts as not set and leaves the node at its present speed.
        if (range->Speed != 0)
            target->setAnimationSpeed(range->Speed);
        target->setLoopMode(Loop);
    } else if (AnimationName.equalsIgnoringAsciiCase(core::stringc("All"))) {
        const u32 frames = mesh->frameCount();
        // The count is unsigned and is capped so that the cast cannot turn negative: 0x80000000
        // frames become 0x7fffffff.
        target->setFrameLoop(0, static_cast<s32>(std::min<u32>(frames, 0x7fffffff)));
        if (mesh->animationSpeed() != 0)
            target->setAnimationSpeed(mesh->animationSpeed());
        target->setLoopMode(Loop);
    } else if (AnimationName.equalsIgnoringAsciiCase(core::stringc("None"))) {
        // A loop from 0 to 0 holds the node on frame 0; its speed is not touched.
        target->setFrameLoop(0, 0);
        target->setLoopMode(Loop);
    }
}

void CQBActionSetSceneNodeAnimation::writeAttributes(io::IAttributes* out, scene::ISceneManager* sceneManager,
                                                     io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    writeNodeReferenceAttribute(out, "Change which SceneNode", Node, sceneManager, actionNodeReferenceForm());
    // No running node is passed in here, so the target is looked up by ID alone. If that yields a
    // skinned mesh, its animation names are offered as choices; otherwise the name is stored as
    // plain text.
    scene::IAnimatedMeshSceneNode* target = asAnimatedMeshNode(Node.nodeOfId(sceneManager));
    if (scene::ISkinnedMesh* mesh = target ? skinnedMeshOf(target) : nullptr) {
        s32 count = 0;
        // The pointer array is owned by this method and has to be freed with delete[], after
        // appendEnum has used it.
        const char** literals = scene::createAnimationNameLiterals(count, mesh, false);
        out->appendEnum("Animation Name", AnimationName.c_str(), literals);
        delete[] literals;
    } else {
        out->appendString("Animation Name", AnimationName.c_str());
    }
    out->appendBool("Loop", Loop);
}

void CQBActionSetSceneNodeAnimation::readAttributes(io::IAttributes* in, scene::ISceneManager* sceneManager,
                                                    io::SAttributeReadWriteOptions*)
{
    if (!in)
        return;
    readNodeReferenceAttribute(in, "Change which SceneNode", Node, sceneManager, actionNodeReferenceForm());
    Loop = in->fetchBool("Loop");
    // The name may have been written as an enum or as a string, depending on the mesh found at
    // that time, so it is fetched as text in both cases.
    AnimationName = textByIndex(in, "Animation Name");
}

void CQBActionSetSceneNodeAnimation::writeBlock(CKestoSerializer* writer)
{
    writer->writeInt(Node.id);
    writer->writeBool(Node.currentNode);
    writer->writeBool(Loop);
    writer->writeString(AnimationName);
    writer->writeInt(0);
}

void CQBActionSetSceneNodeAnimation::readBlock(CKestoDeserializer* reader)
{
    readReferenceBlock(reader, Node);
    Loop = reader->readBool();
    reader->readString(AnimationName);
    reader->readInt();
}

// ---- 10 and 20: switch to and reload a scene ----------------------------------------

void CQBActionSceneByName::writeAttributes(io::IAttributes* out, scene::ISceneManager*,
                                           io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    ulxedit::CUlxEditServices* services = ulxedit::getUlxEditServices();
    CKestoDocument* document = services ? services->document() : nullptr;
    // With no scenes to choose from, the name is written as plain text, so it is kept all the
    // same.
    if (!document || document->sceneCount() < 1) {
        out->appendString("Scene", SceneName.c_str());
        return;
    }
    // The strings live in names and literals only points into them. All names have to be in place
    // before the first pointer is taken, because a growing vector moves its strings and would
    // leave earlier pointers dangling.
    std::vector<core::stringc> names;
    for (s32 i = 0; i < document->sceneCount(); ++i) {
        CKestoScene* scene = document->getScene(i);
        // A scene that cannot be fetched still gets an entry, so the list has one per scene index.
        names.push_back(scene ? scene->getName() : core::stringc("<error>"));
    }
    std::vector<const char*> literals;
    for (const core::stringc& name : names)
        literals.push_back(name.c_str());
    literals.push_back(nullptr);
    out->appendEnum("Scene", SceneName.c_str(), literals.data());
}

void CQBActionSceneByName::readAttributes(io::IAttributes* in, scene::ISceneManager*, io::SAttributeReadWriteOptions*)
{
    if (in)
        SceneName = textByIndex(in, "Scene");
}

IQBAction* CQBActionSwitchToScene::clone() const
{
    auto* copy = new CQBActionSwitchToScene();
    copy->SceneName = SceneName;
    return copy;
}

void CQBActionSwitchToScene::execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager)
{
    if (!node || !sceneManager)
        return;
    if (IQBControlInterface* control = controlInterface())
        control->switchToScene(SceneName.c_str());
}

void CQBActionSwitchToScene::writeBlock(CKestoSerializer* writer)
{
    // The name comes before the 0 here, while CQBActionReloadScene writes the 0 first. The two
    // block layouts are therefore not interchangeable, although both actions share the same
    // attributes.
    writer->writeString(SceneName);
    writer->writeInt(0);
}

void CQBActionSwitchToScene::readBlock(CKestoDeserializer* reader)
{
    reader->readString(SceneName);
    reader->readInt();
}

IQBAction* CQBActionReloadScene::clone() const
{
    auto* copy = new CQBActionReloadScene();
    copy->SceneName = SceneName;
    return copy;
}

void CQBActionReloadScene::execute(scene::ISceneNode*, scene::ISceneManager*)
{
    // An empty name is refused here, whereas the switch action passes its name on unchecked.
    if (SceneName.empty())
        return;
    if (IQBControlInterface* control = controlInterface())
        control->reloadScene(SceneName.c_str());
}

void CQBActionReloadScene::writeBlock(CKestoSerializer* writer)
{
    writer->writeInt(0);
    writer->writeString(SceneName);
}

void CQBActionReloadScene::readBlock(CKestoDeserializer* reader)
{
    reader->readInt();
    reader->readString(SceneName);
}

// ---- 11: set active camera --------------------------------------------------------

IQBAction* CQBActionSetActiveCamera::clone() const
{
    auto* copy = new CQBActionSetActiveCamera();
    copy->CameraId = CameraId;
    return copy;
}

void CQBActionSetActiveCamera::execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager)
{
    // -1 stands for no camera chosen and ends the action before any lookup.
    if (!node || !sceneManager || CameraId == -1)
        return;
    scene::ICameraSceneNode* camera = asCamera(sceneManager->nodeById(CameraId));
    if (!camera)
        return;
    // The camera is only handed over as pending; making it the active one is left to the control
    // interface.
    if (IQBControlInterface* control = controlInterface())
        control->setPendingActiveCamera(camera);
}

void CQBActionSetActiveCamera::writeAttributes(io::IAttributes* out, scene::ISceneManager* sceneManager,
                                               io::SAttributeReadWriteOptions*) const
{
    // The ID is wrapped in a reference so that the shared attribute helper can be used. Only the
    // ID is filled in, as this action keeps no current-node flag.
    SQBNodeReference reference;
    reference.id = CameraId;
    writeNodeReferenceAttribute(out, "New active Camera", reference, sceneManager, cameraReferenceForm());
}

void CQBActionSetActiveCamera::readAttributes(io::IAttributes* in, scene::ISceneManager* sceneManager,
                                              io::SAttributeReadWriteOptions*)
{
    SQBNodeReference reference;
    // Starts from the present ID, so the camera is kept if the helper leaves the reference
    // unchanged.
    reference.id = CameraId;
    readNodeReferenceAttribute(in, "New active Camera", reference, sceneManager, cameraReferenceForm());
    CameraId = reference.id;
}

void CQBActionSetActiveCamera::writeBlock(CKestoSerializer* writer)
{
    writer->writeInt(CameraId);
    writer->writeInt(0);
}

void CQBActionSetActiveCamera::readBlock(CKestoDeserializer* reader)
{
    CameraId = reader->readInt();
    reader->readInt();
}

// ---- 12: set camera target ----------------------------------------------------------

IQBAction* CQBActionSetCameraTarget::clone() const
{
    auto* copy = new CQBActionSetCameraTarget();
    copy->PositionType = PositionType;
    copy->Camera = Camera;
    copy->Relative = Relative;
    copy->Vector = Vector;
    copy->MoveAnimated = MoveAnimated;
    copy->TimeToMoveMs = TimeToMoveMs;
    return copy;
}

void CQBActionSetCameraTarget::execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager)
{
    if (!node || !sceneManager)
        return;
    scene::ICameraSceneNode* camera = asCamera(Camera.resolve(node, sceneManager));
    if (!camera)
        return;
    // The old target is the start of an animated move. It is also the result for an unknown
    // PositionType or a relative node that is not found.
    const core::vector3df current = camera->target();
    core::vector3df t = current;
    switch (PositionType) {
    case SET_FIXED:
        t = Vector;
        break;
    // The vector counts from the camera's position, not from its old target: a camera at (0, 10,
    // 0) with the vector (0, 0, 5) looks at (0, 10, 5), whatever it looked at before.
    case MOVE_BY_VECTOR:
        t = camera->position() + Vector;
        break;
    case RELATIVE_TO_NODE:
        if (scene::ISceneNode* relative = Relative.resolve(node, sceneManager))
            t = relative->position() + Vector;
        break;
    default:
        break;
    }
    // A time of 0 or less sets the target at once. The test also protects the cast, as readBlock
    // accepts negative times and -1 would become 4294967295 ms.
    if (MoveAnimated && TimeToMoveMs > 0) {
        // No scene manager: the flight's delete-at-end has nothing to delete.
        auto* flight = new scene::CKestoAnimatorFlyStraight(current, t, static_cast<u32>(TimeToMoveMs), false,
                                                            os::virtualTimeMs(), true, true, true, nullptr);
        // The camera holds the animator from here on, so the reference from new is given back. The
        // return then keeps the target from jumping to its end before the flight starts.
        camera->addAnimator(flight);
        flight->releaseReference();
        return;
    }
    camera->setTarget(t);
}

void CQBActionSetCameraTarget::writeAttributes(io::IAttributes* out, scene::ISceneManager* sceneManager,
                                               io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    writeNodeReferenceAttribute(out, "Change which Camera", Camera, sceneManager, actionNodeReferenceForm());
    const s32 shown = PositionType >= 0 && PositionType < 3 ? PositionType : 0;
    out->appendEnum("Set position type", positionLiterals[shown], positionLiterals);
    // The same member is stored under a name that depends on the mode. readAttributes therefore
    // tries both names.
    out->appendVector3d(PositionType == MOVE_BY_VECTOR ? "Vector" : "Position", Vector);
    if (PositionType == RELATIVE_TO_NODE)
        writeNodeReferenceAttribute(out, "Relative to which SceneNode", Relative, sceneManager,
                                    actionNodeReferenceForm());
    out->appendBool("Move Animated", MoveAnimated);
    if (MoveAnimated)
        out->appendInt("Time to move (ms)", TimeToMoveMs);
}

void CQBActionSetCameraTarget::readAttributes(io::IAttributes* in, scene::ISceneManager* sceneManager,
                                              io::SAttributeReadWriteOptions*)
{
    if (!in)
        return;
    PositionType = in->fetchEnumIndex("Set position type", positionLiterals);
    readNodeReferenceAttribute(in, "Change which Camera", Camera, sceneManager, actionNodeReferenceForm());
    // The attribute that is present decides, not PositionType. "Vector" wins if both exist, and
    // with neither the old value is replaced by zero.
    if (in->contains("Vector"))
        Vector = in->fetchVector3d("Vector");
    else if (in->contains("Position"))
        Vector = in->fetchVector3d("Position");
    else
        Vector = core::vector3df(0, 0, 0);
    // Written only for the relative mode, so for the other modes the reference in memory stays as
    // it was.
    if (in->contains("Relative to which SceneNode"))
        readNodeReferenceAttribute(in, "Relative to which SceneNode", Relative, sceneManager,
                                   actionNodeReferenceForm());
    MoveAnimated = in->fetchBool("Move Animated");
    // A negative time becomes 0, so -200 makes execute set the target at once. If the attribute is
    // missing, the present time is kept.
    if (MoveAnimated && in->contains("Time to move (ms)"))
        TimeToMoveMs = std::max(0, in->fetchInt("Time to move (ms)"));
}

void CQBActionSetCameraTarget::writeBlock(CKestoSerializer* writer)
{
    writer->writeInt(PositionType);
    writer->writeInt(Camera.id);
    writer->writeBool(Camera.currentNode);
    writer->writeVector3(Vector);
    // The flag goes before the ID here, the reverse of Camera above. readBlock depends on this
    // order.
    writer->writeBool(Relative.currentNode);
    writer->writeInt(Relative.id);
    writer->writeInt(MoveAnimated ? 1 : 0);
    // The time is in the block only when the flag is 1. readBlock has to make the same test, or it
    // would take the time from whatever follows this action.
    if (MoveAnimated)
        writer->writeInt(TimeToMoveMs);
}

void CQBActionSetCameraTarget::readBlock(CKestoDeserializer* reader)
{
    PositionType = reader->readInt();
    readReferenceBlock(reader, Camera);
    Vector = reader->readVector3();
    Relative.currentNode = reader->readBool();
    Relative.id = reader->readInt();
    // Only the lowest bit counts: 1 and 3 mean animated, 0 and 2 do not.
    MoveAnimated = (reader->readInt() & 1) != 0;
    if (MoveAnimated)
        TimeToMoveMs = reader->readInt();
}

// ---- 18: restart behaviours -------------------------------------------------------------

IQBAction* CQBActionRestartBehaviors::clone() const
{
    auto* copy = new CQBActionRestartBehaviors();
    copy->Node = Node;
    return copy;
}

void CQBActionRestartBehaviors::execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager)
{
    if (!node || !sceneManager)
        return;
    scene::ISceneNode* target = Node.resolve(node, sceneManager);
    if (!target)
        return;
    // A restart may change the node's list, so the walk holds its own.
    std::vector<scene::ISceneNodeAnimator*> behaviours;
    for (scene::ISceneNodeAnimator* behaviour : target->animators()) {
        // The extra reference keeps a behaviour alive if an earlier restart takes it off the node.
        // All references are taken before the first restart runs.
        behaviour->addReference();
        behaviours.push_back(behaviour);
    }
    // Works on the list as it was before the first restart: behaviours added meanwhile are not
    // restarted, and removed ones still are. Each reference is given back right after its own
    // restart.
    for (scene::ISceneNodeAnimator* behaviour : behaviours) {
        behaviour->restart();
        behaviour->releaseReference();
    }
}

void CQBActionRestartBehaviors::writeAttributes(io::IAttributes* out, scene::ISceneManager* sceneManager,
                                                io::SAttributeReadWriteOptions*) const
{
    writeNodeReferenceAttribute(out, "Change which SceneNode", Node, sceneManager, actionNodeReferenceForm());
}

void CQBActionRestartBehaviors::readAttributes(io::IAttributes* in, scene::ISceneManager* sceneManager,
                                               io::SAttributeReadWriteOptions*)
{
    readNodeReferenceAttribute(in, "Change which SceneNode", Node, sceneManager, actionNodeReferenceForm());
}

void CQBActionRestartBehaviors::writeBlock(CKestoSerializer* writer)
{
    writer->writeInt(Node.id);
    writer->writeBool(Node.currentNode);
    // Here the extra 0 closes the block, and readBlock takes it out last.
    writer->writeInt(0);
}

void CQBActionRestartBehaviors::readBlock(CKestoDeserializer* reader)
{
    readReferenceBlock(reader, Node);
    reader->readInt();
}

} // namespace ulx

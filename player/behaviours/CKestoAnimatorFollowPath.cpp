/*
 * Maps the time since the start of a pass to a fraction t of the path, where 1 is the end, and
 * places the node at that fraction. The path is found by name during the steps, so it may be
 * created after this behaviour is read. StartMs holds 0 until a pass begins, and setPathNode puts
 * it back to 0. What happens past the end of an open path depends on WhenEndReached, with flags
 * that keep a camera switch or a list from repeating on every step. The attribute and block forms
 * store the settings, not the progress.
 */
#include "player/behaviours/CKestoAnimatorFollowPath.h"

#include "foundation/core/CMatrix4.h"
#include "foundation/io/IAttributes.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/IQBActionHandler.h"
#include "player/behaviours/CQBActionHandler.h"
#include "player/behaviours/KestoAnimatorTypes.h"
#include "player/nodes/CKestoPathSceneNode.h"
#include "player/nodes/KestoNodeTypes.h"
#include "scene/ICameraSceneNode.h"
#include "scene/ISceneManager.h"
#include "scene/ISceneNode.h"

#include <cmath>
#include <vector>

namespace ulx::scene {

namespace {

// The position of each text is its EWhenEndReached value: writeAttributes indexes with the mode
// and readAttributes stores the index found. The null ends the list.
const char* const endLiterals[] = {"Start Again", "Stop", "Switch To Camera", "Start Again and do Action",
                                   "Stop and do Action", nullptr};

// The names of the scene's nodes of that type, as enum literals; the texts
// live in `names`.
std::vector<const char*> namesOfType(ISceneManager* manager, u32 type, core::array<ISceneNode*>& nodes)
{
    // The literals are the pointers that the nodes return for their names, so they are good only
    // while those nodes live and keep their names.
    manager->nodesOfType(type, nodes, manager->rootNode());
    std::vector<const char*> literals;
    for (ISceneNode* node : nodes)
        literals.push_back(node->name());
    literals.push_back(nullptr);
    return literals;
}

} // namespace

CKestoAnimatorFollowPath::CKestoAnimatorFollowPath(ISceneManager* sceneManager)
    : CKestoAnimatorBase(sceneManager, 1)
{
}

CKestoAnimatorFollowPath::~CKestoAnimatorFollowPath()
{
    // Gives back the reference taken in setPathNode.
    if (Path)
        Path->releaseReference();
}

bool CKestoAnimatorFollowPath::isCameraNode(const ISceneNode* node) const
{
    return node && node->typeId() == EKNT_CAMERA;
}

void CKestoAnimatorFollowPath::attachNode(ISceneNode* node)
{
    // IsCamera is worked out here and nowhere else. Stepping, writing and reading attributes all
    // depend on it, so attach the node before readAttributes if OnlyMoveWhenCameraActive is to be
    // read.
    setTargetNode(node);
    IsCamera = isCameraNode(node);
}

void CKestoAnimatorFollowPath::setPathNode(CKestoPathSceneNode* path)
{
    // Setting the same path again changes nothing, not even StartMs. lookUpPath relies on this,
    // since it can find the same node on every step.
    if (path == Path)
        return;
    // The new path is referenced before the old one is let go, so the old one's release cannot
    // take the new one with it.
    if (path)
        path->addReference();
    if (Path)
        Path->releaseReference();
    Path = path;
    PathName = path ? path->name() : "";
    StartMs = 0;
}

void CKestoAnimatorFollowPath::lookUpPath()
{
    ISceneManager* manager = sceneManager();
    // Runs on each step even when a path is held, so a changed name takes effect on the next step.
    // After a failure the held path stays in use and no search is made until readAttributes clears
    // LookupFailed.
    if (LookupFailed || PathName.empty() || !manager)
        return;
    ISceneNode* found = manager->nodeByName(PathName.c_str(), manager->rootNode());
    // The type check makes the static cast below valid; a node of another type with this name
    // counts as a failed lookup.
    if (found && found->typeId() == EKNT_PATH)
        setPathNode(static_cast<CKestoPathSceneNode*>(found));
    else
        LookupFailed = true;
}

void CKestoAnimatorFollowPath::switchToCamera()
{
    ISceneManager* manager = sceneManager();
    if (!manager || CameraName.empty())
        return;
    ISceneNode* found = manager->nodeByName(CameraName.c_str(), manager->rootNode());
    if (found && found->typeId() == EKNT_CAMERA && !isEditorMode())
        if (auto* camera = dynamic_cast<ICameraSceneNode*>(found))
            manager->setActiveCamera(camera);
}

void CKestoAnimatorFollowPath::animateNode(ISceneNode* node, u32 timeMs)
{
    ISceneManager* manager = sceneManager();
    // A needed time of 0 would divide by zero below.
    if (!node || !manager || TimeNeededMs == 0)
        return;
    // The first step with a new node only attaches it; movement begins with the next one.
    if (node != targetNode()) {
        attachNode(node);
        return;
    }
    lookUpPath();
    if (!Path)
        return;
    if (IsCamera && OnlyMoveWhenCameraActive) {
        // While another camera is active, this one waits at the first point of the path and its
        // pass does not run.
        if (manager->activeCamera() != node) {
            if (Path->pointCount() > 0)
                node->setPositionRaw(Path->getPointAbsolutePosition(0));
            CameraWasInactive = true;
            return;
        }
        // The pass starts again each time the camera becomes active.
        if (StartMs == 0 || CameraWasInactive)
            StartMs = timeMs;
        CameraWasInactive = false;
    }
    // Measured from the first draw and not from this step, so behaviours that begin at different
    // moments share one time origin.
    if (StartMs == 0)
        StartMs = manager->firstDrawTime();
    const bool editor = isEditorMode();
    // With a displacement of 1000, a start at 200 and a time of 2700, elapsed is 3500; of 5000 ms
    // needed that is t = 0.7.
    const u32 elapsed = static_cast<u32>(TimeDisplacementMs) - StartMs + timeMs;
    f32 t = static_cast<f32>(elapsed) / static_cast<f32>(TimeNeededMs);

    // A closed path has no end, so its t goes on above 1 and is passed to the path as it is.
    if (t > 1.0f && !Path->isClosedCircle()) {
        switch (WhenEndReached) {
        case END_START_AGAIN:
            // Keeps the part within the pass: 2.3 becomes 0.3.
            t = std::fmod(t, 1.0f);
            break;
        case END_STOP:
            t = 1.0f;
            break;
        case END_SWITCH_TO_CAMERA:
            t = 1.0f;
            // Switches once on reaching the end. Without the flag, each later step would take the
            // view back from any camera made active since.
            if (!CameraSwitched) {
                switchToCamera();
                CameraSwitched = true;
            }
            break;
        case END_START_AGAIN_AND_DO_ACTION:
            // LastActionPass holds t before it is wrapped. If the list first runs at t = 1.02, it
            // runs again at the first step above 2.02, so once per pass and not on every step.
            if (t > LastActionPass + 1.0f && actionList(SLOT_ACTION) && !editor) {
                LastActionPass = t;
                runActionList(SLOT_ACTION, node);
            }
            t = std::fmod(t, 1.0f);
            break;
        case END_STOP_AND_DO_ACTION:
            t = 1.0f;
            if (!ActionDone && actionList(SLOT_ACTION) && !editor) {
                // Set before the list runs and not cleared afterwards, so the list runs once for
                // this object.
                ActionDone = true;
                runActionList(SLOT_ACTION, node);
            }
            break;
        default:
            break;
        }
    } else {
        // Back inside the pass, or on a closed path, the camera switch is armed again.
        CameraSwitched = false;
    }
    // A list may have taken the path away.
    if (!Path)
        return;
    const core::vector3df pos = Path->getPositionAt(t);
    node->setPositionRaw(pos);
    if (!LookIntoMovementDirection || Path->pointCount() == 0)
        return;
    // The direction comes from a second point a thousandth of the path further on. Where both
    // points fall together there is no direction, and the node keeps the rotation it had.
    const core::vector3df ahead = Path->getPositionAt(t + 0.001f);
    core::vector3df dir = ahead - pos;
    if (dir.length() <= 0.000001f)
        return;
    dir.normalize();
    // Puts a camera's target 100 units ahead, however close the two sampled points are.
    dir *= 100.0f;
    if (IsCamera) {
        if (auto* camera = dynamic_cast<ICameraSceneNode*>(node))
            camera->setTarget(pos + dir);
        return;
    }
    const f32 toRadians = static_cast<f32>(core::degreesToRadians);
    core::matrix4 turn;
    turn.setRotationRadians(dir.directionToRotationDegrees() * toRadians);
    core::matrix4 extra;
    extra.setRotationRadians(AdditionalRotation * toRadians);
    // The rotations are combined as matrices and only then turned back into degrees; adding the
    // angles axis by axis would give another orientation once several axes are involved.
    node->setRotationRaw((turn * extra).rotationDegrees());
}

ISceneNodeAnimator* CKestoAnimatorFollowPath::clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved)
{
    (void)node;
    (void)sceneManager;
    (void)reserved;
    auto* copy = new CKestoAnimatorFollowPath(this->sceneManager());
    // Takes the copy's own reference to the path. This also sets the copy's PathName, so the name
    // is assigned afterwards; a name not yet resolved would otherwise be lost.
    copy->setPathNode(Path);
    copy->PathName = PathName;
    // The copy begins its own pass, and its action and camera flags start fresh.
    copy->StartMs = 0;
    copy->TimeNeededMs = TimeNeededMs;
    copy->LookIntoMovementDirection = LookIntoMovementDirection;
    copy->OnlyMoveWhenCameraActive = OnlyMoveWhenCameraActive;
    copy->TimeDisplacementMs = TimeDisplacementMs;
    copy->AdditionalRotation = AdditionalRotation;
    copy->WhenEndReached = WhenEndReached;
    copy->CameraName = CameraName;
    cloneActionListsInto(*copy);
    return copy;
}

s32 CKestoAnimatorFollowPath::typeId() const
{
    return EKAT_FOLLOW_PATH;
}

void CKestoAnimatorFollowPath::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    (void)options;
    if (!out)
        return;
    ISceneManager* manager = sceneManager();
    if (manager) {
        core::array<ISceneNode*> paths;
        const std::vector<const char*> literals = namesOfType(manager, EKNT_PATH, paths);
        out->appendEnum("PathToFollow", PathName.c_str(), literals.data());
    } else {
        out->appendString("PathToFollow", PathName.c_str());
    }
    out->appendInt("TimeNeeded(ms)", TimeNeededMs);
    out->appendBool("LookIntoMovementDirection", LookIntoMovementDirection);
    // What is written from here on depends on the current settings, which is why readAttributes
    // asks whether most of these values are present before fetching them.
    if (LookIntoMovementDirection && !IsCamera)
        out->appendVector3d("AdditionalRotation", AdditionalRotation);
    if (IsCamera)
        out->appendBool("OnlyMoveWhenCameraActive", OnlyMoveWhenCameraActive);
    if (!(IsCamera && OnlyMoveWhenCameraActive))
        out->appendInt("TimeDisplacement", TimeDisplacementMs);
    if (Path && !Path->isClosedCircle()) {
        // readBlock accepts any byte as the mode; one outside the table is shown as the first text
        // and not used as an index.
        const s32 shown = WhenEndReached >= 0 && WhenEndReached <= END_STOP_AND_DO_ACTION ? WhenEndReached : 0;
        out->appendEnum("WhenEndReached", endLiterals[shown], endLiterals);
    }
    if (WhenEndReached == END_SWITCH_TO_CAMERA) {
        core::array<ISceneNode*> cameras;
        // Without a manager the list holds just its closing null.
        std::vector<const char*> literals{nullptr};
        if (manager)
            literals = namesOfType(manager, EKNT_CAMERA, cameras);
        out->appendEnum("Camera", CameraName.c_str(), literals.data());
    }
    if (hasActionMode())
        writeActionListAttribute(out, "Action", SLOT_ACTION);
}

void CKestoAnimatorFollowPath::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    (void)options;
    if (!in)
        return;
    PathName = in->fetchString("PathToFollow");
    TimeNeededMs = in->fetchInt("TimeNeeded(ms)");
    LookIntoMovementDirection = in->fetchBool("LookIntoMovementDirection");
    if (in->contains("AdditionalRotation"))
        AdditionalRotation = in->fetchVector3d("AdditionalRotation");
    if (IsCamera)
        OnlyMoveWhenCameraActive = in->fetchBool("OnlyMoveWhenCameraActive");
    if (in->contains("TimeDisplacement"))
        TimeDisplacementMs = in->fetchInt("TimeDisplacement");
    if (in->contains("WhenEndReached"))
        WhenEndReached = in->fetchEnumIndex("WhenEndReached", endLiterals);
    if (in->contains("Camera"))
        CameraName = in->fetchString("Camera");
    readActionListAttribute(in, "Action", SLOT_ACTION);

    // An emptied name lets the path go, which stops the movement. A name that merely changed is
    // dealt with by the lookup below.
    if (PathName.empty() && Path) {
        Path->releaseReference();
        Path = nullptr;
    }
    // New settings earn a new search, even if the last one failed.
    LookupFailed = false;
    if (!PathName.empty() && sceneManager())
        lookUpPath();
}

void CKestoAnimatorFollowPath::writeBlock(CKestoSerializer* writer)
{
    // The order is the format: readBlock reads these back by position alone.
    writer->writeInt(TimeNeededMs);
    writer->writeByte(LookIntoMovementDirection ? 1 : 0);
    writer->writeString(PathName);
    writer->writeByte(OnlyMoveWhenCameraActive ? 1 : 0);
    writer->writeVector3(AdditionalRotation);
    writer->writeByte(WhenEndReached);
    writer->writeString(CameraName);
    // A flag says whether a displacement follows: 250 is written as 1, 250 and 0 as a single 0.
    writer->writeInt(TimeDisplacementMs != 0 ? 1 : 0);
    if (TimeDisplacementMs != 0)
        writer->writeInt(TimeDisplacementMs);
    if (hasActionMode())
        writeActionListBlock(writer, SLOT_ACTION);
}

void CKestoAnimatorFollowPath::readBlock(CKestoDeserializer* reader)
{
    TimeNeededMs = reader->readInt();
    LookIntoMovementDirection = reader->readByte() != 0;
    reader->readString(PathName);
    OnlyMoveWhenCameraActive = reader->readByte() != 0;
    AdditionalRotation = reader->readVector3();
    WhenEndReached = reader->readByte();
    reader->readString(CameraName);
    // When the flag is clear, no value follows and the displacement stays as it was.
    if (reader->readInt() & 1)
        TimeDisplacementMs = reader->readInt();
    // Tests the WhenEndReached read above, as writeBlock tests its own; the list is in the block
    // for the two action modes alone. The path is not looked up here but on a later step.
    if (hasActionMode())
        readActionListBlock(reader, SLOT_ACTION);
}

} // namespace ulx::scene

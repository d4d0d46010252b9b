/*
 * Keeps a counted list of actions, runs them in order and converts them to and from nested stream
 * chunks. Reading goes from chunk to type number to factory, after which the new action reads its
 * own block. The list owns one reference per entry, taken in add() and given back in removeAt() or
 * the destructor. The free functions at the end let other objects hold such a list under the same
 * counting rule.
 */
#include "player/behaviours/CQBActionHandler.h"

#include "foundation/io/IAttributes.h"
#include "foundation/io/IReadFile.h"
#include "foundation/os/ulxOs.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/IQBAction.h"
#include "player/KestoChunks.h"
#include "player/behaviours/CQBActionExtensionScript.h"
#include "player/behaviours/CQBActionIf.h"
#include "player/behaviours/CQBActionSetOrChangeAVariable.h"
#include "player/behaviours/CQBActionShoot.h"
#include "player/behaviours/CQBActionStoreLoadVariable.h"
#include "player/behaviours/CQBNodeActions.h"
#include "player/behaviours/CQBProgramActions.h"
#include "player/behaviours/CQBSceneActions.h"
#include "player/behaviours/CQBSoundActions.h"
#include "scene/ISceneManager.h"
#include "scene/ISceneNode.h"
#include "sound/ISoundEngine.h"

namespace ulx {

namespace {

// A reader without a file gives an empty name, so the log calls get a string in either case.
const char* streamName(CKestoDeserializer* reader)
{
    return reader->file() ? reader->file()->fileName() : "";
}

} // namespace

CQBActionHandler::CQBActionHandler(sonavert::ISoundEngine* soundEngine, OstriluxDevice* device)
    : SoundEngine(soundEngine), Device(device)
{
    if (SoundEngine)
        SoundEngine->grab();
}

CQBActionHandler::~CQBActionHandler()
{
    for (IQBAction* a : Actions)
        a->releaseReference();
    if (SoundEngine)
        SoundEngine->drop();
}

IQBActionHandler* CQBActionHandler::clone() const
{
    // The copy shares the sound engine but starts without a device. The actions come from their
    // own clone(), not from the factory, and a later readBlock fills in the device.
    auto* copy = new CQBActionHandler(SoundEngine, nullptr);
    for (const IQBAction* a : Actions) {
        if (IQBAction* actionCopy = a->clone()) {
            // add() takes its own reference, so the one from clone() is given back and the copy is
            // left as sole owner. An action whose clone() returns null is left out, which makes
            // the copy shorter.
            copy->add(actionCopy);
            actionCopy->releaseReference();
        }
    }
    return copy;
}

void CQBActionHandler::runAll(scene::ISceneNode* node, scene::ISceneManager* sceneManager)
{
    // Lists can run each other without end (two characters whose hit lists
    // shoot at each other for no damage): past a depth no document needs,
    // a list is skipped rather than letting the stack run out.
    constexpr u32 nestingLimit = 256;
    // One count for all lists on the thread, so lists that run each other add up: 256 levels may
    // be active, and the 257th is skipped.
    thread_local u32 depth = 0;
    if (depth >= nestingLimit) {
        os::logMessage("Action lists run each other too deeply, a list was skipped", ELL_ERROR);
        return;
    }
    ++depth;
    // An action may reload or switch the scene, letting the scene manager
    // and its nodes go, or queue the node for deletion: the rest of the list
    // still runs on live objects.
    if (node)
        node->addReference();
    if (sceneManager)
        sceneManager->addReference();
    // The size is read anew on each round, so an action appended during the run is executed in the
    // same pass.
    for (u32 i = 0; i < Actions.size(); ++i)
        Actions[i]->execute(node, sceneManager);
    if (sceneManager)
        sceneManager->releaseReference();
    if (node)
        node->releaseReference();
    --depth;
}

IQBAction* CQBActionHandler::action(s32 index) const
{
    // The sign is tested before the cast, as -1 would become 4294967295. The returned pointer is
    // borrowed; a caller that keeps it must add a reference.
    if (index < 0 || index >= count())
        return nullptr;
    return Actions[static_cast<u32>(index)];
}

void CQBActionHandler::add(IQBAction* action)
{
    if (!action)
        return;
    action->addReference();
    Actions.append(action);
}

void CQBActionHandler::remove(IQBAction* action)
{
    for (u32 i = 0; i < Actions.size(); ++i) {
        if (Actions[i] == action) {
            // Only the first entry goes: an action added twice stays in the list once, with the
            // reference of its other entry.
            removeAt(static_cast<s32>(i));
            return;
        }
    }
}

void CQBActionHandler::removeAt(s32 index)
{
    if (index < 0 || index >= count())
        return;
    IQBAction* removed = Actions[static_cast<u32>(index)];
    // Out of the list before the release, whose destructor may look at it.
    Actions.removeAt(static_cast<u32>(index));
    removed->releaseReference();
}

IQBAction* CQBActionHandler::findByType(s32 type) const
{
    // Looks at this list's own entries only; actions in lists nested inside them are not searched.
    for (IQBAction* a : Actions)
        if (a->typeId() == type)
            return a;
    return nullptr;
}

// The caller owns the one reference of the new action and must release it after add(), which takes
// another. Null means that the type cannot be built, and readBlock relies on that to skip the
// chunk.
IQBAction* CQBActionHandler::createActionByType(s32 type)
{
    switch (type) {
    case EQBAT_MAKE_SCENE_NODE_INVISIBLE:
        return new CQBActionMakeSceneNodeInvisible();
    case EQBAT_CHANGE_SCENE_NODE_POSITION:
        return new CQBActionChangeSceneNodePosition();
    case EQBAT_CHANGE_SCENE_NODE_ROTATION:
        return new CQBActionChangeSceneNodeRotation();
    case EQBAT_CHANGE_SCENE_NODE_SCALE:
        return new CQBActionChangeSceneNodeScale();
    case EQBAT_CHANGE_SCENE_NODE_TEXTURE:
        return new CQBActionChangeSceneNodeTexture();
    case EQBAT_DO_IN_THE_FUTURE:
        return new CQBActionDoInTheFuture();
    case EQBAT_CLONE_SCENE_NODE:
        return new CQBActionCloneSceneNode();
    case EQBAT_DELETE_SCENE_NODE:
        return new CQBActionDeleteSceneNode();
    case EQBAT_SHOOT:
        return new CQBActionShoot();
    case EQBAT_SET_OR_CHANGE_A_VARIABLE:
        return new CQBActionSetOrChangeAVariable();
    case EQBAT_IF:
        return new CQBActionIf();
    case EQBAT_STORE_LOAD_VARIABLE:
        return new CQBActionStoreLoadVariable();
    case EQBAT_PLAY_SOUND:
        // The sound actions get the engine the list has at this moment, which may be null.
        // readBlock therefore takes over the reader's engine before it creates any action.
        return new CQBActionPlaySound(SoundEngine);
    case EQBAT_STOP_SOUND:
        return new CQBActionStopSound(SoundEngine);
    case EQBAT_STOP_SPECIFIC_SOUND:
        return new CQBActionStopSpecificSound(SoundEngine);
    case EQBAT_EXECUTE_JAVASCRIPT:
        return new CQBActionExecuteJavaScript();
    case EQBAT_OPEN_WEBPAGE:
        return new CQBActionOpenWebpage();
    case EQBAT_SET_SCENE_NODE_ANIMATION:
        return new CQBActionSetSceneNodeAnimation();
    case EQBAT_SWITCH_TO_SCENE:
        return new CQBActionSwitchToScene();
    case EQBAT_SET_ACTIVE_CAMERA:
        return new CQBActionSetActiveCamera();
    case EQBAT_SET_CAMERA_TARGET:
        return new CQBActionSetCameraTarget();
    case EQBAT_QUIT_APPLICATION:
        return new CQBActionQuitApplication(Device);
    case EQBAT_SET_OVERLAY_TEXT:
        return new CQBActionSetOverlayText();
    case EQBAT_RESTART_BEHAVIORS:
        return new CQBActionRestartBehaviors();
    case EQBAT_RELOAD_SCENE:
        return new CQBActionReloadScene();
    case EQBAT_EXTENSION_SCRIPT:
        return new CQBActionExtensionScript();
    case EQBAT_PLAY_MOVIE:
        return new CQBActionPlayMovie(SoundEngine);
    default:
        // The kinds not built yet, and every id outside 0 to 26.
        return nullptr;
    }
}

void CQBActionHandler::replaceNodeId(s32 oldId, s32 newId)
{
    for (IQBAction* a : Actions)
        a->replaceNodeId(oldId, newId);
}

void CQBActionHandler::writeBlock(CKestoSerializer* writer)
{
    if (!writer)
        return;
    writer->beginChunk(CHUNK_ACTION_LIST);
    for (IQBAction* a : Actions) {
        writer->beginChunk(CHUNK_ACTION);
        // The type is written here and not by the action, because the reader needs it to choose
        // the class before an action exists to read the rest.
        writer->writeInt(a->typeId());
        a->writeBlock(writer);
        writer->endChunk(CHUNK_ACTION);
    }
    writer->endChunk(CHUNK_ACTION_LIST);
}

void CQBActionHandler::readBlock(CKestoDeserializer* reader)
{
    if (!reader)
        return;
    const u16 tag = reader->readChunkHeader();
    // Kept in a variable because currentChunkEnd() follows the latest header, and the headers of
    // the actions below replace it.
    const s32 end = reader->currentChunkEnd();
    if (tag != CHUNK_ACTION_LIST) {
        os::logMessageWithHint("Scene stream action list is not a list chunk, skipped", streamName(reader),
                               ELL_WARNING);
        reader->skipTo(end);
        return;
    }
    // A list made without an engine or device, as readNestedActionList makes it, gets them here.
    // The engine is grabbed to match the drop in the destructor; one already set is kept.
    if (!SoundEngine && reader->soundEngine()) {
        SoundEngine = reader->soundEngine();
        SoundEngine->grab();
    }
    if (!Device)
        Device = reader->device();
    // Lists nest inside actions inside lists as deep as the document says.
    if (!reader->enterNesting()) {
        reader->skipTo(end);
        return;
    }
    // Read limits nest, and each is put back with the value its limitReads returned. If the list
    // ends at 500 and an action at 180, reads stop at 180 inside the action, then at 500, then at
    // the caller's limit.
    const s32 outerLimit = reader->limitReads(end);
    u16 subTag;
    while (reader->nextSubChunk(end, subTag)) {
        const s32 actionEnd = reader->currentChunkEnd();
        // A sub-chunk with another tag is passed over whole, and the actions after it are still
        // read.
        if (subTag != CHUNK_ACTION) {
            reader->skipTo(actionEnd);
            continue;
        }
        const s32 limit = reader->limitReads(actionEnd);
        const s32 type = reader->readInt();
        IQBAction* created = createActionByType(type);
        if (!created) {
            os::logMessageWithHint("Scene stream action of an unknown type, skipped", streamName(reader),
                                   ELL_WARNING);
            // The list's limit must come back on this path too, or the next action would be read
            // under the end of this one.
            reader->restoreReadLimit(limit);
            reader->skipTo(actionEnd);
            continue;
        }
        // The block ends where the action stops reading: the stream does not
        // skip to the end of its chunk.
        created->readBlock(reader);
        reader->restoreReadLimit(limit);
        // The list's reference is taken before the factory's is released; the other way round, the
        // action would be destroyed before it was stored.
        add(created);
        created->releaseReference();
    }
    reader->restoreReadLimit(outerLimit);
    // Pairs with the enterNesting() that succeeded above; the early returns come before that point
    // or after a refusal, so they do not call it.
    reader->leaveNesting();
}

// ---- lists held by behaviours and actions ----------------------------------------

void writeNestedActionList(CKestoSerializer* writer, IQBActionHandler* list)
{
    // The flag lets a missing list be told from an empty one: null writes just 0, an empty list
    // writes 1 and a list chunk without actions.
    writer->writeInt(list ? 1 : 0);
    if (list)
        list->writeBlock(writer);
}

void readNestedActionList(CKestoDeserializer* reader, IQBActionHandler*& held)
{
    // With any value but 1 only the flag is consumed, and the next read starts right after it.
    if (reader->readInt() != 1)
        return;
    auto* list = new CQBActionHandler(nullptr, nullptr);
    list->readBlock(reader);
    // The held list is replaced even if readBlock added nothing, for example after a wrong tag.
    // The new list has two references after this call, and the release below leaves the holder's.
    holdActionList(held, list);
    list->releaseReference();
}

void writeActionListAttribute(io::IAttributes* out, const char* name, IQBActionHandler* list)
{
    if (out)
        out->appendRefCountedPointer(name, list);
}

void readActionListAttribute(io::IAttributes* in, const char* name, IQBActionHandler*& held)
{
    if (!in || in->kindIdOf(name) != io::EAK_REFCOUNTED_POINTER)
        return;
    // The cast gives null for a null pointer or an object that is no action list, and
    // holdActionList then releases the held list and leaves null.
    auto* list = dynamic_cast<IQBActionHandler*>(in->fetchRefCountedPointer(name));
    holdActionList(held, list);
}

// `held` must be null or own a reference. If both are the same list with a count of 1, it goes to
// 2 and back to 1; releasing first would destroy it.
void holdActionList(IQBActionHandler*& held, IQBActionHandler* list)
{
    // The new reference first: the two may be one list.
    if (list)
        list->addReference();
    if (held)
        held->releaseReference();
    held = list;
}

IQBActionHandler* cloneActionList(const IQBActionHandler* list)
{
    // The clone's reference belongs to the caller and can go straight into an empty holder;
    // holdActionList would add a second one.
    return list ? list->clone() : nullptr;
}

} // namespace ulx

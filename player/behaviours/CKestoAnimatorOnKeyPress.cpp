/*
 * Turns key and mouse button events into runs of an action list on the target node. The frame step
 * only keeps the target up to date; handleEvent compares an event with the chosen code and
 * direction and passes a match to fire, which tests scene manager, editor mode, scene tree and
 * visibility before the list runs. Attributes store key and direction by name, blocks store the
 * raw numbers.
 */
#include "player/behaviours/CKestoAnimatorOnKeyPress.h"

#include "foundation/io/IAttributes.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/KestoKeyNames.h"
#include "player/behaviours/KestoAnimatorTypes.h"
#include "player/nodes/KestoNodeTypes.h"
#include "scene/ISceneNode.h"
#include "scene/device/SEngineEvent.h"

namespace ulx::scene {

namespace {

// Indexed by 0 for down and 1 for up, so the order must not change; the null ends the list.
const char* const keyEventLiterals[] = {"Key Pressed Down", "Key Left Up", nullptr};

constexpr s32 LEFT_MOUSE_BUTTON = 1;
constexpr s32 RIGHT_MOUSE_BUTTON = 2;

} // namespace

CKestoAnimatorOnKeyPress::CKestoAnimatorOnKeyPress(ISceneManager* sceneManager, ISceneNode* node)
    : CKestoAnimatorBase(sceneManager, 1, KESTO_INPUT_REGISTERS, node)
{
}

void CKestoAnimatorOnKeyPress::animateNode(ISceneNode* node, u32 timeMs)
{
    (void)timeMs;
    if (node != targetNode())
        setTargetNode(node);
}

ISceneNodeAnimator* CKestoAnimatorOnKeyPress::clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved)
{
    (void)reserved;
    auto* copy = new CKestoAnimatorOnKeyPress(sceneManager, node);
    copy->KeyEvent = KeyEvent;
    copy->OnlyIfCameraActive = OnlyIfCameraActive;
    copy->Key = Key;
    cloneActionListsInto(*copy);
    return copy;
}

s32 CKestoAnimatorOnKeyPress::typeId() const
{
    return EKAT_ON_KEY_PRESS;
}

bool CKestoAnimatorOnKeyPress::handleEvent(const SEngineEvent& event)
{
    if (!targetNode())
        return false;
    // With KeyEvent 0 and Key 65, a key event with code 65 fires when pressed is true, while its
    // release fails the comparison below.
    const bool onDown = KeyEvent == KEY_PRESSED_DOWN;
    if (event.kind == EEK_MOUSE) {
        const s32 kind = event.mouse.mouseKind;
        if (Key == LEFT_MOUSE_BUTTON && kind == (onDown ? EMK_LEFT_PRESSED : EMK_LEFT_RELEASED))
            fire();
        else if (Key == RIGHT_MOUSE_BUTTON && kind == (onDown ? EMK_RIGHT_PRESSED : EMK_RIGHT_RELEASED))
            fire();
    } else if (event.kind == EEK_KEY) {
        if (event.key.pressed == onDown && event.key.keyCode == Key)
            fire();
    }
    return false;
}

void CKestoAnimatorOnKeyPress::fire()
{
    // The scene manager's reference keeps this trigger after its node was
    // deleted; the link reads null then, and the tree test covers a node
    // taken out of the scene.
    if (!sceneManager() || isEditorMode())
        return;
    ISceneNode* node = targetNode();
    // The tree test comes first, so the node is only dereferenced once it has passed.
    if (!targetNodeInScene() || !node->isTrulyVisible())
        return;
    runActionList(SLOT_ACTION, node);
}

void CKestoAnimatorOnKeyPress::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    (void)options;
    if (!out)
        return;
    out->appendEnum("Key", getKeyNameFromCode(Key), kestoKeyNameLiterals());
    // Folds every value but 0 into index 1, which keeps the lookup inside the two names: a
    // KeyEvent of 7 is written as "Key Left Up".
    const s32 eventIndex = KeyEvent == KEY_PRESSED_DOWN ? 0 : 1;
    out->appendEnum("KeyEvent", keyEventLiterals[eventIndex], keyEventLiterals);
    const ISceneNode* node = targetNode();
    // Written for a camera in the scene only, so readAttributes has to check for the entry and
    // keeps the current value when it is absent.
    if (node && targetNodeInScene() && node->typeId() == EKNT_CAMERA)
        out->appendBool("OnlyIfCameraActive", OnlyIfCameraActive);
    writeActionListAttribute(out, "Action", SLOT_ACTION);
}

void CKestoAnimatorOnKeyPress::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    (void)options;
    if (!in)
        return;
    Key = getKeyCodeFromName(in->fetchEnum("Key"));
    KeyEvent = in->fetchEnumIndex("KeyEvent", keyEventLiterals);
    if (in->contains("OnlyIfCameraActive"))
        OnlyIfCameraActive = in->fetchBool("OnlyIfCameraActive");
    readActionListAttribute(in, "Action", SLOT_ACTION);
}

void CKestoAnimatorOnKeyPress::writeBlock(CKestoSerializer* writer)
{
    writer->writeInt(KeyEvent);
    writer->writeInt(Key);
    writer->writeByte(OnlyIfCameraActive ? 1 : 0);
    writer->writeInt(0);
    writeActionListBlock(writer, SLOT_ACTION);
}

void CKestoAnimatorOnKeyPress::readBlock(CKestoDeserializer* reader)
{
    KeyEvent = reader->readInt();
    Key = reader->readInt();
    OnlyIfCameraActive = reader->readByte() != 0;
    // Steps over the integer that writeBlock sets to 0 ahead of the list.
    reader->readInt();
    readActionListBlock(reader, SLOT_ACTION);
}

} // namespace ulx::scene

/*
 * Samples the cursor from the frame step, compares the pick result with the one from the previous
 * poll and runs the enter or the leave list when the two differ. A new target node resets the poll
 * time, which turns the next poll into a silent first one. The pick settings and the cursor
 * control come from the click trigger it derives from.
 */
#include "player/behaviours/CKestoAnimatorOnMouseMove.h"

#include "foundation/io/IAttributes.h"
#include "foundation/os/ulxOs.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/behaviours/KestoAnimatorTypes.h"
#include "scene/device/ICursorControl.h"

namespace ulx::scene {

CKestoAnimatorOnMouseMove::CKestoAnimatorOnMouseMove(ISceneManager* sceneManager, ISceneNode* node,
                                                     gui::ICursorControl* cursorControl)
    : CKestoAnimatorOnClick(sceneManager, 2, KESTO_INPUT_NOT_TAKEN, node, cursorControl)
{
}

void CKestoAnimatorOnMouseMove::animateNode(ISceneNode* node, u32 timeMs)
{
    (void)timeMs;
    if (node != targetNode()) {
        setTargetNode(node);
        // Makes the next poll count as the first, so that Inside, learnt on the former node,
        // cannot set off a list on the new one.
        LastPollMs = 0;
    }
    gui::ICursorControl* cursor = cursorControl();
    if (!cursor)
        return;

    const u32 now = os::realTimeMs();
    const bool firstPoll = LastPollMs == 0;
    // The unsigned difference stays right when the clock wraps: from 4294967246 to 150 is 200 ms
    // and still waits, 151 gives 201 and polls.
    if (!firstPoll && now - LastPollMs <= POLL_INTERVAL_MS)
        return;
    LastPollMs = now;
    if (isEditorMode())
        return;

    const core::position2d<s32> at = cursor->position();
    const bool over = pickTest(node, at.X, at.Y);
    if (firstPoll || over == Inside) {
        Inside = over;
        return;
    }
    // Stored before the list runs, because an action may remove the node, and nothing here touches
    // this object afterwards.
    Inside = over;
    runActionList(over ? SLOT_ENTER : SLOT_LEAVE, node);
}

ISceneNodeAnimator* CKestoAnimatorOnMouseMove::clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved)
{
    (void)reserved;
    auto* copy = new CKestoAnimatorOnMouseMove(sceneManager, node, cursorControl());
    // Poll time and Inside are not handed over, so the copy first learns where the pointer is.
    copySettingsInto(*copy);
    cloneActionListsInto(*copy);
    return copy;
}

s32 CKestoAnimatorOnMouseMove::typeId() const
{
    return EKAT_ON_MOUSE_MOVE;
}

bool CKestoAnimatorOnMouseMove::handleEvent(const SEngineEvent& event)
{
    (void)event;
    return false;
}

void CKestoAnimatorOnMouseMove::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    (void)options;
    if (!out)
        return;
    out->appendBool("BoundingBoxTestOnly", BoundingBoxOnly);
    out->appendBool("NoActionWhenOccluded", OcclusionTest);
    writeActionListAttribute(out, "ActionOnEnterMouse", SLOT_ENTER);
    writeActionListAttribute(out, "ActionOnLeaveMouse", SLOT_LEAVE);
}

void CKestoAnimatorOnMouseMove::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    (void)options;
    if (!in)
        return;
    BoundingBoxOnly = in->fetchBool("BoundingBoxTestOnly");
    OcclusionTest = in->fetchBool("NoActionWhenOccluded");
    readActionListAttribute(in, "ActionOnEnterMouse", SLOT_ENTER);
    readActionListAttribute(in, "ActionOnLeaveMouse", SLOT_LEAVE);
}

void CKestoAnimatorOnMouseMove::writeBlock(CKestoSerializer* writer)
{
    writer->writeByte(BoundingBoxOnly ? 1 : 0);
    writer->writeByte(OcclusionTest ? 1 : 0);
    writer->writeInt(0);
    // The leave list comes first in the block.
    writeActionListBlock(writer, SLOT_LEAVE);
    writeActionListBlock(writer, SLOT_ENTER);
}

void CKestoAnimatorOnMouseMove::readBlock(CKestoDeserializer* reader)
{
    BoundingBoxOnly = reader->readByte() != 0;
    OcclusionTest = reader->readByte() != 0;
    reader->readInt();
    readActionListBlock(reader, SLOT_LEAVE);
    readActionListBlock(reader, SLOT_ENTER);
}

void CKestoAnimatorOnMouseMove::setTargetNode(ISceneNode* node)
{
    // Names the base class directly, so whatever the click trigger does with a new target is
    // passed over.
    CKestoAnimatorBase::setTargetNode(node);
}

} // namespace ulx::scene

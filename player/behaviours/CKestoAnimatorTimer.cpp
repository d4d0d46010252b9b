/*
 * On each frame, compares the real-time clock with the time of the last run and starts the action
 * list in the base's slot once the interval is exceeded. Attributes, blocks and clones carry the
 * interval and the list, but not the last run time.
 */
#include "player/behaviours/CKestoAnimatorTimer.h"

#include "foundation/io/IAttributes.h"
#include "foundation/os/ulxOs.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/behaviours/KestoAnimatorTypes.h"

namespace ulx::scene {

CKestoAnimatorTimer::CKestoAnimatorTimer(ISceneManager* sceneManager)
    : CKestoAnimatorBase(sceneManager, 1), LastRunMs(os::realTimeMs())
{
}

void CKestoAnimatorTimer::animateNode(ISceneNode* node, u32 timeMs)
{
    (void)timeMs;
    // LastRunMs stands still while one of these holds, so the list may run on the first frame
    // after it ends.
    if (!sceneManager() || isEditorMode() || IntervalMs < 1 || !node)
        return;
    const u32 now = os::realTimeMs();
    // Unsigned, so a wrap of the real-time clock still measures right. Time
    // beyond the interval is not carried over.
    if (now - LastRunMs > static_cast<u32>(IntervalMs)) {
        // With an interval of 5000 and a last run at 1000, 6000 is too early and 6001 runs. The
        // time is taken before the list runs, so the actions' own duration counts towards the next
        // interval.
        LastRunMs = now;
        runActionList(SLOT_ACTION, node);
    }
}

ISceneNodeAnimator* CKestoAnimatorTimer::clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved)
{
    (void)node;
    (void)reserved;
    // The clone's interval starts at its construction.
    auto* copy = new CKestoAnimatorTimer(sceneManager);
    copy->IntervalMs = IntervalMs;
    cloneActionListsInto(*copy);
    return copy;
}

s32 CKestoAnimatorTimer::typeId() const
{
    return EKAT_TIMER;
}

void CKestoAnimatorTimer::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    (void)options;
    if (!out)
        return;
    out->appendInt("IntervalMS", IntervalMs);
    writeActionListAttribute(out, "Action", SLOT_ACTION);
}

void CKestoAnimatorTimer::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    (void)options;
    if (!in)
        return;
    IntervalMs = in->fetchInt("IntervalMS");
    readActionListAttribute(in, "Action", SLOT_ACTION);
}

void CKestoAnimatorTimer::writeBlock(CKestoSerializer* writer)
{
    writer->writeInt(IntervalMs);
    // Holds a place between interval and list; readBlock reads it and drops it, so both must keep
    // this order.
    writer->writeInt(0);
    writeActionListBlock(writer, SLOT_ACTION);
}

void CKestoAnimatorTimer::readBlock(CKestoDeserializer* reader)
{
    IntervalMs = reader->readInt();
    reader->readInt();
    readActionListBlock(reader, SLOT_ACTION);
}

} // namespace ulx::scene

/*
 * Uses up a one-shot flag on the first frame step and runs the action list within that same step,
 * unless the editor is active or the scene manager's parameters report a reload that the setting
 * does not cover. The flag is neither cloned nor saved, while the reload setting and the list
 * travel through clones, attributes and blocks. The block reader has to take its fields in exactly
 * the order the writer puts them.
 */
#include "player/behaviours/CKestoAnimatorOnFirstFrame.h"

#include "foundation/io/IAttributes.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/behaviours/KestoAnimatorTypes.h"
#include "scene/ISceneManager.h"

namespace ulx::scene {

CKestoAnimatorOnFirstFrame::CKestoAnimatorOnFirstFrame(ISceneManager* sceneManager)
    : CKestoAnimatorBase(sceneManager, 1)
{
}

void CKestoAnimatorOnFirstFrame::animateNode(ISceneNode* node, u32 timeMs)
{
    (void)timeMs;
    if (Done)
        return;
    // Set first: a first frame in the editor or after a reload uses the
    // trigger up.
    Done = true;
    // Without a scene manager neither check applies and the list runs.
    if (ISceneManager* manager = sceneManager()) {
        if (isEditorMode())
            return;
        io::IAttributes* parameters = manager->parameters();
        // A missing parameter set counts as no reload.
        if (!AlsoOnReload && parameters && parameters->fetchBool("ULX_Reloaded"))
            return;
    }
    runActionList(SLOT_ACTION, node);
}

ISceneNodeAnimator* CKestoAnimatorOnFirstFrame::clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved)
{
    (void)node;
    (void)reserved;
    auto* copy = new CKestoAnimatorOnFirstFrame(sceneManager);
    copy->AlsoOnReload = AlsoOnReload;
    cloneActionListsInto(*copy);
    return copy;
}

s32 CKestoAnimatorOnFirstFrame::typeId() const
{
    return EKAT_ON_FIRST_FRAME;
}

IQBAction* CKestoAnimatorOnFirstFrame::findActionOfType(s32 type)
{
    (void)type;
    return nullptr;
}

void CKestoAnimatorOnFirstFrame::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    (void)options;
    if (!out)
        return;
    out->appendBool("AlsoOnReload", AlsoOnReload);
    writeActionListAttribute(out, "Action", SLOT_ACTION);
}

void CKestoAnimatorOnFirstFrame::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    (void)options;
    if (!in)
        return;
    AlsoOnReload = in->fetchBool("AlsoOnReload");
    readActionListAttribute(in, "Action", SLOT_ACTION);
}

void CKestoAnimatorOnFirstFrame::writeBlock(CKestoSerializer* writer)
{
    writer->writeByte(AlsoOnReload ? 1 : 0);
    writer->writeInt(0);
    writeActionListBlock(writer, SLOT_ACTION);
}

void CKestoAnimatorOnFirstFrame::readBlock(CKestoDeserializer* reader)
{
    AlsoOnReload = reader->readByte() != 0;
    // The integer written as 0 is read and dropped, which leaves the reader at the start of the
    // action list.
    reader->readInt();
    readActionListBlock(reader, SLOT_ACTION);
}

} // namespace ulx::scene

/*
 * Keeps a transformation matrix and a box in a scene node, and copies and stores them. Both travel
 * through clone() and the binary block, whose reader takes the values in the order the writer
 * gives them. The attributes carry just the name and the visibility, so they alone do not restore
 * the node.
 */
#include "player/nodes/CKestoDummyTransformationSceneNode.h"

#include "foundation/io/IAttributes.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/nodes/KestoNodeConventions.h"
#include "player/nodes/KestoNodeTypes.h"

using namespace ulx;
using scene::ISceneManager;
using scene::ISceneNode;
using scene::ISceneNodeChangeNotifier;

namespace {

constexpr s32 boxBytes = 24;
// With the box this makes a whole block of 24 + 64 = 88 bytes.
constexpr s32 matrixBytes = 16 * 4;

} // namespace

CKestoDummyTransformationSceneNode::CKestoDummyTransformationSceneNode(ISceneNodeChangeNotifier* notifier,
                                                                       ISceneNode* parent,
                                                                       ISceneManager* sceneManager, const s32 id)
    : IDummyTransformationSceneNode(parent, sceneManager, id, notifier)
{
    setDebugName("CKestoDummyTransformationSceneNode");
    setAutomaticCulling(scene::EAC_OFF);
}

u32 CKestoDummyTransformationSceneNode::typeId() const
{
    return scene::EKNT_DUMMY_TRANSFORMATION;
}

ISceneNode* CKestoDummyTransformationSceneNode::clone(ISceneNode* newParent, ISceneManager* newSceneManager,
                                                      void* changeNotifier)
{
    if (!newParent)
        newParent = Parent;
    if (!newSceneManager)
        newSceneManager = SceneManager;
    auto* copy = new CKestoDummyTransformationSceneNode(static_cast<ISceneNodeChangeNotifier*>(changeNotifier),
                                                        newParent, newSceneManager, Id);
    copy->cloneMembers(this, newSceneManager);
    // The constructor takes neither the matrix nor the box, so both are copied here, before the
    // clone is handed over.
    copy->RelativeMatrix = RelativeMatrix;
    copy->Box = Box;
    return scene::handOverClone(copy, newParent);
}

void CKestoDummyTransformationSceneNode::writeBlock(CKestoSerializer* writer)
{
    writer->writeBox(Box);
    // The 16 elements go out in storage order, without the knownIdentity mark, so the reader has
    // to settle that mark itself.
    for (const f32 value : RelativeMatrix.M)
        writer->writeFloat(value);
}

void CKestoDummyTransformationSceneNode::readBlock(CKestoDeserializer* reader)
{
    const s32 end = reader->currentChunkEnd();
    // A cut block keeps the box when it is whole; a part of a matrix is no
    // transformation, so the matrix is read only in full.
    if (!kestoBlockHolds(reader, end, boxBytes + matrixBytes, "kdyt")) {
        // With 80 bytes left the box is read and the matrix stays as it was, although 56 bytes of
        // it are there.
        if (end - reader->position() >= boxBytes)
            Box = reader->readBox();
        return;
    }
    Box = reader->readBox();
    // Fills the elements directly, which leaves knownIdentity untouched; it has to be cleared by
    // hand afterwards.
    for (u32 i = 0; i < 16; ++i)
        RelativeMatrix.M[i] = reader->readFloat();
    // A general matrix from here on, even when the values are the identity's.
    RelativeMatrix.knownIdentity = false;
}

// The options are ignored, so the same two attributes are written whichever set is asked for.
void CKestoDummyTransformationSceneNode::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    out->appendString("Name", name());
    out->appendBool("Visible", isVisible());
}

void CKestoDummyTransformationSceneNode::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
    if (!in)
        return;
    setName(in->fetchString("Name"));
    setVisible(in->fetchBool("Visible"));
}

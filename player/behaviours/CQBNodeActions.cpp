/*
 * Carries out the player's actions on a single scene node and moves their settings between memory,
 * named attributes and the binary block. Each execute() gives up on a null node or scene manager,
 * resolves its node reference from the node the action runs on, and then changes the target,
 * queues it for deletion or clones it. The attribute methods store a choice by its literal text
 * and other settings by name. The block methods store bare values without names, so each
 * readBlock() has to take them in exactly the order in which its writeBlock() put them.
 */
#include "player/behaviours/CQBNodeActions.h"

#include "foundation/io/IAttributes.h"
#include "foundation/os/ulxOs.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/IQBActionHandler.h"
#include "player/behaviours/CKestoAnimatorFlyStraight.h"
#include "player/behaviours/CKestoAnimatorRotation.h"
#include "player/behaviours/CQBActionHandler.h"
#include "player/nodes/CKesto2DOverlayNode.h"
#include "player/nodes/KestoNodeTypes.h"
#include "scene/ICameraSceneNode.h"
#include "scene/IMetaTriangleSelector.h"
#include "scene/ISceneManager.h"
#include "scene/ISceneNode.h"
#include "scene/ITriangleSelector.h"
#include "scene/ulxSceneNodeUtils.h"
#include "video/ITexture.h"
#include "video/SMaterial.h"

#include <algorithm>

namespace ulx {

namespace {

// The index of a value inside a literal list of `count` entries, else the
// first entry: for writing stored values that lie outside the list.
const char* literalOf(const char* const* literals, s32 count, s32 value)
{
    // With a count of 3, value 2 gives the third entry, while 3 and -1 both give entry 0. The
    // count leaves out the closing null, and the list must have at least one entry.
    return literals[value >= 0 && value < count ? value : 0];
}

// Fixes the reference form for the actions here. readReference() passes the same form, and the two
// must stay alike for a written reference to be read back.
void writeReference(io::IAttributes* out, const char* name, const SQBNodeReference& reference,
                    scene::ISceneManager* sceneManager)
{
    writeNodeReferenceAttribute(out, name, reference, sceneManager, actionNodeReferenceForm());
}

void readReference(io::IAttributes* in, const char* name, SQBNodeReference& reference,
                   scene::ISceneManager* sceneManager)
{
    readNodeReferenceAttribute(in, name, reference, sceneManager, actionNodeReferenceForm());
}

// The id goes first and the current-node flag second, as readReferenceBlock() expects. The
// position action stores its second reference the other way round and therefore does not use this
// pair.
void writeReferenceBlock(CKestoSerializer* writer, const SQBNodeReference& reference)
{
    writer->writeInt(reference.id);
    writer->writeBool(reference.currentNode);
}

void readReferenceBlock(CKestoDeserializer* reader, SQBNodeReference& reference)
{
    reference.id = reader->readInt();
    reference.currentNode = reader->readBool();
}

} // namespace

// ---- 0 and 21: visibility ---------------------------------------------------------

const char* const CQBActionMakeSceneNodeInvisible::changeLiterals[] = {"Make Invisible", "Make Visible",
                                                                        "Toggle Visibility", nullptr};

// Starts from makeEmpty() instead of new, so that a type 21 action copies itself as type 21. A
// plain new here would give the copy the id of type 0 and make it follow replaced node ids.
IQBAction* CQBActionMakeSceneNodeInvisible::clone() const
{
    CQBActionMakeSceneNodeInvisible* copy = makeEmpty();
    copy->ChangeType = ChangeType;
    copy->Node = Node;
    return copy;
}

void CQBActionMakeSceneNodeInvisible::execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager)
{
    if (!node || !sceneManager)
        return;
    scene::ISceneNode* target = Node.resolve(node, sceneManager);
    if (!target)
        return;
    // The numbers are the indexes of changeLiterals, so reordering that list would change what
    // stored actions do. A number outside 0 to 2 leaves the node as it is.
    switch (ChangeType) {
    case 0:
        target->setVisible(false);
        break;
    case 1:
        target->setVisible(true);
        break;
    case 2:
        // The node's own flag, whatever its parents show.
        target->setVisible(!target->isVisible());
        break;
    default:
        break;
    }
}

void CQBActionMakeSceneNodeInvisible::writeAttributes(io::IAttributes* out, scene::ISceneManager* sceneManager,
                                                      io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    // The 3 is the number of choices before the closing null. It has to grow with the list, or an
    // added choice would be written as the first one.
    out->appendEnum("Visibility change type", literalOf(changeLiterals, 3, ChangeType), changeLiterals);
    writeReference(out, "Change which SceneNode", Node, sceneManager);
}

void CQBActionMakeSceneNodeInvisible::readAttributes(io::IAttributes* in, scene::ISceneManager* sceneManager,
                                                     io::SAttributeReadWriteOptions*)
{
    if (!in)
        return;
    ChangeType = in->fetchEnumIndex("Visibility change type", changeLiterals);
    readReference(in, "Change which SceneNode", Node, sceneManager);
}

void CQBActionMakeSceneNodeInvisible::writeBlock(CKestoSerializer* writer)
{
    writer->writeInt(ChangeType);
    writeReferenceBlock(writer, Node);
    // A closing zero ends the block. readBlock() takes it and drops it, which leaves the reader at
    // the start of whatever comes next.
    writer->writeInt(0);
}

void CQBActionMakeSceneNodeInvisible::readBlock(CKestoDeserializer* reader)
{
    ChangeType = reader->readInt();
    readReferenceBlock(reader, Node);
    reader->readInt();
}

// ---- 1: position --------------------------------------------------------------------

const char* const CQBActionChangeSceneNodePosition::positionLiterals[] = {
    "Set fixed 3D Position",   "Move by a vector", "Set relative to a scene node", "Move by vector into facing direction",
    "Set to random position in area", "Set relative to last bullet impact", nullptr};

// Copies every setting, including those the present type does not use. A new field has to be added
// here as well as to the attribute and block methods, or copies would fall back to its default.
IQBAction* CQBActionChangeSceneNodePosition::clone() const
{
    auto* copy = new CQBActionChangeSceneNodePosition();
    copy->PositionType = PositionType;
    copy->Node = Node;
    copy->Relative = Relative;
    copy->Vector = Vector;
    copy->SecondCorner = SecondCorner;
    copy->MoveAnimated = MoveAnimated;
    copy->TimeToMoveMs = TimeToMoveMs;
    return copy;
}

// Works out an end point p from the type, then either sets it at once or starts a flight towards
// it. Since p begins as the present position, a case with nothing to go by, such as a relative
// node that is not found, keeps the node where it is.
void CQBActionChangeSceneNodePosition::execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager)
{
    if (!node || !sceneManager)
        return;
    scene::ISceneNode* target = Node.resolve(node, sceneManager);
    if (!target)
        return;
    const core::vector3df current = target->position();
    core::vector3df p = current;
    switch (PositionType) {
    case SET_FIXED:
        p = Vector;
        break;
    case MOVE_BY_VECTOR:
        p = current + Vector;
        break;
    case RELATIVE_TO_NODE: {
        // The current node is the one the action runs on, which need not be the target being
        // moved. With that node at (10, 0, 0) and a Vector of (0, 5, 0), the target goes to (10,
        // 5, 0).
        scene::ISceneNode* relative = Relative.currentNode ? node : Relative.nodeOfId(sceneManager);
        if (relative)
            p = relative->position() + Vector;
        break;
    }
    case MOVE_INTO_FACING_DIRECTION: {
        // Only the length of Vector counts here, not its direction: (0, 3, 4) and (0, -3, -4) both
        // move the target 5 units forward.
        const f32 length = static_cast<f32>(Vector.length());
        // A node faces along its own X axis, which the absolute transformation turns into the
        // direction it has in the scene, with the rotations of its parents included.
        core::vector3df direction(1, 0, 0);
        target->absoluteTransformation().rotateVector(direction);
        // A camera faces its look-at point, so its direction is the line from its world position
        // to that point. That line can have any length, and without the normalize() below it would
        // stretch the distance moved.
        if (target->typeId() == scene::EKNT_CAMERA)
            if (auto* camera = dynamic_cast<scene::ICameraSceneNode*>(target))
                direction = camera->target() - camera->worldPosition();
        direction.normalize();
        p = current + direction * length;
        break;
    }
    case RANDOM_IN_AREA: {
        // The two corners may be given in any order, so they are sorted for each axis. With 10 in
        // Vector.X and -10 in SecondCorner.X, low.X is -10 and high.X is 10.
        const core::vector3df low(std::min(Vector.X, SecondCorner.X), std::min(Vector.Y, SecondCorner.Y),
                                  std::min(Vector.Z, SecondCorner.Z));
        const core::vector3df high(std::max(Vector.X, SecondCorner.X), std::max(Vector.Y, SecondCorner.Y),
                                   std::max(Vector.Z, SecondCorner.Z));
        // Each axis draws its own fraction from 0 to 0.999 in steps of a thousandth, so the low
        // side can be hit exactly and the high side only nearly. Between -10 and 10, a fraction of
        // 0.25 gives -10 + 0.25 * 20 = -5.
        const f32 rx = static_cast<f32>(os::nextRandom() % 1000) / 1000.0f;
        const f32 ry = static_cast<f32>(os::nextRandom() % 1000) / 1000.0f;
        const f32 rz = static_cast<f32>(os::nextRandom() % 1000) / 1000.0f;
        p = core::vector3df(low.X + rx * (high.X - low.X), low.Y + ry * (high.Y - low.Y),
                            low.Z + rz * (high.Z - low.Z));
        break;
    }
    case RELATIVE_TO_BULLET_IMPACT: {
        io::IAttributes* parameters = sceneManager->parameters();
        // The impact point comes from the scene manager's parameters, not from the action itself.
        // As long as none is stored there, p keeps the present position and Vector is not applied.
        if (parameters && parameters->contains("BulletPositionImpact"))
            p = parameters->fetchVector3d("BulletPositionImpact") + Vector;
        break;
    }
    default:
        break;
    }
    // A time of zero counts as not animated and takes the direct way below. The flight starts from
    // the position read before the switch and gets the current virtual time as its start.
    if (MoveAnimated && TimeToMoveMs > 0) {
        auto* flight = new scene::CKestoAnimatorFlyStraight(current, p, static_cast<u32>(TimeToMoveMs), false,
                                                            os::virtualTimeMs(), true, false, true, nullptr);
        target->addAnimator(flight);
        // Gives back the reference that came with new. The target's animator list keeps the flight
        // alive from here on.
        flight->releaseReference();
        return;
    }
    target->setPositionRaw(p);
}

void CQBActionChangeSceneNodePosition::writeAttributes(io::IAttributes* out, scene::ISceneManager* sceneManager,
                                                       io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    out->appendEnum("Set position type", literalOf(positionLiterals, 6, PositionType), positionLiterals);
    writeReference(out, "Change which SceneNode", Node, sceneManager);
    // The same Vector goes out under a name that suits the type: "Position" for types 0 and 2,
    // "MinPosition" for type 4, and "Vector" for the others. readAttributes() has to know all of
    // these names.
    switch (PositionType) {
    case SET_FIXED:
    case RELATIVE_TO_NODE:
        out->appendVector3d("Position", Vector);
        break;
    case RANDOM_IN_AREA:
        out->appendVector3d("MinPosition", Vector);
        out->appendVector3d("MaxPosition", SecondCorner);
        break;
    default:
        out->appendVector3d("Vector", Vector);
        break;
    }
    if (PositionType == RELATIVE_TO_NODE)
        writeReference(out, "Relative to which SceneNode", Relative, sceneManager);
    out->appendBool("Move Animated", MoveAnimated);
    if (MoveAnimated)
        out->appendInt("Time to move (ms)", TimeToMoveMs);
}

void CQBActionChangeSceneNodePosition::readAttributes(io::IAttributes* in, scene::ISceneManager* sceneManager,
                                                      io::SAttributeReadWriteOptions*)
{
    if (!in)
        return;
    PositionType = in->fetchEnumIndex("Set position type", positionLiterals);
    readReference(in, "Change which SceneNode", Node, sceneManager);
    // The type must be known by now, because it decides whether two corners are expected. For the
    // other types "Vector" wins if "Position" is there too, and with neither of them the old value
    // stays.
    if (PositionType == RANDOM_IN_AREA) {
        Vector = in->fetchVector3d("MinPosition");
        SecondCorner = in->fetchVector3d("MaxPosition");
    } else if (in->contains("Vector")) {
        Vector = in->fetchVector3d("Vector");
    } else if (in->contains("Position")) {
        Vector = in->fetchVector3d("Position");
    }
    if (in->contains("Relative to which SceneNode"))
        readReference(in, "Relative to which SceneNode", Relative, sceneManager);
    MoveAnimated = in->fetchBool("Move Animated");
    // A negative time becomes 0, which execute() treats as an immediate move. When the attribute
    // is absent, the time set before is kept.
    if (MoveAnimated && in->contains("Time to move (ms)"))
        TimeToMoveMs = std::max(0, in->fetchInt("Time to move (ms)"));
}

void CQBActionChangeSceneNodePosition::writeBlock(CKestoSerializer* writer)
{
    writer->writeInt(PositionType);
    writeReferenceBlock(writer, Node);
    writer->writeVector3(Vector);
    // The second corner is present only for type 4, so the length of the block depends on the
    // type. This is why the type is the first value written.
    if (PositionType == RANDOM_IN_AREA)
        writer->writeVector3(SecondCorner);
    // The flag comes before the id here, the reverse of writeReferenceBlock(). The pair is written
    // for every type, even where execute() does not use it.
    writer->writeBool(Relative.currentNode);
    writer->writeInt(Relative.id);
    // This number stands where other blocks have their closing zero: 0 ends the block, and 1 says
    // that a time follows.
    writer->writeInt(MoveAnimated ? 1 : 0);
    if (MoveAnimated)
        writer->writeInt(TimeToMoveMs);
}

void CQBActionChangeSceneNodePosition::readBlock(CKestoDeserializer* reader)
{
    PositionType = reader->readInt();
    readReferenceBlock(reader, Node);
    Vector = reader->readVector3();
    if (PositionType == RANDOM_IN_AREA)
        SecondCorner = reader->readVector3();
    Relative.currentNode = reader->readBool();
    Relative.id = reader->readInt();
    // Only the lowest bit is tested. A 1 or a 3 means that a time follows, while a 0 or a 2 ends
    // the block without one.
    if (reader->readInt() & 1) {
        MoveAnimated = true;
        TimeToMoveMs = reader->readInt();
    }
}

// ---- 2: rotation --------------------------------------------------------------------

const char* const CQBActionChangeSceneNodeRotation::rotationLiterals[] = {"Set absolute rotation",
                                                                          "Rotate by the rotation", nullptr};

IQBAction* CQBActionChangeSceneNodeRotation::clone() const
{
    auto* copy = new CQBActionChangeSceneNodeRotation();
    copy->RotationType = RotationType;
    copy->Node = Node;
    copy->Vector = Vector;
    copy->RotateAnimated = RotateAnimated;
    copy->TimeToRotateMs = TimeToRotateMs;
    return copy;
}

// Type 0 takes Vector as the new rotation, and type 1 adds it to the present one: 30 on an axis
// with a Vector of 45 gives 75. The result is set at once or handed to an animator as the end of a
// timed turn.
void CQBActionChangeSceneNodeRotation::execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager)
{
    if (!node || !sceneManager)
        return;
    scene::ISceneNode* target = Node.resolve(node, sceneManager);
    if (!target)
        return;
    core::vector3df r;
    if (RotationType == 0)
        r = Vector;
    else if (RotationType == 1)
        r = target->rotation() + Vector;
    if (RotateAnimated && TimeToRotateMs > 0) {
        // One reading of the clock serves for both the start and the end, so the turn lasts just
        // the time asked for. Starting at 5000 with a time of 1000, it ends at 6000.
        const u32 now = os::virtualTimeMs();
        auto* turn = new scene::CKestoAnimatorRotation(now, r);
        const core::vector3df from = target->rotation();
        turn->startTimedRotation(r.X, r.Y, r.Z, from.X, from.Y, from.Z, now + static_cast<u32>(TimeToRotateMs));
        target->addAnimator(turn);
        turn->releaseReference();
        return;
    }
    target->setRotationRaw(r);
}

void CQBActionChangeSceneNodeRotation::writeAttributes(io::IAttributes* out, scene::ISceneManager* sceneManager,
                                                       io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    out->appendEnum("Set rotation type", literalOf(rotationLiterals, 2, RotationType), rotationLiterals);
    writeReference(out, "Change which SceneNode", Node, sceneManager);
    // Both rotation types use the one name "Vector", so unlike the position action the reader
    // needs no choice by type.
    out->appendVector3d("Vector", Vector);
    out->appendBool("Rotate Animated", RotateAnimated);
    if (RotateAnimated)
        out->appendInt("Time to rotate (ms)", TimeToRotateMs);
}

void CQBActionChangeSceneNodeRotation::readAttributes(io::IAttributes* in, scene::ISceneManager* sceneManager,
                                                      io::SAttributeReadWriteOptions*)
{
    if (!in)
        return;
    RotationType = in->fetchEnumIndex("Set rotation type", rotationLiterals);
    readReference(in, "Change which SceneNode", Node, sceneManager);
    Vector = in->fetchVector3d("Vector");
    RotateAnimated = in->fetchBool("Rotate Animated");
    if (RotateAnimated && in->contains("Time to rotate (ms)"))
        TimeToRotateMs = std::max(0, in->fetchInt("Time to rotate (ms)"));
}

void CQBActionChangeSceneNodeRotation::writeBlock(CKestoSerializer* writer)
{
    writer->writeInt(RotationType);
    writeReferenceBlock(writer, Node);
    writer->writeVector3(Vector);
    // Works as in the position block: a 1 announces the time that follows, and a 0 closes the
    // block.
    writer->writeInt(RotateAnimated ? 1 : 0);
    if (RotateAnimated)
        writer->writeInt(TimeToRotateMs);
}

void CQBActionChangeSceneNodeRotation::readBlock(CKestoDeserializer* reader)
{
    RotationType = reader->readInt();
    readReferenceBlock(reader, Node);
    Vector = reader->readVector3();
    if (reader->readInt() & 1) {
        RotateAnimated = true;
        TimeToRotateMs = reader->readInt();
    }
}

// ---- 3: scale -----------------------------------------------------------------------

const char* const CQBActionChangeSceneNodeScale::scaleLiterals[] = {"Set absolute scale", "Scale by the vector",
                                                                    nullptr};

IQBAction* CQBActionChangeSceneNodeScale::clone() const
{
    auto* copy = new CQBActionChangeSceneNodeScale();
    copy->ScaleType = ScaleType;
    copy->Node = Node;
    copy->Vector = Vector;
    return copy;
}

void CQBActionChangeSceneNodeScale::execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager)
{
    if (!node || !sceneManager)
        return;
    scene::ISceneNode* target = Node.resolve(node, sceneManager);
    if (!target)
        return;
    // Type 1 multiplies each axis on its own: a scale of (2, 2, 2) with a Vector of (1, 0.5, 3)
    // becomes (2, 1, 6). Running it again multiplies again, whereas type 0 gives the same result
    // each time.
    if (ScaleType == 0) {
        target->setScaleRaw(Vector);
    } else if (ScaleType == 1) {
        const core::vector3df s = target->scale();
        target->setScaleRaw(core::vector3df(s.X * Vector.X, s.Y * Vector.Y, s.Z * Vector.Z));
    }
}

void CQBActionChangeSceneNodeScale::writeAttributes(io::IAttributes* out, scene::ISceneManager* sceneManager,
                                                    io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    out->appendEnum("Set scale type", literalOf(scaleLiterals, 2, ScaleType), scaleLiterals);
    writeReference(out, "Change which SceneNode", Node, sceneManager);
    out->appendVector3d("Vector", Vector);
}

void CQBActionChangeSceneNodeScale::readAttributes(io::IAttributes* in, scene::ISceneManager* sceneManager,
                                                   io::SAttributeReadWriteOptions*)
{
    if (!in)
        return;
    ScaleType = in->fetchEnumIndex("Set scale type", scaleLiterals);
    readReference(in, "Change which SceneNode", Node, sceneManager);
    Vector = in->fetchVector3d("Vector");
}

void CQBActionChangeSceneNodeScale::writeBlock(CKestoSerializer* writer)
{
    writer->writeInt(ScaleType);
    writeReferenceBlock(writer, Node);
    writer->writeVector3(Vector);
    // Scaling has no animated form, so this number is a plain closing zero that readBlock() has to
    // consume.
    writer->writeInt(0);
}

void CQBActionChangeSceneNodeScale::readBlock(CKestoDeserializer* reader)
{
    ScaleType = reader->readInt();
    readReferenceBlock(reader, Node);
    Vector = reader->readVector3();
    reader->readInt();
}

// ---- 4: texture ---------------------------------------------------------------------

const char* const CQBActionChangeSceneNodeTexture::textureLiterals[] = {"Change all textures",
                                                                        "Change material with index", nullptr};

// Setting null gives back the reference that this action holds on its texture.
CQBActionChangeSceneNodeTexture::~CQBActionChangeSceneNodeTexture()
{
    setTexture(nullptr);
}

// The new texture gets its reference before the old one loses its own. If both are the same object
// and this action holds the last reference, the other order would destroy it before it could be
// kept.
void CQBActionChangeSceneNodeTexture::setTexture(video::ITexture* texture)
{
    if (texture)
        texture->addReference();
    if (Texture)
        Texture->releaseReference();
    Texture = texture;
}

IQBAction* CQBActionChangeSceneNodeTexture::clone() const
{
    auto* copy = new CQBActionChangeSceneNodeTexture();
    copy->ChangeType = ChangeType;
    copy->Node = Node;
    copy->MaterialIndex = MaterialIndex;
    // Goes through setTexture() so that the copy holds a reference of its own. Both actions
    // release the texture when they are destroyed, and a bare pointer copy would release it once
    // too often.
    copy->setTexture(Texture);
    return copy;
}

void CQBActionChangeSceneNodeTexture::execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager)
{
    if (!node || !sceneManager)
        return;
    scene::ISceneNode* target = Node.resolve(node, sceneManager);
    if (!target)
        return;
    // An overlay or a mobile input pad shows the texture as its image,
    // whatever the change type.
    if (scene::isOverlayNodeType(target->typeId())) {
        // The cast is checked because the type id alone does not give a usable pointer. The return
        // follows in either case, so the material code below never runs for an overlay type.
        if (auto* overlay = dynamic_cast<CKesto2DOverlayNode*>(target))
            overlay->setImage(Texture);
        return;
    }
    if (ChangeType == 0) {
        target->setTextureInAllMaterials(0, Texture);
    } else if (ChangeType == 1) {
        // The test for a negative index must come before the cast, which would turn -1 into
        // 4294967295. A node with five materials accepts 0 to 4, and an index beyond that changes
        // nothing.
        if (MaterialIndex >= 0 && static_cast<u32>(MaterialIndex) < target->materialCount())
            if (video::SMaterial* material = target->material(static_cast<u32>(MaterialIndex)))
                material->setLayerTexture(0, Texture);
    }
}

void CQBActionChangeSceneNodeTexture::writeAttributes(io::IAttributes* out, scene::ISceneManager* sceneManager,
                                                      io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    writeReference(out, "Change which SceneNode", Node, sceneManager);
    out->appendEnum("Change which texture", literalOf(textureLiterals, 2, ChangeType), textureLiterals);
    if (ChangeType == 1)
        out->appendInt("Material Index", MaterialIndex);
    out->appendTexture("Texture", Texture);
}

void CQBActionChangeSceneNodeTexture::readAttributes(io::IAttributes* in, scene::ISceneManager* sceneManager,
                                                     io::SAttributeReadWriteOptions*)
{
    if (!in)
        return;
    readReference(in, "Change which SceneNode", Node, sceneManager);
    ChangeType = in->fetchEnumIndex("Change which texture", textureLiterals);
    if (ChangeType == 1 && in->contains("Material Index"))
        MaterialIndex = in->fetchInt("Material Index");
    // setTexture() releases the texture held before and takes a reference on the one just read, so
    // the same action can be read into more than once.
    setTexture(in->fetchTexture("Texture"));
}

void CQBActionChangeSceneNodeTexture::writeBlock(CKestoSerializer* writer)
{
    writer->writeInt(ChangeType);
    writeReferenceBlock(writer, Node);
    writer->writeTexture(Texture);
    // The index is written only for type 1 and comes after the texture. readBlock() decides by the
    // type it has already read whether to expect it.
    if (ChangeType == 1)
        writer->writeInt(MaterialIndex);
    writer->writeInt(0);
}

void CQBActionChangeSceneNodeTexture::readBlock(CKestoDeserializer* reader)
{
    ChangeType = reader->readInt();
    readReferenceBlock(reader, Node);
    setTexture(reader->readTexture());
    if (ChangeType == 1)
        MaterialIndex = reader->readInt();
    reader->readInt();
}

// ---- 22: clone ----------------------------------------------------------------------

CQBActionCloneSceneNode::~CQBActionCloneSceneNode()
{
    // Passing null lets go of the held list, which balances the reference taken in setCloneList().
    holdActionList(CloneList, nullptr);
}

void CQBActionCloneSceneNode::setCloneList(IQBActionHandler* list)
{
    holdActionList(CloneList, list);
}

IQBAction* CQBActionCloneSceneNode::clone() const
{
    auto* copy = new CQBActionCloneSceneNode();
    copy->Node = Node;
    // The copy gets a list made by cloneActionList(), which arrives with a reference for the
    // caller. setCloneList() takes one for the copy, after which the caller's is given back. With
    // no list, null is passed on and nothing is released.
    IQBActionHandler* list = cloneActionList(CloneList);
    copy->setCloneList(list);
    if (list)
        list->releaseReference();
    return copy;
}

// Finishes the clone before anything acts on it: visibility, node ids and triangle selector are
// set first, and the action list runs last. Moving the list forward would let its actions meet a
// half-prepared node.
void CQBActionCloneSceneNode::execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager)
{
    if (!node || !sceneManager)
        return;
    scene::ISceneNode* source = Node.resolve(node, sceneManager);
    if (!source)
        return;
    // Made under the source's parent, which owns it; a source without a
    // parent gives a clone that carries a reference for us.
    scene::ISceneNode* copy = source->clone(nullptr, nullptr, nullptr);
    if (!copy)
        return;
    // Noted before the list runs, because an action could give the clone another parent. The
    // release at the end must depend on how the clone was made, not on where it ends up.
    const bool ownReference = copy->parent() == nullptr;
    // A hidden node can thus serve as the pattern for clones that show, as the source's own
    // visibility is left alone.
    copy->setVisible(true);
    scene::fixUpClonedNodeIds(source, copy, copy, sceneManager, false);
    // The clone gets a selector made for it, not the source's, which belongs to the source node.
    // It joins the world selector only where that is a meta selector; otherwise it is set on the
    // clone alone.
    if (scene::ITriangleSelector* selector = source->triangleSelector()) {
        if (scene::ITriangleSelector* copied = selector->clone(copy)) {
            copy->setTriangleSelector(copied);
            if (auto* world = dynamic_cast<scene::IMetaTriangleSelector*>(sceneManager->worldSelector()))
                world->addSelector(copied);
            // Gives back the reference from selector->clone(), now that the selector has been
            // handed on.
            copied->releaseReference();
        }
    }
    if (CloneList) {
        // The list may replace itself through an action.
        IQBActionHandler* list = CloneList;
        list->addReference();
        list->runAll(copy, sceneManager);
        list->releaseReference();
    }
    if (ownReference)
        copy->releaseReference();
}

void CQBActionCloneSceneNode::writeAttributes(io::IAttributes* out, scene::ISceneManager* sceneManager,
                                              io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    writeReference(out, "Clone which SceneNode", Node, sceneManager);
    writeActionListAttribute(out, "Action to do with clone", CloneList);
}

void CQBActionCloneSceneNode::readAttributes(io::IAttributes* in, scene::ISceneManager* sceneManager,
                                             io::SAttributeReadWriteOptions*)
{
    if (!in)
        return;
    readReference(in, "Clone which SceneNode", Node, sceneManager);
    readActionListAttribute(in, "Action to do with clone", CloneList);
}

void CQBActionCloneSceneNode::writeBlock(CKestoSerializer* writer)
{
    writeReferenceBlock(writer, Node);
    // Here the zero stands between the node reference and the nested list, not at the end of the
    // block, and readBlock() skips it at the same place.
    writer->writeInt(0);
    writeNestedActionList(writer, CloneList);
}

void CQBActionCloneSceneNode::readBlock(CKestoDeserializer* reader)
{
    readReferenceBlock(reader, Node);
    reader->readInt();
    readNestedActionList(reader, CloneList);
}

// ---- 23: delete ---------------------------------------------------------------------

IQBAction* CQBActionDeleteSceneNode::clone() const
{
    auto* copy = new CQBActionDeleteSceneNode();
    copy->Node = Node;
    copy->DelayMs = DelayMs;
    return copy;
}

void CQBActionDeleteSceneNode::execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager)
{
    if (!node || !sceneManager)
        return;
    // The target is not removed here but put into the scene manager's deletion queue together with
    // the delay in milliseconds.
    if (scene::ISceneNode* target = Node.resolve(node, sceneManager))
        sceneManager->queueNodeDeletion(target, static_cast<u32>(DelayMs));
}

void CQBActionDeleteSceneNode::writeAttributes(io::IAttributes* out, scene::ISceneManager* sceneManager,
                                               io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    writeReference(out, "Delete which SceneNode", Node, sceneManager);
    out->appendInt("Time until Deletion (ms)", DelayMs);
}

void CQBActionDeleteSceneNode::readAttributes(io::IAttributes* in, scene::ISceneManager* sceneManager,
                                              io::SAttributeReadWriteOptions*)
{
    if (!in)
        return;
    readReference(in, "Delete which SceneNode", Node, sceneManager);
    DelayMs = in->fetchInt("Time until Deletion (ms)");
}

void CQBActionDeleteSceneNode::writeBlock(CKestoSerializer* writer)
{
    writeReferenceBlock(writer, Node);
    writer->writeInt(DelayMs);
    // The delay comes first and the closing zero after it. Both are plain integers, so swapping
    // them would go unnoticed by the reader and lose the delay.
    writer->writeInt(0);
}

void CQBActionDeleteSceneNode::readBlock(CKestoDeserializer* reader)
{
    readReferenceBlock(reader, Node);
    DelayMs = reader->readInt();
    reader->readInt();
}

} // namespace ulx

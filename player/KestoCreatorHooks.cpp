/*
 * Keeps a fixed table with one row per node kind and routes creation and block access through it.
 * A type id picks its row, the row's position rule and a switch build the argument set, and the
 * registered creator then turns that set into a node. Registration only fills existing rows, so a
 * new kind of the format needs a row here first. The behaviour creator is a separate replaceable
 * pointer. Table and pointer are plain globals without locking, initialised from constants, so
 * code registering during static initialisation finds them ready.
 */
#include "player/KestoCreatorHooks.h"

#include "foundation/device/OstriluxDevice.h"
#include "player/CKestoDeserializer.h"
#include "player/behaviours/KestoAnimatorFactory.h"
#include "scene/ESceneNodeTypes.h"
#include "scene/ISceneManager.h"
#include "scene/ISceneNode.h"

using namespace ulx;
using scene::makeNodeTypeId;

namespace {

// The id and rule are fixed by the table below; only the kind is replaced at run time, through
// registerKestoNodeKind.
struct SKindRow
{
    u32 typeId;
    EKestoPositionRule position;
    SKestoNodeKind kind;
};

// The node kinds of the format, in the order the format lists them.
SKindRow rows[] = {
    {makeNodeTypeId('k', 'm', 's', 'h'), KESTO_POSITION_BY_CONSTRUCTOR, {}},
    {makeNodeTypeId('k', 'l', 'g', 'h'), KESTO_POSITION_BY_CONSTRUCTOR, {}},
    {makeNodeTypeId('k', 'p', 't', 'c'), KESTO_POSITION_BY_CONSTRUCTOR, {}},
    {makeNodeTypeId('k', 'p', 't', 'h'), KESTO_POSITION_BY_CONSTRUCTOR, {}},
    {makeNodeTypeId('k', 'b', 'l', 'l'), KESTO_POSITION_BY_CONSTRUCTOR, {}},
    {makeNodeTypeId('k', 'c', 'a', 'm'), KESTO_POSITION_BY_CONSTRUCTOR, {}},
    {makeNodeTypeId('k', '2', 'd', 'm'), KESTO_POSITION_BY_CONSTRUCTOR, {}},
    {makeNodeTypeId('k', '2', 'd', 'o'), KESTO_POSITION_BY_CONSTRUCTOR, {}},
    {makeNodeTypeId('k', 'a', 'n', 'm'), KESTO_POSITION_SET_AFTER, {}},
    {makeNodeTypeId('k', '3', 'd', 's'), KESTO_POSITION_SET_AFTER, {}},
    {makeNodeTypeId('k', 't', 'r', 'r'), KESTO_POSITION_NOT_APPLIED, {}},
    {makeNodeTypeId('k', 'w', 't', 'r'), KESTO_POSITION_BY_CONSTRUCTOR, {}},
    {makeNodeTypeId('h', 's', 'p', 't'), KESTO_POSITION_BY_CONSTRUCTOR, {}},
    {makeNodeTypeId('k', 's', 'k', 'y'), KESTO_POSITION_NOT_APPLIED, {}},
    {makeNodeTypeId('k', 'd', 'y', 't'), KESTO_POSITION_NOT_APPLIED, {}},
};

// The result points into the static table, so it stays valid and writes through it change the
// registration itself.
SKindRow* rowOf(u32 typeId)
{
    for (SKindRow& row : rows)
        if (row.typeId == typeId)
            return &row;
    return nullptr;
}

// The player's own factory until someone puts another in.
scene::KestoAnimatorCreator animatorCreator = &scene::createKestoAnimator;

} // namespace

bool isKestoNodeKindId(u32 typeId)
{
    return rowOf(typeId) != nullptr;
}

EKestoPositionRule kestoNodePositionRule(u32 typeId)
{
    const SKindRow* row = rowOf(typeId);
    return row ? row->position : KESTO_POSITION_BY_CONSTRUCTOR;
}

// Needs no registered creator: the choices depend on the record's type id alone, and an id outside
// the table still gets the common fields and its position.
SKestoNodeArguments kestoNodeArguments(const SKestoNodeRecord& record, CKestoDeserializer* reader,
                                       scene::ISceneNode* parent, scene::ISceneManager* sceneManager)
{
    SKestoNodeArguments a;
    a.notifier = reader ? reader->changeNotifier() : nullptr;
    a.parent = parent;
    a.sceneManager = sceneManager;
    a.id = record.id;
    // For the other two rules the position stays 0, 0, 0 here; a record of "kanm" at 5, 0, 0
    // reaches its creator at the origin and must be moved afterwards.
    if (kestoNodePositionRule(record.typeId) == KESTO_POSITION_BY_CONSTRUCTOR)
        a.position = record.position;
    // A null reader or device is tolerated and leaves the services null, so creators must expect
    // that.
    OstriluxDevice* device = reader ? reader->device() : nullptr;

    switch (record.typeId) {
    case makeNodeTypeId('k', 'm', 's', 'h'):
        a.rotation = record.rotation;
        a.scale = record.scale;
        break;
    case makeNodeTypeId('k', 'l', 'g', 'h'): {
        // Channels are scaled from 0 to 255 down to 0 to 1: 0xff becomes 1.0 and 0x80 about 0.502.
        const video::SColor c(0x80ffffffu);
        a.lightColour = video::SColorf(c.red() / 255.0f, c.green() / 255.0f, c.blue() / 255.0f, c.alpha() / 255.0f);
        a.lightRadius = 50;
        break;
    }
    case makeNodeTypeId('k', 'b', 'l', 'l'):
        a.billboardSize = core::size2df(10, 10);
        a.topColour = video::SColor(0xffffffffu);
        a.bottomColour = video::SColor(0xffffffffu);
        break;
    case makeNodeTypeId('k', 'c', 'a', 'm'):
        a.lookAt = core::vector3df(0, 0, 100);
        break;
    case makeNodeTypeId('k', '2', 'd', 'm'):
        a.device = device;
        // "k2dm" takes the device as well as the two services set for "k2do".
        [[fallthrough]];
    case makeNodeTypeId('k', '2', 'd', 'o'):
        a.guiEnvironment = device ? device->guiEnvironment() : nullptr;
        a.cursorControl = device ? device->cursorControl() : nullptr;
        break;
    case makeNodeTypeId('k', '3', 'd', 's'):
        a.soundEngine = reader ? reader->soundEngine() : nullptr;
        break;
    case makeNodeTypeId('k', 't', 'r', 'r'):
        a.videoDriver = device ? device->videoDriver() : nullptr;
        break;
    case makeNodeTypeId('h', 's', 'p', 't'):
        a.collisionManager = sceneManager ? sceneManager->collisionManager() : nullptr;
        break;
    default:
        break;
    }
    return a;
}

// Handing the answer back to this function restores the earlier state, even an empty one. An empty
// answer does not tell a refused id from a row that was empty; isKestoNodeKindId does.
SKestoNodeKind registerKestoNodeKind(u32 typeId, const SKestoNodeKind& kind)
{
    SKindRow* row = rowOf(typeId);
    if (!row)
        return {};
    const SKestoNodeKind previous = row->kind;
    // Without a creator the serialization function is dropped too, so no half-filled row remains.
    row->kind = kind.create ? kind : SKestoNodeKind{};
    return previous;
}

// The pointer refers to the live row, so a later registration changes what it shows.
const SKestoNodeKind* kestoNodeKind(u32 typeId)
{
    const SKindRow* row = rowOf(typeId);
    return row && row->kind.create ? &row->kind : nullptr;
}

scene::ISceneNode* createKestoNode(u32 typeId, const SKestoNodeArguments& arguments)
{
    const SKestoNodeKind* kind = kestoNodeKind(typeId);
    return kind ? kind->create(arguments) : nullptr;
}

// The row is chosen by the node's own type id, so that must equal the id its kind was registered
// under.
IKestoSerializationSupport* kestoNodeSerialization(scene::ISceneNode* node)
{
    if (!node)
        return nullptr;
    const SKestoNodeKind* kind = kestoNodeKind(node->typeId());
    return kind && kind->serialization ? kind->serialization(node) : nullptr;
}

namespace ulx::scene {

KestoAnimatorCreator setKestoAnimatorCreator(KestoAnimatorCreator creator)
{
    const KestoAnimatorCreator previous = animatorCreator;
    animatorCreator = creator;
    return previous;
}

KestoAnimatorCreator kestoAnimatorCreator()
{
    return animatorCreator;
}

} // namespace ulx::scene

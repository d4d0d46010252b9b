#pragma once
// How the scene reader reaches the program's node kinds and behaviours,
// which live in libraries above it. Each node kind of the document format
// has one row here, with its construction arguments and its rule for the
// record's position; the node kinds register their creators into these
// rows at program start, and a row left empty makes a record of that id
// take the unknown-kind path. Behaviours come from one creator hook, which
// holds the player's behaviour factory (ulx::scene::createKestoAnimator)
// until it is replaced; emptied, every behaviour is unknown. Main thread
// only; nothing here is owned.

#include "foundation/core/size2d.h"
#include "foundation/core/ulxString.h"
#include "foundation/core/vector3d.h"
#include "video/SColor.h"

namespace ulx {
class OstriluxDevice;
namespace gui {
class ICursorControl;
class IGUIEnvironment;
} // namespace gui
namespace video {
class IVideoDriver;
}
namespace scene {
class ISceneCollisionManager;
class ISceneManager;
class ISceneNode;
class ISceneNodeAnimator;
class ISceneNodeChangeNotifier;
} // namespace scene
} // namespace ulx

namespace sonavert {
class ISoundEngine;
}

class CKestoDeserializer;
class IKestoSerializationSupport;

// The fixed fields of a node record (chunk 9).
struct SKestoNodeRecord
{
    ulx::u32 typeId = 0;
    ulx::s32 id = -1;
    ulx::core::stringc name;
    ulx::core::vector3df position{0, 0, 0};
    ulx::core::vector3df rotation{0, 0, 0};
    ulx::core::vector3df scale{1, 1, 1};
    bool visible = true;
    ulx::s32 automaticCulling = 1;
};

// What a record hands the constructor of its kind. Every kind gets the
// notifier (always null), the parent, the scene manager and the record's
// id; the rest is filled only for the kinds whose constructors take it.
struct SKestoNodeArguments
{
    ulx::scene::ISceneNodeChangeNotifier* notifier = nullptr;
    ulx::scene::ISceneNode* parent = nullptr;
    ulx::scene::ISceneManager* sceneManager = nullptr;
    ulx::s32 id = -1;
    ulx::core::vector3df position{0, 0, 0};
    ulx::core::vector3df rotation{0, 0, 0};
    ulx::core::vector3df scale{1, 1, 1};
    // "kcam"
    ulx::core::vector3df lookAt{0, 0, 0};
    // "klgh"
    ulx::video::SColorf lightColour{0, 0, 0, 0};
    ulx::f32 lightRadius = 0;
    // "kbll"
    ulx::core::size2df billboardSize{0, 0};
    ulx::video::SColor topColour{0};
    ulx::video::SColor bottomColour{0};
    // "k2dm" (all three), "k2do" (the environment and the cursor)
    ulx::gui::IGUIEnvironment* guiEnvironment = nullptr;
    ulx::gui::ICursorControl* cursorControl = nullptr;
    ulx::OstriluxDevice* device = nullptr;
    // "k3ds"
    sonavert::ISoundEngine* soundEngine = nullptr;
    // "ktrr"
    ulx::video::IVideoDriver* videoDriver = nullptr;
    // "hspt"
    ulx::scene::ISceneCollisionManager* collisionManager = nullptr;
};

// Where a kind takes the record's position from.
enum EKestoPositionRule {
    // Passed to the constructor.
    KESTO_POSITION_BY_CONSTRUCTOR,
    // Set with setPositionRaw once the node is made.
    KESTO_POSITION_SET_AFTER,
    // Not applied: the block or the constructor places the node.
    KESTO_POSITION_NOT_APPLIED
};

struct SKestoNodeKind
{
    // A new node with one reference for the caller, made under the parent
    // (which holds one of its own), or null.
    using Creator = ulx::scene::ISceneNode* (*)(const SKestoNodeArguments& arguments);
    // The node's block part; the node must be of this kind.
    using SerializationOf = IKestoSerializationSupport* (*)(ulx::scene::ISceneNode* node);

    Creator create = nullptr;
    SerializationOf serialization = nullptr;
};

// True for the ids of the format's node kinds, registered or not.
bool isKestoNodeKindId(ulx::u32 typeId);
// The rule of a kind of the format; by constructor for any other id.
EKestoPositionRule kestoNodePositionRule(ulx::u32 typeId);
// The arguments the kind's constructor takes for this record.
SKestoNodeArguments kestoNodeArguments(const SKestoNodeRecord& record, CKestoDeserializer* reader,
                                       ulx::scene::ISceneNode* parent, ulx::scene::ISceneManager* sceneManager);

// Fills the row of the id and answers the kind it held (empty when none).
// An id of no kind of the format is refused and answers an empty kind; a
// kind without creator empties the row.
SKestoNodeKind registerKestoNodeKind(ulx::u32 typeId, const SKestoNodeKind& kind);
// The registered kind of the id, or null.
const SKestoNodeKind* kestoNodeKind(ulx::u32 typeId);
// A new node of a registered kind, one reference for the caller, or null.
ulx::scene::ISceneNode* createKestoNode(ulx::u32 typeId, const SKestoNodeArguments& arguments);
// The block part of a node of a registered kind, or null.
IKestoSerializationSupport* kestoNodeSerialization(ulx::scene::ISceneNode* node);

namespace ulx::scene {

// The behaviour factory: a new behaviour of the type id with one reference
// for the caller, or null for an id it does not know. When it makes one and
// serialization is given, *serialization receives the behaviour's block
// part (null when it has none).
using KestoAnimatorCreator = ISceneNodeAnimator* (*)(s32 typeId, ISceneManager* sceneManager,
                                                     gui::ICursorControl* cursorControl,
                                                     IKestoSerializationSupport** serialization);

// Answers the hook replaced; null empties it (every behaviour unknown).
KestoAnimatorCreator setKestoAnimatorCreator(KestoAnimatorCreator creator);
// May be null.
KestoAnimatorCreator kestoAnimatorCreator();

} // namespace ulx::scene

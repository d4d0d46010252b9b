/*
 * Implements the functions a script calls to inspect and change the scene graph, materials,
 * animation, sound, disk files and the working directory, and registers them by name with the
 * script engine. A handler that takes arguments wraps the engine in a NativeCall, checks the
 * argument count and the node, then acts on the scene manager or the device. Script results travel
 * through the engine's return calls; the handlers' own C++ return value is 0 on every path. The
 * node and material property functions share one pattern: the object is written to an attribute
 * list, one entry is read or changed by name, and a setter has the object read the list back.
 * Registration walks the table at the end and then hands on to the mesh natives.
 */
#include "player/ScriptSceneNatives.h"

#include "foundation/io/IFileSystem.h"
#include "foundation/io/IWriteFile.h"
#include "foundation/io/ulxFileText.h"
#include "platform/process/IProcessServices.h"
#include "player/CSpidermonkeyScriptEngine.h"
#include "player/ScriptMeshNatives.h"
#include "player/ScriptNativeCall.h"
#include "player/behaviours/KestoAnimatorTypes.h"
#include "scene/ESceneNodeTypes.h"
#include "scene/IAnimatedMeshSceneNode.h"
#include "scene/IMeshSceneNode.h"
#include "scene/IMetaTriangleSelector.h"
#include "scene/ISceneCollisionManager.h"
#include "scene/ISceneNodeAnimator.h"
#include "scene/ISkinnedMesh.h"
#include "sound/ISound.h"
#include "sound/ISoundEngine.h"
#include "video/ITexture.h"
#include "video/IVideoDriver.h"

namespace ulx::script {

namespace {

// animatedNode accepts only the first two ids; the third selects the meshes that
// buildEditorSelector gathers.
constexpr u32 ANIMATED_MESH_NODE = scene::makeNodeTypeId('a', 'm', 's', 'h');
constexpr u32 PROGRAM_ANIMATED_MESH_NODE = scene::makeNodeTypeId('k', 'a', 'n', 'm');
constexpr u32 PROGRAM_MESH_NODE = scene::makeNodeTypeId('k', 'm', 's', 'h');

// Folds only the letters A to Z, so the result does not depend on the locale and other bytes must
// match exactly. Both pointers must be non-null and zero-terminated.
bool equalsIgnoringCase(const char* a, const char* b)
{
    // 'N' is 78, so 78 - 65 + 97 gives 110, which is 'n'.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // Testing the end of a is enough: if b ends first, its zero differs from the character in a
    // and the loop stops there.
    while (*a && lower(*a) == lower(*b)) {
        ++a;
        ++b;
    }
    // Equal only if both strings ended together. "ALL" against "all" stops at both terminators and
    // gives true; "All" against "Al" stops at 'l' against zero and gives false.
    return lower(*a) == lower(*b);
}

// A new list of every attribute the node writes without options; the caller
// releases it. Null without a device or file system.
io::IAttributes* nodeAttributes(const NativeCall& call, scene::ISceneNode* node)
{
    OstriluxDevice* device = call.device();
    io::IFileSystem* fileSystem = device ? device->fileSystem() : nullptr;
    // A missing device also leaves fileSystem null, so this one test covers the use of device
    // below.
    if (!fileSystem)
        return nullptr;
    io::IAttributes* attributes = fileSystem->createEmptyAttributes(device->videoDriver());
    if (attributes)
        node->writeAttributes(attributes, nullptr);
    return attributes;
}

// Null when there is no device, so callers have a single pointer to test.
video::IVideoDriver* driverOf(const NativeCall& call)
{
    OstriluxDevice* device = call.device();
    return device ? device->videoDriver() : nullptr;
}

// The sound engine is reached through the concrete engine class, not the interface. With another
// kind of script engine the cast gives null and the sound natives do nothing.
sonavert::ISoundEngine* soundEngineOf(const NativeCall& call)
{
    auto* engine = dynamic_cast<CSpidermonkeyScriptEngine*>(call.engine());
    return engine ? engine->soundEngine() : nullptr;
}

// The script's bytes are the file name: a UTF-8 name the script wrote names
// that file.
io::IWriteFile* createDiskFile(const core::stringc& name)
{
    // An empty name gives null, which the caller treats in the same way as a file that could not
    // be opened.
    return name.empty() ? nullptr : io::openWriteFile(name.c_str(), false);
}

// The early exits return false and leave out untouched.
bool readDiskText(const core::stringc& name, core::stringc& out)
{
    if (name.empty())
        return false;
    // The reader takes a wide name and opens its UTF-8 form; a name that is
    // not UTF-8 would come back as another file, so it opens nothing.
    const core::stringw wide = core::utf8ToWide(name);
    // Converting back and comparing the bytes serves as the UTF-8 check, so no separate validator
    // is needed.
    if (core::wideToUtf8(wide) != name)
        return false;
    return io::readTextFile(wide.c_str(), out);
}

// ---- scene graph ----------------------------------------------------------------

s32 scriptGetSceneNodeFromName(IScriptEngine* engine)
{
    NativeCall call(engine);
    scene::ISceneManager* sceneManager = call.scene();
    // At least one argument is required and further ones are ignored, unlike the handlers that
    // insist on an exact count. Too few arguments, no scene or no match all end without a result
    // and without a message.
    if (call.count() < 1 || !sceneManager)
        return 0;
    if (scene::ISceneNode* node = sceneManager->nodeByName(call.text(0).c_str(), nullptr))
        engine->returnSceneNode(node);
    return 0;
}

s32 scriptGetSceneNodeFromId(IScriptEngine* engine)
{
    NativeCall call(engine);
    scene::ISceneManager* sceneManager = call.scene();
    if (call.count() < 1 || !sceneManager)
        return 0;
    // As with the lookup by name, an unknown id sets no result.
    if (scene::ISceneNode* node = sceneManager->nodeById(call.integer(0), nullptr))
        engine->returnSceneNode(node);
    return 0;
}

// Changes one property by passing the node's whole attribute list through it: write all, alter one
// entry, read all. The node's readAttributes therefore receives the unchanged properties too, not
// just the new value.
s32 scriptSetSceneNodeProperty(IScriptEngine* engine)
{
    NativeCall call(engine);
    // Three arguments are node, name and value; five are node, name and the x, y and z of a
    // vector.
    if (call.count() != 3 && call.count() != 5) {
        call.log("Could not set property, wrong amount of parameters.");
        return 0;
    }
    scene::ISceneNode* node = call.node(0);
    if (!node) {
        call.log("Could not set property, provided scene node is invalid.");
        return 0;
    }
    const core::stringc name = call.text(1);
    io::IAttributes* attributes = nodeAttributes(call, node);
    if (!attributes)
        return 0;
    // The entry must already be in the list the node wrote. An unknown name is logged and the node
    // is not read back, so it stays as it was.
    const s32 index = attributes->indexOf(name.c_str());
    if (index < 0) {
        call.log("Property does not exist", name.c_str());
    } else {
        // With a vector property, the arguments (node, name, 1, 2, 3) store (1, 2, 3). In the
        // other cases argument 2 is stored as text in the existing entry, even for a vector given
        // as one value, and with five arguments on another kind of property the last two are
        // ignored.
        if (attributes->kindIdAt(index) == io::EAK_VECTOR3D && call.count() == 5)
            attributes->storeVector3dAt(index, core::vector3df(call.number(2), call.number(3), call.number(4)));
        else
            attributes->storeStringAt(index, call.text(2).c_str());
        node->readAttributes(attributes, nullptr);
    }
    // Both branches come through here, so the list from nodeAttributes is released whether or not
    // the property existed.
    attributes->releaseReference();
    return 0;
}

s32 scriptGetSceneNodeProperty(IScriptEngine* engine)
{
    NativeCall call(engine);
    scene::ISceneNode* node = call.nodeArgument(2, "Could get property, wrong amount of parameters.",
                                                "Could not get property, provided scene node is invalid.");
    // The rejection is already logged; the script still gets false as a definite result.
    if (!node) {
        engine->returnBool(false);
        return 0;
    }
    io::IAttributes* attributes = nodeAttributes(call, node);
    auto* spidermonkey = dynamic_cast<CSpidermonkeyScriptEngine*>(engine);
    // On success returnAttribute has set the script's result itself, so false is returned only
    // when a step in this chain failed. The order matters: each test guards the pointer the next
    // one uses.
    if (!attributes || !spidermonkey || !spidermonkey->returnAttribute(attributes, call.text(1).c_str()))
        engine->returnBool(false);
    if (attributes)
        attributes->releaseReference();
    return 0;
}

s32 scriptGetRootSceneNode(IScriptEngine* engine)
{
    // No NativeCall is built because the function reads no arguments.
    if (scene::ISceneManager* sceneManager = engine->sceneManager())
        engine->returnSceneNode(sceneManager->rootNode());
    return 0;
}

s32 scriptGetSceneNodeChildCount(IScriptEngine* engine)
{
    NativeCall call(engine);
    scene::ISceneNode* node = call.nodeArgument(1, "Could not get child count, wrong amount of parameters.",
                                                "Could not get child count, provided scene node is invalid.");
    if (!node) {
        engine->returnInt(0);
        return 0;
    }
    // Counts direct children only. The valid indexes for scriptGetChildSceneNode run from 0 to
    // this count minus one.
    engine->returnInt(static_cast<s32>(node->children().getSize()));
    return 0;
}

s32 scriptGetChildSceneNode(IScriptEngine* engine)
{
    NativeCall call(engine);
    scene::ISceneNode* node = call.nodeArgument(2, "Could not get child, wrong amount of parameters.",
                                                "Could not get child, provided scene node is invalid.");
    if (!node)
        return 0;
    const s32 index = call.integer(1);
    // The sign is tested before the cast to unsigned. With three children, 0 to 2 pass, while -1
    // and 3 are refused.
    if (index < 0 || static_cast<u32>(index) >= node->children().getSize()) {
        call.log("Could not get child, provided index is invalid.");
        return 0;
    }
    s32 at = 0;
    for (scene::ISceneNode* child : node->children()) {
        // The position is compared before it is incremented, so index 2 matches the third child in
        // list order.
        if (at++ == index) {
            engine->returnSceneNode(child);
            break;
        }
    }
    return 0;
}

s32 scriptRemoveSceneNode(IScriptEngine* engine)
{
    NativeCall call(engine);
    scene::ISceneNode* node = call.nodeArgument(1, "Could not remove node, wrong amount of parameters.",
                                                "Could not remove node, provided scene node is invalid.");
    if (!node)
        return 0;
    // The node is queued with the scene manager instead of being detached here. The manager cannot
    // be null at this point, since NativeCall::node yields a node only when there is one.
    call.scene()->queueNodeDeletion(node, 0);
    return 0;
}

// True when `node` is `of` or lies below it.
bool isSelfOrBelow(const scene::ISceneNode* node, const scene::ISceneNode* of)
{
    // The walk starts at node itself, so equal pointers give true at once, and it ends at the
    // root, whose parent is null.
    for (const scene::ISceneNode* n = node; n; n = n->parent())
        if (n == of)
            return true;
    return false;
}

s32 scriptSetSceneNodeParent(IScriptEngine* engine)
{
    NativeCall call(engine);
    if (call.count() != 2) {
        call.log("Could not change parent, wrong amount of parameters.");
        return 0;
    }
    // Both arguments must lie in the current scene's tree. The root can never be moved: each
    // possible parent is the root or lies below it, so isSelfOrBelow refuses the call.
    scene::ISceneNode* node = call.node(0);
    scene::ISceneNode* parent = call.node(1);
    // Below itself the node would leave the tree as a cycle; the node base
    // refuses that without a word, so the call is refused here, aloud.
    if (!node || !parent || isSelfOrBelow(parent, node)) {
        call.log("Could not change parent, provided scene node is invalid.");
        return 0;
    }
    node->setParent(parent);
    return 0;
}

s32 scriptGetSceneNodeType(IScriptEngine* engine)
{
    NativeCall call(engine);
    scene::ISceneNode* node = call.nodeArgument(1, "Could not get scene node type, wrong amount of parameters.",
                                                "Could not get scene node type, provided scene node is invalid.");
    if (!node)
        return 0;
    // The type is returned as the scene manager's name for the id, not as the number.
    engine->returnString(call.scene()->nodeTypeName(node->typeId()));
    return 0;
}

// ---- properties and materials ------------------------------------------------------

s32 scriptLoadTexture(IScriptEngine* engine)
{
    NativeCall call(engine);
    if (call.count() != 1) {
        call.log("Could not load texture, wrong amount of parameters.");
        engine->returnBool(false);
        return 0;
    }
    video::IVideoDriver* driver = driverOf(call);
    // A missing driver and a failed load both end as null, which the script sees as false.
    video::ITexture* texture = driver ? driver->findOrLoadTexture(call.text(0).c_str()) : nullptr;
    // The script receives the name the texture reports for itself, not the text it passed in.
    if (texture)
        engine->returnString(texture->name().c_str());
    else
        engine->returnBool(false);
    return 0;
}

s32 scriptGetSceneNodeMaterialCount(IScriptEngine* engine)
{
    NativeCall call(engine);
    scene::ISceneNode* node = call.nodeArgument(1, "Could not get material count, wrong amount of parameters.",
                                                "Could not get material count, provided scene node is invalid.");
    if (!node) {
        engine->returnInt(0);
        return 0;
    }
    // This count is the upper bound that materialArgument checks an index against.
    engine->returnInt(static_cast<s32>(node->materialCount()));
    return 0;
}

// The material at argument 1, or null after the row's message.
video::SMaterial* materialArgument(const NativeCall& call, scene::ISceneNode* node, const char* invalidIndex)
{
    const s32 index = call.integer(1);
    video::SMaterial* material = nullptr;
    // The range is checked before the node is asked for a material. A bad index and a null
    // material both end in the same message below.
    if (index >= 0 && static_cast<u32>(index) < node->materialCount())
        material = node->material(static_cast<u32>(index));
    if (!material)
        call.log(invalidIndex);
    return material;
}

s32 scriptGetSceneNodeMaterialProperty(IScriptEngine* engine)
{
    NativeCall call(engine);
    scene::ISceneNode* node = call.nodeArgument(3, "Could not get material property, wrong amount of parameters.",
                                                "Could not get material property, provided scene node is invalid.");
    if (!node) {
        engine->returnBool(false);
        return 0;
    }
    // After a bad index the message is already logged; the null material then keeps the attribute
    // list null and the call ends by returning false.
    video::SMaterial* material = materialArgument(call, node, "Could not get material property, invalid material index.");
    video::IVideoDriver* driver = driverOf(call);
    // The caller owns this list and must release it.
    io::IAttributes* attributes = material && driver ? driver->materialToAttributes(*material) : nullptr;
    auto* spidermonkey = dynamic_cast<CSpidermonkeyScriptEngine*>(engine);
    if (!attributes || !spidermonkey || !spidermonkey->returnAttribute(attributes, call.text(2).c_str()))
        engine->returnBool(false);
    if (attributes)
        attributes->releaseReference();
    return 0;
}

s32 scriptSetSceneNodeMaterialProperty(IScriptEngine* engine)
{
    NativeCall call(engine);
    scene::ISceneNode* node = call.nodeArgument(4, "Could not set material property, wrong amount of parameters.",
                                                "Could not set material property, provided scene node is invalid.");
    if (!node)
        return 0;
    video::SMaterial* material = materialArgument(call, node, "Could not set material property, invalid material index.");
    video::IVideoDriver* driver = driverOf(call);
    io::IAttributes* attributes = material && driver ? driver->materialToAttributes(*material) : nullptr;
    // A non-null list also proves that material and driver are non-null, so both can be used below
    // without another test.
    if (!attributes)
        return 0;
    // This changes only the list. The material itself changes when materialFromAttributes reads
    // the list back, so the two calls must stay in this order. The value is passed as text
    // whatever the kind of the property.
    attributes->storeString(call.text(2).c_str(), call.text(3).c_str());
    driver->materialFromAttributes(*material, attributes);
    attributes->releaseReference();
    return 0;
}

s32 scriptSetSceneNodePositionWithoutCollision(IScriptEngine* engine)
{
    NativeCall call(engine);
    scene::ISceneNode* node = call.nodeArgument(4, "Could not set property, wrong amount of parameters.",
                                                "Could not set property, provided scene node is invalid.");
    if (!node)
        return 0;
    // Collision response animators are restarted before the move. One that still worked from the
    // old position could take the jump for ordinary movement and collide along the way. Other
    // animators are left alone.
    for (scene::ISceneNodeAnimator* behaviour : node->animators())
        if (behaviour->typeId() == scene::EKAT_COLLISION_RESPONSE)
            behaviour->restart();
    node->setPositionRaw(core::vector3df(call.number(1), call.number(2), call.number(3)));
    // The absolute transformation is brought up to date at once, so code that reads it before the
    // next scene update sees the new place.
    node->updateAbsoluteTransformation();
    return 0;
}

// ---- animation --------------------------------------------------------------------

// The animated mesh node behind a valid "amsh" or "kanm" node, else null.
scene::IAnimatedMeshSceneNode* animatedNode(scene::ISceneNode* node)
{
    // Null is accepted, so the result of nodeArgument can be passed straight in.
    if (!node || (node->typeId() != ANIMATED_MESH_NODE && node->typeId() != PROGRAM_ANIMATED_MESH_NODE))
        return nullptr;
    return dynamic_cast<scene::IAnimatedMeshSceneNode*>(node);
}

// The animated node argument of the animation natives, after their messages.
scene::IAnimatedMeshSceneNode* animationArgument(const NativeCall& call)
{
    // Only a wrong count or an invalid node is logged. A valid node of another type gives null
    // silently, and the calling native then does nothing.
    return animatedNode(call.nodeArgument(2, "Could not set animation, wrong amount of parameters.",
                                          "Could not set animation, provided scene node is invalid."));
}

// Picks the frame loop by name: first a range stored in the skinned mesh, then the built-in names
// "All" and "None". A name that matches none of these leaves the node unchanged.
s32 scriptSetSceneNodeAnimation(IScriptEngine* engine)
{
    NativeCall call(engine);
    scene::IAnimatedMeshSceneNode* animated = animationArgument(call);
    scene::IAnimatedMesh* mesh = animated ? animated->getMesh() : nullptr;
    // Named ranges exist only on skinned meshes, so other mesh types are left as they are.
    if (!mesh || mesh->meshType() != scene::EAMT_SKINNED)
        return 0;
    auto* skinned = dynamic_cast<scene::ISkinnedMesh*>(mesh);
    if (!skinned)
        return 0;
    const core::stringc name = call.text(1);
    // Stored ranges are searched first, so a mesh with its own range called "All" or "None" uses
    // that one instead of the built-in meaning.
    if (scene::ISkinnedMesh::SNamedAnimationRange* range = skinned->findAnimationRange(name.c_str(), true)) {
        animated->setFrameLoop(static_cast<s32>(range->StartFrame), static_cast<s32>(range->EndFrame));
        // A speed of zero is not applied, so the node keeps its current speed instead of standing
        // still.
        if (range->Speed != 0.0f)
            animated->setAnimationSpeed(range->Speed);
    } else if (equalsIgnoringCase(name.c_str(), "All")) {
        animated->setFrameLoop(0, static_cast<s32>(skinned->frameCount()));
        if (skinned->animationSpeed() != 0.0f)
            animated->setAnimationSpeed(skinned->animationSpeed());
    } else if (equalsIgnoringCase(name.c_str(), "None")) {
        // A loop from 0 to 0 holds the first frame; the speed is not changed, so a later range
        // without its own speed continues with it.
        animated->setFrameLoop(0, 0);
    }
    return 0;
}

s32 scriptSetSceneNodeAnimationLoop(IScriptEngine* engine)
{
    NativeCall call(engine);
    if (scene::IAnimatedMeshSceneNode* animated = animationArgument(call))
        animated->setLoopMode(call.boolean(1));
    return 0;
}

s32 scriptSetSceneNodeAnimationSpeed(IScriptEngine* engine)
{
    NativeCall call(engine);
    // Here zero is passed on as given, unlike the zero speed of a named range.
    if (scene::IAnimatedMeshSceneNode* animated = animationArgument(call))
        animated->setAnimationSpeed(call.number(1));
    return 0;
}

// ---- sound, files and system --------------------------------------------------------

s32 scriptPlaySound(IScriptEngine* engine)
{
    NativeCall call(engine);
    if (call.count() != 1) {
        call.log("Could not play sound, wrong amount of parameters");
        return 0;
    }
    // No handle goes back to the script. If playFile2D does hand over an object, its reference is
    // dropped at once because nothing here keeps it.
    if (sonavert::ISoundEngine* sound = soundEngineOf(call)) {
        // Neither tracked nor paused: the engine keeps the sound itself.
        if (sonavert::ISound* playing = sound->playFile2D(call.text(0).c_str(), false, false, false,
                                                          sonavert::ESM_AUTO, false))
            playing->drop();
    }
    return 0;
}

s32 scriptStopSound(IScriptEngine* engine)
{
    NativeCall call(engine);
    if (call.count() != 1) {
        call.log("Could not stop sound, wrong amount of parameters");
        return 0;
    }
    // Sounds are stopped through the source found by file name, since scriptPlaySound keeps no
    // handle to what it started. A file without a source is ignored.
    if (sonavert::ISoundEngine* sound = soundEngineOf(call)) {
        if (sonavert::ISoundSource* source = sound->findSource(call.text(0).c_str(), false))
            sound->stopSource(source);
    }
    return 0;
}

s32 scriptSetWorkingDirectory(IScriptEngine* engine)
{
    NativeCall call(engine);
    if (call.count() != 1) {
        call.log("Could not set working directory, wrong amount of parameters.");
        return 0;
    }
    const core::stringc directory = call.text(0);
    OstriluxDevice* device = call.device();
    io::IFileSystem* fileSystem = device ? device->fileSystem() : nullptr;
    // The script gets no result; success and failure show only in the logger, each with the
    // directory. A missing file system counts as failure.
    if (fileSystem && fileSystem->changeWorkingDirectory(directory.c_str()))
        call.log("Set working directory to", directory.c_str());
    else
        call.log("Could not set working directory to", directory.c_str());
    return 0;
}

// Does nothing, but its row in the table keeps the name defined for scripts that call it.
s32 scriptCleanMemory(IScriptEngine*)
{
    return 0;
}

s32 scriptWriteFileContent(IScriptEngine* engine)
{
    NativeCall call(engine);
    if (call.count() != 2) {
        call.log("Could not write file content, wrong amount of parameters.");
        return 0;
    }
    // The file is opened before the content is looked at, so an empty text still opens the file
    // and only the write is skipped.
    io::IWriteFile* file = createDiskFile(call.text(0));
    if (!file) {
        call.log("Could not open file for writing file content.");
        return 0;
    }
    const core::stringc content = call.text(1);
    // The length is taken from the string itself, and the bytes are written as they are, without
    // conversion.
    if (!content.empty())
        file->write(content.c_str(), static_cast<s32>(content.length()));
    file->releaseReference();
    return 0;
}

s32 scriptReadFileContent(IScriptEngine* engine)
{
    NativeCall call(engine);
    if (call.count() != 1) {
        call.log("Could not read file content, wrong amount of parameters.");
        return 0;
    }
    core::stringc content;
    // An empty name, a name that is not UTF-8 or a failed read sets no result and logs nothing.
    if (readDiskText(call.text(0), content))
        engine->returnString(content.c_str());
    return 0;
}

s32 scriptGetPlatform(IScriptEngine* engine)
{
    // The answer is a constant; no platform query is made.
    engine->returnString("windows");
    return 0;
}

// Running the script's command is the native's purpose: scripts come with the
// document the user chose to run, as the rest of its behaviour does.
s32 scriptSystem(IScriptEngine* engine)
{
    NativeCall call(engine);
    if (call.count() != 1) {
        call.log("Could not call system(), wrong amount of parameters.");
        return 0;
    }
    const core::stringc command = call.text(0);
    // Nothing is returned to the script, neither output nor an exit code.
    os::processServices().runCommand(command.c_str());
    return 0;
}

// ---- line tests ---------------------------------------------------------------------

core::line3d lineOf(const NativeCall& call, u32 first)
{
    // Six consecutive arguments make a start and an end point. With first = 1, arguments 1 to 3
    // are the start and 4 to 6 the end, leaving argument 0 for a node. Callers check the count
    // beforehand, because a missing number would read as 0.
    return core::line3d(core::vector3df(call.number(first), call.number(first + 1), call.number(first + 2)),
                        core::vector3df(call.number(first + 3), call.number(first + 4), call.number(first + 5)));
}

s32 scriptDoesLineCollideWithBoundingBoxOfSceneNode(IScriptEngine* engine)
{
    NativeCall call(engine);
    // Seven is the node plus the six coordinates. Another count or an invalid node gives no result
    // and no message.
    scene::ISceneNode* node = call.count() == 7 ? call.node(0) : nullptr;
    if (!node)
        return 0;
    // The box is in world space, so the script must give the line in world coordinates as well.
    engine->returnBool(node->worldBoundingBox().intersectsLine(lineOf(call, 1)));
    return 0;
}

// The editor has no world selector: one is built from the program's mesh
// nodes for the query.
scene::IMetaTriangleSelector* buildEditorSelector(scene::ISceneManager* sceneManager)
{
    scene::IMetaTriangleSelector* meta = sceneManager->createMetaTriangleSelector();
    if (!meta)
        return nullptr;
    core::array<scene::ISceneNode*> nodes;
    sceneManager->nodesOfType(PROGRAM_MESH_NODE, nodes, nullptr);
    // Nodes that are not mesh nodes, or have no mesh, are skipped, so the result may be an empty
    // selector but is still non-null.
    for (u32 i = 0; i < nodes.size(); ++i) {
        auto* meshNode = dynamic_cast<scene::IMeshSceneNode*>(nodes[i]);
        scene::IMesh* mesh = meshNode ? meshNode->getMesh() : nullptr;
        if (!mesh)
            continue;
        scene::ITriangleSelector* selector =
            sceneManager->createTriangleSelector(mesh, nodes[i], scene::isTerrainTileMeshNode(nodes[i]));
        // The meta selector holds on to what it is given, so the reference from the creation is
        // released here and the part lives as long as the meta selector does.
        if (selector) {
            meta->addSelector(selector);
            selector->releaseReference();
        }
    }
    // The caller owns the returned selector and must release it.
    return meta;
}

s32 scriptGetCollisionPointOfWorldWithLine(IScriptEngine* engine)
{
    NativeCall call(engine);
    scene::ISceneManager* sceneManager = call.scene();
    if (call.count() != 6 || !sceneManager)
        return 0;
    const core::line3d line = lineOf(call, 0);
    // The world selector is borrowed and must not be released here. Only a selector built for this
    // query is owned, which is why it is also kept in temporary.
    scene::ITriangleSelector* selector = sceneManager->worldSelector();
    scene::IMetaTriangleSelector* temporary = nullptr;
    io::IAttributes* parameters = sceneManager->parameters();
    // The flag matters only when there is no world selector. Without the flag, or with it set to
    // false, selector stays null and the script gets no result.
    if (!selector && parameters && parameters->contains("ULX_Editor") && parameters->fetchBool("ULX_Editor")) {
        // Built anew for each query, so it reflects the nodes as they are now, at a cost that
        // grows with the number of mesh nodes.
        temporary = buildEditorSelector(sceneManager);
        selector = temporary;
    }
    scene::ISceneCollisionManager* collision = sceneManager->collisionManager();
    core::vector3df point;
    core::triangle3df triangle;
    // Only the point is passed on; the triangle is there because the call fills it in. When
    // nothing is hit, no result is set.
    if (selector && collision && collision->rayHitPoint(line, selector, point, triangle, true))
        engine->returnVector3d(point.X, point.Y, point.Z);
    // selector may be the same object as temporary, so the release has to wait until the ray test
    // is done.
    if (temporary)
        temporary->releaseReference();
    return 0;
}

// One row of the registration table: a handler and the name scripts call it by.
struct SNative
{
    ScriptNativeHandler handler;
    const char* name;
};

// Rows are registered from top to bottom. The strings are the interface to scripts, so renaming
// one breaks the scripts that call it, while a handler can be renamed freely.
const SNative sceneNatives[] = {
    {scriptGetSceneNodeFromName, "qbxGetSceneNodeFromName"},
    {scriptGetSceneNodeFromId, "qbxGetSceneNodeFromId"},
    {scriptSetSceneNodeProperty, "qbxSetSceneNodeProperty"},
    {scriptGetSceneNodeProperty, "qbxGetSceneNodeProperty"},
    {scriptGetRootSceneNode, "qbxGetRootSceneNode"},
    {scriptGetSceneNodeChildCount, "qbxGetSceneNodeChildCount"},
    {scriptGetChildSceneNode, "qbxGetChildSceneNode"},
    {scriptRemoveSceneNode, "qbxRemoveSceneNode"},
    {scriptSetSceneNodeParent, "qbxSetSceneNodeParent"},
    {scriptLoadTexture, "qbxLoadTexture"},
    {scriptGetSceneNodeMaterialCount, "qbxGetSceneNodeMaterialCount"},
    {scriptGetSceneNodeMaterialProperty, "qbxGetSceneNodeMaterialProperty"},
    {scriptSetSceneNodeMaterialProperty, "qbxSetSceneNodeMaterialProperty"},
    {scriptPlaySound, "qbxPlaySound"},
    {scriptStopSound, "qbxStopSound"},
    {scriptGetSceneNodeType, "qbxGetSceneNodeType"},
    {scriptSetWorkingDirectory, "qbxSetWorkingDirectory"},
    {scriptSetSceneNodePositionWithoutCollision, "qbxSetSceneNodePositionWithoutCollision"},
    {scriptSetSceneNodeAnimation, "qbxSetSceneNodeAnimation"},
    {scriptSetSceneNodeAnimationLoop, "qbxSetSceneNodeAnimationLoop"},
    {scriptSetSceneNodeAnimationSpeed, "qbxSetSceneNodeAnimationSpeed"},
    {scriptCleanMemory, "qbxCleanMemory"},
    {scriptWriteFileContent, "qbxWriteFileContent"},
    {scriptReadFileContent, "qbxReadFileContent"},
    {scriptDoesLineCollideWithBoundingBoxOfSceneNode, "qbxDoesLineCollideWithBoundingBoxOfSceneNode"},
    {scriptGetCollisionPointOfWorldWithLine, "qbxGetCollisionPointOfWorldWithLine"},
    {scriptGetPlatform, "qbxGetPlatform"},
    {scriptSystem, "system"},
};

// The 28 rows here and the 18 mesh natives make 46, which sceneNativeCount must equal. Adding or
// removing a row without adjusting that constant stops the build.
static_assert(sizeof(sceneNatives) / sizeof(sceneNatives[0]) + meshNativeCount == sceneNativeCount);

} // namespace

// Returns true only if every registration succeeded, the mesh natives included.
bool registerSceneNatives(IScriptEngine& engine)
{
    bool ok = true;
    // The call stands to the left of &&, so it runs even when an earlier one failed. With ok
    // first, one failure would skip all the rows after it.
    for (const SNative& native : sceneNatives)
        ok = engine.registerNativeFunction(native.handler, native.name) && ok;
    // The same order applies here: the mesh natives are registered even if a row above failed.
    return registerMeshNatives(engine) && ok;
}

} // namespace ulx::script

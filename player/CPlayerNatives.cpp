// The player's natives of the scripting API, which reach the player through
// thePlayer, and the player's shader-constant callback.

#include "player/CPlayer.h"

#include "foundation/device/OstriluxDevice.h"
#include "player/INetworkSupport.h"
#include "player/IPhysicsSimulation.h"
#include "player/IQBActionHandler.h"
#include "player/IQBVariable.h"
#include "player/IScriptEngine.h"
#include "player/ScriptNativeCall.h"
#include "player/behaviours/CKestoAnimatorCollisionResponse.h"
#include "player/behaviours/CKestoAnimatorExtensionScript.h"
#include "player/behaviours/CKestoAnimatorGameAI.h"
#include "player/behaviours/CKestoAnimatorRigidPhysicsBody.h"
#include "player/behaviours/KestoAnimatorTypes.h"
#include "scene/ESceneNodeTypes.h"
#include "scene/ICameraSceneNode.h"
#include "scene/IMetaTriangleSelector.h"
#include "scene/ISceneCollisionManager.h"
#include "scene/ITriangleSelector.h"
#include "scene/device/ICursorControl.h"
#include "video/IGPUProgrammingServices.h"
#include "video/IMaterialRendererServices.h"
#include "video/ITexture.h"
#include "video/IVideoDriver.h"

#include <cstring>

using namespace ulx;
using script::NativeCall;

namespace {

// Binds the scripting API to the running player. A script call enters through a handler in the
// table near the end, which checks its arguments and the player objects it needs, acts on them
// through thePlayer, and hands any result to the script with one of the engine's return calls; the
// C++ return value is 0 throughout. Two pieces of player state open short windows: inFrameEvents
// lets the drawing natives work during a frame's script events, and shaderServices lets shader
// constants be set while setConstants runs the script callback. registerPlayerNatives must have
// run before a script can reach these handlers.
constexpr u32 PROGRAM_CAMERA_NODE = scene::makeNodeTypeId('k', 'c', 'a', 'm');

// The player's current scene, which its natives act on.
scene::ISceneManager* currentScene()
{
    return thePlayer ? thePlayer->currentSceneManager : nullptr;
}

// Argument i when it is a node of the player's current scene.
scene::ISceneNode* playerNode(const NativeCall& call, u32 i)
{
    scene::ISceneManager* sceneManager = currentScene();
    // The kind is tested before the pointer is fetched, so a number or a text is never taken for
    // an address.
    if (call.kind(i) != io::EAK_USER_POINTER || !sceneManager)
        return nullptr;
    auto* node = static_cast<scene::ISceneNode*>(call.arguments()->fetchUserPointerAt(static_cast<s32>(i)));
    // A script can hold a node longer than the node lives, or carry it over a scene switch. The
    // pointer is therefore looked up in the current tree before use, and one that is not found
    // there counts as no node.
    return node && scene::isSceneNodeInTree(sceneManager, node) ? node : nullptr;
}

video::IVideoDriver* playerDriver()
{
    // The device is null when start-up could not create one, so callers must expect a null driver.
    // A driver that is not null also proves thePlayer is set, which the drawing natives rely on.
    return thePlayer && thePlayer->device ? thePlayer->device->videoDriver() : nullptr;
}

gui::ICursorControl* playerCursor()
{
    return thePlayer && thePlayer->device ? thePlayer->device->cursorControl() : nullptr;
}

// ---- nodes, behaviours and input handlers ------------------------------------------

s32 scriptCloneSceneNode(IScriptEngine* engine)
{
    NativeCall call(engine);
    scene::ISceneNode* node = call.count() == 1 ? playerNode(call, 0) : nullptr;
    if (!node)
        return 0;
    scene::ISceneManager* sceneManager = currentScene();
    scene::ISceneNode* clone = node->clone(nullptr, nullptr, nullptr);
    if (!clone)
        return 0;
    // Without a parent the clone is the caller's alone and in no scene.
    if (!clone->parent()) {
        clone->releaseReference();
        return 0;
    }
    // Past the parent check the parent keeps the clone alive, so this function drops no reference
    // on it from here on.
    scene::fixUpClonedNodeIds(node, clone, clone, sceneManager, false);
    if (scene::ITriangleSelector* selector = node->triangleSelector()) {
        // The clone needs a selector of its own, tied to its own node; sharing the source's would
        // leave its collision triangles with the source node.
        if (scene::ITriangleSelector* copy = selector->clone(clone)) {
            clone->setTriangleSelector(copy);
            // The scene's world selector must also learn of the copy, or tests against the whole
            // world would miss the clone. Only a meta selector can take another entry; with any
            // other kind the copy stays on the clone alone.
            auto* world = dynamic_cast<scene::IMetaTriangleSelector*>(sceneManager->worldSelector());
            if (world)
                world->addSelector(copy);
            // Gives back the reference that came with the copy, and only after the node and the
            // world selector have been given it.
            copy->releaseReference();
        }
    }
    engine->returnSceneNode(clone);
    return 0;
}

s32 scriptRegisterBehaviorEventReceiver(IScriptEngine* engine)
{
    NativeCall call(engine);
    if (call.count() != 2 || !thePlayer)
        return 0;
    // The cast gives null when no behaviour is current or when it is of another class, and the
    // call then has no effect.
    if (auto* behaviour = dynamic_cast<scene::CKestoAnimatorExtensionScript*>(thePlayer->currentExtensionScriptBehavior))
        behaviour->registerEventReceiver(call.boolean(0), call.boolean(1));
    return 0;
}

// An empty text turns the kind off.
void rememberHandler(IScriptEngine* engine, core::stringc CPlayer::*handler)
{
    // The member pointer lets four natives share this code. Only the function's name is stored, so
    // handleEvent looks it up at each event, and a second registration replaces the first.
    NativeCall call(engine);
    if (call.count() >= 1 && thePlayer)
        thePlayer->*handler = call.text(0);
}

// handleEvent calls the named function with the key code when a key goes down.
s32 scriptRegisterKeyDownEvent(IScriptEngine* engine)
{
    rememberHandler(engine, &CPlayer::keyDownHandler);
    return 0;
}

s32 scriptRegisterKeyUpEvent(IScriptEngine* engine)
{
    rememberHandler(engine, &CPlayer::keyUpHandler);
    return 0;
}

// The function receives the button's offset from the left one, so a left press arrives as 0.
s32 scriptRegisterMouseDownEvent(IScriptEngine* engine)
{
    rememberHandler(engine, &CPlayer::mouseDownHandler);
    return 0;
}

s32 scriptRegisterMouseUpEvent(IScriptEngine* engine)
{
    rememberHandler(engine, &CPlayer::mouseUpHandler);
    return 0;
}

s32 scriptSwitchToScene(IScriptEngine* engine)
{
    NativeCall call(engine);
    if (call.count() >= 1 && thePlayer)
        thePlayer->switchToScene(call.text(0).c_str());
    return 0;
}

// ---- window, cursor and screen ----------------------------------------------------------

s32 scriptGetMousePosX(IScriptEngine* engine)
{
    // Without a cursor control no value is handed back at all, not even 0.
    if (gui::ICursorControl* cursor = playerCursor())
        engine->returnInt(cursor->position().X);
    return 0;
}

s32 scriptGetMousePosY(IScriptEngine* engine)
{
    if (gui::ICursorControl* cursor = playerCursor())
        engine->returnInt(cursor->position().Y);
    return 0;
}

s32 scriptGetScreenWidth(IScriptEngine* engine)
{
    if (video::IVideoDriver* driver = playerDriver())
        engine->returnInt(static_cast<s32>(driver->screenSize().Width));
    return 0;
}

s32 scriptGetScreenHeight(IScriptEngine* engine)
{
    if (video::IVideoDriver* driver = playerDriver())
        engine->returnInt(static_cast<s32>(driver->screenSize().Height));
    return 0;
}

s32 scriptInvokeAction(IScriptEngine* engine)
{
    NativeCall call(engine);
    scene::ISceneManager* sceneManager = currentScene();
    if (call.count() < 1 || !sceneManager)
        return 0;
    // The second argument is optional. If it is absent, is not a node or is no longer in the
    // scene, the action runs on the root node instead.
    scene::ISceneNode* node = call.count() >= 2 ? playerNode(call, 1) : nullptr;
    if (!node)
        node = sceneManager->rootNode();
    const s32 index = call.integer(0);
    // The sign is tested before the cast to unsigned. With three handlers listed, 0 to 2 go on,
    // while -1 and 3 end here. thePlayer needs no test of its own, since a current scene was found
    // through it.
    if (index < 0 || static_cast<u32>(index) >= thePlayer->actionHandlers.size())
        return 0;
    if (IQBActionHandler* handler = thePlayer->actionHandlers[static_cast<u32>(index)])
        handler->runAll(node, sceneManager);
    return 0;
}

// ---- drawing during the frame -------------------------------------------------------------

core::recti rectangleOf(const NativeCall& call)
{
    // Argument 0 is the colour or the texture name, so the corners start at 1. The last two are
    // the opposite corner, not a width and height: 10, 20, 110, 70 covers 100 by 50 pixels.
    return core::recti(call.integer(1), call.integer(2), call.integer(3), call.integer(4));
}

s32 scriptDrawColoredRectangle(IScriptEngine* engine)
{
    NativeCall call(engine);
    video::IVideoDriver* driver = playerDriver();
    // inFrameEvents is true only while drawFrame calls the script's frame events, between
    // beginFrame and endFrame. Calls from other places draw nothing, and neither does a frame that
    // goes through the VR support, as that branch never sets the flag.
    if (call.count() != 5 || !driver || !thePlayer->inFrameEvents)
        return 0;
    // Script integers are signed, and the cast keeps their bits: the colour 0xFF000000 is
    // -16777216 as a signed number and becomes the same colour again.
    driver->drawRect(video::SColor(static_cast<u32>(call.integer(0))), rectangleOf(call), nullptr);
    return 0;
}

void drawTextureRectangle(IScriptEngine* engine, bool useAlpha)
{
    NativeCall call(engine);
    video::IVideoDriver* driver = playerDriver();
    if (call.count() != 5 || !driver || !thePlayer->inFrameEvents)
        return;
    video::ITexture* texture = driver->findOrLoadTexture(call.text(0).c_str());
    if (!texture)
        return;
    // The source is the whole picture, so the target rectangle alone sets the scale. A 64 by 32
    // picture drawn to 10, 20, 138, 84 fills 128 by 64 pixels, twice its size.
    const core::size2du& size = texture->requestedSize();
    const core::recti source(0, 0, static_cast<s32>(size.Width), static_cast<s32>(size.Height));
    driver->drawImageScaled(texture, rectangleOf(call), source, nullptr, nullptr, useAlpha, false);
}

s32 scriptDrawTextureRectangle(IScriptEngine* engine)
{
    drawTextureRectangle(engine, false);
    return 0;
}

s32 scriptDrawTextureRectangleWithAlpha(IScriptEngine* engine)
{
    drawTextureRectangle(engine, true);
    return 0;
}

s32 scriptEndProgram(IScriptEngine*)
{
    // This only asks the device to close. The main loop ends at its next device->run test, so the
    // calling script and the current frame still finish.
    if (thePlayer && thePlayer->device)
        thePlayer->device->closeDevice();
    return 0;
}

s32 scriptSetCloseOnEscapePressed(IScriptEngine* engine)
{
    NativeCall call(engine);
    if (call.count() != 1 || !thePlayer)
        return 0;
    thePlayer->closeOnEscape = call.boolean(0);
    // The caption depends on closeOnEscape, so it is composed again after the flag is set; the
    // window is touched only if the text differs.
    thePlayer->updateWindowCaption(false);
    return 0;
}

s32 scriptSetCursorVisible(IScriptEngine* engine)
{
    NativeCall call(engine);
    gui::ICursorControl* cursor = playerCursor();
    if (call.count() == 1 && cursor)
        cursor->setVisible(call.boolean(0));
    return 0;
}

// ---- cameras -----------------------------------------------------------------------------

s32 scriptSetActiveCamera(IScriptEngine* engine)
{
    NativeCall call(engine);
    scene::ISceneNode* node = call.count() == 1 ? playerNode(call, 0) : nullptr;
    // Both camera node types are accepted, the engine's own and the program's. A node of another
    // type is ignored and the active camera stays.
    if (!node || (node->typeId() != scene::ESNT_CAMERA && node->typeId() != PROGRAM_CAMERA_NODE))
        return 0;
    // This takes effect at once, unlike setPendingActiveCamera, whose camera waits for the end of
    // a frame. The scene cannot be null here, because playerNode found the node in it.
    if (auto* camera = dynamic_cast<scene::ICameraSceneNode*>(node))
        currentScene()->setActiveCamera(camera);
    return 0;
}

s32 scriptGetActiveCamera(IScriptEngine* engine)
{
    if (scene::ISceneManager* sceneManager = currentScene())
        engine->returnSceneNode(sceneManager->activeCamera());
    return 0;
}

s32 scriptGet3DPosFrom2DPos(IScriptEngine* engine)
{
    NativeCall call(engine);
    scene::ISceneManager* sceneManager = currentScene();
    scene::ISceneCollisionManager* collision = sceneManager ? sceneManager->collisionManager() : nullptr;
    if (call.count() != 2 || !collision)
        return 0;
    // The script gets the far end of the ray through the screen point, not a hit on any geometry.
    // To pick something it must test the line to this point itself.
    const core::line3d ray = collision->rayFromScreenPoint(core::position2di(call.integer(0), call.integer(1)),
                                                           sceneManager->activeCamera());
    engine->returnVector3d(ray.End.X, ray.End.Y, ray.End.Z);
    return 0;
}

s32 scriptGet2DPosFrom3DPos(IScriptEngine* engine)
{
    NativeCall call(engine);
    scene::ISceneManager* sceneManager = currentScene();
    scene::ISceneCollisionManager* collision = sceneManager ? sceneManager->collisionManager() : nullptr;
    if (call.count() != 3 || !collision)
        return 0;
    const core::position2di point = collision->screenPointOf(
        core::vector3df(call.number(0), call.number(1), call.number(2)), sceneManager->activeCamera());
    // The screen point travels in a 3D vector with Z at 0, so the script reads X and Y only.
    engine->returnVector3d(static_cast<f32>(point.X), static_cast<f32>(point.Y), 0.0f);
    return 0;
}

// ---- variables --------------------------------------------------------------------------

s32 scriptGetQuindleboxVariable(IScriptEngine* engine)
{
    NativeCall call(engine);
    if (call.count() != 1 || !thePlayer)
        return 0;
    // The false keeps a read from creating the variable. An unknown name answers 0, which a script
    // cannot tell from a variable that holds 0.
    IQBVariable* variable = thePlayer->getVariable(call.text(0).c_str(), false);
    if (!variable) {
        engine->returnInt(0);
        return 0;
    }
    if (variable->isString())
        engine->returnString(variable->valueAsText());
    else if (variable->isFloat())
        engine->returnFloat(variable->valueAsFloat());
    else if (variable->isInt())
        engine->returnInt(variable->valueAsInt());
    else
        engine->returnInt(0);
    // getVariable gave this function a reference. It is dropped only after the value has been
    // handed over, since the text may belong to the variable.
    variable->releaseReference();
    return 0;
}

s32 scriptSetQuindleboxVariable(IScriptEngine* engine)
{
    NativeCall call(engine);
    if (call.count() != 2 || !thePlayer)
        return 0;
    // The true creates a variable that does not exist yet; null can still come back, and the value
    // is then dropped.
    IQBVariable* variable = thePlayer->getVariable(call.text(0).c_str(), true);
    if (!variable)
        return 0;
    // Any other kind is its attribute's text: a vector's "x, y, z", true's
    // "true".
    if (call.kind(1) == io::EAK_INT)
        variable->setInt(call.integer(1));
    else if (call.kind(1) == io::EAK_FLOAT)
        variable->setFloat(call.number(1));
    else
        variable->setString(call.text(1).c_str());
    // The player is told after the new value is in place, so that it acts on that value, and
    // before the release, so that the variable is still alive.
    thePlayer->onVariableChanged(variable);
    variable->releaseReference();
    return 0;
}

// ---- HTTP -----------------------------------------------------------------------------

s32 scriptDoHTTPRequestImpl(IScriptEngine* engine)
{
    NativeCall call(engine);
    // The address must be a real string; a number is not turned into text. On this and the
    // empty-text exit the script gets no id.
    if (!thePlayer || !thePlayer->networkSupport || call.kind(0) != io::EAK_STRING)
        return 0;
    const core::stringc url = call.text(0);
    if (url.empty())
        return 0;
    // The script gets the request's id now and the data later: onRequestFinished passes the same
    // id to qbxDoHTTPRequestFinishImpl, which is how an answer is matched to its request.
    engine->returnInt(thePlayer->networkSupport->request(url.c_str(), thePlayer));
    return 0;
}

s32 scriptCancelHTTPRequest(IScriptEngine* engine)
{
    NativeCall call(engine);
    if (call.count() == 1 && thePlayer && thePlayer->networkSupport)
        thePlayer->networkSupport->cancelRequest(call.integer(0));
    return 0;
}

// ---- script materials ------------------------------------------------------------------

s32 scriptCreateMaterialImpl(IScriptEngine* engine)
{
    NativeCall call(engine);
    if (call.count() != 4) {
        call.log("Wrong amount of arguments for qbxCreateMaterial().");
        return 0;
    }
    video::IVideoDriver* driver = playerDriver();
    video::IGPUProgrammingServices* gpu = driver ? driver->gpuProgramming() : nullptr;
    // Without shader support the script gets -1, whereas a wrong argument count is logged and
    // returns no value.
    if (!gpu) {
        engine->returnInt(-1);
        return 0;
    }
    const core::stringc vertexProgram = call.text(0);
    const core::stringc pixelProgram = call.text(1);
    // A base of -1 means none was chosen and becomes material type 0; other numbers are passed on
    // as they are.
    s32 base = call.integer(2);
    if (base == -1)
        base = 0;
    // An empty program is passed as null, not as empty source. The player is registered as the
    // callback, so setConstants later receives the fourth argument as userData, where -1 means
    // that no script callback is wanted.
    const s32 id = gpu->registerHighLevelShader(
        vertexProgram.empty() ? nullptr : vertexProgram.c_str(), "main", video::EVST_VS_3_0,
        pixelProgram.empty() ? nullptr : pixelProgram.c_str(), "main", video::EPST_PS_3_0, thePlayer,
        static_cast<video::EMaterialType>(base), call.integer(3));
    engine->returnInt(id);
    return 0;
}

s32 scriptSetShaderConstant(IScriptEngine* engine)
{
    NativeCall call(engine);
    // Set only while setConstants is running, so it doubles as the test that a shader callback is
    // in progress. The argument count is checked after it.
    video::IMaterialRendererServices* services = thePlayer ? thePlayer->shaderServices : nullptr;
    if (!services) {
        call.log("Your can call qbxSetShaderConstant() only during a shader callback.");
        return 0;
    }
    if (call.count() != 6) {
        call.log("Wrong amount of arguments for qbxSetShaderConstant().");
        return 0;
    }
    const core::stringc name = call.text(1);
    // A constant is set as four floats, even if the shader needs fewer. The arguments 2, "tint",
    // 1, 0.5, 0, 1 set the pixel constant tint to (1, 0.5, 0, 1); a first argument of 1 would
    // address the vertex shader.
    const f32 values[4] = {call.number(2), call.number(3), call.number(4), call.number(5)};
    switch (call.integer(0)) {
    case 1:
        services->setVertexShaderConstant(name.c_str(), values, 4);
        break;
    case 2:
        services->setPixelShaderConstant(name.c_str(), values, 4);
        break;
    default:
        call.log("Invalid shader type set for qbxSetShaderConstant().");
        break;
    }
    return 0;
}

// ---- physics, characters, console ------------------------------------------------------------

s32 scriptSetPhysicsVelocity(IScriptEngine* engine)
{
    NativeCall call(engine);
    scene::ISceneNode* node = call.count() == 4 ? playerNode(call, 0) : nullptr;
    if (!node)
        return 0;
    const f32 x = call.number(1);
    const f32 y = call.number(2);
    const f32 z = call.number(3);
    // The two tests are independent, so a node with both behaviours gets the velocity in both, and
    // a node with neither is left alone.
    if (auto* response =
            dynamic_cast<scene::CKestoAnimatorCollisionResponse*>(node->animatorOfType(scene::EKAT_COLLISION_RESPONSE)))
        response->setLinearVelocity(x, y, z);
    if (auto* body =
            dynamic_cast<scene::CKestoAnimatorRigidPhysicsBody*>(node->animatorOfType(scene::EKAT_RIGID_PHYSICS_BODY)))
        body->setLinearVelocity(x, y, z);
    return 0;
}

s32 scriptUpdatePhysicsGeometry(IScriptEngine*)
{
    // Null when the current scene has no physics world, and the call then does nothing.
    if (physics::IPhysicsSimulation* world = thePlayer ? thePlayer->getPhysicsWorld() : nullptr)
        world->rebuildStaticWorld(0, 0, 0, 1000000);
    return 0;
}

s32 scriptAICommand(IScriptEngine* engine)
{
    NativeCall call(engine);
    // Two arguments are enough for "cancel"; the other commands read their target from the third.
    scene::ISceneNode* node = call.count() >= 2 ? playerNode(call, 0) : nullptr;
    auto* character =
        node ? dynamic_cast<scene::CKestoAnimatorGameAI*>(node->animatorOfType(scene::EKAT_GAME_AI)) : nullptr;
    if (!character)
        return 0;
    const core::stringc command = call.text(1);
    // Commands are compared exactly, including case, and an unknown one is ignored without a log
    // line.
    if (command == "cancel") {
        character->cancelCommand(node);
    } else if (command == "moveto") {
        const core::vector3df target = call.vector(2);
        character->commandMoveTo(node, target.X, target.Y, target.Z);
    } else if (command == "attack") {
        // The target passes the same tree check as the character. If it has gone, no command is
        // given and the character carries on as before.
        if (scene::ISceneNode* target = playerNode(call, 2))
            character->commandAttack(node, target);
    }
    return 0;
}

s32 scriptPrint(IScriptEngine* engine)
{
    NativeCall call(engine);
    if (!thePlayer)
        return 0;
    core::stringw line;
    line.assignNarrowText(call.text(0).c_str());
    // The true keeps repeated lines, so a script printing the same text twice sees it twice.
    // Engine log text is instead dropped when it equals one of the last ten lines.
    thePlayer->printToConsole(line.c_str(), true);
    return 0;
}

// Pairs a handler with the name under which scripts call it.
struct SNative
{
    ScriptNativeHandler handler;
    const char* name;
};

// Registration follows the order of the rows, so a new native belongs at its place in the API's
// order.
const SNative playerNatives[] = {
    {scriptCloneSceneNode, "qbxCloneSceneNode"},
    {scriptRegisterBehaviorEventReceiver, "qbxRegisterBehaviorEventReceiver"},
    {scriptRegisterKeyDownEvent, "qbxRegisterKeyDownEvent"},
    {scriptRegisterKeyUpEvent, "qbxRegisterKeyUpEvent"},
    {scriptRegisterMouseDownEvent, "qbxRegisterMouseDownEvent"},
    {scriptRegisterMouseUpEvent, "qbxRegisterMouseUpEvent"},
    {scriptSwitchToScene, "qbxSwitchToScene"},
    {scriptGetMousePosX, "qbxGetMousePosX"},
    {scriptGetMousePosY, "qbxGetMousePosY"},
    {scriptGetScreenWidth, "qbxGetScreenWidth"},
    {scriptGetScreenHeight, "qbxGetScreenHeight"},
    {scriptInvokeAction, "qbxInvokeAction"},
    {scriptDrawColoredRectangle, "qbxDrawColoredRectangle"},
    {scriptDrawTextureRectangle, "qbxDrawTextureRectangle"},
    {scriptDrawTextureRectangleWithAlpha, "qbxDrawTextureRectangleWithAlpha"},
    {scriptEndProgram, "qbxEndProgram"},
    {scriptSetCloseOnEscapePressed, "qbxSetCloseOnEscapePressed"},
    {scriptSetCursorVisible, "qbxSetCursorVisible"},
    {scriptSetActiveCamera, "qbxSetActiveCamera"},
    {scriptGetActiveCamera, "qbxGetActiveCamera"},
    {scriptGet3DPosFrom2DPos, "qbxGet3DPosFrom2DPos"},
    {scriptGet2DPosFrom3DPos, "qbxGet2DPosFrom3DPos"},
    {scriptGetQuindleboxVariable, "qbxGetQuindleboxVariable"},
    {scriptSetQuindleboxVariable, "qbxSetQuindleboxVariable"},
    {scriptDoHTTPRequestImpl, "qbxDoHTTPRequestImpl"},
    {scriptCancelHTTPRequest, "qbxCancelHTTPRequest"},
    {scriptCreateMaterialImpl, "qbxCreateMaterialImpl"},
    {scriptSetShaderConstant, "qbxSetShaderConstant"},
    {scriptSetPhysicsVelocity, "qbxSetPhysicsVelocity"},
    {scriptUpdatePhysicsGeometry, "qbxUpdatePhysicsGeometry"},
    {scriptAICommand, "qbxAICommand"},
    {scriptPrint, "print"},
};

// Stops the build when a row is added or lost without this count, which the header also states,
// being changed.
static_assert(sizeof(playerNatives) / sizeof(playerNatives[0]) == 32);

} // namespace

void registerPlayerNatives(IScriptEngine& engine)
{
    // The names are string literals and live as long as the program, so the engine may keep the
    // pointers.
    for (const SNative& native : playerNatives)
        engine.registerNativeFunction(native.handler, native.name);
}

// Called when a material registered by scriptCreateMaterialImpl is about to draw. It sets three
// matrices under fixed names, then lets the script add its own constants.
void CPlayer::setConstants(video::IMaterialRendererServices* services, s32 userData)
{
    video::IVideoDriver* driver = services ? services->videoDriver() : nullptr;
    if (!driver)
        return;
    shaderServices = services;
    const core::matrix4& world = driver->matrix(video::ETS_WORLD);
    // The matrix starts without defined contents and is filled by computeInverse. A world matrix
    // that has no inverse, such as one with a scale of 0 on an axis, is used itself, so the shader
    // never receives undefined values.
    core::matrix4 inverse(world, core::EMC_NOTHING);
    if (!world.computeInverse(inverse))
        inverse = world;
    services->setVertexShaderConstant("mInvWorld", inverse.M, 16);
    // The rightmost matrix applies first: a vertex goes from model to world, then to view, then to
    // projection. Another order would give wrong positions.
    const core::matrix4 worldViewProjection =
        driver->matrix(video::ETS_PROJECTION) * driver->matrix(video::ETS_VIEW) * world;
    services->setVertexShaderConstant("mWorldViewProj", worldViewProjection.M, 16);
    const core::matrix4 transposedWorld = world.transposed();
    services->setVertexShaderConstant("mTransWorld", transposedWorld.M, 16);
    // This is the only span in which qbxSetShaderConstant can work, as shaderServices is set
    // before the call and cleared after it.
    if (userData != -1 && scriptEngine)
        scriptEngine->callFunction("qbxCallShaderCallbackImpl", userData);
    // Cleared so that a later qbxSetShaderConstant is refused with a log line and does not use
    // services from a draw that is over.
    shaderServices = nullptr;
}

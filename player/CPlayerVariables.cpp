// The player's variables: the list with its case-blind names, the node and
// system variables that address live properties ("#node.property"), the
// registry store, the current extension-script behaviour and the registered
// action lists.

#include "player/CPlayer.h"

#include "player/CKestoVariable.h"
#include "player/CPlayerRegistry.h"
#include "player/IQBAction.h"
#include "player/IQBActionHandler.h"
#include "player/behaviours/CKestoAnimatorCameraFPS.h"
#include "player/behaviours/CKestoAnimatorCollisionResponse.h"
#include "player/behaviours/CKestoAnimatorGameAI.h"
#include "player/behaviours/CKestoAnimatorKeyboardControlled.h"
#include "player/behaviours/CQBActionShoot.h"
#include "player/behaviours/KestoAnimatorTypes.h"
#include "scene/ISceneNode.h"
#include "sound/ISoundEngine.h"

#include <climits>

using namespace ulx;
using namespace ulx::scene;

namespace {

// A registry value is read into a buffer of this size, less one byte for
// the terminating zero.
constexpr s32 REGISTRY_VALUE_BUFFER = 4084;

template <class Kind>
Kind* behaviourOfType(ISceneNode* node, s32 type)
{
    return node ? dynamic_cast<Kind*>(node->animatorOfType(type)) : nullptr;
}

// The speed's owner: the first-person camera, else the keyboard-controlled
// character, else the game character.
struct SpeedOwner
{
    CKestoAnimatorCameraFPS* camera = nullptr;
    CKestoAnimatorKeyboardControlled* keyboard = nullptr;
    CKestoAnimatorGameAI* character = nullptr;
};

SpeedOwner speedOwner(ISceneNode* node)
{
    SpeedOwner owner;
    if ((owner.camera = behaviourOfType<CKestoAnimatorCameraFPS>(node, EKAT_CAMERA_FPS)))
        return owner;
    if ((owner.keyboard = behaviourOfType<CKestoAnimatorKeyboardControlled>(node, EKAT_KEYBOARD_CONTROLLED)))
        return owner;
    owner.character = behaviourOfType<CKestoAnimatorGameAI>(node, EKAT_GAME_AI);
    return owner;
}

CQBActionShoot* shootActionOf(ISceneNodeAnimator* behaviour)
{
    return dynamic_cast<CQBActionShoot*>(behaviour->findActionOfType(QB_ACTION_SHOOT));
}

// Volumes out of range, NaN among them, give the nearest end.
f32 clampedTo(f32 value, f32 high)
{
    if (!(value > 0.0f))
        return 0.0f;
    return value < high ? value : high;
}

} // namespace

IQBVariable* CPlayer::getVariable(const char* name, bool create)
{
    if (!name)
        return nullptr;
    const core::stringc wanted(name);
    for (u32 i = 0; i < variables.size(); ++i) {
        if (variables[i]->nameString().equalsIgnoringAsciiCase(wanted)) {
            variables[i]->addReference();
            return variables[i];
        }
    }
    if (IQBVariable* live = readNodeVariable(name))
        return live;
    if (!create)
        return nullptr;
    // A new variable is the integer 0 with an empty text: actions compare
    // it as a number.
    auto* variable = new CKestoVariable();
    variable->setName(name);
    variables.append(variable);
    variable->addReference();
    return variable;
}

bool CPlayer::parseNodeVariableName(const char* name, ISceneNode*& node, core::stringc& property) const
{
    node = nullptr;
    if (!name || !name[0] || !currentSceneManager || name[0] != '#')
        return false;
    const core::stringc text(name);
    const s32 dot = text.findText(".");
    if (dot < 0 || static_cast<u32>(dot) + 1 >= text.length())
        return false;
    property = text.substring(static_cast<u32>(dot) + 1, static_cast<s32>(text.length()) - dot - 1);
    const core::stringc nodeName = text.substring(1, dot - 1);
    if (nodeName == "system")
        return true;
    node = currentSceneManager->nodeByName(nodeName.c_str(), nullptr);
    return node != nullptr;
}

IQBVariable* CPlayer::readNodeVariable(const char* name)
{
    ISceneNode* node = nullptr;
    core::stringc property;
    if (!parseNodeVariableName(name, node, property))
        return nullptr;
    auto* variable = new CKestoVariable();
    variable->setName(name);
    variable->setInt(0);

    if (property == "soundvolume") {
        if (soundEngine)
            variable->setFloat(clampedTo(soundEngine->masterVolume() * 100.0f, 100.0f));
    } else if (!node) {
        // The system has no other property.
    } else if (property == "health") {
        if (auto* character = behaviourOfType<CKestoAnimatorGameAI>(node, EKAT_GAME_AI))
            variable->setInt(character->health());
    } else if (property == "movementspeed") {
        const SpeedOwner owner = speedOwner(node);
        if (owner.camera)
            variable->setFloat(owner.camera->moveSpeed());
        else if (owner.keyboard)
            variable->setFloat(owner.keyboard->moveSpeed());
        else if (owner.character)
            variable->setFloat(owner.character->movementSpeed());
    } else if (property == "damage") {
        // The last behaviour's shoot action wins.
        for (ISceneNodeAnimator* behaviour : node->animators())
            if (CQBActionShoot* shoot = shootActionOf(behaviour))
                variable->setInt(shoot->damage());
    } else if (property == "colsmalldistance") {
        if (auto* response = behaviourOfType<CKestoAnimatorCollisionResponse>(node, EKAT_COLLISION_RESPONSE))
            variable->setFloat(response->slidingValue());
    }
    return variable;
}

void CPlayer::onVariableChanged(IQBVariable* variable)
{
    ISceneNode* node = nullptr;
    core::stringc property;
    if (!variable || !parseNodeVariableName(variable->name(), node, property))
        return;

    if (property == "soundvolume") {
        if (soundEngine)
            soundEngine->setMasterVolume(clampedTo(variable->valueAsFloat() / 100.0f, 1.0f));
    } else if (!node) {
        // The system has no other property.
    } else if (property == "health") {
        if (auto* character = behaviourOfType<CKestoAnimatorGameAI>(node, EKAT_GAME_AI)) {
            const s32 wanted = variable->valueAsInt();
            // Wide, so that a health far below the current one is no
            // overflow; such a hit is as deadly as the largest one.
            const s64 loss = s64(character->health()) - s64(wanted);
            if (loss > 0)
                character->applyDamage(loss > INT_MAX ? INT_MAX : static_cast<s32>(loss), node);
            else
                character->setHealth(wanted);
        }
    } else if (property == "movementspeed") {
        const f32 speed = variable->valueAsFloat();
        const SpeedOwner owner = speedOwner(node);
        if (owner.camera)
            owner.camera->setMoveSpeed(speed);
        else if (owner.keyboard)
            owner.keyboard->setMoveSpeed(speed);
        else if (owner.character)
            owner.character->setMovementSpeed(speed);
    } else if (property == "damage") {
        const s32 damage = variable->valueAsInt();
        for (ISceneNodeAnimator* behaviour : node->animators())
            if (CQBActionShoot* shoot = shootActionOf(behaviour))
                shoot->setDamage(damage);
    } else if (property == "colsmalldistance") {
        if (auto* response = behaviourOfType<CKestoAnimatorCollisionResponse>(node, EKAT_COLLISION_RESPONSE)) {
            // Fixed first, so the behaviour does not derive it again.
            response->fixSlidingValue();
            response->setSlidingValue(variable->valueAsFloat());
        }
    }
}

void CPlayer::storeOrLoadVariable(IQBVariable* variable, bool load)
{
    if (!variable)
        return;
    if (!load) {
        writeRegistryString(PLAYER_REGISTRY_KEY, variable->name(), variable->valueAsText());
        return;
    }
    char buffer[REGISTRY_VALUE_BUFFER];
    s32 bytesRead = 0;
    if (!readRegistryString(PLAYER_REGISTRY_KEY, variable->name(), buffer, REGISTRY_VALUE_BUFFER - 1, &bytesRead))
        return;
    buffer[bytesRead] = 0;
    variable->setString(buffer);
}

void CPlayer::setCurrentExtensionScriptBehavior(ISceneNodeAnimator* behavior)
{
    ISceneNodeAnimator* kept = behavior && behavior->typeId() == EKAT_EXTENSION_SCRIPT ? behavior : nullptr;
    // Taken before the old one goes: the two may be the same behaviour,
    // held by nothing else.
    if (kept)
        kept->addReference();
    if (currentExtensionScriptBehavior)
        currentExtensionScriptBehavior->releaseReference();
    currentExtensionScriptBehavior = kept;
}

s32 CPlayer::registerActionHandler(IQBActionHandler* handler)
{
    for (u32 i = 0; i < actionHandlers.size(); ++i)
        if (actionHandlers[i] == handler)
            return static_cast<s32>(i);
    actionHandlers.append(handler);
    if (handler)
        handler->addReference();
    return static_cast<s32>(actionHandlers.size()) - 1;
}

void CPlayer::clearVariables()
{
    for (u32 i = 0; i < variables.size(); ++i)
        variables[i]->releaseReference();
    variables.clearAll();
}

/*
 * Keeps the player's replaceable creators, its icon bytes and its build in file-level variables
 * that setters write and getters read. The creator setters share one exchange helper, which hands
 * back the old hook so that a caller can put it back later. For an empty hook, the device and
 * script engine getters give a built-in creator; the other creator getters give null, which their
 * callers must test for.
 */
#include "player/PlayerCreatorHooks.h"

#include "player/CSpidermonkeyScriptEngine.h"
#include "scene/device/CUlxDeviceWin32.h"

using namespace ulx;

namespace {

// A constructor has no address to store in a hook, so this function wraps it as the default
// creator.
IScriptEngine* createSpidermonkeyEngine(OstriluxDevice* device, sonavert::ISoundEngine* soundEngine, s32 word,
                                        bool installApi, bool reportAll)
{
    return new CSpidermonkeyScriptEngine(device, soundEngine, word, installApi, reportAll);
}

PlayerDeviceCreator deviceCreator = nullptr;
PlayerSoundEngineCreator soundCreator = nullptr;
PlayerScriptEngineCreator scriptCreator = nullptr;
VRSupportCreator vrCreator = nullptr;
DefaultCameraCreator cameraCreator = nullptr;
const u8* iconData = nullptr;
size_t iconSize = 0;
EPlayerBuild build = EPB_QBXPLAY;

template <class Hook>
Hook exchange(Hook& slot, Hook value)
{
    // This is the raw slot: null when nothing was set, even where the getter would give a default.
    // Passing that null back restores the default.
    const Hook previous = slot;
    slot = value;
    return previous;
}

} // namespace

PlayerDeviceCreator setPlayerDeviceCreator(PlayerDeviceCreator creator) { return exchange(deviceCreator, creator); }

PlayerDeviceCreator playerDeviceCreator()
{
    return deviceCreator ? deviceCreator : &createWin32DeviceFromParameters;
}

PlayerSoundEngineCreator setPlayerSoundEngineCreator(PlayerSoundEngineCreator creator)
{
    return exchange(soundCreator, creator);
}

PlayerScriptEngineCreator setPlayerScriptEngineCreator(PlayerScriptEngineCreator creator)
{
    return exchange(scriptCreator, creator);
}

PlayerScriptEngineCreator playerScriptEngineCreator()
{
    return scriptCreator ? scriptCreator : &createSpidermonkeyEngine;
}

VRSupportCreator setVRSupportCreator(VRSupportCreator creator) { return exchange(vrCreator, creator); }

DefaultCameraCreator setDefaultCameraCreator(DefaultCameraCreator creator) { return exchange(cameraCreator, creator); }

void setMainIconResource(const u8* data, size_t size)
{
    // A null pointer or a zero size clears both values, so readers never see one without the
    // other.
    iconData = size ? data : nullptr;
    iconSize = data ? size : 0;
}

void setPlayerBuild(EPlayerBuild value) { build = value; }

EPlayerBuild playerBuild() { return build; }

PlayerSoundEngineCreator playerSoundEngineCreator() { return soundCreator; }

VRSupportCreator vrSupportCreator() { return vrCreator; }

DefaultCameraCreator defaultCameraCreator() { return cameraCreator; }

const u8* mainIconResource(size_t& size)
{
    size = iconSize;
    return iconData;
}

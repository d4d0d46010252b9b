#pragma once
// What the player makes through replaceable creators: the device (so the
// driver fallback can be watched), the sound engine, the script engine, the
// VR support and the default camera of a scene without one; the window icon
// compiled into the program; and which of the two programs is running. The
// programs fill the hooks whose libraries they link; an empty hook makes
// nothing and the player goes on without it. Main thread only; each setter
// answers the hook it replaced.

#include "foundation/core/ulxTypes.h"

#include <cstddef>

class COculusRiftSupport;

namespace sonavert {
class ISoundEngine;
}

namespace ulx {
class IScriptEngine;
class OstriluxDevice;
struct SDeviceCreationRecord;
namespace gui {
class ICursorControl;
}
namespace scene {
class ICameraSceneNode;
class ISceneManager;
} // namespace scene
} // namespace ulx

// A new device for the record, one reference for the caller, or null.
// By default the window system's device.
using PlayerDeviceCreator = ulx::OstriluxDevice* (*)(const ulx::SDeviceCreationRecord& record);
PlayerDeviceCreator setPlayerDeviceCreator(PlayerDeviceCreator creator);
// Null restores the default.
PlayerDeviceCreator playerDeviceCreator();

// A new sound engine (driver, option bits, device id or null, version
// text), one reference for the caller, or null. Empty until a program
// fills it (both programs put the sound library's creation in).
using PlayerSoundEngineCreator = sonavert::ISoundEngine* (*)(ulx::s32 driver, ulx::s32 options, const char* deviceId,
                                                             const char* versionText);
PlayerSoundEngineCreator setPlayerSoundEngineCreator(PlayerSoundEngineCreator creator);
PlayerSoundEngineCreator playerSoundEngineCreator();

// A new script engine on the device with the sound engine (may be null), one
// reference for the caller. By default the SpiderMonkey engine.
using PlayerScriptEngineCreator = ulx::IScriptEngine* (*)(ulx::OstriluxDevice* device,
                                                          sonavert::ISoundEngine* soundEngine, ulx::s32 word,
                                                          bool installApi, bool reportAll);
PlayerScriptEngineCreator setPlayerScriptEngineCreator(PlayerScriptEngineCreator creator);
// Null restores the default.
PlayerScriptEngineCreator playerScriptEngineCreator();

// A new VR support object, owned by the player, which deletes it outright.
// Empty except in the main program.
using VRSupportCreator = COculusRiftSupport* (*)();
VRSupportCreator setVRSupportCreator(VRSupportCreator creator);
VRSupportCreator vrSupportCreator();

// The default first-person camera of a scene without one: a new camera
// node below the scene manager's root, id -1, at (0, 0, 0) looking at
// (0, 0, 100), carrying a new first-person behaviour on the cursor control
// (rotate speed 300, move speed 0.1, jump speed 4, the default key map,
// vertical movement allowed). One reference on the camera for the caller;
// the node tree holds the rest. Empty until the camera and its behaviour
// land.
using DefaultCameraCreator = ulx::scene::ICameraSceneNode* (*)(ulx::scene::ISceneManager* sceneManager,
                                                                ulx::gui::ICursorControl* cursorControl);
DefaultCameraCreator setDefaultCameraCreator(DefaultCameraCreator creator);
DefaultCameraCreator defaultCameraCreator();

// The icon resource "MAINICON" as the bytes of an icon file, kept by the
// caller for the life of the process; null for none.
void setMainIconResource(const ulx::u8* data, size_t size);
// Null and 0 when none was set.
const ulx::u8* mainIconResource(size_t& size);

// Which program is running. The second build has a Direct3D 8 driver and no
// VR support: it ignores "-oculusrift" and the VR settings bit.
enum EPlayerBuild : ulx::s32 {
    EPB_QBXPLAY = 0,
    EPB_QBXPLAY8 = 1
};
void setPlayerBuild(EPlayerBuild build);
EPlayerBuild playerBuild();

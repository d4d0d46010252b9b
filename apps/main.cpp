// The entry of both programs, qbxplay and qbxplay8, built from this same
// source: what device creation does not install, then one player run.

#include "apps/MainIcon.h"
#include "apps/PlayerSoundEngine.h"
#include "platform/dsound/ulxDirectSound.h"
#include "platform/runcontrol/ulxRunControl.h"
#include "platform/window/IWindowSystem.h"
#include "player/CPlayer.h"
#include "player/PlayerCreatorHooks.h"
#include "player/nodes/KestoNodeKinds.h"
#ifdef ULX_QBXPLAY8
#include "video/d3d8/D3D8DriverRegistration.h"
#else
#include "player/vr/CHeadsetSupport.h"
#endif
#include "scene/device/CUlxDeviceWin32.h"

int main(int argc, char** argv)
{
#ifdef ULX_QBXPLAY8
    // No VR support, and the Direct3D 8 driver as the device's type 3: the
    // player's fallback after Direct3D 9, before OpenGL.
    setPlayerBuild(EPB_QBXPLAY8);
    ulx::video::registerDirect3D8Driver();
#else
    // "-oculusrift" and the VR settings bit reach the head-set kit; without
    // a kit module detection finds no head-set.
    setPlayerBuild(EPB_QBXPLAY);
    setVRSupportCreator(&createHeadsetSupport);
#endif
    setMainIconResource(mainIconFile, mainIconFileSize);
    // The sound engine, on DirectSound 8 as the player asks for it.
    ulx::os::registerDirectSoundModule();
    setPlayerSoundEngineCreator(&createPlayerSoundEngine);
    // The program's node kinds for the scene reader, and the default camera.
    installKestoNodeKinds();

    // The window layer first: on a desktop it puts up real message boxes,
    // and the head-set question comes before any device exists.
    ulx::os::IWindowSystem& windows = ulx::os::windowSystem();
    // Scripted runs only: without a device window the scripted input goes
    // to the window procedure of the windowless device.
    ulx::os::startRunControl(windows, &ulx::CUlxDeviceWin32::WndProc);

    const int code = runPlayer(argc, argv);
    ulx::os::stopRunControl();
    return code;
}

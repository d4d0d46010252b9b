// The player's start-up: the constructor's steps in their order, the desktop
// probe, the device with its driver fallback, the window icon, the loading
// screen and the script file of the command line.

#include "player/CPlayer.h"

#include "foundation/device/IVideoModeList.h"
#include "foundation/device/OstriluxDevice.h"
#include "foundation/io/ulxFileText.h"
#include "foundation/os/ulxOs.h"
#include "gui/IGUIEnvironment.h"
#include "gui/IGUIFont.h"
#include "platform/dialogs/IMessageBoxes.h"
#include "platform/files/PlatformDirectory.h"
#include "platform/window/IWindowSystem.h"
#include "platform/window/ulxIconFile.h"
#include "player/CKestoDocument.h"
#include "player/CKestoWarningAndErrorReceiver.h"
#include "player/COculusRiftSupport.h"
#include "player/CUlxEditServices.h"
#include "player/IScriptEngine.h"
#include "player/PlayerCreatorHooks.h"
#include "scene/device/SDeviceCreationRecord.h"
#include "sound/ISoundEngine.h"
#include "video/IVideoDriver.h"
#include "video/SExposedVideoData.h"

#include <cstring>
#include <vector>

using namespace ulx;

// Set at the start of the constructor, so code called during start-up can already reach the player
// while later members are still being made.
CPlayer* thePlayer = nullptr;

namespace {

// A script file larger than this is no script: it is refused like one that
// does not open, rather than read whole into memory.
constexpr s32 maxScriptFileSize = 64 << 20;

void showMessage(const char* text)
{
    os::messageBoxes().showMessageBox("", text, os::EMBB_OK, os::EMBI_NONE);
}

} // namespace

// Each step builds on the ones before it. Two cases end it early, a quit request from the VR
// support and a failed device creation; both come before the services, document and script engine
// are created.
CPlayer::CPlayer(bool debug, bool windowed, bool vr, const char* scriptPath)
{
    // 1. The magic stays 0 until a trailer has been read.
    std::memset(static_cast<void*>(&settings), 0, sizeof(settings));
    debugMode = debug;
    thePlayer = this;

    // 2.
    readPublishedSettings();

    // 3.
    if ((settings.flags & SPublishedSettings::FLAG_DESKTOP_RESOLUTION) && !windowed)
        probeDesktopResolution();

    // 4. The second build has no VR support at all.
    const bool vrBuild = playerBuild() == EPB_QBXPLAY;
    // Either the argument or the published flag asks for VR, but vrEnabled becomes true only when
    // detect succeeds. Later steps test vrEnabled, not the request.
    if (vrBuild && (vr || (settings.flags & SPublishedSettings::FLAG_VR))) {
        if (const VRSupportCreator create = vrSupportCreator())
            vrSupport = create();
        if (vrSupport) {
            vrEnabled = vrSupport->detect();
            if (vrSupport->quitRequested())
                return;
        }
    }

    // 5.
    SDeviceCreationRecord record;
    record.driverType = static_cast<EDriverType>(static_cast<s32>(settings.driverType));
    record.windowWidth = static_cast<u32>(settings.windowWidth);
    record.windowHeight = static_cast<u32>(settings.windowHeight);
    record.colourBits = settings.colorBits;
    record.depthBits = settings.depthBits;
    record.fullscreen = settings.fullscreen != 0;
    record.stencilBuffer = settings.stencilBuffer != 0;
    record.verticalSync = settings.verticalSync != 0;
    record.antialias = settings.antialiasing != 0;
    record.highPrecisionFloat = false;
    record.eventReceiver = this;
    record.externalWindow = nullptr;
    record.displayDeviceName = nullptr;
    record.framedWindow = true;
    record.engineVersion = "1.5";
    // The argument wins over the published setting, so this must follow the copy above. It also
    // kept the desktop probe from running.
    if (windowed)
        record.fullscreen = false;
    bool allowFallback = true;
    if (vrEnabled) {
        vrSupport->adjustCreationRecord(record);
        // The fallback would overwrite driver, fullscreen and stencil values in the record that
        // the VR support has just adjusted, so VR gets a single attempt.
        allowFallback = false;
    }

    // 6.
    createDeviceWithFallback(record, allowFallback);
    if (!device) {
        showMessage("Could not create device.\nUpdating your 3D drivers or using different settings might help.");
        return;
    }

    // 7.
    if (vrEnabled && !vrSupport->prepare(device)) {
        // Start-up goes on as a normal player, and the world scale at the end is skipped too.
        vrEnabled = false;
        showMessage("The 3D hardware in this system doesn't seem to be capable of rendering for the Oculus Rift, "
                    "sorry.");
    }

    // 8., 9.
    setWindowIcon();
    drawLoadingScreen();
    updateWindowCaption(true);

    // 10. Everything after copes with no sound engine.
    if (const PlayerSoundEngineCreator create = playerSoundEngineCreator())
        soundEngine = create(0, 0x3D, nullptr, "1.5.0");

    // 11.
    services = new ulxedit::CUlxEditServices(device, soundEngine);

    // 12. The load's result is not examined: a document that does not load
    // leaves an empty one, which only clears the screen.
    document = new CKestoDocument(device, soundEngine);
    // Collects the records reported while the document loads. It is detached right after the load,
    // but this reference keeps it alive until its embedded scripts have run.
    CKestoWarningAndErrorReceiver* receiver = new CKestoWarningAndErrorReceiver();
    document->setWarningReceiver(receiver);
    if (io::IReadFile* file = openEmbeddedDocument()) {
        document->load(file, nullptr);
        file->releaseReference();
    }
    document->setWarningReceiver(nullptr);

    // 13., 14.
    physicsEnabled = document->settings()->physicsEnabled();
    networkSupport = services->createNetworkSupport();
    services->setControlInterface(this);
    services->setDocument(document);

    // 15., 16.
    if (debugMode) {
        // The fallback may have changed the record, so the console is given the settings that
        // really made the device.
        createDebugConsole(record);
        closeOnEscape = true;
    }
    updateWindowCaption(false);

    // 17.
    scriptEngine = playerScriptEngineCreator()(device, soundEngine, 1, true, false);
    // Must come before the first scene is entered and before any script runs, since both may use
    // these functions.
    registerScriptFunctions();

    // 18.
    enterScene(document->getCurrentScene());

    // 19., 20.
    if (scriptPath)
        runScriptFile(scriptPath);
    // A script file that was read has replaced the document's global script by now, so it runs
    // here in its place. If it could not be opened or was empty, the document's own script runs.
    if (scriptEngine && !document->globalScript()->empty())
        scriptEngine->executeScript(document->globalScript()->c_str());

    // 21., 22.
    for (s32 i = 0; i < receiver->count(); ++i) {
        // Scripts embedded in the document were only collected during the load, when no script
        // engine existed yet. They run now, after the global script; records of other types are
        // skipped.
        const CKestoWarningData* entry = receiver->record(i);
        if (scriptEngine && entry && entry->type == CKestoWarningData::TYPE_EMBEDDED_SCRIPT)
            scriptEngine->executeScript(entry->text.c_str(), entry->name.c_str());
    }
    receiver->releaseReference();

    // 23.
    if (vrEnabled)
        vrSupport->setWorldScale(document->settings()->worldScale);
}

// Creates a short-lived device with the null driver just to ask for the desktop size, and stores
// that in the settings. It must run before the constructor copies the settings into the real
// device's record. If no probe can be made, the published size stays.
void CPlayer::probeDesktopResolution()
{
    SDeviceCreationRecord record;
    record.driverType = EDT_NULL;
    record.windowWidth = 640;
    record.windowHeight = 480;
    record.colourBits = 16;
    record.fullscreen = false;
    record.stencilBuffer = false;
    record.verticalSync = false;
    record.eventReceiver = nullptr;
    OstriluxDevice* probe = playerDeviceCreator()(record);
    if (!probe)
        return;
    if (video::IVideoModeList* modes = probe->videoModeList()) {
        const core::size2di desktop = modes->desktopResolution();
        // Both sides must be positive or neither is taken: 1920 by 1080 replaces the published
        // size, while 0 by 0 leaves it.
        if (desktop.Width > 0 && desktop.Height > 0) {
            settings.windowWidth = desktop.Width;
            settings.windowHeight = desktop.Height;
        }
    }
    // The mode list is used only before this release, and the probe is given back before the real
    // device is requested.
    probe->releaseReference();
}

// The record is tried as given first, then up to six more times: Direct3D 8 and OpenGL as
// requested, both windowed, and both windowed without a stencil buffer. The reductions add up, and
// the caller sees them because the record is passed by reference.
void CPlayer::createDeviceWithFallback(SDeviceCreationRecord& record, bool allowFallback)
{
    const PlayerDeviceCreator create = playerDeviceCreator();
    device = create(record);
    if (device || !allowFallback)
        return;
    // Each pass asks less of the hardware; the record keeps the settings of
    // the pass that made the device.
    for (s32 pass = 0; pass < 3 && !device; ++pass) {
        if (pass >= 1)
            record.fullscreen = false;
        if (pass >= 2)
            record.stencilBuffer = false;
        record.driverType = EDT_DIRECT3D8;
        device = create(record);
        // Leaving at once keeps EDT_DIRECT3D8 in the record; the next line would name OpenGL
        // although Direct3D 8 made the device.
        if (device)
            break;
        record.driverType = EDT_OPENGL;
        device = create(record);
    }
}

// Needs the device. Each missing piece, from the icon data to the window handle, ends the attempt
// quietly and the window keeps the icon it has.
void CPlayer::setWindowIcon()
{
    size_t size = 0;
    const u8* data = mainIconResource(size);
    video::IVideoDriver* driver = device->videoDriver();
    if (!data || !driver)
        return;
    const EDriverType type = driver->driverType();
    // Only these three driver types go on to the window handle; with others, such as the null
    // driver, the icon is not set.
    if (type != EDT_DIRECT3D8 && type != EDT_DIRECT3D9 && type != EDT_OPENGL)
        return;
    WindowHandle window = static_cast<WindowHandle>(driver->platformHandles().Window);
    os::SIconImage icon;
    if (!window || !os::readIconFile(data, size, icon))
        return;
    os::windowSystem().setWindowIcon(window, icon.pixels.data(), icon.width, icon.height);
}

// Draws a single frame before the document is loaded. Without a font the frame is still cleared to
// the loading colour and ended.
void CPlayer::drawLoadingScreen()
{
    video::IVideoDriver* driver = device->videoDriver();
    if (!driver)
        return;
    driver->beginFrame(true, true, video::SColor(settings.loadingColor), nullptr, nullptr);
    gui::IGUIEnvironment* gui = device->guiEnvironment();
    if (gui::IGUIFont* font = gui ? gui->builtInFont() : nullptr) {
        // The text is bounded by its field; the decoder stops at a sequence
        // cut short and replaces bad bytes.
        core::stringc text = settings.loadingScreenText();
        // This frame is drawn once and has no progress to show, so the marker is cut out: "Loading
        // $PROGRESS$" is drawn as "Loading ".
        text.replaceAll("$PROGRESS$", "");
        const core::stringw wide = core::utf8ToWide(text);
        const core::size2du& screen = driver->screenSize();
        font->draw(wide.c_str(),
                   core::recti(0, 0, static_cast<s32>(screen.Width), static_cast<s32>(screen.Height)),
                   video::SColor(0xffffffff), true, true, nullptr);
    }
    driver->endFrame();
}

// Despite its name it executes nothing: the text becomes the document's global script, which the
// constructor runs afterwards. The document must therefore exist already.
void CPlayer::runScriptFile(const char* path)
{
    // Devices, pipes and folders could block, never end or not read at all:
    // only a regular file is opened.
    io::IReadFile* file = os::isRegularFile(path) ? io::openReadFile(path) : nullptr;
    // A file that did not open gets length -1, so the test below covers it together with a failed
    // size query. A file of exactly 67108864 bytes is still accepted.
    const s32 length = file ? file->size() : -1;
    if (!file || length < 0 || length > maxScriptFileSize) {
        if (file)
            file->releaseReference();
        core::stringw warning(u"Warning: could not open script file ");
        warning += core::stringw(path);
        printToConsole(warning.c_str(), false);
        return;
    }
    // An empty file is no error, but it leaves the document's own global script in place.
    if (length > 0) {
        std::vector<char> text(static_cast<size_t>(length) + 1, 0);
        const s32 got = file->read(text.data(), length);
        // The text ends after the bytes really read: if 7 of 10 arrive, the zero goes to index 7.
        // A failed read gives an empty text, and the extra byte in the buffer leaves room for the
        // zero after a full read.
        text[static_cast<size_t>(got > 0 ? got : 0)] = 0;
        document->setGlobalScript(core::stringc(text.data()));
    }
    file->releaseReference();
}

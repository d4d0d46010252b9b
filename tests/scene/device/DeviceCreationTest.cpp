// Device creation by driver type, the window it makes, display modes, the
// cursor control and software frame presentation on the headless window system.

#include "DeviceTestSupport.h"

#include "foundation/os/ulxOs.h"
#include "video/CImage.h"

#include <filesystem>
#include "foundation/device/IVideoModeList.h"
#include "scene/SceneCreatorHooks.h"
#include "scene/nodes/CStockSceneNodeCreator.h"

namespace ulx::testing {
namespace {

using namespace ulx::os;

// Stands in for a build that has this driver but cannot create a device with it. The parameter
// list has to match the creator type, though nothing in it is used.
video::IVideoDriver* failingDirect3D8(const core::size2du&, WindowHandle, u32, bool, bool, io::IFileSystem*, bool,
                                      bool, bool, bool)
{
    return nullptr;
}

// Stands in for a driver library whose device cannot be made here, so the
// factory's own text is what is logged.
video::IVideoDriver* failingOpenGL(const SDeviceCreationRecord&, io::IFileSystem*)
{
    return nullptr;
}

class DeviceCreationTest : public HeadlessDeviceTest
{
};

TEST_F(DeviceCreationTest, DriverTypesGiveTheirTextsAndResults)
{
    struct Case
    {
        // A plain integer, so that the table can also hold 6 and -1, which name no driver.
        s32 type;
        // Chooses whether a Direct3D 8 creator is installed. Without one the factory reports the
        // driver as not compiled in; with one that returns null it reports the failed creation
        // instead.
        bool secondBuild;
        const char* text; // null: nothing logged at level 2
        bool created;
        // Defaults to null so that the rows without a driver message can leave it out.
        const char* before = nullptr; // the driver's own error, logged first
    };
    const Case cases[] = {
        {EDT_NULL, false, nullptr, true},
        {EDT_SOFTWARE, false, nullptr, true},
        {EDT_DIRECT3D8, false, "DIRECT3D8 Driver was not compiled into this dll. Try another one.", false},
        {EDT_DIRECT3D8, true, "Could not create DIRECT3D8 Driver.", false},
        // No d3d9.dll here: the driver says so, then the factory.
        {EDT_DIRECT3D9, false, "Could not create DIRECT3D9 Driver.", false, "Error, could not load d3d9.dll."},
        {EDT_OPENGL, false, "Could not create OpenGL driver.", false},
        {6, false, "Unable to create video driver of unknown type.", false},
        {-1, false, "Unable to create video driver of unknown type.", false},
    };
    // The creators are settings shared by the whole program, and each setter returns the former
    // value, which is put back once the test is through with it.
    const OpenGLDriverCreator openGLBefore = setOpenGLDriverCreator(&failingOpenGL);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The receiver is shared by all cases, so texts of the case before have to go first.
        receiver.logs.clear();
        const Direct3D8DriverCreator before = setDirect3D8DriverCreator(c.secondBuild ? &failingDirect3D8 : nullptr);
        record.driverType = static_cast<EDriverType>(c.type);
        OstriluxDevice* made = createWin32DeviceFromParameters(record);
        // Put back right after the one call that needs it, before any check.
        setDirect3D8DriverCreator(before);

        std::vector<std::string> errors;
        // Keeps errors alone; information and warnings logged on the way do not count.
        for (const auto& entry : receiver.logs) {
            if (entry.level == ELL_ERROR)
                errors.push_back(entry.text);
        }
        // Comparing whole vectors checks the order, driver first and factory second, and also that
        // no further error was logged.
        if (c.text && c.before)
            EXPECT_EQ(errors, (std::vector<std::string>{c.before, c.text}));
        else if (c.text)
            EXPECT_EQ(errors, std::vector<std::string>{c.text});
        else
            EXPECT_TRUE(errors.empty());
        EXPECT_EQ(made != nullptr, c.created);
        if (made) {
            EXPECT_NE(made->videoDriver(), nullptr);
            // The caller owns the device it gets from the factory, so each one is released before
            // the next case.
            made->releaseReference();
        }
        // A refused device leaves no window and no message behind.
        EXPECT_EQ(windows->queuedMessages(), 0u);
    }
    setOpenGLDriverCreator(openGLBefore);
}

TEST_F(DeviceCreationTest, NullDriverDeviceHasNoWindowAndItsCloseEndsTheLoop)
{
    ASSERT_NE(makeDevice(EDT_NULL), nullptr);
    // The null driver draws nothing and gets no window, yet its screen size is still the one asked
    // for in the record.
    EXPECT_EQ(window(), nullptr);
    ASSERT_NE(device->videoDriver(), nullptr);
    EXPECT_EQ(device->videoDriver()->screenSize(), core::size2du(640, 480));
    EXPECT_TRUE(device->run());
    device->closeDevice();
    // Asked twice, because the end has to last: a close that stopped just one call would let a
    // loop start again.
    EXPECT_FALSE(device->run());
    EXPECT_FALSE(device->run());
}

TEST_F(DeviceCreationTest, FramedWindowIsCentredByItsOuterSize)
{
    ASSERT_NE(makeDevice(), nullptr);
    core::recti outer, client;
    // The expected corner fits a screen of 1024 by 768: (1024 - 646) / 2 = 189, and (768 - 505) /
    // 2 = 131 after dropping the half.
    ASSERT_TRUE(windows->windowRect(window(), outer));
    ASSERT_TRUE(windows->clientRect(window(), client));
    EXPECT_EQ(windows->windowStyle(window()), 0x06C80000u);
    // Client rectangles start at (0, 0) whatever the window's place, and the frame is added around
    // the requested size, not taken from it.
    EXPECT_EQ(client, core::recti(0, 0, 640, 480));
    // 640 + 2 * 3 wide, 480 + 2 * 3 + 19 high.
    EXPECT_EQ(outer, core::recti(189, 131, 189 + 646, 131 + 505));
    EXPECT_TRUE(device->isWindowActive());
    EXPECT_TRUE(device->isWindowFocused());
    EXPECT_FALSE(device->isFullscreen());
    // The size sent while the window was being made found no device.
    device->run();
    // The run above has delivered what was queued, so a size message that did reach the device
    // would have left its text by now.
    for (const std::string& text : receiver.logTexts())
        EXPECT_EQ(text.find("Resizing"), std::string::npos) << text;
}

TEST_F(DeviceCreationTest, TwoDevicesShareTheWindowClassAndKeepTheirOwnEvents)
{
    ASSERT_NE(makeDevice(), nullptr);
    RecordingEventReceiver second;
    // A copy of the record that differs just in its receiver, so any mixing of the two devices
    // shows in who gets the event.
    SDeviceCreationRecord other = record;
    other.eventReceiver = &second;
    auto* device2 = static_cast<CUlxDeviceWin32*>(createWin32DeviceFromParameters(other));
    ASSERT_NE(device2, nullptr);
    ASSERT_NE(device2->windowHandle(), window());
    // Events from making the windows must not count towards the single one expected below.
    receiver.events.clear();
    // Each window gets a number of its own, 2 for the second and 1 for the first, so a swapped
    // delivery cannot go unnoticed.
    windows->postMessage(device2->windowHandle(), EWM_USER, 2, 0);
    windows->postMessage(window(), EWM_USER, 1, 0);
    device->run(); // one pump serves every window of the thread
    ASSERT_EQ(receiver.events.size(), 1u);
    EXPECT_EQ(receiver.events[0].user.param1, 1);
    // The second receiver was not cleared and may hold events from its window's creation, so user
    // events are picked out by kind.
    std::vector<s32> seen;
    for (const SEngineEvent& e : second.events) {
        if (e.kind == EEK_USER)
            seen.push_back(e.user.param1);
    }
    EXPECT_EQ(seen, std::vector<s32>{2});
    // The fixture looks after the device from makeDevice; this one was made here and is released
    // here.
    device2->releaseReference();
}

// The procedure of a window that belongs to the application. It knows nothing of the device and
// passes everything to the default handling, so events seen by the receiver must come from the
// device hooking into the window.
s64 hostWindowProc(WindowHandle w, u32 message, u64 wParam, s64 lParam)
{
    return windowSystem().defaultWindowProc(w, message, wParam, lParam);
}

TEST_F(DeviceCreationTest, ExternalWindowIsAdoptedAndItsMessagesReachTheDevice)
{
    windows->registerWindowClass("host", &hostWindowProc);
    SWindowDesc desc;
    desc.style = EWS_FRAMED;
    // Gives an outer size of 410 - 10 = 400 by 310 - 10 = 300, unlike the record's 640 by 480, so
    // the two cannot be confused.
    desc.outer = core::recti(10, 10, 410, 310);
    const WindowHandle host = windows->createWindow("host", desc);
    ASSERT_NE(host, nullptr);
    record.externalWindow = host;
    // Asked for on purpose: with an external window the request has no effect, as the check of
    // isFullscreen shows.
    record.fullscreen = true;
    ASSERT_NE(makeDevice(), nullptr);
    EXPECT_EQ(window(), host);
    EXPECT_FALSE(device->isFullscreen());
    // The driver gets the outer size of the caller's window.
    EXPECT_EQ(device->videoDriver()->screenSize(), core::size2du(400, 300));

    windows->postMessage(host, EWM_USER, 5, 6);
    pump();
    // Other events may arrive in the same pump, so the posted one is searched for by its
    // parameter.
    bool seen = false;
    for (const SEngineEvent& e : receiver.events)
        seen = seen || (e.kind == EEK_USER && e.user.param1 == 5);
    EXPECT_TRUE(seen);
    // Resizable is the caller's business.
    device->setResizable(true);
    // The style is still the one the host gave its window.
    EXPECT_EQ(windows->windowStyle(host), EWS_FRAMED);
}

TEST_F(DeviceCreationTest, FullscreenWindowIsAPopUpAtTheOrigin)
{
    // The framed flag of the record is left alone: fullscreen by itself gives the bare style.
    record.fullscreen = true;
    ASSERT_NE(makeDevice(), nullptr);
    core::recti outer;
    ASSERT_TRUE(windows->windowRect(window(), outer));
    EXPECT_EQ(windows->windowStyle(window()), 0x80000000u);
    // Neither centred nor enlarged by a frame: the window is exactly the requested size.
    EXPECT_EQ(outer, core::recti(0, 0, 640, 480));
}

TEST_F(DeviceCreationTest, BarePopUpWindowWhenNotFramed)
{
    record.framedWindow = false;
    ASSERT_NE(makeDevice(), nullptr);
    core::recti outer;
    ASSERT_TRUE(windows->windowRect(window(), outer));
    EXPECT_EQ(windows->windowStyle(window()), 0x80000000u);
    // With no frame to add, the outer size is the requested size, centred on a screen of 1024 by
    // 768: (1024 - 640) / 2 = 192 and (768 - 480) / 2 = 144.
    EXPECT_EQ(outer, core::recti(192, 144, 192 + 640, 144 + 480));
}

TEST_F(DeviceCreationTest, FullscreenSwitchFailuresAreLoggedAndTheDriverIsMadeAnyway)
{
    // Pairs a result of the display change with the text it must log. The last row is a result
    // without a text of its own, which falls to the general message.
    const std::pair<s32, const char*> cases[] = {
        {EDCR_RESTART, "Switch to fullscreen: The computer must be restarted in order for the graphics mode to work."},
        {EDCR_BADPARAM, "Switch to fullscreen: An invalid parameter was passed in. This can include an invalid flag "
                        "or combination of flags."},
        {EDCR_BADFLAGS, "Switch to fullscreen: An invalid set of flags was passed in."},
        {EDCR_BADMODE, "Switch to fullscreen: The graphics mode is not supported."},
        {EDCR_FAILED, "Switch to fullscreen: The display driver failed the specified graphics mode."},
        {EDCR_NOTUPDATED, "An unknown error occured while changing to fullscreen."},
    };
    record.fullscreen = true;
    record.driverType = EDT_SOFTWARE;
    for (const auto& [result, text] : cases) {
        SCOPED_TRACE(text);
        receiver.logs.clear();
        // Makes the coming mode switch fail in this way, so it has to be set before the device is
        // created.
        windows->setDisplayChangeResult(result);
        OstriluxDevice* made = createWin32DeviceFromParameters(record);
        // A refused mode is reported but does not stop the creation: the caller still gets a
        // device.
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(logged(text));
        made->closeDevice();
        made->run();
        made->releaseReference();
    }
}

TEST_F(DeviceCreationTest, FullscreenSwitchChangesTheModeUntilTheDeviceGoes)
{
    // The second argument is the mode in use at the start, which is also the one that has to come
    // back.
    windows->setDisplayModes({{640, 480, 16, 60}, {1280, 1024, 32, 75}}, {1280, 1024, 32, 75});
    record.fullscreen = true;
    // Together with the default size of 640 by 480 this asks for the first listed mode.
    record.colourBits = 16;
    ASSERT_NE(makeDevice(), nullptr);
    EXPECT_EQ(windows->displayModeNow().width, 640);
    EXPECT_EQ(windows->displayModeNow().bitsPerPixel, 16);
    device->releaseReference();
    // The test has released the device itself, so the fixture must not find the pointer and
    // release it again.
    device = nullptr;
    EXPECT_EQ(windows->displayModeNow().width, 1280);
}

TEST_F(DeviceCreationTest, VideoModeListIsFilledOnceFromTheDisplay)
{
    // Listed out of order on purpose: the list sorts by size and then by depth, so 640 by 480
    // comes first and 800 by 600 at 32 bits last, at index 2.
    windows->setDisplayModes({{800, 600, 32, 60}, {640, 480, 16, 60}, {800, 600, 16, 60}}, {800, 600, 32, 60});
    ASSERT_NE(makeDevice(EDT_NULL), nullptr);
    video::IVideoModeList* list = device->videoModeList();
    ASSERT_EQ(list->modeCount(), 3);
    EXPECT_EQ(list->modeResolution(0), core::size2di(640, 480));
    EXPECT_EQ(list->modeDepth(2), 32);
    EXPECT_EQ(list->desktopResolution(), core::size2di(800, 600));
    EXPECT_EQ(list->desktopDepth(), 32);
    // The display now offers a single mode, but the list keeps its three entries, so it does not
    // notice modes that change while the device lives.
    windows->setDisplayModes({{320, 200, 8, 60}}, {320, 200, 8, 60});
    EXPECT_EQ(device->videoModeList()->modeCount(), 3);
}

TEST_F(DeviceCreationTest, CaptionIsSetAsUtf8)
{
    ASSERT_NE(makeDevice(), nullptr);
    // The characters need two and three bytes in UTF-8: U+00F6 becomes C3 B6, U+00DF becomes C3 9F
    // and U+20AC becomes E2 82 AC.
    device->setWindowCaption(u"Gr\u00f6\u00dfe \u20ac");
    // The literal is split before the letter e, because a hex escape takes every hex digit that
    // follows and would read it as part of the byte.
    EXPECT_EQ(windows->windowTitle(window()), "Gr\xc3\xb6\xc3\x9f" "e \xe2\x82\xac");
}

TEST_F(DeviceCreationTest, ResizableWindowGetsTheSizingFrameAroundTheDriversScreen)
{
    ASSERT_NE(makeDevice(), nullptr);
    // Kept for its corner: changing the frame resizes the window but must not move it.
    core::recti before;
    windows->windowRect(window(), before);
    device->setResizable(true);
    EXPECT_EQ(windows->windowStyle(window()), 0x06CF0000u);
    core::recti outer, client;
    windows->windowRect(window(), outer);
    windows->clientRect(window(), client);
    EXPECT_EQ(outer.UpperLeftCorner, before.UpperLeftCorner);
    // The sizing frame is 4 wide where the fixed one is 3: 640 + 2 * 4 = 648 and 480 + 2 * 4 + 19
    // = 507. The client area keeps the driver's size.
    EXPECT_EQ(outer.size(), core::size2di(648, 507));
    EXPECT_EQ(client, core::recti(0, 0, 640, 480));
    device->setResizable(false);
    EXPECT_EQ(windows->windowStyle(window()), 0x06C80000u);
}

TEST_F(DeviceCreationTest, WindowIconComesFromTheIconFileOfTheCurrentFolder)
{
    namespace fs = std::filesystem;
    const fs::path before = fs::current_path();
    // A folder of its own in the build tree, so that adding and removing the icon leaves the
    // fixtures untouched.
    const fs::path folder = fs::path(ULX_BINARY_DIR) / "icon-folder";
    fs::create_directories(folder);
    fs::current_path(folder);
    // An earlier run leaves its copy behind, and with it the first device would find an icon.
    fs::remove(folder / "ostrilux.ico");
    // Made while the folder has no icon, the second one after the copy. The icon is looked up
    // during creation, so the current folder has to be set before it.
    OstriluxDevice* without = createWin32DeviceFromParameters(record);
    fs::copy_file(fs::path(ULX_FIXTURES_DIR) / "icons" / "ostrilux.ico", folder / "ostrilux.ico");
    ASSERT_NE(makeDevice(), nullptr);
    // The current folder belongs to the whole process, so it is put back before the checks below.
    fs::current_path(before);

    ASSERT_NE(without, nullptr);
    EXPECT_FALSE(windows->hasIcon(static_cast<CUlxDeviceWin32*>(without)->windowHandle()));
    EXPECT_TRUE(windows->hasIcon(window()));
    without->releaseReference();
}

// ---- cursor control -----------------------------------------------------------

TEST_F(DeviceCreationTest, CursorPositionsAreClientPixelsOrFractions)
{
    ASSERT_NE(makeDevice(), nullptr);
    gui::ICursorControl* cursor = device->cursorControl();
    // Where the client area starts on the screen. The cursor control counts from there, the window
    // system from the screen's corner, so the two differ by this much.
    core::position2di origin;
    windows->clientToScreen(window(), origin);

    cursor->setRelativePosition(0.5f, 0.5f);
    // 0.5 * 640 = 320 and 0.5 * 480 = 240.
    EXPECT_EQ(cursor->position(), core::position2di(320, 240));
    core::position2di screen;
    windows->cursorPosition(screen);
    EXPECT_EQ(screen, origin + core::position2di(320, 240));
    EXPECT_FLOAT_EQ(cursor->relativePosition().X, 0.5f);
    EXPECT_FLOAT_EQ(cursor->relativePosition().Y, 0.5f);

    // Products are truncated toward zero.
    cursor->setRelativePosition(0.999f, 0.0021f);
    // 0.999 * 640 = 639.36 and 0.0021 * 480 = 1.008, which are cut to 639 and 1.
    EXPECT_EQ(cursor->position(), core::position2di(639, 1));

    // A rectangle of 200 by 100 in screen coordinates. Fractions and positions now refer to it and
    // not to the window: half of it is (100, 50), which is (200, 150) on the screen.
    core::recti reference(100, 100, 300, 200);
    cursor->setReferenceRect(&reference);
    cursor->setRelativePosition(0.5f, 0.5f);
    EXPECT_EQ(cursor->position(), core::position2di(100, 50));
    windows->cursorPosition(screen);
    EXPECT_EQ(screen, core::position2di(200, 150));

    cursor->setReferenceRect(nullptr);
    // Dropping the rectangle does not move the pointer; the same screen point is just counted from
    // the client area again.
    EXPECT_EQ(cursor->position(), core::position2di(200 - origin.X, 150 - origin.Y));
}

TEST_F(DeviceCreationTest, ReferenceRectangleSidesAreMadeEvenAndNonEmpty)
{
    ASSERT_NE(makeDevice(), nullptr);
    gui::ICursorControl* cursor = device->cursorControl();
    core::recti reference(0, 0, 101, 0); // kept as (0, 0, 102, 1)
    cursor->setReferenceRect(&reference);
    cursor->setRelativePosition(1.0f, 1.0f);
    core::position2di screen;
    windows->cursorPosition(screen);
    // 1.0 * 102 = 102 and 1.0 * 1 = 1: the odd width went up to the next even number and the empty
    // height became 1, which also leaves the relative position a height to divide by.
    EXPECT_EQ(screen, core::position2di(102, 1));
    EXPECT_FLOAT_EQ(cursor->relativePosition().X, 1.0f);
}

TEST_F(DeviceCreationTest, CursorOfABarePopUpHasNoBorderOffset)
{
    record.framedWindow = false;
    ASSERT_NE(makeDevice(), nullptr);
    device->cursorControl()->setPosition(10, 20);
    core::position2di screen;
    windows->cursorPosition(screen);
    // Without a frame the client area starts at the window's own corner, so the position is simply
    // added to it.
    EXPECT_EQ(screen, core::position2di(192 + 10, 144 + 20));
}

// ---- presentation -----------------------------------------------------------------

TEST_F(DeviceCreationTest, SoftwareFrameIsStretchedOntoTheClientArea)
{
    // Twice the image's 4 by 2 pixels in each direction, so each source pixel has to cover a block
    // of exactly two by two.
    record.windowWidth = 8;
    record.windowHeight = 4;
    ASSERT_NE(makeDevice(), nullptr);
    // Eight different values, so a swapped row or column shows. The last has an alpha of 0x80,
    // which has to arrive unchanged.
    const u32 pattern[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu,
                           0xFF000000u, 0xFF808080u, 0xFF123456u, 0x80ABCDEFu};
    video::CImage image(video::ECF_A8R8G8B8, core::size2du(4, 2), const_cast<u32*>(pattern), true, false);

    // With no window and no source rectangle given, the whole image goes to the device's own
    // window.
    ASSERT_TRUE(device->present(&image, nullptr, nullptr));
    const std::vector<u32> frame = windows->frame(window());
    ASSERT_EQ(frame.size(), 32u);
    for (s32 y = 0; y < 4; ++y) {
        // Pixels are repeated, not blended: the frame's (5, 3) comes from column 5 / 2 = 2 of row
        // 3 / 2 = 1, which is entry 6, 0xFF123456.
        for (s32 x = 0; x < 8; ++x)
            EXPECT_EQ(frame[y * 8 + x], pattern[(y / 2) * 4 + x / 2]) << x << "," << y;
    }

    // A source rectangle: its two middle pixels of the lower row, each four wide.
    const core::recti source(1, 1, 3, 2);
    // The rectangle excludes its right and lower edge, so it holds entries 5 and 6 of the pattern.
    // Eight columns over two pixels make each four wide, and the single row fills the full height.
    ASSERT_TRUE(device->present(&image, window(), &source));
    const std::vector<u32> part = windows->frame(window());
    for (s32 y = 0; y < 4; ++y) {
        for (s32 x = 0; x < 8; ++x)
            EXPECT_EQ(part[y * 8 + x], x < 4 ? 0xFF808080u : 0xFF123456u) << x << "," << y;
    }
}

TEST_F(DeviceCreationTest, SixteenAndTwentyFourBitFramesShowTheirColours)
{
    record.windowWidth = 2;
    record.windowHeight = 1;
    ASSERT_NE(makeDevice(), nullptr);
    const u16 a1r5g5b5[] = {0x7C00, 0x83E0}; // red without alpha bit, green with it
    video::CImage wide(video::ECF_A1R5G5B5, core::size2du(2, 1), const_cast<u16*>(a1r5g5b5), true, false);
    device->present(&wide, nullptr, nullptr);
    // A full five-bit channel of 31 widens to 255, and the one alpha bit becomes 0x00 or 0xFF. The
    // missing alpha of the first pixel stays visible in the frame but does not blank its red.
    EXPECT_EQ(windows->frame(window()), (std::vector<u32>{0x00FF0000u, 0xFF00FF00u}));

    const u8 rgb[] = {0xFF, 0x00, 0x10, 0x01, 0x02, 0x03}; // bytes red, green, blue
    video::CImage bytes(video::ECF_R8G8B8, core::size2du(2, 1), const_cast<u8*>(rgb), true, false);
    device->present(&bytes, nullptr, nullptr);
    // Three-byte pixels carry no alpha and come out as opaque, with the first byte as red.
    EXPECT_EQ(windows->frame(window()), (std::vector<u32>{0xFFFF0010u, 0xFF010203u}));
}

} // namespace
} // namespace ulx::testing

namespace ulx::testing {
namespace {

TEST_F(DeviceCreationTest, BuiltInSceneManagerAndManipulatorComeWithTheDevice)
{
    // This local pointer hides the fixture's member of the same name. The fixture still owns the
    // device, so it is not released here.
    OstriluxDevice* device = makeDevice(EDT_NULL);
    ASSERT_NE(device, nullptr);
    ASSERT_NE(device->sceneManager(), nullptr);
    // Available even with the null driver, so meshes can be worked on without a window.
    EXPECT_NE(device->videoDriver()->meshManipulator(), nullptr);
}

} // namespace
} // namespace ulx::testing

namespace ulx::testing {
namespace {

TEST_F(DeviceCreationTest, StockNodeCreatorComesWithTheDeviceUnlessOneIsInstalled)
{
    // The installed creator is shared by the whole program. It is taken out first, or one left
    // from elsewhere would hide whether the device installs its own.
    scene::IStockSceneNodeCreator* before = scene::setStockSceneNodeCreator(nullptr);
    ASSERT_FALSE(scene::stockSceneNodeCreatorInstalled());
    ASSERT_NE(makeDevice(EDT_NULL), nullptr);
    EXPECT_TRUE(scene::stockSceneNodeCreatorInstalled());
    // The cast checks the kind of the installed creator; the check above would pass for any.
    EXPECT_NE(dynamic_cast<scene::CStockSceneNodeCreator*>(scene::stockSceneNodeCreator()), nullptr);
    device->releaseReference();
    // Cleared so that the second makeDevice starts without a device and the released one is not
    // touched again.
    device = nullptr;

    // A program's or test's own creator is kept.
    scene::IStockSceneNodeCreator own;
    // Installed before the device is made, as creation is the moment when the device looks for an
    // existing one.
    scene::setStockSceneNodeCreator(&own);
    ASSERT_NE(makeDevice(EDT_NULL), nullptr);
    EXPECT_EQ(scene::stockSceneNodeCreator(), &own);
    // own is a local object, so the shared pointer has to stop naming it before the test returns.
    scene::setStockSceneNodeCreator(before);
}

} // namespace
} // namespace ulx::testing

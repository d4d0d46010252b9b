// The environment in the device, end to end on the headless window system:
// the device creates it through its hook, window messages reach a button
// whose click reaches the player's receiver, the built-in font draws on the
// driver, and the scene manager's font query answers it.

#include "scene/device/DeviceTestSupport.h"

#include "gui/CGUIEnvironment.h"
#include "gui/GUIEnvironmentRegistration.h"
#include "gui/IGUIButton.h"
#include "gui/IGUIFontBitmap.h"
#include "gui/IGUISpriteBank.h"
#include "platform/window/WindowMessages.h"
#include "scene/ISceneManager.h"
#include "scene/SceneCreatorHooks.h"
#include "support/RecordingNullDriver.h"

namespace ulx::testing {
namespace {

// Stands in for the device's software driver hook. The window flag and the presenter are ignored,
// so nothing is shown; draws are recorded at the given size, and driver() below depends on this
// being the type that is made.
video::IVideoDriver* recordingSoftwareDriver(const core::size2du& size, bool, io::IFileSystem* fileSystem,
                                             video::IImagePresenter*)
{
    return new test::RecordingNullDriver(fileSystem, size);
}

// Kept outside the fixture because the creator hook is a plain function pointer and can carry no
// state. A test sets it to 0 before it counts.
s32 creatorCalls = 0;

// Counts and then forwards to the real creator, so the device under test still gets a working
// environment.
gui::IGUIEnvironment* countingCreator(io::IFileSystem* fileSystem, video::IVideoDriver* driver,
                                      IOSOperator* osOperator)
{
    ++creatorCalls;
    return gui::createGUIEnvironment(fileSystem, driver, osOperator);
}

class GUIDeviceTest : public HeadlessDeviceTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, then the hooks are replaced before a test calls
        // makeDevice, which is when they are read.
        HeadlessDeviceTest::SetUp();
        setSoftwareDriverCreator(&recordingSoftwareDriver);
        // Passing null both empties the hook and hands back what was there, so each test starts
        // from a known state and TearDown can restore the old value.
        previousGUI = setGUIEnvironmentCreator(nullptr);
        previousFontQuery = scene::setBuiltInFontQuery(nullptr);
        gui::installGUIEnvironmentCreator();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the base fixture ends first and the hooks go back after it.
        HeadlessDeviceTest::TearDown();
        setGUIEnvironmentCreator(previousGUI);
        scene::setBuiltInFontQuery(previousFontQuery);
    }

    // Null when the device has no environment or one of another class, so callers check the result
    // before using it.
    gui::CGUIEnvironment* environment() const
    {
        return dynamic_cast<gui::CGUIEnvironment*>(device->guiEnvironment());
    }
    // The cast is unchecked. It holds because SetUp installs recordingSoftwareDriver, and it needs
    // a makeDevice that succeeded.
    test::RecordingNullDriver* driver() const { return static_cast<test::RecordingNullDriver*>(device->videoDriver()); }

    GUIEnvironmentCreator previousGUI = nullptr;
    scene::BuiltInFontQuery previousFontQuery = nullptr;
};

TEST_F(GUIDeviceTest, TheDeviceCreatesTheEnvironmentThroughItsHook)
{
    EXPECT_TRUE(guiEnvironmentCreatorInstalled());
    // Compares the function's identity, not just that the hook is filled.
    EXPECT_EQ(guiEnvironmentCreator(), &gui::createGUIEnvironment);
    ASSERT_NE(makeDevice(), nullptr);
    gui::CGUIEnvironment* gui = environment();
    ASSERT_NE(gui, nullptr);
    EXPECT_EQ(gui->videoDriver(), device->videoDriver());
    EXPECT_EQ(gui->fileSystem(), device->fileSystem());
    EXPECT_EQ(gui->osOperator(), device->osOperator());
    EXPECT_EQ(gui->rootElement()->absoluteRect(), core::recti(0, 0, 640, 480));
    EXPECT_NE(gui->builtInFont(), nullptr);
    EXPECT_FALSE(logged("Error: Could not load built-in Font. Did you compile without the BMP loader?"));
}

TEST_F(GUIDeviceTest, TheDeviceFillsAnEmptyHookAndKeepsOneAlreadyThere)
{
    // Takes out the creator SetUp installed, so the environment found below can only come from
    // makeDevice filling the hook itself.
    setGUIEnvironmentCreator(nullptr);
    EXPECT_FALSE(guiEnvironmentCreatorInstalled());
    ASSERT_NE(makeDevice(), nullptr);
    EXPECT_NE(environment(), nullptr);
    EXPECT_EQ(guiEnvironmentCreator(), &gui::createGUIEnvironment);
    // The first device is let go and the pointer cleared before makeDevice runs again, so the
    // fixture is not left holding a released device.
    device->releaseReference();
    device = nullptr;

    creatorCalls = 0;
    setGUIEnvironmentCreator(&countingCreator);
    ASSERT_NE(makeDevice(), nullptr);
    // One call means the device used the creator it found and did not build a second environment.
    EXPECT_EQ(creatorCalls, 1);
    EXPECT_EQ(guiEnvironmentCreator(), &countingCreator);
}

TEST_F(GUIDeviceTest, WindowMessagesClickAButtonAndTheClickReachesThePlayer)
{
    ASSERT_NE(makeDevice(), nullptr);
    // The button covers x 10 to 110 and y 10 to 50, so the mouse messages at (60, 30) land on its
    // centre.
    gui::IGUIButton* button = device->guiEnvironment()->addButton(core::recti(10, 10, 110, 50), nullptr, 3, u"Go");
    ASSERT_NE(button, nullptr);
    // Drains the events of start-up, so those collected after the click belong to the click.
    pump();

    windows->injectMouse(window(), os::EWM_MOUSEMOVE, 60, 30);
    windows->injectMouse(window(), os::EWM_LBUTTONDOWN, 60, 30);
    windows->injectMouse(window(), os::EWM_LBUTTONUP, 60, 30);
    const auto events = pump();
    std::vector<gui::EGUIEventKind> kinds;
    // Other engine events may be among the pumped ones. Just the GUI ones are compared, and their
    // order matters: hover, then focus, then click.
    for (const SEngineEvent& e : events) {
        if (e.kind == EEK_GUI) {
            EXPECT_EQ(e.gui.caller, button);
            kinds.push_back(e.gui.guiKind);
        }
    }
    EXPECT_EQ(kinds, (std::vector<gui::EGUIEventKind>{gui::EGUIEventKind::Hovered, gui::EGUIEventKind::Focused,
                                                      gui::EGUIEventKind::ButtonClicked}));
    EXPECT_EQ(device->guiEnvironment()->focus(), button);
    EXPECT_FALSE(button->isPressed());

    // Keys reach the focused button the same way.
    windows->injectKey(os::EVK_RETURN, true);
    windows->injectKey(os::EVK_RETURN, false);
    size_t clicks = 0;
    for (const SEngineEvent& e : pump())
        clicks += e.kind == EEK_GUI && e.gui.guiKind == gui::EGUIEventKind::ButtonClicked;
    // Press and release together make one click, not one for each half of the keystroke.
    EXPECT_EQ(clicks, 1u);
}

TEST_F(GUIDeviceTest, TheBuiltInFontDrawsALoadingLineAsOneImagePerCharacter)
{
    ASSERT_NE(makeDevice(), nullptr);
    gui::IGUIFont* font = device->guiEnvironment()->builtInFont();
    ASSERT_NE(font, nullptr);
    auto* bitmap = dynamic_cast<gui::IGUIFontBitmap*>(font);
    ASSERT_NE(bitmap, nullptr);

    const std::u16string line = u"Loading scene...";
    // Drops whatever was recorded before, so the image count below is that of this one line.
    driver()->clearRecords();
    driver()->beginFrame(true, true, video::SColor(0xFF000000), nullptr, nullptr);
    font->draw(line.c_str(), core::recti(0, 0, 640, 480), video::SColor(0xFFFFFFFF), true, true, nullptr);
    driver()->endFrame();
    const auto& images = driver()->images;
    // The line has 16 characters, and the space and the three dots count too: each gives an image.
    // The assertion also guards the use of images[0] below.
    ASSERT_EQ(images.size(), line.size());
    for (size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(images[i].texture, bitmap->spriteBank()->texture(0));
        if (i > 0) {
            EXPECT_GT(images[i].position.X, images[i - 1].position.X);
        }
    }
    // Centred: the line's middle is the screen's.
    const core::size2du size = font->dimension(line.c_str());
    // The width is cast to signed so that a line wider than the screen would give a negative start
    // instead of wrapping. The division truncates: a width of 101 would start at 539 / 2 = 269.
    EXPECT_EQ(images[0].position.X, (640 - static_cast<s32>(size.Width)) / 2);
}

TEST_F(GUIDeviceTest, TheSceneManagersFontQueryAnswersTheBuiltInFont)
{
    ASSERT_NE(makeDevice(), nullptr);
    gui::IGUIEnvironment* gui = device->guiEnvironment();
    const scene::BuiltInFontQuery query = scene::builtInFontQuery();
    // SetUp emptied this hook, so a query found here was installed since then.
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query(gui), gui->builtInFont());
    EXPECT_EQ(query(nullptr), nullptr);
    // So a billboard text without a font of its own is made with it.
    EXPECT_NE(device->sceneManager()->addBillboardTextNode(nullptr, u"text", nullptr, core::size2df(10, 10),
                                                           core::vector3df(0, 0, 0), -1, video::SColor(0xFFFFFFFF),
                                                           video::SColor(0xFFFFFFFF)),
              nullptr);
}

} // namespace
} // namespace ulx::testing

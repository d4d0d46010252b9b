// A screen built with the GUI environment (the built-in font, buttons, a
// window with its title bar, word-wrapped static texts and a list box with
// a scroll bar) drawn by the Tessel driver and by the simple software
// driver, against bit-exact PNGs in tests/golden/software/.
// tools/update_software_goldens.sh writes them again; look at each new one.

#include "foundation/io/IFileSystem.h"
#include "gui/CGUIEnvironment.h"
#include "gui/IGUIListBox.h"
#include "gui/IGUIStaticText.h"
#include "gui/IGUIWindow.h"
#include "support/PixelTestKit.h"
#include "video/software/CSoftwareDriver.h"
#include "video/software/CTesselVideoDriver.h"

#include <gtest/gtest.h>

#include <string>

namespace ulx::gui {
namespace {

using video::IVideoDriver;
using video::IImage;
using video::SColor;

void buildScreen(IGUIEnvironment* env)
{
    env->addButton(core::recti(10, 10, 110, 34), nullptr, 1, u"Start");
    env->addButton(core::recti(10, 40, 110, 64), nullptr, 2, u"Options");
    env->addStaticText(u"A static text long enough to wrap onto a second and a third line.",
                       core::recti(10, 74, 150, 130), true, true, nullptr, 3, true);
    IGUIWindow* window = env->addWindow(core::recti(160, 10, 310, 190), false, u"Scene list");
    IGUIListBox* list = env->addListBox(core::recti(8, 26, 142, 130), window, 4, true);
    for (const char16_t* item : {u"Castle", u"Cellar", u"Courtyard", u"Forest", u"Harbour", u"Lighthouse",
                                 u"Market", u"Mill", u"Orchard", u"Tower", u"Village", u"Well"})
        list->addItem(item);
    list->setSelected(2);
    env->addStaticText(u"Word wrap in a window, under the list.", core::recti(8, 136, 142, 172), false, true,
                       window, 5);
}

struct GUIScreenGolden : ::testing::TestWithParam<bool>
{
};

TEST_P(GUIScreenGolden, ScreenMatchesItsGolden)
{
    const bool tessel = GetParam();
    const core::size2du size(320, 200);
    IVideoDriver* driver = tessel ? video::makeTesselVideoDriver(size, false, nullptr, nullptr)
                                  : video::makeSoftwareDriver(size, false, nullptr, nullptr);
    ASSERT_TRUE(driver);
    io::IFileSystem* files = io::createFileSystem();
    IGUIEnvironment* env = createGUIEnvironment(files, driver, nullptr);
    ASSERT_TRUE(env);
    buildScreen(env);
    driver->beginFrame(true, true, SColor(0xff304050), nullptr, nullptr);
    env->drawAll();
    IImage* frame = driver->captureScreen();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(pixeltest::matchesGolden(std::string("software/") + (tessel ? "gui_screen_tessel.png"
                                                                            : "gui_screen_simple.png"),
                                         frame));
    frame->releaseReference();
    env->releaseReference();
    files->releaseReference();
    driver->releaseReference();
}

INSTANTIATE_TEST_SUITE_P(Drivers, GUIScreenGolden, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Tessel" : "Simple");
                         });

} // namespace
} // namespace ulx::gui

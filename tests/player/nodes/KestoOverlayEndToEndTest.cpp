// The 2D overlay end to end: a document written by the scene writer with
// two overlays whose fonts differ only in letter case and a third carrying a
// click trigger, played on a window-less device of the null driver (driver
// 0) whose GUI environment comes from the device base's GUI hook (the real
// environment), with fonts rendered by FreeType into a private folder of
// the test's own. Clicks go through the player's event handler.

#include "tests/player/nodes/KestoOverlayDocument.h"

#include "foundation/device/DeviceCreatorHooks.h"
#include "gui/GUIEnvironmentRegistration.h"
#include "gui/IGUIEnvironment.h"
#include "gui/IGUIFont.h"
#include "platform/fonts/ulxFontBackends.h"
#include "tests/player/nodes/KestoPlayedDocument.h"
#include "tests/support/BehaviourTestKit.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ulx;
using namespace ulx::test;

namespace {

// The behaviour test device with the GUI environment its base makes through
// the GUI hook.
class OverlayTestDevice : public BehaviourTestDevice
{
public:
    OverlayTestDevice() { createEnvironmentAndSceneManager(); }
};

class OverlayEndToEnd : public PlayedDocument
{
protected:
    OverlayEndToEnd()
        : previousHook(setGUIEnvironmentCreator(&gui::createGUIEnvironment)), sink(scratchFolder().string()),
          previousSink(gdi::setFontFileSink(&sink))
    {
        device = new OverlayTestDevice();
        entered = enter(device, overlayDocument());
    }
    ~OverlayEndToEnd() override
    {
        gdi::setFontFileSink(previousSink);
        setGUIEnvironmentCreator(previousHook);
    }

    CKesto2DOverlayNode* overlay(s32 id) const
    {
        return dynamic_cast<CKesto2DOverlayNode*>(manager->nodeById(id, nullptr));
    }

    GUIEnvironmentCreator previousHook;
    gdi::CPrivateFolderFileSink sink;
    gdi::IFontFileSink* previousSink;
    OverlayTestDevice* device = nullptr;
    bool entered = false;
};

TEST_F(OverlayEndToEnd, OverlaysReadBackAndFontsDifferingInCaseShareOne)
{
    ASSERT_TRUE(entered);
    ASSERT_NE(device->guiEnvironment(), nullptr);
    CKesto2DOverlayNode* score = overlay(overlayScoreId);
    CKesto2DOverlayNode* lives = overlay(overlayLivesId);
    ASSERT_NE(score, nullptr);
    ASSERT_NE(lives, nullptr);
    EXPECT_EQ(score->text(), "Score");
    EXPECT_EQ(score->fontDescription(), "#fnt_12;Default;Tahoma;Italic;Bold;False");
    EXPECT_EQ(score->getScreenRect(false), core::recti(10, 10, 210, 50));

    gui::IGUIFont* shared = device->guiEnvironment()->font("#fnt_12;default;tahoma;italic;bold;false", false);
    ASSERT_NE(shared, nullptr);
    EXPECT_NE(shared, device->guiEnvironment()->builtInFont());
    EXPECT_EQ(score->font(), shared);
    EXPECT_EQ(lives->font(), shared);
    EXPECT_GT(shared->dimension(u"Score").Width, 0u);
    EXPECT_NE(device->Driver->findTextureByName("#fnt_12;default;tahoma;italic;bold;false"), nullptr);

    // Drawn in the last pass: the glyphs of both texts go to the driver.
    device->Driver->clearRecords();
    frame();
    EXPECT_GE(device->Driver->rects.size(), 3u);
}

TEST_F(OverlayEndToEnd, AReleaseInsideTheUnscaledRectangleRunsItsList)
{
    ASSERT_TRUE(entered);
    frame();
    CKesto2DOverlayNode* score = overlay(overlayScoreId);
    ASSERT_NE(score, nullptr);
    // Outside, and a press inside: nothing.
    player.handleEvent(mouseEvent(EMK_LEFT_RELEASED, 211, 220));
    player.handleEvent(mouseEvent(EMK_LEFT_PRESSED, 100, 220));
    EXPECT_TRUE(score->isVisible());
    // The rectangle's edge counts.
    player.handleEvent(mouseEvent(EMK_LEFT_RELEASED, 210, 240));
    EXPECT_FALSE(score->isVisible());
}

} // namespace

// The button: clicks by mouse and keys for normal and push buttons, the
// images, sprites and caption it draws, and its attribute form.

#include "GUIEnvironmentTestSupport.h"

#include "foundation/io/CAttributes.h"
#include "gui/CGUIButton.h"
#include "gui/IGUISpriteBank.h"
#include "video/IImage.h"
#include "video/ITexture.h"

namespace ulx::gui::test {
namespace {

using ulx::test::FrozenVirtualTime;

// Puts one button captioned "Go" at (100, 100) to (200, 140) into the environment, so (150, 120)
// is its centre and points such as (10, 10) and (400, 400) lie outside. Input goes in through the
// environment or straight to the button; results are read from the received events and from what
// the driver and the font recorded.
class GUIButtonTest : public GUIEnvironmentTest
{
protected:
    GUIButtonTest()
    {
        // The member initializers have already run, so the button exists by now. Its caption is
        // drawn with the skin's button font, which makes the recording font see it.
        Env->skin()->setFont(Font.get(), EGSF_BUTTON);
        // Starts without a focused element, so a focus found later was set by the test itself.
        Env->setFocus(nullptr);
    }

    // Counts all clicks received since the test began; nothing resets it, so later checks compare
    // with a running total.
    size_t clicks() const { return receivedGUIEvents(EGUIEventKind::ButtonClicked).size(); }
    // The result tells whether the event was consumed, which several tests check apart from the
    // button's state.
    bool press(s32 x, s32 y) { return Env->postEvent(mouseEvent(EMK_LEFT_PRESSED, x, y)); }
    bool release(s32 x, s32 y) { return Env->postEvent(mouseEvent(EMK_LEFT_RELEASED, x, y)); }
    bool key(s32 code, bool down) { return Env->postEvent(keyEvent(code, down)); }

    // Makes a texture of the given size for the drawing tests. The pixels are left unset, since
    // the checks look at texture, position and source but not at colours within the image. The
    // image is let go on return.
    video::ITexture* texture(const char* name, u32 width, u32 height)
    {
        Held<video::IImage> image(Driver->newImage(video::ECF_A8R8G8B8, core::size2du(width, height)));
        return Driver->addTextureFromImage(name, image.get());
    }

    // Animation depends on time, so the clock stands still at 1000 until a test moves it.
    FrozenVirtualTime Clock{1000};
    Held<FixedFont> Font{new FixedFont};
    IGUIButton* button = Env->addButton(core::recti(100, 100, 200, 140), nullptr, 5, u"Go");
};

TEST_F(GUIButtonTest, IsATabStopOrderedAfterTheLastOne)
{
    EXPECT_EQ(button->type(), EGUIET_BUTTON);
    EXPECT_STREQ(button->typeName(), "button");
    EXPECT_TRUE(button->isTabStop());
    // No tab order is given, so the new button gets the next number after the fixture's.
    IGUIButton* next = Env->addButton(core::recti(0, 0, 5, 5));
    EXPECT_EQ(next->tabOrder(), button->tabOrder() + 1);
    EXPECT_TRUE(button->hasBorder());
    EXPECT_FALSE(button->isPushButton());
}

TEST_F(GUIButtonTest, AClickInsideReportsOnceAndAReleaseOutsideNone)
{
    EXPECT_TRUE(press(150, 120));
    EXPECT_TRUE(button->isPressed());
    EXPECT_EQ(Env->focus(), button);
    EXPECT_TRUE(release(150, 120));
    EXPECT_FALSE(button->isPressed());
    ASSERT_EQ(clicks(), 1u);
    EXPECT_EQ(receivedGUIEvents(EGUIEventKind::ButtonClicked)[0].gui.caller, button);

    // Pressed inside, moved out, released outside: no click, unpressed.
    EXPECT_TRUE(press(150, 120));
    Env->postEvent(mouseEvent(EMK_MOVED, 400, 400));
    EXPECT_TRUE(button->isPressed());
    // The release lies outside the button but still reaches it, because the press gave it the
    // focus. It is consumed and ends the pressed state without reporting a click.
    EXPECT_TRUE(release(400, 400));
    EXPECT_FALSE(button->isPressed());
    EXPECT_EQ(clicks(), 1u);

    // A release inside without a press first is no click either.
    Env->setFocus(button);
    // Consumed all the same, so the return value alone does not show that a click happened.
    EXPECT_TRUE(release(150, 120));
    EXPECT_EQ(clicks(), 1u);
}

TEST_F(GUIButtonTest, APressReachingTheFocusedButtonOutsideItsClipTakesItsFocusAndIsNotConsumed)
{
    ASSERT_TRUE(Env->setFocus(button));
    // Called directly, because a press posted at (10, 10) would first be sent by position and
    // might not arrive here.
    EXPECT_FALSE(button->handleEvent(mouseEvent(EMK_LEFT_PRESSED, 10, 10)));
    EXPECT_EQ(Env->focus(), nullptr);
    EXPECT_FALSE(button->isPressed());

    // Through the environment: a press on an element that refuses the
    // focus reaches the focused button, which lets go, and the element under
    // the pointer gets the press.
    ProbeElement* refusing = addProbe(9, core::recti(0, 0, 50, 50));
    refusing->Vetoes = {EGUIEventKind::Focused};
    ASSERT_TRUE(Env->setFocus(button));
    // The focus change above may have left events in the probe; clearing them makes sure the last
    // one recorded comes from the press.
    refusing->Events.clear();
    EXPECT_FALSE(press(10, 10));
    EXPECT_EQ(Env->focus(), nullptr);
    ASSERT_FALSE(refusing->Events.empty());
    EXPECT_EQ(refusing->Events.back().kind, EEK_MOUSE);
}

TEST_F(GUIButtonTest, KeysPressAndReleaseAndEscapeCancels)
{
    ASSERT_TRUE(Env->setFocus(button));
    // Return and Space behave alike: down presses, up releases and clicks. The count is taken anew
    // in each round because clicks add up.
    for (const s32 code : {13, 32}) {
        SCOPED_TRACE(code);
        const size_t before = clicks();
        EXPECT_TRUE(key(code, true));
        EXPECT_TRUE(button->isPressed());
        EXPECT_TRUE(key(code, false));
        EXPECT_FALSE(button->isPressed());
        EXPECT_EQ(clicks(), before + 1);
    }

    // Escape while Space is held releases it without a click.
    const size_t before = clicks();
    EXPECT_TRUE(key(32, true));
    // Escape is consumed because it has a press to cancel. The Space release that follows finds
    // the button already up, so it is neither consumed nor counted as a click.
    EXPECT_TRUE(key(27, true));
    EXPECT_FALSE(button->isPressed());
    EXPECT_FALSE(key(32, false));
    EXPECT_EQ(clicks(), before);
    // Escape on an unpressed button is not taken.
    EXPECT_FALSE(key(27, true));
}

TEST_F(GUIButtonTest, APushButtonTogglesWithEachClickAndReportsEach)
{
    button->setPushButton(true);
    press(150, 120);
    EXPECT_FALSE(button->isPressed()) << "a push button does not go down on the press";
    // The toggle happens on the release: the first click leaves the button down, the second brings
    // it up, and both are reported.
    release(150, 120);
    EXPECT_TRUE(button->isPressed());
    press(150, 120);
    release(150, 120);
    EXPECT_FALSE(button->isPressed());
    EXPECT_EQ(clicks(), 2u);

    // Losing the focus leaves a push button as it is; a normal one is
    // released.
    press(150, 120);
    release(150, 120);
    ASSERT_TRUE(button->isPressed());
    Env->removeFocus(button);
    EXPECT_TRUE(button->isPressed());
    // The button is still down from the last click when it becomes a normal one. It needs the
    // focus again first, since it is the loss of focus that releases it.
    button->setPushButton(false);
    Env->setFocus(button);
    Env->removeFocus(button);
    EXPECT_FALSE(button->isPressed());
}

TEST_F(GUIButtonTest, ADisabledButtonPassesEverythingOn)
{
    button->setEnabled(false);
    // The receiver now claims whatever gets to it. The press still comes back unconsumed, while
    // the hover event handed to the disabled button is passed on and comes back as taken.
    Receiver.consume = true;
    EXPECT_FALSE(press(150, 120)) << "mouse events do not rise past the root";
    EXPECT_FALSE(button->isPressed());
    EXPECT_TRUE(button->handleEvent(ulx::test::guiEvent(EGUIEventKind::Hovered, button)));
}

TEST_F(GUIButtonTest, SpritesAnimateFromTheLastChangeOfState)
{
    Clock.set(2000);
    button->setPressed(true);
    Clock.set(3000);
    // Pressing a button that is already down is no change of state, so the animation still counts
    // from 2000 and not from 3000.
    button->setPressed(true);
    IGUISpriteBank* sprites = Env->addEmptySpriteBank("button sprites");
    button->setSpriteBank(sprites);
    sprites->rectangles().append(core::recti(0, 0, 4, 4));
    sprites->addTexture(texture("sprite.png", 4, 4));
    SGUISprite animated;
    animated.frames.append({0, 0});
    // Names rectangle 5 while the bank holds just rectangle 0, so whether anything is drawn tells
    // which frame was chosen.
    animated.frames.append({0, 5});
    animated.frameDuration = 100;
    sprites->sprites().append(animated);
    button->setSprite(EGBS_BUTTON_DOWN, 0, video::SColor(0xFF00FF00), false);
    // 150 ms after the press at 2000 the second frame would show; its
    // rectangle does not exist, so nothing is drawn. At 2050 the first.
    Clock.set(2150);
    Driver->clearRecords();
    button->draw();
    EXPECT_TRUE(Driver->images.empty());
    // 50 ms at 100 ms a frame is still frame 0, whose rectangle exists. The earlier draw recorded
    // nothing, so the records need no clearing in between.
    Clock.set(2050);
    button->draw();
    EXPECT_EQ(Driver->images.size(), 1u);
}

TEST_F(GUIButtonTest, DrawsPanesImagesSpritesOfTheFirstTwoStatesAndTheCaption)
{
    video::ITexture* up = texture("up.png", 20, 10);
    button->setImage(up);
    IGUISpriteBank* sprites = Env->addEmptySpriteBank("states");
    sprites->rectangles().append(core::recti(0, 0, 6, 6));
    sprites->addTexture(texture("states.png", 6, 6));
    SGUISprite still;
    still.frames.append({0, 0});
    sprites->sprites().append(still);
    button->setSpriteBank(sprites);
    // Every state gets the same sprite in a colour of its own, so the colour of a drawn sprite
    // tells its state: 0xFF000000 is the first, 0xFF000001 the second.
    for (s32 state = 0; state < EGBS_COUNT; ++state)
        button->setSprite(static_cast<EGUIButtonState>(state), 0, video::SColor(0xFF000000 + state), false);

    // Up: the pane, the image centred on (150, 120), the up sprite, the
    // caption over the whole button in ButtonText.
    Driver->clearRecords();
    button->draw();
    // One image and one sprite, in that order, so the sprite lies on top. The 20 by 10 image
    // starts at 150 - 10 and 120 - 5; the 6 by 6 sprite at 150 - 3 and 120 - 3.
    ASSERT_EQ(Driver->images.size(), 2u);
    EXPECT_EQ(Driver->images[0].texture, up);
    EXPECT_EQ(Driver->images[0].position, core::position2di(140, 115));
    EXPECT_EQ(Driver->images[0].source, core::recti(0, 0, 20, 10));
    EXPECT_EQ(Driver->images[0].clip, button->absoluteClipRect());
    EXPECT_EQ(Driver->images[1].color, video::SColor(0xFF000000));
    EXPECT_EQ(Driver->images[1].position, core::position2di(147, 117)) << "the sprite is centred";
    EXPECT_FALSE(Driver->rects.empty()) << "the pane";
    ASSERT_EQ(Font->Draws.size(), 1u);
    EXPECT_EQ(Font->Draws[0].text, u"Go");
    EXPECT_EQ(Font->Draws[0].rect, core::recti(100, 100, 200, 140));
    EXPECT_TRUE(Font->Draws[0].centreHorizontally && Font->Draws[0].centreVertically);
    EXPECT_EQ(Font->Draws[0].colour, Env->skin()->color(EGSC_BUTTON_TEXT));

    // Pressed: the same image one pixel lower-right, the down sprite, the
    // caption one pixel lower (its top edge 2 down).
    button->setPressed(true);
    Driver->clearRecords();
    Font->Draws.clear();
    button->draw();
    ASSERT_EQ(Driver->images.size(), 2u);
    EXPECT_EQ(Driver->images[0].position, core::position2di(141, 116));
    EXPECT_EQ(Driver->images[1].color, video::SColor(0xFF000001));
    ASSERT_EQ(Font->Draws.size(), 1u);
    // The text is centred vertically, so moving just the top edge by 2 shifts it by half of that:
    // the middle goes from 120 to 121.
    EXPECT_EQ(Font->Draws[0].rect, core::recti(100, 102, 200, 140));

    // A pressed image of its own is drawn where it is; no state beyond the
    // second is drawn; a disabled caption is grey.
    video::ITexture* down = texture("down.png", 10, 10);
    button->setPressedImage(down);
    button->setEnabled(false);
    Driver->clearRecords();
    Font->Draws.clear();
    button->draw();
    ASSERT_EQ(Driver->images.size(), 2u);
    EXPECT_EQ(Driver->images[0].texture, down);
    // 150 - 5 and 120 - 5: centred like the other image, but without the one pixel shift that the
    // shared image gets when pressed.
    EXPECT_EQ(Driver->images[0].position, core::position2di(145, 115));
    EXPECT_EQ(Font->Draws[0].colour, Env->skin()->color(EGSC_GRAY_TEXT));

    // Hidden: nothing.
    button->setVisible(false);
    Driver->clearRecords();
    button->draw();
    EXPECT_TRUE(Driver->images.empty() && Driver->rects.empty());
}

TEST_F(GUIButtonTest, WithoutASkinOnlyTheImageAndChildrenAreDrawn)
{
    button->setImage(texture("up.png", 20, 10));
    std::vector<std::string> trace;
    auto* child = new ulx::test::TestElement(button, 3, core::recti(0, 0, 5, 5), &trace);
    // The button is the child's parent and keeps it alive, so the test gives up its own reference
    // at once.
    child->releaseReference();
    Env->setSkin(nullptr);
    Driver->clearRecords();
    Font->Draws.clear();
    button->draw();
    EXPECT_EQ(Driver->images.size(), 1u);
    EXPECT_TRUE(Driver->rects.empty());
    EXPECT_TRUE(Font->Draws.empty()) << "no caption, even with an override font";
    button->setOverrideFont(Font.get());
    button->draw();
    EXPECT_TRUE(Font->Draws.empty());
    // One entry for each of the two draws: the missing skin stops the pane and the caption but not
    // the children.
    EXPECT_EQ(trace, (std::vector<std::string>{"draw 3", "draw 3"}));
}

TEST_F(GUIButtonTest, SpritesNeedABankAndStatesOutOfRangeAreIgnored)
{
    // There is no bank yet, so this call has no effect, and setting the bank later does not bring
    // it back. A bank has to be set before its sprites.
    button->setSprite(EGBS_BUTTON_UP, 0, video::SColor(0xFFFFFFFF), false);
    IGUISpriteBank* sprites = Env->addEmptySpriteBank("bank");
    sprites->rectangles().append(core::recti(0, 0, 6, 6));
    sprites->addTexture(texture("s.png", 6, 6));
    SGUISprite still;
    still.frames.append({0, 0});
    sprites->sprites().append(still);
    button->setSpriteBank(sprites);
    Driver->clearRecords();
    button->draw();
    EXPECT_TRUE(Driver->images.empty()) << "set before the bank: no sprite";
    // Sprite 0 exists in the bank by now, so the state is the one thing that can make these calls
    // fail.
    button->setSprite(static_cast<EGUIButtonState>(6), 0, video::SColor(0xFFFFFFFF), false);
    button->setSprite(static_cast<EGUIButtonState>(-1), 0, video::SColor(0xFFFFFFFF), false);
    button->draw();
    EXPECT_TRUE(Driver->images.empty());
}

TEST_F(GUIButtonTest, AttributesRoundTripAndAnInvalidImageRectMeansTheWholeTexture)
{
    video::ITexture* up = texture("up.png", 32, 16);
    video::ITexture* down = texture("down.png", 8, 8);
    button->setImage(up, core::recti(1, 2, 3, 4));
    button->setPressedImage(down, core::recti(0, 0, 8, 8));
    button->setPushButton(true);
    button->setPressed(true);
    button->setBorder(false);
    button->setUseAlphaChannel(true);

    Held<io::CAttributes> bag(new io::CAttributes(Driver.get()));
    button->writeAttributes(bag.get());
    EXPECT_TRUE(bag->fetchBool("Pressed"));
    // The tiny rectangle is a placeholder; reading the attributes replaces it, which the
    // comparison of the absolute rectangles shows.
    IGUIButton* copy = Env->addButton(core::recti(0, 0, 1, 1));
    copy->readAttributes(bag.get());
    EXPECT_TRUE(copy->isPushButton());
    EXPECT_TRUE(copy->isPressed());
    EXPECT_FALSE(copy->hasBorder());
    EXPECT_TRUE(copy->usesAlphaChannel());
    EXPECT_EQ(copy->absoluteRect(), button->absoluteRect());
    EXPECT_EQ(std::u16string(copy->text()), u"Go");
    // The images are checked by writing the copy out again and comparing what it stored, which
    // covers reading and writing together.
    Held<io::CAttributes> again(new io::CAttributes(Driver.get()));
    copy->writeAttributes(again.get());
    EXPECT_EQ(again->fetchTexture("Image"), up);
    EXPECT_EQ(again->fetchRect("ImageRect"), core::recti(1, 2, 3, 4));
    EXPECT_EQ(again->fetchTexture("PressedImage"), down);

    // A normal button writes no "Pressed" and reads none.
    button->setPushButton(false);
    Held<io::CAttributes> normal(new io::CAttributes(Driver.get()));
    button->writeAttributes(normal.get());
    EXPECT_FALSE(normal->contains("Pressed"));
    // Added by hand to show that the entry is ignored without the push button flag. The copy was a
    // pressed push button until now, so reading also has to clear that state.
    normal->appendBool("Pressed", true);
    copy->readAttributes(normal.get());
    EXPECT_FALSE(copy->isPressed());

    // Corners the wrong way round stand for the whole texture.
    normal->storeRect("ImageRect", core::recti(0, 0, -1, -1));
    normal->storeRect("PressedImageRect", core::recti(5, 5, 4, 4));
    IGUIButton* whole = Env->addButton(core::recti(0, 0, 1, 1));
    whole->readAttributes(normal.get());
    Held<io::CAttributes> out(new io::CAttributes(Driver.get()));
    whole->writeAttributes(out.get());
    // The sizes are those of the textures named in the same attributes: 32 by 16 for the image and
    // 8 by 8 for the pressed one.
    EXPECT_EQ(out->fetchRect("ImageRect"), core::recti(0, 0, 32, 16));
    EXPECT_EQ(out->fetchRect("PressedImageRect"), core::recti(0, 0, 8, 8));
}

} // namespace
} // namespace ulx::gui::test

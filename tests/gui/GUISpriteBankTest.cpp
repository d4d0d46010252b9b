// The sprite bank: which frame shows when, what it draws and how, the
// texture list, and the sprites, frames and rectangles that do not exist.

#include "gui/CGUISpriteBank.h"

#include "GUITestSupport.h"
#include "support/GUIEnvironmentDoubles.h"

#include <climits>

namespace ulx::gui::test {
namespace {

// Tests a sprite bank by filling its lists of textures, rectangles and sprites, calling drawSprite
// and reading what a recording driver noted instead of showing. A sprite's frame names its texture
// and rectangle by index, so the order in which the lists are filled decides what is drawn. Start
// and current time are passed in as arguments, so no test waits for a clock. The bank gets its
// driver from the environment double it is built with.
class GUISpriteBankTest : public GUITest
{
protected:
    GUISpriteBankTest()
    {
        Texture = Driver->addBlankTexture(core::size2du(64, 64), "sprites", video::ECF_A8R8G8B8);
        Other = Driver->addBlankTexture(core::size2du(8, 8), "other", video::ECF_A8R8G8B8);
    }

    // A sprite of `frames` frames, frame i showing rectangle i of texture 0.
    u32 addSprite(u32 frames, u32 frameDuration)
    {
        // Later calls find the texture already there and go on sharing index 0.
        if (Bank->textureCount() == 0)
            Bank->addTexture(Texture);
        SGUISprite sprite;
        for (u32 i = 0; i < frames; ++i) {
            // The rectangles are shared by all sprites and the list only grows when it is too
            // short: a second sprite of four frames reuses rectangles 0 to 3.
            while (Bank->rectangles().size() <= i) {
                // Rectangle i begins at x = 2i, which lets drawnFrame get the index back from the
                // drawn source: x = 6 means rectangle 3.
                const s32 x = static_cast<s32>(Bank->rectangles().size()) * 2;
                Bank->rectangles().append(core::recti(x, 0, x + 1, 1));
            }
            sprite.frames.append({0, i});
        }
        sprite.frameDuration = frameDuration;
        Bank->sprites().append(sprite);
        return Bank->sprites().size() - 1;
    }

    // The rectangle index the last draw showed, or -1 when nothing was drawn.
    s32 drawnFrame(u32 sprite, u32 start, u32 now, bool loop)
    {
        // Old records must go first, or a draw that shows nothing would return the frame of an
        // earlier one.
        Driver->clearRecords();
        Bank->drawSprite(sprite, core::position2di(0, 0), nullptr, video::SColor(0xffffffff), start, now, loop);
        if (Driver->images.empty())
            return -1;
        return Driver->images.back().source.UpperLeftCorner.X / 2;
    }

    // The order of these members matters: the environment is built from the driver and the bank
    // from the environment, and they are torn down in reverse.
    ulx::test::Held<ulx::test::RecordingNullDriver> Driver{new ulx::test::RecordingNullDriver};
    // The bank may reach nothing of its environment but the driver.
    ulx::test::StrictGUIEnvironment Environment{Driver.get()};
    ulx::test::Held<IGUISpriteBank> Bank{new CGUISpriteBank(&Environment)};
    video::ITexture* Texture;
    video::ITexture* Other;
};

TEST_F(GUISpriteBankTest, TheFrameFollowsTheTimeSinceTheStart)
{
    const u32 fourFrames = addSprite(4, 100);
    const u32 still = addSprite(4, 0);
    struct Case
    {
        u32 sprite, start, now;
        bool loop;
        s32 frame;
    };
    const u32 nearWrap = 0xffffffffu - 49; // 50 ms before the clock wraps
    // Looped, the frame is the elapsed time over the duration, modulo the frame count: 650 / 100 =
    // 6, and 6 modulo 4 is 2. Not looped, it stops at the last frame, 3. From nearWrap to 200 the
    // unsigned difference is 250, hence frame 2. A duration of 0 must never become a divisor.
    const Case cases[] = {
        {fourFrames, 0, 0, true, 0},
        {fourFrames, 0, 99, true, 0},
        {fourFrames, 0, 100, true, 1},
        {fourFrames, 0, 650, true, 2},
        {fourFrames, 0, 800, true, 0},
        {fourFrames, 1000, 1650, true, 2},
        {fourFrames, 0, 250, false, 2},
        {fourFrames, 0, 300, false, 3},
        {fourFrames, 0, 5000, false, 3},
        // Past the wrap the elapsed time is still counted forward.
        {fourFrames, nearWrap, 200, true, 2},
        {fourFrames, nearWrap, 1000, false, 3},
        // A frame duration of 0 shows the first frame whatever the time.
        {still, 0, 650, true, 0},
        {still, 0, 650, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(drawnFrame(c.sprite, c.start, c.now, c.loop), c.frame)
            << "sprite " << c.sprite << " from " << c.start << " at " << c.now << (c.loop ? " looped" : "");
}

TEST_F(GUISpriteBankTest, ACentredSpriteIsDrawnFromItsHalvedSizeWithAlphaAndNoFiltering)
{
    Bank->addTexture(Texture);
    Bank->rectangles().append(core::recti(3, 4, 14, 11)); // 11 x 7
    SGUISprite sprite;
    sprite.frames.append({0, 0});
    Bank->sprites().append(sprite);
    const core::recti clip(0, 0, 320, 200);

    Bank->drawSprite(0, core::position2di(100, 100), &clip, video::SColor(0x80ff0000), 0, 0, true, true);
    Bank->drawSprite(0, core::position2di(100, 100), nullptr, video::SColor(0xffffffff), 0, 0, true, false);
    ASSERT_EQ(Driver->images.size(), 2u);
    const auto& centred = Driver->images[0];
    EXPECT_EQ(centred.texture, Texture);
    // Half of 11 x 7 is 5 x 3 in whole numbers, so the corner moves from (100, 100) to (95, 97).
    EXPECT_EQ(centred.position, core::position2di(95, 97));
    EXPECT_EQ(centred.source, core::recti(3, 4, 14, 11));
    EXPECT_EQ(centred.clip, clip);
    EXPECT_EQ(centred.color, video::SColor(0x80ff0000));
    EXPECT_TRUE(centred.useAlphaChannel);
    EXPECT_FALSE(centred.linearFilter);
    EXPECT_EQ(Driver->images[1].position, core::position2di(100, 100));
    // A null clip is recorded as no clip at all, not as an empty rectangle.
    EXPECT_FALSE(Driver->images[1].clip.has_value());
}

TEST_F(GUISpriteBankTest, CentringRoundsTowardZeroAndStaysWithinTheIntRange)
{
    Bank->addTexture(Texture);
    Bank->rectangles().append(core::recti(10, 10, 3, 0)); // -7 x -10
    // As a damaged font file may give it.
    Bank->rectangles().append(core::recti(INT_MIN, INT_MIN, INT_MAX, INT_MAX));
    SGUISprite sprite;
    sprite.frames.append({0, 0});
    Bank->sprites().append(sprite);
    // The same local sprite is changed and appended again; the first entry keeps rectangle 0, as
    // the first draw below shows.
    sprite.frames[0].rectIndex = 1;
    Bank->sprites().append(sprite);

    Bank->drawSprite(0, core::position2di(0, 0), nullptr, video::SColor(0xffffffff), 0, 0, true, true);
    Bank->drawSprite(1, core::position2di(-10, 10), nullptr, video::SColor(0xffffffff), 0, 0, true, true);
    ASSERT_EQ(Driver->images.size(), 2u);
    // -7 / 2 is -3 when rounded toward zero, where a right shift would give -4; -10 / 2 is -5.
    // Subtracting both from the origin gives (3, 5).
    EXPECT_EQ(Driver->images[0].position, core::position2di(3, 5));
    // The size is 2^32 - 1, too large for an int, but its half is exactly INT_MAX. -10 - INT_MAX
    // lies below the int range and is held at INT_MIN, while 10 - INT_MAX still fits.
    EXPECT_EQ(Driver->images[1].position, core::position2di(INT_MIN, 10 - INT_MAX));
}

TEST_F(GUISpriteBankTest, WhatDoesNotExistDrawsNothing)
{
    Bank->addTexture(Texture);
    // A null texture takes a place in the list, so index 1 exists but has nothing to draw.
    Bank->addTexture(nullptr);
    Bank->rectangles().append(core::recti(0, 0, 4, 4));
    const auto spriteOf = [](u32 texture, u32 rect) {
        SGUISprite sprite;
        sprite.frames.append({texture, rect});
        return sprite;
    };
    Bank->sprites().append(spriteOf(0, 0)); // 0: draws
    Bank->sprites().append(spriteOf(1, 0)); // 1: null texture entry
    Bank->sprites().append(spriteOf(2, 0)); // 2: texture past the list
    Bank->sprites().append(spriteOf(0, 1)); // 3: rectangle past the list
    Bank->sprites().append(SGUISprite());   // 4: no frames

    // Index 5 is the first one past the five sprites, and the last value is the largest index
    // possible.
    for (u32 index : {1u, 2u, 3u, 4u, 5u, 0xffffffffu})
        Bank->drawSprite(index, core::position2di(0, 0), nullptr, video::SColor(0xffffffff), 0, 0, true, true);
    EXPECT_TRUE(Driver->images.empty());
    // The sound sprite shows that the empty record above is due to the bad entries and not to a
    // bank that never draws.
    Bank->drawSprite(0, core::position2di(0, 0));
    EXPECT_EQ(Driver->images.size(), 1u);

    // Without a driver to draw with, nothing is drawn either.
    ulx::test::StrictGUIEnvironment noDriver;
    ulx::test::Held<IGUISpriteBank> undrawable(new CGUISpriteBank(&noDriver));
    // This bank gets a complete sprite, so the absent driver is the one reason left for drawing
    // nothing.
    undrawable->addTexture(Texture);
    undrawable->rectangles().append(core::recti(0, 0, 4, 4));
    undrawable->sprites().append(spriteOf(0, 0));
    undrawable->drawSprite(0, core::position2di(0, 0));
    ulx::test::Held<IGUISpriteBank> unowned(new CGUISpriteBank(nullptr));
    unowned->drawSprite(0, core::position2di(0, 0));
    EXPECT_EQ(Driver->images.size(), 1u);
}

TEST_F(GUISpriteBankTest, TexturesAreCountedPaddedAndReplaced)
{
    const s32 before = Texture->getReferenceCount();
    // Setting slot 3 of an empty list fills slots 0 to 2 with null, and the bank takes one
    // reference to the texture.
    Bank->setTexture(3, Texture);
    ASSERT_EQ(Bank->textureCount(), 4u);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(Bank->texture(i), nullptr) << i;
    EXPECT_EQ(Bank->texture(3), Texture);
    EXPECT_EQ(Bank->texture(4), nullptr);
    EXPECT_EQ(Texture->getReferenceCount(), before + 1);

    // Replacing an entry must give back the reference to the old texture, or it would never be
    // freed.
    Bank->setTexture(3, Other);
    EXPECT_EQ(Texture->getReferenceCount(), before);
    EXPECT_EQ(Bank->texture(3), Other);
    Bank->setTexture(1, nullptr);
    EXPECT_EQ(Bank->textureCount(), 4u);

    // Adding goes to the end, index 4, although slots 0 to 2 are empty; null entries count like
    // others.
    Bank->addTexture(Texture);
    Bank->addTexture(nullptr);
    EXPECT_EQ(Bank->textureCount(), 6u);
    EXPECT_EQ(Bank->texture(4), Texture);
    EXPECT_EQ(Texture->getReferenceCount(), before + 1);

    // A bank holds the driver and its textures until it goes.
    const s32 driverReferences = Driver->getReferenceCount();
    // Bank already holds a texture reference of its own here, so the counts are compared with this
    // moment and not with fixed numbers.
    const s32 otherReferences = Other->getReferenceCount();
    {
        ulx::test::Held<IGUISpriteBank> second(new CGUISpriteBank(&Environment));
        second->addTexture(Other);
        EXPECT_EQ(Driver->getReferenceCount(), driverReferences + 1);
        EXPECT_EQ(Other->getReferenceCount(), otherReferences + 1);
    }
    EXPECT_EQ(Driver->getReferenceCount(), driverReferences);
    EXPECT_EQ(Other->getReferenceCount(), otherReferences);
}

} // namespace
} // namespace ulx::gui::test

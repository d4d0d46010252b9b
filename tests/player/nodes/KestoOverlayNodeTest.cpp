// The 2D overlay node on the recording null driver (800 x 600) with the fake
// font environment: rectangle, drawing, layout, block and attributes.

#include "player/nodes/CKesto2DOverlayNode.h"

#include "player/nodes/CKestoWin32FontManager.h"
#include "player/nodes/KestoNodeTypes.h"
#include "scene/ISceneManager.h"
#include "support/FakeCursorControl.h"
#include "support/FakeFontEnvironment.h"
#include "support/KestoNodeTestKit.h"
#include "tests/player/nodes/KestoNodeTestSupport.h"
#include "video/ITexture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace ulx;

namespace {

class OverlayNode : public ::testing::Test
{
protected:
    // The node comes last because make() passes it the environment and the cursor, which must
    // exist by then. Initialisation follows the order in which the members are declared, so that
    // order has to stay as it is.
    OverlayNode()
        : environment(new test::FakeFontEnvironment()), cursor(new test::FakeCursorControl()),
          node(make(world.manager))
    {
    }
    // The node leaves the scene and is released before the cursor and the environment it was built
    // with. The world is a member and is destroyed after this body, so its manager is still there
    // for the removal.
    ~OverlayNode() override
    {
        node->removeFromParent();
        node->releaseReference();
        cursor->releaseReference();
        environment->releaseReference();
    }

    // The new node hangs below the root of the given manager, and the caller holds a reference as
    // well. A test that makes a second node therefore has to call both removeFromParent() and
    // releaseReference(), as the destructor does for the first.
    CKesto2DOverlayNode* make(scene::ISceneManager* manager)
    {
        return new CKesto2DOverlayNode(nullptr, manager->rootNode(), manager, 7, environment, cursor,
                                       core::vector3df(0, 0, 0));
    }

    // Empties the driver's records and the font's list first, so the checks that follow see this
    // one draw alone. It calls draw() directly, which leaves out the manager's passes; the test of
    // the last pass covers those.
    void drawOnce()
    {
        world.driver->clearRecords();
        environment->BuiltIn->Draws.clear();
        node->draw();
    }

    video::ITexture* texture(u32 width, u32 height, const char* name)
    {
        return world.driver->addBlankTexture(core::size2du(width, height), name, video::ECF_A8R8G8B8);
    }

    // Copies the node's lines into standard strings, so that they can be compared with u""
    // literals and printed when a check fails.
    std::vector<std::u16string> lines() const
    {
        std::vector<std::u16string> out;
        for (const core::stringw& line : node->lines())
            out.emplace_back(line.c_str());
        return out;
    }

    // Declared first, so it is built before the members below and destroyed after them; the node
    // needs its manager.
    test::KestoNodeWorld world;
    test::FakeFontEnvironment* environment;
    test::FakeCursorControl* cursor;
    CKesto2DOverlayNode* node;
};

TEST_F(OverlayNode, ANewOverlayUsesTheDefaults)
{
    EXPECT_EQ(node->typeId(), scene::EKNT_2D_OVERLAY);
    EXPECT_FALSE(node->isAbsolutePosition());
    // On the 800 x 600 screen the corner is at one half of each side. The size of 133 x 100 is
    // what a sixth of each side gives, with 133.3 cut to 133.
    EXPECT_EQ(node->getScreenRect(false), core::recti(400, 300, 533, 400));
    // The viewport covers the whole screen here, so the scale is 1 and both forms agree.
    EXPECT_EQ(node->getScreenRect(true), core::recti(400, 300, 533, 400));
    EXPECT_TRUE(node->drawsBackground());
    EXPECT_EQ(node->backgroundColour().color, 0x80808080u);
    EXPECT_FALSE(node->drawsText());
    EXPECT_EQ(node->alignment(), CKesto2DOverlayNode::ALIGN_CENTER);
    EXPECT_EQ(node->fontDescription(), "#fnt_10;Default;Arial;Normal;Normal;False");
    EXPECT_EQ(node->font(), environment->BuiltIn);
    EXPECT_EQ(node->automaticCulling(), scene::EAC_OFF);
    // The box is a single point and says nothing about the place on the screen, so culling by it
    // would be meaningless; that is why culling is off.
    EXPECT_EQ(node->localBoundingBox(), core::aabbox3df(0, 0, 0, 0, 0, 0));
    EXPECT_EQ(node->hoverTextColour().color, 0xff808080u);
    EXPECT_EQ(node->hoverBackgroundColour().color, 0x80c8c8c8u);

    // No environment: no font.
    auto* bare = new CKesto2DOverlayNode(nullptr, nullptr, world.manager, 1, nullptr, nullptr, {});
    // This one has no parent either, so releasing the caller's reference is all the cleanup it
    // needs.
    EXPECT_EQ(bare->font(), nullptr);
    bare->releaseReference();
}

TEST_F(OverlayNode, ItDrawsInThePassDrawnLast)
{
    world.driver->clearRecords();
    world.driver->beginFrame(true, true, video::SColor(0), nullptr, nullptr);
    // Drawing through the manager shows that the node registers itself for a pass. Exactly one
    // rectangle means that it does so once.
    world.manager->drawAll(nullptr, nullptr);
    world.driver->endFrame();
    ASSERT_EQ(world.driver->rects.size(), 1u);
    EXPECT_EQ(world.driver->rects[0].area, core::recti(400, 300, 533, 400));
    EXPECT_EQ(world.driver->rects[0].upperLeft.color, 0x80808080u);
    EXPECT_FALSE(world.driver->rects[0].clip);

    // An invisible node must leave no trace, so the same drawAll() now records no rectangle.
    node->setVisible(false);
    world.driver->clearRecords();
    world.manager->drawAll(nullptr, nullptr);
    EXPECT_TRUE(world.driver->rects.empty());
}

TEST_F(OverlayNode, TheScreenRectangleScalesByScreenOverViewportAndSaturates)
{
    node->setAbsolutePosition(true);
    node->setPixelRect(10, 20, 100, 50);
    // The screen is 800 x 600 and the viewport 400 x 300, so the scale is 2 both ways: the edges
    // 10, 20, 110, 70 become 20, 40, 220, 140.
    world.driver->viewportAnswered = (core::recti(0, 0, 400, 300));
    EXPECT_EQ(node->getScreenRect(false), core::recti(10, 20, 110, 70));
    EXPECT_EQ(node->getScreenRect(true), core::recti(20, 40, 220, 140));

    node->setAbsolutePosition(false);
    // Fractions are taken of the viewport's size, 400 x 300: left 0.25 * 400 = 100, top 0.5 * 300
    // = 150, width 200, height 75. Scaling by 2 then gives 200, 300, 600, 450.
    node->setFractionRect(0.25f, 0.5f, 0.5f, 0.25f);
    // The viewport's origin is not added.
    world.driver->viewportAnswered = (core::recti(100, 100, 500, 400));
    EXPECT_EQ(node->getScreenRect(false), core::recti(100, 150, 300, 225));
    EXPECT_EQ(node->getScreenRect(true), core::recti(200, 300, 600, 450));

    // Fractions from a block may be anything.
    world.driver->viewportAnswered = (core::recti(0, 0, 800, 600));
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const f32 inf = std::numeric_limits<f32>::infinity();
    struct Case
    {
        f32 x, y, w, h;
        core::recti expected;
    } cases[] = {
        {1e30f, 0, 1e30f, 0.1f, {INT_MAX, 0, INT_MAX, 60}},
        {-1e30f, -1e30f, 1e30f, 0, {INT_MIN, INT_MIN, -1, INT_MIN}},
        {nan, inf, -inf, nan, {0, INT_MAX, INT_MIN, INT_MAX}},
    };
    // Position and size are each turned into an integer with saturation, NaN becoming 0, and their
    // sum saturates as well. In the second row the right edge is INT_MIN + INT_MAX = -1. In the
    // first it would pass INT_MAX and stays there, while the bottom is 0.1 * 600 = 60.
    for (const Case& c : cases) {
        node->setFractionRect(c.x, c.y, c.w, c.h);
        EXPECT_EQ(node->getScreenRect(false), c.expected) << c.x;
        (void)node->getScreenRect(true);
        // Text, image and aspect ratio are all switched on so that the draw takes these extreme
        // rectangles through each of its steps. Nothing is checked afterwards: the draw only has
        // to come back.
        node->setDrawText(true);
        node->setText("x");
        node->setKeepAspectRatio(true);
        node->setImage(texture(4, 4, "tiny"));
        drawOnce();
    }
    // An empty viewport skips the scaling.
    world.driver->viewportAnswered = (core::recti(0, 0, 0, 0));
    // A rectangle in pixels does not take its size from the viewport, so it still has one to
    // compare while the viewport is empty. Scaling would divide by zero here.
    node->setAbsolutePosition(true);
    EXPECT_EQ(node->getScreenRect(true), node->getScreenRect(false));
    drawOnce();
}

TEST_F(OverlayNode, PercentValuesRoundTripAndTheKeysFollowWhatIsOn)
{
    test::Attributes bag;
    node->writeAttributes(bag.get());
    // The order of the keys counts too. With no image, no text and no hover look, the settings
    // that belong to them are left out, and only the switches remain.
    EXPECT_EQ(bag.keys(), (std::vector<std::string>{"Name", "Visible", "Position Mode", "Pos X (percent)",
                                                    "Pos Y (percent)", "Width (percent)", "Height (percent)",
                                                    "Draw Background", "Background Color", "Alpha", "Image",
                                                    "Draw Text", "OnHover Animate"}));
    EXPECT_FLOAT_EQ(bag->fetchFloat("Pos X (percent)"), 50.0f);
    // Alpha is the top byte of the background colour 0x80808080, shown as a key of its own.
    EXPECT_EQ(bag->fetchInt("Alpha"), 0x80);
    EXPECT_EQ(std::string(bag->fetchEnum("Position Mode")), "relative (percent)");

    // The bag holds percent and the node holds fractions, so 25 becomes 0.25. The other key still
    // carries the 50 written above and gives 0.5 again.
    bag->storeFloat("Pos X (percent)", 25.0f);
    node->readAttributes(bag.get());
    EXPECT_FLOAT_EQ(node->fractionRect()[0], 0.25f);
    EXPECT_FLOAT_EQ(node->fractionRect()[1], 0.5f);

    node->setAbsolutePosition(true);
    node->setImage(texture(8, 8, "pic"));
    node->setDrawText(true);
    node->setHoverAnimate(true);
    node->setHoverShowsImage(true);
    test::Attributes all;
    node->writeAttributes(all.get());
    // Pixel keys replace the percent keys in absolute mode. The image brings two more keys, and
    // drawn text and the hover look bring theirs.
    EXPECT_EQ(all.keys(),
              (std::vector<std::string>{"Name", "Visible", "Position Mode", "Pos X (pixels)", "Pos Y (pixels)",
                                        "Width (pixels)", "Height (pixels)", "Draw Background", "Background Color",
                                        "Alpha", "Image", "Keep Aspect Ratio", "Sharp Image", "Draw Text", "Text",
                                        "Alignment", "TextColor", "Font", "OnHover Animate", "OnHover Set TextColor",
                                        "OnHover TextColor", "OnHover Set BackgroundColor", "OnHover BackgroundColor",
                                        "OnHover Show Image", "OnHover Image"}));
    // The attribute leaves out the "#fnt_" that the node's own description starts with; reading
    // puts it back.
    EXPECT_EQ(all->fetchString("Font"), "10;Default;Arial;Normal;Normal;False");

    test::Attributes none;
    // With these options the node writes nothing at all, not even its name.
    io::SAttributeReadWriteOptions full = test::fullAttributeSet();
    node->writeAttributes(none.get(), &full);
    EXPECT_EQ(none->count(), 0u);
}

TEST_F(OverlayNode, APositionModeSwitchKeepsTheOnScreenPlace)
{
    const core::recti before = node->getScreenRect(false);
    test::Attributes bag;
    node->writeAttributes(bag.get());
    bag->storeEnum("Position Mode", "absolute (pixels)", nullptr);
    // The values 1 to 4 must have no effect. When the mode changes, the node works out the new
    // rectangle from where it stands and ignores the numbers in the bag, so the width below is 533
    // - 400 = 133 and not 3.
    bag->appendInt("Pos X (pixels)", 1);
    bag->appendInt("Pos Y (pixels)", 2);
    bag->appendInt("Width (pixels)", 3);
    bag->appendInt("Height (pixels)", 4);
    node->readAttributes(bag.get());
    ASSERT_TRUE(node->isAbsolutePosition());
    EXPECT_EQ(node->getScreenRect(false), before);
    EXPECT_EQ(node->pixelRect()[2], 133);

    test::Attributes back;
    node->writeAttributes(back.get());
    back->storeEnum("Position Mode", "relative (percent)", nullptr);
    // The same the other way round: 1 percent in each key would give a tiny rectangle in the
    // corner if the values were used.
    for (const char* key : {"Pos X (percent)", "Pos Y (percent)", "Width (percent)", "Height (percent)"})
        back->appendFloat(key, 1.0f);
    node->readAttributes(back.get());
    ASSERT_FALSE(node->isAbsolutePosition());
    EXPECT_EQ(node->getScreenRect(false), before);

    // A missing mode means relative; a value outside the list too.
    node->setAbsolutePosition(true);
    test::Attributes odd;
    odd->appendEnum("Position Mode", "sideways", nullptr);
    node->readAttributes(odd.get());
    EXPECT_FALSE(node->isAbsolutePosition());
}

TEST_F(OverlayNode, AlphaIsClampedAndTheHoverBackgroundTakesIt)
{
    struct Case
    {
        // The value put into the bag, which may lie outside 0 to 255; below it is the byte
        // expected in both colours.
        s32 alpha;
        u32 stored;
    } cases[] = {{300, 255}, {-5, 0}, {17, 17}, {INT_MIN, 0}};
    for (const Case& c : cases) {
        test::Attributes bag;
        // The hover colour is in the bag only while the hover look is on, and the loop needs that
        // key to overwrite it.
        node->setHoverAnimate(true);
        node->writeAttributes(bag.get());
        bag->storeColor("Background Color", video::SColor(0x10203040u));
        bag->storeInt("Alpha", c.alpha);
        bag->storeColor("OnHover BackgroundColor", video::SColor(0xff112233u));
        node->readAttributes(bag.get());
        // The alpha bytes inside the two stored colours are dropped in favour of the Alpha key.
        // For 17, which is 0x11, 0x10203040 becomes 0x11203040 and 0xff112233 becomes 0x11112233.
        EXPECT_EQ(node->backgroundColour().color, (c.stored << 24) | 0x203040u) << c.alpha;
        EXPECT_EQ(node->hoverBackgroundColour().color, (c.stored << 24) | 0x112233u) << c.alpha;
    }
}

TEST_F(OverlayNode, TextAttributesLineFeedsAndFonts)
{
    test::Attributes bag;
    node->writeAttributes(bag.get());
    bag->storeBool("Draw Text", true);
    bag->appendString("Text", "two\nlines");
    bag->appendEnum("Alignment", "center", nullptr);
    // The top byte is 0 on purpose: the text colour comes back opaque, with 0xff in its place.
    bag->appendColor("TextColor", video::SColor(0x00123456u));
    bag->appendString("Font", "  12;Default;Tahoma;Italic;Bold;False\t");
    node->readAttributes(bag.get());
    EXPECT_EQ(node->alignment(), CKesto2DOverlayNode::ALIGN_MULTILINE) << "a line feed forces multiline";
    EXPECT_EQ(node->textColour().color, 0xff123456u);
    // Blanks at the front stay and the tab at the end goes. The description keeps its letter case,
    // while the name the environment is asked for below is in lower case.
    EXPECT_EQ(node->fontDescription(), "#fnt_  12;Default;Tahoma;Italic;Bold;False");
    // The font manager was asked, through the environment, for that font.
    ASSERT_FALSE(environment->FontCalls.empty());
    EXPECT_EQ(environment->FontCalls[0].name, "#fnt_  12;default;tahoma;italic;bold;false");

    // An alignment outside the list is kept as read, and draws uncentred.
    test::Attributes odd;
    node->writeAttributes(odd.get());
    // The node still holds a text with a line feed, which would force multiline again, so the bag
    // needs a text without one for the alignment to show.
    odd->storeString("Text", "one");
    odd->storeEnum("Alignment", "justified", nullptr);
    node->readAttributes(odd.get());
    EXPECT_EQ(node->alignment(), -1);
}

TEST_F(OverlayNode, MultilineLayout)
{
    struct Case
    {
        const char* text;
        s32 width;
        std::vector<std::u16string> expected;
    } cases[] = {
        // 8 pixels a character, width - 6 usable: a first word too wide for
        // it gives an empty first line.
        {"abcdefghij xy", 40, {u"", u"abcdefghij", u"xy"}},
        {"ab\r\ncd", 200, {u"ab ", u"cd"}},
        {"ab\rcd", 200, {u"ab ", u"cd"}},
        {"ab\n", 200, {u"ab ", u""}},
        {"a", 200, {u"a"}},
        {"one two three", 70, {u"one two", u"three"}},
    };
    // At width 40 there are 34 pixels to use, and the 80 of the long word do not fit even on a
    // fresh line, so it stands alone after the empty one. At width 70 there are 64: "one two"
    // takes 7 * 8 = 56, and adding " three" would make 104. A line break leaves a blank at the end
    // of its line.
    for (const Case& c : cases) {
        node->setText(c.text);
        node->setDrawText(true);
        node->setAlignment(CKesto2DOverlayNode::ALIGN_MULTILINE);
        node->setAbsolutePosition(true);
        node->setPixelRect(0, 0, c.width, 100);
        drawOnce();
        if (*c.text) {
            EXPECT_EQ(lines(), c.expected) << c.text;
        }
        // Laying out a second time has to replace the lines of the draw, not add to them, and must
        // give the same result from the text as the draw left it.
        node->layoutLines(c.width);
        EXPECT_EQ(lines(), c.expected) << c.text;
    }
    // Nothing to lay out still gives one line.
    auto* empty = make(world.fresh);
    // A node that has never been drawn, in the world's other scene manager. The fixture does not
    // know it, so the test detaches and releases it.
    empty->layoutLines(100);
    EXPECT_EQ(empty->lines().size(), 1u);
    EXPECT_TRUE(empty->lines()[0].empty());
    empty->removeFromParent();
    empty->releaseReference();
    // CR LF leaves a lone CR in the wide text once laid out.
    node->setText("ab\r\ncd");
    drawOnce();
    EXPECT_EQ(std::u16string(node->wideText().c_str()), u"ab\rcd");
}

TEST_F(OverlayNode, MultilineTextDrawsLineUnderLineClippedWithScalingOnAround)
{
    node->setAbsolutePosition(true);
    node->setPixelRect(10, 20, 70, 100);
    node->setDrawText(true);
    node->setText("one two three");
    node->setAlignment(CKesto2DOverlayNode::ALIGN_MULTILINE);
    node->setTextColour(video::SColor(0xff00ff00u));
    drawOnce();
    // This is a reference to the font's own list, so after each later drawOnce() it shows the new
    // draw without being fetched again.
    const auto& draws = environment->BuiltIn->Draws;
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].text, u"one two");
    EXPECT_EQ(draws[0].rect, core::recti(10, 20, 80, 120));
    // The second line starts 10 pixels lower, at 30, while the bottom edge stays at 120. The clip
    // is the whole rectangle for both lines.
    EXPECT_EQ(draws[1].rect, core::recti(10, 30, 80, 120));
    for (const auto& d : draws) {
        EXPECT_TRUE(d.clipped);
        EXPECT_EQ(d.clip, core::recti(10, 20, 80, 120));
        EXPECT_FALSE(d.centreHorizontally);
        EXPECT_EQ(d.colour.color, 0xff00ff00u);
    }
    // One switch on and one off: the pair encloses the text as a whole, not each line.
    EXPECT_EQ(world.driver->scale2DCalls, (std::vector<bool>{true, false}));

    // Centred alignment draws the whole text once, centred both ways.
    node->setAlignment(CKesto2DOverlayNode::ALIGN_CENTER);
    drawOnce();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].text, u"one two three");
    EXPECT_TRUE(draws[0].centreHorizontally && draws[0].centreVertically);

    // Bytes above 0x7F widen with their sign.
    node->setText("\xE9");
    drawOnce();
    ASSERT_EQ(draws.size(), 1u);
    // As a signed char 0xE9 is -23, and -23 in 16 bits is 0xFFE9.
    EXPECT_EQ(draws[0].text, std::u16string(1, u'\xFFE9'));

    // No text, no font or text drawing off: no text and no scaling.
    node->setDrawText(false);
    drawOnce();
    EXPECT_TRUE(draws.empty());
    EXPECT_TRUE(world.driver->scale2DCalls.empty());
}

TEST_F(OverlayNode, WithKeepAspectRatioTheTextUsesTheFittedImageRectangle)
{
    node->setAbsolutePosition(true);
    node->setPixelRect(100, 100, 200, 300);
    node->setDrawText(true);
    node->setText("t");
    node->setImage(texture(64, 32, "wide"));
    drawOnce();
    ASSERT_EQ(world.driver->scaledImages.size(), 1u);
    // Without the aspect ratio the image is stretched over the full 200 x 300, and the text gets
    // the same rectangle.
    EXPECT_EQ(world.driver->scaledImages[0].destination, core::recti(100, 100, 300, 400));
    EXPECT_EQ(world.driver->scaledImages[0].source, core::recti(0, 0, 64, 32));
    EXPECT_FALSE(world.driver->scaledImages[0].linearFilter);
    EXPECT_TRUE(world.driver->scaledImages[0].useAlphaChannel);
    EXPECT_EQ(environment->BuiltIn->Draws.at(0).rect, core::recti(100, 100, 300, 400));

    node->setKeepAspectRatio(true);
    drawOnce();
    ASSERT_EQ(world.driver->scaledImages.size(), 1u);
    // The width of 200 is the limit for an image of 64 x 32, so the height becomes 200 * 32 / 64 =
    // 100. The image stays at the top left corner and is not centred.
    EXPECT_EQ(world.driver->scaledImages[0].destination, core::recti(100, 100, 300, 200));
    EXPECT_EQ(environment->BuiltIn->Draws.at(0).rect, core::recti(100, 100, 300, 200));

    // Taller than wide: the height limits, then the width follows.
    node->setImage(texture(10, 40, "tall"));
    drawOnce();
    // The full height of 300 is used and the width is 300 * 10 / 40 = 75, so the right edge is at
    // 175.
    EXPECT_EQ(world.driver->scaledImages.at(0).destination, core::recti(100, 100, 175, 400));
    // A zero-sized rectangle draws no image and keeps the rectangle.
    node->setPixelRect(100, 100, 0, 300);
    drawOnce();
    EXPECT_TRUE(world.driver->scaledImages.empty());
    EXPECT_EQ(environment->BuiltIn->Draws.at(0).rect, core::recti(100, 100, 100, 400));
}

TEST_F(OverlayNode, TheHoverLookShowsOnTheExactEdge)
{
    node->setAbsolutePosition(true);
    node->setPixelRect(300, 150, 100, 150);
    node->setHoverAnimate(true);
    node->setHoverShowsImage(true);
    node->setDrawText(true);
    node->setText("h");
    video::ITexture* plain = texture(4, 4, "plain");
    video::ITexture* over = texture(4, 4, "over");
    node->setImage(plain);
    node->setHoverImage(over);
    // The cursor is given as a fraction of the 800 x 600 screen. 0.5, 0.5 is the point 400, 300,
    // the lower right corner, and 0.375, 0.25 is 300, 150, the upper left one; both count as
    // inside. 1/256 more is about 3 pixels to the right and outside.
    struct Case
    {
        f32 x, y;
        bool hovered;
    } cases[] = {{0.5f, 0.5f, true}, {0.375f, 0.25f, true}, {0.5f + 1.0f / 256, 0.5f, false}, {0.0f, 0.0f, false}};
    for (const Case& c : cases) {
        cursor->Relative = core::vector2df(c.x, c.y);
        drawOnce();
        ASSERT_EQ(world.driver->rects.size(), 1u);
        EXPECT_EQ(world.driver->rects[0].upperLeft.color, c.hovered ? 0x80c8c8c8u : 0x80808080u) << c.x;
        EXPECT_EQ(world.driver->scaledImages.at(0).texture, c.hovered ? over : plain) << c.x;
        EXPECT_EQ(environment->BuiltIn->Draws.at(0).colour.color, c.hovered ? 0xff808080u : 0xffffffffu) << c.x;
    }
    // The hover background shows even with the background off.
    node->setDrawBackground(false);
    // The last case left the cursor in the corner of the screen, so it has to go back onto the
    // overlay first.
    cursor->Relative = core::vector2df(0.5f, 0.5f);
    drawOnce();
    EXPECT_EQ(world.driver->rects.size(), 1u);
    // With both the plain and the hover background off, no rectangle is left to draw, although the
    // cursor is still over the overlay.
    node->setHoverBackground(false, video::SColor(0));
    drawOnce();
    EXPECT_TRUE(world.driver->rects.empty());
}

// The block of an absolute overlay with every field set, by hand.
test::KestoBytes absoluteBlock()
{
    // The order of the calls is the layout of the block, and the test that cuts it relies on the
    // offsets: the first field ends at byte 4, the rectangle at 21, and the characters of "Score"
    // start at 41. Moving or resizing a field means changing those numbers too.
    test::KestoBytes b;
    b.i32(1);                                // filtered image
    b.u8s({1});                              // absolute
    b.i32(5).i32(6).i32(70).i32(80);         // rectangle
    b.u8s({0});                              // draw background
    b.i32(0x11223344);                       // background colour
    b.str("");                               // image
    b.str("");                               // hover image
    b.u8s({1, 1, 0xFF});                     // keep aspect, draw text, alignment -1
    b.str("Score").str("#fnt_1;;a;;;");      // text, font description
    b.i32(static_cast<s32>(0xff010203u));    // text colour
    b.u8s({1, 0}).i32(static_cast<s32>(0xff040506u));
    b.u8s({1}).i32(0x7f070809).u8s({1});
    return b;
}

TEST_F(OverlayNode, TheBlockIsNineteenFieldsAndReadsBackIntact)
{
    const test::KestoBytes block = absoluteBlock();
    auto* fresh = make(world.fresh);
    test::readBlockInto(fresh, block, world.device);
    EXPECT_TRUE(fresh->filteredImage());
    EXPECT_EQ(fresh->getScreenRect(false), core::recti(5, 6, 75, 86));
    EXPECT_FALSE(fresh->drawsBackground());
    EXPECT_EQ(fresh->backgroundColour().color, 0x11223344u);
    EXPECT_TRUE(fresh->keepsAspectRatio());
    EXPECT_TRUE(fresh->drawsText());
    EXPECT_EQ(fresh->alignment(), -1) << "the alignment byte is signed";
    EXPECT_EQ(fresh->text(), "Score");
    EXPECT_EQ(fresh->fontDescription(), "#fnt_1;;a;;;");
    EXPECT_EQ(fresh->textColour().color, 0xff010203u);
    EXPECT_TRUE(fresh->hoverAnimates());
    // The switch is off and yet the colour after it is read, because the two are separate fields
    // of the block.
    EXPECT_FALSE(fresh->hoverSetsTextColour());
    EXPECT_EQ(fresh->hoverTextColour().color, 0xff040506u);
    EXPECT_EQ(fresh->hoverBackgroundColour().color, 0x7f070809u);
    EXPECT_TRUE(fresh->hoverShowsImage());
    // Text to draw: the font manager was asked for the description.
    ASSERT_FALSE(environment->FontCalls.empty());
    EXPECT_EQ(environment->FontCalls[0].name, "#fnt_1;;a;;;");
    // Writing the node again must give the same bytes, so a field that is read but not written, or
    // written in another place, fails here.
    EXPECT_TRUE(test::sameBytes(test::blockBytes(fresh, world.driver), block.b));

    // Only bit 0 of the first field counts; relative rectangles are floats.
    test::KestoBytes relative;
    // 2 has bit 0 clear, so the filter goes off. The block ends after the rectangle, and the
    // fields it lacks keep what the first block set: the text is still "Score" below.
    relative.i32(2).u8s({0}).floats({0.25f, 0.5f, 0.125f, 1.0f});
    test::readBlockInto(fresh, relative, world.device);
    EXPECT_FALSE(fresh->filteredImage());
    // The height is 1.0 * 600, so the bottom edge is 300 + 600 = 900. It lies below the screen and
    // is not clamped.
    EXPECT_EQ(fresh->getScreenRect(false), core::recti(200, 300, 300, 900));

    // The scene writer and reader carry it whole.
    auto* read = world.roundTrip<CKesto2DOverlayNode>(fresh);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->text(), "Score");
    // Exact equality is right here, since 1.0 has an exact form as a float.
    EXPECT_EQ(read->fractionRect()[3], 1.0f);
    fresh->removeFromParent();
    fresh->releaseReference();
}

TEST_F(OverlayNode, EveryCutOfTheBlockKeepsTheWholeFieldsBeforeIt)
{
    const test::KestoBytes block = absoluteBlock();
    // Runs from an empty block up to and including the whole one. Each cut gets a new node, so no
    // value can remain from the cut before.
    for (size_t cut = 0; cut <= block.b.size(); ++cut) {
        auto* fresh = make(world.fresh);
        test::KestoBytes part;
        part.raw(block.b.data(), cut);
        test::readBlockInto(fresh, part, world.device);
        EXPECT_EQ(fresh->filteredImage(), cut >= 4) << cut;
        // The height is the last of the rectangle's four numbers and is complete at 4 + 1 + 16 =
        // 21 bytes. Before that the default of 64 stands.
        EXPECT_EQ(fresh->pixelRect()[3], cut >= 21 ? 80 : 64) << cut;
        // A cut text keeps the bytes it has.
        const std::string text = cut >= 41 ? std::string("Score").substr(0, cut - 41) : "";
        EXPECT_EQ(fresh->text(), text.c_str()) << cut;
        // This switch is the last byte, so only the uncut block sets it.
        EXPECT_EQ(fresh->hoverShowsImage(), cut == block.b.size()) << cut;
        fresh->removeFromParent();
        fresh->releaseReference();
    }
}

TEST_F(OverlayNode, TheCloneCopiesTheSettingsButNotTheLayout)
{
    node->setAbsolutePosition(true);
    node->setPixelRect(1, 2, 300, 40);
    node->setDrawText(true);
    node->setText("a b c");
    node->setAlignment(CKesto2DOverlayNode::ALIGN_MULTILINE);
    video::ITexture* pic = texture(4, 4, "pic");
    node->setImage(pic);
    // The draw fills the original's lines and wide text. Without it they would be empty in both
    // nodes, and the checks on the copy would prove nothing.
    drawOnce();
    ASSERT_FALSE(node->lines().empty());
    auto* copy = dynamic_cast<CKesto2DOverlayNode*>(node->clone(nullptr, nullptr, nullptr));
    ASSERT_NE(copy, nullptr);
    // No new parent was given, so the copy goes below the parent of the original.
    EXPECT_EQ(copy->parent(), node->parent());
    EXPECT_EQ(copy->text(), "a b c");
    EXPECT_EQ(copy->getScreenRect(false), node->getScreenRect(false));
    EXPECT_EQ(copy->image(), pic);
    EXPECT_EQ(copy->font(), node->font());
    EXPECT_EQ(copy->alignment(), CKesto2DOverlayNode::ALIGN_MULTILINE);
    // The copy starts without a layout, although its text and alignment are already set.
    EXPECT_TRUE(copy->lines().empty());
    EXPECT_TRUE(copy->wideText().empty());
    copy->removeFromParent();
}

} // namespace

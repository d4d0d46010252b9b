// The skin: default tables by type, the range rules of its getters and
// setters, every pane as its exact sequence of clipped rectangles for the
// three skin types, icons through the sprite bank and the attribute form.

#include "gui/CGUISkin.h"

#include "gui/CGUIFont.h"
#include "gui/CGUISpriteBank.h"
#include "support/GUIEnvironmentDoubles.h"
#include "support/GUITestKit.h"
#include "support/Held.h"

#include "foundation/io/CAttributes.h"

#include <vector>

namespace ulx::gui::test {
namespace {

using ulx::test::Held;
using ulx::test::RecordingNullDriver;
using Rect = RecordingNullDriver::Rect;

// One expected rectangle: a fill of one colour, or a gradient.
struct Drawn
{
    // The rectangle as handed to the driver, before clipping. The lower right corner is exclusive,
    // so {10, 59, 110, 60} is a line one pixel high.
    core::recti area;
    video::SColor upperLeft, upperRight, lowerLeft, lowerRight;
    // Tells the driver's one-colour call from its gradient call, which four equal corners alone
    // could not do.
    bool oneColour;
};

// Repeats the colour in all four corners, so that expectDrawn can compare fills and gradients by
// the same fields.
Drawn fill(const core::recti& area, video::SColor colour)
{
    return {area, colour, colour, colour, colour, true};
}

// The corners run upper left, upper right, lower left, lower right. A shade from top to bottom is
// therefore (x, x, y, y) and one from left to right (x, y, x, y).
Drawn gradient(const core::recti& area, video::SColor a, video::SColor b, video::SColor c, video::SColor d)
{
    return {area, a, b, c, d, false};
}

// Each test gets its own recording driver. A test builds a skin on it, calls one draw method, and
// compares the records through expectDrawn, which also empties them for the next call.
class GUISkinTest : public ::testing::Test
{
protected:
    // The Held takes over the reference that comes with new. Tests that need types outside the
    // enum cast plain numbers to EGUISkinType.
    Held<CGUISkin> makeSkin(EGUISkinType type) { return Held<CGUISkin>(new CGUISkin(type, Driver.get())); }

    // What the driver drew since the last call, checked against the list;
    // every record must carry the clip rectangle.
    void expectDrawn(const std::vector<Drawn>& expected, const char* what)
    {
        SCOPED_TRACE(what);
        const std::vector<Rect>& rects = Driver->rects;
        // The sizes must agree before the loop indexes both lists. On a mismatch this leaves the
        // helper but not the test, and the records stay uncleared, so later checks in the same
        // test fail as well; the first failure is the one to read.
        ASSERT_EQ(rects.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE("rectangle " + std::to_string(i));
            EXPECT_EQ(rects[i].area, expected[i].area);
            EXPECT_EQ(rects[i].upperLeft, expected[i].upperLeft);
            EXPECT_EQ(rects[i].upperRight, expected[i].upperRight);
            EXPECT_EQ(rects[i].lowerLeft, expected[i].lowerLeft);
            EXPECT_EQ(rects[i].lowerRight, expected[i].lowerRight);
            EXPECT_EQ(rects[i].oneColour, expected[i].oneColour);
            // The recorded clip is optional. A draw call made without a clip compares unequal
            // here, so a pane that forgets to pass it on is caught.
            EXPECT_EQ(rects[i].clip, Clip);
        }
        Driver->clearRecords();
    }

    // Declared first and so destroyed last, after the fixture's driver reference has been given
    // up.
    ulx::test::GUILeakCheck LeakCheck;
    Held<RecordingNullDriver> Driver{new RecordingNullDriver};
    // 100 wide and 40 high, reaching 10 pixels past the right edge of Clip. The expected areas
    // still end at 110: the skin passes the clip along and does not cut the rectangles itself.
    const core::recti R{10, 20, 110, 60};
    const core::recti Clip{0, 0, 100, 100};
    const video::SColor White{0xFFFFFFFF};
};

TEST_F(GUISkinTest, DefaultTablesFollowTheType)
{
    struct Case
    {
        // A plain number rather than the enum, so that 7 and -1 can stand in the table.
        s32 type;
        u32 darkShadow, buttonText, iconHighlight;
        s32 menuHeight, textX, textY;
    };
    // Types 0 and 1 share the first column of defaults. They differ in how panes are shaded, not
    // in these values.
    const Case cases[] = {
        {0, 0x65323232, 0xF00A0A0A, 0xC808246B, 30, 2, 0},
        {1, 0x65323232, 0xF00A0A0A, 0xC808246B, 30, 2, 0},
        {2, 0x60767982, 0xD0161616, 0xD0606060, 48, 3, 2},
        // Any other value takes the second column.
        {7, 0x60767982, 0xD0161616, 0xD0606060, 48, 3, 2},
        {-1, 0x60767982, 0xD0161616, 0xD0606060, 48, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        auto skin = makeSkin(static_cast<EGUISkinType>(c.type));
        EXPECT_EQ(skin->color(EGSC_3D_DARK_SHADOW), video::SColor(c.darkShadow));
        EXPECT_EQ(skin->color(EGSC_BUTTON_TEXT), video::SColor(c.buttonText));
        EXPECT_EQ(skin->color(EGSC_ICON_HIGHLIGHT), video::SColor(c.iconHighlight));
        EXPECT_EQ(skin->size(EGSS_MENU_HEIGHT), c.menuHeight);
        EXPECT_EQ(skin->size(EGSS_TEXT_DISTANCE_X), c.textX);
        EXPECT_EQ(skin->size(EGSS_TEXT_DISTANCE_Y), c.textY);
        // From here on the values are the same for all the listed types.
        EXPECT_EQ(skin->size(EGSS_SCROLLBAR_SIZE), 14);
        EXPECT_EQ(skin->size(EGSS_MESSAGE_BOX_WIDTH), 500);
        EXPECT_EQ(skin->size(EGSS_BUTTON_HEIGHT), 30);
        EXPECT_EQ(core::stringw(skin->defaultText(EGSX_WINDOW_RESTORE)), u"Restore");
        // The type is kept as given. A skin made with 7 takes the second column but still answers
        // 7.
        EXPECT_EQ(skin->skinType(), c.type);
    }
}

TEST_F(GUISkinTest, KindsOutOfRangeAreAnsweredAndChangeNothing)
{
    // Type 1 uses the first column, which is where the unchanged defaults below, such as
    // 0xC808246B, come from.
    auto skin = makeSkin(EGSK_WINDOWS_METALLIC);
    const auto colour = [](s32 kind) { return static_cast<EGUISkinColor>(kind); };
    // Outside 0 to 20 the colour is 0 and nothing past the table is read.
    EXPECT_EQ(skin->color(colour(21)), video::SColor(0));
    EXPECT_EQ(skin->color(colour(-1)), video::SColor(0));
    EXPECT_EQ(skin->color(colour(INT32_MIN)), video::SColor(0));
    // A write to an unknown kind is dropped. Both colours read next must still hold their
    // defaults, not 0x12345678.
    skin->setColor(colour(21), video::SColor(0x12345678));
    skin->setColor(colour(-1), video::SColor(0x12345678));
    EXPECT_EQ(skin->color(EGSC_ICON_HIGHLIGHT), video::SColor(0xC808246B));
    EXPECT_EQ(skin->color(EGSC_3D_DARK_SHADOW), video::SColor(0x65323232));

    // Sizes follow the same rule as colours: an unknown kind reads as 0 and a write to it is
    // ignored.
    EXPECT_EQ(skin->size(static_cast<EGUISkinSize>(10)), 0);
    EXPECT_EQ(skin->size(static_cast<EGUISkinSize>(-1)), 0);
    skin->setSize(static_cast<EGUISkinSize>(-1), 99);
    skin->setSize(static_cast<EGUISkinSize>(10), 99);
    EXPECT_EQ(skin->size(EGSS_SCROLLBAR_SIZE), 14);
    EXPECT_EQ(skin->size(EGSS_TEXT_DISTANCE_Y), 0);

    // A text kind outside 0 to 7 answers text 0.
    EXPECT_EQ(core::stringw(skin->defaultText(static_cast<EGUISkinText>(8))), u"OK");
    EXPECT_EQ(core::stringw(skin->defaultText(static_cast<EGUISkinText>(-3))), u"OK");
    // The getter's fallback on text 0 does not hold for the setter. If it did, \"OK\" would read
    // back as \"x\" below.
    skin->setDefaultText(static_cast<EGUISkinText>(8), u"x");
    skin->setDefaultText(static_cast<EGUISkinText>(-1), u"x");
    // Null is accepted as a text and reads back as an empty one, here replacing the default of a
    // valid kind.
    skin->setDefaultText(EGSX_MESSAGE_BOX_NO, nullptr);
    EXPECT_EQ(core::stringw(skin->defaultText(EGSX_MESSAGE_BOX_OKAY)), u"OK");
    EXPECT_EQ(core::stringw(skin->defaultText(EGSX_WINDOW_RESTORE)), u"Restore");
    EXPECT_EQ(core::stringw(skin->defaultText(EGSX_MESSAGE_BOX_NO)), u"");

    // The menu's arrow is the right cursor's sprite.
    EXPECT_EQ(skin->icon(EGSI_MENU_MORE), 232u);
    // The two kinds share a default but not an entry: the attribute test at the end gives every
    // icon kind its own number and reads each one back.
    EXPECT_EQ(skin->icon(EGSI_CURSOR_RIGHT), 232u);
    EXPECT_EQ(skin->icon(EGSI_WINDOW_MAXIMIZE), 225u);
    EXPECT_EQ(skin->icon(EGSI_DIRECTORY), 246u);
    // Unknown icon kinds answer 0, which is also a valid sprite index. drawIcon therefore has to
    // tell them apart by the kind, not by this result.
    EXPECT_EQ(skin->icon(static_cast<EGUISkinIcon>(23)), 0u);
    EXPECT_EQ(skin->icon(static_cast<EGUISkinIcon>(-1)), 0u);
    skin->setIcon(static_cast<EGUISkinIcon>(23), 7);
    skin->setIcon(static_cast<EGUISkinIcon>(-1), 7);
    EXPECT_EQ(skin->icon(EGSI_WINDOW_MAXIMIZE), 225u);
    EXPECT_EQ(skin->icon(EGSI_DIRECTORY), 246u);
}

TEST_F(GUISkinTest, FontsByKindFallBackOnTheDefaultFont)
{
    auto skin = makeSkin(EGSK_WINDOWS_METALLIC);
    // With no default font set there is nothing to fall back on, so callers must expect null.
    EXPECT_EQ(skin->font(EGSF_DEFAULT), nullptr);
    // Fonts without an environment: enough to be held and counted.
    Held<CGUIFont> normal(new CGUIFont(nullptr, "normal"));
    Held<CGUIFont> menu(new CGUIFont(nullptr, "menu"));
    // The skin takes its own reference to a font it stores, which the counts below rely on.
    skin->setFont(normal.get(), EGSF_DEFAULT);
    skin->setFont(menu.get(), EGSF_MENU);
    // Kinds 0 to 4 that are unset, and every other kind, give the default.
    EXPECT_EQ(skin->font(EGSF_TOOLTIP), normal.get());
    EXPECT_EQ(skin->font(EGSF_MENU), menu.get());
    EXPECT_EQ(skin->font(static_cast<EGUISkinFont>(7)), normal.get());
    EXPECT_EQ(skin->font(static_cast<EGUISkinFont>(-1)), normal.get());

    // Kind 7 is out of range and changes nothing, taking no reference.
    EXPECT_EQ(menu->getReferenceCount(), 2);
    skin->setFont(menu.get(), static_cast<EGUISkinFont>(7));
    skin->setFont(menu.get(), static_cast<EGUISkinFont>(-1));
    EXPECT_EQ(skin->font(EGSF_TOOLTIP), normal.get());
    EXPECT_EQ(menu->getReferenceCount(), 2);

    // Replacing a font releases the skin's reference to it.
    skin->setFont(nullptr, EGSF_MENU);
    // Setting null empties the slot, and the kind falls back on the default font again.
    EXPECT_EQ(skin->font(EGSF_MENU), normal.get());
    EXPECT_EQ(menu->getReferenceCount(), 1);
    // Still the Held and the default slot, although font() has handed this font out several times:
    // the getter adds no reference, so a caller who keeps the font must take one.
    EXPECT_EQ(normal->getReferenceCount(), 2);
}

// The nested fills build the edges by overdrawing: each later rectangle leaves a one pixel line of
// the one before it uncovered. The order of the calls is therefore part of the look, and the
// expected lists fix it.
TEST_F(GUISkinTest, RaisedAndPressedButtonPanes)
{
    for (const s32 type : {0, 1, 2}) {
        SCOPED_TRACE("type " + std::to_string(type));
        auto skin = makeSkin(static_cast<EGUISkinType>(type));
        const video::SColor dark = skin->color(EGSC_3D_DARK_SHADOW), shadow = skin->color(EGSC_3D_SHADOW),
                            face = skin->color(EGSC_3D_FACE), high = skin->color(EGSC_3D_HIGHLIGHT),
                            light = skin->color(EGSC_3D_LIGHT);
        // The lower end of the face's shading, used by the raised metallic pane and by the pressed
        // panes of types 1 and 2.
        const video::SColor faceBottom = face.getInterpolated(dark, 0.4f);
        const auto faceOf = [&](const core::recti& area) {
            return type == 0 ? fill(area, face) : gradient(area, face, face, faceBottom, faceBottom);
        };

        skin->drawButtonPane(nullptr, R, &Clip);
        if (type == 2) {
            // A sunken pane one pixel larger on every side.
            const video::SColor well = skin->color(EGSC_WINDOW).getInterpolated(White, 0.9f);
            // R grown by one is {9, 19, 111, 61}. The five fills then follow the steps of the
            // filled, non-flat sunken pane tested below, with the well as the inside colour.
            expectDrawn({fill({9, 19, 111, 61}, high), fill({9, 19, 110, 60}, shadow), fill({10, 20, 110, 60}, light),
                         fill({10, 20, 109, 59}, dark), fill({11, 21, 109, 59}, well)},
                        "raised");
        } else {
            // Three nested fills, then the face: flat for classic, shaded
            // down for metallic.
            expectDrawn({fill(R, dark), fill({10, 20, 109, 59}, high), fill({11, 21, 109, 59}, shadow),
                         faceOf({11, 21, 108, 58})},
                        "raised");
        }

        // High and dark change places against the raised pane, so the bright line moves to the
        // right and bottom. The face keeps its 97 by 37 pixels but shifts by one, from {11, 21,
        // 108, 58} to {12, 22, 109, 59}, which makes the button look pushed in.
        skin->drawPressedButtonPane(nullptr, R, &Clip);
        expectDrawn({fill(R, high), fill({10, 20, 109, 59}, dark), fill({11, 21, 109, 59}, shadow),
                     type == 2 ? gradient({12, 22, 109, 59}, face, face, faceBottom, faceBottom)
                               : faceOf({12, 22, 109, 59})},
                    "pressed");
    }
}

TEST_F(GUISkinTest, SunkenPanesFlatOrNotFilledOrNot)
{
    auto skin = makeSkin(EGSK_WINDOWS_CLASSIC);
    const video::SColor dark = skin->color(EGSC_3D_DARK_SHADOW), shadow = skin->color(EGSC_3D_SHADOW),
                        high = skin->color(EGSC_3D_HIGHLIGHT), light = skin->color(EGSC_3D_LIGHT);
    const video::SColor inside(0xFF336699);

    // The two flags are flat and then fill. A flat pane lays its colour over the whole rectangle
    // first and the four edge lines afterwards; in the other order the fill would cover the edges.
    skin->drawSunkenPane(nullptr, inside, true, true, R, &Clip);
    expectDrawn({fill(R, inside), fill({10, 20, 110, 21}, shadow), fill({10, 20, 11, 60}, shadow),
                 fill({109, 20, 110, 60}, high), fill({10, 59, 110, 60}, high)},
                "flat, filled");
    skin->drawSunkenPane(nullptr, inside, true, false, R, &Clip);
    expectDrawn({fill({10, 20, 110, 21}, shadow), fill({10, 20, 11, 60}, shadow), fill({109, 20, 110, 60}, high),
                 fill({10, 59, 110, 60}, high)},
                "flat, not filled");
    skin->drawSunkenPane(nullptr, inside, false, true, R, &Clip);
    expectDrawn({fill(R, high), fill({10, 20, 109, 59}, shadow), fill({11, 21, 109, 59}, light),
                 fill({11, 21, 108, 58}, dark), fill({12, 22, 108, 58}, inside)},
                "raised rim, filled");
    // Without filling the inner rectangles and the colour are still drawn.
    skin->drawSunkenPane(nullptr, inside, false, false, R, &Clip);
    // The fill flag drops just the first rectangle here. Column 109 and row 59, which that
    // rectangle alone would have coloured, keep what was on the screen.
    expectDrawn({fill({10, 20, 109, 59}, shadow), fill({11, 21, 109, 59}, light), fill({11, 21, 108, 58}, dark),
                 fill({12, 22, 108, 58}, inside)},
                "raised rim, not filled");
}

TEST_F(GUISkinTest, WindowBackgroundsAndTheirTitleBars)
{
    const video::SColor title(0xFF4080C0);
    for (const s32 type : {0, 1, 2}) {
        SCOPED_TRACE("type " + std::to_string(type));
        auto skin = makeSkin(static_cast<EGUISkinType>(type));
        const video::SColor dark = skin->color(EGSC_3D_DARK_SHADOW), shadow = skin->color(EGSC_3D_SHADOW),
                            face = skin->color(EGSC_3D_FACE), high = skin->color(EGSC_3D_HIGHLIGHT),
                            window = skin->color(EGSC_WINDOW);
        // What the frame leaves free: one pixel at the left and top, where there is a single line,
        // and two at the right and bottom, where a dark and a shadow line lie side by side.
        const core::recti body(11, 21, 108, 58);
        // Two pixels in from the left, top and right of R. The bottom is 22 + 17 = 39.
        const core::recti bar(12, 22, 108, 39);
        std::vector<Drawn> expected = {fill({10, 20, 110, 21}, high),  fill({10, 20, 11, 60}, high),
                                       fill({109, 20, 110, 60}, dark), fill({108, 21, 109, 59}, shadow),
                                       fill({10, 59, 110, 60}, dark),  fill({11, 58, 109, 59}, shadow)};
        if (type == 0) {
            expected.push_back(fill(body, face));
        } else if (type == 1) {
            // For metallic a single corner differs, so the face darkens diagonally towards the
            // lower right.
            expected.push_back(gradient(body, face, face, face, shadow));
        } else {
            const video::SColor top = window.getInterpolated(White, 0.9f), bottom = window.getInterpolated(White, 0.8f);
            expected.push_back(gradient(body, top, top, bottom, bottom));
        }
        // Copied before the title bar is added, since the second call below draws the same frame
        // and body without it.
        const std::vector<Drawn> withoutBar = expected;
        if (type == 2) {
            const video::SColor lower = title.getInterpolated(White, 0.8f);
            expected.push_back(gradient(bar, title, title, lower, lower));
        } else {
            // Types 0 and 1 shade the title bar from left to right towards black, while type 2
            // shades it downwards towards white.
            const video::SColor right = title.getInterpolated(video::SColor(0xFF000000), 0.2f);
            expected.push_back(gradient(bar, title, right, title, right));
        }

        // 2 below the frame's top and window button width + 2 = 17 high.
        EXPECT_EQ(skin->drawWindowBackground(nullptr, true, title, R, &Clip), bar);
        EXPECT_EQ(bar.UpperLeftCorner.Y - R.UpperLeftCorner.Y, 2);
        EXPECT_EQ(bar.height(), 17);
        expectDrawn(expected, "with title bar");
        // The title bar's rectangle is returned even when the bar is not drawn, so a caller can
        // place its contents the same way in both cases.
        EXPECT_EQ(skin->drawWindowBackground(nullptr, false, title, R, &Clip), bar);
        expectDrawn(withoutBar, "without title bar");
    }
}

TEST_F(GUISkinTest, MenuAndToolBarPanes)
{
    for (const s32 type : {0, 1, 2}) {
        SCOPED_TRACE("type " + std::to_string(type));
        auto skin = makeSkin(static_cast<EGUISkinType>(type));
        const video::SColor dark = skin->color(EGSC_3D_DARK_SHADOW), shadow = skin->color(EGSC_3D_SHADOW),
                            face = skin->color(EGSC_3D_FACE), high = skin->color(EGSC_3D_HIGHLIGHT),
                            light = skin->color(EGSC_3D_LIGHT);

        skin->drawMenuPane(nullptr, R, &Clip);
        if (type == 2) {
            // A raised button 3 pixels higher: a sunken pane grown by one.
            const video::SColor well = skin->color(EGSC_WINDOW).getInterpolated(White, 0.9f);
            // The top moves from 20 to 17, and growing by one gives {9, 16, 111, 61}. The pane
            // thus reaches outside the rectangle it was given.
            expectDrawn({fill({9, 16, 111, 61}, high), fill({9, 16, 110, 60}, shadow), fill({10, 17, 110, 60}, light),
                         fill({10, 17, 109, 59}, dark), fill({11, 18, 109, 59}, well)},
                        "menu");
        } else {
            // The same six edge lines as the window background, in the same order. The body
            // differs for metallic, which shades straight down to the shadow colour.
            expectDrawn({fill({10, 20, 110, 21}, high), fill({10, 20, 11, 60}, high), fill({109, 20, 110, 60}, dark),
                         fill({108, 21, 109, 59}, shadow), fill({10, 59, 110, 60}, dark),
                         fill({11, 58, 109, 59}, shadow),
                         type == 0 ? fill({11, 21, 108, 58}, face)
                                   : gradient({11, 21, 108, 58}, face, face, shadow, shadow)},
                        "menu");
        }

        skin->drawToolBarPane(nullptr, R, &Clip);
        if (type == 0) {
            // The bottom line comes first and the face stops at 59, so the two do not overlap.
            expectDrawn({fill({10, 59, 110, 60}, shadow), fill({10, 20, 110, 59}, face)}, "tool bar");
        } else if (type == 1) {
            expectDrawn({fill({10, 59, 110, 60}, shadow), gradient({10, 20, 110, 59}, face, face, shadow, shadow)},
                        "tool bar");
        } else {
            // Alpha ORed with 0xF0, shading from left to right over the
            // whole rectangle.
            const video::SColor f(0xF0CBD2D9), s(0xF0E4E8F1);
            // Ties the literal to the skin's default face colour. If that default changes, the
            // test stops here rather than at a gradient that is harder to read.
            ASSERT_EQ(face.color | 0xF0000000u, f.color);
            // The gradient covers all of R, including row 59, and is drawn after the line there.
            // With an alpha of 0xF0 the line is blended over rather than left clear of the
            // gradient.
            expectDrawn({fill({10, 59, 110, 60}, shadow), gradient(R, f, s, f, s)}, "tool bar");
        }
    }
}

TEST_F(GUISkinTest, TabButtonsAndBodiesOnTopAndBelow)
{
    for (const s32 type : {0, 1, 2}) {
        SCOPED_TRACE("type " + std::to_string(type));
        auto skin = makeSkin(static_cast<EGUISkinType>(type));
        const video::SColor dark = skin->color(EGSC_3D_DARK_SHADOW), shadow = skin->color(EGSC_3D_SHADOW),
                            face = skin->color(EGSC_3D_FACE), high = skin->color(EGSC_3D_HIGHLIGHT);
        const auto background = [&](const core::recti& area) {
            return type == 0 ? fill(area, face) : gradient(area, face, face, shadow, shadow);
        };

        // The active flag changes nothing.
        for (const bool active : {false, true}) {
            // A tab on top has no bottom line, and its sides run down to 60, so it opens into the
            // body below. The top line leaves out both corners, which rounds them.
            skin->drawTabButton(nullptr, active, R, &Clip, EGUIA_UPPERLEFT);
            expectDrawn({fill({11, 20, 108, 21}, high), fill({10, 21, 11, 60}, high), fill({11, 21, 108, 60}, face),
                         fill({108, 21, 109, 60}, shadow), fill({109, 22, 110, 60}, dark)},
                        "tab on top");
        }
        skin->drawTabButton(nullptr, false, R, &Clip, EGUIA_SCALE);
        // With this alignment the tab hangs below. The face starts at 19, one pixel above R, so
        // that it runs into the body above it, and the closing line lies at row 59.
        expectDrawn({fill({11, 59, 108, 60}, high), fill({10, 20, 11, 59}, high), fill({11, 19, 108, 59}, face),
                     fill({108, 19, 109, 59}, shadow), fill({109, 19, 110, 58}, dark)},
                    "tab below");

        // Height -1 is the button height: 30 + 2 pixels are left for tabs.
        skin->drawTabBody(nullptr, true, true, R, &Clip, -1, EGUIA_UPPERLEFT);
        // The tabs take 20 + 30 + 2 = 52 as the body's top. The border lines go first, and the
        // background fills what lies between them.
        expectDrawn({fill({10, 52, 11, 60}, high), fill({109, 52, 110, 60}, shadow), fill({10, 59, 110, 60}, shadow),
                     background({11, 52, 109, 59})},
                    "body, tabs on top");
        skin->drawTabBody(nullptr, true, false, R, &Clip, 10, EGUIA_LOWERRIGHT);
        // An explicit height of 10 also gets the 2 extra pixels: 60 - 10 - 2 = 48. With tabs
        // below, the horizontal line moves to the top edge and uses the highlight colour.
        expectDrawn({fill({10, 20, 11, 48}, high), fill({109, 20, 110, 48}, shadow), fill({10, 20, 110, 21}, high)},
                    "border, tabs below");
        skin->drawTabBody(nullptr, false, true, R, &Clip, 10, EGUIA_LOWERRIGHT);
        // The background can be asked for alone. It starts one pixel above R, at 19, when the tabs
        // are below.
        expectDrawn({background({11, 19, 109, 48})}, "background, tabs below");
    }
}

TEST_F(GUISkinTest, WithoutADriverNothingIsDrawn)
{
    // A skin may exist without a driver, so each draw method has to return before using it. The
    // fixture's driver is not handed to this skin.
    CGUISkin skin(EGSK_WINDOWS_METALLIC, nullptr);
    skin.drawButtonPane(nullptr, R, &Clip);
    skin.drawPressedButtonPane(nullptr, R, &Clip);
    skin.drawSunkenPane(nullptr, White, false, true, R, &Clip);
    skin.drawMenuPane(nullptr, R, &Clip);
    skin.drawToolBarPane(nullptr, R, &Clip);
    skin.drawTabButton(nullptr, true, R, &Clip, EGUIA_UPPERLEFT);
    skin.drawTabBody(nullptr, true, true, R, &Clip, -1, EGUIA_UPPERLEFT);
    skin.drawRectangle(nullptr, White, R, &Clip);
    // The rectangle comes back unchanged.
    EXPECT_EQ(skin.drawWindowBackground(nullptr, true, White, R, &Clip), R);
    EXPECT_TRUE(Driver->rects.empty());
}

TEST_F(GUISkinTest, RectanglesAndIcons)
{
    auto skin = makeSkin(EGSK_WINDOWS_CLASSIC);
    skin->drawRectangle(nullptr, video::SColor(0x80112233), R, &Clip);
    expectDrawn({fill(R, video::SColor(0x80112233))}, "rectangle");
    skin->drawRectangle(nullptr, White, R, nullptr);
    // Checked by hand, since expectDrawn demands the clip. The count comes first because the next
    // line indexes the list.
    ASSERT_EQ(Driver->rects.size(), 1u);
    EXPECT_FALSE(Driver->rects[0].clip.has_value());
    Driver->clearRecords();

    // Without a bank no icon is drawn.
    skin->drawIcon(nullptr, EGSI_WINDOW_CLOSE, {50, 50}, 0, 0, false, &Clip);
    EXPECT_TRUE(Driver->images.empty());

    // The skin was created earlier and so outlives this environment and the local bank reference.
    // Taking the bank out of the skin at the end lets the bank go before the environment it was
    // built with.
    ulx::test::StrictGUIEnvironment environment(Driver.get());
    Held<CGUISpriteBank> bank(new CGUISpriteBank(&environment));
    video::ITexture* texture = Driver->addBlankTexture(core::size2du(32, 32), "icons", video::ECF_A8R8G8B8);
    bank->addTexture(texture);
    // 250 sprites cover the default icon numbers seen above, such as 246 for the directory.
    for (u32 i = 0; i < 250; ++i) {
        // Eight columns, 4 pixels apart, repeat within the 32 pixel wide texture: the last one
        // spans 28 to 31.
        const s32 x = static_cast<s32>(i % 8) * 4;
        bank->rectangles().append(core::recti(x, 0, x + 3, 5)); // 3 x 5
        SGUISprite sprite;
        sprite.frames.append({0, i});
        bank->sprites().append(sprite);
    }
    skin->setSpriteBank(bank.get());
    EXPECT_EQ(skin->spriteBank(), bank.get());
    // Sprite 3 has its source at 3 * 4 = 12, which makes it easy to recognise in the record.
    skin->setIcon(EGSI_WINDOW_CLOSE, 3);

    skin->drawIcon(nullptr, EGSI_WINDOW_CLOSE, {50, 50}, 0, 0, false, &Clip);
    // Centred, opaque black, with the clip.
    ASSERT_EQ(Driver->images.size(), 1u);
    EXPECT_EQ(Driver->images[0].source, core::recti(12, 0, 15, 5));
    // Half of 3 by 5 in whole numbers is 1 and 2, so the centre (50, 50) gives (49, 48).
    EXPECT_EQ(Driver->images[0].position, core::position2di(49, 48));
    EXPECT_EQ(Driver->images[0].color, video::SColor(0xFF000000));
    EXPECT_EQ(Driver->images[0].clip, Clip);
    skin->drawIcon(nullptr, static_cast<EGUISkinIcon>(23), {50, 50}, 0, 0, false, &Clip);
    skin->drawIcon(nullptr, static_cast<EGUISkinIcon>(-1), {50, 50}, 0, 0, false, &Clip);
    // icon() answers 0 for these kinds and the bank does hold a sprite 0, so drawing must be
    // refused for the kind itself.
    EXPECT_EQ(Driver->images.size(), 1u);

    // The skin holds its own reference; replacing the bank releases it.
    skin->setSpriteBank(nullptr);
    EXPECT_EQ(skin->spriteBank(), nullptr);
}

TEST_F(GUISkinTest, TheAttributeFormRoundTripsAllSixtyTwoValuesInOrder)
{
    auto source = makeSkin(EGSK_TESSEL);
    // Every entry gets a value of its own, so that two swapped or shared entries show up when read
    // back.
    for (s32 i = 0; i < EGSC_COUNT; ++i)
        source->setColor(static_cast<EGUISkinColor>(i), video::SColor(0x01020300u + static_cast<u32>(i)));
    for (s32 i = 0; i < EGSS_COUNT; ++i)
        source->setSize(static_cast<EGUISkinSize>(i), 100 + i);
    for (s32 i = 0; i < EGSX_COUNT; ++i)
        source->setDefaultText(static_cast<EGUISkinText>(i), (core::stringw(u"text ") + core::stringw::fromInt(i)).c_str());
    for (s32 i = 0; i < EGSI_COUNT; ++i)
        source->setIcon(static_cast<EGUISkinIcon>(i), 1000u + static_cast<u32>(i));

    Held<io::CAttributes> bag(new io::CAttributes);
    source->writeAttributes(bag.get());
    // 21 colours, 10 sizes, 8 texts and 23 icons. The count must be right before the attributes
    // are indexed.
    ASSERT_EQ(bag->count(), 62u);
    std::vector<std::string> names;
    // The four name lists end in a null pointer. Colours, sizes, texts and icons follow one
    // another in this order, which the attributes must keep.
    for (const char* const* list : {guiSkinColorNames, guiSkinSizeNames, guiSkinTextNames, guiSkinIconNames})
        for (const char* const* name = list; *name; ++name)
            names.push_back(*name);
    for (s32 i = 0; i < 62; ++i)
        EXPECT_EQ(std::string(bag->nameAt(i)), names[static_cast<size_t>(i)]) << "attribute " << i;
    // Index 20 is the last colour, so the first and last colours must be stored as the same kind
    // of attribute.
    EXPECT_EQ(bag->kindIdOf("3DDarkShadow"), bag->kindIdAt(20));
    EXPECT_EQ(std::string(bag->nameAt(0)), "3DDarkShadow");
    EXPECT_EQ(std::string(bag->nameAt(61)), "directory");

    // Another type than the source, so the values start from different defaults and a type carried
    // over by mistake would show.
    auto target = makeSkin(EGSK_WINDOWS_CLASSIC);
    target->readAttributes(bag.get());
    for (s32 i = 0; i < EGSC_COUNT; ++i)
        EXPECT_EQ(target->color(static_cast<EGUISkinColor>(i)), source->color(static_cast<EGUISkinColor>(i)));
    for (s32 i = 0; i < EGSS_COUNT; ++i)
        EXPECT_EQ(target->size(static_cast<EGUISkinSize>(i)), 100 + i);
    // The strings passed to setDefaultText were temporaries, gone since the end of each call.
    // Matching texts here mean the skin keeps copies.
    for (s32 i = 0; i < EGSX_COUNT; ++i)
        EXPECT_EQ(core::stringw(target->defaultText(static_cast<EGUISkinText>(i))),
                  core::stringw(u"text ") + core::stringw::fromInt(i));
    for (s32 i = 0; i < EGSI_COUNT; ++i)
        EXPECT_EQ(target->icon(static_cast<EGUISkinIcon>(i)), 1000u + static_cast<u32>(i));
    // The type is not part of the form.
    EXPECT_EQ(target->skinType(), EGSK_WINDOWS_CLASSIC);

    // Absent keys read as the attribute system's defaults.
    Held<io::CAttributes> empty(new io::CAttributes);
    // Reading replaces the values just loaded instead of keeping them where a key is missing. A
    // partial attribute set thus resets whatever it leaves out.
    target->readAttributes(empty.get());
    EXPECT_EQ(target->color(EGSC_WINDOW), video::SColor(0));
    EXPECT_EQ(target->size(EGSS_BUTTON_HEIGHT), 0);
    EXPECT_EQ(core::stringw(target->defaultText(EGSX_MESSAGE_BOX_OKAY)), u"");
    EXPECT_EQ(target->icon(EGSI_FILE), 0u);
}

} // namespace
} // namespace ulx::gui::test

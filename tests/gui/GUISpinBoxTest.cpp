// The spin box: its children, formatting with decimal places as printf
// formats in the C locale (also under a locale with a decimal comma),
// clamping, the reports of buttons and Return, decimal places from GUI
// files, and the attribute form.

#include "GUIEnvironmentTestSupport.h"

#include "foundation/io/CAttributes.h"
#include "gui/CGUIButton.h"
#include "gui/CGUIEditBox.h"
#include "gui/CGUISpinBox.h"

#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>

namespace ulx::gui::test {
namespace {

using ulx::test::guiEvent;

// Builds spin boxes through a GUI environment, drives them by direct calls or by posted mouse and
// key events, and compares the text they show with expected strings. The text of the inner edit
// box carries the value: value() reads it back, so rounding the text also rounds the number. Text
// put straight into editBox() stays raw until a button click or Return deals with it, while
// setValue() and setText() on the box itself format and clamp at once. Received events add up over
// a test, so changes() counts from the test's start.
class GUISpinBoxTest : public GUIEnvironmentTest
{
protected:
    CGUISpinBox* add(const wchar* text = u"0", IGUIElement* parent = nullptr)
    {
        return static_cast<CGUISpinBox*>(Env->addSpinBox(text, core::recti(100, 100, 200, 124), parent, 6));
    }
    static std::u16string shown(const IGUIElement* box) { return box->text(); }
    size_t changes() const { return receivedGUIEvents(EGUIEventKind::SpinBoxChanged).size(); }
    // Pressed and released through the environment.
    void click(IGUIElement* button)
    {
        // The centre is worked out before anything is posted, because r refers into the button and
        // a listener may remove the spin box during the release. For the upper button at (186,
        // 100) to (200, 112) the click lands on (193, 106).
        const core::recti& r = button->absoluteRect();
        const s32 x = (r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2;
        const s32 y = (r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2;
        Env->postEvent(mouseEvent(EMK_LEFT_PRESSED, x, y));
        Env->postEvent(mouseEvent(EMK_LEFT_RELEASED, x, y));
    }
    // Goes straight to the edit box, so it works without the focus; the result tells whether the
    // key was taken.
    static bool pressReturn(CGUISpinBox* box) { return box->editBox()->handleEvent(keyEvent(13)); }

    // What printf makes of the value in the C locale, cut after 98
    // characters; places below 0 format as "%f".
    static std::u16string printed(f32 value, s32 places)
    {
        // "%f" means six places. The cap of 300 keeps the longest text, a sign, the 39 digits of
        // FLT_MAX, the point and the places, inside the buffer. It loses nothing: no float has
        // more than 149 decimals, so further places would add zeros far behind the cut.
        const int precision = places < 0 ? 6 : std::min(places, 300);
        char buffer[512];
        std::snprintf(buffer, sizeof(buffer), "%.*f", precision, static_cast<double>(value));
        // A shorter text has its own terminator earlier, so this write leaves it as it is.
        buffer[98] = 0;
        return std::u16string(buffer, buffer + std::char_traits<char>::length(buffer));
    }
};

TEST_F(GUISpinBoxTest, ChildrenSitAtTheRightEdgeAndShowPlusAndMinusWithoutASpriteBank)
{
    Env->skin()->setSpriteBank(nullptr);
    CGUISpinBox* box = add(u"abc");
    EXPECT_EQ(box->type(), EGUIET_SPIN_BOX);
    EXPECT_STREQ(box->typeName(), "spinBox");
    EXPECT_EQ(shown(box), u"abc") << "shown as given";
    EXPECT_EQ(box->children().getSize(), 3u);

    // Button width: the skin's scroll bar size, 14.
    CGUIButton* up = box->upButton();
    CGUIButton* down = box->downButton();
    // The box is 100 by 24, so the buttons begin at 100 - 14 = 86. The upper one ends at half the
    // height, 12, and the lower one starts a row further down; the edit box stops at 85, one
    // column before the buttons.
    EXPECT_EQ(up->relativeRect(), core::recti(86, 0, 100, 12));
    EXPECT_EQ(down->relativeRect(), core::recti(86, 13, 100, 24));
    EXPECT_EQ(box->editBox()->relativeRect(), core::recti(0, 0, 85, 24));
    EXPECT_EQ(shown(up), u"+");
    EXPECT_EQ(shown(down), u"-");
    for (IGUIElement* child : {static_cast<IGUIElement*>(up), static_cast<IGUIElement*>(down),
                               static_cast<IGUIElement*>(box->editBox())}) {
        EXPECT_TRUE(child->isSubElement());
        EXPECT_EQ(child->parent(), box);
        EXPECT_EQ(child->id(), -1);
    }
    EXPECT_FALSE(up->isTabStop());
    EXPECT_FALSE(down->isTabStop());
    EXPECT_TRUE(box->editBox()->isTabStop());
    EXPECT_EQ(up->alignTop(), EGUIA_UPPERLEFT);
    EXPECT_EQ(up->alignBottom(), EGUIA_CENTER);
    EXPECT_EQ(down->alignTop(), EGUIA_CENTER);
    EXPECT_EQ(box->editBox()->alignRight(), EGUIA_LOWERRIGHT);

    // With the skin's sprite bank the buttons carry sprites, no captions.
    Held<IGUISkin> skin(Env->createSkin(1));
    Env->setSkin(skin.get());
    // A second box is needed because the first one got its captions while the skin had no sprite
    // bank.
    CGUISpinBox* sprited = add();
    EXPECT_EQ(shown(sprited->upButton()), u"");
    EXPECT_EQ(shown(sprited->downButton()), u"");
}

TEST_F(GUISpinBoxTest, FormatsWithTheDecimalPlacesAsPrintfDoes)
{
    CGUISpinBox* box = add();
    box->setValue(1.5f);
    EXPECT_EQ(shown(box), u"1.500000");
    EXPECT_EQ(box->formatText(), core::stringw(u"%f"));
    box->setDecimalPlaces(2);
    EXPECT_EQ(shown(box), u"1.50");
    EXPECT_EQ(box->formatText(), core::stringw(u"%.2f"));
    // The switch re-formats the text at once: "1.50" becomes "2", and since the value is read from
    // the text, the half is gone for good.
    box->setDecimalPlaces(0);
    EXPECT_EQ(shown(box), u"2") << "rounded by the formatter";
    EXPECT_EQ(box->value(), 2.0f);

    // The set covers a negative zero, exact binary halves such as 2.5 that show which way a tie
    // rounds, the longest and the smallest floats, and the values printed as words.
    const f32 values[] = {0.0f,        -0.0f,   0.125f,  2.5f,     -3.75f,  1e-7f,
                          123456.789f, FLT_MAX, -FLT_MAX, FLT_TRUE_MIN, std::numeric_limits<f32>::infinity(),
                          std::numeric_limits<f32>::quiet_NaN()};
    // With one digit before the point, 96 places give exactly 98 characters, so 97 is the first
    // count that gets cut for such values.
    const s32 places[] = {-1, 0, 1, 2, 6, 9, 20, 97, 98, 150, 200, INT_MAX, -2, -5, INT_MIN};
    for (const s32 p : places) {
        box->setDecimalPlaces(p);
        for (const f32 v : values) {
            SCOPED_TRACE(::testing::Message() << "places " << p << ", value " << v);
            box->setValue(v);
            EXPECT_EQ(shown(box), printed(v, p));
            EXPECT_LE(shown(box).size(), 98u);
        }
    }

    // The format text is kept as built, also when no printf could take it.
    box->setDecimalPlaces(-5);
    EXPECT_EQ(box->formatText(), core::stringw(u"%.-5f"));
    box->setValue(1.5f);
    EXPECT_EQ(shown(box), u"1.500000");
    // The cut leaves "1." and 96 decimals, all zeros after the 5, so 1.5 still reads back exactly.
    box->setDecimalPlaces(200);
    EXPECT_EQ(shown(box).size(), 98u);
    EXPECT_EQ(shown(box).substr(0, 5), u"1.500");
    EXPECT_EQ(box->value(), 1.5f);
}

TEST_F(GUISpinBoxTest, DecimalPlacesAndRangesFromAGUIFileGiveBoundedTexts)
{
    // 7.25 shows as "7.250000" with any negative count, 8 characters, and as "7.250" with three
    // places, 5 characters. No row has fewer than two places, so the value survives in all of
    // them.
    const struct
    {
        s32 places;
        size_t length;
    } cases[] = {{200, 98}, {INT_MAX, 98}, {-5, 8}, {INT_MIN, 8}, {-1, 8}, {3, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.places);
        CGUISpinBox* box = add();
        Held<io::CAttributes> bag(new io::CAttributes(Driver.get()));
        // Writing the box's own attributes first fills the bag with a complete set; the next two
        // lines then replace just the entries under test.
        box->writeAttributes(bag.get());
        bag->storeWideString("Caption", u"7.25");
        bag->storeInt("DecimalPlaces", c.places);
        box->readAttributes(bag.get());
        EXPECT_EQ(shown(box).size(), c.length);
        EXPECT_EQ(box->value(), 7.25f);
    }
}

TEST_F(GUISpinBoxTest, ButtonsStepFormatClampAndAlwaysReport)
{
    CGUISpinBox* box = add();
    box->setRange(0.0f, 10.0f);
    box->setValue(10.0f);
    // The value is already at the maximum, so the step up is clamped back to 10 and the text stays
    // the same, yet the click is still reported.
    click(box->upButton());
    EXPECT_EQ(shown(box), u"10.000000");
    EXPECT_EQ(changes(), 1u);
    ASSERT_EQ(receivedGUIEvents(EGUIEventKind::SpinBoxChanged)[0].gui.caller, box);

    box->setStep(2.5f);
    click(box->downButton());
    EXPECT_EQ(shown(box), u"7.500000");
    EXPECT_EQ(changes(), 2u);

    // A step of 0 re-formats and reports without changing the value.
    box->setStep(0.0f);
    // Set on the edit box, the text skips the spin box's formatting, so the zeros in "3.100000"
    // can come only from the click.
    box->editBox()->setText(u"3.1");
    click(box->upButton());
    EXPECT_EQ(shown(box), u"3.100000");
    EXPECT_EQ(changes(), 3u);

    // Button clicks of other elements pass on; a disabled spin box takes
    // nothing.
    IGUIButton* other = Env->addButton(core::recti(0, 0, 10, 10), box);
    // The other button is a child of the box too, so the box must compare the caller with its own
    // two buttons, not just look at the parent.
    EXPECT_FALSE(box->handleEvent(guiEvent(EGUIEventKind::ButtonClicked, other)));
    box->setEnabled(false);
    EXPECT_FALSE(box->handleEvent(guiEvent(EGUIEventKind::ButtonClicked, box->upButton())));
    EXPECT_EQ(changes(), 3u);
}

TEST_F(GUISpinBoxTest, ReturnClampsTextThatIsNoNumberAndReports)
{
    CGUISpinBox* box = add();
    box->setRange(5.0f, 10.0f);
    Env->setFocus(box->editBox());
    box->editBox()->setText(u"");
    // The letters come from the character given with the key, not from the key code, which stays
    // 65. They travel through the environment and so need the focus set above.
    for (const char16_t c : std::u16string(u"abc"))
        Env->postEvent(keyEvent(65, true, c));
    EXPECT_EQ(shown(box), u"abc");
    EXPECT_TRUE(pressReturn(box));
    EXPECT_EQ(shown(box), u"5.000000") << "letters read as 0, clamped";
    EXPECT_EQ(changes(), 1u);

    // Inside the range the text stays as typed, but is still reported.
    box->setRange(-1.0f, 1.0f);
    box->editBox()->setText(u"xyz");
    EXPECT_TRUE(pressReturn(box));
    // "xyz" reads as 0, which lies within -1 to 1, so Return leaves the letters alone. A button
    // click, by contrast, formats the text even with a step of 0.
    EXPECT_EQ(shown(box), u"xyz");
    EXPECT_EQ(box->value(), 0.0f);
    EXPECT_EQ(changes(), 2u);

    // Losing the focus neither clamps nor reports.
    box->editBox()->setText(u"99");
    Env->setFocus(nullptr);
    EXPECT_EQ(shown(box), u"99");
    EXPECT_EQ(changes(), 2u);
}

TEST_F(GUISpinBoxTest, ANumberThatComparesWithNothingIsNotClamped)
{
    CGUISpinBox* box = add();
    box->setRange(0.0f, 10.0f);
    // A mantissa past the float range times 10^-400 reads as not a number.
    const std::u16string nan = u"1" + std::u16string(39, u'0') + u"e-400";
    box->editBox()->setText(nan.c_str());
    ASSERT_TRUE(std::isnan(box->value()));
    // Neither "below the minimum" nor "above the maximum" holds for such a value, so the text
    // stays, but the report is still sent.
    EXPECT_TRUE(pressReturn(box));
    EXPECT_EQ(shown(box), nan);
    EXPECT_EQ(changes(), 1u);
}

TEST_F(GUISpinBoxTest, ClampingEndsAlsoForBoundsThatDoNotReadBackAsThemselves)
{
    // 0.5 with no places shows "0", which is below the minimum again.
    CGUISpinBox* box = add();
    box->setDecimalPlaces(0);
    // Clamping has to be a single pass. Repeating it until the text lies in range would never end,
    // since writing 0.5 gives "0" every time.
    box->setRange(0.5f, 10.0f);
    EXPECT_EQ(shown(box), u"0");
    box->setValue(-3.0f);
    EXPECT_EQ(shown(box), u"0");

    // A minimum above the maximum: the minimum is shown.
    CGUISpinBox* crossed = add(u"7");
    // The minimum is tested first and the maximum only if that test fails. 7 is below 10 and
    // becomes 10; 20 is not below 10 but above 5 and becomes 5, which is not tested against the
    // minimum again.
    crossed->setRange(10.0f, 5.0f);
    EXPECT_EQ(shown(crossed), u"10.000000");
    crossed->setValue(20.0f);
    EXPECT_EQ(shown(crossed), u"5.000000");
}

TEST_F(GUISpinBoxTest, SetTextFormatsAndClamps)
{
    CGUISpinBox* box = add();
    box->setRange(-2.0f, 2.0f);
    // Reading stops at the first character that does not belong to the number, so "abc" is dropped
    // and 1.25 is formatted.
    box->setText(u"1.25abc");
    EXPECT_EQ(shown(box), u"1.250000");
    box->setText(u"-7");
    EXPECT_EQ(shown(box), u"-2.000000");
    EXPECT_EQ(box->min(), -2.0f);
    EXPECT_EQ(box->max(), 2.0f);
}

// Restores the C library's locale when the test ends.
class LocaleGuard
{
public:
    // A null name asks for the current locale without changing it. The answer is copied because
    // later setlocale calls may overwrite the C library's own string.
    LocaleGuard() : Saved(std::setlocale(LC_ALL, nullptr)) {}
    ~LocaleGuard() { std::setlocale(LC_ALL, Saved.c_str()); }
    LocaleGuard(const LocaleGuard&) = delete;
    LocaleGuard& operator=(const LocaleGuard&) = delete;

private:
    std::string Saved;
};

TEST_F(GUISpinBoxTest, AProcessLocaleWithADecimalCommaStillGetsAPoint)
{
    // Made before the first change of locale, so that the old one comes back also when the test
    // skips or fails halfway.
    LocaleGuard guard;
    bool comma = false;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (!std::setlocale(LC_ALL, name))
            continue;
        char probe[16];
        // The separator is probed instead of trusted from the name; a locale that prints "1.5"
        // lets the loop go on.
        std::snprintf(probe, sizeof(probe), "%.1f", 1.5);
        if (std::string(probe) == "1,5") {
            comma = true;
            break;
        }
    }
    if (!comma)
        GTEST_SKIP() << "no locale with a decimal comma is installed here";

    CGUISpinBox* box = add();
    box->setValue(1.5f);
    EXPECT_EQ(shown(box), u"1.500000");
    // Reading must ignore the locale as well: a parser expecting a comma would stop at the point
    // and give 1.
    EXPECT_EQ(box->value(), 1.5f);
    box->setDecimalPlaces(2);
    EXPECT_EQ(shown(box), u"1.50");
}

TEST_F(GUISpinBoxTest, AttributesCarryTheValueAndTheRange)
{
    CGUISpinBox* box = add();
    box->setRange(-2.0f, 8.0f);
    box->setStep(0.25f);
    box->setDecimalPlaces(3);
    box->setValue(4.5f);
    Held<io::CAttributes> bag(new io::CAttributes(Driver.get()));
    box->writeAttributes(bag.get());
    // The value travels as the formatted text, so it is stored with the decimal places already
    // applied.
    EXPECT_EQ(bag->fetchWideString("Caption"), core::stringw(u"4.500"));
    EXPECT_EQ(bag->fetchInt("DecimalPlaces"), 3);

    CGUISpinBox* copy = add();
    copy->readAttributes(bag.get());
    EXPECT_EQ(shown(copy), u"4.500");
    EXPECT_EQ(copy->min(), -2.0f);
    EXPECT_EQ(copy->max(), 8.0f);
    EXPECT_EQ(copy->step(), 0.25f);
    EXPECT_EQ(copy->decimalPlaces(), 3);
    EXPECT_EQ(copy->relativeRect(), box->relativeRect());
}

TEST_F(GUISpinBoxTest, AParentThatRemovesTheSpinBoxWhileHearingTheChangeLeavesNothingBehind)
{
    ProbeElement* holder = addProbe(1, core::recti(0, 0, 400, 400));
    CGUISpinBox* box = add(u"1", holder);
    // The lambda captures box by reference: clearing it here keeps later events from touching the
    // removed element and tells the test that the removal ran. It happens inside the box's own
    // report, so the box and its button must outlive the calls still running on them.
    holder->OnEvent = [&](const SEngineEvent& event) {
        if (event.kind == EEK_GUI && event.gui.guiKind == EGUIEventKind::SpinBoxChanged && box) {
            box->remove();
            box = nullptr;
        }
        return false;
    };
    click(box->upButton());
    EXPECT_EQ(box, nullptr);
    EXPECT_TRUE(holder->children().empty());

    // Assigning the captured variable arms the same handler again, this time for the report that
    // Return sends.
    box = add(u"1", holder);
    Env->setFocus(box->editBox());
    EXPECT_TRUE(Env->postEvent(keyEvent(13)));
    EXPECT_EQ(box, nullptr);
    Env->setFocus(nullptr);
}

} // namespace
} // namespace ulx::gui::test

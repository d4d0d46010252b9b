// The edit box: its key tables with and without Control and Shift, the
// clipboard through the OS operator over the in-process clipboard, password
// mode, wrapping and line starts, hit testing, the caret's blink, scrolling,
// boxes that have no lines yet, drawing and the attribute form.

#include "GUIEnvironmentTestSupport.h"

#include "foundation/device/COSOperator.h"
#include "foundation/io/CAttributes.h"
#include "gui/CGUIEditBox.h"
#include "platform/os/IClipboard.h"

#include <climits>

namespace ulx::gui::test {
namespace {

using ulx::test::FrozenVirtualTime;

// FixedFont with hit testing: the character under a pixel offset of a
// one-line text.
class MeasuringFont : public FixedFont
{
public:
    s32 characterAt(const wchar* text, const s32 pixelX) const override
    {
        const s64 length = text ? std::u16string(text).size() : 0;
        const s64 index = pixelX < 0 ? 0 : pixelX / static_cast<s64>(CharWidth);
        return index < length ? static_cast<s32>(index) : -1;
    }
};

constexpr s32 keyEnd = 35, keyHome = 36, keyLeft = 37, keyUp = 38, keyRight = 39, keyDown = 40;
constexpr s32 keyBackspace = 8, keyReturn = 13, keyDelete = 46;

class GUIEditBoxTest : public ::testing::Test
{
protected:
    GUIEditBoxTest()
    {
        Env->setUserEventReceiver(&Receiver);
        Env->skin()->setFont(Font.get());
        Env->skin()->setSize(EGSS_TEXT_DISTANCE_X, 2);
        Env->skin()->setSize(EGSS_TEXT_DISTANCE_Y, 1);
        os::clipboard().setText("");
    }

    CGUIEditBox* add(const wchar* text, const core::recti& rect = core::recti(100, 100, 300, 124),
                     bool border = false)
    {
        return static_cast<CGUIEditBox*>(Env->addEditBox(text, rect, border, nullptr, 4));
    }
    // A multi-line box with its lines wrapped, the lines laid out from the
    // top, 10 pixels each.
    CGUIEditBox* addMultiLine(const wchar* text, const core::recti& rect = core::recti(100, 100, 300, 160))
    {
        CGUIEditBox* box = add(text, rect);
        box->setMultiLine(true);
        box->setTextAlignment(EGUIA_UPPERLEFT, EGUIA_UPPERLEFT);
        box->setWordWrap(false); // wraps the lines
        return box;
    }

    static bool key(IGUIElement* box, s32 code, bool shift = false, bool control = false, wchar character = 0)
    {
        return box->handleEvent(keyEvent(code, true, character, shift, control));
    }
    static bool control(IGUIElement* box, s32 code, bool shift = false) { return key(box, code, shift, true); }
    static void type(IGUIElement* box, const char16_t* text)
    {
        for (const char16_t* c = text; *c; ++c)
            key(box, 65, false, false, *c);
    }
    static std::u16string text(const IGUIElement* box) { return box->text(); }
    static std::string clipboard()
    {
        const char* text = os::clipboard().text();
        return text ? text : "<none>";
    }
    static std::vector<std::u16string> lines(const CGUIEditBox* box)
    {
        std::vector<std::u16string> out;
        for (const core::stringw& line : box->wrappedLines())
            out.emplace_back(line.c_str());
        return out;
    }
    static std::vector<s32> starts(const CGUIEditBox* box)
    {
        std::vector<s32> out;
        for (const s32 start : box->wrappedLineStarts())
            out.push_back(start);
        return out;
    }
    static void expectMarks(const CGUIEditBox* box, s32 caret, s32 begin, s32 end)
    {
        EXPECT_EQ(box->cursorPosition(), caret);
        EXPECT_EQ(box->markBegin(), begin);
        EXPECT_EQ(box->markEnd(), end);
    }
    size_t enters() const
    {
        size_t n = 0;
        for (const SEngineEvent& e : Receiver.events)
            n += e.kind == EEK_GUI && e.gui.guiKind == EGUIEventKind::EditBoxEnter;
        return n;
    }
    // The carets ("_") the last draws left in the font's record.
    size_t carets() const
    {
        return std::count_if(Font->Draws.begin(), Font->Draws.end(),
                             [](const FixedFont::Draw& d) { return d.text == u"_"; });
    }

    FrozenVirtualTime Clock{1000};
    ulx::test::GUILeakCheck LeakCheck;
    ulx::test::RecordingLogger Logger;
    RecordingEventReceiver Receiver;
    Held<io::IFileSystem> Files{io::createFileSystem()};
    Held<ulx::test::RecordingNullDriver> Driver{new ulx::test::RecordingNullDriver(Files.get())};
    Held<COSOperator> Operator{new COSOperator(core::stringw(u"test system"))};
    Held<MeasuringFont> Font{new MeasuringFont};
    Held<CGUIEnvironment> Env{
        static_cast<CGUIEnvironment*>(createGUIEnvironment(Files.get(), Driver.get(), Operator.get()))};
};

TEST_F(GUIEditBoxTest, IsATabStopWhoseBorderedFrameLiesInsideTheBorder)
{
    CGUIEditBox* box = add(u"abc", core::recti(10, 20, 110, 44), true);
    EXPECT_EQ(box->type(), EGUIET_EDIT_BOX);
    EXPECT_STREQ(box->typeName(), "editBox");
    EXPECT_EQ(box->getReferenceCount(), 1);
    EXPECT_TRUE(box->isTabStop());
    EXPECT_EQ(add(u"")->tabOrder(), box->tabOrder() + 1);
    EXPECT_EQ(box->textFrame(), core::recti(13, 22, 107, 42));
    EXPECT_TRUE(box->isAutoScroll());
    EXPECT_EQ(box->maxChars(), 0u);
}

TEST_F(GUIEditBoxTest, ControlKeysMarkCopyCutAndPaste)
{
    CGUIEditBox* box = add(u"hello world");
    os::clipboard().setText("kept");
    EXPECT_TRUE(control(box, 67)) << "C with nothing marked copies nothing";
    EXPECT_EQ(clipboard(), "kept");

    EXPECT_TRUE(control(box, 65));
    expectMarks(box, 0, 0, 11);
    EXPECT_TRUE(control(box, 67));
    EXPECT_EQ(clipboard(), "hello world");

    // Ctrl+Shift+End marks from the caret to the end, Ctrl+Shift+Home from
    // 0 to the old caret; without Shift both only move the caret.
    for (s32 i = 0; i < 6; ++i)
        key(box, keyRight);
    EXPECT_TRUE(control(box, keyEnd, true));
    expectMarks(box, 11, 6, 11);
    EXPECT_TRUE(control(box, 88));
    EXPECT_EQ(text(box), u"hello ");
    EXPECT_EQ(clipboard(), "world");
    expectMarks(box, 6, 0, 0);
    EXPECT_TRUE(control(box, keyHome, true));
    expectMarks(box, 0, 0, 6);
    EXPECT_TRUE(control(box, keyEnd));
    expectMarks(box, 6, 0, 0);
    EXPECT_TRUE(control(box, keyHome));
    expectMarks(box, 0, 0, 0);

    // Pasted at the caret, the caret behind it; over a marked range it
    // replaces the range.
    EXPECT_TRUE(control(box, 86));
    EXPECT_EQ(text(box), u"worldhello ");
    expectMarks(box, 5, 0, 0);
    os::clipboard().setText("J");
    control(box, 65);
    EXPECT_TRUE(control(box, 86));
    EXPECT_EQ(text(box), u"J");
    expectMarks(box, 1, 0, 0);

    // Other keys with Control are not taken.
    EXPECT_FALSE(control(box, keyLeft));
    EXPECT_FALSE(control(box, 66));
    EXPECT_FALSE(box->handleEvent(keyEvent(65, false, 0, false, true))) << "a release";
    EXPECT_EQ(text(box), u"J");
}

TEST_F(GUIEditBoxTest, MaxCharsRefusesPastesAndTypingThatWouldPassIt)
{
    CGUIEditBox* box = add(u"abc");
    box->setMaxChars(3);
    os::clipboard().setText("xy");
    control(box, 65);
    EXPECT_TRUE(control(box, 86)) << "3 - 3 + 2 characters fit";
    EXPECT_EQ(text(box), u"xy");
    os::clipboard().setText("wxyz");
    control(box, 65);
    EXPECT_TRUE(control(box, 86)) << "4 characters do not fit";
    EXPECT_EQ(text(box), u"xy");
    expectMarks(box, 2, 0, 0);

    // Typing at the limit changes nothing, also over a marked range.
    type(box, u"z");
    EXPECT_EQ(text(box), u"xyz");
    type(box, u"q");
    EXPECT_EQ(text(box), u"xyz");
    control(box, 65);
    type(box, u"q");
    EXPECT_EQ(text(box), u"xyz");
    EXPECT_EQ(box->markEnd(), 3);

    // An empty clipboard pastes nothing but clears the marks.
    os::clipboard().setText("");
    EXPECT_TRUE(control(box, 86));
    EXPECT_EQ(text(box), u"xyz");
    expectMarks(box, 3, 0, 0);
}

TEST_F(GUIEditBoxTest, APasswordBoxNeverCopiesOrCutsAndShowsOneStarPerCharacter)
{
    CGUIEditBox* box = add(u"abc");
    box->setMultiLine(true);
    box->setWordWrap(true);
    box->setPasswordBox(true, u'*');
    EXPECT_TRUE(box->isPasswordBox());
    EXPECT_FALSE(box->isMultiLine());
    EXPECT_FALSE(box->isWordWrap());
    EXPECT_TRUE(box->wrappedLines().empty());

    os::clipboard().setText("kept");
    control(box, 65);
    EXPECT_TRUE(control(box, 67));
    EXPECT_TRUE(control(box, 88));
    EXPECT_EQ(clipboard(), "kept");
    EXPECT_EQ(text(box), u"abc");

    Env->setFocus(box);
    box->draw();
    ASSERT_FALSE(Font->Draws.empty());
    EXPECT_EQ(Font->Draws[0].text, u"***");

    // Word wrap switched on again wraps the real text into one line of the
    // same length; it must still be drawn as stars.
    box->setWordWrap(true);
    Font->Draws.clear();
    box->draw();
    for (const FixedFont::Draw& d : Font->Draws)
        EXPECT_EQ(d.text.find(u'a'), std::u16string::npos) << "the real text drawn";

    box->setPasswordBox(false, u'#');
    EXPECT_EQ(box->passwordCharacter(), u'*') << "switching off keeps the character";
}

TEST_F(GUIEditBoxTest, BytesAbove127RoundTripThroughTheClipboard)
{
    // Narrowing keeps the low byte, widening sign-extends it.
    CGUIEditBox* box = add(u"a\xFFE9z");
    control(box, 65);
    control(box, 67);
    EXPECT_EQ(clipboard(), "a\xE9z");

    os::clipboard().setText("\xC3\xA9");
    CGUIEditBox* other = add(u"");
    control(other, 86);
    EXPECT_EQ(text(other), u"\xFFC3\xFFA9");
    control(other, 65);
    control(other, 67);
    EXPECT_EQ(clipboard(), "\xC3\xA9");
}

TEST_F(GUIEditBoxTest, KeysWithoutControlMoveEditAndMark)
{
    CGUIEditBox* box = add(u"abcd");
    // Backspace at 0 and Delete at the end change nothing.
    EXPECT_TRUE(key(box, keyBackspace));
    EXPECT_EQ(text(box), u"abcd");
    key(box, keyEnd);
    EXPECT_TRUE(key(box, keyDelete));
    EXPECT_EQ(text(box), u"abcd");
    EXPECT_EQ(box->cursorPosition(), 4);

    // Shift with Left and Right marks from the first caret.
    key(box, keyLeft, true);
    key(box, keyLeft, true);
    expectMarks(box, 2, 4, 2);
    key(box, keyRight, true);
    expectMarks(box, 3, 4, 3);
    EXPECT_TRUE(key(box, keyBackspace));
    EXPECT_EQ(text(box), u"abc");
    expectMarks(box, 3, 0, 0);
    key(box, keyHome, true);
    expectMarks(box, 0, 3, 0);
    EXPECT_TRUE(key(box, keyDelete));
    EXPECT_EQ(text(box), u"");
    key(box, keyLeft, true);
    expectMarks(box, 0, 0, 0); // nothing left of 0 to mark

    type(box, u"xy");
    key(box, keyLeft);
    key(box, keyBackspace);
    EXPECT_EQ(text(box), u"y");
    type(box, u"z");
    EXPECT_EQ(text(box), u"zy");
    key(box, keyDelete);
    EXPECT_EQ(text(box), u"z");

    // Tab, Shift, Escape and the function keys pass on; releases too.
    for (const s32 passed : {9, 16, 27, 112, 135})
        EXPECT_FALSE(key(box, passed, false, false, u'q')) << passed;
    EXPECT_FALSE(box->handleEvent(keyEvent(65, false, u'q')));
    EXPECT_EQ(text(box), u"z");
    EXPECT_FALSE(key(box, keyUp)) << "a single-line box has no lines to go to";
}

TEST_F(GUIEditBoxTest, ReturnReportsInASingleLineBoxAndBreaksTheLineInAMultiLineOne)
{
    CGUIEditBox* single = add(u"ab");
    EXPECT_TRUE(key(single, keyReturn));
    EXPECT_EQ(enters(), 1u);
    EXPECT_EQ(text(single), u"ab");

    CGUIEditBox* multi = addMultiLine(u"ab");
    key(multi, keyRight);
    EXPECT_TRUE(key(multi, keyReturn));
    EXPECT_EQ(enters(), 1u);
    EXPECT_EQ(text(multi), u"a\nb");
    EXPECT_EQ(multi->cursorPosition(), 2);
    EXPECT_EQ(lines(multi), (std::vector<std::u16string>{u"a ", u"b"}));
    EXPECT_EQ(starts(multi), (std::vector<s32>{0, 2}));
}

TEST_F(GUIEditBoxTest, HomeEndUpAndDownFollowTheLines)
{
    CGUIEditBox* box = addMultiLine(u"abc\ndefgh\nij");
    EXPECT_EQ(lines(box), (std::vector<std::u16string>{u"abc ", u"defgh ", u"ij"}));
    EXPECT_EQ(starts(box), (std::vector<s32>{0, 4, 10}));

    const struct
    {
        s32 code;
        s32 from, to;
    } moves[] = {
        {keyEnd, 1, 3},   // before the line feed
        {keyEnd, 5, 9},   {keyEnd, 11, 12}, {keyHome, 7, 4}, {keyHome, 11, 10}, {keyHome, 2, 0},
        {keyUp, 7, 3},    // the same column
        {keyUp, 9, 3},    // clamped to the end of the shorter line above
        {keyUp, 2, 2},    // nothing above the first line
        {keyDown, 2, 6},  {keyDown, 7, 11}, // clamped on "ij"
        {keyDown, 11, 11},
    };
    for (const auto& move : moves) {
        SCOPED_TRACE(::testing::Message() << move.code << " from " << move.from);
        control(box, keyHome);
        for (s32 i = 0; i < move.from; ++i)
            key(box, keyRight);
        EXPECT_TRUE(key(box, move.code));
        expectMarks(box, move.to, 0, 0);
    }

    // With Shift, Up marks from the caret (or the larger mark) to where it
    // went, Down from the smaller mark.
    control(box, keyHome);
    for (s32 i = 0; i < 7; ++i)
        key(box, keyRight);
    key(box, keyUp, true);
    expectMarks(box, 3, 7, 3);
    key(box, keyDown, true);
    expectMarks(box, 7, 3, 7);
}

TEST_F(GUIEditBoxTest, UpOntoAnEmptyWrappedLineStopsAtItsStart)
{
    // A first word wider than the box wraps onto a line of its own, which
    // leaves an empty first line.
    CGUIEditBox* box = add(u"abcdefghij x", core::recti(0, 0, 40, 60));
    box->setWordWrap(true);
    EXPECT_EQ(lines(box), (std::vector<std::u16string>{u"", u"abcdefghij x"}));
    EXPECT_EQ(starts(box), (std::vector<s32>{0, 0}));
    for (s32 i = 0; i < 5; ++i)
        key(box, keyRight);
    EXPECT_TRUE(key(box, keyUp));
    EXPECT_EQ(box->cursorPosition(), 0);
    key(box, keyBackspace);
    EXPECT_EQ(text(box), u"abcdefghij x");
}

TEST_F(GUIEditBoxTest, WordWrapStartsLinesAtWordsAndCRLFCollapsesInTheText)
{
    CGUIEditBox* box = add(u"aa bb cc dd", core::recti(0, 0, 50, 60));
    box->setWordWrap(true);
    EXPECT_EQ(lines(box), (std::vector<std::u16string>{u"aa bb", u"cc dd"}));
    EXPECT_EQ(starts(box), (std::vector<s32>{0, 6}));
    // Without multi-line a line feed is a blank.
    box->setText(u"a\nb");
    EXPECT_EQ(lines(box), (std::vector<std::u16string>{u"a b"}));

    CGUIEditBox* multi = addMultiLine(u"a\r\nb");
    EXPECT_EQ(text(multi), u"a\rb");
    EXPECT_EQ(lines(multi), (std::vector<std::u16string>{u"a ", u"b"}));
    EXPECT_EQ(starts(multi), (std::vector<s32>{0, 2}));
}

TEST_F(GUIEditBoxTest, APastedCRLFLeavesTheCaretInsideTheText)
{
    CGUIEditBox* box = addMultiLine(u"");
    os::clipboard().setText("a\r\nb");
    control(box, 86);
    // The wrap removed the line feed behind the caret's back.
    EXPECT_EQ(text(box), u"a\rb");
    EXPECT_EQ(box->cursorPosition(), 3);
    key(box, keyBackspace);
    EXPECT_EQ(text(box), u"a\r");
    EXPECT_EQ(box->cursorPosition(), 2);
}

TEST_F(GUIEditBoxTest, CuttingByMaxCharsLeavesTheCaretAndMarksInsideTheText)
{
    CGUIEditBox* box = add(u"abcd");
    control(box, keyEnd);
    box->setMaxChars(2);
    EXPECT_EQ(text(box), u"ab");
    expectMarks(box, 2, 0, 0);
    key(box, keyBackspace);
    EXPECT_EQ(text(box), u"a");
    EXPECT_EQ(box->cursorPosition(), 1);

    CGUIEditBox* marked = add(u"abcd");
    control(marked, keyEnd);
    control(marked, 65);
    marked->setMaxChars(2);
    expectMarks(marked, 2, 0, 2);
    control(marked, 88);
    EXPECT_EQ(clipboard(), "ab");
    EXPECT_EQ(text(marked), u"");

    // Any int from a GUI file gives a defined cut.
    const struct
    {
        s32 stored;
        const char16_t* text;
    } limits[] = {{0, u"abcd"}, {2, u"ab"}, {4, u"abcd"}, {-1, u"abcd"}, {INT_MIN, u"abcd"}, {INT_MAX, u"abcd"}};
    for (const auto& limit : limits) {
        SCOPED_TRACE(limit.stored);
        CGUIEditBox* read = add(u"");
        Held<io::CAttributes> bag(new io::CAttributes(Driver.get()));
        read->writeAttributes(bag.get());
        bag->storeWideString("Caption", u"abcd");
        bag->storeInt("MaxChars", limit.stored);
        read->readAttributes(bag.get());
        EXPECT_EQ(text(read), limit.text);
        EXPECT_EQ(read->maxChars(), static_cast<u32>(limit.stored));
    }
}

// A box outside single-line mode that has no lines yet must still lay out,
// hit-test and move: as one line holding the whole text.
TEST_F(GUIEditBoxTest, BoxesWithoutLinesYetSurviveUpDownEndAndClicks)
{
    const auto exercise = [this](CGUIEditBox* box) {
        ASSERT_TRUE(box->isMultiLine());
        ASSERT_TRUE(box->wrappedLines().empty());
        Env->setFocus(box);
        EXPECT_TRUE(key(box, keyDown));
        EXPECT_TRUE(key(box, keyUp));
        EXPECT_EQ(box->cursorPosition(), 0);
        EXPECT_TRUE(key(box, keyEnd));
        EXPECT_EQ(box->cursorPosition(), 5);
        EXPECT_TRUE(key(box, keyHome));
        EXPECT_EQ(box->cursorPosition(), 0);
        // 3 pixels right of x = 114 is the third character.
        const core::position2di at = box->absoluteRect().UpperLeftCorner + core::position2di(14, 5);
        EXPECT_TRUE(box->handleEvent(mouseEvent(EMK_LEFT_PRESSED, at.X, at.Y)));
        EXPECT_TRUE(box->handleEvent(mouseEvent(EMK_MOVED, at.X + 16, at.Y)));
        EXPECT_TRUE(box->handleEvent(mouseEvent(EMK_LEFT_RELEASED, at.X + 16, at.Y)));
        expectMarks(box, 4, 2, 4);
        EXPECT_GT(box->textDimension().Width, 0);
        Env->removeFocus(box);
    };

    // An override font without a skin: no wrap ever runs.
    Held<MeasuringFont> ownFont(new MeasuringFont);
    CGUIEditBox* unskinned = add(u"ab\ncd");
    unskinned->setOverrideFont(ownFont.get());
    unskinned->setTextAlignment(EGUIA_UPPERLEFT, EGUIA_UPPERLEFT);
    Env->setSkin(nullptr);
    unskinned->setMultiLine(true);
    unskinned->setWordWrap(false);
    {
        SCOPED_TRACE("override font, no skin");
        exercise(unskinned);
    }
    Held<IGUISkin> skin(Env->createSkin(1));
    Env->setSkin(skin.get());
    Env->skin()->setFont(Font.get());

    // A single-line box switched to multi-line is not wrapped again.
    CGUIEditBox* switched = add(u"ab\ncd");
    switched->setTextAlignment(EGUIA_UPPERLEFT, EGUIA_UPPERLEFT);
    switched->setMultiLine(true);
    {
        SCOPED_TRACE("setMultiLine");
        exercise(switched);
    }

    // Read from a GUI file: WordWrap (false) is set before MultiLine (true).
    CGUIEditBox* read = add(u"");
    Held<io::CAttributes> bag(new io::CAttributes(Driver.get()));
    read->writeAttributes(bag.get());
    bag->storeWideString("Caption", u"ab\ncd");
    bag->storeBool("MultiLine", true);
    bag->storeBool("WordWrap", false);
    bag->storeEnum("VTextAlign", "upperLeft", guiAlignmentNames);
    read->readAttributes(bag.get());
    {
        SCOPED_TRACE("attributes");
        exercise(read);
    }
}

TEST_F(GUIEditBoxTest, AClickLandsThreePixelsRightOfThePointerAndADragMarks)
{
    CGUIEditBox* box = add(u"abcdefgh");
    // x = 113 is 13 pixels into the text (the second character), but the
    // click is taken at 16, the third.
    EXPECT_TRUE(Env->postEvent(mouseEvent(EMK_LEFT_PRESSED, 113, 110)));
    EXPECT_EQ(Env->focus(), box);
    expectMarks(box, 2, 2, 2);
    EXPECT_TRUE(Env->postEvent(mouseEvent(EMK_MOVED, 145, 300)));
    expectMarks(box, 6, 2, 6);
    EXPECT_TRUE(Env->postEvent(mouseEvent(EMK_LEFT_RELEASED, 400, 110)));
    expectMarks(box, 8, 2, 8); // past the end is the end
    EXPECT_FALSE(Env->postEvent(mouseEvent(EMK_MOVED, 100, 110))) << "the drag has ended";

    // A press of the focused box outside its clip is not its own; losing
    // the focus drops the marks.
    EXPECT_FALSE(box->handleEvent(mouseEvent(EMK_LEFT_PRESSED, 50, 50)));
    expectMarks(box, 8, 2, 8);
    Env->setFocus(nullptr);
    expectMarks(box, 8, 0, 0);
    EXPECT_FALSE(box->handleEvent(mouseEvent(EMK_LEFT_RELEASED, 110, 110))) << "not focused";
}

TEST_F(GUIEditBoxTest, TheCaretBlinks350Of700MsAndRestartsOnMovesAndEditsButNotUpOrDown)
{
    CGUIEditBox* box = addMultiLine(u"ab\ncd");
    Env->setFocus(box);
    const auto shownAt = [&](u32 time) {
        Clock.set(time);
        Font->Draws.clear();
        box->draw();
        return carets() == 1;
    };
    key(box, keyRight); // at 1000
    EXPECT_TRUE(shownAt(1000));
    EXPECT_TRUE(shownAt(1349));
    EXPECT_FALSE(shownAt(1350));
    EXPECT_FALSE(shownAt(1699));
    EXPECT_TRUE(shownAt(1700));

    Clock.set(1500);
    key(box, keyDown);
    EXPECT_FALSE(shownAt(1500)) << "Down does not restart the blink";
    key(box, keyUp);
    EXPECT_FALSE(shownAt(1500));
    key(box, keyLeft);
    EXPECT_TRUE(shownAt(1500));
    EXPECT_FALSE(shownAt(1850));
    type(box, u"x"); // at 1850
    EXPECT_TRUE(shownAt(1850));
    Clock.set(2300);
    key(box, keyBackspace);
    EXPECT_TRUE(shownAt(2300));
    Clock.set(2800);
    control(box, keyEnd);
    EXPECT_TRUE(shownAt(2800));

    Env->setFocus(nullptr);
    EXPECT_FALSE(shownAt(2800)) << "only a focused box shows its caret";
}

TEST_F(GUIEditBoxTest, ScrollOffsetsAreTheSmallestThatBringTheCaretToTheFrameEdge)
{
    // 40 pixels of frame, 8 per character, the caret "_ " 16 wide.
    CGUIEditBox* box = add(u"abcdefghij", core::recti(100, 100, 140, 124));
    box->draw();
    const struct
    {
        s32 caret, scroll;
    } steps[] = {{0, 0}, {3, 0}, {4, 8}, {10, 56}, {9, 48}, {0, 0}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.caret);
        while (box->cursorPosition() < step.caret)
            key(box, keyRight);
        while (box->cursorPosition() > step.caret)
            key(box, keyLeft);
        EXPECT_EQ(box->horizontalScroll(), step.scroll);
    }
    box->setAutoScroll(false);
    control(box, keyEnd);
    EXPECT_EQ(box->horizontalScroll(), 0) << "without auto scroll nothing moves";

    // Vertically: five lines of 10 pixels in a frame of 30.
    CGUIEditBox* tall = addMultiLine(u"a\nb\nc\nd\ne", core::recti(100, 200, 300, 230));
    tall->draw();
    control(tall, keyEnd);
    EXPECT_EQ(tall->verticalScroll(), 20);
    key(tall, keyUp);
    EXPECT_EQ(tall->verticalScroll(), 10);
    control(tall, keyHome);
    EXPECT_EQ(tall->verticalScroll(), 0);
}

TEST_F(GUIEditBoxTest, DrawsTextHighlightAndCaretInTheSkinsColours)
{
    CGUIEditBox* box = add(u"abcdef", core::recti(100, 100, 300, 124), true);
    Env->setFocus(box);
    key(box, keyRight);
    key(box, keyRight, true);
    key(box, keyRight, true); // marks 1 to 3, caret 3
    Driver->clearRecords();
    box->draw();
    // Frame inside the border: (103, 102) to (297, 122); one line as high
    // as the box, scrolled up by 4 so that its bottom meets the frame's.
    ASSERT_EQ(Font->Draws.size(), 3u);
    EXPECT_EQ(Font->Draws[0].text, u"abcdef");
    EXPECT_EQ(Font->Draws[0].rect, core::recti(103, 98, 151, 122));
    EXPECT_EQ(Font->Draws[0].colour, Env->skin()->color(EGSC_BUTTON_TEXT));
    EXPECT_FALSE(Font->Draws[0].centreHorizontally);
    EXPECT_TRUE(Font->Draws[0].centreVertically);
    EXPECT_EQ(Font->Draws[0].clip, core::recti(103, 102, 297, 122));
    EXPECT_EQ(Font->Draws[1].text, u"bc");
    EXPECT_EQ(Font->Draws[1].rect, core::recti(111, 98, 127, 122));
    EXPECT_EQ(Font->Draws[1].colour, Env->skin()->color(EGSC_HIGHLIGHT_TEXT));
    EXPECT_EQ(Font->Draws[2].text, u"_");
    EXPECT_EQ(Font->Draws[2].rect.UpperLeftCorner.X, 127);
    ASSERT_FALSE(Driver->rects.empty());
    EXPECT_EQ(Driver->rects.back().area, core::recti(111, 98, 127, 122)) << "the highlight";
    EXPECT_EQ(Driver->rects.back().clip, core::recti(103, 102, 297, 122));
    EXPECT_EQ(Driver->rects.back().upperLeft, Env->skin()->color(EGSC_HIGHLIGHT));

    // An override colour replaces both text colours and the caret's.
    box->setOverrideColor(video::SColor(0xFF102030));
    Font->Draws.clear();
    box->draw();
    for (const FixedFont::Draw& d : Font->Draws)
        EXPECT_EQ(d.colour, video::SColor(0xFF102030));

    // Multi-line marks highlight from the first line's mark to its end
    // and from the next line's start to the other mark.
    CGUIEditBox* multi = addMultiLine(u"abc\ndef");
    Env->setFocus(multi);
    key(multi, keyRight);
    key(multi, keyDown, true); // marks 1 to 5
    Font->Draws.clear();
    multi->draw();
    std::vector<std::u16string> drawn;
    for (const FixedFont::Draw& d : Font->Draws)
        drawn.push_back(d.text);
    EXPECT_EQ(drawn, (std::vector<std::u16string>{u"abc ", u"bc ", u"def", u"d", u"_"}));

    // Without a skin nothing is drawn.
    Env->setSkin(nullptr);
    Font->Draws.clear();
    box->draw();
    EXPECT_TRUE(Font->Draws.empty());
}

TEST_F(GUIEditBoxTest, ADisabledBoxIgnoresAllInputAndDrawsGrayText)
{
    CGUIEditBox* box = add(u"abc");
    Env->setFocus(box);
    box->setEnabled(false);
    os::clipboard().setText("x");
    for (const s32 code : {keyBackspace, keyDelete, keyLeft, keyEnd, 65})
        EXPECT_FALSE(key(box, code, false, false, u'q')) << code;
    EXPECT_FALSE(control(box, 86));
    EXPECT_FALSE(box->handleEvent(mouseEvent(EMK_LEFT_PRESSED, 120, 110)));
    EXPECT_EQ(text(box), u"abc");
    expectMarks(box, 0, 0, 0);
    box->draw();
    ASSERT_FALSE(Font->Draws.empty());
    EXPECT_EQ(Font->Draws[0].colour, Env->skin()->color(EGSC_GRAY_TEXT));
}

TEST_F(GUIEditBoxTest, TextDimensionCoversEveryLine)
{
    CGUIEditBox* box = addMultiLine(u"ab\ncdefg\nh");
    box->draw();
    EXPECT_EQ(box->textDimension(), core::size2di(48, 30));
    CGUIEditBox* single = add(u"abcd");
    EXPECT_EQ(single->textDimension(), core::size2di(32, 24));
}

TEST_F(GUIEditBoxTest, AttributesRoundTrip)
{
    CGUIEditBox* box = add(u"secret");
    box->setOverrideColor(video::SColor(0x80112233));
    box->setOverrideColorEnabled(false);
    box->setMaxChars(9);
    box->setAutoScroll(false);
    box->setPasswordBox(true, u'#');
    box->setTextAlignment(EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT);
    Held<io::CAttributes> bag(new io::CAttributes(Driver.get()));
    box->writeAttributes(bag.get());
    EXPECT_EQ(bag->fetchWideString("PasswordChar"), core::stringw(u"#"));
    EXPECT_STREQ(bag->fetchEnum("HTextAlign"), "lowerRight");

    CGUIEditBox* copy = add(u"");
    copy->readAttributes(bag.get());
    EXPECT_EQ(text(copy), u"secret");
    EXPECT_EQ(copy->maxChars(), 9u);
    EXPECT_FALSE(copy->isAutoScroll());
    EXPECT_TRUE(copy->isPasswordBox());
    EXPECT_EQ(copy->passwordCharacter(), u'#');
    Held<io::CAttributes> again(new io::CAttributes(Driver.get()));
    copy->writeAttributes(again.get());
    for (const char* name : {"OverrideColorEnabled", "OverrideColor", "MaxChars", "WordWrap", "MultiLine",
                             "AutoScroll", "PasswordBox", "PasswordChar", "HTextAlign", "VTextAlign", "Caption"})
        EXPECT_EQ(again->fetchString(name), bag->fetchString(name)) << name;

    // An empty password character reads as '*'.
    bag->storeWideString("PasswordChar", u"");
    copy->readAttributes(bag.get());
    EXPECT_EQ(copy->passwordCharacter(), u'*');
}

} // namespace
} // namespace ulx::gui::test

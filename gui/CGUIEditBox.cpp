/*
 * Keeps an editable string with a caret and a marked range, and draws it as one line, as wrapped
 * lines or as password characters. Mouse and key handlers turn events into positions in the text,
 * edit it through replaceRange, wrap again and then scroll until the caret shows. The caret, the
 * marks and the line starts are all character indices into the same text, so any change to the
 * text must bring them back into range. Layout of a line goes through one shared rectangle that
 * layoutLine overwrites, so whoever needs a line's place must lay that line out first.
 */
#include "gui/CGUIEditBox.h"

#include "foundation/device/IOSOperator.h"
#include "foundation/io/IAttributes.h"
#include "foundation/os/ulxOs.h"
#include "gui/GUIClampedMath.h"
#include "gui/GUIEvents.h"
#include "gui/IGUIEnvironment.h"
#include "gui/IGUIFont.h"
#include "gui/IGUISkin.h"

#include <algorithm>

namespace ulx::gui {

namespace {

using clamped::saturated;
using clamped::widthOf;

// The first `count` characters of the text; clamped at both ends.
core::stringw leading(const core::stringw& text, const s64 count)
{
    return text.substring(0, saturated(std::min<s64>(count, text.length())));
}

// Moves every edge inwards, so dx comes off the width twice: 0..100 with dx 3 gives 3..97. The
// sums are made in 64 bits and saturated, so extreme rectangles do not wrap round. Nothing stops
// the edges from crossing when the rectangle is narrower than twice dx.
core::recti shrunk(const core::recti& rect, const s64 dx, const s64 dy)
{
    return core::recti(saturated(rect.UpperLeftCorner.X + dx), saturated(rect.UpperLeftCorner.Y + dy),
                       saturated(rect.LowerRightCorner.X - dx), saturated(rect.LowerRightCorner.Y - dy));
}

// For these key codes handleKey returns false without inserting anything, which leaves them to the
// base element.
bool isNotTyped(const s32 keyCode)
{
    return keyCode == 9 || keyCode == 16 || keyCode == 27 || (keyCode >= 112 && keyCode <= 135);
}

} // namespace

CGUIEditBox::CGUIEditBox(const wchar* text, const bool border, IGUIEnvironment* environment, IGUIElement* parent,
                         const s32 id, const core::recti& rectangle)
    : IGUIEditBox(environment, parent, id, rectangle), Border(border), FrameRect(rectangle)
{
    Text = text;
    if (Environment) {
        OSOperator = Environment->osOperator();
        if (OSOperator)
            OSOperator->addReference();
    }
    setTabStop(true);
    setTabOrder(-1);
    // The same inset that draw applies, made here because the scrolling below needs a text frame
    // before the first draw.
    if (IGUISkin* skin = Environment ? Environment->skin() : nullptr; skin && Border)
        FrameRect = shrunk(rectangle, static_cast<s64>(skin->size(EGSS_TEXT_DISTANCE_X)) + 1,
                           static_cast<s64>(skin->size(EGSS_TEXT_DISTANCE_Y)) + 1);
    wrapLines();
    scrollToCursor();
}

// Balances the references taken by setOverrideFont and the constructor. The skin's font is only
// borrowed and is not released here.
CGUIEditBox::~CGUIEditBox()
{
    if (OverrideFont)
        OverrideFont->releaseReference();
    if (OSOperator)
        OSOperator->releaseReference();
}

// The override font wins over the skin's default font. The result is null without a skin and an
// override, so callers test it before measuring anything.
IGUIFont* CGUIEditBox::activeFont() const
{
    if (OverrideFont)
        return OverrideFont;
    IGUISkin* skin = Environment ? Environment->skin() : nullptr;
    return skin ? skin->font(EGSF_DEFAULT) : nullptr;
}

s32 CGUIEditBox::textLength() const
{
    return saturated(Text.length());
}

// The upper limit is the length itself, not the last index: in "abc" position 3 is valid and puts
// the caret behind the c.
s32 CGUIEditBox::clampedToText(const s64 position) const
{
    return saturated(std::clamp<s64>(position, 0, textLength()));
}

// Needed after the text got shorter by a way that did not set the caret and marks itself.
void CGUIEditBox::limitToText()
{
    CursorPos = clampedToText(CursorPos);
    MarkBegin = clampedToText(MarkBegin);
    MarkEnd = clampedToText(MarkEnd);
}

s32 CGUIEditBox::lineCount() const
{
    if (isSingleLine() || Lines.size() == 0)
        return 1;
    return saturated(Lines.size());
}

// Falls back to the whole text when there are no wrapped lines. The reference points into Lines or
// Text, so it must not be held across a wrap or an edit.
const core::stringw& CGUIEditBox::lineText(const s32 line) const
{
    if (isSingleLine() || Lines.size() == 0)
        return Text;
    return Lines[static_cast<u32>(std::clamp<s32>(line, 0, lineCount() - 1))];
}

// Lines and LineStarts are filled and cleared in pairs, which is why an index limited by lineCount
// is also valid here.
s32 CGUIEditBox::lineStart(const s32 line) const
{
    if (isSingleLine() || Lines.size() == 0)
        return 0;
    return LineStarts[static_cast<u32>(std::clamp<s32>(line, 0, lineCount() - 1))];
}

// ---- wrapping and layout --------------------------------------------------------------

void CGUIEditBox::wrapLines()
{
    // In single-line mode the function leaves before clearing anything, so a password line already
    // built stays in Lines.
    if (isSingleLine() || !Environment || !Environment->skin())
        return;
    Lines.clearAll();
    LineStarts.clearAll();
    // Without a font the lists stay empty, and lineCount, lineText and lineStart then treat the
    // text as one line.
    IGUIFont* font = activeFont();
    if (!font)
        return;
    // Remembered so that draw can tell when the active font has changed and the measured widths no
    // longer hold.
    LastWrapFont = font;

    // The wrap width comes from the relative rectangle and not from the frame, so it can be
    // computed before the box has been drawn.
    const s64 wrapWidth = static_cast<s64>(RelativeRect.LowerRightCorner.X) - RelativeRect.UpperLeftCorner.X - 6;
    core::stringw line;
    core::stringw word;
    core::stringw blanks;
    s64 lineWidth = 0;
    // The text index at which the line being collected starts. It is stored together with the line
    // when the line is finished.
    s32 pendingStart = 0;
    bool shortened = false;

    // Text.length() is read again each turn: erasing a line feed shortens it.
    for (u32 i = 0; i < Text.length(); ++i) {
        wchar c = Text[i];
        bool breakCandidate = false;
        if (c == u'\r') {
            breakCandidate = true;
            c = u' ';
            if (i + 1 < Text.length() && Text[i + 1] == u'\n') {
                // A carriage return and line feed pair is reduced to the carriage return in the
                // text itself, so one break takes one caret position: "a\r\nb" goes from 4
                // characters to 3.
                Text.erase(i + 1);
                shortened = true;
            }
        } else if (c == u'\n') {
            breakCandidate = true;
            c = u' ';
        }
        const bool lineBreak = breakCandidate && MultiLine;

        // The text's last character always ends a word, so it joins the
        // last line below without a width test.
        if (c != u' ' && c != 0 && i + 1 != Text.length()) {
            word += c;
            continue;
        }

        if (!word.empty()) {
            const s64 blanksWidth = widthOf(font, blanks);
            const s64 wordWidth = widthOf(font, word);
            if (WordWrap && blanksWidth + wordWidth + lineWidth > wrapWidth) {
                Lines.append(line);
                LineStarts.append(pendingStart);
                // The loop index stands just behind the collected word, so the word's start is i
                // minus its length. In "ab cd" the last character is reached at i = 4 with "c"
                // collected, giving 4 - 1 = 3. A first word that is too wide stores an empty line,
                // and both lines then start at 0.
                pendingStart = saturated(static_cast<s64>(i) - word.length());
                line = word;
                lineWidth = wordWidth;
            } else {
                line += blanks;
                line += word;
                lineWidth += blanksWidth + wordWidth;
            }
            word = u"";
            blanks = u"";
        }
        // A line break is stored as a blank, so the line keeps one character for each one in the
        // text and offsets within it stay equal to text offsets.
        blanks += c;

        if (lineBreak) {
            // The blank for the break goes to the end of the line it closes: "ab\ncd" gives "ab "
            // starting at 0 and "cd" starting at 3.
            line += blanks;
            line += word;
            Lines.append(line);
            LineStarts.append(pendingStart);
            pendingStart = saturated(static_cast<s64>(i) + 1);
            line = u"";
            word = u"";
            blanks = u"";
            lineWidth = 0;
        }
    }
    // Adds the last line, which exists even if nothing is left to put in it. A text that ends with
    // a break therefore gets an empty line on which the caret can stand.
    line += blanks;
    line += word;
    Lines.append(line);
    LineStarts.append(pendingStart);

    // A collapsed line break may leave the caret or a mark behind the end.
    if (shortened)
        limitToText();
}

s32 CGUIEditBox::lineOfPosition(const s32 position) const
{
    if (isSingleLine() || LineStarts.size() == 0)
        return 0;
    for (u32 i = 0; i < LineStarts.size(); ++i)
        if (LineStarts[i] > position)
            return i == 0 ? 0 : static_cast<s32>(i) - 1;
    return lineCount() - 1;
}

// Sets CurrentTextRect to the line's place on screen, with alignment and both scroll offsets
// applied. Without a font the rectangle keeps its former value.
void CGUIEditBox::layoutLine(const s32 line)
{
    IGUIFont* font = activeFont();
    if (!font)
        return;

    s64 textWidth;
    s64 lineHeight;
    s64 count;
    // A single line takes its height from the whole box and not from the font.
    if (isSingleLine()) {
        textWidth = widthOf(font, Text);
        lineHeight = static_cast<s64>(AbsoluteRect.height()) + font->lineSpacing();
        count = 1;
    } else {
        const core::size2du size = font->dimension(lineText(line).c_str());
        textWidth = size.Width;
        lineHeight = static_cast<s64>(size.Height) + font->lineSpacing();
        count = lineCount();
    }

    const s64 frameWidth = static_cast<s64>(FrameRect.LowerRightCorner.X) - FrameRect.UpperLeftCorner.X;
    const s64 frameHeight = static_cast<s64>(FrameRect.LowerRightCorner.Y) - FrameRect.UpperLeftCorner.Y;
    s64 left = 0;
    s64 right = textWidth;
    if (HAlign == EGUIA_LOWERRIGHT) {
        left = frameWidth - textWidth;
        right = frameWidth;
    } else if (HAlign == EGUIA_CENTER) {
        left = frameWidth / 2 - textWidth / 2;
        right = frameWidth / 2 + textWidth / 2;
    }
    s64 top;
    if (VAlign == EGUIA_LOWERRIGHT)
        top = frameHeight + (line - count) * lineHeight;
    else if (VAlign == EGUIA_CENTER)
        top = frameHeight / 2 - (lineHeight * count) / 2 + lineHeight * line;
    else
        top = lineHeight * line;

    // Up to here the values were relative to the frame. Scrolling is subtracted, so a positive
    // offset moves the text left and up.
    left += static_cast<s64>(FrameRect.UpperLeftCorner.X) - HScrollPos;
    right += static_cast<s64>(FrameRect.UpperLeftCorner.X) - HScrollPos;
    top += static_cast<s64>(FrameRect.UpperLeftCorner.Y) - VScrollPos;
    CurrentTextRect = core::recti(saturated(left), saturated(top), saturated(right), saturated(top + lineHeight));
}

// Unites the rectangles of all lines. The scroll offsets cancel out in the differences, but
// CurrentTextRect is left at the last line.
core::size2di CGUIEditBox::textDimension()
{
    layoutLine(0);
    core::recti all = CurrentTextRect;
    for (s32 line = 1; line < lineCount(); ++line) {
        layoutLine(line);
        all.UpperLeftCorner.X = std::min(all.UpperLeftCorner.X, CurrentTextRect.UpperLeftCorner.X);
        all.UpperLeftCorner.Y = std::min(all.UpperLeftCorner.Y, CurrentTextRect.UpperLeftCorner.Y);
        all.LowerRightCorner.X = std::max(all.LowerRightCorner.X, CurrentTextRect.LowerRightCorner.X);
        all.LowerRightCorner.Y = std::max(all.LowerRightCorner.Y, CurrentTextRect.LowerRightCorner.Y);
    }
    return core::size2di(saturated(static_cast<s64>(all.LowerRightCorner.X) - all.UpperLeftCorner.X),
                         saturated(static_cast<s64>(all.LowerRightCorner.Y) - all.UpperLeftCorner.Y));
}

// Turns a point into a caret position, or -1 when there is no font, which the mouse handler takes
// as leaving the caret alone. Points above the first line or below the last are pulled onto that
// line, so a drag may leave the box vertically.
s32 CGUIEditBox::positionAt(const s32 x, s32 y)
{
    IGUIFont* font = activeFont();
    if (!font)
        return -1;

    // Clicks land a little right of the pointer's tip.
    const s64 pointX = static_cast<s64>(x) + 3;
    const s32 count = lineCount();
    s32 hit = count - 1;
    for (s32 line = 0; line < count; ++line) {
        layoutLine(line);
        if (line == 0 && y < CurrentTextRect.UpperLeftCorner.Y)
            y = CurrentTextRect.UpperLeftCorner.Y;
        if (line == count - 1 && y > CurrentTextRect.LowerRightCorner.Y)
            y = CurrentTextRect.LowerRightCorner.Y;
        // Both edges count as inside, so a point on the border of two lines goes to the upper one.
        // Leaving the loop here also keeps CurrentTextRect at the line that was hit, which the
        // horizontal test below relies on.
        if (CurrentTextRect.UpperLeftCorner.Y <= y && y <= CurrentTextRect.LowerRightCorner.Y) {
            hit = line;
            break;
        }
    }

    // A password box is hit-tested on its real text.
    const core::stringw& text = PasswordBox ? Text : lineText(hit);
    const s64 start = PasswordBox ? 0 : lineStart(hit);
    const s64 left = CurrentTextRect.UpperLeftCorner.X;
    // A point left of the text is measured as offset 0. A result of -1 is taken as behind the last
    // character and becomes the line's full length.
    const s32 index = font->characterAt(text.c_str(), saturated(std::max(pointX, left) - left));
    const s64 inLine = index == -1 ? static_cast<s64>(text.length()) : index;
    // Lines not wrapped again since the text was cut may reach past it.
    return clampedToText(start + inLine);
}

// Expects the lines to match the text, so after an edit wrapLines has to run first.
void CGUIEditBox::scrollToCursor()
{
    IGUIFont* font = activeFont();
    if (!AutoScroll || !font)
        return;
    const s32 line = lineOfPosition(CursorPos);
    layoutLine(line);

    // Word-wrapped text leaves the horizontal offset untouched, as its lines are broken to the
    // box's width.
    if (!WordWrap) {
        const core::stringw& text = MultiLine ? lineText(line) : Text;
        const s64 offset = MultiLine ? static_cast<s64>(CursorPos) - lineStart(line) : CursorPos;
        // Adding the old offset back gives the caret's place in unscrolled text, so the new offset
        // does not build on the old one. With a frame ending at 100 and the caret ending at 130,
        // the offset becomes 30, however often this runs.
        const s64 caretStart =
            static_cast<s64>(CurrentTextRect.UpperLeftCorner.X) + HScrollPos + widthOf(font, leading(text, offset));
        // Leaves room for the caret sign and a blank behind it, so that a caret at the text's end
        // is not clipped.
        const s64 caretEnd = caretStart + widthOf(font, core::stringw(u"_ "));
        if (caretEnd > FrameRect.LowerRightCorner.X)
            HScrollPos = saturated(caretEnd - FrameRect.LowerRightCorner.X);
        else if (caretStart < FrameRect.UpperLeftCorner.X)
            HScrollPos = saturated(caretStart - FrameRect.UpperLeftCorner.X);
        else
            HScrollPos = 0;
    }

    // The same method vertically, for the whole line. The lower edge is tested first, so it
    // decides when a line is taller than the frame.
    const s64 bottom = static_cast<s64>(CurrentTextRect.LowerRightCorner.Y) + VScrollPos;
    const s64 top = static_cast<s64>(CurrentTextRect.UpperLeftCorner.Y) + VScrollPos;
    if (bottom > FrameRect.LowerRightCorner.Y)
        VScrollPos = saturated(bottom - FrameRect.LowerRightCorner.Y);
    else if (top < FrameRect.UpperLeftCorner.Y)
        VScrollPos = saturated(top - FrameRect.UpperLeftCorner.Y);
    else
        VScrollPos = 0;
}

// ---- input ----------------------------------------------------------------------------

bool CGUIEditBox::handleEvent(const SEngineEvent& event)
{
    // A disabled box handles nothing itself, but the event still goes on to the base element.
    if (IsEnabled) {
        switch (event.kind) {
        case EEK_GUI:
            // Other elements' focus events can pass through here as well, so the caller is
            // compared before the marks are dropped.
            if (event.gui.guiKind == EGUIEventKind::FocusLost && event.gui.caller == this) {
                MouseMarking = false;
                MarkBegin = 0;
                MarkEnd = 0;
            }
            break;
        case EEK_KEY:
            if (handleKey(event.key))
                return true;
            break;
        case EEK_MOUSE:
            if (handleMouse(event.mouse))
                return true;
            break;
        default:
            break;
        }
    }
    return IGUIElement::handleEvent(event);
}

// draw shows the caret in the first half of each period counted from this time, so a restart makes
// it visible at once.
void CGUIEditBox::restartBlink()
{
    BlinkStartTime = os::virtualTimeMs();
}

bool CGUIEditBox::handleMouse(const SEngineEvent::SMouseEvent& mouse)
{
    // A press is handled with or without the focus, but a release without the focus is ignored.
    const bool focused = Environment && Environment->hasFocus(this);
    switch (mouse.mouseKind) {
    case EMK_LEFT_PRESSED:
        if (!focused) {
            MouseMarking = true;
            if (const s32 at = positionAt(mouse.x, mouse.y); at >= 0) {
                CursorPos = at;
                MarkBegin = at;
                MarkEnd = at;
            }
        } else {
            if (!AbsoluteClipRect.containsPoint(core::position2di(mouse.x, mouse.y)))
                return false;
            if (const s32 at = positionAt(mouse.x, mouse.y); at >= 0) {
                CursorPos = at;
                // A press that arrives while a drag is still on extends the range from its old
                // start. That is why MouseMarking is set only after this test.
                if (!MouseMarking)
                    MarkBegin = at;
                MarkEnd = at;
            }
            MouseMarking = true;
        }
        // The environment focuses the box before the press reaches it, so
        // both kinds of press show the caret at once.
        restartBlink();
        scrollToCursor();
        return true;
    case EMK_LEFT_RELEASED:
        if (!focused)
            return false;
        if (const s32 at = positionAt(mouse.x, mouse.y); at >= 0) {
            CursorPos = at;
            // The release ends the range only if a press in this box began it; otherwise only the
            // caret moves.
            if (MouseMarking)
                MarkEnd = at;
        }
        MouseMarking = false;
        scrollToCursor();
        return true;
    case EMK_MOVED:
        if (!MouseMarking)
            return false;
        if (const s32 at = positionAt(mouse.x, mouse.y); at >= 0) {
            CursorPos = at;
            MarkEnd = at;
        }
        scrollToCursor();
        return true;
    default:
        return false;
    }
}

// Changes the text only: the caller has to set the caret, clear the marks and have the lines
// wrapped again. Equal ends make it an insertion, and an empty replacement makes it a deletion.
void CGUIEditBox::replaceRange(const s32 from, const s32 to, const core::stringw& with)
{
    const s32 begin = clampedToText(from);
    // An end before the start becomes the start, so the length taken behind it cannot go wrong.
    const s32 end = std::max(begin, clampedToText(to));
    core::stringw edited = Text.substring(0, begin);
    edited += with;
    edited += Text.substring(static_cast<u32>(end), textLength() - end);
    Text = edited;
}

// Returns true only if something reached the clipboard. Cutting depends on this: in a password box
// nothing is copied, so nothing is deleted either.
bool CGUIEditBox::copyMarked()
{
    if (PasswordBox || !OSOperator || MarkBegin == MarkEnd)
        return false;
    // The marks may be in either order, since a range can be dragged or extended backwards.
    const s32 begin = clampedToText(std::min(MarkBegin, MarkEnd));
    const s32 end = clampedToText(std::max(MarkBegin, MarkEnd));
    // The clipboard holds 8-bit text: each character keeps its low byte.
    const core::stringc narrow(Text.substring(static_cast<u32>(begin), end - begin).c_str());
    OSOperator->copyToClipboard(narrow.c_str());
    return true;
}

// Needs an OS operator, which the caller has tested. The marks are cleared even if nothing was
// inserted.
void CGUIEditBox::paste()
{
    const char* pasted = OSOperator->clipboardText();
    if (pasted && *pasted) {
        // Bytes above 127 widen by sign extension.
        const core::stringw widened(pasted);
        const bool marked = MarkBegin != MarkEnd;
        const s32 from = marked ? std::min(MarkBegin, MarkEnd) : CursorPos;
        const s32 to = marked ? std::max(MarkBegin, MarkEnd) : CursorPos;
        // The marked characters are replaced, so they do not count against the limit. With a limit
        // of 10, a text of 8 and 3 marked, pasting 5 gives 8 - 3 + 5 = 10 and fits; pasting 6 is
        // refused as a whole and not cut.
        const s64 newLength = static_cast<s64>(Text.length()) - (clampedToText(to) - clampedToText(from)) +
                              widened.length();
        if (MaxChars == 0 || newLength <= MaxChars) {
            replaceRange(from, to, widened);
            CursorPos = clampedToText(static_cast<s64>(clampedToText(from)) + widened.length());
        }
    }
    MarkBegin = 0;
    MarkEnd = 0;
}

// The parent may react by removing this box, which is why handleKey holds a reference while it
// runs.
void CGUIEditBox::reportEnter()
{
    if (!Parent)
        return;
    const SEngineEvent enter = guiEventFrom(this, EGUIEventKind::EditBoxEnter);
    Parent->handleEvent(enter);
}

// Moves the caret one line up (-1) or down (1), keeping its offset in the line. False means there
// are no lines to move between, and the key is then left to the base element.
bool CGUIEditBox::moveLine(const s32 direction, const bool shift)
{
    if (!MultiLine && !(WordWrap && Lines.size() > 1))
        return false;
    const bool marked = MarkBegin != MarkEnd;
    const s32 anchor =
        !marked ? CursorPos : (direction < 0 ? std::max(MarkBegin, MarkEnd) : std::min(MarkBegin, MarkEnd));
    const s32 line = lineOfPosition(CursorPos);
    const s32 target = line + direction;
    // On the first or last line the caret stays where it is, but the marks are still updated and
    // the key counts as handled.
    if (target >= 0 && target < lineCount()) {
        const s64 offset = static_cast<s64>(CursorPos) - lineStart(line);
        const s64 length = lineText(target).length();
        // A shorter target line takes the caret before its last character: from offset 5 to a line
        // of 3 characters starting at 10, it lands on 12.
        const s64 start = lineStart(target);
        // An empty line (a word too wide for the box) takes the caret to
        // its start, not before it.
        CursorPos = clampedToText(length < offset ? start + std::max<s64>(length - 1, 0) : start + offset);
    }
    if (shift) {
        MarkBegin = anchor;
        MarkEnd = CursorPos;
    } else {
        MarkBegin = 0;
        MarkEnd = 0;
    }
    return true;
}

bool CGUIEditBox::handleKey(const SEngineEvent::SKeyEvent& key)
{
    if (!key.pressed)
        return false;

    // Keep this box alive for the work after a report to the parent.
    struct SelfHold
    {
        CGUIEditBox* box;
        // The reference is given back on every return path, after the last use of the members.
        explicit SelfHold(CGUIEditBox* b) : box(b) { box->addReference(); }
        ~SelfHold() { box->releaseReference(); }
        SelfHold(const SelfHold&) = delete;
        SelfHold& operator=(const SelfHold&) = delete;
    } hold(this);

    // These values describe the state before the key. After an edit, low is still the right place
    // for the caret, while length and high are out of date.
    const s32 length = textLength();
    const bool marked = MarkBegin != MarkEnd;
    const s32 low = std::min(MarkBegin, MarkEnd);
    const s32 high = std::max(MarkBegin, MarkEnd);
    bool textChanged = false;

    // A caret move: with Shift it marks from where the caret was.
    const auto moveCaret = [&](const s32 target) {
        if (key.shift) {
            if (!marked)
                MarkBegin = CursorPos;
            MarkEnd = target;
        } else {
            MarkBegin = 0;
            MarkEnd = 0;
        }
        CursorPos = target;
        restartBlink();
    };

    if (key.control) {
        switch (key.keyCode) {
        case 65: // A
            MarkBegin = 0;
            // Only the marks change; the caret stays where it was.
            MarkEnd = length;
            break;
        case 67: // C
            copyMarked();
            break;
        case 88: // X
            // The order matters: the marked text is deleted only after it has been copied.
            if (copyMarked() && IsEnabled) {
                replaceRange(low, high, core::stringw());
                CursorPos = low;
                MarkBegin = 0;
                MarkEnd = 0;
                restartBlink();
                textChanged = true;
            }
            break;
        case 86: // V
            if (IsEnabled && OSOperator) {
                paste();
                restartBlink();
                textChanged = true;
            }
            break;
        case 36: // Home
            MarkBegin = 0;
            // Reads the caret before the next line sets it to 0, so Shift marks from the text's
            // start to the old position.
            MarkEnd = key.shift ? CursorPos : 0;
            CursorPos = 0;
            restartBlink();
            break;
        case 35: // End
            if (key.shift) {
                MarkBegin = CursorPos;
                MarkEnd = length;
            } else {
                MarkBegin = 0;
                MarkEnd = 0;
            }
            CursorPos = length;
            restartBlink();
            break;
        default:
            // Returning here skips the wrapping and scrolling below, and the base element gets the
            // key.
            return false;
        }
    } else {
        switch (key.keyCode) {
        case 8: // Backspace
            if (IsEnabled && length > 0) {
                if (marked) {
                    replaceRange(low, high, core::stringw());
                    CursorPos = low;
                } else {
                    if (CursorPos > 0)
                        replaceRange(CursorPos - 1, CursorPos, core::stringw());
                    // At position 0 nothing was removed, and the lower limit keeps the caret
                    // there.
                    CursorPos = std::max(CursorPos - 1, 0);
                }
                restartBlink();
                MarkBegin = 0;
                MarkEnd = 0;
                textChanged = true;
            }
            break;
        case 46: // Delete
            if (IsEnabled && length > 0) {
                if (marked) {
                    replaceRange(low, high, core::stringw());
                    // The caret may have been at the far end of the removed range, so it goes to
                    // the range's start. Without marks it stays, and the following character moves
                    // up to it.
                    CursorPos = low;
                } else if (CursorPos < length) {
                    replaceRange(CursorPos, CursorPos + 1, core::stringw());
                }
                CursorPos = clampedToText(CursorPos);
                restartBlink();
                MarkBegin = 0;
                MarkEnd = 0;
                textChanged = true;
            }
            break;
        case 13: // Return
            if (MultiLine)
                insertCharacter(u'\n');
            else
                reportEnter();
            break;
        case 35: { // End
            s64 target = length;
            if (!isSingleLine()) {
                const s32 line = lineOfPosition(CursorPos);
                // The line's length includes the blank that stands for its break. On the first
                // line of "ab\ncd" this gives 3, which is already the next line's start, so the
                // test below steps back to 2, before the break.
                target = clampedToText(static_cast<s64>(lineStart(line)) + lineText(line).length());
                const wchar before = target > 0 ? Text[static_cast<u32>(target - 1)] : 0;
                if (before == u'\r' || before == u'\n')
                    --target;
            }
            moveCaret(static_cast<s32>(target));
            break;
        }
        case 36: // Home
            moveCaret(isSingleLine() ? 0 : clampedToText(lineStart(lineOfPosition(CursorPos))));
            break;
        case 37: // Left
            // The marks are set from the caret before it moves: from position 5 with nothing
            // marked, the range becomes 5 to 4. At position 0 Shift leaves the marks alone.
            if (key.shift) {
                if (CursorPos > 0) {
                    if (!marked)
                        MarkBegin = CursorPos;
                    MarkEnd = CursorPos - 1;
                }
            } else {
                MarkBegin = 0;
                MarkEnd = 0;
            }
            if (CursorPos > 0)
                --CursorPos;
            restartBlink();
            break;
        case 39: // Right
            // Mirrors the step to the left, with the text's length as the limit.
            if (key.shift) {
                if (CursorPos < length) {
                    if (!marked)
                        MarkBegin = CursorPos;
                    MarkEnd = CursorPos + 1;
                }
            } else {
                MarkBegin = 0;
                MarkEnd = 0;
            }
            if (CursorPos < length)
                ++CursorPos;
            restartBlink();
            break;
        case 38: // Up
            if (!moveLine(-1, key.shift))
                return false;
            break;
        case 40: // Down
            if (!moveLine(1, key.shift))
                return false;
            break;
        default:
            if (isNotTyped(key.keyCode))
                return false;
            // A key without a character inserts nothing, yet it still counts as handled. Wrapping
            // is done inside the call, so textChanged is not set.
            insertCharacter(key.character);
            break;
        }
    }

    // One wrap for whatever edit was made above. It has to come before the scrolling, which looks
    // up the caret's line.
    if (textChanged)
        wrapLines();
    scrollToCursor();
    return true;
}

void CGUIEditBox::insertCharacter(const wchar character)
{
    // A limit of 0 means no limit.
    if (IsEnabled && character != 0 && (MaxChars == 0 || Text.length() < MaxChars)) {
        const bool marked = MarkBegin != MarkEnd;
        const s32 from = marked ? std::min(MarkBegin, MarkEnd) : CursorPos;
        const s32 to = marked ? std::max(MarkBegin, MarkEnd) : CursorPos;
        core::stringw typed;
        typed += character;
        replaceRange(from, to, typed);
        // The caret goes behind the new character, counted from the start of the replaced range:
        // typing over 2..5 leaves it at 3.
        CursorPos = clampedToText(static_cast<s64>(clampedToText(from)) + 1);
        restartBlink();
        MarkBegin = 0;
        MarkEnd = 0;
    }
    wrapLines();
}

// ---- drawing --------------------------------------------------------------------------

void CGUIEditBox::buildPasswordLine()
{
    // Rebuilt unless it already is exactly the password characters: a
    // wrap run meanwhile must not leave the real text on screen.
    bool current = Lines.size() == 1 && Lines[0].length() == Text.length();
    // The size test above must come first: Lines[0] is read only while current is still true, so
    // an empty list is not touched.
    for (u32 i = 0; current && i < Lines[0].length(); ++i)
        current = Lines[0][i] == PasswordChar;
    if (current)
        return;
    // One sign for each character, so caret and mark positions in the text also fit the password
    // line.
    core::stringw stars;
    for (u32 i = 0; i < Text.length(); ++i)
        stars += PasswordChar;
    Lines.clearAll();
    LineStarts.clearAll();
    Lines.append(stars);
    LineStarts.append(0);
}

void CGUIEditBox::draw()
{
    if (!IsVisible)
        return;
    IGUISkin* skin = Environment ? Environment->skin() : nullptr;
    if (!skin)
        return;

    // Taken afresh from the absolute rectangle on each draw. Hit tests and scrolling between two
    // draws use the frame left by the last one.
    FrameRect = AbsoluteRect;
    if (Border) {
        skin->drawSunkenPane(this, skin->color(EGSC_WINDOW), false, true, FrameRect, &AbsoluteClipRect);
        FrameRect = shrunk(FrameRect, static_cast<s64>(skin->size(EGSS_TEXT_DISTANCE_X)) + 1,
                           static_cast<s64>(skin->size(EGSS_TEXT_DISTANCE_Y)) + 1);
    }
    // The text is clipped to the inset frame as well as to the element's own clip, so scrolled
    // text does not run over the border.
    core::recti localClip = FrameRect;
    localClip.clipTo(AbsoluteClipRect);

    IGUIFont* font = activeFont();
    if (font) {
        // The skin's default font can change without any call to this box, so the change is
        // noticed here.
        if (font != LastWrapFont)
            wrapLines();
        const bool focused = Environment->hasFocus(this);
        const bool multiDisplay = !PasswordBox && (WordWrap || MultiLine);
        const s32 low = std::min(MarkBegin, MarkEnd);
        const s32 high = std::max(MarkBegin, MarkEnd);
        const s32 firstMarked = multiDisplay ? lineOfPosition(low) : 0;
        const s32 lastMarked = multiDisplay ? lineOfPosition(high) : 0;
        const s32 count = multiDisplay ? lineCount() : 1;

        if (!Text.empty()) {
            // A disabled box without a colour of its own draws its lines grey.
            const bool useOverride = OverrideColorEnabled || !IsEnabled;
            const video::SColor overrideColour = OverrideColorEnabled ? OverrideColor : skin->color(EGSC_GRAY_TEXT);
            for (s32 line = 0; line < count; ++line) {
                layoutLine(line);
                const core::stringw* text = &Text;
                s32 start = 0;
                if (PasswordBox) {
                    buildPasswordLine();
                    text = &Lines[0];
                } else if (multiDisplay) {
                    text = &lineText(line);
                    start = lineStart(line);
                }
                font->draw(text->c_str(), CurrentTextRect,
                           useOverride ? overrideColour : skin->color(EGSC_BUTTON_TEXT), false, true, &localClip);

                // A line outside the marked range is already finished. Marks are kept but not
                // shown while the box lacks the focus.
                if (!focused || low == high || line < firstMarked || line > lastMarked)
                    continue;
                const s64 lineLength = text->length();
                const s64 from = line == firstMarked ? static_cast<s64>(low) - start : 0;
                const s64 to = line == lastMarked ? static_cast<s64>(high) - start : lineLength;
                // A mark can lie in the blanks dropped where a line was wrapped. Its offset is
                // then greater than the line's length and has to be limited.
                const s64 begin = std::clamp<s64>(from, 0, lineLength);
                const s64 end = std::clamp<s64>(to, begin, lineLength);
                core::recti marked = CurrentTextRect;
                marked.UpperLeftCorner.X =
                    saturated(CurrentTextRect.UpperLeftCorner.X + widthOf(font, leading(*text, begin)));
                marked.LowerRightCorner.X =
                    saturated(CurrentTextRect.UpperLeftCorner.X + widthOf(font, leading(*text, end)));
                // Covers the plain text drawn before, so the marked part must be drawn once more
                // on top.
                skin->drawRectangle(this, skin->color(EGSC_HIGHLIGHT), marked, &localClip);
                const core::stringw markedText = text->substring(static_cast<u32>(begin), saturated(end - begin));
                font->draw(markedText.c_str(), marked,
                           useOverride ? overrideColour : skin->color(EGSC_HIGHLIGHT_TEXT), false, true,
                           &localClip);
            }
        }

        // The caret: "_" for 350 ms of every 700.
        s32 caretLine = 0;
        const core::stringw* caretText = &Text;
        s32 caretStart = 0;
        if (!isSingleLine()) {
            caretLine = lineOfPosition(CursorPos);
            caretText = &lineText(caretLine);
            caretStart = lineStart(caretLine);
        } else if (PasswordBox && !Text.empty()) {
            buildPasswordLine();
            caretText = &Lines[0];
        }
        const s64 offset = widthOf(font, leading(*caretText, static_cast<s64>(CursorPos) - caretStart));
        if (focused && (os::virtualTimeMs() - BlinkStartTime) % 700 < 350) {
            // The loop above left CurrentTextRect at the last line, so the caret's own line is
            // laid out again.
            layoutLine(caretLine);
            core::recti caret = CurrentTextRect;
            caret.UpperLeftCorner.X = saturated(caret.UpperLeftCorner.X + offset);
            font->draw(u"_", caret, OverrideColorEnabled ? OverrideColor : skin->color(EGSC_BUTTON_TEXT), false, true,
                       &localClip);
        }
    }

    // Reached without a font too, but not when the box is hidden or there is no skin.
    IGUIElement::draw();
}

// ---- settings -------------------------------------------------------------------------

void CGUIEditBox::updateAbsoluteRect()
{
    // The base goes first; the lines are then broken again because the width may have changed.
    IGUIElement::updateAbsoluteRect();
    wrapLines();
}

void CGUIEditBox::setText(const wchar* text)
{
    // The old caret and marks are positions in the former text, so they go back to 0 along with
    // the horizontal scroll.
    Text = text;
    CursorPos = 0;
    HScrollPos = 0;
    MarkBegin = 0;
    MarkEnd = 0;
    wrapLines();
}

void CGUIEditBox::setOverrideFont(IGUIFont* font)
{
    // The new font is referenced before the old one is released, so setting the same font again
    // cannot destroy it in between. Null goes back to the skin's font.
    if (font)
        font->addReference();
    if (OverrideFont)
        OverrideFont->releaseReference();
    OverrideFont = font;
    wrapLines();
}

void CGUIEditBox::setOverrideColor(const video::SColor color)
{
    OverrideColor = color;
    // Setting a colour also switches it on, so a caller who wants it stored but off must clear the
    // flag afterwards.
    OverrideColorEnabled = true;
}

void CGUIEditBox::setTextAlignment(const EGUIAlignment horizontal, const EGUIAlignment vertical)
{
    // No wrapping is needed, since layoutLine reads the alignment each time it places a line.
    HAlign = horizontal;
    VAlign = vertical;
}

void CGUIEditBox::setWordWrap(const bool enable)
{
    WordWrap = enable;
    wrapLines();
}

void CGUIEditBox::setPasswordBox(const bool passwordBox, const wchar passwordChar)
{
    PasswordBox = passwordBox;
    // Switching the mode off keeps the old password character, and it does not bring back the
    // multi-line and word-wrap settings that switching it on cleared.
    if (!PasswordBox)
        return;
    PasswordChar = passwordChar;
    setMultiLine(false);
    setWordWrap(false);
    // The calls above may have left the real text in the lines, so they are emptied and the
    // password line is built at the next draw.
    Lines.clearAll();
    LineStarts.clearAll();
}

void CGUIEditBox::setMaxChars(const u32 max)
{
    MaxChars = max;
    if (MaxChars == 0 || Text.length() <= MaxChars)
        return;
    // Cut without wrapping again; the caret and marks must not stay behind
    // the new end.
    Text = Text.substring(0, saturated(MaxChars));
    limitToText();
}

// ---- attributes -----------------------------------------------------------------------

void CGUIEditBox::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    out->appendBool("OverrideColorEnabled", OverrideColorEnabled);
    out->appendColor("OverrideColor", OverrideColor);
    out->appendInt("MaxChars", static_cast<s32>(MaxChars));
    out->appendBool("WordWrap", WordWrap);
    out->appendBool("MultiLine", MultiLine);
    out->appendBool("AutoScroll", AutoScroll);
    out->appendBool("PasswordBox", PasswordBox);
    core::stringw passwordChar;
    // The attribute is a string, so the single character is stored as a string of length one.
    passwordChar += PasswordChar;
    out->appendWideString("PasswordChar", passwordChar.c_str());
    out->appendEnumIndex("HTextAlign", HAlign, guiAlignmentNames);
    out->appendEnumIndex("VTextAlign", VAlign, guiAlignmentNames);
    IGUIElement::writeAttributes(out, options);
}

void CGUIEditBox::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    // The base attributes come first, then the box's own settings are applied through their
    // setters, so each one has its usual side effects.
    IGUIElement::readAttributes(in, options);
    setOverrideColor(in->fetchColor("OverrideColor"));
    // Must follow the colour, because setOverrideColor switches the flag on by itself.
    setOverrideColorEnabled(in->fetchBool("OverrideColorEnabled"));
    setMaxChars(static_cast<u32>(in->fetchInt("MaxChars")));
    setWordWrap(in->fetchBool("WordWrap"));
    setMultiLine(in->fetchBool("MultiLine"));
    setAutoScroll(in->fetchBool("AutoScroll"));
    const core::stringw passwordChar = in->fetchWideString("PasswordChar");
    // Comes after word wrap and multi-line, so a password box ends up with both off whatever was
    // stored for them. An empty string falls back to the asterisk, as there is no first character
    // to read.
    setPasswordBox(in->fetchBool("PasswordBox"), passwordChar.empty() ? u'*' : passwordChar[0]);
    setTextAlignment(static_cast<EGUIAlignment>(in->fetchEnumIndex("HTextAlign", guiAlignmentNames)),
                     static_cast<EGUIAlignment>(in->fetchEnumIndex("VTextAlign", guiAlignmentNames)));
}

} // namespace ulx::gui

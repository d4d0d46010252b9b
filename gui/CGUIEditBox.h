#pragma once
// The edit box the environment's addEditBox makes, and the spin box's text
// field.

#include "foundation/core/ulxArray.h"
#include "gui/IGUIEditBox.h"

namespace ulx {
class IOSOperator;
}

namespace ulx::gui {

class CGUIEditBox : public IGUIEditBox
{
public:
    // A tab stop ordered after the last one of its tab group. With a border
    // and a skin the text frame lies inside the border.
    CGUIEditBox(const wchar* text, bool border, IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                const core::recti& rectangle);
    ~CGUIEditBox() override;

    bool handleEvent(const SEngineEvent& event) override;
    void updateAbsoluteRect() override;
    // Nothing, children included, without a skin.
    void draw() override;
    // Caret, marks and horizontal scrolling start again at 0.
    void setText(const wchar* text) override;

    void setOverrideFont(IGUIFont* font) override;
    void setOverrideColor(video::SColor color) override;
    void setOverrideColorEnabled(bool enable) override { OverrideColorEnabled = enable; }
    void setBorder(bool border) override { Border = border; }
    void setTextAlignment(EGUIAlignment horizontal, EGUIAlignment vertical) override;
    void setWordWrap(bool enable) override;
    bool isWordWrap() const override { return WordWrap; }
    void setMultiLine(bool enable) override { MultiLine = enable; }
    bool isMultiLine() const override { return MultiLine; }
    void setAutoScroll(bool enable) override { AutoScroll = enable; }
    bool isAutoScroll() const override { return AutoScroll; }
    void setPasswordBox(bool passwordBox, wchar passwordChar) override;
    bool isPasswordBox() const override { return PasswordBox; }
    core::size2di textDimension() override;
    void setMaxChars(u32 max) override;
    u32 maxChars() const override { return MaxChars; }

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    // ---- for tests and owners --------------------------------------------------------
    s32 cursorPosition() const { return CursorPos; }
    s32 markBegin() const { return MarkBegin; }
    s32 markEnd() const { return MarkEnd; }
    s32 horizontalScroll() const { return HScrollPos; }
    s32 verticalScroll() const { return VScrollPos; }
    const core::array<core::stringw>& wrappedLines() const { return Lines; }
    const core::array<s32>& wrappedLineStarts() const { return LineStarts; }
    // The rectangle the text is laid out in: parent pixels until the first
    // draw, screen pixels after.
    const core::recti& textFrame() const { return FrameRect; }
    bool hasBorder() const { return Border; }
    wchar passwordCharacter() const { return PasswordChar; }

private:
    // The override font, else the skin's default font; null without either.
    IGUIFont* activeFont() const;
    bool isSingleLine() const { return !WordWrap && !MultiLine; }
    s32 textLength() const;
    // Outside single-line mode a box that has not wrapped yet (no skin, or
    // switched to multi-line since) has no lines: it then counts as one
    // line holding the whole text from 0.
    s32 lineCount() const;
    const core::stringw& lineText(s32 line) const;
    s32 lineStart(s32 line) const;

    // Rebuilds the lines and their starts; only with word wrap or
    // multi-line on and a skin. A line feed after a carriage return is
    // erased from the text itself.
    void wrapLines();
    s32 lineOfPosition(s32 position) const;
    // Sets CurrentTextRect to the line's rectangle; nothing without a font.
    void layoutLine(s32 line);
    // The character index under the point; -1 without a font.
    s32 positionAt(s32 x, s32 y);
    void scrollToCursor();
    bool handleMouse(const SEngineEvent::SMouseEvent& mouse);
    bool handleKey(const SEngineEvent::SKeyEvent& key);
    void insertCharacter(wchar character);
    // Up (-1) or down (+1) one line, keeping the column.
    bool moveLine(s32 direction, bool shift);
    // Copies the marked range; false when nothing may be copied.
    bool copyMarked();
    void paste();
    // Replaces the characters from `from` to `to` (clamped) with `with`.
    void replaceRange(s32 from, s32 to, const core::stringw& with);
    void restartBlink();
    // Caret and marks within the text after it got shorter.
    void limitToText();
    s32 clampedToText(s64 position) const;
    // In password mode the one line of password characters.
    void buildPasswordLine();
    // EditBoxEnter to the parent, which may remove this box.
    void reportEnter();

    bool MouseMarking = false;
    bool Border;
    bool OverrideColorEnabled = false;
    s32 MarkBegin = 0;
    s32 MarkEnd = 0;
    video::SColor OverrideColor{101, 255, 255, 255};
    IGUIFont* OverrideFont = nullptr;
    // Only compared, never dereferenced: the font may be gone.
    const IGUIFont* LastWrapFont = nullptr;
    IOSOperator* OSOperator = nullptr;
    u32 BlinkStartTime = 0;
    s32 CursorPos = 0;
    s32 HScrollPos = 0;
    s32 VScrollPos = 0;
    u32 MaxChars = 0;
    bool WordWrap = false;
    bool MultiLine = false;
    bool AutoScroll = true;
    bool PasswordBox = false;
    wchar PasswordChar = u'*';
    EGUIAlignment HAlign = EGUIA_UPPERLEFT;
    EGUIAlignment VAlign = EGUIA_CENTER;
    // Always as many starts as lines.
    core::array<core::stringw> Lines;
    core::array<s32> LineStarts;
    core::recti CurrentTextRect{0, 0, 1, 1};
    core::recti FrameRect;
};

} // namespace ulx::gui

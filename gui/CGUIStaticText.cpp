/*
 * Draws a caption over an optional background and border, either as one piece or wrapped to the
 * element's width. wrapLines splits the text into Lines, which draw, textHeight and textWidth then
 * read. Changes of text, rectangle, override font or wrap flag rebuild the lines at once; draw
 * rebuilds them when the active font is not the one last wrapped with. The element owns a
 * reference on the override font but none on the skin's font.
 */
#include "gui/CGUIStaticText.h"

#include "foundation/io/IAttributes.h"
#include "gui/GUIClampedMath.h"
#include "gui/IGUIEnvironment.h"
#include "gui/IGUIFont.h"
#include "gui/IGUISkin.h"
#include "video/IVideoDriver.h"

#include <algorithm>

namespace ulx::gui {

namespace {

using clamped::saturated;
using clamped::widthOf;

} // namespace

CGUIStaticText::CGUIStaticText(const wchar* text, const bool border, IGUIEnvironment* environment,
                               IGUIElement* parent, const s32 id, const core::recti& rectangle, const bool background)
    : IGUIStaticText(environment, parent, id, rectangle), Border(border), Background(background)
{
    Text = text;
    if (IGUISkin* skin = Environment ? Environment->skin() : nullptr)
        BackgroundColor = skin->color(EGSC_3D_FACE);
}

CGUIStaticText::~CGUIStaticText()
{
    if (OverrideFont)
        OverrideFont->releaseReference();
}

IGUIFont* CGUIStaticText::activeFont() const
{
    if (OverrideFont)
        return OverrideFont;
    IGUISkin* skin = Environment ? Environment->skin() : nullptr;
    return skin ? skin->font(EGSF_DEFAULT) : nullptr;
}

s32 CGUIStaticText::lineHeight(IGUIFont* font)
{
    return saturated(static_cast<s64>(font->dimension(u"A").Height) + font->lineSpacing());
}

// ---- wrapping -------------------------------------------------------------------------

void CGUIStaticText::wrapLines()
{
    // Returning here leaves the old lines in place, so callers test WordWrap before they use them.
    if (!WordWrap || !Environment || !Environment->skin())
        return;
    // Cleared before the font is looked up: a wrap without a font leaves no lines, and
    // LastWrapFont stays as it was.
    Lines.clearAll();
    IGUIFont* font = activeFont();
    if (!font)
        return;
    LastWrapFont = font;

    // Six pixels less than the element's width: a rectangle from X 10 to 110 wraps at 94.
    const s64 wrapWidth = static_cast<s64>(RelativeRect.LowerRightCorner.X) - RelativeRect.UpperLeftCorner.X - 6;
    core::stringw line;
    core::stringw word;
    core::stringw blanks;
    s64 lineWidth = 0;

    // Text.length() is read again each turn: erasing a line feed shortens it.
    for (u32 i = 0; i < Text.length(); ++i) {
        wchar c = Text[i];
        bool lineBreak = false;
        // A carriage return, a line feed and the pair of them each make one break. The break
        // character turns into a blank, so it also ends the word before it.
        if (c == u'\r') {
            lineBreak = true;
            c = u' ';
            if (i + 1 < Text.length() && Text[i + 1] == u'\n')
                Text.erase(i + 1);
        } else if (c == u'\n') {
            lineBreak = true;
            c = u' ';
        }

        // The text's last character always ends a word, so it joins the
        // last line below without a width test.
        if (c != u' ' && c != 0 && i + 1 != Text.length()) {
            word += c;
            continue;
        }

        if (!word.empty()) {
            const s64 blanksWidth = widthOf(font, blanks);
            const s64 wordWidth = widthOf(font, word);
            // With a wrap width of 94, a line of 60, blanks of 4 and a word of 35 come to 99, so
            // the line is closed and the word starts the next one; the blanks between them are
            // dropped. A word wider than the wrap width is not split.
            if (blanksWidth + wordWidth + lineWidth > wrapWidth) {
                Lines.append(line);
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
        // Blanks wait here until the next word is known to fit. The text's last character lands
        // here too, whatever it is, and joins the line after the loop.
        blanks += c;

        if (lineBreak) {
            // The word is already empty at this point and the blanks include the break's own, so
            // "a\nb" gives the lines "a " and "b".
            line += blanks;
            line += word;
            Lines.append(line);
            line = u"";
            word = u"";
            blanks = u"";
            lineWidth = 0;
        }
    }
    line += blanks;
    line += word;
    // Runs for empty text too, so a wrap with a font yields at least one line, and text that ends
    // in a break gets an empty last line.
    Lines.append(line);
}

// ---- drawing --------------------------------------------------------------------------

void CGUIStaticText::draw()
{
    if (!IsVisible)
        return;
    IGUISkin* skin = Environment ? Environment->skin() : nullptr;
    if (!skin)
        return;
    video::IVideoDriver* driver = Environment->videoDriver();

    core::recti frame = AbsoluteRect;
    if (Background && driver)
        driver->drawRect(BackgroundColor, frame, &AbsoluteClipRect);
    if (Border) {
        skin->drawSunkenPane(this, video::SColor(0), true, false, frame, &AbsoluteClipRect);
        // The sunken pane is already drawn with the full frame, so this indents just the text.
        frame.UpperLeftCorner.X =
            saturated(static_cast<s64>(frame.UpperLeftCorner.X) + skin->size(EGSS_TEXT_DISTANCE_X));
    }

    IGUIFont* font = activeFont();
    if (font && !Text.empty()) {
        const video::SColor colour = OverrideColorEnabled
                                         ? OverrideColor
                                         : skin->color(IsEnabled ? EGSC_BUTTON_TEXT : EGSC_GRAY_TEXT);
        const s64 height = lineHeight(font);
        if (!WordWrap) {
            // The font takes flags for centring alone, so right and bottom alignment are made by
            // moving the upper left corner: a lower edge of 200 and a line height of 20 start the
            // text at 180.
            if (VAlign == EGUIA_LOWERRIGHT)
                frame.UpperLeftCorner.Y = saturated(frame.LowerRightCorner.Y - height);
            if (HAlign == EGUIA_LOWERRIGHT)
                frame.UpperLeftCorner.X = saturated(frame.LowerRightCorner.X - widthOf(font, Text));
            font->draw(Text.c_str(), frame, colour, HAlign == EGUIA_CENTER, VAlign == EGUIA_CENTER,
                       &AbsoluteClipRect);
        } else {
            // The skin's default font can change without a call to this element, and lines
            // measured with another font would break in the wrong places.
            if (font != LastWrapFont)
                wrapLines();
            core::recti lineRect = frame;
            const s64 total = height * Lines.size();
            // The lines are placed as one block: in a frame from 0 to 100, three lines of 20 start
            // at 50 - 30 = 20.
            if (VAlign == EGUIA_CENTER)
                lineRect.UpperLeftCorner.Y = saturated(
                    (static_cast<s64>(frame.UpperLeftCorner.Y) + frame.LowerRightCorner.Y) / 2 - total / 2);
            else if (VAlign == EGUIA_LOWERRIGHT)
                lineRect.UpperLeftCorner.Y = saturated(frame.LowerRightCorner.Y - total);
            for (const core::stringw& line : Lines) {
                if (HAlign == EGUIA_LOWERRIGHT)
                    lineRect.UpperLeftCorner.X = saturated(frame.LowerRightCorner.X - widthOf(font, line));
                // Vertical centring is off because the block's start is already set; the rectangle
                // then moves down one line per turn.
                font->draw(line.c_str(), lineRect, colour, HAlign == EGUIA_CENTER, false, &AbsoluteClipRect);
                lineRect.UpperLeftCorner.Y = saturated(lineRect.UpperLeftCorner.Y + height);
                lineRect.LowerRightCorner.Y = saturated(lineRect.LowerRightCorner.Y + height);
            }
        }
    }

    // Reached without a font or text as well, so the children are still drawn.
    IGUIElement::draw();
}

// ---- settings -------------------------------------------------------------------------

void CGUIStaticText::setText(const wchar* text)
{
    IGUIElement::setText(text);
    wrapLines();
}

void CGUIStaticText::updateAbsoluteRect()
{
    IGUIElement::updateAbsoluteRect();
    wrapLines();
}

void CGUIStaticText::setOverrideFont(IGUIFont* font)
{
    // The release below comes before the new reference, so without this test a font held by this
    // element alone would be destroyed and then used again.
    if (font == OverrideFont)
        return;
    if (OverrideFont)
        OverrideFont->releaseReference();
    OverrideFont = font;
    if (OverrideFont)
        OverrideFont->addReference();
    // With a null font the lines are measured with the skin's default font again.
    wrapLines();
}

void CGUIStaticText::setOverrideColor(const video::SColor color)
{
    OverrideColor = color;
    OverrideColorEnabled = true;
}

void CGUIStaticText::setBackgroundColor(const video::SColor color)
{
    BackgroundColor = color;
    Background = true;
}

void CGUIStaticText::setTextAlignment(const EGUIAlignment horizontal, const EGUIAlignment vertical)
{
    // Alignment moves lines but does not change where they break, so no new wrap is needed.
    HAlign = horizontal;
    VAlign = vertical;
}

void CGUIStaticText::setWordWrap(const bool enable)
{
    WordWrap = enable;
    wrapLines();
}

s32 CGUIStaticText::textHeight() const
{
    if (!Environment || !Environment->skin())
        return 0;
    IGUIFont* font = activeFont();
    if (!font)
        return 0;
    const s64 height = lineHeight(font);
    // Counts the lines of the last wrap: three lines of 16 pixels give 48, while unwrapped text
    // counts as one line.
    return saturated(WordWrap ? height * Lines.size() : height);
}

s32 CGUIStaticText::textWidth() const
{
    IGUIFont* font = activeFont();
    if (!font)
        return 0;
    if (!WordWrap)
        return saturated(widthOf(font, Text));
    s64 widest = 0;
    for (const core::stringw& line : Lines)
        widest = std::max(widest, widthOf(font, line));
    return saturated(widest);
}

// ---- attributes -----------------------------------------------------------------------

void CGUIStaticText::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    IGUIElement::writeAttributes(out, options);
    out->appendBool("Border", Border);
    out->appendBool("OverrideColorEnabled", OverrideColorEnabled);
    out->appendBool("WordWrap", WordWrap);
    out->appendBool("Background", Background);
    out->appendColor("OverrideColor", OverrideColor);
    out->appendEnumIndex("HTextAlign", HAlign, guiAlignmentNames);
    out->appendEnumIndex("VTextAlign", VAlign, guiAlignmentNames);
}

void CGUIStaticText::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    IGUIElement::readAttributes(in, options);
    Border = in->fetchBool("Border");
    // Assigned directly because setOverrideColor would also switch the override on; the stored
    // flag read next decides that.
    OverrideColor = in->fetchColor("OverrideColor");
    setOverrideColorEnabled(in->fetchBool("OverrideColorEnabled"));
    // The setter is needed here: wrapLines does nothing while the flag is off, so the lines have
    // to be built once it is on.
    setWordWrap(in->fetchBool("WordWrap"));
    Background = in->fetchBool("Background");
    setTextAlignment(static_cast<EGUIAlignment>(in->fetchEnumIndex("HTextAlign", guiAlignmentNames)),
                     static_cast<EGUIAlignment>(in->fetchEnumIndex("VTextAlign", guiAlignmentNames)));
}

} // namespace ulx::gui

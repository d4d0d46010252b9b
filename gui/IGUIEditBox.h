#pragma once
// A text input of one line or several: a blinking caret, a marked range set
// by mouse drags and Shift with the cursor keys, cut, copy and paste through
// the OS operator's clipboard, a password mode, a limit on the number of
// characters, word wrap, and scrolling that keeps the caret in view. Return
// in a single-line box reports EditBoxEnter to the parent. Main thread only.
//
// Ownership: the override font is referenced by the box.

#include "gui/IGUIElement.h"
#include "video/SColor.h"

namespace ulx::gui {

class IGUIFont;

class IGUIEditBox : public IGUIElement
{
public:
    IGUIEditBox(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle)
        : IGUIElement(EGUIET_EDIT_BOX, environment, parent, id, rectangle)
    {
    }

    // Replaces the skin's default font; null puts the skin's back.
    virtual void setOverrideFont(IGUIFont* font = nullptr) = 0;
    // Also switches the override colour on.
    virtual void setOverrideColor(video::SColor color) = 0;
    virtual void setOverrideColorEnabled(bool enable = true) = 0;
    // A sunken, filled frame; the text frame follows at the next draw.
    virtual void setBorder(bool border) = 0;
    // EGUIA_UPPERLEFT left or top, EGUIA_LOWERRIGHT right or bottom,
    // EGUIA_CENTER centred; any other value lays out as the first.
    virtual void setTextAlignment(EGUIAlignment horizontal, EGUIAlignment vertical) = 0;
    virtual void setWordWrap(bool enable = true) = 0;
    virtual bool isWordWrap() const = 0;
    // Line breaks in the text start new lines. Does not wrap again.
    virtual void setMultiLine(bool enable = true) = 0;
    virtual bool isMultiLine() const = 0;
    virtual void setAutoScroll(bool enable = true) = 0;
    virtual bool isAutoScroll() const = 0;
    // Switching on shows every character as passwordChar and turns word
    // wrap and multi-line off.
    virtual void setPasswordBox(bool passwordBox, wchar passwordChar = u'*') = 0;
    virtual bool isPasswordBox() const = 0;
    // Pixels of the laid-out text, all lines.
    virtual core::size2di textDimension() = 0;
    // 0 means no limit; a longer text is cut.
    virtual void setMaxChars(u32 max) = 0;
    virtual u32 maxChars() const = 0;
};

} // namespace ulx::gui

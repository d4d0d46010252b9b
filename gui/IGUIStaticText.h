#pragma once
// A label: one text, optionally on a filled background and inside a sunken
// border, aligned in its rectangle and optionally wrapped at word bounds.
// It takes no input of its own. Main thread only.
//
// Ownership: the override font is referenced by the element.

#include "gui/IGUIElement.h"
#include "video/SColor.h"

namespace ulx::gui {

class IGUIFont;

class IGUIStaticText : public IGUIElement
{
public:
    IGUIStaticText(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle)
        : IGUIElement(EGUIET_STATIC_TEXT, environment, parent, id, rectangle)
    {
    }

    // Replaces the skin's default font; null puts the skin's back.
    virtual void setOverrideFont(IGUIFont* font = nullptr) = 0;
    // Null when none is set.
    virtual IGUIFont* overrideFont() const = 0;
    // Also switches the override colour on.
    virtual void setOverrideColor(video::SColor color) = 0;
    virtual video::SColor overrideColor() const = 0;
    virtual void setOverrideColorEnabled(bool enable) = 0;
    virtual bool isOverrideColorEnabled() const = 0;
    // Also switches the background on.
    virtual void setBackgroundColor(video::SColor color) = 0;
    virtual void setBackground(bool draw) = 0;
    virtual void setBorder(bool draw) = 0;
    // EGUIA_UPPERLEFT left or top, EGUIA_LOWERRIGHT right or bottom,
    // EGUIA_CENTER centred; any other value draws as the first.
    virtual void setTextAlignment(EGUIAlignment horizontal, EGUIAlignment vertical) = 0;
    virtual void setWordWrap(bool enable) = 0;
    virtual bool isWordWrap() const = 0;
    // Pixels of all lines; 0 without a skin or a font.
    virtual s32 textHeight() const = 0;
    // Pixels of the widest line; 0 without a font.
    virtual s32 textWidth() const = 0;
};

} // namespace ulx::gui

#pragma once
// The static text the environment's addStaticText makes; the environment's
// tool tips are static texts too.

#include "foundation/core/ulxArray.h"
#include "gui/IGUIStaticText.h"

namespace ulx::gui {

class CGUIStaticText : public IGUIStaticText
{
public:
    // The background colour is the skin's "3DFace" when the environment has
    // a skin. Does not wrap yet.
    CGUIStaticText(const wchar* text, bool border, IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                   const core::recti& rectangle, bool background = false);
    ~CGUIStaticText() override;

    // Draws nothing, children included, while the environment has no skin.
    void draw() override;
    void setText(const wchar* text) override;
    void updateAbsoluteRect() override;

    void setOverrideFont(IGUIFont* font) override;
    IGUIFont* overrideFont() const override { return OverrideFont; }
    void setOverrideColor(video::SColor color) override;
    video::SColor overrideColor() const override { return OverrideColor; }
    void setOverrideColorEnabled(bool enable) override { OverrideColorEnabled = enable; }
    bool isOverrideColorEnabled() const override { return OverrideColorEnabled; }
    void setBackgroundColor(video::SColor color) override;
    void setBackground(bool draw) override { Background = draw; }
    void setBorder(bool draw) override { Border = draw; }
    void setTextAlignment(EGUIAlignment horizontal, EGUIAlignment vertical) override;
    void setWordWrap(bool enable) override;
    bool isWordWrap() const override { return WordWrap; }
    s32 textHeight() const override;
    s32 textWidth() const override;

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    // The lines of the last wrap, for tests; meaningful while wrapping is on.
    const core::array<core::stringw>& wrappedLines() const { return Lines; }

private:
    // The override font, else the skin's default font; null without either.
    IGUIFont* activeFont() const;
    // One line's pixels: the height of "A" plus the line spacing.
    static s32 lineHeight(IGUIFont* font);
    // Rebuilds the lines; only with word wrap on and a skin. A line feed
    // after a carriage return is erased from the text itself.
    void wrapLines();

    bool Border;
    EGUIAlignment HAlign = EGUIA_UPPERLEFT;
    EGUIAlignment VAlign = EGUIA_UPPERLEFT;
    bool OverrideColorEnabled = false;
    bool WordWrap = false;
    bool Background;
    video::SColor OverrideColor{101, 255, 255, 255};
    video::SColor BackgroundColor{101, 210, 210, 210};
    IGUIFont* OverrideFont = nullptr;
    // Only compared, never dereferenced: the font may be gone.
    const IGUIFont* LastWrapFont = nullptr;
    core::array<core::stringw> Lines;
};

} // namespace ulx::gui

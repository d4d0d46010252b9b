#pragma once
// The skin the environment makes: default tables by skin type and the panes
// drawn through the driver's one- and four-colour rectangles.

#include "foundation/core/ulxString.h"
#include "gui/IGUISkin.h"

namespace ulx::video {
class IVideoDriver;
}

namespace ulx::gui {

class CGUISkin : public IGUISkin
{
public:
    // Types 0 and 1 share one colour table, every other type uses the
    // other. The driver is not referenced; without one nothing is drawn.
    CGUISkin(EGUISkinType type, video::IVideoDriver* driver);
    // Releases the fonts and the sprite bank.
    ~CGUISkin() override;

    video::SColor color(EGUISkinColor kind) const override;
    void setColor(EGUISkinColor kind, video::SColor color) override;
    s32 size(EGUISkinSize kind) const override;
    const wchar* defaultText(EGUISkinText kind) const override;
    void setDefaultText(EGUISkinText kind, const wchar* text) override;
    void setSize(EGUISkinSize kind, s32 size) override;
    IGUIFont* font(EGUISkinFont kind) const override;
    void setFont(IGUIFont* font, EGUISkinFont kind) override;
    IGUISpriteBank* spriteBank() const override { return IconBank; }
    void setSpriteBank(IGUISpriteBank* bank) override;
    u32 icon(EGUISkinIcon kind) const override;
    void setIcon(EGUISkinIcon kind, u32 sprite) override;

    void drawButtonPane(IGUIElement* element, const core::recti& rect, const core::recti* clip) override;
    void drawPressedButtonPane(IGUIElement* element, const core::recti& rect, const core::recti* clip) override;
    void drawSunkenPane(IGUIElement* element, video::SColor color, bool flat, bool fillBackground,
                        const core::recti& rect, const core::recti* clip) override;
    core::recti drawWindowBackground(IGUIElement* element, bool drawTitleBar, video::SColor titleBarColor,
                                     const core::recti& rect, const core::recti* clip) override;
    void drawMenuPane(IGUIElement* element, const core::recti& rect, const core::recti* clip) override;
    void drawToolBarPane(IGUIElement* element, const core::recti& rect, const core::recti* clip) override;
    void drawTabButton(IGUIElement* element, bool active, const core::recti& rect, const core::recti* clip,
                       EGUIAlignment alignment) override;
    void drawTabBody(IGUIElement* element, bool border, bool background, const core::recti& rect,
                     const core::recti* clip, s32 tabHeight, EGUIAlignment alignment) override;
    void drawIcon(IGUIElement* element, EGUISkinIcon icon, const core::position2di& position, u32 startTimeMs,
                  u32 currentTimeMs, bool loop, const core::recti* clip) override;
    void drawRectangle(IGUIElement* element, video::SColor color, const core::recti& rect,
                       const core::recti* clip) override;

    EGUISkinType skinType() const override { return Type; }

    // The 21 colours, 10 sizes, 8 texts and 23 icons under their names.
    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

private:
    void fill(const core::recti& rect, EGUISkinColor kind, const core::recti* clip);
    void fill(const core::recti& rect, video::SColor color, const core::recti* clip);
    void gradient(const core::recti& rect, video::SColor upperLeft, video::SColor upperRight,
                  video::SColor lowerLeft, video::SColor lowerRight, const core::recti* clip);
    // The face of both button panes: flat, or shading down toward the dark
    // shadow.
    void buttonFace(const core::recti& rect, const core::recti* clip);
    // The raised frame lines of windows and classic menus.
    void raisedFrame(const core::recti& rect, const core::recti* clip);

    video::SColor Colors[EGSC_COUNT];
    s32 Sizes[EGSS_COUNT];
    u32 Icons[EGSI_COUNT];
    IGUIFont* Fonts[EGSF_COUNT] = {};
    IGUISpriteBank* IconBank = nullptr;
    core::stringw Texts[EGSX_COUNT];
    video::IVideoDriver* Driver;
    bool UseGradient;
    EGUISkinType Type;
};

} // namespace ulx::gui

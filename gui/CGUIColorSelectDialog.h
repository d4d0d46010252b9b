#pragma once
// The colour select dialog of addColorSelectDialog: a 350 x 300 frame
// centred in its parent with close, OK and Cancel buttons, the colour ring
// and one row (label, edit box, scroll bar) per channel: alpha, red, green
// and blue 0 to 255, hue 0 to 360, saturation and lightness 0 to 100. A
// scroll bar writes its value into its row's edit box; nothing else is
// linked and no colour is kept.

#include "foundation/core/size2d.h"
#include "foundation/core/ulxArray.h"
#include "gui/IGUIColorSelectDialog.h"
#include "video/SColor.h"

namespace ulx::video {
class IImage;
class ITexture;
class IVideoDriver;
}

namespace ulx::gui {

class IGUIButton;
class IGUIEditBox;
class IGUIImage;
class IGUIScrollBar;

class CGUIColorSelectDialog : public IGUIColorSelectDialog
{
public:
    // The parent must not be null. Without a skin the buttons take the
    // window's fallbacks and only the children are drawn.
    CGUIColorSelectDialog(const wchar* title, IGUIEnvironment* environment, IGUIElement* parent, s32 id);
    ~CGUIColorSelectDialog() override;

    bool handleEvent(const SEngineEvent& event) override;
    void draw() override;

    // Hue in radians, saturation and lightness 0 to 1.
    struct SHSL
    {
        f32 hue = 0.0f;
        f32 saturation = 0.0f;
        f32 lightness = 0.0f;
    };

    struct SBatteryItem
    {
        IGUIEditBox* edit = nullptr;
        IGUIScrollBar* scrollBar = nullptr;
    };

    // The ring, (size x supersampling) squared and then scaled down to size
    // by the nearest pixel; one new reference for the caller.
    static video::IImage* makeColorRingImage(const core::size2du& size, s32 supersampling);
    // The colour's alpha byte is kept.
    static void hslToRgb(const SHSL& hsl, video::SColor& colour);
    static u32 hslChannel(f32 m1, f32 m2, f32 hue);

    // For tests.
    IGUIButton* closeButton() const { return CloseButton; }
    IGUIButton* okButton() const { return OkButton; }
    IGUIButton* cancelButton() const { return CancelButton; }
    const core::array<SBatteryItem>& rows() const { return Rows; }
    video::ITexture* ringTexture() const { return RingTexture; }

private:
    // Adds the ring to the driver as "#colorring" with mip maps off.
    void makeColorRing(const core::size2du& size, s32 supersampling, video::SColor borderColour);
    bool passOn(const SEngineEvent& event);

    core::position2di DragStart;
    bool Dragging = false;
    // Each also held by the child list, as are the rows' parts.
    IGUIButton* CloseButton = nullptr;
    IGUIButton* OkButton = nullptr;
    IGUIButton* CancelButton = nullptr;
    core::array<SBatteryItem> Rows;
    IGUIImage* RingImage = nullptr;
    // Kept by the driver's texture list.
    video::ITexture* RingTexture = nullptr;
};

} // namespace ulx::gui

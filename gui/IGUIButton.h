#pragma once
// A push area that reports ButtonClicked to its parent: a normal button is
// pressed only while held, a push button toggles with each click. It shows a
// caption, optional images for the up and the pressed state and optional
// sprites of a sprite bank. Main thread only.
//
// Ownership: fonts, textures and the sprite bank given here are referenced
// by the button and released when replaced or when it goes.

#include "gui/IGUIElement.h"
#include "video/SColor.h"

namespace ulx::video {
class ITexture;
}

namespace ulx::gui {

class IGUIFont;
class IGUISpriteBank;

// Sprite states of a button; only the up and the down sprite are drawn.
enum EGUIButtonState : s32 {
    EGBS_BUTTON_UP = 0,
    EGBS_BUTTON_DOWN,
    EGBS_BUTTON_MOUSE_OVER,
    EGBS_BUTTON_MOUSE_OFF,
    EGBS_BUTTON_FOCUSED,
    EGBS_BUTTON_NOT_FOCUSED,
    EGBS_COUNT
};

class IGUIButton : public IGUIElement
{
public:
    IGUIButton(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle)
        : IGUIElement(EGUIET_BUTTON, environment, parent, id, rectangle)
    {
    }

    // Replaces the skin's button font; null puts the skin's back.
    virtual void setOverrideFont(IGUIFont* font = nullptr) = 0;
    // The image of the up state and its source rectangle; also the pressed
    // image while the button has none.
    virtual void setImage(video::ITexture* image, const core::recti& sourceRect) = 0;
    // As above with the whole texture.
    virtual void setImage(video::ITexture* image = nullptr) = 0;
    virtual void setPressedImage(video::ITexture* image, const core::recti& sourceRect) = 0;
    virtual void setPressedImage(video::ITexture* image = nullptr) = 0;
    virtual void setSpriteBank(IGUISpriteBank* bank = nullptr) = 0;
    // States outside 0 to 5 are ignored; without a sprite bank the state
    // loses its sprite.
    virtual void setSprite(EGUIButtonState state, s32 index, video::SColor color = video::SColor(255, 255, 255, 255),
                           bool loop = false) = 0;
    virtual void setPushButton(bool pushButton = true) = 0;
    // A change restarts the state sprites' animation.
    virtual void setPressed(bool pressed = true) = 0;
    virtual bool isPressed() const = 0;
    virtual void setUseAlphaChannel(bool useAlphaChannel = true) = 0;
    virtual bool usesAlphaChannel() const = 0;
    virtual bool isPushButton() const = 0;
    // Whether the skin's button pane is drawn.
    virtual void setBorder(bool border = true) = 0;
    virtual bool hasBorder() const = 0;
};

} // namespace ulx::gui

#pragma once
// The button the environment's addButton makes, and the one windows, scroll
// bars and dialogs build their own buttons with.

#include "gui/IGUIButton.h"

namespace ulx::gui {

class CGUIButton : public IGUIButton
{
public:
    // A tab stop ordered after the last one of its tab group.
    CGUIButton(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle,
               bool noClip = false);
    ~CGUIButton() override;

    bool handleEvent(const SEngineEvent& event) override;
    // Without a skin only the images, the sprites and the children.
    void draw() override;

    void setOverrideFont(IGUIFont* font) override;
    void setImage(video::ITexture* image, const core::recti& sourceRect) override;
    void setImage(video::ITexture* image) override;
    void setPressedImage(video::ITexture* image, const core::recti& sourceRect) override;
    void setPressedImage(video::ITexture* image) override;
    void setSpriteBank(IGUISpriteBank* bank) override;
    void setSprite(EGUIButtonState state, s32 index, video::SColor color, bool loop) override;
    void setPushButton(bool pushButton) override { PushButton = pushButton; }
    void setPressed(bool pressed) override;
    bool isPressed() const override { return Pressed; }
    void setUseAlphaChannel(bool useAlphaChannel) override { UseAlphaChannel = useAlphaChannel; }
    bool usesAlphaChannel() const override { return UseAlphaChannel; }
    bool isPushButton() const override { return PushButton; }
    void setBorder(bool border) override { Border = border; }
    bool hasBorder() const override { return Border; }

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

private:
    struct SButtonSprite
    {
        s32 index = -1;
        video::SColor color;
        bool loop = false;
    };

    // Hands ButtonClicked to the parent; the parent may remove this button.
    void reportClick();
    void drawImage(video::ITexture* image, const core::recti& source, core::position2di centre, bool shifted);
    void drawStateSprite(EGUIButtonState state, core::position2di centre, u32 now);

    bool Pressed = false;
    bool PushButton = false;
    bool UseAlphaChannel = false;
    bool Border = true;
    u32 PressTime = 0;
    IGUISpriteBank* SpriteBank = nullptr;
    IGUIFont* OverrideFont = nullptr;
    SButtonSprite Sprites[EGBS_COUNT];
    video::ITexture* Image = nullptr;
    video::ITexture* PressedImage = nullptr;
    core::recti ImageRect;
    core::recti PressedImageRect;
};

} // namespace ulx::gui

/*
 * Declares a GUI element that holds one texture together with the tint, scaling and alpha settings
 * its draw passes to the driver. The setters just store values for the next draw, except setImage,
 * which also moves a texture reference.
 */
#pragma once
// The image the environment's addImage and addImageAt make.

#include "gui/IGUIImage.h"

namespace ulx::gui {

class CGUIImage : public IGUIImage
{
public:
    CGUIImage(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle);
    ~CGUIImage() override;

    void draw() override;

    void setImage(video::ITexture* image) override;
    void setColor(video::SColor color) override { Color = color; }
    void setScaleImage(bool scale) override { ScaleImage = scale; }
    void setUseAlphaChannel(bool use) override { UseAlphaChannel = use; }
    bool isImageScaled() const override { return ScaleImage; }
    bool isAlphaChannelUsed() const override { return UseAlphaChannel; }

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    // ---- for tests -------------------------------------------------------------------
    video::ITexture* image() const { return Texture; }
    video::SColor color() const { return Color; }

private:
    video::SColor Color{0xFFFFFFFF};
    // Holds a counted reference, or null for no image. It is released when replaced and in the
    // destructor, so assign it through setImage.
    video::ITexture* Texture = nullptr;
    bool UseAlphaChannel = false;
    bool ScaleImage = false;
};

} // namespace ulx::gui

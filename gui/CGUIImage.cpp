/*
 * Draws a texture inside a GUI element's rectangle, stretched to fill it or at its own size from
 * the upper left corner. The texture is shared by reference count, and every change goes through
 * setImage, including the one made when attributes are read back. An element without a texture
 * shows a filled rectangle in a skin colour.
 */
#include "gui/CGUIImage.h"

#include "foundation/io/IAttributes.h"
#include "gui/IGUIEnvironment.h"
#include "gui/IGUISkin.h"
#include "video/ITexture.h"
#include "video/IVideoDriver.h"

namespace ulx::gui {

namespace {

// Texture sizes are unsigned, while rectangles hold signed corners; a size beyond the signed range
// is clamped so that it cannot turn negative.
s32 saturated(const u32 value)
{
    return value > INT32_MAX ? INT32_MAX : static_cast<s32>(value);
}

} // namespace

CGUIImage::CGUIImage(IGUIEnvironment* environment, IGUIElement* parent, const s32 id, const core::recti& rectangle)
    : IGUIImage(environment, parent, id, rectangle)
{
}

CGUIImage::~CGUIImage()
{
    if (Texture)
        Texture->releaseReference();
}

void CGUIImage::setImage(video::ITexture* image)
{
    // Setting the same texture again must do nothing: releasing first could drop its last
    // reference before it is added back.
    if (image == Texture)
        return;
    if (Texture)
        Texture->releaseReference();
    Texture = image;
    if (Texture)
        Texture->addReference();
}

void CGUIImage::draw()
{
    if (!IsVisible)
        return;
    video::IVideoDriver* driver = Environment ? Environment->videoDriver() : nullptr;
    if (Texture && driver) {
        const core::size2du& size = Texture->requestedSize();
        const core::recti source(0, 0, saturated(size.Width), saturated(size.Height));
        if (ScaleImage) {
            const video::SColor corners[4] = {Color, Color, Color, Color};
            driver->drawImageScaled(Texture, AbsoluteRect, source, &AbsoluteClipRect, corners, UseAlphaChannel,
                                    false);
        } else {
            driver->drawImage(Texture, AbsoluteRect.UpperLeftCorner, source, &AbsoluteClipRect, Color,
                              UseAlphaChannel, false);
        }
    } else if (!Texture) {
        // Only a missing texture gets the placeholder; a texture without a driver draws nothing
        // here.
        if (IGUISkin* skin = Environment ? Environment->skin() : nullptr)
            skin->drawRectangle(this, skin->color(EGSC_3D_DARK_SHADOW), AbsoluteRect, &AbsoluteClipRect);
    }
    IGUIElement::draw();
}

void CGUIImage::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    IGUIElement::writeAttributes(out, options);
    out->appendTexture("Texture", Texture);
    out->appendBool("UseAlphaChannel", UseAlphaChannel);
    out->appendColor("Color", Color);
    out->appendBool("ScaleImage", ScaleImage);
}

void CGUIImage::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    IGUIElement::readAttributes(in, options);
    // Going through the setter releases the old texture and references the new one; a plain
    // assignment would upset the counts.
    setImage(in->fetchTexture("Texture"));
    setUseAlphaChannel(in->fetchBool("UseAlphaChannel"));
    setColor(in->fetchColor("Color"));
    setScaleImage(in->fetchBool("ScaleImage"));
}

} // namespace ulx::gui

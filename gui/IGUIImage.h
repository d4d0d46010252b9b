#pragma once
// A texture drawn at the element's rectangle, unscaled from its upper-left
// corner or stretched over it, tinted by a colour. Main thread only.
//
// Ownership: the texture is referenced by the image.

#include "gui/IGUIElement.h"
#include "video/SColor.h"

namespace ulx::video {
class ITexture;
}

namespace ulx::gui {

class IGUIImage : public IGUIElement
{
public:
    IGUIImage(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle)
        : IGUIElement(EGUIET_IMAGE, environment, parent, id, rectangle)
    {
    }

    // Null is allowed: a dark rectangle is drawn then.
    virtual void setImage(video::ITexture* image) = 0;
    virtual void setColor(video::SColor color) = 0;
    virtual void setScaleImage(bool scale) = 0;
    virtual void setUseAlphaChannel(bool use) = 0;
    virtual bool isImageScaled() const = 0;
    virtual bool isAlphaChannelUsed() const = 0;
};

} // namespace ulx::gui

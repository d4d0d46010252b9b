#pragma once
// A block of pixels in memory in one of the four colour formats, top row
// first. Image loaders make images, writers read them, drivers make textures
// from them and the software drivers draw into them. Main thread only.

#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/position2d.h"
#include "foundation/core/rect.h"
#include "foundation/core/size2d.h"
#include "video/EColorFormat.h"
#include "video/SColor.h"

namespace ulx::video {

class IImage : public virtual IReferenceCounted
{
public:
    // The pixels (null for an image without any); nothing is locked or copied.
    virtual void* lock() = 0;
    virtual void unlock() = 0;

    virtual const core::size2du& size() const = 0;
    virtual u32 bitsPerPixel() const = 0;
    virtual u32 bytesPerPixel() const = 0;
    // pitch × height.
    virtual u32 dataSizeInBytes() const = 0;
    // width × height.
    virtual u32 dataSizeInPixels() const = 0;

    // 0 (black, alpha 0) outside the image.
    virtual SColor getPixel(u32 x, u32 y) const = 0;
    // Converted to the image's format; nothing happens outside the image.
    virtual void putPixel(u32 x, u32 y, const SColor& color) = 0;

    virtual EColorFormat colorFormat() const = 0;
    virtual u32 redMask() const = 0;
    virtual u32 greenMask() const = 0;
    virtual u32 blueMask() const = 0;
    virtual u32 alphaMask() const = 0;

    // Bytes per row.
    virtual u32 pitch() const = 0;

    // The whole image into the target, nearest-pixel scaled to its size.
    virtual void copyResized(IImage* target) = 0;
    // The whole image into foreign memory of the given size, format and
    // pitch (0: width × bytes per pixel), nearest-pixel scaled.
    virtual void copyResized(void* target, u32 width, u32 height, EColorFormat format, u32 pitch) = 0;

    // The source rectangle to the position in the target, clipped to the
    // clip rectangle (null: the whole target), converting the format.
    virtual void copyTo(IImage* target, const core::position2di& position, const core::recti& sourceRect,
                        const core::recti* clipRect) = 0;
    // The whole image to the position in the target.
    virtual void copyTo(IImage* target, const core::position2di& position) = 0;
    // As copyTo, blending by the source alpha and, unless the colour is
    // 0xffffffff, modulated by the colour.
    virtual void copyBlended(IImage* target, const core::position2di& position, const core::recti& sourceRect,
                             const SColor& color, const core::recti* clipRect) = 0;

    // Every pixel set to the colour in the image's format (R8G8B8 images
    // are left unchanged).
    virtual void fill(const SColor& color) = 0;
};

} // namespace ulx::video

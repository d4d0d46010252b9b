#pragma once
// The engine's image: pixels in memory in one of the four colour formats,
// with the blitter that does every rectangle copy, fill and blend between
// images. Rows carry no padding. Main thread only.

#include "foundation/core/position2d.h"
#include "foundation/core/rect.h"
#include "foundation/core/size2d.h"
#include "video/EBlitOperation.h"
#include "video/IImage.h"

namespace ulx::video {

class CImage : public IImage
{
public:
    // An image of that format and size with uninitialised pixels it owns.
    CImage(EColorFormat format, const core::size2du& size);

    // With useForeignMemory the image works on the given pixels and frees
    // them (delete[]) at destruction only when deleteMemory is set.
    // Otherwise it copies pitch × height bytes into a block of its own,
    // which it always frees. A null data pointer gives zeroed pixels when
    // copying, no pixels when wrapping.
    CImage(EColorFormat format, const core::size2du& size, void* data, bool useForeignMemory, bool deleteMemory);

    // The source converted to the format (operation 3 from the whole
    // source); a null source gives a 0 × 0 image without pixels. Pairs that
    // operation 3 does not support leave the pixels 0.
    CImage(EColorFormat format, IImage* source);

    // The region of the source at the position with that size, in the
    // source's format; a null source gives a 0 × 0 image without pixels.
    // Pixels the source does not cover are 0.
    CImage(IImage* source, const core::position2di& position, const core::size2du& size);

    ~CImage() override;

    void* lock() override { return pixels; }
    void unlock() override {}

    const core::size2du& size() const override { return imageSize; }
    u32 bitsPerPixel() const override { return bitsPerPixelValue; }
    u32 bytesPerPixel() const override { return bytesPerPixelValue; }
    u32 dataSizeInBytes() const override { return pitchValue * imageSize.Height; }
    u32 dataSizeInPixels() const override { return imageSize.Width * imageSize.Height; }

    SColor getPixel(u32 x, u32 y) const override;
    void putPixel(u32 x, u32 y, const SColor& color) override;

    EColorFormat colorFormat() const override { return format; }
    u32 redMask() const override { return redMaskValue; }
    u32 greenMask() const override { return greenMaskValue; }
    u32 blueMask() const override { return blueMaskValue; }
    u32 alphaMask() const override { return alphaMaskValue; }

    u32 pitch() const override { return pitchValue; }

    void copyResized(IImage* target) override;
    void copyResized(void* target, u32 width, u32 height, EColorFormat format, u32 pitch) override;

    void copyTo(IImage* target, const core::position2di& position, const core::recti& sourceRect,
                const core::recti* clipRect) override;
    void copyTo(IImage* target, const core::position2di& position) override;
    void copyBlended(IImage* target, const core::position2di& position, const core::recti& sourceRect,
                     const SColor& color, const core::recti* clipRect) override;

    void fill(const SColor& color) override;

    // Operation 2 when the colour's alpha is below 255, else 1, over the
    // rectangle (lower-right exclusive), clipped to the image.
    void fillRect(const core::recti& rect, const SColor& color);

    // A one-pixel line clipped to the image, in A1R5G5B5 and A8R8G8B8 images
    // only; blended when the alpha is below 255. The end point is not drawn.
    void plotLine(const core::position2di& from, const core::position2di& to, const SColor& color);

    // Box-filter scaling of the whole image into the target; bias is added to
    // every averaged channel before clamping to 0..255.
    void copyScaledTo(IImage* target, s32 bias);

    // The blitter. The source rectangle (null: the whole source) is clipped
    // to the source image and goes to the position (null: (0, 0)) in the
    // destination, clipped to the clip rectangle (null: the whole
    // destination) and the destination image. Operations 1 and 2 take no
    // source; without a source rectangle they cover the whole destination.
    // Returns 1 when something was drawn, else 0.
    static s32 blit(EBlitOperation operation, IImage* dest, const core::recti* destClip,
                    const core::position2di* destPosition, IImage* source, const core::recti* sourceRect,
                    u32 color);

private:
    void initFormat(EColorFormat format, const core::size2du& size);
    // Allocates pitch × height bytes; an impossible size leaves a 0 × 0 image.
    bool allocatePixels(bool zeroed);

    u8* pixels = nullptr;
    core::size2du imageSize;
    u32 bitsPerPixelValue = 0;
    u32 bytesPerPixelValue = 0;
    u32 pitchValue = 0;
    EColorFormat format = ECF_A8R8G8B8;
    bool deletePixels = true;
    u32 redMaskValue = 0;
    u32 greenMaskValue = 0;
    u32 blueMaskValue = 0;
    u32 alphaMaskValue = 0;
};

} // namespace ulx::video

#pragma once
// Windows bitmaps (1-, 4-, 8-, 16-, 24- and 32-bit, RLE4 and RLE8), for names containing ".bmp".

#include "video/IImageLoader.h"

namespace ulx::video {

class CImageLoaderBMP : public IImageLoader
{
public:
    bool isLoadableExtension(const char* fileName) const override;
    bool isLoadableContent(io::IReadFile* file) const override;
    IImage* loadImage(io::IReadFile* file) const override;
};

// A new loader with one reference for the caller.
IImageLoader* createImageLoaderBMP();

} // namespace ulx::video

#pragma once
// Netpbm pixmaps, greymaps and bitmaps, plain and binary, for names containing ".ppm", ".pgm" or ".pbm".

#include "video/IImageLoader.h"

namespace ulx::video {

class CImageLoaderPPM : public IImageLoader
{
public:
    bool isLoadableExtension(const char* fileName) const override;
    bool isLoadableContent(io::IReadFile* file) const override;
    IImage* loadImage(io::IReadFile* file) const override;
};

// A new loader with one reference for the caller.
IImageLoader* createImageLoaderPPM();

} // namespace ulx::video

#pragma once
// PNG files through libpng, for names ending in ".png" or ".PNG".

#include "video/IImageLoader.h"

namespace ulx::video {

class CImageLoaderPng : public IImageLoader
{
public:
    bool isLoadableExtension(const char* fileName) const override;
    bool isLoadableContent(io::IReadFile* file) const override;
    IImage* loadImage(io::IReadFile* file) const override;
};

// A new loader with one reference for the caller.
IImageLoader* createImageLoaderPNG();

} // namespace ulx::video

#pragma once
// Truevision TGA files, 16-, 24- and 32-bit, raw or run-length, for names containing ".tga" or ".TGA".

#include "video/IImageLoader.h"

namespace ulx::video {

class CImageLoaderTGA : public IImageLoader
{
public:
    bool isLoadableExtension(const char* fileName) const override;
    bool isLoadableContent(io::IReadFile* file) const override;
    IImage* loadImage(io::IReadFile* file) const override;
};

// A new loader with one reference for the caller.
IImageLoader* createImageLoaderTGA();

} // namespace ulx::video

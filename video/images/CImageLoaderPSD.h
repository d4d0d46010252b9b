#pragma once
// Photoshop files with 8-bit RGB channels, raw or PackBits, for names containing ".psd".

#include "video/IImageLoader.h"

namespace ulx::video {

class CImageLoaderPSD : public IImageLoader
{
public:
    bool isLoadableExtension(const char* fileName) const override;
    bool isLoadableContent(io::IReadFile* file) const override;
    IImage* loadImage(io::IReadFile* file) const override;
};

// A new loader with one reference for the caller.
IImageLoader* createImageLoaderPSD();

} // namespace ulx::video

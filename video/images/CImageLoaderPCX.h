#pragma once
// ZSoft PCX files (1-, 4- and 8-bit palette, 24-bit in three planes), for names containing ".pcx" or ".PCX".

#include "video/IImageLoader.h"

namespace ulx::video {

class CImageLoaderPCX : public IImageLoader
{
public:
    bool isLoadableExtension(const char* fileName) const override;
    bool isLoadableContent(io::IReadFile* file) const override;
    IImage* loadImage(io::IReadFile* file) const override;
};

// A new loader with one reference for the caller.
IImageLoader* createImageLoaderPCX();

} // namespace ulx::video

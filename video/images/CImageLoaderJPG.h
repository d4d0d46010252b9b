#pragma once
// JPEG files through libjpeg, for names containing ".jpg".

#include "video/IImageLoader.h"

namespace ulx::video {

class CImageLoaderJPG : public IImageLoader
{
public:
    bool isLoadableExtension(const char* fileName) const override;
    bool isLoadableContent(io::IReadFile* file) const override;
    IImage* loadImage(io::IReadFile* file) const override;
};

// A new loader with one reference for the caller.
IImageLoader* createImageLoaderJPG();

} // namespace ulx::video

#pragma once
// 8-bit RGB or RGBA PNG files through libpng, for names containing ".png".

#include "video/IImageWriter.h"

namespace ulx::video {

class CImageWriterPNG : public IImageWriter
{
public:
    bool isWritableExtension(const char* fileName) const override;
    bool writeImage(io::IWriteFile* file, IImage* image, u32 parameter) const override;
};

// A new writer with one reference for the caller.
IImageWriter* createImageWriterPNG();

} // namespace ulx::video

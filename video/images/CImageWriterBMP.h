#pragma once
// Uncompressed 24-bit BMP files, rows bottom-up, for names containing ".bmp".

#include "video/IImageWriter.h"

namespace ulx::video {

class CImageWriterBMP : public IImageWriter
{
public:
    bool isWritableExtension(const char* fileName) const override;
    bool writeImage(io::IWriteFile* file, IImage* image, u32 parameter) const override;
};

// A new writer with one reference for the caller.
IImageWriter* createImageWriterBMP();

} // namespace ulx::video

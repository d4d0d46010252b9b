#pragma once
// Plain (text) P3 pixmaps, for names containing ".ppm".

#include "video/IImageWriter.h"

namespace ulx::video {

class CImageWriterPPM : public IImageWriter
{
public:
    bool isWritableExtension(const char* fileName) const override;
    bool writeImage(io::IWriteFile* file, IImage* image, u32 parameter) const override;
};

// A new writer with one reference for the caller.
IImageWriter* createImageWriterPPM();

} // namespace ulx::video

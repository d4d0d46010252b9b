#pragma once
// Baseline RGB JPEG files through libjpeg, for names ending in ".jpg" or ".jpeg";
// the parameter is the quality (0: 75).

#include "video/IImageWriter.h"

namespace ulx::video {

class CImageWriterJPG : public IImageWriter
{
public:
    bool isWritableExtension(const char* fileName) const override;
    bool writeImage(io::IWriteFile* file, IImage* image, u32 parameter) const override;
};

// A new writer with one reference for the caller.
IImageWriter* createImageWriterJPG();

} // namespace ulx::video

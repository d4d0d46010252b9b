#pragma once
// Accepts names containing ".psd" but writes nothing: PSD output is not supported.

#include "video/IImageWriter.h"

namespace ulx::video {

class CImageWriterPSD : public IImageWriter
{
public:
    bool isWritableExtension(const char* fileName) const override;
    bool writeImage(io::IWriteFile* file, IImage* image, u32 parameter) const override;
};

// A new writer with one reference for the caller.
IImageWriter* createImageWriterPSD();

} // namespace ulx::video

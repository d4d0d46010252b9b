#pragma once
// Uncompressed true-colour TGA files (type 2, top-left origin) with the version 2
// footer, for names containing ".tga".

#include "video/IImageWriter.h"

namespace ulx::video {

class CImageWriterTGA : public IImageWriter
{
public:
    bool isWritableExtension(const char* fileName) const override;
    bool writeImage(io::IWriteFile* file, IImage* image, u32 parameter) const override;
};

// A new writer with one reference for the caller.
IImageWriter* createImageWriterTGA();

} // namespace ulx::video

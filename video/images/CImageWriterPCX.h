#pragma once
// Run-length encoded PCX files, 8 bits in 3 planes, for names containing ".pcx".

#include "video/IImageWriter.h"

namespace ulx::video {

class CImageWriterPCX : public IImageWriter
{
public:
    bool isWritableExtension(const char* fileName) const override;
    bool writeImage(io::IWriteFile* file, IImage* image, u32 parameter) const override;
};

// A new writer with one reference for the caller.
IImageWriter* createImageWriterPCX();

} // namespace ulx::video

#pragma once
// Quake 2 WAL textures with a built-in palette, for names containing ".wal".

#include "video/IImageLoader.h"

namespace ulx::video {

class CImageLoaderWAL : public IImageLoader
{
public:
    bool isLoadableExtension(const char* fileName) const override;
    bool isLoadableContent(io::IReadFile* file) const override;
    IImage* loadImage(io::IReadFile* file) const override;
};

// The built-in palette: 256 colours 0x00RRGGBB indexed by the pixel byte.
const u32* walPalette();

// A new loader with one reference for the caller.
IImageLoader* createImageLoaderWAL();

} // namespace ulx::video

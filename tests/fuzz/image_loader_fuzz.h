#pragma once
// Shared body of the image loader fuzz targets: the content test and a load
// from memory, then the pixel block touched so that a short one shows.

#include "foundation/io/IReadFile.h"
#include "video/IImage.h"
#include "video/IImageLoader.h"

#include <cstddef>
#include <cstdint>

inline int fuzzImageLoader(ulx::video::IImageLoader* loader, const uint8_t* data, size_t size, const char* name)
{
    using namespace ulx;
    if (size > (1u << 22)) {
        loader->releaseReference();
        return 0;
    }
    io::IReadFile* file = io::makeMemoryReadFile(data, static_cast<s32>(size), name, false);
    loader->isLoadableContent(file);
    file->seek(0);
    video::IImage* image = loader->loadImage(file);
    if (image) {
        // One byte of every page and the last one: enough for the sanitizer
        // to see an image block shorter than its size says.
        const u8* pixels = static_cast<const u8*>(image->lock());
        const u32 bytes = image->dataSizeInBytes();
        volatile u32 sum = 0;
        for (u32 k = 0; pixels && k < bytes; k += 4096)
            sum = sum + pixels[k];
        if (pixels && bytes > 0)
            sum = sum + pixels[bytes - 1];
        image->releaseReference();
    }
    file->releaseReference();
    loader->releaseReference();
    return 0;
}

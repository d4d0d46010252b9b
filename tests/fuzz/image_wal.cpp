// Loads arbitrary bytes as a .wal image.
#include "tests/fuzz/image_loader_fuzz.h"
#include "video/images/CImageLoaderWAL.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzImageLoader(ulx::video::createImageLoaderWAL(), data, size, "fuzz.wal");
}

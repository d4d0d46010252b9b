// Loads arbitrary bytes as a .tga image.
#include "tests/fuzz/image_loader_fuzz.h"
#include "video/images/CImageLoaderTGA.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzImageLoader(ulx::video::createImageLoaderTGA(), data, size, "fuzz.tga");
}

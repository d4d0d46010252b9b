// Loads arbitrary bytes as a .png image.
#include "tests/fuzz/image_loader_fuzz.h"
#include "video/images/CImageLoaderPng.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzImageLoader(ulx::video::createImageLoaderPNG(), data, size, "fuzz.png");
}

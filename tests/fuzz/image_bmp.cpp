// Loads arbitrary bytes as a .bmp image.
#include "tests/fuzz/image_loader_fuzz.h"
#include "video/images/CImageLoaderBMP.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzImageLoader(ulx::video::createImageLoaderBMP(), data, size, "fuzz.bmp");
}

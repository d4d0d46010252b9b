// Loads arbitrary bytes as a .pcx image.
#include "tests/fuzz/image_loader_fuzz.h"
#include "video/images/CImageLoaderPCX.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzImageLoader(ulx::video::createImageLoaderPCX(), data, size, "fuzz.pcx");
}

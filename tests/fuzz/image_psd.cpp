// Loads arbitrary bytes as a .psd image.
#include "tests/fuzz/image_loader_fuzz.h"
#include "video/images/CImageLoaderPSD.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzImageLoader(ulx::video::createImageLoaderPSD(), data, size, "fuzz.psd");
}

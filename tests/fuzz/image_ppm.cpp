// Loads arbitrary bytes as a .ppm image.
#include "tests/fuzz/image_loader_fuzz.h"
#include "video/images/CImageLoaderPPM.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzImageLoader(ulx::video::createImageLoaderPPM(), data, size, "fuzz.ppm");
}

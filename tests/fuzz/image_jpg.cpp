// Loads arbitrary bytes as a .jpg image.
#include "tests/fuzz/image_loader_fuzz.h"
#include "video/images/CImageLoaderJPG.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzImageLoader(ulx::video::createImageLoaderJPG(), data, size, "fuzz.jpg");
}

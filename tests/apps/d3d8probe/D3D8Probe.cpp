// A host library named "d3d8.dll" for the program tests: its entry writes
// the SDK version it was called with to the file in ULX_D3D8_PROBE and gives
// no object, so the program goes on to its next driver.

#include <cstdio>
#include <cstdlib>

extern "C" void* Direct3DCreate8(unsigned sdkVersion)
{
    if (const char* path = std::getenv("ULX_D3D8_PROBE"))
        if (std::FILE* f = std::fopen(path, "a")) {
            std::fprintf(f, "Direct3DCreate8 %u\n", sdkVersion);
            std::fclose(f);
        }
    return nullptr;
}

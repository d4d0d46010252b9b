#pragma once
// Helpers of the image loader tests: the loaders by kind, loading bytes or
// files, the ImageMagick-made fixture folder, and little byte builders for
// the files ImageMagick cannot write.

#include "foundation/io/IReadFile.h"
#include "support/Held.h"
#include "video/IImage.h"
#include "video/IImageLoader.h"
#include "video/images/CImageLoaderBMP.h"
#include "video/images/CImageLoaderJPG.h"
#include "video/images/CImageLoaderPCX.h"
#include "video/images/CImageLoaderPPM.h"
#include "video/images/CImageLoaderPSD.h"
#include "video/images/CImageLoaderPng.h"
#include "video/images/CImageLoaderTGA.h"
#include "video/images/CImageLoaderWAL.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace ulx::test {

enum class LoaderKind { BMP, JPG, TGA, PSD, PCX, PNG, WAL, PPM };

inline video::IImageLoader* makeLoader(LoaderKind kind)
{
    switch (kind) {
    case LoaderKind::BMP:
        return video::createImageLoaderBMP();
    case LoaderKind::JPG:
        return video::createImageLoaderJPG();
    case LoaderKind::TGA:
        return video::createImageLoaderTGA();
    case LoaderKind::PSD:
        return video::createImageLoaderPSD();
    case LoaderKind::PCX:
        return video::createImageLoaderPCX();
    case LoaderKind::PNG:
        return video::createImageLoaderPNG();
    case LoaderKind::WAL:
        return video::createImageLoaderWAL();
    case LoaderKind::PPM:
        return video::createImageLoaderPPM();
    }
    return nullptr;
}

inline Held<video::IImage> loadBytes(LoaderKind kind, const std::vector<u8>& bytes, const char* name = "test.bin")
{
    Held<video::IImageLoader> loader(makeLoader(kind));
    Held<io::IReadFile> file(
        io::makeMemoryReadFile(bytes.data(), static_cast<s32>(bytes.size()), name, false));
    return Held<video::IImage>(loader->loadImage(file.get()));
}

inline bool contentAccepted(LoaderKind kind, const std::vector<u8>& bytes)
{
    Held<video::IImageLoader> loader(makeLoader(kind));
    Held<io::IReadFile> file(io::makeMemoryReadFile(bytes.data(), static_cast<s32>(bytes.size()), "test.bin", false));
    return loader->isLoadableContent(file.get());
}

inline std::vector<u8> readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The files tests/fixtures/images/make.sh makes, in the build folder. The
// first test process to need them makes them in a folder of its own and
// renames it into place, so processes run side by side never see half a set.
// The folder's number goes up whenever make.sh makes more files, so a set an
// older script made is not taken for a whole one.
inline std::filesystem::path imageFixtures()
{
    namespace fs = std::filesystem;
    const fs::path done = fs::path(ULX_BINARY_DIR) / "image_loader_fixtures-3";
    if (fs::exists(done / "raw.ppm.rgba"))
        return done;
    const fs::path scratch = fs::path(done.string() + "." + std::to_string(getpid()));
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    const std::string command = std::string("sh '") + ULX_FIXTURES_DIR + "/images/make.sh' '" + scratch.string() +
                                "' > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return {};
    fs::rename(scratch, done, ignored);
    fs::remove_all(scratch, ignored);
    return fs::exists(done / "raw.ppm.rgba") ? done : fs::path();
}

inline void putLE16(std::vector<u8>& b, size_t at, u32 v)
{
    b[at] = static_cast<u8>(v);
    b[at + 1] = static_cast<u8>(v >> 8);
}

inline void putLE32(std::vector<u8>& b, size_t at, u32 v)
{
    putLE16(b, at, v & 0xffff);
    putLE16(b, at + 2, v >> 16);
}

inline void putBE16(std::vector<u8>& b, size_t at, u32 v)
{
    b[at] = static_cast<u8>(v >> 8);
    b[at + 1] = static_cast<u8>(v);
}

inline void putBE32(std::vector<u8>& b, size_t at, u32 v)
{
    putBE16(b, at, v >> 16);
    putBE16(b, at + 2, v & 0xffff);
}

inline u32 readLE32(const std::vector<u8>& b, size_t at)
{
    return b[at] | (u32(b[at + 1]) << 8) | (u32(b[at + 2]) << 16) | (u32(b[at + 3]) << 24);
}

inline void append(std::vector<u8>& b, std::initializer_list<u8> bytes) { b.insert(b.end(), bytes); }

// A BMP: file and info header (40 bytes), the palette, then the pixel data.
inline std::vector<u8> makeBMP(s32 width, s32 height, u32 bits, u32 compression, const std::vector<u32>& palette,
                               const std::vector<u8>& data)
{
    std::vector<u8> b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    const u32 offset = 54 + static_cast<u32>(palette.size()) * 4;
    putLE32(b, 2, offset + static_cast<u32>(data.size()));
    putLE32(b, 10, offset);
    putLE32(b, 14, 40);
    putLE32(b, 18, static_cast<u32>(width));
    putLE32(b, 22, static_cast<u32>(height));
    putLE16(b, 26, 1);
    putLE16(b, 28, bits);
    putLE32(b, 30, compression);
    putLE32(b, 34, static_cast<u32>(data.size()));
    for (u32 c : palette) {
        b.resize(b.size() + 4);
        putLE32(b, b.size() - 4, c);
    }
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// A TGA header for a true-colour image, then the data.
inline std::vector<u8> makeTGA(u32 type, u32 width, u32 height, u32 depth, u32 descriptor, const std::vector<u8>& data)
{
    std::vector<u8> b(18, 0);
    b[2] = static_cast<u8>(type);
    putLE16(b, 12, width);
    putLE16(b, 14, height);
    b[16] = static_cast<u8>(depth);
    b[17] = static_cast<u8>(descriptor);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// The pixel at (x, y) as A8R8G8B8, whatever the image's format.
inline u32 pixelAt(video::IImage* image, u32 x, u32 y) { return image->getPixel(x, y).color; }

} // namespace ulx::test

#pragma once
// Helpers of the image writer tests: a failing write file, test images in
// every colour format, and reading a written file back through ImageMagick.

#include "support/InMemoryWriteFile.h"
#include "support/RecordingLogger.h"
#include "video/CImage.h"
#include "video/IImageWriter.h"
#include "video/images/CImageWriterBMP.h"
#include "video/images/CImageWriterJPG.h"
#include "video/images/CImageWriterPCX.h"
#include "video/images/CImageWriterPNG.h"
#include "video/images/CImageWriterPPM.h"
#include "video/images/CImageWriterPSD.h"
#include "video/images/CImageWriterTGA.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ulx {
namespace writertest {

// Takes the first `limit` bytes, then writes only what still fits (a short
// write) and nothing after that: a full disk.
class FailingWriteFile : public test::InMemoryWriteFile
{
public:
    FailingWriteFile(size_t limit, std::string name = "failing.bin")
        : test::InMemoryWriteFile(std::move(name)), limit(limit)
    {
    }

    s32 write(const void* buffer, s32 sizeToWrite) override
    {
        const size_t room = limit > bytes.size() ? limit - bytes.size() : 0;
        const s32 count = static_cast<s32>(std::min<size_t>(room, sizeToWrite < 0 ? 0 : sizeToWrite));
        if (count < sizeToWrite)
            ++refused;
        return count > 0 ? test::InMemoryWriteFile::write(buffer, count) : 0;
    }

    int refused = 0;

private:
    size_t limit;
};

// Releases its image at the end of the scope.
struct ImageRef
{
    explicit ImageRef(video::IImage* i) : image(i) {}
    ~ImageRef() { image->releaseReference(); }
    ImageRef(const ImageRef&) = delete;
    ImageRef& operator=(const ImageRef&) = delete;
    video::IImage* operator->() const { return image; }
    video::IImage* image;
};

// Releases its writer at the end of the scope.
struct WriterHandle
{
    explicit WriterHandle(video::IImageWriter* w) : writer(w) {}
    ~WriterHandle()
    {
        if (writer)
            writer->releaseReference();
    }
    WriterHandle(const WriterHandle&) = delete;
    WriterHandle& operator=(const WriterHandle&) = delete;
    video::IImageWriter* operator->() const { return writer; }
    video::IImageWriter* writer;
};

enum class WriterKind { BMP, JPG, TGA, PSD, PCX, PNG, PPM };

inline video::IImageWriter* makeWriter(WriterKind kind)
{
    switch (kind) {
    case WriterKind::BMP:
        return video::createImageWriterBMP();
    case WriterKind::JPG:
        return video::createImageWriterJPG();
    case WriterKind::TGA:
        return video::createImageWriterTGA();
    case WriterKind::PSD:
        return video::createImageWriterPSD();
    case WriterKind::PCX:
        return video::createImageWriterPCX();
    case WriterKind::PNG:
        return video::createImageWriterPNG();
    case WriterKind::PPM:
        return video::createImageWriterPPM();
    }
    return nullptr;
}

inline const char* extensionOf(WriterKind kind)
{
    static const char* const names[] = {".bmp", ".jpg", ".tga", ".psd", ".pcx", ".png", ".ppm"};
    return names[static_cast<int>(kind)];
}

inline const char* formatName(video::EColorFormat f)
{
    static const char* const names[] = {"A1R5G5B5", "R5G6B5", "R8G8B8", "A8R8G8B8"};
    return f >= 0 && f <= 3 ? names[f] : "unknown";
}

// A smooth picture with a few hard edges and every alpha class: gradients in
// red and green, a blue ramp by rows, a white and a black block, and alpha
// that is 255, 0 and in between. Stored through putPixel, so each format
// keeps what it can.
inline video::CImage* makePatternImage(video::EColorFormat format, u32 width, u32 height)
{
    auto* image = new video::CImage(format, core::size2du(width, height));
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) {
            u32 r = (x * 255) / (width > 1 ? width - 1 : 1);
            u32 g = ((x + y) * 255) / (width + height > 2 ? width + height - 2 : 1);
            u32 b = (y * 255) / (height > 1 ? height - 1 : 1);
            if (x < width / 4 && y < height / 4)
                r = g = b = 255;
            if (x >= 3 * width / 4 && y >= 3 * height / 4)
                r = g = b = 0;
            u32 a = 255;
            if (y % 4 == 1)
                a = 0;
            else if (y % 4 == 3)
                a = (x * 37) & 0xff;
            image->putPixel(x, y, video::SColor((a << 24) | (r << 16) | (g << 8) | b));
        }
    return image;
}

// Pseudo-random pixels (a fixed sequence): hard to compress, so the files
// are large for their size.
inline video::CImage* makeNoiseImage(video::EColorFormat format, u32 width, u32 height)
{
    auto* image = new video::CImage(format, core::size2du(width, height));
    u32 state = 12345;
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            image->putPixel(x, y, video::SColor(state));
        }
    return image;
}

inline bool convertAvailable()
{
    return std::system("convert -version > /dev/null 2>&1") == 0;
}

// The file decoded by ImageMagick as 8-bit RGBA bytes, or nothing when the
// decoder failed or gave a different size.
inline std::optional<std::vector<u8>> readBackRGBA(const std::filesystem::path& file, u32 width, u32 height)
{
    const std::string command = "convert '" + file.string() + "' -depth 8 rgba:- 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::vector<u8> out;
    u8 chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0)
        out.insert(out.end(), chunk, chunk + got);
    const int status = pclose(pipe);
    if (status != 0 || out.size() != static_cast<size_t>(width) * height * 4)
        return std::nullopt;
    return out;
}

// A folder below the build folder for the files of one test.
inline std::filesystem::path scratchFolder(const std::string& topic)
{
    const auto dir = std::filesystem::path(ULX_BINARY_DIR) / "image_writer_scratch" / topic;
    std::filesystem::create_directories(dir);
    return dir;
}

inline u32 le16(const std::vector<u8>& b, size_t at) { return b[at] | (u32(b[at + 1]) << 8); }
inline u32 le32(const std::vector<u8>& b, size_t at) { return le16(b, at) | (le16(b, at + 2) << 16); }

} // namespace writertest
} // namespace ulx

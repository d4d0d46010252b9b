/*
 * Turns 8-bit WAL textures into A1R5G5B5 images through a fixed palette built at compile time.
 * loadImage takes the size and the pixel offset from the header, checks them against the file,
 * reads the indices and maps them through Palette. walPalette hands out the same table, so other
 * users see the colours the loader applies.
 */
#include "video/images/CImageLoaderWAL.h"

#include "foundation/io/IReadFile.h"
#include "video/ColorConversion.h"
#include "video/images/ImageFileFields.h"
#include "video/images/ImageLoaderInput.h"

#include <array>

namespace ulx::video {

using namespace imageload;

namespace {

constexpr u32 HeaderSize = 100;

// Sixteen ramps of sixteen shades, dark to light, each towards one base
// colour; the first is grey. Entries 16 and 32 are the browns and blue-grey
// the textures expect there.
constexpr std::array<u32, 256> makePalette()
{
    constexpr u32 greys[16] = {0x000000, 0x0f0f0f, 0x1f1f1f, 0x2f2f2f, 0x3f3f3f, 0x4b4b4b, 0x5b5b5b, 0x6b6b6b,
                               0x7b7b7b, 0x8b8b8b, 0x9b9b9b, 0xababab, 0xbbbbbb, 0xcbcbcb, 0xdbdbdb, 0xebebeb};
    constexpr u32 bases[16] = {0xffffff, 0xc09060, 0x8c8ca4, 0x7c9464, 0x909030, 0xe0a070, 0xc08470, 0xd0a8a0,
                               0xc8b4a0, 0x9c84a8, 0xb49878, 0x70a880, 0xfffc40, 0x5050ff, 0xff4040, 0xd8c0f0};
    std::array<u32, 256> table{};
    for (u32 k = 0; k < 16; ++k)
        table[k] = greys[k];
    // Starts at 1 because the greys already fill entries 0 to 15.
    for (u32 ramp = 1; ramp < 16; ++ramp) {
        const u32 base = bases[ramp];
        for (u32 shade = 0; shade < 16; ++shade) {
            // The scale falls from 255 at shade 0 to 45 at shade 15, so no shade reaches black.
            const u32 scale = 255 - shade * 14;
            // Multiplying before dividing matters, as scale / 255 alone would be 0 for all shades
            // but the first. Base 0xc09060 at shade 1 has scale 241 and gives 0xb5885a.
            const u32 r = ((base >> 16) & 0xff) * scale / 255;
            const u32 g = ((base >> 8) & 0xff) * scale / 255;
            const u32 b = (base & 0xff) * scale / 255;
            table[ramp * 16 + shade] = (r << 16) | (g << 8) | b;
        }
    }
    // Must follow the loop, which would otherwise overwrite both entries with the unscaled base
    // colours of ramps 1 and 2.
    table[16] = 0x634b23;
    table[32] = 0x5f5f6f;
    return table;
}

constexpr std::array<u32, 256> Palette = makePalette();

} // namespace

bool CImageLoaderWAL::isLoadableExtension(const char* fileName) const
{
    return imagefile::nameContains(fileName, ".wal");
}

// Content is never claimed, so these textures can be recognised by name alone.
bool CImageLoaderWAL::isLoadableContent(io::IReadFile*) const { return false; }

IImage* CImageLoaderWAL::loadImage(io::IReadFile* file) const
{
    if (!file)
        return nullptr;
    // The pixel offset in the header counts from here, so a texture need not begin at byte 0 of
    // the file.
    const s64 start = file->position();
    u8 header[HeaderSize];
    if (!readExactly(file, header, HeaderSize)) {
        fail("WAL file is too short for its header", file);
        return nullptr;
    }
    const u32 width = le32(header + 32);
    const u32 height = le32(header + 36);
    const u32 offset = le32(header + 40);
    if (!saneImageSize(width, height)) {
        fail("WAL image size is out of range", file);
        return nullptr;
    }
    const u64 size = u64(width) * height;
    const s64 total = file->size() - start;
    // The first test keeps the unsigned subtraction from wrapping. With 5000 bytes in total, a 64
    // by 64 texture needs 4096: offset 100 leaves 4900 and passes, offset 1000 leaves 4000 and is
    // refused.
    if (offset > total || static_cast<u64>(total) - offset < size ||
        !file->seek(static_cast<s32>(start + offset))) {
        fail("WAL pixel data lies beyond the end of the file", file);
        return nullptr;
    }
    std::unique_ptr<u8[]> data = allocateZeroed(size);
    if (!data || !readExactly(file, data.get(), size)) {
        fail("Could not read the WAL pixel data", file);
        return nullptr;
    }
    CImage* image = newImage(ECF_A1R5G5B5, width, height, file->fileName());
    // If no image could be made, the conversion is skipped and null is returned.
    if (image)
        rows8BitToA1R5G5B5(data.get(), image->lock(), static_cast<s32>(width), static_cast<s32>(height), 0, false,
                           Palette.data());
    return image;
}

const u32* walPalette() { return Palette.data(); }

IImageLoader* createImageLoaderWAL() { return new CImageLoaderWAL(); }

} // namespace ulx::video

/*
 * Turns a PCX file into a CImage. loadImage checks the header, takes the palette from the header
 * or the end of the file, unpacks the run-length data into one zeroed buffer and converts that to
 * 16-bit or 24-bit pixels. The layout of the buffer depends on the plane count: three planes are
 * interleaved while unpacking, four 1-bit planes are kept apart and merged pixel by pixel at the
 * end.
 */
#include "video/images/CImageLoaderPCX.h"

#include "foundation/io/IReadFile.h"
#include "foundation/os/ulxOs.h"
#include "video/ColorConversion.h"
#include "video/images/ImageFileFields.h"
#include "video/images/ImageLoaderInput.h"

namespace ulx::video {

using namespace imageload;

namespace {

constexpr u32 HeaderSize = 128;
constexpr u32 PaletteSize = 768;

// Packs red, green and blue bytes as 0x00RRGGBB: 255, 128, 0 gives 0xff8000.
u32 rgb(const u8* p) { return (u32(p[0]) << 16) | (u32(p[1]) << 8) | p[2]; }

} // namespace

bool CImageLoaderPCX::isLoadableExtension(const char* fileName) const
{
    return imagefile::nameContains(fileName, ".PCX") || imagefile::nameContains(fileName, ".pcx");
}

bool CImageLoaderPCX::isLoadableContent(io::IReadFile* file) const
{
    u8 first;
    return file && readExactly(file, &first, 1) && first == 10;
}

IImage* CImageLoaderPCX::loadImage(io::IReadFile* file) const
{
    if (!file)
        return nullptr;
    u8 header[HeaderSize];
    if (!readExactly(file, header, HeaderSize)) {
        fail("PCX file is too short for its header", file);
        return nullptr;
    }
    if (header[0] != 10 && header[2] != 1) {
        fail("Not a PCX file", file);
        return nullptr;
    }
    const u32 bits = header[3];
    // The header stores the first and last column and row, both inclusive: 0 to 319 is a width of
    // 320. Signed 64-bit values let reversed bounds come out as zero or less for the size check to
    // judge.
    const s64 width = static_cast<s64>(le16(header + 8)) - le16(header + 4) + 1;
    const s64 height = static_cast<s64>(le16(header + 10)) - le16(header + 6) + 1;
    const u32 planes = header[65];
    const u64 bytesPerLine = le16(header + 66);

    if (bits != 1 && bits != 4 && bits != 8) {
        os::logMessageWithHint("Unsupported bits per pixel in PCX file.", file->fileName(), ELL_WARNING);
        return nullptr;
    }
    const bool supported = (bits == 8 && (planes == 1 || planes == 3)) || (bits == 4 && planes == 1) ||
                           (bits == 1 && (planes == 1 || planes == 4));
    if (!supported) {
        fail("Unsupported plane count in PCX file", file);
        return nullptr;
    }
    if (!saneImageSize(width, height)) {
        fail("PCX image size is out of range", file);
        return nullptr;
    }
    // Each plane's line must hold the pixels of a row, or the row readers
    // would read past the decoded data.
    if (bytesPerLine < (u64(width) * bits + 7) / 8) {
        fail("PCX bytes per line too small for its width", file);
        return nullptr;
    }

    u32 palette[256] = {};
    u64 packedSize = remainingBytes(file);
    if (bits == 8 && planes == 1) {
        if (packedSize < PaletteSize) {
            fail("PCX file is too short for its palette", file);
            return nullptr;
        }
        // The 256 colours are the file's last 768 bytes, behind the pixel data. The position is
        // kept and restored so that the pixel read still starts right after the header.
        const s64 dataPos = file->position();
        u8 raw[PaletteSize];
        if (!file->seek(file->size() - static_cast<s32>(PaletteSize)) || !readExactly(file, raw, PaletteSize) ||
            !file->seek(static_cast<s32>(dataPos))) {
            fail("Could not read the PCX palette", file);
            return nullptr;
        }
        for (u32 k = 0; k < 256; ++k)
            palette[k] = rgb(raw + 3 * k);
        // Without this the palette bytes would be unpacked as pixels whenever the image data is
        // short.
        packedSize -= PaletteSize;
    } else if (bits == 4 || planes == 4) {
        // Sixteen colours fit in the header, three bytes each from offset 16. Single-plane 1-bit
        // and three-plane images use no palette here.
        for (u32 k = 0; k < 16; ++k)
            palette[k] = rgb(header + 16 + 3 * k);
    }

    const u64 lineBytes = u64(planes) * bytesPerLine;
    const u64 size = lineBytes * static_cast<u64>(height);
    // A run of two bytes gives at most 63.
    if (size > MaxImagePixels * 4 || packedSize * 63 < size) {
        fail("PCX pixel data is truncated", file);
        return nullptr;
    }
    std::unique_ptr<u8[]> packed = allocateZeroed(packedSize);
    std::unique_ptr<u8[]> data = allocateZeroed(size);
    if (!packed || !data || !readExactly(file, packed.get(), packedSize)) {
        fail("Could not read the PCX pixel data", file);
        return nullptr;
    }

    // Three-plane lines are interleaved pixel by pixel; the four 1-bit
    // planes stay one after another and are combined below.
    const bool interleave = planes == 3;
    u64 i = 0;
    u64 o = 0;
    while (o < size && i < packedSize) {
        u8 value = packed[i++];
        u32 count = 1;
        // The two top bits mark a run and the low six give its length: 197 repeats the next byte 5
        // times. A plain value above 191 therefore has to be stored as a run of one, 193 and then
        // the value.
        if (value > 191) {
            count = value & 63u;
            if (i >= packedSize)
                break;
            value = packed[i++];
        }
        // The output index runs on across planes and lines, so a run may cross either border. It
        // stops at the end of the buffer; if the data ends first, the rest stays zero.
        for (u32 k = 0; k < count && o < size; ++k, ++o) {
            if (!interleave) {
                data[o] = value;
                continue;
            }
            const u64 line = o / lineBytes;
            const u64 within = o % lineBytes;
            data[line * lineBytes + (within % bytesPerLine) * planes + within / bytesPerLine] = value;
        }
    }

    const s32 w = static_cast<s32>(width);
    const s32 h = static_cast<s32>(height);
    const u8* source = data.get();
    CImage* image = nullptr;
    if (bits == 8 && planes == 1) {
        // The padding passed to a row reader is what a line holds beyond its pixels. Interleaving
        // spreads the spare bytes of three planes too, so that case passes three times the
        // difference; five 4-bit pixels in a 4-byte line leave 4 - 3 = 1.
        if ((image = newImage(ECF_A1R5G5B5, w, h, file->fileName())))
            rows8BitToA1R5G5B5(source, image->lock(), w, h, static_cast<s32>(bytesPerLine - w), false, palette);
    } else if (bits == 8) {
        if ((image = newImage(ECF_R8G8B8, w, h, file->fileName())))
            rows24Bit(source, image->lock(), w, h, static_cast<s32>(3 * (bytesPerLine - w)), false, false);
    } else if (bits == 4) {
        if ((image = newImage(ECF_A1R5G5B5, w, h, file->fileName())))
            rows4BitToA1R5G5B5(source, image->lock(), w, h, static_cast<s32>(bytesPerLine - (w + 1) / 2), false,
                               palette);
    } else if (planes == 1) {
        if ((image = newImage(ECF_A1R5G5B5, w, h, file->fileName())))
            rows1BitToA1R5G5B5(source, image->lock(), w, h, static_cast<s32>(bytesPerLine - (w + 7) / 8), false);
    } else if ((image = newImage(ECF_A1R5G5B5, w, h, file->fileName()))) {
        // Plane p gives bit p of an index into the header's 16 colours.
        u8* target = static_cast<u8*>(image->lock());
        for (s32 y = 0; y < h; ++y) {
            const u8* line = source + u64(y) * lineBytes;
            for (s32 x = 0; x < w; ++x) {
                u32 index = 0;
                // The leftmost pixel is the top bit: x = 10 reads bit 5 of byte 1 in each plane.
                // Plane bits 1, 0, 1, 1 give index 1 + 4 + 8 = 13.
                for (u32 p = 0; p < 4; ++p)
                    index |= ((line[p * bytesPerLine + x / 8] >> (7 - x % 8)) & 1u) << p;
                // The palette holds no alpha, so it is set here to make the pixel opaque.
                const u16 color = colorA8R8G8B8ToA1R5G5B5(0xff000000u | palette[index]);
                // Rows are addressed as w pixels of two bytes, which relies on the image having no
                // gap between rows.
                u8* out = target + (u64(y) * w + x) * 2;
                out[0] = static_cast<u8>(color);
                out[1] = static_cast<u8>(color >> 8);
            }
        }
    }
    return image;
}

IImageLoader* createImageLoaderPCX() { return new CImageLoaderPCX(); }

} // namespace ulx::video

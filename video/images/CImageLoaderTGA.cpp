/*
 * Decodes true-colour TGA streams of 16, 24 or 32 bits per pixel into an image of the same depth.
 * loadImage reads the little-endian header, skips the id text and any colour map, and then takes
 * one of two paths. Raw data is converted row by row straight into the image, while run-length
 * data is expanded whole by expandRle and converted in one call. Loading begins at the current
 * file position, and isLoadableContent leaves that near the end, so a probe must be followed by a
 * rewind.
 */
#include "video/images/CImageLoaderTGA.h"

#include "foundation/io/IReadFile.h"
#include "video/ColorConversion.h"
#include "video/images/ImageFileFields.h"
#include "video/images/ImageLoaderInput.h"

#include <cstring>

namespace ulx::video {

using namespace imageload;

namespace {

constexpr u32 HeaderSize = 18;
constexpr u32 FooterSize = 26;

// Packets never write past the buffer; a cut file leaves the rest 0.
void expandRle(const u8* in, u64 size, u8* out, u64 outSize, u32 pixelBytes)
{
    // i stays at or below size and o at or below outSize, so the unsigned differences below cannot
    // wrap.
    u64 i = 0;
    u64 o = 0;
    while (o < outSize && i < size) {
        const u8 packet = in[i++];
        if (packet < 128) {
            // A packet below 128 is followed by packet + 1 literal pixels. At 3 bytes per pixel,
            // packet 4 copies 15 bytes.
            u64 bytes = (u64(packet) + 1) * pixelBytes;
            // Both limits apply in turn: first what the input still holds, then what the output
            // can take.
            if (bytes > size - i)
                bytes = size - i;
            if (bytes > outSize - o)
                bytes = outSize - o;
            std::memcpy(out + o, in + i, bytes);
            i += bytes;
            o += bytes;
        } else {
            // A repeat packet without a complete pixel behind it ends the expansion.
            if (size - i < pixelBytes)
                return;
            const u8* pixel = in + i;
            i += pixelBytes;
            // A packet from 128 up repeats one pixel packet - 127 times, so 130 writes three. A
            // pixel is written just when it fits completely.
            for (u32 k = 0; k < packet - 127u && o + pixelBytes <= outSize; ++k, o += pixelBytes)
                std::memcpy(out + o, pixel, pixelBytes);
        }
    }
}

} // namespace

bool CImageLoaderTGA::isLoadableExtension(const char* fileName) const
{
    return imagefile::nameContains(fileName, ".tga") || imagefile::nameContains(fileName, ".TGA");
}

bool CImageLoaderTGA::isLoadableContent(io::IReadFile* file) const
{
    // The size test keeps the seek target below from becoming negative.
    if (!file || file->size() < static_cast<s32>(FooterSize))
        return false;
    u8 footer[FooterSize];
    if (!file->seek(file->size() - static_cast<s32>(FooterSize)) || !readExactly(file, footer, FooterSize))
        return false;
    // The 17 signature characters fill footer bytes 8 to 24, and a zero at byte 25 closes the
    // footer. Files without this footer are not recognised by content.
    return std::memcmp(footer + 8, "TRUEVISION-XFILE.", 17) == 0 && footer[25] == 0;
}

IImage* CImageLoaderTGA::loadImage(io::IReadFile* file) const
{
    if (!file)
        return nullptr;
    u8 header[HeaderSize];
    if (!readExactly(file, header, HeaderSize)) {
        fail("TGA file is too short for its header", file);
        return nullptr;
    }
    const u32 idLength = header[0];
    const u32 colorMapType = header[1];
    const u32 imageType = header[2];
    const u32 colorMapLength = le16(header + 5);
    const u32 colorMapEntryBits = header[7];
    const u32 width = le16(header + 12);
    const u32 height = le16(header + 14);
    const u32 depth = header[16];
    const u32 descriptor = header[17];

    // The id text has a length of 0 to 255 bytes and sits between the header and the colour map.
    if (!file->seek(static_cast<s32>(idLength), true)) {
        fail("TGA file is truncated", file);
        return nullptr;
    }
    if (colorMapType != 0) {
        // The colour map is not used. Entries take whole bytes: 15-bit
        // entries are stored in 2 bytes each.
        const u32 mapBytes = colorMapLength * ((colorMapEntryBits + 7) / 8);
        // Two length bytes and one bit-count byte give at most 65535 * 32 = 2097120, which fits
        // s32.
        if (!file->seek(static_cast<s32>(mapBytes), true)) {
            fail("TGA file is truncated", file);
            return nullptr;
        }
    }
    // Type 2 is raw true colour and type 10 its run-length form. Colour-mapped and grey types are
    // refused.
    if (imageType != 2 && imageType != 10) {
        fail("Unsupported TGA file type", file);
        return nullptr;
    }
    if (depth != 16 && depth != 24 && depth != 32) {
        fail("Unsupported TGA format", file);
        return nullptr;
    }
    if (!saneImageSize(width, height)) {
        fail("TGA image size is out of range", file);
        return nullptr;
    }

    const u32 pixelBytes = depth / 8;
    const u64 size = u64(width) * height * pixelBytes;
    const u64 available = remainingBytes(file);
    // Descriptor bit 0x20 set means the top row comes first. When it is clear the file starts with
    // the bottom row and the rows must be reversed.
    const bool flip = (descriptor & 0x20) == 0;
    const s32 w = static_cast<s32>(width);
    const s32 h = static_cast<s32>(height);
    // The three accepted depths each have a format of equal size, so pixelBytes also describes the
    // image's pixels.
    const EColorFormat format = depth == 16 ? ECF_A1R5G5B5 : (depth == 24 ? ECF_R8G8B8 : ECF_A8R8G8B8);
    // rowCount rows as the file holds them into the image's pixels.
    const auto convert = [&](const u8* data, void* target, s32 rowCount, bool flipRows) {
        switch (depth) {
        case 16:
            rows16Bit(data, target, w, rowCount, 0, flipRows);
            break;
        case 24:
            rows24Bit(data, target, w, rowCount, 0, flipRows, true);
            break;
        default:
            rows32Bit(data, target, w, rowCount, 0, flipRows);
            break;
        }
    };

    if (imageType == 2) {
        // Tested before any allocation, so a truncated file is turned away cheaply.
        if (available < size) {
            fail("TGA pixel data is truncated", file);
            return nullptr;
        }
        // Raw rows go through one row buffer into their place in the image,
        // so a large file costs no second image-sized block.
        const u64 rowBytes = u64(width) * pixelBytes;
        std::unique_ptr<u8[]> row = allocateZeroed(rowBytes);
        // Without a row buffer no image is created, and the one null test covers both cases.
        CImage* image = row ? newImage(format, width, height, file->fileName()) : nullptr;
        if (!image)
            return nullptr;
        u8* pixels = static_cast<u8*>(image->lock());
        for (u32 y = 0; y < height; ++y) {
            if (!readExactly(file, row.get(), rowBytes)) {
                image->releaseReference();
                fail("Could not read the TGA pixel data", file);
                return nullptr;
            }
            // The target row already accounts for the order, so convert gets one row and no flip.
            // In a bottom-up image of height 4, file row 0 lands in image row 3.
            convert(row.get(), pixels + u64(flip ? height - 1 - y : y) * image->pitch(), 1, false);
        }
        return image;
    }

    // One packet of 1 + pixelBytes bytes gives at most 128 pixels.
    if (available * 128 < size) {
        fail("TGA pixel data is truncated", file);
        return nullptr;
    }
    // Packed data has no stored length, so everything up to the end of the file is read. Trailing
    // bytes such as a footer do no harm, since expandRle stops once the output is full.
    std::unique_ptr<u8[]> packed = allocateZeroed(available);
    std::unique_ptr<u8[]> data = allocateZeroed(size);
    if (!packed || !data || !readExactly(file, packed.get(), available)) {
        fail("Could not read the TGA pixel data", file);
        return nullptr;
    }
    expandRle(packed.get(), available, data.get(), size, pixelBytes);

    CImage* image = newImage(format, width, height, file->fileName());
    if (!image)
        return nullptr;
    // Here all rows are converted together, so the reversal is left to the converter.
    convert(data.get(), image->lock(), h, flip);
    return image;
}

IImageLoader* createImageLoaderTGA() { return new CImageLoaderTGA(); }

} // namespace ulx::video

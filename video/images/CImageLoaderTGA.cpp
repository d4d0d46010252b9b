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
    u64 i = 0;
    u64 o = 0;
    while (o < outSize && i < size) {
        const u8 packet = in[i++];
        if (packet < 128) {
            u64 bytes = (u64(packet) + 1) * pixelBytes;
            if (bytes > size - i)
                bytes = size - i;
            if (bytes > outSize - o)
                bytes = outSize - o;
            std::memcpy(out + o, in + i, bytes);
            i += bytes;
            o += bytes;
        } else {
            if (size - i < pixelBytes)
                return;
            const u8* pixel = in + i;
            i += pixelBytes;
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
    if (!file || file->size() < static_cast<s32>(FooterSize))
        return false;
    u8 footer[FooterSize];
    if (!file->seek(file->size() - static_cast<s32>(FooterSize)) || !readExactly(file, footer, FooterSize))
        return false;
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

    if (!file->seek(static_cast<s32>(idLength), true)) {
        fail("TGA file is truncated", file);
        return nullptr;
    }
    if (colorMapType != 0) {
        // The colour map is not used.
        const u32 mapBytes = colorMapLength * colorMapEntryBits / 8;
        if (!file->seek(static_cast<s32>(mapBytes), true)) {
            fail("TGA file is truncated", file);
            return nullptr;
        }
    }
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
    std::unique_ptr<u8[]> data;
    if (imageType == 2) {
        if (available < size) {
            fail("TGA pixel data is truncated", file);
            return nullptr;
        }
        data = allocateZeroed(size);
        if (!data || !readExactly(file, data.get(), size)) {
            fail("Could not read the TGA pixel data", file);
            return nullptr;
        }
    } else {
        // One packet of 1 + pixelBytes bytes gives at most 128 pixels.
        if (available * 128 < size) {
            fail("TGA pixel data is truncated", file);
            return nullptr;
        }
        std::unique_ptr<u8[]> packed = allocateZeroed(available);
        data = allocateZeroed(size);
        if (!packed || !data || !readExactly(file, packed.get(), available)) {
            fail("Could not read the TGA pixel data", file);
            return nullptr;
        }
        expandRle(packed.get(), available, data.get(), size, pixelBytes);
    }

    const bool flip = (descriptor & 0x20) == 0;
    const s32 w = static_cast<s32>(width);
    const s32 h = static_cast<s32>(height);
    CImage* image = nullptr;
    switch (depth) {
    case 16:
        if ((image = newImage(ECF_A1R5G5B5, width, height, file->fileName())))
            rows16Bit(data.get(), image->lock(), w, h, 0, flip);
        break;
    case 24:
        if ((image = newImage(ECF_R8G8B8, width, height, file->fileName())))
            rows24Bit(data.get(), image->lock(), w, h, 0, flip, true);
        break;
    case 32:
        if ((image = newImage(ECF_A8R8G8B8, width, height, file->fileName())))
            rows32Bit(data.get(), image->lock(), w, h, 0, flip);
        break;
    }
    return image;
}

IImageLoader* createImageLoaderTGA() { return new CImageLoaderTGA(); }

} // namespace ulx::video

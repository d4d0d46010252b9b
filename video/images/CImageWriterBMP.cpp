/*
 * Writes an image as an uncompressed 24-bit BMP, whatever its own colour format, so alpha is
 * dropped. writeImage checks the size, locks the image, writes one header and then converts and
 * writes the rows from the bottom up through a single row buffer. The lock is held until the last
 * row, and every return after it unlocks first.
 */
#include "video/images/CImageWriterBMP.h"

#include "foundation/os/ulxOs.h"
#include "video/ColorConversion.h"
#include "video/IImage.h"
#include "video/PixelAccess.h"
#include "video/images/ImageFileFields.h"

#include <cstdint>
#include <vector>

namespace ulx::video {

namespace {

// A 14-byte file header followed by a 40-byte info header.
constexpr u32 kHeaderSize = 54;

// R5G6B5 has no blue-first converter of its own: red v << 3, green v << 2,
// blue v << 3, as the 16-bit expansion everywhere else.
void rowR5G6B5ToB8G8R8(const u8* source, u32 count, u8* target)
{
    // The low bits are left at zero, so full white 0xffff becomes blue 248, green 252 and red 248.
    for (u32 i = 0; i < count; ++i, source += 2, target += 3) {
        const u16 v = pixel::load16(source);
        target[0] = static_cast<u8>((v & 0x001f) << 3);
        target[1] = static_cast<u8>(((v >> 5) & 0x3f) << 2);
        target[2] = static_cast<u8>((v >> 11) << 3);
    }
}

} // namespace

bool CImageWriterBMP::isWritableExtension(const char* fileName) const
{
    return imagefile::nameContains(fileName, ".bmp");
}

bool CImageWriterBMP::writeImage(io::IWriteFile* file, IImage* image, u32) const
{
    if (!file || !image)
        return false;
    const EColorFormat format = image->colorFormat();
    // A format without a known pixel size is refused before anything is locked or written.
    if (bitsPerPixelOf(format) == 0)
        return false;

    const u32 width = image->size().Width;
    const u32 height = image->size().Height;
    // BMP rows are padded to a multiple of 4 bytes. A width of 5 needs 15 bytes and takes 16,
    // while a width of 4 needs exactly 12.
    const u64 rowBytes = ((static_cast<u64>(width) * 3) + 3) & ~u64(3);
    const u64 imageBytes = rowBytes * height;
    // The header's sizes are 32-bit and the file interface counts in s32.
    if (kHeaderSize + imageBytes > static_cast<u64>(INT32_MAX)) {
        os::logMessageWithHint("Image too large for a BMP file.", file->fileName(), ELL_ERROR);
        return false;
    }

    const u8* pixels = static_cast<const u8*>(image->lock());
    // An empty image has no pixels and only its header to write.
    if (!pixels && width != 0 && height != 0) {
        image->unlock();
        return false;
    }

    u8 header[kHeaderSize] = {};
    header[0] = 'B';
    header[1] = 'M';
    imagefile::putLE32(header + 2, static_cast<u32>(kHeaderSize + imageBytes));
    // Pixel data follows the header directly, as there is no palette.
    imagefile::putLE32(header + 10, kHeaderSize);
    imagefile::putLE32(header + 14, 40);
    imagefile::putLE32(header + 18, width);
    // A positive height declares the rows bottom-up, which is the order the loop below writes them
    // in.
    imagefile::putLE32(header + 22, height);
    imagefile::putLE16(header + 26, 1);
    imagefile::putLE16(header + 28, 24);
    imagefile::putLE32(header + 34, static_cast<u32>(imageBytes));
    if (!imagefile::writeAll(file, header, kHeaderSize)) {
        image->unlock();
        return false;
    }

    // Zeroed once: the converters never touch the padding at the row's end.
    std::vector<u8> row(static_cast<size_t>(rowBytes), 0);
    // Source rows are stepped by the image's own pitch, which is independent of the padded row
    // size in the file.
    const u32 pitch = image->pitch();
    const s32 count = static_cast<s32>(width);
    bool written = true;
    // The decrement inside the condition makes y run from height - 1 down to 0 without an unsigned
    // wrap in the body. A failed write ends the loop.
    for (u32 y = height; y-- > 0 && written;) {
        // The pointer is null here just for an image of width 0, where the converters get a count
        // of 0.
        const u8* source = pixels ? pixels + static_cast<size_t>(y) * pitch : nullptr;
        switch (format) {
        case ECF_A1R5G5B5:
            A1R5G5B5ToB8G8R8(source, count, row.data());
            break;
        case ECF_R5G6B5:
            rowR5G6B5ToB8G8R8(source, width, row.data());
            break;
        case ECF_R8G8B8:
            rows24Bit(source, row.data(), count, 1, 0, false, true);
            break;
        case ECF_A8R8G8B8:
            A8R8G8B8ToB8G8R8(source, count, row.data());
            break;
        }
        // Writes the whole buffer, padding included, so the file matches the sizes stated in the
        // header.
        written = imagefile::writeAll(file, row.data(), row.size());
    }
    image->unlock();
    return written;
}

IImageWriter* createImageWriterBMP() { return new CImageWriterBMP(); }

} // namespace ulx::video

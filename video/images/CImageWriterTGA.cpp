/*
 * Writes an image as a header, its rows from top to bottom and a footer. The pixel format decides
 * the depth and descriptor in the header and the routine that fills the row buffer before each
 * write. The image stays locked from before the header until after the last row, so each early
 * return in between has to unlock it.
 */
#include "video/images/CImageWriterTGA.h"

#include "foundation/os/ulxOs.h"
#include "video/ColorConversion.h"
#include "video/IImage.h"
#include "video/images/ImageFileFields.h"

#include <vector>

namespace ulx::video {

namespace {

constexpr u32 kHeaderSize = 18;
constexpr u32 kFooterSize = 26;

} // namespace

bool CImageWriterTGA::isWritableExtension(const char* fileName) const
{
    return imagefile::nameContains(fileName, ".tga");
}

bool CImageWriterTGA::writeImage(io::IWriteFile* file, IImage* image, u32) const
{
    if (!file || !image)
        return false;

    u8 depth = 0;
    u8 descriptor = 0;
    switch (image->colorFormat()) {
    case ECF_A1R5G5B5:
    case ECF_R5G6B5:
        depth = 16;
        // Bit 0x20 puts the origin at the top left, and the low four bits count the alpha bits: 1
        // here, 0 for 0x20 and 8 for 0x28. R5G6B5 shares this case because its rows are converted
        // to A1R5G5B5 below.
        descriptor = 0x21;
        break;
    case ECF_R8G8B8:
        depth = 24;
        descriptor = 0x20;
        break;
    case ECF_A8R8G8B8:
        depth = 32;
        descriptor = 0x28;
        break;
    default:
        return false;
    }

    const u32 width = image->size().Width;
    const u32 height = image->size().Height;
    // Width and height are 16-bit fields; a larger image would come back
    // as a different, smaller one.
    if (width > 0xffff || height > 0xffff) {
        // putLE16 keeps the low 16 bits only, so a width of 65536 would be stored as 0.
        os::logMessageWithHint("Image too large for a TGA file.", file->fileName(), ELL_ERROR);
        return false;
    }

    const u8* pixels = static_cast<const u8*>(image->lock());
    // An empty image may have null pixels and goes on; it becomes a header directly followed by
    // the footer.
    if (!pixels && width != 0 && height != 0) {
        image->unlock();
        return false;
    }

    u8 header[kHeaderSize] = {};
    header[2] = 2;
    imagefile::putLE16(header + 12, width);
    imagefile::putLE16(header + 14, height);
    header[16] = depth;
    header[17] = descriptor;
    if (!imagefile::writeAll(file, header, kHeaderSize)) {
        image->unlock();
        return false;
    }

    // Rows are packed without padding: 3 pixels at 24 bits take 9 bytes. The size limit above
    // keeps this product far below the 32-bit range.
    const u32 rowBytes = width * (depth / 8u);
    std::vector<u8> row(rowBytes);
    const u32 pitch = image->pitch();
    const s32 count = static_cast<s32>(width);
    bool written = true;
    // A failed write ends the loop through `written`, so one unlock below serves both outcomes.
    for (u32 y = 0; y < height && written && rowBytes != 0; ++y) {
        const u8* source = pixels + static_cast<size_t>(y) * pitch;
        switch (image->colorFormat()) {
        case ECF_A1R5G5B5:
            copyRow16Bit(source, count, row.data());
            break;
        case ECF_R5G6B5:
            R5G6B5ToA1R5G5B5(source, count, row.data());
            break;
        case ECF_R8G8B8:
            rows24Bit(source, row.data(), count, 1, 0, false, true);
            break;
        case ECF_A8R8G8B8:
            copyRow32Bit(source, count, row.data());
            break;
        }
        written = imagefile::writeAll(file, row.data(), row.size());
    }
    image->unlock();
    if (!written)
        return false;

    u8 footer[kFooterSize] = {};
    static const char signature[] = "TRUEVISION-XFILE.";
    static_assert(sizeof(signature) == 18);
    // The terminating zero belongs to the signature: 17 characters and the zero fill bytes 8 to 25
    // of the footer. The eight bytes before them stay 0, which says that there is no extension or
    // developer area.
    std::memcpy(footer + 8, signature, sizeof(signature));
    return imagefile::writeAll(file, footer, kFooterSize);
}

IImageWriter* createImageWriterTGA() { return new CImageWriterTGA(); }

} // namespace ulx::video

/*
 * Decodes a big-endian PSD stream into an A8R8G8B8 image. loadImage reads the header, steps over
 * three length-prefixed sections with skipSection, then reads a two-byte compression code that
 * selects raw planes or PackBits rows. Both paths fill the image one channel at a time:
 * channelShift says which byte of the pixel a channel owns, and the other bytes are kept. Reading
 * starts at the file's current position, and isLoadableContent moves that position, so a caller
 * that probes first must rewind before loading.
 */
#include "video/images/CImageLoaderPSD.h"

#include "foundation/io/IReadFile.h"
#include "video/images/ImageFileFields.h"
#include "video/images/ImageLoaderInput.h"

namespace ulx::video {

using namespace imageload;

namespace {

// The last header field read is the two-byte mode at offset 24, which ends at byte 26.
constexpr u32 HeaderSize = 26;

// Skips a section introduced by its 32-bit big-endian length.
bool skipSection(io::IReadFile* file)
{
    u8 field[4];
    if (!readExactly(file, field, 4))
        return false;
    const u32 length = be32(field);
    // A length larger than what is left in the file is refused before any seek is tried. On
    // success the file stands at the start of the next section.
    return length <= remainingBytes(file) && file->seek(static_cast<s32>(length), true);
}

// Bit position of a channel in the 32-bit pixel, or -1 for none.
s32 channelShift(u32 channel, u32 channels)
{
    // With four channels the fourth is alpha. With five or more the fourth is passed over and the
    // fifth supplies alpha.
    switch (channel) {
    case 0:
        return 16;
    case 1:
        return 8;
    case 2:
        return 0;
    case 3:
        return channels == 4 ? 24 : -1;
    case 4:
        return 24;
    default:
        return -1;
    }
}

// PackBits: the row's byte count bounds the input, its width the output.
void unpackRow(const u8* in, u64 count, u32* row, u32 width, u32 shift)
{
    u64 i = 0;
    u32 x = 0;
    // Clears just the target byte, so channels unpacked earlier survive. A shift of 8 gives the
    // mask 0xffff00ff.
    const u32 keep = ~(0xffu << shift);
    while (i < count) {
        const u8 n = in[i++];
        if (n < 128) {
            // A control byte below 128 announces n + 1 literal bytes, so 2 copies three. Literals
            // beyond the row's width are still consumed, which keeps i on the next control byte.
            for (u32 k = 0; k <= n && i < count; ++k, ++i) {
                if (x < width) {
                    row[x] = (row[x] & keep) | (u32(in[i]) << shift);
                    ++x;
                }
            }
        } else if (n > 128) {
            // A repeat whose value byte is cut off ends the row, and the remaining pixels keep
            // what they had.
            if (i >= count)
                return;
            const u32 value = u32(in[i++]) << shift;
            // Above 128 the next byte is repeated 257 - n times, so 254 gives three copies. The
            // value 128 itself falls through both branches and does nothing.
            for (u32 k = 0; k < 257u - n && x < width; ++k, ++x)
                row[x] = (row[x] & keep) | value;
        }
    }
}

} // namespace

bool CImageLoaderPSD::isLoadableExtension(const char* fileName) const
{
    return imagefile::nameContains(fileName, ".psd");
}

bool CImageLoaderPSD::isLoadableContent(io::IReadFile* file) const
{
    u8 head[3];
    return file && readExactly(file, head, 3) && head[2] == 2;
}

IImage* CImageLoaderPSD::loadImage(io::IReadFile* file) const
{
    if (!file)
        return nullptr;
    u8 header[HeaderSize];
    if (!readExactly(file, header, HeaderSize)) {
        fail("PSD file is too short for its header", file);
        return nullptr;
    }
    // A wrong signature returns null without logging, unlike the failures after it.
    if (header[0] != '8' || header[1] != 'B' || header[2] != 'P' || header[3] != 'S')
        return nullptr;
    if (be16(header + 4) != 1) {
        fail("Unsupported PSD file version", file);
        return nullptr;
    }
    const u32 channels = be16(header + 12);
    const u32 height = be32(header + 14);
    const u32 width = be32(header + 18);
    const u32 depth = be16(header + 22);
    const u32 mode = be16(header + 24);
    // At least three channels are required because the raw path reads three planes
    // unconditionally.
    if (mode != 3 || depth != 8 || channels < 3) {
        fail("Unsupported PSD color mode or depth.\n", file);
        return nullptr;
    }
    if (!saneImageSize(width, height)) {
        fail("PSD image size is out of range", file);
        return nullptr;
    }
    // The three sections are skipped in file order: colour mode data, image resources, then layers
    // and masks. Each one's position is known just from the length of the one before.
    if (!skipSection(file)) {
        fail("Error seeking file pos to image resources.\n", file);
        return nullptr;
    }
    if (!skipSection(file)) {
        fail("Error seeking file pos to layer and mask.\n", file);
        return nullptr;
    }
    if (!skipSection(file)) {
        fail("Error seeking file pos to image data section.\n", file);
        return nullptr;
    }
    u8 field[2];
    if (!readExactly(file, field, 2)) {
        fail("Unsupported psd compression mode.\n", file);
        return nullptr;
    }
    const u32 compression = be16(field);
    if (compression > 1) {
        fail("Unsupported psd compression mode.\n", file);
        return nullptr;
    }

    const u64 count = u64(width) * height;
    const u64 available = remainingBytes(file);
    // Checked before the image is allocated, so a short file with large dimensions costs no pixel
    // memory. A 100 by 50 image needs 15000 bytes here.
    if (compression == 0 && available < 3 * count) {
        fail("Error reading color channel\n", file);
        return nullptr;
    }
    // Packed rows have no size known in advance, so at this point the check covers the table of
    // two-byte row lengths alone.
    if (compression == 1 && available < u64(channels) * height * 2) {
        fail("Error reading rle rows\n", file);
        return nullptr;
    }

    CImage* image = newImage(ECF_A8R8G8B8, width, height, file->fileName());
    if (!image)
        return nullptr;
    u32* pixels = static_cast<u32*>(image->lock());
    // Pixels without an alpha channel in the file are opaque.
    for (u64 k = 0; k < count; ++k)
        pixels[k] = 0xff000000u;

    if (compression == 0) {
        // Raw data is planar: all of one channel, then all of the next. One plane-sized buffer is
        // reused for the three colours.
        std::unique_ptr<u8[]> plane = allocateZeroed(count);
        if (!plane) {
            image->releaseReference();
            fail("Out of memory for the image", file);
            return nullptr;
        }
        // Further planes are not read, so alpha stays at the opaque value set above.
        for (u32 c = 0; c < 3; ++c) {
            if (!readExactly(file, plane.get(), count)) {
                fail("Error reading color channel\n", file);
                image->releaseReference();
                return nullptr;
            }
            // The channels 0 to 2 have shifts 16, 8 and 0, never -1, so the cast to unsigned keeps
            // the value.
            const u32 shift = static_cast<u32>(channelShift(c, channels));
            const u32 keep = ~(0xffu << shift);
            for (u64 k = 0; k < count; ++k)
                pixels[k] = (pixels[k] & keep) | (u32(plane[k]) << shift);
        }
        return image;
    }

    // The table holds a length for every row of every channel, including channels that are not
    // used, and it comes before all packed data.
    const u64 rowCount = u64(channels) * height;
    std::unique_ptr<u8[]> counts = allocateZeroed(rowCount * 2);
    if (!counts || !readExactly(file, counts.get(), rowCount * 2)) {
        fail("Error reading rle rows\n", file);
        image->releaseReference();
        return nullptr;
    }
    u64 packedSize = 0;
    for (u64 r = 0; r < rowCount; ++r)
        packedSize += be16(counts.get() + 2 * r);
    std::unique_ptr<u8[]> packed;
    // If the lengths add up to more than the file holds, packed stays null and the next test
    // reports it together with a failed allocation.
    if (packedSize <= remainingBytes(file))
        packed = allocateZeroed(packedSize);
    if (!packed || !readExactly(file, packed.get(), packedSize)) {
        fail("Error reading rle rows\n", file);
        image->releaseReference();
        return nullptr;
    }
    u64 offset = 0;
    for (u32 c = 0; c < channels; ++c) {
        const s32 shift = channelShift(c, channels);
        for (u32 y = 0; y < height; ++y) {
            // Lengths are ordered by channel, then by row. With a height of 10, row 3 of channel 2
            // is entry 23, at byte 46 of the table.
            const u64 rowBytes = be16(counts.get() + 2 * (u64(c) * height + y));
            if (shift >= 0)
                unpackRow(packed.get() + offset, rowBytes, pixels + u64(y) * width, width, static_cast<u32>(shift));
            // The offset also advances for channels without a shift. Otherwise the rows of a later
            // channel would be unpacked from the wrong place.
            offset += rowBytes;
        }
    }
    return image;
}

IImageLoader* createImageLoaderPSD() { return new CImageLoaderPSD(); }

} // namespace ulx::video

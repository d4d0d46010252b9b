/*
 * Turns a Windows bitmap into a CImage. loadImage checks the header, reads the palette, brings the
 * pixel data into rows padded to four bytes and hands them to the row converter for the bit depth.
 * Run-length data first passes through expandRle, which writes into an RleOutput; that object
 * holds the write position and drops what falls outside the buffer. Both routes end with a buffer
 * in the file's row order and a count of the rows it holds, and the image is filled from these
 * two. File offsets count from the position the file had on entry.
 */
#include "video/images/CImageLoaderBMP.h"

#include "foundation/io/IReadFile.h"
#include "foundation/os/ulxOs.h"
#include "video/ColorConversion.h"
#include "video/images/ImageFileFields.h"
#include "video/images/ImageLoaderInput.h"

#include <cstring>

namespace ulx::video {

using namespace imageload;

namespace {

constexpr u32 FileHeaderSize = 14;
constexpr u32 HeaderSize = 54;

// Output rows are `pitch` bytes; runs that would leave their row or the
// buffer are cut there, so no input moves a write outside.
class RleOutput
{
public:
    // The buffer stays the caller's and should start zeroed: pixels skipped by a jump or an early
    // row end are not written and keep colour index 0. With nibbles, a pitch of 4 bytes gives 8
    // columns, padding included.
    RleOutput(u8* data, u64 pitch, u64 height, bool nibbles)
        : data(data), pitch(pitch), height(height), rowUnits(nibbles ? pitch * 2 : pitch), nibbles(nibbles)
    {
    }

    void put(u8 value)
    {
        if (row < height && column < rowUnits) {
            u8* p = data + row * pitch + (nibbles ? column / 2 : column);
            if (!nibbles)
                *p = value;
            else if (column % 2 == 0)
                *p = static_cast<u8>((*p & 0x0f) | (value << 4));
            else
                *p = static_cast<u8>((*p & 0xf0) | (value & 0x0f));
        }
        // The column advances even when nothing was written, so the excess of a long run is
        // dropped instead of wrapping into the next row.
        ++column;
    }
    void nextRow()
    {
        ++row;
        column = 0;
    }
    // Both distances are unsigned, so a jump goes right and onward in file order, never back. It
    // may land outside; put() then writes nothing.
    void move(u64 dx, u64 dy)
    {
        column += dx;
        row += dy;
    }
    bool inside() const { return row < height; }
    // Rows written to or passed, the one in progress included.
    u64 rowsReached() const
    {
        // With row 2 and column 5 the answer is 3, as row 2 is begun; after nextRow() it is row 3,
        // column 0 and still 3. The cap matters when a jump went past the last row.
        const u64 reached = row + (column > 0 ? 1 : 0);
        return reached < height ? reached : height;
    }

private:
    u8* data;
    u64 pitch;
    u64 height;
    u64 rowUnits;
    bool nibbles;
    u64 row = 0;
    u64 column = 0;
};

// RLE8 (nibbles false) and RLE4 (nibbles true) into rows of `pitch` bytes.
// False when the data ran out before its end mark and the image's end.
bool expandRle(const u8* in, u64 size, RleOutput& out, bool nibbles)
{
    u64 i = 0;
    // A code takes two bytes, so a single byte left over ends the loop. Once the last row is
    // passed, further codes are ignored.
    while (i + 2 <= size && out.inside()) {
        const u8 count = in[i];
        const u8 value = in[i + 1];
        i += 2;
        if (count > 0) {
            // A 4-bit run alternates its two nibbles from its own first
            // pixel, whichever column it starts on.
            for (u32 k = 0; k < count; ++k) {
                if (nibbles)
                    out.put(k % 2 == 0 ? static_cast<u8>(value >> 4) : static_cast<u8>(value & 0x0f));
                else
                    out.put(value);
            }
            continue;
        }
        if (value == 0) {
            out.nextRow();
        } else if (value == 1) {
            // The end mark counts as complete even when rows remain: those keep index 0 and get
            // that palette colour, unlike the rows of a truncated file.
            return true;
        } else if (value == 2) {
            if (i + 2 > size)
                return false;
            out.move(in[i], in[i + 1]);
            i += 2;
        } else {
            // Values from 3 up announce that many literal pixels. Five 4-bit pixels take (5 + 1) /
            // 2 = 3 bytes, and one pad byte follows because literal runs fill an even number of
            // bytes. If the data ends inside the run, the pixels present are still written and the
            // step past the end stops the outer loop.
            const u64 bytes = nibbles ? (value + 1u) / 2u : value;
            const u64 available = size - i < bytes ? size - i : bytes;
            for (u32 k = 0; k < value; ++k) {
                const u64 at = nibbles ? k / 2 : k;
                if (at >= available)
                    break;
                if (nibbles)
                    out.put(k % 2 == 0 ? static_cast<u8>(in[i + at] >> 4) : static_cast<u8>(in[i + at] & 0x0f));
                else
                    out.put(in[i + at]);
            }
            i += bytes + (bytes % 2);
        }
    }
    return !out.inside();
}

} // namespace

bool CImageLoaderBMP::isLoadableExtension(const char* fileName) const
{
    return imagefile::nameContains(fileName, ".bmp");
}

bool CImageLoaderBMP::isLoadableContent(io::IReadFile* file) const
{
    u8 id[2];
    // The test consumes the two bytes. loadImage takes the current position as the start of the
    // bitmap, so the file must be back at its start before that call.
    return file && readExactly(file, id, 2) && id[0] == 'B' && id[1] == 'M';
}

IImage* CImageLoaderBMP::loadImage(io::IReadFile* file) const
{
    if (!file)
        return nullptr;
    const s64 start = file->position();
    u8 header[HeaderSize];
    // A short read is not an error yet: the OS/2 test below needs just 18 bytes, the file header
    // and the info header's size field.
    const s32 headerBytes = file->read(header, HeaderSize);
    // The OS/2 form's 12-byte info header holds 16-bit sizes, and its files
    // may be shorter than a Windows header.
    if (headerBytes >= 18 && header[0] == 'B' && header[1] == 'M' && le32(header + 14) == 12) {
        fail("BMP files with an OS/2 header are not supported", file);
        return nullptr;
    }
    if (headerBytes != static_cast<s32>(HeaderSize)) {
        fail("BMP file is too short for its header", file);
        return nullptr;
    }
    if (header[0] != 'B' || header[1] != 'M') {
        fail("Not a BMP file", file);
        return nullptr;
    }
    const u32 fileSize = le32(header + 2);
    const u32 dataOffset = le32(header + 10);
    const u32 infoSize = le32(header + 14);
    const s32 width = static_cast<s32>(le32(header + 18));
    const s32 fileHeight = static_cast<s32>(le32(header + 22));
    const u32 bits = le16(header + 28);
    const u32 compression = le32(header + 30);
    u64 dataSize = le32(header + 34);

    if (compression >= 3) {
        fail("Compression mode not supported.", file);
        return nullptr;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        fail("Unsupported BMP bit depth", file);
        return nullptr;
    }
    // A negative height marks rows stored top-down; run-length files are
    // always bottom-up.
    const bool topDown = fileHeight < 0 && compression == 0;
    // Negating in 64 bits keeps the lowest 32-bit height from overflowing. A run-length file with
    // a negative height reaches the size check still negative.
    const s64 height = topDown ? -static_cast<s64>(fileHeight) : fileHeight;
    if (!saneImageSize(width, height)) {
        fail("BMP image size is out of range", file);
        return nullptr;
    }

    // The sum is made in 64 bits and cannot wrap. Zero stays zero, which further down means that
    // the header gives no size.
    dataSize = (dataSize + 3) & ~u64(3);

    // The palette follows the info header, whatever that header's size.
    const s64 total = file->size() - start;
    u32 palette[256] = {};
    // An info header of 40 bytes or more puts the palette at 14 plus its size; a smaller size
    // field falls back to 54.
    const u64 paletteStart = infoSize >= HeaderSize - FileHeaderSize ? FileHeaderSize + u64(infoSize) : HeaderSize;
    if (dataOffset > paletteStart + 3 && paletteStart < static_cast<u64>(total)) {
        if (!file->seek(static_cast<s32>(start + static_cast<s64>(paletteStart)))) {
            fail("BMP palette lies beyond the end of the file", file);
            return nullptr;
        }
        // The gap before the pixel data sets the number of colours: data at 118 and a palette at
        // 54 leave 64 bytes, so 16 entries. The cap keeps the read within raw.
        u64 entries = ((dataOffset - paletteStart) & ~u64(3)) / 4;
        if (entries > 256)
            entries = 256;
        u8 raw[256 * 4];
        const s32 got = file->read(raw, static_cast<s32>(entries * 4));
        // Only whole entries are taken, so after a short or failed read the remaining colours stay
        // black. The mask clears the fourth byte of an entry, which is not a colour.
        for (s32 k = 0; k + 4 <= got; k += 4)
            palette[k / 4] = le32(raw + k) & 0x00ffffffu;
    }

    if (dataOffset > total) {
        fail("BMP pixel data lies beyond the end of the file", file);
        return nullptr;
    }
    const u64 available = static_cast<u64>(total) - dataOffset;
    // Without a size in the header, the file size field decides, or else whatever follows the data
    // offset. The clamp after it keeps a false size from asking for more than the file has.
    if (dataSize == 0)
        dataSize = fileSize > dataOffset ? fileSize - dataOffset : available;
    if (dataSize > available)
        dataSize = available;
    if (!file->seek(static_cast<s32>(start + dataOffset))) {
        fail("BMP pixel data lies beyond the end of the file", file);
        return nullptr;
    }

    // Three 24-bit pixels make 9 bytes, a pitch of 12 and a padding of 3.
    const u64 rowBytes = (u64(bits) * static_cast<u64>(width) + 7) / 8;
    const u64 pitch = (rowBytes + 3) & ~u64(3);
    const u64 padding = pitch - rowBytes;
    const u64 needed = pitch * static_cast<u64>(height);

    // A file that ends inside its pixel data keeps the rows it reaches.
    std::unique_ptr<u8[]> pixels;
    u64 rowsHeld = static_cast<u64>(height);
    bool truncated = false;
    if (compression == 0) {
        // Files often drop the last row's padding; fewer bytes than that is
        // a cut file.
        const u64 present = dataSize < needed ? dataSize : needed;
        // With two such rows, 24 bytes are needed: 21 or more count as complete, 20 as cut. A cut
        // file rounds up to whole rows, so 13 bytes hold two, the second filled out with zeros
        // from the allocation.
        truncated = present < needed - padding;
        if (truncated)
            rowsHeld = (present + pitch - 1) / pitch;
        pixels = allocateZeroed(rowsHeld * pitch);
        if (!pixels || !readExactly(file, pixels.get(), present)) {
            fail("Could not read the BMP pixel data", file);
            return nullptr;
        }
    } else {
        std::unique_ptr<u8[]> packed = allocateZeroed(dataSize);
        pixels = allocateZeroed(needed);
        if (!packed || !pixels || !readExactly(file, packed.get(), dataSize)) {
            fail("Could not read the BMP pixel data", file);
            return nullptr;
        }
        RleOutput out(pixels.get(), pitch, static_cast<u64>(height), compression == 2);
        truncated = !expandRle(packed.get(), dataSize, out, compression == 2);
        if (truncated)
            rowsHeld = out.rowsReached();
    }

    CImage* image = nullptr;
    switch (bits) {
    case 24:
        image = newImage(ECF_R8G8B8, width, static_cast<u32>(height), file->fileName());
        break;
    case 32:
        image = newImage(ECF_A8R8G8B8, width, static_cast<u32>(height), file->fileName());
        break;
    default:
        image = newImage(ECF_A1R5G5B5, width, static_cast<u32>(height), file->fileName());
        break;
    }
    if (!image)
        return nullptr;
    if (truncated)
        os::logMessageWithHint("BMP pixel data is truncated", file->fileName(), ELL_WARNING);

    // Bottom-up rows fill the image from its last row; the rows the file
    // does not reach stay zero.
    const u64 imagePitch = image->pitch();
    const u64 missing = static_cast<u64>(height) - rowsHeld;
    u8* target = static_cast<u8*>(image->lock());
    const bool flip = !topDown;
    // With 10 rows of which 7 are held, a bottom-up file leaves image rows 0 to 2 empty and its
    // data starts at row 3; a top-down file leaves rows 7 to 9 empty.
    if (missing > 0)
        std::memset(flip ? target : target + rowsHeld * imagePitch, 0, missing * imagePitch);
    if (rowsHeld == 0)
        return image;
    u8* held = flip ? target + missing * imagePitch : target;
    const s32 h = static_cast<s32>(rowsHeld);
    const s32 pad = static_cast<s32>(padding);
    const u8* source = pixels.get();
    switch (bits) {
    case 1:
        rows1BitToA1R5G5B5(source, held, width, h, pad, flip);
        break;
    case 4:
        rows4BitToA1R5G5B5(source, held, width, h, pad, flip, palette);
        break;
    case 8:
        rows8BitToA1R5G5B5(source, held, width, h, pad, flip, palette);
        break;
    case 16:
        // Here the padding is given in 16-bit units: three pixels are 6 bytes in a pitch of 8, so
        // 2 bytes become 1.
        rows16Bit(source, held, width, h, pad / 2, flip);
        break;
    case 24:
        rows24Bit(source, held, width, h, pad, flip, true);
        break;
    case 32:
        // Rows of 32-bit pixels already end on a four-byte boundary, so there is no padding to
        // skip.
        rows32Bit(source, held, width, h, 0, flip);
        break;
    }
    return image;
}

IImageLoader* createImageLoaderBMP() { return new CImageLoaderBMP(); }

} // namespace ulx::video

/*
 * Turns the six netpbm kinds, P1 to P6, into a CImage. loadImage reads the whole file into memory
 * and one Scanner walks through it: first the sizes, then, passed on by reference at its current
 * position, the samples. Kinds 1 and 4 go to loadBitmap and become 16-bit images; the others go to
 * loadMap and become 32-bit ones. Text and binary rasters differ in how the header ends and how a
 * sample is read, so both loaders branch on that.
 */
#include "video/images/CImageLoaderPPM.h"

#include "foundation/io/IReadFile.h"
#include "video/ColorConversion.h"
#include "video/images/ImageFileFields.h"
#include "video/images/ImageLoaderInput.h"

namespace ulx::video {

using namespace imageload;

namespace {

// The same six characters as isspace in the C locale, without depending on the locale set.
bool isSpace(u8 c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Reads tokens and raster bytes from the file's bytes; never past the end.
class Scanner
{
public:
    // The bytes are not copied, so the buffer has to outlive the scanner.
    Scanner(const u8* data, u64 size) : data(data), size(size) {}

    // Whitespace and comments ('#' to the end of the line).
    void skipSpace()
    {
        // A comment stops at its line end, which the next turn of the loop skips as whitespace.
        // Several comments in a row are passed the same way.
        while (at < size) {
            if (data[at] == '#') {
                while (at < size && data[at] != '\n' && data[at] != '\r')
                    ++at;
            } else if (isSpace(data[at])) {
                ++at;
            } else {
                return;
            }
        }
    }

    // The next token as a decimal number; false when there is none or it
    // holds anything but digits. Values beyond the limit are clamped to it.
    bool number(u64& value, u64 limit)
    {
        skipSpace();
        const u64 begin = at;
        value = 0;
        // A '#' ends a token just as whitespace does, so "12#x" reads as 12.
        while (at < size && !isSpace(data[at]) && data[at] != '#') {
            if (data[at] < '0' || data[at] > '9')
                return false;
            value = value * 10 + (data[at] - '0');
            // Clamping after every digit keeps the product small however long the token is: with a
            // limit of 255, "3000" goes 3, 30, 255, 255. The value never passes ten times the
            // limit plus 9, so it cannot wrap.
            if (value > limit)
                value = limit;
            ++at;
        }
        // At the end of the data no digit was consumed, and that is a failure, not a zero.
        return at > begin;
    }

    // The single whitespace byte that ends a binary header. A comment there
    // runs to its line end, and that one line-end byte ends the header: the
    // bytes after it are raster, whatever they look like.
    void endBinaryHeader()
    {
        if (at < size && data[at] == '#') {
            while (at < size && data[at] != '\n' && data[at] != '\r')
                ++at;
        }
        if (at < size && isSpace(data[at]))
            ++at;
    }

    u64 position() const { return at; }
    u64 remaining() const { return size - at; }
    const u8* current() const { return data + at; }
    // There is no bounds check here: callers must know from remaining() that a byte is left.
    u8 next() { return data[at++]; }

private:
    const u8* data;
    u64 size;
    u64 at = 0;
};

// In both forms the samples end up as packed rows, top bit first, with a set bit for white, and
// one row reader makes the image from them.
IImage* loadBitmap(Scanner& scan, bool plain, u32 width, u32 height, io::IReadFile* file)
{
    const u64 rowBytes = (u64(width) + 7) / 8;
    std::unique_ptr<u8[]> rows;
    if (plain) {
        scan.skipSpace();
        // A text sample takes at least one byte, so a file that cannot hold the image is refused
        // before memory is taken. Separators may still use up the bytes, hence the second test
        // inside the loop.
        if (scan.remaining() < u64(width) * height) {
            fail("PBM file is too short for its size", file);
            return nullptr;
        }
        rows = allocateZeroed(rowBytes * height);
        if (!rows) {
            fail("Out of memory for the image", file);
            return nullptr;
        }
        for (u32 y = 0; y < height; ++y) {
            u8* row = rows.get() + rowBytes * y;
            for (u32 x = 0; x < width; ++x) {
                // Digits may stand side by side in this format, so "0110" is four samples. That is
                // why number() is not used: it would read them as one value.
                scan.skipSpace();
                if (scan.remaining() == 0) {
                    fail("PBM file is too short for its size", file);
                    return nullptr;
                }
                const u8 c = scan.next();
                if (c != '0' && c != '1') {
                    fail("PBM file holds a sample other than 0 or 1", file);
                    return nullptr;
                }
                // A set bit in the file is black: the row reader's clear bit.
                if (c == '0')
                    row[x / 8] |= static_cast<u8>(0x80u >> (x % 8));
            }
        }
    } else {
        scan.endBinaryHeader();
        if (scan.remaining() < rowBytes * height) {
            fail("PBM file is too short for its size", file);
            return nullptr;
        }
        rows = allocateZeroed(rowBytes * height);
        if (!rows) {
            fail("Out of memory for the image", file);
            return nullptr;
        }
        // In the file a set bit is black, so the bytes are inverted: 0xf0 becomes 0x0f. Unused
        // bits at a row's end are inverted as well but lie beyond the width.
        const u8* source = scan.current();
        for (u64 k = 0; k < rowBytes * height; ++k)
            rows[k] = static_cast<u8>(~source[k]);
    }
    CImage* image = newImage(ECF_A1R5G5B5, width, height, file->fileName());
    if (image)
        rows1BitToA1R5G5B5(rows.get(), image->lock(), static_cast<s32>(width), static_cast<s32>(height), 0, false);
    return image;
}

IImage* loadMap(Scanner& scan, u8 kind, u32 width, u32 height, io::IReadFile* file)
{
    u64 maxValue = 0;
    // The limit lies above 255, so a clamped larger value is still refused by the next test.
    if (!scan.number(maxValue, 65536)) {
        fail("PPM file has no valid maximum value", file);
        return nullptr;
    }
    if (maxValue > 255) {
        fail("PPM maximum value above 255 is not supported", file);
        return nullptr;
    }
    const bool plain = kind == '2' || kind == '3';
    const u32 samplesPerPixel = (kind == '3' || kind == '6') ? 3 : 1;
    const u64 samples = u64(width) * height * samplesPerPixel;
    if (plain)
        scan.skipSpace();
    else
        scan.endBinaryHeader();
    // A plain sample takes a digit and a separator (the last one may end
    // the file).
    const u64 needed = plain ? 2 * samples - 1 : samples;
    if (scan.remaining() < needed) {
        fail("PPM file is too short for its size", file);
        return nullptr;
    }

    CImage* image = newImage(ECF_A8R8G8B8, width, height, file->fileName());
    if (!image)
        return nullptr;
    u32* pixels = static_cast<u32*>(image->lock());
    const u64 count = u64(width) * height;
    for (u64 k = 0; k < count; ++k) {
        u32 channel[3];
        for (u32 s = 0; s < samplesPerPixel; ++s) {
            if (plain) {
                u64 value = 0;
                if (!scan.number(value, 255)) {
                    fail("PPM file holds a sample that is not a number", file);
                    // The image is already allocated and half filled; the caller gets a null
                    // pointer, so its reference has to be given up here.
                    image->releaseReference();
                    return nullptr;
                }
                channel[s] = static_cast<u32>(value);
            } else {
                channel[s] = scan.next();
            }
        }
        // Grey maps have one sample per pixel, repeated in all three channels: 200 becomes
        // 0xffc8c8c8.
        if (samplesPerPixel == 1)
            channel[1] = channel[2] = channel[0];
        // Pixels are written as one continuous run with full alpha, which relies on image rows
        // without gaps.
        pixels[k] = 0xff000000u | (channel[0] << 16) | (channel[1] << 8) | channel[2];
    }
    return image;
}

} // namespace

bool CImageLoaderPPM::isLoadableExtension(const char* fileName) const
{
    return imagefile::nameContains(fileName, ".ppm") || imagefile::nameContains(fileName, ".pgm") ||
           imagefile::nameContains(fileName, ".pbm");
}

bool CImageLoaderPPM::isLoadableContent(io::IReadFile* file) const
{
    u8 magic[2];
    return file && readExactly(file, magic, 2) && magic[0] == 'P' && magic[1] >= '1' && magic[1] <= '6';
}

IImage* CImageLoaderPPM::loadImage(io::IReadFile* file) const
{
    if (!file)
        return nullptr;
    const u64 size = remainingBytes(file);
    // This also ensures that the two bytes of the kind exist and that the size given to the
    // scanner does not go below zero.
    if (size <= 11) {
        fail("PPM file is too short", file);
        return nullptr;
    }
    std::unique_ptr<u8[]> data = allocateZeroed(size);
    if (!data || !readExactly(file, data.get(), size)) {
        fail("Could not read the PPM file", file);
        return nullptr;
    }
    if (data[0] != 'P' || data[1] < '1' || data[1] > '6') {
        fail("Not a PPM, PGM or PBM file", file);
        return nullptr;
    }
    const u8 kind = data[1];
    Scanner scan(data.get() + 2, size - 2);
    u64 width = 0;
    u64 height = 0;
    // The limit is one above the largest side, so a huge number is clamped to a value that is
    // still too large, not to a permitted one.
    if (!scan.number(width, MaxImageSide + 1) || !scan.number(height, MaxImageSide + 1)) {
        fail("PPM file has no valid width and height", file);
        return nullptr;
    }
    if (!saneImageSize(static_cast<s64>(width), static_cast<s64>(height))) {
        fail("PPM image size is out of range", file);
        return nullptr;
    }
    const u32 w = static_cast<u32>(width);
    const u32 h = static_cast<u32>(height);
    // Bitmaps have no maximum value in their header, so they must not reach loadMap, which would
    // take the first samples for it.
    if (kind == '1' || kind == '4')
        return loadBitmap(scan, kind == '1', w, h, file);
    return loadMap(scan, kind, w, h, file);
}

IImageLoader* createImageLoaderPPM() { return new CImageLoaderPPM(); }

} // namespace ulx::video

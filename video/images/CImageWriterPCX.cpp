#include "video/images/CImageWriterPCX.h"

#include "foundation/os/ulxOs.h"
#include "video/IImage.h"
#include "video/images/ImageFileFields.h"

#include <vector>

namespace ulx::video {

namespace {

constexpr u32 kHeaderSize = 128;
constexpr u32 kMaxRun = 63;

// One run as the format stores it: a count byte is needed for a run longer
// than 1 and for a single value that would read as a count.
void putRun(std::vector<u8>& out, u8 value, u32 count)
{
    if (count > 1 || value > 191)
        out.push_back(static_cast<u8>(0xc0 | count));
    out.push_back(value);
}

} // namespace

bool CImageWriterPCX::isWritableExtension(const char* fileName) const
{
    return imagefile::nameContains(fileName, ".pcx");
}

bool CImageWriterPCX::writeImage(io::IWriteFile* file, IImage* image, u32) const
{
    if (!file || !image)
        return false;

    const u32 width = image->size().Width;
    const u32 height = image->size().Height;
    const u32 bytesPerLine = (width + 1) & ~1u;
    // xmax = width - 1 and ymax = height - 1 are 16-bit fields, and so is
    // the even bytes-per-line count: an empty or a wider image cannot be said.
    if (width == 0 || height == 0 || bytesPerLine > 0xffff || height > 0x10000) {
        os::logMessageWithHint("Image size cannot be stored in a PCX file.", file->fileName(), ELL_ERROR);
        return false;
    }

    u8 header[kHeaderSize] = {};
    header[0] = 10; // manufacturer
    header[1] = 5;  // version
    header[2] = 1;  // run-length encoding
    header[3] = 8;  // bits per pixel
    imagefile::putLE16(header + 8, width - 1);
    imagefile::putLE16(header + 10, height - 1);
    imagefile::putLE16(header + 12, 300);
    imagefile::putLE16(header + 14, 300);
    header[65] = 3; // planes
    imagefile::putLE16(header + 66, bytesPerLine);
    imagefile::putLE16(header + 68, 1);
    imagefile::putLE16(header + 70, 800);
    imagefile::putLE16(header + 72, 600);
    if (!imagefile::writeAll(file, header, kHeaderSize))
        return false;

    // One row's three plane lines; the padding value of an odd width stays 0.
    std::vector<u8> line(static_cast<size_t>(bytesPerLine) * 3, 0);
    std::vector<u8> encoded;
    encoded.reserve(line.size() * 2);
    for (u32 y = 0; y < height; ++y) {
        for (u32 x = 0; x < width; ++x) {
            const SColor c = image->getPixel(x, y);
            line[x] = static_cast<u8>(c.red());
            line[bytesPerLine + x] = static_cast<u8>(c.green());
            line[2 * bytesPerLine + x] = static_cast<u8>(c.blue());
        }

        // Runs may go on from one plane into the next; the row ends them.
        encoded.clear();
        u8 value = line[0];
        u32 count = 1;
        for (size_t i = 1; i < line.size(); ++i) {
            if (line[i] == value && count < kMaxRun) {
                ++count;
                continue;
            }
            putRun(encoded, value, count);
            value = line[i];
            count = 1;
        }
        putRun(encoded, value, count);

        if (!imagefile::writeAll(file, encoded.data(), encoded.size()))
            return false;
    }
    return true;
}

IImageWriter* createImageWriterPCX() { return new CImageWriterPCX(); }

} // namespace ulx::video

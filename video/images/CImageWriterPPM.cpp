/*
 * Writes an image as decimal text: three header lines, then three numbers per pixel read through
 * getPixel. The pixel text gathers in one buffer that goes to the file whenever it reaches kChunk,
 * and once more at the end. Any failed write returns false at once and leaves what was already
 * written in the file.
 */
#include "video/images/CImageWriterPPM.h"

#include "video/IImage.h"
#include "video/images/ImageFileFields.h"

#include <cstdio>
#include <vector>

namespace ulx::video {

namespace {

// Text goes out in pieces of about this size rather than one write per pixel.
constexpr size_t kChunk = 64 * 1024;

} // namespace

bool CImageWriterPPM::isWritableExtension(const char* fileName) const
{
    return imagefile::nameContains(fileName, ".ppm");
}

bool CImageWriterPPM::writeImage(io::IWriteFile* file, IImage* image, u32) const
{
    if (!file || !image)
        return false;

    const u32 width = image->size().Width;
    const u32 height = image->size().Height;

    char text[64];
    if (!imagefile::writeAll(file, "P3\n", 3))
        return false;
    // Two 32-bit numbers have at most ten digits each, so the line fits the 64 bytes with room to
    // spare.
    int length = std::snprintf(text, sizeof(text), "%u %u\n", width, height);
    if (!imagefile::writeAll(file, text, static_cast<size_t>(length)))
        return false;
    if (!imagefile::writeAll(file, "255\n", 4))
        return false;

    std::vector<char> out;
    // The size is tested after every pixel, so the buffer can pass kChunk by less than one text
    // and need not grow.
    out.reserve(kChunk + sizeof(text));
    // Counts across rows: at a width of 4, the first line feed falls after the first pixel of the
    // second row.
    u64 pixelNumber = 0;
    for (u32 y = 0; y < height; ++y) {
        for (u32 x = 0; x < width; ++x) {
            const SColor c = image->getPixel(x, y);
            ++pixelNumber;
            // A line feed after every fifth pixel of the whole image.
            length = std::snprintf(text, sizeof(text), "%.3u %.3u %.3u%s", c.red(), c.green(), c.blue(),
                                   pixelNumber % 5 == 0 ? "\n" : "  ");
            out.insert(out.end(), text, text + length);
            if (out.size() >= kChunk) {
                if (!imagefile::writeAll(file, out.data(), out.size()))
                    return false;
                out.clear();
            }
        }
    }
    return imagefile::writeAll(file, out.data(), out.size());
}

IImageWriter* createImageWriterPPM() { return new CImageWriterPPM(); }

} // namespace ulx::video

/*
 * Copies the image into tightly packed rows of 24 or 32 bits and lets libpng compress them.
 * writeImage chooses the layout, converts every row and unlocks the image before encode starts, so
 * libpng sees only the copy. encode owns the libpng structures, and their output comes back
 * through writeData to the file. A libpng error, a failed file write included, jumps back into
 * encode, which returns false, and writeImage then frees its two blocks.
 */
#include "video/images/CImageWriterPNG.h"

#include "foundation/io/IWriteFile.h"
#include "foundation/os/ulxOs.h"
#include "video/ColorConversion.h"
#include "video/IImage.h"
#include "video/images/ImageFileFields.h"

#include <cstdint>
#include <new>

#include <png.h>

namespace ulx::video {

namespace {

// libpng requires that an error handler does not return; the jump lands at the setjmp in encode.
[[noreturn]] void errorHandler(png_structp png, png_const_charp message)
{
    os::logMessageWithHint("PNG FATAL ERROR", message, ELL_ERROR);
    png_longjmp(png, 1);
}

// Warnings go to the engine log rather than to standard error.
void warningHandler(png_structp, png_const_charp message)
{
    os::logMessageWithHint("PNG WARNING", message, ELL_WARNING);
}

void writeData(png_structp png, png_bytep data, png_size_t length)
{
    // The pointer is the file that encode registered with png_set_write_fn.
    io::IWriteFile* file = static_cast<io::IWriteFile*>(png_get_io_ptr(png));
    if (!imagefile::writeAll(file, data, length))
        png_error(png, "Write Error");
}

// An empty function rather than null: given null, libpng would fall back on its default flush,
// which takes the registered pointer for a C FILE.
void flushData(png_structp) {}

// Only plain data lives between setjmp and a jump back, so no destructor is
// skipped when libpng gives up.
bool encode(io::IWriteFile* file, u32 width, u32 height, bool alpha, png_bytepp rows)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, errorHandler, warningHandler);
    if (!png) {
        os::logMessageWithHint("PNGWriter: Internal PNG create write struct failure\n", file->fileName(), ELL_ERROR);
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        os::logMessageWithHint("PNGWriter: Internal PNG create info struct failure\n", file->fileName(), ELL_ERROR);
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Has to come before the libpng calls below, since each of them may raise an error that jumps
    // here. The two create calls above report failure by returning null instead.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }

    png_set_write_fn(png, file, writeData, flushData);
    png_set_IHDR(png, info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // libpng keeps these pointers rather than the pixels, so the rows must stay alive until
    // png_write_png has returned.
    png_set_rows(png, info, rows);
    // The 32-bit pixels are blue, green, red, alpha in memory.
    png_write_png(png, info, alpha ? PNG_TRANSFORM_BGR : PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool CImageWriterPNG::isWritableExtension(const char* fileName) const
{
    return imagefile::nameContains(fileName, ".png");
}

bool CImageWriterPNG::writeImage(io::IWriteFile* file, IImage* image, u32) const
{
    if (!file || !image)
        return false;

    const EColorFormat format = image->colorFormat();
    if (bitsPerPixelOf(format) == 0)
        return false;
    // The one-bit alpha of A1R5G5B5 is kept by widening those pixels to 32 bits; the other formats
    // lose nothing in 24.
    const bool alpha = format == ECF_A1R5G5B5 || format == ECF_A8R8G8B8;
    const u32 width = image->size().Width;
    const u32 height = image->size().Height;
    // Rows carry no padding: a width of 5 takes 20 bytes with alpha and 15 without.
    const size_t rowBytes = static_cast<size_t>(width) * (alpha ? 4 : 3);

    const u8* pixels = static_cast<const u8*>(image->lock());
    if (!pixels && width != 0 && height != 0) {
        image->unlock();
        return false;
    }

    // libpng refuses an empty image itself, with its own message.
    u8* copy = new (std::nothrow) u8[rowBytes * height + 1];
    if (!copy) {
        image->unlock();
        os::logMessageWithHint("PNGWriter: Internal PNG create image failure\n", file->fileName(), ELL_ERROR);
        return false;
    }
    // The extra element keeps the array from being empty when the height is 0.
    png_bytep* rows = new (std::nothrow) png_bytep[static_cast<size_t>(height) + 1];
    if (!rows) {
        image->unlock();
        delete[] copy;
        os::logMessageWithHint("PNGWriter: Internal PNG create row pointers failure\n", file->fileName(), ELL_ERROR);
        return false;
    }

    const u32 pitch = image->pitch();
    const s32 count = static_cast<s32>(width);
    for (u32 y = 0; y < height; ++y) {
        u8* target = copy + rowBytes * y;
        rows[y] = target;
        // A zero width still gets its row pointers but has no pixels to convert, and the source
        // may be null then.
        if (width == 0)
            continue;
        // Source rows are pitch bytes apart, target rows rowBytes apart; the two strides need not
        // match.
        const u8* source = pixels + static_cast<size_t>(y) * pitch;
        switch (format) {
        case ECF_A1R5G5B5:
            convertPixels(source, ECF_A1R5G5B5, count, target, ECF_A8R8G8B8);
            break;
        case ECF_R5G6B5:
            R5G6B5ToR8G8B8(source, count, target);
            break;
        case ECF_R8G8B8:
            copyRow24Bit(source, count, target);
            break;
        case ECF_A8R8G8B8:
            copyRow32Bit(source, count, target);
            break;
        }
    }
    // From here on only the copy is read, so the lock is not held during compression.
    image->unlock();

    const bool written = encode(file, width, height, alpha, rows);
    delete[] rows;
    delete[] copy;
    return written;
}

IImageWriter* createImageWriterPNG() { return new CImageWriterPNG(); }

} // namespace ulx::video

#include "video/images/CImageLoaderPng.h"

#include "foundation/io/IReadFile.h"
#include "foundation/os/ulxOs.h"
#include "video/CImage.h"
#include "video/images/ImageLoaderInput.h"

#include <cstring>
#include <new>

#include <png.h>

namespace ulx::video {

using namespace imageload;

namespace {

[[noreturn]] void errorHandler(png_structp png, png_const_charp message)
{
    os::logMessageWithHint("PNG FATAL ERROR", message, ELL_ERROR);
    png_longjmp(png, 1);
}

// Warnings (unknown chunks, a bad CRC in an ancillary chunk) do not stop
// the load and are not worth a message each.
void warningHandler(png_structp, png_const_charp) {}

void readData(png_structp png, png_bytep data, png_size_t length)
{
    io::IReadFile* file = static_cast<io::IReadFile*>(png_get_io_ptr(png));
    if (!readExactly(file, data, length))
        png_error(png, "Read Error");
}

// Only plain data lives between setjmp and a jump back, so no destructor is
// skipped; what the jump must free is held in volatile pointers.
CImage* decode(io::IReadFile* file)
{
    const char* name = file->fileName();
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, errorHandler, warningHandler);
    if (!png) {
        os::logMessageWithHint("LOAD PNG: Internal PNG create read struct failure\n", name, ELL_ERROR);
        return nullptr;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        os::logMessageWithHint("LOAD PNG: Internal PNG create info struct failure\n", name, ELL_ERROR);
        png_destroy_read_struct(&png, nullptr, nullptr);
        return nullptr;
    }
    CImage* volatile image = nullptr;
    png_bytep* volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        delete[] rows;
        if (image)
            image->releaseReference();
        return nullptr;
    }

    // libpng allocates a chunk's declared length before reading it and only
    // warns when that length is absurd. The chunks of any length that the
    // image does not need (texts, profiles, suggested palettes, exif) are
    // skipped instead, so a forged length cannot ask for gigabytes.
    static const png_byte skipped[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0pCAL\0sCAL";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, skipped, 8);
    png_set_chunk_malloc_max(png, 8u << 20);
    png_set_read_fn(png, file, readData);
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    if (!saneImageSize(width, height)) {
        os::logMessageWithHint("LOAD PNG: image size is out of range\n", name, ELL_ERROR);
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }

    // Deflate gives at most 1032 bytes for one (halved here for the rows of
    // interlaced passes); rows the rest of the file cannot hold mean a cut
    // file, refused before its pixels are allocated.
    const u64 rawBytes = (u64(png_get_rowbytes(png, info)) + 1) * height;
    if (remainingBytes(file) * 1032 < rawBytes / 2) {
        os::logMessageWithHint("LOAD PNG: image data is truncated\n", name, ELL_ERROR);
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }

    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (bitDepth < 8) {
        if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_expand_gray_1_2_4_to_8(png);
        else
            png_set_packing(png);
    }
    if (transparency)
        png_set_tRNS_to_alpha(png);
    if (bitDepth == 16)
        png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    // libpng 1.6 takes no transformation after the update, so the swap into
    // A8R8G8B8 byte order is decided from what the update will give.
    const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || transparency;
    if (alpha)
        png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    const int expectedType = alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    const size_t rowBytes = static_cast<size_t>(width) * (alpha ? 4 : 3);
    if (bitDepth != 8 || colorType != expectedType || png_get_rowbytes(png, info) != rowBytes) {
        os::logMessageWithHint("LOAD PNG: unexpected decoded pixel layout\n", name, ELL_ERROR);
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }

    image = new (std::nothrow) CImage(alpha ? ECF_A8R8G8B8 : ECF_R8G8B8, core::size2du(width, height));
    if (!image || !image->lock()) {
        os::logMessageWithHint("LOAD PNG: Internal PNG create image struct failure\n", name, ELL_ERROR);
        png_destroy_read_struct(&png, &info, nullptr);
        if (image)
            image->releaseReference();
        return nullptr;
    }
    rows = new (std::nothrow) png_bytep[height];
    if (!rows) {
        os::logMessageWithHint("LOAD PNG: Internal PNG create row pointers failure\n", name, ELL_ERROR);
        png_destroy_read_struct(&png, &info, nullptr);
        image->releaseReference();
        return nullptr;
    }
    u8* pixels = static_cast<u8*>(image->lock());
    const u32 pitch = image->pitch();
    for (u32 y = 0; y < height; ++y)
        rows[y] = pixels + static_cast<size_t>(y) * pitch;

    png_read_image(png, rows);
    png_read_end(png, nullptr);
    delete[] rows;
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

} // namespace

bool CImageLoaderPng::isLoadableExtension(const char* fileName) const
{
    if (!fileName)
        return false;
    const char* dot = std::strrchr(fileName, '.');
    return dot && (std::strcmp(dot, ".png") == 0 || std::strcmp(dot, ".PNG") == 0);
}

bool CImageLoaderPng::isLoadableContent(io::IReadFile* file) const
{
    png_byte signature[8];
    return file && readExactly(file, signature, 8) && png_sig_cmp(signature, 0, 8) == 0;
}

IImage* CImageLoaderPng::loadImage(io::IReadFile* file) const
{
    if (!file)
        return nullptr;
    png_byte signature[8];
    if (!readExactly(file, signature, 8)) {
        fail("LOAD PNG: can't read file\n", file);
        return nullptr;
    }
    if (png_sig_cmp(signature, 0, 8) != 0) {
        fail("LOAD PNG: not really a png\n", file);
        return nullptr;
    }
    return decode(file);
}

IImageLoader* createImageLoaderPNG() { return new CImageLoaderPng(); }

} // namespace ulx::video

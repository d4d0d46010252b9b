#include "video/images/CImageLoaderJPG.h"

#include "foundation/io/IReadFile.h"
#include "foundation/os/ulxOs.h"
#include "video/CImage.h"
#include "video/images/ImageFileFields.h"
#include "video/images/ImageLoaderInput.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

namespace ulx::video {

using namespace imageload;

namespace {

// libjpeg's default error exit ends the process; ours jumps back into the
// load, which then fails alone.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    const char* fileName;
};

[[noreturn]] void errorExit(j_common_ptr info)
{
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    text[200 < JMSG_LENGTH_MAX ? 200 : JMSG_LENGTH_MAX - 1] = 0;
    os::logMessageWithHint("JPEG FATAL ERROR", text, ELL_ERROR);
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// The first warning of a load (a premature end, stray bytes) is logged, as
// libjpeg's own reporter does; the rest and all trace messages are not.
void emitMessage(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    ErrorManager* errors = reinterpret_cast<ErrorManager*>(info->err);
    if (errors->pub.num_warnings++ > 0)
        return;
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    os::logMessageWithHint(text, errors->fileName, ELL_WARNING);
}

void initSource(j_decompress_ptr) {}

// Past the end of the data libjpeg gets an end-of-image marker, so a cut
// file ends its scan with what was decoded instead of waiting for more;
// libjpeg pads the rest.
boolean fillInputBuffer(j_decompress_ptr info)
{
    static const JOCTET endOfImage[2] = {0xff, JPEG_EOI};
    WARNMS(info, JWRN_JPEG_EOF);
    info->src->next_input_byte = endOfImage;
    info->src->bytes_in_buffer = 2;
    return TRUE;
}

void skipInputData(j_decompress_ptr info, long count)
{
    jpeg_source_mgr* src = info->src;
    if (count <= 0)
        return;
    if (static_cast<unsigned long>(count) >= src->bytes_in_buffer) {
        src->next_input_byte += src->bytes_in_buffer;
        src->bytes_in_buffer = 0;
        fillInputBuffer(info);
        return;
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= static_cast<size_t>(count);
}

void termSource(j_decompress_ptr) {}

// Only plain data lives between setjmp and a jump back, so no destructor is
// skipped; what the jump must free is held in volatile pointers.
bool decode(const u8* data, size_t size, const char* fileName, u8** outPixels, u32* outWidth, u32* outHeight)
{
    jpeg_decompress_struct info;
    ErrorManager errors;
    u8* volatile pixels = nullptr;
    JSAMPROW* volatile rows = nullptr;

    info.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = errorExit;
    errors.pub.emit_message = emitMessage;
    errors.fileName = fileName;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        delete[] rows;
        delete[] pixels;
        return false;
    }

    jpeg_create_decompress(&info);
    jpeg_source_mgr source;
    source.init_source = initSource;
    source.fill_input_buffer = fillInputBuffer;
    source.skip_input_data = skipInputData;
    source.resync_to_restart = jpeg_resync_to_restart;
    source.term_source = termSource;
    source.next_input_byte = data;
    source.bytes_in_buffer = size;
    info.src = &source;

    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    if (!saneImageSize(info.image_width, info.image_height)) {
        os::logMessageWithHint("JPEG image size is out of range", fileName, ELL_ERROR);
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);

    const u32 width = info.output_width;
    const u32 height = info.output_height;
    const u32 components = static_cast<u32>(info.output_components);
    if (components != 3 || !saneImageSize(width, height)) {
        os::logMessageWithHint("JPEG output is not 8-bit RGB", fileName, ELL_ERROR);
        jpeg_destroy_decompress(&info);
        return false;
    }
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    pixels = new (std::nothrow) u8[rowBytes * height];
    rows = new (std::nothrow) JSAMPROW[height];
    if (!pixels || !rows) {
        os::logMessageWithHint("Out of memory for the image", fileName, ELL_ERROR);
        jpeg_destroy_decompress(&info);
        delete[] rows;
        delete[] pixels;
        return false;
    }
    for (u32 y = 0; y < height; ++y)
        rows[y] = pixels + rowBytes * y;
    // libjpeg decodes ahead of the rows it hands out (a progressive file
    // whole, inside jpeg_start_decompress), so rows keep coming after the
    // data ran out; a call that adds none ends the loop.
    while (info.output_scanline < height) {
        const JDIMENSION before = info.output_scanline;
        jpeg_read_scanlines(&info, rows + info.output_scanline, height - info.output_scanline);
        if (info.output_scanline == before)
            break;
    }
    if (info.output_scanline < height) {
        // Rows the decoder never reached stay black rather than uninitialised.
        std::memset(pixels + rowBytes * info.output_scanline, 0, rowBytes * (height - info.output_scanline));
        jpeg_abort_decompress(&info);
    } else {
        jpeg_finish_decompress(&info);
    }
    jpeg_destroy_decompress(&info);
    delete[] rows;
    *outPixels = pixels;
    *outWidth = width;
    *outHeight = height;
    return true;
}

} // namespace

bool CImageLoaderJPG::isLoadableExtension(const char* fileName) const
{
    return imagefile::nameContains(fileName, ".jpg");
}

bool CImageLoaderJPG::isLoadableContent(io::IReadFile* file) const
{
    if (!file)
        return false;
    u8 head[10];
    if (!readExactly(file, head, sizeof(head)))
        return false;
    return std::memcmp(head + 6, "JFIF", 4) == 0 || std::memcmp(head + 6, "FIFJ", 4) == 0;
}

IImage* CImageLoaderJPG::loadImage(io::IReadFile* file) const
{
    if (!file)
        return nullptr;
    const u64 size = remainingBytes(file);
    if (size == 0) {
        fail("JPEG file is empty", file);
        return nullptr;
    }
    std::unique_ptr<u8[]> data = allocateZeroed(size);
    if (!data || !readExactly(file, data.get(), size)) {
        fail("Could not read the JPEG file", file);
        return nullptr;
    }

    u8* pixels = nullptr;
    u32 width = 0;
    u32 height = 0;
    if (!decode(data.get(), static_cast<size_t>(size), file->fileName(), &pixels, &width, &height))
        return nullptr;

    CImage* image = new (std::nothrow) CImage(ECF_R8G8B8, core::size2du(width, height), pixels, true, true);
    if (!image) {
        delete[] pixels;
        fail("Out of memory for the image", file);
    }
    return image;
}

IImageLoader* createImageLoaderJPG() { return new CImageLoaderJPG(); }

} // namespace ulx::video

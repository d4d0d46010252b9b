/*
 * Encodes an image as a JPEG through libjpeg, one converted row at a time. writeImage picks a row
 * converter from the pixel format, allocates the row and the output buffer, locks the image and
 * hands plain pointers to compress, which drives libjpeg. Compressed bytes collect in the buffer
 * inside Destination, and its callbacks pass them on to the file. A fatal libjpeg error jumps from
 * errorExit back into compress, which returns false, so writeImage still unlocks the image and
 * frees both blocks.
 */
#include "video/images/CImageWriterJPG.h"

#include "foundation/io/IWriteFile.h"
#include "foundation/os/ulxOs.h"
#include "video/ColorConversion.h"
#include "video/IImage.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include <jerror.h>
#include <jpeglib.h>

namespace ulx::video {

namespace {

constexpr size_t kOutputBufferSize = 4096;

using RowConverter = void (*)(const void* source, s32 count, void* target);

// libjpeg's own error exit ends the process; ours ends only this write.
struct ErrorHooks
{
    jpeg_error_mgr manager; // first: libjpeg hands back its address
    // Filled by setjmp in compress before the first libjpeg call that can fail; errorExit may jump
    // only while compress is still running.
    std::jmp_buf jump;
    const char* fileName;
};

[[noreturn]] void errorExit(j_common_ptr info)
{
    char message[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, message);
    os::logMessageWithHint("JPEG FATAL ERROR", message, ELL_ERROR);
    std::longjmp(reinterpret_cast<ErrorHooks*>(info->err)->jump, 1);
}

// Warnings go to the engine log rather than to standard error.
void outputMessage(j_common_ptr info)
{
    char message[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, message);
    os::logMessageWithHint(message, reinterpret_cast<ErrorHooks*>(info->err)->fileName, ELL_WARNING);
}

struct Destination
{
    jpeg_destination_mgr manager; // first: libjpeg hands back its address
    io::IWriteFile* file;
    JOCTET buffer[kOutputBufferSize];
};

void initDestination(j_compress_ptr info)
{
    Destination* d = reinterpret_cast<Destination*>(info->dest);
    d->manager.next_output_byte = d->buffer;
    d->manager.free_in_buffer = kOutputBufferSize;
}

boolean emptyOutputBuffer(j_compress_ptr info)
{
    // libjpeg calls this when the buffer is full. The whole buffer is written and the two counters
    // are not consulted, because libjpeg does not promise that they are up to date here. A short
    // write ends in errorExit through ERREXIT and does not come back.
    Destination* d = reinterpret_cast<Destination*>(info->dest);
    if (d->file->write(d->buffer, static_cast<s32>(kOutputBufferSize)) != static_cast<s32>(kOutputBufferSize))
        ERREXIT(info, JERR_FILE_WRITE);
    d->manager.next_output_byte = d->buffer;
    d->manager.free_in_buffer = kOutputBufferSize;
    return TRUE;
}

void termDestination(j_compress_ptr info)
{
    Destination* d = reinterpret_cast<Destination*>(info->dest);
    // Only the filled part remains to be written: with 4000 bytes still free, the last write is 96
    // bytes.
    const s32 used = static_cast<s32>(kOutputBufferSize - d->manager.free_in_buffer);
    if (used > 0 && d->file->write(d->buffer, used) != used)
        ERREXIT(info, JERR_FILE_WRITE);
}

// Everything between setjmp and a jump back is plain data: no destructor is
// skipped when libjpeg gives up.
bool compress(io::IWriteFile* file, const u8* pixels, u32 width, u32 height, u32 pitch, RowConverter convert,
              int quality, u8* row, Destination* destination)
{
    jpeg_compress_struct info;
    // Zeroed so that jpeg_destroy_compress finds a null memory manager, and does nothing, if
    // jpeg_create_compress fails before it has set one up.
    std::memset(&info, 0, sizeof(info));
    ErrorHooks errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = errorExit;
    errors.manager.output_message = outputMessage;
    errors.fileName = file->fileName();

    // The first pass returns 0 and goes on; a jump from errorExit arrives here with 1 and releases
    // whatever libjpeg had allocated so far.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }

    jpeg_create_compress(&info);
    destination->file = file;
    destination->manager.init_destination = initDestination;
    destination->manager.empty_output_buffer = emptyOutputBuffer;
    destination->manager.term_destination = termDestination;
    info.dest = &destination->manager;

    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The order matters: the defaults depend on the input colour space set above, and they reset
    // the quality, so jpeg_set_quality has to follow them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);

    JSAMPROW rows[1] = {row};
    for (u32 y = 0; y < height; ++y) {
        // Every row is converted into the same buffer, which libjpeg has consumed by the time
        // jpeg_write_scanlines returns. The source advances by pitch, which may be more than the
        // pixel bytes of a row.
        convert(pixels + static_cast<size_t>(y) * pitch, static_cast<s32>(width), row);
        jpeg_write_scanlines(&info, rows, 1);
    }
    // Finishing also calls termDestination; without it the tail of the file would stay in the
    // buffer.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

bool CImageWriterJPG::isWritableExtension(const char* fileName) const
{
    if (!fileName)
        return false;
    // Only the text from the last dot counts, and case matters: "a.jpg" passes, "a.jpg.bak" and
    // "a.JPG" do not.
    const char* dot = std::strrchr(fileName, '.');
    return dot && (std::strcmp(dot, ".jpg") == 0 || std::strcmp(dot, ".jpeg") == 0);
}

bool CImageWriterJPG::writeImage(io::IWriteFile* file, IImage* image, u32 parameter) const
{
    if (!file || !image)
        return false;

    RowConverter convert = nullptr;
    switch (image->colorFormat()) {
    case ECF_A1R5G5B5:
        convert = A1R5G5B5ToR8G8B8;
        break;
    case ECF_R5G6B5:
        convert = R5G6B5ToR8G8B8;
        break;
    case ECF_R8G8B8:
        convert = copyRow24Bit;
        break;
    case ECF_A8R8G8B8:
        convert = A8R8G8B8ToR8G8B8;
        break;
    default:
        return false;
    }

    const u32 width = image->size().Width;
    const u32 height = image->size().Height;
    // 0 selects 75 and values above 100 are capped: 40 stays 40, 250 becomes 100.
    const int quality = parameter == 0 ? 75 : (parameter > 100 ? 100 : static_cast<int>(parameter));

    // libjpeg refuses an empty image itself, with its own message.
    u8* row = new (std::nothrow) u8[static_cast<size_t>(width) * 3 + 1];
    Destination* destination = new (std::nothrow) Destination;
    if (!row || !destination) {
        delete[] row;
        delete destination;
        os::logMessageWithHint("JPEG writer: could not allocate the row buffer", file->fileName(), ELL_ERROR);
        return false;
    }

    const u8* pixels = static_cast<const u8*>(image->lock());
    bool written = false;
    // Null pixels are a failure only when there is something to read; for an empty image compress
    // still runs and fails at libjpeg's size check, before the row loop.
    if (pixels || width == 0 || height == 0)
        written = compress(file, pixels, width, height, image->pitch(), convert, quality, row, destination);
    image->unlock();
    delete destination;
    delete[] row;
    return written;
}

IImageWriter* createImageWriterJPG() { return new CImageWriterJPG(); }

} // namespace ulx::video

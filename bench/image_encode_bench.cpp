// PNG and JPEG encoding of a large image through our writers, beside libpng
// and libjpeg called directly on the same pixels with the same settings
// (default compression and filters; quality 75, 4:2:0) into memory. The gap
// is what our row conversion, copying and file layer cost.

#include "tests/support/InMemoryWriteFile.h"
#include "video/CImage.h"
#include "video/images/CImageWriterJPG.h"
#include "video/images/CImageWriterPNG.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <vector>

using namespace ulx;
using namespace ulx::video;

namespace {

constexpr u32 side = 1024;

// A photograph-like picture: smooth gradients with a little noise, so that
// neither encoder meets a degenerate case.
CImage* makePicture(EColorFormat format)
{
    auto* image = new CImage(format, core::size2du(side, side));
    u32 state = 1;
    for (u32 y = 0; y < side; ++y)
        for (u32 x = 0; x < side; ++x) {
            state = state * 1664525u + 1013904223u;
            const u32 n = (state >> 28) & 7;
            const u32 r = ((x * 255) / side + n) & 0xff;
            const u32 g = (((x + y) * 127) / side + n) & 0xff;
            const u32 b = ((y * 255) / side + (n >> 1)) & 0xff;
            image->putPixel(x, y, SColor(0xff000000u | (r << 16) | (g << 8) | b));
        }
    return image;
}

struct Pictures
{
    CImage* rgb = makePicture(ECF_R8G8B8);
    CImage* argb = makePicture(ECF_A8R8G8B8);
    ~Pictures()
    {
        rgb->releaseReference();
        argb->releaseReference();
    }
};

Pictures& pictures()
{
    static Pictures p;
    return p;
}

CImage* pictureFor(benchmark::State& state) { return state.range(0) == 24 ? pictures().rgb : pictures().argb; }

void encodeWithWriter(benchmark::State& state, IImageWriter* writer)
{
    CImage* image = pictureFor(state);
    // Keeps the bytes of the last encoding; the buffer is reused between runs.
    test::InMemoryWriteFile sink("bench.out");
    for (auto _ : state) {
        sink.clear();
        if (!writer->writeImage(&sink, image, 75))
            state.SkipWithError("write failed");
        benchmark::DoNotOptimize(sink.bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * image->dataSizeInBytes());
    state.counters["file_bytes"] = static_cast<double>(sink.bytes.size());
    writer->releaseReference();
}

void BM_PngEncode_ulx(benchmark::State& state) { encodeWithWriter(state, createImageWriterPNG()); }
void BM_JpegEncode_ulx(benchmark::State& state) { encodeWithWriter(state, createImageWriterJPG()); }

void pngWrite(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<u8>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void pngFlush(png_structp) {}

// libpng straight on the image rows: no copy of the image.
void BM_PngEncode_libpng(benchmark::State& state)
{
    CImage* image = pictureFor(state);
    const bool alpha = image->colorFormat() == ECF_A8R8G8B8;
    std::vector<png_bytep> rows(side);
    for (u32 y = 0; y < side; ++y)
        rows[y] = static_cast<u8*>(image->lock()) + static_cast<size_t>(y) * image->pitch();
    std::vector<u8> out;
    for (auto _ : state) {
        out.clear();
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, &info);
            state.SkipWithError("libpng failed");
            break;
        }
        png_set_write_fn(png, &out, pngWrite, pngFlush);
        png_set_IHDR(png, info, side, side, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_rows(png, info, rows.data());
        png_write_png(png, info, alpha ? PNG_TRANSFORM_BGR : PNG_TRANSFORM_IDENTITY, nullptr);
        png_destroy_write_struct(&png, &info);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * image->dataSizeInBytes());
    state.counters["file_bytes"] = static_cast<double>(out.size());
}

// libjpeg-turbo straight on the image rows: RGB as it is, the 32-bit pixels
// through its own BGRA input (bytes blue, green, red, alpha in memory).
void BM_JpegEncode_libjpeg(benchmark::State& state)
{
    CImage* image = pictureFor(state);
    const bool argb = image->colorFormat() == ECF_A8R8G8B8;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    for (auto _ : state) {
        jpeg_compress_struct info;
        jpeg_error_mgr errors;
        info.err = jpeg_std_error(&errors);
        jpeg_create_compress(&info);
        jpeg_mem_dest(&info, &buffer, &size);
        info.image_width = side;
        info.image_height = side;
        info.input_components = argb ? 4 : 3;
        info.in_color_space = argb ? JCS_EXT_BGRA : JCS_RGB;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 75, TRUE);
        jpeg_start_compress(&info, TRUE);
        u8* pixels = static_cast<u8*>(image->lock());
        while (info.next_scanline < info.image_height) {
            JSAMPROW row = pixels + static_cast<size_t>(info.next_scanline) * image->pitch();
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        benchmark::DoNotOptimize(buffer);
    }
    std::free(buffer);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * image->dataSizeInBytes());
    state.counters["file_bytes"] = static_cast<double>(size);
}

} // namespace

// The argument is the source's bits per pixel: 24 (R8G8B8) or 32 (A8R8G8B8).
BENCHMARK(BM_PngEncode_ulx)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngEncode_libpng)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegEncode_ulx)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegEncode_libjpeg)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);

// Decoding large PNG, JPEG, BMP and TGA files from memory: our loaders
// against stb_image and against libpng and libjpeg used directly. The files
// are made once per run: a 2048 x 2048 picture of gradients with a little
// noise, as photographs and painted textures look to a compressor.

#include "foundation/io/IReadFile.h"
#include "video/IImage.h"
#include "video/images/CImageLoaderBMP.h"
#include "video/images/CImageLoaderJPG.h"
#include "video/images/CImageLoaderPng.h"
#include "video/images/CImageLoaderTGA.h"

#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#include <stb/stb_image.h>

using namespace ulx;

namespace {

// Times the decoding of complete image files held in memory. One generated picture is encoded into
// PNG, JPEG, BMP and TGA files, and function-local statics keep the picture and each file after
// first use, so all decoders of a format read identical bytes. runLoader and runStb receive the
// finished file as an argument, so it is built before their loops start. The libpng and libjpeg
// benchmarks instead drive those libraries step by step into a pixel buffer that they reuse.
// Throughput is counted as 4 bytes per pixel for every format.
constexpr u32 Side = 2048;

// Red, green, blue, alpha bytes.
std::vector<u8> picture()
{
    std::vector<u8> rgba(size_t(Side) * Side * 4);
    u32 state = 1;
    for (u32 y = 0; y < Side; ++y)
        for (u32 x = 0; x < Side; ++x) {
            // A linear congruential generator that always starts from 1, so each run gets the same
            // picture. Unsigned overflow wraps and is part of the method.
            state = state * 1664525u + 1013904223u;
            // Takes bits 28 to 30, a value from 0 to 7. The first state is 1015568748, whose noise
            // is 3, so the first pixel is 3, 3, 3, 255.
            const u32 noise = (state >> 28) & 7;
            u8* p = &rgba[(size_t(y) * Side + x) * 4];
            // The gradient reaches 255 at x = 2040, and noise can lift it to 262; the cast wraps
            // that to 6.
            p[0] = static_cast<u8>((x >> 3) + noise);
            p[1] = static_cast<u8>((y >> 3) + noise);
            p[2] = static_cast<u8>(((x + y) >> 4) + noise);
            // The left half is opaque. In the right half alpha climbs from 0 to 255 down the rows
            // and starts again every 256 rows.
            p[3] = static_cast<u8>(x < Side / 2 ? 255 : (y & 0xff));
        }
    return rgba;
}

const std::vector<u8>& source()
{
    static const std::vector<u8> rgba = picture();
    return rgba;
}

// libpng calls this for each piece of output; the io pointer is the vector that makePng registered
// with png_set_write_fn.
void appendPng(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<u8>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

std::vector<u8> makePng()
{
    std::vector<u8> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, with a nonzero result from setjmp. The file is
    // then empty, and the decoders get no valid image from it.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendPng, nullptr);
    png_set_IHDR(png, info, Side, Side, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (u32 y = 0; y < Side; ++y)
        png_write_row(png, const_cast<u8*>(&source()[size_t(y) * Side * 4]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<u8> makeJpeg()
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // The library allocates the buffer itself, as buffer is null, and sets the final pointer and
    // size when compression finishes. The caller has to free it.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = Side;
    info.image_height = Side;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that must be set first; the quality comes
    // after, because this call would reset it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<u8> row(size_t(Side) * 3);
    while (info.next_scanline < Side) {
        const u8* s = &source()[size_t(info.next_scanline) * Side * 4];
        // JPEG has no alpha, so three of every four bytes are copied.
        for (u32 x = 0; x < Side; ++x)
            std::memcpy(&row[x * 3], s + x * 4, 3);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Copied out only after jpeg_finish_compress, when size is final, and before the buffer is
    // freed.
    std::vector<u8> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// Stores the low byte first, as BMP and TGA headers need on any machine. The vector must already
// reach past the field, since nothing grows here.
void put16(std::vector<u8>& b, size_t at, u32 v)
{
    b[at] = static_cast<u8>(v);
    b[at + 1] = static_cast<u8>(v >> 8);
}

// Two little-endian halves, low half first: 2048 is stored as the bytes 0, 8, 0, 0.
void put32(std::vector<u8>& b, size_t at, u32 v)
{
    put16(b, at, v & 0xffff);
    put16(b, at + 2, v >> 16);
}

// 24-bit, bottom-up rows of blue, green, red.
std::vector<u8> makeBmp()
{
    // BMP rows must fill a multiple of 4 bytes. 2048 * 3 = 6144 already does, so there is no
    // padding; another Side could need some.
    const size_t pitch = size_t(Side) * 3;
    // 54 is the 14-byte file header plus the 40-byte info header. Fields not set below stay zero,
    // among them the compression field, which means uncompressed.
    std::vector<u8> b(54 + pitch * Side);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, static_cast<u32>(b.size()));
    put32(b, 10, 54);
    put32(b, 14, 40);
    put32(b, 18, Side);
    // A positive height marks the rows as bottom-up, which is why the loop below takes source row
    // 2047 for y = 0.
    put32(b, 22, Side);
    put16(b, 26, 1);
    put16(b, 28, 24);
    put32(b, 34, static_cast<u32>(pitch * Side));
    for (u32 y = 0; y < Side; ++y)
        for (u32 x = 0; x < Side; ++x) {
            const u8* s = &source()[(size_t(Side - 1 - y) * Side + x) * 4];
            u8* d = &b[54 + y * pitch + x * 3];
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
        }
    return b;
}

// 32-bit, top-left origin, blue, green, red, alpha; raw or run-length.
std::vector<u8> makeTga(bool rle)
{
    // The header is 18 bytes with no image ID or colour map after it, so pixels are appended
    // straight behind it.
    std::vector<u8> b(18, 0);
    b[2] = rle ? 10 : 2;
    put16(b, 12, Side);
    put16(b, 14, Side);
    b[16] = 32;
    // Bit 0x20 puts the origin at the top left, so rows go out in source order; the low 8 is the
    // number of alpha bits.
    b[17] = 0x28;
    for (u32 y = 0; y < Side; ++y) {
        const u8* row = &source()[size_t(y) * Side * 4];
        u32 x = 0;
        // Each pass writes one packet, or one pixel when raw. Packets end with the row at the
        // latest, as both counts stop at Side.
        while (x < Side) {
            const auto bgra = [&](u32 at) {
                const u8* p = row + at * 4;
                b.insert(b.end(), {p[2], p[1], p[0], p[3]});
            };
            if (!rle) {
                bgra(x++);
                continue;
            }
            u32 run = 1;
            while (x + run < Side && run < 128 && std::memcmp(row + x * 4, row + (x + run) * 4, 4) == 0)
                ++run;
            if (run > 1) {
                // A run packet has the high bit set and stores the length less one: 2 pixels give
                // 129, and the limit of 128 gives 255. A single pixel value follows.
                b.push_back(static_cast<u8>(127 + run));
                bgra(x);
                x += run;
                continue;
            }
            // Grows while neighbouring pixels differ, so the packet also takes the first pixel of
            // a following run. A B C C C becomes a raw packet of A B C and then a run of two C.
            u32 raw = 1;
            while (x + raw < Side && raw < 128 &&
                   std::memcmp(row + (x + raw - 1) * 4, row + (x + raw) * 4, 4) != 0)
                ++raw;
            // The high bit stays clear for a raw packet: 1 to 128 pixels are stored as 0 to 127.
            b.push_back(static_cast<u8>(raw - 1));
            for (u32 k = 0; k < raw; ++k)
                bgra(x + k);
            x += raw;
        }
    }
    return b;
}

const std::vector<u8>& pngFile()
{
    static const std::vector<u8> f = makePng();
    return f;
}
const std::vector<u8>& jpegFile()
{
    static const std::vector<u8> f = makeJpeg();
    return f;
}
const std::vector<u8>& bmpFile()
{
    static const std::vector<u8> f = makeBmp();
    return f;
}
const std::vector<u8>& tgaFile()
{
    static const std::vector<u8> f = makeTga(false);
    return f;
}
const std::vector<u8>& tgaRleFile()
{
    static const std::vector<u8> f = makeTga(true);
    return f;
}

// Takes over the caller's reference to loader and releases it at the end, also after a failed
// load. Creating the file object and releasing the image are part of the timed work.
void runLoader(benchmark::State& state, video::IImageLoader* loader, const std::vector<u8>& file)
{
    for (auto _ : state) {
        // A new file object for each iteration, so every load starts at the first byte.
        io::IReadFile* in = io::makeMemoryReadFile(file.data(), static_cast<s32>(file.size()), "bench", false);
        video::IImage* image = loader->loadImage(in);
        if (!image) {
            state.SkipWithError("load failed");
            in->releaseReference();
            // SkipWithError does not leave the loop by itself, so the break is needed.
            break;
        }
        benchmark::DoNotOptimize(image->lock());
        image->releaseReference();
        in->releaseReference();
    }
    loader->releaseReference();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Side * Side * 4);
}

// components is the number of channels stb must deliver, whatever the file holds; the file's own
// count goes to n. Allocating and freeing the pixels is timed, as it happens inside the loop.
void runStb(benchmark::State& state, const std::vector<u8>& file, int components)
{
    for (auto _ : state) {
        int w = 0;
        int h = 0;
        int n = 0;
        stbi_uc* pixels = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &n, components);
        if (!pixels) {
            state.SkipWithError("stb load failed");
            break;
        }
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Side * Side * 4);
}

// ---- PNG ---------------------------------------------------------------------

void BM_DecodePNG_ulx(benchmark::State& state) { runLoader(state, video::createImageLoaderPNG(), pngFile()); }

void BM_DecodePNG_stb(benchmark::State& state) { runStb(state, pngFile(), 4); }

// A read position in a PNG file in memory; file is borrowed and at counts the bytes already handed
// to libpng.
struct PngReader {
    const std::vector<u8>* file;
    size_t at;
};

void readPng(png_structp png, png_bytep data, png_size_t length)
{
    auto* r = static_cast<PngReader*>(png_get_io_ptr(png));
    // png_error does not return but jumps to the setjmp in the benchmark, so a short file never
    // reaches the copy.
    if (r->at + length > r->file->size())
        png_error(png, "Read Error");
    std::memcpy(data, r->file->data() + r->at, length);
    r->at += length;
}

// The same transformations our loader asks for, into one block of rows.
void BM_DecodePNG_libpng(benchmark::State& state)
{
    std::vector<u8> pixels(size_t(Side) * Side * 4);
    // libpng writes through these row pointers into one block. The 8192 bytes between rows fit
    // 2048 pixels of four 8-bit channels, the format makePng writes.
    std::vector<png_bytep> rows(Side);
    for (u32 y = 0; y < Side; ++y)
        rows[y] = &pixels[size_t(y) * Side * 4];
    for (auto _ : state) {
        PngReader reader{&pngFile(), 0};
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // Must be in place before the first read, since any later error jumps here.
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_read_struct(&png, &info, nullptr);
            state.SkipWithError("libpng failed");
            break;
        }
        png_set_read_fn(png, &reader, readPng);
        png_read_info(png, info);
        // Has to stand between reading the header and png_read_update_info, which puts the
        // requested swap of red and blue into effect.
        png_set_bgr(png);
        png_read_update_info(png, info);
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Side * Side * 4);
}

// ---- JPEG --------------------------------------------------------------------

void BM_DecodeJPEG_ulx(benchmark::State& state) { runLoader(state, video::createImageLoaderJPG(), jpegFile()); }

void BM_DecodeJPEG_stb(benchmark::State& state) { runStb(state, jpegFile(), 3); }

void BM_DecodeJPEG_libjpeg(benchmark::State& state)
{
    std::vector<u8> pixels(size_t(Side) * Side * 3);
    for (auto _ : state) {
        jpeg_decompress_struct info;
        jpeg_error_mgr errors;
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, jpegFile().data(), static_cast<unsigned long>(jpegFile().size()));
        jpeg_read_header(&info, TRUE);
        // jpeg_read_header chooses a default output colour space, so this choice must follow it
        // and precede jpeg_start_decompress.
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        while (info.output_scanline < info.output_height) {
            // jpeg_read_scanlines advances output_scanline, which both picks the next row and ends
            // the loop.
            JSAMPROW row = &pixels[size_t(info.output_scanline) * Side * 3];
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Side * Side * 4);
}

// ---- BMP and TGA -------------------------------------------------------------

void BM_DecodeBMP_ulx(benchmark::State& state) { runLoader(state, video::createImageLoaderBMP(), bmpFile()); }
// Three channels, as the BMP file has no alpha; the TGA files below are read with four.
void BM_DecodeBMP_stb(benchmark::State& state) { runStb(state, bmpFile(), 3); }
void BM_DecodeTGA_ulx(benchmark::State& state) { runLoader(state, video::createImageLoaderTGA(), tgaFile()); }
void BM_DecodeTGA_stb(benchmark::State& state) { runStb(state, tgaFile(), 4); }
// Runs in this file are short. Green in a row changes only with the noise, so equal neighbours
// need equal noise, and red steps every 8 pixels, so no run exceeds 8 pixels.
void BM_DecodeTGARLE_ulx(benchmark::State& state) { runLoader(state, video::createImageLoaderTGA(), tgaRleFile()); }
void BM_DecodeTGARLE_stb(benchmark::State& state) { runStb(state, tgaRleFile(), 4); }

} // namespace

BENCHMARK(BM_DecodePNG_ulx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePNG_stb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePNG_libpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeJPEG_ulx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeJPEG_stb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeJPEG_libjpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBMP_ulx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBMP_stb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeTGA_ulx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeTGA_stb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeTGARLE_ulx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeTGARLE_stb)->Unit(benchmark::kMillisecond);

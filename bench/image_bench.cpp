// Blits, fills and format conversion of large images, beside memcpy/memset
// (the bandwidth ceiling) and pixman doing the same work on the same memory.

#include "video/CImage.h"
#include "video/ColorConversion.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <random>

using namespace ulx;
using namespace ulx::video;

namespace {

// Times copies, fills, blends and format conversions of square images, with pixman or a C library
// call doing a matching amount of work beside them. The benchmarks get their pixels from
// surface(), which makes a Surface for a format and seed on first use and hands the same one out
// afterwards. Seed 1 is the source and is only read; seed 2 is the destination, so its pixels
// carry over from one benchmark to the next. Every timed loop clobbers memory after its work, and
// setBytes turns the iterations into a throughput.
constexpr u32 side = 2048; // 16 MB at 32 bits: well beyond the caches

// pixman names channels from the high bits of a pixel down to the low ones. On a little-endian
// machine b8g8r8 therefore has red in the first byte, although the name starts with blue.
pixman_format_code_t pixmanFormat(EColorFormat f)
{
    switch (f) {
    case ECF_A1R5G5B5:
        return PIXMAN_a1r5g5b5;
    case ECF_R5G6B5:
        return PIXMAN_r5g6b5;
    case ECF_R8G8B8:
        return PIXMAN_b8g8r8; // bytes red, green, blue in memory
    default:
        return PIXMAN_a8r8g8b8;
    }
}

// One of our images and a pixman image on the same pixels.
struct Surface {
    CImage* image;
    // Wraps the pixels of image without owning them, so it must not outlive image.
    pixman_image_t* pixman;

    Surface(EColorFormat f, u32 seed)
    {
        image = new CImage(f, core::size2du(side, side));
        std::mt19937 rng(seed);
        u8* p = static_cast<u8*>(image->lock());
        // Writes every byte once, so the memory is already paged in before anything is timed. The
        // alpha bytes are random as well, which gives the blending benchmarks a mixture of
        // transparent, partly transparent and opaque pixels.
        for (u32 i = 0; i < image->dataSizeInBytes(); ++i)
            p[i] = static_cast<u8>(rng());
        // The stride here is in bytes, whereas pixman_blt and pixman_fill take it in 32-bit words;
        // see strideWords().
        pixman = pixman_image_create_bits(pixmanFormat(f), side, side, reinterpret_cast<uint32_t*>(p),
                                          static_cast<int>(image->pitch()));
    }
    ~Surface()
    {
        // The pixman image goes first, while the pixels it points to still exist.
        pixman_image_unref(pixman);
        image->releaseReference();
    }
    u8* bits() const { return static_cast<u8*>(image->lock()); }
    // The division is exact only for a pitch that is a multiple of 4. At 2048 pixels a row of
    // 16-bit pixels takes 4096 bytes, or 1024 words.
    int strideWords() const { return static_cast<int>(image->pitch() / 4); }
};

// One source and one destination per format, made once: ours and the peers
// then work on the very same memory, so placement effects (page colouring,
// 4K aliasing between source and destination) hit both sides alike.
Surface& surface(EColorFormat f, u32 seed)
{
    // Indexed directly by the format's enum value and the seed, so formats must have values 0 to 3
    // and seeds 0 to 2. A new format or a third image needs larger bounds here. The surfaces stay
    // alive until the program ends.
    static Surface* surfaces[4][3] = {};
    Surface*& s = surfaces[f][seed];
    if (!s)
        s = new Surface(f, seed);
    return *s;
}

// Takes the bytes of one iteration as u64, so the product with the iteration count is computed in
// 64 bits.
void setBytes(benchmark::State& state, u64 bytesPerIteration)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytesPerIteration));
}

// ---- copy, same format -----------------------------------------------------

void BM_Copy32_ulx(benchmark::State& state)
{
    Surface& s = surface(ECF_A8R8G8B8, 1);
    Surface& d = surface(ECF_A8R8G8B8, 2);
    for (auto _ : state) {
        s.image->copyTo(d.image, core::position2di(0, 0));
        // Makes the compiler assume that all memory may be read here, so it cannot drop or merge
        // the writes of successive iterations.
        benchmark::ClobberMemory();
    }
    setBytes(state, s.image->dataSizeInBytes());
}
BENCHMARK(BM_Copy32_ulx);

void BM_Copy32_memcpy(benchmark::State& state)
{
    Surface& s = surface(ECF_A8R8G8B8, 1);
    Surface& d = surface(ECF_A8R8G8B8, 2);
    for (auto _ : state) {
        // One block covers the whole image, because both surfaces have the same format and size
        // and so the same layout.
        std::memcpy(d.bits(), s.bits(), s.image->dataSizeInBytes());
        benchmark::ClobberMemory();
    }
    setBytes(state, s.image->dataSizeInBytes());
}
BENCHMARK(BM_Copy32_memcpy);

void BM_Copy32_pixman(benchmark::State& state)
{
    Surface& s = surface(ECF_A8R8G8B8, 1);
    Surface& d = surface(ECF_A8R8G8B8, 2);
    for (auto _ : state) {
        // After the strides come the two pixel depths, then the source position, the destination
        // position and the size.
        pixman_blt(reinterpret_cast<uint32_t*>(s.bits()), reinterpret_cast<uint32_t*>(d.bits()), s.strideWords(),
                   d.strideWords(), 32, 32, 0, 0, 0, 0, side, side);
        benchmark::ClobberMemory();
    }
    setBytes(state, s.image->dataSizeInBytes());
}
BENCHMARK(BM_Copy32_pixman);

// A sub-rectangle at an odd position: row copies rather than one block.
void BM_CopyRect16_ulx(benchmark::State& state)
{
    Surface& s = surface(ECF_A1R5G5B5, 1);
    Surface& d = surface(ECF_A1R5G5B5, 2);
    // The lower right corner is exclusive: columns 1 to 2045 give 2045 pixels, and the rows
    // likewise. That is the side - 3 used for the byte count, 2045 * 2045 * 2 = 8364050 bytes.
    const core::recti rect(1, 1, side - 2, side - 2);
    for (auto _ : state) {
        s.image->copyTo(d.image, core::position2di(1, 1), rect, nullptr);
        benchmark::ClobberMemory();
    }
    setBytes(state, u64(side - 3) * (side - 3) * 2);
}
BENCHMARK(BM_CopyRect16_ulx);

void BM_CopyRect16_memcpy(benchmark::State& state)
{
    Surface& s = surface(ECF_A1R5G5B5, 1);
    Surface& d = surface(ECF_A1R5G5B5, 2);
    for (auto _ : state) {
        // Rows 1 to 2045, the same rectangle as in the benchmark above. The 2 added to each
        // address skips one 16-bit pixel, so each row starts off a 4-byte boundary.
        for (u32 y = 1; y < side - 2; ++y)
            std::memcpy(d.bits() + y * d.image->pitch() + 2, s.bits() + y * s.image->pitch() + 2, (side - 3) * 2);
        benchmark::ClobberMemory();
    }
    setBytes(state, u64(side - 3) * (side - 3) * 2);
}
BENCHMARK(BM_CopyRect16_memcpy);

void BM_CopyRect16_pixman(benchmark::State& state)
{
    Surface& s = surface(ECF_A1R5G5B5, 1);
    Surface& d = surface(ECF_A1R5G5B5, 2);
    for (auto _ : state) {
        pixman_blt(reinterpret_cast<uint32_t*>(s.bits()), reinterpret_cast<uint32_t*>(d.bits()), s.strideWords(),
                   d.strideWords(), 16, 16, 1, 1, 1, 1, side - 3, side - 3);
        benchmark::ClobberMemory();
    }
    setBytes(state, u64(side - 3) * (side - 3) * 2);
}
BENCHMARK(BM_CopyRect16_pixman);

// ---- fills -----------------------------------------------------------------

void BM_Fill32_ulx(benchmark::State& state)
{
    Surface& d = surface(ECF_A8R8G8B8, 2);
    for (auto _ : state) {
        d.image->fill(0xff336699);
        benchmark::ClobberMemory();
    }
    setBytes(state, d.image->dataSizeInBytes());
}
BENCHMARK(BM_Fill32_ulx);

void BM_Fill32_memset(benchmark::State& state)
{
    Surface& d = surface(ECF_A8R8G8B8, 2);
    for (auto _ : state) {
        // memset can only repeat a single byte, so the pixels become 0x33333333 instead of the
        // colour used by the other two fills. The number of bytes written is the same.
        std::memset(d.bits(), 0x33, d.image->dataSizeInBytes());
        benchmark::ClobberMemory();
    }
    setBytes(state, d.image->dataSizeInBytes());
}
BENCHMARK(BM_Fill32_memset);

void BM_Fill32_pixman(benchmark::State& state)
{
    Surface& d = surface(ECF_A8R8G8B8, 2);
    for (auto _ : state) {
        pixman_fill(reinterpret_cast<uint32_t*>(d.bits()), d.strideWords(), 32, 0, 0, side, side, 0xff336699);
        benchmark::ClobberMemory();
    }
    setBytes(state, d.image->dataSizeInBytes());
}
BENCHMARK(BM_Fill32_pixman);

// fillRect with an opaque colour on a 16-bit image of odd width: the blitter's
// two-pixels-per-word path.
void BM_FillRect16_ulx(benchmark::State& state)
{
    Surface& d = surface(ECF_A1R5G5B5, 2);
    // Starting at column 1 leaves 2047 pixels per row, an odd count that cannot be split wholly
    // into pairs.
    const core::recti rect(1, 0, side, side);
    for (auto _ : state) {
        d.image->fillRect(rect, 0xffff8000);
        benchmark::ClobberMemory();
    }
    setBytes(state, u64(side - 1) * side * 2);
}
BENCHMARK(BM_FillRect16_ulx);

void BM_FillRect16_pixman(benchmark::State& state)
{
    Surface& d = surface(ECF_A1R5G5B5, 2);
    const u32 c = colorA8R8G8B8ToA1R5G5B5(0xffff8000);
    for (auto _ : state) {
        // The 16-bit colour is put in both halves of the word, so a fill that stores two pixels at
        // once writes the right value in each: 0xfe00 becomes 0xfe00fe00.
        pixman_fill(reinterpret_cast<uint32_t*>(d.bits()), d.strideWords(), 16, 1, 0, side - 1, side, c | (c << 16));
        benchmark::ClobberMemory();
    }
    setBytes(state, u64(side - 1) * side * 2);
}
BENCHMARK(BM_FillRect16_pixman);

// A half-transparent colour over the image.
void BM_BlendRect32_ulx(benchmark::State& state)
{
    Surface& d = surface(ECF_A8R8G8B8, 2);
    const core::recti rect(0, 0, side, side);
    for (auto _ : state) {
        d.image->fillRect(rect, 0x80ff8040);
        benchmark::ClobberMemory();
    }
    setBytes(state, d.image->dataSizeInBytes());
}
BENCHMARK(BM_BlendRect32_ulx);

void BM_BlendRect32_pixman(benchmark::State& state)
{
    Surface& d = surface(ECF_A8R8G8B8, 2);
    // pixman wants a premultiplied colour; the cost is what matters here.
    const pixman_color_t color = {0x8080, 0x4040, 0x2020, 0x8080};
    const pixman_rectangle16_t rect = {0, 0, static_cast<uint16_t>(side), static_cast<uint16_t>(side)};
    for (auto _ : state) {
        // The colour is 0x80ff8040 with each channel multiplied by alpha 0x80 / 0xff: red 0xff
        // gives 0x80, green 0x80 gives 0x40 and blue 0x40 gives 0x20. pixman takes 16 bits per
        // channel, hence each byte is doubled, as in 0x8080.
        pixman_image_fill_rectangles(PIXMAN_OP_OVER, d.pixman, &color, 1, &rect);
        benchmark::ClobberMemory();
    }
    setBytes(state, d.image->dataSizeInBytes());
}
BENCHMARK(BM_BlendRect32_pixman);

// ---- copy with alpha -------------------------------------------------------

void BM_CopyAlpha32_ulx(benchmark::State& state)
{
    Surface& s = surface(ECF_A8R8G8B8, 1);
    Surface& d = surface(ECF_A8R8G8B8, 2);
    const core::recti rect(0, 0, side, side);
    for (auto _ : state) {
        s.image->copyBlended(d.image, core::position2di(0, 0), rect, 0xffffffff, nullptr);
        benchmark::ClobberMemory();
    }
    setBytes(state, s.image->dataSizeInBytes());
}
BENCHMARK(BM_CopyAlpha32_ulx);

void BM_CopyAlpha32_pixman(benchmark::State& state)
{
    Surface& s = surface(ECF_A8R8G8B8, 1);
    Surface& d = surface(ECF_A8R8G8B8, 2);
    for (auto _ : state) {
        // OVER blends the source by its own alpha; the null argument means that no mask is
        // applied.
        pixman_image_composite32(PIXMAN_OP_OVER, s.pixman, nullptr, d.pixman, 0, 0, 0, 0, 0, 0, side, side);
        benchmark::ClobberMemory();
    }
    setBytes(state, s.image->dataSizeInBytes());
}
BENCHMARK(BM_CopyAlpha32_pixman);

// ---- format conversion -----------------------------------------------------

template <EColorFormat From, EColorFormat To>
void BM_Convert_ulx(benchmark::State& state)
{
    Surface& s = surface(From, 1);
    Surface& d = surface(To, 2);
    for (auto _ : state) {
        // Treats the image as one run of 2048 * 2048 pixels, which relies on rows without padding
        // in both formats.
        convertPixels(s.bits(), From, side * side, d.bits(), To);
        benchmark::ClobberMemory();
    }
    // Counts source bytes only. Conversions from 32 bits report 16 MB per iteration and those from
    // 16 bits 8 MB, so throughputs compare within one conversion, not between directions.
    setBytes(state, s.image->dataSizeInBytes());
}

template <EColorFormat From, EColorFormat To>
void BM_Convert_pixman(benchmark::State& state)
{
    Surface& s = surface(From, 1);
    Surface& d = surface(To, 2);
    for (auto _ : state) {
        // SRC replaces the destination instead of blending, which leaves just the change of
        // format.
        pixman_image_composite32(PIXMAN_OP_SRC, s.pixman, nullptr, d.pixman, 0, 0, 0, 0, 0, 0, side, side);
        benchmark::ClobberMemory();
    }
    setBytes(state, s.image->dataSizeInBytes());
}

// Blit operation 3 between formats (A8R8G8B8 into A1R5G5B5 is premultiplied).
template <EColorFormat From, EColorFormat To>
void BM_BlitConvert_ulx(benchmark::State& state)
{
    Surface& s = surface(From, 1);
    Surface& d = surface(To, 2);
    for (auto _ : state) {
        s.image->copyTo(d.image, core::position2di(0, 0));
        benchmark::ClobberMemory();
    }
    setBytes(state, s.image->dataSizeInBytes());
}

BENCHMARK(BM_Convert_ulx<ECF_A8R8G8B8, ECF_A1R5G5B5>)->Name("BM_Convert32To16_ulx");
BENCHMARK(BM_Convert_pixman<ECF_A8R8G8B8, ECF_A1R5G5B5>)->Name("BM_Convert32To16_pixman");
BENCHMARK(BM_BlitConvert_ulx<ECF_A8R8G8B8, ECF_A1R5G5B5>)->Name("BM_BlitConvert32To16_ulx");
// The same pixman function as two lines up, registered again under a name that pairs it with the
// blit.
BENCHMARK(BM_Convert_pixman<ECF_A8R8G8B8, ECF_A1R5G5B5>)->Name("BM_BlitConvert32To16_pixman");
BENCHMARK(BM_Convert_ulx<ECF_A1R5G5B5, ECF_A8R8G8B8>)->Name("BM_Convert16To32_ulx");
BENCHMARK(BM_Convert_pixman<ECF_A1R5G5B5, ECF_A8R8G8B8>)->Name("BM_Convert16To32_pixman");
BENCHMARK(BM_Convert_ulx<ECF_A8R8G8B8, ECF_R8G8B8>)->Name("BM_Convert32To24_ulx");
BENCHMARK(BM_Convert_pixman<ECF_A8R8G8B8, ECF_R8G8B8>)->Name("BM_Convert32To24_pixman");
BENCHMARK(BM_Convert_ulx<ECF_R8G8B8, ECF_A8R8G8B8>)->Name("BM_Convert24To32_ulx");
BENCHMARK(BM_Convert_pixman<ECF_R8G8B8, ECF_A8R8G8B8>)->Name("BM_Convert24To32_pixman");

} // namespace

// Text conversion against glibc's iconv, and the per-frame clock reads
// against a raw monotonic clock query.
#include "foundation/os/ulxOs.h"

#include <benchmark/benchmark.h>

#include <iconv.h>
#include <time.h>

#include <string>
#include <vector>

namespace {

using namespace ulx;

// Mostly ASCII with Latin, euro and emoji characters, like file names and
// script text.
std::string sampleUtf8()
{
    std::string text;
    // Whole phrases are appended, so no character is cut at the end. A phrase is 35 bytes, and
    // 1,873 of them give 65,555 bytes, just over the 64 KiB asked for.
    while (text.size() < 64 * 1024)
        text += "textures/Gr\xC3\xBC" "nfl\xC3\xA4" "che_\xE2\x82\xAC_\xF0\x9F\x98\x80.png ";
    return text;
}

std::u16string sampleUtf16()
{
    const std::string utf8 = sampleUtf8();
    // One unit per input byte is enough, since no UTF-8 sequence yields more units than it has
    // bytes: the four-byte emoji becomes two. The converter moves t past the last unit written,
    // and the string is then cut to that length.
    std::u16string out(utf8.size(), 0);
    const char* s = utf8.data();
    char16_t* t = out.data();
    os::utf8ToUtf16(&s, utf8.data() + utf8.size(), &t, out.data() + out.size());
    out.resize(static_cast<size_t>(t - out.data()));
    return out;
}

void BM_Utf8ToUtf16_ulx(benchmark::State& state)
{
    const std::string source = sampleUtf8();
    std::vector<char16_t> target(source.size());
    for (auto _ : state) {
        // Both pointers are set again on each pass because the conversion advances them; otherwise
        // later passes would have no input left.
        const char* s = source.data();
        char16_t* t = target.data();
        os::utf8ToUtf16(&s, source.data() + source.size(), &t, target.data() + target.size());
        benchmark::DoNotOptimize(t);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_Utf8ToUtf16_ulx);

void BM_Utf8ToUtf16_iconv(benchmark::State& state)
{
    std::string source = sampleUtf8();
    // Counted in bytes here, two for each UTF-16 unit.
    std::vector<char> target(source.size() * 2);
    // Naming the byte order keeps iconv from writing a byte order mark, which plain UTF-16 would
    // add.
    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    for (auto _ : state) {
        char* s = source.data();
        size_t sLeft = source.size();
        char* t = target.data();
        size_t tLeft = target.size();
        iconv(cd, &s, &sLeft, &t, &tLeft);
        benchmark::DoNotOptimize(t);
    }
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_Utf8ToUtf16_iconv);

void BM_Utf16ToUtf8_ulx(benchmark::State& state)
{
    const std::u16string source = sampleUtf16();
    // A single unit needs at most three UTF-8 bytes, and a surrogate pair needs four for its two
    // units.
    std::vector<char> target(source.size() * 3);
    for (auto _ : state) {
        const char16_t* s = source.data();
        char* t = target.data();
        os::utf16ToUtf8(&s, source.data() + source.size(), &t, target.data() + target.size());
        benchmark::DoNotOptimize(t);
    }
    // Throughput is counted on the input, and each UTF-16 unit is two bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size() * 2));
}
BENCHMARK(BM_Utf16ToUtf8_ulx);

void BM_Utf16ToUtf8_iconv(benchmark::State& state)
{
    std::u16string source = sampleUtf16();
    std::vector<char> target(source.size() * 3);
    iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
    for (auto _ : state) {
        char* s = reinterpret_cast<char*>(source.data());
        size_t sLeft = source.size() * 2;
        char* t = target.data();
        size_t tLeft = target.size();
        iconv(cd, &s, &sLeft, &t, &tLeft);
        benchmark::DoNotOptimize(t);
    }
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size() * 2));
}
BENCHMARK(BM_Utf16ToUtf8_iconv);

// The scenes read the virtual time many times per frame: it must cost no
// clock query.
void BM_ReadFrameClock_ulx(benchmark::State& state)
{
    // The clock is set up and read once before the loop, leaving only the read of the virtual time
    // to be measured.
    os::initTimer();
    os::updateRealTime();
    for (auto _ : state)
        benchmark::DoNotOptimize(os::virtualTimeMs());
}
BENCHMARK(BM_ReadFrameClock_ulx);

void BM_ReadFrameClock_clockgettime(benchmark::State& state)
{
    for (auto _ : state) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        benchmark::DoNotOptimize(now);
    }
}
BENCHMARK(BM_ReadFrameClock_clockgettime);

} // namespace

// Zip archives: listing an archive and reading its entries, ours against
// libzip on the same files, made once per run in the temporary folder.
#include "foundation/io/CZipReader.h"
#include "foundation/io/IReadFile.h"

#include <benchmark/benchmark.h>
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace ulx;
namespace fs = std::filesystem;

namespace {

// Many small entries make the directory listing and the per-entry overhead dominate, while the few
// entries of 4 MiB each (4 << 20 bytes) make inflating dominate.
constexpr int SmallEntries = 10000;
constexpr int LargeEntries = 8;
constexpr int LargeSize = 4 << 20;

// Index 1 gives "assets/group1/file1.txt", the name both open benchmarks look up, and index 38
// lands in group1 as well. A change to this scheme has to be carried over to those two literals.
std::string smallName(int i)
{
    return "assets/group" + std::to_string(i % 37) + "/file" + std::to_string(i) + ".txt";
}

std::string largeName(int i)
{
    return "big/blob" + std::to_string(i) + ".bin";
}

// Text-like bytes that deflate to about a third.
std::string contents(int seed, int size)
{
    std::string s;
    s.reserve(static_cast<size_t>(size));
    // A xorshift generator with a fixed start, so a seed yields the same bytes on every run. The
    // state must not be zero, since the shifts would then keep it at zero and repeat one word.
    unsigned x = 2463534242u + static_cast<unsigned>(seed);
    static const char* const words[] = {"vertex ", "normal ", "texture ", "0.125 ", "-3.5 ", "node ", "\n", "scene "};
    while (static_cast<int>(s.size()) < size) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s += words[x % 8];
        // About one word in five is followed by a number of up to five digits, which keeps the
        // text from being a mere repetition of eight words.
        if (x % 5 == 0)
            s += std::to_string(x % 100000);
    }
    // The last word or number may run past the end, so the excess is cut to give exactly `size`
    // bytes.
    s.resize(static_cast<size_t>(size));
    return s;
}

// Builds both archives in its constructor and keeps the uncompressed texts beside their paths.
struct Archives
{
    std::string small, large;
    std::vector<std::string> smallData, largeData;

    Archives()
    {
        const fs::path dir = fs::temp_directory_path() / "ulx_archive_bench";
        fs::create_directories(dir);
        small = (dir / "small.zip").string();
        large = (dir / "large.zip").string();
        // Sizes run from 100 to 999 bytes: entry 25 gets 100 + 925 % 900 = 125.
        for (int i = 0; i < SmallEntries; ++i)
            smallData.push_back(contents(i, 100 + (i * 37) % 900));
        for (int i = 0; i < LargeEntries; ++i)
            largeData.push_back(contents(1000 + i, LargeSize));
        write(small, smallData, smallName);
        write(large, largeData, largeName);
    }

    static void write(const std::string& path, const std::vector<std::string>& data, std::string (*name)(int))
    {
        fs::remove(path);
        int err = 0;
        zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        for (size_t i = 0; i < data.size(); ++i) {
            // The final 0 leaves the bytes owned by `data`: libzip neither copies nor frees them,
            // and reads them only in zip_close, so the strings must stay alive and unchanged until
            // then.
            zip_source_t* src = zip_source_buffer(z, data[i].data(), data[i].size(), 0);
            const zip_int64_t index = zip_file_add(z, name(static_cast<int>(i)).c_str(), src, ZIP_FL_OVERWRITE);
            zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 6);
        }
        zip_close(z);
    }
};

// Made on the first call, which each benchmark makes before its timed loop, so generating and
// compressing the files is not measured.
const Archives& archives()
{
    static const Archives a;
    return a;
}

// The local file reference is dropped once the reader is built, which leaves the reader to hold
// the file open. The caller releases the reader.
io::CZipReader* openOurs(const std::string& path)
{
    io::IReadFile* file = io::openReadFile(path.c_str());
    io::CZipReader* zip = new io::CZipReader(file, true, false);
    file->releaseReference();
    return zip;
}

// Returns the bytes read, or 0 for a name the archive lacks. The buffer is the caller's, so its
// capacity carries over from one entry to the next.
s64 readOurs(io::CZipReader* zip, const std::string& name, std::vector<char>& buffer)
{
    io::IReadFile* f = zip->openFile(name.c_str());
    if (!f)
        return 0;
    buffer.resize(static_cast<size_t>(f->size()));
    const s32 n = f->read(buffer.data(), f->size());
    f->releaseReference();
    return n;
}

s64 readLibzip(zip_t* z, const std::string& name, std::vector<char>& buffer)
{
    // Lookup by name is part of the measured work, to match openFile on our side; the stat
    // supplies the uncompressed size the buffer needs.
    const zip_int64_t index = zip_name_locate(z, name.c_str(), 0);
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(index), 0, &st);
    buffer.resize(st.size);
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(index), 0);
    const zip_int64_t n = zip_fread(f, buffer.data(), st.size);
    zip_fclose(f);
    return n;
}

void BM_ZipOpenSmallEntries_ulx(benchmark::State& state)
{
    const Archives& a = archives();
    for (auto _ : state) {
        io::CZipReader* zip = openOurs(a.small);
        // One lookup follows each opening, so the time covers a directory that is ready to be
        // searched by name.
        benchmark::DoNotOptimize(zip->findFile("assets/group1/file1.txt"));
        zip->releaseReference();
    }
}

void BM_ZipOpenSmallEntries_libzip(benchmark::State& state)
{
    const Archives& a = archives();
    for (auto _ : state) {
        int err = 0;
        zip_t* z = zip_open(a.small.c_str(), ZIP_RDONLY, &err);
        benchmark::DoNotOptimize(zip_name_locate(z, "assets/group1/file1.txt", 0));
        // Closes the archive without the write-back step of zip_close, as nothing was changed.
        zip_discard(z);
    }
}

// Every entry of the archive at `path` read whole on each iteration.
void readEntriesOurs(benchmark::State& state, const std::string& path, int count, std::string (*nameOf)(int))
{
    // Opened once outside the loop, so only lookup, name building and reading are timed. One
    // iteration over the large archive adds 8 * 4 MiB = 32 MiB of uncompressed data to the byte
    // count.
    io::CZipReader* zip = openOurs(path);
    std::vector<char> buffer;
    s64 bytes = 0;
    for (auto _ : state)
        for (int i = 0; i < count; ++i)
            bytes += readOurs(zip, nameOf(i), buffer);
    state.SetBytesProcessed(bytes);
    zip->releaseReference();
}

void readEntriesLibzip(benchmark::State& state, const std::string& path, int count, std::string (*nameOf)(int))
{
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
    std::vector<char> buffer;
    s64 bytes = 0;
    for (auto _ : state)
        for (int i = 0; i < count; ++i)
            bytes += readLibzip(z, nameOf(i), buffer);
    state.SetBytesProcessed(bytes);
    zip_discard(z);
}

void BM_ZipReadSmallEntries_ulx(benchmark::State& state)
{
    readEntriesOurs(state, archives().small, SmallEntries, smallName);
}

void BM_ZipReadSmallEntries_libzip(benchmark::State& state)
{
    readEntriesLibzip(state, archives().small, SmallEntries, smallName);
}

void BM_ZipReadLargeEntries_ulx(benchmark::State& state)
{
    readEntriesOurs(state, archives().large, LargeEntries, largeName);
}

void BM_ZipReadLargeEntries_libzip(benchmark::State& state)
{
    readEntriesLibzip(state, archives().large, LargeEntries, largeName);
}

} // namespace

BENCHMARK(BM_ZipOpenSmallEntries_ulx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZipOpenSmallEntries_libzip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZipReadSmallEntries_ulx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZipReadSmallEntries_libzip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZipReadLargeEntries_ulx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZipReadLargeEntries_libzip)->Unit(benchmark::kMillisecond);

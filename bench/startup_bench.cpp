// Start-up of a published scene: a copy of qbxplay holding a generated
// document of about 50 MB (embedded 1024 x 1024 PNG textures and 20,000
// node records with materials) is started as a process on the null driver,
// and the time runs until its first frame after loading (frame 1 of the run
// control's report, which the benchmark reads from a pipe as it is written).
// The peer reads the same file with fread and decodes the same PNGs with
// libpng directly.

#include "GeneratedDocument.h"
#include "player/CKestoSerializer.h"
#include "scene/ESceneNodeTypes.h"
#include "tools/kestodoc/KestoDocumentBuilder.h"
#include "video/SMaterial.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

using namespace ulx;

namespace {

constexpr u32 Side = bench::GeneratedPngSide;
// 50 * 1048576 = 52428800 bytes, the size at which no further textures are added.
constexpr size_t DocumentBytes = 50u << 20;
constexpr int NodeCount = 20000;

// Owns the temporary folder and removes it when destroyed. Declaring the move constructor also
// rules out copies, so two objects can never delete the same folder.
struct Fixture
{
    Fixture() = default;
    Fixture(Fixture&&) = default;
    ~Fixture()
    {
        // The error_code overload does not report failures by throwing, which matters in a
        // destructor, and the test for an empty path skips an object that never got a folder.
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path folder;
    std::string published;
    std::vector<std::vector<u8>> pngs;
    bool ok = false;
};

// Failures are not reported here; the fixture judges success by the exit status of the publishing
// step that comes after.
void writeFile(const std::filesystem::path& path, const std::vector<u8>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// Built once on first use, shared by both benchmarks and removed at program exit. The process id
// in the folder name keeps two runs at the same time apart.
const Fixture& fixture()
{
    static const Fixture f = [] {
        Fixture made;
        made.folder = std::filesystem::temp_directory_path() / ("ulx_startup_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(made.folder);

        // Node records of a kind the player does not make are read through
        // and skipped with their materials, as a document of node kinds
        // still to come would be.
        test::KestoDocumentBuilder doc;
        doc.header().begin(1);
        SKestoDocumentSettings settings;
        settings.title = "bench";
        doc.settings(settings);
        doc.scene(0, [&](CKestoSerializer& w) {
            w.beginChunk(26);
            w.writeCString("bench");
            w.writeInt(static_cast<s32>(0xff000000u));
            w.endChunk(26);
            w.beginChunk(8);
            // This record stays open until after the loop, so the 20,000 records written in
            // between are nested inside it. Chunks must be ended in the reverse order of their
            // beginning.
            w.beginChunk(9);
            w.writeInt(static_cast<s32>(scene::ESNT_UNKNOWN));
            w.writeInt(-1);
            w.writeCString("root");
            for (int v = 0; v < 3; ++v)
                w.writeVector3({0, 0, 0});
            w.writeByte(1);
            w.writeInt(1);
            video::SMaterial material;
            for (int n = 0; n < NodeCount; ++n) {
                w.beginChunk(9);
                w.writeInt(static_cast<s32>(scene::makeNodeTypeId('k', 'z', 'z', 'z')));
                w.writeInt(n);
                char name[32];
                std::snprintf(name, sizeof name, "node %d", n);
                w.writeCString(name);
                w.writeVector3({f32(n), 0, 0});
                // The values depend on n so that the records differ: node 725 gets 5 here, since
                // 725 % 360 = 5.
                w.writeVector3({0, f32(n % 360), 0});
                w.writeVector3({1, 1, 1});
                w.writeByte(1);
                w.writeInt(1);
                w.beginChunk(10);
                w.writeInt(n);
                w.endChunk(10);
                material.Shininess = f32(n);
                w.beginChunk(11);
                w.writeMaterial(material);
                w.endChunk(11);
                w.endChunk(9);
            }
            w.endChunk(9);
            w.endChunk(8);
        });
        doc.startScene(0);
        doc.end();
        doc.begin(12);
        // The size is tested before each picture is added, so the document ends up past the limit
        // by at most one embedded file. The index makes the pictures differ, and the encoded bytes
        // are kept for the libpng peer to decode.
        for (int i = 0; doc.bytes().size() < DocumentBytes; ++i) {
            made.pngs.push_back(bench::makeGeneratedPng(i));
            char name[32];
            std::snprintf(name, sizeof name, "#texture%d.png", i);
            doc.embeddedFile(1, name, made.pngs.back().data(), static_cast<s32>(made.pngs.back().size()));
        }
        doc.end();
        const auto documentPath = made.folder / "bench.ksto";
        writeFile(documentPath, doc.bytes());

        made.published = (made.folder / "published").string();
        const std::string publish = std::string(ULX_QBXPUBLISH) + " --player " + ULX_QBXPLAY + " --document " +
                                    documentPath.string() + " --output " + made.published + " --driver 0";
        // A status of 0 is the only proof that the published copy exists; both benchmarks test
        // this flag before using the path.
        made.ok = std::system(publish.c_str()) == 0;
        return made;
    }();
    return f;
}

// Starts the published copy and answers the seconds until frame 1 is
// reported; negative when the run did not get there.
double timeToFirstFrame(const Fixture& f, int round)
{
    // Each round gets a pipe of its own, so nothing left from an earlier run can be taken for this
    // one's report.
    const std::string fifo = (f.folder / ("report" + std::to_string(round))).string();
    const std::string control = (f.folder / "control.txt").string();
    ::unlink(fifo.c_str());
    if (::mkfifo(fifo.c_str(), 0600) != 0)
        return -1;
    if (std::FILE* c = std::fopen(control.c_str(), "w")) {
        // The second line is there to make the program leave after frame 1, which the loop below
        // depends on: it waits for the child to exit and never kills it.
        std::fprintf(c, "report %s\nquit 1\n", fifo.c_str());
        std::fclose(c);
    }
    // Open before the program starts, so its report opens at once; read
    // without blocking, so a program that dies early cannot hang the run.
    const int report = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    if (report < 0) {
        ::unlink(fifo.c_str());
        return -1;
    }
    std::vector<std::string> env;
    // Inherited values of the two variables are left out, because with two entries of the same
    // name it would be uncertain which one the child sees. Both prefixes are 16 characters long,
    // the equals sign included.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "QBX_RUN_CONTROL=", 16) != 0 && std::strncmp(*e, "SDL_VIDEODRIVER=", 16) != 0)
            env.push_back(*e);
    env.push_back("QBX_RUN_CONTROL=" + control);
    env.push_back("SDL_VIDEODRIVER=dummy");
    // These pointers refer to the strings in env, so env must not change from here until the
    // spawn. The list has to end with a null pointer.
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = f.published;
    char* argv[] = {program.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is discarded; error messages of the program still reach the terminal.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Taken before the spawn, so creating the process and loading its image count as start-up
    // time.
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    double seconds = -1;
    int status = 0;
    // A failed spawn skips the loop. Waiting would be wrong then, since child is still 0 and
    // waitpid would take that as a child of the same process group.
    bool exited = spawned != 0;
    std::string text;
    while (!exited) {
        // The wait of at most 1 ms paces the loop and bounds how late a report is noticed, while
        // still letting it check often whether the child has exited.
        pollfd ready{report, POLLIN, 0};
        ::poll(&ready, 1, 1);
        char buffer[4096];
        ssize_t got = 0;
        // Empties the pipe. It ends on 0 when no writer has the pipe open and on -1 when a writer
        // is there but has sent nothing yet; neither ends the outer loop.
        while ((got = ::read(report, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<size_t>(got));
        // The search runs over the whole text so far, so a line split between two reads is still
        // found. The space after the 1 keeps \"frame 10\" from matching, and the start or newline
        // before it keeps out matches inside a line. Only the first sighting sets the time.
        if (seconds < 0 && (text.rfind("frame 1 ", 0) == 0 || text.find("\nframe 1 ") != std::string::npos))
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        exited = ::waitpid(child, &status, WNOHANG) == child;
    }
    ::close(report);
    ::unlink(fifo.c_str());
    // A time counts only if the program also ended normally with status 0; if frame 1 was never
    // seen, seconds is still -1.
    return spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

void BM_StartupToFirstFrame_ulx(benchmark::State& state)
{
    const Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("the published copy could not be made");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        const double seconds = timeToFirstFrame(f, round++);
        if (seconds < 0) {
            state.SkipWithError("the published copy did not reach its first frame");
            break;
        }
        // Reports the time up to frame 1 alone, so the program's shutdown and the set-up of the
        // pipe stay out of the result.
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(static_cast<s64>(state.iterations()) *
                            static_cast<s64>(std::filesystem::file_size(f.published)));
}

// A cursor over PNG bytes in memory, borrowed from the fixture for the length of one decode.
struct PngReader
{
    const u8* data;
    size_t size;
    size_t at;
};

void readPng(png_structp png, png_bytep data, png_size_t length)
{
    auto* r = static_cast<PngReader*>(png_get_io_ptr(png));
    // png_error does not return: it jumps to the setjmp point in decodePng, so the copy below runs
    // only when enough bytes are left.
    if (r->at + length > r->size)
        png_error(png, "Read Error");
    std::memcpy(data, r->data + r->at, length);
    r->at += length;
}

// Into the texture's layout: four bytes a pixel, blue first.
bool decodePng(const u8* data, size_t size, std::vector<png_bytep>& rows)
{
    PngReader reader{data, size, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Errors in the libpng calls that follow land here and free both structures. The point must be
    // set before the first of those calls.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, readPng);
    png_read_info(png, info);
    png_set_bgr(png);
    // Adds an opaque fourth byte to pixels that have only three, which gives the 4 bytes per pixel
    // the rows are sized for.
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    // Must come after the transformations are chosen and before the rows are read, as it applies
    // them to the row layout.
    png_read_update_info(png, info);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// The floor for start-up: one read of the published file plus one decode of each picture, with no
// scene, no nodes and no new process. The pictures come from the fixture's own copies, so finding
// them inside the file costs nothing here.
void BM_StartupToFirstFrame_freadlibpng(benchmark::State& state)
{
    const Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("the published copy could not be made");
        return;
    }
    std::vector<u8> pixels(size_t(Side) * Side * 4);
    std::vector<png_bytep> rows(Side);
    // The rows point into one pixel block that each picture overwrites in turn. For a side of 1024
    // a row is 4096 bytes and the block 4 MiB, so the pictures must have exactly this size.
    for (u32 y = 0; y < Side; ++y)
        rows[y] = &pixels[size_t(y) * Side * 4];
    std::vector<u8> bytes;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::FILE* file = std::fopen(f.published.c_str(), "rb");
        std::fseek(file, 0, SEEK_END);
        // The buffer outlives the iterations, so after the first one the resize no longer
        // allocates.
        bytes.resize(static_cast<size_t>(std::ftell(file)));
        std::fseek(file, 0, SEEK_SET);
        const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        benchmark::DoNotOptimize(got);
        for (const std::vector<u8>& picture : f.pngs) {
            if (!decodePng(picture.data(), picture.size(), rows)) {
                state.SkipWithError("libpng failed");
                return;
            }
            benchmark::DoNotOptimize(pixels.data());
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetBytesProcessed(static_cast<s64>(state.iterations()) *
                            static_cast<s64>(std::filesystem::file_size(f.published)));
}

} // namespace

// Manual time makes the library use the values given to SetIterationTime instead of its own clock,
// which would also count waiting for the program to exit.
BENCHMARK(BM_StartupToFirstFrame_ulx)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupToFirstFrame_freadlibpng)->UseManualTime()->Unit(benchmark::kMillisecond);

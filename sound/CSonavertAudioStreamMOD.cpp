#include "sound/CSonavertAudioStreamMOD.h"

#include "sound/IFileReader.h"
#include "sound/svDumbResampler.h"
#include "sound/svLog.h"

#include "platform/process/ulxIsolatedRun.h"

#include <dumb.h>

#include <climits>

namespace sonavert {

namespace {

constexpr int OutputRate = 44100;

// dumbfile_open_ex hands DUMB the reader itself and never calls open, so
// the stream's reference is the reader's only one.
void* openCallback(const char*)
{
    return nullptr;
}

int skipCallback(void* file, long n)
{
    auto* reader = static_cast<IFileReader*>(file);
    const long long position = reader->getPosition();
    if (n < 0 || position < 0 || position + n > INT_MAX)
        return -1;
    return reader->seek(static_cast<int>(n), true) ? 0 : -1;
}

int getcCallback(void* file)
{
    unsigned char byte = 0;
    return static_cast<IFileReader*>(file)->read(&byte, 1) == 1 ? byte : -1;
}

long getncCallback(char* buffer, long n, void* file)
{
    if (n <= 0)
        return 0;
    const int got = static_cast<IFileReader*>(file)->read(buffer, n > INT_MAX ? INT_MAX : static_cast<int>(n));
    return got > 0 ? got : 0;
}

void closeCallback(void*)
{
}

DUMBFILE_SYSTEM readerFileSystem = {openCallback, skipCallback, getcCallback, getncCallback, closeCallback};

// Rendering ends at the module's loop point.
int endAtLoop(void*)
{
    return -1;
}

// DUMB's MOD reader also takes signature-less 15-sample files, so it goes
// first and the stricter ones after it.
DUH* readModule(IFileReader* reader)
{
    DUH* (*const readers[])(DUMBFILE*) = {dumb_read_mod, dumb_read_xm, dumb_read_s3m, dumb_read_it};
    for (auto* readOne : readers) {
        if (readOne != readers[0] && !reader->seek(0, false))
            return nullptr;
        DUMBFILE* file = dumbfile_open_ex(reader, &readerFileSystem);
        if (!file)
            return nullptr;
        DUH* module = readOne(file);
        dumbfile_close(file);
        if (module)
            return module;
    }
    return nullptr;
}

// What the stream does with a module before it plays, as one task.
int readAndRunThrough(void* context)
{
    DUH* module = readModule(static_cast<IFileReader*>(context));
    if (!module)
        return 1;
    dumb_it_do_initial_runthrough(module);
    unload_duh(module);
    return 0;
}

// Long enough for any real module under a sanitizer build.
constexpr uint32_t TrialTimeLimitMs = 5000;

} // namespace

CSonavertAudioStreamMOD::CSonavertAudioStreamMOD(IFileReader* reader) : reader(reader)
{
    if (!reader)
        return;
    reader->grab();
    sv_internal::prepareDumbResampler();

    // A hostile module can make DUMB's readers divide by zero or run
    // through a song that never ends, inside the library: read it once in a
    // child process first, and refuse it when that does not come back.
    const int start = reader->getPosition();
    if (!ulx::os::runIsolated(readAndRunThrough, reader, TrialTimeLimitMs)) {
        sv_internal::logMessageDetail("Could not read module", reader->getFileName(), 2);
        return;
    }
    if (!reader->seek(start, false))
        return;
    module = readModule(reader);
    if (!module)
        return;
    if (!startRenderer()) {
        unload_duh(module);
        module = nullptr;
        return;
    }
    dumb_it_do_initial_runthrough(module);
    // The length is in 1/65536 s.
    const long long frames = static_cast<long long>(duh_get_length(module)) * OutputRate / 65536;
    frameCount = frames >= 0 && frames <= INT_MAX ? static_cast<int>(frames) : -1;
}

CSonavertAudioStreamMOD::~CSonavertAudioStreamMOD()
{
    if (renderer)
        duh_end_sigrenderer(renderer);
    if (module)
        unload_duh(module);
    if (reader)
        reader->drop();
}

bool CSonavertAudioStreamMOD::startRenderer()
{
    renderer = duh_start_sigrenderer(module, 0, 2, 0);
    if (!renderer)
        return false;
    if (DUMB_IT_SIGRENDERER* itRenderer = duh_get_it_sigrenderer(renderer))
        dumb_it_set_loop_callback(itRenderer, endAtLoop, nullptr);
    return true;
}

SStreamFormat CSonavertAudioStreamMOD::getFormat()
{
    SStreamFormat format;
    format.channelCount = 2;
    format.frameCount = frameCount;
    format.sampleRate = OutputRate;
    format.sampleFormat = ESF_S16;
    return format;
}

bool CSonavertAudioStreamMOD::seekToFrame(int frame)
{
    if (frame > 0 || !module)
        return false;
    if (renderer)
        duh_end_sigrenderer(renderer);
    renderer = nullptr;
    return startRenderer();
}

bool CSonavertAudioStreamMOD::isSeekable()
{
    return false;
}

int CSonavertAudioStreamMOD::readFrames(void* buffer, int count)
{
    if (!reader || !renderer || !buffer || count <= 0)
        return 0;
    return static_cast<int>(
        duh_render(renderer, 16, 0, 1.0f, 65536.0f / OutputRate, count, buffer));
}

} // namespace sonavert

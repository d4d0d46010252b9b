// A 720p video played into a texture, per frame: the media layer's decode
// into its surface (VideoDecode) and the whole stream update with the copy
// into an OpenGL texture and its upload (VideoFrame), against libavcodec
// decoding the same file alone. The clip (MPEG-4 part 2, 2 s at 25 fps) is
// made with the ffmpeg tool once per run; the stream loops over it.

#include "tests/support/FakeClock.h"
#include "tests/support/FakeMediaClock.h"

#include "foundation/os/ulxOs.h"
#include "platform/audio/CWavFilePcmBackend.h"
#include "platform/media/MediaStreams.h"
#include "platform/window/IWindowSystem.h"
#include "scene/device/SDeviceCreationRecord.h"
#include "video/IVideoStreamControl.h"
#include "video/dshow/CWin32VideoStreamControlDShow.h"
#include "video/opengl/COpenGLDriver.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace ulx;

namespace {

// One picture of the 25 fps clip lasts 1000 / 25 = 40 ms. The loops below move their clocks by
// this much per iteration, so each iteration stands for one new picture. A clip with another rate
// needs another value here.
constexpr u32 FrameMs = 40;

// The path is worked out by the first caller and kept in a local static, so ffmpeg runs once even
// though the benchmark library may enter a benchmark function several times. Callers ask for it
// before their timed loop, which keeps the encoding out of the figures. An empty string means
// there is no clip, and each caller then skips.
const std::string& clip()
{
    static const std::string name = [] {
        // The process id keeps two runs at the same time from writing to the same file.
        const std::string path = "/tmp/ulx-video-bench-" + std::to_string(getpid()) + ".avi";
        // With -nostdin ffmpeg leaves the terminal alone, and -y lets it overwrite a leftover file
        // instead of asking. Two seconds at 25 fps give 50 pictures before a loop has to start
        // over.
        const std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=1280x720:rate=25 "
                                    "-t 2 -c:v mpeg4 -q:v 4 '" + path + "'";
        // The shell also returns a nonzero status when it can't find ffmpeg, so a missing tool and
        // a failed encoding both end in the empty string.
        return std::system(command.c_str()) == 0 ? path : std::string();
    }();
    return name;
}

// No sound device: the benchmarks measure pictures.
struct SSilence
{
    os::CWavFilePcmBackend backend{"/nonexistent/"};
    SSilence()
    {
        // The backend is told to refuse before it is installed, so it is never reachable in an
        // accepting state.
        backend.setRefusing(true);
        os::setPcmBackend(&backend);
    }
    // The destructor body runs before the member is destroyed, so the global pointer is cleared
    // while the backend still exists. It is set to null, not to whatever backend was installed
    // before.
    ~SSilence() { os::setPcmBackend(nullptr); }
};

void BM_VideoDecode_ulx(benchmark::State& state)
{
    if (clip().empty())
        return state.SkipWithError("no clip (ffmpeg missing?)");
    SSilence silence;
    test::FakeMediaClock clock;
    namespace media = os::media;
    media::IAMMultiMediaStream* multi = media::createMultiMediaStream();
    multi->initialize(media::STREAMTYPE_READ);
    multi->addMediaStream(media::MSPID_PrimaryVideo, 0);
    multi->openFile(clip().c_str());
    // Each step depends on the one before and passes a null on, so a failure anywhere in the chain
    // ends as a null sample and one test below covers them all.
    media::IMediaStream* stream = multi->getMediaStream(media::MSPID_PrimaryVideo);
    media::IDirectDrawMediaStream* video = stream ? stream->queryDirectDrawMediaStream() : nullptr;
    media::IDirectDrawStreamSample* sample = video ? video->createSample() : nullptr;
    if (!sample) {
        state.SkipWithError("the clip did not open");
    } else {
        multi->setState(media::STREAMSTATE_RUN);
        for (auto _ : state) {
            clock.advanceMs(FrameMs);
            // A false result is taken as the end of the clip. Rewinding and updating again within
            // the same iteration means that the iteration at the wrap also asks for a picture,
            // with the cost of the seek included.
            if (!sample->update()) {
                multi->seek(0);
                sample->update();
            }
        }
        // One item is one picture, so the reported items per second read directly as decoded
        // frames per second.
        state.SetItemsProcessed(state.iterations());
    }
    // Released in the reverse of the order in which they were obtained, the top-level object last.
    // The casts give the list a single element type, and the null test handles a chain that
    // stopped half-way.
    for (media::IMediaObject* o : {static_cast<media::IMediaObject*>(sample), static_cast<media::IMediaObject*>(video),
                                   static_cast<media::IMediaObject*>(stream), static_cast<media::IMediaObject*>(multi)})
        if (o)
            o->release();
}

s64 plainProc(WindowHandle w, u32 message, u64 wParam, s64 lParam)
{
    return os::windowSystem().defaultWindowProc(w, message, wParam, lParam);
}

void BM_VideoFrame_ulx(benchmark::State& state)
{
    if (clip().empty())
        return state.SkipWithError("no clip (ffmpeg missing?)");
    // The last argument, 0, keeps a value already set in the environment, so the benchmark can be
    // run on a real display. It has to come before the window system is first used here.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    os::IWindowSystem& windows = os::windowSystem();
    windows.registerWindowClass("video bench", &plainProc);
    os::SWindowDesc desc;
    desc.style = os::EWS_POPUP;
    // The window only carries the OpenGL context. Nothing is drawn into it, so its size has no
    // bearing on the 1280 x 720 upload being measured.
    desc.outer = core::recti(0, 0, 64, 64);
    desc.openGL = true;
    desc.glFormat.colourBits = 32;
    desc.glFormat.alphaBits = 8;
    desc.glFormat.depthBits = 24;
    WindowHandle window = windows.createWindow("video bench", desc);
    SDeviceCreationRecord record;
    record.driverType = EDT_OPENGL;
    record.windowWidth = 64;
    record.windowHeight = 64;
    record.colourBits = 32;
    record.depthBits = 24;
    // The driver is handed this window, but the function still destroys it itself, on the failure
    // path as well as at the end.
    record.externalWindow = window;
    video::IVideoDriver* driver = window ? video::makeOpenGLDriver(record, nullptr) : nullptr;
    if (!driver) {
        if (window)
            windows.destroyWindow(window);
        return state.SkipWithError("no OpenGL");
    }
    {
        // The inner block makes the silence and both clocks go away before the driver and the
        // window are torn down.
        SSilence silence;
        test::FakeClock engineClock(1000000, 5000);
        test::FakeMediaClock mediaClock;
        video::IVideoStreamControl* stream = video::makeDShowVideoStream(driver, clip().c_str());
        if (!stream->play(true)) {
            state.SkipWithError("the clip did not open");
        } else {
            for (auto _ : state) {
                // Both clocks move by the same step before the update, so engine time and media
                // time stay together. The real-time refresh follows the engine clock's move so
                // that it can pick up the new value.
                engineClock.advanceMs(FrameMs);
                os::updateRealTime();
                mediaClock.advanceMs(FrameMs);
                stream->update();
                // OpenGL may queue the upload and return at once. Waiting here charges its cost to
                // the iteration that caused it.
                glFinish();
            }
            state.SetItemsProcessed(state.iterations());
        }
        // Teardown runs from user to provider: the stream was made with the driver, and the driver
        // with the window, so they go in that order.
        stream->releaseReference();
    }
    driver->releaseReference();
    windows.destroyWindow(window);
}

// libavcodec alone: read, send, receive, one frame per iteration, looping.
void decodeAlone(benchmark::State& state)
{
    if (clip().empty())
        return state.SkipWithError("no clip (ffmpeg missing?)");
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, clip().c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(format, nullptr) < 0)
        return state.SkipWithError("the clip did not open");
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    // The decoder needs the stream parameters stored in the container, such as picture size and
    // extra data, before it is opened.
    avcodec_parameters_to_context(context, format->streams[index]->codecpar);
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    for (auto _ : state) {
        // The decoder is asked for a picture first and fed only when it has none ready. A packet
        // need not yield a picture at once, so one iteration may read several packets, and it ends
        // only when a picture arrives.
        for (;;) {
            const int got = avcodec_receive_frame(context, frame);
            if (got == 0)
                break;
            // This is reported once the decoder has been drained. A drained decoder accepts no
            // further packets until it is flushed, so the seek back to the start must be paired
            // with the flush.
            if (got == AVERROR_EOF) {
                av_seek_frame(format, index, 0, AVSEEK_FLAG_BACKWARD);
                avcodec_flush_buffers(context);
                continue;
            }
            // At the end of the file the null packet switches the decoder to draining: pictures it
            // still holds come out over the next calls, and only then does it report the end.
            if (av_read_frame(format, packet) < 0) {
                avcodec_send_packet(context, nullptr);
                continue;
            }
            if (packet->stream_index == index)
                avcodec_send_packet(context, packet);
            // Each successful read hands over a reference to packet data, which must be dropped
            // even when the packet belongs to another stream and was not sent.
            av_packet_unref(packet);
        }
        benchmark::DoNotOptimize(frame->data[0]);
    }
    state.SetItemsProcessed(state.iterations());
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
}

void BM_VideoDecode_libavcodec(benchmark::State& state)
{
    decodeAlone(state);
}

// The same work as the decode peer: no texture copy or upload is included, so the distance to
// BM_VideoFrame_ulx contains the whole cost of getting the picture into OpenGL.
void BM_VideoFrame_libavcodec(benchmark::State& state)
{
    decodeAlone(state);
}

struct SRemoveClip
{
    ~SRemoveClip()
    {
        if (!clip().empty())
            std::remove(clip().c_str());
    }
};
const SRemoveClip removeClip;

} // namespace

BENCHMARK(BM_VideoDecode_ulx)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VideoDecode_libavcodec)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VideoFrame_ulx)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VideoFrame_libavcodec)->Unit(benchmark::kMicrosecond);

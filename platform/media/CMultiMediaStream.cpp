// The multimedia stream, its video stream, the sample and the surface over
// one FFmpeg demuxer and video decoder. The objects share the decoding state
// (SMediaSource), so each may outlive the others.
#include "platform/files/ulxWideFiles.h"
#include "platform/media/CAudioRenderer.h"
#include "platform/media/MediaInternals.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <memory>
#include <vector>

namespace ulx {
namespace os {
namespace media {

namespace {

// Rows libswscale writes into: its converters store whole blocks of pixels,
// up to 32 bytes past a row's last one, so each row is padded to 64 bytes.
u32 scalerRowBytes(u32 width)
{
    // Rounds up to a multiple of 64: a width of 100 needs 400 bytes and gets 448, while 160 needs
    // 640 and stays at that.
    return (width * 4 + 63) & ~63u;
}

// A block of zeroed pixels in 16 or 32 bits, shared by reference count between its sample and the
// callers that asked for it. Its size is fixed at construction and the vector is never resized, so
// the pointer given out by lock stays valid as long as the surface lives.
class CSurface final : public IDirectDrawSurface
{
public:
    // 16-bit rows are written by our own packing, so they stay unpadded.
    CSurface(u32 width, u32 height, u32 bitCount)
        : width(width), height(height), bitCount(bitCount),
          pitch(bitCount == 16 ? width * 2 : scalerRowBytes(width)),
          pixels(static_cast<size_t>(pitch) * height, 0)
    {
    }

    // The lock is a plain flag, not a mutex: a second call fails until unlock, and a failed call
    // leaves the description untouched.
    bool lock(SSurfaceDesc& desc) override
    {
        if (locked || surfaceLocksFail())
            return false;
        locked = true;
        desc.width = width;
        desc.height = height;
        desc.pitch = static_cast<s32>(pitch);
        desc.bitCount = bitCount;
        desc.pixels = pixels.data();
        return true;
    }

    void unlock() override { locked = false; }

    const u32 width;
    const u32 height;
    const u32 bitCount;
    // Must stay declared before pixels, whose size is computed from it; members are initialised in
    // the order of declaration.
    const u32 pitch;
    std::vector<u8> pixels;
    bool locked = false;
    // A frame was drawn since the surface was made.
    bool hasFrame = false;
};

// The state behind one opened file: stream time, the demuxer and video decoder, a window of two
// frames, and the audio renderer. Nothing in it is locked, so calls through the objects that share
// it must not overlap. The clock is held by reference and must outlive it.
struct SMediaSource
{
    explicit SMediaSource(IMediaClock& clock) : clock(clock) {}
    ~SMediaSource();

    bool open(const char* name, bool withVideo, bool withAudio);
    StreamTime position();
    void setState(EStreamState newState);
    bool seek(StreamTime time);
    // Decodes up to the frame due now and draws it into the surface.
    bool renderInto(CSurface& surface);

    IMediaClock& clock;
    bool opened = false;
    StreamTime duration = 0;
    EStreamState state = STREAMSTATE_STOP;
    StreamTime base = 0;      // stream time when the clock last started or moved
    StreamTime runSince = 0;  // clock reading at that moment

    AVFormatContext* format = nullptr;
    int videoIndex = -1;
    // Null means there is no usable video, even when videoIndex names a stream; the rendering and
    // seeking code tests this pointer.
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* current = nullptr;  // the latest frame due, drawn or not
    AVFrame* pending = nullptr;  // decoded ahead, not yet due
    StreamTime currentTime = 0;
    StreamTime pendingTime = 0;
    bool currentFresh = false;   // current not drawn yet
    bool havePending = false;
    bool draining = false;
    bool ended = false;          // end of the stream or a decoder error
    u32 width = 0;
    u32 height = 0;

    SwsContext* scaler = nullptr;
    std::vector<u8> wide;  // 32-bit frame of a 16-bit surface
    int scalerIn[3] = {0, 0, -1};   // width, height, format
    int scalerOut[3] = {0, 0, -1};

    std::unique_ptr<CAudioRenderer> audio;

private:
    void decodeNext();
    bool draw(AVFrame* frame, CSurface& surface);
};

SMediaSource::~SMediaSource()
{
    // Ends the audio thread and its output first; the renderer has its own opening of the file and
    // uses nothing freed below.
    audio.reset();
    sws_freeContext(scaler);
    av_frame_free(&current);
    av_frame_free(&pending);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    if (format)
        avformat_close_input(&format);
}

// Succeeds at most once per source. A file that cannot be opened leaves the source unopened, so
// another name may be tried. Video that cannot be decoded is not a failure: duration and audio
// still work.
bool SMediaSource::open(const char* name, bool withVideo, bool withAudio)
{
    if (opened || !name || !*name)
        return false;
    const std::string hostPath = resolveHostPath(name);
    format = openMediaFile(hostPath);
    if (!format)
        return false;
    opened = true;

    if (withVideo) {
        videoIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (videoIndex >= 0) {
            decoder = openStreamDecoder(format, videoIndex);
            packet = av_packet_alloc();
            current = av_frame_alloc();
            pending = av_frame_alloc();
            // Without the packet and both frames the decoder is of no use, so it is dropped and
            // the file counts as having no usable video.
            if (decoder && (!packet || !current || !pending))
                avcodec_free_context(&decoder);
            if (decoder) {
                // A size the decoder does not know becomes 0, for which no sample can be created
                // later.
                width = decoder->width > 0 ? static_cast<u32>(decoder->width) : 0;
                height = decoder->height > 0 ? static_cast<u32>(decoder->height) : 0;
            }
        }
    }
    const int audioIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);

    SDurationFacts facts;
    facts.containerMicroseconds = format->duration;
    // The video stream gives the timing facts when there is one, otherwise the audio stream; with
    // neither, only the container's duration is passed on.
    const int timedIndex = videoIndex >= 0 ? videoIndex : audioIndex;
    if (timedIndex >= 0) {
        const AVStream* stream = format->streams[timedIndex];
        facts.streamDuration = stream->duration;
        facts.timeBaseNum = stream->time_base.num;
        facts.timeBaseDen = stream->time_base.den;
        facts.frameCount = stream->nb_frames;
        const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
        facts.rateNum = rate.num;
        facts.rateDen = rate.den;
    }
    duration = durationFrom(facts);

    if (withAudio && audioIndex >= 0) {
        const AVCodecParameters* p = format->streams[audioIndex]->codecpar;
        audio = CAudioRenderer::create(hostPath, audioIndex, p->sample_rate, p->ch_layout.nb_channels);
        // The stream may have been set running before the file was opened, and a new renderer
        // starts stopped.
        if (audio)
            audio->setRunning(state == STREAMSTATE_RUN);
    }
    return true;
}

// While running, the time is the base plus what the clock has advanced since: base 20,000,000,
// start reading 5,000,000 and clock 8,000,000 give 23,000,000. While stopped the base alone
// counts, so the time stands still.
StreamTime SMediaSource::position()
{
    if (state != STREAMSTATE_RUN)
        return base;
    return base + (clock.now() - runSince);
}

void SMediaSource::setState(EStreamState newState)
{
    if (newState == STREAMSTATE_RUN && state != STREAMSTATE_RUN) {
        // A fresh reading keeps the time spent stopped out of the position.
        runSince = clock.now();
        state = STREAMSTATE_RUN;
    } else if (newState == STREAMSTATE_STOP && state == STREAMSTATE_RUN) {
        // The position has to be taken before the state changes, because a stopped source answers
        // the old base.
        base = position();
        state = STREAMSTATE_STOP;
    }
    if (audio)
        audio->setRunning(state == STREAMSTATE_RUN);
}

// Negative times count as 0. The run state is kept, so a running stream goes on from the new time.
bool SMediaSource::seek(StreamTime time)
{
    if (!opened)
        return false;
    if (time < 0)
        time = 0;
    base = time;
    // Moved together with the base; otherwise the time already run would be added on top of the
    // target.
    runSince = clock.now();
    if (decoder) {
        // Back to the key frame at or before the time; decoding forward from
        // there reaches the frame due.
        const s64 timestamp = timestampOf(format, videoIndex, time);
        // Some files refuse the seek by stream; for a return to the start a second way is tried,
        // which accepts any position up to time 0.
        if (av_seek_frame(format, videoIndex, timestamp, AVSEEK_FLAG_BACKWARD) < 0 && time == 0)
            avformat_seek_file(format, -1, INT64_MIN, 0, 0, 0);
        avcodec_flush_buffers(decoder);
        // The frame decoded ahead belongs to the old position. The surface is not touched, so it
        // shows the old picture until a new frame is due.
        av_frame_unref(pending);
        havePending = false;
        currentFresh = false;
        draining = false;
        ended = false;
    }
    if (audio)
        audio->seek(time);
    return true;
}

// Call only with a decoder and no pending frame, since receiving overwrites it. On return either a
// pending frame is there or the end is marked, which keeps the loop in renderInto from spinning.
void SMediaSource::decodeNext()
{
    for (;;) {
        const int received = avcodec_receive_frame(decoder, pending);
        if (received == 0) {
            pendingTime = streamTimeOf(format, videoIndex, pending->best_effort_timestamp, currentTime);
            havePending = true;
            return;
        }
        // The end, or an error: either way the last good frame stays.
        if (received != AVERROR(EAGAIN) || draining) {
            ended = true;
            return;
        }
        if (av_read_frame(format, packet) < 0) {
            // The null packet starts the draining of frames the decoder holds back, for instance
            // for reordering; without it the last pictures would be lost.
            draining = true;
            if (avcodec_send_packet(decoder, nullptr) < 0) {
                ended = true;
                return;
            }
            continue;
        }
        if (packet->stream_index != videoIndex) {
            av_packet_unref(packet);
            continue;
        }
        const int sent = avcodec_send_packet(decoder, packet);
        // The decoder keeps its own reference to the data, so ours is given up whether or not it
        // took the packet.
        av_packet_unref(packet);
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
            ended = true;
            return;
        }
    }
}

bool SMediaSource::renderInto(CSurface& surface)
{
    if (!decoder)
        return false;
    // Read once, so that a running clock cannot move the goal while frames are being decoded.
    const StreamTime now = position();
    // Late frames are decoded but not drawn. With frames at 0, 400,000, 800,000 and 1,200,000 and
    // the time at 900,000, the first three pass through current, the fourth stays pending, and
    // only the third is drawn.
    for (;;) {
        if (havePending) {
            // A surface that never showed a frame takes the first one even
            // when it is not due yet.
            const bool due = pendingTime <= now;
            if (!due && (currentFresh || surface.hasFrame))
                break;
            // Exchanges the pointers without copying a picture; the frame replaced lands in
            // pending and is released there.
            std::swap(current, pending);
            av_frame_unref(pending);
            currentTime = pendingTime;
            currentFresh = true;
            havePending = false;
            // An early first frame is enough; going on would take further frames ahead of their
            // time.
            if (!due)
                break;
            continue;
        }
        if (ended)
            break;
        decodeNext();
    }
    // The result is about the stream, not the drawing: the call that draws the last frame still
    // answers true, and later ones answer false.
    bool drawn = false;
    if (currentFresh) {
        currentFresh = false;
        drawn = draw(current, surface);
        surface.hasFrame = surface.hasFrame || drawn;
    }
    // At the end the surface keeps the last frame; until then it holds the
    // frame due (or the first one, before it is due).
    return drawn || !ended || havePending;
}

// Converts and scales one decoded frame into the surface. False leaves the caller's record of
// whether the surface ever showed a frame as it was.
bool SMediaSource::draw(AVFrame* frame, CSurface& surface)
{
    if (frame->width <= 0 || frame->height <= 0 || frame->format < 0 || !frame->data[0])
        return false;
    const int in[3] = {frame->width, frame->height, frame->format};
    const int out[3] = {static_cast<int>(surface.width), static_cast<int>(surface.height), AV_PIX_FMT_BGR0};
    // The scaler is kept between frames and rebuilt when the size or format on either side
    // changes, as it can in mid-stream. A failed setup leaves it null, so the next frame tries
    // again.
    if (!scaler || !std::equal(in, in + 3, scalerIn) || !std::equal(out, out + 3, scalerOut)) {
        sws_freeContext(scaler);
        std::copy(in, in + 3, scalerIn);
        std::copy(out, out + 3, scalerOut);
        // Frames of another size are scaled to the surface.
        scaler = sws_alloc_context();
        if (scaler) {
            av_opt_set_int(scaler, "srcw", in[0], 0);
            av_opt_set_int(scaler, "srch", in[1], 0);
            av_opt_set_int(scaler, "src_format", in[2], 0);
            av_opt_set_int(scaler, "dstw", out[0], 0);
            av_opt_set_int(scaler, "dsth", out[1], 0);
            av_opt_set_int(scaler, "dst_format", out[2], 0);
            av_opt_set_int(scaler, "sws_flags", SWS_BILINEAR, 0);
            // The options take effect at initialisation, so they must all be set before it.
            if (sws_init_context(scaler, nullptr, nullptr) < 0) {
                sws_freeContext(scaler);
                scaler = nullptr;
            }
        }
    }
    if (!scaler)
        return false;
    const bool packed = surface.bitCount == 16;
    const u32 rowBytes = scalerRowBytes(surface.width);
    if (packed)
        wide.resize(static_cast<size_t>(rowBytes) * surface.height);
    // A 32-bit surface is written directly; a 16-bit one goes through the wide buffer and is
    // packed afterwards.
    u8* planes[4] = {packed ? wide.data() : surface.pixels.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {static_cast<int>(packed ? rowBytes : surface.pitch), 0, 0, 0};
    if (sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides) <= 0)
        return false;
    if (packed) {
        // R5G6B5 by dropping the low bits, as the 16-bit surfaces of the
        // platform hold them; libswscale would dither.
        for (u32 y = 0; y < surface.height; ++y) {
            const u8* from = wide.data() + static_cast<size_t>(y) * rowBytes;
            u8* to = surface.pixels.data() + static_cast<size_t>(y) * surface.pitch;
            for (u32 x = 0; x < surface.width; ++x, from += 4, to += 2) {
                // The bytes come as blue, green, red, unused. Red 255, green 128 and blue 8 become
                // 31, 32 and 1, together 0xFC01, stored low byte first as 01 FC.
                const u16 v = static_cast<u16>(((from[2] >> 3) << 11) | ((from[1] >> 2) << 5) | (from[0] >> 3));
                to[0] = static_cast<u8>(v);
                to[1] = static_cast<u8>(v >> 8);
            }
        }
    }
    return true;
}

// Ties one surface to the shared source. The constructor adds no reference to the surface but
// takes over the creator's, which the destructor gives back.
class CSample final : public IDirectDrawStreamSample
{
public:
    CSample(std::shared_ptr<SMediaSource> source, CSurface* surface) : source(std::move(source)), surface(surface) {}

    IDirectDrawSurface* getSurface(SRect* rect) override
    {
        if (rect) {
            rect->left = 0;
            rect->top = 0;
            rect->right = static_cast<s32>(surface->width);
            rect->bottom = static_cast<s32>(surface->height);
        }
        // The caller gets a reference of its own and has to release it; the surface may outlive
        // the sample.
        surface->addRef();
        return surface;
    }

    bool update() override
    {
        // Drawing while a caller holds the pixels would change them under its hands, so nothing is
        // decoded until the surface is unlocked.
        if (surface->locked)
            return false;
        return source->renderInto(*surface);
    }

private:
    ~CSample() override { surface->release(); }

    std::shared_ptr<SMediaSource> source;
    CSurface* surface;
};

class CVideoStream final : public IDirectDrawMediaStream
{
public:
    explicit CVideoStream(std::shared_ptr<SMediaSource> source) : source(std::move(source)) {}

    // Answers this same object with one more reference, which the caller must release, or null
    // when the video cannot be decoded.
    IDirectDrawMediaStream* queryDirectDrawMediaStream() override
    {
        if (!source->decoder)
            return nullptr;
        addRef();
        return this;
    }

    IDirectDrawStreamSample* createSample() override
    {
        if (!source->decoder)
            return nullptr;
        const u32 w = source->width;
        const u32 h = source->height;
        // An unknown size or one above the limit is refused before any pixel memory is allocated.
        if (w == 0 || h == 0 || w > MaxFrameSide || h > MaxFrameSide)
            return nullptr;
        // The surface takes the decoder's size as found on opening; frames of another size are
        // scaled to it later.
        return new CSample(source, new CSurface(w, h, sixteenBitSurfaces() ? 16 : 32));
    }

private:
    std::shared_ptr<SMediaSource> source;
};

// The calls build on each other: initialize, then addMediaStream for each purpose wanted, then
// openFile, then getMediaStream. A call out of order answers false or null and changes nothing.
class CMultiMediaStream final : public IAMMultiMediaStream
{
public:
    CMultiMediaStream() : source(std::make_shared<SMediaSource>(currentMediaClock())) {}

    bool initialize(EStreamType type) override
    {
        if (initialized || type != STREAMTYPE_READ)
            return false;
        initialized = true;
        return true;
    }

    bool addMediaStream(EMediaPurpose purpose, u32 flags) override
    {
        // The wishes are read only when the file is opened, so later ones are refused.
        if (!initialized || source->opened)
            return false;
        if (purpose == MSPID_PrimaryVideo) {
            withVideo = true;
            return true;
        }
        if (purpose == MSPID_PrimaryAudio && (flags & AMMSF_ADDDEFAULTRENDERER)) {
            withAudio = true;
            return true;
        }
        return false;
    }

    bool openFile(const char* name) override
    {
        return initialized && source->open(name, withVideo, withAudio);
    }

    IMediaStream* getMediaStream(EMediaPurpose purpose) override
    {
        // Needs a video stream that was both asked for and found. It may still be undecodable,
        // which the stream's own calls report by null.
        if (purpose != MSPID_PrimaryVideo || !withVideo || source->videoIndex < 0)
            return nullptr;
        return new CVideoStream(source);
    }

    // The caller's variable is left unchanged when no file is open.
    bool getDuration(StreamTime& duration) override
    {
        if (!source->opened)
            return false;
        duration = source->duration;
        return true;
    }

    bool setState(EStreamState state) override
    {
        if (!initialized || (state != STREAMSTATE_STOP && state != STREAMSTATE_RUN))
            return false;
        source->setState(state);
        return true;
    }

    EStreamState getState() override { return source->state; }
    StreamTime getTime() override { return source->position(); }
    bool seek(StreamTime time) override { return source->seek(time); }

private:
    std::shared_ptr<SMediaSource> source;
    bool initialized = false;
    bool withVideo = false;
    bool withAudio = false;
};

} // namespace

IAMMultiMediaStream* createMultiMediaStream()
{
    prepareFFmpeg();
    return new CMultiMediaStream();
}

} // namespace media
} // namespace os
} // namespace ulx

/*
 * Audio moves through a ring of 16-bit samples between two threads: a worker that decodes and
 * resamples the file, and the output's callback, which takes samples while the renderer is
 * running. One mutex guards the ring, the flags and the pending seek, and one condition variable
 * wakes the worker when space frees, a seek comes in or the renderer goes away. A seek empties the
 * ring and raises a generation number, so that sound decoded for the old position is refused when
 * the worker tries to add it. The FFmpeg contexts belong to the worker alone and need no lock.
 */
#include "platform/media/CAudioRenderer.h"

#include "platform/audio/IPcmOutput.h"
#include "platform/media/MediaInternals.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>

namespace ulx {
namespace os {
namespace media {

namespace {

// Half a second of sound decoded ahead.
constexpr u32 AheadMs = 500;

// The audio decoder's contexts, all freed together.
struct SAudioDecoder
{
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int index = -1;
    bool draining = false;

    // The FFmpeg free calls accept null pointers, so this also cleans up after an open that
    // stopped halfway. The codec goes before the demuxer it was set up from.
    ~SAudioDecoder()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&resampler);
        avcodec_free_context(&codec);
        if (format)
            avformat_close_input(&format);
    }

    // Prepares decoding to interleaved 16-bit samples at the given rate and channel count, the
    // layout the ring holds. The index was found in another opening of the file, so its range and
    // stream type are checked again here. After a false return the object may only be destroyed.
    bool open(const std::string& path, int streamIndex, u32 rate, u32 channels)
    {
        format = openMediaFile(path);
        if (!format || streamIndex < 0 || static_cast<unsigned>(streamIndex) >= format->nb_streams ||
            format->streams[streamIndex]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            return false;
        index = streamIndex;
        codec = openStreamDecoder(format, streamIndex);
        if (!codec || codec->sample_rate <= 0 || codec->ch_layout.nb_channels <= 0)
            return false;
        AVChannelLayout in;
        if (codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&in, codec->ch_layout.nb_channels);
        else if (av_channel_layout_copy(&in, &codec->ch_layout) < 0)
            return false;
        AVChannelLayout out;
        av_channel_layout_default(&out, static_cast<int>(channels));
        const int made = swr_alloc_set_opts2(&resampler, &out, AV_SAMPLE_FMT_S16, static_cast<int>(rate), &in,
                                             codec->sample_fmt, codec->sample_rate, 0, nullptr);
        // The resampler keeps its own copies of the layouts. They are released before the result
        // is checked, so that a failure does not leak them.
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        if (made < 0 || swr_init(resampler) < 0)
            return false;
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        return packet && frame;
    }

    // The next decoded frame into `frame`; false at the end or on an error.
    bool next()
    {
        // The decoder is asked for a frame first and fed only when it answers EAGAIN, since one
        // packet may yield several frames or none.
        for (;;) {
            const int received = avcodec_receive_frame(codec, frame);
            if (received == 0)
                return true;
            if (received != AVERROR(EAGAIN) || draining)
                return false;
            if (av_read_frame(format, packet) < 0) {
                // At the end of the file a null packet makes the decoder give out the frames it
                // still holds. Once draining, any answer but a frame is the end.
                draining = true;
                if (avcodec_send_packet(codec, nullptr) < 0)
                    return false;
                continue;
            }
            if (packet->stream_index != index) {
                av_packet_unref(packet);
                continue;
            }
            const int sent = avcodec_send_packet(codec, packet);
            av_packet_unref(packet);
            if (sent < 0 && sent != AVERROR(EAGAIN))
                return false;
        }
    }

    // The flush also lets a drained decoder take packets again, and initialising the resampler
    // anew discards the samples it had buffered from the old position.
    void seek(StreamTime time)
    {
        av_seek_frame(format, index, timestampOf(format, index, time), AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(codec);
        swr_init(resampler);
        draining = false;
    }
};

} // namespace

std::unique_ptr<CAudioRenderer> CAudioRenderer::create(const std::string& hostPath, int streamIndex, s32 sampleRate,
                                                       s32 channels)
{
    if (sampleRate <= 0 || channels <= 0)
        return nullptr;
    // The device gets the file's rate within what outputs take, and at most
    // two channels; the decoder converts to that.
    const u32 rate = static_cast<u32>(std::clamp<s32>(sampleRate, 8000, 192000));
    // For example, a 384000 Hz file with six channels is played at 192000 Hz in stereo.
    const u32 outChannels = channels >= 2 ? 2 : 1;
    std::unique_ptr<CAudioRenderer> renderer(new CAudioRenderer(hostPath, streamIndex, rate, outChannels));
    // The callback may run as soon as the output exists; it then finds the renderer stopped and
    // the ring empty. The thread starts last, so a missing device leaves nothing to join.
    renderer->output = pcmBackend().openOutput(rate, outChannels, &CAudioRenderer::pull, renderer.get());
    if (!renderer->output)
        return nullptr;
    renderer->worker = std::thread([r = renderer.get()] { r->decodeLoop(); });
    return renderer;
}

// Dividing before multiplying by the channels keeps the capacity at whole frames: 11025 Hz stereo
// gives 5512 × 2 = 11024 samples. As pushes and pulls are whole frames too, left and right never
// change places at the wrap.
CAudioRenderer::CAudioRenderer(const std::string& hostPath, int streamIndex, u32 rate, u32 channels)
    : path(hostPath), streamIndex(streamIndex), rate(rate), channels(channels),
      ring(static_cast<size_t>(rate) * AheadMs / 1000 * channels)
{
}

CAudioRenderer::~CAudioRenderer()
{
    // The output first, so that no pull runs while the rest goes.
    delete output;
    {
        // Setting the flag under the lock keeps the worker from missing it between testing its
        // condition and going to sleep.
        std::lock_guard<std::mutex> lock(guard);
        quit = true;
    }
    wake.notify_all();
    if (worker.joinable())
        worker.join();
}

void CAudioRenderer::setRunning(bool run)
{
    std::lock_guard<std::mutex> lock(guard);
    running = run;
}

// Only records the request; the worker carries it out. If several seeks arrive before it wakes,
// the last target wins.
void CAudioRenderer::seek(StreamTime time)
{
    {
        std::lock_guard<std::mutex> lock(guard);
        seekPending = true;
        seekTarget = time < 0 ? 0 : time;
        ringCount = 0;
        // Makes a push that is waiting or about to start for the old position give up.
        ++generation;
    }
    wake.notify_all();
}

// Runs on the output's side. When stopped, or when the ring holds too little, the rest of the
// buffer is left as it was passed in.
void CAudioRenderer::pull(void* user, s16* samples, u32 frames)
{
    auto* self = static_cast<CAudioRenderer*>(user);
    {
        std::lock_guard<std::mutex> lock(self->guard);
        if (!self->running)
            return;
        size_t wanted = std::min(static_cast<size_t>(frames) * self->channels, self->ringCount);
        const size_t capacity = self->ring.size();
        while (wanted) {
            // A run ends at the ring's edge, so a wrap takes two passes: with capacity 44100,
            // start 44000 and 960 wanted, 100 samples are copied and then 860 from the front.
            const size_t run = std::min(wanted, capacity - self->ringStart);
            std::copy_n(self->ring.data() + self->ringStart, run, samples);
            samples += run;
            self->ringStart = (self->ringStart + run) % capacity;
            self->ringCount -= run;
            wanted -= run;
        }
    }
    self->wake.notify_all();
}

bool CAudioRenderer::push(const s16* samples, size_t count, u64 forGeneration)
{
    std::unique_lock<std::mutex> lock(guard);
    const size_t capacity = ring.size();
    while (count) {
        // Waiting releases the lock, so the ring, the generation and the quit flag may all have
        // changed on return and are tested again.
        wake.wait(lock, [&] { return quit || generation != forGeneration || ringCount < capacity; });
        if (quit || generation != forGeneration)
            return false;
        const size_t end = (ringStart + ringCount) % capacity;
        const size_t run = std::min({count, capacity - ringCount, capacity - end});
        std::copy_n(samples, run, ring.data() + end);
        ringCount += run;
        samples += run;
        count -= run;
    }
    return true;
}

void CAudioRenderer::decodeLoop()
{
    SAudioDecoder decoder;
    // A file that does not open a second time plays silently.
    const bool usable = decoder.open(path, streamIndex, rate, channels);
    std::vector<s16> converted;
    StreamTime skipUntil = 0;
    bool ended = !usable;
    for (;;) {
        u64 forGeneration = 0;
        {
            std::unique_lock<std::mutex> lock(guard);
            // After the end, or with an unusable file, the worker sleeps here until a seek or the
            // destructor wakes it.
            wake.wait(lock, [&] { return quit || seekPending || !ended; });
            if (quit)
                return;
            if (seekPending) {
                seekPending = false;
                const StreamTime target = seekTarget;
                // Seeking reads the file, which must not hold up the output's callback. A further
                // seek arriving meanwhile sets the flag again and is taken on the next pass.
                lock.unlock();
                if (usable) {
                    decoder.seek(target);
                    skipUntil = target;
                    ended = false;
                }
                continue;
            }
            // Read under the same lock that showed no seek pending, so any later seek makes this
            // number stale.
            forGeneration = generation;
        }
        if (!decoder.next()) {
            ended = true;
            continue;
        }
        AVFrame* frame = decoder.frame;
        // An upper bound in samples per channel, counting what the resampler still holds, so the
        // buffer needs this many times the channels.
        const int room = swr_get_out_samples(decoder.resampler, frame->nb_samples);
        if (room <= 0)
            continue;
        converted.resize(static_cast<size_t>(room) * channels);
        u8* out = reinterpret_cast<u8*>(converted.data());
        const int made = swr_convert(decoder.resampler, &out, room, const_cast<const u8**>(frame->extended_data),
                                     frame->nb_samples);
        if (made <= 0)
            continue;
        // After a seek the decoder starts at a packet at or before the
        // target: the samples before it are not played.
        const StreamTime at = streamTimeOf(decoder.format, decoder.index, frame->best_effort_timestamp, skipUntil);
        s64 drop = 0;
        if (at < skipUntil) {
            // Stream time counts 10,000,000 units a second. At 48000 Hz a gap of 100,000 units
            // drops 480 frames; a frame wholly before the target is dropped entirely. The wide
            // type keeps the product from overflowing.
            const __int128 gap = static_cast<__int128>(skipUntil) - at;
            drop = static_cast<s64>(std::min<__int128>(made, gap * rate / 10000000));
        }
        // The result can be ignored: a refusal means a seek or the end, which the next pass sees.
        push(converted.data() + drop * channels, static_cast<size_t>(made - drop) * channels, forGeneration);
    }
}

} // namespace media
} // namespace os
} // namespace ulx

/*
 * Opens media files and stream decoders through FFmpeg and converts between a stream's own
 * timestamps and 100-ns stream time. A caller gets a format context from openMediaFile, then
 * passes it with a stream index to openStreamDecoder and the two time conversions. Both openers
 * undo partial work on failure, so a non-null result is fully opened and the caller's to free. The
 * time conversions use the index unchecked, so it must be valid for that context.
 */
#include "platform/media/MediaInternals.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
}

#include <mutex>

namespace ulx {
namespace os {
namespace media {

namespace {
constexpr AVRational streamTimeBase = {1, 10000000};
} // namespace

namespace {

// a × b ÷ c rounded down, saturated to the StreamTime range; 0 when c ≤ 0.
StreamTime scaled(s64 a, s64 b, s64 c)
{
    if (c <= 0)
        return 0;
    // The product can exceed 64 bits, so it is formed in 128 and only the quotient is clamped.
    const __int128 v = static_cast<__int128>(a) * b / c;
    if (v > INT64_MAX)
        return INT64_MAX;
    return v < 0 ? 0 : static_cast<StreamTime>(v);
}

} // namespace

StreamTime durationFrom(const SDurationFacts& f)
{
    if (f.containerMicroseconds > 0)
        return scaled(f.containerMicroseconds, 10, 1);
    if (f.streamDuration > 0 && f.timeBaseNum > 0 && f.timeBaseDen > 0)
        return scaled(f.streamDuration, s64(f.timeBaseNum) * 10000000, f.timeBaseDen);
    // A frame lasts rateDen ÷ rateNum seconds, so the rate goes in inverted: 300 frames at
    // 30000/1001 give 300 × 10010000000 ÷ 30000 = 100100000, which is 10.01 s.
    if (f.frameCount > 0 && f.rateNum > 0 && f.rateDen > 0)
        return scaled(f.frameCount, s64(f.rateDen) * 10000000, f.rateNum);
    return 0;
}

void prepareFFmpeg()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

AVFormatContext* openMediaFile(const std::string& hostPath)
{
    prepareFFmpeg();
    AVFormatContext* format = nullptr;
    AVDictionary* options = nullptr;
    // A document names a file: never a network address, a device or one of
    // FFmpeg's composite protocols, whatever the name looks like.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // The explicit prefix keeps a name that contains a colon from being read as a protocol of its
    // own.
    const std::string url = "file:" + hostPath;
    const int opened = avformat_open_input(&format, url.c_str(), nullptr, &options);
    // FFmpeg leaves unused options in the dictionary, so it is freed whether or not the open
    // succeeded.
    av_dict_free(&options);
    if (opened < 0)
        return nullptr;
    if (avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        return nullptr;
    }
    return format;
}

AVCodecContext* openStreamDecoder(AVFormatContext* format, int streamIndex)
{
    if (!format || streamIndex < 0 || static_cast<unsigned>(streamIndex) >= format->nb_streams)
        return nullptr;
    const AVCodecParameters* parameters = format->streams[streamIndex]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec)
        return nullptr;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context)
        return nullptr;
    if (avcodec_parameters_to_context(context, parameters) < 0 || avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        return nullptr;
    }
    return context;
}

StreamTime streamTimeOf(AVFormatContext* format, int streamIndex, s64 timestamp, StreamTime fallback)
{
    if (timestamp == AV_NOPTS_VALUE)
        return fallback;
    const AVStream* stream = format->streams[streamIndex];
    s64 fromStart = 0;
    // If the subtraction would overflow, the timestamp is converted unshifted.
    if (stream->start_time != AV_NOPTS_VALUE && !__builtin_sub_overflow(timestamp, stream->start_time, &fromStart))
        timestamp = fromStart;
    return av_rescale_q_rnd(timestamp, stream->time_base, streamTimeBase,
                            static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

s64 timestampOf(AVFormatContext* format, int streamIndex, StreamTime time)
{
    const AVStream* stream = format->streams[streamIndex];
    // The reverse of streamTimeOf: 10000000 (1 s) in a 1/90000 time base gives 90000, and a
    // start_time of 1800 makes it 91800.
    s64 timestamp = av_rescale_q(time, streamTimeBase, stream->time_base);
    s64 shifted = 0;
    if (stream->start_time != AV_NOPTS_VALUE && !__builtin_add_overflow(timestamp, stream->start_time, &shifted))
        timestamp = shifted;
    return timestamp;
}

} // namespace media
} // namespace os
} // namespace ulx

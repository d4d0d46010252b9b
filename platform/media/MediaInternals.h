#pragma once
// Pieces shared by the layer's own files; FFmpeg stays inside the .cpp files.

#include "platform/media/MediaStreams.h"

#include <string>

struct AVFormatContext;
struct AVCodecContext;

namespace ulx {
namespace os {
namespace media {

IMediaClock& currentMediaClock();
bool surfaceLocksFail();

// Quietens FFmpeg's own console output once per process: failures reach the
// engine's log through the callers' messages.
void prepareFFmpeg();

// What a file tells about its length: the container's duration in
// microseconds, the stream's duration in its time base, the stream's frame
// count and frame rate. A value of 0 or below counts as missing, and so
// does a time base or rate with a part of 0 or below.
struct SDurationFacts
{
    s64 containerMicroseconds = 0;
    s64 streamDuration = 0;
    s32 timeBaseNum = 0, timeBaseDen = 0;
    s64 frameCount = 0;
    s32 rateNum = 0, rateDen = 0;
};

// The container's duration; else the stream's duration × time base; else
// frame count ÷ rate; else 0. Never negative; huge values saturate.
StreamTime durationFrom(const SDurationFacts& facts);

// Opens a plain file (no other protocols) and reads its stream info; null
// when either fails. Close with avformat_close_input.
AVFormatContext* openMediaFile(const std::string& hostPath);

// A decoder opened for the stream, or null.
AVCodecContext* openStreamDecoder(AVFormatContext* format, int streamIndex);

// A stream timestamp as stream time from the stream's start; a missing
// timestamp gives `fallback`.
StreamTime streamTimeOf(AVFormatContext* format, int streamIndex, s64 timestamp, StreamTime fallback);

// A stream time as a timestamp of the stream, for seeking.
s64 timestampOf(AVFormatContext* format, int streamIndex, StreamTime time);

} // namespace media
} // namespace os
} // namespace ulx

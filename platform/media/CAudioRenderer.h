#pragma once
// The default audio renderer of a multimedia stream: the file's audio
// decoded on a thread of its own from a second opening of the file, and
// played through the PCM output. It follows the stream's run and stop
// states and its seeks; while stopped the output plays silence.

#include "platform/media/MediaStreams.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ulx {
namespace os {

class IPcmOutput;

namespace media {

class CAudioRenderer
{
public:
    // Null when the format is unusable or there is no audio device: the
    // video then plays silently. Starts stopped, at time 0.
    static std::unique_ptr<CAudioRenderer> create(const std::string& hostPath, int streamIndex, s32 sampleRate,
                                                  s32 channels);
    ~CAudioRenderer();

    CAudioRenderer(const CAudioRenderer&) = delete;
    CAudioRenderer& operator=(const CAudioRenderer&) = delete;

    void setRunning(bool running);
    // Drops what was decoded and continues from the time.
    void seek(StreamTime time);

private:
    CAudioRenderer(const std::string& hostPath, int streamIndex, u32 rate, u32 channels);
    void decodeLoop();
    // Copies the samples into the ring as space frees; stops early on a
    // seek or the end. False when the samples were dropped.
    bool push(const s16* samples, size_t count, u64 generation);
    static void pull(void* user, s16* samples, u32 frames);

    std::string path;
    int streamIndex;
    u32 rate;
    u32 channels;

    std::mutex guard;
    std::condition_variable wake;
    std::vector<s16> ring;
    size_t ringStart = 0;
    size_t ringCount = 0;
    bool running = false;
    bool quit = false;
    bool seekPending = false;
    StreamTime seekTarget = 0;
    u64 generation = 0;

    IPcmOutput* output = nullptr;
    std::thread worker;
};

} // namespace media
} // namespace os
} // namespace ulx

#pragma once
// PCM output as the platform gives it: a device opened with a sample rate,
// a channel count and a pull callback, which the device calls on a thread of
// its own for every block it plays. Samples are signed 16-bit, interleaved.
// One backend serves the process at a time: SDL 2 unless another is
// installed (tests install the WAV-file backend).

#include "foundation/core/ulxTypes.h"

#include <string>
#include <vector>

namespace ulx {
namespace os {

// Fills `frames` frames (frames × channels samples). Runs on the output's
// thread; whatever it does not write is played as it was left (silence when
// the callback writes nothing: the block arrives zeroed).
using PcmPullCallback = void (*)(void* user, s16* samples, u32 frames);

class IPcmOutput
{
public:
    // Stops pulling: the callback is not running and is never called again
    // once the destructor has returned.
    virtual ~IPcmOutput() = default;

    // The format the callback is asked for (the one it was opened with).
    virtual u32 sampleRate() const = 0;
    virtual u32 channelCount() const = 0;

    // Frames the callback has been asked for so far. Any thread.
    virtual u64 framesConsumed() const = 0;
};

class IPcmBackend
{
public:
    virtual ~IPcmBackend() = default;

    // A playing output owned by the caller, or null when there is no device
    // or it refuses the format. Rates 8000 to 192000, 1 to 8 channels; a null
    // callback is refused.
    virtual IPcmOutput* openOutput(u32 sampleRate, u32 channelCount, PcmPullCallback callback, void* user) = 0;

    // Names of the output devices for people, the default device not
    // among them; empty when the backend cannot tell.
    virtual std::vector<std::string> deviceNames() { return {}; }
};

// The SDL 2 backend: the audio driver SDL picks, or the one SDL_AUDIODRIVER
// names (without a sound card, set it explicitly: "dummy" or "disk").
IPcmBackend& sdlPcmBackend();

// The backend in use, chosen once per process: the one installed with
// setPcmBackend, else what ULX_PCM_OUTPUT names ("wav:<path prefix>" for
// WAV files paced in real time, anything else SDL 2). Main thread only.
IPcmBackend& pcmBackend();

// Installs a replacement (not owned; null restores SDL 2). Returns the one
// installed before, null for SDL 2. Outputs already open are not affected.
IPcmBackend* setPcmBackend(IPcmBackend* backend);

// True when the rate and channel count are within the limits above.
constexpr bool isPcmFormatSupported(u32 sampleRate, u32 channelCount)
{
    return sampleRate >= 8000 && sampleRate <= 192000 && channelCount >= 1 && channelCount <= 8;
}

} // namespace os
} // namespace ulx

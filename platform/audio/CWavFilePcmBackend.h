#pragma once
// A PCM backend that plays into WAV files instead of a device: each output
// pulls from its callback at the pace of real time, on a thread of its own,
// or when the test says (advance), and writes what it gets to a 16-bit PCM
// WAV file of its own, whose header sizes are fixed when the output closes,
// so that tests can measure what was played with ordinary tools.

#include "platform/audio/IPcmOutput.h"

#include <mutex>
#include <string>
#include <vector>

namespace ulx {
namespace os {

class CWavFilePcmOutput;

class CWavFilePcmBackend final : public IPcmBackend
{
public:
    // The n-th output (from 0) writes "<pathPrefix><n>.wav". Without real
    // time, outputs pull only inside advance. Outlives its outputs.
    explicit CWavFilePcmBackend(std::string pathPrefix, bool realTime = true);

    // Null, as without a device, when the file cannot be made or while
    // refusing is set.
    IPcmOutput* openOutput(u32 sampleRate, u32 channelCount, PcmPullCallback callback, void* user) override;

    // Names of the files written so far, in opening order. A file is
    // complete once its output has been destroyed.
    std::vector<std::string> fileNames() const;

    // Makes every later open answer null, as a machine without a device.
    void setRefusing(bool refuse);

    // Without real time: every open output pulls and writes that many
    // frames now, on the caller's thread.
    void advance(u32 frames);

private:
    friend class CWavFilePcmOutput;
    void forget(CWavFilePcmOutput* output);

    std::string prefix;
    bool realTime;
    mutable std::mutex guard;
    std::vector<std::string> names;
    std::vector<CWavFilePcmOutput*> open;
    bool refusing = false;
};

} // namespace os
} // namespace ulx

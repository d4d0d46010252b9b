#pragma once
// A PCM backend clocked by hand: outputs pull only when the test calls
// advance (on the test's own thread), and keep what they pulled when asked
// to. For tests that step an output frame-exactly.

#include "platform/audio/IPcmOutput.h"

#include <mutex>
#include <vector>

namespace ulx {
namespace os {

class CManualPcmOutput;

class CManualPcmBackend final : public IPcmBackend
{
public:
    // With capture set, every output keeps the samples it pulled.
    explicit CManualPcmBackend(bool capture = true);
    ~CManualPcmBackend() override;

    IPcmOutput* openOutput(u32 sampleRate, u32 channelCount, PcmPullCallback callback, void* user) override;
    std::vector<std::string> deviceNames() override;

    // Every open output pulls exactly that many frames, in one call.
    void advance(u32 frames);

    // What the n-th output opened (from 0) pulled so far, interleaved; it
    // stays after the output closed.
    std::vector<s16> captured(size_t output = 0) const;
    size_t outputsOpened() const;
    size_t outputsOpen() const;

private:
    friend class CManualPcmOutput;
    void forget(CManualPcmOutput* output);

    bool capture;
    mutable std::mutex guard;
    std::vector<CManualPcmOutput*> open;
    std::vector<std::vector<s16>> samples;
};

} // namespace os
} // namespace ulx

/*
 * Hands out PCM outputs that no device or thread drives: a block is pulled through an output's
 * callback when advance runs, on the caller's thread. Each output remembers the index of its own
 * sample list, while a second list holds the outputs still open. One mutex covers both lists. An
 * output's destructor takes it off the open list, so the backend must outlive its outputs.
 */
#include "platform/audio/CManualPcmBackend.h"

#include <algorithm>
#include <atomic>

namespace ulx {
namespace os {

class CManualPcmOutput final : public IPcmOutput
{
public:
    CManualPcmOutput(CManualPcmBackend* owner, size_t index, u32 rate, u32 channels, PcmPullCallback callback,
                     void* user)
        : owner(owner), index(index), rate(rate), channels(channels), callback(callback), user(user)
    {
    }
    ~CManualPcmOutput() override { owner->forget(this); }

    u32 sampleRate() const override { return rate; }
    u32 channelCount() const override { return channels; }
    u64 framesConsumed() const override { return consumed.load(); }

    CManualPcmBackend* owner;
    size_t index;
    u32 rate;
    u32 channels;
    PcmPullCallback callback;
    void* user;
    std::atomic<u64> consumed{0};
};

CManualPcmBackend::CManualPcmBackend(bool capture) : capture(capture)
{
}

CManualPcmBackend::~CManualPcmBackend() = default;

IPcmOutput* CManualPcmBackend::openOutput(u32 rate, u32 channels, PcmPullCallback callback, void* user)
{
    if (!callback || !isPcmFormatSupported(rate, channels))
        return nullptr;
    std::lock_guard<std::mutex> lock(guard);
    // The index is the list's size before the append, so the first output gets 0. Closing removes
    // no sample list, which keeps later indices valid.
    auto* output = new CManualPcmOutput(this, samples.size(), rate, channels, callback, user);
    samples.emplace_back();
    open.push_back(output);
    return output;
}

std::vector<std::string> CManualPcmBackend::deviceNames()
{
    return {"Manual output"};
}

void CManualPcmBackend::advance(u32 frames)
{
    // The lock stays held during the callbacks, so a callback must not call this backend or
    // destroy one of its outputs.
    std::lock_guard<std::mutex> lock(guard);
    for (CManualPcmOutput* output : open) {
        // Starts as silence, so samples the callback leaves unwritten count as zeros; 480 stereo
        // frames make 960 samples.
        std::vector<s16> block(static_cast<size_t>(frames) * output->channels, 0);
        if (frames)
            output->callback(output->user, block.data(), frames);
        output->consumed += frames;
        if (capture) {
            std::vector<s16>& kept = samples[output->index];
            kept.insert(kept.end(), block.begin(), block.end());
        }
    }
}

std::vector<s16> CManualPcmBackend::captured(size_t output) const
{
    std::lock_guard<std::mutex> lock(guard);
    return output < samples.size() ? samples[output] : std::vector<s16>();
}

size_t CManualPcmBackend::outputsOpened() const
{
    std::lock_guard<std::mutex> lock(guard);
    return samples.size();
}

size_t CManualPcmBackend::outputsOpen() const
{
    std::lock_guard<std::mutex> lock(guard);
    return open.size();
}

void CManualPcmBackend::forget(CManualPcmOutput* output)
{
    std::lock_guard<std::mutex> lock(guard);
    open.erase(std::remove(open.begin(), open.end(), output), open.end());
}

} // namespace os
} // namespace ulx

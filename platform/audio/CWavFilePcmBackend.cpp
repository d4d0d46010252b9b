/*
 * Writes what each output pulls into its own numbered WAV file. In real time an output has a
 * worker thread that pulls as the steady clock moves on; otherwise advance pulls on the caller's
 * thread. Both paths end in writeSamples, and as advance does nothing in real time, a file has one
 * writer at a time. The header goes out first with a length of zero and is written again from the
 * byte count when the output is destroyed. The backend must outlive its outputs.
 */
#include "platform/audio/CWavFilePcmBackend.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace ulx {
namespace os {

namespace {

// Lowest byte first whatever the host's byte order, as WAV files need: 48000 (0xBB80) gives 80 BB
// 00 00.
void putU32(u8* at, u32 v)
{
    at[0] = static_cast<u8>(v);
    at[1] = static_cast<u8>(v >> 8);
    at[2] = static_cast<u8>(v >> 16);
    at[3] = static_cast<u8>(v >> 24);
}

void putU16(u8* at, u16 v)
{
    at[0] = static_cast<u8>(v);
    at[1] = static_cast<u8>(v >> 8);
}

// The 44-byte header of a 16-bit PCM file holding dataBytes bytes.
void makeHeader(u8* h, u32 rate, u32 channels, u32 dataBytes)
{
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own tag and length field: 44 - 8 = 36, plus the samples.
    putU32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    putU32(h + 16, 16);
    putU16(h + 20, 1);
    putU16(h + 22, static_cast<u16>(channels));
    putU32(h + 24, rate);
    putU32(h + 28, rate * channels * 2);
    putU16(h + 32, static_cast<u16>(channels * 2));
    putU16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    putU32(h + 40, dataBytes);
}

} // namespace

class CWavFilePcmOutput final : public IPcmOutput
{
public:
    CWavFilePcmOutput(CWavFilePcmBackend* owner, std::FILE* file, u32 rate, u32 channels, PcmPullCallback callback,
                      void* user, bool realTime)
        : owner(owner), file(file), rate(rate), channels(channels), callback(callback), user(user)
    {
        u8 header[44];
        makeHeader(header, rate, channels, 0);
        std::fwrite(header, 1, sizeof header, file);
        // Started last, because the worker writes to the same file behind the header.
        if (realTime)
            worker = std::thread([this] { run(); });
    }

    ~CWavFilePcmOutput() override
    {
        // Comes first: it waits for an advance in progress, and afterwards no pullNow can reach
        // this output.
        owner->forget(this);
        {
            // Set under the mutex so that the worker cannot miss it between testing quit and going
            // to sleep.
            std::lock_guard<std::mutex> lock(guard);
            quit = true;
        }
        wake.notify_all();
        if (worker.joinable())
            worker.join();
        // After the join nothing else writes, so dataBytes is final and the file position may
        // move.
        u8 header[44];
        makeHeader(header, rate, channels, static_cast<u32>(dataBytes));
        std::fseek(file, 0, SEEK_SET);
        std::fwrite(header, 1, sizeof header, file);
        std::fclose(file);
    }

    CWavFilePcmOutput(const CWavFilePcmOutput&) = delete;
    CWavFilePcmOutput& operator=(const CWavFilePcmOutput&) = delete;

    u32 sampleRate() const override { return rate; }
    u32 channelCount() const override { return channels; }
    u64 framesConsumed() const override { return consumed.load(); }

    // Pulls and writes frames now, in blocks of at most 10 ms.
    void pullNow(u32 frames)
    {
        const u32 blockFrames = rate / 100;
        std::vector<s16> block(static_cast<size_t>(blockFrames) * channels);
        while (frames > 0) {
            // At 48000 Hz a block is 480 frames, so 1000 frames go out as 480, 480 and 40.
            const u32 n = std::min(frames, blockFrames);
            std::memset(block.data(), 0, block.size() * sizeof(s16));
            callback(user, block.data(), n);
            writeSamples(block.data(), n * channels);
            frames -= n;
        }
    }

private:
    // Pulls every 5 ms as many frames as real time has made due since the
    // start, in blocks of at most 10 ms, as a device would.
    void run()
    {
        using clock = std::chrono::steady_clock;
        const clock::time_point start = clock::now();
        const u32 blockFrames = rate / 100;
        std::vector<s16> block(static_cast<size_t>(blockFrames) * channels);
        u64 written = 0;
        std::unique_lock<std::mutex> lock(guard);
        while (!quit) {
            // Unlocked while pulling, so the destructor can set quit meanwhile; the loop sees it
            // once the frames due are written.
            lock.unlock();
            const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(clock::now() - start);
            // Taken from the whole time since the start, so rounding does not add up: 25 ms at
            // 48000 Hz make 1200 frames due, at first pulled as 480, 480 and 240.
            const u64 due = static_cast<u64>(elapsed.count()) * rate / 1000000;
            while (written < due) {
                const u32 frames = static_cast<u32>(std::min<u64>(due - written, blockFrames));
                std::memset(block.data(), 0, block.size() * sizeof(s16));
                callback(user, block.data(), frames);
                writeSamples(block.data(), frames * channels);
                written += frames;
            }
            lock.lock();
            wake.wait_for(lock, std::chrono::milliseconds(5), [this] { return quit; });
        }
    }

    // count is in samples, not frames: 480 stereo frames arrive as 960, add 1920 bytes and raise
    // consumed by 480.
    void writeSamples(const s16* samples, u32 count)
    {
        u8 bytes[2];
        for (u32 i = 0; i < count; ++i) {
            putU16(bytes, static_cast<u16>(samples[i]));
            std::fwrite(bytes, 1, 2, file);
        }
        dataBytes += u64(count) * 2;
        consumed += count / channels;
    }

    CWavFilePcmBackend* owner;
    std::FILE* file;
    u32 rate;
    u32 channels;
    PcmPullCallback callback;
    void* user;
    u64 dataBytes = 0;
    std::atomic<u64> consumed{0};
    std::mutex guard;
    std::condition_variable wake;
    bool quit = false;
    std::thread worker;
};

CWavFilePcmBackend::CWavFilePcmBackend(std::string pathPrefix, bool realTime)
    : prefix(std::move(pathPrefix)), realTime(realTime)
{
}

IPcmOutput* CWavFilePcmBackend::openOutput(u32 rate, u32 channels, PcmPullCallback callback, void* user)
{
    if (!callback || !isPcmFormatSupported(rate, channels))
        return nullptr;
    std::string name;
    {
        std::lock_guard<std::mutex> lock(guard);
        if (refusing)
            return nullptr;
        // names keeps closed files too, so after two opened files the next number is 2. A failed
        // open adds no name.
        name = prefix + std::to_string(names.size()) + ".wav";
    }
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (!file)
        return nullptr;
    auto* output = new CWavFilePcmOutput(this, file, rate, channels, callback, user, realTime);
    {
        std::lock_guard<std::mutex> lock(guard);
        names.push_back(name);
        open.push_back(output);
    }
    return output;
}

void CWavFilePcmBackend::advance(u32 frames)
{
    // Held while the callbacks run, so they must not call this backend or destroy its outputs.
    std::lock_guard<std::mutex> lock(guard);
    if (realTime)
        return;
    for (CWavFilePcmOutput* output : open)
        output->pullNow(frames);
}

void CWavFilePcmBackend::forget(CWavFilePcmOutput* output)
{
    std::lock_guard<std::mutex> lock(guard);
    open.erase(std::remove(open.begin(), open.end(), output), open.end());
}

std::vector<std::string> CWavFilePcmBackend::fileNames() const
{
    std::lock_guard<std::mutex> lock(guard);
    return names;
}

void CWavFilePcmBackend::setRefusing(bool refuse)
{
    std::lock_guard<std::mutex> lock(guard);
    refusing = refuse;
}

} // namespace os
} // namespace ulx

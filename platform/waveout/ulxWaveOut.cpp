/*
 * Queues caller-owned PCM headers on a device and lets the PCM output's thread drain them through
 * `pull`. Opening registers the device in a process-wide set, against which later calls check
 * their handle. A header must be prepared, then written; its flags move to queued and, once played
 * or reset, to done. Each device's mutex covers its queue and play position, which the calls share
 * with `pull`. Closing needs an empty queue, so a device still playing has to be drained or reset
 * first.
 */
#include "platform/waveout/ulxWaveOut.h"

#include "platform/audio/IPcmOutput.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>

namespace ulx {
namespace os {

// The queue holds borrowed pointers: a header and its samples must stay in place until
// WHDR_INQUEUE is cleared.
struct SWaveOutDevice
{
    std::mutex guard;
    std::deque<WAVEHDR*> queue; // in write order
    u32 playedOfFront = 0;      // bytes of the front header already played
    u32 frameBytes = 4;
    IPcmOutput* output = nullptr;
};

namespace {

// Guards the set alone; a device's own state is under its `guard`.
std::mutex devicesGuard;
std::set<SWaveOutDevice*>& devices()
{
    static std::set<SWaveOutDevice*> live;
    return live;
}

bool isLive(SWaveOutDevice* device)
{
    std::lock_guard<std::mutex> lock(devicesGuard);
    return device && devices().count(device) != 0;
}

// What every header call answers before it looks at the header: a closed
// device first, then a missing or short header.
MMRESULT headerCallStatus(SWaveOutDevice* device, const WAVEHDR* header, u32 headerSize)
{
    if (!isLive(device))
        return MMSYSERR_INVALHANDLE;
    if (!header || headerSize < sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    return MMSYSERR_NOERROR;
}

// The output's thread: copies the queued headers in order into the block;
// what the queue does not fill stays silent.
void pull(void* user, s16* samples, u32 frames)
{
    auto* device = static_cast<SWaveOutDevice*>(user);
    std::lock_guard<std::mutex> lock(device->guard);
    auto* out = reinterpret_cast<char*>(samples);
    u32 wanted = frames * device->frameBytes;
    // A block may span headers: 256 stereo frames want 1024 bytes, so a 600-byte header is
    // finished and marked done, and the next gives 424, which stay in `playedOfFront` for the
    // following block.
    while (wanted > 0 && !device->queue.empty()) {
        WAVEHDR* header = device->queue.front();
        const u32 left = header->dwBufferLength - device->playedOfFront;
        const u32 n = std::min(left, wanted);
        // A header without data still uses up its length, leaving that stretch of the block
        // unwritten.
        if (n > 0 && header->lpData)
            std::memcpy(out, header->lpData + device->playedOfFront, n);
        out += n;
        wanted -= n;
        device->playedOfFront += n;
        // Also true at once for a zero-length header, which is dropped without using any of the
        // block and so cannot stall the loop.
        if (device->playedOfFront >= header->dwBufferLength) {
            device->queue.pop_front();
            device->playedOfFront = 0;
            // This is the last touch of the header: once its owner sees WHDR_DONE, it may reuse
            // it.
            setWaveHeaderFlags(header, (waveHeaderFlags(header) & ~WHDR_INQUEUE) | WHDR_DONE);
        }
    }
}

} // namespace

MMRESULT waveOutOpen(HWAVEOUT* device, u32 deviceId, const WAVEFORMATEX* format, uintptr_t callback, uintptr_t,
                     u32 flags)
{
    if (!device || !format)
        return MMSYSERR_INVALPARAM;
    *device = nullptr;
    if (deviceId != WAVE_MAPPER && deviceId != 0)
        return MMSYSERR_BADDEVICEID;
    if (callback || flags != CALLBACK_NULL)
        return MMSYSERR_INVALFLAG;
    // Two bytes a sample: 2 for mono, 4 for stereo, and nBlockAlign has to agree.
    const u32 frameBytes = format->nChannels * 2u;
    if (format->wFormatTag != WAVE_FORMAT_PCM || format->wBitsPerSample != 16 || format->nChannels < 1 ||
        format->nChannels > 2 || format->nBlockAlign != frameBytes ||
        !isPcmFormatSupported(format->nSamplesPerSec, format->nChannels))
        return WAVERR_BADFORMAT;
    auto* made = new SWaveOutDevice();
    // Set before the output opens, since `pull` may run with this device from then on.
    made->frameBytes = frameBytes;
    made->output = pcmBackend().openOutput(format->nSamplesPerSec, format->nChannels, pull, made);
    if (!made->output) {
        delete made;
        return MMSYSERR_NODRIVER;
    }
    {
        std::lock_guard<std::mutex> lock(devicesGuard);
        devices().insert(made);
    }
    *device = made;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, u32 headerSize)
{
    if (const MMRESULT status = headerCallStatus(device, header, headerSize); status != MMSYSERR_NOERROR)
        return status;
    std::lock_guard<std::mutex> lock(device->guard);
    setWaveHeaderFlags(header, waveHeaderFlags(header) | WHDR_PREPARED);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, u32 headerSize)
{
    if (const MMRESULT status = headerCallStatus(device, header, headerSize); status != MMSYSERR_NOERROR)
        return status;
    std::lock_guard<std::mutex> lock(device->guard);
    const u32 flags = waveHeaderFlags(header);
    if (flags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    setWaveHeaderFlags(header, flags & ~WHDR_PREPARED);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, u32 headerSize)
{
    if (const MMRESULT status = headerCallStatus(device, header, headerSize); status != MMSYSERR_NOERROR)
        return status;
    std::lock_guard<std::mutex> lock(device->guard);
    const u32 flags = waveHeaderFlags(header);
    if (!(flags & WHDR_PREPARED))
        return WAVERR_UNPREPARED;
    if (flags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    // The flag change and the push share one lock, so `pull` does not meet a queued header without
    // WHDR_INQUEUE.
    setWaveHeaderFlags(header, (flags & ~WHDR_DONE) | WHDR_INQUEUE);
    device->queue.push_back(header);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT device)
{
    if (!isLive(device))
        return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::mutex> lock(device->guard);
    for (WAVEHDR* header : device->queue)
        setWaveHeaderFlags(header, (waveHeaderFlags(header) & ~WHDR_INQUEUE) | WHDR_DONE);
    device->queue.clear();
    // The next header written must start at its first byte, not at the offset reached in a dropped
    // one.
    device->playedOfFront = 0;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT device)
{
    if (!isLive(device))
        return MMSYSERR_INVALHANDLE;
    {
        std::lock_guard<std::mutex> lock(device->guard);
        if (!device->queue.empty())
            return WAVERR_STILLPLAYING;
    }
    {
        std::lock_guard<std::mutex> lock(devicesGuard);
        devices().erase(device);
    }
    // Outside the device's lock: closing waits for a pull in progress.
    delete device->output;
    // Freed only after the output is gone, as `pull` uses this device and its lock.
    delete device;
    return MMSYSERR_NOERROR;
}

} // namespace os
} // namespace ulx

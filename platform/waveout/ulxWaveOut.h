#pragma once
// Stand-in for the waveOut calls of the Windows multimedia API: a device
// opened on the process's PCM output (platform/audio), fed with headers of
// 16-bit PCM that it plays in write order. A header played whole gets
// WHDR_DONE, set by the output's thread; an empty queue plays silence.
// Calls on one device come from one thread at a time (the owner's or its
// update thread); the output's thread only marks headers done.

#include "foundation/core/ulxTypes.h"

#include <atomic>
#include <cstdint>

namespace ulx {
namespace os {

struct SWaveOutDevice;
using HWAVEOUT = SWaveOutDevice*;
using MMRESULT = u32;

constexpr u32 WAVE_MAPPER = 0xFFFFFFFFu;
constexpr u16 WAVE_FORMAT_PCM = 1;
constexpr u32 CALLBACK_NULL = 0;

constexpr u32 WHDR_DONE = 0x01;
constexpr u32 WHDR_PREPARED = 0x02;
constexpr u32 WHDR_INQUEUE = 0x10;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;

struct WAVEFORMATEX
{
    u16 wFormatTag = 0;
    u16 nChannels = 0;
    u32 nSamplesPerSec = 0;
    u32 nAvgBytesPerSec = 0;
    u16 nBlockAlign = 0;
    u16 wBitsPerSample = 0;
    u16 cbSize = 0;
};

struct WAVEHDR
{
    char* lpData = nullptr;
    u32 dwBufferLength = 0;
    u32 dwBytesRecorded = 0;
    uintptr_t dwUser = 0;
    // Changed by the output's thread (WHDR_DONE) while the header is
    // queued: read and write it through waveHeaderFlags/setWaveHeaderFlags.
    u32 dwFlags = 0;
    u32 dwLoops = 0;
    WAVEHDR* lpNext = nullptr;
    uintptr_t reserved = 0;
};

inline u32 waveHeaderFlags(const WAVEHDR* header)
{
    return std::atomic_ref<u32>(const_cast<u32&>(header->dwFlags)).load();
}

inline void setWaveHeaderFlags(WAVEHDR* header, u32 flags)
{
    std::atomic_ref<u32>(header->dwFlags).store(flags);
}

// Device WAVE_MAPPER (or 0), 16-bit PCM in 1 or 2 channels, no callback.
MMRESULT waveOutOpen(HWAVEOUT* device, u32 deviceId, const WAVEFORMATEX* format, uintptr_t callback,
                     uintptr_t instance, u32 flags);
MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, u32 headerSize);
MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, u32 headerSize);
MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, u32 headerSize);
// Every queued header comes back done, unplayed or not.
MMRESULT waveOutReset(HWAVEOUT device);
MMRESULT waveOutClose(HWAVEOUT device);

} // namespace os
} // namespace ulx

/*
 * Plays the software mixer's output through a waveOut device by keeping a ring of small buffers
 * queued. The constructor opens the device and marks each header as done; from then on
 * driverUpdate polls the flags, and a header that has been played is mixed full and queued again.
 * The flags are the only link between device and engine, since no callback is used. Without a
 * device the sounds are still refreshed and their receivers told, but nothing is mixed. The
 * destructor must end the update thread before it touches the headers or the device.
 */
#include "sound/CSonavertWinMMSoundEngine.h"

#include "sound/svLog.h"
#include "sound/svString.h"

#include <cstring>

namespace sonavert {

namespace os = ulx::os;

bool logWaveOutError(unsigned code, const char* text)
{
    if (code == 0)
        return false;
    const char* detail = nullptr;
    switch (code) {
    case 2:
        detail = "Specified device identifier is out of range.";
        break;
    case 4:
        detail = "Specified resource is already allocated.";
        break;
    case 5:
        detail = "Specified device handle is invalid.";
        break;
    case 6:
        detail = "No device driver is present.";
        break;
    case 7:
        detail = "Unable to allocate or lock memory.";
        break;
    case 32:
        detail = "Attempted to open with an unsupported waveform-audio format.";
        break;
    case 34:
        detail = "The data block hasn't been prepared.";
        break;
    case 35:
        detail = "The device is synchronous but waveOutOpen was called without using the WAVE_ALLOWSYNC flag.";
        break;
    default:
        break;
    }
    // Declared outside the branch because detail may point into it until the message is logged.
    stringc number;
    if (!detail) {
        number.fromInteger(static_cast<int>(code));
        detail = number.c_str();
    }
    sv_internal::logMessageDetail(text, detail, 0);
    return true;
}

CSonavertWinMMSoundEngine::CSonavertWinMMSoundEngine(sv_internal::io::IFileSystem* fileSystem, unsigned options)
    : CSonavertSoftwareSoundEngine(fileSystem, options)
{
    // The sizes follow from each other: 2 channels of 16 bits make a 4-byte frame, and 44100
    // frames a second make 176400 bytes. The rate must agree with outputRate, and the frame size
    // with the division in driverUpdate.
    os::WAVEFORMATEX format;
    format.wFormatTag = os::WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 44100;
    format.nAvgBytesPerSec = 176400;
    format.nBlockAlign = 4;
    format.wBitsPerSample = 16;
    format.cbSize = 18;
    const unsigned result = os::waveOutOpen(&device, os::WAVE_MAPPER, &format, 0, 0, os::CALLBACK_NULL);
    if (logWaveOutError(result, "Could not start up winMM device"))
        device = nullptr;
    std::memset(data, 0, sizeof data);
    for (int i = 0; i < HeaderCount; ++i) {
        // Done but not prepared: the first update fills the header without trying to unprepare it.
        headers[i] = os::WAVEHDR();
        headers[i].lpData = reinterpret_cast<char*>(data[i]);
        headers[i].dwBufferLength = HeaderBytes;
        // Done: the first update fills every header.
        headers[i].dwFlags = os::WHDR_DONE;
    }
    driverRecord[2] = device;
    sv_internal::logMessage("Using winMM driver", 0);
}

CSonavertWinMMSoundEngine::~CSonavertWinMMSoundEngine()
{
    stopUpdateThread();
    if (!device)
        return;
    removeAllSources();
    // Reset hands all queued buffers back as done. Without it, unpreparing a header still in the
    // queue and closing the device would both fail.
    os::waveOutReset(device);
    for (os::WAVEHDR& h : headers)
        if (os::waveHeaderFlags(&h) & (os::WHDR_DONE | os::WHDR_PREPARED))
            logWaveOutError(os::waveOutUnprepareHeader(device, &h, sizeof h), "could not free header");
    os::waveOutClose(device);
    device = nullptr;
}

const char* CSonavertWinMMSoundEngine::driverName()
{
    return "winMM";
}

bool CSonavertWinMMSoundEngine::isDriverReady()
{
    return device != nullptr;
}

int CSonavertWinMMSoundEngine::outputRate()
{
    return 44100;
}

void CSonavertWinMMSoundEngine::driverUpdate()
{
    // Held to the end of the turn, so the receivers told by notifyFinishedSounds are called under
    // the lock as well.
    CEngineLock hold(lock);
    refreshSounds();
    if (device) {
        // All 32 headers hold 8192 frames, about 186 ms. At the initial interval of 50 ms some
        // 2205 frames are played between turns, so eight or nine headers come back each time and
        // the rest keep the device busy.
        for (os::WAVEHDR& h : headers) {
            const unsigned flags = os::waveHeaderFlags(&h);
            if (!(flags & os::WHDR_DONE))
                continue;
            if (flags & os::WHDR_PREPARED)
                logWaveOutError(os::waveOutUnprepareHeader(device, &h, sizeof h), "could not unprepare for update");
            // 1024 bytes at 4 bytes a stereo frame are 256 frames.
            mixBlock(reinterpret_cast<short*>(h.lpData), HeaderBytes / 4);
            // waveOutPrepareHeader expects cleared flags, and a done flag left standing would make
            // the header look free while it is queued.
            os::setWaveHeaderFlags(&h, 0);
            logWaveOutError(os::waveOutPrepareHeader(device, &h, sizeof h), "could not prepare for update");
            logWaveOutError(os::waveOutWrite(device, &h, sizeof h), "could not write wave for update");
        }
    }
    notifyFinishedSounds();
}

} // namespace sonavert

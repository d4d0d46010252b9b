#pragma once
// The software engine whose output is a waveOut device at 44100 Hz: 32
// headers of 256 stereo frames, refilled with mixed frames as the device
// hands them back.

#include "sound/CSonavertSoftwareSoundEngine.h"

#include "platform/waveout/ulxWaveOut.h"

namespace sonavert {

// True (and logged with the code's detail) when the code is a failure.
bool logWaveOutError(unsigned code, const char* text);

class CSonavertWinMMSoundEngine : public CSonavertSoftwareSoundEngine
{
public:
    static constexpr int HeaderCount = 32;
    static constexpr int HeaderBytes = 1024;

    // Without a device (logged) the engine is not ready. The update thread
    // is started by whoever made the engine.
    CSonavertWinMMSoundEngine(sv_internal::io::IFileSystem* fileSystem, unsigned options);
    ~CSonavertWinMMSoundEngine() override;

    const char* driverName() override;
    bool isDriverReady() override;
    int outputRate() override;
    // Refreshes the sounds, refills and re-queues every header the device
    // has played, then tells the receivers of finished sounds.
    void driverUpdate() override;

    const ulx::os::WAVEHDR& header(int index) const { return headers[index]; }

private:
    ulx::os::HWAVEOUT device = nullptr;
    ulx::os::WAVEHDR headers[HeaderCount];
    short data[HeaderCount][HeaderBytes / 2];
};

} // namespace sonavert

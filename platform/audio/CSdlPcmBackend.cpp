// PCM output through SDL 2 in callback mode: SDL's audio thread asks for
// each block and the callback fills it.
#include "platform/audio/IPcmOutput.h"

#include <SDL.h>

#include <atomic>
#include <cstring>

namespace ulx {
namespace os {

namespace {

// One SDL device and its callback. open does the work that can fail, and the destructor undoes
// just the steps that succeeded, so an output whose open failed can simply be deleted.
class CSdlPcmOutput final : public IPcmOutput
{
public:
    CSdlPcmOutput(u32 rate, u32 channels, PcmPullCallback callback, void* user)
        : rate(rate), channels(channels), callback(callback), user(user)
    {
    }

    ~CSdlPcmOutput() override
    {
        // Closing waits for a running callback, so none runs afterwards.
        if (device)
            SDL_CloseAudioDevice(device);
        // SDL counts initialisations per subsystem, so this gives back only the output's own one.
        if (subsystemHeld)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    CSdlPcmOutput(const CSdlPcmOutput&) = delete;
    CSdlPcmOutput& operator=(const CSdlPcmOutput&) = delete;

    bool open()
    {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        // Set before the device is opened, so the destructor releases the subsystem even if that
        // fails.
        subsystemHeld = true;
        SDL_AudioSpec wanted;
        std::memset(&wanted, 0, sizeof wanted);
        wanted.freq = static_cast<int>(rate);
        wanted.format = AUDIO_S16SYS;
        wanted.channels = static_cast<Uint8>(channels);
        // About 20 ms per block.
        Uint16 samples = 256;
        // Doubles until a block lasts at least 20 ms or reaches 4096 frames: at 48000 Hz, 512 is
        // too short (512 * 50 = 25600) and 1024 is taken, about 21 ms.
        while (samples < 4096 && samples * 50u < rate)
            samples = static_cast<Uint16>(samples * 2);
        wanted.samples = samples;
        wanted.callback = &CSdlPcmOutput::feed;
        wanted.userdata = this;
        SDL_AudioSpec obtained;
        // No changes allowed: SDL converts to what the device plays.
        device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
        if (!device)
            return false;
        // SDL opens devices paused; the callback runs only from here on.
        SDL_PauseAudioDevice(device, 0);
        return true;
    }

    u32 sampleRate() const override { return rate; }
    u32 channelCount() const override { return channels; }
    u64 framesConsumed() const override { return consumed.load(); }

private:
    static void SDLCALL feed(void* self, Uint8* stream, int length)
    {
        auto* output = static_cast<CSdlPcmOutput*>(self);
        // SDL does not clear the buffer, so without this any part the callback leaves unwritten
        // would be noise instead of silence.
        std::memset(stream, 0, static_cast<size_t>(length));
        // Two bytes per sample: a stereo block of 4096 bytes is 1024 frames.
        const u32 frameBytes = output->channels * 2;
        const u32 frames = static_cast<u32>(length) / frameBytes;
        if (frames)
            output->callback(output->user, reinterpret_cast<s16*>(stream), frames);
        output->consumed += frames;
    }

    u32 rate;
    u32 channels;
    PcmPullCallback callback;
    void* user;
    SDL_AudioDeviceID device = 0;
    bool subsystemHeld = false;
    // Raised on SDL's audio thread and read from others, hence atomic.
    std::atomic<u64> consumed{0};
};

class CSdlPcmBackend final : public IPcmBackend
{
public:
    IPcmOutput* openOutput(u32 rate, u32 channels, PcmPullCallback callback, void* user) override
    {
        if (!callback || !isPcmFormatSupported(rate, channels))
            return nullptr;
        auto* output = new CSdlPcmOutput(rate, channels, callback, user);
        if (!output->open()) {
            delete output;
            return nullptr;
        }
        return output;
    }

    std::vector<std::string> deviceNames() override
    {
        std::vector<std::string> names;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return names;
        // -1 when SDL cannot list the devices; the loop then adds nothing.
        const int count = SDL_GetNumAudioDevices(0);
        for (int i = 0; i < count; ++i)
            if (const char* name = SDL_GetAudioDeviceName(i, 0))
                names.emplace_back(name);
        // Pairs with the init above, leaving the subsystem up for outputs that are open.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return names;
    }
};

} // namespace

IPcmBackend& sdlPcmBackend()
{
    static CSdlPcmBackend backend;
    return backend;
}

} // namespace os
} // namespace ulx

#pragma once
// The DirectSound 8 and DirectSound drivers: decoded sounds in secondary
// buffers shared per source by duplication, streams through a one-second
// ring that every update refills, hardware 3D buffers with the listener or
// the software emulation, and (DirectSound 8 only) the DirectX 8 effects.

#include "sound/CSonavertSound.h"
#include "sound/CSonavertSoundEngine.h"
#include "sound/ISoundEffectControl.h"
#include "sound/SStreamFormat.h"

#include "platform/dsound/ulxDirectSound.h"

#include <atomic>
#include <map>
#include <vector>

namespace sonavert {

class CSonavertBufferedSamples;
class IAudioStream;

// -10000 at or below e^-10, else trunc(ln(v) x 1000) clamped to [-10000, 0].
int toDirectSoundVolume(float volume);

// The given channel of each of frames frames into dst (one channel).
void copyChannelSamples(void* dst, const void* src, int frames, int channels, int bytesPerSample,
                        int channel = 0);

// The buffers one source's sounds share. Counted atomically; changed only
// under the engine's lock.
class CReusableDSSoundBuffers
{
public:
    virtual ~CReusableDSSoundBuffers();
    void setBuffer2D(ulx::os::IDirectSoundBuffer* buffer);
    void setBuffer3D(ulx::os::IDirectSoundBuffer* buffer);
    ulx::os::IDirectSoundBuffer* buffer2D() const { return b2D; }
    ulx::os::IDirectSoundBuffer* buffer3D() const { return b3D; }

    std::atomic<int> count{1};

private:
    ulx::os::IDirectSoundBuffer* b2D = nullptr;
    ulx::os::IDirectSoundBuffer* b3D = nullptr;
};

class CSonavertDirectSoundEngineBase;

// What both drivers' sounds share; eightFlag picks the DirectSound 8
// behaviour (interface query, effects, mono downmix).
class CSonavertDSSoundBase : public CSonavertSound
{
public:
    using CReusableDSSoundBuffers = sonavert::CReusableDSSoundBuffers;

    CSonavertDSSoundBase(CSonavertDirectSoundEngineBase* engine, ISoundSource* source, bool looped,
                         float minDistance, float maxDistance, bool effects, bool globalFocus, bool hardware3D);
    ~CSonavertDSSoundBase() override;

    int getPlayPosition() override;
    bool setPlayPosition(int milliseconds) override;
    bool setSpeed(float factor) override;
    float getSpeed() override;
    void setLooped(bool looped) override;

    void apply3D(float masterVolume, const ulx::core::vector3df& listenerPosition,
                 const ulx::core::vector3df& listenerLook, const ulx::core::vector3df& listenerUp,
                 bool linearRolloff, float rolloffFactor) override;
    void driverPause() override;
    void driverPlay() override;
    void driverRelease() override;
    bool driverFinished() override;
    void driverSetPan(float pan) override;
    void driverSetVolume(float volume) override;

    ulx::os::IDirectSoundBuffer* bufferNow() const { return buffer; }
    bool isDownmixed() const { return downmix; }
    bool has3DBuffer() const { return buffer3D != nullptr; }
    bool isShared() const { return pool != nullptr; }
    // The engine goes first: the sound lets go of its buffers and pool now
    // and no longer reaches the engine.
    void detachFromEngine();

protected:
    // The buffer for frames frames of the format; logged on failure.
    void createBuffer(const SStreamFormat& format, int frames, bool stream);
    void constructBuffered(CSonavertBufferedSamples* samples);
    // The buffers and the share of the pool go, under the engine's lock.
    void releaseAll();
    void releaseBuffersAndPool();
    virtual void releaseEffects() {}

    CSonavertDirectSoundEngineBase* dsEngine;
    ulx::os::IDirectSoundBuffer* buffer = nullptr;
    ulx::os::IDirectSoundBuffer8* buffer8 = nullptr; // the same object on DirectSound 8
    ulx::os::IDirectSound3DBuffer* buffer3D = nullptr;
    int bytesPerSecond = 0;
    int blockAlign = 1;
    bool effectsRequested;
    bool downmix = false;
    bool globalFocus;
    bool hardware3D;
    bool eight;
    int baseFrequency = -1;
    CReusableDSSoundBuffers* pool = nullptr; // set while the sound holds a share
};

class CSonavertDS8Sound : public CSonavertDSSoundBase, public ISoundEffectControl
{
public:
    struct SRunningSoundEffect
    {
        ulx::os::GUID effectClass;
        void* parameters = nullptr; // owned, one of the DSFX records
    };

    CSonavertDS8Sound(CSonavertDirectSoundEngineBase* engine, ISoundSource* source, bool looped,
                      float minDistance, float maxDistance, bool effects, bool globalFocus, bool hardware3D,
                      CSonavertBufferedSamples* samples);
    ~CSonavertDS8Sound() override;

    ISoundEffectControl* getEffectControl() override;

    void disableAllEffects() override;
    bool enableChorus(float wetDryMix, float depth, float feedback, float frequency, bool sineWave, float delay,
                      int phaseDegrees) override;
    void disableChorus() override;
    bool isChorusEnabled() override;
    bool enableCompressor(float gain, float attack, float release, float threshold, float ratio,
                          float predelay) override;
    void disableCompressor() override;
    bool isCompressorEnabled() override;
    bool enableDistortion(float gain, float edge, float postEqCenterFrequency, float postEqBandwidth,
                          float preLowpassCutoff) override;
    void disableDistortion() override;
    bool isDistortionEnabled() override;
    bool enableEcho(float wetDryMix, float feedback, float leftDelay, float rightDelay, int panDelay) override;
    void disableEcho() override;
    bool isEchoEnabled() override;
    bool enableFlanger(float wetDryMix, float depth, float feedback, float frequency, bool sineWave, float delay,
                       int phase) override;
    void disableFlanger() override;
    bool isFlangerEnabled() override;
    bool enableGargle(int rateHz, bool triangle) override;
    void disableGargle() override;
    bool isGargleEnabled() override;
    bool enableI3DL2Reverb(int room, int roomHF, float roomRolloffFactor, float decayTime, float decayHFRatio,
                           int reflections, float reflectionsDelay, int reverb, float reverbDelay, float diffusion,
                           float density, float hfReference) override;
    void disableI3DL2Reverb() override;
    bool isI3DL2ReverbEnabled() override;
    bool enableParamEq(float center, float bandwidth, float gain) override;
    void disableParamEq() override;
    bool isParamEqEnabled() override;
    bool enableWavesReverb(float inGain, float reverbMix, float reverbTime, float highFreqRTRatio) override;
    void disableWavesReverb() override;
    bool isWavesReverbEnabled() override;

    // The running effects' classes in chain order.
    std::vector<ulx::os::GUID> runningEffects() const;

protected:
    CSonavertDS8Sound(CSonavertDirectSoundEngineBase* engine, ISoundSource* source, bool looped,
                      float minDistance, float maxDistance, bool effects, bool globalFocus, bool hardware3D);
    void releaseEffects() override;
    bool usable() const { return source && buffer8; }
    template <class Record>
    bool enableRecord(const ulx::os::GUID& effectClass, const Record& record);
    bool enableEffect(const ulx::os::GUID& effectClass, void* parameters);
    bool applyEffects(SRunningSoundEffect* entry);
    bool setEffectParameters(const SRunningSoundEffect& entry);
    void disableEffect(const ulx::os::GUID& effectClass);
    bool isEffectEnabled(const ulx::os::GUID& effectClass);
    void disableAllLocked();

    std::vector<SRunningSoundEffect> running;
};

class CSonavertDSSound : public CSonavertDSSoundBase
{
public:
    CSonavertDSSound(CSonavertDirectSoundEngineBase* engine, ISoundSource* source, bool looped, float minDistance,
                     float maxDistance, bool globalFocus, bool hardware3D, CSonavertBufferedSamples* samples);
    ~CSonavertDSSound() override;

protected:
    CSonavertDSSound(CSonavertDirectSoundEngineBase* engine, ISoundSource* source, bool looped, float minDistance,
                     float maxDistance, bool globalFocus, bool hardware3D);
};

// The ring of one second that the update thread refills.
template <class SoundBase>
class TDSSoundStream : public SoundBase
{
public:
    template <typename... TArgs>
    TDSSoundStream(IAudioStream* stream, TArgs&&... args);
    ~TDSSoundStream() override;

    int getPlayPosition() override;
    bool setPlayPosition(int milliseconds) override;
    void setLooped(bool looped) override;
    void apply3D(float masterVolume, const ulx::core::vector3df& listenerPosition,
                 const ulx::core::vector3df& listenerLook, const ulx::core::vector3df& listenerUp,
                 bool linearRolloff, float rolloffFactor) override;
    void driverPlay() override;
    void driverRelease() override;

    int lengthNow() const { return L; }

protected:
    void refill();
    void fillPart(unsigned char* destination, int n, bool silenceOnly, int& delivered, int& wrapFrames);
    int readFrames(unsigned char* destination, int n);

    IAudioStream* stream = nullptr;
    SStreamFormat format;
    bool wrapped = false;
    int R = 0;
    int W = -1;
    int C = 0;
    long long P = 0;
    long long Wr = 0;
    long long L = -1;
    std::vector<unsigned char> downmixBlock;
};

using CSonavertDS8SoundStream = TDSSoundStream<CSonavertDS8Sound>;
using CSonavertDSSoundStream = TDSSoundStream<CSonavertDSSound>;

class CSonavertDirectSoundEngineBase : public CSonavertSoundEngine
{
public:
    ~CSonavertDirectSoundEngineBase() override;

    bool isDriverReady() override;
    void driverUpdate() override;
    void setRolloff(float factor) override;
    void setDopplerParameters(float dopplerFactor, float distanceFactor) override;

    ulx::os::IDirectSound* device() const { return dev; }
    bool isEight() const { return eight; }
    // The pool of a source's shared buffers (null when none), under the lock.
    CReusableDSSoundBuffers* poolOf(ISoundSource* source);
    void attachPool(ISoundSource* source, CReusableDSSoundBuffers* pool);
    // Lowers the pool's count; at zero it goes and the source forgets it.
    void releasePool(ISoundSource* source, CReusableDSSoundBuffers* pool);
    // Sounds still alive when the engine goes, under the lock.
    void addLiveSound(CSonavertDSSoundBase* sound);
    void removeLiveSound(CSonavertDSSoundBase* sound);

protected:
    CSonavertDirectSoundEngineBase(sv_internal::io::IFileSystem* fileSystem, unsigned options, const char* deviceId,
                                   bool eight);
    void teardown();
    // What each new sound is told from the engine's options: whether it keeps
    // playing while the window is away, and whether it gets a 3D buffer.
    bool playsUnfocused() const;
    bool uses3DBuffer(bool is3D) const;

    ulx::os::IDirectSound* dev = nullptr;
    ulx::os::IDirectSound3DListener* listener = nullptr;
    ulx::os::HWND window = nullptr;
    bool eight;
    bool comStarted = false;
    std::map<ISoundSource*, CReusableDSSoundBuffers*> pools;
    std::vector<CSonavertDSSoundBase*> liveSounds;
};

class CSonavertDS8SoundEngine : public CSonavertDirectSoundEngineBase
{
public:
    CSonavertDS8SoundEngine(sv_internal::io::IFileSystem* fileSystem, unsigned options, const char* deviceId);
    ~CSonavertDS8SoundEngine() override;

    const char* driverName() override;
    CSonavertSound* createBufferedSound(CSonavertBufferedSamples* samples, ISoundSource* source, bool looped,
                                        bool is3D, float minDistance, float maxDistance, bool effects) override;
    CSonavertSound* createStreamSound(IAudioStream* stream, ISoundSource* source, bool looped, bool is3D,
                                      float minDistance, float maxDistance, bool effects) override;

protected:
    void run(sv_internal::SThreadStartRecord* record) override;
};

class CSonavertDSSoundEngine : public CSonavertDirectSoundEngineBase
{
public:
    CSonavertDSSoundEngine(sv_internal::io::IFileSystem* fileSystem, unsigned options, const char* deviceId);
    ~CSonavertDSSoundEngine() override;

    const char* driverName() override;
    CSonavertSound* createBufferedSound(CSonavertBufferedSamples* samples, ISoundSource* source, bool looped,
                                        bool is3D, float minDistance, float maxDistance, bool effects) override;
    CSonavertSound* createStreamSound(IAudioStream* stream, ISoundSource* source, bool looped, bool is3D,
                                      float minDistance, float maxDistance, bool effects) override;
};

} // namespace sonavert

#pragma once
// Software mixing: every playing sound is read through a resampler (DUMB's)
// at its rate and speed, scaled by its gains and mixed into 16-bit stereo
// at the engine's output rate, which a concrete engine hands to its output.

#include "sound/CSonavertSound.h"
#include "sound/CSonavertSoundEngine.h"
#include "sound/IAudioStream.h"

#include <dumb.h>

#include <vector>

namespace sonavert {

class CSonavertBufferedSamples;

// Decoded samples read as a stream; the samples are grabbed.
class CSonavertBufferedSamplesAudioStream : public IAudioStream
{
public:
    explicit CSonavertBufferedSamplesAudioStream(CSonavertBufferedSamples* samples);
    ~CSonavertBufferedSamplesAudioStream() override;

    SStreamFormat getFormat() override;
    // 0 to the frame count.
    bool seekToFrame(int frame) override;
    bool isSeekable() override;
    int readFrames(void* buffer, int frameCount) override;

private:
    CSonavertBufferedSamples* samples;
    long long readPosition = 0; // bytes
};

// Frames of a stream at the output rate; the base hands reads through
// unchanged and, without a stream, delivers nothing.
class CSonavertSoftwareResampler : public virtual IRefCounted
{
public:
    explicit CSonavertSoftwareResampler(int outputRate) : outputRate(outputRate) {}

    // Up to frames 16-bit stereo frames into output; answers the frames
    // written.
    virtual int readResampled(short* output, int frames, float speed) = 0;
    virtual bool seekToFrame(int frame) = 0;

protected:
    int outputRate;
};

class CSonavertSoftwareStreamResamplerBase : public CSonavertSoftwareResampler
{
public:
    // The stream (may be null) is grabbed.
    CSonavertSoftwareStreamResamplerBase(int outputRate, IAudioStream* stream);
    ~CSonavertSoftwareStreamResamplerBase() override;

    int readResampled(short* output, int frames, float speed) override;
    bool seekToFrame(int frame) override;

    SStreamFormat getStreamFormat() const { return streamFormat; }
    SStreamFormat getOutputFormat() const { return outputFormat; }

protected:
    IAudioStream* stream;
    SStreamFormat streamFormat;
    SStreamFormat outputFormat;
};

class CSonavertSoftwareStreamResampler : public CSonavertSoftwareStreamResamplerBase
{
public:
    static constexpr int BlockFrames = 2048;

    CSonavertSoftwareStreamResampler(int outputRate, IAudioStream* stream);

    // Nothing (the sound ends) when rate x speed / output rate gives DUMB a
    // fixed-point step outside [1, 2^31 - 1]: it would divide by zero or
    // never return.
    int readResampled(short* output, int frames, float speed) override;
    bool seekToFrame(int frame) override;

private:
    void fillBlock();
    void resetResamplers();
    void restartOnBlock();

    // 16-bit values in 32-bit samples: left (or mono), right.
    sample_t input[2][BlockFrames] = {};
    int blockFrames = 0;
    DUMB_RESAMPLER resamplers[2];
    std::vector<unsigned char> scratch; // BlockFrames whole frames of the stream
};

// A new resampler over the stream (one reference for the caller); without
// a stream one that delivers nothing.
CSonavertSoftwareResampler* createResampler(int outputRate, IAudioStream* stream);

class CSonavertSoftwareSound : public CSonavertSound
{
public:
    // The resampler is taken over (its reference becomes the sound's).
    CSonavertSoftwareSound(CSonavertSoundEngine* engine, ISoundSource* source, bool looped, float minDistance,
                           float maxDistance, CSonavertSoftwareResampler* resampler, int outputRate);
    ~CSonavertSoftwareSound() override;

    int getPlayPosition() override;
    bool setPlayPosition(int milliseconds) override;
    bool setSpeed(float factor) override;
    float getSpeed() override;

    void apply3D(float masterVolume, const ulx::core::vector3df& listenerPosition,
                 const ulx::core::vector3df& listenerLook, const ulx::core::vector3df& listenerUp,
                 bool linearRolloff, float rolloffFactor) override;
    void driverPause() override;
    void driverPlay() override;
    void driverRelease() override;
    bool driverFinished() override;
    void driverSetPan(float pan) override;
    void driverSetVolume(float volume) override;

    // The next n frames of 16-bit stereo into scratch, under the engine's
    // lock; a looped sound restarts once inside, a finished one releases.
    void render(short* scratch, int n);

    float internalVolumeNow() const { return internalVolume; }
    float internalPanNow() const { return internalPan; }
    bool pausedNow() const { return paused; }

private:
    int renderChunk(short* out, int n);

    float internalVolume = 1.0f;
    float internalPan = 0.0f;
    float speed = 1.0f;
    int playPosition = 0; // output-rate frames of source time
    CSonavertSoftwareResampler* resampler;
    int rate; // the output rate
};

class IMixedDataReceiver;

class CSonavertSoftwareSoundEngine : public CSonavertSoundEngine
{
public:
    CSonavertSoftwareSoundEngine(sv_internal::io::IFileSystem* fileSystem, unsigned options);

    CSonavertSound* createBufferedSound(CSonavertBufferedSamples* samples, ISoundSource* source, bool looped,
                                        bool is3D, float minDistance, float maxDistance, bool effects) override;
    CSonavertSound* createStreamSound(IAudioStream* stream, ISoundSource* source, bool looped, bool is3D,
                                      float minDistance, float maxDistance, bool effects) override;
    bool setMixedDataReceiver(IMixedDataReceiver* receiver) override;

    // n frames of 16-bit stereo of every active sound into block, under the
    // lock; the receiver gets the block too.
    void mixBlock(short* block, int n);

protected:
    IMixedDataReceiver* mixedDataReceiver = nullptr;
};

} // namespace sonavert

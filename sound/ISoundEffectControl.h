#pragma once
// The DirectX 8 standard effects of one playing sound, switched on,
// re-parameterised and off while it plays. Held by the sound: reached
// through ISound::getEffectControl and valid while the sound is. Every
// operation takes the engine's lock; all answer false without a buffer.

namespace sonavert {

class ISoundEffectControl
{
public:
    virtual void disableAllEffects() = 0;

    // phaseDegrees: -180, -90, 0, 90 or 180.
    virtual bool enableChorus(float wetDryMix, float depth, float feedback, float frequency, bool sineWave,
                              float delay, int phaseDegrees) = 0;
    virtual void disableChorus() = 0;
    virtual bool isChorusEnabled() = 0;

    virtual bool enableCompressor(float gain, float attack, float release, float threshold, float ratio,
                                  float predelay) = 0;
    virtual void disableCompressor() = 0;
    virtual bool isCompressorEnabled() = 0;

    virtual bool enableDistortion(float gain, float edge, float postEqCenterFrequency, float postEqBandwidth,
                                  float preLowpassCutoff) = 0;
    virtual void disableDistortion() = 0;
    virtual bool isDistortionEnabled() = 0;

    virtual bool enableEcho(float wetDryMix, float feedback, float leftDelay, float rightDelay, int panDelay) = 0;
    virtual void disableEcho() = 0;
    virtual bool isEchoEnabled() = 0;

    // phase: the DirectX phase constant itself.
    virtual bool enableFlanger(float wetDryMix, float depth, float feedback, float frequency, bool sineWave,
                               float delay, int phase) = 0;
    virtual void disableFlanger() = 0;
    virtual bool isFlangerEnabled() = 0;

    virtual bool enableGargle(int rateHz, bool triangle) = 0;
    virtual void disableGargle() = 0;
    virtual bool isGargleEnabled() = 0;

    virtual bool enableI3DL2Reverb(int room, int roomHF, float roomRolloffFactor, float decayTime,
                                   float decayHFRatio, int reflections, float reflectionsDelay, int reverb,
                                   float reverbDelay, float diffusion, float density, float hfReference) = 0;
    virtual void disableI3DL2Reverb() = 0;
    virtual bool isI3DL2ReverbEnabled() = 0;

    virtual bool enableParamEq(float center, float bandwidth, float gain) = 0;
    virtual void disableParamEq() = 0;
    virtual bool isParamEqEnabled() = 0;

    virtual bool enableWavesReverb(float inGain, float reverbMix, float reverbTime, float highFreqRTRatio) = 0;
    virtual void disableWavesReverb() = 0;
    virtual bool isWavesReverbEnabled() = 0;

protected:
    // The sound owns it; nobody deletes one through this interface.
    ~ISoundEffectControl() = default;
};

} // namespace sonavert

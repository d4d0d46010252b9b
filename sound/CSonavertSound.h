#pragma once
// The state of one playing sound that every driver shares, and the seven
// operations through which the engine reaches the driver's output. Made by
// a driver wrapped in CVirtualUnknown; public operations take the engine's
// lock.

#include "sound/ISound.h"

namespace sonavert {

class CSonavertSoundEngine;
class ISoundSource;

// Direction of (x, y) in degrees as the 3D emulation measures it.
double angleOfVector2D(double x, double y);

class CSonavertSound : public ISound
{
public:
    // The source is grabbed; the engine is the one whose lock guards the
    // sound.
    CSonavertSound(CSonavertSoundEngine* engine, ISoundSource* source, bool looped, float minDistance,
                   float maxDistance);
    ~CSonavertSound() override;

    ISoundSource* getSource() override;
    void setPaused(bool paused) override;
    bool isPaused() override;
    void stop() override;
    float getVolume() override;
    void setVolume(float volume) override;
    void setPan(float pan) override;
    float getPan() override;
    bool isLooped() override;
    void setLooped(bool looped) override;
    bool isFinished() override;
    void setMinDistance(float distance) override;
    float getMinDistance() override;
    void setMaxDistance(float distance) override;
    float getMaxDistance() override;
    void setPosition(const ulx::core::vector3d<float>& position) override;
    ulx::core::vector3d<float> getPosition() override;
    void setVelocity(const ulx::core::vector3d<float>& velocity) override;
    ulx::core::vector3d<float> getVelocity() override;
    int getPlayPosition() override;
    bool setPlayPosition(int milliseconds) override;
    bool setSpeed(float factor) override;
    float getSpeed() override;
    int getPlayLength() override;
    ISoundEffectControl* getEffectControl() override;
    void setStopReceiver(ISoundStopReceiver* receiver, void* userData) override;

    // Driver side, called under the engine's lock.
    virtual void apply3D(float masterVolume, const ulx::core::vector3df& listenerPosition,
                         const ulx::core::vector3df& listenerLook, const ulx::core::vector3df& listenerUp,
                         bool linearRolloff, float rolloffFactor);
    // Stop the output, keeping the position.
    virtual void driverPause();
    // Start or continue the output.
    virtual void driverPlay();
    // Stop and free the output; afterwards the sound reports finished.
    virtual void driverRelease();
    virtual bool driverFinished();
    virtual void driverSetPan(float pan);
    virtual void driverSetVolume(float volume);

    // Distance attenuation and pan in software, for sounds without a
    // hardware 3D buffer. The roll-off factor is not used.
    void emulate3D(float masterVolume, const ulx::core::vector3df& listenerPosition,
                   const ulx::core::vector3df& listenerLook, const ulx::core::vector3df& listenerUp,
                   bool linearRolloff, float rolloffFactor);

    void setPositional(bool on) { positional = on; }
    bool isPositional() const { return positional; }
    bool isStoppedByUser() const { return stoppedByUser; }
    ISoundStopReceiver* stopReceiver() const { return receiver; }
    void* stopReceiverData() const { return receiverData; }

protected:
    CSonavertSoundEngine* engine;
    ulx::core::vector3df position;
    ulx::core::vector3df velocity;
    float volume = 1.0f;
    float pan = 0.0f;
    float minimumDistance;
    float maximumDistance;
    ISoundSource* source;
    ISoundStopReceiver* receiver = nullptr;
    void* receiverData = nullptr;
    bool paused = true;
    bool positional = false;
    bool looped;
    bool stoppedByUser = false;
};

} // namespace sonavert

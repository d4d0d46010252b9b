/*
 * Keeps the state of one playing sound and works out the volume and pan for its output. Most
 * setters only store a value under the engine's lock; the value can reach the output when the
 * engine next calls apply3D, and emulate3D is the software calculation a driver can use there. The
 * driver hooks do nothing here, so a sound without overrides gives no output and, while it has a
 * source, does not report itself finished. Without a source, the methods that take the lock return
 * a neutral value before they touch the engine.
 */
#include "sound/CSonavertSound.h"

#include "sound/CSonavertSoundEngine.h"
#include "sound/ISoundSource.h"

#include <cmath>

namespace sonavert {

namespace {

// Result lies in [0, 360). The inner fmod keeps the sign of its argument, so 360 is added before
// the second one: -90 becomes 270.
double wrapDegrees360(double a)
{
    return std::fmod(std::fmod(a, 360.0) + 360.0, 360.0);
}

// Result lies in [-180, 180). 1260 is three full turns plus 180, which keeps the fmod argument
// positive for a difference of two wrapped angles: 270 gives 1530, remainder 90, result -90. An
// input of 180 comes out as -180.
double wrapDegrees180(double a)
{
    return std::fmod(a + 1260.0, 360.0) - 180.0;
}

} // namespace

// Angles grow from +x towards -y: (1, 0) is 0, (0, -1) is 90, (-1, 0) is 180 and (0, 1) is 270.
double angleOfVector2D(double x, double y)
{
    // The axes are handled first because the formula below divides by c, which is zero when y is.
    // The null vector also ends here and yields 0.
    if (y == 0.0)
        return x < 0.0 ? 180.0 : 0.0;
    if (x == 0.0)
        return y > 0.0 ? 270.0 : 90.0;
    // c is the cosine of the angle to the y axis, so the arctangent equals atan(|x| / y) in
    // degrees and carries the sign of y. The sign of x is lost, hence the four quadrant cases: (1,
    // 1) gives 45 + 270 = 315, (-1, -1) gives 90 - (-45) = 135.
    const double c = y / std::sqrt(x * x + y * y);
    const double a = std::atan(std::sqrt(1.0 - c * c) / c) * 57.29577951308232;
    if (x > 0.0 && y > 0.0)
        return a + 270.0;
    if (x > 0.0)
        return a + 90.0;
    if (y < 0.0)
        return 90.0 - a;
    return 270.0 - a;
}

// A new sound starts in the paused state, so the first setPaused(false) is a real change and
// starts the output.
CSonavertSound::CSonavertSound(CSonavertSoundEngine* engine, ISoundSource* source, bool looped, float minDistance,
                               float maxDistance)
    : engine(engine), minimumDistance(minDistance), maximumDistance(maxDistance), source(source), looped(looped)
{
    if (source)
        source->grab();
}

// Gives back the reference taken in the constructor; until then the source cannot go away under
// the sound.
CSonavertSound::~CSonavertSound()
{
    if (source)
        source->drop();
}

ISoundSource* CSonavertSound::getSource()
{
    return source;
}

// Reaches the driver only when the state changes, so repeated calls do not restart or pause the
// output twice.
void CSonavertSound::setPaused(bool pause)
{
    if (!source)
        return;
    CEngineLock hold(engine->criticalSection());
    if (pause != paused) {
        if (pause) {
            driverPause();
        } else {
            // The listener may have moved during the pause, as may the sound, so volume and pan
            // are refreshed before output resumes.
            engine->applyListenerTo(this);
            driverPlay();
        }
    }
    paused = pause;
}

bool CSonavertSound::isPaused()
{
    if (!source)
        return false;
    CEngineLock hold(engine->criticalSection());
    return paused;
}

// Only releases the output. The sound stays in the engine's playing list until an update sees
// driverFinished return true; the flag then makes the engine report ESR_STOPPED instead of
// ESR_FINISHED.
void CSonavertSound::stop()
{
    if (!source)
        return;
    CEngineLock hold(engine->criticalSection());
    stoppedByUser = true;
    driverRelease();
}

float CSonavertSound::getVolume()
{
    if (!source)
        return 0.0f;
    CEngineLock hold(engine->criticalSection());
    return volume;
}

void CSonavertSound::setVolume(float v)
{
    if (!source)
        return;
    CEngineLock hold(engine->criticalSection());
    volume = v;
}

// Used by emulate3D for sounds that are not positional; for positional ones the pan is calculated
// from the geometry instead.
void CSonavertSound::setPan(float p)
{
    if (!source)
        return;
    CEngineLock hold(engine->criticalSection());
    pan = p;
}

float CSonavertSound::getPan()
{
    if (!source)
        return 0.0f;
    CEngineLock hold(engine->criticalSection());
    return pan;
}

bool CSonavertSound::isLooped()
{
    if (!source)
        return false;
    CEngineLock hold(engine->criticalSection());
    return looped;
}

void CSonavertSound::setLooped(bool loop)
{
    if (!source)
        return;
    CEngineLock hold(engine->criticalSection());
    looped = loop;
}

bool CSonavertSound::isFinished()
{
    if (!source)
        return true;
    CEngineLock hold(engine->criticalSection());
    return driverFinished();
}

void CSonavertSound::setMinDistance(float distance)
{
    if (!source)
        return;
    CEngineLock hold(engine->criticalSection());
    minimumDistance = distance;
}

float CSonavertSound::getMinDistance()
{
    if (!source)
        return 0.0f;
    CEngineLock hold(engine->criticalSection());
    return minimumDistance;
}

void CSonavertSound::setMaxDistance(float distance)
{
    if (!source)
        return;
    CEngineLock hold(engine->criticalSection());
    maximumDistance = distance;
}

float CSonavertSound::getMaxDistance()
{
    if (!source)
        return 0.0f;
    CEngineLock hold(engine->criticalSection());
    return maximumDistance;
}

// Does not make the sound positional; the engine does that with setPositional when it plays with a
// position.
void CSonavertSound::setPosition(const ulx::core::vector3d<float>& p)
{
    if (!source)
        return;
    CEngineLock hold(engine->criticalSection());
    position = p;
}

ulx::core::vector3d<float> CSonavertSound::getPosition()
{
    if (!source)
        return {};
    CEngineLock hold(engine->criticalSection());
    return position;
}

void CSonavertSound::setVelocity(const ulx::core::vector3d<float>& v)
{
    if (!source)
        return;
    CEngineLock hold(engine->criticalSection());
    velocity = v;
}

ulx::core::vector3d<float> CSonavertSound::getVelocity()
{
    if (!source)
        return {};
    CEngineLock hold(engine->criticalSection());
    return velocity;
}

// Fixed answers for a sound whose driver offers no seeking or speed control: unknown position,
// refused changes, normal speed.
int CSonavertSound::getPlayPosition()
{
    return -1;
}

bool CSonavertSound::setPlayPosition(int)
{
    return false;
}

bool CSonavertSound::setSpeed(float)
{
    return false;
}

float CSonavertSound::getSpeed()
{
    return 1.0f;
}

int CSonavertSound::getPlayLength()
{
    if (!source)
        return 0;
    CEngineLock hold(engine->criticalSection());
    return source->getPlayLength();
}

ISoundEffectControl* CSonavertSound::getEffectControl()
{
    return nullptr;
}

// A sound that has a receiver when it ends is queued for notification instead of being dropped at
// once. Both fields change under one lock, so the engine cannot pair a receiver with the wrong
// user data.
void CSonavertSound::setStopReceiver(ISoundStopReceiver* r, void* userData)
{
    if (!source)
        return;
    CEngineLock hold(engine->criticalSection());
    receiver = r;
    receiverData = userData;
}

void CSonavertSound::apply3D(float, const ulx::core::vector3df&, const ulx::core::vector3df&,
                             const ulx::core::vector3df&, bool, float)
{
}

void CSonavertSound::driverPause()
{
}

void CSonavertSound::driverPlay()
{
}

void CSonavertSound::driverRelease()
{
}

// The engine's refresh keeps a sound in its playing list as long as this is false.
bool CSonavertSound::driverFinished()
{
    return false;
}

void CSonavertSound::driverSetPan(float)
{
}

void CSonavertSound::driverSetVolume(float)
{
}

// Sends one pan and one volume to the driver hooks. Volume falls with distance beyond
// minimumDistance; pan comes from the angle between look direction and sound in the plane across
// the up vector.
void CSonavertSound::emulate3D(float masterVolume, const ulx::core::vector3df& listenerPosition,
                               const ulx::core::vector3df& listenerLook, const ulx::core::vector3df& listenerUp,
                               bool linearRolloff, float)
{
    float v = volume * masterVolume;
    if (!positional) {
        driverSetPan(pan);
        driverSetVolume(v);
        return;
    }
    const float dx = position.X - listenerPosition.X;
    const float dy = position.Y - listenerPosition.Y;
    const float dz = position.Z - listenerPosition.Z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (d >= minimumDistance) {
        float e = d - minimumDistance;
        const float r = maximumDistance - minimumDistance;
        if (r <= 0.0f) {
            v = 1.0f;
        } else {
            // With distances 1 and 11 and a sound 6 away, e is 5 and r is 10, so the linear form
            // halves the volume.
            if (linearRolloff) {
                v = v * (1.0f - e / r);
            } else {
                // Holding e at r stops the fading at the maximum distance: with distances 1 and 11
                // the factor ends at 1 / 10.
                if (e > r)
                    e = r;
                // At exactly the minimum distance e is zero, so the division is skipped. The
                // factor exceeds 1 while e is below minimumDistance, which is why v is capped
                // afterwards.
                const float f = e == 0.0f ? 1.0f : minimumDistance / e;
                v = v * f;
            }
            if (v > 1.0f)
                v = 1.0f;
        }
    }

    ulx::core::vector3df up = listenerUp;
    const float upLength = std::sqrt(up.X * up.X + up.Y * up.Y + up.Z * up.Z);
    // A zero up vector is left as it is; the comparisons below then tie and Y is taken as the up
    // axis.
    if (upLength > 0.0f) {
        up.X /= upLength;
        up.Y /= upLength;
        up.Z /= upLength;
    }
    const float x2 = up.X * up.X;
    const float y2 = up.Y * up.Y;
    const float z2 = up.Z * up.Z;
    double lookA, lookB, soundA, soundB;
    // Drops the axis on which the up vector is largest and keeps the other two as a flat plane.
    // Ties prefer Y, then X. Look and sound must use the same two axes in the same order, or their
    // angles cannot be compared.
    if (y2 >= x2 && y2 >= z2) {
        lookA = listenerLook.X;
        lookB = listenerLook.Z;
        soundA = dx;
        soundB = dz;
    } else if (x2 >= y2 && x2 >= z2) {
        lookA = listenerLook.Y;
        lookB = listenerLook.Z;
        soundA = dy;
        soundB = dz;
    } else {
        lookA = listenerLook.X;
        lookB = listenerLook.Y;
        soundA = dx;
        soundB = dy;
    }
    // Looking along +Z with Y up gives angle 270. A sound straight ahead gives 270 too, so pan 0;
    // one towards +X gives 0, the difference 270 wraps to -90 and the pan is -0.5.
    const double p = wrapDegrees180(wrapDegrees360(angleOfVector2D(lookA, lookB)) -
                                    wrapDegrees360(angleOfVector2D(soundA, soundB))) /
                     180.0;
    driverSetPan(static_cast<float>(p));
    driverSetVolume(v);
}

} // namespace sonavert

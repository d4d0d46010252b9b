/*
 * Each sound the engine creates gets a record that the sound and the engine's list share through a
 * shared_ptr. Both create calls end in make(), which fills the record from the request and lists
 * it before constructing the sound. From then on the sound's driver overrides write to the record,
 * and a test steers the sound through endOfData, which driverFinished() reads. The list has a
 * mutex and that flag is atomic, so a test can list sounds and end them while the engine's update
 * thread runs.
 */
#pragma once
// A driver for tests of the common engine: its sounds record the seven
// driver operations (and what apply3D was given, running the software 3D
// emulation), and a test can make any of them end as if its data ran out.
// The records outlive the sounds, so a test reads them after the engine
// dropped a sound.

#include "sound/CSonavertBufferedSamples.h"
#include "sound/CSonavertSound.h"
#include "sound/CSonavertSoundEngine.h"
#include "sound/CVirtualUnknown.h"
#include "sound/IAudioStream.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sonavert::test {

// Shared by pointer, since the atomic member makes the struct non-copyable. Apart from endOfData
// the fields are plain and written without a lock, so read them when no other thread is calling
// the sound.
struct SRecordedSound
{
    // "pause", "play", "release", "pan", "volume", "apply3D", in order.
    std::vector<std::string> calls;
    // Meant for comparing addresses; dereference it only while the test itself keeps the source
    // alive.
    ISoundSource* source = nullptr; // not held
    bool looped = false;
    bool is3D = false;
    bool effects = false;
    bool streamed = false;
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    float lastPan = 0.0f;
    float lastVolume = 0.0f;
    // What the last apply3D was given.
    float masterVolume = 0.0f;
    ulx::core::vector3df listenerPosition, listenerLook, listenerUp;
    bool linearRolloff = false;
    float rolloffFactor = 0.0f;
    bool released = false;
    bool destroyed = false;
    // Set by the test: the driver then reports the sound finished.
    std::atomic<bool> endOfData{false};

    // Matches the whole name: with calls of play, volume, play, count("play") is 2 and
    // count("Play") is 0. driverFinished() adds no entry, so it cannot be counted.
    int count(const std::string& call) const
    {
        int n = 0;
        for (const std::string& c : calls)
            n += c == call;
        return n;
    }
};

class RecordingSound : public CSonavertSound
{
public:
    RecordingSound(CSonavertSoundEngine* engine, ISoundSource* source, bool looped, float minDistance,
                   float maxDistance, std::shared_ptr<SRecordedSound> record, IAudioStream* stream)
        : CSonavertSound(engine, source, looped, minDistance, maxDistance), record(std::move(record)), stream(stream)
    {
        // In this body both names mean the parameters: record has already been moved from and must
        // not be used, while stream is still valid. The reference taken here is the one the
        // destructor drops.
        if (stream)
            stream->grab();
    }
    ~RecordingSound() override
    {
        // Written through the shared record, so the flag stays readable after this object is gone.
        record->destroyed = true;
        if (stream)
            stream->drop();
    }

    void apply3D(float masterVolume, const ulx::core::vector3df& listenerPosition,
                 const ulx::core::vector3df& listenerLook, const ulx::core::vector3df& listenerUp, bool linearRolloff,
                 float rolloffFactor) override
    {
        record->calls.push_back("apply3D");
        record->masterVolume = masterVolume;
        record->listenerPosition = listenerPosition;
        record->listenerLook = listenerLook;
        record->listenerUp = listenerUp;
        record->linearRolloff = linearRolloff;
        record->rolloffFactor = rolloffFactor;
        // Runs after the entry is logged, so any pan or volume calls it makes come later in calls
        // than their apply3D.
        emulate3D(masterVolume, listenerPosition, listenerLook, listenerUp, linearRolloff, rolloffFactor);
    }
    void driverPause() override { record->calls.push_back("pause"); }
    void driverPlay() override { record->calls.push_back("play"); }
    void driverRelease() override
    {
        record->calls.push_back("release");
        record->released = true;
    }
    // Either flag is enough, and no driver operation clears them, so a released sound stays
    // finished even if its data never ended.
    bool driverFinished() override { return record->released || record->endOfData.load(); }
    void driverSetPan(float p) override
    {
        record->calls.push_back("pan");
        record->lastPan = p;
    }
    void driverSetVolume(float v) override
    {
        record->calls.push_back("volume");
        record->lastVolume = v;
    }

    std::shared_ptr<SRecordedSound> record;
    IAudioStream* stream;
};

class RecordingSoundEngine : public CSonavertSoundEngine
{
public:
    explicit RecordingSoundEngine(unsigned options = 0, sv_internal::io::IFileSystem* fileSystem = nullptr)
        : CSonavertSoundEngine(fileSystem, options)
    {
    }
    // Stops the thread while this class's members and overrides still exist. By the time the base
    // destructor runs, updates is destroyed and driverUpdate() no longer reaches the override
    // here.
    ~RecordingSoundEngine() override { stopUpdateThread(); }

    const char* driverName() override { return "Recording"; }

    CSonavertSound* createBufferedSound(CSonavertBufferedSamples* samples, ISoundSource* source, bool looped,
                                        bool is3D, float minDistance, float maxDistance, bool effects) override
    {
        (void)samples;
        // The null stream is what marks the record as not streamed.
        return make(source, looped, is3D, minDistance, maxDistance, effects, nullptr);
    }
    CSonavertSound* createStreamSound(IAudioStream* stream, ISoundSource* source, bool looped, bool is3D,
                                      float minDistance, float maxDistance, bool effects) override
    {
        return make(source, looped, is3D, minDistance, maxDistance, effects, stream);
    }
    bool isDriverReady() override { return ready; }
    void driverUpdate() override
    {
        // Counted before the base's work, so a higher number tells a test that an update has
        // begun, not that it has finished.
        ++updates;
        CSonavertSoundEngine::driverUpdate();
    }

    // Every sound made so far, in order.
    std::vector<std::shared_ptr<SRecordedSound>> records() const
    {
        // The lock covers copying the list; the caller then iterates without it. The copy holds
        // the same records, not snapshots of them.
        std::lock_guard<std::mutex> guard(recordsGuard);
        return made;
    }
    std::shared_ptr<SRecordedSound> lastRecord() const
    {
        std::lock_guard<std::mutex> guard(recordsGuard);
        return made.empty() ? nullptr : made.back();
    }
    // Ends every sound made so far at its data's end.
    void endAll()
    {
        // Walks a copy because records() takes recordsGuard itself, and holding that non-recursive
        // mutex here would deadlock. Sounds made after the copy are not ended.
        for (const auto& r : records())
            r->endOfData.store(true);
    }

    bool ready = true;
    std::atomic<int> updates{0};

private:
    CSonavertSound* make(ISoundSource* source, bool looped, bool is3D, float minDistance, float maxDistance,
                         bool effects, IAudioStream* stream)
    {
        auto record = std::make_shared<SRecordedSound>();
        record->source = source;
        record->looped = looped;
        record->is3D = is3D;
        record->effects = effects;
        record->streamed = stream != nullptr;
        record->minDistance = minDistance;
        record->maxDistance = maxDistance;
        {
            // The inner scope releases the lock before the sound is constructed, so no base class
            // code runs under it.
            std::lock_guard<std::mutex> guard(recordsGuard);
            made.push_back(record);
        }
        return new CVirtualUnknown<RecordingSound>(this, source, looped, minDistance, maxDistance, record, stream);
    }

    // Mutable so that the const readers can lock it. It guards the list, not the fields of the
    // records in it.
    mutable std::mutex recordsGuard;
    std::vector<std::shared_ptr<SRecordedSound>> made;
};

} // namespace sonavert::test

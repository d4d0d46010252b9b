/*
 * Appends the calls of the engine and of its sounds to one shared list of strings, so a test can
 * check their order across objects. A play call writes its line, finds or registers the source,
 * makes a sound that the engine owns, and hands it out only when the flags ask for a handle. The
 * sounds write back through a plain pointer to their engine, and point to their source the same
 * way, so the engine must outlive each use of a sound that records or reads its source.
 */
#pragma once
// A sound engine for tests of the sound engine's users (the 3D sound node,
// the sound actions, the player): every call is recorded as a line of text
// in order, the engine's own and those of the sounds it made; playing a file
// registers a source of that name; a file can be made unplayable; and each
// sound it made can be made to finish. The engine keeps a reference on
// every sound it made, so tests read a sound after its user dropped it.
// Counted plainly: the users run on one thread.

#include "tests/support/sound/StubSoundEngine.h"

#include "sound/ISound.h"

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace sonavert::test {

// A source that knows its name only.
class FakeSoundSource : public StubSoundSource
{
public:
    explicit FakeSoundSource(std::string name) : Name(std::move(name)) {}
    const char* getName() override { return Name.c_str(); }
    std::string Name;
};

class FakeSoundEngine;

class FakeSound : public ISound
{
public:
    FakeSound(FakeSoundEngine* engine, ISoundSource* source, std::string name, bool is3D,
              const ulx::core::vector3df& position, bool looped, bool paused)
        : Engine(engine), Source(source), Name(std::move(name)), Is3D(is3D), Position(position), Looped(looped),
          Paused(paused)
    {
    }

    void grab() override { ++ReferenceCount; }
    bool drop() override
    {
        // The count starts at 1 for the engine, and a handed-out sound has 2. The user's drop
        // therefore returns false and leaves the sound readable; the engine's destructor then
        // takes it to 0.
        if (--ReferenceCount > 0)
            return false;
        delete this;
        return true;
    }

    ISoundSource* getSource() override { return Source; }
    void setPaused(bool paused) override;
    bool isPaused() override { return Paused; }
    void stop() override;
    float getVolume() override { return Volume; }
    void setVolume(float volume) override;
    void setPan(float) override {}
    float getPan() override { return 0.0f; }
    bool isLooped() override { return Looped; }
    // Changes the state without adding a line to the call list, so a test has to read Looped or
    // isLooped().
    void setLooped(bool looped) override { Looped = looped; }
    bool isFinished() override { return Finished; }
    void setMinDistance(float distance) override;
    float getMinDistance() override { return MinDistance; }
    void setMaxDistance(float distance) override;
    float getMaxDistance() override { return MaxDistance; }
    void setPosition(const ulx::core::vector3d<float>& position) override;
    ulx::core::vector3d<float> getPosition() override { return Position; }
    void setVelocity(const ulx::core::vector3d<float>&) override {}
    ulx::core::vector3d<float> getVelocity() override { return {}; }
    int getPlayPosition() override { return 0; }
    bool setPlayPosition(int) override { return false; }
    bool setSpeed(float) override { return false; }
    float getSpeed() override { return 1.0f; }
    int getPlayLength() override { return -1; }
    ISoundEffectControl* getEffectControl() override { return nullptr; }
    void setStopReceiver(ISoundStopReceiver*, void*) override {}

    // As if its data ran out.
    void finish() { Finished = true; }

    FakeSoundEngine* Engine;
    ISoundSource* Source;
    std::string Name;
    bool Is3D;
    ulx::core::vector3df Position;
    bool Looped;
    bool Paused;
    // finish() sets this flag alone, while stop(), stopAll() and stopSource() set Stopped as well;
    // a test can so tell a sound that ran out from one that was cut off.
    bool Finished = false;
    bool Stopped = false;
    float Volume = 1.0f;
    float MinDistance = 1.0f;
    float MaxDistance = 1.0e9f;
    int ReferenceCount = 1;
};

class FakeSoundEngine : public StubSoundEngine
{
public:
    ~FakeSoundEngine() override
    {
        for (FakeSound* sound : Sounds)
            sound->drop();
        for (FakeSoundSource* source : Sources)
            source->drop();
    }

    const char* driverName() override { return "Fake"; }

    ISound* playFile2D(const char* name, bool looped, bool startPaused, bool track, EStreamMode streamMode,
                       bool effects) override
    {
        // Recorded before the play is tried, so a refused file leaves its line too.
        record("playFile2D " + text(name) + flags(looped, startPaused, track, streamMode, effects));
        // Without track, startPaused or effects the caller gets null even though the sound was
        // made; it can still be reached through lastSound().
        return play(name, false, {0, 0, 0}, looped, startPaused, track || startPaused || effects);
    }
    ISound* playFile3D(const char* name, const ulx::core::vector3df& position, bool looped, bool startPaused,
                       bool track, EStreamMode streamMode, bool effects) override
    {
        // A looped, tracked play at (1, 2.5, 0) with stream mode value 0 reads "playFile3D a.wav
        // at (1,2.5,0) looped track mode 0".
        record("playFile3D " + text(name) + " at " + vector(position) +
               flags(looped, startPaused, track, streamMode, effects));
        return play(name, true, position, looped, startPaused, track || startPaused || effects);
    }
    void stopAll() override
    {
        // One line stands for the whole call: the flags are set directly, so no "sound ... stop"
        // lines follow.
        record("stopAll");
        for (FakeSound* sound : Sounds)
            sound->Finished = sound->Stopped = true;
    }
    ISoundSource* sourceAt(int index) override
    {
        return index >= 0 && index < static_cast<int>(Sources.size()) ? Sources[static_cast<size_t>(index)] : nullptr;
    }
    ISoundSource* findSource(const char* name, bool addIfMissing) override
    {
        record("findSource " + text(name) + (addIfMissing ? " add" : " noadd"));
        return source(name, addIfMissing);
    }
    int sourceCount() override { return static_cast<int>(Sources.size()); }
    ISoundSource* addFileSource(const char* name, EStreamMode, bool) override
    {
        // A name already registered gives null, not the existing source, unlike findSource. A null
        // or empty name also ends in null, through source().
        if (lookup(name))
            return nullptr;
        return source(name, true);
    }
    void stopSource(ISoundSource* stopped) override
    {
        record("stopSource " + text(stopped ? stopped->getName() : nullptr));
        // Sounds are matched by source pointer, so all sounds of one file stop together. A null
        // source matches none, because play() makes no sound without a source. The source itself
        // stays registered.
        for (FakeSound* sound : Sounds)
            if (sound->Source == stopped)
                sound->Finished = sound->Stopped = true;
    }

    // ---- for the test ---------------------------------------------------

    // Files that give no sound.
    std::set<std::string> Unplayable;
    // Every call, in order.
    std::vector<std::string> Calls;
    // Every sound made, in order; the engine holds one reference each.
    std::vector<FakeSound*> Sounds;
    // In order of registration, which is the index sourceAt() takes; source() looks a name up
    // first, so each name is held once.
    std::vector<FakeSoundSource*> Sources;

    FakeSound* lastSound() const { return Sounds.empty() ? nullptr : Sounds.back(); }
    int count(const std::string& prefix) const
    {
        int n = 0;
        for (const std::string& c : Calls)
            n += c.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
    // The calls from index `from` on.
    std::vector<std::string> callsFrom(size_t from) const
    {
        // Taking Calls.size() before an action and passing it here gives just the lines of that
        // action, or an empty list if it made none.
        return from < Calls.size() ? std::vector<std::string>(Calls.begin() + static_cast<long>(from), Calls.end())
                                   : std::vector<std::string>{};
    }

    void record(const std::string& call) { Calls.push_back(call); }

    static std::string text(const char* s) { return s ? std::string(s) : std::string("(null)"); }
    static std::string number(float v)
    {
        char b[32];
        // %g keeps six significant digits and drops trailing zeros, so 1.0f reads "1", 0.1f reads
        // "0.1" and 1.0e9f reads "1e+09"; expected strings must use this form.
        std::snprintf(b, sizeof b, "%g", static_cast<double>(v));
        return b;
    }
    static std::string vector(const ulx::core::vector3df& v)
    {
        return "(" + number(v.X) + "," + number(v.Y) + "," + number(v.Z) + ")";
    }

private:
    static std::string flags(bool looped, bool paused, bool track, EStreamMode mode, bool effects)
    {
        // Each flag brings its own leading space and is left out when false; the mode is written
        // every time, as its integer value.
        return std::string(looped ? " looped" : "") + (paused ? " paused" : "") + (track ? " track" : "") +
               " mode " + std::to_string(static_cast<int>(mode)) + (effects ? " effects" : "");
    }

    FakeSoundSource* lookup(const char* name) const
    {
        for (FakeSoundSource* s : Sources)
            if (name && s->Name == name)
                return s;
        return nullptr;
    }
    FakeSoundSource* source(const char* name, bool add)
    {
        if (FakeSoundSource* found = lookup(name))
            return found;
        // Reached only for unknown names; a null or empty one is refused even when adding is
        // allowed.
        if (!add || !name || !*name)
            return nullptr;
        auto* made = new FakeSoundSource(name);
        Sources.push_back(made);
        return made;
    }

    ISound* play(const char* name, bool is3D, const ulx::core::vector3df& position, bool looped, bool paused,
                 bool handOut)
    {
        // The source is registered before the playable check, so an unplayable file still raises
        // sourceCount() but adds nothing to Sounds.
        ISoundSource* s = source(name, true);
        if (!s || Unplayable.count(text(name)))
            return nullptr;
        auto* sound = new FakeSound(this, s, text(name), is3D, position, looped, paused);
        Sounds.push_back(sound);
        if (!handOut)
            return nullptr;
        // The caller's own reference, on top of the one Sounds holds; the caller has to drop it.
        sound->grab();
        return sound;
    }
};

// The recording methods are defined down here because they need the complete engine class.
inline void FakeSound::setPaused(bool paused)
{
    Engine->record(std::string("sound ") + Name + " setPaused " + (paused ? "1" : "0"));
    Paused = paused;
}
inline void FakeSound::stop()
{
    Engine->record("sound " + Name + " stop");
    Stopped = Finished = true;
}
inline void FakeSound::setVolume(float volume)
{
    // Written on every call, even if the volume is unchanged. Two sounds of the same file give
    // identical lines, as only the name identifies them.
    Engine->record("sound " + Name + " setVolume " + FakeSoundEngine::number(volume));
    Volume = volume;
}
inline void FakeSound::setMinDistance(float distance)
{
    Engine->record("sound " + Name + " setMinDistance " + FakeSoundEngine::number(distance));
    MinDistance = distance;
}
inline void FakeSound::setMaxDistance(float distance)
{
    Engine->record("sound " + Name + " setMaxDistance " + FakeSoundEngine::number(distance));
    MaxDistance = distance;
}
inline void FakeSound::setPosition(const ulx::core::vector3d<float>& position)
{
    Engine->record("sound " + Name + " setPosition " + FakeSoundEngine::vector(position));
    Position = position;
}

} // namespace sonavert::test

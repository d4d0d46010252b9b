// The common engine through the recording driver: the play path, the
// source registry, the setters, stop reasons (also with receivers that call
// back into the engine) and how streams are opened.
#include "sound/CMemoryReadFile.h"
#include "sound/CSonavertSound.h"
#include "sound/ISoundSource.h"
#include "sound/ISoundStopReceiver.h"

#include "EngineTestSupport.h"
#include "../SoundTestSupport.h"
#include "support/sound/RecordingSoundEngine.h"
#include "support/sound/TrackerModules.h"
#include "support/sound/WavWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace sonavert;
using namespace sonavert::test;

// Each test drives a fresh engine from the fixture, feeds it this one short in-memory WAV under
// different names, and then compares three views of the outcome: what the engine returns, what the
// driver's record of a sound holds, and what was printed. Sounds end or pick up changed settings
// when an update runs, so several tests call update() themselves and check the state before and
// after it. A pointer returned by a play call is a reference the test must drop, while the
// engine's playing list keeps its own.
const std::vector<unsigned char> shortWav = wavBytes({1, 16, 8000, 400}, [](long long f, int) {
    return static_cast<int>(f * 50);
});

// SetUp and TearDown give every test its own engine, so registered sources, playing sounds and
// settings never carry over from one test to the next.
class SoundEngine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Construction runs inside stdoutOf, so whatever it prints is captured and thrown away
        // instead of mixing with the messages a test compares.
        stdoutOf([&] { engine = new RecordingSoundEngine(Logged); });
    }
    void TearDown() override
    {
        stdoutOf([&] { engine->drop(); });
        // The console switch is a free function, not engine state, so dropping the engine does not
        // stand in for resetting it. It comes after the drop, whose output is still captured.
        sv_internal::setConsoleOutput(false);
    }

    // Gives null when the name is already registered, so a test that calls it twice needs two
    // names or a removal in between.
    ISoundSource* addWav(const char* name)
    {
        return engine->addMemorySource(shortWav.data(), static_cast<int>(shortWav.size()), name, true);
    }

    RecordingSoundEngine* engine = nullptr;
};

TEST_F(SoundEngine, PlayReturnsATrackedSoundExactlyWhenTrackPausedOrEffectsIsSet)
{
    ISoundSource* source = addWav("a.wav");
    // The three low bits run through all eight combinations. With bits = 5, track and effects are
    // set and paused is not: a sound must come back and the driver must have been played once.
    for (int bits = 0; bits < 8; ++bits) {
        const bool track = bits & 1, paused = bits & 2, effects = bits & 4;
        // No update runs in this loop and earlier sounds stay in the list, so the count is
        // compared with its value just before the play, not with a fixed number.
        const int before = engine->playingCount();
        ISound* sound = engine->playSource2D(source, false, paused, track, effects);
        SCOPED_TRACE("track " + std::to_string(track) + " paused " + std::to_string(paused) + " effects " +
                     std::to_string(effects));
        EXPECT_EQ(track || paused || effects, sound != nullptr);
        EXPECT_EQ(before + 1, engine->playingCount());
        const auto record = engine->lastRecord();
        ASSERT_TRUE(record);
        EXPECT_EQ(effects, record->effects);
        // A sound started paused gets its output without a play call; it must not be heard before
        // it is resumed.
        EXPECT_EQ(paused ? 0 : 1, record->count("play"));
        // Only the combination with no bit set gives null, and then there is no reference to drop.
        if (sound) {
            EXPECT_EQ(paused, sound->isPaused());
            sound->drop();
        }
        EXPECT_FALSE(record->destroyed); // the playing list keeps it
    }
}

TEST_F(SoundEngine, ASetStopFlagOrANullSourceYieldsNoSound)
{
    ISoundSource* source = addWav("a.wav");
    // The null source is tried while the engine still accepts plays; after the stop flag is set,
    // the flag alone would explain the null result.
    EXPECT_EQ(nullptr, engine->playSource2D(nullptr, false, true, true, false));
    engine->stopUpdateThread(); // sets the stop flag
    EXPECT_EQ(nullptr, engine->playSource2D(source, false, true, true, false));
    // Both refusals come before the driver makes an output, so not even a silent record is left
    // behind.
    EXPECT_TRUE(engine->records().empty());
}

TEST_F(SoundEngine, A3DPlayIsPositionalWithTheSourceVolumeAndTheListenerApplied)
{
    ISoundSource* source = addWav("a.wav");
    // The defaults are set before the play because the new sound takes its volume and distances
    // from the source at that moment.
    source->setDefaultVolume(0.25f);
    source->setDefaultMinDistance(2.0f);
    source->setDefaultMaxDistance(50.0f);
    // Master volume and sound volume stay separate down to the driver: the checks expect 0.25 and
    // 0.5, not the product 0.125 in either place.
    engine->setMasterVolume(0.5f);
    engine->setRolloff(3.0f);
    engine->setListener({1, 2, 3}, {0, 0, 1}, {0, 0, 0}, {0, 1, 0});
    ISound* sound = engine->playSource3D(source, {4, 5, 6}, false, false, true, false);
    ASSERT_NE(nullptr, sound);
    const auto r = engine->lastRecord();
    EXPECT_TRUE(r->is3D);
    EXPECT_FLOAT_EQ(2.0f, r->minDistance);
    EXPECT_FLOAT_EQ(50.0f, r->maxDistance);
    EXPECT_EQ(ulx::core::vector3df(4, 5, 6), sound->getPosition());
    EXPECT_TRUE(static_cast<CSonavertSound*>(sound)->isPositional());
    EXPECT_FLOAT_EQ(0.25f, sound->getVolume());
    EXPECT_FLOAT_EQ(0.5f, r->masterVolume);
    EXPECT_EQ(ulx::core::vector3df(1, 2, 3), r->listenerPosition);
    EXPECT_EQ(ulx::core::vector3df(0, 0, 1), r->listenerLook);
    EXPECT_EQ(ulx::core::vector3df(0, 1, 0), r->listenerUp);
    EXPECT_FLOAT_EQ(3.0f, r->rolloffFactor);
    EXPECT_FALSE(r->linearRolloff);
    EXPECT_FALSE(sound->isPaused());
    // The listener is applied before the output starts.
    const auto first3D = std::find(r->calls.begin(), r->calls.end(), "apply3D");
    // Iterator order stands for call order. If apply3D had never been called, its iterator would
    // be end() and the comparison would fail.
    const auto firstPlay = std::find(r->calls.begin(), r->calls.end(), "play");
    EXPECT_LT(first3D, firstPlay);
    sound->drop();

    // The same source, still carrying its 3D distances, now plays flat: the play method decides
    // whether a sound is positional, not the source.
    ISound* flat = engine->playSource2D(source, false, false, true, false);
    EXPECT_FALSE(static_cast<CSonavertSound*>(flat)->isPositional());
    EXPECT_FALSE(engine->lastRecord()->is3D);
    flat->drop();
}

TEST_F(SoundEngine, SourcesAreSortedByNameAndMatchedExactly)
{
    // Passing true registers a name that is not yet known, so this loop fills the registry in an
    // order that differs from the sorted one.
    for (const char* name : {"b.wav", "Sound.wav", "sound.wav", "a.wav", "\xE9.wav"})
        EXPECT_NE(nullptr, engine->findSource(name, true)) << name;
    ASSERT_EQ(5, engine->sourceCount());
    // Signed bytes: 0xE9 sorts first, capitals before small letters.
    const char* expected[] = {"\xE9.wav", "Sound.wav", "a.wav", "b.wav", "sound.wav"};
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(expected[i], engine->sourceAt(i)->getName());
    // Valid indexes are 0 to 4 here; one step outside either end gives null instead of reading
    // past the list.
    EXPECT_EQ(nullptr, engine->sourceAt(-1));
    EXPECT_EQ(nullptr, engine->sourceAt(5));
    EXPECT_NE(engine->findSource("Sound.wav", false), engine->findSource("sound.wav", false));
    EXPECT_EQ(engine->sourceAt(1), engine->findSource("Sound.wav", false));
    EXPECT_EQ(nullptr, engine->findSource("missing.wav", false));
    // A failed lookup with false must leave the registry as it was.
    EXPECT_EQ(5, engine->sourceCount());
}

TEST_F(SoundEngine, AddingUnderATakenNameOrFromEmptyMemoryFailsWithItsMessage)
{
    ASSERT_NE(nullptr, addWav("a.wav"));
    const SStreamFormat pcm = formatOf(1, 10, 8000);
    const char block[20] = {};
    struct SCase
    {
        const char* what;
        std::function<ISoundSource*()> add;
        std::string message;
    };
    // The first four cases reuse a registered name with otherwise usable arguments. The last four
    // use free names, so that only the null pointer or the size of 0 or -5 can be the reason for
    // the refusal.
    const SCase cases[] = {
        {"file", [&] { return engine->addFileSource("a.wav", ESM_AUTO, false); },
         "Cannot add sound source, it exists already: a.wav\n"},
        {"memory", [&] { return addWav("a.wav"); }, "Cannot add sound source, it exists already: a.wav\n"},
        {"pcm", [&] { return engine->addPCMSource(block, 20, "a.wav", pcm, true); },
         "Cannot add sound source, it exists already: a.wav\n"},
        {"alias", [&] { return engine->addSourceAlias(engine->sourceAt(0), "a.wav"); },
         "Cannot add sound source, it exists already: a.wav\n"},
        {"null memory", [&] { return engine->addMemorySource(nullptr, 10, "m.wav", true); },
         "Cannot add sound source from empty memory: m.wav\n"},
        {"empty memory", [&] { return engine->addMemorySource(block, 0, "m.wav", true); },
         "Cannot add sound source from empty memory: m.wav\n"},
        {"negative size", [&] { return engine->addMemorySource(block, -5, "m.wav", false); },
         "Cannot add sound source from empty memory: m.wav\n"},
        {"empty pcm", [&] { return engine->addPCMSource(nullptr, 20, "p.raw", pcm, true); },
         "Cannot add sound source from empty memory: p.raw\n"},
    };
    for (const SCase& c : cases) {
        // A non-null marker that is never dereferenced: finding null afterwards proves that the
        // add call returned it.
        ISoundSource* got = reinterpret_cast<ISoundSource*>(1);
        // The whole output is compared, newline included, so a second message or a missing one
        // also fails.
        EXPECT_EQ(c.message, stdoutOf([&] { got = c.add(); })) << c.what;
        EXPECT_EQ(nullptr, got) << c.what;
    }
    // None of the eight refused calls left a partly registered source behind.
    EXPECT_EQ(1, engine->sourceCount());
    EXPECT_EQ("Cannot find sound source to remove: gone.wav\n",
              stdoutOf([&] { engine->removeSourceByName("gone.wav"); }));
    EXPECT_EQ("", stdoutOf([&] { engine->removeSourceByName("a.wav"); }));
    EXPECT_EQ(0, engine->sourceCount());
}

TEST_F(SoundEngine, AnAliasKeepsItsOwnNameVolumeAndDistancesAndForwardsTheRest)
{
    ISoundSource* target = addWav("a.wav");
    // Set before the alias is made, to show that the alias does not inherit them: it starts at 1.0
    // for both, not at 0.5 and 3.0.
    target->setDefaultVolume(0.5f);
    target->setDefaultMinDistance(3.0f);
    ISoundSource* alias = engine->addSourceAlias(target, "b.wav");
    ASSERT_NE(nullptr, alias);
    EXPECT_STREQ("b.wav", alias->getName());
    EXPECT_FLOAT_EQ(1.0f, alias->getDefaultVolume());
    EXPECT_FLOAT_EQ(1.0f, alias->getDefaultMinDistance()); // the engine's
    alias->setDefaultVolume(0.75f);
    alias->setDefaultMinDistance(7.0f);
    alias->setDefaultMaxDistance(70.0f);
    EXPECT_FLOAT_EQ(0.5f, target->getDefaultVolume());
    EXPECT_FLOAT_EQ(3.0f, target->getDefaultMinDistance());

    // The threshold and the stream mode have a single home in the target. A write through the
    // alias shows there, and a write to the target is read back through the alias.
    alias->setForcedStreamingThreshold(1234);
    EXPECT_EQ(1234, target->getForcedStreamingThreshold());
    alias->setStreamMode(ESM_STREAM);
    EXPECT_EQ(ESM_STREAM, target->getStreamMode());
    target->setStreamMode(ESM_NO_STREAM);
    EXPECT_EQ(ESM_NO_STREAM, alias->getStreamMode());
    // 400 frames at 8000 per second last 50 milliseconds.
    EXPECT_EQ(400 * 1000 / 8000, alias->getPlayLength());
    EXPECT_EQ(8000, alias->getFormat().sampleRate);
    EXPECT_TRUE(alias->isSeekable());
    // The same pointer, not merely equal bytes: the samples exist once for both names.
    EXPECT_EQ(target->getSampleData(), alias->getSampleData());
    EXPECT_NE(nullptr, alias->getSampleData());

    // Its sounds belong to the target, with the alias's defaults.
    ISound* sound = engine->playSource3D(alias, {0, 0, 0}, false, false, true, false);
    ASSERT_NE(nullptr, sound);
    EXPECT_EQ(target, sound->getSource());
    EXPECT_FLOAT_EQ(0.75f, sound->getVolume());
    EXPECT_FLOAT_EQ(7.0f, engine->lastRecord()->minDistance);
    EXPECT_FLOAT_EQ(70.0f, engine->lastRecord()->maxDistance);
    // Playing state is looked up by the source a sound holds, which is the target, so asking for
    // the alias says no even though the play call named it.
    EXPECT_TRUE(engine->isSourcePlaying(target));
    EXPECT_FALSE(engine->isSourcePlaying(alias));
    sound->drop();
}

TEST_F(SoundEngine, SettersStoreWhatTheirRulesAllow)
{
    engine->setRolloff(25.0f);
    // Replaces the 25 before anything plays, so the first check sees only the lower bound: -1
    // becomes 0. The upper bound, 25 becoming 10, is checked after the later call.
    engine->setRolloff(-1.0f);
    ISoundSource* source = addWav("a.wav");
    ISound* sound = engine->playSource3D(source, {0, 0, 0}, false, false, true, false);
    EXPECT_FLOAT_EQ(0.0f, engine->lastRecord()->rolloffFactor);
    engine->setRolloff(25.0f);
    // The sound is already playing, so the new factor is looked for in its record after an update.
    engine->update();
    EXPECT_FLOAT_EQ(10.0f, engine->lastRecord()->rolloffFactor);

    // Zero means different things for the two distances: as a maximum it turns into 1.0e9, as a
    // minimum it is stored as it is. Negative values leave both results unchanged.
    engine->setDefaultMaxDistance(0.0f);
    EXPECT_FLOAT_EQ(1.0e9f, engine->defaultMaxDistance());
    engine->setDefaultMaxDistance(-3.0f);
    EXPECT_FLOAT_EQ(1.0e9f, engine->defaultMaxDistance());
    engine->setDefaultMinDistance(0.0f);
    EXPECT_FLOAT_EQ(0.0f, engine->defaultMinDistance());
    engine->setDefaultMinDistance(-1.0f);
    EXPECT_FLOAT_EQ(0.0f, engine->defaultMinDistance());

    // Starts as true so that the false checked below must come from the call.
    bool answer = true;
    EXPECT_EQ("Error: This sound driver does not support MixedDataOutputReceivers. Use a software driver.\n",
              stdoutOf([&] { answer = engine->setMixedDataReceiver(nullptr); }));
    EXPECT_FALSE(answer);
    ISound* music = reinterpret_cast<ISound*>(1);
    EXPECT_EQ("playMusic() is not implemented in this version, yet. Sorry\n",
              stdoutOf([&] { music = engine->playMusic("x.mid"); }));
    EXPECT_EQ(nullptr, music);
    EXPECT_FLOAT_EQ(1.0f, engine->reservedValue());
    engine->setReservedValue(-42.5f);
    EXPECT_FLOAT_EQ(-42.5f, engine->reservedValue());
    EXPECT_EQ(nullptr, engine->reservedQuery());
    // The qualified name bypasses virtual dispatch and reads the base class's own answer, whatever
    // a derived engine returns.
    EXPECT_STREQ("Unknown", engine->CSonavertSoundEngine::driverName());

    // Without an update thread a changed master volume runs an update at
    // once; the same value does not.
    const int before = engine->updates.load();
    engine->setMasterVolume(0.5f);
    EXPECT_EQ(before + 1, engine->updates.load());
    EXPECT_FLOAT_EQ(0.5f, engine->lastRecord()->masterVolume);
    engine->setMasterVolume(0.5f);
    EXPECT_EQ(before + 1, engine->updates.load());
    EXPECT_FLOAT_EQ(0.5f, engine->masterVolume());
    sound->drop();
}

// Records every report; may run an action on the engine from inside it.
class Receiver : public ISoundStopReceiver
{
public:
    void notifySoundStopped(ISound* sound, EStopReason reason, void* userData) override
    {
        // Stored before the action runs, so reports caused by the action land behind this one and
        // the list keeps the order in which notifications began.
        reports.push_back({sound, reason, userData});
        if (action) {
            // Moved out and cleared before the call, because the action can lead back into this
            // method. The nested call then finds no action, which ends the recursion after one
            // level. The explicit null is needed since a moved-from std::function has no specified
            // content.
            auto once = std::move(action);
            action = nullptr;
            once();
        }
    }
    struct SReport
    {
        // A bare pointer without a reference of its own; it stays comparable because the tests
        // drop their sounds only after the last check.
        ISound* sound;
        EStopReason reason;
        void* userData;
    };
    std::vector<SReport> reports;
    std::function<void()> action;

    int reportsOf(ISound* sound) const
    {
        int n = 0;
        for (const SReport& r : reports)
            n += r.sound == sound;
        return n;
    }
};

TEST_F(SoundEngine, EachWayOfEndingReportsItsReason)
{
    ISoundSource* source = addWav("a.wav");
    Receiver receiver;
    int tag = 0;
    auto playTracked = [&] {
        ISound* s = engine->playSource2D(source, false, false, true, false);
        s->setStopReceiver(&receiver, &tag);
        return s;
    };

    ISound* stopped = playTracked();
    stopped->stop();
    // The sound counts as finished right away, but its receiver hears of it only from the engine's
    // update.
    EXPECT_TRUE(receiver.reports.empty()); // noticed at the next update
    EXPECT_TRUE(stopped->isFinished());
    engine->update();
    ASSERT_EQ(1u, receiver.reports.size());
    EXPECT_EQ(ESR_STOPPED, receiver.reports[0].reason);
    EXPECT_EQ(stopped, receiver.reports[0].sound);
    EXPECT_EQ(&tag, receiver.reports[0].userData);

    ISound* ended = playTracked();
    // Makes the driver side report that its data has run out. That alone changes nothing for the
    // receiver until update() looks at it.
    engine->lastRecord()->endOfData = true;
    EXPECT_EQ(1u, receiver.reports.size());
    engine->update();
    ASSERT_EQ(2u, receiver.reports.size());
    EXPECT_EQ(ESR_FINISHED, receiver.reports[1].reason);
    EXPECT_EQ(0, engine->playingCount());

    ISound* removed = playTracked();
    // Removal does not wait for an update: the report is there when the call returns, with its own
    // reason.
    engine->removeSource(source);
    ASSERT_EQ(3u, receiver.reports.size());
    EXPECT_EQ(ESR_SOURCE_REMOVED, receiver.reports[2].reason);
    EXPECT_EQ(removed, receiver.reports[2].sound);
    EXPECT_TRUE(removed->isFinished());

    // Dropped last on purpose: a freed sound's address could be reused by a later one and make the
    // pointer comparisons above meaningless.
    for (ISound* s : {stopped, ended, removed})
        s->drop();
}

TEST_F(SoundEngine, StopAllAndStopSourceFinishTheirSoundsAtOnce)
{
    ISoundSource* a = addWav("a.wav");
    ISoundSource* b = addWav("b.wav");
    Receiver receiver;
    std::vector<ISound*> sounds;
    // Two sounds share source a, so stopping that source must end both and leave the one from b
    // playing.
    for (ISoundSource* s : {a, a, b}) {
        sounds.push_back(engine->playSource2D(s, false, false, true, false));
        sounds.back()->setStopReceiver(&receiver, nullptr);
    }
    EXPECT_TRUE(engine->isFilePlaying("a.wav"));
    // File names are matched with their case here as well.
    EXPECT_FALSE(engine->isFilePlaying("A.wav"));
    engine->stopSource(a);
    EXPECT_EQ(2u, receiver.reports.size());
    EXPECT_FALSE(engine->isFilePlaying("a.wav"));
    EXPECT_TRUE(engine->isSourcePlaying(b));
    // A null source is accepted, and the total of three reports after stopAll shows that b's sound
    // was still reported exactly once.
    engine->stopSource(nullptr);
    engine->stopAll();
    ASSERT_EQ(3u, receiver.reports.size());
    EXPECT_EQ(sounds[2], receiver.reports[2].sound);
    // Neither stopAll nor stopSource is a stop of the sound itself.
    for (const auto& r : receiver.reports)
        EXPECT_EQ(ESR_FINISHED, r.reason);
    EXPECT_EQ(0, engine->playingCount());
    for (ISound* s : sounds)
        s->drop();
}

// A receiver that calls back into the engine starts another notification
// inside the first one: every sound is still reported (and dropped) once.
TEST_F(SoundEngine, ReceiversThatCallTheEngineSeeEverySoundOnce)
{
    struct SCase
    {
        const char* what;
        std::function<void(ISoundSource*)> action;
    };
    const SCase cases[] = {
        {"stopAll", [&](ISoundSource*) { engine->stopAll(); }},
        {"stopSource", [&](ISoundSource* s) { engine->stopSource(s); }},
        {"removeSource", [&](ISoundSource* s) { engine->removeSource(s); }},
        {"play", [&](ISoundSource* s) { engine->playSource2D(s, false, false, false, false); }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        ISoundSource* source = addWav("a.wav");
        Receiver receiver;
        std::vector<ISound*> sounds;
        for (int i = 0; i < 3; ++i) {
            // Only the effects flag is set, which is enough to get the sound back for attaching a
            // receiver.
            ISound* s = engine->playSource2D(source, false, false, false, true);
            s->setStopReceiver(&receiver, nullptr);
            sounds.push_back(s);
        }
        // Armed only after all three sounds play, so it runs inside the first report, while the
        // other two are still waiting for theirs.
        receiver.action = [&] { c.action(source); };
        engine->stopAll();
        engine->update();
        // Still three in the play case: the sound started from inside the receiver has no receiver
        // attached, so its end adds no report.
        ASSERT_EQ(3u, receiver.reports.size());
        for (ISound* s : sounds)
            EXPECT_EQ(1, receiver.reportsOf(s));
        EXPECT_EQ(sounds[0], receiver.reports[0].sound);
        for (ISound* s : sounds)
            s->drop();
        // The next case registers a.wav again, which would be refused if the name were still
        // taken.
        engine->removeAllSources();
    }
}

TEST_F(SoundEngine, StreamsComeFromNameMatchingLoadersFirstThenFromAny)
{
    auto* reading = new FakeLoader(".custom", formatOf(1, 10, 8000));
    // Reading before refusing leaves the reader ten bytes in; without a rewind the WAV loader
    // would start in the middle of the header.
    reading->readBytes = 10;
    reading->refuse = true;
    auto* last = new FakeLoader("", formatOf(1, 10, 8000));
    // This loader refuses too, so a stream can never come from it, and its empty list of offers
    // shows that the search ended earlier.
    last->refuse = true;
    engine->registerStreamLoader(reading);
    engine->registerStreamLoader(last);
    // A null loader must not disturb the searches that follow.
    engine->registerStreamLoader(nullptr);

    // Pass 1 takes only the custom loader, which reads and refuses; pass 2
    // gets the WAV loader a rewound reader.
    IFileReader* reader = new sv_internal::io::CMemoryReadFile(shortWav.data(), static_cast<int>(shortWav.size()),
                                                               "Sound.CUSTOM", false);
    IAudioStream* stream = nullptr;
    EXPECT_EQ("", stdoutOf([&] { stream = engine->openAudioStream(reader); }));
    ASSERT_NE(nullptr, stream);
    EXPECT_EQ(8000, stream->getFormat().sampleRate);
    // The WAV loader comes first in pass 2: the custom loader is not
    // offered the reader again.
    EXPECT_EQ(std::vector<std::string>{"Sound.CUSTOM"}, reading->offered);
    // Loaders are asked about the name in small letters, which is how .custom matches
    // Sound.CUSTOM, while the reader they are offered keeps its original spelling.
    EXPECT_EQ("sound.custom", reading->asked.back());
    EXPECT_TRUE(last->offered.empty());
    stream->drop();
    reader->drop();

    // A module named with capitals is the module loader's in pass 1.
    const auto xm = writeTrackerModule({ETrackerFormat::XM, 3, 150, -1});
    reader = new sv_internal::io::CMemoryReadFile(xm.data(), static_cast<int>(xm.size()), "music.XM", false);
    stream = engine->openAudioStream(reader);
    ASSERT_NE(nullptr, stream);
    EXPECT_EQ(2, stream->getFormat().channelCount);
    // The count stays at the one offer from the first search, so the module never reached the
    // custom loader.
    EXPECT_EQ(1u, reading->offered.size());
    EXPECT_TRUE(last->offered.empty());
    stream->drop();
    reader->drop();

    // Eleven characters followed by zeros, which no registered loader can open, so both passes run
    // to their end.
    const char junk[16] = "not a sound";
    for (const auto& [name, message] :
         {std::pair<const char*, std::string>{"x.wav", "Could not open audio stream for sound file: x.wav\n"},
          {"x.MP3",
           "Could not open audio stream for sound file (maybe the Sonavert mp3 plugin is missing?): x.MP3\n"}}) {
        reader = new sv_internal::io::CMemoryReadFile(junk, sizeof junk, name, false);
        const std::string log = stdoutOf([&] { EXPECT_EQ(nullptr, engine->openAudioStream(reader)); });
        // Searched for rather than compared whole, so other lines printed on the way do not
        // matter. The capitals in x.MP3 must still lead to the plugin hint.
        EXPECT_NE(std::string::npos, log.find(message)) << log;
        reader->drop();
    }
    // Registering did not take over the test's own references, so they are released here, after
    // the last look at what the loaders recorded.
    reading->drop();
    last->drop();
}

} // namespace

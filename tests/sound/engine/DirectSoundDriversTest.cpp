// The DirectSound 8 and DirectSound drivers over the DirectSound stand-in
// and the manually clocked PCM sink: construction and its failures, the
// volume mapping, shared buffers, streams through the ring, effects and
// the update thread.
#include "sound/CSonavertDirectSoundEngine.h"
#include "sound/CSoundDeviceList.h"
#include "sound/ESoundDriver.h"
#include "sound/ISound.h"
#include "sound/ISoundSource.h"
#include "sound/sonavert.h"

#include "platform/audio/CManualPcmBackend.h"
#include "platform/dsound/DirectSoundTesting.h"

#include "tests/sound/engine/EngineTestSupport.h"
#include "tests/support/sound/WavWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace sonavert {

// The engine factory's driver entry point (Sound 3).
CSonavertSoundEngine* createEngineForDriver(int driver, unsigned options, const char* deviceId,
                                            sv_internal::io::IFileSystem* fileSystem);

namespace {

using namespace sonavert::test;
namespace os = ulx::os;

// Runs a real engine over the DirectSound test layer and a sink that moves only when a test calls
// backend.advance, so playback time is under the test's control. SetUp installs the sink and the
// module, make creates the engine, pcm and keep supply sources and hold sounds, and left reads
// back what was heard. TearDown drops the sounds still listed and then the engine, so a test that
// drops sounds itself must clear the list, and one that drops the engine must null the pointer or
// overwrite it with another make.
class DirectSoundDrivers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The earlier backend is remembered here so that TearDown can put it back for whatever
        // test runs next in the process.
        previous = os::setPcmBackend(&backend);
        os::registerDirectSoundModule();
    }
    void TearDown() override
    {
        for (ISound* s : sounds)
            s->drop();
        // stdoutOf runs the drop with its console output captured; the text is thrown away here,
        // which keeps shutdown messages out of the test's own output.
        if (engine)
            stdoutOf([&] { engine->drop(); });
        sv_internal::setConsoleOutput(false);
        os::unregisterDirectSoundModule();
        os::resetDirectSoundTesting();
        os::setPcmBackend(previous);
        // This makes a leak check out of every test on this fixture: a DirectSound object still
        // referenced after the sounds and the engine are gone fails the test that left it.
        EXPECT_EQ(0, os::liveDirectSoundObjects());
    }

    // Stores the new engine in the fixture and answers what creation printed; Logged is or-ed into
    // the options so that there are messages to search. An engine already held is overwritten, not
    // dropped, so callers drop it first.
    std::string make(int driver, unsigned options = 0, const char* device = nullptr)
    {
        return stdoutOf([&] { engine = createEngineForDriver(driver, options | Logged, device, nullptr); });
    }

    // 16-bit frames: sample(frame, channel).
    ISoundSource* pcm(const char* name, int channels, int frames, int rate, const std::function<int(int, int)>& sample)
    {
        // The samples live in the fixture rather than on the stack, so the pointer given to the
        // engine stays valid until the fixture is destroyed. Growth of the outer vector moves the
        // inner vectors but not their heap storage, so earlier sources keep valid addresses too.
        auto& block = blocks.emplace_back(static_cast<size_t>(frames) * channels);
        for (int f = 0; f < frames; ++f)
            for (int c = 0; c < channels; ++c)
                block[static_cast<size_t>(f) * channels + c] = static_cast<short>(sample(f, c));
        // The engine wants a size in bytes while the block counts 16-bit samples: 4410 mono frames
        // are 4410 samples and 8820 bytes.
        return engine->addPCMSource(block.data(), static_cast<int>(block.size() * 2), name,
                                    formatOf(channels, frames, rate), false);
    }

    // Registers the sound for the drop in TearDown. Null is passed through without being stored,
    // so a caller can wrap a play that may fail and still test the result.
    ISound* keep(ISound* s)
    {
        if (s)
            sounds.push_back(s);
        return s;
    }

    // Left channel of what the newest output of the sink pulled: a test
    // that makes one engine per driver reads the current engine's output.
    std::vector<short> left() const
    {
        // With no output opened yet the index stays 0 instead of wrapping below zero. The step of
        // two relies on the sink capturing interleaved stereo, where even positions are the left
        // channel.
        std::vector<short> out;
        const size_t opened = backend.outputsOpened();
        const std::vector<ulx::s16> all = backend.captured(opened ? opened - 1 : 0);
        for (size_t i = 0; i < all.size(); i += 2)
            out.push_back(all[i]);
        return out;
    }

    os::CManualPcmBackend backend;
    os::IPcmBackend* previous = nullptr;
    // The engine under test, owned by the fixture; null tells TearDown that there is nothing left
    // to drop.
    CSonavertSoundEngine* engine = nullptr;
    // Sounds that still owe one drop. An entry that was dropped elsewhere must be removed, or it
    // would be released twice.
    std::vector<ISound*> sounds;
    std::vector<std::vector<short>> blocks;
};

TEST_F(DirectSoundDrivers, ConstructionFailuresAreLoggedAndLeaveNoDevice)
{
    // One row: while the named call fails, creating that driver must log the given message.
    struct Case
    {
        int driver;
        os::EDirectSoundCall failing;
        const char* message;
    };
    const Case cases[] = {
        {ESD_DIRECTSOUND8, os::EDirectSoundCall::Window, "Could not create hidden window for Sonavert object"},
        {ESD_DIRECTSOUND8, os::EDirectSoundCall::CoCreateInstance, "Could not create DirectSound8 object"},
        {ESD_DIRECTSOUND8, os::EDirectSoundCall::Initialize, "Could not init DirectSound8 object"},
        {ESD_DIRECTSOUND8, os::EDirectSoundCall::CooperativeLevel,
         "Could not set coop level for DirectSound8 object"},
        {ESD_DIRECTSOUND, os::EDirectSoundCall::CoCreateInstance, "Could not create DirectSound object"},
        {ESD_DIRECTSOUND, os::EDirectSoundCall::Initialize, "Could not init DirectSound object"},
        {ESD_DIRECTSOUND, os::EDirectSoundCall::CooperativeLevel, "Could not set coop level for DirectSound object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The fault is active around creation alone and is lifted before the checks, so each row
        // sees a single failing call.
        os::setDirectSoundCallFailing(c.failing, true);
        const std::string log = make(c.driver);
        os::setDirectSoundCallFailing(c.failing, false);
        // This entry point still answers an engine object when the device could not be set up; the
        // failure shows in the log and in isDriverReady.
        ASSERT_NE(nullptr, engine);
        EXPECT_NE(std::string::npos, log.find(c.message)) << log;
        // The line announcing the driver in use must be absent, since setup stopped before there
        // was a working device.
        EXPECT_EQ(std::string::npos, log.find("Using DirectSound")) << log;
        EXPECT_FALSE(engine->isDriverReady());
        stdoutOf([&] { engine->drop(); });
        engine = nullptr;
        // Counting inside the loop ties a leak to the row that caused it: whatever was created
        // before the failing step has to be released as well.
        EXPECT_EQ(0, os::liveDirectSoundObjects());
    }
}

TEST_F(DirectSoundDrivers, WithoutTheModuleAutoGivesNullAndTriesNoOtherDriver)
{
    // Removing the module makes creation of the DirectSound 8 object fail without any injected
    // fault.
    os::unregisterDirectSoundModule();
    ISoundEngine* made = nullptr;
    // This goes through the public factory, not make: here a driver that fails to start yields
    // null rather than an engine that is not ready.
    const std::string log = stdoutOf([&] { made = createSoundEngine(ESD_AUTO, Logged, nullptr, "1.5.0"); });
    EXPECT_EQ(nullptr, made);
    EXPECT_NE(std::string::npos, log.find("Could not create DirectSound8 object")) << log;
    // A fallback attempt would leave its own message, so the absence of both texts shows that
    // automatic selection stopped after DirectSound 8.
    EXPECT_EQ(std::string::npos, log.find("winMM")) << log;
    EXPECT_EQ(std::string::npos, log.find("Could not create DirectSound object")) << log;
}

// COM is started per thread: the DirectSound 8 update thread starts its own,
// the older driver's update thread makes no COM call.
TEST_F(DirectSoundDrivers, OnlyTheEightUpdateThreadStartsItsOwnCom)
{
    // Each row gives the COM starts expected over an engine's whole life. Creation accounts for
    // one with either driver, and the threaded DirectSound 8 engine adds the second.
    const struct {
        int driver;
        unsigned options;
        ulx::u32 starts;
    } cases[] = {
        {ESD_DIRECTSOUND8, SEO_UPDATE_THREAD, 2},
        {ESD_DIRECTSOUND8, 0, 1},
        {ESD_DIRECTSOUND, SEO_UPDATE_THREAD, 1},
        {ESD_DIRECTSOUND, 0, 1},
    };
    for (const auto& c : cases) {
        // The counters add up over engines, so they are cleared each round to count this one
        // alone.
        os::resetDirectSoundTesting();
        make(c.driver, c.options);
        ASSERT_NE(nullptr, engine);
        ASSERT_EQ(c.options != 0, engine->isThreaded());
        // Dropping joins the update thread, so its start is recorded by now.
        stdoutOf([&] { engine->drop(); });
        engine = nullptr;
        EXPECT_EQ(c.starts, os::directSoundRecords().comThreadStarts) << c.driver << " " << c.options;
    }
}

TEST_F(DirectSoundDrivers, NamesDriverDataAndThe3DOptions)
{
    make(ESD_DIRECTSOUND8);
    ASSERT_TRUE(engine->isDriverReady());
    EXPECT_STREQ("DirectSound8", engine->driverName());
    // The driver data is read as an array of two pointers: DirectSound 8 fills slot 1 and the
    // older driver slot 0, with the other slot null. A caller can tell from this which interface
    // it received.
    void** data = static_cast<void**>(engine->driverData());
    EXPECT_EQ(nullptr, data[0]);
    EXPECT_NE(nullptr, data[1]);
    stdoutOf([&] { engine->drop(); });

    make(ESD_DIRECTSOUND);
    ASSERT_TRUE(engine->isDriverReady());
    EXPECT_STREQ("DirectSound", engine->driverName());
    data = static_cast<void**>(engine->driverData());
    EXPECT_NE(nullptr, data[0]);
    EXPECT_EQ(nullptr, data[1]);
    stdoutOf([&] { engine->drop(); });

    // The two options conflict and linear roll-off wins: the engine warns and clears the 3D buffer
    // flag from its own options.
    std::string log = make(ESD_DIRECTSOUND8, SEO_USE_3D_BUFFERS | SEO_LINEAR_ROLLOFF);
    EXPECT_NE(std::string::npos, log.find("Warning: linear falloff not supported together with USE_3D_BUFFERS, "
                                          "disabling USE_3D_BUFFERS"));
    EXPECT_FALSE(engine->options() & SEO_USE_3D_BUFFERS);
    stdoutOf([&] { engine->drop(); });

    // A missing primary buffer costs only the hardware 3D path. The engine clears the flag, falls
    // back to software emulation and stays ready, unlike the failures that leave no device.
    os::setDirectSoundCallFailing(os::EDirectSoundCall::PrimaryBuffer, true);
    log = make(ESD_DIRECTSOUND8, SEO_USE_3D_BUFFERS);
    os::setDirectSoundCallFailing(os::EDirectSoundCall::PrimaryBuffer, false);
    EXPECT_NE(std::string::npos,
              log.find("Could not create primary sound buffer for 3d, switching to software emulation"));
    EXPECT_FALSE(engine->options() & SEO_USE_3D_BUFFERS);
    EXPECT_TRUE(engine->isDriverReady());
    stdoutOf([&] { engine->drop(); });

    // The same fallback one step later, on the older driver: the listener query fails rather than
    // the primary buffer. This last engine is left for TearDown to drop.
    os::setDirectSoundCallFailing(os::EDirectSoundCall::ListenerQuery, true);
    log = make(ESD_DIRECTSOUND, SEO_USE_3D_BUFFERS);
    os::setDirectSoundCallFailing(os::EDirectSoundCall::ListenerQuery, false);
    EXPECT_NE(std::string::npos, log.find("Could not create 3d sound listener, switching to software emulation"));
    EXPECT_FALSE(engine->options() & SEO_USE_3D_BUFFERS);
    EXPECT_TRUE(engine->isDriverReady());
}

TEST_F(DirectSoundDrivers, ADeviceIdentifierPicksItsDevice)
{
    const std::vector<std::string> names{"Speakers", "Headphones"};
    os::setDirectSoundDevices(&names);
    std::string id;
    stdoutOf([&] {
        // The identifier is looked up through the device list by description, so the test does not
        // depend on how identifiers are formed. It is copied into a string before the list is
        // dropped.
        auto* list = new CSonavertDS8SoundDeviceList();
        for (int i = 0; i < list->getCount(); ++i)
            if (std::string(list->getDescription(i)) == "Headphones")
                id = list->getId(i);
        list->drop();
    });
    // An empty identifier would mean that no description matched, and the checks below would then
    // say nothing about picking a device.
    ASSERT_FALSE(id.empty());
    const std::string log = make(ESD_DIRECTSOUND8, 0, id.c_str());
    EXPECT_NE(std::string::npos, log.find("Using device")) << log;
    EXPECT_NE(std::string::npos, log.find("Headphones")) << log;
    EXPECT_TRUE(engine->isDriverReady());
    // The name list is a local of this test, so the layer is given null before it goes out of
    // scope.
    os::setDirectSoundDevices(nullptr);
}

TEST(DirectSoundVolume, NaturalLogarithmInThousandthsClampedToSilence)
{
    // The result is 1000 times the natural logarithm, cut toward zero: ln 0.1 is -2.3026, which
    // gives -2302 and not -2303. The neighbours 0.0000455 and 0.0000454 pin the point where the
    // floor of -10000 begins. Values above 1 are held at 0, and zero and negative input take the
    // floor because the logarithm has no finite value there.
    const std::pair<float, int> cases[] = {{1.0f, 0},          {0.5f, -693},         {0.1f, -2302},
                                           {0.0000455f, -9997}, {0.0000454f, -10000}, {0.00004f, -10000},
                                           {2.0f, 0},          {0.0f, -10000},       {-1.0f, -10000}};
    for (const auto& [v, expected] : cases)
        EXPECT_EQ(expected, toDirectSoundVolume(v)) << v;
}

TEST_F(DirectSoundDrivers, TwoDPlaysShareOneBufferUntilBothAreGone)
{
    for (int driver : {ESD_DIRECTSOUND8, ESD_DIRECTSOUND}) {
        SCOPED_TRACE(driver);
        os::resetDirectSoundTesting();
        make(driver);
        ISoundSource* source = pcm("tone", 1, 4410, 44100, [](int f, int) { return f; });
        // Counted after the engine and the source exist, so that later differences come from the
        // plays alone.
        const int before = os::liveDirectSoundObjects();
        // Both plays start paused, so neither can finish and give up its buffer while the counts
        // are compared.
        ISound* a = engine->playSource2D(source, false, true, true, false);
        ISound* b = engine->playSource2D(source, false, true, true, false);
        ASSERT_TRUE(a && b);
        const os::SDirectSoundRecords r = os::directSoundRecords();
        // The first play creates the static buffer and the second duplicates it, which in
        // DirectSound shares the sample memory instead of copying it.
        EXPECT_EQ(1u, r.createdFlags.size());
        EXPECT_EQ(1u, r.duplicates);
        EXPECT_TRUE(r.createdFlags[0] & os::DSBCAPS_STATIC);
        a->drop();
        EXPECT_GT(os::liveDirectSoundObjects(), before);
        // The pool still holds the first buffer: a third play duplicates it.
        ISound* c = engine->playSource2D(source, false, true, true, false);
        EXPECT_EQ(1u, os::directSoundRecords().createdFlags.size());
        EXPECT_EQ(2u, os::directSoundRecords().duplicates);
        b->drop();
        c->drop();
        engine->removeAllSources();
        // With the three plays dropped and the sources removed, the count is back where it began
        // while the engine still lives: the shared buffer does not wait for the engine's end.
        EXPECT_EQ(before, os::liveDirectSoundObjects());
        stdoutOf([&] { engine->drop(); });
        engine = nullptr;
    }
}

TEST_F(DirectSoundDrivers, ThreeDPlaysMakeTheirOwnBufferOrDuplicateAndEmulate)
{
    make(ESD_DIRECTSOUND8, SEO_USE_3D_BUFFERS);
    ISoundSource* mono = pcm("mono", 1, 4410, 44100, [](int f, int) { return f; });
    keep(engine->playSource2D(mono, false, true, true, false));
    // A 3D play cannot reuse the 2D buffer here, because 3D control has to be requested when a
    // buffer is created. Hence a new buffer and no duplicate.
    ISound* three = keep(engine->playSource3D(mono, {1, 0, 0}, false, true, true, false));
    // The primary buffer of the listener, the 2D buffer, the 3D buffer.
    ASSERT_EQ(3u, os::directSoundRecords().createdFlags.size());
    EXPECT_TRUE(os::directSoundRecords().createdFlags[2] & os::DSBCAPS_CTRL3D);
    EXPECT_EQ(0u, os::directSoundRecords().duplicates);
    // The cast reaches the driver's own sound class and is valid because a DirectSound engine made
    // the sound.
    EXPECT_TRUE(static_cast<CSonavertDSSoundBase*>(three)->has3DBuffer());
    for (ISound* s : sounds)
        s->drop();
    // The list is cleared because these sounds have just been dropped and TearDown would drop them
    // again.
    sounds.clear();
    stdoutOf([&] { engine->drop(); });

    // Clears the records so that the counts below belong to the second engine, which runs without
    // 3D buffers.
    os::resetDirectSoundTesting();
    make(ESD_DIRECTSOUND8);
    mono = pcm("mono", 1, 4410, 44100, [](int f, int) { return f; });
    keep(engine->playSource2D(mono, false, true, true, false));
    three = keep(engine->playSource3D(mono, {1, 0, 0}, false, true, true, false));
    EXPECT_EQ(1u, os::directSoundRecords().createdFlags.size());
    // Without the option the 3D play duplicates the existing 2D buffer and has no 3D interface, so
    // its position has to be emulated.
    EXPECT_EQ(1u, os::directSoundRecords().duplicates);
    EXPECT_FALSE(static_cast<CSonavertDSSoundBase*>(three)->has3DBuffer());
}

TEST_F(DirectSoundDrivers, AStereoThreeDPlayIsDownmixedOnEightAndRefusedOnTheOlderDriver)
{
    make(ESD_DIRECTSOUND8, SEO_USE_3D_BUFFERS);
    // The channels differ on purpose: left counts 0 to 999 repeatedly and right is constantly -5,
    // so mixing them or taking the wrong one would show in the samples.
    ISoundSource* stereo = pcm("stereo", 2, 44100, 44100, [](int f, int c) { return c == 0 ? f % 1000 : -5; });
    ISound* flat = keep(engine->playSource2D(stereo, false, false, true, false));
    ISound* three = keep(engine->playSource3D(stereo, {0, 0, 0}, false, false, true, false));
    ASSERT_TRUE(static_cast<CSonavertDSSoundBase*>(three)->isDownmixed());
    // 22050 frames at 44100 Hz are 500 ms. Both sounds must report the same time although a stereo
    // frame takes four bytes and a downmixed frame two, so the conversion has to use the format of
    // the actual buffer.
    backend.advance(22050);
    EXPECT_EQ(flat->getPlayPosition(), three->getPlayPosition());
    EXPECT_NEAR(500, three->getPlayPosition(), 1);
    // The 3D buffer holds the first channel only.
    os::IDirectSoundBuffer* buffer = static_cast<CSonavertDSSoundBase*>(three)->bufferNow();
    void* p1 = nullptr;
    void* p2 = nullptr;
    ulx::u32 b1 = 0, b2 = 0;
    // With the entire-buffer flag DirectSound ignores the size argument, so 0 is fine. The Unlock
    // below must be given the same pointers and sizes.
    ASSERT_EQ(os::S_OK, buffer->Lock(0, 0, &p1, &b1, &p2, &b2, os::DSBLOCK_ENTIREBUFFER));
    // 44100 frames of 16-bit mono are 88200 bytes; undivided stereo would be 176400.
    ASSERT_EQ(88200u, b1);
    const short* samples = static_cast<const short*>(p1);
    // In an interleaved stereo buffer index 999 would be a right sample, -5, and index 1000 would
    // be the left sample of frame 500. Reading 999 and then 0 shows consecutive left samples.
    EXPECT_EQ(999, samples[999]);
    EXPECT_EQ(0, samples[1000]);
    buffer->Unlock(p1, b1, p2, b2);
    for (ISound* s : sounds)
        s->drop();
    sounds.clear();
    stdoutOf([&] { engine->drop(); });

    make(ESD_DIRECTSOUND, SEO_USE_3D_BUFFERS);
    stereo = pcm("stereo", 2, 4410, 44100, [](int, int) { return 0; });
    std::string log;
    ISound* refused = nullptr;
    // The older driver does not downmix. The play still answers a sound object, but it is already
    // finished and the log names the buffer failure.
    log = stdoutOf([&] { refused = engine->playSource3D(stereo, {0, 0, 0}, false, true, true, false); });
    ASSERT_NE(nullptr, keep(refused));
    EXPECT_NE(std::string::npos, log.find("Could not create sound buffer")) << log;
    EXPECT_TRUE(refused->isFinished());
}

TEST_F(DirectSoundDrivers, SpeedLoopingPanVolumeAndPositionsReachTheBuffer)
{
    make(ESD_DIRECTSOUND8);
    ISoundSource* source = pcm("s", 1, 11025 * 2, 11025, [](int f, int) { return f; });
    ISound* s = keep(engine->playSource2D(source, false, true, true, false));
    auto* buffer = static_cast<CSonavertDSSoundBase*>(s)->bufferNow();
    // 11025 Hz times 1.5 is 16537.5, and the buffer takes whole hertz, so it is cut to 16537.
    // getSpeed answers the ratio really in effect, about 1.49995, rather than the 1.5 that was
    // asked for.
    ASSERT_TRUE(s->setSpeed(1.5f));
    ulx::u32 f = 0;
    buffer->GetFrequency(&f);
    EXPECT_EQ(16537u, f);
    EXPECT_FLOAT_EQ(16537.0f / 11025.0f, s->getSpeed());
    // The sign flips on the way: a positive pan of 0.5 becomes -5000, and negative values lean
    // left in DirectSound.
    static_cast<CSonavertDSSoundBase*>(s)->driverSetPan(0.5f);
    ulx::s32 pan = 0;
    buffer->GetPan(&pan);
    EXPECT_EQ(-5000, pan);
    // The volume is read from the buffer after an update. It is the same -693 that
    // toDirectSoundVolume gives for 0.5.
    s->setVolume(0.5f);
    engine->update();
    ulx::s32 volume = 0;
    buffer->GetVolume(&volume);
    EXPECT_EQ(-693, volume);
    // 20 ms of 16-bit mono at 11025 Hz is byte 441, inside frame 220.
    ASSERT_TRUE(s->setPlayPosition(20));
    ulx::u32 play = 0, write = 0;
    buffer->GetCurrentPosition(&play, &write);
    EXPECT_EQ(440u, play);
    // The sound is started first because DirectSound reports the looping status for a playing
    // buffer. Looping is then switched on while it runs and must still reach the buffer.
    s->setPaused(false);
    s->setLooped(true);
    ulx::u32 status = 0;
    buffer->GetStatus(&status);
    EXPECT_TRUE(status & os::DSBSTATUS_LOOPING);
}

// Streams under the sink at their own rate, so that frames pass unchanged.
class DirectSoundStreams : public DirectSoundDrivers
{
protected:
    // Plays a generated stream through a fresh loader and keeps the sound. The tests pass -1 for
    // delivered when the format states a length, and a frame count when the format's length is -1,
    // so that the stream ends without having announced it.
    ISound* playStream(SStreamFormat format, long long delivered, bool looped)
    {
        // A loader of its own per stream: the first one registered would
        // take every later name too.
        const std::string extension = "." + std::to_string(++streams) + "fk";
        loader = new FakeLoader(extension, format);
        loader->delivered = delivered;
        engine->registerStreamLoader(loader);
        // Gives up the creator's reference after registration; from then on the loader member owns
        // nothing.
        loader->drop();
        static const char bytes[16] = {};
        const std::string name = "s" + extension;
        ISoundSource* source = engine->addMemorySource(bytes, sizeof bytes, name.c_str(), true);
        // Set before the play, so that the sound goes through the streaming ring instead of one
        // full buffer.
        source->setStreamMode(ESM_STREAM);
        return keep(engine->playSource2D(source, looped, false, true, false));
    }
    // Advances the sink by step frames and updates, until the sound
    // finishes or turns run out; answers the turns taken.
    int runUntilFinished(ISound* s, int step, int turns)
    {
        // The sink consumes first and the update then refills what was played. The step must stay
        // shorter than the ring: the usual 2205 frames are 50 ms at 44100 Hz, while the ring
        // checked further down holds one second.
        for (int i = 0; i < turns; ++i) {
            backend.advance(static_cast<ulx::u32>(step));
            engine->update();
            if (s->isFinished())
                return i;
        }
        return -1;
    }
    FakeLoader* loader = nullptr;
    int streams = 0;
};

// The expected content of a generated frame: its low seven bits repeated in both bytes, so frame 5
// is 0x0505 and the pattern starts again every 128 frames. It has to agree with what the fake
// loader delivers, and the WAV test writes its file with it.
short rampSample(long long frame)
{
    const int b = static_cast<int>(frame & 0x7F);
    return static_cast<short>(b | (b << 8));
}

TEST_F(DirectSoundStreams, AKnownLengthStreamPlaysEveryFrameOnceThenEnds)
{
    for (int driver : {ESD_DIRECTSOUND8, ESD_DIRECTSOUND}) {
        SCOPED_TRACE(driver);
        make(driver);
        ISound* s = playStream(formatOf(1, 100000, 44100), -1, false);
        ASSERT_NE(nullptr, s);
        // 100000 frames at 2205 a turn need about 46 turns, so a limit of 100 leaves room for the
        // ring to drain without hiding a stream that does not end.
        const int turns = runUntilFinished(s, 2205, 100);
        ASSERT_GE(turns, 0);
        const std::vector<short> out = left();
        ASSERT_GE(out.size(), 100000u);
        // Comparing frame by frame finds a lost, repeated or shifted block at the first wrong
        // frame.
        for (long long f = 0; f < 100000; ++f)
            ASSERT_EQ(rampSample(f), out[static_cast<size_t>(f)]) << f;
        // After the last frame the ring must hold silence; leftovers from its previous pass would
        // appear here as non-zero samples.
        for (size_t f = 100000; f < out.size(); ++f)
            ASSERT_EQ(0, out[f]) << f;
        for (ISound* k : sounds)
            k->drop();
        sounds.clear();
        stdoutOf([&] { engine->drop(); });
        engine = nullptr;
    }
}

// The same through the WAV reader: a file on disk streamed with ESM_STREAM.
TEST_F(DirectSoundStreams, AStreamedWavFileDeliversEveryFrameOnceThenSilence)
{
    // The process id keeps test processes running side by side from overwriting each other's file.
    const std::string wav =
        std::string(ULX_BINARY_DIR) + "/ds-stream-" + std::to_string(::getpid()) + ".wav";
    constexpr long long frames = 70000;
    ASSERT_TRUE(test::writeWav(wav, {1, 16, 44100, frames}, [](long long f, int) { return rampSample(f); }));
    for (int driver : {ESD_DIRECTSOUND8, ESD_DIRECTSOUND}) {
        SCOPED_TRACE(driver);
        make(driver);
        ISound* s = keep(engine->playFile2D(wav.c_str(), false, false, true, ESM_STREAM, false));
        ASSERT_NE(nullptr, s);
        ASSERT_GE(runUntilFinished(s, 2205, 200), 0);
        const std::vector<short> out = left();
        ASSERT_GE(out.size(), static_cast<size_t>(frames));
        for (long long f = 0; f < frames; ++f)
            ASSERT_EQ(rampSample(f), out[static_cast<size_t>(f)]) << f;
        for (size_t f = frames; f < out.size(); ++f)
            ASSERT_EQ(0, out[f]) << f;
        for (ISound* k : sounds)
            k->drop();
        sounds.clear();
        stdoutOf([&] { engine->drop(); });
        engine = nullptr;
    }
    // The file is removed only after both drivers have streamed it.
    std::remove(wav.c_str());
}

TEST_F(DirectSoundStreams, AStreamOfUnknownLengthRefusesSeeksAndEndsAfterItsLastFrame)
{
    make(ESD_DIRECTSOUND8);
    // The format gives no length, so the end is known only when the loader runs dry after 30000
    // frames.
    ISound* s = playStream(formatOf(1, -1, 44100), 30000, false);
    ASSERT_NE(nullptr, s);
    // A seek is refused before the sink has moved, and the frames below still start at 0, so the
    // refusal must leave the stream untouched.
    EXPECT_FALSE(s->setPlayPosition(10));
    ASSERT_GE(runUntilFinished(s, 2205, 200), 0);
    const std::vector<short> out = left();
    ASSERT_GE(out.size(), 30000u);
    for (long long f = 0; f < 30000; ++f)
        ASSERT_EQ(rampSample(f), out[static_cast<size_t>(f)]) << f;
}

TEST_F(DirectSoundStreams, AnEmptyStreamEndsAtOnce)
{
    make(ESD_DIRECTSOUND8);
    ISound* s = playStream(formatOf(1, -1, 44100), 0, false);
    ASSERT_NE(nullptr, s);
    // Neither the sink nor the engine has been advanced, so the end has to be noticed while the
    // play is being set up.
    EXPECT_TRUE(s->isFinished());
}

TEST_F(DirectSoundStreams, ALoopedStreamRepeatsAndWrapsItsPositionOnEight)
{
    make(ESD_DIRECTSOUND8);
    ISound* s = playStream(formatOf(1, 30000, 44100), -1, true);
    // Here -1 is the wanted answer, a sound still running after 40 turns. They pull 88200 frames,
    // close to three passes over the 30000.
    ASSERT_EQ(-1, runUntilFinished(s, 2205, 40));
    const std::vector<short> out = left();
    // The seam is visible because 30000 is no multiple of 128: the ramp value drops from 47 at
    // frame 29999 to 0, where running on would give 48.
    for (size_t f = 0; f < out.size(); ++f)
        ASSERT_EQ(rampSample(static_cast<long long>(f % 30000)), out[f]) << f;
    // The stream lasts 680 ms, so the position must be below 681 even though 2000 ms have been
    // played.
    EXPECT_LT(s->getPlayPosition(), 30000 * 1000 / 44100 + 1);
}

TEST_F(DirectSoundStreams, SeekingContinuesFromThatFrameAndEightBitSilenceIsCentred)
{
    make(ESD_DIRECTSOUND8);
    ISound* s = playStream(formatOf(1, 44100 * 3, 44100), -1, false);
    // 1000 ms at 44100 Hz is frame 44100. The first sample out must already be that frame, so the
    // seek has to replace what the ring held from the start of the stream.
    ASSERT_TRUE(s->setPlayPosition(1000));
    backend.advance(100);
    const std::vector<short> out = left();
    EXPECT_EQ(rampSample(44100), out[0]);
    EXPECT_EQ(rampSample(44199), out[99]);
    // The position of the stream still reads 1000 after 100 frames and moves with the next update,
    // by 100 / 44.1, or about 2 ms.
    EXPECT_EQ(1000, s->getPlayPosition());
    engine->update();
    EXPECT_NEAR(1002, s->getPlayPosition(), 1);
    for (ISound* k : sounds)
        k->drop();
    sounds.clear();

    // An 8-bit stream of 100 frames: the ring's rest is centred silence.
    s = playStream(formatOf(1, 100, 44100, ESF_U8), -1, false);
    auto* buffer = static_cast<CSonavertDSSoundBase*>(s)->bufferNow();
    void* p1 = nullptr;
    void* p2 = nullptr;
    ulx::u32 b1 = 0, b2 = 0;
    ASSERT_EQ(os::S_OK, buffer->Lock(0, 0, &p1, &b1, &p2, &b2, os::DSBLOCK_ENTIREBUFFER));
    const auto* bytes = static_cast<const unsigned char*>(p1);
    // Frame 99 is the stream's last and carries its ramp value, which shows that the silence
    // starts after it and does not overwrite it.
    EXPECT_EQ(99, bytes[99]);
    // 8-bit PCM is unsigned with its zero level at 0x80; filling the rest with 0 would be a full
    // negative deflection and audible.
    for (ulx::u32 i = 100; i < b1; ++i)
        ASSERT_EQ(0x80, bytes[i]) << i;
    buffer->Unlock(p1, b1, p2, b2);
}

TEST_F(DirectSoundStreams, StalledUpdatesNeverLockOutsideTheRing)
{
    make(ESD_DIRECTSOUND8);
    ISound* s = playStream(formatOf(1, 44100 * 30, 44100), -1, true);
    // 44090 then 44000 frames: the cursor stops 100 frames behind the
    // write position near the ring's end, and the margin carries that
    // position past the end.
    const std::string log = stdoutOf([&] {
        // The later steps cover other stalls: exactly one ring of 44100 frames, two rings and 7
        // frames, a short step, and one frame less than a ring. After a whole ring the cursor is
        // back where it was.
        for (ulx::u32 step : {44090u, 44000u, 44100u, 44100u * 2 + 7, 300u, 44100u + 44000u, 44099u}) {
            backend.advance(step);
            engine->update();
        }
    });
    EXPECT_EQ(std::string::npos, log.find("Could not lock buffer for stream update")) << log;
    // One second of 16-bit mono is 88200 bytes, so the last valid offset is below that; a write
    // position equal to the size must already have wrapped to 0.
    for (const os::SDirectSoundLockRecord& r : os::directSoundRecords().locks)
        EXPECT_LT(r.offset, 88200u);
    EXPECT_FALSE(s->isFinished());
}

TEST_F(DirectSoundDrivers, TheListenerIsCommittedOncePerUpdate)
{
    make(ESD_DIRECTSOUND8, SEO_USE_3D_BUFFERS);
    // Taken after creation, so that commits made while the engine was set up do not count.
    const os::SDirectSoundRecords before = os::directSoundRecords();
    engine->update();
    engine->update();
    const os::SDirectSoundRecords after = os::directSoundRecords();
    EXPECT_EQ(before.commits + 2, after.commits);
    // Two updates must defer at least four settings, two or more each. Deferred 3D settings take
    // effect together at the commit, which is why one commit per update is enough.
    EXPECT_GE(after.deferredSettings, before.deferredSettings + 4);
}

TEST_F(DirectSoundStreams, ThreadedEnginesDroppedWhileTheirThreadRefills)
{
    for (int i = 0; i < 200; ++i) {
        make(ESD_DIRECTSOUND8, SEO_UPDATE_THREAD);
        ASSERT_TRUE(engine->isThreaded());
        ISound* s = playStream(formatOf(2, 44100 * 30, 44100), -1, true);
        ASSERT_NE(nullptr, s);
        // The amount varies from 0 to 2646 frames, so the thread meets the drop with different
        // amounts to refill. No samples are compared: the rounds have to complete and leave no
        // live object for TearDown to find.
        backend.advance(static_cast<ulx::u32>(441 * (i % 7)));
        if (i % 2)
            std::this_thread::yield();
        // Half the sounds go before the engine, half after.
        if (i % 2) {
            // In odd rounds the list is emptied before the drop, so the loop after the engine's
            // end finds nothing. In even rounds that loop drops the sound, which therefore has to
            // survive its engine.
            sounds.clear();
            s->drop();
        }
        stdoutOf([&] { engine->drop(); });
        engine = nullptr;
        for (ISound* k : sounds)
            k->drop();
        sounds.clear();
    }
}

TEST_F(DirectSoundStreams, PositionsOfLongSoundsDoNotOverflow)
{
    make(ESD_DIRECTSOUND8);
    // A stream 60 s in: 60000 x 44100 passes 2^31.
    ISound* s = playStream(formatOf(1, 44100 * 90, 44100), -1, false);
    ASSERT_TRUE(s->setPlayPosition(60000));
    EXPECT_EQ(60000, s->getPlayPosition());
    // A buffered 16-bit stereo sound 26 s in: the byte cursor x 1000
    // passes 2^32.
    ISoundSource* source = pcm("long", 2, 44100 * 30, 44100, [](int, int) { return 0; });
    ISound* b = keep(engine->playSource2D(source, false, false, true, false));
    // 26 seconds of stereo at 176400 bytes each put the cursor at 4586400, and times 1000 that is
    // about 4.59 thousand million. A 32-bit product would wrap and report a far smaller position.
    for (int i = 0; i < 26; ++i)
        backend.advance(44100);
    EXPECT_NEAR(26000, b->getPlayPosition(), 1);
}

TEST_F(DirectSoundDrivers, SharedBuffersDroppedOnTwoThreadsAtOnce)
{
    make(ESD_DIRECTSOUND8, SEO_UPDATE_THREAD);
    // 441 frames are 10 ms, exactly one pull of the sink thread, so plays end continuously while
    // the loop below starts new ones from the same source.
    ISoundSource* source = pcm("short", 1, 441, 44100, [](int f, int) { return f; });
    std::atomic<bool> done{false};
    // The sink's pulls end the untracked plays, which the update thread
    // then drops, while this thread drops the tracked ones.
    std::thread sink([&] {
        while (!done.load()) {
            backend.advance(441);
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 300; ++i) {
        engine->playSource2D(source, false, false, false, false);
        ISound* tracked = engine->playSource2D(source, false, false, true, false);
        ASSERT_NE(nullptr, tracked);
        // Once the engine has let go of it, this drop is the last one.
        for (int wait = 0; wait < 100000 && !tracked->isFinished(); ++wait)
            std::this_thread::yield();
        // This further untracked play gives the update thread a buffer of the same source to
        // release at about the time this thread drops its own.
        engine->playSource2D(source, false, false, false, false);
        tracked->drop();
    }
    // The flag must be set before the join, or the sink thread would not leave its loop; the
    // engine is dropped only after that thread has stopped advancing.
    done.store(true);
    sink.join();
    stdoutOf([&] { engine->drop(); });
    engine = nullptr;
}

// Reads an effect's parameters back from the buffer itself, so the tests see what arrived and not
// what the engine remembers. If the effect is not in the chain, the answer is a zeroed record. It
// works for DirectSound 8 sounds only, because of the buffer cast.
template <class Record>
Record parametersOf(ISound* sound, const os::GUID& effectClass, const os::GUID& iid)
{
    auto* buffer = static_cast<os::IDirectSoundBuffer8*>(static_cast<CSonavertDSSoundBase*>(sound)->bufferNow());
    void* object = nullptr;
    Record r{};
    if (os::SUCCEEDED(buffer->GetObjectInPath(effectClass, 0, iid, &object)) && object) {
        // The void pointer goes through IUnknown first and then down to the effect interface, so
        // that the derived pointer is computed from the type that was handed out.
        auto* fx = static_cast<os::IDirectSoundFX<Record>*>(static_cast<os::IUnknown*>(object));
        fx->GetAllParameters(&r);
        // GetObjectInPath hands out a reference; without this release the live object count in
        // TearDown would not reach zero.
        fx->Release();
    }
    return r;
}

// Starts every effect test with a looped, tracked DirectSound 8 sound that is already playing with
// effects allowed, so that the chain changes on a running buffer.
class DirectSoundEffects : public DirectSoundDrivers
{
protected:
    void SetUp() override
    {
        // The base part comes first because make needs the sink and the module in place.
        DirectSoundDrivers::SetUp();
        make(ESD_DIRECTSOUND8);
        source = pcm("fx", 1, 44100, 44100, [](int f, int) { return f % 100; });
        sound = keep(engine->playSource2D(source, true, false, true, true));
        ASSERT_NE(nullptr, sound);
        control = sound->getEffectControl();
        ASSERT_NE(nullptr, control);
    }
    std::vector<os::GUID> chain() { return static_cast<CSonavertDS8Sound*>(sound)->runningEffects(); }
    // Asks the buffer and not the sound, so a buffer left stopped after a chain change is noticed.
    bool playing()
    {
        ulx::u32 status = 0;
        static_cast<CSonavertDSSoundBase*>(sound)->bufferNow()->GetStatus(&status);
        return status & os::DSBSTATUS_PLAYING;
    }

    ISoundSource* source = nullptr;
    ISound* sound = nullptr;
    // Obtained from the sound and not dropped by the fixture.
    ISoundEffectControl* control = nullptr;
};

TEST_F(DirectSoundEffects, ReEnablingChangesParametersAndAnotherEffectRebuildsTheChain)
{
    ASSERT_TRUE(control->enableChorus(50, 10, 25, 1.1f, true, 16, 90));
    EXPECT_EQ(1u, os::directSoundRecords().effectChains);
    ASSERT_TRUE(control->enableChorus(50, 30, 25, 1.1f, true, 16, 90));
    // Only the parameters: no new chain, and so no stop.
    EXPECT_EQ(1u, os::directSoundRecords().effectChains);
    EXPECT_FLOAT_EQ(30, (parametersOf<os::DSFXChorus>(sound, os::GUID_DSFX_STANDARD_CHORUS,
                                                      os::IID_IDirectSoundFXChorus8).fDepth));
    // The layer refuses SetFX while playing: a new chain needs the stop.
    ASSERT_TRUE(control->enableEcho(40, 20, 300, 400, 1));
    EXPECT_EQ(2u, os::directSoundRecords().effectChains);
    EXPECT_EQ((std::vector<os::GUID>{os::GUID_DSFX_STANDARD_CHORUS, os::GUID_DSFX_STANDARD_ECHO}), chain());
    // The stop made for the new chain must be followed by a restart, since the listener expects
    // the sound to go on.
    EXPECT_TRUE(playing());
    EXPECT_TRUE(control->isEchoEnabled());
    EXPECT_FALSE(control->isGargleEnabled());

    control->disableChorus();
    EXPECT_EQ(std::vector<os::GUID>{os::GUID_DSFX_STANDARD_ECHO}, chain());
    // Removing one effect also sets a new chain, and so does removing the last: the empty chain
    // raises the count to 4.
    EXPECT_EQ(3u, os::directSoundRecords().effectChains);
    control->disableEcho();
    EXPECT_TRUE(chain().empty());
    EXPECT_EQ(4u, os::directSoundRecords().effectChains);
    EXPECT_TRUE(playing());
}

TEST_F(DirectSoundEffects, ArgumentsMapToTheRecords)
{
    // The five phases from -180 to 180 in steps of 90 map to 0 to 4. 45 is none of them and gives
    // 3, the same as 90.
    const std::pair<int, int> phases[] = {{-180, 0}, {-90, 1}, {0, 2}, {180, 4}, {45, 3}, {90, 3}};
    for (const auto& [degrees, constant] : phases) {
        // The waveform flag is tied to the zero phase, so both of its values are covered without a
        // second loop.
        ASSERT_TRUE(control->enableChorus(1, 2, 3, 4, degrees == 0, 5, degrees));
        const os::DSFXChorus c =
            parametersOf<os::DSFXChorus>(sound, os::GUID_DSFX_STANDARD_CHORUS, os::IID_IDirectSoundFXChorus8);
        EXPECT_EQ(constant, c.lPhase) << degrees;
        EXPECT_EQ(degrees == 0 ? 1 : 0, c.lWaveform) << degrees;
    }
    // The flanger's phase is handed on unchanged, 7 arriving as 7, while the chorus phase is
    // converted from degrees.
    ASSERT_TRUE(control->enableFlanger(1, 2, 3, 4, true, 5, 7));
    os::DSFXFlanger f =
        parametersOf<os::DSFXFlanger>(sound, os::GUID_DSFX_STANDARD_FLANGER, os::IID_IDirectSoundFXFlanger8);
    EXPECT_EQ(7, f.lPhase);
    EXPECT_EQ(1, f.lWaveform);
    ASSERT_TRUE(control->enableFlanger(1, 2, 3, 4, false, 5, 2));
    f = parametersOf<os::DSFXFlanger>(sound, os::GUID_DSFX_STANDARD_FLANGER, os::IID_IDirectSoundFXFlanger8);
    EXPECT_EQ(0, f.lWaveform);
    // The gargle flag runs opposite to the waveform flags above: true gives shape 0 and false
    // gives 1.
    ASSERT_TRUE(control->enableGargle(20, true));
    EXPECT_EQ(0u, (parametersOf<os::DSFXGargle>(sound, os::GUID_DSFX_STANDARD_GARGLE,
                                                os::IID_IDirectSoundFXGargle8).dwWaveShape));
    ASSERT_TRUE(control->enableGargle(20, false));
    const os::DSFXGargle g =
        parametersOf<os::DSFXGargle>(sound, os::GUID_DSFX_STANDARD_GARGLE, os::IID_IDirectSoundFXGargle8);
    EXPECT_EQ(1u, g.dwWaveShape);
    EXPECT_EQ(20u, g.dwRateHz);
    // The arguments differ in sign and size so that swapped neighbours would show: the sixth lands
    // in lReflections, the eighth in lReverb and the last in flHFReference.
    ASSERT_TRUE(control->enableI3DL2Reverb(-1000, -100, 0, 1.49f, 0.83f, -2602, 0.007f, 200, 0.011f, 100, 100, 5000));
    const os::DSFXI3DL2Reverb r = parametersOf<os::DSFXI3DL2Reverb>(sound, os::GUID_DSFX_STANDARD_I3DL2REVERB,
                                                                    os::IID_IDirectSoundFXI3DL2Reverb8);
    EXPECT_EQ(-2602, r.lReflections);
    EXPECT_EQ(200, r.lReverb);
    EXPECT_FLOAT_EQ(5000, r.flHFReference);
    ASSERT_TRUE(control->enableCompressor(1, 2, 3, 4, 5, 6));
    ASSERT_TRUE(control->enableDistortion(1, 2, 3, 4, 5));
    ASSERT_TRUE(control->enableParamEq(800, 12, 3));
    ASSERT_TRUE(control->enableWavesReverb(0, 0, 1000, 0.001f));
    // Chorus, flanger, gargle and the first reverb are still on, and the four calls above add the
    // rest. Eight entries also show that the repeated enables did not add duplicates.
    EXPECT_EQ(8u, chain().size());
    control->disableAllEffects();
    EXPECT_TRUE(chain().empty());
    EXPECT_FALSE(control->isChorusEnabled());
}

TEST_F(DirectSoundEffects, AFailedChainAnswersFalseAndTheNextEnableSetsTheWholeChain)
{
    os::setDirectSoundCallFailing(os::EDirectSoundCall::SetFX, true);
    bool answered = true;
    const std::string log = stdoutOf([&] { answered = control->enableChorus(50, 10, 25, 1.1f, true, 16, 0); });
    os::setDirectSoundCallFailing(os::EDirectSoundCall::SetFX, false);
    EXPECT_FALSE(answered);
    EXPECT_NE(std::string::npos, log.find("Could not set effects")) << log;
    // The effect stays marked as enabled although its chain was refused, which is what lets the
    // next enable include it.
    EXPECT_TRUE(control->isChorusEnabled());
    ASSERT_TRUE(control->enableEcho(40, 20, 300, 400, 1));
    // The refused attempt is not counted, so one chain carries both effects.
    EXPECT_EQ(1u, os::directSoundRecords().effectChains);
    // Depth 10 comes from the call that answered false, so its parameters were kept and applied
    // later.
    EXPECT_FLOAT_EQ(10, (parametersOf<os::DSFXChorus>(sound, os::GUID_DSFX_STANDARD_CHORUS,
                                                      os::IID_IDirectSoundFXChorus8).fDepth));
}

TEST_F(DirectSoundDrivers, SoundsWithoutEffectsAndTheOlderDriverHaveNoControl)
{
    make(ESD_DIRECTSOUND8);
    ISoundSource* source = pcm("a", 1, 4410, 44100, [](int, int) { return 0; });
    // On DirectSound 8 the control is missing because the last argument, which allows effects, is
    // false.
    EXPECT_EQ(nullptr, keep(engine->playSource2D(source, false, true, true, false))->getEffectControl());
    for (ISound* s : sounds)
        s->drop();
    sounds.clear();
    stdoutOf([&] { engine->drop(); });
    make(ESD_DIRECTSOUND);
    source = pcm("a", 1, 4410, 44100, [](int, int) { return 0; });
    // Here effects are asked for, but the older driver has none: the control is null and its
    // newest buffer is created without the effects flag.
    ISound* s = keep(engine->playSource2D(source, false, false, true, true));
    EXPECT_EQ(nullptr, s->getEffectControl());
    EXPECT_FALSE(os::directSoundRecords().createdFlags.back() & os::DSBCAPS_CTRLFX);
}

} // namespace
} // namespace sonavert

// The DirectSound stand-in over the manually clocked PCM output: locks,
// duplicates, cursors at buffer rates, gains, limits, status, deferred 3D,
// effects, COM counts and creation, initialisation, enumeration, and the
// mix written through the WAV-file sink.
#include "platform/audio/CManualPcmBackend.h"
#include "platform/audio/CWavFilePcmBackend.h"
#include "platform/dsound/DirectSoundTesting.h"
#include "platform/dsound/ulxDirectSound.h"
#include "platform/modules/ulxModules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

namespace ulx::os {
namespace {

// Derives the two dependent fields from the others: 2 channels of 16 bits make frames of 4 bytes,
// and at 44100 Hz 176400 bytes a second. It refuses nothing, so tests can use it to build formats
// with 3 channels or 24 bits.
WAVEFORMATEX pcm(u16 channels, u16 bits, u32 rate)
{
    WAVEFORMATEX f;
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = static_cast<u16>(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    f.cbSize = 18; // as callers write it; PCM ignores it
    return f;
}

// Pan, 3D and effects are not in here; a test that needs one adds its flag.
constexpr u32 Controls = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY | DSBCAPS_GETCURRENTPOSITION2;

// A device ready for buffers, the way the sound engine sets one up.
class DirectSound : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The manual output goes in before any device is initialised, so that the device plays
        // into it. The replaced backend is kept for teardown.
        previous = setPcmBackend(&backend);
        registerDirectSoundModule();
        // COM is needed on this thread before the device can be created, and the window before the
        // cooperative level can be set.
        ASSERT_EQ(S_OK, CoInitialize(nullptr));
        WNDCLASSA wc;
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "SonavertWindow";
        ASSERT_NE(0, RegisterClassA(&wc));
        window = CreateWindowExA(0, "SonavertWindow", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance,
                                 nullptr);
        ASSERT_NE(nullptr, window);
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_DirectSound8, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound8,
                                         reinterpret_cast<void**>(&device)));
        ASSERT_EQ(S_OK, device->Initialize(&GUID_NULL));
        ASSERT_EQ(S_OK, device->SetCooperativeLevel(window, DSSCL_NORMAL));
    }
    void TearDown() override
    {
        // Buffers go before their device, and the device before the window and COM. The pointer
        // check covers a setup that failed before creating the device.
        for (IUnknown* o : held)
            o->Release();
        if (device)
            device->Release();
        DestroyWindow(window);
        CoUninitialize();
        unregisterDirectSoundModule();
        // Tests leave switches such as the 3D refusal or the device list set and count on this
        // reset, so that the next test starts from the defaults.
        resetDirectSoundTesting();
        // The manual output is a member of the fixture and dies with it, so it must not stay
        // installed.
        setPcmBackend(previous);
        // Checked last, when everything held has been released: a reference leaked by a test shows
        // up as a live object.
        EXPECT_EQ(0, liveDirectSoundObjects());
    }

    // Released at teardown.
    IDirectSoundBuffer8* make(u32 flags, u16 channels, u16 bits, u32 rate, u32 bytes)
    {
        // The description points at this local format, so it is good for this one call.
        WAVEFORMATEX f = pcm(channels, bits, rate);
        DSBUFFERDESC d;
        d.dwSize = DSBUFFERDESC_SIZE32;
        d.dwFlags = flags;
        d.dwBufferBytes = bytes;
        d.lpwfxFormat = &f;
        IDirectSoundBuffer* b = nullptr;
        // A refused creation gives null instead of failing the test, which leaves the check to the
        // caller.
        if (FAILED(device->CreateSoundBuffer(&d, &b, nullptr)))
            return nullptr;
        IDirectSoundBuffer8* b8 = nullptr;
        EXPECT_EQ(S_OK, b->QueryInterface(IID_IDirectSoundBuffer8, reinterpret_cast<void**>(&b8)));
        // The query added a reference of its own. Dropping the first one leaves the buffer with
        // exactly one, and that one belongs to the held list.
        b->Release();
        held.push_back(b8);
        return b8;
    }

    // Reports just the result and keeps no buffer. The format comes from the caller, so it may
    // contradict itself, which make cannot produce.
    HRESULT create(u32 flags, const WAVEFORMATEX& format, u32 bytes)
    {
        WAVEFORMATEX f = format;
        DSBUFFERDESC d;
        d.dwSize = DSBUFFERDESC_SIZE32;
        d.dwFlags = flags;
        d.dwBufferBytes = bytes;
        d.lpwfxFormat = &f;
        IDirectSoundBuffer* b = nullptr;
        const HRESULT r = device->CreateSoundBuffer(&d, &b, nullptr);
        if (b)
            b->Release();
        return r;
    }

    static void fill16(IDirectSoundBuffer* b, const std::vector<s16>& samples)
    {
        void* p1 = nullptr;
        void* p2 = nullptr;
        u32 n1 = 0, n2 = 0;
        ASSERT_EQ(S_OK, b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER));
        // The samples have to fill the buffer exactly. A failed assertion leaves this helper
        // alone; the calling test goes on, with the failure recorded.
        ASSERT_EQ(samples.size() * 2, n1);
        std::memcpy(p1, samples.data(), n1);
        ASSERT_EQ(S_OK, b->Unlock(p1, n1, p2, n2));
    }

    // The position is in bytes, so tests multiply frames by the frame size: 2 for mono 16 bit, 4
    // for stereo.
    static u32 playCursor(IDirectSoundBuffer* b)
    {
        u32 play = 0, write = 0;
        EXPECT_EQ(S_OK, b->GetCurrentPosition(&play, &write));
        return play;
    }

    static u32 status(IDirectSoundBuffer* b)
    {
        u32 s = 0;
        EXPECT_EQ(S_OK, b->GetStatus(&s));
        return s;
    }

    // The last frame pulled, left and right.
    std::pair<s16, s16> lastFrame() const
    {
        // The capture interleaves left and right. Something must have been pulled before, because
        // an empty capture would put the index in front of the vector.
        const std::vector<s16> c = backend.captured();
        return {c[c.size() - 2], c[c.size() - 1]};
    }

    CManualPcmBackend backend;
    IPcmBackend* previous = nullptr;
    HWND window = nullptr;
    IDirectSound8* device = nullptr;
    // Each entry owns one reference. A test that releases such a buffer itself has to take it out
    // of the list first.
    std::vector<IUnknown*> held;
};

TEST_F(DirectSound, LockGivesOnePartOrTwoWhenTheRangeWrapsAndTheWholeBuffer)
{
    IDirectSoundBuffer8* b = make(Controls, 1, 16, 22050, 1000);
    ASSERT_NE(nullptr, b);
    struct Case
    {
        u32 offset, bytes, flags;
        HRESULT result;
        // The sizes of the two parts and where the first one starts; a second part starts at the
        // beginning of the buffer. Offset 900 with 200 bytes in a buffer of 1000 gives 100 bytes
        // at 900 and 100 at 0. With the entire-buffer flag the given offset and size do not
        // matter.
        u32 first, firstAt, second;
    } cases[] = {
        {0, 1000, 0, S_OK, 1000, 0, 0},
        {100, 200, 0, S_OK, 200, 100, 0},
        {900, 200, 0, S_OK, 100, 900, 100},
        {999, 1000, 0, S_OK, 1, 999, 999},
        {500, 7, DSBLOCK_ENTIREBUFFER, S_OK, 1000, 0, 0},
        {1000, 4, 0, DSERR_INVALIDPARAM, 0, 0, 0},
        {0, 1001, 0, DSERR_INVALIDPARAM, 0, 0, 0},
        {0, 0, 0, DSERR_INVALIDPARAM, 0, 0, 0},
    };
    void* base = nullptr;
    u32 all = 0;
    // Locking everything yields the base address that the later pointers are compared with. The
    // second part may be null when the caller does not want it.
    ASSERT_EQ(S_OK, b->Lock(0, 0, &base, &all, nullptr, nullptr, DSBLOCK_ENTIREBUFFER));
    ASSERT_EQ(S_OK, b->Unlock(base, all, nullptr, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << "+" << c.bytes);
        void* p1 = nullptr;
        void* p2 = nullptr;
        // Started at 7 so that the zeros expected after a refused lock must have been written by
        // the call.
        u32 n1 = 7, n2 = 7;
        ASSERT_EQ(c.result, b->Lock(c.offset, c.bytes, &p1, &n1, &p2, &n2, c.flags));
        EXPECT_EQ(c.first, n1);
        EXPECT_EQ(c.second, n2);
        if (c.result != S_OK)
            continue;
        EXPECT_EQ(static_cast<u8*>(base) + c.firstAt, p1);
        // Without a wrap the second pointer has to be null, not merely paired with a size of 0.
        EXPECT_EQ(c.second ? base : nullptr, p2);
        EXPECT_EQ(S_OK, b->Unlock(p1, n1, p2, n2));
    }
    // A pointer that is not the buffer's.
    char other[4];
    // Unlock checks what it is given: first an address outside the buffer, then the right address
    // with one byte more than the buffer has.
    EXPECT_EQ(DSERR_INVALIDPARAM, b->Unlock(other, 4, nullptr, 0));
    EXPECT_EQ(DSERR_INVALIDPARAM, b->Unlock(base, 1001, nullptr, 0));
    EXPECT_EQ(6u, directSoundRecords().locks.size()); // the whole buffer and the five that succeeded
}

TEST_F(DirectSound, DuplicatesShareTheSamplesWithTheirOwnCursorsAndOutliveTheOriginal)
{
    IDirectSoundBuffer8* original = make(Controls | DSBCAPS_CTRLPAN | DSBCAPS_STATIC, 1, 16, 44100, 200);
    ASSERT_NE(nullptr, original);
    fill16(original, std::vector<s16>(100, 1234));
    IDirectSoundBuffer* copy = nullptr;
    ASSERT_EQ(S_OK, device->DuplicateSoundBuffer(original, &copy));
    EXPECT_EQ(1u, directSoundRecords().duplicates);

    ASSERT_EQ(S_OK, original->Play(0, 0, DSBPLAY_LOOPING));
    // The rates of sink and buffer match, so 30 output frames are 30 buffer frames, or 60 bytes.
    // The copy has its own cursor and play state and stays at 0.
    backend.advance(30);
    EXPECT_EQ(60u, playCursor(original));
    EXPECT_EQ(0u, playCursor(copy));
    EXPECT_EQ(0u, status(copy));
    // Panned after the copy was made, so the copy keeps its centre position.
    ASSERT_EQ(S_OK, original->SetPan(DSBPAN_RIGHT));
    s32 pan = 0;
    ASSERT_EQ(S_OK, copy->GetPan(&pan));
    EXPECT_EQ(0, pan);

    // Writing through the copy shows in the original: one memory.
    void* p1 = nullptr;
    u32 n1 = 0;
    ASSERT_EQ(S_OK, copy->Lock(0, 0, &p1, &n1, nullptr, nullptr, DSBLOCK_ENTIREBUFFER));
    const std::vector<s16> ramp(100, 4321);
    std::memcpy(p1, ramp.data(), n1);
    ASSERT_EQ(S_OK, copy->Unlock(p1, n1, nullptr, 0));

    // The test releases the original itself, and teardown would otherwise release it a second
    // time. It is the first entry, being the one buffer made so far.
    held.erase(held.begin());
    const int before = liveDirectSoundObjects();
    original->Release();
    // Just the original goes. The sample memory has to stay, as the copy is played from it next.
    EXPECT_EQ(before - 1, liveDirectSoundObjects());
    ASSERT_EQ(S_OK, copy->Play(0, 0, DSBPLAY_LOOPING));
    backend.advance(10);
    // The ramp written through the copy is heard, not the first fill, and mono reaches both sides.
    EXPECT_EQ(std::make_pair(s16(4321), s16(4321)), lastFrame());
    // The duplicate was not made through the fixture, so no list releases it.
    copy->Release();
}

TEST_F(DirectSound, CursorsMoveAtTheBufferFrequencyOnA44100HzSink)
{
    for (u32 rate : {11025u, 22050u, 44100u, 48000u}) {
        SCOPED_TRACE(rate);
        // One buffer has the rate in its format and holds exactly one second. The other is created
        // at 8000 Hz and retuned, with 64000 frames, enough not to reach its end within a second
        // even at 48000 Hz.
        IDirectSoundBuffer8* own = make(Controls, 1, 16, rate, rate * 2);
        IDirectSoundBuffer8* set = make(Controls, 2, 16, 8000, 8000 * 4 * 8);
        ASSERT_TRUE(own && set);
        ASSERT_EQ(S_OK, set->SetFrequency(rate));
        u32 f = 0;
        ASSERT_EQ(S_OK, set->GetFrequency(&f));
        EXPECT_EQ(rate, f);
        ASSERT_EQ(S_OK, own->Play(0, 0, 0));
        ASSERT_EQ(S_OK, set->Play(0, 0, 0));
        backend.advance(4410);
        // 0.1 s of the buffer's frames, rounded down.
        const u32 frames = static_cast<u32>(4410ull * rate / 44100);
        EXPECT_EQ(frames * 2, playCursor(own));
        EXPECT_EQ(frames * 4, playCursor(set));
        // Together with the 4410 frames before, this makes 44100, one full second of output.
        backend.advance(39690);
        EXPECT_EQ(0u, playCursor(own)) << "one second played: stopped at the end";
        EXPECT_EQ(0u, status(own));
        EXPECT_EQ(rate * 4, playCursor(set));
        // Both buffers live until teardown, so they are stopped here to stay out of the mix for
        // the next rate.
        own->Stop();
        set->Stop();
    }
}

TEST_F(DirectSound, SlowerBuffersAreInterpolatedLinearlyAndLoopsReadAcrossTheirEnd)
{
    IDirectSoundBuffer8* b = make(Controls, 1, 16, 22050, 8);
    ASSERT_NE(nullptr, b);
    fill16(b, {0, 1000, 2000, 3000});
    ASSERT_EQ(S_OK, b->Play(0, 0, DSBPLAY_LOOPING));
    backend.advance(10);
    const std::vector<s16> c = backend.captured();
    // The buffer moves half a frame for each output frame, so every second value is the mean of
    // its neighbours. The eighth lies between the last sample and the first of the next round,
    // (3000 + 0) / 2 = 1500; a mixer that did not read across the end would give something else.
    const s16 left[] = {0, 500, 1000, 1500, 2000, 2500, 3000, 1500, 0, 500};
    for (size_t i = 0; i < std::size(left); ++i) {
        EXPECT_EQ(left[i], c[2 * i]) << i;
        EXPECT_EQ(left[i], c[2 * i + 1]) << i;
    }
}

TEST_F(DirectSound, OverTheSdlSinkBuffersPlayAndGoOnAnyThread)
{
    // The real sink, pulling on SDL's own thread (the dummy driver).
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // Null takes out the manual output and leaves the default sink. The environment variable was
    // set without overwriting, so a driver chosen outside stays in force.
    setPcmBackend(nullptr);
    void* made = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_DirectSound8, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound8, &made));
    auto* sdl = static_cast<IDirectSound8*>(made);
    if (FAILED(sdl->Initialize(nullptr))) {
        sdl->Release();
        // Leaving early must put the manual output back as well, since teardown releases the
        // fixture's objects with it in place.
        setPcmBackend(&backend);
        GTEST_SKIP() << "SDL opens no audio device here";
    }
    WAVEFORMATEX f = pcm(2, 16, 48000);
    DSBUFFERDESC d;
    d.dwSize = DSBUFFERDESC_SIZE32;
    d.dwFlags = Controls | DSBCAPS_CTRLPAN;
    d.dwBufferBytes = 48000;
    d.lpwfxFormat = &f;
    std::vector<IDirectSoundBuffer*> buffers(8, nullptr);
    for (IDirectSoundBuffer*& b : buffers) {
        ASSERT_EQ(S_OK, sdl->CreateSoundBuffer(&d, &b, nullptr));
        ASSERT_EQ(S_OK, b->Play(0, 0, DSBPLAY_LOOPING));
    }
    sdl->Release(); // the buffers keep the device
    // The threads take the even and the odd buffers, so no pointer is used by both. What they
    // share is the device behind them, which has lost its own outside reference and lasts as long
    // as the buffers do.
    std::thread other([&] {
        for (size_t i = 0; i < buffers.size(); i += 2)
            buffers[i]->Release();
    });
    for (size_t i = 1; i < buffers.size(); i += 2) {
        buffers[i]->SetPan(-5000);
        buffers[i]->Release();
    }
    // All buffers are gone after the join, and with them the use of the SDL sink, before the
    // backend is changed.
    other.join();
    setPcmBackend(&backend);
}

TEST_F(DirectSound, VolumeAndPanGains)
{
    struct Case
    {
        // Both values are hundredths of a decibel. Pan lowers the far side and leaves the near one
        // alone: +600 takes the left to 0.501 of 16000, which is 8018. Volume and pan add up, so
        // -600 with -600 gives the right side -1200, or 4019. The lowest volume is plain silence.
        s32 volume, pan;
        s16 left, right;
    } cases[] = {
        {0, 0, 16000, 16000},
        {-600, 0, 8018, 8018}, // 10^(-600/2000) = 0.501
        {-10000, 0, 0, 0},
        {0, DSBPAN_RIGHT, 0, 16000},
        {0, DSBPAN_LEFT, 16000, 0},
        {0, 600, 8018, 16000},
        {-600, -600, 8018, 4019},
    };
    IDirectSoundBuffer8* b = make(Controls | DSBCAPS_CTRLPAN, 1, 16, 44100, 2000);
    ASSERT_NE(nullptr, b);
    fill16(b, std::vector<s16>(1000, 16000));
    ASSERT_EQ(S_OK, b->Play(0, 0, DSBPLAY_LOOPING));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.volume << " " << c.pan);
        ASSERT_EQ(S_OK, b->SetVolume(c.volume));
        ASSERT_EQ(S_OK, b->SetPan(c.pan));
        // The gains apply to frames mixed from now on, so fresh output is pulled before the last
        // frame is read. The tolerance of 2 allows for rounding.
        backend.advance(4);
        const auto [l, r] = lastFrame();
        EXPECT_NEAR(c.left, l, 2);
        EXPECT_NEAR(c.right, r, 2);
    }
}

TEST_F(DirectSound, EightBitSamplesAreCentredAndMonoGoesToBothSides)
{
    IDirectSoundBuffer8* b = make(Controls, 1, 8, 44100, 100);
    ASSERT_NE(nullptr, b);
    void* p = nullptr;
    u32 n = 0;
    ASSERT_EQ(S_OK, b->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER));
    std::memset(p, 0xC0, n); // 64 above the centre
    ASSERT_EQ(S_OK, b->Unlock(p, n, nullptr, 0));
    ASSERT_EQ(S_OK, b->Play(0, 0, DSBPLAY_LOOPING));
    backend.advance(10);
    // Eight-bit samples are unsigned around 128, so 0xC0 is 192 - 128 = 64, widened by 256 to
    // 16384.
    EXPECT_EQ(std::make_pair(s16(64 * 256), s16(64 * 256)), lastFrame());
}

TEST_F(DirectSound, ValuesAndFormatsOutsideTheLimitsAreRefused)
{
    IDirectSoundBuffer8* b = make(Controls | DSBCAPS_CTRLPAN, 1, 16, 22050, 100);
    // Made without a single control flag; it serves for the calls that need one.
    IDirectSoundBuffer8* bare = make(0, 1, 16, 22050, 100);
    ASSERT_TRUE(b && bare);
    EXPECT_EQ(S_OK, b->SetVolume(DSBVOLUME_MIN));
    EXPECT_EQ(S_OK, b->SetVolume(DSBVOLUME_MAX));
    EXPECT_EQ(DSERR_INVALIDPARAM, b->SetVolume(1));
    EXPECT_EQ(DSERR_INVALIDPARAM, b->SetVolume(-10001));
    EXPECT_EQ(S_OK, b->SetPan(DSBPAN_LEFT));
    EXPECT_EQ(DSERR_INVALIDPARAM, b->SetPan(10001));
    EXPECT_EQ(DSERR_INVALIDPARAM, b->SetPan(-10001));
    EXPECT_EQ(S_OK, b->SetFrequency(100));
    EXPECT_EQ(S_OK, b->SetFrequency(200000));
    EXPECT_EQ(DSERR_INVALIDPARAM, b->SetFrequency(99));
    EXPECT_EQ(DSERR_INVALIDPARAM, b->SetFrequency(200001));
    // Brings back the rate the buffer was created with, whatever was set in between.
    EXPECT_EQ(S_OK, b->SetFrequency(DSBFREQUENCY_ORIGINAL));
    u32 f = 0;
    EXPECT_EQ(S_OK, b->GetFrequency(&f));
    EXPECT_EQ(22050u, f);
    // The buffer has 100 bytes, so 99 is the last valid offset. An odd offset inside it is
    // accepted and moved down to the start of its 2-byte frame.
    EXPECT_EQ(DSERR_INVALIDPARAM, b->SetCurrentPosition(100));
    EXPECT_EQ(S_OK, b->SetCurrentPosition(51));
    EXPECT_EQ(50u, playCursor(b)) << "rounded down to whole frames";

    // A control used without its flag.
    EXPECT_EQ(DSERR_CONTROLUNAVAIL, bare->SetVolume(0));
    EXPECT_EQ(DSERR_CONTROLUNAVAIL, bare->SetPan(0));
    EXPECT_EQ(DSERR_CONTROLUNAVAIL, bare->SetFrequency(22050));
    EXPECT_EQ(DSERR_CONTROLUNAVAIL, bare->GetFrequency(&f));
    EXPECT_EQ(DSERR_CONTROLUNAVAIL, bare->SetFX(0, nullptr, nullptr));

    struct Case
    {
        const char* what;
        u32 flags;
        WAVEFORMATEX format;
        u32 bytes;
        // The error tells the kind of fault apart: channels, bits or rate out of range give a bad
        // format, while a wrong size, an unknown flag or a forbidden combination gives an invalid
        // parameter. 3D needs a mono buffer and excludes pan.
        HRESULT result;
    } cases[] = {
        {"smallest", Controls, pcm(2, 16, 44100), DSBSIZE_MIN, S_OK},
        {"too small", Controls, pcm(1, 8, 44100), 3, DSERR_INVALIDPARAM},
        {"too large", Controls, pcm(1, 8, 44100), DSBSIZE_MAX + 1, DSERR_INVALIDPARAM},
        {"3 channels", Controls, pcm(3, 16, 44100), 600, DSERR_BADFORMAT},
        {"24 bits", Controls, pcm(1, 24, 44100), 600, DSERR_BADFORMAT},
        {"rate 99", Controls, pcm(1, 16, 99), 600, DSERR_BADFORMAT},
        {"stereo 3D", Controls | DSBCAPS_CTRL3D, pcm(2, 16, 44100), 600, DSERR_INVALIDPARAM},
        {"3D with pan", Controls | DSBCAPS_CTRL3D | DSBCAPS_CTRLPAN, pcm(1, 16, 44100), 600, DSERR_INVALIDPARAM},
        {"mono 3D", Controls | DSBCAPS_CTRL3D, pcm(1, 16, 44100), 600, S_OK},
        {"unknown flag", Controls | 0x00000004, pcm(1, 16, 44100), 600, DSERR_INVALIDPARAM},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, create(c.flags, c.format, c.bytes)) << c.what;
    WAVEFORMATEX wrongAlign = pcm(2, 16, 44100);
    // Stereo at 16 bits needs 4 bytes a frame; the derived fields are compared with the rest of
    // the format.
    wrongAlign.nBlockAlign = 2;
    EXPECT_EQ(DSERR_BADFORMAT, create(Controls, wrongAlign, 600));
    WAVEFORMATEX notPcm = pcm(1, 16, 44100);
    notPcm.wFormatTag = 3;
    EXPECT_EQ(DSERR_BADFORMAT, create(Controls, notPcm, 600));

    DSBUFFERDESC d;
    // A size that belongs to no known layout of the description is refused, as is a missing
    // description.
    d.dwSize = 20;
    IDirectSoundBuffer* out = nullptr;
    EXPECT_EQ(DSERR_INVALIDPARAM, device->CreateSoundBuffer(&d, &out, nullptr));
    EXPECT_EQ(DSERR_INVALIDPARAM, device->CreateSoundBuffer(nullptr, &out, nullptr));
    d.dwSize = sizeof(DSBUFFERDESC); // this machine's size works too
    // A primary buffer is described by its flags alone; no byte count or sample format is given.
    d.dwFlags = DSBCAPS_PRIMARYBUFFER;
    ASSERT_EQ(S_OK, device->CreateSoundBuffer(&d, &out, nullptr));
    out->Release();
}

TEST_F(DirectSound, StatusThroughPlayStopTheEndAndLooping)
{
    IDirectSoundBuffer8* b = make(Controls, 1, 16, 44100, 200); // 100 frames
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(0u, status(b));
    ASSERT_EQ(S_OK, b->Play(0, 0, DSBPLAY_LOOPING));
    EXPECT_EQ(DSBSTATUS_PLAYING | DSBSTATUS_LOOPING, status(b));
    EXPECT_TRUE(status(b) & DSBSTATUS_PLAYING);
    // 250 frames in a loop of 100 end at frame 50, which is byte 100.
    backend.advance(250);
    EXPECT_EQ(100u, playCursor(b)) << "looping wraps";
    ASSERT_EQ(S_OK, b->Stop());
    EXPECT_EQ(0u, status(b));
    backend.advance(20);
    EXPECT_EQ(100u, playCursor(b)) << "stop keeps the position";
    ASSERT_EQ(S_OK, b->Play(0, 0, 0));
    EXPECT_EQ(DSBSTATUS_PLAYING, status(b));
    // Play carries on from frame 50, so 49 more frames reach frame 99, byte 198, with the last
    // frame still to come. One further frame ends the buffer.
    backend.advance(49);
    EXPECT_EQ(DSBSTATUS_PLAYING, status(b));
    EXPECT_EQ(198u, playCursor(b));
    backend.advance(1);
    EXPECT_EQ(0u, status(b)) << "a buffer without looping stops at its end";
    // A play flag outside the known ones is refused, and so is a priority other than 0 on this
    // buffer.
    EXPECT_EQ(DSERR_INVALIDPARAM, b->Play(0, 0, 0x10));
    EXPECT_EQ(DSERR_INVALIDPARAM, b->Play(0, 1, 0));
}

TEST_F(DirectSound, DeferredThreeDSettingsChangeNothingUntilCommitted)
{
    DSBUFFERDESC d;
    d.dwSize = DSBUFFERDESC_SIZE32;
    // The listener is reached through a primary buffer with 3D control. It holds a reference of
    // its own, so the primary can be released straight after the query.
    d.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
    IDirectSoundBuffer* primary = nullptr;
    ASSERT_EQ(S_OK, device->CreateSoundBuffer(&d, &primary, nullptr));
    IDirectSound3DListener* listener = nullptr;
    ASSERT_EQ(S_OK, primary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&listener)));
    primary->Release();

    IDirectSoundBuffer8* b = make(Controls | DSBCAPS_CTRL3D, 1, 16, 44100, 2000);
    ASSERT_NE(nullptr, b);
    IDirectSound3DBuffer* b3 = nullptr;
    ASSERT_EQ(S_OK, b->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&b3)));
    fill16(b, std::vector<s16>(1000, 16000));
    ASSERT_EQ(S_OK, b->Play(0, 0, DSBPLAY_LOOPING));

    // Straight ahead within the minimum distance: full gain on both sides.
    ASSERT_EQ(S_OK, b3->SetPosition(0, 0, 1, DS3D_IMMEDIATE));
    backend.advance(4);
    EXPECT_EQ(std::make_pair(s16(16000), s16(16000)), lastFrame());

    // 4 ahead with minimum 1 and roll-off 1: 1 / (1 + 3).
    ASSERT_EQ(S_OK, b3->SetPosition(0, 0, 4, DS3D_DEFERRED));
    // Neither deferred call may be heard or read back yet: the output stays at 16000 and the
    // position still reports 1.
    ASSERT_EQ(S_OK, listener->SetRolloffFactor(2, DS3D_DEFERRED));
    backend.advance(4);
    EXPECT_EQ(std::make_pair(s16(16000), s16(16000)), lastFrame());
    D3DVECTOR at;
    ASSERT_EQ(S_OK, b3->GetPosition(&at));
    EXPECT_EQ(1.f, at.z);
    // Applies both settings at once, the buffer's position and the listener's roll-off, though
    // they were made through different objects.
    ASSERT_EQ(S_OK, listener->CommitDeferredSettings());
    backend.advance(4);
    EXPECT_EQ(std::make_pair(s16(2286), s16(2286)), lastFrame()); // 16000 / (1 + 2 * 3)

    // Beyond the maximum distance the gain holds its value there.
    ASSERT_EQ(S_OK, listener->SetRolloffFactor(1, DS3D_IMMEDIATE));
    ASSERT_EQ(S_OK, b3->SetMaxDistance(4, DS3D_IMMEDIATE));
    // The distance counts as 4, the maximum, so the gain is 1 / (1 + 1 * 3) and 16000 becomes
    // 4000.
    ASSERT_EQ(S_OK, b3->SetPosition(0, 0, 100, DS3D_IMMEDIATE));
    backend.advance(4);
    EXPECT_EQ(std::make_pair(s16(4000), s16(4000)), lastFrame());

    // To the listener's right: the left side is quieter.
    ASSERT_EQ(S_OK, b3->SetPosition(1, 0, 0, DS3D_IMMEDIATE));
    backend.advance(4);
    const auto [l, r] = lastFrame();
    // One unit away is still the minimum distance, so nothing is lost to distance and the side
    // facing the source keeps the full value.
    EXPECT_EQ(16000, r);
    EXPECT_LT(l, r);
    const SDirectSoundRecords records = directSoundRecords();
    // Just the two deferred calls are counted; settings applied at once do not raise the number.
    EXPECT_EQ(2u, records.deferredSettings);
    EXPECT_EQ(1u, records.commits);
    // Not-a-number, an apply mode other than immediate or deferred, and a roll-off above the upper
    // limit are refused.
    EXPECT_EQ(DSERR_INVALIDPARAM, b3->SetPosition(NAN, 0, 0, DS3D_IMMEDIATE));
    EXPECT_EQ(DSERR_INVALIDPARAM, b3->SetPosition(0, 0, 0, 7));
    EXPECT_EQ(DSERR_INVALIDPARAM, listener->SetRolloffFactor(11, DS3D_IMMEDIATE));
    b3->Release();
    listener->Release();
}

TEST_F(DirectSound, RefusedThreeDLeavesTheSoftwarePaths)
{
    // With 3D refused, a primary buffer with 3D control cannot be created. A secondary one still
    // can, but has no 3D interface to give, so a caller has to find out at the query and fall back
    // to volume and pan.
    setDirectSound3DRefused(true);
    DSBUFFERDESC d;
    d.dwSize = DSBUFFERDESC_SIZE32;
    d.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
    IDirectSoundBuffer* primary = nullptr;
    EXPECT_TRUE(FAILED(device->CreateSoundBuffer(&d, &primary, nullptr)));
    IDirectSoundBuffer8* b = make(Controls | DSBCAPS_CTRL3D, 1, 16, 44100, 200);
    ASSERT_NE(nullptr, b);
    void* b3 = nullptr;
    EXPECT_EQ(E_NOINTERFACE, b->QueryInterface(IID_IDirectSound3DBuffer, &b3));
    EXPECT_EQ(nullptr, b3);
}

TEST_F(DirectSound, EffectChainsAreRefusedWhilePlayingAndKeepTheirParameters)
{
    IDirectSoundBuffer8* b = make(Controls | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFX, 2, 16, 44100, 44100);
    ASSERT_NE(nullptr, b);
    DSEFFECTDESC chain[2];
    chain[0].dwSize = DSEFFECTDESC_SIZE32;
    chain[0].guidDSFXClass = GUID_DSFX_STANDARD_CHORUS;
    chain[1].dwSize = DSEFFECTDESC_SIZE32;
    chain[1].guidDSFXClass = GUID_DSFX_STANDARD_ECHO;
    ASSERT_EQ(S_OK, b->Play(0, 0, DSBPLAY_LOOPING));
    // The chain can be changed on a stopped buffer only; the same call goes through after Stop.
    EXPECT_EQ(DSERR_INVALIDCALL, b->SetFX(2, chain, nullptr));
    ASSERT_EQ(S_OK, b->Stop());
    u32 results[2] = {};
    ASSERT_EQ(S_OK, b->SetFX(2, chain, results));
    EXPECT_EQ(DSFXR_LOCSOFTWARE, results[1]);

    IDirectSoundFXChorus8* chorus = nullptr;
    ASSERT_EQ(S_OK, b->GetObjectInPath(GUID_DSFX_STANDARD_CHORUS, 0, IID_IDirectSoundFXChorus8,
                                       reinterpret_cast<void**>(&chorus)));
    const DSFXChorus set{50, 10, 25, 1.1f, 1, 16, 3};
    ASSERT_EQ(S_OK, chorus->SetAllParameters(&set));
    // The interface is released before the parameters are read through a second one, so they must
    // be kept by the buffer's chain and not by the interface handed out.
    chorus->Release();
    DSFXChorus got{};
    ASSERT_EQ(S_OK, b->GetObjectInPath(GUID_DSFX_STANDARD_CHORUS, 0, IID_IDirectSoundFXChorus8,
                                       reinterpret_cast<void**>(&chorus)));
    ASSERT_EQ(S_OK, chorus->GetAllParameters(&got));
    chorus->Release();
    EXPECT_EQ(0, std::memcmp(&set, &got, sizeof set));
    void* none = nullptr;
    // The errors differ: an effect in the chain that lacks the interface asked for gives no
    // interface, while an effect that is absent, or a second echo where there is one, is not
    // found.
    EXPECT_EQ(E_NOINTERFACE, b->GetObjectInPath(GUID_DSFX_STANDARD_ECHO, 0, IID_IDirectSoundFXChorus8, &none));
    EXPECT_EQ(DSERR_OBJECTNOTFOUND,
              b->GetObjectInPath(GUID_DSFX_STANDARD_GARGLE, 0, IID_IDirectSoundFXGargle8, &none));
    EXPECT_EQ(DSERR_OBJECTNOTFOUND,
              b->GetObjectInPath(GUID_DSFX_STANDARD_ECHO, 1, IID_IDirectSoundFXEcho8, &none));

    DSEFFECTDESC unknown;
    unknown.dwSize = DSEFFECTDESC_SIZE32;
    // An interface id serves as an effect class that cannot exist. The result slot tells which
    // effect was at fault.
    unknown.guidDSFXClass = IID_IDirectSound;
    EXPECT_EQ(DSERR_FXUNAVAILABLE, b->SetFX(1, &unknown, results));
    EXPECT_EQ(DSFXR_UNKNOWN, results[0]);
    // A refused chain leaves the running one.
    ASSERT_EQ(S_OK, b->GetObjectInPath(GUID_DSFX_STANDARD_ECHO, 0, IID_IDirectSoundFXEcho8, &none));
    static_cast<IUnknown*>(none)->Release();
    IDirectSoundBuffer* copy = nullptr;
    // A buffer that carries effects cannot be duplicated.
    EXPECT_EQ(DSERR_INVALIDCALL, device->DuplicateSoundBuffer(b, &copy));
    // Zero effects clear the chain, after which the echo is no longer found.
    EXPECT_EQ(S_OK, b->SetFX(0, nullptr, nullptr));
    EXPECT_EQ(DSERR_OBJECTNOTFOUND, b->GetObjectInPath(GUID_DSFX_STANDARD_ECHO, 0, IID_IDirectSoundFXEcho8, &none));
    // Matches the two SetFX calls that succeeded, the chain and its removal; the refused ones are
    // not counted.
    EXPECT_EQ(2u, directSoundRecords().effectChains);
}

TEST_F(DirectSound, ReferenceCountsThroughQueryInterfaceAndRelease)
{
    IDirectSoundBuffer8* b = make(Controls | DSBCAPS_CTRL3D, 1, 16, 44100, 200);
    ASSERT_NE(nullptr, b);
    IDirectSound3DBuffer* b3 = nullptr;
    ASSERT_EQ(S_OK, b->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&b3)));
    IUnknown* u = nullptr;
    ASSERT_EQ(S_OK, b3->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u)));
    IDirectSoundBuffer* plain = nullptr;
    ASSERT_EQ(S_OK, u->QueryInterface(IID_IDirectSoundBuffer, reinterpret_cast<void**>(&plain)));
    // One count serves all interfaces of the object: creation gives 1 and the three queries take
    // it to 4, so this AddRef returns 5. The releases through different interfaces then count down
    // the same number.
    EXPECT_EQ(5u, plain->AddRef());
    EXPECT_EQ(4u, plain->Release());
    EXPECT_EQ(3u, plain->Release());
    EXPECT_EQ(2u, u->Release());
    EXPECT_EQ(1u, b3->Release());
    void* none = nullptr;
    EXPECT_EQ(E_NOINTERFACE, b->QueryInterface(IID_IDirectSound3DListener, &none));

    // Released from two threads at once: every count lands.
    std::vector<IUnknown*> refs;
    // One reference for each release to come, so the count cannot reach zero while the two threads
    // work through their halves.
    for (int i = 0; i < 2000; ++i) {
        b->AddRef();
        refs.push_back(b);
    }
    std::thread other([&] {
        for (int i = 0; i < 1000; ++i)
            refs[i]->Release();
    });
    for (int i = 1000; i < 2000; ++i)
        refs[i]->Release();
    other.join();
    // The returned value is the sole way to read the count: 2 after one AddRef means that just the
    // fixture's reference was left. A lost update in the race would show as another number.
    EXPECT_EQ(2u, b->AddRef());
    EXPECT_EQ(1u, b->Release());

    // The device: IDirectSound and IDirectSound8 are one object.
    IDirectSound* old = nullptr;
    ASSERT_EQ(S_OK, device->QueryInterface(IID_IDirectSound, reinterpret_cast<void**>(&old)));
    EXPECT_EQ(static_cast<IDirectSound*>(device), old);
    old->Release();
}

TEST_F(DirectSound, CreationNeedsCOMOnTheThreadAndTheModuleButCallsDoNot)
{
    IDirectSoundBuffer8* b = make(Controls, 1, 16, 44100, 200);
    ASSERT_NE(nullptr, b);
    HRESULT withoutCom = S_OK;
    HRESULT call = E_FAIL;
    // Starts as a non-null value, so that null afterwards shows the failed creation cleared it.
    void* made = reinterpret_cast<void*>(1);
    // A new thread has not initialised COM, so it cannot create a device, but it can use a buffer
    // made elsewhere.
    std::thread update([&] {
        withoutCom = CoCreateInstance(CLSID_DirectSound8, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound8, &made);
        call = b->Play(0, 0, 0);
    });
    update.join();
    EXPECT_EQ(CO_E_NOTINITIALIZED, withoutCom);
    EXPECT_EQ(nullptr, made);
    EXPECT_EQ(S_OK, call);

    // The older class gives the older interface only.
    void* old = nullptr;
    EXPECT_EQ(E_NOINTERFACE, CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound8, &old));
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound, &old));
    static_cast<IDirectSound*>(old)->Release();
    // An interface id is not a registered class, even when the interface asked for is valid.
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(IID_IDirectSound, nullptr, CLSCTX_INPROC_SERVER,
                                                    IID_IDirectSound, &old));

    // A machine without DirectSound.
    unregisterDirectSoundModule();
    EXPECT_EQ(REGDB_E_CLASSNOTREG,
              CoCreateInstance(CLSID_DirectSound8, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound8, &made));
    EXPECT_EQ(nullptr, loadModule("dsound.dll"));
    // A module of that name that is someone else's does not count either.
    const SModuleEntry other[] = {{"DirectSoundEnumerateA", reinterpret_cast<ModuleEntryPoint>(&CoUninitialize)}};
    registerModule("dsound.dll", other, 1);
    EXPECT_EQ(REGDB_E_CLASSNOTREG,
              CoCreateInstance(CLSID_DirectSound8, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound8, &made));
}

TEST_F(DirectSound, InitializeOnceWithAKnownDeviceAndASink)
{
    void* made = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_DirectSound8, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound8, &made));
    auto* fresh = static_cast<IDirectSound8*>(made);
    IDirectSoundBuffer* b = nullptr;
    DSBUFFERDESC d;
    d.dwSize = DSBUFFERDESC_SIZE32;
    d.dwFlags = DSBCAPS_PRIMARYBUFFER;
    // Before Initialize the device refuses work with an error of its own, even for valid
    // arguments.
    EXPECT_EQ(DSERR_UNINITIALIZED, fresh->CreateSoundBuffer(&d, &b, nullptr));
    EXPECT_EQ(DSERR_UNINITIALIZED, fresh->SetCooperativeLevel(window, DSSCL_NORMAL));
    const GUID unknown = directSoundDeviceGuid("no such device");
    // A failed attempt leaves the device uninitialised, so the next one with a known device can
    // succeed. After that a further call is refused.
    EXPECT_EQ(DSERR_NODRIVER, fresh->Initialize(&unknown));
    const GUID manual = directSoundDeviceGuid("Manual output");
    ASSERT_EQ(S_OK, fresh->Initialize(&manual));
    EXPECT_EQ(DSERR_ALREADYINITIALIZED, fresh->Initialize(nullptr));
    EXPECT_EQ(DSERR_INVALIDPARAM, fresh->SetCooperativeLevel(nullptr, DSSCL_NORMAL));
    // The address of a local is not null but no window either, so handles are looked up and not
    // just compared with null.
    EXPECT_EQ(DSERR_INVALIDPARAM, fresh->SetCooperativeLevel(reinterpret_cast<HWND>(&d), DSSCL_NORMAL));
    EXPECT_EQ(S_OK, fresh->SetCooperativeLevel(window, DSSCL_NORMAL));
    fresh->Release();

    // No sink backend opens: as a machine without a sound device.
    CWavFilePcmBackend refusing("/tmp/unused-dsound-", false);
    refusing.setRefusing(true);
    setPcmBackend(&refusing);
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_DirectSound8, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound8, &made));
    fresh = static_cast<IDirectSound8*>(made);
    // Creation succeeds without a sink; the lack of a sound device first shows at Initialize.
    EXPECT_EQ(DSERR_NODRIVER, fresh->Initialize(nullptr));
    fresh->Release();
    // The refusing backend is a local, so it has to be replaced before the test ends.
    setPcmBackend(&backend);
}

TEST_F(DirectSound, HookedCallsFail)
{
    // Everything the cases work on is made before the first switch is thrown, so each failure
    // comes from the call under test.
    IDirectSoundBuffer8* b = make(Controls | DSBCAPS_CTRL3D | DSBCAPS_CTRLFX, 1, 16, 44100, 200);
    ASSERT_NE(nullptr, b);
    DSBUFFERDESC primary;
    primary.dwSize = DSBUFFERDESC_SIZE32;
    primary.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
    IDirectSoundBuffer* p = nullptr;
    ASSERT_EQ(S_OK, device->CreateSoundBuffer(&primary, &p, nullptr));
    held.push_back(p);
    void* v = nullptr;
    void* v2 = nullptr;
    u32 n = 0, n2 = 0;
    const WAVEFORMATEX mono = pcm(1, 16, 44100);
    struct Case
    {
        EDirectSoundCall call;
        // Makes the one call and returns true if it failed.
        std::function<bool()> fails;
    } cases[] = {
        {EDirectSoundCall::Window,
         [&] { return !CreateWindowExA(0, "SonavertWindow", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr); }},
        {EDirectSoundCall::CoCreateInstance,
         [&] { return FAILED(CoCreateInstance(CLSID_DirectSound8, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound8, &v)); }},
        {EDirectSoundCall::Initialize,
         [&] {
             void* d = nullptr;
             CoCreateInstance(CLSID_DirectSound8, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound8, &d);
             // Creation is not switched off in this case, so the pointer is valid and Initialize
             // alone fails.
             const bool failed = FAILED(static_cast<IDirectSound8*>(d)->Initialize(nullptr));
             static_cast<IDirectSound8*>(d)->Release();
             return failed;
         }},
        {EDirectSoundCall::PrimaryBuffer,
         [&] {
             IDirectSoundBuffer* q = nullptr;
             // A failed call must not hand out a buffer either.
             return FAILED(device->CreateSoundBuffer(&primary, &q, nullptr)) && !q;
         }},
        {EDirectSoundCall::ListenerQuery, [&] { return FAILED(p->QueryInterface(IID_IDirectSound3DListener, &v)); }},
        {EDirectSoundCall::CooperativeLevel, [&] { return FAILED(device->SetCooperativeLevel(window, DSSCL_NORMAL)); }},
        {EDirectSoundCall::CreateSoundBuffer, [&] { return FAILED(create(Controls, mono, 200)); }},
        {EDirectSoundCall::Buffer3DQuery, [&] { return FAILED(b->QueryInterface(IID_IDirectSound3DBuffer, &v)); }},
        {EDirectSoundCall::Lock, [&] { return FAILED(b->Lock(0, 0, &v, &n, &v2, &n2, DSBLOCK_ENTIREBUFFER)); }},
        {EDirectSoundCall::Unlock,
         [&] {
             // Has to succeed, or the Unlock would fail for want of a lock and prove nothing about
             // the switch.
             b->Lock(0, 0, &v, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER);
             return FAILED(b->Unlock(v, n, nullptr, 0));
         }},
        {EDirectSoundCall::GetCurrentPosition, [&] { return FAILED(b->GetCurrentPosition(&n, &n2)); }},
        {EDirectSoundCall::SetFX, [&] { return FAILED(b->SetFX(0, nullptr, nullptr)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.call));
        setDirectSoundCallFailing(c.call, true);
        EXPECT_TRUE(c.fails());
        // Cleared at once, because later cases and teardown need the call to work again.
        setDirectSoundCallFailing(c.call, false);
    }
}

TEST_F(DirectSound, WindowClassesAndWindowsAreThisLayersHandles)
{
    WNDCLASSA wc;
    // The remaining fields do not matter, as the name alone makes the registration a duplicate.
    wc.lpszClassName = "sonavertwindow";
    EXPECT_EQ(0, RegisterClassA(&wc)) << "class names ignore case; registered by the fixture";
    EXPECT_EQ(0, RegisterClassA(nullptr));
    EXPECT_EQ(nullptr, CreateWindowExA(0, "NoClass", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr));
    HWND second = CreateWindowExA(0, "SONAVERTWINDOW", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(TRUE, DestroyWindow(second));
    // A handle is good until it is destroyed: a second destroy reports failure and the device
    // refuses it as a window.
    EXPECT_EQ(FALSE, DestroyWindow(second));
    EXPECT_EQ(DSERR_INVALIDPARAM, device->SetCooperativeLevel(second, DSSCL_NORMAL));
}

struct SEnumerated
{
    bool primary;
    GUID guid;
    std::string description;
};

BOOL collect(GUID* guid, const char* description, const char*, void* context)
{
    // A null identifier marks the primary device and is stored as a flag beside an empty GUID. The
    // values are copied, so they can be checked after the walk. Returning TRUE asks for the next
    // device.
    static_cast<std::vector<SEnumerated>*>(context)->push_back({guid == nullptr, guid ? *guid : GUID{}, description});
    return TRUE;
}

TEST_F(DirectSound, EnumerationGivesThePrimaryDeviceFirstThenStableGuidsByName)
{
    const std::vector<std::string> names = {"Speakers", "Headphones", "Speakers (2)"};
    setDirectSoundDevices(&names);
    // Module names ignore case; the same module is called dsound.dll elsewhere.
    ModuleHandle module = loadModule("DSOUND.DLL");
    ASSERT_NE(nullptr, module);
    auto enumerate = reinterpret_cast<HRESULT (*)(LPDSENUMCALLBACKA, void*)>(findModuleEntry(module, "DirectSoundEnumerateA"));
    ASSERT_NE(nullptr, enumerate);
    std::vector<SEnumerated> seen;
    ASSERT_EQ(S_OK, enumerate(&collect, &seen));
    // The primary entry and the three named devices, so name i is found at i + 1.
    ASSERT_EQ(4u, seen.size());
    EXPECT_TRUE(seen[0].primary);
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_FALSE(seen[i + 1].primary);
        EXPECT_EQ(names[i], seen[i + 1].description);
        EXPECT_EQ(directSoundDeviceGuid(names[i]), seen[i + 1].guid);
        EXPECT_FALSE(seen[i + 1].guid == GUID_NULL);
    }
    // The names differ by their suffix alone and must still get different identifiers.
    EXPECT_FALSE(seen[1].guid == seen[3].guid);
    // Fixed values: a saved identifier names the same device in a later run.
    const GUID speakers = directSoundDeviceGuid("Speakers");
    char text[40];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", speakers.Data1,
                  speakers.Data2, speakers.Data3, speakers.Data4[0], speakers.Data4[1], speakers.Data4[2],
                  speakers.Data4[3], speakers.Data4[4], speakers.Data4[5], speakers.Data4[6], speakers.Data4[7]);
    EXPECT_STREQ("b6a535fe-de05-5183-98a3-1e917bf0a312", text);

    void* made = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_DirectSound8, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound8, &made));
    auto* chosen = static_cast<IDirectSound8*>(made);
    // An identifier taken from the enumeration, here the one for Headphones, has to open the
    // device.
    EXPECT_EQ(S_OK, chosen->Initialize(&seen[2].guid));
    chosen->Release();

    // The callback may stop the walk.
    std::vector<SEnumerated> first;
    auto stop = [](GUID*, const char*, const char*, void* c) -> BOOL {
        static_cast<std::vector<SEnumerated>*>(c)->push_back({});
        // Ends the walk after the first entry. That is not an error for the enumeration, which
        // still returns S_OK.
        return FALSE;
    };
    ASSERT_EQ(S_OK, enumerate(stop, &first));
    EXPECT_EQ(1u, first.size());
    EXPECT_EQ(DSERR_INVALIDPARAM, enumerate(nullptr, nullptr));
}

// The mix as a WAV file, the way tools measure it.
std::vector<s16> wavSamples(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<s16> samples;
    // Skips the 44 bytes of header and takes the rest as 16-bit samples. A file that is missing or
    // has no samples gives an empty vector, which the caller's size check catches.
    if (bytes.size() > 44) {
        samples.resize((bytes.size() - 44) / 2);
        std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
    }
    return samples;
}

TEST_F(DirectSound, MixedThroughTheWavFileSink)
{
    const std::string prefix = ::testing::TempDir() + "dsound-mix-";
    CWavFilePcmBackend wav(prefix, false);
    setPcmBackend(&wav);
    void* made = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_DirectSound8, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound8, &made));
    auto* out = static_cast<IDirectSound8*>(made);
    ASSERT_EQ(S_OK, out->Initialize(nullptr));
    // Makes the buffer on this test's own device, not the fixture's, so the caller has to release
    // it.
    auto makeOn = [&](u32 rate, u32 frames) {
        WAVEFORMATEX f = pcm(1, 16, rate);
        DSBUFFERDESC d;
        d.dwSize = DSBUFFERDESC_SIZE32;
        d.dwFlags = Controls;
        d.dwBufferBytes = frames * 2;
        d.lpwfxFormat = &f;
        IDirectSoundBuffer* b = nullptr;
        EXPECT_EQ(S_OK, out->CreateSoundBuffer(&d, &b, nullptr));
        return b;
    };
    // One second of 440 Hz at 22050 Hz, looped for two seconds of output.
    IDirectSoundBuffer* tone = makeOn(22050, 22050);
    ASSERT_NE(nullptr, tone);
    std::vector<s16> sine(22050);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<s16>(std::lrint(12000 * std::sin(2 * M_PI * 440 * static_cast<double>(i) / 22050)));
    fill16(tone, sine);
    ASSERT_EQ(S_OK, tone->Play(0, 0, DSBPLAY_LOOPING));
    // Two seconds at the sink's 44100 Hz.
    wav.advance(88200);
    // Stopped so that the last 100 frames hold the two loud buffers and nothing else.
    tone->Stop();
    // Two full-scale buffers together saturate instead of wrapping.
    IDirectSoundBuffer* a = makeOn(44100, 1000);
    IDirectSoundBuffer* b = makeOn(44100, 1000);
    ASSERT_TRUE(a && b);
    fill16(a, std::vector<s16>(1000, 30000));
    fill16(b, std::vector<s16>(1000, 30000));
    a->Play(0, 0, DSBPLAY_LOOPING);
    b->Play(0, 0, DSBPLAY_LOOPING);
    // 30000 + 30000 does not fit into 16 bits; it has to come out as 32767, where wrapping would
    // give -5536.
    wav.advance(100);
    a->Release();
    b->Release();
    tone->Release();
    out->Release();
    // The buffers and the device are gone by now, so nothing uses the local WAV backend any more
    // when it is taken out and its file is read.
    setPcmBackend(&backend);

    const std::vector<s16> samples = wavSamples(prefix + "0.wav");
    // Two channels for each of the 88300 frames. The reads further down rely on this size.
    ASSERT_EQ((88200u + 100u) * 2, samples.size());
    int crossings = 0;
    // Steps by two to stay on the left channel. A sine changes sign twice a period, so 440 Hz over
    // two seconds gives 1760; the margin of 4 allows for the ends and for samples at zero.
    for (size_t i = 2; i < 88200 * 2; i += 2)
        if ((samples[i - 2] < 0) != (samples[i] < 0))
            ++crossings;
    EXPECT_NEAR(2 * 880, crossings, 4) << "440 Hz over two seconds";
    // Left and right of the sixth frame after the tone, well inside the part where both loud
    // buffers play.
    EXPECT_EQ(32767, samples[88200 * 2 + 10]);
    EXPECT_EQ(32767, samples[88200 * 2 + 11]);
    std::remove((prefix + "0.wav").c_str());
}

} // namespace
} // namespace ulx::os

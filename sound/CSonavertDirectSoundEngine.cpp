/*
 * Plays sounds through DirectSound or DirectSound 8, either from a buffer filled once with decoded
 * samples or from a one-second ring topped up while it plays. The engine opens the device and
 * keeps a list of live sounds and a map of pools, one per source. A buffered sound tries to
 * duplicate its source's pooled buffer before it creates and fills its own. A stream refills from
 * apply3D by following the play cursor. Sounds and engine share one lock, which the thread holding
 * it must be able to take again. Teardown stops the update thread first and releases the device
 * after the sounds' buffers.
 */
#include "sound/CSonavertDirectSoundEngine.h"

#include "sound/CSonavertBufferedSamples.h"
#include "sound/CSoundDeviceList.h"
#include "sound/CVirtualUnknown.h"
#include "sound/ESoundEngineOption.h"
#include "sound/IAudioStream.h"
#include "sound/ICriticalSection.h"
#include "sound/ISoundSource.h"
#include "sound/svLog.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sonavert {

namespace os = ulx::os;

// Maps a linear volume to DirectSound's hundredths of a decibel as 1000 times the natural
// logarithm, so 0.5 gives -693 and 0.1 gives -2302. The result stays between -10000, silence, and
// 0, the unchanged level; volumes above 1 end at 0 because a DirectSound buffer cannot amplify.
int toDirectSoundVolume(float volume)
{
    // The limit is about e to the power of -10, where the formula reaches -10000. The negated test
    // also catches zero, negative values and NaN before the logarithm sees them.
    if (!(volume > 0.0000454f))
        return -10000;
    const double db = std::log(static_cast<double>(volume)) * 1000.0;
    if (db >= 0.0)
        return 0;
    if (db <= -10000.0)
        return -10000;
    return static_cast<int>(db);
}

// Picks one channel out of interleaved frames and packs it tightly. For 16-bit stereo, frame 3 of
// channel 1 is read at byte 3 * 4 + 2 = 14 and written at byte 3 * 2 = 6. The offsets are 64-bit,
// so long blocks do not overflow an int.
void copyChannelSamples(void* dst, const void* src, int frames, int channels, int bytesPerSample, int channel)
{
    auto* out = static_cast<unsigned char*>(dst);
    const auto* in = static_cast<const unsigned char*>(src);
    const long long frameBytes = static_cast<long long>(channels) * bytesPerSample;
    for (int i = 0; i < frames; ++i)
        std::memcpy(out + static_cast<long long>(i) * bytesPerSample,
                    in + i * frameBytes + static_cast<long long>(channel) * bytesPerSample, bytesPerSample);
}

// Pool ------------------------------------------------------------------

CReusableDSSoundBuffers::~CReusableDSSoundBuffers()
{
    setBuffer2D(nullptr);
    setBuffer3D(nullptr);
}

// The pool takes a reference of its own, so the buffer stays available for duplication after the
// sound that created it has let go.
void CReusableDSSoundBuffers::setBuffer2D(os::IDirectSoundBuffer* buffer)
{
    // Setting the same buffer again must not reach the Release below: if the pool held the last
    // reference, the buffer would be gone before AddRef.
    if (buffer == b2D)
        return;
    if (b2D)
        b2D->Release();
    b2D = buffer;
    if (b2D)
        b2D->AddRef();
}

void CReusableDSSoundBuffers::setBuffer3D(os::IDirectSoundBuffer* buffer)
{
    if (buffer == b3D)
        return;
    if (b3D)
        b3D->Release();
    b3D = buffer;
    if (b3D)
        b3D->AddRef();
}

// Sound -----------------------------------------------------------------

CSonavertDSSoundBase::CSonavertDSSoundBase(CSonavertDirectSoundEngineBase* engine, ISoundSource* source,
                                           bool looped, float minDistance, float maxDistance, bool effects,
                                           bool globalFocus, bool hardware3D)
    : CSonavertSound(engine, source, looped, minDistance, maxDistance), dsEngine(engine),
      effectsRequested(effects && engine->isEight()), globalFocus(globalFocus), hardware3D(hardware3D),
      eight(engine->isEight())
{
    // Being on the engine's list lets teardown take the buffers away from sounds that the
    // application still holds.
    engine->addLiveSound(this);
}

CSonavertDSSoundBase::~CSonavertDSSoundBase()
{
    releaseAll();
}

// Teardown calls this with the lock held while it walks the list of live sounds, so the sound must
// not remove itself from that list here. With dsEngine cleared, the releaseAll of a later
// destructor returns at once and does not touch the engine.
void CSonavertDSSoundBase::detachFromEngine()
{
    releaseBuffersAndPool();
    dsEngine = nullptr;
}

// Runs from the destructors of derived classes as well as from the base; the cleared dsEngine
// makes each further call return at once.
void CSonavertDSSoundBase::releaseAll()
{
    if (!dsEngine)
        return;
    // A tracked sound may be dropped on the caller's thread while the
    // update thread drops another of the same source: the pool changes
    // only under the lock.
    CEngineLock hold(dsEngine->criticalSection());
    // This has to come before dsEngine is cleared, because the pool is given back through it.
    // releasePool and removeLiveSound both take the lock a second time on this thread.
    releaseBuffersAndPool();
    dsEngine->removeLiveSound(this);
    dsEngine = nullptr;
}

// Stops playback, then gives up the effects, the 3D interface, the buffer and finally the share in
// the pool. The caller holds the lock and dsEngine is still set, as the pool is returned through
// it.
void CSonavertDSSoundBase::releaseBuffersAndPool()
{
    if (buffer)
        buffer->Stop();
    releaseEffects();
    if (buffer3D)
        buffer3D->Release();
    buffer3D = nullptr;
    if (buffer)
        buffer->Release();
    buffer = nullptr;
    // buffer8 is the same pointer as buffer and has no reference of its own, so it is cleared
    // without a Release.
    buffer8 = nullptr;
    if (pool) {
        dsEngine->releasePool(source, pool);
        pool = nullptr;
    }
}

// Creates an empty buffer for the given number of frames and fetches the interfaces the sound
// needs. On failure buffer stays null, which callers test. The fields bytesPerSecond, blockAlign
// and downmix set here describe the buffer's layout, which can differ from the source's.
void CSonavertDSSoundBase::createBuffer(const SStreamFormat& format, int frames, bool stream)
{
    const int bytesPerSample = format.bytesPerSample();
    int channels = format.channelCount;
    bytesPerSecond = bytesPerSample * channels * format.sampleRate;
    os::DSBUFFERDESC desc;
    desc.dwSize = os::DSBUFFERDESC_SIZE32;
    desc.dwFlags = os::DSBCAPS_GETCURRENTPOSITION2 | os::DSBCAPS_CTRLVOLUME | os::DSBCAPS_CTRLFREQUENCY;
    // DirectSound does not allow pan control and 3D control on the same buffer, so it is one or
    // the other.
    desc.dwFlags |= hardware3D ? os::DSBCAPS_CTRL3D : os::DSBCAPS_CTRLPAN;
    if (globalFocus)
        desc.dwFlags |= os::DSBCAPS_GLOBALFOCUS;
    if (effectsRequested)
        desc.dwFlags |= os::DSBCAPS_CTRLFX;
    if (!stream && (!effectsRequested || !eight))
        desc.dwFlags |= os::DSBCAPS_STATIC;
    long long bytes = static_cast<long long>(bytesPerSample) * frames * channels;
    os::WAVEFORMATEX wave;
    wave.wFormatTag = os::WAVE_FORMAT_PCM;
    wave.nChannels = static_cast<unsigned short>(channels);
    wave.nSamplesPerSec = static_cast<unsigned>(format.sampleRate);
    wave.wBitsPerSample = static_cast<unsigned short>(bytesPerSample * 8);
    wave.nBlockAlign = static_cast<unsigned short>(bytesPerSample * channels);
    wave.nAvgBytesPerSec = static_cast<unsigned>(wave.nBlockAlign) * wave.nSamplesPerSec;
    wave.cbSize = 18;
    // DirectSound 8 takes only mono 3D buffers, so each size is divided by the channel count. For
    // 16-bit stereo at 44100 Hz, the block align goes from 4 to 2 and the bytes per second from
    // 176400 to 88200. The downmix flag tells the filling code to copy a single channel.
    if (eight && hardware3D && channels > 1) {
        downmix = true;
        wave.nChannels = 1;
        wave.nBlockAlign = static_cast<unsigned short>(wave.nBlockAlign / channels);
        wave.nAvgBytesPerSec /= static_cast<unsigned>(channels);
        bytes /= channels;
        bytesPerSecond /= channels;
        channels = 1;
    }
    blockAlign = std::max(1, static_cast<int>(wave.nBlockAlign));
    // A size that does not fit a positive int is passed as 0 instead of being cut down to some
    // smaller, wrong size.
    desc.dwBufferBytes = bytes > 0 && bytes <= 0x7fffffff ? static_cast<unsigned>(bytes) : 0;
    desc.lpwfxFormat = &wave;
    os::IDirectSoundBuffer* made = nullptr;
    if (os::FAILED(dsEngine->device()->CreateSoundBuffer(&desc, &made, nullptr)) || !made) {
        sv_internal::logMessage("Could not create sound buffer", 0);
        return;
    }
    if (eight) {
        void* eightInterface = nullptr;
        // The query adds a reference for the new interface, so the one from creation is released
        // whether or not the query worked. After a failure that was the last one and no buffer
        // remains.
        const bool ok = os::SUCCEEDED(made->QueryInterface(os::IID_IDirectSoundBuffer8, &eightInterface));
        made->Release();
        if (!ok || !eightInterface) {
            sv_internal::logMessage("Could not create sound buffer", 0);
            return;
        }
        buffer8 = static_cast<os::IDirectSoundBuffer8*>(static_cast<os::IUnknown*>(eightInterface));
        buffer = buffer8;
    } else {
        buffer = made;
    }
    // A missing 3D interface is not fatal: buffer3D stays null, and apply3D then takes the
    // software path.
    if (hardware3D) {
        void* three = nullptr;
        if (os::SUCCEEDED(buffer->QueryInterface(os::IID_IDirectSound3DBuffer, &three)) && three) {
            buffer3D = static_cast<os::IDirectSound3DBuffer*>(static_cast<os::IUnknown*>(three));
            setPositional(true);
        } else {
            sv_internal::logMessage("Could not create 3d sound buffer, now emulating using software", 0);
        }
    }
}

// Gives the sound a buffer holding all its samples. A duplicate shares the memory of the pooled
// buffer, so the cheap path needs no lock and no copy; if any step of it fails, the code goes on
// to create and fill a new buffer. The lock is held throughout, so the pool found here cannot be
// released by another thread meanwhile.
void CSonavertDSSoundBase::constructBuffered(CSonavertBufferedSamples* samples)
{
    if (!samples || !source)
        return;
    CEngineLock hold(dsEngine->criticalSection());
    const SStreamFormat format = samples->getFormat();
    CReusableDSSoundBuffers* sourcePool = dsEngine->poolOf(source);
    // Only plain 2D buffers are duplicated. DirectSound cannot duplicate buffers with effect
    // control, and hardware 3D sounds create buffers of their own.
    if (!effectsRequested && sourcePool && !hardware3D && sourcePool->buffer2D()) {
        os::IDirectSoundBuffer* duplicate = nullptr;
        if (os::SUCCEEDED(dsEngine->device()->DuplicateSoundBuffer(sourcePool->buffer2D(), &duplicate)) &&
            duplicate) {
            bool ok = true;
            if (eight) {
                void* eightInterface = nullptr;
                ok = os::SUCCEEDED(duplicate->QueryInterface(os::IID_IDirectSoundBuffer8, &eightInterface)) &&
                     eightInterface;
                // As in createBuffer, the queried interface carries its own reference, so the
                // first one is given back in either case.
                duplicate->Release();
                if (ok) {
                    buffer8 = static_cast<os::IDirectSoundBuffer8*>(static_cast<os::IUnknown*>(eightInterface));
                    duplicate = buffer8;
                }
            }
            if (ok) {
                buffer = duplicate;
                bytesPerSecond = format.bytesPerFrame() * format.sampleRate;
                blockAlign = std::max(1, format.bytesPerFrame());
                // The sound now counts as a holder of the pool. releaseBuffersAndPool gives the
                // count back later through the pool member.
                sourcePool->count.fetch_add(1);
                pool = sourcePool;
                return;
            }
        }
    }
    createBuffer(format, samples->frameCount, false);
    if (!buffer)
        return;
    void* part1 = nullptr;
    void* part2 = nullptr;
    ulx::u32 bytes1 = 0;
    ulx::u32 bytes2 = 0;
    // With the entire-buffer flag, offset and size are ignored and the whole buffer comes back as
    // the first part, so only part1 is filled.
    if (os::FAILED(buffer->Lock(0, 0, &part1, &bytes1, &part2, &bytes2, os::DSBLOCK_ENTIREBUFFER)) || !part1) {
        sv_internal::logMessage("Could not lock sound buffer", 0);
        // Undoes the creation, so that the sound is left without a buffer instead of with one full
        // of undefined samples. The 3D interface goes first and the positional flag is taken back
        // with it.
        if (buffer3D)
            buffer3D->Release();
        buffer3D = nullptr;
        buffer->Release();
        buffer = nullptr;
        buffer8 = nullptr;
        setPositional(false);
        return;
    }
    if (samples->samples) {
        // Both copies stop at the smaller of source and buffer. In the downmix case blockAlign is
        // the size of one mono sample, so bytes1 / blockAlign counts frames: 88200 bytes of 16-bit
        // mono hold 44100.
        if (downmix)
            copyChannelSamples(part1, samples->samples,
                               static_cast<int>(std::min<long long>(samples->frameCount, bytes1 / blockAlign)),
                               format.channelCount, format.bytesPerSample());
        else
            std::memcpy(part1, samples->samples,
                        static_cast<size_t>(std::min<long long>(bytes1, CSonavertBufferedSamples::byteSizeOf(format))));
    }
    buffer->Unlock(part1, bytes1, part2, bytes2);
    // A buffer with effects stays private to its sound, since it could not be duplicated for
    // others.
    if (effectsRequested)
        return;
    if (sourcePool) {
        if (buffer3D)
            sourcePool->setBuffer3D(buffer);
        else
            sourcePool->setBuffer2D(buffer);
    } else {
        // The first sound of a source creates the pool and keeps a hold on it. The buffer goes
        // into the slot for its kind, and only the 2D slot is used for duplicates.
        auto* made = new CReusableDSSoundBuffers();
        if (buffer3D)
            made->setBuffer3D(buffer);
        else
            made->setBuffer2D(buffer);
        dsEngine->attachPool(source, made);
        pool = made;
    }
}

// Answers in milliseconds, or -1 without a source or a usable buffer. At 176400 bytes per second,
// a cursor at byte 88200 gives 500. The rate is that of the buffer, so a downmixed sound gives the
// right time too.
int CSonavertDSSoundBase::getPlayPosition()
{
    if (!source)
        return -1;
    CEngineLock hold(engine->criticalSection());
    if (!buffer || bytesPerSecond == 0)
        return -1;
    ulx::u32 play = 0;
    ulx::u32 write = 0;
    if (os::FAILED(buffer->GetCurrentPosition(&play, &write)))
        return -1;
    // 64 bits: a cursor of 24 s of 16-bit stereo at 44.1 kHz times 1000
    // no longer fits 32.
    return static_cast<int>(static_cast<unsigned long long>(play) * 1000u /
                            static_cast<unsigned long long>(bytesPerSecond));
}

bool CSonavertDSSoundBase::setPlayPosition(int milliseconds)
{
    if (!source)
        return false;
    CEngineLock hold(engine->criticalSection());
    if (!buffer || milliseconds < 0)
        return false;
    // For 16-bit stereo at 44100 Hz, 3 ms give 529 bytes, which the next step lowers to 528, the
    // start of frame 132.
    long long bytes = static_cast<long long>(milliseconds) * bytesPerSecond / 1000;
    // Inside a frame the buffer would play shifted samples.
    bytes -= bytes % blockAlign;
    if (bytes > 0xffffffffLL)
        return false;
    return os::SUCCEEDED(buffer->SetCurrentPosition(static_cast<ulx::u32>(bytes)));
}

bool CSonavertDSSoundBase::setSpeed(float factor)
{
    if (!source)
        return false;
    CEngineLock hold(engine->criticalSection());
    if (!buffer)
        return false;
    // The rate is read once, before this method changes it for the first time, and a negative
    // value means not read yet. Factors therefore refer to the original rate and do not build up:
    // 1.5 twice on a 44100 Hz buffer gives 66150 both times.
    if (baseFrequency < 0) {
        ulx::u32 f = 0;
        if (os::FAILED(buffer->GetFrequency(&f)))
            return false;
        baseFrequency = static_cast<int>(f);
    }
    const double frequency = static_cast<double>(factor) * baseFrequency;
    // Written so that NaN fails as well. Converting a negative or too large double to 32 bits
    // would be undefined; rates that DirectSound itself does not accept come back as a failed
    // SetFrequency.
    if (!(frequency >= 0.0 && frequency < 4294967295.0))
        return false;
    return os::SUCCEEDED(buffer->SetFrequency(static_cast<ulx::u32>(frequency)));
}

// The current rate divided by the original one, so 66150 over 44100 gives 1.5. Without a source or
// buffer, or when the rate cannot be read, the answer is 1.
float CSonavertDSSoundBase::getSpeed()
{
    if (!source)
        return 1.0f;
    CEngineLock hold(engine->criticalSection());
    if (!buffer)
        return 1.0f;
    ulx::u32 f = 0;
    if (baseFrequency < 0) {
        if (os::FAILED(buffer->GetFrequency(&f)))
            return 1.0f;
        baseFrequency = static_cast<int>(f);
    }
    if (os::FAILED(buffer->GetFrequency(&f)) || baseFrequency <= 0)
        return 1.0f;
    return static_cast<float>(f) / static_cast<float>(baseFrequency);
}

void CSonavertDSSoundBase::setLooped(bool loop)
{
    if (!source)
        return;
    CEngineLock hold(engine->criticalSection());
    looped = loop;
    // Calling Play on a playing buffer changes its looping flag without moving the cursor. A
    // paused sound must not start here; driverPlay reads the flag when it resumes.
    if (buffer && !paused)
        buffer->Play(0, 0, looped ? os::DSBPLAY_LOOPING : 0);
}

// With a 3D interface, DirectSound works out the distance and direction effects itself and gets
// only the plain volume. Otherwise emulate3D does the work, and only there are the listener and
// roll-off arguments used.
void CSonavertDSSoundBase::apply3D(float masterVolume, const ulx::core::vector3df& listenerPosition,
                                   const ulx::core::vector3df& listenerLook, const ulx::core::vector3df& listenerUp,
                                   bool linearRolloff, float rolloffFactor)
{
    if (!buffer)
        return;
    if (buffer3D) {
        buffer3D->SetMinDistance(minimumDistance, os::DS3D_IMMEDIATE);
        buffer3D->SetMaxDistance(maximumDistance, os::DS3D_IMMEDIATE);
        buffer3D->SetPosition(position.X, position.Y, position.Z, os::DS3D_IMMEDIATE);
        buffer3D->SetVelocity(velocity.X, velocity.Y, velocity.Z, os::DS3D_IMMEDIATE);
        driverSetVolume(volume * masterVolume);
        return;
    }
    emulate3D(masterVolume, listenerPosition, listenerLook, listenerUp, linearRolloff, rolloffFactor);
}

void CSonavertDSSoundBase::driverPause()
{
    if (buffer)
        buffer->Stop();
}

void CSonavertDSSoundBase::driverPlay()
{
    if (buffer)
        buffer->Play(0, 0, looped ? os::DSBPLAY_LOOPING : 0);
}

// Lets go of the buffer when playback ends, but keeps the pool share and the place on the engine's
// list, which releaseAll gives up later. From then on driverFinished answers true and the methods
// that need a buffer do nothing or fail.
void CSonavertDSSoundBase::driverRelease()
{
    if (buffer)
        buffer->Stop();
    releaseEffects();
    if (buffer3D)
        buffer3D->Release();
    buffer3D = nullptr;
    if (buffer)
        buffer->Release();
    buffer = nullptr;
    buffer8 = nullptr;
}

bool CSonavertDSSoundBase::driverFinished()
{
    if (!buffer)
        return true;
    // Pausing stops the buffer, which clears its playing status, so without this test a paused
    // sound would count as finished. A status that cannot be read does count as finished.
    if (paused)
        return false;
    ulx::u32 status = 0;
    return !(os::SUCCEEDED(buffer->GetStatus(&status)) && (status & os::DSBSTATUS_PLAYING));
}

void CSonavertDSSoundBase::driverSetPan(float p)
{
    // The sign is turned round: p = 1 becomes -10000, which leaves only the left channel, and p =
    // -1 only the right. Buffers with a 3D interface are skipped, as they were created without pan
    // control.
    if (buffer && !buffer3D)
        buffer->SetPan(static_cast<ulx::s32>(std::clamp(p, -1.0f, 1.0f) * -10000.0f));
}

void CSonavertDSSoundBase::driverSetVolume(float v)
{
    if (buffer)
        buffer->SetVolume(toDirectSoundVolume(v));
}

// DirectSound sound -------------------------------------------------------

CSonavertDSSound::CSonavertDSSound(CSonavertDirectSoundEngineBase* engine, ISoundSource* source, bool looped,
                                   float minDistance, float maxDistance, bool globalFocus, bool hardware3D)
    : CSonavertDSSoundBase(engine, source, looped, minDistance, maxDistance, false, globalFocus, hardware3D)
{
}

// Delegating first completes the sound's setup, including its place on the engine's list, before
// constructBuffered uses it. When no buffer can be made, the object still exists and reports
// itself as finished.
CSonavertDSSound::CSonavertDSSound(CSonavertDirectSoundEngineBase* engine, ISoundSource* source, bool looped,
                                   float minDistance, float maxDistance, bool globalFocus, bool hardware3D,
                                   CSonavertBufferedSamples* samples)
    : CSonavertDSSound(engine, source, looped, minDistance, maxDistance, globalFocus, hardware3D)
{
    constructBuffered(samples);
}

CSonavertDSSound::~CSonavertDSSound() = default;

// DirectSound 8 sound and its effects ---------------------------------------

CSonavertDS8Sound::CSonavertDS8Sound(CSonavertDirectSoundEngineBase* engine, ISoundSource* source, bool looped,
                                     float minDistance, float maxDistance, bool effects, bool globalFocus,
                                     bool hardware3D)
    : CSonavertDSSoundBase(engine, source, looped, minDistance, maxDistance, effects, globalFocus, hardware3D)
{
}

CSonavertDS8Sound::CSonavertDS8Sound(CSonavertDirectSoundEngineBase* engine, ISoundSource* source, bool looped,
                                     float minDistance, float maxDistance, bool effects, bool globalFocus,
                                     bool hardware3D, CSonavertBufferedSamples* samples)
    : CSonavertDS8Sound(engine, source, looped, minDistance, maxDistance, effects, globalFocus, hardware3D)
{
    constructBuffered(samples);
}

// Has to run here, while this class still exists: the base destructor no longer reaches this
// class's releaseEffects, and the parameter blocks would leak.
CSonavertDS8Sound::~CSonavertDS8Sound()
{
    releaseAll();
}

namespace {

void freeParameters(void* block)
{
    ::operator delete(block);
}

// Puts a plain parameter record into an untyped heap block that the list of running effects can
// own. It must be given back through freeParameters, which matches this allocation and runs no
// destructor.
template <class Record>
void* copyRecord(const Record& record)
{
    void* block = ::operator new(sizeof(Record));
    std::memcpy(block, &record, sizeof(Record));
    return block;
}

// Fetches the effect object of the given class from the buffer and hands it the record. Index 0 is
// the first of its class, which is enough because enableEffect keeps one entry per class. The
// block has to contain a Record of exactly this type.
template <class Record>
bool setRecord(os::IDirectSoundBuffer8* buffer, const os::GUID& effectClass, const os::GUID& iid, void* block)
{
    void* object = nullptr;
    if (os::FAILED(buffer->GetObjectInPath(effectClass, 0, iid, &object)) || !object)
        return false;
    auto* effect = static_cast<os::IDirectSoundFX<Record>*>(static_cast<os::IUnknown*>(object));
    const bool ok = os::SUCCEEDED(effect->SetAllParameters(static_cast<const Record*>(block)));
    effect->Release();
    return ok;
}

// Turns degrees into DirectSound's phase numbers, 0 to 4 in steps of 90. Degrees without a case of
// their own give 3, the number for 90, so 45 counts as 90.
ulx::s32 chorusPhase(int degrees)
{
    switch (degrees) {
    case -180:
        return 0;
    case -90:
        return 1;
    case 0:
        return 2;
    case 180:
        return 4;
    default:
        return 3;
    }
}

} // namespace

void CSonavertDS8Sound::releaseEffects()
{
    for (SRunningSoundEffect& e : running)
        freeParameters(e.parameters);
    running.clear();
}

// Effects have to be requested when the sound is created, since the buffer needs its effect flag
// from the start. A sound without them has no control to offer.
ISoundEffectControl* CSonavertDS8Sound::getEffectControl()
{
    return effectsRequested ? this : nullptr;
}

std::vector<os::GUID> CSonavertDS8Sound::runningEffects() const
{
    std::vector<os::GUID> classes;
    for (const SRunningSoundEffect& e : running)
        classes.push_back(e.effectClass);
    return classes;
}

// The effect class decides both the interface asked for and the record type the untyped block is
// read as, so the two must match what the enable method stored. An unknown class gives false.
bool CSonavertDS8Sound::setEffectParameters(const SRunningSoundEffect& entry)
{
    const os::GUID& c = entry.effectClass;
    void* p = entry.parameters;
    if (c == os::GUID_DSFX_STANDARD_CHORUS)
        return setRecord<os::DSFXChorus>(buffer8, c, os::IID_IDirectSoundFXChorus8, p);
    if (c == os::GUID_DSFX_STANDARD_COMPRESSOR)
        return setRecord<os::DSFXCompressor>(buffer8, c, os::IID_IDirectSoundFXCompressor8, p);
    if (c == os::GUID_DSFX_STANDARD_DISTORTION)
        return setRecord<os::DSFXDistortion>(buffer8, c, os::IID_IDirectSoundFXDistortion8, p);
    if (c == os::GUID_DSFX_STANDARD_ECHO)
        return setRecord<os::DSFXEcho>(buffer8, c, os::IID_IDirectSoundFXEcho8, p);
    if (c == os::GUID_DSFX_STANDARD_FLANGER)
        return setRecord<os::DSFXFlanger>(buffer8, c, os::IID_IDirectSoundFXFlanger8, p);
    if (c == os::GUID_DSFX_STANDARD_GARGLE)
        return setRecord<os::DSFXGargle>(buffer8, c, os::IID_IDirectSoundFXGargle8, p);
    if (c == os::GUID_DSFX_STANDARD_I3DL2REVERB)
        return setRecord<os::DSFXI3DL2Reverb>(buffer8, c, os::IID_IDirectSoundFXI3DL2Reverb8, p);
    if (c == os::GUID_DSFX_STANDARD_PARAMEQ)
        return setRecord<os::DSFXParamEq>(buffer8, c, os::IID_IDirectSoundFXParamEq8, p);
    if (c == os::GUID_DSFX_WAVES_REVERB)
        return setRecord<os::DSFXWavesReverb>(buffer8, c, os::IID_IDirectSoundFXWavesReverb8, p);
    return false;
}

// Brings the buffer in line with the running list after a change. An empty list removes all
// effects, a given entry only has its parameters updated while the sound plays on, and null
// rebuilds the whole chain. The caller holds the lock.
bool CSonavertDS8Sound::applyEffects(SRunningSoundEffect* entry)
{
    if (running.empty()) {
        disableAllLocked();
        return true;
    }
    if (entry) {
        // Answered false when the record was refused: the caller asked for
        // something that is not in effect.
        const bool ok = setEffectParameters(*entry);
        if (!ok)
            sv_internal::logMessage("Could not set effects", 0);
        return ok;
    }
    const bool playing = !paused;
    // DirectSound accepts a new effect chain only while the buffer is stopped.
    if (playing)
        buffer->Stop();
    std::vector<os::DSEFFECTDESC> chain(running.size());
    for (size_t i = 0; i < running.size(); ++i) {
        chain[i].dwSize = os::DSEFFECTDESC_SIZE32;
        chain[i].guidDSFXClass = running[i].effectClass;
    }
    std::vector<ulx::u32> results(running.size());
    bool ok = os::SUCCEEDED(buffer8->SetFX(static_cast<ulx::u32>(chain.size()), chain.data(), results.data()));
    // A new chain starts with default parameters, so those of the older effects are set again too.
    // The call stands before ok in the expression, so one failure does not keep the remaining
    // effects from getting theirs.
    if (ok)
        for (const SRunningSoundEffect& e : running)
            ok = setEffectParameters(e) && ok;
    if (!ok)
        sv_internal::logMessage("Could not set effects", 0);
    // Resuming through driverPlay lets a stream restart with its own looping call.
    if (playing)
        driverPlay();
    return ok;
}

// Takes over the parameter block in every case: it is freed at once when the sound is not usable,
// and otherwise belongs to the running list. An effect already running gets its old block replaced
// and is updated in place; a new one needs the chain rebuilt.
bool CSonavertDS8Sound::enableEffect(const os::GUID& effectClass, void* parameters)
{
    if (!usable()) {
        freeParameters(parameters);
        return false;
    }
    CEngineLock hold(engine->criticalSection());
    for (SRunningSoundEffect& e : running)
        if (e.effectClass == effectClass) {
            freeParameters(e.parameters);
            e.parameters = parameters;
            return applyEffects(&e);
        }
    running.push_back(SRunningSoundEffect{effectClass, parameters});
    return applyEffects(nullptr);
}

template <class Record>
bool CSonavertDS8Sound::enableRecord(const os::GUID& effectClass, const Record& record)
{
    return enableEffect(effectClass, copyRecord(record));
}

void CSonavertDS8Sound::disableEffect(const os::GUID& effectClass)
{
    if (!usable())
        return;
    CEngineLock hold(engine->criticalSection());
    for (size_t i = 0; i < running.size(); ++i)
        if (running[i].effectClass == effectClass) {
            freeParameters(running[i].parameters);
            running.erase(running.begin() + static_cast<long>(i));
            // The remaining effects are set up again without this one; if it was the last,
            // applyEffects clears the chain. The return is right because a class has at most one
            // entry, and the erase has shifted the indexes.
            applyEffects(nullptr);
            return;
        }
}

bool CSonavertDS8Sound::isEffectEnabled(const os::GUID& effectClass)
{
    if (!usable())
        return false;
    CEngineLock hold(engine->criticalSection());
    for (const SRunningSoundEffect& e : running)
        if (e.effectClass == effectClass)
            return true;
    return false;
}

// Expects the caller to hold the lock. The parameter blocks are freed even when DirectSound fails
// to clear the chain, so the list ends up empty either way.
void CSonavertDS8Sound::disableAllLocked()
{
    const bool playing = !paused;
    if (playing)
        buffer->Stop();
    if (os::FAILED(buffer8->SetFX(0, nullptr, nullptr)))
        sv_internal::logMessage("Could not disable effects", 0);
    releaseEffects();
    if (playing)
        driverPlay();
}

void CSonavertDS8Sound::disableAllEffects()
{
    if (!usable())
        return;
    CEngineLock hold(engine->criticalSection());
    disableAllLocked();
}

// This and the other enable methods fill a DirectSound record by position, so the values must keep
// the order of its fields. Ranges are not checked here; a record that DirectSound turns down makes
// the method return false.
bool CSonavertDS8Sound::enableChorus(float wetDryMix, float depth, float feedback, float frequency, bool sineWave,
                                     float delay, int phaseDegrees)
{
    os::DSFXChorus r{wetDryMix, depth, feedback, frequency, sineWave ? 1 : 0, delay, chorusPhase(phaseDegrees)};
    return enableRecord(os::GUID_DSFX_STANDARD_CHORUS, r);
}
void CSonavertDS8Sound::disableChorus() { disableEffect(os::GUID_DSFX_STANDARD_CHORUS); }
bool CSonavertDS8Sound::isChorusEnabled() { return isEffectEnabled(os::GUID_DSFX_STANDARD_CHORUS); }

bool CSonavertDS8Sound::enableCompressor(float gain, float attack, float release, float threshold, float ratio,
                                         float predelay)
{
    os::DSFXCompressor r{gain, attack, release, threshold, ratio, predelay};
    return enableRecord(os::GUID_DSFX_STANDARD_COMPRESSOR, r);
}
void CSonavertDS8Sound::disableCompressor() { disableEffect(os::GUID_DSFX_STANDARD_COMPRESSOR); }
bool CSonavertDS8Sound::isCompressorEnabled() { return isEffectEnabled(os::GUID_DSFX_STANDARD_COMPRESSOR); }

bool CSonavertDS8Sound::enableDistortion(float gain, float edge, float postEqCenterFrequency, float postEqBandwidth,
                                         float preLowpassCutoff)
{
    os::DSFXDistortion r{gain, edge, postEqCenterFrequency, postEqBandwidth, preLowpassCutoff};
    return enableRecord(os::GUID_DSFX_STANDARD_DISTORTION, r);
}
void CSonavertDS8Sound::disableDistortion() { disableEffect(os::GUID_DSFX_STANDARD_DISTORTION); }
bool CSonavertDS8Sound::isDistortionEnabled() { return isEffectEnabled(os::GUID_DSFX_STANDARD_DISTORTION); }

bool CSonavertDS8Sound::enableEcho(float wetDryMix, float feedback, float leftDelay, float rightDelay, int panDelay)
{
    os::DSFXEcho r{wetDryMix, feedback, leftDelay, rightDelay, panDelay};
    return enableRecord(os::GUID_DSFX_STANDARD_ECHO, r);
}
void CSonavertDS8Sound::disableEcho() { disableEffect(os::GUID_DSFX_STANDARD_ECHO); }
bool CSonavertDS8Sound::isEchoEnabled() { return isEffectEnabled(os::GUID_DSFX_STANDARD_ECHO); }

bool CSonavertDS8Sound::enableFlanger(float wetDryMix, float depth, float feedback, float frequency, bool sineWave,
                                      float delay, int phase)
{
    // Unlike in the chorus, the phase goes in unchanged and does not pass through chorusPhase, so
    // it is a phase number and not an angle.
    os::DSFXFlanger r{wetDryMix, depth, feedback, frequency, sineWave ? 1 : 0, delay, phase};
    return enableRecord(os::GUID_DSFX_STANDARD_FLANGER, r);
}
void CSonavertDS8Sound::disableFlanger() { disableEffect(os::GUID_DSFX_STANDARD_FLANGER); }
bool CSonavertDS8Sound::isFlangerEnabled() { return isEffectEnabled(os::GUID_DSFX_STANDARD_FLANGER); }

bool CSonavertDS8Sound::enableGargle(int rateHz, bool triangle)
{
    // DirectSound numbers the triangle wave 0 and the square wave 1, the reverse of the bool.
    os::DSFXGargle r{static_cast<ulx::u32>(rateHz), triangle ? 0u : 1u};
    return enableRecord(os::GUID_DSFX_STANDARD_GARGLE, r);
}
void CSonavertDS8Sound::disableGargle() { disableEffect(os::GUID_DSFX_STANDARD_GARGLE); }
bool CSonavertDS8Sound::isGargleEnabled() { return isEffectEnabled(os::GUID_DSFX_STANDARD_GARGLE); }

bool CSonavertDS8Sound::enableI3DL2Reverb(int room, int roomHF, float roomRolloffFactor, float decayTime,
                                          float decayHFRatio, int reflections, float reflectionsDelay, int reverb,
                                          float reverbDelay, float diffusion, float density, float hfReference)
{
    os::DSFXI3DL2Reverb r{room,   roomHF,      roomRolloffFactor, decayTime, decayHFRatio, reflections,
                          reflectionsDelay, reverb, reverbDelay, diffusion, density,      hfReference};
    return enableRecord(os::GUID_DSFX_STANDARD_I3DL2REVERB, r);
}
void CSonavertDS8Sound::disableI3DL2Reverb() { disableEffect(os::GUID_DSFX_STANDARD_I3DL2REVERB); }
bool CSonavertDS8Sound::isI3DL2ReverbEnabled() { return isEffectEnabled(os::GUID_DSFX_STANDARD_I3DL2REVERB); }

bool CSonavertDS8Sound::enableParamEq(float center, float bandwidth, float gain)
{
    os::DSFXParamEq r{center, bandwidth, gain};
    return enableRecord(os::GUID_DSFX_STANDARD_PARAMEQ, r);
}
void CSonavertDS8Sound::disableParamEq() { disableEffect(os::GUID_DSFX_STANDARD_PARAMEQ); }
bool CSonavertDS8Sound::isParamEqEnabled() { return isEffectEnabled(os::GUID_DSFX_STANDARD_PARAMEQ); }

bool CSonavertDS8Sound::enableWavesReverb(float inGain, float reverbMix, float reverbTime, float highFreqRTRatio)
{
    os::DSFXWavesReverb r{inGain, reverbMix, reverbTime, highFreqRTRatio};
    return enableRecord(os::GUID_DSFX_WAVES_REVERB, r);
}
void CSonavertDS8Sound::disableWavesReverb() { disableEffect(os::GUID_DSFX_WAVES_REVERB); }
bool CSonavertDS8Sound::isWavesReverbEnabled() { return isEffectEnabled(os::GUID_DSFX_WAVES_REVERB); }

// Stream --------------------------------------------------------------------

template <class SoundBase>
template <typename... TArgs>
TDSSoundStream<SoundBase>::TDSSoundStream(IAudioStream* audio, TArgs&&... args)
    : SoundBase(std::forward<TArgs>(args)...), stream(audio)
{
    // Without a stream the sound stays bufferless, and the methods below test for that.
    if (!stream)
        return;
    stream->grab();
    format = stream->getFormat();
    // A stream that does not know its length gets -1 here; refill can fill in the real value once
    // the data runs out.
    L = format.frameCount >= 1 ? format.frameCount : -1;
    R = format.sampleRate;
    // The buffer is a ring of R frames, and R is also the sample rate, so it holds one second
    // whatever the stream's length.
    format.frameCount = R;
    if (R <= 0 || format.channelCount <= 0)
        return;
    CEngineLock hold(this->engine->criticalSection());
    this->createBuffer(format, R, true);
    // Runs the first refill before playback starts, so the ring already holds samples when
    // driverPlay is called, and places the sound relative to the listener.
    if (this->buffer)
        apply3D(1.0f, this->engine->listenerPositionNow(), this->engine->listenerLookNow(),
                this->engine->listenerUpNow(), false, 1.0f);
}

template <class SoundBase>
TDSSoundStream<SoundBase>::~TDSSoundStream()
{
    // The buffer goes and the sound leaves the engine's list before the stream that feeds it is
    // dropped.
    this->releaseAll();
    if (stream)
        stream->drop();
}

template <class SoundBase>
int TDSSoundStream<SoundBase>::getPlayPosition()
{
    if (!this->source)
        return -1;
    CEngineLock hold(this->engine->criticalSection());
    if (R <= 0)
        return -1;
    if (!this->buffer)
        return 0;
    // P counts the frames played, and for DirectSound 8 it is reduced to a position within the
    // stream. With L = 441000, P = 485100 and R = 44100, the rest is 44100 frames, so the answer
    // is 1000 ms.
    long long p = P;
    if (this->eight && L > 0 && L < p)
        p %= L;
    return static_cast<int>(p * 1000 / R);
}

template <class SoundBase>
bool TDSSoundStream<SoundBase>::setPlayPosition(int milliseconds)
{
    if (!this->source)
        return false;
    CEngineLock hold(this->engine->criticalSection());
    // Seeking needs a known length, because the target is limited to it. At 44100 Hz, 2000 ms
    // become frame 88200.
    if (L <= 0 || !stream || !this->buffer || milliseconds < 0)
        return false;
    const long long frame = std::min<long long>(static_cast<long long>(milliseconds) * R / 1000, L);
    if (!stream->seekToFrame(static_cast<int>(frame)) || ulx::os::FAILED(this->buffer->SetCurrentPosition(0)))
        return false;
    // Makes the next refill an initial one, which rewrites the whole ring even while paused. The
    // counters stay at zero during that fill, so its tests for the end do not react to the target
    // frame; the offset is added afterwards. For frame 88200 and a full ring of 44100, P ends at
    // 88200 and Wr at 132300.
    W = -1;
    C = 0;
    P = 0;
    Wr = 0;
    refill();
    P += frame;
    Wr += frame;
    return true;
}

template <class SoundBase>
void TDSSoundStream<SoundBase>::setLooped(bool loop)
{
    if (!this->source)
        return;
    CEngineLock hold(this->engine->criticalSection());
    // Only the flag changes, since the ring itself loops in any case. The next refill acts on it
    // when the stream runs out.
    this->looped = loop;
}

template <class SoundBase>
void TDSSoundStream<SoundBase>::apply3D(float masterVolume, const ulx::core::vector3df& listenerPosition,
                                        const ulx::core::vector3df& listenerLook,
                                        const ulx::core::vector3df& listenerUp, bool linearRolloff,
                                        float rolloffFactor)
{
    if (!this->buffer)
        return;
    // Keeps the ring supplied, so calls have to come less than a second apart: the cursor's
    // advance is only known modulo the ring. The refill may also end the sound and release the
    // buffer, which the base method tests again.
    refill();
    SoundBase::apply3D(masterVolume, listenerPosition, listenerLook, listenerUp, linearRolloff, rolloffFactor);
}

template <class SoundBase>
void TDSSoundStream<SoundBase>::driverPlay()
{
    // The ring is played in a loop even for a sound that plays once, because its end is not the
    // stream's end. Playback ends when refill releases the buffer.
    if (this->buffer && ulx::os::FAILED(this->buffer->Play(0, 0, ulx::os::DSBPLAY_LOOPING)))
        sv_internal::logMessage("Failed playing stream", 0);
}

template <class SoundBase>
void TDSSoundStream<SoundBase>::driverRelease()
{
    SoundBase::driverRelease();
}

template <class SoundBase>
int TDSSoundStream<SoundBase>::readFrames(unsigned char* destination, int n)
{
    // Without downmix the stream writes straight into the locked buffer. Otherwise whole frames go
    // through a side block, which only grows, and one channel of them is copied on.
    if (!this->downmix)
        return stream->readFrames(destination, n);
    // The stream delivers whole frames of all its channels.
    const long long need = static_cast<long long>(n) * format.bytesPerFrame();
    if (static_cast<long long>(downmixBlock.size()) < need)
        downmixBlock.resize(static_cast<size_t>(need));
    const int got = std::clamp(stream->readFrames(downmixBlock.data(), n), 0, n);
    copyChannelSamples(destination, downmixBlock.data(), got, format.channelCount, format.bytesPerSample());
    return got;
}

template <class SoundBase>
void TDSSoundStream<SoundBase>::fillPart(unsigned char* destination, int n, bool silenceOnly, int& delivered,
                                         int& wrapFrames)
{
    // Fills one locked part completely: with stream data, after a restart if the sound loops, and
    // with silence for whatever is left. Frames from before the restart go into delivered and
    // those after it into wrapFrames, so refill can tell them apart. If 1000 are wanted and the
    // stream has 300 left, a looped sound adds 300 and 700.
    const int b = this->blockAlign;
    int done = 0;
    if (silenceOnly) {
        // Silence counts as delivered, so the written total keeps moving on although nothing is
        // read.
        delivered += n;
    } else {
        done = std::clamp(readFrames(destination, n), 0, n);
        delivered += done;
        if (done < n && this->looped && stream->seekToFrame(0)) {
            const int more = std::clamp(readFrames(destination + static_cast<long long>(done) * b, n - done), 0,
                                        n - done);
            if (more > 0) {
                wrapFrames += more;
                done += more;
            }
        }
    }
    // The ring still holds samples from a second ago, which would be heard again if they were
    // left. Silence is 0x80 in unsigned 8-bit samples and 0 otherwise.
    if (done < n)
        std::memset(destination + static_cast<long long>(done) * b, format.sampleFormat == ESF_U8 ? 0x80 : 0,
                    static_cast<size_t>(static_cast<long long>(n - done) * b));
}

template <class SoundBase>
void TDSSoundStream<SoundBase>::refill()
{
    namespace os = ulx::os;
    // Replaces the part of the ring that has been played since the last call. W is where the next
    // write starts, C the play cursor last seen, P the frames played and Wr the frames written.
    // All are in frames and change only under the engine's lock or during construction.
    if (!this->buffer || R <= 0)
        return;
    const int b = this->blockAlign;
    const bool initial = W == -1;
    if (initial)
        W = 0;
    else if (this->paused)
        return;
    ulx::u32 playCursor = 0;
    ulx::u32 writeCursor = 0;
    if (os::FAILED(this->buffer->GetCurrentPosition(&playCursor, &writeCursor))) {
        sv_internal::logMessage("Failed getting position of stream", 0);
        return;
    }
    // The cursor comes in bytes: with 4 bytes per frame, byte 40000 is frame 10000.
    const int c = static_cast<int>(playCursor / static_cast<ulx::u32>(b)) % R;
    if (!initial && c == C)
        return;
    int w = 0;
    int n = R;
    if (!initial) {
        // The distance the cursor has moved, across the ring's end if need be. With R = 44100,
        // going from 40000 to 1000 makes 44100 - 40000 + 1000 = 5100 frames, and just as many are
        // written again.
        const int a = c > C ? c - C : R - C + c;
        P += a;
        w = W % R;
        n = a;
        // Playback has passed the stream's end. A looped sound that has already restarted its
        // reading takes one length off: with L = 100000, P = 100500 becomes 500. A sound that
        // plays once and has heard everything written is released.
        if (L > 0 && P > L && Wr < P) {
            if (wrapped && this->looped) {
                P -= L;
                wrapped = false;
            } else if (!this->looped) {
                this->driverRelease();
                return;
            }
        }
        if (a == R)
            return;
    }
    const bool allWritten = L > 0 && Wr >= L;
    const bool pastEnd = L > 0 && P >= L;
    bool silenceOnly = false;
    // All data of a sound that plays once is in the ring. Until the cursor has passed the end,
    // silence is written behind it, so that old samples are not repeated.
    if (allWritten && !this->looped) {
        if (pastEnd) {
            this->driverRelease();
            return;
        }
        silenceOnly = true;
    }
    // A write starting just ahead of the play cursor could be overtaken by it, so it begins 256
    // frames later and is shortened by as much; its end stays put. With c = 1000, w = 1100 and n =
    // 5000 become 1356 and 4744.
    if (w > c && w - c < 256) {
        w += 256;
        n -= 256;
    } else if (w <= c && !initial && c - w <= 256) {
        n = 0;
    }
    // The margin can carry w past the ring's end: start from the wrapped
    // frame instead of locking outside the buffer.
    w %= R;
    if (n <= 0) {
        C = c;
        return;
    }
    void* part1 = nullptr;
    void* part2 = nullptr;
    ulx::u32 bytes1 = 0;
    ulx::u32 bytes2 = 0;
    // A range that crosses the ring's end comes back in two parts, the second at the ring's start.
    // With R = 44100, w = 40000 and n = 5100, the parts hold 4100 and 1000 frames.
    if (os::FAILED(this->buffer->Lock(static_cast<ulx::u32>(w) * static_cast<ulx::u32>(b),
                                      static_cast<ulx::u32>(n) * static_cast<ulx::u32>(b), &part1, &bytes1, &part2,
                                      &bytes2, 0))) {
        sv_internal::logMessage("Could not lock buffer for stream update", 0);
        return;
    }
    // The sum may lie at or beyond R; the next call reduces it before use.
    W = w + n;
    C = c;
    int delivered = 0;
    int wrapFrames = 0;
    const int frames1 = std::min(n, static_cast<int>(bytes1 / static_cast<ulx::u32>(b)));
    if (part1)
        fillPart(static_cast<unsigned char*>(part1), frames1, silenceOnly, delivered, wrapFrames);
    if (frames1 < n && part2)
        fillPart(static_cast<unsigned char*>(part2), std::min(n - frames1, static_cast<int>(bytes2 / b)),
                 silenceOnly, delivered, wrapFrames);
    const bool unlocked = os::SUCCEEDED(this->buffer->Unlock(part1, bytes1, part2, bytes2));
    // After a restart the written count begins again with the frames read since the stream's
    // start. The wrapped flag makes a later call take the length off P once the cursor gets there
    // too.
    if (wrapFrames > 0) {
        Wr = wrapFrames;
        wrapped = true;
    } else {
        Wr += delivered;
    }
    if (!unlocked) {
        sv_internal::logMessage("Could not unlock buffer for stream update", 0);
        return;
    }
    if (part1 && !silenceOnly && delivered == 0) {
        if (this->looped) {
            L = Wr;
            if (pastEnd && stream->seekToFrame(0)) {
                P = 0;
                Wr = 0;
            }
        } else if (pastEnd) {
            this->driverRelease();
        } else if (L <= 0) {
            // Of unknown length: the end is what was written. Nothing
            // written at all leaves no end to wait for.
            if (Wr <= 0)
                this->driverRelease();
            else
                L = Wr;
        }
    }
}

// The template's bodies stand in this file, so other files can link only to the two versions
// created here. A stream on another sound class would need its own line.
template class TDSSoundStream<CSonavertDS8Sound>;
template class TDSSoundStream<CSonavertDSSound>;

// Engines -------------------------------------------------------------------

CSonavertDirectSoundEngineBase::CSonavertDirectSoundEngineBase(sv_internal::io::IFileSystem* fileSystem,
                                                               unsigned options, const char* deviceId, bool ds8)
    : CSonavertSoundEngine(fileSystem, options), eight(ds8)
{
    const char* name = eight ? "DirectSound8" : "DirectSound";
    os::WNDCLASSA windowClass;
    windowClass.lpfnWndProc = os::DefWindowProcA;
    windowClass.hInstance = os::GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "SonavertWindow";
    // A second engine finds the class registered: the window decides.
    os::RegisterClassA(&windowClass);
    // DirectSound wants a window for its cooperative level, and this one is not shown. Every
    // failure from here on leaves dev null, which isDriverReady reports, and teardown clears up
    // what was created before.
    window = os::CreateWindowExA(0, "SonavertWindow", "", os::WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                 windowClass.hInstance, nullptr);
    if (!window) {
        sv_internal::logMessage("Could not create hidden window for Sonavert object", 0);
        return;
    }
    os::CoInitialize(nullptr);
    // Remembered so that teardown calls CoUninitialize only after a matching start. COM counts per
    // thread, so the engine has to be destroyed on the thread that created it.
    comStarted = true;
    void* object = nullptr;
    if (os::FAILED(os::CoCreateInstance(eight ? os::CLSID_DirectSound8 : os::CLSID_DirectSound, nullptr,
                                        os::CLSCTX_INPROC_SERVER, eight ? os::IID_IDirectSound8 : os::IID_IDirectSound,
                                        &object)) ||
        !object) {
        sv_internal::logMessage(eight ? "Could not create DirectSound8 object" : "Could not create DirectSound object",
                                0);
        return;
    }
    dev = static_cast<os::IDirectSound*>(static_cast<os::IUnknown*>(object));
    os::GUID guid;
    // Looks the device up by its text id. If none matches, guid stays as constructed and
    // initialization goes on with that.
    if (deviceId && *deviceId) {
        CSonavertDSDeviceListBase* list = eight ? static_cast<CSonavertDSDeviceListBase*>(new CSonavertDS8SoundDeviceList())
                                                : new CSonavertDSSoundDeviceList();
        for (int i = 0; i < list->getCount(); ++i) {
            if (std::strcmp(list->getId(i), deviceId) != 0)
                continue;
            if (const SDeviceGuid* g = list->getGuid(i)) {
                guid.Data1 = g->data1;
                guid.Data2 = g->data2;
                guid.Data3 = g->data3;
                std::memcpy(guid.Data4, g->data4, 8);
            }
            sv_internal::logMessageDetail("Using device", list->getDescription(i), 0);
            break;
        }
        list->drop();
    }
    // An object made through CoCreateInstance cannot be used until Initialize has bound it to a
    // device.
    if (os::FAILED(dev->Initialize(&guid))) {
        sv_internal::logMessage(eight ? "Could not init DirectSound8 object" : "Could not init DirectSound object", 0);
        dev->Release();
        dev = nullptr;
        return;
    }
    // DirectSound's own distance model is not linear, so linear roll-off works only with the
    // software calculation.
    if ((optionBits & SEO_LINEAR_ROLLOFF) && (optionBits & SEO_USE_3D_BUFFERS)) {
        optionBits &= ~static_cast<unsigned>(SEO_USE_3D_BUFFERS);
        sv_internal::logMessage(
            "Warning: linear falloff not supported together with USE_3D_BUFFERS, disabling USE_3D_BUFFERS", 0);
    }
    // The 3D listener belongs to the primary buffer. If either cannot be had, the option is
    // cleared, so uses3DBuffer answers false and sounds are placed in software; the engine itself
    // still works.
    if (optionBits & SEO_USE_3D_BUFFERS) {
        os::DSBUFFERDESC desc;
        desc.dwSize = os::DSBUFFERDESC_SIZE32;
        desc.dwFlags = os::DSBCAPS_PRIMARYBUFFER | os::DSBCAPS_CTRL3D;
        os::IDirectSoundBuffer* primary = nullptr;
        if (os::FAILED(dev->CreateSoundBuffer(&desc, &primary, nullptr)) || !primary) {
            optionBits &= ~static_cast<unsigned>(SEO_USE_3D_BUFFERS);
            sv_internal::logMessage("Could not create primary sound buffer for 3d, switching to software emulation", 0);
        } else {
            void* found = nullptr;
            if (os::FAILED(primary->QueryInterface(os::IID_IDirectSound3DListener, &found)) || !found) {
                optionBits &= ~static_cast<unsigned>(SEO_USE_3D_BUFFERS);
                sv_internal::logMessage("Could not create 3d sound listener, switching to software emulation", 0);
            } else {
                listener = static_cast<os::IDirectSound3DListener*>(static_cast<os::IUnknown*>(found));
            }
            // The listener interface holds a reference of its own, so the primary buffer need not
            // be kept.
            primary->Release();
        }
    }
    if (os::FAILED(dev->SetCooperativeLevel(window, os::DSSCL_NORMAL))) {
        sv_internal::logMessage(eight ? "Could not set coop level for DirectSound8 object"
                                      : "Could not set coop level for DirectSound object",
                                0);
        if (listener)
            listener->Release();
        listener = nullptr;
        dev->Release();
        dev = nullptr;
        return;
    }
    driverRecord[eight ? 1 : 0] = dev;
    (void)name;
    sv_internal::logMessage(eight ? "Using DirectSound8 driver" : "Using DirectSound driver", 0);
}

CSonavertDirectSoundEngineBase::~CSonavertDirectSoundEngineBase()
{
    teardown();
}

// Each step depends on those after it still being there: sounds use the pools, buffers belong to
// the device, the device uses the window, and all interfaces need COM. Pointers and flags are
// cleared along the way, because derived destructors call this first and the base destructor calls
// it again.
void CSonavertDirectSoundEngineBase::teardown()
{
    // The update thread must be gone before the sounds and device go.
    stopUpdateThread();
    removeAllSources();
    {
        CEngineLock hold(lock);
        // Sounds the application still holds lose their buffers now.
        for (CSonavertDSSoundBase* sound : liveSounds)
            sound->detachFromEngine();
        liveSounds.clear();
        // Detaching has already deleted the pools whose last holder left and taken them off the
        // map, so only the remaining ones are deleted here.
        for (auto& entry : pools)
            delete entry.second;
        pools.clear();
    }
    if (listener)
        listener->Release();
    listener = nullptr;
    if (dev)
        dev->Release();
    dev = nullptr;
    driverRecord[0] = driverRecord[1] = nullptr;
    if (window)
        os::DestroyWindow(window);
    window = nullptr;
    if (comStarted)
        os::CoUninitialize();
    comStarted = false;
}

bool CSonavertDirectSoundEngineBase::isDriverReady()
{
    return dev != nullptr;
}

// Updates the sounds, reports the finished ones and then moves the listener, all under one hold of
// the lock. The deferred listener values take effect together at the commit, so DirectSound
// recalculates once and not after each value.
void CSonavertDirectSoundEngineBase::driverUpdate()
{
    CEngineLock hold(lock);
    refreshSounds();
    notifyFinishedSounds();
    if (listener) {
        listener->SetPosition(listenerPosition.X, listenerPosition.Y, listenerPosition.Z, os::DS3D_DEFERRED);
        listener->SetOrientation(listenerLook.X, listenerLook.Y, listenerLook.Z, listenerUp.X, listenerUp.Y,
                                 listenerUp.Z, os::DS3D_DEFERRED);
        listener->SetVelocity(listenerVelocity.X, listenerVelocity.Y, listenerVelocity.Z, os::DS3D_DEFERRED);
        listener->CommitDeferredSettings();
    }
}

void CSonavertDirectSoundEngineBase::setRolloff(float factor)
{
    CEngineLock hold(lock);
    // DirectSound takes roll-off factors from 0 to 10. The value is stored even when there is no
    // listener to receive it.
    rolloff = std::clamp(factor, 0.0f, 10.0f);
    if (listener)
        listener->SetRolloffFactor(rolloff, os::DS3D_IMMEDIATE);
}

// Without a 3D listener this has no effect, and the values are not kept.
void CSonavertDirectSoundEngineBase::setDopplerParameters(float dopplerFactor, float distanceFactor)
{
    CEngineLock hold(lock);
    if (listener) {
        listener->SetDopplerFactor(dopplerFactor, os::DS3D_IMMEDIATE);
        listener->SetDistanceFactor(distanceFactor, os::DS3D_IMMEDIATE);
    }
}

// Takes no lock, so the caller holds it for as long as it uses the pool. The result is null until
// a sound of this source has attached one.
CReusableDSSoundBuffers* CSonavertDirectSoundEngineBase::poolOf(ISoundSource* source)
{
    auto found = pools.find(source);
    return found == pools.end() ? nullptr : found->second;
}

void CSonavertDirectSoundEngineBase::addLiveSound(CSonavertDSSoundBase* sound)
{
    CEngineLock hold(lock);
    liveSounds.push_back(sound);
}

void CSonavertDirectSoundEngineBase::removeLiveSound(CSonavertDSSoundBase* sound)
{
    CEngineLock hold(lock);
    liveSounds.erase(std::remove(liveSounds.begin(), liveSounds.end(), sound), liveSounds.end());
}

void CSonavertDirectSoundEngineBase::attachPool(ISoundSource* source, CReusableDSSoundBuffers* pool)
{
    pools[source] = pool;
}

// fetch_sub returns the count from before, so 1 means the last holder is leaving. The map entry
// goes only if it still points to this pool, as the source may have another by now. Deleting the
// pool releases its buffer references.
void CSonavertDirectSoundEngineBase::releasePool(ISoundSource* source, CReusableDSSoundBuffers* pool)
{
    CEngineLock hold(lock);
    if (pool->count.fetch_sub(1) != 1)
        return;
    auto found = pools.find(source);
    if (found != pools.end() && found->second == pool)
        pools.erase(found);
    delete pool;
}

// Becomes the global focus flag of each buffer, which keeps it audible while another application
// has the focus.
bool CSonavertDirectSoundEngineBase::playsUnfocused() const
{
    return !(optionBits & SEO_MUTE_UNFOCUSED);
}

bool CSonavertDirectSoundEngineBase::uses3DBuffer(bool is3D) const
{
    return is3D && (optionBits & SEO_USE_3D_BUFFERS);
}

CSonavertDS8SoundEngine::CSonavertDS8SoundEngine(sv_internal::io::IFileSystem* fileSystem, unsigned options,
                                                 const char* deviceId)
    : CSonavertDirectSoundEngineBase(fileSystem, options, deviceId, true)
{
}

CSonavertDS8SoundEngine::~CSonavertDS8SoundEngine()
{
    // Called here as well as in the base because the update thread runs this class's own run
    // method, and it must have stopped before this part of the object is gone.
    teardown();
}

const char* CSonavertDS8SoundEngine::driverName()
{
    return "DirectSound8";
}

CSonavertSound* CSonavertDS8SoundEngine::createBufferedSound(CSonavertBufferedSamples* samples,
                                                             ISoundSource* source, bool looped, bool is3D,
                                                             float minDistance, float maxDistance, bool effects)
{
    return new CVirtualUnknown<CSonavertDS8Sound>(this, source, looped, minDistance, maxDistance, effects,
                                                  playsUnfocused(), uses3DBuffer(is3D), samples);
}

CSonavertSound* CSonavertDS8SoundEngine::createStreamSound(IAudioStream* stream, ISoundSource* source, bool looped,
                                                           bool is3D, float minDistance, float maxDistance,
                                                           bool effects)
{
    return new CVirtualUnknown<CSonavertDS8SoundStream>(stream, this, source, looped, minDistance, maxDistance,
                                                        effects, playsUnfocused(), uses3DBuffer(is3D));
}

void CSonavertDS8SoundEngine::run(sv_internal::SThreadStartRecord*)
{
    // COM has to be started on each thread that uses it, so the update thread does this for itself
    // and ends it after its loop.
    os::CoInitialize(nullptr);
    runUpdateLoop();
    os::CoUninitialize();
}

CSonavertDSSoundEngine::CSonavertDSSoundEngine(sv_internal::io::IFileSystem* fileSystem, unsigned options,
                                               const char* deviceId)
    : CSonavertDirectSoundEngineBase(fileSystem, options, deviceId, false)
{
}

CSonavertDSSoundEngine::~CSonavertDSSoundEngine()
{
    teardown();
}

const char* CSonavertDSSoundEngine::driverName()
{
    return "DirectSound";
}

// The last argument, the request for effects, is ignored because effects need the DirectSound 8
// interface.
CSonavertSound* CSonavertDSSoundEngine::createBufferedSound(CSonavertBufferedSamples* samples, ISoundSource* source,
                                                            bool looped, bool is3D, float minDistance,
                                                            float maxDistance, bool)
{
    return new CVirtualUnknown<CSonavertDSSound>(this, source, looped, minDistance, maxDistance, playsUnfocused(),
                                                 uses3DBuffer(is3D), samples);
}

CSonavertSound* CSonavertDSSoundEngine::createStreamSound(IAudioStream* stream, ISoundSource* source, bool looped,
                                                          bool is3D, float minDistance, float maxDistance, bool)
{
    return new CVirtualUnknown<CSonavertDSSoundStream>(stream, this, source, looped, minDistance, maxDistance,
                                                       playsUnfocused(), uses3DBuffer(is3D));
}

} // namespace sonavert

/*
 * Plays DirectSound buffers in software: CoCreateInstance makes a device, Initialize opens a 44100
 * Hz stereo output, and pullFromDevice then has the device sum its playing buffers into 16-bit
 * samples. Buffers and listeners hold a counted reference to their device, while the device keeps
 * plain pointers to its buffers, which remove themselves on destruction. Cursors, volumes and 3D
 * state are under layerLock, records and fixed devices under testGuard, windows under windowGuard.
 * testGuard may be taken inside layerLock, not the other way round. A thread calls CoInitialize
 * before CoCreateInstance, and a device needs Initialize before it makes buffers.
 */
#include "platform/dsound/ulxDirectSound.h"

#include "platform/audio/IPcmOutput.h"
#include "platform/dsound/DirectSoundTesting.h"
#include "platform/modules/ulxModules.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace ulx {
namespace os {

// A window is nothing but its lower-cased class name. Its address is the handle, valid for as long
// as it is in `windows`.
struct HWND__
{
    std::string className;
};

namespace {

// The mixer and every buffer, listener and effect call share this lock.
// Objects are never released while it is held: a buffer's destruction
// takes it to leave its device's list.
std::mutex layerLock;

// COM objects are counted through CObjectCount, windows by hand in CreateWindowExA and
// DestroyWindow. A count that does not return to its earlier value points to a reference that was
// not released.
std::atomic<int> liveObjects{0};
// Atomic, so a test can switch a failure on while other threads are calling in.
std::atomic<bool> failingCalls[static_cast<int>(EDirectSoundCall::Count)];
std::atomic<bool> refuse3D{false};

std::mutex testGuard; // records and fixed devices
SDirectSoundRecords records;
// Kept apart from the vector because an empty list is a setting of its own: no devices beyond the
// primary one.
bool fixedDevicesSet = false;
std::vector<std::string> fixedDevices;

std::mutex windowGuard;
std::set<HWND__*> windows;
std::set<std::string> windowClasses;

// COM is started per thread, so CoInitialize on one thread does not let another create objects.
thread_local u32 comDepth = 0;

// The output rate and also the denominator of CSecondary::fraction.
constexpr u32 SinkRate = 44100;

bool failing(EDirectSoundCall call)
{
    return failingCalls[static_cast<int>(call)].load();
}

// Runs a small change on the records under testGuard. Lock() calls it with layerLock held, so a
// change must not take layerLock or release an object.
template <class F>
void record(F change)
{
    std::lock_guard<std::mutex> lock(testGuard);
    change(records);
}

std::vector<std::string> deviceNames()
{
    {
        // The fixed list is copied and the lock dropped before the backend is asked, so testGuard
        // is not held across a call into it.
        std::lock_guard<std::mutex> lock(testGuard);
        if (fixedDevicesSet)
            return fixedDevices;
    }
    return pcmBackend().deviceNames();
}

bool finite(float v)
{
    return std::isfinite(v);
}

bool validApply(u32 apply)
{
    return apply == DS3D_IMMEDIATE || apply == DS3D_DEFERRED;
}

// Hundredths of a decibel to a gain; the minimum is silence.
float attenuation(s32 hundredths)
{
    // -600 gives 10^(-0.3), about 0.5, and -2000 gives 0.1. Without this cut the minimum of -10000
    // would still let 0.00001 through instead of silence.
    if (hundredths <= DSBVOLUME_MIN)
        return 0.f;
    return std::pow(10.f, static_cast<float>(hundredths) / 2000.f);
}

// A base that counts its object for as long as it lives. Copying is deleted, so a derived copy
// constructor has to call the default one, as CSecondary does, and the copy is counted as well.
struct CObjectCount
{
    CObjectCount() { ++liveObjects; }
    CObjectCount(const CObjectCount&) = delete;
    CObjectCount& operator=(const CObjectCount&) = delete;
    ~CObjectCount() { --liveObjects; }
};

// A plain value, so that a commit can replace all of it with one assignment.
struct SListenerState
{
    D3DVECTOR position;
    D3DVECTOR velocity;
    D3DVECTOR front{0, 0, 1};
    D3DVECTOR top{0, 1, 0};
    float rolloff = 1.f;
    float doppler = 1.f;
    float distanceFactor = 1.f;
};

// Inside minDistance a source keeps its full gain; beyond maxDistance the gain stops falling. See
// CSecondary::gains().
struct S3DState
{
    D3DVECTOR position;
    D3DVECTOR velocity;
    float minDistance = 1.f;
    float maxDistance = 1e9f;
};

class CSecondary;

// The device and its mixer. Buffers and listeners leave or release it last, so by the time the
// destructor runs no buffer is in the list any more.
class CDevice final : public IDirectSound8, CObjectCount
{
public:
    explicit CDevice(bool is8) : is8(is8) {}

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // The version 8 interface is given only when the device was created from the version 8
        // class.
        if (iid == IID_IUnknown || iid == IID_IDirectSound || (is8 && iid == IID_IDirectSound8)) {
            *object = static_cast<IDirectSound8*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    u32 AddRef() override { return ++refs; }
    u32 Release() override
    {
        // The decision uses the value this decrement returned. Reading refs again could see
        // another thread's change, and two callers might both delete or neither.
        const u32 left = --refs;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer** buffer, IUnknown* outer) override;
    HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate) override;
    HRESULT SetCooperativeLevel(HWND window, u32 level) override;
    HRESULT Initialize(const GUID* device) override;

    // Under layerLock.
    void mix(s16* samples, u32 frames);
    void commit();

    const bool is8;
    bool initialized = false;
    std::vector<CSecondary*> buffers; // under layerLock
    // The mixer hears `listener`. `pendingListener` collects immediate settings as well as
    // deferred ones and replaces the first whole on commit.
    SListenerState listener, pendingListener;

private:
    // The members outlive this body, so scratch and buffers still exist for a last pull while the
    // output closes.
    ~CDevice() override
    {
        // Not under layerLock: closing waits for a pull in progress.
        delete output;
    }

    // Starts at one: whoever calls new owns that first reference.
    std::atomic<u32> refs{1};
    IPcmOutput* output = nullptr;
    std::vector<s32> scratch;
};

// The callback of the output; user is the CDevice handed to openOutput. The lock is held for the
// whole block, so a setter on another thread takes effect between two blocks and not in the middle
// of one.
void pullFromDevice(void* user, s16* samples, u32 frames)
{
    std::lock_guard<std::mutex> lock(layerLock);
    static_cast<CDevice*>(user)->mix(samples, frames);
}

// Reference counting of the objects that hold their device.
#define ULX_DS_REFCOUNT                                                                                               \
    u32 AddRef() override { return ++refs; }                                                                          \
    u32 Release() override                                                                                            \
    {                                                                                                                 \
        const u32 left = --refs;                                                                                      \
        if (left == 0)                                                                                                \
            delete this;                                                                                              \
        return left;                                                                                                  \
    }                                                                                                                 \
    std::atomic<u32> refs{1};

// One effect of a buffer's chain. It keeps a parameter record, zeroed at first, for the set and
// get calls; mixInto does not consult it.
template <class Record>
class CEffect final : public IDirectSoundFX<Record>, CObjectCount
{
public:
    explicit CEffect(const GUID& iid) : iid(iid) {}

    HRESULT QueryInterface(REFIID asked, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // The interface is a runtime value, since the template knows the record type but not the
        // GUID that goes with it.
        if (asked == IID_IUnknown || asked == iid) {
            *object = static_cast<IDirectSoundFX<Record>*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULX_DS_REFCOUNT

    HRESULT SetAllParameters(const Record* parameters) override
    {
        if (!parameters)
            return E_POINTER;
        std::lock_guard<std::mutex> lock(layerLock);
        stored = *parameters;
        return S_OK;
    }
    HRESULT GetAllParameters(Record* parameters) override
    {
        if (!parameters)
            return E_POINTER;
        std::lock_guard<std::mutex> lock(layerLock);
        *parameters = stored;
        return S_OK;
    }

private:
    ~CEffect() override = default;
    const GUID iid;
    Record stored{};
};

// The standard effect classes, the interface each answers, and its maker.
struct SEffectClass
{
    // The maker returns IUnknown, so the compiler cannot check that its record type fits iid. A
    // row that pairs them wrongly would make GetAllParameters write a record of another size than
    // the caller's.
    const GUID* classId;
    const GUID* iid;
    IUnknown* (*make)(const GUID& iid);
};

template <class Record>
IUnknown* makeEffect(const GUID& iid)
{
    return new CEffect<Record>(iid);
}

const SEffectClass effectClasses[] = {
    {&GUID_DSFX_STANDARD_CHORUS, &IID_IDirectSoundFXChorus8, &makeEffect<DSFXChorus>},
    {&GUID_DSFX_STANDARD_COMPRESSOR, &IID_IDirectSoundFXCompressor8, &makeEffect<DSFXCompressor>},
    {&GUID_DSFX_STANDARD_DISTORTION, &IID_IDirectSoundFXDistortion8, &makeEffect<DSFXDistortion>},
    {&GUID_DSFX_STANDARD_ECHO, &IID_IDirectSoundFXEcho8, &makeEffect<DSFXEcho>},
    {&GUID_DSFX_STANDARD_FLANGER, &IID_IDirectSoundFXFlanger8, &makeEffect<DSFXFlanger>},
    {&GUID_DSFX_STANDARD_GARGLE, &IID_IDirectSoundFXGargle8, &makeEffect<DSFXGargle>},
    {&GUID_DSFX_STANDARD_I3DL2REVERB, &IID_IDirectSoundFXI3DL2Reverb8, &makeEffect<DSFXI3DL2Reverb>},
    {&GUID_DSFX_STANDARD_PARAMEQ, &IID_IDirectSoundFXParamEq8, &makeEffect<DSFXParamEq>},
    {&GUID_DSFX_WAVES_REVERB, &IID_IDirectSoundFXWavesReverb8, &makeEffect<DSFXWavesReverb>},
};

// Null for an unknown class, which SetFX reports as DSFXR_UNKNOWN.
const SEffectClass* findEffectClass(const GUID& classId)
{
    for (const SEffectClass& c : effectClasses)
        if (*c.classId == classId)
            return &c;
    return nullptr;
}

// Owns one reference to object, given up when SetFX replaces the chain or the buffer is destroyed.
struct SRunningEffect
{
    GUID classId;
    IUnknown* object;
};

using SampleMemory = std::shared_ptr<u8>;

// A playable buffer and its 3D side in one object. Both interfaces derive from IUnknown, and the
// one AddRef and Release override both, so there is a single count. The format members are const
// and read without a lock; cursor, volume, pan and 3D state change under layerLock.
class CSecondary final : public IDirectSoundBuffer8, public IDirectSound3DBuffer, CObjectCount
{
public:
    // Takes layerLock itself, so the caller must not hold it. The 3D refusal is read once here;
    // switching it later does not alter buffers that already exist.
    CSecondary(CDevice* device, u32 flags, const WAVEFORMATEX& format, u32 bytes, SampleMemory memory)
        : device(device), flags(flags), channels(format.nChannels), bits(format.wBitsPerSample),
          blockAlign(format.nBlockAlign), baseRate(format.nSamplesPerSec), frequency(format.nSamplesPerSec),
          bytes(bytes), frames(bytes / format.nBlockAlign), memory(std::move(memory)),
          spatial((flags & DSBCAPS_CTRL3D) && !refuse3D.load())
    {
        // Joining the list comes last, because the mixer may read the buffer as soon as the lock
        // is free.
        device->AddRef();
        std::lock_guard<std::mutex> lock(layerLock);
        device->buffers.push_back(this);
    }

    // A duplicate: the same memory and format, its own cursor and state.
    CSecondary(const CSecondary& original)
        : IDirectSoundBuffer8(), IDirectSound3DBuffer(), CObjectCount(), device(original.device),
          flags(original.flags), channels(original.channels), bits(original.bits), blockAlign(original.blockAlign),
          baseRate(original.baseRate), frequency(original.frequency), bytes(original.bytes),
          frames(original.frames), memory(original.memory), spatial(original.spatial), volume(original.volume),
          pan(original.pan), state3D(original.state3D), pending3D(original.pending3D)
    {
        // Cursor, playing state and effects keep their defaults, so a duplicate starts stopped at
        // frame 0 whatever the original is doing. Locking here would deadlock, as std::mutex is
        // not recursive.
        device->AddRef();
        device->buffers.push_back(this); // the caller holds layerLock
    }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // IUnknown is answered through IDirectSoundBuffer8 whichever interface was asked, since
        // COM compares objects by that one pointer.
        if (iid == IID_IUnknown || iid == IID_IDirectSoundBuffer || (device->is8 && iid == IID_IDirectSoundBuffer8)) {
            *object = static_cast<IDirectSoundBuffer8*>(this);
        } else if (iid == IID_IDirectSound3DBuffer && spatial && !failing(EDirectSoundCall::Buffer3DQuery)) {
            *object = static_cast<IDirectSound3DBuffer*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULX_DS_REFCOUNT

    HRESULT GetCurrentPosition(u32* playCursor, u32* writeCursor) override
    {
        if (failing(EDirectSoundCall::GetCurrentPosition))
            return E_FAIL;
        std::lock_guard<std::mutex> lock(layerLock);
        // Cursors are kept in frames and reported in bytes: frame 100 of 16-bit stereo is byte
        // 400.
        const u32 play = static_cast<u32>(frame) * blockAlign;
        if (playCursor)
            *playCursor = play;
        if (writeCursor)
            *writeCursor = writeCursorBytes();
        return S_OK;
    }
    HRESULT GetFrequency(u32* out) override
    {
        if (!out)
            return DSERR_INVALIDPARAM;
        // Frequency, pan and volume each have to be requested by a flag at creation; without it
        // both the getter and the setter refuse.
        if (!(flags & DSBCAPS_CTRLFREQUENCY))
            return DSERR_CONTROLUNAVAIL;
        std::lock_guard<std::mutex> lock(layerLock);
        *out = frequency;
        return S_OK;
    }
    HRESULT GetPan(s32* out) override
    {
        if (!out)
            return DSERR_INVALIDPARAM;
        if (!(flags & DSBCAPS_CTRLPAN))
            return DSERR_CONTROLUNAVAIL;
        std::lock_guard<std::mutex> lock(layerLock);
        *out = pan;
        return S_OK;
    }
    // `looping` keeps its value after Stop, so the looping bit is reported only together with
    // playing.
    HRESULT GetStatus(u32* status) override
    {
        if (!status)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(layerLock);
        *status = (playing ? DSBSTATUS_PLAYING : 0) | (playing && looping ? DSBSTATUS_LOOPING : 0);
        return S_OK;
    }
    HRESULT GetVolume(s32* out) override
    {
        if (!out)
            return DSERR_INVALIDPARAM;
        if (!(flags & DSBCAPS_CTRLVOLUME))
            return DSERR_CONTROLUNAVAIL;
        std::lock_guard<std::mutex> lock(layerLock);
        *out = volume;
        return S_OK;
    }

    // Hands out pointers into the sample ring, in two parts when the range runs past the end. In a
    // buffer of 1000 bytes, offset 900 with count 300 gives 100 bytes at 900 and 200 at the start.
    // The outputs are cleared before the later checks, so those failures leave null pointers and
    // zero sizes.
    HRESULT Lock(u32 offset, u32 count, void** part1, u32* bytes1, void** part2, u32* bytes2, u32 lockFlags) override
    {
        if (!part1 || !bytes1)
            return DSERR_INVALIDPARAM;
        *part1 = nullptr;
        *bytes1 = 0;
        if (part2)
            *part2 = nullptr;
        if (bytes2)
            *bytes2 = 0;
        if (failing(EDirectSoundCall::Lock))
            return E_FAIL;
        std::lock_guard<std::mutex> lock(layerLock);
        // The entire-buffer flag overrides both arguments and also the write cursor flag. With the
        // write cursor, the caller's count still applies.
        if (lockFlags & DSBLOCK_ENTIREBUFFER) {
            offset = 0;
            count = bytes;
        } else if (lockFlags & DSBLOCK_FROMWRITECURSOR) {
            offset = writeCursorBytes();
        }
        // An offset below bytes keeps the subtraction below from wrapping. A count of at most
        // bytes keeps the second part from running into the first.
        if (offset >= bytes || count == 0 || count > bytes)
            return DSERR_INVALIDPARAM;
        const u32 first = std::min(count, bytes - offset);
        *part1 = memory.get() + offset;
        *bytes1 = first;
        // A caller that passes no second pair gets the first part alone and sees from its size
        // that the range was cut.
        if (first < count && part2 && bytes2) {
            *part2 = memory.get();
            *bytes2 = count - first;
        }
        // Recorded after the flags were resolved, so a lock at the write cursor shows the offset
        // really used.
        record([&](SDirectSoundRecords& r) { r.locks.push_back({offset, count, lockFlags}); });
        return S_OK;
    }
    // Samples were written straight into memory, so nothing is copied here; the call checks that
    // the pointers could have come from Lock. The first part has to lie inside the buffer, and a
    // second part must begin at its first byte, where a wrapped range goes on.
    HRESULT Unlock(void* part1, u32 bytes1, void* part2, u32 bytes2) override
    {
        if (failing(EDirectSoundCall::Unlock))
            return E_FAIL;
        u8* const begin = memory.get();
        auto inside = [&](void* part, u32 n) {
            auto* p = static_cast<u8*>(part);
            // The length is compared with the room left after p, because forming p + n could pass
            // the end of the memory.
            return p >= begin && p < begin + bytes && n <= static_cast<u32>(begin + bytes - p);
        };
        if (!part1 || !inside(part1, bytes1))
            return DSERR_INVALIDPARAM;
        if (part2 && (part2 != begin || bytes2 > bytes))
            return DSERR_INVALIDPARAM;
        return S_OK;
    }

    // The cursor is left alone, so Play after Stop resumes where it was. On a buffer that is
    // already playing it just changes the looping mode.
    HRESULT Play(u32 reserved, u32 priority, u32 playFlags) override
    {
        if (reserved != 0 || priority != 0 || (playFlags & ~DSBPLAY_LOOPING))
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(layerLock);
        playing = true;
        looping = (playFlags & DSBPLAY_LOOPING) != 0;
        return S_OK;
    }
    HRESULT SetCurrentPosition(u32 position) override
    {
        if (position >= bytes)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(layerLock);
        // A position inside a frame goes down to its start: byte 7 with 4-byte frames is frame 1.
        // Clearing the fraction drops what was left of the old position.
        frame = position / blockAlign;
        fraction = 0;
        return S_OK;
    }
    HRESULT SetFrequency(u32 value) override
    {
        if (!(flags & DSBCAPS_CTRLFREQUENCY))
            return DSERR_CONTROLUNAVAIL;
        if (value != DSBFREQUENCY_ORIGINAL && (value < DSBFREQUENCY_MIN || value > DSBFREQUENCY_MAX))
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(layerLock);
        // The special value is replaced by the real rate here, so the mixer, the write cursor and
        // GetFrequency deal with plain rates.
        frequency = value == DSBFREQUENCY_ORIGINAL ? baseRate : value;
        return S_OK;
    }
    HRESULT SetPan(s32 value) override
    {
        if (!(flags & DSBCAPS_CTRLPAN))
            return DSERR_CONTROLUNAVAIL;
        if (value < DSBPAN_LEFT || value > DSBPAN_RIGHT)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(layerLock);
        pan = value;
        return S_OK;
    }
    HRESULT SetVolume(s32 value) override
    {
        if (!(flags & DSBCAPS_CTRLVOLUME))
            return DSERR_CONTROLUNAVAIL;
        if (value < DSBVOLUME_MIN || value > DSBVOLUME_MAX)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(layerLock);
        volume = value;
        return S_OK;
    }
    HRESULT Stop() override
    {
        std::lock_guard<std::mutex> lock(layerLock);
        playing = false;
        return S_OK;
    }

    // Replaces the whole chain or leaves it as it was. A first pass judges the entries, a second
    // builds the objects, so one unknown class among three gives DSERR_FXUNAVAILABLE and the old
    // chain stays. A count of zero removes the chain, and a playing buffer is refused.
    HRESULT SetFX(u32 effectCount, const DSEFFECTDESC* effects, u32* results) override
    {
        if (failing(EDirectSoundCall::SetFX))
            return E_FAIL;
        if (!(flags & DSBCAPS_CTRLFX))
            return DSERR_CONTROLUNAVAIL;
        if (effectCount > 0 && !effects)
            return DSERR_INVALIDPARAM;
        std::vector<IUnknown*> dropped;
        {
            std::lock_guard<std::mutex> lock(layerLock);
            if (playing)
                return DSERR_INVALIDCALL;
            bool known = true;
            for (u32 i = 0; i < effectCount; ++i) {
                const bool sized = effects[i].dwSize == DSEFFECTDESC_SIZE32 || effects[i].dwSize == sizeof(DSEFFECTDESC);
                const bool found = sized && findEffectClass(effects[i].guidDSFXClass);
                if (results)
                    results[i] = found ? DSFXR_LOCSOFTWARE : DSFXR_UNKNOWN;
                // There is no early exit, so results gets a verdict for every entry even after one
                // has failed.
                known = known && found;
            }
            if (!known)
                return DSERR_FXUNAVAILABLE;
            // Old objects are gathered here and released after the block, when layerLock is free
            // again.
            for (const SRunningEffect& e : running)
                dropped.push_back(e.object);
            running.clear();
            for (u32 i = 0; i < effectCount; ++i) {
                const SEffectClass* c = findEffectClass(effects[i].guidDSFXClass);
                running.push_back({*c->classId, c->make(*c->iid)});
            }
        }
        for (IUnknown* object : dropped)
            object->Release();
        record([](SDirectSoundRecords& r) { ++r.effectChains; });
        return S_OK;
    }
    HRESULT GetObjectInPath(REFGUID effectClass, u32 index, REFGUID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        std::lock_guard<std::mutex> lock(layerLock);
        // index counts among effects of the same class: in echo, chorus, echo, index 1 of echo is
        // the third entry. The && keeps `seen` from advancing on other classes. The reference for
        // the caller is added under the lock, before SetFX could drop the effect.
        u32 seen = 0;
        for (const SRunningEffect& e : running)
            if (e.classId == effectClass && seen++ == index)
                return e.object->QueryInterface(iid, object);
        return DSERR_OBJECTNOTFOUND;
    }

    // 3D buffer.
    HRESULT GetMaxDistance(float* out) override { return get3D(out, &S3DState::maxDistance); }
    HRESULT GetMinDistance(float* out) override { return get3D(out, &S3DState::minDistance); }
    HRESULT GetPosition(D3DVECTOR* out) override { return get3D(out, &S3DState::position); }
    HRESULT GetVelocity(D3DVECTOR* out) override { return get3D(out, &S3DState::velocity); }
    HRESULT SetMaxDistance(float distance, u32 apply) override
    {
        // NaN and infinity are refused at the door, since gains() would carry them into the mixed
        // samples.
        if (!finite(distance) || distance < 0)
            return DSERR_INVALIDPARAM;
        return set3D(apply, [&](S3DState& s) { s.maxDistance = distance; });
    }
    HRESULT SetMinDistance(float distance, u32 apply) override
    {
        if (!finite(distance) || distance < 0)
            return DSERR_INVALIDPARAM;
        return set3D(apply, [&](S3DState& s) { s.minDistance = distance; });
    }
    HRESULT SetPosition(float x, float y, float z, u32 apply) override
    {
        if (!finite(x) || !finite(y) || !finite(z))
            return DSERR_INVALIDPARAM;
        return set3D(apply, [&](S3DState& s) { s.position = {x, y, z}; });
    }
    HRESULT SetVelocity(float x, float y, float z, u32 apply) override
    {
        if (!finite(x) || !finite(y) || !finite(z))
            return DSERR_INVALIDPARAM;
        return set3D(apply, [&](S3DState& s) { s.velocity = {x, y, z}; });
    }

    // Under layerLock.
    void commit3D() { state3D = pending3D; }
    void mixInto(s32* out, u32 count, const SListenerState& listener);

    CDevice* const device;
    const u32 flags;

private:
    // The buffer leaves the list first, so no mix can reach it any more. The device is released
    // last, because that may delete the device and the list with it.
    ~CSecondary() override
    {
        {
            std::lock_guard<std::mutex> lock(layerLock);
            auto& list = device->buffers;
            list.erase(std::remove(list.begin(), list.end(), this), list.end());
        }
        for (const SRunningEffect& e : running)
            e.object->Release();
        device->Release();
    }

    u32 writeCursorBytes() const
    {
        // While stopped, the write cursor equals the play cursor. While playing at 44100 Hz the
        // lead is 441 frames; std::max keeps it at one frame or more, and the modulo wraps it at
        // the end of the buffer.
        if (!playing)
            return static_cast<u32>(frame) * blockAlign;
        // About 10 ms ahead of the play cursor.
        const u64 lead = std::max<u32>(1, frequency / 100);
        return static_cast<u32>((frame + lead) % frames) * blockAlign;
    }

    // The member pointer picks the field, so the getters share one null check and one lock. They
    // read the state in force: a deferred value shows up only after the commit.
    template <class T>
    HRESULT get3D(T* out, T S3DState::*field)
    {
        if (!out)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(layerLock);
        *out = state3D.*field;
        return S_OK;
    }
    // The change goes into pending3D in both modes. If an immediate position went into state3D
    // alone, the next commit would put the older pending position back.
    template <class F>
    HRESULT set3D(u32 apply, F change)
    {
        if (!validApply(apply))
            return DSERR_INVALIDPARAM;
        {
            std::lock_guard<std::mutex> lock(layerLock);
            change(pending3D);
            if (apply == DS3D_IMMEDIATE)
                change(state3D);
        }
        if (apply == DS3D_DEFERRED)
            record([](SDirectSoundRecords& r) { ++r.deferredSettings; });
        return S_OK;
    }

    // Gives one frame on the 16-bit scale; `at` must be below frames. 8-bit samples are unsigned
    // around 128, so 0 becomes -32768 and 255 becomes 32512. memcpy reads 16-bit samples without
    // needing alignment, and a mono sample goes to both sides.
    void readFrame(u64 at, float& left, float& right) const
    {
        const u8* p = memory.get() + at * blockAlign;
        auto sample = [&](u32 channel) -> float {
            if (bits == 8)
                return static_cast<float>((static_cast<int>(p[channel]) - 128) * 256);
            s16 v;
            std::memcpy(&v, p + channel * 2, 2);
            return static_cast<float>(v);
        };
        left = sample(0);
        right = channels == 2 ? sample(1) : left;
    }

    void gains(const SListenerState& listener, float& left, float& right) const;

    const u16 channels;
    const u16 bits;
    const u32 blockAlign;
    const u32 baseRate;
    u32 frequency;
    const u32 bytes;
    const u64 frames;
    const SampleMemory memory;
    // False when 3D was refused at creation, even with the 3D flag set. Such a buffer plays
    // without distance or side and gives no 3D interface.
    const bool spatial;
    s32 volume = 0;
    s32 pan = 0;
    bool playing = false;
    bool looping = false;
    u64 frame = 0;    // the play cursor, in frames
    u64 fraction = 0; // towards the next frame, in 1/SinkRate
    S3DState state3D, pending3D;
    std::vector<SRunningEffect> running;

    friend class CDevice;
};

// Multiplies volume, pan, distance and side into one factor per ear. mixInto asks once per block
// under layerLock, so a moving source changes in steps of a block.
void CSecondary::gains(const SListenerState& listener, float& left, float& right) const
{
    const float g = (flags & DSBCAPS_CTRLVOLUME) ? attenuation(volume) : 1.f;
    left = right = g;
    // Pan lowers the far side and leaves the near one alone: +600 brings the left to about half
    // and does not touch the right.
    if ((flags & DSBCAPS_CTRLPAN) && pan != 0) {
        if (pan > 0)
            left *= attenuation(-pan);
        else
            right *= attenuation(pan);
    }
    if (!spatial)
        return;
    const float dx = state3D.position.x - listener.position.x;
    const float dy = state3D.position.y - listener.position.y;
    const float dz = state3D.position.z - listener.position.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float minD = state3D.minDistance;
    // With minimum 1 and rolloff 1, a distance of 4 gives 1 / (1 + 3) = 0.25; rolloff 0 gives 1 at
    // any distance. A maximum below the minimum counts as the minimum. A zero denominator, as when
    // minimum and rolloff are both zero, leaves the gain unchanged.
    if (d > minD) {
        const float held = std::min(d, std::max(minD, state3D.maxDistance));
        const float denominator = minD + listener.rolloff * (held - minD);
        const float g3 = denominator > 0 ? minD / denominator : 1.f;
        left *= g3;
        right *= g3;
    }
    // The side: the source's direction along the listener's right axis
    // (top x front in this left-handed frame); the far ear loses up to 10 dB.
    const D3DVECTOR& f = listener.front;
    const D3DVECTOR& t = listener.top;
    // The default front (0, 0, 1) and top (0, 1, 0) give (1, 0, 0), so a source at positive x is
    // on the right.
    float rx = t.y * f.z - t.z * f.y, ry = t.z * f.x - t.x * f.z, rz = t.x * f.y - t.y * f.x;
    const float rl = std::sqrt(rx * rx + ry * ry + rz * rz);
    // A source at the listener's own position, or a top parallel to the front, has no side, and
    // the division would be by zero.
    if (d > 0 && rl > 0) {
        // The cosine of the angle to the right axis: 1 is fully right, 0 straight ahead or behind.
        // The clamp takes off rounding errors. At 1 the left ear is multiplied by 10^(-0.5), about
        // 0.316.
        const float side = std::clamp((dx * rx + dy * ry + dz * rz) / (rl * d), -1.f, 1.f);
        const float far = std::pow(10.f, -std::fabs(side) * 1000.f / 2000.f);
        if (side > 0)
            left *= far;
        else
            right *= far;
    }
}

// Adds up to count frames to out, resampled to the output rate by linear interpolation, and moves
// the cursor on. It adds and does not overwrite, so mix() has to clear the sums first.
void CSecondary::mixInto(s32* out, u32 count, const SListenerState& listener)
{
    if (!playing || frames == 0)
        return;
    float gl, gr;
    gains(listener, gl, gr);
    const u64 step = frequency;
    for (u32 i = 0; i < count && playing; ++i) {
        float l0, r0, l1, r1;
        readFrame(frame, l0, r0);
        // The frame to interpolate towards. A loop blends its last frame into its first; a buffer
        // played once holds its last frame, which also avoids a read past the end.
        u64 next = frame + 1;
        if (next >= frames)
            next = looping ? 0 : frame;
        readFrame(next, l1, r1);
        const float t = static_cast<float>(fraction) / static_cast<float>(SinkRate);
        out[2 * i] += static_cast<s32>(std::lrint((l0 + (l1 - l0) * t) * gl));
        out[2 * i + 1] += static_cast<s32>(std::lrint((r0 + (r1 - r0) * t) * gr));
        // Whole numbers carry the position, so no rounding error builds up. At 22050 Hz the
        // fraction goes from 0 to 22050 and then to 44100, which moves the cursor one frame and
        // leaves 0: a source frame lasts two output frames.
        fraction += step;
        frame += fraction / SinkRate;
        fraction %= SinkRate;
        // One step can cross several frames, so a loop takes the remainder and does not simply
        // restart at 0. A buffer played once rewinds at its end, so the next Play starts from the
        // beginning, and the loop condition leaves the rest of the block untouched.
        if (frame >= frames) {
            if (looping) {
                frame %= frames;
            } else {
                playing = false;
                frame = 0;
                fraction = 0;
            }
        }
    }
}

// Sums in 32 bits and clamps once at the end, so the order of the buffers does not matter. 30000
// and 10000 make 40000, written as 32767, but a third buffer at -20000 brings the sum back to
// 20000. The caller holds layerLock.
void CDevice::mix(s16* samples, u32 frames)
{
    scratch.assign(static_cast<size_t>(frames) * 2, 0);
    for (CSecondary* buffer : buffers)
        buffer->mixInto(scratch.data(), frames, listener);
    for (size_t i = 0; i < scratch.size(); ++i)
        samples[i] = static_cast<s16>(std::clamp<s32>(scratch[i], -32768, 32767));
}

// Listener and buffers switch under one lock, so no block is mixed with a moved listener and
// sources still in their old places. The pending state is not cleared; later settings build on it.
void CDevice::commit()
{
    listener = pendingListener;
    for (CSecondary* buffer : buffers)
        buffer->commit3D();
}

// A view of the device's listener state with none of its own, so listeners of the same device see
// the same values. It refers to the device and not to the primary buffer, which may be released
// earlier.
class CListener final : public IDirectSound3DListener, CObjectCount
{
public:
    explicit CListener(CDevice* device) : device(device) { device->AddRef(); }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown || iid == IID_IDirectSound3DListener) {
            *object = static_cast<IDirectSound3DListener*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULX_DS_REFCOUNT

    HRESULT GetDistanceFactor(float* out) override { return get(out, &SListenerState::distanceFactor); }
    HRESULT GetDopplerFactor(float* out) override { return get(out, &SListenerState::doppler); }
    HRESULT GetOrientation(D3DVECTOR* front, D3DVECTOR* top) override
    {
        if (!front || !top)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(layerLock);
        *front = device->listener.front;
        *top = device->listener.top;
        return S_OK;
    }
    HRESULT GetPosition(D3DVECTOR* out) override { return get(out, &SListenerState::position); }
    HRESULT GetRolloffFactor(float* out) override { return get(out, &SListenerState::rolloff); }
    HRESULT GetVelocity(D3DVECTOR* out) override { return get(out, &SListenerState::velocity); }

    HRESULT SetDistanceFactor(float factor, u32 apply) override
    {
        if (!finite(factor) || factor <= 0)
            return DSERR_INVALIDPARAM;
        return set(apply, [&](SListenerState& s) { s.distanceFactor = factor; });
    }
    HRESULT SetDopplerFactor(float factor, u32 apply) override
    {
        if (!finite(factor) || factor < 0 || factor > 10)
            return DSERR_INVALIDPARAM;
        return set(apply, [&](SListenerState& s) { s.doppler = factor; });
    }
    HRESULT SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz, u32 apply) override
    {
        for (float v : {fx, fy, fz, tx, ty, tz})
            if (!finite(v))
                return DSERR_INVALIDPARAM;
        // A zero vector has no direction. Parallel vectors pass here, and gains() leaves out the
        // side for them.
        if ((fx == 0 && fy == 0 && fz == 0) || (tx == 0 && ty == 0 && tz == 0))
            return DSERR_INVALIDPARAM;
        return set(apply, [&](SListenerState& s) {
            s.front = {fx, fy, fz};
            s.top = {tx, ty, tz};
        });
    }
    HRESULT SetPosition(float x, float y, float z, u32 apply) override
    {
        if (!finite(x) || !finite(y) || !finite(z))
            return DSERR_INVALIDPARAM;
        return set(apply, [&](SListenerState& s) { s.position = {x, y, z}; });
    }
    HRESULT SetRolloffFactor(float factor, u32 apply) override
    {
        if (!finite(factor) || factor < 0 || factor > 10)
            return DSERR_INVALIDPARAM;
        return set(apply, [&](SListenerState& s) { s.rolloff = factor; });
    }
    HRESULT SetVelocity(float x, float y, float z, u32 apply) override
    {
        if (!finite(x) || !finite(y) || !finite(z))
            return DSERR_INVALIDPARAM;
        return set(apply, [&](SListenerState& s) { s.velocity = {x, y, z}; });
    }
    HRESULT CommitDeferredSettings() override
    {
        {
            std::lock_guard<std::mutex> lock(layerLock);
            device->commit();
        }
        record([](SDirectSoundRecords& r) { ++r.commits; });
        return S_OK;
    }

private:
    ~CListener() override { device->Release(); }

    template <class T>
    HRESULT get(T* out, T SListenerState::*field)
    {
        if (!out)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(layerLock);
        *out = device->listener.*field;
        return S_OK;
    }
    // As in CSecondary::set3D, an immediate change also goes into the pending state, so the next
    // commit does not undo it.
    template <class F>
    HRESULT set(u32 apply, F change)
    {
        if (!validApply(apply))
            return DSERR_INVALIDPARAM;
        {
            std::lock_guard<std::mutex> lock(layerLock);
            change(device->pendingListener);
            if (apply == DS3D_IMMEDIATE)
                change(device->listener);
        }
        if (apply == DS3D_DEFERRED)
            record([](SDirectSoundRecords& r) { ++r.deferredSettings; });
        return S_OK;
    }

    CDevice* const device;
};

// The primary buffer: only the way to the listener (and its own volume).
class CPrimary final : public IDirectSoundBuffer, CObjectCount
{
public:
    // It has no sample memory and is not in the device's list, so locking, playing and cursor
    // calls answer DSERR_INVALIDCALL.
    CPrimary(CDevice* device, u32 flags) : device(device), flags(flags) { device->AddRef(); }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown || iid == IID_IDirectSoundBuffer) {
            *object = static_cast<IDirectSoundBuffer*>(this);
            AddRef();
            return S_OK;
        }
        // A new listener starts with one reference, which passes to the caller, so there is no
        // AddRef on this path. The 3D flag must have been given at creation.
        if (iid == IID_IDirectSound3DListener && (flags & DSBCAPS_CTRL3D) &&
            !failing(EDirectSoundCall::ListenerQuery)) {
            *object = static_cast<IDirectSound3DListener*>(new CListener(device));
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULX_DS_REFCOUNT

    HRESULT GetCurrentPosition(u32*, u32*) override { return DSERR_INVALIDCALL; }
    HRESULT GetFrequency(u32*) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT GetPan(s32*) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT GetStatus(u32* status) override
    {
        if (!status)
            return DSERR_INVALIDPARAM;
        *status = 0;
        return S_OK;
    }
    HRESULT GetVolume(s32*) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT Lock(u32, u32, void**, u32*, void**, u32*, u32) override { return DSERR_INVALIDCALL; }
    HRESULT Play(u32, u32, u32) override { return DSERR_INVALIDCALL; }
    HRESULT SetCurrentPosition(u32) override { return DSERR_INVALIDCALL; }
    HRESULT SetFrequency(u32) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT SetPan(s32) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT SetVolume(s32) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT Stop() override { return DSERR_INVALIDCALL; }
    HRESULT Unlock(void*, u32, void*, u32) override { return DSERR_INVALIDCALL; }

private:
    ~CPrimary() override { device->Release(); }
    CDevice* const device;
    const u32 flags;
};

// The flags a secondary buffer may carry; a bit outside the mask makes the creation fail and is
// not silently dropped.
constexpr u32 SecondaryFlags = DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME |
                               DSBCAPS_CTRLFX | DSBCAPS_CTRL3D | DSBCAPS_GLOBALFOCUS |
                               DSBCAPS_GETCURRENTPOSITION2;
constexpr u32 PrimaryFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME |
                             DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;

// Primary and secondary requests follow opposite rules: a primary must come without size and
// format, a secondary needs both. *buffer is cleared right after the argument check, so later
// failures leave it null.
HRESULT CDevice::CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer** buffer, IUnknown* outer)
{
    if (!buffer || !description)
        return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (!initialized)
        return DSERR_UNINITIALIZED;
    if (outer)
        return DSERR_NOAGGREGATION;
    // The structure contains a pointer, so its size depends on the pointer width; either size is
    // accepted.
    if (description->dwSize != DSBUFFERDESC_SIZE32 && description->dwSize != sizeof(DSBUFFERDESC))
        return DSERR_INVALIDPARAM;
    const u32 flags = description->dwFlags;
    if (flags & DSBCAPS_PRIMARYBUFFER) {
        if (failing(EDirectSoundCall::PrimaryBuffer))
            return E_FAIL;
        if ((flags & ~PrimaryFlags) || description->dwBufferBytes != 0 || description->lpwfxFormat)
            return DSERR_INVALIDPARAM;
        if ((flags & DSBCAPS_CTRL3D) && refuse3D.load())
            return DSERR_CONTROLUNAVAIL;
        *buffer = new CPrimary(this, flags);
        record([&](SDirectSoundRecords& r) { r.createdFlags.push_back(flags); });
        return S_OK;
    }
    if (failing(EDirectSoundCall::CreateSoundBuffer))
        return E_FAIL;
    const WAVEFORMATEX* format = description->lpwfxFormat;
    if (!format || (flags & ~SecondaryFlags))
        return DSERR_INVALIDPARAM;
    // The derived fields have to agree with the others: 16-bit stereo at 44100 Hz needs a block of
    // 4 bytes and 176400 bytes per second. readFrame knows just these sample layouts, and the
    // CSecondary constructor divides by nBlockAlign, which this check keeps above zero.
    if (format->wFormatTag != WAVE_FORMAT_PCM || format->nChannels < 1 || format->nChannels > 2 ||
        (format->wBitsPerSample != 8 && format->wBitsPerSample != 16) ||
        format->nSamplesPerSec < DSBFREQUENCY_MIN || format->nSamplesPerSec > DSBFREQUENCY_MAX ||
        format->nBlockAlign != format->nChannels * format->wBitsPerSample / 8 ||
        format->nAvgBytesPerSec != format->nBlockAlign * format->nSamplesPerSec)
        return DSERR_BADFORMAT;
    const u32 bytes = description->dwBufferBytes;
    if (bytes < DSBSIZE_MIN || bytes > DSBSIZE_MAX)
        return DSERR_INVALIDPARAM;
    // A 3D buffer has to be mono and without pan control, because gains() places it left or right
    // by its position.
    if ((flags & DSBCAPS_CTRL3D) && (format->nChannels != 1 || (flags & DSBCAPS_CTRLPAN)))
        return DSERR_INVALIDPARAM;
    if ((flags & DSBCAPS_CTRLFX) && !is8)
        return DSERR_INVALIDPARAM;
    // The memory is shared with later duplicates and freed when the last of them goes. The deleter
    // is given because calloc needs free, not delete.
    SampleMemory memory(static_cast<u8*>(std::calloc(bytes, 1)), [](u8* p) { std::free(p); });
    if (!memory)
        return DSERR_OUTOFMEMORY;
    *buffer = static_cast<IDirectSoundBuffer8*>(new CSecondary(this, flags, *format, bytes, std::move(memory)));
    record([&](SDirectSoundRecords& r) { r.createdFlags.push_back(flags); });
    return S_OK;
}

// The duplicate plays the same memory, so samples written through one buffer are heard from both.
// Buffers with effects cannot be duplicated.
HRESULT CDevice::DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate)
{
    if (!original || !duplicate)
        return DSERR_INVALIDPARAM;
    *duplicate = nullptr;
    if (!initialized)
        return DSERR_UNINITIALIZED;
    // The cast gives null for a primary buffer. A buffer of another device is refused, since the
    // copy would join that device's list and not this one's.
    auto* source = dynamic_cast<CSecondary*>(original);
    if (!source || source->device != this)
        return DSERR_INVALIDPARAM;
    if (source->flags & DSBCAPS_CTRLFX)
        return DSERR_INVALIDCALL;
    {
        // The copy constructor expects the lock to be held, and volume, pan and 3D state are then
        // copied as one consistent set.
        std::lock_guard<std::mutex> lock(layerLock);
        *duplicate = static_cast<IDirectSoundBuffer8*>(new CSecondary(*source));
    }
    record([](SDirectSoundRecords& r) { ++r.duplicates; });
    return S_OK;
}

// A check without lasting effect: the level must be in range and the window must come from
// CreateWindowExA and still exist.
HRESULT CDevice::SetCooperativeLevel(HWND window, u32 level)
{
    if (failing(EDirectSoundCall::CooperativeLevel))
        return E_FAIL;
    if (!initialized)
        return DSERR_UNINITIALIZED;
    if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY)
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(windowGuard);
    if (!window || windows.count(window) == 0)
        return DSERR_INVALIDPARAM;
    return S_OK;
}

// Succeeds once per device. A failure leaves `initialized` false, so the call can be repeated.
// Null and GUID_NULL both skip the device check.
HRESULT CDevice::Initialize(const GUID* device)
{
    if (failing(EDirectSoundCall::Initialize))
        return E_FAIL;
    if (initialized)
        return DSERR_ALREADYINITIALIZED;
    if (device && !(*device == GUID_NULL)) {
        bool known = false;
        // GUIDs are worked out afresh from the names present now, so a device that has disappeared
        // since it was enumerated is refused.
        for (const std::string& name : deviceNames())
            known = known || directSoundDeviceGuid(name) == *device;
        if (!known)
            return DSERR_NODRIVER;
    }
    // Should a pull arrive before this returns, mix() finds an empty list and writes silence,
    // because buffers can be made only after `initialized` is set.
    output = pcmBackend().openOutput(SinkRate, 2, &pullFromDevice, this);
    if (!output)
        return DSERR_NODRIVER;
    initialized = true;
    return S_OK;
}

// The starting hash is a parameter so that one name can give two different values. Bytes are taken
// as unsigned; where char is signed, a byte above 127 would be sign-extended and change the
// result.
u64 fnv1a(const std::string& text, u64 hash)
{
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// The cast to unsigned char is needed because std::tolower is undefined for negative values other
// than EOF.
std::string lowerCase(const char* text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Only the address matters: it gives a unique handle that is not null. No HINSTANCE__ exists
// there, so it must not be dereferenced.
char moduleInstanceTag;
HINSTANCE__* const moduleInstance = reinterpret_cast<HINSTANCE__*>(&moduleInstanceTag);

} // namespace

// The first call on a thread returns S_OK and nested ones S_FALSE, which is also a success. Both
// raise the depth, so each needs its own CoUninitialize.
HRESULT CoInitialize(void*)
{
    if (comDepth++ > 0)
        return S_FALSE;
    record([](SDirectSoundRecords& r) { ++r.comThreadStarts; });
    return S_OK;
}

void CoUninitialize()
{
    // A surplus call stays at zero. The unsigned depth would otherwise wrap to a huge number and
    // COM would look started.
    if (comDepth > 0)
        --comDepth;
}

HRESULT CoCreateInstance(REFCLSID classId, IUnknown* outer, u32 context, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (failing(EDirectSoundCall::CoCreateInstance))
        return E_FAIL;
    if (comDepth == 0)
        return CO_E_NOTINITIALIZED;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    const bool is8 = classId == CLSID_DirectSound8;
    if (!(context & CLSCTX_INPROC_SERVER) || (!is8 && !(classId == CLSID_DirectSound)))
        return REGDB_E_CLASSNOTREG;
    // The classes live in "dsound.dll": without it they are not registered.
    ModuleHandle module = loadModule("dsound.dll");
    // Comparing the address of the entry tells the module registered by registerDirectSoundModule
    // from another one of the same name.
    if (!module ||
        findModuleEntry(module, "DirectSoundEnumerateA") != reinterpret_cast<ModuleEntryPoint>(&DirectSoundEnumerateA))
        return REGDB_E_CLASSNOTREG;
    auto* device = new CDevice(is8);
    // The device is born with one reference and QueryInterface adds the caller's. Releasing the
    // first leaves one on success; with an unsupported interface it deletes the device here.
    const HRESULT result = device->QueryInterface(iid, object);
    device->Release();
    return result;
}

LRESULT DefWindowProcA(HWND, u32, uintptr_t, intptr_t)
{
    return 0;
}

HINSTANCE GetModuleHandleA(const char*)
{
    return moduleInstance;
}

// Zero means failure, which includes a name already registered in any mix of upper and lower case.
// The size is read after the insertion, so the first class gets 0xC001.
ATOM RegisterClassA(const WNDCLASSA* windowClass)
{
    if (!windowClass || !windowClass->lpszClassName || !*windowClass->lpszClassName)
        return 0;
    std::lock_guard<std::mutex> lock(windowGuard);
    if (!windowClasses.insert(lowerCase(windowClass->lpszClassName)).second)
        return 0;
    return static_cast<ATOM>(0xC000 + windowClasses.size());
}

// Returns null unless the class was registered before. The title, style, position and parent are
// not used.
HWND CreateWindowExA(u32, const char* className, const char*, u32, s32, s32, s32, s32, HWND, void*, HINSTANCE,
                     void*)
{
    if (!className || failing(EDirectSoundCall::Window))
        return nullptr;
    std::lock_guard<std::mutex> lock(windowGuard);
    const std::string name = lowerCase(className);
    if (windowClasses.count(name) == 0)
        return nullptr;
    auto* window = new HWND__{name};
    windows.insert(window);
    // Counted by hand, since HWND__ does not derive from CObjectCount; DestroyWindow takes it
    // back.
    ++liveObjects;
    return window;
}

BOOL DestroyWindow(HWND window)
{
    std::lock_guard<std::mutex> lock(windowGuard);
    // The set recognises a live handle by its address alone, so destroying a window twice returns
    // FALSE without touching freed memory.
    if (!window || windows.erase(window) == 0)
        return FALSE;
    delete window;
    --liveObjects;
    return TRUE;
}

// The primary device comes first, with a null GUID. A callback that returns zero ends the listing,
// and the result is still S_OK.
HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, void* context)
{
    if (!callback)
        return DSERR_INVALIDPARAM;
    if (!callback(nullptr, "Primary Sound Driver", "", context))
        return S_OK;
    for (const std::string& name : deviceNames()) {
        // Lives for one round of the loop, so a callback that wants to keep the GUID has to copy
        // it.
        GUID guid = directSoundDeviceGuid(name);
        if (!callback(&guid, name.c_str(), "", context))
            break;
    }
    return S_OK;
}

// CoCreateInstance answers REGDB_E_CLASSNOTREG until this has run, as it looks for this very
// entry. The count passed has to match the number of entries.
void registerDirectSoundModule()
{
    const SModuleEntry entries[] = {
        {"DirectSoundEnumerateA", reinterpret_cast<ModuleEntryPoint>(&DirectSoundEnumerateA)},
    };
    registerModule("dsound.dll", entries, 1);
}

void unregisterDirectSoundModule()
{
    unregisterModule("dsound.dll");
}

// Test hooks.

void setDirectSoundCallFailing(EDirectSoundCall call, bool fail)
{
    // Count is the size of the array and not a call; used as an index it would lie one past the
    // end.
    if (call < EDirectSoundCall::Count)
        failingCalls[static_cast<int>(call)].store(fail);
}

void setDirectSoundDevices(const std::vector<std::string>* names)
{
    std::lock_guard<std::mutex> lock(testGuard);
    fixedDevicesSet = names != nullptr;
    // The names are copied, so the caller's vector need not outlive the call.
    fixedDevices = names ? *names : std::vector<std::string>();
}

void setDirectSound3DRefused(bool refused)
{
    refuse3D.store(refused);
}

SDirectSoundRecords directSoundRecords()
{
    std::lock_guard<std::mutex> lock(testGuard);
    return records;
}

// Objects and windows that are still alive stay alive and counted, so leaks remain visible
// afterwards. New windows need their class registered again. The two locks are taken one after the
// other, not nested.
void resetDirectSoundTesting()
{
    for (auto& f : failingCalls)
        f.store(false);
    refuse3D.store(false);
    {
        std::lock_guard<std::mutex> lock(testGuard);
        records = SDirectSoundRecords();
        fixedDevicesSet = false;
        fixedDevices.clear();
    }
    std::lock_guard<std::mutex> lock(windowGuard);
    windowClasses.clear();
}

int liveDirectSoundObjects()
{
    return liveObjects.load();
}

// Two FNV-1a hashes of the name: stable across runs, so that a saved
// device identifier keeps naming the same device.
GUID directSoundDeviceGuid(const std::string& name)
{
    // Different starting values make the two hashes differ. The first fills Data1 to Data3, the
    // second the eight bytes of Data4.
    const u64 a = fnv1a(name, 0xcbf29ce484222325ull);
    const u64 b = fnv1a(name, 0x84222325cbf29ce4ull);
    GUID guid;
    guid.Data1 = static_cast<u32>(a >> 32);
    guid.Data2 = static_cast<u16>(a >> 16);
    // Keeps the low 12 bits of the first hash and puts version 5 in the top four: an ending of
    // 9ABC becomes 0x5ABC.
    guid.Data3 = static_cast<u16>((a & 0x0FFF) | 0x5000); // a name-based GUID
    // Written from the highest byte down by shifting, so the bytes do not depend on the byte order
    // of the machine.
    for (int i = 0; i < 8; ++i)
        guid.Data4[i] = static_cast<u8>(b >> (56 - 8 * i));
    // Sets the top two bits to binary 10, the variant of standard GUIDs: 0xFF becomes 0xBF.
    guid.Data4[0] = static_cast<u8>((guid.Data4[0] & 0x3F) | 0x80);
    return guid;
}

} // namespace os
} // namespace ulx

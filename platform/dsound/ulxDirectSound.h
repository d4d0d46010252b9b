#pragma once
// Stand-in for the DirectSound 8 and DirectSound calls the sound library
// makes: a COM shim, a hidden-window handle for the cooperative level, the
// device enumeration of "dsound.dll", and a device whose secondary buffers
// are mixed in software into the process's PCM output (platform/audio).
// Values are this layer's own except the record sizes the callers write
// (36 for a buffer description, 32 for an effect description, made on
// 32-bit machines): the size fields accept those as well as this machine's.
// Effects are recorded with their parameters but not processed.

#include "foundation/core/ulxTypes.h"
#include "platform/waveout/ulxWaveOut.h" // WAVEFORMATEX, WAVE_FORMAT_PCM

#include <cstdint>

namespace ulx {
namespace os {

using HRESULT = s32;
using BOOL = s32;
#ifndef TRUE
constexpr BOOL TRUE = 1;
#endif
#ifndef FALSE
constexpr BOOL FALSE = 0;
#endif

constexpr bool SUCCEEDED(HRESULT result)
{
    return result >= 0;
}
constexpr bool FAILED(HRESULT result)
{
    return result < 0;
}

struct GUID
{
    u32 Data1 = 0;
    u16 Data2 = 0;
    u16 Data3 = 0;
    u8 Data4[8] = {};
};

inline bool operator==(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}

using REFGUID = const GUID&;
using REFIID = const GUID&;
using REFCLSID = const GUID&;

// Results. Success codes are >= 0.
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT DSERR_INVALIDPARAM = static_cast<HRESULT>(0x88780001u);
constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780002u);
constexpr HRESULT DSERR_UNINITIALIZED = static_cast<HRESULT>(0x88780003u);
constexpr HRESULT DSERR_ALREADYINITIALIZED = static_cast<HRESULT>(0x88780004u);
constexpr HRESULT DSERR_CONTROLUNAVAIL = static_cast<HRESULT>(0x88780005u);
constexpr HRESULT DSERR_BADFORMAT = static_cast<HRESULT>(0x88780006u);
constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780007u);
constexpr HRESULT DSERR_NOAGGREGATION = static_cast<HRESULT>(0x88780008u);
constexpr HRESULT DSERR_FXUNAVAILABLE = static_cast<HRESULT>(0x88780009u);
constexpr HRESULT DSERR_OBJECTNOTFOUND = static_cast<HRESULT>(0x8878000Au);
constexpr HRESULT DSERR_GENERIC = static_cast<HRESULT>(0x8878000Bu);
constexpr HRESULT DSERR_OUTOFMEMORY = static_cast<HRESULT>(0x8878000Cu);

// Per-effect results of SetFX.
constexpr u32 DSFXR_LOCSOFTWARE = 1;
constexpr u32 DSFXR_UNKNOWN = 2;

// COM.
constexpr u32 CLSCTX_INPROC_SERVER = 0x1;

// Buffer capabilities (DSBUFFERDESC::dwFlags).
constexpr u32 DSBCAPS_PRIMARYBUFFER = 0x00000001;
constexpr u32 DSBCAPS_STATIC = 0x00000002;
constexpr u32 DSBCAPS_CTRLFREQUENCY = 0x00000020;
constexpr u32 DSBCAPS_CTRLPAN = 0x00000040;
constexpr u32 DSBCAPS_CTRLVOLUME = 0x00000080;
constexpr u32 DSBCAPS_CTRLFX = 0x00000200;
constexpr u32 DSBCAPS_CTRL3D = 0x00000010;
constexpr u32 DSBCAPS_GLOBALFOCUS = 0x00008000;
constexpr u32 DSBCAPS_GETCURRENTPOSITION2 = 0x00010000;

constexpr u32 DSBPLAY_LOOPING = 0x1;
// Bits: a looping buffer that plays reports both.
constexpr u32 DSBSTATUS_PLAYING = 0x1;
constexpr u32 DSBSTATUS_LOOPING = 0x4;

constexpr u32 DSBLOCK_FROMWRITECURSOR = 0x1;
constexpr u32 DSBLOCK_ENTIREBUFFER = 0x2;

constexpr u32 DSSCL_NORMAL = 1;
constexpr u32 DSSCL_PRIORITY = 2;
constexpr u32 DSSCL_EXCLUSIVE = 3;
constexpr u32 DSSCL_WRITEPRIMARY = 4;

constexpr u32 DS3D_IMMEDIATE = 0;
constexpr u32 DS3D_DEFERRED = 1;

constexpr s32 DSBVOLUME_MIN = -10000;
constexpr s32 DSBVOLUME_MAX = 0;
constexpr s32 DSBPAN_LEFT = -10000;
constexpr s32 DSBPAN_RIGHT = 10000;
constexpr u32 DSBFREQUENCY_ORIGINAL = 0;
constexpr u32 DSBFREQUENCY_MIN = 100;
constexpr u32 DSBFREQUENCY_MAX = 200000;
constexpr u32 DSBSIZE_MIN = 4;
constexpr u32 DSBSIZE_MAX = 0x0FFFFFFF;

// The sizes a 32-bit caller writes into the size fields.
constexpr u32 DSBUFFERDESC_SIZE32 = 36;
constexpr u32 DSEFFECTDESC_SIZE32 = 32;

struct DSBUFFERDESC
{
    u32 dwSize = 0;
    u32 dwFlags = 0;
    u32 dwBufferBytes = 0;
    u32 dwReserved = 0;
    WAVEFORMATEX* lpwfxFormat = nullptr;
    GUID guid3DAlgorithm;
};

struct DSEFFECTDESC
{
    u32 dwSize = 0;
    u32 dwFlags = 0;
    GUID guidDSFXClass;
    uintptr_t dwReserved1 = 0;
    uintptr_t dwReserved2 = 0;
};

struct D3DVECTOR
{
    float x = 0;
    float y = 0;
    float z = 0;
};

// Effect parameter records, fields in the order the effects take them.
struct DSFXChorus
{
    float fWetDryMix, fDepth, fFeedback, fFrequency;
    s32 lWaveform;
    float fDelay;
    s32 lPhase;
};
struct DSFXCompressor
{
    float fGain, fAttack, fRelease, fThreshold, fRatio, fPredelay;
};
struct DSFXDistortion
{
    float fGain, fEdge, fPostEQCenterFrequency, fPostEQBandwidth, fPreLowpassCutoff;
};
struct DSFXEcho
{
    float fWetDryMix, fFeedback, fLeftDelay, fRightDelay;
    s32 lPanDelay;
};
struct DSFXFlanger
{
    float fWetDryMix, fDepth, fFeedback, fFrequency;
    s32 lWaveform;
    float fDelay;
    s32 lPhase;
};
struct DSFXGargle
{
    u32 dwRateHz, dwWaveShape;
};
struct DSFXI3DL2Reverb
{
    s32 lRoom, lRoomHF;
    float flRoomRolloffFactor, flDecayTime, flDecayHFRatio;
    s32 lReflections;
    float flReflectionsDelay;
    s32 lReverb;
    float flReverbDelay, flDiffusion, flDensity, flHFReference;
};
struct DSFXParamEq
{
    float fCenter, fBandwidth, fGain;
};
struct DSFXWavesReverb
{
    float fInGain, fReverbMix, fReverbTime, fHighFreqRTRatio;
};

// Identifiers (values of this layer).
constexpr GUID makeDirectSoundGuid(u16 n)
{
    return GUID{0x756c7864u, 0x736e, n, {0x9b, 0x2e, 0x40, 0x11, 0x5a, 0x3c, 0x00, 0x01}};
}
inline constexpr GUID GUID_NULL{};
inline constexpr GUID IID_IUnknown = makeDirectSoundGuid(0x0001);
inline constexpr GUID CLSID_DirectSound = makeDirectSoundGuid(0x0010);
inline constexpr GUID CLSID_DirectSound8 = makeDirectSoundGuid(0x0011);
inline constexpr GUID IID_IDirectSound = makeDirectSoundGuid(0x0020);
inline constexpr GUID IID_IDirectSound8 = makeDirectSoundGuid(0x0021);
inline constexpr GUID IID_IDirectSoundBuffer = makeDirectSoundGuid(0x0030);
inline constexpr GUID IID_IDirectSoundBuffer8 = makeDirectSoundGuid(0x0031);
inline constexpr GUID IID_IDirectSound3DBuffer = makeDirectSoundGuid(0x0032);
inline constexpr GUID IID_IDirectSound3DListener = makeDirectSoundGuid(0x0033);
inline constexpr GUID GUID_DSFX_STANDARD_CHORUS = makeDirectSoundGuid(0x0100);
inline constexpr GUID GUID_DSFX_STANDARD_COMPRESSOR = makeDirectSoundGuid(0x0101);
inline constexpr GUID GUID_DSFX_STANDARD_DISTORTION = makeDirectSoundGuid(0x0102);
inline constexpr GUID GUID_DSFX_STANDARD_ECHO = makeDirectSoundGuid(0x0103);
inline constexpr GUID GUID_DSFX_STANDARD_FLANGER = makeDirectSoundGuid(0x0104);
inline constexpr GUID GUID_DSFX_STANDARD_GARGLE = makeDirectSoundGuid(0x0105);
inline constexpr GUID GUID_DSFX_STANDARD_I3DL2REVERB = makeDirectSoundGuid(0x0106);
inline constexpr GUID GUID_DSFX_STANDARD_PARAMEQ = makeDirectSoundGuid(0x0107);
inline constexpr GUID GUID_DSFX_WAVES_REVERB = makeDirectSoundGuid(0x0108);
inline constexpr GUID IID_IDirectSoundFXChorus8 = makeDirectSoundGuid(0x0200);
inline constexpr GUID IID_IDirectSoundFXCompressor8 = makeDirectSoundGuid(0x0201);
inline constexpr GUID IID_IDirectSoundFXDistortion8 = makeDirectSoundGuid(0x0202);
inline constexpr GUID IID_IDirectSoundFXEcho8 = makeDirectSoundGuid(0x0203);
inline constexpr GUID IID_IDirectSoundFXFlanger8 = makeDirectSoundGuid(0x0204);
inline constexpr GUID IID_IDirectSoundFXGargle8 = makeDirectSoundGuid(0x0205);
inline constexpr GUID IID_IDirectSoundFXI3DL2Reverb8 = makeDirectSoundGuid(0x0206);
inline constexpr GUID IID_IDirectSoundFXParamEq8 = makeDirectSoundGuid(0x0207);
inline constexpr GUID IID_IDirectSoundFXWavesReverb8 = makeDirectSoundGuid(0x0208);

// Reference counts are atomic: objects may be released on any thread.
class IUnknown
{
public:
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual u32 AddRef() = 0;
    virtual u32 Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

class IDirectSoundBuffer : public IUnknown
{
public:
    virtual HRESULT GetCurrentPosition(u32* playCursor, u32* writeCursor) = 0;
    virtual HRESULT GetFrequency(u32* frequency) = 0;
    virtual HRESULT GetPan(s32* pan) = 0;
    virtual HRESULT GetStatus(u32* status) = 0;
    virtual HRESULT GetVolume(s32* volume) = 0;
    virtual HRESULT Lock(u32 offset, u32 bytes, void** part1, u32* bytes1, void** part2, u32* bytes2,
                         u32 flags) = 0;
    virtual HRESULT Play(u32 reserved, u32 priority, u32 flags) = 0;
    virtual HRESULT SetCurrentPosition(u32 position) = 0;
    virtual HRESULT SetFrequency(u32 frequency) = 0;
    virtual HRESULT SetPan(s32 pan) = 0;
    virtual HRESULT SetVolume(s32 volume) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Unlock(void* part1, u32 bytes1, void* part2, u32 bytes2) = 0;
};

class IDirectSoundBuffer8 : public IDirectSoundBuffer
{
public:
    // results may be null; otherwise it receives one status per effect.
    virtual HRESULT SetFX(u32 effectCount, const DSEFFECTDESC* effects, u32* results) = 0;
    virtual HRESULT GetObjectInPath(REFGUID effectClass, u32 index, REFGUID iid, void** object) = 0;
};

class IDirectSound3DBuffer : public IUnknown
{
public:
    virtual HRESULT GetMaxDistance(float* distance) = 0;
    virtual HRESULT GetMinDistance(float* distance) = 0;
    virtual HRESULT GetPosition(D3DVECTOR* position) = 0;
    virtual HRESULT GetVelocity(D3DVECTOR* velocity) = 0;
    virtual HRESULT SetMaxDistance(float distance, u32 apply) = 0;
    virtual HRESULT SetMinDistance(float distance, u32 apply) = 0;
    virtual HRESULT SetPosition(float x, float y, float z, u32 apply) = 0;
    virtual HRESULT SetVelocity(float x, float y, float z, u32 apply) = 0;
};

class IDirectSound3DListener : public IUnknown
{
public:
    virtual HRESULT GetDistanceFactor(float* factor) = 0;
    virtual HRESULT GetDopplerFactor(float* factor) = 0;
    virtual HRESULT GetOrientation(D3DVECTOR* front, D3DVECTOR* top) = 0;
    virtual HRESULT GetPosition(D3DVECTOR* position) = 0;
    virtual HRESULT GetRolloffFactor(float* factor) = 0;
    virtual HRESULT GetVelocity(D3DVECTOR* velocity) = 0;
    virtual HRESULT SetDistanceFactor(float factor, u32 apply) = 0;
    virtual HRESULT SetDopplerFactor(float factor, u32 apply) = 0;
    virtual HRESULT SetOrientation(float frontX, float frontY, float frontZ, float topX, float topY, float topZ,
                                   u32 apply) = 0;
    virtual HRESULT SetPosition(float x, float y, float z, u32 apply) = 0;
    virtual HRESULT SetRolloffFactor(float factor, u32 apply) = 0;
    virtual HRESULT SetVelocity(float x, float y, float z, u32 apply) = 0;
    virtual HRESULT CommitDeferredSettings() = 0;
};

struct HWND__;
using HWND = HWND__*;

class IDirectSound : public IUnknown
{
public:
    // outer must be null (no aggregation).
    virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer** buffer,
                                      IUnknown* outer) = 0;
    virtual HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, u32 level) = 0;
    // Null or the zero GUID for the default device, else a GUID that the
    // enumeration gave.
    virtual HRESULT Initialize(const GUID* device) = 0;
};

class IDirectSound8 : public IDirectSound
{
};

// The effect objects that GetObjectInPath hands out: each stores the last
// record it was given.
template <class Record>
class IDirectSoundFX : public IUnknown
{
public:
    virtual HRESULT SetAllParameters(const Record* parameters) = 0;
    virtual HRESULT GetAllParameters(Record* parameters) = 0;
};
using IDirectSoundFXChorus8 = IDirectSoundFX<DSFXChorus>;
using IDirectSoundFXCompressor8 = IDirectSoundFX<DSFXCompressor>;
using IDirectSoundFXDistortion8 = IDirectSoundFX<DSFXDistortion>;
using IDirectSoundFXEcho8 = IDirectSoundFX<DSFXEcho>;
using IDirectSoundFXFlanger8 = IDirectSoundFX<DSFXFlanger>;
using IDirectSoundFXGargle8 = IDirectSoundFX<DSFXGargle>;
using IDirectSoundFXI3DL2Reverb8 = IDirectSoundFX<DSFXI3DL2Reverb>;
using IDirectSoundFXParamEq8 = IDirectSoundFX<DSFXParamEq>;
using IDirectSoundFXWavesReverb8 = IDirectSoundFX<DSFXWavesReverb>;

// COM: counted per thread. Object calls need no COM on the calling thread.
HRESULT CoInitialize(void* reserved);
void CoUninitialize();
// CLSID_DirectSound8 (IID_IDirectSound8 or IID_IDirectSound) or
// CLSID_DirectSound (IID_IDirectSound), in-process. Fails without
// CoInitialize on this thread and, as without the DLL, while "dsound.dll"
// is not registered with platform/modules.
HRESULT CoCreateInstance(REFCLSID classId, IUnknown* outer, u32 context, REFIID iid, void** object);

// The hidden window of the cooperative level: handles of this layer only.
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using LRESULT = intptr_t;
using WNDPROC = LRESULT (*)(HWND, u32, uintptr_t, intptr_t);
using ATOM = u16;
constexpr u32 WS_POPUP = 0x80000000u;

struct WNDCLASSA
{
    u32 style = 0;
    WNDPROC lpfnWndProc = nullptr;
    s32 cbClsExtra = 0;
    s32 cbWndExtra = 0;
    HINSTANCE hInstance = nullptr;
    void* hIcon = nullptr;
    void* hCursor = nullptr;
    void* hbrBackground = nullptr;
    const char* lpszMenuName = nullptr;
    const char* lpszClassName = nullptr;
};

LRESULT DefWindowProcA(HWND window, u32 message, uintptr_t wParam, intptr_t lParam);
HINSTANCE GetModuleHandleA(const char* moduleName);
// 0 for a null or nameless class, or a name registered before.
ATOM RegisterClassA(const WNDCLASSA* windowClass);
// Null unless the class was registered.
HWND CreateWindowExA(u32 exStyle, const char* className, const char* windowName, u32 style, s32 x, s32 y, s32 width,
                     s32 height, HWND parent, void* menu, HINSTANCE instance, void* parameter);
BOOL DestroyWindow(HWND window);

// The entry of "dsound.dll": the primary device first (null GUID), then one
// device per output of the PCM sink, its GUID derived from its name.
using LPDSENUMCALLBACKA = BOOL (*)(GUID* device, const char* description, const char* module, void* context);
HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, void* context);

// Puts "dsound.dll" into platform/modules (the programs call it at
// start-up; until then the machine has no DirectSound), and takes it out.
void registerDirectSoundModule();
void unregisterDirectSoundModule();

} // namespace os
} // namespace ulx

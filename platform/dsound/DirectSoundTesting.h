#pragma once
// Test hooks of the DirectSound stand-in: failing single calls, fixed
// devices, refusing 3D, records of what was made, and the live objects.

#include "platform/dsound/ulxDirectSound.h"

#include <string>
#include <vector>

namespace ulx {
namespace os {

enum class EDirectSoundCall
{
    Window,            // CreateWindowExA
    CoCreateInstance,
    Initialize,
    PrimaryBuffer,     // CreateSoundBuffer of a primary buffer
    ListenerQuery,     // QueryInterface for IID_IDirectSound3DListener
    CooperativeLevel,
    CreateSoundBuffer, // of a secondary buffer
    Buffer3DQuery,     // QueryInterface for IID_IDirectSound3DBuffer
    Lock,
    Unlock,
    GetCurrentPosition,
    SetFX,
    Count
};

// While set, every call of that kind fails (E_FAIL, or null for the window).
void setDirectSoundCallFailing(EDirectSoundCall call, bool failing);

// The devices enumerated after the primary one, in place of the sink's;
// null goes back to the sink's names.
void setDirectSoundDevices(const std::vector<std::string>* names);

// While set, devices have no 3D: a primary buffer with DSBCAPS_CTRL3D is
// refused and secondary buffers give no IDirectSound3DBuffer.
void setDirectSound3DRefused(bool refused);

struct SDirectSoundLockRecord
{
    u32 offset;
    u32 bytes;
    u32 flags;
};

struct SDirectSoundRecords
{
    std::vector<u32> createdFlags; // DSBUFFERDESC::dwFlags of every buffer made
    u32 duplicates = 0;
    std::vector<SDirectSoundLockRecord> locks;
    u32 deferredSettings = 0; // 3D settings given with DS3D_DEFERRED
    u32 commits = 0;
    u32 effectChains = 0; // SetFX calls that succeeded
    u32 comThreadStarts = 0; // CoInitialize calls that started COM on their thread
};

SDirectSoundRecords directSoundRecords();
// Clears the records, the failing calls, the devices, the 3D switch and
// the registered window classes.
void resetDirectSoundTesting();

// COM objects and windows alive now.
int liveDirectSoundObjects();

// The GUID the enumeration gives a device of that name.
GUID directSoundDeviceGuid(const std::string& name);

} // namespace os
} // namespace ulx

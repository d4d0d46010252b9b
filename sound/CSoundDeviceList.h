#pragma once
// Output device lists: the default entry, and for the DirectSound drivers
// every device that "dsound.dll" enumerates.

#include "sound/ISoundDeviceList.h"
#include "sound/svArray.h"
#include "sound/svString.h"

#include <cstdint>

namespace sonavert {

// A device GUID as DirectSound hands it out.
struct SDeviceGuid
{
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};
};

// DirectSoundEnumerateA and its callback (BOOL is an int, HRESULT a 32-bit
// int); the callback answers non-zero to go on.
using DirectSoundEnumerateCallback = int (*)(SDeviceGuid* guid, const char* description, const char* module,
                                             void* context);
using DirectSoundEnumerateFunction = int32_t (*)(DirectSoundEnumerateCallback callback, void* context);

class CSoundDeviceList : public ISoundDeviceList
{
public:
    // Holds the default device: empty identifier, "default device".
    CSoundDeviceList();

    int getCount() override;
    const char* getId(int index) override;
    const char* getDescription(int index) override;

    void addDevice(const char* id, const char* description);

    struct SSoundDevice
    {
        stringc identifier;
        stringc description;
        bool operator==(const SSoundDevice& other) const { return identifier == other.identifier; }
        bool operator<(const SSoundDevice& other) const { return identifier < other.identifier; }
    };

protected:
    array<SSoundDevice> entries;
};

// Lower-case 8-4-4-4-12 hexadecimal, without braces.
stringc formatDeviceGuid(const SDeviceGuid& guid);

class CSonavertDSDeviceListBase : public CSoundDeviceList
{
public:
    // The GUID of entry index (the zero GUID for the default entry), or null.
    const SDeviceGuid* getGuid(int index) const;

    void addGuidDevice(const SDeviceGuid& guid, const char* description);

protected:
    // Adds the default GUID and enumerates through "dsound.dll" when the
    // module is there.
    CSonavertDSDeviceListBase();

    array<SDeviceGuid> guids;
};

class CSonavertDS8SoundDeviceList : public CSonavertDSDeviceListBase
{
};

class CSonavertDSSoundDeviceList : public CSonavertDSDeviceListBase
{
};

// Called by DirectSoundEnumerateA for each device; skips the primary
// device (null GUID), which is the default entry already. Answers 1.
int enumerateDeviceCallback(SDeviceGuid* guid, const char* description, const char* module, void* list);

} // namespace sonavert

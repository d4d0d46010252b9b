/*
 * Builds device lists in which one index selects an identifier, a description and, for
 * DirectSound, a GUID. The base constructor puts the default device at index 0, and the
 * DirectSound constructor matches it with a zero GUID. Enumeration runs inside that constructor,
 * each reported device passing through the callback to addGuidDevice.
 */
#include "sound/CSoundDeviceList.h"

#include "platform/modules/ulxModules.h"

#include <cstdio>

namespace sonavert {

CSoundDeviceList::CSoundDeviceList()
{
    addDevice("", "default device");
}

int CSoundDeviceList::getCount()
{
    return entries.size();
}

const char* CSoundDeviceList::getId(int index)
{
    if (index < 0 || index >= entries.size())
        return nullptr;
    return entries[index].identifier.c_str();
}

const char* CSoundDeviceList::getDescription(int index)
{
    if (index < 0 || index >= entries.size())
        return nullptr;
    return entries[index].description.c_str();
}

void CSoundDeviceList::addDevice(const char* id, const char* description)
{
    SSoundDevice device;
    device.identifier = stringc(id);
    device.description = stringc(description);
    entries.pushBack(device);
}

stringc formatDeviceGuid(const SDeviceGuid& g)
{
    // 36 characters and the terminator take 37 bytes; a data1 of 0x1a prints as 0000001a.
    char text[40];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", static_cast<unsigned>(g.data1),
                  static_cast<unsigned>(g.data2), static_cast<unsigned>(g.data3), g.data4[0], g.data4[1], g.data4[2],
                  g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
    return stringc(text);
}

CSonavertDSDeviceListBase::CSonavertDSDeviceListBase()
{
    // Must precede enumeration, or the first device's GUID would land at index 0, beside the
    // default entry.
    guids.pushBack(SDeviceGuid());
    // Never freed, as the module registry never unloads.
    ulx::os::ModuleHandle module = ulx::os::loadModule("dsound.dll");
    if (!module)
        return;
    const auto enumerate =
        reinterpret_cast<DirectSoundEnumerateFunction>(ulx::os::findModuleEntry(module, "DirectSoundEnumerateA"));
    // The result is ignored; the default entry stands even if enumeration fails.
    if (enumerate)
        enumerate(enumerateDeviceCallback, this);
}

const SDeviceGuid* CSonavertDSDeviceListBase::getGuid(int index) const
{
    if (index < 0 || index >= guids.size())
        return nullptr;
    return &guids[index];
}

void CSonavertDSDeviceListBase::addGuidDevice(const SDeviceGuid& guid, const char* description)
{
    // Both arrays grow together; addDevice alone would leave the GUIDs of later entries one index
    // off.
    addDevice(formatDeviceGuid(guid).c_str(), description);
    guids.pushBack(guid);
}

int enumerateDeviceCallback(SDeviceGuid* guid, const char* description, const char*, void* list)
{
    if (guid && list)
        static_cast<CSonavertDSDeviceListBase*>(list)->addGuidDevice(*guid, description);
    return 1;
}

} // namespace sonavert

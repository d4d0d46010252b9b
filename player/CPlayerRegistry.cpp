#include "player/CPlayerRegistry.h"

#include "platform/registry/IRegistryStore.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace ulx;

bool readRegistryString(const char* subKey, const char* valueName, char* buffer, s32 size, s32* bytesRead)
{
    if (!buffer || size < 0)
        return false;
    // The store hands back the whole value; the cut to the caller's buffer is
    // made here, as a query into a buffer of that size would.
    std::string data;
    if (!os::registryStore().readValue(subKey, valueName, data))
        return false;
    const size_t count = std::min(data.size(), static_cast<size_t>(size));
    if (count)
        std::memcpy(buffer, data.data(), count);
    if (bytesRead)
        *bytesRead = static_cast<s32>(count);
    return true;
}

bool writeRegistryString(const char* subKey, const char* valueName, const char* text)
{
    const char* bytes = text ? text : "";
    const size_t length = std::strlen(bytes);
    if (length > static_cast<size_t>(INT32_MAX))
        return false;
    return os::registryStore().writeValue(subKey, valueName, os::ERVT_STRING, bytes, static_cast<s32>(length));
}

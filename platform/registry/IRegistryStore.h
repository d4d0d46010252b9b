#pragma once
// Named values under key paths of the current user, the way the player keeps
// its stored variables in the Windows registry ("Software\Tamvero\..." with
// single backslashes). Key paths and value names compare without regard to
// the case of 'A' to 'Z', as the registry's do; a value keeps the spelling of
// its first write. Value names are data: any bytes, never part of a path.
// One store serves the process at a time; tests install their own.

#include "foundation/core/ulxTypes.h"

#include <string>

namespace ulx {
namespace os {

// The registry's own type numbers.
enum ERegistryValueType : u32 {
    ERVT_STRING = 1,  // bytes as given, no terminating zero added
    ERVT_DWORD = 4    // exactly 4 bytes
};

class IRegistryStore
{
public:
    virtual ~IRegistryStore() = default;

    // The whole value and its type; false (both untouched) when the key or
    // the value does not exist or cannot be read. A null name is the empty
    // name, the key's default value.
    virtual bool readValue(const char* keyPath, const char* valueName, std::string& data,
                           ERegistryValueType* type = nullptr) = 0;

    // Creates the key when needed and sets the value, replacing an earlier
    // one of either type. A dword takes exactly 4 bytes. False when nothing
    // was stored; an earlier value then stays as it was.
    virtual bool writeValue(const char* keyPath, const char* valueName, ERegistryValueType type,
                            const void* data, s32 size) = 0;
};

// The store in use: the user's file store unless another is installed. Main
// thread only.
IRegistryStore& registryStore();

// Installs a replacement (not owned; null restores the user's store).
// Returns the one installed before, null for the user's.
IRegistryStore* setRegistryStore(IRegistryStore* store);

} // namespace os
} // namespace ulx

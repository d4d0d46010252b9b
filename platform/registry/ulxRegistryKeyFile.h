#pragma once
// The file that holds one registry key: its name on disk and its contents.
//
// Contents, little-endian: the 8 bytes "QBXKEY01", the value count (u32),
// then per value its name length (u32), name bytes, type (u32), data length
// (u32) and data bytes. Nothing may follow the last value.

#include "platform/registry/IRegistryStore.h"

#include <cstddef>
#include <string>
#include <vector>

namespace ulx {
namespace os {

struct SRegistryValue
{
    std::string name;
    ERegistryValueType type;
    std::string data;
};

// Limits that keep a damaged or hostile file from costing much; the
// registry's own limits on names and values are of the same order.
constexpr size_t REGISTRY_MAX_KEY_FILE_SIZE = 16u << 20;
constexpr size_t REGISTRY_MAX_NAME_LENGTH = 16383;
constexpr size_t REGISTRY_MAX_FILE_NAME_LENGTH = 200;

// The file name of a key path: components split at '\' (empty ones
// dropped), 'A' to 'Z' lowered, joined by '.', every byte but a-z, 0-9, '_'
// and '-' written as %XX, and ".key" appended. It never holds a '/' and is
// never "." or "..". Empty when the path is null or its name would be too
// long; the root key (an empty path) is "@root.key".
std::string registryKeyFileName(const char* keyPath);

// Parses the contents of a key file. False, with `values` empty and a reason
// in `error`, when the bytes are not a well-formed key file.
bool parseRegistryKeyFile(const void* bytes, size_t size, std::vector<SRegistryValue>& values,
                          const char** error = nullptr);

// The contents of a key file holding these values, in order.
std::string serializeRegistryKeyFile(const std::vector<SRegistryValue>& values);

// Whether two value names are the same name to the registry.
bool sameRegistryName(const std::string& a, const std::string& b);

} // namespace os
} // namespace ulx

#pragma once
// String values of the registry store under HKEY_CURRENT_USER, as the
// player keeps its stored variables: REG_SZ values holding a text without
// its terminating zero.

#include "foundation/core/ulxTypes.h"

// The player's registry key (single backslashes).
inline constexpr const char PLAYER_REGISTRY_KEY[] = "Software\\Tamvero\\QuindleboxApp";

// Copies at most size bytes of the value into the buffer and tells how many
// through bytesRead when given; nothing is terminated. A longer value gives
// its first size bytes. The value's type is not checked. False (buffer
// untouched) when the key or the value does not exist, or without a buffer.
bool readRegistryString(const char* subKey, const char* valueName, char* buffer, ulx::s32 size,
                        ulx::s32* bytesRead = nullptr);

// Creates the key when needed and sets the value as REG_SZ from the text's
// bytes up to, not including, its zero. False when nothing was stored.
bool writeRegistryString(const char* subKey, const char* valueName, const char* text);

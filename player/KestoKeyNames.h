#pragma once
// The program's names for keys: 50 fixed rows of a Windows virtual-key code
// and its name. Attributes name keys through it ("Key"), and its names are
// the literal list of every "Key" enum attribute.

#include "foundation/core/ulxTypes.h"

namespace ulx {

inline constexpr u32 KESTO_KEY_NAME_COUNT = 50;
// What a name outside the table gives: no event carries it.
inline constexpr s32 KESTO_KEY_NOT_NAMED = 255;

struct SKestoKeyName
{
    s32 code;
    const char* name;
};

// The rows in table order.
const SKestoKeyName* kestoKeyNameTable();

// The code of the first row of that name (exact comparison); 255 for a null
// name or one not in the table.
s32 getKeyCodeFromName(const char* name);
// The name of the first row with that code; "" for a code not in the table.
const char* getKeyNameFromCode(s32 code);

// The 50 names in table order, then a null entry; lives as long as the
// program.
const char* const* kestoKeyNameLiterals();

} // namespace ulx

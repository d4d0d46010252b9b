/*
 * Translates between key codes and names by linear search over one constant table, which also
 * feeds a null-terminated list of the names alone. Both are built at compile time and shared by
 * pointer, so callers free nothing.
 */
#include "player/KestoKeyNames.h"

#include <cstring>

namespace ulx {

namespace {

// The count must match the rows: a spare entry would hold a null name, which strcmp cannot take.
constexpr SKestoKeyName table[KESTO_KEY_NAME_COUNT] = {
    {1, "Left Mouse Button"}, {2, "Right Mouse Button"}, {27, "Escape"}, {13, "Enter"},
    {9, "Tab"},               {16, "Shift"},             {17, "Control"}, {32, "Space"},
    {37, "Left"},             {38, "Up"},                {39, "Right"},   {40, "Down"},
    {46, "Delete"},           {93, "App Menu Key"},
    {65, "A"}, {66, "B"}, {67, "C"}, {68, "D"}, {69, "E"}, {70, "F"}, {71, "G"}, {72, "H"}, {73, "I"},
    {74, "J"}, {75, "K"}, {76, "L"}, {77, "M"}, {78, "N"}, {79, "O"}, {80, "P"}, {81, "Q"}, {82, "R"},
    {83, "S"}, {84, "T"}, {85, "U"}, {86, "V"}, {87, "W"}, {88, "X"}, {89, "Y"}, {90, "Z"},
    {48, "0"}, {49, "1"}, {50, "2"}, {51, "3"}, {52, "4"}, {53, "5"}, {54, "6"}, {55, "7"}, {56, "8"},
    {57, "9"},
};

struct SLiterals
{
    const char* names[KESTO_KEY_NAME_COUNT + 1];
    constexpr SLiterals() : names{}
    {
        for (u32 i = 0; i < KESTO_KEY_NAME_COUNT; ++i)
            names[i] = table[i].name;
        // The extra last slot ends the list for callers that walk it without a count.
        names[KESTO_KEY_NAME_COUNT] = nullptr;
    }
};

constexpr SLiterals literals;

} // namespace

const SKestoKeyName* kestoKeyNameTable()
{
    return table;
}

// The match is exact and case-sensitive: "Escape" gives 27, "escape" gives KESTO_KEY_NOT_NAMED.
s32 getKeyCodeFromName(const char* name)
{
    if (!name)
        return KESTO_KEY_NOT_NAMED;
    for (const SKestoKeyName& row : table)
        if (std::strcmp(row.name, name) == 0)
            return row.code;
    return KESTO_KEY_NOT_NAMED;
}

const char* getKeyNameFromCode(s32 code)
{
    for (const SKestoKeyName& row : table)
        if (row.code == code)
            return row.name;
    // An unlisted code such as 112 gives empty text, not null.
    return "";
}

const char* const* kestoKeyNameLiterals()
{
    return literals.names;
}

} // namespace ulx

// The key-name table: its rows in order, both lookups over every row, and
// what names and codes outside it give.

#include "player/KestoKeyNames.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

using namespace ulx;

namespace {

// Since both lookups must return the very row they were asked about, this also proves that no name
// and no code occurs twice.
TEST(KestoKeyNames, TheRowsAreInTableOrderAndBothLookupsFindEachOfThem)
{
    const SKestoKeyName* table = kestoKeyNameTable();
    const SKestoKeyName head[] = {{1, "Left Mouse Button"}, {2, "Right Mouse Button"}, {27, "Escape"},
                                  {13, "Enter"},            {9, "Tab"},                 {16, "Shift"},
                                  {17, "Control"},          {32, "Space"},              {37, "Left"},
                                  {38, "Up"},               {39, "Right"},              {40, "Down"},
                                  {46, "Delete"},           {93, "App Menu Key"}};
    for (u32 i = 0; i < 14; ++i) {
        EXPECT_EQ(table[i].code, head[i].code) << i;
        EXPECT_STREQ(table[i].name, head[i].name) << i;
    }
    // Rows 14 to 39 are the capital letters, coded by their character value: row 16 is "C" with
    // code 67.
    for (u32 i = 0; i < 26; ++i) {
        EXPECT_EQ(table[14 + i].code, s32('A' + i));
        EXPECT_EQ(std::string(table[14 + i].name), std::string(1, char('A' + i)));
    }
    // The digits follow in rows 40 to 49, so row 45 is "5" with code 53.
    for (u32 i = 0; i < 10; ++i) {
        EXPECT_EQ(table[40 + i].code, s32('0' + i));
        EXPECT_EQ(std::string(table[40 + i].name), std::string(1, char('0' + i)));
    }
    const char* const* literals = kestoKeyNameLiterals();
    for (u32 i = 0; i < KESTO_KEY_NAME_COUNT; ++i) {
        SCOPED_TRACE(table[i].name);
        EXPECT_EQ(getKeyCodeFromName(table[i].name), table[i].code);
        EXPECT_STREQ(getKeyNameFromCode(table[i].code), table[i].name);
        // Compares pointers, not text: the literal list has to share the table's own strings.
        EXPECT_EQ(literals[i], table[i].name);
    }
    // The list has one element more than the table, a null that ends it.
    EXPECT_EQ(literals[KESTO_KEY_NAME_COUNT], nullptr);
}

TEST(KestoKeyNames, NamesAndCodesOutsideTheTable)
{
    // Names must match exactly, in case and in trailing blanks; a miss gives 255.
    for (const char* name : {"", "a", "space", "Left Mouse Button ", "F1", "10"})
        EXPECT_EQ(getKeyCodeFromName(name), 255) << name;
    EXPECT_EQ(getKeyCodeFromName(nullptr), 255);
    // 91 lies just past "Z", and 97 is a small "a". A miss gives an empty string, never null.
    for (s32 code : {0, 3, 91, 97, 255, -1, INT_MIN, INT_MAX})
        EXPECT_STREQ(getKeyNameFromCode(code), "") << code;
}

} // namespace

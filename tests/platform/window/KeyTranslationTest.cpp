// Virtual keys to characters as the US layout gives them.

#include "platform/window/WindowMessages.h"
#include "platform/window/ulxKeyTranslation.h"

#include <gtest/gtest.h>

namespace ulx::os {
namespace {

TEST(KeyTranslation, CharactersForKeysAndModifiers)
{
    // One bit for each modifier, so a case can combine them with |.
    enum Mods { none = 0, shift = 1, control = 2, caps = 4, alt = 8 };
    struct Case
    {
        // Wider than a byte on purpose: 0x100 and 0xFFFFFFFF lie past the 256 entries of the key
        // state and must give no character.
        u32 key;
        int mods;
        // 0 stands for no character.
        u8 character;
    };
    // Control turns letters into their place in the alphabet, A to 1 and Z to 26, with or without
    // shift. Caps lock and shift cancel out on letters, and caps lock leaves digits alone. Control
    // with alt gives nothing, while alt alone changes nothing.
    const Case cases[] = {
        {'A', none, 'a'},          {'A', shift, 'A'},         {'A', caps, 'A'},          {'A', caps | shift, 'a'},
        {'A', control, 1},         {'Z', control | shift, 26}, {'A', control | alt, 0},  {'A', alt, 'a'},
        {'0', none, '0'},          {'2', shift, '@'},         {'9', shift, '('},         {'7', control, 0},
        {'7', caps, '7'},          {EVK_NUMPAD0 + 5, none, '5'}, {EVK_MULTIPLY, none, '*'}, {EVK_DIVIDE, shift, '/'},
        {EVK_SPACE, control, ' '}, {EVK_RETURN, none, 13},    {EVK_RETURN, control, 10}, {EVK_BACK, none, 8},
        {EVK_BACK, control, 127},  {EVK_TAB, none, 9},        {EVK_TAB, control, 0},     {EVK_ESCAPE, shift, 27},
        {EVK_OEM_1, none, ';'},    {EVK_OEM_1, shift, ':'},   {EVK_OEM_7, shift, '"'},   {EVK_OEM_3, shift, '~'},
        {EVK_OEM_4, control, 27},  {EVK_OEM_5, control, 28},  {EVK_OEM_6, control, 29},  {EVK_OEM_MINUS, control, 0},
        {EVK_F1, none, 0},         {EVK_LEFT, none, 0},       {EVK_SHIFT, shift, 0},     {EVK_DELETE, none, 0},
        {0x100, none, 0},          {0xFFFFFFFFu, none, 0},
        // Control with shift: 6 and minus give the two control characters
        // past those of the brackets; other digits and the keypad give none.
        {'6', control | shift, 0x1E},        {EVK_OEM_MINUS, control | shift, 0x1F},
        {'6', control | shift | caps, 0x1E}, {'6', control, 0},
        {'6', shift, '^'},                   {EVK_OEM_MINUS, shift, '_'},
        {'6', control | shift | alt, 0},     {EVK_OEM_MINUS, control | shift | alt, 0},
        {'2', control | shift, 0},           {EVK_SUBTRACT, control | shift, 0},
    };
    for (const Case& c : cases) {
        // A fresh, empty state for each case, so no modifier carries over from the one before.
        u8 state[256] = {};
        if (c.mods & shift) state[EVK_SHIFT] = 0x80;
        if (c.mods & control) state[EVK_CONTROL] = 0x80;
        // Caps lock counts through its toggle bit, 0x01, not through being held; the others are
        // read from the down bit, 0x80.
        if (c.mods & caps) state[EVK_CAPITAL] = 0x01;
        if (c.mods & alt) state[EVK_MENU] = 0x80;
        EXPECT_EQ(translateKeyToAscii(c.key, state), c.character) << "key " << c.key << " mods " << c.mods;
    }
}

} // namespace
} // namespace ulx::os

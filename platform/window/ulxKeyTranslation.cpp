/*
 * Maps a virtual key and a keyboard state to one character without keeping anything between calls.
 * Letters and both kinds of digits are computed from their contiguous code ranges, a few keys are
 * answered by a switch, and the remaining ones are looked up in a table. Control together with Alt
 * is refused before these branches, so each of them needs to consider control alone.
 */
#include "platform/window/ulxKeyTranslation.h"

#include "platform/window/WindowMessages.h"

namespace ulx::os {

namespace {

struct SPunctuation
{
    u32 key;
    char plain;
    char shifted;
    u8 control;        // 0: none
    u8 controlShifted; // 0: as with control alone
};

// Control with shift and minus gives 0x1F, the control character of '_'.
constexpr SPunctuation punctuation[] = {
    {EVK_OEM_1, ';', ':', 0, 0},         {EVK_OEM_PLUS, '=', '+', 0, 0},      {EVK_OEM_COMMA, ',', '<', 0, 0},
    {EVK_OEM_MINUS, '-', '_', 0, 0x1F},  {EVK_OEM_PERIOD, '.', '>', 0, 0},    {EVK_OEM_2, '/', '?', 0, 0},
    {EVK_OEM_3, '`', '~', 0, 0},         {EVK_OEM_4, '[', '{', 0x1B, 0},      {EVK_OEM_5, '\\', '|', 0x1C, 0},
    {EVK_OEM_6, ']', '}', 0x1D, 0},      {EVK_OEM_7, '\'', '"', 0, 0},        {EVK_OEM_102, '\\', '|', 0x1C, 0},
    {EVK_MULTIPLY, '*', '*', 0, 0},      {EVK_ADD, '+', '+', 0, 0},           {EVK_SUBTRACT, '-', '-', 0, 0},
    {EVK_DECIMAL, '.', '.', 0, 0},       {EVK_DIVIDE, '/', '/', 0, 0},
};

// Indexed by the digit, so it starts with the character of shift and 0; index 2 is '@'.
constexpr char shiftedDigits[] = ")!@#$%^&*(";

bool down(const u8 state[256], u32 key) { return (state[key] & 0x80) != 0; }

} // namespace

u8 translateKeyToAscii(u32 virtualKey, const u8 state[256])
{
    if (virtualKey > 0xFF)
        return 0;
    const bool shift = down(state, EVK_SHIFT);
    const bool control = down(state, EVK_CONTROL);
    // Control with Alt is AltGr, which gives nothing on this layout.
    if (control && down(state, EVK_MENU))
        return 0;

    if (virtualKey >= EVK_A && virtualKey <= EVK_A + 25) {
        // Tested before shift and caps lock, so neither alters a control character: C gives 3
        // either way.
        if (control)
            return static_cast<u8>(virtualKey - EVK_A + 1);
        // Shift and caps lock cancel each other: with both on, 0x41 becomes 0x61, 'a'.
        const bool upper = shift != ((state[EVK_CAPITAL] & 1) != 0);
        return static_cast<u8>(upper ? virtualKey : virtualKey + ('a' - 'A'));
    }
    if (virtualKey >= EVK_0 && virtualKey <= EVK_0 + 9) {
        // Only control with shift and 6 gives one: 0x1E, the control character of '^'.
        if (control)
            return shift && virtualKey == EVK_0 + 6 ? 0x1E : 0;
        return static_cast<u8>(shift ? shiftedDigits[virtualKey - EVK_0] : virtualKey);
    }
    // Neither shift nor the num lock state is looked at here.
    if (virtualKey >= EVK_NUMPAD0 && virtualKey <= EVK_NUMPAD0 + 9)
        return control ? 0 : static_cast<u8>('0' + (virtualKey - EVK_NUMPAD0));

    switch (virtualKey) {
    case EVK_SPACE: return ' ';
    case EVK_RETURN: return control ? 0x0A : 0x0D;
    case EVK_BACK: return control ? 0x7F : 0x08;
    case EVK_TAB: return control ? 0 : 0x09;
    case EVK_ESCAPE: return 0x1B;
    default: break;
    }
    for (const SPunctuation& p : punctuation) {
        if (p.key != virtualKey)
            continue;
        // Shift with control and EVK_OEM_4 falls back to 0x1B, since its controlShifted is 0.
        if (control)
            return shift && p.controlShifted ? p.controlShifted : p.control;
        return static_cast<u8>(shift ? p.shifted : p.plain);
    }
    return 0;
}

} // namespace ulx::os

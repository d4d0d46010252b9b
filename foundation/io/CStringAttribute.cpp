/*
 * Keeps one text, narrow or wide as fixed by the constructor, and converts it on every read or
 * write. Numbers and the bool are parsed from a narrow copy, and numbers are written back through
 * storeNarrowForm, so both storages share one path. Binary data is kept as hexadecimal text.
 */
#include "foundation/io/CStringAttribute.h"

#include "foundation/core/parseFloat.h"
#include "foundation/io/ulxAttributeText.h"
#include "foundation/io/ulxFileText.h"

namespace ulx::io {

CStringAttribute::CStringAttribute(const char* name, const char* value) : IAttribute(name), WideStorage(false)
{
    // The qualified name states that this class's version runs, since overrides in derived classes
    // are not reached during construction. WideStorage must already be set, because the call
    // branches on it.
    CStringAttribute::assignString(value);
}

CStringAttribute::CStringAttribute(const char* name, const wchar* value) : IAttribute(name), WideStorage(true)
{
    CStringAttribute::assignWideString(value);
}

CStringAttribute::CStringAttribute(const char* name, const void* data, s32 byteCount)
    : IAttribute(name), WideStorage(false)
{
    CStringAttribute::assignBinary(data, byteCount);
}

// Cuts each wide unit to its low byte, which is enough for digits and "true" but loses other text:
// U+20AC becomes the single byte AC here, while toString gives the UTF-8 bytes E2 82 AC.
core::stringc CStringAttribute::narrowValue() const
{
    if (!WideStorage)
        return Value;
    core::stringc narrow;
    narrow.assignWideText(WideValue.c_str());
    return narrow;
}

void CStringAttribute::storeNarrowForm(const core::stringc& text)
{
    if (WideStorage)
        WideValue.assignNarrowText(text.c_str());
    else
        Value = text;
}

s32 CStringAttribute::toInt() const
{
    return decimalTextToInt(narrowValue().c_str());
}

f32 CStringAttribute::toFloat() const
{
    f32 value = 0.0f;
    core::parseFloat(narrowValue().c_str(), value);
    return value;
}

bool CStringAttribute::toBool() const
{
    // Only the exact word counts, so the text "1", as left by assignInt(1), reads as false.
    return narrowValue() == "true";
}

core::stringc CStringAttribute::toString() const
{
    return WideStorage ? core::wideToUtf8(WideValue) : Value;
}

core::stringw CStringAttribute::toWideString() const
{
    return WideStorage ? WideValue : core::utf8ToWide(Value);
}

void CStringAttribute::toBinary(void* buffer, s32 maxBytes) const
{
    hexTextToBytes(Value.c_str(), buffer, maxBytes);
}

void CStringAttribute::assignInt(s32 value)
{
    storeNarrowForm(core::stringc::fromInt(value));
}

void CStringAttribute::assignFloat(f32 value)
{
    storeNarrowForm(fixedSixText(value));
}

void CStringAttribute::assignString(const char* text)
{
    if (WideStorage)
        WideValue.assignNarrowText(text);  // each byte sign-extended, no decoding
    else
        Value.assignText(text);
}

void CStringAttribute::assignWideString(const wchar* text)
{
    if (WideStorage)
        WideValue.assignText(text);
    else
        Value = core::wideToUtf8(core::stringw(text));
}

void CStringAttribute::assignBinary(const void* data, s32 byteCount)
{
    Value = bytesToHexText(data, byteCount);
}

} // namespace ulx::io

/*
 * Keeps an enum value as text beside a list of literals, and searches that list to turn the text
 * into a position or back.
 */
#include "foundation/io/CEnumAttribute.h"

#include "foundation/io/ulxAttributeText.h"

namespace ulx::io {

CEnumAttribute::CEnumAttribute(const char* name, const char* value, const char* const* literals) : IAttribute(name)
{
    CEnumAttribute::assignEnum(value, literals);
}

s32 CEnumAttribute::toInt() const
{
    for (u32 i = 0; i < Literals.size(); ++i)
        if (Literals[i].equalsIgnoringAsciiCase(Value))
            return static_cast<s32>(i);
    // Reached for an empty list too, unlike position 0, which is a real match.
    return -1;
}

core::stringw CEnumAttribute::toWideString() const
{
    core::stringw wide;
    wide.assignNarrowText(Value.c_str());
    return wide;
}

void CEnumAttribute::assignInt(s32 index)
{
    // An index outside the list empties the value: with three literals, both 3 and -1 do so.
    if (index >= 0 && static_cast<u32>(index) < Literals.size())
        Value = Literals[static_cast<u32>(index)];
    else
        Value.assignText(nullptr);
}

void CEnumAttribute::assignFloat(f32 value)
{
    assignInt(truncateToInt(value));
}

void CEnumAttribute::assignEnum(const char* text, const char* const* literals)
{
    // A null list keeps the old literals and changes the value alone.
    if (literals) {
        Literals.clearAll();
        for (u32 i = 0; literals[i]; ++i)
            Literals.append(core::stringc(literals[i]));
    }
    assignString(text);
}

} // namespace ulx::io

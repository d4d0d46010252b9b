/*
 * Holds one float and converts it to and from the other value forms on demand. Both string widths
 * use the same six-decimal formatter, so 0.5 reads "0.500000" in either.
 */
#pragma once
// Attribute kind "float": one 32-bit float.

#include "foundation/core/parseFloat.h"
#include "foundation/io/IAttribute.h"
#include "foundation/io/ulxAttributeText.h"

namespace ulx::io {

class CFloatAttribute : public IAttribute
{
public:
    CFloatAttribute(const char* name, f32 value) : IAttribute(name), Value(value) {}

    s32 toInt() const override { return truncateToInt(Value); }
    f32 toFloat() const override { return Value; }
    // Tests the float itself, so 0.5 is true although toInt gives 0.
    bool toBool() const override { return Value != 0.0f; }
    core::stringc toString() const override { return fixedSixText(Value); }
    core::stringw toWideString() const override
    {
        core::stringw wide;
        wide.assignNarrowText(fixedSixText(Value).c_str());
        return wide;
    }

    void assignInt(s32 value) override { Value = static_cast<f32>(value); }
    void assignFloat(f32 value) override { Value = value; }
    void assignString(const char* text) override
    {
        // Reset first, so that null or text without a number leaves 0 and not the old value.
        Value = 0.0f;
        if (text)
            core::parseFloat(text, Value);
    }

    EAttributeKind kindId() const override { return EAK_FLOAT; }
    const wchar* kindName() const override { return u"float"; }

private:
    f32 Value;
};

} // namespace ulx::io

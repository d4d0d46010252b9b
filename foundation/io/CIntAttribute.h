/*
 * Holds one signed integer and converts it to and from the other value forms on demand, dropping
 * the fraction when a float is assigned.
 */
#pragma once
// Attribute kind "int": one 32-bit signed integer.

#include "foundation/io/IAttribute.h"
#include "foundation/io/ulxAttributeText.h"

namespace ulx::io {

class CIntAttribute : public IAttribute
{
public:
    CIntAttribute(const char* name, s32 value) : IAttribute(name), Value(value) {}

    s32 toInt() const override { return Value; }
    // f32 holds whole numbers exactly up to 16777216; 16777217 comes out as 16777216.
    f32 toFloat() const override { return static_cast<f32>(Value); }
    bool toBool() const override { return Value != 0; }
    core::stringc toString() const override { return core::stringc::fromInt(Value); }
    core::stringw toWideString() const override { return core::stringw::fromInt(Value); }

    void assignInt(s32 value) override { Value = value; }
    // 2.9 is stored as 2, -2.9 as -2.
    void assignFloat(f32 value) override { Value = truncateToInt(value); }
    void assignString(const char* text) override { Value = decimalTextToInt(text); }

    EAttributeKind kindId() const override { return EAK_INT; }
    const wchar* kindName() const override { return u"int"; }

private:
    s32 Value;
};

} // namespace ulx::io

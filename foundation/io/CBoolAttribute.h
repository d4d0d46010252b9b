#pragma once
// Attribute kind "bool".

#include "foundation/io/IAttribute.h"

#include <cstring>

namespace ulx::io {

class CBoolAttribute : public IAttribute
{
public:
    CBoolAttribute(const char* name, bool value) : IAttribute(name), Value(value) {}

    s32 toInt() const override { return Value ? 1 : 0; }
    f32 toFloat() const override { return Value ? 1.0f : 0.0f; }
    bool toBool() const override { return Value; }
    core::stringw toWideString() const override { return core::stringw(Value ? u"true" : u"false"); }

    void assignInt(s32 value) override { Value = value != 0; }
    // A NaN is not equal to 0 and so counts as true.
    void assignFloat(f32 value) override { Value = !(value == 0.0f); }
    void assignBool(bool value) override { Value = value; }
    // Exactly "true"; "True" or "TRUE" give false.
    void assignString(const char* text) override { Value = text && std::strcmp(text, "true") == 0; }

    EAttributeKind kindId() const override { return EAK_BOOL; }
    const wchar* kindName() const override { return u"bool"; }

private:
    bool Value;
};

} // namespace ulx::io

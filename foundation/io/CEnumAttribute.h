#pragma once
// Attribute kind "enum": a value text and the list of literals it may take.
// The text need not be one of the literals.

#include "foundation/io/IAttribute.h"

namespace ulx::io {

class CEnumAttribute : public IAttribute
{
public:
    // literals: null-terminated list, or null for none.
    CEnumAttribute(const char* name, const char* value, const char* const* literals);

    // Position of the text among the literals (letters folded, equal
    // lengths), or -1.
    s32 toInt() const override;
    f32 toFloat() const override { return static_cast<f32>(toInt()); }
    bool toBool() const override { return toInt() != 0; }
    core::stringc toString() const override { return Value; }
    core::stringw toWideString() const override;
    const char* toEnumText() const override { return Value.c_str(); }

    void assignInt(s32 index) override;
    void assignFloat(f32 value) override;
    void assignString(const char* text) override { Value.assignText(text); }
    void assignEnum(const char* text, const char* const* literals) override;

    EAttributeKind kindId() const override { return EAK_ENUM; }
    const wchar* kindName() const override { return u"enum"; }

    const core::array<core::stringc>& literals() const { return Literals; }

private:
    core::stringc Value;
    core::array<core::stringc> Literals;
};

} // namespace ulx::io

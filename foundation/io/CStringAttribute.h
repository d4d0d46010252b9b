#pragma once
// Attribute kind "string": text kept narrow or wide, as it was made. The
// hexadecimal binary form always lives in the narrow text.

#include "foundation/io/IAttribute.h"

namespace ulx::io {

class CStringAttribute : public IAttribute
{
public:
    // Narrow storage.
    CStringAttribute(const char* name, const char* value);
    // Wide storage.
    CStringAttribute(const char* name, const wchar* value);

    s32 toInt() const override;
    f32 toFloat() const override;
    bool toBool() const override;
    core::stringc toString() const override;
    core::stringw toWideString() const override;
    void toBinary(void* buffer, s32 maxBytes) const override;

    void assignInt(s32 value) override;
    void assignFloat(f32 value) override;
    void assignString(const char* text) override;
    void assignWideString(const wchar* text) override;
    void assignBinary(const void* data, s32 byteCount) override;

    EAttributeKind kindId() const override { return EAK_STRING; }
    const wchar* kindName() const override { return u"string"; }

    bool isWideStorage() const { return WideStorage; }

protected:
    // Made from bytes: narrow storage holding their hexadecimal form.
    CStringAttribute(const char* name, const void* data, s32 byteCount);

private:
    // The stored text as 8-bit units (wide storage cut to low bytes).
    core::stringc narrowValue() const;
    void storeNarrowForm(const core::stringc& text);

    bool WideStorage;
    core::stringc Value;
    core::stringw WideValue;
};

} // namespace ulx::io

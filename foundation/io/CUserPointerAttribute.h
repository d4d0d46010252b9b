#pragma once
// Attribute kind "userPointer": an untyped pointer the attribute does not own.

#include "foundation/io/IAttribute.h"
#include "foundation/io/ulxAttributeText.h"

#include <cstdint>

namespace ulx::io {

class CUserPointerAttribute : public IAttribute
{
public:
    CUserPointerAttribute(const char* name, void* value) : IAttribute(name), Value(value) {}

    void* toUserPointer() const override { return Value; }
    bool toBool() const override { return Value != nullptr; }

    void assignUserPointer(void* value) override { Value = value; }
    // "0x" and the whole pointer-wide hexadecimal value; an unreadable text
    // keeps the pointer.
    void assignString(const char* text) override
    {
        u64 bits = 0;
        if (scanPrefixedHex64(text, bits))
            Value = reinterpret_cast<void*>(static_cast<uintptr_t>(bits));
    }

    EAttributeKind kindId() const override { return EAK_USER_POINTER; }
    const wchar* kindName() const override { return u"userPointer"; }

private:
    void* Value;
};

} // namespace ulx::io

#pragma once
// Attribute kind "binary": a narrow string holding the hexadecimal form of
// the bytes it was given.

#include "foundation/io/CStringAttribute.h"

namespace ulx::io {

class CBinaryAttribute : public CStringAttribute
{
public:
    CBinaryAttribute(const char* name, const void* data, s32 byteCount) : CStringAttribute(name, data, byteCount) {}

    EAttributeKind kindId() const override { return EAK_BINARY; }
    const wchar* kindName() const override { return u"binary"; }
};

} // namespace ulx::io

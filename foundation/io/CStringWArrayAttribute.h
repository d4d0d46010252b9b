#pragma once
// Attribute kind "stringwarray": a list of wide texts. It has no text form
// of its own; its XML element carries one XML attribute per string.

#include "foundation/io/IAttribute.h"

namespace ulx::io {

class CStringWArrayAttribute : public IAttribute
{
public:
    CStringWArrayAttribute(const char* name, const StringArray& value) : IAttribute(name), Value(value) {}

    StringArray toStringArray() const override { return Value; }
    void assignStringArray(StringArray value) override { Value = value; }

    EAttributeKind kindId() const override { return EAK_STRINGWARRAY; }
    const wchar* kindName() const override { return u"stringwarray"; }

private:
    StringArray Value;
};

} // namespace ulx::io

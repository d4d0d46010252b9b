#pragma once
// Attribute kind "userPointerRefCounted": a counted object, one reference held.

#include "foundation/io/IAttribute.h"

namespace ulx::io {

class CRefCountedUserPointerAttribute : public IAttribute
{
public:
    CRefCountedUserPointerAttribute(const char* name, IReferenceCounted* value) : IAttribute(name), Value(value)
    {
        if (Value)
            Value->addReference();
    }

    ~CRefCountedUserPointerAttribute() override
    {
        if (Value)
            Value->releaseReference();
    }

    IReferenceCounted* toRefCountedPointer() const override { return Value; }
    bool toBool() const override { return Value != nullptr; }

    void assignRefCountedPointer(IReferenceCounted* value) override
    {
        // Take the new reference first: the old and new object may be one.
        if (value)
            value->addReference();
        if (Value)
            Value->releaseReference();
        Value = value;
    }

    EAttributeKind kindId() const override { return EAK_REFCOUNTED_POINTER; }
    const wchar* kindName() const override { return u"userPointerRefCounted"; }

private:
    IReferenceCounted* Value;
};

} // namespace ulx::io

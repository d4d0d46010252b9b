#pragma once
// A named variable of the running scene: a text, an integer or a float,
// readable as any of the three. Actions, scripts and the player's variable
// store share them; the store holds one reference on each it keeps.

#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/ulxString.h"

class IQBVariable : public ulx::IReferenceCounted
{
public:
    virtual const char* name() const = 0;
    virtual const ulx::core::stringc& nameString() const = 0;
    virtual bool isString() const = 0;
    virtual bool isInt() const = 0;
    virtual bool isFloat() const = 0;
    // Type and the three values, not the name; null changes nothing.
    virtual void copyFrom(const IQBVariable* other) = 0;
    virtual const char* valueAsText() = 0;
    virtual ulx::s32 valueAsInt() const = 0;
    virtual ulx::f32 valueAsFloat() const = 0;
    // Null gives the empty text.
    virtual void setString(const char* text) = 0;
    virtual void setInt(ulx::s32 value) = 0;
    virtual void setFloat(ulx::f32 value) = 0;
    // Null gives the empty name.
    virtual void setName(const char* name) = 0;
};

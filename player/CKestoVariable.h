#pragma once
// The one kind of variable: a name and a value that is a text, an integer
// or a float. The three value fields are kept apart, so setting one kind
// leaves what the others held. Conversions never fail and never depend on
// the process locale.

#include "player/IQBVariable.h"

class CKestoVariable : public IQBVariable
{
public:
    // Named nothing, holding the integer 0.
    CKestoVariable();

    const char* name() const override;
    const ulx::core::stringc& nameString() const override;
    bool isString() const override;
    bool isInt() const override;
    bool isFloat() const override;
    void copyFrom(const IQBVariable* other) override;
    // For an integer or a float the text is made into the text value (the
    // kind stays); the answer lives until the text value changes.
    const char* valueAsText() override;
    // Numbers beyond the int range give its nearest end; NaN gives 0.
    ulx::s32 valueAsInt() const override;
    ulx::f32 valueAsFloat() const override;
    void setString(const char* text) override;
    void setInt(ulx::s32 value) override;
    void setFloat(ulx::f32 value) override;
    void setName(const char* name) override;

    enum EKind : ulx::s32 {
        EK_TEXT = 0,
        EK_INT = 1,
        EK_FLOAT = 2
    };

private:
    ulx::core::stringc Name;
    ulx::s32 Kind = EK_INT;
    ulx::core::stringc Text;
    ulx::s32 Int = 0;
    ulx::f32 Float = 0;
};

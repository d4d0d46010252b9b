#include "player/CKestoVariable.h"

#include "foundation/core/parseFloat.h"
#include "player/KestoNumbers.h"

#include <charconv>
#include <cmath>

using namespace ulx;

namespace {

// What printf's "%f" writes, without its dependence on the locale's
// decimal point.
core::stringc fixedText(f64 value, int decimals)
{
    // The largest float has 39 digits before the point.
    char work[64];
    const std::to_chars_result result =
        std::to_chars(work, work + sizeof(work), value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return core::stringc();
    return core::stringc::fromTextAndLength(work, static_cast<u32>(result.ptr - work));
}

} // namespace

CKestoVariable::CKestoVariable() = default;

const char* CKestoVariable::name() const { return Name.c_str(); }

const core::stringc& CKestoVariable::nameString() const { return Name; }

bool CKestoVariable::isString() const { return Kind == EK_TEXT; }

bool CKestoVariable::isInt() const { return Kind == EK_INT; }

bool CKestoVariable::isFloat() const { return Kind == EK_FLOAT; }

void CKestoVariable::copyFrom(const IQBVariable* other)
{
    // Variables are all of this kind.
    const auto* variable = dynamic_cast<const CKestoVariable*>(other);
    if (!variable || variable == this)
        return;
    Kind = variable->Kind;
    Text = variable->Text;
    Int = variable->Int;
    Float = variable->Float;
}

const char* CKestoVariable::valueAsText()
{
    switch (Kind) {
    case EK_INT:
        Text = core::stringc::fromInt(Int);
        break;
    case EK_FLOAT: {
        const f32 fraction = std::fmod(Float, 1.0f);
        if (fraction >= -1e-6f && fraction <= 1e-6f) {
            // Integral: every digit of the whole part, so a value beyond the
            // int range is written as itself rather than a wrapped integer.
            Text = fixedText(std::trunc(static_cast<f64>(Float)), 0);
            // A negative value that truncates to zero prints as "-0".
            if (Text == "-0")
                Text = "0";
        } else {
            Text = fixedText(static_cast<f64>(Float), 6);
        }
        break;
    }
    default:
        break;
    }
    return Text.c_str();
}

s32 CKestoVariable::valueAsInt() const
{
    switch (Kind) {
    case EK_TEXT:
        return decimalTextToIntSaturated(Text.c_str());
    case EK_INT:
        return Int;
    case EK_FLOAT:
        return truncateToIntSaturated(static_cast<f64>(Float));
    default:
        return 0;
    }
}

f32 CKestoVariable::valueAsFloat() const
{
    switch (Kind) {
    case EK_TEXT: {
        f32 value = 0;
        core::parseFloat(Text.c_str(), value);
        return value;
    }
    case EK_INT:
        return static_cast<f32>(Int);
    case EK_FLOAT:
        return Float;
    default:
        return 0;
    }
}

void CKestoVariable::setString(const char* text)
{
    Kind = EK_TEXT;
    Text = text ? text : "";
}

void CKestoVariable::setInt(s32 value)
{
    Kind = EK_INT;
    Int = value;
}

void CKestoVariable::setFloat(f32 value)
{
    Kind = EK_FLOAT;
    Float = value;
}

void CKestoVariable::setName(const char* name) { Name = name ? name : ""; }

#pragma once
// What the variable actions share: the way to the player's variables and
// the operand their value settings stand for.

#include "foundation/core/ulxString.h"

class IQBControlInterface;
class IQBVariable;

namespace ulx {

// "Value" and "Variable", ended by null.
extern const char* const qbValueTypeLiterals[];
inline constexpr s32 QB_VALUE_TYPE_VARIABLE = 1;

// The current services object's control interface, or null.
IQBControlInterface* qbControlInterface();

// Value type 1: the variable named by the value, found without creating it,
// or null. Any other value type: a new text variable holding the value.
// One reference for the caller either way.
IQBVariable* qbOperandOf(IQBControlInterface* control, s32 valueType, const core::stringc& value);

} // namespace ulx

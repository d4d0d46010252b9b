/*
 * Reaches the player's variables through the current services object and turns a value setting
 * into an operand that callers handle alike, whether it names a variable or is the text itself.
 */
#include "player/behaviours/QBVariableActionSupport.h"

#include "player/CKestoVariable.h"
#include "player/CUlxEditServices.h"
#include "player/IQBControlInterface.h"

namespace ulx {

const char* const qbValueTypeLiterals[] = {"Value", "Variable", nullptr};

IQBControlInterface* qbControlInterface()
{
    ulxedit::CUlxEditServices* services = ulxedit::getUlxEditServices();
    return services ? services->controlInterface() : nullptr;
}

IQBVariable* qbOperandOf(IQBControlInterface* control, s32 valueType, const core::stringc& value)
{
    // Only this branch needs the control interface; a literal value gets its operand without one.
    if (valueType == QB_VALUE_TYPE_VARIABLE)
        return control ? control->getVariable(value.c_str(), false) : nullptr;
    auto* operand = new CKestoVariable();
    operand->setString(value.c_str());
    return operand;
}

} // namespace ulx

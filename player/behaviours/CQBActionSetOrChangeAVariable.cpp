/*
 * Applies one operation to a player variable, with a literal or another variable as the operand.
 * execute() looks up the target, lets qbOperandOf() turn ValueType and Value into the operand,
 * writes the result into the target and reports the change to the control interface. Both lookups
 * hand over a reference that has to be released on each way out. The attribute pair names its
 * fields, while the block pair relies on identical order.
 */
#include "player/behaviours/CQBActionSetOrChangeAVariable.h"

#include "foundation/io/IAttributes.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/IQBControlInterface.h"
#include "player/IQBVariable.h"
#include "player/KestoNumbers.h"
#include "player/behaviours/QBVariableActionSupport.h"

namespace ulx {

// "Substract" is the stored spelling: documents name the operation by it.
const char* const CQBActionSetOrChangeAVariable::operationLiterals[] = {
    "Set (=)", "Add (+)", "Substract (-)", "Divide (/)", "Divide integer ((int)/)",
    "Multiply (*)", "Multiply integer ((int)*)", nullptr};

IQBAction* CQBActionSetOrChangeAVariable::clone() const
{
    auto* copy = new CQBActionSetOrChangeAVariable();
    copy->VariableName = VariableName;
    copy->Operation = Operation;
    copy->ValueType = ValueType;
    copy->Value = Value;
    return copy;
}

void CQBActionSetOrChangeAVariable::execute(scene::ISceneNode*, scene::ISceneManager*)
{
    IQBControlInterface* control = qbControlInterface();
    if (!control || VariableName.empty())
        return;
    IQBVariable* target = control->getVariable(VariableName.c_str(), true);
    if (!target)
        return;
    IQBVariable* operand = qbOperandOf(control, ValueType, Value);
    if (!operand) {
        // The target is already held at this point, so leaving without an operand must still
        // release it.
        target->releaseReference();
        return;
    }
    // Both numbers are taken before anything is written, so an operand that is the target itself
    // works: 6 multiplied by itself gives 36. The arithmetic is done in f32, which is exact for
    // whole numbers up to 16777216.
    const f32 a = target->valueAsFloat();
    const f32 b = operand->valueAsFloat();
    switch (Operation) {
    case EO_SET:
        // Setting copies from the operand variable itself instead of going through the floats a
        // and b.
        target->copyFrom(operand);
        break;
    case EO_ADD:
        target->setFloat(a + b);
        break;
    case EO_SUBTRACT:
        target->setFloat(a - b);
        break;
    case EO_DIVIDE:
        // Division by zero yields 0 instead of an infinity or NaN, here and in the integer form.
        target->setFloat(b == 0.0f ? 0.0f : a / b);
        break;
    case EO_DIVIDE_INTEGER:
        // The quotient is formed as a float and cut afterwards: 7 / 2 is 3.5 and is stored as 3.
        target->setInt(b == 0.0f ? 0 : truncateToIntSaturated(static_cast<f64>(a / b)));
        break;
    case EO_MULTIPLY:
        target->setFloat(a * b);
        break;
    case EO_MULTIPLY_INTEGER:
        target->setInt(truncateToIntSaturated(static_cast<f64>(a * b)));
        break;
    default:
        break;
    }
    // Reported while the reference is still held, so the target is alive during the call.
    control->onVariableChanged(target);
    target->releaseReference();
    operand->releaseReference();
}

void CQBActionSetOrChangeAVariable::writeAttributes(io::IAttributes* out, scene::ISceneManager*,
                                                     io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    out->appendString("VariableName", VariableName.c_str());
    out->appendEnumIndex("Operation", Operation, operationLiterals);
    out->appendEnumIndex("ValueType", ValueType, qbValueTypeLiterals);
    out->appendString("Value", Value.c_str());
}

void CQBActionSetOrChangeAVariable::readAttributes(io::IAttributes* in, scene::ISceneManager*,
                                                    io::SAttributeReadWriteOptions*)
{
    if (!in)
        return;
    VariableName = in->fetchString("VariableName");
    Operation = in->fetchEnumIndex("Operation", operationLiterals);
    ValueType = in->fetchEnumIndex("ValueType", qbValueTypeLiterals);
    Value = in->fetchString("Value");
}

void CQBActionSetOrChangeAVariable::writeBlock(CKestoSerializer* writer)
{
    // Placeholder in front of the fields; readBlock() has to consume it.
    writer->writeInt(0);
    writer->writeString(VariableName);
    writer->writeInt(Operation);
    writer->writeInt(ValueType);
    writer->writeString(Value);
}

void CQBActionSetOrChangeAVariable::readBlock(CKestoDeserializer* reader)
{
    // The value is dropped, but skipping the read would shift each field after it.
    reader->readInt();
    reader->readString(VariableName);
    Operation = reader->readInt();
    ValueType = reader->readInt();
    reader->readString(Value);
}

} // namespace ulx

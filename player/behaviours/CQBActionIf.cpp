/*
 * Compares a player variable with an operand and runs one of two nested action lists. execute()
 * fetches both sides through the control interface, settles the comparison, gives both variables
 * back and only then runs Then or Else with the node it was handed. Each list member is null or
 * holds a reference, which the destructor gives up. Attributes store the settings by name, blocks
 * by position alone, so writeBlock() and readBlock() have to keep the same field order.
 */
#include "player/behaviours/CQBActionIf.h"

#include "foundation/io/IAttributes.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/IQBActionHandler.h"
#include "player/IQBControlInterface.h"
#include "player/IQBVariable.h"
#include "player/behaviours/CQBActionHandler.h"
#include "player/behaviours/QBVariableActionSupport.h"

#include <cstring>

namespace ulx {

namespace {

constexpr s32 ELSE_LIST_FOLLOWS = 1;

} // namespace

const char* const CQBActionIf::comparisonLiterals[] = {"Is equal to (=)", "Is not equal to (<>)",
                                                       "Is bigger than (>)", "Is smaller than (<)", nullptr};

CQBActionIf::~CQBActionIf()
{
    holdActionList(Then, nullptr);
    holdActionList(Else, nullptr);
}

void CQBActionIf::setThenList(IQBActionHandler* list) { holdActionList(Then, list); }

void CQBActionIf::setElseList(IQBActionHandler* list) { holdActionList(Else, list); }

IQBAction* CQBActionIf::clone() const
{
    auto* copy = new CQBActionIf();
    copy->VariableName = VariableName;
    copy->Comparison = Comparison;
    copy->ValueType = ValueType;
    copy->Value = Value;
    // A cloned list comes with a reference of its own, which the copy takes over, so nothing is
    // released here.
    copy->Then = cloneActionList(Then);
    copy->Else = cloneActionList(Else);
    return copy;
}

void CQBActionIf::execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager)
{
    IQBControlInterface* control = qbControlInterface();
    if (!control || VariableName.empty())
        return;
    IQBVariable* variable = control->getVariable(VariableName.c_str(), true);
    if (!variable)
        return;
    IQBVariable* operand = qbOperandOf(control, ValueType, Value);
    if (!operand) {
        // The lookup left a reference on the variable, so this early exit has to return it too.
        variable->releaseReference();
        return;
    }
    const f32 a = variable->valueAsFloat();
    const f32 b = operand->valueAsFloat();
    bool holds = false;
    switch (Comparison) {
    case EC_EQUAL:
    case EC_NOT_EQUAL: {
        bool equal;
        // Text comparison needs text on both sides: "1" and "1.0" are then different. The float
        // tolerance matters only for small values: from 16 upwards neighbouring floats lie about
        // 0.0000019 apart, so there only identical values are equal.
        if (variable->isString() && operand->isString())
            equal = std::strcmp(variable->valueAsText(), operand->valueAsText()) == 0;
        else
            equal = a - b <= 0.000001f && b - a <= 0.000001f;
        // One expression serves both cases: with EC_NOT_EQUAL the left side is false, so holds
        // becomes true exactly when equal is false.
        holds = (Comparison == EC_EQUAL) == equal;
        break;
    }
    case EC_BIGGER:
        holds = a > b;
        break;
    case EC_SMALLER:
        holds = a < b;
        break;
    // A comparison outside the enum leaves holds false, so the else list runs.
    default:
        break;
    }
    // Released only now because the texts compared above belong to the variables; the lists need
    // neither of them.
    variable->releaseReference();
    operand->releaseReference();

    // Held over the run: an action of the list may change this one's lists
    // through its owner.
    IQBActionHandler* list = holds ? Then : Else;
    if (!list)
        return;
    list->addReference();
    list->runAll(node, sceneManager);
    list->releaseReference();
}

void CQBActionIf::writeAttributes(io::IAttributes* out, scene::ISceneManager*, io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    out->appendString("VariableName", VariableName.c_str());
    out->appendEnumIndex("If", Comparison, comparisonLiterals);
    out->appendEnumIndex("ValueType", ValueType, qbValueTypeLiterals);
    out->appendString("Value", Value.c_str());
    writeActionListAttribute(out, "Action", Then);
    writeActionListAttribute(out, "Else", Else);
}

void CQBActionIf::readAttributes(io::IAttributes* in, scene::ISceneManager*, io::SAttributeReadWriteOptions*)
{
    if (!in)
        return;
    VariableName = in->fetchString("VariableName");
    Comparison = in->fetchEnumIndex("If", comparisonLiterals);
    ValueType = in->fetchEnumIndex("ValueType", qbValueTypeLiterals);
    Value = in->fetchString("Value");
    readActionListAttribute(in, "Action", Then);
    readActionListAttribute(in, "Else", Else);
}

void CQBActionIf::writeBlock(CKestoSerializer* writer)
{
    // Set even when Else is null, since an entry for it is written either way.
    writer->writeInt(ELSE_LIST_FOLLOWS);
    writer->writeString(VariableName);
    writer->writeInt(Comparison);
    writer->writeInt(ValueType);
    writer->writeString(Value);
    writeNestedActionList(writer, Then);
    writeNestedActionList(writer, Else);
}

void CQBActionIf::readBlock(CKestoDeserializer* reader)
{
    const s32 flags = reader->readInt();
    reader->readString(VariableName);
    Comparison = reader->readInt();
    ValueType = reader->readInt();
    reader->readString(Value);
    readNestedActionList(reader, Then);
    // Without the bit the block ends after the then list, and Else stays as it was.
    if (flags & ELSE_LIST_FOLLOWS)
        readNestedActionList(reader, Else);
}

} // namespace ulx

#pragma once
// Action 17: compares a variable of the player with a value or another
// variable and runs the then list when the comparison holds, else the else
// list.

#include "foundation/core/ulxString.h"
#include "player/IQBAction.h"
#include "player/behaviours/QBActionTypes.h"

namespace ulx {

class IQBActionHandler;

class CQBActionIf : public IQBAction
{
public:
    enum EComparison : s32 {
        EC_EQUAL = 0,
        EC_NOT_EQUAL = 1,
        EC_BIGGER = 2,
        EC_SMALLER = 3
    };
    // The "If" literals, ended by null.
    static const char* const comparisonLiterals[];

    CQBActionIf() = default;
    ~CQBActionIf() override;
    CQBActionIf(const CQBActionIf&) = delete;
    CQBActionIf& operator=(const CQBActionIf&) = delete;

    s32 typeId() const override { return EQBAT_IF; }
    IQBAction* clone() const override;
    // Two text variables are equal when their texts are, byte for byte;
    // anything else compares as floats, equal within 0.000001. A missing
    // variable is created (the integer 0) and stays.
    void execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager) override;
    void writeAttributes(io::IAttributes* out, scene::ISceneManager* sceneManager,
                         io::SAttributeReadWriteOptions* options) const override;
    void readAttributes(io::IAttributes* in, scene::ISceneManager* sceneManager,
                        io::SAttributeReadWriteOptions* options) override;
    // The nested lists keep their ids.
    void replaceNodeId(s32, s32) override {}
    // Flags (written as 1: bit 0, an else list follows), variable name,
    // comparison, value type, value, the then list, the else list.
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    IQBActionHandler* thenList() const { return Then; }
    IQBActionHandler* elseList() const { return Else; }
    // Each takes a reference on the new list and releases the old one.
    void setThenList(IQBActionHandler* list);
    void setElseList(IQBActionHandler* list);

    core::stringc VariableName;
    // Values outside the lists are kept as read.
    s32 Comparison = EC_EQUAL;
    s32 ValueType = 0;
    core::stringc Value = "1";

private:
    IQBActionHandler* Then = nullptr;
    IQBActionHandler* Else = nullptr;
};

} // namespace ulx

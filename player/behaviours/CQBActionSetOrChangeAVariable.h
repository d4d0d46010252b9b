#pragma once
// Action 16: sets a variable of the player, or does arithmetic on it, with
// a value or another variable as the operand.

#include "foundation/core/ulxString.h"
#include "player/IQBAction.h"
#include "player/behaviours/QBActionTypes.h"

namespace ulx {

class CQBActionSetOrChangeAVariable : public IQBAction
{
public:
    enum EOperation : s32 {
        EO_SET = 0,
        EO_ADD = 1,
        EO_SUBTRACT = 2,
        EO_DIVIDE = 3,
        EO_DIVIDE_INTEGER = 4,
        EO_MULTIPLY = 5,
        EO_MULTIPLY_INTEGER = 6
    };
    // The "Operation" literals, ended by null.
    static const char* const operationLiterals[];

    s32 typeId() const override { return EQBAT_SET_OR_CHANGE_A_VARIABLE; }
    IQBAction* clone() const override;
    // Looks the variable up, creating it, and tells the player it changed,
    // also when the operation is none of the list. Integer results beyond
    // the int range are its nearest end.
    void execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager) override;
    void writeAttributes(io::IAttributes* out, scene::ISceneManager* sceneManager,
                         io::SAttributeReadWriteOptions* options) const override;
    void readAttributes(io::IAttributes* in, scene::ISceneManager* sceneManager,
                        io::SAttributeReadWriteOptions* options) override;
    void replaceNodeId(s32, s32) override {}
    // i32 0, variable name, operation, value type, value.
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    core::stringc VariableName;
    // Values outside the lists are kept as read.
    s32 Operation = EO_SET;
    s32 ValueType = 0;
    core::stringc Value = "0";
};

} // namespace ulx

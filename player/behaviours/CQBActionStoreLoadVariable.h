#pragma once
// Action 19: saves a variable of the player to the registry store or loads
// it from there. The variable's name is the stored value's name: data, never
// part of a path.

#include "foundation/core/ulxString.h"
#include "player/IQBAction.h"
#include "player/behaviours/QBActionTypes.h"

namespace ulx {

class CQBActionStoreLoadVariable : public IQBAction
{
public:
    // The "Mode" literals, ended by null: "Load Variable", "Save Variable".
    static const char* const modeLiterals[];

    s32 typeId() const override { return EQBAT_STORE_LOAD_VARIABLE; }
    IQBAction* clone() const override;
    // A load creates a missing variable; a save of one does nothing.
    void execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager) override;
    void writeAttributes(io::IAttributes* out, scene::ISceneManager* sceneManager,
                         io::SAttributeReadWriteOptions* options) const override;
    void readAttributes(io::IAttributes* in, scene::ISceneManager* sceneManager,
                        io::SAttributeReadWriteOptions* options) override;
    void replaceNodeId(s32, s32) override {}
    // i32 0, variable name, bool load.
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    core::stringc VariableName;
    bool Load = true;
};

} // namespace ulx

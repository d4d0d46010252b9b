#pragma once
// The extension-script action (action 24): each run creates a fresh
// instance of the author's class in "_qbxScriptTmp", assigns the author's
// values and calls the instance's execute with the node. It does not make
// itself the player's current extension-script behaviour. Main thread only.

#include "foundation/core/ulxString.h"
#include "player/IQBAction.h"
#include "player/behaviours/QBActionTypes.h"
#include "player/behaviours/SExtensionScriptProperty.h"

namespace ulx {

class CQBActionExtensionScript : public IQBAction
{
public:
    CQBActionExtensionScript() = default;
    ~CQBActionExtensionScript() override;
    CQBActionExtensionScript(const CQBActionExtensionScript&) = delete;
    CQBActionExtensionScript& operator=(const CQBActionExtensionScript&) = delete;

    s32 typeId() const override { return EQBAT_EXTENSION_SCRIPT; }
    IQBAction* clone() const override;
    void execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager) override;
    void writeAttributes(io::IAttributes* out, scene::ISceneManager* sceneManager,
                         io::SAttributeReadWriteOptions* options) const override;
    void readAttributes(io::IAttributes* in, scene::ISceneManager* sceneManager,
                        io::SAttributeReadWriteOptions* options) override;
    void replaceNodeId(s32 oldId, s32 newId) override;
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    core::stringc ClassName;
    scene::ExtensionScriptProperties Properties;
};

// Both owners' shared parts: the handlers' node ids and the nodes' ids
// follow a renumbering; the first action of a type among the handlers.
void replaceNodeIdInExtensionScriptProperties(scene::ExtensionScriptProperties& properties, s32 oldId, s32 newId);
IQBAction* findActionInExtensionScriptProperties(const scene::ExtensionScriptProperties& properties, s32 type);

} // namespace ulx

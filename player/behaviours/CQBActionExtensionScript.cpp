/*
 * Runs an author's script class by building source text and giving it to the script engine in
 * three calls: create the instance, assign its properties, call its execute. The calls depend on
 * this order, because they share one script variable that the next run overwrites. The helpers at
 * the top apply node renumbering and action searches to a property list.
 */
#include "player/behaviours/CQBActionExtensionScript.h"

#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/CUlxEditServices.h"
#include "player/IQBActionHandler.h"
#include "player/IQBControlInterface.h"
#include "player/IScriptEngine.h"
#include "scene/ISceneNode.h"

#include <charconv>

namespace ulx {

void replaceNodeIdInExtensionScriptProperties(scene::ExtensionScriptProperties& properties, s32 oldId, s32 newId)
{
    for (scene::SExtensionScriptProperty* p : properties) {
        // A handler passes the change on to its own actions, while a node property holds the id
        // itself: for a change from 12 to 40, an Int of 12 becomes 40 and others stay.
        if (p->Kind == scene::EESPK_ACTION_HANDLER && p->ActionHandler)
            p->ActionHandler->replaceNodeId(oldId, newId);
        else if (p->Kind == scene::EESPK_NODE && p->Int == oldId)
            p->Int = newId;
    }
}

IQBAction* findActionInExtensionScriptProperties(const scene::ExtensionScriptProperties& properties, s32 type)
{
    for (const scene::SExtensionScriptProperty* p : properties)
        if (p->ActionHandler)
            if (IQBAction* found = p->ActionHandler->findByType(type))
                return found;
    return nullptr;
}

CQBActionExtensionScript::~CQBActionExtensionScript()
{
    scene::clearExtensionScriptProperties(Properties);
}

IQBAction* CQBActionExtensionScript::clone() const
{
    auto* copy = new CQBActionExtensionScript();
    copy->ClassName = ClassName;
    scene::cloneExtensionScriptProperties(Properties, copy->Properties);
    return copy;
}

void CQBActionExtensionScript::execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager)
{
    // Without a class name the text below would be "new ();", which is no valid script.
    if (!node || !sceneManager || ClassName.empty())
        return;
    ulxedit::CUlxEditServices* services = ulxedit::getUlxEditServices();
    IQBControlInterface* control = services ? services->controlInterface() : nullptr;
    IScriptEngine* engine = control ? control->getScriptEngine() : nullptr;
    if (!engine)
        return;
    // For a class Door this gives "_qbxScriptTmp = new Door();".
    core::stringc create("_qbxScriptTmp = new ");
    create += ClassName;
    create += "();";
    engine->executeScript(create.c_str(), "script");
    const core::stringc assign =
        scene::buildExtensionScriptPropertyAssignments("_qbxScriptTmp.", Properties, control);
    engine->executeScript(assign.c_str(), "script");
    // to_chars writes no terminator, so one place is kept back for it. The longest s32,
    // -2147483648, takes 11 characters and fits.
    char id[16];
    *std::to_chars(id, id + sizeof id - 1, node->id()).ptr = 0;
    // Script cannot take the node pointer, so the text names the node by id:
    // "_qbxScriptTmp.execute(qbxGetSceneNodeFromId(42));" for node 42.
    core::stringc run("_qbxScriptTmp.execute(qbxGetSceneNodeFromId(");
    run += id;
    run += "));";
    engine->executeScript(run.c_str(), ClassName.c_str());
}

void CQBActionExtensionScript::writeAttributes(io::IAttributes* out, scene::ISceneManager* sceneManager,
                                               io::SAttributeReadWriteOptions*) const
{
    // The bag gets the properties only; ClassName travels through blocks and clone().
    scene::serializeExtensionScriptProperties(Properties, out, sceneManager);
}

void CQBActionExtensionScript::readAttributes(io::IAttributes* in, scene::ISceneManager*,
                                              io::SAttributeReadWriteOptions*)
{
    scene::deserializeExtensionScriptProperties(Properties, in);
}

void CQBActionExtensionScript::replaceNodeId(s32 oldId, s32 newId)
{
    replaceNodeIdInExtensionScriptProperties(Properties, oldId, newId);
}

void CQBActionExtensionScript::writeBlock(CKestoSerializer* writer)
{
    writer->writeString(ClassName);
    // A placeholder that readBlock reads and drops; without it the properties would be read from
    // the wrong place.
    writer->writeInt(0);
    scene::writeExtensionScriptProperties(writer, Properties);
    scene::registerExtensionScriptFile(writer, ClassName);
}

void CQBActionExtensionScript::readBlock(CKestoDeserializer* reader)
{
    reader->readString(ClassName);
    reader->readInt();
    // The former properties go first, so those of two classes do not mix.
    scene::clearExtensionScriptProperties(Properties);
    scene::readExtensionScriptProperties(reader, Properties);
}

} // namespace ulx

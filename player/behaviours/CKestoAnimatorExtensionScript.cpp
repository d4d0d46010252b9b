/*
 * Runs a script object on behalf of a node by composing source text and handing it to the script
 * engine. The first animateNode step draws an id, creates the object under it, assigns the
 * properties and asks which events it handles; the answer comes back through registerEventReceiver
 * and decides what handleEvent lets through. The id links the later texts to the same object.
 * Around each run the behaviour is set as the control interface's current one, so that calls from
 * the script can find it.
 */
#include "player/behaviours/CKestoAnimatorExtensionScript.h"

#include "foundation/io/ulxAttributeText.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/CUlxEditServices.h"
#include "player/IQBControlInterface.h"
#include "player/IScriptEngine.h"
#include "player/behaviours/CQBActionExtensionScript.h"
#include "player/behaviours/KestoAnimatorTypes.h"
#include "player/nodes/KestoNodeTypes.h"
#include "scene/ISceneNode.h"
#include "scene/device/SEngineEvent.h"

#include <charconv>

namespace ulx::scene {

namespace {

IQBControlInterface* controlInterface()
{
    ulxedit::CUlxEditServices* services = ulxedit::getUlxEditServices();
    return services ? services->controlInterface() : nullptr;
}

// The buffer holds the longest s64, 20 characters with its sign. to_chars writes no terminator, so
// it is added by hand, and one byte is held back for it.
void appendDecimal(core::stringc& out, s64 value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer - 1, value);
    *result.ptr = 0;
    out += buffer;
}

core::stringc cacheEntry(s32 objectId)
{
    core::stringc out("_qbxScriptCache[");
    appendDecimal(out, objectId);
    out += "]";
    return out;
}

} // namespace

CKestoAnimatorExtensionScript::CKestoAnimatorExtensionScript(ISceneManager* sceneManager)
    : CKestoAnimatorBase(sceneManager, 0)
{
}

CKestoAnimatorExtensionScript::~CKestoAnimatorExtensionScript()
{
    clearExtensionScriptProperties(Properties);
}

s32 CKestoAnimatorExtensionScript::typeId() const
{
    return EKAT_EXTENSION_SCRIPT;
}

// Object 7, node 12 and time 500 give "_qbxScriptCache[7].onAnimate(qbxGetSceneNodeFromId(12),
// 500);".
core::stringc CKestoAnimatorExtensionScript::animateText(s32 objectId, s32 nodeId, u32 timeMs)
{
    core::stringc out = cacheEntry(objectId);
    out += ".onAnimate(qbxGetSceneNodeFromId(";
    appendDecimal(out, nodeId);
    out += "), ";
    appendDecimal(out, timeMs);
    out += ");";
    return out;
}

// The numbers are what the scripts receive and must stay as they are. The second mouse argument is
// the wheel movement for code 1 and zero for the others. Key 65 pressed on object 7 gives
// "_qbxScriptCache[7].onKeyEvent(65, true);".
core::stringc CKestoAnimatorExtensionScript::eventText(s32 objectId, const SEngineEvent& event)
{
    core::stringc out;
    if (event.kind == EEK_MOUSE) {
        s32 code = -1;
        switch (event.mouse.mouseKind) {
        case EMK_LEFT_PRESSED:
            code = 3;
            break;
        case EMK_RIGHT_PRESSED:
            code = 5;
            break;
        case EMK_LEFT_RELEASED:
            code = 2;
            break;
        case EMK_RIGHT_RELEASED:
            code = 4;
            break;
        case EMK_MOVED:
            code = 0;
            break;
        case EMK_WHEEL:
            code = 1;
            break;
        default:
            // The middle button is not passed on.
            return out;
        }
        out = cacheEntry(objectId);
        out += ".onMouseEvent(";
        appendDecimal(out, code);
        out += ",";
        out += io::fixedSixText(code == 1 ? event.mouse.wheel : 0.0f);
        out += ");";
    } else if (event.kind == EEK_KEY) {
        out = cacheEntry(objectId);
        out += ".onKeyEvent(";
        appendDecimal(out, event.key.keyCode);
        out += event.key.pressed ? ", true);" : ", false);";
    }
    return out;
}

void CKestoAnimatorExtensionScript::animateNode(ISceneNode* node, u32 timeMs)
{
    if (!node || isEditorMode() || ClassName.empty())
        return;
    IQBControlInterface* control = controlInterface();
    if (!control)
        return;
    control->setCurrentExtensionScriptBehavior(this);
    if (IScriptEngine* engine = control->getScriptEngine()) {
        // The id is stored before any text runs and is not reset, so creation is attempted once,
        // even if the script fails. A class name set later does not replace the object.
        if (ScriptObjectId == -1) {
            ScriptObjectId = engine->nextScriptObjectId();
            const core::stringc entry = cacheEntry(ScriptObjectId);
            core::stringc prefix = entry;
            prefix += ".";

            // The array is shared by the behaviours of this kind, so it is made only when
            // undefined; making it again would lose their objects.
            core::stringc create("if (typeof _qbxScriptCache == 'undefined') _qbxScriptCache = new Array(); ");
            create += entry;
            create += " = new ";
            create += ClassName;
            create += "();";
            engine->executeScript(create.c_str(), "script");

            // One try block covers all assignments: an exception in one skips those after it, but
            // the step goes on.
            core::stringc assign("try {");
            assign += buildExtensionScriptPropertyAssignments(prefix.c_str(), Properties, control);
            assign += "} catch(e) {}";
            engine->executeScript(assign.c_str(), "script");

            // Has to be known before the next text runs, because that text leads to
            // registerEventReceiver, which reads it.
            OnCamera = node->typeId() == EKNT_CAMERA;
            // A class with only onKeyEvent results in the arguments false and true. If the object
            // could not be created, reading its member throws, and the catch keeps that quiet.
            core::stringc wishes("try { qbxRegisterBehaviorEventReceiver(typeof ");
            wishes += prefix;
            wishes += "onMouseEvent != 'undefined', typeof ";
            wishes += prefix;
            wishes += "onKeyEvent != 'undefined'); } catch(e) {}";
            engine->executeScript(wishes.c_str(), "script");
        }
        engine->executeScript(animateText(ScriptObjectId, node->id(), timeMs).c_str(), ClassName.c_str());
    }
    // Reached with or without an engine. A return added above would leave this behaviour
    // registered as the current one.
    control->setCurrentExtensionScriptBehavior(nullptr);
}

void CKestoAnimatorExtensionScript::registerEventReceiver(bool wantsMouse, bool wantsKey)
{
    WantsMouse = wantsMouse;
    WantsKey = wantsKey;
    if (!OnCamera)
        registerForInput();
}

// Both wishes start out false, so events that arrive before the first step has created the object
// are ignored.
bool CKestoAnimatorExtensionScript::handleEvent(const SEngineEvent& event)
{
    if ((event.kind == EEK_MOUSE && WantsMouse) || (event.kind == EEK_KEY && WantsKey))
        runEventText(eventText(ScriptObjectId, event));
    return false;
}

void CKestoAnimatorExtensionScript::runEventText(const core::stringc& text)
{
    if (text.empty())
        return;
    IQBControlInterface* control = controlInterface();
    if (!control)
        return;
    control->setCurrentExtensionScriptBehavior(this);
    if (IScriptEngine* engine = control->getScriptEngine())
        engine->executeScript(text.c_str(), ClassName.c_str());
    control->setCurrentExtensionScriptBehavior(nullptr);
}

// The destructor clears Properties, so the copy needs entries of its own. Its id stays -1 and its
// event wishes false until it runs.
ISceneNodeAnimator* CKestoAnimatorExtensionScript::clone(ISceneNode*, ISceneManager* sceneManager, void*)
{
    auto* copy = new CKestoAnimatorExtensionScript(sceneManager);
    copy->ClassName = ClassName;
    cloneExtensionScriptProperties(Properties, copy->Properties);
    return copy;
}

IQBAction* CKestoAnimatorExtensionScript::findActionOfType(s32 type)
{
    return findActionInExtensionScriptProperties(Properties, type);
}

void CKestoAnimatorExtensionScript::replaceNodeId(s32 oldId, s32 newId)
{
    replaceNodeIdInExtensionScriptProperties(Properties, oldId, newId);
}

// Covers the properties only; the class name travels in writeBlock.
void CKestoAnimatorExtensionScript::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const
{
    serializeExtensionScriptProperties(Properties, out, sceneManager());
}

void CKestoAnimatorExtensionScript::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
    deserializeExtensionScriptProperties(Properties, in);
}

void CKestoAnimatorExtensionScript::writeBlock(CKestoSerializer* writer)
{
    writer->writeString(ClassName);
    writer->writeInt(0);
    writeExtensionScriptProperties(writer, Properties);
    registerExtensionScriptFile(writer, ClassName);
}

void CKestoAnimatorExtensionScript::readBlock(CKestoDeserializer* reader)
{
    reader->readString(ClassName);
    reader->readInt();
    // Clearing first keeps a second read from adding to the values of the first.
    clearExtensionScriptProperties(Properties);
    readExtensionScriptProperties(reader, Properties);
}

} // namespace ulx::scene

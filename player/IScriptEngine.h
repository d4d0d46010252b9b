#pragma once
// The JavaScript engine of the player: evaluates script text in one global
// object, calls global script functions by name, and lets the system define
// native functions whose handlers read the running call's arguments and set
// its result.

#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/ulxTypes.h"

namespace ulx {

class OstriluxDevice;

namespace io {
class IAttributes;
class IReadFile;
} // namespace io

namespace scene {
class ISceneManager;
class ISceneNode;
} // namespace scene

class IScriptEngine;

// The body of a native script function. It takes its arguments through
// argumentsAsAttributes and sets its result through the return operations;
// its own return value is not read.
using ScriptNativeHandler = s32 (*)(IScriptEngine* engine);

class IScriptEngine : public virtual IReferenceCounted
{
public:
    ~IScriptEngine() override = default;

    // Keeps a reference on the new override and releases the previous one.
    virtual void setSceneManager(scene::ISceneManager* sceneManager) = 0;
    // The override when set, else the device's own scene manager.
    virtual scene::ISceneManager* sceneManager() = 0;
    virtual OstriluxDevice* device() = 0;
    virtual bool reservedQuery() = 0;

    // True when the evaluation succeeded. Errors go to the device's logger.
    virtual bool executeScript(const char* text, const char* scriptName) = 0;
    // Under the script name "script".
    virtual bool executeScript(const char* text) = 0;
    // The whole file under its own name; false for null or a short read.
    virtual bool executeFile(io::IReadFile* file) = 0;
    // Through the device's file system; false when it cannot be opened.
    virtual bool executeFile(const char* fileName) = 0;

    // Calls a global function without arguments; true on success.
    virtual bool callFunction(const char* name) = 0;
    virtual bool registerNativeFunction(ScriptNativeHandler handler, const char* name) = 0;

    // A new bag (the caller releases it) with one unnamed attribute per
    // argument of the running native call; empty outside a native call.
    virtual io::IAttributes* argumentsAsAttributes() = 0;

    // Results of the running native call; outside a native call they do
    // nothing.
    virtual void returnVector3d(f32 x, f32 y, f32 z) = 0;
    virtual void returnInt(s32 value) = 0;
    virtual void returnBool(bool value) = 0;
    // Keeps the low byte of each character.
    virtual void returnWideString(const wchar* text) = 0;
    // Null gives the empty string.
    virtual void returnString(const char* text) = 0;
    virtual void returnFloat(f32 value) = 0;
    // A new script object for the node each time; null gives an object
    // without a node.
    virtual void returnSceneNode(scene::ISceneNode* node) = 0;

    // 0, 1, 2, ...
    virtual s32 nextScriptObjectId() = 0;

    virtual bool callFunction(const char* name, s32 value) = 0;
    virtual bool callFunction(const char* name, const char* text) = 0;
    // The data becomes a string of exactly length characters, one per byte.
    virtual bool callFunction(const char* name, s32 value, const void* data, s32 length) = 0;

    // The two words are not used.
    virtual bool registerNativeFunction(ScriptNativeHandler handler, const char* name,
                                        u32 reserved1, u32 reserved2) = 0;
};

} // namespace ulx

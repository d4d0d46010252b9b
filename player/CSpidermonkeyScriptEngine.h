#pragma once
// The script engine over SpiderMonkey. Every engine has a global object of
// its own in the process-wide script context (ulxScriptContext.h).

#include "foundation/core/ulxArray.h"
#include "player/IScriptEngine.h"

struct JSContext;
namespace JS {
class Value;
}

namespace sonavert {
class ISoundEngine;
}

namespace ulx {

class CSpidermonkeyScriptEngine : public IScriptEngine
{
public:
    // The word is not used. With installApi the prelude ("vector3d") is
    // installed and the scene natives are registered. reportAll is kept for the exception report of evaluations.
    CSpidermonkeyScriptEngine(OstriluxDevice* device, sonavert::ISoundEngine* soundEngine,
                              s32 unusedWord, bool installApi, bool reportAll);
    ~CSpidermonkeyScriptEngine() override;

    void setSceneManager(scene::ISceneManager* sceneManager) override;
    scene::ISceneManager* sceneManager() override;
    OstriluxDevice* device() override;
    bool reservedQuery() override;

    bool executeScript(const char* text, const char* scriptName) override;
    bool executeScript(const char* text) override;
    bool executeFile(io::IReadFile* file) override;
    bool executeFile(const char* fileName) override;

    bool callFunction(const char* name) override;
    bool registerNativeFunction(ScriptNativeHandler handler, const char* name) override;

    io::IAttributes* argumentsAsAttributes() override;

    void returnVector3d(f32 x, f32 y, f32 z) override;
    void returnInt(s32 value) override;
    void returnBool(bool value) override;
    void returnWideString(const wchar* text) override;
    void returnString(const char* text) override;
    void returnFloat(f32 value) override;
    void returnSceneNode(scene::ISceneNode* node) override;

    s32 nextScriptObjectId() override;

    bool callFunction(const char* name, s32 value) override;
    bool callFunction(const char* name, const char* text) override;
    bool callFunction(const char* name, s32 value, const void* data, s32 length) override;

    bool registerNativeFunction(ScriptNativeHandler handler, const char* name,
                                u32 reserved1, u32 reserved2) override;

    // Sets the running native call's result from the named attribute.
    // Absent: logs "Property does not exist" with the name and returns false.
    // Kinds without a script form return false without a result.
    bool returnAttribute(io::IAttributes* attributes, const char* name);

    // Natives registered from now on find their table entry by reading the
    // function's reserved slot where the script library keeps it (the
    // default; each registration checks the place against the library), or
    // always through the library's accessor. Both give the same calls.
    static void setNativeSlotsReadInPlace(bool inPlace);
    // The last native registered reads its slot in place.
    static bool lastNativeReadsSlotInPlace();

    // The sound engine given at construction, or null.
    sonavert::ISoundEngine* soundEngine() const { return SoundEngine; }

    // Opaque to code that does not include the script library.
    struct SFunctionRoot;
    struct SGlobalRoot;

    struct SNativeFunctions
    {
        SFunctionRoot* Function = nullptr;  // the script function object, rooted
        ScriptNativeHandler Handler = nullptr;
    };

    // The dispatcher of every native function: internal to the engine.
    struct SDispatch;

private:
    bool isRunning() const { return Global != nullptr; }
    void logLine(const char* text);
    // A failure of the engine itself, with the name it concerns.
    void logFailure(const char* text, const char* hint);
    // "file:line:message" and a line feed, as one logger line.
    void reportLine(const char* fileName, u32 line, const char* message);

    OstriluxDevice* Device;
    scene::ISceneManager* SceneManagerOverride = nullptr;
    sonavert::ISoundEngine* SoundEngine;
    s32 ScriptObjectId = -1;
    JSContext* Context = nullptr;
    SGlobalRoot* Global = nullptr;
    core::array<SNativeFunctions> Natives;
    // The innermost native call still running (its value vector: result,
    // callee, "this", arguments), or null. A nested call puts the outer one
    // back when it returns; a finished call is never written.
    struct SCurrentCall
    {
        JS::Value* Vp = nullptr;
        unsigned Argc = 0;
    };
    SCurrentCall CurrentCall;
    bool ReportAll;
};

} // namespace ulx

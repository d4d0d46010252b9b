/*
 * Lets code that drives a script engine run without an interpreter and leaves a trail the test can
 * compare afterwards. Evaluated texts, called functions and registered natives go into separate
 * lists, each in order of arrival. One shared result, set before the code under test runs, decides
 * what both text evaluation and function calls return. Running a file fails regardless of it, and
 * values handed back to a script are dropped.
 */
#pragma once
// A script engine for behaviour and action tests: it evaluates nothing, but
// records every text with its script name, answers a settable result, and
// hands out script object ids 0, 1, 2, ... Natives are noted by name.

#include "player/IScriptEngine.h"

#include <string>
#include <utility>
#include <vector>

namespace ulx::test {

class FakeScriptEngine : public IScriptEngine
{
public:
    void setSceneManager(scene::ISceneManager* sceneManager) override { SceneManager = sceneManager; }
    scene::ISceneManager* sceneManager() override { return SceneManager; }
    OstriluxDevice* device() override { return nullptr; }
    bool reservedQuery() override { return false; }

    bool executeScript(const char* text, const char* scriptName) override
    {
        // A std::string cannot be built from a null pointer, so null is recorded as a visible
        // marker and the evaluation still counts.
        Scripts.emplace_back(text ? text : "(null)", scriptName ? scriptName : "(null)");
        return Result;
    }
    // Recorded like the two-argument form: executeScript("a") stores the pair ("a", "script").
    bool executeScript(const char* text) override { return executeScript(text, "script"); }
    bool executeFile(io::IReadFile*) override { return false; }
    bool executeFile(const char*) override { return false; }
    bool callFunction(const char* name) override { return note(name); }
    bool registerNativeFunction(ScriptNativeHandler, const char* name) override
    {
        // The handler is not kept, so a registered native cannot be run from here; success does
        // not depend on Result.
        Natives.emplace_back(name ? name : "(null)");
        return true;
    }
    io::IAttributes* argumentsAsAttributes() override { return nullptr; }
    void returnVector3d(f32, f32, f32) override {}
    void returnInt(s32) override {}
    void returnBool(bool) override {}
    void returnWideString(const wchar*) override {}
    void returnString(const char*) override {}
    void returnFloat(f32) override {}
    void returnSceneNode(scene::ISceneNode*) override {}
    // Returns the old value: the first call gives 0 and leaves 1. Setting NextId beforehand moves
    // the starting id.
    s32 nextScriptObjectId() override { return NextId++; }
    bool callFunction(const char* name, s32) override { return note(name); }
    bool callFunction(const char* name, const char*) override { return note(name); }
    bool callFunction(const char* name, s32, const void*, s32) override { return note(name); }
    bool registerNativeFunction(ScriptNativeHandler handler, const char* name, u32, u32) override
    {
        return registerNativeFunction(handler, name);
    }

    // The texts alone, in order.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const auto& s : Scripts)
            out.push_back(s.first);
        return out;
    }

    // (text, script name) per evaluation.
    std::vector<std::pair<std::string, std::string>> Scripts;
    std::vector<std::string> Calls;
    std::vector<std::string> Natives;
    bool Result = true;
    s32 NextId = 0;
    scene::ISceneManager* SceneManager = nullptr;

private:
    bool note(const char* name)
    {
        Calls.emplace_back(name ? name : "(null)");
        return Result;
    }
};

} // namespace ulx::test

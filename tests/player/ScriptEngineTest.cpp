// Evaluation, files, error lines, calls by name and engine lifetimes.

#include "ScriptEngineTestSupport.h"

#include "support/FakeSceneManager.h"
#include "foundation/io/CMemoryReadFile.h"
#include "foundation/io/IAttributes.h"
#include "foundation/io/IReadFile.h"
#include "tests/support/sound/StubSoundEngine.h"

#include <cstdio>
#include <fstream>
#include <algorithm>
#include <cstring>
#include <functional>

namespace ulx::test::script {
namespace {

// A file that announces more bytes than it gives.
class ShortFile : public io::IReadFile
{
public:
    // Gives at most four bytes a call, all 'x', however many are asked for. A caller that wants
    // the announced 100 gets 4 back, and the returned count is its sign that the file fell short.
    s32 read(void* buffer, s32 sizeToRead) override
    {
        const s32 n = sizeToRead < 4 ? sizeToRead : 4;
        std::memset(buffer, 'x', static_cast<size_t>(n));
        return n;
    }
    // Seeking reports success, so a rewind before reading can't be what makes such a file fail.
    bool seek(s32, bool) override { return true; }
    s32 size() const override { return 100; }
    s32 position() const override { return 0; }
    const char* fileName() const override { return "short.js"; }
};

// Both scripts run in the same engine, and the second finds the variable and the function of the
// first: twice(40 + 1) is 82. Null text is refused with false.
TEST_F(ScriptEngineTest, EvaluatesTextAndKeepsGlobalsForLaterScripts)
{
    expectScript("var kept = 40; function twice(v) { return v * 2; }");
    expectScript("if (twice(kept + 1) !== 82) throw new Error('lost');");
    EXPECT_FALSE(Engine->executeScript(nullptr));
    EXPECT_FALSE(Engine->reservedQuery());
    EXPECT_EQ(Engine->device(), Device);
}

// The C++ literal turns the two escapes into raw bytes, so the script source holds 0xe9 and 0xff
// themselves. Together they aren't valid UTF-8, so decoding the text that way would lose the
// length of 2 or the codes.
TEST_F(ScriptEngineTest, ScriptTextBytesAreCharacters)
{
    // Every byte of the text is one character, as with strings.
    expectScript("var s = '\xe9\xff'; if (s.length !== 2 || s.charCodeAt(0) !== 0xe9 || s.charCodeAt(1) !== 0xff) throw 1;");
}

// One line "name:line:message\n" per failure, whatever failed.
TEST_F(ScriptEngineTest, EveryErrorGivesExactlyOneLineInTheReporterForm)
{
    struct Case
    {
        const char* text;
        const char* name;
        const char* prefix;    // "file:line:"
        const char* fragment;  // in the message, or empty
    };
    const Case cases[] = {
        {"var = ;", "syntax.js", "syntax.js:1:", "SyntaxError: "},
        {"\n\nvar a = (;", "late.js", "late.js:3:", "SyntaxError: "},
        {"var a = 1;\nthrow new Error('boom');", "throw.js", "throw.js:2:", "Error: boom"},
        {"throw 'plain text';", "text.js", "text.js:1:", "uncaught exception: plain text"},
        {"throw {toString: function() { return 'own text'; }};", "own.js", "own.js:1:", "own text"},
        {"undefinedFunction();", "call.js", "call.js:1:", "ReferenceError: undefinedFunction"},
        {"function f() {\n null.x; }\nf();", "deep.js", "deep.js:2:", "TypeError: "},
        {"for each (var x in [1]) {}", "old.js", "old.js:1:", "SyntaxError: "},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that the count of one below belongs to this script alone.
        Device->Logger->Lines.clear();
        EXPECT_FALSE(Engine->executeScript(c.text, c.name)) << c.text;
        ASSERT_EQ(lines().size(), 1u) << c.text;
        const std::string& line = lines()[0];
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the line begins with the prefix.
        EXPECT_EQ(line.rfind(c.prefix, 0), 0u) << c.text << " -> " << line;
        EXPECT_NE(line.find(c.fragment), std::string::npos) << c.text << " -> " << line;
        // The extra 1 stands for the newline: the line must hold at least one character of message
        // besides prefix and line end.
        EXPECT_GT(line.size(), std::strlen(c.prefix) + 1) << line;
        // Together with the count that follows, this puts the single newline at the very end, so a
        // message can't spill over into a second line.
        EXPECT_EQ(line.back(), '\n') << line;
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
        EXPECT_EQ(Device->Logger->Levels[0], ELL_INFORMATION);
    }
    // The engine is still usable, and a caught exception is no error.
    Device->Logger->Lines.clear();
    expectScript("try { throw new Error('caught'); } catch (e) {}");
}

// Without a name argument the error line carries "script" in place of a file name.
TEST_F(ScriptEngineTest, DefaultScriptNameIsScript)
{
    EXPECT_FALSE(Engine->executeScript("throw new Error('x');"));
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(lines()[0].rfind("script:1:", 0), 0u) << lines()[0];
}

// The cut takes message text and spares the newline. Of the 2047 characters, 16 are
// "script:1:Error: " and one is the line end, which leaves 2030 of the 5000 letters.
TEST_F(ScriptEngineTest, HugeMessagesAreCutToOneLine)
{
    EXPECT_FALSE(Engine->executeScript("throw new Error('a'.repeat(5000));"));
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(lines()[0].size(), 2047u);
    EXPECT_EQ(lines()[0].back(), '\n');
}

TEST_F(ScriptEngineTest, ReportAllAddsNoSecondLine)
{
    // The last argument switches on the reporting of everything. An uncaught error must still give
    // one line, and the bare expression that runs afterwards must add none.
    auto* engine = new CSpidermonkeyScriptEngine(Device, nullptr, 1, true, true);
    Device->Logger->Lines.clear();
    EXPECT_FALSE(engine->executeScript("throw new Error('once');"));
    EXPECT_EQ(lines().size(), 1u);
    EXPECT_TRUE(engine->executeScript("1;"));
    EXPECT_EQ(lines().size(), 1u);
    engine->releaseReference();
}

TEST_F(ScriptEngineTest, WithoutDeviceErrorsFailSilently)
{
    // With a null device there is no logger to write to, so failures show in the return value
    // alone. The prelude is still installed, which is why vector3d can be constructed.
    auto* engine = new CSpidermonkeyScriptEngine(nullptr, nullptr, 1, true, false);
    EXPECT_FALSE(engine->executeScript("throw 1;"));
    EXPECT_TRUE(engine->executeScript("var ok = new vector3d(1, 2, 3);"));
    EXPECT_EQ(engine->device(), nullptr);
    EXPECT_EQ(engine->sceneManager(), nullptr);
    EXPECT_FALSE(engine->executeFile("whatever.js"));
    // Arguments still arrive, in a bag of the engine's own making.
    Natives::registerOn(*engine);
    s32 seen = 0;
    // The bag comes with a reference that the handler has to release. The handler sees 41 and
    // returns 42, so the script checks the way back and the test checks the way in.
    Natives::Handlers[0] = [&seen](IScriptEngine* e) {
        io::IAttributes* bag = e->argumentsAsAttributes();
        seen = bag->fetchIntAt(0);
        bag->releaseReference();
        e->returnInt(seen + 1);
    };
    EXPECT_TRUE(engine->executeScript("if (probe0(41) !== 42) throw 0;"));
    EXPECT_EQ(seen, 41);
    engine->releaseReference();
    EXPECT_TRUE(lines().empty());
}

TEST_F(ScriptEngineTest, ExecuteFileReadsTheWholeFileUnderItsName)
{
    // An empty file is an empty script.
    auto* empty = new io::CMemoryReadFile("", 0, "empty.js", false);
    EXPECT_TRUE(Engine->executeFile(empty));
    empty->releaseReference();

    static const char body[] = "var fromFile = 7;\nthrow new Error('in file');";
    // One is taken off the size to leave out the literal's terminating zero, which is no part of
    // the script.
    auto* file = new io::CMemoryReadFile(body, sizeof body - 1, "dir/body.js", false);
    EXPECT_FALSE(Engine->executeFile(file));
    file->releaseReference();
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(lines()[0].rfind("dir/body.js:2:", 0), 0u) << lines()[0];
    expectScript("if (fromFile !== 7) throw 0;");

    // A file that gives less than it announces is reported by name.
    ShortFile shortFile;
    // With this extra reference, a matched add and release inside the engine can't bring the count
    // to zero and delete an object that was never allocated with new.
    shortFile.addReference();  // lives on the stack
    EXPECT_FALSE(Engine->executeFile(&shortFile));
    ASSERT_EQ(lines().size(), 2u);
    EXPECT_NE(lines()[1].find("short.js"), std::string::npos) << lines()[1];
    // The cast picks the overload, since a bare nullptr would fit both the file and the name
    // version. A null file fails without adding a line.
    EXPECT_FALSE(Engine->executeFile(static_cast<io::IReadFile*>(nullptr)));
    EXPECT_EQ(lines().size(), 2u);
}

TEST_F(ScriptEngineTest, ExecuteFileRunsTheWholeFileWhereverItsPositionIs)
{
    // Counts its own runs: the first finds runs undefined and sets 1, the second makes it 2,
    // because declaring an existing global again with var keeps its value.
    static const char body[] = "var runs = (typeof runs === 'undefined') ? 1 : runs + 1;";
    auto* file = new io::CMemoryReadFile(body, sizeof body - 1, "twice.js", false);
    // Read from before, then run twice: each run sees every byte.
    char start[10];
    // The ten bytes are exactly "var runs =". What remains is still a valid expression, so a run
    // from this position would succeed without assigning anything. Likewise a second run from the
    // end of the file would pass as an empty script. Only the final value of runs tells these
    // apart.
    ASSERT_EQ(file->read(start, sizeof start), 10);
    EXPECT_TRUE(Engine->executeFile(file));
    EXPECT_TRUE(Engine->executeFile(file));
    file->releaseReference();
    expectScript("if (runs !== 2) throw new Error('runs ' + runs);");
    EXPECT_TRUE(lines().empty());
}

// A native may release the engine's last reference (one that ends the
// document does); the script that called it still runs to its end, and
// what it throws afterwards is reported before the engine goes.
TEST_F(ScriptEngineTest, AnEngineReleasedByANativeOutlivesTheScriptThatThrowsAfterwards)
{
    // Static, so that the lambdas below can use it without a capture.
    static const char fileBody[] = "probe0(); throw new Error('after release');";
    struct Case
    {
        const char* what;
        std::function<bool(CSpidermonkeyScriptEngine*)> run;
    };
    // One entry for each way into the engine, since each has to keep it alive until the script has
    // ended. The function ignores the arguments passed to it; they serve to choose the overload.
    const Case cases[] = {
        {"plain script", [](CSpidermonkeyScriptEngine* e) { return e->executeScript(fileBody); }},
        {"file",
         [](CSpidermonkeyScriptEngine* e) {
             auto* file = new io::CMemoryReadFile(fileBody, sizeof fileBody - 1, "release.js", false);
             // The result is kept in a local because the engine may be gone once this call
             // returns. From here on just the file is touched.
             const bool ok = e->executeFile(file);
             file->releaseReference();
             return ok;
         }},
        {"call by name", [](CSpidermonkeyScriptEngine* e) { return e->callFunction("releasing"); }},
        {"call with an int", [](CSpidermonkeyScriptEngine* e) { return e->callFunction("releasing", 3); }},
        {"call with a text", [](CSpidermonkeyScriptEngine* e) { return e->callFunction("releasing", "t"); }},
        {"call with data", [](CSpidermonkeyScriptEngine* e) { return e->callFunction("releasing", 3, "ab", 2); }},
    };
    for (const Case& c : cases) {
        // A fresh engine for each case, as the run uses it up. There is no release at the end of
        // the loop: the handler has already given up the reference that new created.
        auto* engine = new CSpidermonkeyScriptEngine(Device, nullptr, 1, true, false);
        Natives::registerOn(*engine);
        ASSERT_TRUE(engine->executeScript("function releasing() { probe0(); throw new Error('after release'); }"));
        Device->Logger->Lines.clear();
        Natives::Handlers[0] = [](IScriptEngine* e) { e->releaseReference(); };
        // The engine's only reference is released inside the run.
        EXPECT_FALSE(c.run(engine)) << c.what;
        ASSERT_EQ(lines().size(), 1u) << c.what;
        // The file name differs between cases, so the match starts at the colon before the message
        // and ends with the newline.
        EXPECT_NE(lines()[0].find(":Error: after release\n"), std::string::npos) << c.what << ": " << lines()[0];
        // Without this, the next script to call probe0 would release its own engine.
        Natives::clear();
    }
    // Engines made afterwards work as before.
    expectScript("if (new vector3d(3, 4, 0).getLength() !== 5) throw 0;");
}

TEST_F(ScriptEngineTest, ExecuteFileByNameOpensThroughTheFileSystem)
{
    const std::string path = std::string(ULX_BINARY_DIR) + "/script_engine_by_name.js";
    {
        // The inner block closes the stream, so the text is on disk before the engine opens the
        // file.
        std::ofstream out(path, std::ios::binary);
        out << "var byName = 'yes';";
    }
    EXPECT_TRUE(Engine->executeFile(path.c_str()));
    expectScript("if (byName !== 'yes') throw 0;");
    const std::string emptyPath = std::string(ULX_BINARY_DIR) + "/script_engine_empty.js";
    { std::ofstream out(emptyPath, std::ios::binary); }
    EXPECT_TRUE(Engine->executeFile(emptyPath.c_str()));
    // A file that can't be opened and a null name both fail through the return value alone; the
    // check on the lines below holds them to that.
    EXPECT_FALSE(Engine->executeFile((std::string(ULX_BINARY_DIR) + "/no_such_script.js").c_str()));
    EXPECT_FALSE(Engine->executeFile(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(lines().empty());
    std::remove(path.c_str());
    std::remove(emptyPath.c_str());
}

TEST_F(ScriptEngineTest, CallsGlobalFunctionsByNameWithArguments)
{
    // Each function records what it received, so one comparison at the end checks the values,
    // their types and the order of the calls.
    expectScript("var log = [];"
                 "function none() { log.push('none:' + arguments.length); }"
                 "function one(i) { log.push('int:' + (typeof i) + ':' + i); }"
                 "function text(s) { log.push('text:' + s); }"
                 "function data(i, s) { log.push('data:' + i + ':' + s.length); }");
    EXPECT_TRUE(Engine->callFunction("none"));
    EXPECT_TRUE(Engine->callFunction("one", -12));
    EXPECT_TRUE(Engine->callFunction("text", "hello"));
    EXPECT_TRUE(Engine->callFunction("data", 5, "abc", 3));
    expectScript("if (log.join('|') !== 'none:0|int:number:-12|text:hello|data:5:3') throw new Error(log.join('|'));");
    EXPECT_TRUE(lines().empty());

    // Failures: a missing function is reported once; refused arguments are not.
    EXPECT_FALSE(Engine->callFunction("missing"));
    ASSERT_EQ(lines().size(), 1u);
    // The name is the default one and the line is 0, as the call comes from C++ and not from a
    // line of a script.
    EXPECT_EQ(lines()[0], "script:0:TypeError: missing is not a function\n");
    // Null text, a null block with a length, a negative length and a null function name are turned
    // down with false and leave the log at one line.
    EXPECT_FALSE(Engine->callFunction("text", static_cast<const char*>(nullptr)));
    EXPECT_FALSE(Engine->callFunction("data", 1, nullptr, 3));
    EXPECT_FALSE(Engine->callFunction("data", 1, "abc", -1));
    EXPECT_FALSE(Engine->callFunction(nullptr));
    EXPECT_EQ(lines().size(), 1u);

    expectScript("function thrower(i) { throw new Error('from ' + i); }");
    EXPECT_FALSE(Engine->callFunction("thrower", 9));
    ASSERT_EQ(lines().size(), 2u);
    EXPECT_NE(lines()[1].find("from 9"), std::string::npos) << lines()[1];
}

TEST_F(ScriptEngineTest, DataBlockBytesPassUnchanged)
{
    unsigned char bytes[512];
    // As 7 is odd, i * 7 + 3 passes through all 256 byte values in each half of the block.
    for (int i = 0; i < 512; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + 3);
    // An early zero would cut the data to 10 characters if it were handled as a C string.
    bytes[10] = 0;
    bytes[11] = 0xff;
    expectScript("var got = null, gotId = 0; function onData(id, s) { gotId = id; got = s; }");
    EXPECT_TRUE(Engine->callFunction("onData", 42, bytes, 512));
    // The check script lists the expected bytes as numbers, so the comparison doesn't depend on
    // how script text itself is read.
    std::string check = "if (gotId !== 42 || got.length !== 512) throw new Error('length ' + got.length);"
                        "var expected = [";
    for (int i = 0; i < 512; ++i)
        check += std::to_string(bytes[i]) + (i < 511 ? "," : "];");
    check += "for (var i = 0; i < 512; ++i) if (got.charCodeAt(i) !== expected[i]) throw new Error('at ' + i);";
    expectScript(check);

    // A length of 0 is valid: the function is called and gets an empty string, unlike the refused
    // length of -1.
    EXPECT_TRUE(Engine->callFunction("onData", 1, bytes, 0));
    expectScript("if (got !== '') throw 0;");
}

TEST_F(ScriptEngineTest, ScriptObjectIdsCountFromZeroPerEngine)
{
    EXPECT_EQ(Engine->nextScriptObjectId(), 0);
    EXPECT_EQ(Engine->nextScriptObjectId(), 1);
    EXPECT_EQ(Engine->nextScriptObjectId(), 2);
    auto* other = new CSpidermonkeyScriptEngine(Device, nullptr, 1, false, false);
    EXPECT_EQ(other->nextScriptObjectId(), 0);
    other->releaseReference();
}

TEST_F(ScriptEngineTest, EnginesHaveGlobalsOfTheirOwnAndCanBeRecreated)
{
    expectScript("var onlyHere = 1;");
    auto* second = new CSpidermonkeyScriptEngine(Device, nullptr, 1, false, false);
    // Without the install flag there is no prelude; nothing leaks across.
    EXPECT_TRUE(second->executeScript("if (typeof onlyHere !== 'undefined' || typeof vector3d !== 'undefined'"
                                      " || typeof probe0 !== 'undefined') throw 0;"));
    EXPECT_TRUE(second->executeScript("var onlyThere = 2;"));
    expectScript("if (typeof onlyThere !== 'undefined') throw 0;");
    second->releaseReference();
    expectScript("if (onlyHere !== 1) throw 0;");

    // Each round has its own engine and its own counter, so probe0 must return 1 every time; a
    // handler left from an earlier round would not raise this seen. The vector's length is the
    // root of 14, about 3.74, which shows that the prelude works again too.
    for (int round = 0; round < 5; ++round) {
        auto* engine = new CSpidermonkeyScriptEngine(Device, nullptr, 1, true, false);
        Natives::registerOn(*engine);
        int seen = 0;
        Natives::Handlers[0] = [&seen](IScriptEngine* e) {
            ++seen;
            e->returnInt(seen);
        };
        EXPECT_TRUE(engine->executeScript("var v = probe0(); if (v !== 1 || new vector3d(1,2,3).getLength() <= 3) throw 0;"));
        EXPECT_EQ(seen, 1);
        engine->releaseReference();
    }
    EXPECT_TRUE(lines().empty());
    expectScript("if (onlyHere !== 1) throw 0;");
}

TEST_F(ScriptEngineTest, SceneManagerOverrideIsHeldWithAReference)
{
    EXPECT_EQ(Engine->sceneManager(), nullptr);
    auto* deviceScene = new scene::FakeSceneManager();
    Device->SceneManager = deviceScene;
    // The device's scene manager was set after the engine was made, so it is looked up on request
    // and not remembered from construction.
    EXPECT_EQ(Engine->sceneManager(), deviceScene);

    auto* first = new scene::FakeSceneManager();
    auto* second = new scene::FakeSceneManager();
    Engine->setSceneManager(first);
    // One reference belongs to the test and one to the engine.
    EXPECT_EQ(first->getReferenceCount(), 2);
    EXPECT_EQ(Engine->sceneManager(), first);
    Engine->setSceneManager(second);
    EXPECT_EQ(first->getReferenceCount(), 1);
    EXPECT_EQ(second->getReferenceCount(), 2);
    // Setting the same manager again must leave the count at 2: the engine holds one reference,
    // however often it is set.
    Engine->setSceneManager(second);
    EXPECT_EQ(second->getReferenceCount(), 2);
    // Null removes the override, and the device's scene manager shows through again.
    Engine->setSceneManager(nullptr);
    EXPECT_EQ(second->getReferenceCount(), 1);
    EXPECT_EQ(Engine->sceneManager(), deviceScene);

    // The engine's end releases the override it holds.
    Engine->setSceneManager(first);
    Engine->releaseReference();
    // Makes a new engine at once, so that the fixture's member doesn't keep pointing at the
    // released one.
    Engine = new CSpidermonkeyScriptEngine(Device, nullptr, 1, true, false);
    EXPECT_EQ(first->getReferenceCount(), 1);

    // Cleared before the scene managers are released, so that the device isn't left pointing at a
    // deleted one.
    Device->SceneManager = nullptr;
    first->releaseReference();
    second->releaseReference();
    deviceScene->releaseReference();
}

TEST_F(ScriptEngineTest, SoundEngineIsHeldForTheEngineLife)
{
    struct FakeSound : sonavert::test::StubSoundEngine
    {
    };
    auto* sound = new FakeSound();
    auto* engine = new CSpidermonkeyScriptEngine(Device, sound, 1, false, false);
    // The engine takes its own reference beside the test's and gives it back when it ends, which
    // brings the count to 1 again.
    EXPECT_EQ(sound->getReferenceCount(), 2);
    EXPECT_EQ(engine->soundEngine(), sound);
    engine->releaseReference();
    EXPECT_EQ(sound->getReferenceCount(), 1);
    sound->drop();
}

} // namespace
} // namespace ulx::test::script

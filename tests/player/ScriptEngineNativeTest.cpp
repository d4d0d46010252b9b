// Natives: argument conversion, results, the prelude's vectors, node
// objects, nested calls and attribute results.

#include "ScriptEngineTestSupport.h"

#include "foundation/io/CAttributes.h"
#include "foundation/io/IAttributes.h"
#include "player/ulxScriptContext.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ulx::test::script {
namespace {

// The arguments of the latest probe0 call, as the engine converted them.
struct CapturedArguments
{
    // An owned reference, or null until the first take.
    io::IAttributes* Bag = nullptr;
    ~CapturedArguments()
    {
        if (Bag)
            Bag->releaseReference();
    }
    // Called from inside a native, while its arguments are the current ones. The bag taken before
    // is released first, so a pointer to it that a test still has must not be used afterwards.
    void take(IScriptEngine* engine)
    {
        if (Bag)
            Bag->releaseReference();
        Bag = engine->argumentsAsAttributes();
    }
};

class ScriptEngineNativeTest : public ScriptEngineTest
{
protected:
    // Runs a script that calls probe0 and returns the bag of its last call. The bag stays owned by
    // Captured: the caller must not release it, and it is good only until probe0 is called again.
    // A script that does not reach probe0 gives back the earlier bag, or null if there was none.
    io::IAttributes* argumentsOf(const std::string& call)
    {
        Natives::Handlers[0] = [this](IScriptEngine* e) { Captured.take(e); };
        expectScript(call);
        return Captured.Bag;
    }

    // Keeps the bag alive after the native has returned, so that tests can read it once the script
    // is done.
    CapturedArguments Captured;
};

TEST_F(ScriptEngineNativeTest, ArgumentsConvertByScriptType)
{
    // Picks which field of a case holds the expected value and which kind the bag must report.
    enum Want { Int, Float, Bool, Text, Vector };
    struct Case
    {
        const char* expression;
        Want kind;
        double number;       // Int, Float, Bool (0/1)
        const char* text;    // Text
        core::vector3df vec; // Vector
    };
    // A number becomes an int when it lies at or just beyond a whole number, seen from zero, and
    // fits an s32. So 3 + 1e-9 gives 3 and -7 - 1e-9 gives -7, but 3 - 1e-9 has the whole part 2
    // with nearly 1 left over and stays a float, which then rounds to 3. 2147483648 is one too
    // large for an s32 and becomes a float. Objects turn into vectors with missing coordinates as
    // 0. Values with no form of their own, and objects whose getters throw, arrive as int 0.
    const Case cases[] = {
        {"3", Int, 3, nullptr, {}},
        {"3.0", Int, 3, nullptr, {}},
        {"3 + 1e-9", Int, 3, nullptr, {}},
        {"-7", Int, -7, nullptr, {}},
        {"-7 - 1e-9", Int, -7, nullptr, {}},
        {"2147483647", Int, 2147483647, nullptr, {}},
        {"-2147483648", Int, -2147483648.0, nullptr, {}},
        {"2.5", Float, 2.5, nullptr, {}},
        {"-2.5", Float, -2.5, nullptr, {}},
        {"3 - 1e-9", Float, 3, nullptr, {}},
        {"0.1", Float, 0.1f, nullptr, {}},
        {"1e12", Float, 1e12f, nullptr, {}},
        {"-1e12", Float, -1e12f, nullptr, {}},
        {"2147483648", Float, 2147483648.0f, nullptr, {}},
        {"Infinity", Float, INFINITY, nullptr, {}},
        {"true", Bool, 1, nullptr, {}},
        {"false", Bool, 0, nullptr, {}},
        {"'abc'", Text, 0, "abc", {}},
        {"''", Text, 0, "", {}},
        {"'\\xe9\\xff\\x80'", Text, 0, "\xe9\xff\x80", {}},
        {"'\\u0141z'", Text, 0, "Az", {}},  // low byte of each character
        {"'a\\0b'", Text, 0, "a", {}},       // the bag's texts end at a zero
        {"undefined", Int, 0, nullptr, {}},
        {"null", Int, 0, nullptr, {}},
        {"function() {}", Int, 0, nullptr, {}},
        {"Math.max", Int, 0, nullptr, {}},
        {"Symbol('s')", Int, 0, nullptr, {}},
        {"10n", Int, 0, nullptr, {}},
        {"({x: 1, y: 2.5, z: -3})", Vector, 0, nullptr, {1, 2.5f, -3}},
        {"({x: 1, z: 3})", Vector, 0, nullptr, {1, 0, 3}},
        {"({x: '4', y: true, z: null})", Vector, 0, nullptr, {4, 1, 0}},
        {"({})", Vector, 0, nullptr, {0, 0, 0}},
        {"new vector3d(5, 6, 7)", Vector, 0, nullptr, {5, 6, 7}},
        {"({get x() { throw new Error('no'); }, y: 1, z: 1})", Int, 0, nullptr, {}},
        {"new Proxy({}, {get() { throw 1; }})", Int, 0, nullptr, {}},
    };
    for (const Case& c : cases) {
        io::IAttributes* bag = argumentsOf(std::string("probe0(") + c.expression + ");");
        ASSERT_NE(bag, nullptr);
        // Each expression must take exactly one place, also where its conversion fails, or the
        // arguments after it would move up.
        ASSERT_EQ(bag->count(), 1u) << c.expression;
        EXPECT_STREQ(bag->nameAt(0), "") << c.expression;
        switch (c.kind) {
        case Int:
            // The kind is asserted before the value is read, so a value of another kind that
            // happens to read the same cannot pass.
            ASSERT_EQ(bag->kindIdAt(0), io::EAK_INT) << c.expression;
            EXPECT_EQ(bag->fetchIntAt(0), static_cast<s32>(c.number)) << c.expression;
            break;
        case Float:
            ASSERT_EQ(bag->kindIdAt(0), io::EAK_FLOAT) << c.expression;
            // The table's double is narrowed to f32 here, so 3 - 1e-9 can be listed simply as 3.
            EXPECT_EQ(bag->fetchFloatAt(0), static_cast<f32>(c.number)) << c.expression;
            break;
        case Bool:
            ASSERT_EQ(bag->kindIdAt(0), io::EAK_BOOL) << c.expression;
            EXPECT_EQ(bag->fetchBoolAt(0), c.number != 0) << c.expression;
            break;
        case Text:
            ASSERT_EQ(bag->kindIdAt(0), io::EAK_STRING) << c.expression;
            // Compared as C strings, which is why the text with a zero in the middle is listed as
            // just its first letter.
            EXPECT_STREQ(bag->fetchStringAt(0).c_str(), c.text) << c.expression;
            break;
        case Vector: {
            ASSERT_EQ(bag->kindIdAt(0), io::EAK_VECTOR3D) << c.expression;
            const core::vector3df v = bag->fetchVector3dAt(0);
            EXPECT_EQ(v.X, c.vec.X) << c.expression;
            EXPECT_EQ(v.Y, c.vec.Y) << c.expression;
            EXPECT_EQ(v.Z, c.vec.Z) << c.expression;
            break;
        }
        }
    }
    // NaN is not integral.
    io::IAttributes* bag = argumentsOf("probe0(NaN);");
    // The kind is checked on its own because NaN differs from itself and so would fail the
    // equality check used in the table.
    ASSERT_EQ(bag->kindIdAt(0), io::EAK_FLOAT);
    EXPECT_TRUE(std::isnan(bag->fetchFloatAt(0)));
}

TEST_F(ScriptEngineNativeTest, ArgumentsKeepTheirOrderAndCount)
{
    io::IAttributes* bag = argumentsOf("probe0(1, 'two', 3.5, false, {x: 1, y: 1, z: 1});");
    ASSERT_EQ(bag->count(), 5u);
    // In the order of the call's arguments; the loop compares place by place.
    const io::EAttributeKind kinds[] = {io::EAK_INT, io::EAK_STRING, io::EAK_FLOAT, io::EAK_BOOL, io::EAK_VECTOR3D};
    for (s32 i = 0; i < 5; ++i)
        EXPECT_EQ(bag->kindIdAt(i), kinds[i]) << i;
    // A call without arguments still gives a bag, only an empty one.
    EXPECT_EQ(argumentsOf("probe0();")->count(), 0u);
    // Methods and strict code reach natives as well.
    EXPECT_EQ(argumentsOf("'use strict'; probe0(1, 2);")->count(), 2u);
    // The object a method is called on is not an argument: 9 must be in the first place, not o.
    EXPECT_EQ(argumentsOf("var o = {f: probe0}; o.f(9);")->fetchIntAt(0), 9);
    // The first value given to call is the receiver, so it must not take a place in the bag
    // either.
    EXPECT_EQ(argumentsOf("probe0.call(undefined, 4);")->fetchIntAt(0), 4);
    EXPECT_EQ(argumentsOf("probe0.apply(null, [6]);")->fetchIntAt(0), 6);
}

// The engine must know whether a native is running. Without a running call it hands out an empty
// bag rather than null, and the return operations must do nothing and leave later scripts
// undisturbed.
TEST_F(ScriptEngineNativeTest, OutsideANativeCallNothingIsReadOrWritten)
{
    // Before any native call, and after one has returned.
    for (int round = 0; round < 2; ++round) {
        io::IAttributes* bag = Engine->argumentsAsAttributes();
        ASSERT_NE(bag, nullptr);
        EXPECT_EQ(bag->count(), 0u);
        // The empty bag is a reference like any other and has to be given back.
        bag->releaseReference();
        Engine->returnInt(1);
        Engine->returnBool(true);
        Engine->returnFloat(1.0f);
        Engine->returnString("x");
        Engine->returnWideString(u"x");
        Engine->returnVector3d(1, 2, 3);
        Engine->returnSceneNode(nullptr);
        // Passes three arguments through a native, so the second round would find a count of 3
        // instead of 0 if the engine kept the arguments of a finished call.
        expectScript("probe0(1, 2, 3);");
    }
}

// What a script gets back from each return operation.
TEST_F(ScriptEngineNativeTest, ResultsArriveAsScriptValues)
{
    struct Case
    {
        const char* name;
        // Runs as the body of probe0.
        std::function<void(IScriptEngine*)> result;
        const char* check;  // r holds the result
    };
    // The low byte of 0x0141 is 0x41, the letter A, so the script sees A, b and 0xe9. Static
    // storage lets the lambda below use the array without a capture.
    static const char16_t wide[] = {0x0141, u'b', 0x00e9, 0};
    // Floats arrive as the exact double of the f32, so 0.1f equals Math.fround(0.1) and not 0.1.
    // Vector coordinates go through six decimals instead: 0.1f becomes exactly 0.1, and 1e-7f
    // becomes 0. Null strings arrive as empty text, and a native that sets no result gives
    // undefined.
    const Case cases[] = {
        {"nothing", [](IScriptEngine*) {}, "r === undefined"},
        {"int", [](IScriptEngine* e) { e->returnInt(-42); }, "r === -42"},
        {"bool true", [](IScriptEngine* e) { e->returnBool(true); }, "r === true"},
        {"bool false", [](IScriptEngine* e) { e->returnBool(false); }, "r === false"},
        {"float", [](IScriptEngine* e) { e->returnFloat(2.5f); }, "r === 2.5"},
        {"float single", [](IScriptEngine* e) { e->returnFloat(0.1f); }, "r === Math.fround(0.1)"},
        {"float nan", [](IScriptEngine* e) { e->returnFloat(NAN); }, "typeof r === 'number' && r !== r"},
        {"string", [](IScriptEngine* e) { e->returnString("hello"); }, "r === 'hello'"},
        {"string high bytes", [](IScriptEngine* e) { e->returnString("\x80\xe9\xff"); },
         "r.length === 3 && r.charCodeAt(0) === 0x80 && r.charCodeAt(1) === 0xe9 && r.charCodeAt(2) === 0xff"},
        {"string null", [](IScriptEngine* e) { e->returnString(nullptr); }, "r === ''"},
        {"wide string", [](IScriptEngine* e) { e->returnWideString(wide); },
         "r.length === 3 && r === 'Ab\\xe9'"},
        {"wide null", [](IScriptEngine* e) { e->returnWideString(nullptr); }, "r === ''"},
        {"vector", [](IScriptEngine* e) { e->returnVector3d(1, 2.5f, -3); },
         "r instanceof vector3d && r.x === 1 && r.y === 2.5 && r.z === -3 && r.toString() === '(1, 2.5, -3)'"},
        // Coordinates arrive as printed with six decimals.
        {"vector rounded", [](IScriptEngine* e) { e->returnVector3d(0.1f, 1e-7f, -1234567.125f); },
         "r.x === 0.1 && r.y === 0 && r.z === -1234567.125"},
        {"vector methods", [](IScriptEngine* e) { e->returnVector3d(3, 4, 0); }, "r.getLength() === 5"},
        {"last write wins", [](IScriptEngine* e) { e->returnInt(1); e->returnString("two"); }, "r === 'two'"},
    };
    for (const Case& c : cases) {
        Natives::Handlers[0] = c.result;
        // The script throws the name of the case when its check does not hold, so a failure tells
        // which case it was.
        expectScript(std::string("var r = probe0(); if (!(") + c.check + ")) throw new Error('" + c.name + "');");
    }
}

// Vector coordinates are what a script would read from the numbers printed
// with "%0.6f": checked against printing and parsing for awkward floats,
// ties at the sixth decimal and a sweep of bit patterns.
TEST_F(ScriptEngineNativeTest, VectorCoordinatesMatchTheirSixDecimalText)
{
    // Chosen around the places where rounding turns. 4.9999e-7 must become 0 and 5.0001e-7 must
    // become 0.000001. 0.0078125 is exact in binary and lies halfway between 0.007812 and
    // 0.007813, so it shows how ties are settled. The largest and smallest floats and both zeros
    // are there as well.
    std::vector<f32> values = {0.1f, 1e-7f, 4.9999e-7f, 5.0001e-7f, 1.0000005f, 123.4567895f, 0.0078125f,
                               0.0234375f, -0.0078125f, 1e10f, -3.4e38f, 3.4028235e38f, 1.17549435e-38f,
                               1.4e-45f, -1e-9f, 0.0f, -0.0f, 16777217.0f, 0.999999f, 0.9999995f};
    // A fixed start makes the sweep produce the same numbers in every run.
    u32 state = 12345u;
    while (values.size() < 3000) {
        // The product is meant to wrap at 32 bits, which unsigned arithmetic guarantees.
        state = state * 1664525u + 1013904223u;
        f32 v;
        // Takes the bits as a float rather than converting the number, so the sweep covers tiny,
        // huge and negative values alike.
        std::memcpy(&v, &state, sizeof v);
        // Infinities and NaN have no six-decimal text and are tested separately below.
        if (std::isfinite(v))
            values.push_back(v);
    }
    std::string expected = "var expected = [";
    for (f32 v : values) {
        // Enough for the longest text: a sign, 39 digits, the point and six decimals make 47
        // characters.
        char text[64];
        std::snprintf(text, sizeof text, "%0.6f", static_cast<double>(v));
        const double parsed = std::strtod(text, nullptr);
        // 17 significant digits bring a double back unchanged when the script parses them. A small
        // negative such as -1e-9 prints as -0.000000, parses to negative zero and is written as
        // -0, so its sign is kept too.
        std::snprintf(text, sizeof text, "%.17g,", parsed);
        expected += text;
    }
    expected += "];";
    // probe0(i) answers with value i and its negation, so both signs of each value are tested in
    // one call.
    Natives::Handlers[0] = [&values](IScriptEngine* e) {
        io::IAttributes* bag = e->argumentsAsAttributes();
        const f32 v = values[static_cast<size_t>(bag->fetchIntAt(0))];
        bag->releaseReference();
        e->returnVector3d(v, -v, 0.0f);
    };
    // Object.is tells 0 from -0, which === does not, so a lost sign on a coordinate that rounds to
    // zero is caught.
    expectScript(expected + "for (var i = 0; i < expected.length; ++i) { var r = probe0(i);"
                            " if (!Object.is(r.x, expected[i]) || !Object.is(r.y, -expected[i]))"
                            "  throw new Error(i + ': ' + r.x + ' ' + expected[i]); }");

    // Values without a six-decimal text still arrive.
    Natives::Handlers[0] = [](IScriptEngine* e) { e->returnVector3d(NAN, INFINITY, -INFINITY); };
    // NaN is the one value not equal to itself, so r.x === r.x being true would mean that the NaN
    // was lost.
    expectScript("var r = probe0(); if (r.x === r.x || r.y !== Infinity || r.z !== -Infinity) throw 0;");
}

TEST_F(ScriptEngineNativeTest, SceneNodesTravelAsOpaqueObjects)
{
    // An invented address: the test only compares it and does not read through it.
    auto* node = reinterpret_cast<scene::ISceneNode*>(static_cast<uintptr_t>(0x12345670));
    // probe1 hands out the node and probe2 a null node.
    Natives::Handlers[1] = [node](IScriptEngine* e) { e->returnSceneNode(node); };
    Natives::Handlers[2] = [](IScriptEngine* e) { e->returnSceneNode(nullptr); };

    // The variables are global, so the script further down can look at the same objects.
    io::IAttributes* bag = argumentsOf("var a = probe1(), b = probe1(), none = probe2(); probe0(a, none);");
    ASSERT_EQ(bag->count(), 2u);
    EXPECT_EQ(bag->kindIdAt(0), io::EAK_USER_POINTER);
    EXPECT_EQ(bag->fetchUserPointerAt(0), node);
    // A null node stays a user pointer, unlike a script's null, which would arrive as an int 0.
    EXPECT_EQ(bag->kindIdAt(1), io::EAK_USER_POINTER);
    EXPECT_EQ(bag->fetchUserPointerAt(1), nullptr);

    // A new object each time: no prototype, no properties, not equal.
    expectScript("if (a === b || a == b) throw 1;"
                 "if (Object.getPrototypeOf(a) !== null) throw 2;"
                 "if (Object.getOwnPropertyNames(a).length !== 0) throw 3;"
                 "if (typeof a !== 'object' || a.x !== undefined) throw 4;");
    // An object that merely looks like a node is a vector.
    EXPECT_EQ(argumentsOf("probe0({});")->kindIdAt(0), io::EAK_VECTOR3D);
}

// Pins down the vector type that scripts find ready-made, odd cases included. Without arguments
// the coordinates stay undefined, while null as the first argument sets all three to 0 even if
// others are given. normalize multiplies by 1 / length, which is why 3 * (1 / 5) is expected: in
// doubles it differs from 3 / 5. A zero vector stays as it is instead of turning into NaN. The
// subtracting method exists only under the name substract.
TEST_F(ScriptEngineNativeTest, PreludeVectorCases)
{
    // Each body returns true when the case holds.
    const char* const checks[] = {
        "var v = new vector3d(); return v.x === undefined && v.y === undefined && v.z === undefined;",
        "var v = new vector3d(null); return v.x === 0 && v.y === 0 && v.z === 0;",
        "var v = new vector3d(null, 5, 6); return v.x === 0 && v.y === 0 && v.z === 0;",
        "return new vector3d(1, 2, 3).toString() === '(1, 2, 3)';",
        "return '' + new vector3d(1.5, -2, 0) === '(1.5, -2, 0)';",
        "return new vector3d(1, 2, 3).add(new vector3d(10, 20, 30)).toString() === '(11, 22, 33)';",
        "return new vector3d(1, 2, 3).substract(new vector3d(1, 1, 1)).toString() === '(0, 1, 2)';",
        "return new vector3d(1, 2, 3).add(new vector3d(0, 0, 0)) instanceof vector3d;",
        "return new vector3d(2, 3, 6).getLength() === 7;",
        "var v = new vector3d(0, 3, 4); v.normalize(); return v.x === 0 && v.y === 3 * (1 / 5) && v.z === 4 * (1 / 5);",
        "var v = new vector3d(0, 0, 0); v.normalize(); return v.toString() === '(0, 0, 0)';",
        "return typeof vector3d.prototype.substract === 'function' && vector3d.prototype.subtract === undefined;",
    };
    // Each body is wrapped in a function, so that it can use return and its variables do not leak
    // into the next case.
    for (const char* check : checks)
        expectScript(std::string("if (!(function() { ") + check + " })()) throw new Error('failed');");
}

TEST_F(ScriptEngineNativeTest, NestedNativeCallsSeeTheirOwnArgumentsAndResults)
{
    // probe0 (outer) runs a script that calls probe1 (inner) before it reads
    // its arguments again and sets its result.
    int innerSeen = -1;
    // The inner native answers ten times its argument, so an outer result mixed up with it would
    // be easy to see.
    Natives::Handlers[1] = [&innerSeen](IScriptEngine* e) {
        io::IAttributes* bag = e->argumentsAsAttributes();
        innerSeen = bag->fetchIntAt(0);
        e->returnInt(innerSeen * 10);
        bag->releaseReference();
    };
    // Start values that no argument has, so a handler that did not run cannot pass.
    s32 outerAfter[2] = {-1, -1};
    u32 outerCount = 0;
    Natives::Handlers[0] = [&](IScriptEngine* e) {
        // An early result that the later returnInt must replace, although another native sets its
        // own in between.
        e->returnString("early");
        // While this runs, probe1 is the current call with its single argument 5; when it ends,
        // probe0 must be current again.
        EXPECT_TRUE(e->executeScript("innerResult = probe1(5);"));
        // Read only after the nested call. If the engine did not go back to the outer call, the
        // count would not be 2 and the first value not 1.
        io::IAttributes* bag = e->argumentsAsAttributes();
        outerCount = bag->count();
        outerAfter[0] = bag->fetchIntAt(0);
        outerAfter[1] = bag->fetchIntAt(1);
        bag->releaseReference();
        e->returnInt(outerAfter[0] + outerAfter[1]);
    };
    expectScript("var innerResult; var outer = probe0(1, 2);");
    EXPECT_EQ(innerSeen, 5);
    EXPECT_EQ(outerCount, 2u);
    EXPECT_EQ(outerAfter[0], 1);
    EXPECT_EQ(outerAfter[1], 2);
    // The nested script stored 5 * 10 in innerResult, and the outer result is 1 + 2.
    expectScript("if (innerResult !== 50) throw new Error('inner ' + innerResult);"
                 "if (outer !== 3) throw new Error('outer ' + outer);");

    // A result set before the nested call survives it.
    Natives::Handlers[0] = [](IScriptEngine* e) {
        // Here nothing is returned after the nested call, though probe1 sets a result of its own,
        // so the outer one must be stored per call.
        e->returnString("kept");
        e->executeScript("probe1(1);");
    };
    expectScript("if (probe0() !== 'kept') throw 0;");

    // A native reached through callFunction from a native, three deep.
    Natives::Handlers[2] = [](IScriptEngine* e) {
        io::IAttributes* bag = e->argumentsAsAttributes();
        const s32 depth = bag->fetchIntAt(0);
        // The depth has been copied out, so the bag can go back before the next level starts.
        bag->releaseReference();
        // From probe2(1) this goes through again(2) and again(3). The deepest call returns first
        // and is pushed first, so depths becomes 3, 2, 1.
        if (depth < 3)
            e->callFunction("again", depth + 1);
        e->returnInt(depth);
    };
    expectScript("var depths = []; function again(d) { depths.push(probe2(d)); }"
                 "depths.push(probe2(1)); if (depths.join() !== '3,2,1') throw new Error(depths.join());");
}

// Compacting collections move objects: natives, their table entries, node
// objects and the arguments of running calls must survive them.
TEST_F(ScriptEngineNativeTest, NativesSurviveCompactingCollections)
{
    // An address that is only compared, so the same pointer must come back after the collections.
    auto* node = reinterpret_cast<scene::ISceneNode*>(static_cast<uintptr_t>(0x7654320));
    Natives::Handlers[1] = [node](IScriptEngine* e) { e->returnSceneNode(node); };
    Natives::Handlers[2] = [](IScriptEngine* e) {
        // Collects while the call is running and before its arguments are read, the moment at
        // which they could have moved.
        collectScriptGarbage();
        io::IAttributes* bag = e->argumentsAsAttributes();
        // For example round7 and a vector with z 7 give round7|7, so both a string and an object
        // have to come through the collection.
        const std::string text = std::string(bag->fetchStringAt(0).c_str()) + "|"
                                 + std::to_string(static_cast<int>(bag->fetchVector3dAt(1).Z));
        bag->releaseReference();
        e->returnString(text.c_str());
    };
    // The 20000 objects make the heap large before the node object is created; dropping them
    // leaves gaps for the collection to close.
    expectScript("var keep = []; for (var i = 0; i < 20000; ++i) keep.push({i: i, s: 'x' + i});"
                 "var n = probe1(); keep = null;");
    // This collection happens between calls, where only the script's global n holds the node
    // object.
    collectScriptGarbage();
    io::IAttributes* bag = argumentsOf("probe0(n);");
    EXPECT_EQ(bag->fetchUserPointerAt(0), node);
    // Fresh strings in each round give the collection inside probe2 something to clear, and the
    // changing arguments show a value left over from the round before.
    expectScript("for (var i = 0; i < 50; ++i) { var t = []; for (var j = 0; j < 1000; ++j) t.push('y' + j);"
                 "  if (probe2('round' + i, {x: 1, y: 2, z: i}) !== 'round' + i + '|' + i) throw new Error(i); }");
    collectScriptGarbage();
    expectScript("if (probe2('last', new vector3d(0, 0, 7)) !== 'last|7') throw 0;");
}

TEST_F(ScriptEngineNativeTest, NativesFailSilentlyWithoutAHandler)
{
    // Registering without a function is accepted; only calling the name fails.
    ASSERT_TRUE(Engine->registerNativeFunction(nullptr, "noHandler"));
    // The script stops at the call: before is set already, while after is declared but has no
    // value yet.
    EXPECT_FALSE(Engine->executeScript("var before = 1; noHandler(); var after = 1;"));
    // The failure shows only in the return value; nothing is logged for it.
    EXPECT_TRUE(lines().empty());
    expectScript("if (before !== 1 || typeof after !== 'undefined') throw 0;");

    // Registering a name again defines it anew.
    int calls = 0;
    // Counts its calls, so the results also tell that it was this handler that ran, and how often.
    Natives::Handlers[3] = [&calls](IScriptEngine* e) { e->returnInt(++calls); };
    // Takes over the name probe0, so from here on calls to it reach the fourth handler instead of
    // the first.
    ASSERT_TRUE(Engine->registerNativeFunction(&Natives::run<3>, "probe0", 7, 8));
    expectScript("if (probe0() !== 1) throw 0;");
    // A native needs a name; null is refused.
    EXPECT_FALSE(Engine->registerNativeFunction(&Natives::run<3>, nullptr));

    // A native that survives its engine's realm reassignment still dispatches
    // only to table entries: a copy of the function is the same object.
    expectScript("var alias = probe0; if (alias() !== 2) throw 0;");
}

TEST_F(ScriptEngineNativeTest, ErrorsInsideNativesAreReportedOnceAndTheCallGoesOn)
{
    Natives::Handlers[0] = [](IScriptEngine* e) {
        // Returns false to the native instead of ending it, and the error must not carry over into
        // the outer script.
        EXPECT_FALSE(e->executeScript("throw new Error('nested');", "nested.js"));
        EXPECT_FALSE(e->callFunction("noSuchFunction"));
        e->returnInt(1);
    };
    expectScript("");  // baseline
    // Uses executeScript directly, since log lines are expected this time.
    EXPECT_TRUE(Engine->executeScript("var r = probe0();"));
    // One line for each failure inside the native, and none added when the outer call returns.
    ASSERT_EQ(lines().size(), 2u);
    // rfind from position 0 finds the text only at the very start, so this checks how the line
    // begins.
    EXPECT_EQ(lines()[0].rfind("nested.js:1:", 0), 0u) << lines()[0];
    EXPECT_NE(lines()[1].find("noSuchFunction"), std::string::npos) << lines()[1];
    // Removes the two expected lines, so they are not there for the next script.
    Device->Logger->Lines.clear();
    expectScript("if (r !== 1) throw 0;");
}

TEST_F(ScriptEngineNativeTest, ReturnAttributeByKind)
{
    // Belongs to the test, which gives it back at the end; the handlers only borrow it.
    io::IAttributes* bag = new io::CAttributes();
    // The list of names ends with a null pointer. An enum reaches the script as its name, so index
    // 1 is expected as two.
    static const char* const literals[] = {"one", "two", nullptr};
    bag->appendInt("i", -5);
    bag->appendFloat("f", 0.25f);
    bag->appendString("s", "text\xe9");
    bag->appendEnum("e", "two", literals);
    bag->appendBool("b", true);
    // Red 0x33 is 51 and 51 / 255 is 0.2; green and blue give 0.4 and 0.6 in the same way. The
    // alpha of 0xff has no place in the vector.
    bag->appendColor("c", video::SColor(0xff336699u));
    bag->appendColorf("cf", video::SColorf(0.5f, 0.25f, 1.0f, 1.0f));
    bag->appendVector3d("v", core::vector3df(1, -2, 3.5f));
    bag->appendMatrix("m", core::matrix4());
    bag->appendPosition2d("p", core::position2di(1, 2));

    struct Case
    {
        const char* name;
        // Whether returnAttribute must answer true. For a matrix or a 2d position it answers
        // false, and the script gets undefined.
        bool set;
        const char* check;
    };
    const Case cases[] = {
        {"i", true, "r === -5"},
        {"f", true, "r === 0.25"},
        {"s", true, "r === 'text\\xe9'"},
        {"e", true, "r === 'two'"},
        {"b", true, "r === true"},
        {"c", true, "r instanceof vector3d && r.x === 0.2 && r.y === 0.4 && r.z === 0.6"},
        {"cf", true, "r.toString() === '(0.5, 0.25, 1)'"},
        {"v", true, "r.toString() === '(1, -2, 3.5)'"},
        {"m", false, "r === undefined"},
        {"p", false, "r === undefined"},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of what is expected, so a handler that does not run fails the
        // check below.
        bool answered = !c.set;
        Natives::Handlers[0] = [&](IScriptEngine*) { answered = Engine->returnAttribute(bag, c.name); };
        expectScript(std::string("var r = probe0(); if (!(") + c.check + ")) throw new Error('" + c.name + " ' + r);");
        EXPECT_EQ(answered, c.set) << c.name;
    }
    // Kinds that cannot be returned are passed over without a log line, unlike a name that is
    // missing.
    EXPECT_TRUE(lines().empty());

    bool answered = true;
    Natives::Handlers[0] = [&](IScriptEngine*) { answered = Engine->returnAttribute(bag, "Missing"); };
    // The missing attribute leaves the result undefined but does not fail the script.
    EXPECT_TRUE(Engine->executeScript("var r = probe0(); if (r !== undefined) throw 0;"));
    EXPECT_FALSE(answered);
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(lines()[0], "Property does not exist: Missing");
    // Logged as information, not as an error.
    EXPECT_EQ(Device->Logger->Levels[0], ELL_INFORMATION);
    bag->releaseReference();
}

// Natives either read their table entry where the script library keeps
// their reserved slot, or through the library's accessor: the same scripts
// must see the same arguments, results, errors, thrown values, log lines and
// engine references either way.

std::string describeArguments(io::IAttributes* bag)
{
    // Builds one line such as 2: i3 s'n', with the count first and then one letter for the kind
    // before each value.
    std::string text = std::to_string(bag->count()) + ":";
    for (u32 i = 0; i < bag->count(); ++i) {
        const s32 at = static_cast<s32>(i);
        // snprintf stops at the end of this buffer, so a longer text is cut rather than written
        // past it.
        char value[160];
        switch (bag->kindIdAt(at)) {
        case io::EAK_INT:
            std::snprintf(value, sizeof value, " i%d", bag->fetchIntAt(at));
            break;
        case io::EAK_FLOAT:
            // Nine significant digits are enough to tell any two different floats apart.
            std::snprintf(value, sizeof value, " f%.9g", bag->fetchFloatAt(at));
            break;
        case io::EAK_STRING:
            std::snprintf(value, sizeof value, " s'%s'", bag->fetchStringAt(at).c_str());
            break;
        case io::EAK_BOOL:
            std::snprintf(value, sizeof value, " b%d", bag->fetchBoolAt(at) ? 1 : 0);
            break;
        case io::EAK_VECTOR3D: {
            const core::vector3df v = bag->fetchVector3dAt(at);
            std::snprintf(value, sizeof value, " v%.9g,%.9g,%.9g", v.X, v.Y, v.Z);
            break;
        }
        case io::EAK_USER_POINTER:
            std::snprintf(value, sizeof value, " p%p", bag->fetchUserPointerAt(at));
            break;
        // Other kinds show their number, so an unexpected kind still makes two transcripts differ.
        default:
            std::snprintf(value, sizeof value, " k%d", static_cast<int>(bag->kindIdAt(at)));
        }
        text += value;
    }
    return text;
}

// What a run of scripts showed, with natives registered in that way.
std::string transcriptOfNatives(bool inPlace, bool* readInPlace)
{
    // Has to come before the natives are registered below, since the choice is checked on the
    // native registered last.
    CSpidermonkeyScriptEngine::setNativeSlotsReadInPlace(inPlace);
    std::string out;
    auto* device = new FakeDevice();
    auto* engine = new CSpidermonkeyScriptEngine(device, nullptr, 1, true, false);
    // The question which way the last native reads its slot comes straight after this, before
    // noHandler is registered and becomes the last one.
    Natives::registerOn(*engine);
    *readInPlace = CSpidermonkeyScriptEngine::lastNativeReadsSlotInPlace();
    EXPECT_TRUE(engine->registerNativeFunction(nullptr, "noHandler"));

    // A fixed address, so the pointer prints the same in both transcripts.
    auto* node = reinterpret_cast<scene::ISceneNode*>(static_cast<uintptr_t>(0x5150));
    // probe0: records its arguments and "this"-free references, returns by
    // its first argument's value.
    Natives::Handlers[0] = [&out, engine, node](IScriptEngine* e) {
        io::IAttributes* bag = e->argumentsAsAttributes();
        // The count shows the references that running calls hold on the engine: 3 inside one
        // native, 5 when probe2 is running as well, and 1 when all is done. A reference that is
        // not given back would shift the later numbers.
        out += " args " + describeArguments(bag) + " refs " + std::to_string(engine->getReferenceCount());
        // Without arguments this is -1, which matches no case, so the native returns nothing.
        const s32 how = bag->count() > 0 ? bag->fetchIntAt(0) : -1;
        bag->releaseReference();
        switch (how) {
        case 1: e->returnInt(-7); break;
        case 2: e->returnFloat(0.1f); break;
        case 3: e->returnString("text"); break;
        case 4: e->returnBool(true); break;
        case 5: e->returnVector3d(1, 2.5f, -3); break;
        case 6: e->returnSceneNode(node); break;
        case 7: e->returnWideString(u"wide"); break;
        default: break;
        }
    };
    // probe1: a failing nested script and a throwing nested call, then a result.
    Natives::Handlers[1] = [](IScriptEngine* e) {
        // None of the three failures ends probe1: each is logged, and the result 11 still reaches
        // the script.
        e->executeScript("throw new TypeError('inner');", "inner.js");
        e->executeScript("probe0(9); null.x;", "inner2.js");
        e->callFunction("noSuchFunction");
        e->returnInt(11);
    };
    // probe2: a nested native call between reading and returning.
    Natives::Handlers[2] = [](IScriptEngine* e) {
        io::IAttributes* bag = e->argumentsAsAttributes();
        // Runs while the outer bag is still held. Reading that bag afterwards shows that the
        // nested call did not refill it: probe2(21) gives 42 and nested becomes text, hence
        // 42:text.
        e->executeScript("nested = probe0(3, 'n');");
        e->returnInt(bag->fetchIntAt(0) * 2);
        bag->releaseReference();
    };
    // probe3: writes the text it is given to the transcript.
    Natives::Handlers[3] = [&out](IScriptEngine* e) {
        io::IAttributes* bag = e->argumentsAsAttributes();
        // A dash stands for a call without arguments.
        out += " out " + std::string(bag->count() > 0 ? bag->fetchStringAt(0).c_str() : "-");
        bag->releaseReference();
    };

    // Each script leaves what it wants to show in the global r, which lives on from script to
    // script, so after a failure r still has its last value. The sums count calls: four results of
    // -7 give -28 and three give -21. The last loop ends with 19 % 8, which is 3, so r ends as
    // text.
    const char* const scripts[] = {
        "r = probe0();",
        "r = probe0(1, 2.5, 'x', true, {x: 1, y: 2, z: 3}, null, undefined, function() {}, [1], {x: 'a'});",
        "r = probe0(2); r = probe0(3) + probe0(4); r = [probe0(5).toString(), probe0(7)].join('/');",
        "r = typeof probe0(6); probe0(probe0(6), 'node');",
        "r = probe0.call(5, 1); r += probe0.call('s', 1) + probe0.call(true, 1) + probe0.call(Symbol('y'), 1);",
        "r = probe0.call({}, 1) + probe0.call(null, 1) + probe0.apply(undefined, [1, 2]);",
        "'use strict'; r = probe0.call(4, 1) + probe0.call(undefined, 1);",
        "var o = {f: probe0}; r = o.f(1) + [1].map(probe0).length;",
        "try { new probe0(1); r = 'constructed'; } catch (e) { r = String(e); }",
        "r = probe1();",
        "try { probe0({get x() { throw new Error('getter'); }, y: 1, z: 1}); r = 'ok'; } catch (e) { r = 'caught ' + e; }",
        "r = probe0({x: {valueOf() { throw 7; }}, y: 2, z: 3});",
        "var nested; r = probe2(21) + ':' + nested;",
        "r = probe0(1); throw new RangeError('after ' + r);",
        "r = 1; throw {not: 'an error'};",
        "r = 'before'; noHandler(); r = 'after';",
        "r = noHandler.call(3);",
        "r = qbxGetSceneNodeFromId(1);",
        "r = typeof probe3; for (var i = 0; i < 20; ++i) r = probe0(i % 8);",
    };
    for (const char* script : scripts) {
        // Leaves only the lines of the script about to run.
        device->Logger->Lines.clear();
        out += std::string("\n[") + script + "]";
        // Kept apart from the next append because the handlers write to out while the script runs,
        // so arguments come before ok or failed and the log lines after.
        const bool ok = engine->executeScript(script);
        out += ok ? " ok" : " failed";
        for (const std::string& line : device->Logger->Lines)
            out += " log " + line;
        // Converts r to text inside the script and hands it to probe3. A node object has no
        // prototype and could not be turned into text, so the scripts end with something else in
        // r.
        engine->executeScript("probe3(typeof r === 'object' && r !== null ? 'object ' + r : String(r));");
    }
    // Only the reference made in this function should be left, so 1 is expected.
    out += " refs " + std::to_string(engine->getReferenceCount());
    // The handlers refer to local variables of this function, so they must be gone before it
    // returns.
    Natives::clear();
    engine->releaseReference();
    device->releaseReference();
    // The setting is shared by all engines, so it is switched on again for whatever runs next.
    CSpidermonkeyScriptEngine::setNativeSlotsReadInPlace(true);
    return out;
}


// Runs the same scripts twice, once for each way of reading the slot, and compares the complete
// transcripts. Equality alone would also hold if both runs failed alike, so selected pieces are
// then looked up in one of them.
TEST(ScriptNativeSlot, ReadInPlaceAndThroughTheLibraryCallAlike)
{
    bool inPlace = false;
    // The flag tells which way was really used; without that check, both runs could take the same
    // path and agree trivially.
    const std::string fast = transcriptOfNatives(true, &inPlace);
    EXPECT_TRUE(inPlace) << "natives should read their slot in place with this library";
    const std::string general = transcriptOfNatives(false, &inPlace);
    EXPECT_FALSE(inPlace);
    EXPECT_EQ(fast, general);

    // The runs did what they say: arguments, results, errors and throws.
    for (const char* piece : {"args 10: i1 f2.5 s'x' b1 v1,2,3 i0 i0 i0 v0,0,0 vnan,0,0 refs 3 ok out -7",
                              "ok out (1, 2.5, -3)/wide", "args 2: p0x5150 s'node'", "ok out -28", "ok out -21",
                              "ok out TypeError: probe0 is not a constructor", "inner.js:1:TypeError: inner",
                              "inner2.js:1:TypeError: null has no properties", "noSuchFunction is not a function\n out 11",
                              "args 1: v0,2,3 refs 3", "args 2: i3 s'n' refs 5 ok out 42:text",
                              "failed log script:1:RangeError: after -7", "uncaught exception: [object Object]",
                              "noHandler(); r = 'after';] failed out before", "ok out text refs 1"})
        EXPECT_NE(fast.find(piece), std::string::npos) << piece << "\n" << fast;
}

} // namespace
} // namespace ulx::test::script

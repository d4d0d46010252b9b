// Script engine: the cost of one native call (bare, with its argument bag,
// returning a vector) against a bare SpiderMonkey native doing the same work
// in a global of its own in the same context. Each iteration is a script
// loop of 1000 calls started by one call by name.

#include "bench/PeerScript.h"
#include "foundation/io/IAttributes.h"
#include "player/CSpidermonkeyScriptEngine.h"
#include "player/ulxScriptContext.h"

#include <js/CallAndConstruct.h>
#include <js/Conversions.h>
#include <js/Initialization.h>
#include <js/Realm.h>
#include <jsapi.h>

#include <benchmark/benchmark.h>

using namespace ulx;

namespace {

// Both sides run the same loop source, so what differs between them is how a script call reaches
// C++ and how the result comes back. UlxEngine registers three functions through the engine's own
// interface; PeerEngine defines three of the same names directly on its global, plus a script
// constructor that its vector native calls. runUlx and runPeer each set up one engine before
// timing starts, then call a loop function by name and count the native calls inside it as the
// items processed.
constexpr int callsPerIteration = 1000;

// The names bare, argument and vector are looked up when a loop runs, so each side binds its own
// natives to this text. For k = 1000, loopArgument returns 499500 and loopVector 1000.
const char* const loops =
    "function loopBare(k) { for (var i = 0; i < k; ++i) bare(); }"
    "function loopArgument(k) { var s = 0; for (var i = 0; i < k; ++i) s += argument(i); return s; }"
    "function loopVector(k) { var s = 0; for (var i = 0; i < k; ++i) s += vector().x; return s; }";

s32 nativeBare(IScriptEngine* engine)
{
    engine->returnInt(1);
    return 0;
}

s32 nativeArgument(IScriptEngine* engine)
{
    // The argument bag comes with a reference that has to be given back on every call, so that
    // work is part of the measured cost.
    io::IAttributes* arguments = engine->argumentsAsAttributes();
    engine->returnInt(arguments->fetchIntAt(0));
    arguments->releaseReference();
    return 0;
}

s32 nativeVector(IScriptEngine* engine)
{
    engine->returnVector3d(1.0f, 2.0f, 3.0f);
    return 0;
}

struct UlxEngine
{
    UlxEngine() : Engine(new CSpidermonkeyScriptEngine(nullptr, nullptr, 1, true, false))
    {
        Engine->registerNativeFunction(&nativeBare, "bare");
        Engine->registerNativeFunction(&nativeArgument, "argument");
        Engine->registerNativeFunction(&nativeVector, "vector");
        Engine->executeScript(loops);
    }
    ~UlxEngine() { Engine->releaseReference(); }
    CSpidermonkeyScriptEngine* Engine;
};

// The peer: plain natives on a global of the same class in the same context.
bool bareNative(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setInt32(1);
    return true;
}

bool argumentNative(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    int32_t value = 0;
    // Conversion can run script and throw. Returning false then tells SpiderMonkey that an
    // exception is pending; a call without arguments returns 0.
    if (args.length() > 0 && !JS::ToInt32(cx, args[0], &value))
        return false;
    args.rval().setInt32(value);
    return true;
}

bool vectorNative(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    // The lookup and the construction below can both trigger a garbage collection that moves
    // objects, so every object and value held across them is rooted.
    JS::RootedObject global(cx, JS::CurrentGlobalOrNull(cx));
    JS::RootedValue constructor(cx);
    if (!JS_GetProperty(cx, global, "vector3d", &constructor))
        return false;
    JS::RootedValueArray<3> xyz(cx);
    xyz[0].setNumber(1.0);
    xyz[1].setNumber(2.0);
    xyz[2].setNumber(3.0);
    JS::RootedObject vector(cx);
    if (!JS::Construct(cx, constructor, xyz, &vector))
        return false;
    args.rval().setObject(*vector);
    return true;
}

using bench::peerGlobalClass;

struct PeerEngine
{
    // Context is declared before Global and so is initialised first, which Global needs to
    // register its root.
    PeerEngine() : Context(sharedScriptContext()), Global(Context)
    {
        JS::RealmOptions options;
        Global = JS_NewGlobalObject(Context, &peerGlobalClass, nullptr, JS::FireOnNewGlobalHook, options);
        // Defining the classes and evaluating the scripts need the new global's realm to be
        // current. It stays entered until the constructor ends.
        JSAutoRealm realm(Context, Global);
        JS::InitRealmStandardClasses(Context);
        JS_DefineFunction(Context, Global, "bare", &bareNative, 0, 0);
        // The 0 for the argument count sets just the function's length property; the value passed
        // by the loop still arrives in the call arguments.
        JS_DefineFunction(Context, Global, "argument", &argumentNative, 0, 0);
        JS_DefineFunction(Context, Global, "vector", &vectorNative, 0, 0);
        evaluate("function vector3d(_x, _y, _z) { this.x = _x; this.y = _y; this.z = _z; }");
        evaluate(loops);
    }

    void evaluate(const char* text) { bench::evaluatePeer(Context, text); }

    bool call(const char* name, int32_t count)
    {
        // The constructor's realm has been left by now, so each call enters it again.
        JSAutoRealm realm(Context, Global);
        JS::RootedValueArray<1> arguments(Context);
        arguments[0].setInt32(count);
        JS::RootedValue result(Context);
        return JS_CallFunctionName(Context, Global, name, arguments, &result);
    }

    JSContext* Context;
    // A persistent root, since it lives as long as the struct, while a plain Rooted must follow
    // stack order.
    JS::PersistentRootedObject Global;
};

void runUlx(benchmark::State& state, const char* loop)
{
    UlxEngine engine;
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.Engine->callFunction(loop, callsPerIteration));
    // Turns the rate into native calls: 50 iterations count as 50,000 items. The single call by
    // name that starts each loop is spread over its 1000 calls.
    state.SetItemsProcessed(state.iterations() * callsPerIteration);
}

void runPeer(benchmark::State& state, const char* loop)
{
    PeerEngine engine;
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.call(loop, callsPerIteration));
    state.SetItemsProcessed(state.iterations() * callsPerIteration);
}

void BM_NativeCall_ulx(benchmark::State& state) { runUlx(state, "loopBare"); }
void BM_NativeCall_spidermonkey(benchmark::State& state) { runPeer(state, "loopBare"); }
void BM_NativeCallWithArgument_ulx(benchmark::State& state) { runUlx(state, "loopArgument"); }
void BM_NativeCallWithArgument_spidermonkey(benchmark::State& state) { runPeer(state, "loopArgument"); }
void BM_ReturnVector_ulx(benchmark::State& state) { runUlx(state, "loopVector"); }
void BM_ReturnVector_spidermonkey(benchmark::State& state) { runPeer(state, "loopVector"); }

BENCHMARK(BM_NativeCall_ulx);
BENCHMARK(BM_NativeCall_spidermonkey);
BENCHMARK(BM_NativeCallWithArgument_ulx);
BENCHMARK(BM_NativeCallWithArgument_spidermonkey);
BENCHMARK(BM_ReturnVector_ulx);
BENCHMARK(BM_ReturnVector_spidermonkey);

} // namespace

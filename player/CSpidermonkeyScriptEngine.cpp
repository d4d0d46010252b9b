#include "player/CSpidermonkeyScriptEngine.h"

#include "foundation/core/ulxMath.h"
#include "foundation/core/ulxString.h"
#include "foundation/device/OstriluxDevice.h"
#include "foundation/io/CAttributes.h"
#include "foundation/io/IAttributes.h"
#include "foundation/io/IFileSystem.h"
#include "foundation/io/IReadFile.h"
#include "foundation/os/ILogger.h"
#include "foundation/os/ulxOs.h"
#include "player/ScriptArgumentBag.h"
#include "player/ScriptSceneNatives.h"
#include "player/ulxScriptContext.h"
#include "scene/ISceneManager.h"
#include "sound/ISoundEngine.h"

#include <js/CallAndConstruct.h>
#include <js/CompilationAndEvaluation.h>
#include <js/Conversions.h>
#include <js/ErrorReport.h>
#include <js/GCAPI.h>
#include <js/Exception.h>
#include <js/friend/ErrorMessages.h>
#include <js/Initialization.h>
#include <js/Object.h>
#include <js/Realm.h>
#include <js/shadow/Object.h>
#include <js/SourceText.h>
#include <js/String.h>
#include <js/Warnings.h>
#include <jsapi.h>
#include <jsfriendapi.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace ulx {

namespace {

// The context's size argument is a hard cap on the heap of every engine
// together, not a collection threshold: keep it far above what scenes use.
constexpr uint32_t kHeapMaxBytes = 1024u * 1024u * 1024u;

// The reserved slot of every native function that leads to its table
// entry's root (engine and handler), or undefined once the engine is gone.
constexpr size_t kFunctionSlot = 0;

// Reports and exception texts are cut to one line of this size.
constexpr size_t kLineBytes = 2048;

const char* const kPrelude =
    "function vector3d(_x, _y, _z)\n"
    "{\n"
    "    if (!(_x === null)) {\n"
    "        this.x = _x;\n"
    "        this.y = _y;\n"
    "        this.z = _z;\n"
    "    } else {\n"
    "        this.x = 0;\n"
    "        this.y = 0;\n"
    "        this.z = 0;\n"
    "    }\n"
    "}\n"
    "vector3d.prototype.add = function(other)\n"
    "{\n"
    "    return new vector3d(this.x + other.x, this.y + other.y, this.z + other.z);\n"
    "};\n"
    "vector3d.prototype.substract = function(other)\n"
    "{\n"
    "    return new vector3d(this.x - other.x, this.y - other.y, this.z - other.z);\n"
    "};\n"
    "vector3d.prototype.getLength = function()\n"
    "{\n"
    "    return Math.sqrt( this.x*this.x + this.y*this.y + this.z*this.z );\n"
    "};\n"
    "vector3d.prototype.normalize = function()\n"
    "{\n"
    "    var l = Math.sqrt( this.x*this.x + this.y*this.y + this.z*this.z );\n"
    "    if (l != 0) {\n"
    "        var f = 1 / l;\n"
    "        this.x = this.x * f;\n"
    "        this.y = this.y * f;\n"
    "        this.z = this.z * f;\n"
    "    }\n"
    "};\n"
    "vector3d.prototype.toString = function()\n"
    "{\n"
    "    return \"(\" + this.x + \", \" + this.y + \", \" + this.z + \")\";\n"
    "};\n";

const JSClass kGlobalClass = {"global", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps,
                              nullptr, nullptr, nullptr};

// Scene nodes: no prototype, no properties, the node's address in slot 0.
const JSClass kSceneNodeClass = {"quindleBoxSceneNode", JSCLASS_HAS_RESERVED_SLOTS(1),
                                 nullptr, nullptr, nullptr, nullptr};

struct SSharedContext
{
    JSContext* Context = nullptr;
    bool Failed = false;
    s32 Engines = 0;
};

SSharedContext& sharedState()
{
    static SSharedContext state;
    return state;
}

void shutDownScriptLibrary()
{
    SSharedContext& state = sharedState();
    // An engine that was never released still roots its global: leave the
    // library to the end of the process rather than tear it down under it.
    if (!state.Context || state.Engines != 0)
        return;
    JS_DestroyContext(state.Context);
    state.Context = nullptr;
    JS_ShutDown();
}

// A number that is integral within the engine's tolerances and fits an int.
bool isIntegralNumber(double value)
{
    const double remainder = std::fmod(value, 1.0);
    if (!(remainder >= -1e-8 && remainder <= 1e-8))
        return false;
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return false;
    const s32 truncated = static_cast<s32>(value);
    return core::equalsWithin(static_cast<double>(truncated), value, 0.1);
}

// The value a script reads back from the number printed with "%0.6f".
// A float times 10^6 is exact in a double (24 + 14 significant bits, the
// rest a power of two), so rounding it to an integer is the printed rounding,
// and the correctly rounded division is what parsing the text gives.
double roundedAsPrinted(f32 value)
{
    if (!std::isfinite(value))
        return value;
    return std::nearbyint(static_cast<double>(value) * 1e6) / 1e6;
}

// The string's characters cut to their low byte.
core::stringc latin1Text(JSContext* cx, JSString* str)
{
    const size_t length = JS_GetStringLength(str);
    std::unique_ptr<char[]> bytes(new (std::nothrow) char[length + 1]);
    if (!bytes)
        return core::stringc();
    if (length > 0 && !JS_EncodeStringToBuffer(cx, str, bytes.get(), length)) {
        JS_ClearPendingException(cx);
        return core::stringc();
    }
    bytes[length] = 0;
    return core::stringc(bytes.get());
}

// Keeps the engine alive while it runs script: a native may release the
// last reference, and the script goes on (and may throw) after it returns.
class SEngineHold
{
public:
    explicit SEngineHold(const IReferenceCounted* engine) : Engine(engine) { Engine->addReference(); }
    ~SEngineHold() { Engine->releaseReference(); }
    SEngineHold(const SEngineHold&) = delete;
    SEngineHold& operator=(const SEngineHold&) = delete;

private:
    const IReferenceCounted* Engine;
};

} // namespace

struct CSpidermonkeyScriptEngine::SFunctionRoot
{
    SFunctionRoot(JSContext* cx, JSObject* object, CSpidermonkeyScriptEngine* engine,
                  ScriptNativeHandler handler)
        : Object(cx, object), Engine(engine), Counted(engine), Handler(handler)
    {
    }
    JS::PersistentRootedObject Object;
    // The entry's own engine and handler, so a call finds them in one step;
    // the engine's count too, without the walk to its virtual base.
    CSpidermonkeyScriptEngine* Engine;
    const IReferenceCounted* Counted;
    ScriptNativeHandler Handler;
};

struct CSpidermonkeyScriptEngine::SGlobalRoot
{
    SGlobalRoot(JSContext* cx, JSObject* object) : Object(cx, object) {}
    JS::PersistentRootedObject Object;
};

// Static entry points of the script library, with access to the engine.
struct CSpidermonkeyScriptEngine::SDispatch
{
    static CSpidermonkeyScriptEngine* engineOf(JS::Realm* realm)
    {
        return realm ? static_cast<CSpidermonkeyScriptEngine*>(JS::GetRealmPrivate(realm)) : nullptr;
    }

    // A plain call has an undefined "this"; the library's rule gives it the
    // global object, as the old engine did. Only the boxing of other
    // primitives can fail, and nothing reads the object itself.
    static bool thisIsUsable(JSContext* cx, unsigned argc, JS::Value* vp)
    {
        const JS::Value& thisValue = vp[1];
        if (thisValue.isObject() || thisValue.isNullOrUndefined())
            return true;
        const JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
        JS::RootedObject thisObject(cx);
        return args.computeThis(cx, &thisObject) && thisObject;
    }

    // The one implementation of every native function. SlotInPlace: the
    // function's reserved slot is read where the library keeps it (checked
    // at registration) instead of through the library's accessor.
    // WithHandler: the entry has a handler (it is fixed at registration).
    // The plain call (undefined "this") goes straight to the handler; any
    // other "this" is checked first, out of line.
    template <bool SlotInPlace, bool WithHandler>
    static bool callNative(JSContext* cx, unsigned argc, JS::Value* vp)
    {
        if (__builtin_expect(vp[1].asRawBits() != JS::UndefinedValue().asRawBits(), 0))
            return callWithOtherThis<SlotInPlace, WithHandler>(cx, argc, vp);
        return callHandler<SlotInPlace, WithHandler>(argc, vp);
    }

    template <bool SlotInPlace, bool WithHandler>
    [[gnu::noinline]] static bool callWithOtherThis(JSContext* cx, unsigned argc, JS::Value* vp)
    {
        return thisIsUsable(cx, argc, vp) && callHandler<SlotInPlace, WithHandler>(argc, vp);
    }

    template <bool SlotInPlace, bool WithHandler>
    [[gnu::always_inline]] static bool callHandler(unsigned argc, JS::Value* vp)
    {
        // Each native leads to its own table entry's root, which holds this
        // very function.
        const JS::Value& slot = functionSlot<SlotInPlace>(&vp[0].toObject());
        if (__builtin_expect(slot.isUndefined(), 0))
            return false;
        const auto* root = static_cast<const SFunctionRoot*>(slot.toPrivate());
        vp[0].setUndefined();
        if constexpr (!WithHandler) {
            return false;
        } else {
            CSpidermonkeyScriptEngine* engine = root->Engine;
            // The handler may run scripts that call natives: each call sees
            // its own record, and the outer one is put back when this one
            // returns. (Field by field: a copy of the pair as one wide load
            // would wait on the two narrow stores that wrote it.)
            SCurrentCall& current = engine->CurrentCall;
            JS::Value* const outerVp = current.Vp;
            const unsigned outerArgc = current.Argc;
            current.Vp = vp;
            current.Argc = argc;
            const IReferenceCounted* const counted = root->Counted;
            counted->addReference();
            root->Handler(engine);
            current.Vp = outerVp;
            current.Argc = outerArgc;
            counted->releaseReference();
            return true;
        }
    }

    template <bool SlotInPlace>
    static JSNative nativeFor(ScriptNativeHandler handler)
    {
        return handler ? &callNative<SlotInPlace, true> : &callNative<SlotInPlace, false>;
    }

    // The library keeps a native's reserved values in the function object's
    // fixed slots, after its own four.
    static constexpr size_t kFixedFunctionSlot = 4 + kFunctionSlot;
    // Natives registered from now on may read their slot in place.
    static inline bool ReadSlotInPlace = true;
    // The last registered native reads its slot in place.
    static inline bool LastReadsSlotInPlace = false;

    template <bool SlotInPlace>
    static const JS::Value& functionSlot(JSObject* function)
    {
        if constexpr (SlotInPlace)
            return reinterpret_cast<JS::shadow::Object*>(function)->fixedSlots()[kFixedFunctionSlot];
        else
            return js::GetFunctionNativeReserved(function, kFunctionSlot);
    }

    static bool slotIsInPlace(JSObject* function)
    {
        return &js::GetFunctionNativeReserved(function, kFunctionSlot)
            == &functionSlot<true>(function);
    }

    static JS::CallArgs currentArgs(const CSpidermonkeyScriptEngine* engine)
    {
        return JS::CallArgsFromVp(engine->CurrentCall.Argc, engine->CurrentCall.Vp);
    }

    // What the old engine's error reporter did with an uncaught exception:
    // one line "file:line:message" on the device's logger, exception cleared.
    static void reportPendingException(CSpidermonkeyScriptEngine* engine, JSContext* cx)
    {
        if (!JS_IsExceptionPending(cx))
            return;
        JS::ExceptionStack exception(cx);
        if (!JS::StealPendingExceptionStack(cx, &exception)) {
            JS_ClearPendingException(cx);
            return;
        }
        JS::ErrorReportBuilder builder(cx);
        const bool built = builder.init(cx, exception, JS::ErrorReportBuilder::WithSideEffects);
        JS_ClearPendingException(cx);
        if (!built || !builder.report())
            return;
        const JSErrorReport* report = builder.report();
        // Error objects read as their text ("TypeError: ..."), as the old
        // reporter gave them; other thrown values as "uncaught exception: ...".
        const char* message = report->message().c_str();
        JS::RootedValue value(cx, exception.exception());
        if (value.isObject()) {
            JS::RootedObject object(cx, &value.toObject());
            if (JS_ErrorFromException(cx, object) && builder.toStringResult())
                message = builder.toStringResult().c_str();
        }
        engine->reportLine(report->filename, report->lineno, message);
    }

    static void reportWarning(JSContext* cx, JSErrorReport* report)
    {
        CSpidermonkeyScriptEngine* engine = engineOf(JS::GetCurrentRealmOrNull(cx));
        if (engine && report)
            engine->reportLine(report->filename, report->lineno, report->message().c_str());
    }

    // Calls the global function of that name with the global as "this"; the
    // result is dropped. A name that is no function is reported by name.
    static bool callByName(CSpidermonkeyScriptEngine* engine, JSContext* cx, JS::HandleObject global,
                           const char* name, const JS::HandleValueArray& arguments)
    {
        JS::RootedValue function(cx);
        if (!JS_GetProperty(cx, global, name, &function)) {
            reportPendingException(engine, cx);
            return false;
        }
        if (!function.isObject() || !JS::IsCallable(&function.toObject())) {
            JS_ReportErrorNumberLatin1(cx, js::GetErrorMessage, nullptr, JSMSG_NOT_FUNCTION, name);
            reportPendingException(engine, cx);
            return false;
        }
        JS::RootedValue thisValue(cx, JS::ObjectValue(*global));
        JS::RootedValue result(cx);
        if (!JS::Call(cx, thisValue, function, arguments, &result)) {
            reportPendingException(engine, cx);
            return false;
        }
        return true;
    }

    static JSObject* global(const CSpidermonkeyScriptEngine* engine) { return engine->Global->Object; }
};

JSContext* sharedScriptContext()
{
    SSharedContext& state = sharedState();
    if (state.Context || state.Failed)
        return state.Context;
    state.Failed = true;
    if (!JS_Init()) {
        os::logMessage("Could not initialise the script library", ELL_ERROR);
        return nullptr;
    }
    JSContext* cx = JS_NewContext(kHeapMaxBytes);
    if (!cx) {
        os::logMessage("Could not create the script context", ELL_ERROR);
        return nullptr;
    }
    if (!JS::InitSelfHostedCode(cx)) {
        os::logMessage("Could not create the script context", ELL_ERROR);
        JS_DestroyContext(cx);
        return nullptr;
    }
    JS::SetWarningReporter(cx, &CSpidermonkeyScriptEngine::SDispatch::reportWarning);
    state.Context = cx;
    state.Failed = false;
    std::atexit(shutDownScriptLibrary);
    return cx;
}

void collectScriptGarbage()
{
    if (JSContext* cx = sharedState().Context) {
        JS::PrepareForFullGC(cx);
        JS::NonIncrementalGC(cx, JS::GCOptions::Shrink, JS::GCReason::API);
    }
}

CSpidermonkeyScriptEngine::CSpidermonkeyScriptEngine(OstriluxDevice* device,
                                                     sonavert::ISoundEngine* soundEngine,
                                                     s32 unusedWord, bool installApi, bool reportAll)
    : Device(device), SoundEngine(soundEngine), ReportAll(reportAll)
{
    (void)unusedWord;
    setDebugName("CSpidermonkeyScriptEngine");
    if (SoundEngine)
        SoundEngine->grab();

    JSContext* cx = sharedScriptContext();
    if (!cx)
        return;
    Context = cx;
    ++sharedState().Engines;

    JS::RealmOptions options;
    JS::RootedObject global(cx, JS_NewGlobalObject(cx, &kGlobalClass, nullptr,
                                                   JS::FireOnNewGlobalHook, options));
    if (!global) {
        JS_ClearPendingException(cx);
        return;
    }
    {
        JSAutoRealm realm(cx, global);
        if (!JS::InitRealmStandardClasses(cx)) {
            JS_ClearPendingException(cx);
            return;
        }
        JS::SetRealmPrivate(JS::GetObjectRealmOrNull(global), this);
    }
    Global = new SGlobalRoot(cx, global);

    if (installApi) {
        executeScript(kPrelude);
        script::registerSceneNatives(*this);
    }
}

CSpidermonkeyScriptEngine::~CSpidermonkeyScriptEngine()
{
    if (SceneManagerOverride)
        SceneManagerOverride->releaseReference();
    if (SoundEngine)
        SoundEngine->drop();

    // A native kept by a script that outlives the engine finds no engine.
    for (u32 i = 0; i < Natives.size(); ++i) {
        js::SetFunctionNativeReserved(Natives[i].Function->Object, kFunctionSlot, JS::UndefinedValue());
        delete Natives[i].Function;
    }
    Natives.clearAll();

    if (Global) {
        // Natives still reachable from a finished script find no engine.
        JS::SetRealmPrivate(JS::GetObjectRealmOrNull(Global->Object), nullptr);
        delete Global;
    }
    if (Context)
        --sharedState().Engines;
}

void CSpidermonkeyScriptEngine::setSceneManager(scene::ISceneManager* sceneManager)
{
    if (sceneManager)
        sceneManager->addReference();
    if (SceneManagerOverride)
        SceneManagerOverride->releaseReference();
    SceneManagerOverride = sceneManager;
}

scene::ISceneManager* CSpidermonkeyScriptEngine::sceneManager()
{
    if (SceneManagerOverride)
        return SceneManagerOverride;
    return Device ? Device->sceneManager() : nullptr;
}

OstriluxDevice* CSpidermonkeyScriptEngine::device()
{
    return Device;
}

bool CSpidermonkeyScriptEngine::reservedQuery()
{
    return false;
}

void CSpidermonkeyScriptEngine::logLine(const char* text)
{
    if (!Device)
        return;
    if (ILogger* logger = Device->logger())
        logger->log(text, ELL_INFORMATION);
}

void CSpidermonkeyScriptEngine::logFailure(const char* text, const char* hint)
{
    ILogger* logger = Device ? Device->logger() : nullptr;
    if (logger)
        logger->log(text, hint ? hint : "", ELL_ERROR);
    else
        os::logMessageWithHint(text, hint ? hint : "", ELL_ERROR);
}

void CSpidermonkeyScriptEngine::reportLine(const char* fileName, u32 line, const char* message)
{
    if (!Device)
        return;
    char text[kLineBytes];
    const int length = std::snprintf(text, sizeof text, "%s:%u:%s\n", fileName ? fileName : "script",
                                     line, message ? message : "");
    // A cut line still ends like a whole one.
    if (length >= static_cast<int>(sizeof text))
        text[sizeof text - 2] = '\n';
    logLine(text);
}

bool CSpidermonkeyScriptEngine::executeScript(const char* text, const char* scriptName)
{
    if (!isRunning() || !text)
        return false;
    const SEngineHold hold(this);
    JSContext* cx = Context;
    JS::RootedObject global(cx, Global->Object);
    JSAutoRealm realm(cx, global);

    // Script text is 8-bit: each byte is one character, as strings are.
    const size_t length = std::strlen(text);
    std::unique_ptr<char16_t[]> chars(new (std::nothrow) char16_t[length + 1]);
    if (!chars)
        return false;
    for (size_t i = 0; i < length; ++i)
        chars[i] = static_cast<unsigned char>(text[i]);

    JS::SourceText<char16_t> source;
    JS::RootedValue result(cx, JS::NullValue());
    bool ok = source.init(cx, chars.get(), length, JS::SourceOwnership::Borrowed);
    if (ok) {
        JS::CompileOptions options(cx);
        options.setFileAndLine(scriptName, 1);
        ok = JS::Evaluate(cx, options, source, &result);
    }
    if (!ok)
        SDispatch::reportPendingException(this, cx);

    // The report above clears what the script threw; an exception raised
    // while reporting is written as its text.
    if (JS_IsExceptionPending(cx)) {
        JS::RootedValue exception(cx);
        core::stringc exceptionText;
        if (JS_GetPendingException(cx, &exception)) {
            JS_ClearPendingException(cx);
            if (JSString* str = JS::ToString(cx, exception))
                exceptionText = latin1Text(cx, str);
        }
        JS_ClearPendingException(cx);
        if (Device && !exceptionText.empty() && !result.isUndefined() && (!ok || ReportAll)) {
            char line[kLineBytes];
            std::snprintf(line, sizeof line, "%s\n", exceptionText.c_str());
            logLine(line);
        }
    }
    return ok;
}

bool CSpidermonkeyScriptEngine::executeScript(const char* text)
{
    return executeScript(text, "script");
}

bool CSpidermonkeyScriptEngine::executeFile(io::IReadFile* file)
{
    if (!file)
        return false;
    const SEngineHold hold(this);
    const s32 size = file->size();
    if (size < 0)
        return false;
    std::unique_ptr<char[]> text(new (std::nothrow) char[static_cast<size_t>(size) + 1]);
    if (!text)
        return false;
    // The whole file, wherever an earlier reader left its position.
    if (size > 0 && (!file->seek(0) || file->read(text.get(), size) != size)) {
        logFailure("Could not read the whole script file", file->fileName());
        return false;
    }
    text[size] = 0;
    return executeScript(text.get(), file->fileName());
}

bool CSpidermonkeyScriptEngine::executeFile(const char* fileName)
{
    if (!Device || !fileName)
        return false;
    const SEngineHold hold(this);
    io::IFileSystem* fileSystem = Device->fileSystem();
    if (!fileSystem)
        return false;
    io::IReadFile* file = fileSystem->createReadFile(fileName);
    if (!file)
        return false;
    const bool ok = executeFile(file);
    file->releaseReference();
    return ok;
}

bool CSpidermonkeyScriptEngine::callFunction(const char* name)
{
    if (!isRunning() || !name)
        return false;
    const SEngineHold hold(this);
    JSContext* cx = Context;
    JS::RootedObject global(cx, Global->Object);
    JSAutoRealm realm(cx, global);
    return SDispatch::callByName(this, cx, global, name, JS::HandleValueArray::empty());
}

bool CSpidermonkeyScriptEngine::callFunction(const char* name, s32 value)
{
    if (!isRunning() || !name)
        return false;
    const SEngineHold hold(this);
    JSContext* cx = Context;
    JS::RootedObject global(cx, Global->Object);
    JSAutoRealm realm(cx, global);
    JS::RootedValueArray<1> arguments(cx);
    arguments[0].setInt32(value);
    return SDispatch::callByName(this, cx, global, name, arguments);
}

bool CSpidermonkeyScriptEngine::callFunction(const char* name, const char* text)
{
    if (!isRunning() || !name || !text)
        return false;
    const SEngineHold hold(this);
    JSContext* cx = Context;
    JS::RootedObject global(cx, Global->Object);
    JSAutoRealm realm(cx, global);
    JS::RootedValueArray<1> arguments(cx);
    JSString* str = JS_NewStringCopyN(cx, text, std::strlen(text));
    if (!str) {
        JS_ClearPendingException(cx);
        return false;
    }
    arguments[0].setString(str);
    return SDispatch::callByName(this, cx, global, name, arguments);
}

bool CSpidermonkeyScriptEngine::callFunction(const char* name, s32 value, const void* data, s32 length)
{
    if (!isRunning() || !name || !data || length < 0)
        return false;
    const SEngineHold hold(this);
    JSContext* cx = Context;
    JS::RootedObject global(cx, Global->Object);
    JSAutoRealm realm(cx, global);
    JS::RootedValueArray<2> arguments(cx);
    arguments[0].setInt32(value);
    // One character per byte, zero bytes included.
    JSString* str = JS_NewStringCopyN(cx, static_cast<const char*>(data), static_cast<size_t>(length));
    if (!str) {
        JS_ClearPendingException(cx);
        return false;
    }
    arguments[1].setString(str);
    return SDispatch::callByName(this, cx, global, name, arguments);
}

bool CSpidermonkeyScriptEngine::registerNativeFunction(ScriptNativeHandler handler, const char* name)
{
    return registerNativeFunction(handler, name, 0, 0);
}

bool CSpidermonkeyScriptEngine::registerNativeFunction(ScriptNativeHandler handler, const char* name,
                                                       u32 reserved1, u32 reserved2)
{
    (void)reserved1;
    (void)reserved2;
    if (!isRunning() || !name)
        return false;
    JSContext* cx = Context;
    JS::RootedObject global(cx, Global->Object);
    JSAutoRealm realm(cx, global);
    // A function whose slot is not where the in-place read looks is made
    // again to read it through the library.
    bool inPlace = SDispatch::ReadSlotInPlace;
    JSFunction* function = js::NewFunctionWithReserved(
        cx, inPlace ? SDispatch::nativeFor<true>(handler) : SDispatch::nativeFor<false>(handler), 0, 0, name);
    if (function && inPlace && !SDispatch::slotIsInPlace(JS_GetFunctionObject(function))) {
        inPlace = false;
        function = js::NewFunctionWithReserved(cx, SDispatch::nativeFor<false>(handler), 0, 0, name);
    }
    if (!function) {
        JS_ClearPendingException(cx);
        return false;
    }
    JS::RootedObject functionObject(cx, JS_GetFunctionObject(function));
    if (!JS_DefineProperty(cx, global, name, functionObject, 0)) {
        JS_ClearPendingException(cx);
        return false;
    }
    SNativeFunctions entry;
    entry.Function = new SFunctionRoot(cx, functionObject, this, handler);
    entry.Handler = handler;
    Natives.append(entry);
    js::SetFunctionNativeReserved(functionObject, kFunctionSlot, JS::PrivateValue(entry.Function));
    SDispatch::LastReadsSlotInPlace = inPlace;
    return true;
}

void CSpidermonkeyScriptEngine::setNativeSlotsReadInPlace(bool inPlace)
{
    SDispatch::ReadSlotInPlace = inPlace;
}

bool CSpidermonkeyScriptEngine::lastNativeReadsSlotInPlace()
{
    return SDispatch::LastReadsSlotInPlace;
}

io::IAttributes* CSpidermonkeyScriptEngine::argumentsAsAttributes()
{
    // What the file system makes (a new empty bag without a driver, one
    // reference for the caller), kept from call to call instead of freed.
    script::CArgumentBag* attributes = script::CArgumentBag::take();
    if (!CurrentCall.Vp)
        return attributes;

    JSContext* cx = Context;
    const JS::CallArgs args = SDispatch::currentArgs(this);
    for (unsigned i = 0; i < args.length(); ++i) {
        JS::HandleValue value = args[i];
        if (value.isString()) {
            attributes->appendString("", latin1Text(cx, value.toString()).c_str());
        } else if (value.isInt32()) {
            attributes->addInt(value.toInt32());
        } else if (value.isNumber()) {
            const double number = value.toNumber();
            if (isIntegralNumber(number))
                attributes->addInt(static_cast<s32>(number));
            else
                attributes->addFloat(static_cast<f32>(number));
        } else if (value.isBoolean()) {
            attributes->addBool(value.toBoolean());
        } else if (value.isObject()) {
            JS::RootedObject object(cx, &value.toObject());
            if (JS::IsCallable(object)) {
                attributes->addInt(0);
            } else if (JS::GetClass(object) == &kSceneNodeClass) {
                const JS::Value slot = JS::GetReservedSlot(object, 0);
                attributes->addUserPointer(slot.isUndefined() ? nullptr : slot.toPrivate());
            } else {
                JS::RootedValue x(cx), y(cx), z(cx);
                if (JS_GetProperty(cx, object, "x", &x) && JS_GetProperty(cx, object, "y", &y)
                    && JS_GetProperty(cx, object, "z", &z)) {
                    auto component = [cx](JS::HandleValue v) -> f32 {
                        double number = 0.0;
                        if (v.isUndefined())
                            return 0.0f;
                        if (!JS::ToNumber(cx, v, &number)) {
                            JS_ClearPendingException(cx);
                            return 0.0f;
                        }
                        return static_cast<f32>(number);
                    };
                    attributes->addVector3d(core::vector3df(component(x), component(y), component(z)));
                } else {
                    JS_ClearPendingException(cx);
                    attributes->addInt(0);
                }
            }
        } else {
            // undefined, null, and the kinds the old engine did not have
            attributes->addInt(0);
        }
    }
    return attributes;
}

void CSpidermonkeyScriptEngine::returnVector3d(f32 x, f32 y, f32 z)
{
    if (!CurrentCall.Vp)
        return;
    // The prelude's constructor with the numbers as "%0.6f" prints them,
    // which is what evaluating "new vector3d(...)" from that text gives.
    JSContext* cx = Context;
    JS::RootedObject global(cx, SDispatch::global(this));
    JS::RootedValue constructor(cx);
    JS::RootedValueArray<3> arguments(cx);
    arguments[0].set(JS::NumberValue(roundedAsPrinted(x)));
    arguments[1].set(JS::NumberValue(roundedAsPrinted(y)));
    arguments[2].set(JS::NumberValue(roundedAsPrinted(z)));
    JS::RootedObject vector(cx);
    if (!JS_GetProperty(cx, global, "vector3d", &constructor)
        || !JS::Construct(cx, constructor, arguments, &vector)) {
        SDispatch::reportPendingException(this, cx);
        return;
    }
    CurrentCall.Vp[0].setObject(*vector);
}

void CSpidermonkeyScriptEngine::returnInt(s32 value)
{
    if (CurrentCall.Vp)
        CurrentCall.Vp[0].setInt32(value);
}

void CSpidermonkeyScriptEngine::returnBool(bool value)
{
    if (CurrentCall.Vp)
        CurrentCall.Vp[0].setBoolean(value);
}

void CSpidermonkeyScriptEngine::returnWideString(const wchar* text)
{
    core::stringc narrow;
    if (text)
        narrow.assignWideText(text);
    returnString(narrow.c_str());
}

void CSpidermonkeyScriptEngine::returnString(const char* text)
{
    if (!CurrentCall.Vp)
        return;
    if (!text)
        text = "";
    JSContext* cx = Context;
    JSString* str = JS_NewStringCopyN(cx, text, std::strlen(text));
    if (!str) {
        JS_ClearPendingException(cx);
        return;
    }
    CurrentCall.Vp[0].setString(str);
}

void CSpidermonkeyScriptEngine::returnFloat(f32 value)
{
    if (CurrentCall.Vp)
        CurrentCall.Vp[0].setNumber(static_cast<double>(value));
}

void CSpidermonkeyScriptEngine::returnSceneNode(scene::ISceneNode* node)
{
    if (!CurrentCall.Vp)
        return;
    JSContext* cx = Context;
    JSObject* object = JS_NewObjectWithGivenProto(cx, &kSceneNodeClass, nullptr);
    if (!object) {
        JS_ClearPendingException(cx);
        return;
    }
    JS::SetReservedSlot(object, 0, node ? JS::PrivateValue(node) : JS::UndefinedValue());
    CurrentCall.Vp[0].setObject(*object);
}

s32 CSpidermonkeyScriptEngine::nextScriptObjectId()
{
    return ++ScriptObjectId;
}

bool CSpidermonkeyScriptEngine::returnAttribute(io::IAttributes* attributes, const char* name)
{
    const s32 index = attributes ? attributes->indexOf(name) : -1;
    if (index < 0) {
        if (Device) {
            if (ILogger* logger = Device->logger())
                logger->log("Property does not exist", name ? name : "", ELL_INFORMATION);
        }
        return false;
    }
    switch (attributes->kindIdAt(index)) {
    case io::EAK_INT:
        returnInt(attributes->fetchIntAt(index));
        break;
    case io::EAK_FLOAT:
        returnFloat(attributes->fetchFloatAt(index));
        break;
    case io::EAK_STRING:
    case io::EAK_ENUM:
    case io::EAK_TEXTURE:
        returnString(attributes->fetchStringAt(index).c_str());
        break;
    case io::EAK_BOOL:
        returnBool(attributes->fetchBoolAt(index));
        break;
    case io::EAK_COLOR:
    case io::EAK_COLORF: {
        const video::SColorf colour = attributes->fetchColorfAt(index);
        returnVector3d(colour.r, colour.g, colour.b);
        break;
    }
    case io::EAK_VECTOR3D: {
        const core::vector3df v = attributes->fetchVector3dAt(index);
        returnVector3d(v.X, v.Y, v.Z);
        break;
    }
    default:
        return false;
    }
    return CurrentCall.Vp != nullptr;
}

} // namespace ulx

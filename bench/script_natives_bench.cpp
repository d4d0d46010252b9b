// Scene natives from script: one frame's 1,000 "Position" reads and 1,000
// "Position" writes, spread over a 5,000-node scene, through the player's
// qbxGetSceneNodeProperty and qbxSetSceneNodeProperty. Every call checks
// its node against the scene tree and goes through the node's attribute
// list. The peer makes the same 2,000 calls to bare SpiderMonkey natives in a
// global of its own in the same context, so the ratio is what the API costs
// over a native call.

#include "bench/PeerScript.h"
#include "player/CSpidermonkeyScriptEngine.h"
#include "player/ulxScriptContext.h"
#include "scene/CSceneManager.h"
#include "scene/ISceneNode.h"
#include "tests/support/HeadlessDeviceStub.h"
#include "video/CNullDriver.h"

#include <js/CallAndConstruct.h>
#include <js/Initialization.h>
#include <js/Realm.h>
#include <jsapi.h>

#include <benchmark/benchmark.h>

using namespace ulx;

namespace {

constexpr s32 sceneNodes = 5000;
constexpr s32 callsPerFrame = 1000;

// The nodes are picked once, as a script keeps its nodes; each frame reads
// and writes the position of every fifth node of the scene.
const char* const ulxFrame =
    "var nodes = [];"
    "for (var i = 0; i < 1000; ++i) nodes.push(qbxGetSceneNodeFromId(i * 5));"
    "function frame() { for (var i = 0; i < nodes.length; ++i) {"
    "  var p = qbxGetSceneNodeProperty(nodes[i], 'Position');"
    "  qbxSetSceneNodeProperty(nodes[i], 'Position', p.x + 1, p.y, p.z); } }";

const char* const peerFrame =
    "var nodes = [];"
    "for (var i = 0; i < 1000; ++i) nodes.push(i * 5);"
    "function frame() { for (var i = 0; i < nodes.length; ++i) {"
    "  var p = get(nodes[i]); set(nodes[i], p + 1); } }";

// The natives reach the scene and the file system through the engine's
// device, as in the player.
class BenchDevice : public test::HeadlessDeviceStub
{
public:
    BenchDevice() : HeadlessDeviceStub(SDeviceCreationRecord())
    {
        VideoDriver = video::makeNullDriver(FileSystem, core::size2du(800, 600));
        SceneManager = scene::createSceneManager(VideoDriver, FileSystem, nullptr, nullptr);
    }
};

struct UlxScene
{
    UlxScene() : Device(new BenchDevice())
    {
        SceneManager = Device->sceneManager();
        // Nested in chains of ten, so a tree check walks a real tree.
        scene::ISceneNode* parent = SceneManager->rootNode();
        for (s32 id = 0; id < sceneNodes; ++id) {
            if (id % 10 == 0)
                parent = SceneManager->rootNode();
            scene::ISceneNode* node = SceneManager->addEmptyNode(parent, id);
            node->setPosition(core::vector3df(static_cast<f32>(id), 0, 0));
            parent = node;
        }
        Engine = new CSpidermonkeyScriptEngine(Device, nullptr, 1, true, false);
        Engine->executeScript(ulxFrame);
    }
    ~UlxScene()
    {
        Engine->releaseReference();
        Device->releaseReference();
    }
    BenchDevice* Device;
    scene::ISceneManager* SceneManager;
    CSpidermonkeyScriptEngine* Engine;
};

bool getNative(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setNumber(args.length() > 0 && args[0].isNumber() ? args[0].toNumber() : 0.0);
    return true;
}

bool setNative(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setUndefined();
    return true;
}

using bench::peerGlobalClass;

struct PeerEngine
{
    PeerEngine() : Context(sharedScriptContext()), Global(Context)
    {
        JS::RealmOptions options;
        Global = JS_NewGlobalObject(Context, &peerGlobalClass, nullptr, JS::FireOnNewGlobalHook, options);
        JSAutoRealm realm(Context, Global);
        JS::InitRealmStandardClasses(Context);
        JS_DefineFunction(Context, Global, "get", &getNative, 1, 0);
        JS_DefineFunction(Context, Global, "set", &setNative, 2, 0);
        bench::evaluatePeer(Context, peerFrame);
    }

    bool frame()
    {
        JSAutoRealm realm(Context, Global);
        JS::RootedValue result(Context);
        return JS_CallFunctionName(Context, Global, "frame", JS::HandleValueArray::empty(), &result);
    }

    JSContext* Context;
    JS::PersistentRootedObject Global;
};

void BM_PositionGetSetFrame_ulx(benchmark::State& state)
{
    UlxScene scene;
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.Engine->callFunction("frame"));
    // Every frame moved every picked node by one.
    scene::ISceneNode* node = scene.SceneManager->nodeById(5 * (callsPerFrame - 1));
    if (!node || node->position().X != static_cast<f32>(5 * (callsPerFrame - 1) + state.iterations()))
        state.SkipWithError("the natives did not move the nodes");
    state.SetItemsProcessed(state.iterations() * callsPerFrame * 2);
}

void BM_PositionGetSetFrame_spidermonkey(benchmark::State& state)
{
    PeerEngine engine;
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.frame());
    state.SetItemsProcessed(state.iterations() * callsPerFrame * 2);
}

BENCHMARK(BM_PositionGetSetFrame_ulx)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PositionGetSetFrame_spidermonkey)->Unit(benchmark::kMicrosecond);

} // namespace

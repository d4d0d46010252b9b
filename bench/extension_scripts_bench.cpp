// Extension-script behaviours per frame: 100 nodes, each with a behaviour of
// one script class with two properties, stepped once per frame on the real
// script engine. Each step builds its onAnimate text and evaluates it. The
// peer evaluates the same texts, built once beforehand, in plain SpiderMonkey
// with the same class and a bare node-lookup native, so the ratio is what
// text building and the engine's evaluation path cost over the floor.

#include "bench/PeerScript.h"
#include "player/CSpidermonkeyScriptEngine.h"
#include "player/behaviours/CKestoAnimatorExtensionScript.h"
#include "player/ulxScriptContext.h"
#include "scene/CEmptySceneNode.h"
#include "scene/CSceneManager.h"
#include "tests/support/FakeControlInterface.h"
#include "tests/support/HeadlessDeviceStub.h"
#include "video/CNullDriver.h"

#include <js/CallAndConstruct.h>
#include <js/Initialization.h>
#include <js/Realm.h>
#include <jsapi.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace ulx;

namespace {

constexpr s32 behaviours = 100;

const char* const spinnerClass =
    "var frames = 0;"
    "function Spinner() { this.turned = 0; }"
    "Spinner.prototype.onAnimate = function(node, time) { this.turned += this.Speed; ++frames; };";

class BenchDevice : public test::HeadlessDeviceStub
{
public:
    BenchDevice() : HeadlessDeviceStub(SDeviceCreationRecord())
    {
        VideoDriver = video::makeNullDriver(FileSystem, core::size2du(800, 600));
        SceneManager = scene::createSceneManager(VideoDriver, FileSystem, nullptr, nullptr);
    }
};

// Hands out the engine; records nothing, so a long run does not grow.
class QuietControl : public test::FakeControlInterface
{
public:
    void setCurrentExtensionScriptBehavior(scene::ISceneNodeAnimator* behavior) override
    {
        ExtensionBehaviour = behavior;
    }
};

// Stand-ins for the player's natives: the id stands for the node, and
// registration is not timed here.
s32 nodeFromId(IScriptEngine* engine)
{
    io::IAttributes* args = engine->argumentsAsAttributes();
    engine->returnInt(args && args->count() > 0 ? args->fetchIntAt(0) : -1);
    if (args)
        args->releaseReference();
    return 0;
}

s32 ignoreRegistration(IScriptEngine*)
{
    return 0;
}

struct UlxWorld
{
    UlxWorld() : Device(new BenchDevice())
    {
        Engine = new CSpidermonkeyScriptEngine(Device, nullptr, 1, true, false);
        Engine->registerNativeFunction(&nodeFromId, "qbxGetSceneNodeFromId");
        Engine->registerNativeFunction(&ignoreRegistration, "qbxRegisterBehaviorEventReceiver");
        Engine->executeScript(spinnerClass);
        Control.ScriptEngine = Engine;
        scene::ISceneManager* manager = Device->sceneManager();
        for (s32 id = 0; id < behaviours; ++id) {
            auto* node = new scene::CEmptySceneNode(manager->rootNode(), manager, id);
            auto* b = new scene::CKestoAnimatorExtensionScript(manager);
            b->setClassName("Spinner");
            auto* speed = new scene::SExtensionScriptProperty();
            speed->Kind = scene::EESPK_FLOAT;
            speed->Name = "Speed";
            speed->Float = 0.5f;
            b->properties().append(speed);
            auto* target = new scene::SExtensionScriptProperty();
            target->Kind = scene::EESPK_NODE;
            target->Name = "Target";
            target->Int = (id + 1) % behaviours;
            b->properties().append(target);
            node->addAnimator(b);
            Nodes.push_back(node);
            Behaviours.push_back(b);
            b->releaseReference();
            node->releaseReference();
        }
        // The first step creates the instances; the frames time what follows.
        frame(0);
    }
    ~UlxWorld()
    {
        for (auto* b : Behaviours)
            Device->sceneManager()->unregisterEventReceiver(b);
        Engine->releaseReference();
        Device->releaseReference();
    }
    void frame(u32 timeMs)
    {
        for (s32 i = 0; i < behaviours; ++i)
            Behaviours[i]->animateNode(Nodes[i], timeMs);
    }

    BenchDevice* Device;
    CSpidermonkeyScriptEngine* Engine;
    QuietControl Control;
    test::ControlInterfaceInstalled Installed{&Control};
    std::vector<scene::ISceneNode*> Nodes;
    std::vector<scene::CKestoAnimatorExtensionScript*> Behaviours;
};

bool peerNodeFromId(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setNumber(args.length() > 0 && args[0].isNumber() ? args[0].toNumber() : -1.0);
    return true;
}

struct PeerWorld
{
    PeerWorld() : Context(sharedScriptContext()), Global(Context)
    {
        JS::RealmOptions options;
        Global = JS_NewGlobalObject(Context, &bench::peerGlobalClass, nullptr, JS::FireOnNewGlobalHook, options);
        JSAutoRealm realm(Context, Global);
        JS::InitRealmStandardClasses(Context);
        JS_DefineFunction(Context, Global, "qbxGetSceneNodeFromId", &peerNodeFromId, 1, 0);
        bench::evaluatePeer(Context, spinnerClass);
        std::string made = "var _qbxScriptCache = [];";
        for (s32 id = 0; id < behaviours; ++id)
            made += "_qbxScriptTmp = new Spinner(); _qbxScriptTmp.Speed = 0.500000; _qbxScriptTmp.Target = "
                    "qbxGetSceneNodeFromId(" + std::to_string((id + 1) % behaviours) +
                    "); _qbxScriptCache[" + std::to_string(id) + "] = _qbxScriptTmp;";
        bench::evaluatePeer(Context, made.c_str());
        for (s32 id = 0; id < behaviours; ++id)
            Texts.push_back("_qbxScriptCache[" + std::to_string(id) + "].onAnimate(qbxGetSceneNodeFromId(" +
                            std::to_string(id) + "), 12345);");
    }
    void frame()
    {
        JSAutoRealm realm(Context, Global);
        for (const std::string& text : Texts)
            bench::evaluatePeer(Context, text.c_str());
    }

    JSContext* Context;
    JS::PersistentRootedObject Global;
    std::vector<std::string> Texts;
};

void BM_ExtensionScriptFrame_ulx(benchmark::State& state)
{
    UlxWorld world;
    u32 timeMs = 0;
    for (auto _ : state)
        world.frame(timeMs += 16);
    // Every behaviour ran once per frame, the creating frame included.
    const std::string check =
        "if (frames != " + std::to_string((state.iterations() + 1) * behaviours) + ") throw 'missed frames';";
    if (!world.Engine->executeScript(check.c_str()))
        state.SkipWithError("onAnimate did not run once per behaviour and frame");
    state.SetItemsProcessed(state.iterations() * behaviours);
}

void BM_ExtensionScriptFrame_spidermonkey(benchmark::State& state)
{
    PeerWorld world;
    for (auto _ : state)
        world.frame();
    state.SetItemsProcessed(state.iterations() * behaviours);
}

BENCHMARK(BM_ExtensionScriptFrame_ulx)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExtensionScriptFrame_spidermonkey)->Unit(benchmark::kMicrosecond);

} // namespace

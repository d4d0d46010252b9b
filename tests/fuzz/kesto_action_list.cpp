// Fuzz target: an action-list block as the stream holds it (a chunk 29
// header and its content). It is read onto a list held by a behaviour of a
// node of a scene manager, run on that node against the fake control
// interface, cloned with the node, written back, and the scene runs a few
// frames with injected events. What is read, written and read again writes
// the same bytes, and a clone writes what its original writes.

#include "kesto_behaviour_fuzz.h"
#include "tests/support/FakeScriptEngine.h"

#include "player/behaviours/CKestoAnimatorBase.h"
#include "tests/player/behaviours/BehaviourTestKinds.h"
#include "tests/support/sound/FakeSoundEngine.h"

#include <cstdint>

using namespace ulx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::BehaviourFuzzSetup setup;
    if (size > (1u << 20))
        return 0;
    const std::vector<u8> bytes(data, data + size);
    // Script actions and extension scripts evaluate into the recording engine.
    test::FakeScriptEngine script;
    test::ControlInterfaceInstalled control;
    control.fake().ScriptEngine = &script;
    scene::ISceneNode* node = nullptr;
    scene::ISceneManager* manager = fuzz::freshScene(setup.device, false, node);

    auto* engine = new sonavert::test::FakeSoundEngine();
    engine->Unplayable.insert("missing.wav");
    CQBActionHandler* list = test::readActionList(bytes, setup.device, engine);
    auto* trigger = new test::TestTrigger(manager, node);
    trigger->setActionList(0, list);
    node->addAnimator(trigger);
    trigger->releaseReference();

    const std::vector<u8> written = fuzz::writeClosed([list](CKestoSerializer& w) { list->writeBlock(&w); });
    CQBActionHandler* again = test::readActionList(written, setup.device, engine);
    const std::vector<u8> rewritten = fuzz::writeClosed([again](CKestoSerializer& w) { again->writeBlock(&w); });
    if (rewritten != written)
        std::abort();
    again->releaseReference();
    IQBActionHandler* copy = list->clone();
    if (fuzz::writeClosed([copy](CKestoSerializer& w) { copy->writeBlock(&w); }) != written)
        std::abort();
    copy->releaseReference();

    list->runAll(node, manager);
    for (sonavert::test::FakeSound* sound : engine->Sounds)
        sound->finish();
    list->runAll(node, manager);
    list->releaseReference();
    node->clone(manager->rootNode(), manager, nullptr);
    fuzz::runFrames(manager, 3);
    trigger->setTargetNode(nullptr);
    manager->releaseReference();
    engine->drop();
    return 0;
}

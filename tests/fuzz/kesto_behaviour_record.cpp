// Fuzz target: one behaviour record (chunk 25). Byte 0 picks the type id:
// 100 + its low bits modulo 20, where 119 stands for an engine animator (5);
// its high bit turns editor mode on. The rest is the behaviour's block. The
// record is read by the real reader onto a mesh node before the camera, the
// node is cloned, both are written back, and the scene runs a few frames
// with injected clicks, keys and pointer moves. Kinds join as the factory
// builds them.

#include "kesto_behaviour_actors.h"
#include "kesto_behaviour_fuzz.h"
#include "tests/support/FakeScriptEngine.h"
#include "kesto_behaviour_world.h"

#include "player/KestoChunks.h"

#include <cstdint>

using namespace ulx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::BehaviourFuzzSetup setup;
    if (size < 1 || size > (1u << 20))
        return 0;
    s32 typeId = 100 + (data[0] & 0x7f) % 20;
    if (typeId == 119)
        typeId = 5;
    const bool editor = (data[0] & 0x80) != 0;

    std::vector<u8> record;
    const u32 length = static_cast<u32>(size - 1 + 4);
    record.push_back(static_cast<u8>(CHUNK_BEHAVIOUR));
    record.push_back(0);
    for (int i = 0; i < 4; ++i)
        record.push_back(static_cast<u8>(length >> (8 * i)));
    for (int i = 0; i < 4; ++i)
        record.push_back(static_cast<u8>(static_cast<u32>(typeId) >> (8 * i)));
    record.insert(record.end(), data + 1, data + size);

    // Script actions and extension scripts evaluate into the recording engine.
    test::FakeScriptEngine script;
    test::ControlInterfaceInstalled control;
    control.fake().ScriptEngine = &script;
    scene::ISceneNode* node = nullptr;
    scene::ISceneManager* manager = fuzz::freshScene(setup.device, editor, node);
    test::readBehaviourRecord(record, node, manager, setup.device);

    scene::ISceneNode* clone = node->clone(manager->rootNode(), manager, nullptr);
    fuzz::writeClosed([node](CKestoSerializer& w) { w.writeBehaviours(node); });
    if (clone)
        fuzz::writeClosed([clone](CKestoSerializer& w) { w.writeBehaviours(clone); });
    fuzz::runFrames(manager, 4, &setup);
    manager->releaseReference();
    if (typeId == 108 || typeId == 113 || typeId == 118)
        fuzz::runAmongActors(record, setup, editor);
    if (typeId == 103 || typeId == 104 || typeId == 105 || typeId == 114 || typeId == 115)
        fuzz::runOnCameraInWorld(record, setup, editor);
    return 0;
}

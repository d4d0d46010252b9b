// Turns its input into calls of the 78 natives of the scripting API, with
// any argument count and value, on a small scene: a camera, a program node
// with a child, a mesh node over a sphere and a removed node. Commands are
// never run and files stay in one scratch folder.

#include "foundation/os/ulxOs.h"
#include "platform/process/IProcessServices.h"
#include "player/CPlayer.h"
#include "player/CSpidermonkeyScriptEngine.h"
#include "player/ulxScriptContext.h"
#include "scene/CCameraSceneNode.h"
#include "scene/CSceneManager.h"
#include "scene/ESceneNodeTypes.h"
#include "scene/GeometryCreator.h"
#include "scene/IMeshSceneNode.h"
#include "scene/SMesh.h"
#include "tests/support/FakeSceneNode.h"
#include "tests/support/HeadlessDeviceStub.h"
#include "tests/support/RecordingNullDriver.h"

#include <cstdint>
#include <filesystem>
#include <string>

using namespace ulx;

namespace {

// Turns the input into a JavaScript program and runs it twice against a small scene owned through
// a CPlayer. Bytes are taken front to back: one picks a native from this table, the next an
// argument count, and argument() spends up to two more on the source text of each argument. Each
// call has its own try block, so an exception in one does not stop the others. Device, scene,
// player and engine are built afresh for each input, while the scratch folder and the script
// library's state carry over.
const char* const natives[] = {
    "qbxGetSceneNodeFromName", "qbxGetSceneNodeFromId", "qbxSetSceneNodeProperty", "qbxGetSceneNodeProperty",
    "qbxGetRootSceneNode", "qbxGetSceneNodeChildCount", "qbxGetChildSceneNode", "qbxRemoveSceneNode",
    "qbxSetSceneNodeParent", "qbxLoadTexture", "qbxGetSceneNodeMaterialCount", "qbxGetSceneNodeMaterialProperty",
    "qbxSetSceneNodeMaterialProperty", "qbxPlaySound", "qbxStopSound", "qbxGetSceneNodeType",
    "qbxSetWorkingDirectory", "qbxSetSceneNodePositionWithoutCollision", "qbxSetSceneNodeAnimation",
    "qbxSetSceneNodeAnimationLoop", "qbxSetSceneNodeAnimationSpeed", "qbxCleanMemory", "qbxWriteFileContent",
    "qbxReadFileContent", "qbxDoesLineCollideWithBoundingBoxOfSceneNode", "qbxGetCollisionPointOfWorldWithLine",
    "qbxGetPlatform", "system", "qbxGetSceneNodeMeshBufferCount", "qbxRemoveMeshBuffer", "qbxAddMeshBuffer",
    "qbxGetMeshBufferVertexCount", "qbxGetMeshBufferIndexCount", "qbxAddMeshBufferIndex", "qbxAddMeshBufferVertex",
    "qbxGetMeshBufferIndexValue", "qbxSetMeshBufferIndexValue", "qbxGetMeshBufferVertexPosition",
    "qbxSetMeshBufferVertexPosition", "qbxGetMeshBufferVertexTextureCoord", "qbxSetMeshBufferVertexTextureCoord",
    "qbxGetMeshBufferVertexNormal", "qbxSetMeshBufferVertexNormal", "qbxGetMeshBufferVertexColor",
    "qbxSetMeshBufferVertexColor", "qbxUpdateSceneNodeBoundingBox", "qbxCloneSceneNode",
    "qbxRegisterBehaviorEventReceiver", "qbxRegisterKeyDownEvent", "qbxRegisterKeyUpEvent",
    "qbxRegisterMouseDownEvent", "qbxRegisterMouseUpEvent", "qbxSwitchToScene", "qbxGetMousePosX", "qbxGetMousePosY",
    "qbxGetScreenWidth", "qbxGetScreenHeight", "qbxInvokeAction", "qbxDrawColoredRectangle",
    "qbxDrawTextureRectangle", "qbxDrawTextureRectangleWithAlpha", "qbxEndProgram", "qbxSetCloseOnEscapePressed",
    "qbxSetCursorVisible", "qbxSetActiveCamera", "qbxGetActiveCamera", "qbxGet3DPosFrom2DPos",
    "qbxGet2DPosFrom3DPos", "qbxGetQuindleboxVariable", "qbxSetQuindleboxVariable", "qbxDoHTTPRequestImpl",
    "qbxCancelHTTPRequest", "qbxCreateMaterialImpl", "qbxSetShaderConstant", "qbxSetPhysicsVelocity",
    "qbxUpdatePhysicsGeometry", "qbxAICommand", "print"};
// The same count is written out in which % 78 below, so both change together. Reordering or
// resizing the table also makes saved inputs call different natives.
static_assert(sizeof(natives) / sizeof(natives[0]) == 78);

// Texts scripts pass: property, range and command names, and file names
// that all lie in the scratch folder.
const char* const texts[] = {"Name", "Position", "Rotation", "Visible", "Id", "Wireframe", "All", "none", "walk",
                             "cancel", "moveto", "attack", "", "f0.txt", "f1.txt", "\xc3\xa9", "#prog.x", "12"};

// No command is ever run.
class NoCommands : public os::IProcessServices
{
public:
    std::string executablePath() override { return ""; }
    std::string temporaryFolder() override { return ""; }
    // Reports 0 without starting anything; this holds only while the object is installed through
    // setProcessServices.
    int runCommand(const char*) override { return 0; }
};

class FuzzDevice : public test::HeadlessDeviceStub
{
public:
    FuzzDevice() : HeadlessDeviceStub(SDeviceCreationRecord())
    {
        // The driver comes first because the scene manager is created over it; both use the
        // FileSystem the base class already set up.
        auto* driver = new test::RecordingNullDriver(FileSystem);
        VideoDriver = driver;
        SceneManager = scene::createSceneManager(driver, FileSystem, nullptr, nullptr);
    }
};

// Takes over the caller's reference to the mesh: the constructor adds none and the destructor
// releases it. Since setMesh is ignored, the mesh given at construction stays in place for the
// node's whole life, which localBoundingBox relies on.
class MeshNode : public scene::IMeshSceneNode
{
public:
    MeshNode(scene::ISceneNode* parent, scene::ISceneManager* sm, scene::IMesh* mesh)
        : IMeshSceneNode(parent, sm, 8), Mesh(mesh)
    {
    }
    ~MeshNode() override { Mesh->releaseReference(); }
    void draw() override {}
    const core::aabbox3df& localBoundingBox() const override { return Mesh->boundingBox(); }
    u32 typeId() const override { return scene::makeNodeTypeId('k', 'm', 's', 'h'); }
    void setMesh(scene::IMesh*) override {}
    scene::IMesh* getMesh() override { return Mesh; }
    void setReadOnlyMaterials(bool) override {}
    bool isReadOnlyMaterials() const override { return false; }
    scene::IMesh* Mesh;
};

// Returns one argument as script source and advances p past the bytes it used. Once the input has
// run out it yields "undefined", so a call may ask for more arguments than there are bytes left.
std::string argument(const uint8_t*& p, const uint8_t* end)
{
    if (p >= end)
        return "undefined";
    const uint8_t kind = *p++;
    // A kind byte that ends the input is paired with value 0.
    const uint8_t value = p < end ? *p++ : 0;
    switch (kind % 9) {
    case 0:
        return std::to_string(static_cast<int>(value) - 64);
    case 1:
        // Spans -128032 to 127031.75, mostly with a fraction; value 129 gives 1000.25.
        return std::to_string((static_cast<int>(value) - 128) * 1000.25);
    case 2:
        // Plain quoting is enough because no entry of texts contains a quote or a backslash; a new
        // entry with either would need escaping.
        return "'" + std::string(texts[value % (sizeof(texts) / sizeof(texts[0]))]) + "'";
    case 3:
        return value & 1 ? "true" : "false";
    case 4:
        return "n[" + std::to_string(value % 7) + "]";
    case 5:
        // Value 13 gives new vector3d(3, 2, -1).
        return "new vector3d(" + std::to_string(value % 5) + ", " + std::to_string(value / 5 % 5) + ", -1)";
    case 6:
        return value & 1 ? "null" : "undefined";
    case 7:
        return "function() {}";
    default:
        // Runs from 65530 to 65785, so it straddles the 16-bit limit: value 5 gives 65535 and
        // value 6 gives 65536.
        return std::to_string(65530 + value);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static NoCommands noCommands;
    os::setProcessServices(&noCommands);
    const std::filesystem::path scratch = std::filesystem::temp_directory_path() / "ulx_fuzz_script_natives";
    std::filesystem::create_directories(scratch);
    // The current directory belongs to the whole process, so it is set again for every input;
    // relative names such as f0.txt resolve here.
    std::filesystem::current_path(scratch);

    auto* device = new FuzzDevice();
    scene::ISceneManager* sm = device->sceneManager();
    auto* camera = new scene::CCameraSceneNode(sm->rootNode(), sm, 5, core::vector3df(0, 0, -10),
                                               core::vector3df(0, 0, 0));
    sm->setActiveCamera(camera);
    camera->releaseReference();
    auto* program = new scene::FakeSceneNode(sm->rootNode(), sm, 6, scene::makeNodeTypeId('k', 'p', 'r', 'g'));
    program->setName("prog");
    // The parent's reference keeps the node alive, which is why it can still serve as a parent on
    // the next line.
    program->releaseReference();
    (new scene::FakeSceneNode(program, sm, 7))->releaseReference();
    scene::SMesh* sphere = scene::createSphereMesh(1.0f, 4, 4);
    (new MeshNode(sm->rootNode(), sm, sphere))->releaseReference();
    // Has no parent, so it starts outside the tree under the root and lives on the reference held
    // here.
    auto* removed = new scene::FakeSceneNode(nullptr, sm, 9);

    auto* player = new CPlayer();
    thePlayer = player;
    player->device = device;
    player->currentSceneManager = sm;
    sm->addReference();
    auto* engine = new CSpidermonkeyScriptEngine(device, nullptr, 1, true, false);
    player->scriptEngine = engine;
    engine->setSceneManager(sm);
    // The engine has its scene manager by now, and registration must precede executeScript for the
    // table's names to resolve.
    player->registerScriptFunctions();

    // The seven elements match value % 7 in argument(). The last is a plain number where a node
    // would be expected, and the others are fetched once per run, so a later call can receive a
    // node that an earlier call removed.
    std::string script = "var n = [qbxGetRootSceneNode(), qbxGetSceneNodeFromId(5), qbxGetSceneNodeFromId(6),"
                         " qbxGetSceneNodeFromId(7), qbxGetSceneNodeFromId(8), qbxGetActiveCamera(), 3];\n";
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    // Bytes 0, 1, 2, 0 become try { qbxGetSceneNodeFromName('Name'); } catch (e) {}. A call uses
    // at most 16 bytes, so 64 calls read no more than the first 1024.
    for (int calls = 0; p < end && calls < 64; ++calls) {
        const uint8_t which = *p++;
        const int count = p < end ? *p++ % 8 : 0;
        std::string call = std::string("try { ") + natives[which % 78] + "(";
        for (int i = 0; i < count; ++i)
            call += (i ? ", " : "") + argument(p, end);
        script += call + "); } catch (e) {}\n";
    }
    engine->executeScript(script.c_str());
    // The second run repeats the script with the flag set, on the scene as the first run left it.
    player->inFrameEvents = true;
    engine->executeScript(script.c_str());
    player->inFrameEvents = false;
    os::setVirtualTime(os::virtualTimeMs() + 1);
    sm->drawAll(nullptr, nullptr);

    // The node in removed is released only after the player is gone, so it outlives the engine's
    // teardown.
    delete player;
    removed->releaseReference();
    // Each input leaves a dead global behind, and the library collects only
    // when asked or when one zone grows: without this a run of some
    // thousand inputs reaches the fuzzer's memory limit.
    collectScriptGarbage();
    // NoCommands stays installed through teardown and garbage collection.
    os::setProcessServices(nullptr);
    return 0;
}

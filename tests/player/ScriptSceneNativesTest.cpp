// The scene natives, as scripts call them, on a real scene manager over the
// recording null driver: engine camera nodes, program kinds with attribute
// sets, a geometry-creator mesh on a fake "kmsh" and a skinned mesh with
// ranges on a fake "kanm".

#include "ScriptSceneTestSupport.h"

#include "foundation/io/IWriteFile.h"
#include "foundation/os/ulxOs.h"
#include "platform/process/IProcessServices.h"
#include "scene/CCameraSceneNode.h"
#include "scene/CMeshBuffer.h"
#include "scene/CSceneManager.h"
#include "scene/CSkinnedMesh.h"
#include "scene/ESceneNodeTypes.h"
#include "scene/GeometryCreator.h"
#include "scene/IAnimatedMeshSceneNode.h"
#include "scene/IMeshSceneNode.h"
#include "scene/IMetaTriangleSelector.h"
#include "scene/SMesh.h"
#include "support/FakeSceneNode.h"
#include "support/RecordingLogger.h"
#include "support/RecordingNullDriver.h"
#include "support/ScratchFolder.h"
#include "tests/support/sound/StubSoundEngine.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace ulx::test::script {
namespace {

constexpr u32 KMSH = scene::makeNodeTypeId('k', 'm', 's', 'h');
constexpr u32 KANM = scene::makeNodeTypeId('k', 'a', 'n', 'm');
// A kind for which qbxGetSceneNodeType answers an empty text, unlike the engine's own camera.
constexpr u32 KPRG = scene::makeNodeTypeId('k', 'p', 'r', 'g');

// A program node kind with a simple attribute set of its own.
class ProgramNode : public scene::FakeSceneNode
{
public:
    ProgramNode(scene::ISceneNode* parent, scene::ISceneManager* sceneManager, s32 id)
        : FakeSceneNode(parent, sceneManager, id, KPRG)
    {
    }
    // These names and types are what the property natives find on the node: "Speed" is an int and
    // "Position" a vector, while a name not listed here, such as "Nope", counts as missing.
    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const override
    {
        out->appendString("Name", name());
        out->appendVector3d("Position", position());
        out->appendInt("Speed", Speed);
        out->appendBool("Visible", isVisible());
    }
    // Assigns all four on every call, so changing one property keeps the others only if the set
    // passed in carries their present values. Keep the names in step with writeAttributes.
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*) override
    {
        setNameText(in->fetchString("Name").c_str());
        setPositionRaw(in->fetchVector3d("Position"));
        Speed = in->fetchInt("Speed");
        setVisible(in->fetchBool("Visible"));
    }
    // NodeProperties expects this starting value, and expects 9.75 to be stored as 9 because the
    // field is an integer.
    s32 Speed = 7;
};

// "kmsh" over a mesh it holds.
class MeshNode : public scene::IMeshSceneNode
{
public:
    MeshNode(scene::ISceneNode* parent, scene::ISceneManager* sceneManager, scene::IMesh* mesh, s32 id)
        : IMeshSceneNode(parent, sceneManager, id), Mesh(mesh)
    {
        // The node holds its own reference, so a caller may release the mesh as soon as the node
        // is built.
        Mesh->addReference();
    }
    ~MeshNode() override { Mesh->releaseReference(); }
    void draw() override {}
    const core::aabbox3df& localBoundingBox() const override { return Mesh->boundingBox(); }
    u32 typeId() const override { return KMSH; }
    void setMesh(scene::IMesh*) override {}
    scene::IMesh* getMesh() override { return Mesh; }
    void setReadOnlyMaterials(bool) override {}
    bool isReadOnlyMaterials() const override { return false; }
    u32 materialCount() const override { return Mesh->meshBufferCount(); }
    // The materials are those of the mesh's buffers, not copies, so a change made through the node
    // shows up in the buffer. An index past the last buffer gives null.
    video::SMaterial* material(u32 i) override { return i < materialCount() ? &Mesh->meshBuffer(i)->material() : nullptr; }
    scene::IMesh* Mesh;
};

// "kanm" (or "amsh") noting what the animation natives set.
class AnimatedNode : public scene::IAnimatedMeshSceneNode
{
public:
    // The id is fixed at -1, so scripts find this node by its name and not by an id.
    AnimatedNode(scene::ISceneNode* parent, scene::ISceneManager* sceneManager, scene::IAnimatedMesh* mesh, u32 type)
        : IAnimatedMeshSceneNode(parent, sceneManager, -1), Mesh(mesh), Type(type)
    {
        Mesh->addReference();
    }
    ~AnimatedNode() override { Mesh->releaseReference(); }
    void draw() override {}
    const core::aabbox3df& localBoundingBox() const override { return Box; }
    u32 typeId() const override { return Type; }
    void setCurrentFrame(f32) override {}
    // Stores the range as given, without checking it against the mesh, so a test sees the very
    // numbers the native worked out.
    bool setFrameLoop(s32 begin, s32 end) override
    {
        Begin = begin;
        End = end;
        return true;
    }
    void setAnimationSpeed(f32 fps) override { Speed = fps; }
    f32 animationSpeed() const override { return Speed; }
    scene::IShadowVolumeSceneNode* addShadowVolumeNode(scene::IMesh*, s32, bool, f32) override { return nullptr; }
    s32 jointCount() const override { return 0; }
    bool setMD2AnimationByName(const char*) override { return false; }
    bool setMD2AnimationByType(u32) override { return false; }
    f32 frameNumber() const override { return 0; }
    s32 startFrame() const override { return Begin; }
    s32 endFrame() const override { return End; }
    void setLoopMode(bool looping) override { Loop = looping; }
    void setAnimationEndReceiver(scene::IAnimationEndReceiver*) override {}
    void setReadOnlyMaterials(bool) override {}
    bool isReadOnlyMaterials() const override { return false; }
    void setMesh(scene::IAnimatedMesh*) override {}
    scene::IAnimatedMesh* getMesh() override { return Mesh; }
    scene::SMD3QuaterionTag* md3TagTransformation(const char*) override { return nullptr; }
    scene::ISceneNode* createJointChild(s32, scene::ISceneNodeChangeNotifier*) override { return nullptr; }
    bool removeChildOrShadow(scene::ISceneNode*) override { return false; }

    scene::IAnimatedMesh* Mesh;
    u32 Type;
    core::aabbox3df Box{-1, -1, -1, 1, 1, 1};
    // The value -1 stands for "not set by a native". The animation test puts it back before each
    // row, to tell a native that set nothing from one that set 0.
    s32 Begin = -1, End = -1;
    f32 Speed = -1;
    bool Loop = false;
};

// Stands in for the host's command processor.
class RecordingProcessServices : public os::IProcessServices
{
public:
    // Installs itself for the whole process and remembers what was there before. The destructor
    // puts that back, so an instance belongs in a scope of its own, and nested ones must end in
    // reverse order.
    RecordingProcessServices() : Previous(os::setProcessServices(this)) {}
    ~RecordingProcessServices() override { os::setProcessServices(Previous); }
    std::string executablePath() override { return ""; }
    std::string temporaryFolder() override { return ""; }
    // Nothing is run: the text is noted and 0 is returned. A null pointer is noted as "(null)",
    // since a std::string cannot be built from one.
    int runCommand(const char* commandLine) override
    {
        Commands.push_back(commandLine ? commandLine : "(null)");
        return 0;
    }
    std::vector<std::string> Commands;
    os::IProcessServices* Previous;
};

// Builds a small tree whose ids the scripts use as literals: camera 5, program 6 with child 7
// below it, and mesh 8. The animated node has no id of its own and is found by name. The root
// therefore has four direct children, which is the count SceneGraphNatives expects. A node added
// here changes that number.
class ScriptSceneNativesTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        Device = new SceneDevice();
        Engine = new CSpidermonkeyScriptEngine(Device, nullptr, 1, true, false);
        Natives::clear();
        Natives::registerOn(*Engine);
        scene::ISceneManager* sm = Device->SceneManager;
        Camera = new scene::CCameraSceneNode(sm->rootNode(), sm, 5, core::vector3df(0, 0, -10),
                                             core::vector3df(0, 0, 0));
        Camera->setName("camera");
        // Gives up the creating reference, so the tree alone keeps the node alive. The fixture's
        // pointer is good only while the node stays in the tree. The other nodes are handled
        // alike, and one test relies on it by expecting a reference count of exactly 1.
        Camera->releaseReference();
        sm->setActiveCamera(Camera);
        Program = new ProgramNode(sm->rootNode(), sm, 6);
        Program->setName("program");
        Program->releaseReference();
        // Hangs below the program node and not below the root, so tests can take out an ancestor
        // and leave this node's own parent link as it was.
        Child = new ProgramNode(Program, sm, 7);
        Child->setName("child");
        Child->releaseReference();
        // With radius 1 around the origin, a line along the z axis from -5 meets the surface at
        // about z = -1. The line tests and the bounding box test count on this.
        scene::SMesh* sphere = scene::createSphereMesh(1.0f, 4, 4);
        // The node answers with the mesh's own box, so the box has to be right before a native
        // asks for it.
        sphere->recalculateBoundingBox();
        Mesh = new MeshNode(sm->rootNode(), sm, sphere, 8);
        Mesh->setName("mesh");
        Mesh->releaseReference();
        sphere->releaseReference();
        // Unlike the sphere, this mesh keeps the fixture's reference until TearDown, because a
        // test changes its ranges and speed after the node has been made.
        Skinned = new scene::CSkinnedMesh();
        scene::SSkinMeshBuffer* buffer = Skinned->addMeshBuffer();
        buffer->Vertices_Standard.append(video::S3DVertex());
        // The fractions show that frames are cut off and not rounded: 2.5 becomes 2 and 10.9
        // becomes 10. The capital letter shows that a script's "walk" is matched regardless of
        // case.
        Skinned->addAnimationRange("Walk", 2.5f, 10.9f)->Speed = 12;
        // Named like the catch-all word, to show that a real range comes first. No speed is given
        // to it, and the test expects none to reach the node.
        Skinned->addAnimationRange("ALL", 3, 4);
        Skinned->finalize();
        Animated = new AnimatedNode(sm->rootNode(), sm, Skinned, KANM);
        Animated->setName("animated");
        Animated->releaseReference();
        // A child's absolute transformation builds on its parent's, so the root is brought up to
        // date first. The loop then covers the root's direct children only; the node with id 7 is
        // not among them.
        sm->rootNode()->updateAbsoluteTransformation();
        for (scene::ISceneNode* n : sm->rootNode()->children())
            n->updateAbsoluteTransformation();
        Device->Logger->Lines.clear();
    }
    void TearDown() override
    {
        Natives::clear();
        // Goes before the mesh and the device, so that no engine is left when the scene it works
        // on is given up. The nodes are not released here because the fixture owns no reference to
        // them.
        Engine->releaseReference();
        Skinned->releaseReference();
        Device->releaseReference();
    }

    // Evaluates the expression and answers its value as text, with what was
    // logged meanwhile.
    std::string eval(const std::string& expression)
    {
        // Emptied before each evaluation, so that logged() afterwards shows the lines of this
        // expression alone.
        Device->Logger->Lines.clear();
        // The text is put inside parentheses, so it must be a single expression and not a
        // statement. The value is made a string in the script itself: a count of 1 arrives as "1",
        // true as "true", and a vector in its own text form such as "(0, 0, 0)".
        const std::string script = "var __r = (" + expression + "); __out(typeof __r == 'undefined' ? 'undefined' : String(__r));";
        // If the script fails before it reaches the probe, the answer is an empty text and not the
        // value of the previous call.
        Result.clear();
        // The handler captures this fixture but sits in static storage, so TearDown has to clear
        // it before the fixture goes away.
        Natives::Handlers[0] = [this](IScriptEngine* e) {
            io::IAttributes* a = e->argumentsAsAttributes();
            Result = a->fetchStringAt(0).c_str();
            // The text has been copied into Result by now, so the argument set can be given back.
            a->releaseReference();
        };
        EXPECT_TRUE(Engine->executeScript(("function __out(v) { probe0(v); }\n" + script).c_str())) << expression;
        return Result;
    }
    // Runs statements for their effect. Script globals outlive the call on the same engine: a "var
    // kept" set here can be read by a later run or eval, and several tests depend on that.
    void run(const std::string& script)
    {
        Device->Logger->Lines.clear();
        EXPECT_TRUE(Engine->executeScript(script.c_str())) << script;
    }
    // Joins the lines with "|", so two messages read as "first|second" and a silent call gives an
    // empty text. One comparison thus checks the number, order and wording of the lines.
    std::string logged() const
    {
        std::string out;
        for (const std::string& line : Device->Logger->Lines)
            out += (out.empty() ? "" : "|") + line;
        return out;
    }
    // The index is the buffer's present position. Once buffer 0 has been removed, the former
    // buffer 1 is found at 0.
    scene::IMeshBuffer* buffer(u32 i) { return Mesh->Mesh->meshBuffer(i); }

    SceneDevice* Device = nullptr;
    CSpidermonkeyScriptEngine* Engine = nullptr;
    scene::CCameraSceneNode* Camera = nullptr;
    ProgramNode* Program = nullptr;
    ProgramNode* Child = nullptr;
    MeshNode* Mesh = nullptr;
    scene::CSkinnedMesh* Skinned = nullptr;
    AnimatedNode* Animated = nullptr;
    std::string Result;
};

// One expression with the text it must give and the lines it must log, where an empty log means
// that the call has to be silent. The pointers are not copied. A c_str() of a temporary is still
// valid here, because the temporary lives to the end of the whole CASES statement.
struct Case
{
    const char* expression;
    const char* result;
    const char* log;
};

// Cases run in order on one engine and one scene, so a case that changes something is seen by
// those after it. The checks do not stop at a failure, and each names its expression.
void expectCases(ScriptSceneNativesTest& t, std::string (ScriptSceneNativesTest::*eval)(const std::string&),
                 const std::vector<Case>& cases, const std::function<std::string()>& logged)
{
    for (const Case& c : cases) {
        // This has to come before the log is read: eval empties the list first, so afterwards the
        // list holds only what this expression logged.
        EXPECT_EQ((t.*eval)(c.expression), c.result) << c.expression;
        EXPECT_EQ(logged(), c.log) << c.expression;
    }
}

// Variadic because the preprocessor splits a braced list at its commas; __VA_ARGS__ puts the
// pieces back together.
#define CASES(...) expectCases(*this, &ScriptSceneNativesTest::eval, __VA_ARGS__, [this] { return logged(); })

TEST_F(ScriptSceneNativesTest, EngineRegistersTheSceneNativesWithTheApiOnly)
{
    // typeof on an unknown name gives "undefined" without throwing, so a missing native shows up
    // as a different text and not as a script error.
    EXPECT_EQ(eval("typeof qbxGetSceneNodeFromName + typeof system + typeof qbxUpdateSceneNodeBoundingBox"),
              "functionfunctionfunction");
    // The fourth argument is false here and true for the fixture's engine, and it decides whether
    // the natives are installed. The script throws if it finds one, which would make the run fail.
    CSpidermonkeyScriptEngine bare(Device, nullptr, 1, false, false);
    EXPECT_TRUE(bare.executeScript("if (typeof qbxGetPlatform != 'undefined') throw 'installed';"));
    EXPECT_TRUE(Device->Logger->Lines.empty()) << logged();
}

TEST_F(ScriptSceneNativesTest, SceneGraphNatives)
{
    // A lookup that finds nothing is silent, while a wrong number of arguments or something that
    // is no node is logged. Counts fall back to 0 and the other answers to undefined. Node 6 has
    // one child, so index 0 is its only valid index, and both -1 and 1 are refused.
    CASES({
        {"qbxGetSceneNodeType(qbxGetSceneNodeFromName('camera'))", "camera", ""},
        {"qbxGetSceneNodeFromName('nobody')", "undefined", ""},
        {"qbxGetSceneNodeFromName()", "undefined", ""},
        {"qbxGetSceneNodeFromId(424242)", "undefined", ""},
        {"qbxGetSceneNodeChildCount(qbxGetSceneNodeFromId(6))", "1", ""},
        {"qbxGetSceneNodeChildCount(qbxGetRootSceneNode())", "4", ""},
        {"qbxGetSceneNodeChildCount()", "0", "Could not get child count, wrong amount of parameters."},
        {"qbxGetSceneNodeChildCount(5)", "0", "Could not get child count, provided scene node is invalid."},
        {"qbxGetSceneNodeProperty(qbxGetChildSceneNode(qbxGetSceneNodeFromId(6), 0), 'Name')", "child", ""},
        {"qbxGetChildSceneNode(qbxGetSceneNodeFromId(6), -1)", "undefined",
         "Could not get child, provided index is invalid."},
        {"qbxGetChildSceneNode(qbxGetSceneNodeFromId(6), 1)", "undefined",
         "Could not get child, provided index is invalid."},
        {"qbxGetChildSceneNode(qbxGetSceneNodeFromId(6))", "undefined",
         "Could not get child, wrong amount of parameters."},
        {"qbxGetSceneNodeType(qbxGetSceneNodeFromId(6))", "", ""},
        {"qbxGetSceneNodeType(qbxGetSceneNodeFromId(6), 1)", "undefined",
         "Could not get scene node type, wrong amount of parameters."},
        {"qbxGetSceneNodeType({x:1, y:2, z:3})", "undefined",
         "Could not get scene node type, provided scene node is invalid."},
        {"qbxRemoveSceneNode()", "undefined", "Could not remove node, wrong amount of parameters."},
        {"qbxSetSceneNodeParent(qbxGetSceneNodeFromId(6))", "undefined",
         "Could not change parent, wrong amount of parameters."},
    });
}

TEST_F(ScriptSceneNativesTest, RemovedNodeIsRejectedByEveryNodeNative)
{
    // The script variable goes on naming the node after it has left the tree, and the cases below
    // use it.
    run("var kept = qbxGetSceneNodeFromId(7); qbxRemoveSceneNode(kept);");
    EXPECT_EQ(logged(), "");
    EXPECT_EQ(Program->children().getSize(), 1u) << "queued, not yet removed";
    // The native only queues the removal. The clock moves on by one millisecond and a frame is
    // drawn, after which the child must be gone. If it were not, the cases below would test a live
    // node, hence the ASSERT.
    os::setVirtualTime(os::virtualTimeMs() + 1);
    Device->SceneManager->drawAll(nullptr, nullptr);
    ASSERT_EQ(Program->children().getSize(), 0u);
    // The refusal is the same everywhere but the answer is not: counts give 0, property reads give
    // false and the rest undefined. The line test and the buffer count stay silent. Several calls
    // here also have too few arguments or unsuitable ones for the node, yet must not get as far as
    // using it.
    CASES({
        {"qbxGetSceneNodeChildCount(kept)", "0", "Could not get child count, provided scene node is invalid."},
        {"qbxGetChildSceneNode(kept, 0)", "undefined", "Could not get child, provided scene node is invalid."},
        {"qbxRemoveSceneNode(kept)", "undefined", "Could not remove node, provided scene node is invalid."},
        {"qbxSetSceneNodeParent(kept, qbxGetRootSceneNode())", "undefined",
         "Could not change parent, provided scene node is invalid."},
        {"qbxGetSceneNodeType(kept)", "undefined", "Could not get scene node type, provided scene node is invalid."},
        {"qbxSetSceneNodeProperty(kept, 'Name', 'x')", "undefined",
         "Could not set property, provided scene node is invalid."},
        {"qbxGetSceneNodeProperty(kept, 'Name')", "false", "Could not get property, provided scene node is invalid."},
        {"qbxGetSceneNodeMaterialCount(kept)", "0", "Could not get material count, provided scene node is invalid."},
        {"qbxGetSceneNodeMaterialProperty(kept, 0, 'Wireframe')", "false",
         "Could not get material property, provided scene node is invalid."},
        {"qbxSetSceneNodeMaterialProperty(kept, 0, 'Wireframe', true)", "undefined",
         "Could not set material property, provided scene node is invalid."},
        {"qbxSetSceneNodePositionWithoutCollision(kept, 1, 2, 3)", "undefined",
         "Could not set property, provided scene node is invalid."},
        {"qbxSetSceneNodeAnimation(kept, 'Walk')", "undefined",
         "Could not set animation, provided scene node is invalid."},
        {"qbxSetSceneNodeAnimationLoop(kept, true)", "undefined",
         "Could not set animation, provided scene node is invalid."},
        {"qbxSetSceneNodeAnimationSpeed(kept, 3)", "undefined",
         "Could not set animation, provided scene node is invalid."},
        {"qbxDoesLineCollideWithBoundingBoxOfSceneNode(kept, 0, 0, -5, 0, 0, 5)", "undefined", ""},
        {"qbxGetSceneNodeMeshBufferCount(kept)", "0", ""},
        {"qbxAddMeshBuffer(kept)", "undefined", "Could not call qbxAddMeshBuffer, invalid parameters."},
        {"qbxGetMeshBufferVertexCount(kept, 0)", "undefined",
         "Could not call qbxGetMeshBufferVertexCount, invalid parameters."},
    });
}

// Calls on an unchanged tree check their nodes against a kept list of it:
// a node that leaves the tree between two calls, itself or with an ancestor,
// is refused at the next one, and accepted again once it is back.
TEST_F(ScriptSceneNativesTest, NodeLeavingTheTreeBetweenCallsIsRefused)
{
    // Repeated so that many checks fall on an unchanged tree, which is when the kept list is used
    // and not built anew.
    const char* const manyChecks = "for (var i = 0; i < 50; ++i) qbxGetSceneNodeChildCount(kept);";
    const char* const refused = "Could not get child count, provided scene node is invalid.";
    scene::ISceneNode* root = Device->SceneManager->rootNode();
    // Taking a node out of the tree drops the reference the tree held, and that is the only one.
    // Without these two extra references the nodes would be destroyed and could not be put back.
    Child->addReference();
    Program->addReference();
    run(std::string("var kept = qbxGetSceneNodeFromId(7);") + manyChecks);
    EXPECT_EQ(logged(), "");

    // Done directly on the scene and not through a native, so the engine has to notice the change
    // by itself at the next call.
    Program->removeChild(Child);
    EXPECT_EQ(eval("qbxGetSceneNodeChildCount(kept)"), "0");
    EXPECT_EQ(logged(), refused);
    run(manyChecks);
    // Refused fifty times out of fifty: repeating the question must not bring the node back into
    // the list.
    EXPECT_EQ(Device->Logger->Lines.size(), 50u);

    Program->addChild(Child);
    run(manyChecks);
    EXPECT_EQ(logged(), "");

    // The ancestor leaves; the node's own parent link is unchanged.
    root->removeChild(Program);
    // The child still names the program node as its parent, so looking one step up is not enough
    // to see that it is cut off from the root.
    EXPECT_EQ(eval("qbxGetSceneNodeChildCount(kept)"), "0");
    EXPECT_EQ(logged(), refused);
    root->addChild(Program);
    run(manyChecks);
    EXPECT_EQ(logged(), "");

    // Moved below a node outside the tree.
    scene::ISceneNode* outside = Device->SceneManager->addEmptyNode(nullptr, 99);
    // Needed before the next line, since the node would otherwise lose its last reference on
    // leaving the tree.
    outside->addReference();
    outside->removeFromParent(nullptr);
    Child->setParent(outside, nullptr);
    EXPECT_EQ(eval("qbxGetSceneNodeChildCount(kept)"), "0");
    EXPECT_EQ(logged(), refused);
    // The program node is back under the root and outlives its release below. The child is no
    // longer in the tree, so nothing may use the fixture's pointer to it after these lines.
    outside->releaseReference();
    Child->releaseReference();
    Program->releaseReference();
}

TEST_F(ScriptSceneNativesTest, SetParentRefusesItselfAndItsDescendantsAndKeepsTheTree)
{
    // Either move would close a loop: the program node would become its own ancestor and the
    // branch would lose its link to the root.
    for (const char* script : {"qbxSetSceneNodeParent(qbxGetSceneNodeFromId(6), qbxGetSceneNodeFromId(6))",
                               "qbxSetSceneNodeParent(qbxGetSceneNodeFromId(6), qbxGetSceneNodeFromId(7))"}) {
        run(script);
        EXPECT_EQ(logged(), "Could not change parent, provided scene node is invalid.") << script;
        EXPECT_EQ(Program->parent(), Device->SceneManager->rootNode()) << script;
        ASSERT_EQ(Program->children().getSize(), 1u) << script;
        EXPECT_EQ(*Program->children().begin(), Child) << script;
        EXPECT_EQ(Child->parent(), Program) << script;
        // Only the tree's reference may remain. A higher count would mean that the refused call
        // kept one, and a lower one that it gave away the tree's.
        EXPECT_EQ(Program->getReferenceCount(), 1) << script;
    }
    // A move to a node outside its own branch works, so the refusals above are about the loop and
    // not about changing parents as such.
    run("qbxSetSceneNodeParent(qbxGetSceneNodeFromId(7), qbxGetSceneNodeFromId(5))");
    EXPECT_EQ(logged(), "");
    EXPECT_EQ(Child->parent(), Camera);
}

TEST_F(ScriptSceneNativesTest, NodeProperties)
{
    // An unknown property is reported by name; reading it gives false and writing it undefined. A
    // write takes either one value or three numbers, so having no value or two values counts as a
    // wrong number of arguments.
    CASES({
        {"qbxGetSceneNodeProperty(qbxGetSceneNodeFromId(6), 'Speed')", "7", ""},
        {"qbxGetSceneNodeProperty(qbxGetSceneNodeFromId(6), 'Position')", "(0, 0, 0)", ""},
        {"qbxGetSceneNodeProperty(qbxGetSceneNodeFromId(6), 'Nope')", "false", "Property does not exist: Nope"},
        {"qbxGetSceneNodeProperty(qbxGetSceneNodeFromId(6))", "false",
         "Could get property, wrong amount of parameters."},
        {"qbxSetSceneNodeProperty(qbxGetSceneNodeFromId(6), 'Nope', 1)", "undefined", "Property does not exist: Nope"},
        {"qbxSetSceneNodeProperty(qbxGetSceneNodeFromId(6), 'Speed')", "undefined",
         "Could not set property, wrong amount of parameters."},
        {"qbxSetSceneNodeProperty(qbxGetSceneNodeFromId(6), 'Speed', 1, 2)", "undefined",
         "Could not set property, wrong amount of parameters."},
    });
    // Three numbers after the name make up a vector. Since each write leaves the earlier ones
    // standing, the position is still (1.5, 2, 3) after the speed and the name have been set.
    run("qbxSetSceneNodeProperty(qbxGetSceneNodeFromId(6), 'Position', 1.5, 2, 3);"
        "qbxSetSceneNodeProperty(qbxGetSceneNodeFromId(6), 'Speed', 9.75);"
        "qbxSetSceneNodeProperty(qbxGetSceneNodeFromId(6), 'Name', 'renamed', 4, 5);");
    EXPECT_EQ(logged(), "");
    EXPECT_EQ(Program->position(), core::vector3df(1.5f, 2, 3));
    EXPECT_EQ(Program->Speed, 9) << "an int from the float's text";
    EXPECT_STREQ(Program->name(), "renamed") << "5 arguments on a text: argument 2 only";
    // The vector may also come as one object in place of three numbers, and the boolean reaches
    // the node as a boolean.
    run("qbxSetSceneNodeProperty(qbxGetSceneNodeFromId(6), 'Position', new vector3d(4, 5, 6));"
        "qbxSetSceneNodeProperty(qbxGetSceneNodeFromId(6), 'Visible', false);");
    EXPECT_EQ(Program->position(), core::vector3df(4, 5, 6));
    EXPECT_FALSE(Program->isVisible());
    // An engine node's own set, through the same list.
    EXPECT_EQ(eval("qbxGetSceneNodeProperty(qbxGetSceneNodeFromId(5), 'Id')"), "5");
    run("qbxSetSceneNodePositionWithoutCollision(qbxGetSceneNodeFromId(5), 7, 8, 9);");
    EXPECT_EQ(Camera->position(), core::vector3df(7, 8, 9));
    // Nothing here draws a frame or updates the node, so the native itself must bring the absolute
    // transformation up to date. It equals the position because the root has not been moved.
    EXPECT_EQ(Camera->absoluteTransformation().translation(), core::vector3df(7, 8, 9));
}

TEST_F(ScriptSceneNativesTest, MaterialsAndTextures)
{
    // The sphere has one buffer and so one material: index 0 is valid, while 1 and -1 are refused
    // with a message. A texture that cannot be found gives false without a line from the native.
    CASES({
        {"qbxGetSceneNodeMaterialCount()", "0", "Could not get material count, wrong amount of parameters."},
        {"qbxGetSceneNodeMaterialCount(qbxGetSceneNodeFromId(8))", "1", ""},
        {"qbxGetSceneNodeMaterialProperty(qbxGetSceneNodeFromId(8), 0, 'Wireframe')", "false", ""},
        {"qbxGetSceneNodeMaterialProperty(qbxGetSceneNodeFromId(8), 1, 'Wireframe')", "false",
         "Could not get material property, invalid material index."},
        {"qbxGetSceneNodeMaterialProperty(qbxGetSceneNodeFromId(8), 0)", "false",
         "Could not get material property, wrong amount of parameters."},
        {"qbxSetSceneNodeMaterialProperty(qbxGetSceneNodeFromId(8), -1, 'Wireframe', true)", "undefined",
         "Could not set material property, invalid material index."},
        {"qbxSetSceneNodeMaterialProperty(qbxGetSceneNodeFromId(8), 0, 'Wireframe')", "undefined",
         "Could not set material property, wrong amount of parameters."},
        {"qbxLoadTexture()", "false", "Could not load texture, wrong amount of parameters."},
        {"qbxLoadTexture('no/such/texture.png')", "false", ""},
    });
    run("qbxSetSceneNodeMaterialProperty(qbxGetSceneNodeFromId(8), 0, 'Wireframe', true);");
    // Read from the mesh buffer directly, so the write is checked without relying on the reading
    // native.
    EXPECT_TRUE(buffer(0)->material().Wireframe);
    EXPECT_EQ(eval("qbxGetSceneNodeMaterialProperty(qbxGetSceneNodeFromId(8), 0, 'Wireframe')"), "true");
}

TEST_F(ScriptSceneNativesTest, AnimationByRangeThenAllThenNone)
{
    // What the node must hold after one call, with -1 where the native is expected to leave a
    // field alone.
    struct Row
    {
        const char* name;
        s32 begin, end;
        f32 speed;
    };
    const Row rows[] = {
        {"walk", 2, 10, 12},  // a range, truncated, with its speed
        {"all", 3, 4, -1},    // the range named "ALL" wins over "All"
        {"NONE", 0, 0, -1},
        {"jump", -1, -1, -1}, // nothing
    };
    for (const Row& row : rows) {
        // Without this reset a row that sets nothing, such as "jump", would still show the frames
        // of the row before.
        Animated->Begin = Animated->End = -1;
        Animated->Speed = -1;
        run(std::string("qbxSetSceneNodeAnimation(qbxGetSceneNodeFromName('animated'), '") + row.name + "');");
        EXPECT_EQ(logged(), "") << row.name;
        EXPECT_EQ(Animated->Begin, row.begin) << row.name;
        EXPECT_EQ(Animated->End, row.end) << row.name;
        EXPECT_EQ(Animated->Speed, row.speed) << row.name;
    }
    // Index 1 is the range named "ALL", the second one added in SetUp. With it gone, "all" has to
    // mean the whole mesh: frames 0 to the frame count, at the mesh's own speed of 25.
    Skinned->removeAnimationRange(1);
    Skinned->setAnimationSpeed(25);
    run("qbxSetSceneNodeAnimation(qbxGetSceneNodeFromName('animated'), 'all');");
    EXPECT_EQ(Animated->Begin, 0);
    EXPECT_EQ(Animated->End, static_cast<s32>(Skinned->frameCount()));
    EXPECT_EQ(Animated->Speed, 25);
    // The last call names a node that is no animated mesh. It must do nothing and log nothing, and
    // the animated node keeps the speed of 2.5 set just before.
    run("qbxSetSceneNodeAnimationLoop(qbxGetSceneNodeFromName('animated'), true);"
        "qbxSetSceneNodeAnimationSpeed(qbxGetSceneNodeFromName('animated'), 2.5);"
        "qbxSetSceneNodeAnimation(qbxGetSceneNodeFromId(6), 'walk');");
    EXPECT_EQ(logged(), "");
    EXPECT_TRUE(Animated->Loop);
    EXPECT_EQ(Animated->Speed, 2.5f);
    CASES({{"qbxSetSceneNodeAnimation(qbxGetSceneNodeFromName('animated'))", "undefined",
            "Could not set animation, wrong amount of parameters."},
           {"qbxSetSceneNodeAnimationSpeed()", "undefined", "Could not set animation, wrong amount of parameters."}});
}

TEST_F(ScriptSceneNativesTest, LineTests)
{
    // The first line runs through the middle of the sphere. The second passes at x = y = 5, well
    // outside a box that reaches from -1 to 1. Five numbers in place of six give undefined without
    // a message, and so does a world query while no world selector is set.
    CASES({
        {"qbxDoesLineCollideWithBoundingBoxOfSceneNode(qbxGetSceneNodeFromId(8), 0, 0, -5, 0, 0, 5)", "true", ""},
        {"qbxDoesLineCollideWithBoundingBoxOfSceneNode(qbxGetSceneNodeFromId(8), 5, 5, -5, 5, 5, 5)", "false", ""},
        {"qbxDoesLineCollideWithBoundingBoxOfSceneNode(qbxGetSceneNodeFromId(8), 0, 0, -5, 0, 0)", "undefined", ""},
        {"qbxGetCollisionPointOfWorldWithLine(0, 0, -5, 0, 0, 5)", "undefined", ""},
        {"qbxGetCollisionPointOfWorldWithLine(0, 0, -5, 0, 0)", "undefined", ""},
    });
    // The world selector the player sets, then the editor's temporary one.
    scene::ISceneManager* sm = Device->SceneManager;
    scene::IMetaTriangleSelector* world = sm->createMetaTriangleSelector();
    scene::ITriangleSelector* selector = sm->createTriangleSelector(Mesh->Mesh, Mesh, false);
    world->addSelector(selector);
    // The world selector keeps the mesh selector, and the scene manager in turn keeps the world
    // selector, so both creating references can be given up here.
    selector->releaseReference();
    sm->setWorldSelector(world);
    world->releaseReference();
    const std::string hit = eval("qbxGetCollisionPointOfWorldWithLine(0, 0, -5, 0, 0, 5).z");
    // A miss would make ".z" fail in the script and leave an empty text, which atof reads as 0.
    // That is outside the tolerance, so a miss cannot pass for a hit.
    EXPECT_NEAR(std::atof(hit.c_str()), -1.0, 0.05) << hit;
    EXPECT_EQ(eval("qbxGetCollisionPointOfWorldWithLine(5, 5, -5, 5, 5, 5)"), "undefined");
    // Shows that the earlier hit came from this selector: without it the same line finds nothing.
    sm->setWorldSelector(nullptr);
    EXPECT_EQ(eval("qbxGetCollisionPointOfWorldWithLine(0, 0, -5, 0, 0, 5)"), "undefined");
    // With this parameter set, the same line hits the sphere again although no world selector is
    // set.
    sm->parameters()->storeBool("ULX_Editor", true);
    EXPECT_NEAR(std::atof(eval("qbxGetCollisionPointOfWorldWithLine(0, 0, -5, 0, 0, 5).z").c_str()), -1.0, 0.05);
    EXPECT_EQ(logged(), "");
}

TEST_F(ScriptSceneNativesTest, ConstantNatives)
{
    // Extra arguments to the first two natives are ignored. The two sound messages have no full
    // stop at the end, and the comparison is exact. The fixture's engine was given no sound
    // engine, so a well-formed play request does nothing and is silent.
    CASES({
        {"qbxGetPlatform()", "windows", ""},
        {"qbxGetPlatform(1, 2)", "windows", ""},
        {"qbxCleanMemory()", "undefined", ""},
        {"qbxCleanMemory(qbxGetRootSceneNode())", "undefined", ""},
        {"qbxPlaySound()", "undefined", "Could not play sound, wrong amount of parameters"},
        {"qbxStopSound('a', 'b')", "undefined", "Could not stop sound, wrong amount of parameters"},
        {"qbxPlaySound('a.wav')", "undefined", ""},
    });
}

// Notes the sound calls of the two sound natives.
class NotingSoundEngine : public sonavert::test::StubSoundEngine
{
public:
    // Each flag adds its word only when it is set, so "play a.wav mode0" also proves that the
    // sound was not looped, paused, tracked or given effects. The null result leaves the caller
    // with no sound to manage.
    sonavert::ISound* playFile2D(const char* name, bool looped, bool paused, bool track, sonavert::EStreamMode mode,
                                 bool effects) override
    {
        Calls.push_back(std::string("play ") + name + (looped ? " looped" : "") + (paused ? " paused" : "") +
                        (track ? " track" : "") + " mode" + std::to_string(mode) + (effects ? " effects" : ""));
        return nullptr;
    }
    // Only "known.wav" has a source; any other name gives null, as for a sound that was not
    // loaded.
    sonavert::ISoundSource* findSource(const char* name, bool add) override
    {
        Calls.push_back(std::string("find ") + name + (add ? " add" : ""));
        return std::string(name) == "known.wav" ? Known : nullptr;
    }
    void stopSource(sonavert::ISoundSource* source) override
    {
        Calls.push_back(source == Known ? "stop known" : "stop other");
    }
    // Serves as a distinct address to compare with and nothing more. It does not point to a real
    // source, so no member may be called through it.
    sonavert::ISoundSource* Known = reinterpret_cast<sonavert::ISoundSource*>(this);
    std::vector<std::string> Calls;
};

TEST_F(ScriptSceneNativesTest, SoundGoesToTheEnginesSoundEngine)
{
    auto* sound = new NotingSoundEngine();
    // A second engine beside the fixture's, on the same device, because the fixture's has no sound
    // engine.
    auto* engine = new CSpidermonkeyScriptEngine(Device, sound, 1, true, false);
    EXPECT_TRUE(engine->executeScript("qbxPlaySound('a.wav'); qbxStopSound('other.wav'); qbxStopSound('known.wav');"));
    // Stopping looks the name up first, without asking for it to be added, and stops only what was
    // found. So "other.wav" leaves a lookup and no stop.
    EXPECT_EQ(sound->Calls, (std::vector<std::string>{"play a.wav mode0", "find other.wav", "find known.wav",
                                                       "stop known"}));
    // The engine was given the sound engine, so it is released first, while this test still holds
    // that object.
    engine->releaseReference();
    sound->drop();
}

// ---- static mesh editing ----------------------------------------------------------------

TEST_F(ScriptSceneNativesTest, MeshBufferCountsAndPlainMeshChanges)
{
    // Taken from the mesh and not written as a number, so the test does not depend on how the
    // sphere is divided.
    const u32 vertices = buffer(0)->vertexCount();
    // A buffer index out of range is silent and counts as 0, while a node without a mesh or a
    // wrong number of arguments is logged. The exception is the buffer count itself, which answers
    // 0 for a node without a mesh and logs nothing.
    CASES({
        {"qbxGetSceneNodeMeshBufferCount(qbxGetSceneNodeFromId(8))", "1", ""},
        {"qbxGetSceneNodeMeshBufferCount(qbxGetSceneNodeFromId(6))", "0", ""},
        {"qbxGetSceneNodeMeshBufferCount()", "undefined",
         "Could not call qbxGetSceneNodeMeshBufferCount, invalid parameters."},
        {"qbxGetMeshBufferVertexCount(qbxGetSceneNodeFromId(8), 0)", std::to_string(vertices).c_str(), ""},
        {"qbxGetMeshBufferVertexCount(qbxGetSceneNodeFromId(8), 1)", "0", ""},
        {"qbxGetMeshBufferIndexCount(qbxGetSceneNodeFromId(8), -1)", "0", ""},
        {"qbxGetMeshBufferVertexCount(qbxGetSceneNodeFromId(6), 0)", "undefined",
         "Could not call qbxGetMeshBufferVertexCount, invalid parameters."},
        {"qbxGetMeshBufferIndexCount(qbxGetSceneNodeFromId(8))", "undefined",
         "Could not call qbxGetMeshBufferIndexCount, invalid parameters."},
        {"qbxRemoveMeshBuffer(qbxGetSceneNodeFromId(8), 5)", "undefined", ""},
        {"qbxRemoveMeshBuffer(qbxGetSceneNodeFromId(6), 0)", "undefined",
         "Could not call qbxRemoveMeshBuffer, invalid parameters."},
        {"qbxAddMeshBuffer(qbxGetSceneNodeFromId(8), 1)", "undefined",
         "Could not call qbxAddMeshBuffer, invalid parameters."},
    });
    run("qbxAddMeshBuffer(qbxGetSceneNodeFromId(8));");
    ASSERT_EQ(Mesh->Mesh->meshBufferCount(), 2u);
    EXPECT_EQ(buffer(1)->vertexType(), video::EVT_STANDARD);
    EXPECT_EQ(buffer(1)->vertexCount(), 0u);
    // More than one reference would mean that the native had kept the one it got on creating the
    // buffer, and the buffer would never be freed.
    EXPECT_EQ(buffer(1)->getReferenceCount(), 1) << "the mesh's own reference";
    run("qbxRemoveMeshBuffer(qbxGetSceneNodeFromId(8), 0);");
    ASSERT_EQ(Mesh->Mesh->meshBufferCount(), 1u);
    // The sphere's buffer is gone and the empty one has moved down to index 0.
    EXPECT_EQ(buffer(0)->vertexCount(), 0u);

    // A mesh that is no plain static mesh keeps its buffers.
    struct NotPlain : scene::SMesh
    {
        // Still an SMesh by type, so this answer is what sets it apart from the sphere's mesh for
        // the natives.
        bool isPlainMesh() const override { return false; }
    };
    auto* other = new NotPlain();
    auto* b = new scene::SMeshBuffer();
    other->addMeshBuffer(b);
    b->releaseReference();
    auto* node = new MeshNode(Device->SceneManager->rootNode(), Device->SceneManager, other, 9);
    // From here on the root holds the node, the node holds the mesh and the mesh holds its buffer,
    // so the test has nothing left to release.
    node->releaseReference();
    other->releaseReference();
    // Adding and removing buffers is refused, but updating the box and counting buffers still
    // work. The count of 1 at the end shows that the refused calls changed nothing.
    CASES({
        {"qbxAddMeshBuffer(qbxGetSceneNodeFromId(9))", "undefined",
         "Could not call qbxAddMeshBuffer, invalid parameters."},
        {"qbxRemoveMeshBuffer(qbxGetSceneNodeFromId(9), 0)", "undefined",
         "Could not call qbxRemoveMeshBuffer, invalid parameters."},
        {"qbxUpdateSceneNodeBoundingBox(qbxGetSceneNodeFromId(9))", "undefined", ""},
        {"qbxUpdateSceneNodeBoundingBox()", "undefined", ""},
        {"qbxGetSceneNodeMeshBufferCount(qbxGetSceneNodeFromId(9))", "1", ""},
    });
}

TEST_F(ScriptSceneNativesTest, VerticesOfAllThreeLayoutsAtTheirOffsets)
{
    auto* mesh = Mesh->Mesh;
    // Added behind the sphere's standard buffer, so indices 0, 1 and 2 stand for the standard,
    // light map and tangent layouts in turn.
    for (scene::IMeshBuffer* b : std::initializer_list<scene::IMeshBuffer*>{
             new scene::SMeshBufferLightMap(), new scene::SMeshBufferTangents()}) {
        // The cast holds because the fixture built this mesh as an SMesh; adding a buffer is not
        // part of what the node's pointer type is used for here.
        static_cast<scene::SMesh*>(mesh)->addMeshBuffer(b);
        b->releaseReference();
    }
    for (u32 i = 0; i < 3; ++i) {
        const std::string node = "qbxGetSceneNodeFromId(8), " + std::to_string(i);
        scene::IMeshBuffer* b = buffer(i);
        // The count before adding is the index of the vertex about to be added: 0 for the two new
        // buffers, and more for the sphere's.
        const u32 first = b->vertexCount();
        const std::string v = node + ", " + std::to_string(first);
        // The normal comes as a plain object with x, y and z, so a vector3d is not required. The
        // third texture component, 9, has no place in the vertex and must be dropped.
        run("qbxAddMeshBufferVertex(" + node + ", new vector3d(1, 2, 3));"
            "qbxSetMeshBufferVertexNormal(" + v + ", {x: 0, y: 1, z: 0});"
            "qbxSetMeshBufferVertexTextureCoord(" + v + ", new vector3d(0.25, 0.75, 9));"
            "qbxSetMeshBufferVertexColor(" + v + ", -16776961);");
        EXPECT_EQ(logged(), "") << i;
        ASSERT_EQ(b->vertexCount(), first + 1) << i;
        // The distance between vertices depends on the layout, but the first 36 bytes of each are
        // expected to agree: position at 0, normal at 12, colour at 24 and texture coordinates at
        // 28. Reading raw bytes shows a value written to the wrong offset, which the reading
        // natives could hide by making the same mistake.
        const u8* raw = static_cast<const u8*>(b->vertices()) + first * video::vertexPitchOf(b->vertexType());
        f32 floats[8];
        std::memcpy(floats, raw, 24);
        // Skips the four colour bytes: after six floats from bytes 0 to 23, the last two come from
        // bytes 28 to 35.
        std::memcpy(floats + 6, raw + 28, 8);
        u32 colour;
        std::memcpy(&colour, raw + 24, 4);
        EXPECT_EQ(std::vector<f32>(floats, floats + 8), (std::vector<f32>{1, 2, 3, 0, 1, 0, 0.25f, 0.75f})) << i;
        // The script passed -16776961. As an unsigned 32-bit number that is 4294967296 - 16776961
        // = 4278190335, or FF0000FF in hexadecimal.
        EXPECT_EQ(colour, 0xFF0000FFu) << i;
        EXPECT_EQ(eval("qbxGetMeshBufferVertexPosition(" + v + ")"), "(1, 2, 3)") << i;
        EXPECT_EQ(eval("qbxGetMeshBufferVertexNormal(" + v + ")"), "(0, 1, 0)") << i;
        // The native answers with a three-part vector whose last part is 0, not the 9 that was
        // passed in.
        EXPECT_EQ(eval("qbxGetMeshBufferVertexTextureCoord(" + v + ")"), "(0.25, 0.75, 0)") << i;
        EXPECT_EQ(eval("qbxGetMeshBufferVertexColor(" + v + ")"), "-16776961") << i;
        run("qbxSetMeshBufferVertexPosition(" + v + ", new vector3d(-4, 5, 6));");
        EXPECT_EQ(b->positionValue(static_cast<s32>(first)), core::vector3df(-4, 5, 6)) << i;
        // Past the last vertex: nothing, no message.
        const std::string past = node + ", " + std::to_string(first + 1);
        // The vertex at "first" is now the last one, so the index after it is the nearest one out
        // of range.
        EXPECT_EQ(eval("qbxGetMeshBufferVertexPosition(" + past + ")"), "undefined") << i;
        run("qbxSetMeshBufferVertexNormal(" + past + ", new vector3d(1, 1, 1));"
            "qbxSetMeshBufferVertexColor(" + node + ", -1, 5);");
        EXPECT_EQ(logged(), "") << i;
    }
    // One argument too few, or a node without a mesh, is logged. The message for adding a vertex
    // carries a different name from the one the script calls, and scripts see it in that form.
    CASES({
        {"qbxGetMeshBufferVertexPosition(qbxGetSceneNodeFromId(8), 0)", "undefined",
         "Could not call qbxGetMeshBufferVertexPosition, invalid parameters."},
        {"qbxAddMeshBufferVertex(qbxGetSceneNodeFromId(8), 0)", "undefined",
         "Could not call qbxLibAddMeshBufferVertex, invalid parameters."},
        {"qbxSetMeshBufferVertexTextureCoord(qbxGetSceneNodeFromId(8), 0, 0)", "undefined",
         "Could not call qbxSetMeshBufferVertexTextureCoord, invalid parameters."},
        {"qbxGetMeshBufferVertexColor(qbxGetSceneNodeFromId(6), 0, 0)", "undefined",
         "Could not call qbxGetMeshBufferVertexColor, invalid parameters."},
    });
}

TEST_F(ScriptSceneNativesTest, ColoursTravelAsSignedIntegers)
{
    // As a signed 32-bit number, -1 has all bits set, so it goes in and comes back unchanged.
    run("qbxSetMeshBufferVertexColor(qbxGetSceneNodeFromId(8), 0, 0, -1);");
    EXPECT_EQ(eval("qbxGetMeshBufferVertexColor(qbxGetSceneNodeFromId(8), 0, 0)"), "-1");
    // The same bits written as 4294967295 do not fit a signed 32-bit integer. The test only states
    // that the colour does not come back as -1, and leaves open what it becomes.
    run("qbxSetMeshBufferVertexColor(qbxGetSceneNodeFromId(8), 0, 0, 0xFFFFFFFF);");
    EXPECT_NE(eval("qbxGetMeshBufferVertexColor(qbxGetSceneNodeFromId(8), 0, 0)"), "-1")
        << "the unsigned value arrives as a float";
}

TEST_F(ScriptSceneNativesTest, IndicesStoreTheScriptsValues)
{
    // Index values are not checked against the ten vertices when they are stored: 65535, the
    // largest value 16 bits can hold, is taken as it is.
    run("qbxAddMeshBuffer(qbxGetSceneNodeFromId(8));"
        "for (var i = 0; i < 10; ++i) qbxAddMeshBufferVertex(qbxGetSceneNodeFromId(8), 1, new vector3d(i, 0, 0));"
        "qbxAddMeshBufferIndex(qbxGetSceneNodeFromId(8), 1, 5);"
        "qbxAddMeshBufferIndex(qbxGetSceneNodeFromId(8), 1, 0);"
        "qbxAddMeshBufferIndex(qbxGetSceneNodeFromId(8), 1, 65535);");
    EXPECT_EQ(logged(), "");
    scene::IMeshBuffer* b = buffer(1);
    ASSERT_EQ(b->indexCount(), 3u);
    EXPECT_EQ(b->indices()[0], 5);
    EXPECT_EQ(b->indices()[1], 0);
    EXPECT_EQ(b->indices()[2], 65535);
    // With three indices stored, position 3 is just past the end. Reading or writing there does
    // nothing and is silent, as is -1, while a missing argument is logged.
    CASES({
        {"qbxGetMeshBufferIndexValue(qbxGetSceneNodeFromId(8), 1, 0)", "5", ""},
        {"qbxGetMeshBufferIndexValue(qbxGetSceneNodeFromId(8), 1, 3)", "undefined", ""},
        {"qbxGetMeshBufferIndexValue(qbxGetSceneNodeFromId(8), 1, -1)", "undefined", ""},
        {"qbxGetMeshBufferIndexCount(qbxGetSceneNodeFromId(8), 1)", "3", ""},
        {"qbxSetMeshBufferIndexValue(qbxGetSceneNodeFromId(8), 1, 3, 1)", "undefined", ""},
        {"qbxSetMeshBufferIndexValue(qbxGetSceneNodeFromId(8), 1, 0)", "undefined",
         "Could not call qbxSetMeshBufferIndexValue, invalid parameters."},
        {"qbxAddMeshBufferIndex(qbxGetSceneNodeFromId(8), 1)", "undefined",
         "Could not call qbxAddMeshBufferIndex, invalid parameters."},
        {"qbxGetMeshBufferIndexValue(qbxGetSceneNodeFromId(8))", "undefined",
         "Could not call qbxGetMeshBufferIndexValue, invalid parameters."},
    });
    // 65537 is 65536 + 1, so 1 is left once the higher bits are cut off.
    run("qbxSetMeshBufferIndexValue(qbxGetSceneNodeFromId(8), 1, 2, 65537);");
    EXPECT_EQ(b->indices()[2], 1) << "the low 16 bits";
}

TEST_F(ScriptSceneNativesTest, BufferWithAnIndexPastItsVerticesIsNotDrawnUntilItFits)
{
    // Index 20 needs at least 21 vertices, and there are only ten.
    run("qbxAddMeshBuffer(qbxGetSceneNodeFromId(8));"
        "for (var i = 0; i < 10; ++i) qbxAddMeshBufferVertex(qbxGetSceneNodeFromId(8), 1, new vector3d(i, i, 0));"
        "qbxAddMeshBufferIndex(qbxGetSceneNodeFromId(8), 1, 0);"
        "qbxAddMeshBufferIndex(qbxGetSceneNodeFromId(8), 1, 1);"
        "qbxAddMeshBufferIndex(qbxGetSceneNodeFromId(8), 1, 20);");
    scene::IMeshBuffer* b = buffer(1);
    RecordingNullDriver* driver = Device->Driver;
    {
        // Lives only in this block, so it collects the lines of these draws and nothing from the
        // fixture's own logger.
        ulx::test::RecordingLogger processLog;
        for (int frame = 0; frame < 3; ++frame)
            driver->renderMeshBuffer(b);
        EXPECT_TRUE(driver->primitives.empty());
        // Three attempts but a single line: the message must not be repeated for every frame.
        EXPECT_EQ(processLog.lines, (std::vector<std::string>{"Mesh buffer not drawn: an index lies past its vertices"}));
    }

    // Ten and eleven make 21 vertices, numbered 0 to 20, so the index 20 now just fits. The buffer
    // must be checked again after the change and not stay barred.
    run("for (var i = 0; i < 11; ++i) qbxAddMeshBufferVertex(qbxGetSceneNodeFromId(8), 1, new vector3d(i, 0, 1));");
    driver->renderMeshBuffer(b);
    ASSERT_EQ(driver->primitives.size(), 1u);
    EXPECT_EQ(driver->primitives[0].vertexCount, 21u);
    // A buffer no native touched is drawn as its loader left it.
    driver->renderMeshBuffer(buffer(0));
    EXPECT_EQ(driver->primitives.size(), 2u);
}

TEST_F(ScriptSceneNativesTest, UpdateBoundingBoxIsSilentAndTakesTheBuffersUnion)
{
    // A buffer with one vertex has a box that is just that point. The two calls after the first,
    // one with an extra argument and one on a node without a mesh, must be silent as well.
    run("qbxAddMeshBuffer(qbxGetSceneNodeFromId(8));"
        "qbxAddMeshBufferVertex(qbxGetSceneNodeFromId(8), 1, new vector3d(10, 20, 30));"
        "qbxUpdateSceneNodeBoundingBox(qbxGetSceneNodeFromId(8));"
        "qbxUpdateSceneNodeBoundingBox(qbxGetSceneNodeFromId(8), 1);"
        "qbxUpdateSceneNodeBoundingBox(qbxGetSceneNodeFromId(6));");
    EXPECT_EQ(logged(), "");
    EXPECT_EQ(buffer(1)->boundingBox().Minimum, core::vector3df(10, 20, 30));
    // The point lies beyond the sphere in every direction and sets the maximum, while the minimum
    // stays at the sphere's -1. So the box covers both buffers and is not taken from the last one
    // alone.
    EXPECT_EQ(Mesh->Mesh->boundingBox().Maximum, core::vector3df(10, 20, 30));
    EXPECT_NEAR(Mesh->Mesh->boundingBox().Minimum.X, -1.0f, 1e-5f);
    // Index 0 is used twice because the second buffer moves down once the first is gone. A mesh
    // without buffers must get a box of zeros and not keep its old one.
    run("qbxRemoveMeshBuffer(qbxGetSceneNodeFromId(8), 0); qbxRemoveMeshBuffer(qbxGetSceneNodeFromId(8), 0);"
        "qbxUpdateSceneNodeBoundingBox(qbxGetSceneNodeFromId(8));");
    EXPECT_EQ(Mesh->Mesh->boundingBox(), core::aabbox3df(0, 0, 0, 0, 0, 0));
}

// ---- files, directory and commands --------------------------------------------------------

TEST_F(ScriptSceneNativesTest, FilesAreWrittenAndReadBackOnDisk)
{
    const std::filesystem::path folderPath = scratchFolder();
    auto path = [&](const std::string& n) { return (folderPath / n).string(); };
    const std::string plain = path("plain.txt");
    // The name holds two letters outside ASCII, written as UTF-8 bytes, to check that the natives
    // reach the same file as the standard library does.
    const std::string utf8Name = path("gr\xc3\xbc\xc3\x9f.txt");
    // The doubled backslashes leave the escapes for the script to read. Its character E9 must
    // reach the disk as that one byte and not as a two-byte UTF-8 sequence.
    run("qbxWriteFileContent('" + plain + "', 'first line\\nsecond \\xe9');"
        "qbxWriteFileContent('" + utf8Name + "', 'named');");
    EXPECT_EQ(logged(), "");
    std::ifstream in(plain, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), "first line\nsecond \xe9");
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(utf8Name)));
    EXPECT_EQ(eval("qbxReadFileContent('" + utf8Name + "')"), "named");
    // 10 characters, the line break, 7 more with the space, and the single E9 make 19.
    EXPECT_EQ(eval("qbxReadFileContent('" + plain + "').length"), "19");

    // UTF-16 with a byte-order mark, as iconv writes it.
    const std::string utf16 = path("wide.txt");
    // The iconv tool writes the mark and picks the byte order, and printf adds no line break, so
    // the file holds exactly these nine characters.
    const std::string command =
        "printf 'wide text' | iconv -f UTF-8 -t UTF-16 > '" + utf16 + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(eval("qbxReadFileContent('" + utf16 + "')"), "wide text");

    // A missing file is silent when read, but a file that cannot be created is logged.
    CASES({
        {("qbxReadFileContent('" + path("missing.txt") + "')").c_str(), "undefined", ""},
        {"qbxReadFileContent()", "undefined", "Could not read file content, wrong amount of parameters."},
        {"qbxWriteFileContent('x')", "undefined", "Could not write file content, wrong amount of parameters."},
        {("qbxWriteFileContent('" + path("no/such/folder/x.txt") + "', 'x')").c_str(), "undefined",
         "Could not open file for writing file content."},
    });
}

TEST_F(ScriptSceneNativesTest, WorkingDirectoryChangesAndIsRestored)
{
    const std::filesystem::path folderPath = scratchFolder();
    auto path = [&](const std::string& n) { return (folderPath / n).string(); };
    // The working directory belongs to the whole process, so it is noted here and must be put back
    // for the tests that follow.
    const std::filesystem::path before = std::filesystem::current_path();
    const std::string target = folderPath.string();
    run("qbxSetWorkingDirectory('" + target + "');");
    const std::filesystem::path now = std::filesystem::current_path();
    // Restored before the first check, so a failure below cannot leave the process in the scratch
    // folder.
    std::filesystem::current_path(before);
    // Compared in canonical form, because the same folder may be reached through a symbolic link
    // under another name.
    EXPECT_EQ(std::filesystem::canonical(now), std::filesystem::canonical(target));
    EXPECT_EQ(logged(), "Set working directory to: " + target);
    run("qbxSetWorkingDirectory('" + path("absent") + "');");
    // A refused change must leave the directory where it was.
    EXPECT_EQ(std::filesystem::current_path(), before);
    EXPECT_EQ(logged(), "Could not set working directory to: " + path("absent"));
    run("qbxSetWorkingDirectory();");
    EXPECT_EQ(logged(), "Could not set working directory, wrong amount of parameters.");
}

TEST_F(ScriptSceneNativesTest, SystemHandsItsTextUnchangedToTheProcessServices)
{
    {
        // Bound to this block, so the real process services are back in place for the last part of
        // the test.
        RecordingProcessServices services;
        run("system('echo \"a b\" > /dev/null; exit 3');"
            "system(42);"
            "system();"
            "system('x', 'y');");
        // Quotes, redirection and the second command arrive as one unchanged text, and the number
        // 42 as "42". The calls with no argument and with two never get this far; each logs a line
        // instead.
        EXPECT_EQ(services.Commands, (std::vector<std::string>{"echo \"a b\" > /dev/null; exit 3", "42"}));
        EXPECT_EQ(logged(), "Could not call system(), wrong amount of parameters.|"
                            "Could not call system(), wrong amount of parameters.");
    }
    // One real run through the host's command processor.
    const std::filesystem::path folderPath = scratchFolder();
    auto path = [&](const std::string& n) { return (folderPath / n).string(); };
    const std::string made = path("made.txt");
    run("system('printf ran > " + made + "');");
    // The file is read straight after the call, so the native must not return before the command
    // has finished.
    std::ifstream in(made);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "ran");
}

} // namespace
} // namespace ulx::test::script

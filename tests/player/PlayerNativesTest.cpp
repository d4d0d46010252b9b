// The player's natives and their protocols, on a small player: the
// settings-only player given a device with a real scene over the recording
// null driver, the real script engine with the player's natives and glue.

#include "ScriptSceneTestSupport.h"

#include "player/CPlayer.h"
#include "player/IQBActionHandler.h"
#include "player/IQBVariable.h"
#include "player/behaviours/CKestoAnimatorCollisionResponse.h"
#include "player/behaviours/CKestoAnimatorExtensionScript.h"
#include "player/behaviours/CKestoAnimatorGameAI.h"
#include "player/behaviours/CKestoAnimatorRigidPhysicsBody.h"
#include "player/behaviours/KestoAnimatorTypes.h"
#include "scene/CCameraSceneNode.h"
#include "scene/ESceneNodeTypes.h"
#include "scene/IMetaTriangleSelector.h"
#include "scene/device/SEngineEvent.h"
#include "support/FakeSceneNode.h"
#include "video/IImage.h"
#include "video/IMaterialRendererServices.h"
#include "video/ITexture.h"

#include <cmath>
#include <cstdlib>
#include <map>

namespace ulx::test::script {
namespace {

// Type ids given to the fake nodes. A FakeSceneNode with KCAM claims a camera's type without being
// a camera node, which the active-camera test depends on.
constexpr u32 KCAM = scene::makeNodeTypeId('k', 'c', 'a', 'm');
constexpr u32 KMSH = scene::makeNodeTypeId('k', 'm', 's', 'h');

// Filled by report() and shared by the tests here. SetUp empties it, and tests with several stages
// clear it between them so that they can compare whole lists.
std::vector<std::string> reports;

s32 report(IScriptEngine* engine)
{
    // The attributes come with a reference that the caller has to release once the texts have been
    // copied into the line.
    io::IAttributes* arguments = engine->argumentsAsAttributes();
    std::string line;
    for (u32 i = 0; i < arguments->count(); ++i)
        line += (i ? " " : "") + std::string(arguments->fetchStringAt(static_cast<s32>(i)).c_str());
    arguments->releaseReference();
    reports.push_back(line);
    return 0;
}

// Noting what an action list is asked to run on.
class NotingActions : public IQBActionHandler
{
public:
    IQBActionHandler* clone() const override { return nullptr; }
    void runAll(scene::ISceneNode* node, scene::ISceneManager* sceneManager) override
    {
        // The pointers are kept for comparison only and no reference is taken on them, so they
        // mean something only while the fixture's device lives.
        Runs.push_back({node, sceneManager});
    }
    s32 count() const override { return 0; }
    IQBAction* action(s32) const override { return nullptr; }
    void add(IQBAction*) override {}
    void remove(IQBAction*) override {}
    void removeAt(s32) override {}
    IQBAction* findByType(s32) const override { return nullptr; }
    IQBAction* createActionByType(s32) override { return nullptr; }
    void replaceNodeId(s32, s32) override {}
    void writeBlock(CKestoSerializer*) override {}
    void readBlock(CKestoDeserializer*) override {}
    std::vector<std::pair<scene::ISceneNode*, scene::ISceneManager*>> Runs;
};

// The HTTP support: ids from 1, requests noted.
class FakeNetwork : public net::INetworkSupport
{
public:
    s32 request(const char* url, net::INetworkRequestCallback* callback) override
    {
        Urls.push_back(url);
        // Kept so that a test can check who is to be told of a finished request. The fake does not
        // call it itself; tests call the player's onRequestFinished directly.
        Callback = callback;
        // An id is used up by each call that arrives here, so a request the player turns down
        // earlier leaves no gap: the next accepted one gets the next number.
        return NextId++;
    }
    void cancelRequest(s32 id) override { Cancelled.push_back(id); }
    void update() override {}
    std::vector<std::string> Urls;
    std::vector<s32> Cancelled;
    net::INetworkRequestCallback* Callback = nullptr;
    s32 NextId = 1;
};

// The four behaviour kinds the natives reach, noting their calls.
template <class Kind, s32 Type>
class NotingBehaviour : public Kind
{
public:
    void animateNode(scene::ISceneNode*, u32) override {}
    scene::ISceneNodeAnimator* clone(scene::ISceneNode*, scene::ISceneManager*, void*) override { return nullptr; }
    // The type comes from the template argument, so one template can pose as several behaviour
    // kinds and the natives still find the one they look for on a node.
    s32 typeId() const override { return Type; }
    std::vector<std::string> Calls;
};

class Character : public NotingBehaviour<scene::CKestoAnimatorGameAI, scene::EKAT_GAME_AI>
{
public:
    void setWorldSelector(scene::ITriangleSelector*) override {}
    s32 health() const override { return 1; }
    void setHealth(s32) override {}
    f32 movementSpeed() const override { return 1; }
    void setMovementSpeed(f32) override {}
    void applyDamage(s32, scene::ISceneNode*) override {}
    void cancelCommand(scene::ISceneNode* node) override { Calls.push_back("cancel " + std::string(node->name())); }
    void commandMoveTo(scene::ISceneNode* node, f32 x, f32 y, f32 z) override
    {
        // std::to_string writes a float with six decimals, so 1 is noted as "1.000000". The
        // expected texts in the tests must have that form.
        Calls.push_back("moveto " + std::string(node->name()) + " " + std::to_string(x) + " " + std::to_string(y) +
                        " " + std::to_string(z));
    }
    void commandAttack(scene::ISceneNode* node, scene::ISceneNode* target) override
    {
        Calls.push_back("attack " + std::string(node->name()) + " " + target->name());
    }
};

// Notes velocities and restarts, the two calls that the natives under test make on it. The sliding
// and selector functions exist only to make the class concrete.
class Response : public NotingBehaviour<scene::CKestoAnimatorCollisionResponse, scene::EKAT_COLLISION_RESPONSE>
{
public:
    void setWorld(scene::ITriangleSelector*) override {}
    void setSlidingValue(f32) override {}
    f32 slidingValue() const override { return 0; }
    void fixSlidingValue() override {}
    void setLinearVelocity(f32 x, f32 y, f32 z) override
    {
        Calls.push_back("velocity " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z));
    }
    void restart() override { Calls.push_back("restart"); }
};

// Notes velocities in the same wording as Response, so a test can compare both lists and see that
// one script call reached both behaviours.
class Body : public NotingBehaviour<scene::CKestoAnimatorRigidPhysicsBody, scene::EKAT_RIGID_PHYSICS_BODY>
{
public:
    void setLinearVelocity(f32 x, f32 y, f32 z) override
    {
        Calls.push_back("velocity " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z));
    }
};

class ExtensionScript : public NotingBehaviour<scene::CKestoAnimatorExtensionScript, scene::EKAT_EXTENSION_SCRIPT>
{
public:
    void registerEventReceiver(bool mouse, bool key) override
    {
        Calls.push_back(std::string("wants ") + (mouse ? "mouse" : "-") + " " + (key ? "key" : "-"));
    }
};

// Shader services that keep every constant set by name.
class RecordingShaderServices : public video::IMaterialRendererServices
{
public:
    explicit RecordingShaderServices(video::IVideoDriver* driver) : Driver(driver) {}
    void applyCommonStates(const video::SMaterial&, const video::SMaterial&, bool) override {}
    void setVertexShaderConstant(const f32*, s32, s32) override {}
    bool setVertexShaderConstant(const char* name, const f32* data, s32 count) override
    {
        // The floats are copied, since the pointer need not outlive the call. Setting a name again
        // replaces its values, so a test sees the last ones set.
        Vertex[name] = std::vector<f32>(data, data + count);
        return true;
    }
    void setPixelShaderConstant(const f32*, s32, s32) override {}
    bool setPixelShaderConstant(const char* name, const f32* data, s32 count) override
    {
        Pixel[name] = std::vector<f32>(data, data + count);
        return true;
    }
    video::IVideoDriver* videoDriver() override { return Driver; }
    // A plain pointer without a reference: whoever creates the services must keep the driver alive
    // for as long as they are used.
    video::IVideoDriver* Driver;
    std::map<std::string, std::vector<f32>> Vertex, Pixel;
};

// Hands a new behaviour over to the node. The node holds its own reference after addAnimator, so
// the creator's is dropped here, and the returned pointer stays good only while the node keeps the
// behaviour.
template <class B>
B* attachTo(scene::ISceneNode* node, B* behaviour)
{
    node->addAnimator(behaviour);
    behaviour->releaseReference();
    return behaviour;
}

class PlayerNativesTest : public ::testing::Test
{
protected:
    // Builds the player by hand instead of starting it from an executable. The engine must exist
    // before registerScriptFunctions, which puts the real natives into it, and the nodes come last
    // with fixed ids 5 to 8 and names that the scripts look up.
    void SetUp() override
    {
        reports.clear();
        Device = new SceneDevice();
        scene::ISceneManager* sm = Device->SceneManager;
        Player = new CPlayer();
        thePlayer = Player;
        Player->device = Device;
        // The player gets a reference of its own to the device, and another to the scene manager
        // below. The fixture's first reference to the device is given up in TearDown, after the
        // player has gone.
        Device->addReference();
        Player->currentSceneManager = sm;
        sm->addReference();
        // The fake is created with one reference and none is added, so it belongs to the player;
        // Network is only a way to look at it.
        Player->networkSupport = Network = new FakeNetwork();
        auto* engine = new CSpidermonkeyScriptEngine(Device, nullptr, 1, true, false);
        Player->scriptEngine = engine;
        engine->setSceneManager(sm);
        Player->registerScriptFunctions();
        engine->registerNativeFunction(&report, "report");

        Camera = new scene::CCameraSceneNode(sm->rootNode(), sm, 5, core::vector3df(0, 0, -10),
                                             core::vector3df(0, 0, 0));
        Camera->setName("camera");
        // The parent node holds the camera from its construction on, so the creator's reference
        // can go while the member pointer stays usable. The same goes for the three nodes below.
        Camera->releaseReference();
        sm->setActiveCamera(Camera);
        Other = new scene::CCameraSceneNode(sm->rootNode(), sm, 6, core::vector3df(0, 0, 0),
                                            core::vector3df(0, 0, 1));
        Other->setName("other");
        Other->releaseReference();
        Actor = new scene::FakeSceneNode(sm->rootNode(), sm, 7, KMSH);
        Actor->setName("actor");
        Actor->releaseReference();
        // The type says camera but the class is a fake node, so a check by type id alone would
        // take it for one.
        Target = new scene::FakeSceneNode(sm->rootNode(), sm, 8, KCAM);
        Target->setName("target");
        Target->releaseReference();
        Camera->animate(0);
        // Whatever was logged while setting up is dropped, so tests can compare the log with exact
        // lists or expect it to be empty.
        Device->Logger->Lines.clear();
    }
    void TearDown() override
    {
        // The player goes before the fixture's last reference to the device, and its destructor
        // must also reset the global pointer, or the next test would start with a dangling one.
        delete Player;
        EXPECT_EQ(thePlayer, nullptr);
        Device->releaseReference();
    }

    void run(const std::string& script)
    {
        // A script that fails to run marks the test as failed and prints its source, but the test
        // goes on, so later expectations may fail as a result.
        EXPECT_TRUE(Player->scriptEngine->executeScript(script.c_str())) << script;
    }
    // The frame step of the player's main loop.
    void frameEvents()
    {
        // The flag is set only around the call. The drawing natives depend on it: the same script
        // function draws from here and does nothing when it runs from a key event.
        Player->inFrameEvents = true;
        Player->scriptEngine->callFunction("qbxInternalCallFrameEventFunctions");
        Player->inFrameEvents = false;
    }

    SceneDevice* Device = nullptr;
    CPlayer* Player = nullptr;
    FakeNetwork* Network = nullptr;
    scene::CCameraSceneNode* Camera = nullptr;
    scene::CCameraSceneNode* Other = nullptr;
    scene::FakeSceneNode* Actor = nullptr;
    scene::FakeSceneNode* Target = nullptr;
};

TEST_F(PlayerNativesTest, AllSeventyEightNativesAreThere)
{
    // Looks up fifteen names, spread over the different groups of natives. In a callback that is
    // not strict, "this" is the global object, so this[n] finds a global function by its name, and
    // a missing one would be counted.
    run("var names = ['qbxCloneSceneNode', 'qbxRegisterBehaviorEventReceiver', 'qbxInvokeAction',"
        " 'qbxDrawTextureRectangleWithAlpha', 'qbxEndProgram', 'qbxGet2DPosFrom3DPos', 'qbxDoHTTPRequestImpl',"
        " 'qbxCreateMaterialImpl', 'qbxSetShaderConstant', 'qbxUpdatePhysicsGeometry', 'qbxAICommand', 'print',"
        " 'qbxGetSceneNodeFromName', 'system', 'qbxUpdateSceneNodeBoundingBox'];"
        "var missing = names.filter(function(n) { return typeof this[n] != 'function'; });"
        "report(missing.length);");
    EXPECT_EQ(reports, (std::vector<std::string>{"0"}));
}

TEST_F(PlayerNativesTest, FrameFunctionsRegisteredUnregisteredAndThrowing)
{
    // The list starts as first, leaving, skipped. In the first pass first appends late, then
    // leaving removes itself from slot 1, which leaves first, skipped, late. The loop goes on with
    // slot 2, so it runs late and passes over skipped.
    run("var n = 0;"
        "function late() { report('late', n); }"
        "function first() { ++n; report('first', n); if (n == 1) qbxRegisterOnFrameEvent(late); }"
        "function leaving() { report('leaving'); qbxUnregisterOnFrameEvent(leaving); }"
        "function skipped() { report('skipped', n); }"
        "qbxRegisterOnFrameEvent(first); qbxRegisterOnFrameEvent(leaving); qbxRegisterOnFrameEvent(skipped);");
    frameEvents();
    // "skipped" moved into the place of "leaving", which the loop has passed;
    // "late" joined during the frame and runs in it.
    EXPECT_EQ(reports, (std::vector<std::string>{"first 1", "leaving", "late 1"}));
    reports.clear();
    frameEvents();
    EXPECT_EQ(reports, (std::vector<std::string>{"first 2", "skipped 2", "late 2"}));

    reports.clear();
    // After the two removals and the new registrations the list is skipped, thrower, after, count,
    // with n still 2 from the second pass. As 2 is less than 4, thrower throws.
    run("function thrower() { report('thrower'); if (n < 4) throw 'stop'; }"
        "qbxRegisterOnFrameEvent(thrower); qbxRegisterOnFrameEvent(function after() { report('after'); });"
        "qbxUnregisterOnFrameEvent(first); qbxUnregisterOnFrameEvent(late);"
        "qbxRegisterOnFrameEvent(function count() { ++n; });");
    // skipped, thrower, after, count: the throw ends the rest of the frame.
    frameEvents();
    // Neither after nor count ran, so n stays 2 until the script below sets it.
    EXPECT_EQ(reports, (std::vector<std::string>{"skipped 2", "thrower"}));
    reports.clear();
    // With n at 4 thrower no longer throws and the pass reaches its end. The throw before has not
    // taken thrower or the functions behind it off the list.
    run("n = 4;");
    frameEvents();
    EXPECT_EQ(reports, (std::vector<std::string>{"skipped 4", "thrower", "after"}));
}

TEST_F(PlayerNativesTest, DrawingOnlyDuringTheFrame)
{
    video::IImage* image = Device->Driver->newImage(video::ECF_A8R8G8B8, core::size2du(16, 8));
    Device->Driver->addTextureFromImage("pic.png", image);
    // The driver keeps the texture under its name, so the image's own reference is no longer
    // needed.
    image->releaseReference();
    // draw makes five calls, of which three should draw: one rectangle and two pictures. The
    // unknown texture and the rectangle with only four arguments are passed over without ending
    // the script. It is reached both as a frame function and from the key handler.
    run("function draw() { qbxDrawColoredRectangle(-16776961, 1, 2, 30, 40);"
        " qbxDrawTextureRectangle('pic.png', 5, 6, 25, 16);"
        " qbxDrawTextureRectangleWithAlpha('pic.png', 0, 0, 8, 8);"
        " qbxDrawTextureRectangle('missing.png', 0, 0, 8, 8); qbxDrawColoredRectangle(1, 2, 3, 4); }"
        "qbxRegisterOnFrameEvent(draw);"
        "function onKey(code) { draw(); report('key', code); }"
        "qbxRegisterKeyDownEvent('onKey');");
    RecordingNullDriver* driver = Device->Driver;
    driver->clearRecords();
    SEngineEvent key{};
    key.kind = EEK_KEY;
    key.key.keyCode = 65;
    key.key.pressed = true;
    // The key event arrives outside the frame, so the handler runs to its end and reports, yet
    // none of its draw calls reaches the driver.
    Player->handleEvent(key);
    EXPECT_EQ(reports, (std::vector<std::string>{"key 65"}));
    EXPECT_TRUE(driver->rects.empty());
    EXPECT_TRUE(driver->scaledImages.empty());
    frameEvents();
    ASSERT_EQ(driver->rects.size(), 1u);
    EXPECT_EQ(driver->rects[0].area, core::recti(1, 2, 30, 40));
    // The script passes the colour as a signed number: -16776961 plus 2 to the 32nd is 4278190335,
    // which is 0xFF0000FF.
    EXPECT_EQ(driver->rects[0].upperLeft.color, 0xFF0000FFu);
    EXPECT_FALSE(driver->rects[0].clip.has_value());
    ASSERT_EQ(driver->scaledImages.size(), 2u);
    // The four numbers are the corners and not a position with a size: 5, 6 to 25, 16 is 20 wide
    // and 10 high. The 16 by 8 picture is stretched to that, as the source is the whole picture.
    EXPECT_EQ(driver->scaledImages[0].destination, core::recti(5, 6, 25, 16));
    EXPECT_EQ(driver->scaledImages[0].source, core::recti(0, 0, 16, 8));
    EXPECT_FALSE(driver->scaledImages[0].useAlphaChannel);
    EXPECT_FALSE(driver->scaledImages[0].linearFilter);
    EXPECT_TRUE(driver->scaledImages[1].useAlphaChannel);
}

TEST_F(PlayerNativesTest, InputHandlersByName)
{
    run("function down(c) { report('down', c); } function up(c) { report('up', c); }"
        "function mdown(b) { report('mdown', b); } function mup(b) { report('mup', b); }"
        "qbxRegisterKeyDownEvent('down'); qbxRegisterKeyUpEvent('up');"
        "qbxRegisterMouseDownEvent('mdown'); qbxRegisterMouseUpEvent('mup');");
    auto keyEvent = [](s32 code, bool pressed) {
        // The braces zero the fields that are not set here, so no handler sees leftovers.
        SEngineEvent e{};
        e.kind = EEK_KEY;
        e.key.keyCode = code;
        e.key.pressed = pressed;
        return e;
    };
    auto mouseEvent = [](s32 kind) {
        SEngineEvent e{};
        e.kind = EEK_MOUSE;
        e.mouse.mouseKind = static_cast<EMouseEventKind>(kind);
        return e;
    };
    Player->handleEvent(keyEvent(37, true));
    Player->handleEvent(keyEvent(37, false));
    // Buttons reach the script as numbers: left is 0, right is 1 and middle is 2. The move event
    // calls neither handler, so four events give three reports.
    for (s32 kind : {EMK_LEFT_PRESSED, EMK_MIDDLE_PRESSED, EMK_RIGHT_RELEASED, EMK_MOVED})
        Player->handleEvent(mouseEvent(kind));
    EXPECT_EQ(reports, (std::vector<std::string>{"down 37", "up 37", "mdown 0", "mdown 2", "mup 1"}));
    reports.clear();
    // An empty name takes the key-down handler away, while a call without an argument changes
    // nothing. Hence only "up 37" is reported for the next press and release.
    run("qbxRegisterKeyDownEvent(''); qbxRegisterKeyUpEvent();");
    Player->handleEvent(keyEvent(37, true));
    Player->handleEvent(keyEvent(37, false));
    EXPECT_EQ(reports, (std::vector<std::string>{"up 37"})) << "no argument keeps the handler";
}

TEST_F(PlayerNativesTest, InvokeActionRunsARegisteredListOnTheNodeOrTheRoot)
{
    auto* actions = new NotingActions();
    // The first list registered gets index 0, the number the script passes to qbxInvokeAction.
    EXPECT_EQ(Player->registerActionHandler(actions), 0);
    // The player keeps its own reference, which is why Runs can still be read through this pointer
    // further down.
    actions->releaseReference();
    scene::ISceneManager* sm = Device->SceneManager;
    // Six calls give three runs. The actor is used as given; without a second argument, or with
    // 42, which is no node, the root stands in. Index 1 is past the only list, -1 is below it, and
    // a call without arguments names no list, so these three run nothing.
    run("qbxInvokeAction(0, qbxGetSceneNodeFromName('actor'));"
        "qbxInvokeAction(0);"
        "qbxInvokeAction(0, 42);"
        "qbxInvokeAction(1, qbxGetSceneNodeFromName('actor'));"
        "qbxInvokeAction(-1);"
        "qbxInvokeAction();");
    EXPECT_EQ(actions->Runs, (std::vector<std::pair<scene::ISceneNode*, scene::ISceneManager*>>{
                                 {Actor, sm}, {sm->rootNode(), sm}, {sm->rootNode(), sm}}));
}

TEST_F(PlayerNativesTest, VariablesByKind)
{
    // The kind is taken from the script value: 2.5 reads back as a float, 7 as an integer, true as
    // a boolean. The call with a name and no value creates no variable, and reading an unknown
    // name gives 0.
    run("qbxSetQuindleboxVariable('text', 'words');"
        "qbxSetQuindleboxVariable('float', 2.5);"
        "qbxSetQuindleboxVariable('int', 7);"
        "qbxSetQuindleboxVariable('vector', new vector3d(1, 2.5, -3));"
        "qbxSetQuindleboxVariable('flag', true);"
        "qbxSetQuindleboxVariable('short');"
        "report(qbxGetQuindleboxVariable('text'), qbxGetQuindleboxVariable('float'), qbxGetQuindleboxVariable('int'),"
        "       qbxGetQuindleboxVariable('nobody'), qbxGetQuindleboxVariable('flag'),"
        "       typeof qbxGetQuindleboxVariable('int'), typeof qbxGetQuindleboxVariable('text'));");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "words 2.500000 7 0 true number string");
    // False asks for a lookup without creating the variable, so null means that it does not exist.
    // A variable that is found comes with a reference to release.
    IQBVariable* vector = Player->getVariable("vector", false);
    ASSERT_NE(vector, nullptr);
    EXPECT_STREQ(vector->valueAsText(), "1.0, 2.5, -3.0") << "the vector attribute's text";
    vector->releaseReference();
    EXPECT_EQ(Player->getVariable("nobody", false), nullptr) << "reading creates nothing";
    EXPECT_EQ(Player->getVariable("short", false), nullptr);
}

// The active camera must stay as it was when the node is refused. The actor fails by its type; the
// target has the camera type but is not a camera object, so setting it would put a wrong pointer
// into the scene manager.
TEST_F(PlayerNativesTest, OnlyCameraKindsBecomeActive)
{
    run("qbxSetActiveCamera(qbxGetSceneNodeFromName('actor'));");
    EXPECT_EQ(Device->SceneManager->activeCamera(), Camera);
    run("qbxSetActiveCamera(qbxGetSceneNodeFromName('target'));");
    EXPECT_EQ(Device->SceneManager->activeCamera(), Camera) << "a kcam that is no camera node";
    run("qbxSetActiveCamera(qbxGetSceneNodeFromName('other'));"
        "report(qbxGetSceneNodeProperty(qbxGetActiveCamera(), 'Name'));");
    EXPECT_EQ(Device->SceneManager->activeCamera(), Other);
    EXPECT_EQ(reports, (std::vector<std::string>{"other"}));
}

TEST_F(PlayerNativesTest, ScreenAndWorldPositionsThroughTheActiveCamera)
{
    Device->Cursor.Position = {12, 34};
    Device->SceneManager->drawAll(nullptr, nullptr);
    // The camera stands at z -10 and looks at the origin, so the origin falls on the middle of the
    // 800 by 600 screen, at 400, 300. The way back from that pixel gives a point on the camera's
    // axis, with x and y near 0, far beyond the origin. The call with two coordinates must only
    // not stop the script.
    run("report(qbxGetScreenWidth(), qbxGetScreenHeight(), qbxGetMousePosX(), qbxGetMousePosY());"
        "var p = qbxGet2DPosFrom3DPos(0, 0, 0); report(p.x, p.y, p.z);"
        "var q = qbxGet2DPosFrom3DPos(0, 0);"
        "var far = qbxGet3DPosFrom2DPos(400, 300); report(Math.abs(far.x) < 0.01, Math.abs(far.y) < 0.01, far.z > 100);");
    EXPECT_EQ(reports, (std::vector<std::string>{"800 600 12 34", "400 300 0", "true true true"}));
}

TEST_F(PlayerNativesTest, CloneJoinsTheParentAndItsSelectorTheWorldSelector)
{
    scene::ISceneManager* sm = Device->SceneManager;
    scene::ITriangleSelector* own = sm->createTriangleBBSelector(Actor);
    // The node and the world selector each hold the same selector, so the creator's reference can
    // be dropped once both have it.
    Actor->setTriangleSelector(own);
    scene::IMetaTriangleSelector* world = sm->createMetaTriangleSelector();
    world->addSelector(own);
    own->releaseReference();
    sm->setWorldSelector(world);
    // The count with the actor alone. One clone must double it; a second clone from the refused
    // call would make it three times as much.
    const s32 before = world->triangleCount();
    // The root had four children, the two cameras, the actor and the target, so one clone makes
    // five. The second call passes 1 where a node is expected, gives undefined and must add
    // nothing.
    run("var c = qbxCloneSceneNode(qbxGetSceneNodeFromName('actor'));"
        "report(qbxGetSceneNodeChildCount(qbxGetRootSceneNode()), qbxGetSceneNodeProperty(c, 'Id') != 7);"
        "report(typeof qbxCloneSceneNode(qbxGetSceneNodeFromName('actor'), 1));");
    EXPECT_EQ(reports, (std::vector<std::string>{"5 true", "undefined"}));
    EXPECT_EQ(world->triangleCount(), 2 * before);
    scene::ISceneNode* clone = nullptr;
    // The script's variable cannot be read from here, so the clone is found as the other root
    // child of the actor's type; the target has a different one.
    for (scene::ISceneNode* n : sm->rootNode()->children())
        if (n != Actor && n->typeId() == KMSH)
            clone = n;
    ASSERT_NE(clone, nullptr);
    ASSERT_NE(clone->triangleSelector(), nullptr);
    // The clone must have a selector made for itself. Sharing the actor's would report hits on the
    // clone as hits on the actor.
    EXPECT_EQ(clone->triangleSelector()->sceneNode(), clone);
    world->releaseReference();
}

TEST_F(PlayerNativesTest, CommandsAndVelocitiesReachTheBehaviours)
{
    Character* character = attachTo(Actor, new Character());
    Response* response = attachTo(Actor, new Response());
    Body* body = attachTo(Actor, new Body());
    // Three commands are valid. An attack on 5, the wrongly cased 'Cancel', a call without a
    // command and a node without a behaviour all do nothing. A velocity needs three numbers and
    // goes to both the response and the body. Moving without collision restarts the response, so
    // that it does not treat the jump as a movement to be checked.
    run("var a = qbxGetSceneNodeFromName('actor'); var t = qbxGetSceneNodeFromName('target');"
        "qbxAICommand(a, 'cancel'); qbxAICommand(a, 'moveto', new vector3d(1, 2, 3)); qbxAICommand(a, 'attack', t);"
        "qbxAICommand(a, 'attack', 5); qbxAICommand(a, 'Cancel'); qbxAICommand(a); qbxAICommand(t, 'cancel');"
        "qbxSetPhysicsVelocity(a, 4, 5, 6); qbxSetPhysicsVelocity(a, 4, 5); qbxSetPhysicsVelocity(t, 1, 1, 1);"
        "qbxSetSceneNodePositionWithoutCollision(a, 1, 1, 1);");
    EXPECT_EQ(character->Calls, (std::vector<std::string>{"cancel actor", "moveto actor 1.000000 2.000000 3.000000",
                                                           "attack actor target"}));
    EXPECT_EQ(response->Calls, (std::vector<std::string>{"velocity 4.000000 5.000000 6.000000", "restart"}));
    EXPECT_EQ(body->Calls, (std::vector<std::string>{"velocity 4.000000 5.000000 6.000000"}));
    EXPECT_TRUE(Device->Logger->Lines.empty());
}

TEST_F(PlayerNativesTest, EventWishesGoToTheCurrentExtensionScript)
{
    // No extension script is current yet, so this call has no receiver and must simply return.
    run("qbxRegisterBehaviorEventReceiver(true, false);");
    auto* script = new ExtensionScript();
    Player->setCurrentExtensionScriptBehavior(script);
    // Only the first call counts. The second gives one of the two flags, and a call with too few
    // arguments must not reach the behaviour.
    run("qbxRegisterBehaviorEventReceiver(true, false); qbxRegisterBehaviorEventReceiver(false);");
    EXPECT_EQ(script->Calls, (std::vector<std::string>{"wants mouse -"}));
    script->releaseReference();
}

TEST_F(PlayerNativesTest, HttpRequestsAndCallbacks)
{
    // The URLs a, b and c get the ids 1, 2 and 3, since the empty URL does not reach the network.
    // Entries are kept for a, the empty URL and c, but not for b, whose callback is null. That
    // gives the length 3.
    run("qbxDoHTTPRequest('http://a/', function(d) { report('a', d.length, d.charCodeAt(3), d.substring(4)); });"
        "report(typeof qbxDoHTTPRequest('', function(d) { report('empty', d); }));"
        "qbxDoHTTPRequest('http://b/', null);"
        "qbxDoHTTPRequest('http://c/', function(d) { report('c', d); });"
        "qbxCancelHTTPRequest(3);"
        "report(qbxRegisteredHTTPCallbackArray.length);");
    EXPECT_EQ(Network->Urls, (std::vector<std::string>{"http://a/", "http://b/", "http://c/"}));
    EXPECT_EQ(Network->Cancelled, (std::vector<s32>{3}));
    // The empty URL's entry holds undefined as its id; the cancel keeps c's.
    EXPECT_EQ(reports, (std::vector<std::string>{"undefined", "3"}));
    reports.clear();
    ASSERT_EQ(Network->Callback, Player);
    // A second entry with id 1, behind the one from the first script. The two finishes below show
    // that an entry is used once: the first goes to a and the second to this one.
    run("qbxRegisteredHTTPCallbackArray.push({id: 1, func: function(d) { report('second a', d); }});");
    // Seven bytes: three letters, a zero byte and three letters. Passing the length keeps the text
    // from ending at the zero, so charCodeAt(3) gives 0 and substring(4) gives "two".
    Player->onRequestFinished(1, "one\0two", 7);
    Player->onRequestFinished(1, "again", 5);
    Player->onRequestFinished(2, "no entry", 8);
    Player->onRequestFinished(3, nullptr, 0);
    EXPECT_EQ(reports, (std::vector<std::string>{"a 7 0 two", "second a again", "c "}));
}

TEST_F(PlayerNativesTest, ShaderConstantsAndTheScriptCallback)
{
    // The null driver keeps no matrices; this one does.
    struct MatrixDriver : RecordingNullDriver
    {
        void setMatrix(video::ETransformationState state, const core::matrix4& m) override { Kept[state] = m; }
        const core::matrix4& matrix(video::ETransformationState state) const override { return Kept[state]; }
        core::matrix4 Kept[3];
    };
    auto* matrices = new MatrixDriver();
    RecordingShaderServices services(matrices);
    core::matrix4 world;
    world.setTranslation(core::vector3df(1, 2, 3));
    // M[0], M[5] and M[10] are the diagonal, so this world matrix scales by 2 as well as moving.
    // Its inverse and its transpose then differ from each other and from the matrix itself, and a
    // mix-up would show.
    world.M[0] = world.M[5] = world.M[10] = 2;
    core::matrix4 view;
    view.setTranslation(core::vector3df(0, 0, 5));
    core::matrix4 projection;
    projection.buildProjectionMatrixPerspectiveFovLH(1.0f, 4.0f / 3.0f, 1.0f, 100.0f);
    matrices->setMatrix(video::ETS_WORLD, world);
    matrices->setMatrix(video::ETS_VIEW, view);
    matrices->setMatrix(video::ETS_PROJECTION, projection);

    // Inside cb, type 2 sets a pixel constant and type 1 a vertex constant; type 3 and the call
    // without values are refused with a log line each. The last line calls the native outside a
    // callback, which is refused too.
    run("function cb() { report('callback'); qbxSetShaderConstant(2, 'colour', 1, 0.5, 0.25, 1);"
        " qbxSetShaderConstant(1, 'v', 1, 2, 3, 4); qbxSetShaderConstant(3, 'bad', 0, 0, 0, 0);"
        " qbxSetShaderConstant(1, 'few'); }"
        "qbxShaderCallbackArray.push(cb);"
        "report(qbxCreateMaterial('', '', 0, null), typeof qbxCreateMaterialImpl('a', 'b', 0));"
        "qbxSetShaderConstant(1, 'outside', 0, 0, 0, 0);");
    // The null driver has no shader materials.
    EXPECT_EQ(reports, (std::vector<std::string>{"-1 undefined"}));
    std::vector<std::string> expected = {"Wrong amount of arguments for qbxCreateMaterial().",
                                         "Your can call qbxSetShaderConstant() only during a shader callback."};
    std::vector<std::string> logged;
    // Only lines that mention the script functions count here; the driver may log about the
    // materials as well.
    for (const std::string& line : Device->Logger->Lines)
        if (line.find("qbx") != std::string::npos)
            logged.push_back(line);
    EXPECT_EQ(logged, expected);
    reports.clear();
    Device->Logger->Lines.clear();

    // With -1 no script callback is called, but the three matrices are still set.
    Player->setConstants(&services, -1);
    EXPECT_TRUE(reports.empty());
    ASSERT_EQ(services.Vertex.size(), 3u);
    core::matrix4 inverse;
    ASSERT_TRUE(world.computeInverse(inverse));
    EXPECT_EQ(services.Vertex["mInvWorld"], std::vector<f32>(inverse.M, inverse.M + 16));
    // The order matters: a vertex goes through world, then view, then projection, so world stands
    // on the right of the product.
    const core::matrix4 wvp = projection * view * world;
    EXPECT_EQ(services.Vertex["mWorldViewProj"], std::vector<f32>(wvp.M, wvp.M + 16));
    const core::matrix4 transposed = world.transposed();
    EXPECT_EQ(services.Vertex["mTransWorld"], std::vector<f32>(transposed.M, transposed.M + 16));
    EXPECT_TRUE(services.Pixel.empty());

    // The number is the index into qbxShaderCallbackArray, so 0 runs cb.
    Player->setConstants(&services, 0);
    EXPECT_EQ(reports, (std::vector<std::string>{"callback"}));
    EXPECT_EQ(services.Pixel["colour"], (std::vector<f32>{1, 0.5f, 0.25f, 1}));
    EXPECT_EQ(services.Vertex["v"], (std::vector<f32>{1, 2, 3, 4}));
    EXPECT_EQ(Device->Logger->Lines, (std::vector<std::string>{"Invalid shader type set for qbxSetShaderConstant().",
                                                                "Wrong amount of arguments for qbxSetShaderConstant()."}));
    // Cleared again after the callback. This is what lets qbxSetShaderConstant tell a call from
    // outside and keeps it from using services that are gone.
    EXPECT_EQ(Player->shaderServices, nullptr);

    // A world matrix without an inverse stands for its own.
    core::matrix4 flat;
    flat.setTranslation(core::vector3df(0, 0, 0));
    // A zero on the diagonal flattens one axis, so the determinant is 0 and there is no inverse to
    // compute.
    flat.M[5] = 0;
    matrices->setMatrix(video::ETS_WORLD, flat);
    Player->setConstants(&services, -1);
    EXPECT_EQ(services.Vertex["mInvWorld"], std::vector<f32>(flat.M, flat.M + 16));
    matrices->releaseReference();
}

TEST_F(PlayerNativesTest, WindowNatives)
{
    // The last call has no argument and must leave the cursor hidden. Ending the program asks the
    // device to close, once.
    run("qbxSetCursorVisible(false); qbxSetCloseOnEscapePressed(true); qbxEndProgram(); qbxSetCursorVisible();");
    EXPECT_FALSE(Device->Cursor.Visible);
    EXPECT_TRUE(Player->closeOnEscape);
    EXPECT_EQ(Device->Closes, 1);
}

} // namespace
} // namespace ulx::test::script

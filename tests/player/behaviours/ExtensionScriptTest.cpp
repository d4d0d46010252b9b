// Extension-script properties, the extension-script behaviour (117) and
// action (24): the exact script texts, the blocks and the attribute forms,
// over the fake control interface and the fake script engine.

#include "foundation/io/CAttributes.h"
#include "player/CKestoSerializer.h"
#include "player/behaviours/CKestoAnimatorExtensionScript.h"
#include "player/behaviours/CQBActionExtensionScript.h"
#include "player/behaviours/CQBActionHandler.h"
#include "player/behaviours/CQBSceneActions.h"
#include "player/behaviours/KestoAnimatorTypes.h"
#include "player/nodes/CKestoCameraSceneNode.h"
#include "scene/CEmptySceneNode.h"
#include "tests/support/BehaviourTestKit.h"
#include "tests/support/FakeControlInterface.h"
#include "tests/support/FakeScriptEngine.h"
#include "tests/support/InMemoryWriteFile.h"
#include "tests/support/KestoNodeTestKit.h"
#include "tests/support/RecordingLogger.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

using namespace ulx;
using namespace ulx::test;
using scene::SExtensionScriptProperty;

namespace {

// The caller appends the result to a property list and fills in its value there;
// clearExtensionScriptProperties later empties that list.
SExtensionScriptProperty* property(s32 kind, const char* name)
{
    auto* p = new SExtensionScriptProperty();
    p->Kind = kind;
    p->Name = name;
    return p;
}

// The fake engine records each text with the name it was run under and does not evaluate it, so
// the tests compare the generated script literally.
class ExtensionScripts : public ::testing::Test
{
protected:
    ExtensionScripts()
    {
        root = world.manager->rootNode();
        control.fake().ScriptEngine = &script;
        // The id 7 turns up in the expected texts as qbxGetSceneNodeFromId(7).
        node = new scene::CEmptySceneNode(root, world.manager, 7);
        node->releaseReference();
    }
    ~ExtensionScripts() override { scene::clearExtensionScriptProperties(props); }

    // Builds the texts for the fixture's property list. Without a control interface there is
    // nowhere to register action handlers, which then print as -1.
    std::string assignments(const char* prefix = "_qbxScriptTmp.", IQBControlInterface* with = nullptr)
    {
        return scene::buildExtensionScriptPropertyAssignments(prefix, props, with).c_str();
    }

    KestoNodeWorld world;
    // Declared before the control interface that points to it, and so destroyed after it.
    FakeScriptEngine script;
    ControlInterfaceInstalled control;
    scene::ISceneNode* root;
    scene::ISceneNode* node;
    scene::ExtensionScriptProperties props;
};

// ---- properties -------------------------------------------------------------------------------

TEST_F(ExtensionScripts, AssignmentTextsByKind)
{
    props.append(property(scene::EESPK_FLOAT, "Speed"));
    props[0]->Float = 2;
    props.append(property(scene::EESPK_NODE, "Target"));
    props[1]->Int = 12;
    EXPECT_EQ(assignments(), "_qbxScriptTmp.Speed = 2.000000; _qbxScriptTmp.Target = qbxGetSceneNodeFromId(12); ");

    // Emptying the list makes the positions below start at 0 again.
    scene::clearExtensionScriptProperties(props);
    props.append(property(scene::EESPK_TEXT, "Say"));
    // Quotes and line breaks would end the string literal early, so they must come out as escapes.
    props[0]->Text = "a \"b\" c\\d\r\ne";
    props.append(property(scene::EESPK_BOOL, "On"));
    // Booleans are kept in Int, and a value other than 0 counts as true: 5 prints as true.
    props[1]->Int = 5;
    props.append(property(scene::EESPK_VECTOR, "At"));
    props[2]->Vector = {1.5f, -2, 0.25f};
    props.append(property(scene::EESPK_NODE, "None"));
    props[3]->Int = -1;
    props.append(property(scene::EESPK_COLOR, "Tint"));
    // Colours print as signed numbers: 0xff102030 lies 0xefdfd0 below 2 to the power of 32, which
    // gives -15720400.
    props[4]->Int = static_cast<s32>(0xff102030u);
    props.append(property(scene::EESPK_INT_TOO, "Four"));
    props[5]->Int = 4;
    // A kind without a text form of its own prints its Int, here 99.
    props.append(property(12, "Odd"));
    props[6]->Int = 99;
    props.append(property(scene::EESPK_TEXTURE, "Skin"));
    props.append(property(scene::EESPK_ACTION_HANDLER, "OnHit"));
    EXPECT_EQ(assignments("p."), "p.Say = \"a \\\"b\\\" c\\d\\r\\ne\"; p.On = true; "
                                 "p.At = new vector3d(1.500000, -2.000000, 0.250000); "
                                 "p.None = qbxGetSceneNodeFromId(-1); p.Tint = -15720400; p.Four = 4; p.Odd = 99; "
                                 "p.Skin = \"\"; p.OnHit = -1; ");

    // With the player's list, an empty handler still gets an entry.
    const std::string registered = assignments("p.", &control.fake());
    // The text "p.OnHit = 0; " is 13 characters long, so this looks at the last assignment alone.
    // The number is the handler's place in the player's list, and the first one gets 0.
    EXPECT_EQ(registered.substr(registered.size() - 13), "p.OnHit = 0; ");
}

TEST_F(ExtensionScripts, FloatsPrintTheSameInADecimalCommaLocale)
{
    props.append(property(scene::EESPK_FLOAT, "Speed"));
    props[0]->Float = 2.5f;
    const char* was = std::setlocale(LC_NUMERIC, nullptr);
    // The pointer from setlocale may be overwritten by the next call, so the name is copied before
    // the locale changes.
    const std::string saved = was ? was : "C";
    // The second locale is tried when the first is not installed. If both fail, the locale is
    // still the old one and skipping needs no clean-up.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no decimal-comma locale here";
    const std::string text = assignments();
    // Put back at once, because the locale belongs to the whole process and later tests would
    // inherit it.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(text, "_qbxScriptTmp.Speed = 2.500000; ");
}

TEST_F(ExtensionScripts, BlocksKeepEveryKindAndCountsTheBlockCannotHoldReadNone)
{
    props.append(property(scene::EESPK_TEXT, "Say"));
    props[0]->Text = "hi";
    // Left without a list on purpose, to be told apart from "Full" after reading.
    props.append(property(scene::EESPK_ACTION_HANDLER, "Empty"));
    props.append(property(scene::EESPK_ACTION_HANDLER, "Full"));
    auto* list = new CQBActionHandler(nullptr, nullptr);
    auto* web = new CQBActionOpenWebpage();
    list->add(web);
    web->releaseReference();
    props[2]->setActionHandler(list);
    list->releaseReference();
    props.append(property(scene::EESPK_VECTOR, "At"));
    props[3]->Vector = {1, 2, 3};
    props.append(property(scene::EESPK_FLOAT, "F"));
    props[4]->Float = 0.5f;
    // A kind the code has no name for must keep its number and its Int through writing and
    // reading.
    props.append(property(42, "Odd"));
    props[5]->Int = -7;

    auto* action = new CQBActionExtensionScript();
    action->ClassName = "Spin";
    // The action gets copies, since the fixture clears its own properties at the end and the two
    // lists must not share entries.
    scene::cloneExtensionScriptProperties(props, action->Properties);
    auto* outer = new CQBActionHandler(nullptr, nullptr);
    outer->add(action);
    action->releaseReference();
    const std::vector<u8> bytes = actionListBytes(outer);
    CQBActionHandler* back = readActionList(bytes);
    // Writing the list that was read must give the same bytes again, which covers the fields that
    // are not looked at one by one below.
    EXPECT_EQ(actionListBytes(back), bytes);
    auto* read = dynamic_cast<CQBActionExtensionScript*>(back->action(0));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->Properties.size(), 6u);
    EXPECT_EQ(read->Properties[1]->ActionHandler, nullptr) << "written as 0";
    ASSERT_NE(read->Properties[2]->ActionHandler, nullptr);
    EXPECT_EQ(read->Properties[2]->ActionHandler->count(), 1);
    EXPECT_EQ(read->Properties[5]->Kind, 42);
    EXPECT_EQ(read->Properties[5]->Int, -7);
    EXPECT_FLOAT_EQ(read->Properties[4]->Float, 0.5f);

    // Clones clone the handler.
    IQBAction* copy = read->clone();
    auto* copied = dynamic_cast<CQBActionExtensionScript*>(copy);
    // The pointers differ while the counts agree: the clone has a handler of its own, so releasing
    // the clone leaves the original's handler usable.
    EXPECT_NE(copied->Properties[2]->ActionHandler, read->Properties[2]->ActionHandler);
    EXPECT_EQ(copied->Properties[2]->ActionHandler->count(), 1);
    copy->releaseReference();
    back->releaseReference();
    outer->releaseReference();

    // The count is checked against the block before the first record.
    RecordingLogger log;
    // The block holds two records whatever count it announces. With 2 both are read; 1000 and the
    // largest s32 need more bytes than the block has and must give an empty list, not the two
    // records that would fit. Zero and -1 give an empty list too.
    for (s32 count : {0, -1, 2, 1000, 0x7fffffff}) {
        const std::vector<u8> block = writtenBytes([count](CKestoSerializer& w) {
            w.beginChunk(30);
            w.writeInt(count);
            // A record here is the kind, the name and an integer value.
            for (s32 i = 0; i < 2; ++i) {
                w.writeInt(0);
                w.writeCString("n");
                w.writeInt(i);
            }
            w.endChunk(30);
        });
        CKestoDeserializer* reader = readerOver(block);
        // The header has to be read first, as the property reader starts from the count that
        // follows it.
        reader->readChunkHeader();
        scene::ExtensionScriptProperties got;
        scene::readExtensionScriptProperties(reader, got);
        EXPECT_EQ(got.size(), count == 2 ? 2u : 0u) << count;
        scene::clearExtensionScriptProperties(got);
        reader->releaseReference();
    }
}

TEST_F(ExtensionScripts, AttributesByPosition)
{
    auto* other = new scene::CEmptySceneNode(root, world.manager, 33);
    // The name is needed for writing attributes, where the node's name stands in place of its id.
    other->setName("Door");
    other->releaseReference();
    props.append(property(scene::EESPK_NODE, "Target"));
    props[0]->Int = 33;
    props.append(property(scene::EESPK_BOOL, "On"));
    props[1]->Int = 1;
    props.append(property(scene::EESPK_INT_TOO, "Four"));
    props[2]->Int = 4;
    props.append(property(11, "Odd"));
    props[3]->Int = 8;
    props.append(property(scene::EESPK_ACTION_HANDLER, "Hit"));
    auto* list = new CQBActionHandler(nullptr, nullptr);
    // The property takes its own reference, which keeps the list alive after the release and lets
    // the pointer be compared at the end of the test.
    props[4]->setActionHandler(list);
    list->releaseReference();
    io::CAttributes bag;
    scene::serializeExtensionScriptProperties(props, &bag, world.manager);
    // The id 33 is turned into the name of the node that carries it.
    EXPECT_STREQ(bag.fetchEnum("Target"), "Door");
    EXPECT_EQ(bag.fetchInt("Four"), 4);

    // Node texts: above 9 an id; a name keeps the id; 1..9, negatives and
    // the empty text clear it.
    struct Row
    {
        const char* text;
        s32 id;
    };
    // "Door" does not find its id by name: the reader is given no scene manager, so it leaves the
    // 33 that was there before. "<select>" goes the same way, while "45" is above 9 and replaces
    // the id.
    for (const Row& row : {Row{"Door", 33}, Row{"<select>", 33}, Row{"45", 45}, Row{"5", -1}, Row{"-3", -1},
                           Row{"", -1}}) {
        // Set anew for each row, so that the -1 from one row cannot pass for the result of the
        // next.
        props[0]->Int = 33;
        io::CAttributes in;
        // The attribute is called "x", like none of the properties, which shows that reading goes
        // by position.
        in.appendString("x", row.text);
        scene::deserializeExtensionScriptProperties(props, &in);
        EXPECT_EQ(props[0]->Int, row.id) << row.text;
    }

    // A short list gives the getters' answers; kinds above 9 and handlers
    // without a pointer attribute stay.
    io::CAttributes shortBag;
    shortBag.appendInt("x", 45);
    scene::deserializeExtensionScriptProperties(props, &shortBag);
    // These two held 1 and 4 before, so the zeros must come from reading past the one attribute in
    // the bag.
    EXPECT_EQ(props[1]->Int, 0);
    EXPECT_EQ(props[2]->Int, 0);
    EXPECT_EQ(props[3]->Int, 8);
    EXPECT_EQ(props[4]->ActionHandler, list);
}

// ---- behaviour 117 --------------------------------------------------------------------------------

TEST_F(ExtensionScripts, TheBehavioursTextsFromCreationToEveryFrame)
{
    auto* door = new scene::CKestoAnimatorExtensionScript(world.manager);
    door->setClassName("Door");
    door->properties().append(property(scene::EESPK_FLOAT, "Speed"));
    door->properties()[0]->Float = 2;
    // The first step sends four texts: it makes the object, assigns the properties, asks which
    // event functions the class has and calls onAnimate. The second step sends the onAnimate call
    // alone, with its own time.
    door->animateNode(node, 12345);
    door->animateNode(node, 12400);
    const std::vector<std::pair<std::string, std::string>> expected{
        {"if (typeof _qbxScriptCache == 'undefined') _qbxScriptCache = new Array(); "
         "_qbxScriptCache[0] = new Door();",
         "script"},
        {"try {_qbxScriptCache[0].Speed = 2.000000; } catch(e) {}", "script"},
        {"try { qbxRegisterBehaviorEventReceiver(typeof _qbxScriptCache[0].onMouseEvent != 'undefined', "
         "typeof _qbxScriptCache[0].onKeyEvent != 'undefined'); } catch(e) {}",
         "script"},
        {"_qbxScriptCache[0].onAnimate(qbxGetSceneNodeFromId(7), 12345);", "Door"},
        {"_qbxScriptCache[0].onAnimate(qbxGetSceneNodeFromId(7), 12400);", "Door"}};
    // The second half of a pair is the name the text ran under: "script" for the preparation and
    // the class name for the calls into the object.
    EXPECT_EQ(script.Scripts, expected);
    EXPECT_EQ(control.fake().ExtensionBehaviour, nullptr) << "cleared after each step";

    // A second behaviour of the class gets the next id.
    auto* second = door->clone(node, world.manager, nullptr);
    // The clone takes over the class and the properties but not the object id, so its first step
    // creates an object of its own in slot 1.
    second->animateNode(node, 1);
    EXPECT_EQ(script.Scripts.back().first, "_qbxScriptCache[1].onAnimate(qbxGetSceneNodeFromId(7), 1);");
    second->releaseReference();
    door->releaseReference();
}

TEST_F(ExtensionScripts, NothingInTheEditorOrWithoutAClass)
{
    // With no class name set there is nothing to create, and the step must end before it touches
    // the engine.
    scene::CKestoAnimatorExtensionScript unnamed(world.manager);
    unnamed.animateNode(node, 1);
    // Set before the behaviour is made and still set during its step, so the result does not
    // depend on when the flag is read.
    world.manager->parameters()->storeBool("ULX_Editor", true);
    scene::CKestoAnimatorExtensionScript edited(world.manager);
    edited.setClassName("Door");
    edited.animateNode(node, 1);
    world.manager->parameters()->storeBool("ULX_Editor", false);
    EXPECT_TRUE(script.Scripts.empty());
    // No object id may be used up either, or later behaviours would start from a shifted slot.
    EXPECT_EQ(script.NextId, 0);
}

TEST_F(ExtensionScripts, EventsReachTheScriptOnlyWhenAskedForAndNeverTheMiddleButton)
{
    // The test keeps its own reference to the end, so the pointer stays valid after the node lets
    // go of the behaviour.
    auto* door = new scene::CKestoAnimatorExtensionScript(world.manager);
    door->setClassName("Door");
    node->addAnimator(door);
    // This step gives the behaviour its slot 0; the texts it sends are then cleared, so the list
    // below holds event calls alone.
    door->animateNode(node, 0);
    script.Scripts.clear();
    door->handleEvent(keyEvent(65, true));
    EXPECT_TRUE(script.Scripts.empty()) << "nothing asked for yet";

    // As the native does it, while the behaviour is current.
    door->registerEventReceiver(false, false);
    EXPECT_TRUE(door->isRegisteredForInput()) << "registered also without wishes";
    door->registerEventReceiver(true, true);
    EXPECT_TRUE(door->wantsCameraEvents());
    // Ten events give eight texts, since the two of the middle button are dropped. The script's
    // numbers are 0 for a move, 1 for the wheel, 2 and 3 for the left button released and pressed,
    // 4 and 5 for the right one. The second argument carries the wheel's delta, here -1, and is 0
    // for the others.
    const SEngineEvent events[] = {mouseEvent(EMK_WHEEL, 0, 0, -1),         mouseEvent(EMK_LEFT_PRESSED, 1, 1),
                                   mouseEvent(EMK_LEFT_RELEASED, 1, 1),     mouseEvent(EMK_MIDDLE_PRESSED, 1, 1),
                                   mouseEvent(EMK_MIDDLE_RELEASED, 1, 1),   mouseEvent(EMK_RIGHT_PRESSED, 1, 1),
                                   mouseEvent(EMK_RIGHT_RELEASED, 1, 1),    mouseEvent(EMK_MOVED, 4, 4),
                                   keyEvent(65, true),                      keyEvent(65, false)};
    for (const SEngineEvent& e : events)
        EXPECT_FALSE(door->handleEvent(e));
    EXPECT_EQ(script.texts(), (std::vector<std::string>{
                                  "_qbxScriptCache[0].onMouseEvent(1,-1.000000);",
                                  "_qbxScriptCache[0].onMouseEvent(3,0.000000);",
                                  "_qbxScriptCache[0].onMouseEvent(2,0.000000);",
                                  "_qbxScriptCache[0].onMouseEvent(5,0.000000);",
                                  "_qbxScriptCache[0].onMouseEvent(4,0.000000);",
                                  "_qbxScriptCache[0].onMouseEvent(0,0.000000);",
                                  "_qbxScriptCache[0].onKeyEvent(65, true);",
                                  "_qbxScriptCache[0].onKeyEvent(65, false);",
                              }));
    for (const auto& s : script.Scripts)
        EXPECT_EQ(s.second, "Door");
    // The behaviour leaves the node and the manager's receivers before the test gives up the last
    // reference it holds.
    node->removeAnimator(door);
    world.manager->unregisterEventReceiver(door);
    door->releaseReference();
}

TEST_F(ExtensionScripts, OnACameraTheEventsComeThroughTheCamera)
{
    auto* camera = new CKestoCameraSceneNode(nullptr, root, world.manager, 8, {0, 0, 0}, {0, 0, 1});
    camera->releaseReference();
    auto* behaviour = new scene::CKestoAnimatorExtensionScript(world.manager);
    behaviour->setClassName("Look");
    camera->addAnimator(behaviour);
    behaviour->releaseReference();
    // registerEventReceiver is given no node, so the behaviour has to have met its camera before
    // that call.
    behaviour->animateNode(camera, 0);
    // One wish is enough: with keys alone the behaviour already wants the camera's events, and it
    // is not registered with the manager as well.
    behaviour->registerEventReceiver(false, true);
    EXPECT_FALSE(behaviour->isRegisteredForInput());
    EXPECT_TRUE(behaviour->wantsCameraEvents());
}

TEST_F(ExtensionScripts, TheFactoryMakesTheBehaviourAndItsRecordRoundTrips)
{
    auto* door = new scene::CKestoAnimatorExtensionScript(world.manager);
    door->setClassName("Door");
    door->properties().append(property(scene::EESPK_TEXT, "Say"));
    // The line break is stored as it is; turning it into an escape belongs to the script text, not
    // to the record.
    door->properties()[0]->Text = "line\nbreak";
    const std::vector<u8> bytes = behaviourRecordBytes(door);
    scene::ISceneNodeAnimator* read = readBehaviourRecord(bytes, node, world.manager, world.device);
    auto* back = dynamic_cast<scene::CKestoAnimatorExtensionScript*>(read);
    // The cast of a null pointer is null, so this catches a failed read as well as an object of
    // another class.
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->className().c_str(), "Door");
    ASSERT_EQ(back->properties().size(), 1u);
    EXPECT_STREQ(back->properties()[0]->Text.c_str(), "line\nbreak");
    EXPECT_EQ(behaviourRecordBytes(back), bytes);
    door->releaseReference();
}

// ---- action 24 ---------------------------------------------------------------------------------------

TEST_F(ExtensionScripts, TheActionsThreeTexts)
{
    auto* node5 = new scene::CEmptySceneNode(root, world.manager, 5);
    node5->releaseReference();
    CQBActionExtensionScript spin;
    spin.ClassName = "Spin";
    // With no properties the assignment text is empty, yet it is still sent, so a run always makes
    // three texts.
    spin.execute(node5, world.manager);
    spin.Properties.append(property(scene::EESPK_FLOAT, "Speed"));
    spin.Properties[0]->Float = 2;
    spin.execute(node5, world.manager);
    // Unlike the behaviour, the action keeps no slot: each run puts a new object into
    // _qbxScriptTmp, so nothing the script stored in the object before carries over.
    EXPECT_EQ(script.Scripts, (std::vector<std::pair<std::string, std::string>>{
                                  {"_qbxScriptTmp = new Spin();", "script"},
                                  {"", "script"},
                                  {"_qbxScriptTmp.execute(qbxGetSceneNodeFromId(5));", "Spin"},
                                  {"_qbxScriptTmp = new Spin();", "script"},
                                  {"_qbxScriptTmp.Speed = 2.000000; ", "script"},
                                  {"_qbxScriptTmp.execute(qbxGetSceneNodeFromId(5));", "Spin"}}));
    EXPECT_EQ(std::count(control.fake().Calls.begin(), control.fake().Calls.end(), "extension behaviour"), 0)
        << "the action does not make itself current";
}

TEST_F(ExtensionScripts, OnlyPlainClassNamesRegisterAScriptFile)
{
    struct Row
    {
        const char* folder;
        const char* className;
        const char* path;
    };
    // A separator is added when the folder lacks one and is not doubled when it ends in a slash or
    // a backslash. A null path means that nothing may be registered: for names with separators or
    // "..", and for a plain name when no script folder is set.
    const Row rows[] = {{"scripts", "Spin", "scripts/Spin.js"},    {"scripts/", "Spin", "scripts/Spin.js"},
                        {"c:\\s\\", "Spin", "c:\\s\\Spin.js"},     {"scripts", "../../etc/passwd", nullptr},
                        {"scripts", "a/b", nullptr},               {"scripts", "a\\b", nullptr},
                        {"scripts", "..", nullptr},                {"", "Spin", nullptr}};
    for (const Row& row : rows) {
        auto* file = new InMemoryWriteFile("scene.ksto");
        {
            // The inner scope ends the writer before the file it writes to is released.
            CKestoSerializer writer(file);
            writer.setScriptFolder(row.folder);
            CQBActionExtensionScript action;
            action.ClassName = row.className;
            // Writing the block is what registers the script file with the writer.
            action.writeBlock(&writer);
            const auto& files = writer.embeddedFiles();
            if (!row.path) {
                EXPECT_EQ(files.size(), 0u) << row.className;
            } else {
                ASSERT_EQ(files.size(), 1u) << row.className;
                EXPECT_STREQ(files[0].path.c_str(), row.path);
                // The stored name is the bare class name, without the folder and the extension.
                EXPECT_STREQ(files[0].storedName.c_str(), row.className);
                EXPECT_EQ(files[0].kindFlags, CKestoSerializer::FILE_SCRIPT);
            }
        }
        file->releaseReference();
    }
}

} // namespace

// The variable actions against a fake control interface: arithmetic and
// its saturation, comparisons of texts and numbers, variables made when
// missing, saves and loads, settings as attributes, and what they do
// without the player.

#include "tests/player/behaviours/BehaviourTestKinds.h"

#include "player/behaviours/CQBActionIf.h"
#include "player/behaviours/CQBActionSetOrChangeAVariable.h"
#include "player/behaviours/CQBActionStoreLoadVariable.h"
#include "tests/support/BehaviourTestKit.h"
#include "tests/support/FakeControlInterface.h"
#include "tests/support/Held.h"
#include "tests/support/KestoNodeTestKit.h"

#include <gtest/gtest.h>

#include <climits>

using namespace ulx;
using namespace ulx::test;

namespace {

using Op = CQBActionSetOrChangeAVariable::EOperation;

// Checks the variable actions against a fake control interface that keeps variables and saved
// values in memory and records calls as text. The helper here runs one set action directly,
// without a node or scene manager, and the tests then read back kind and value as one text such as
// "float 5". The actions reach the fake through an installed services object, and the table tests
// install a new one for each case so that no variable carries over. Nested lists are followed
// through actions that note when they run. The last tests cover attributes, clones and defaults.
void change(const char* name, s32 operation, const char* value, s32 valueType = 0)
{
    CQBActionSetOrChangeAVariable action;
    action.VariableName = name;
    action.Operation = operation;
    action.ValueType = valueType;
    action.Value = value;
    action.execute(nullptr, nullptr);
}

class QBVariableActions : public ::testing::Test
{
protected:
    // Makes a text variable even when the text is a number; the int helper below exists because
    // the kind shows in the results.
    void set(const char* name, const char* text)
    {
        IQBVariable* v = control.fake().getVariable(name, true);
        v->setString(text);
        v->releaseReference();
    }
    void setInt(const char* name, s32 value)
    {
        IQBVariable* v = control.fake().getVariable(name, true);
        v->setInt(value);
        v->releaseReference();
    }
    // Reading a value this way adds nothing to the recorded calls, so it can stand between an
    // action and a check of those calls.
    std::string value(const char* name) { return control.fake().value(name); }

    ControlInterfaceInstalled control;
};

TEST_F(QBVariableActions, ArithmeticOnAVariable)
{
    struct Case
    {
        const char* name;
        const char* start; // null: the variable does not exist
        // The values 7 and -1 lie outside the operations and leave the variable as it was, kind
        // included: "text 3" does not even become a float.
        s32 operation;
        // Given as text. One that is no number counts as 0, so adding "abc" to 3 leaves 3, though
        // the variable is now a float.
        const char* operand;
        // The kind comes first, then the value. Plain arithmetic gives a float, the integer
        // operations an int, and a set with a literal a text: 7 divided by 2 is "float 3.500000"
        // or "int 3".
        const char* result;
    } cases[] = {
        {"add to a missing variable", nullptr, Op::EO_ADD, "5", "float 5"},
        {"add a fraction", "5", Op::EO_ADD, "0.5", "float 5.500000"},
        {"subtract", "5", Op::EO_SUBTRACT, "7", "float -2"},
        {"divide", "7", Op::EO_DIVIDE, "2", "float 3.500000"},
        {"divide by 0", "7", Op::EO_DIVIDE, "0", "float 0"},
        {"integer division", "7", Op::EO_DIVIDE_INTEGER, "2", "int 3"},
        {"negative integer division", "-7", Op::EO_DIVIDE_INTEGER, "2", "int -3"},
        {"integer division by 0", "7", Op::EO_DIVIDE_INTEGER, "0", "int 0"},
        {"multiply", "1.5", Op::EO_MULTIPLY, "3", "float 4.500000"},
        {"integer multiplication", "1.5", Op::EO_MULTIPLY_INTEGER, "3", "int 4"},
        {"set a text", "12", Op::EO_SET, "abc", "text abc"},
        {"set makes a text variable of a number", nullptr, Op::EO_SET, "42", "text 42"},
        {"an operand that is no number", "3", Op::EO_ADD, "abc", "float 3"},
        {"an operation outside the list", "3", 7, "5", "text 3"},
        {"a negative operation", "3", -1, "5", "text 3"},
        // Integer results beyond the int range are its nearest end.
        {"integer division beyond the range", "1e20", Op::EO_DIVIDE_INTEGER, "1", "int 2147483647"},
        {"integer division below the range", "-1e20", Op::EO_DIVIDE_INTEGER, "3", "int -2147483648"},
        {"integer multiplication beyond the range", "100000", Op::EO_MULTIPLY_INTEGER, "100000", "int 2147483647"},
        {"integer multiplication below the range", "-100000", Op::EO_MULTIPLY_INTEGER, "100000",
         "int -2147483648"},
        {"integer multiplication of infinity", "1e38", Op::EO_MULTIPLY_INTEGER, "1e38", "int 2147483647"},
        {"integer division of NaN", "0", Op::EO_MULTIPLY_INTEGER, "1e39", "int 0"},
    };
    // Integer results are cut towards zero after the calculation: 1.5 times 3 is 4.5 and becomes
    // 4, and -7 by 2 becomes -3. In single precision 1e38 times 1e38 overflows to infinity and
    // ends at the top of the range. 1e39 is already infinity there, and 0 times infinity is NaN,
    // which becomes 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new interface for each case, so "x" is missing unless this case creates it.
        ControlInterfaceInstalled local;
        if (c.start) {
            IQBVariable* v = local.fake().getVariable("x", true);
            v->setString(c.start);
            v->releaseReference();
        }
        change("x", c.operation, c.operand);
        EXPECT_EQ(local.fake().value("x"), c.result);
        EXPECT_EQ(local.fake().Calls.back(), "changed x") << "told also when nothing changed";
    }
}

TEST_F(QBVariableActions, TheOperandMayBeAnotherVariable)
{
    setInt("lives", 3);
    set("bonus", "2");
    // The last argument makes "BONUS" the name of a variable and not a text. Its 2 is added to 3,
    // and the int becomes a float.
    change("Lives", Op::EO_ADD, "BONUS", 1);
    EXPECT_EQ(value("lives"), "float 5");
    // The last call is the change notice, so the operand's lookup is the one before it. A creating
    // lookup would end in "create".
    EXPECT_EQ(control.fake().Calls[control.fake().Calls.size() - 2], "getVariable BONUS") << "not created";

    // A missing operand variable stops the action after the target lookup.
    control.fake().Calls.clear();
    change("lives", Op::EO_SET, "nothing", 1);
    EXPECT_EQ(value("lives"), "float 5");
    // The target is looked up first and created if needed, then the operand without creating it.
    // No change notice follows, because the action ends there.
    EXPECT_EQ(control.fake().Calls, (std::vector<std::string>{"getVariable lives create", "getVariable nothing"}));
    EXPECT_EQ(value("nothing"), "missing");

    // Set copies the operand variable's kind and value.
    setInt("count", 7);
    change("copy", Op::EO_SET, "count", 1);
    // A literal would have given a text; the variable passes on its int kind.
    EXPECT_EQ(value("copy"), "int 7");
}

TEST_F(QBVariableActions, Comparisons)
{
    struct Case
    {
        const char* name;
        s32 kind; // 0 text, 1 int, -1 missing
        const char* start;
        // The values 4 and -1 are no comparisons and count as not met, so the else list runs. A
        // set action with an unknown operation does nothing instead.
        s32 comparison;
        // Numbers are compared with a small tolerance: against 3, 3.0000005 is equal and 3.00001
        // is not. Two texts that are both numbers compare as numbers, so 10 is bigger than 9,
        // although "10" sorts before "9" as text.
        const char* operand;
        bool holds;
    } cases[] = {
        {"texts differ in case", 0, "abc", CQBActionIf::EC_EQUAL, "ABC", false},
        {"texts equal", 0, "abc", CQBActionIf::EC_EQUAL, "abc", true},
        {"texts not equal", 0, "abc", CQBActionIf::EC_NOT_EQUAL, "ABC", true},
        {"an integer and a near float text", 1, "3", CQBActionIf::EC_EQUAL, "3.0000005", true},
        {"an integer and a farther text", 1, "3", CQBActionIf::EC_EQUAL, "3.00001", false},
        {"numbers in texts compare as numbers", 0, "10", CQBActionIf::EC_BIGGER, "9", true},
        {"smaller", 0, "10", CQBActionIf::EC_SMALLER, "9", false},
        {"missing is 0 against a number", -1, nullptr, CQBActionIf::EC_EQUAL, "0", true},
        {"missing is the integer 0, not a text", -1, nullptr, CQBActionIf::EC_EQUAL, "abc", true},
        {"missing is smaller than 1", -1, nullptr, CQBActionIf::EC_SMALLER, "1", true},
        {"a comparison outside the list", 1, "3", 4, "3", false},
        {"a negative comparison", 1, "3", -1, "3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControlInterfaceInstalled local;
        // A kind of -1 creates nothing here, so the action itself has to make the variable. It
        // becomes the int 0, and since "abc" also reads as 0, the two are equal.
        if (c.kind >= 0) {
            IQBVariable* v = local.fake().getVariable("v", true);
            if (c.kind == 0)
                v->setString(c.start);
            else
                v->setInt(std::atoi(c.start));
            v->releaseReference();
        }
        std::vector<std::string> notes;
        CQBActionIf action;
        action.VariableName = "v";
        action.Comparison = c.comparison;
        action.Value = c.operand;
        action.setThenList(Held<CQBActionHandler>(listOf({new NotingAction(&notes, "then")})).get());
        action.setElseList(Held<CQBActionHandler>(listOf({new NotingAction(&notes, "else")})).get());
        action.execute(nullptr, nullptr);
        // Exactly one note is expected, so running both lists or neither fails as well.
        EXPECT_EQ(notes, std::vector<std::string>{c.holds ? "run then" : "run else"});
        if (c.kind < 0) {
            EXPECT_EQ(local.fake().value("v"), "int 0") << "created, and it stays";
        }
    }
}

TEST_F(QBVariableActions, AComparisonRunsItsListOnTheNodeItWasRunWith)
{
    auto* device = new BehaviourTestDevice();
    scene::ISceneNode* root = device->sceneManager()->rootNode();
    std::vector<std::string> notes;
    auto* then = new NotingAction(&notes, "then");
    Held<CQBActionHandler> outer(new CQBActionHandler(nullptr, nullptr));
    auto* action = new CQBActionIf();
    // No "v" exists, so it counts as 0 and equals the "0" below under the default comparison.
    action->VariableName = "v";
    action->Value = "0";
    action->setThenList(Held<CQBActionHandler>(listOf({then})).get());
    outer->add(action);
    // The outer list holds its own reference, so the action can still be used through this pointer
    // further down.
    action->releaseReference();
    outer->runAll(root, device->sceneManager());
    // The node has travelled from the outer list through the condition into the nested list.
    EXPECT_EQ(then->Nodes, std::vector<scene::ISceneNode*>{root});
    // Without a list nothing runs and nothing fails.
    action->setThenList(nullptr);
    outer->runAll(root, device->sceneManager());
    EXPECT_EQ(notes.size(), 1u);
    device->releaseReference();
}

TEST_F(QBVariableActions, SavesAndLoads)
{
    CQBActionStoreLoadVariable save;
    save.VariableName = "missing";
    save.Load = false;
    save.execute(nullptr, nullptr);
    EXPECT_EQ(value("missing"), "missing") << "a save does not create";
    EXPECT_TRUE(control.fake().Stored.empty());
    // One lookup without creating, and no save request after it.
    EXPECT_EQ(control.fake().Calls, std::vector<std::string>{"getVariable missing"});

    setInt("score", 12);
    save.VariableName = "SCORE";
    save.execute(nullptr, nullptr);
    // The entry carries the variable's own spelling, "score", and not the "SCORE" given to the
    // action.
    EXPECT_EQ(control.fake().Stored["score"], "12");

    CQBActionStoreLoadVariable load;
    load.VariableName = "fresh";
    // Only the store knows this name; there is no variable called "fresh" yet.
    control.fake().Stored["fresh"] = "7";
    load.execute(nullptr, nullptr);
    // A loaded value is a text even when it looks like a number; the arithmetic converts it when
    // needed.
    EXPECT_EQ(value("fresh"), "text 7") << "a load creates the variable";
    EXPECT_EQ(control.fake().Calls.back(), "load fresh");
}

TEST_F(QBVariableActions, NothingHappensWithoutThePlayerOrAName)
{
    // An empty name.
    change("", Op::EO_SET, "1");
    CQBActionIf emptyIf;
    emptyIf.VariableName = "";
    emptyIf.execute(nullptr, nullptr);
    CQBActionStoreLoadVariable emptyStore;
    // The name is left at its default, which is empty and therefore stops the action as well.
    emptyStore.execute(nullptr, nullptr);
    EXPECT_TRUE(control.fake().Calls.empty());

    // A services object without a control interface, then none at all.
    std::vector<std::string> notes;
    {
        ControlInterfaceInstalled without;
        // The services object stays installed but has no control interface, so the actions have to
        // check for both.
        without.services()->setControlInterface(nullptr);
        CQBActionIf action;
        action.VariableName = "v";
        action.setThenList(Held<CQBActionHandler>(listOf({new NotingAction(&notes, "then")})).get());
        action.setElseList(Held<CQBActionHandler>(listOf({new NotingAction(&notes, "else")})).get());
        action.execute(nullptr, nullptr);
        change("v", Op::EO_SET, "1");
        CQBActionStoreLoadVariable store;
        store.VariableName = "v";
        store.execute(nullptr, nullptr);
    }
    // Without a player not even the else list runs. This differs from a comparison that fails,
    // which does run it.
    EXPECT_TRUE(notes.empty());
    // The fixture's own interface must not be used in place of the missing one.
    EXPECT_TRUE(control.fake().Calls.empty());
}

TEST_F(QBVariableActions, NamesOfAnyBytesReachTheControlInterfaceAsNames)
{
    // Path parts, a line break, bytes that are not valid UTF-8, and "%s%n", which would do harm if
    // a name were ever used as a format string.
    const std::string names[] = {"../x", "a/b", "line\nfeed", "\xff\xfe", "C:\\Windows\\x", "%s%n"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        change(name.c_str(), Op::EO_SET, name.c_str());
        EXPECT_EQ(value(name.c_str()), "text " + name);
        CQBActionStoreLoadVariable save;
        save.VariableName = name.c_str();
        save.Load = false;
        save.execute(nullptr, nullptr);
        // The entry is found under the exact bytes of the name, and its value is the same text
        // because the set action above stored the name as the value.
        EXPECT_EQ(control.fake().Stored[name], name);
    }
}

TEST_F(QBVariableActions, SettingsTravelAsAttributes)
{
    auto* set = new CQBActionSetOrChangeAVariable();
    set->VariableName = "score";
    set->Operation = Op::EO_SUBTRACT;
    set->ValueType = 1;
    set->Value = "penalty";
    Attributes setBag;
    set->writeAttributes(setBag.get(), nullptr, nullptr);
    EXPECT_EQ(setBag.keys(), (std::vector<std::string>{"VariableName", "Operation", "ValueType", "Value"}));
    // Enums travel as their texts and not as numbers, so this spelling is part of the attribute
    // format and has to match exactly.
    EXPECT_STREQ(setBag->fetchEnum("Operation"), "Substract (-)");
    EXPECT_STREQ(setBag->fetchEnum("ValueType"), "Variable");
    CQBActionSetOrChangeAVariable setRead;
    setRead.readAttributes(setBag.get(), nullptr, nullptr);
    EXPECT_STREQ(setRead.VariableName.c_str(), "score");
    EXPECT_EQ(setRead.Operation, Op::EO_SUBTRACT);
    EXPECT_EQ(setRead.ValueType, 1);
    EXPECT_STREQ(setRead.Value.c_str(), "penalty");
    Attributes empty;
    setRead.readAttributes(empty.get(), nullptr, nullptr);
    EXPECT_EQ(setRead.Operation, -1) << "absent: outside the list, so the action does nothing";

    auto* condition = new CQBActionIf();
    condition->Comparison = CQBActionIf::EC_SMALLER;
    // The set action belongs to the list from here on, so the test does not release it separately;
    // it goes with the condition.
    condition->setThenList(Held<CQBActionHandler>(listOf({set})).get());
    Attributes ifBag;
    condition->writeAttributes(ifBag.get(), nullptr, nullptr);
    // "Else" is among the keys although no else list is set; reading it back gives null.
    EXPECT_EQ(ifBag.keys(),
              (std::vector<std::string>{"VariableName", "If", "ValueType", "Value", "Action", "Else"}));
    EXPECT_STREQ(ifBag->fetchEnum("If"), "Is smaller than (<)");
    CQBActionIf ifRead;
    ifRead.readAttributes(ifBag.get(), nullptr, nullptr);
    EXPECT_EQ(ifRead.Comparison, CQBActionIf::EC_SMALLER);
    EXPECT_EQ(ifRead.thenList(), condition->thenList()) << "the bag hands the list itself";
    EXPECT_EQ(ifRead.elseList(), nullptr);

    CQBActionStoreLoadVariable store;
    for (bool load : {true, false}) {
        store.Load = load;
        Attributes bag;
        store.writeAttributes(bag.get(), nullptr, nullptr);
        EXPECT_STREQ(bag->fetchEnum("Mode"), load ? "Load Variable" : "Save Variable");
        CQBActionStoreLoadVariable read;
        // Starts at the opposite value, so a read that did nothing would fail the check.
        read.Load = !load;
        read.readAttributes(bag.get(), nullptr, nullptr);
        EXPECT_EQ(read.Load, load);
    }
    CQBActionStoreLoadVariable absent;
    absent.readAttributes(empty.get(), nullptr, nullptr);
    EXPECT_FALSE(absent.Load) << "an absent mode saves";

    // Clones copy everything, nested lists as their own copies.
    Held<IQBAction> copy(condition->clone());
    auto* ifCopy = static_cast<CQBActionIf*>(copy.get());
    EXPECT_EQ(ifCopy->Comparison, CQBActionIf::EC_SMALLER);
    ASSERT_NE(ifCopy->thenList(), nullptr);
    // A clone gets a nested list of its own, while the attribute bag above passed on the same
    // list. Changing the clone's actions therefore leaves the source alone.
    EXPECT_NE(ifCopy->thenList(), condition->thenList());
    EXPECT_EQ(static_cast<CQBActionSetOrChangeAVariable*>(ifCopy->thenList()->action(0))->Value, "penalty");
    condition->releaseReference();
}

TEST(QBVariableActionDefaults, MatchTheirKinds)
{
    CQBActionSetOrChangeAVariable set;
    // The type ids here are plain numbers, so renumbering the action types fails this test.
    EXPECT_EQ(set.typeId(), 16);
    EXPECT_EQ(set.Operation, 0);
    EXPECT_EQ(set.ValueType, 0);
    EXPECT_STREQ(set.Value.c_str(), "0");
    CQBActionIf condition;
    EXPECT_EQ(condition.typeId(), 17);
    // The default operand is "1" here but "0" for a set action.
    EXPECT_STREQ(condition.Value.c_str(), "1");
    EXPECT_EQ(condition.thenList(), nullptr);
    CQBActionStoreLoadVariable store;
    EXPECT_EQ(store.typeId(), 19);
    // A new action loads, whereas one read from attributes without a mode saves.
    EXPECT_TRUE(store.Load);
}

} // namespace

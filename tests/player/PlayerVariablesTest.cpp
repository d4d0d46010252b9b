// The player's variables: the case-blind list, the node and system
// variables that read and write live properties, the registry store, the
// current extension-script behaviour and the registered action lists.

#include "tests/player/PlayerTestSupport.h"

#include "platform/registry/CFileRegistryStore.h"
#include "player/CPlayerRegistry.h"
#include "player/IQBActionHandler.h"
#include "player/IQBVariable.h"
#include "player/behaviours/CKestoAnimatorCameraFPS.h"
#include "player/behaviours/CKestoAnimatorKeyboardControlled.h"
#include "player/behaviours/CQBActionShoot.h"
#include "tests/support/QBActionDoubles.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace ulx;
using namespace ulx::test;
using namespace ulx::test::playerkit;

namespace {

// ---- behaviours and actions the node variables reach ---------------------------

class FakeCameraFPS : public scene::CKestoAnimatorCameraFPS
{
public:
    void animateNode(scene::ISceneNode*, u32) override {}
    scene::ISceneNodeAnimator* clone(scene::ISceneNode*, scene::ISceneManager*, void*) override { return nullptr; }
    s32 typeId() const override { return 104; }
    f32 moveSpeed() const override { return Speed; }
    void setMoveSpeed(f32 speed) override { Speed = speed; }
    f32 rotateSpeed() const override { return 0; }
    void setRotateSpeed(f32) override {}
    void setKeyMap(const scene::SCamKeyMap*, s32) override {}
    void setVerticalMovement(bool) override {}
    // Starts at a different value from the keyboard fake's 0.2 and the game character's 50 in the
    // movement speed test, so the number read back shows which behaviour answered.
    f32 Speed = 0.1f;
};

class FakeKeyboardControlled : public scene::CKestoAnimatorKeyboardControlled
{
public:
    void animateNode(scene::ISceneNode*, u32) override {}
    scene::ISceneNodeAnimator* clone(scene::ISceneNode*, scene::ISceneManager*, void*) override { return nullptr; }
    s32 typeId() const override { return 115; }
    f32 moveSpeed() const override { return Speed; }
    void setMoveSpeed(f32 speed) override { Speed = speed; }
    f32 Speed = 0.2f;
};

using FakeCharacter = SelectorTakingBehaviour<scene::CKestoAnimatorGameAI>;
using FakeCollisionResponse = SelectorTakingBehaviour<scene::CKestoAnimatorCollisionResponse>;

// Holds the damage in a plain field, so a test can check what reached the action without going
// through the player's read path.
class FakeShoot : public StubActionOf<CQBActionShoot>
{
public:
    explicit FakeShoot(s32 damage) : Damage(damage) {}
    // Must match the number ShootingBehaviour::findActionOfType compares with, or the shoot action
    // is not found through that behaviour.
    s32 typeId() const override { return 13; }
    s32 damage() const override { return Damage; }
    void setDamage(s32 damage) override { Damage = damage; }
    s32 Damage;
};

// A behaviour whose action lists hold a shoot action, or none.
class ShootingBehaviour : public TypedBehaviour
{
public:
    // Takes over the reference the caller got from new and adds none of its own; the destructor
    // gives it back. A null shoot action is allowed and stands for a behaviour without one.
    explicit ShootingBehaviour(FakeShoot* shoot) : TypedBehaviour(111), Shoot(shoot) {}
    ~ShootingBehaviour() override
    {
        if (Shoot)
            Shoot->releaseReference();
    }
    // Hands out the pointer without adding a reference, so it stays valid only while something
    // else holds the action, normally this behaviour. With a null Shoot, type 13 also yields null.
    IQBAction* findActionOfType(s32 type) override { return type == 13 ? Shoot : nullptr; }
    FakeShoot* Shoot;
};

// Stands in as an action list with an identity and a reference count; running it does nothing,
// because the registration test looks only at indices and counts.
class CountedActionList : public StubActionList
{
public:
    void runAll(scene::ISceneNode*, scene::ISceneManager*) override {}
};

// A player whose current scene manager is a fake one, with a sound engine.
class PlayerVariables : public ::testing::Test
{
protected:
    // Both fakes already exist here, since the member initialisers run before this body. The raw
    // pointers are kept in the fixture as well, so tests can change the fakes behind the player's
    // back.
    PlayerVariables()
    {
        player.currentSceneManager = scenes;
        player.soundEngine = sound;
    }

    // A node of that name below the root, owned by the tree.
    scene::ISceneNode* node(const char* name)
    {
        auto* n = addNode<scene::FakeSceneNode>(scenes->rootNode());
        n->setNameText(name);
        return n;
    }

    // The variable's value after a fresh read.
    std::string read(const char* name)
    {
        // Passes false for create, so reading an unknown name yields "null" and does not add a
        // variable to the list. The tests that count the list afterwards rely on this.
        IQBVariable* variable = player.getVariable(name, false);
        if (!variable)
            return "null";
        // The kind goes in front of the text, so an expectation such as "int 0" also fails when a
        // float 0 comes back. Float is what remains when the variable is neither string nor int.
        std::string out = variable->isString() ? "text " : variable->isInt() ? "int " : "float ";
        out += variable->valueAsText();
        variable->releaseReference();
        return out;
    }

    // Sets the value the script way: through a variable, then the player is
    // told.
    template <class T>
    void write(const char* name, T value)
    {
        // Create is true, so a name that addresses no node would be added to the list. A list
        // still empty after a write therefore shows that the name was taken as a node variable.
        IQBVariable* variable = player.getVariable(name, true);
        // A failed assertion returns from this helper only, not from the test that called it, and
        // it keeps the null pointer from being used below.
        ASSERT_NE(variable, nullptr);
        if constexpr (std::is_same_v<T, const char*>)
            variable->setString(value);
        else if constexpr (std::is_integral_v<T>)
            variable->setInt(value);
        else
            variable->setFloat(value);
        // Setting the value and telling the player belong together: the tests look at the live
        // property only after both. The reference is released last because the player still needs
        // the variable here.
        player.onVariableChanged(variable);
        variable->releaseReference();
    }

    // Declared before the two pointers but wired to them in the constructor body, when all three
    // members are initialised.
    CPlayer player;
    scene::FakeSceneManager* scenes = new scene::FakeSceneManager();
    sonavert::test::StubSoundEngine* sound = new sonavert::test::StubSoundEngine();
};

// ---- the list -----------------------------------------------------------------------

TEST_F(PlayerVariables, NamesDifferingInTheCaseOfLettersAreOneVariable)
{
    // The odd pairs are chosen by distance: upper and lower case ASCII letters differ by 0x20, and
    // so do 0x89 and 0xa9, and "[" (0x5b) and "{" (0x7b). Folding by that bit alone, without
    // checking for A to Z, would wrongly merge them.
    struct Case
    {
        const char* first;
        const char* second;
        bool same;
    } cases[] = {
        {"Score", "SCORE", true},
        {"score", "sCoRe", true},
        {"Score", "Score ", false},
        {"Score1", "Score", false},
        // Only A to Z fold; other bytes compare as they are.
        {"caf\xc3\x89", "caf\xc3\xa9", false},
        {"a[b", "A{B", false},
        {"\x01\xff", "\x01\xff", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " / " + c.second);
        // A fresh player for each case, so the size checked below counts this pair's variables and
        // none from earlier cases.
        CPlayer local;
        IQBVariable* first = local.getVariable(c.first, true);
        IQBVariable* second = local.getVariable(c.second, true);
        // Compares the pointers, not the names: equal names must give the very same object, so
        // that a value set through one spelling is seen through the other.
        EXPECT_EQ(first == second, c.same);
        EXPECT_EQ(local.variables.size(), c.same ? 1u : 2u);
        EXPECT_STREQ(local.variables[0]->name(), c.first) << "the first spelling stays";
        first->releaseReference();
        second->releaseReference();
    }
}

TEST_F(PlayerVariables, CreateAppendsOneVariableAndWithoutItNothingIsMade)
{
    // Null has two causes here: an unknown name without create, and a null name even with create.
    // Neither may leave an entry in the list.
    EXPECT_EQ(player.getVariable("lives", false), nullptr);
    EXPECT_EQ(player.getVariable(nullptr, true), nullptr);
    EXPECT_EQ(player.variables.size(), 0u);

    IQBVariable* lives = player.getVariable("lives", true);
    ASSERT_NE(lives, nullptr);
    EXPECT_EQ(player.variables.size(), 1u);
    EXPECT_EQ(player.variables[0], lives);
    EXPECT_EQ(lives->getReferenceCount(), 2) << "the list's and the caller's";
    EXPECT_TRUE(lives->isInt()) << "a new variable is the integer 0";
    EXPECT_EQ(lives->valueAsInt(), 0);
    lives->setInt(3);

    IQBVariable* again = player.getVariable("LIVES", false);
    EXPECT_EQ(again, lives);
    EXPECT_EQ(again->valueAsInt(), 3);
    // The list, lives and again each hold one reference. After the two releases below, the list's
    // own reference keeps the variable alive.
    EXPECT_EQ(lives->getReferenceCount(), 3);
    again->releaseReference();
    lives->releaseReference();
    EXPECT_EQ(player.variables.size(), 1u);
}

// ---- node and system variables ---------------------------------------------------------

TEST_F(PlayerVariables, SoundVolumeIsAPercentageOfTheEnginesVolume)
{
    // The node must exist for "#hero.soundvolume" to count as a node variable; without it the name
    // would become an ordinary stored one.
    node("hero");
    struct Read
    {
        // The percentage is held between 0 and 100: a volume of 2.0 would be 200 and reads 100,
        // -0.5 would be -50 and reads 0. NaN, which compares false with any bound, has to come out
        // as 0.
        f32 volume;
        const char* expected;
    } reads[] = {{0.5f, "float 50"}, {1.0f, "float 100"}, {2.0f, "float 100"}, {-0.5f, "float 0"}, {NAN, "float 0"}};
    for (const Read& r : reads) {
        SCOPED_TRACE(r.volume);
        sound->MasterVolume = r.volume;
        EXPECT_EQ(read("#system.soundvolume"), r.expected);
        EXPECT_EQ(read("#hero.soundvolume"), r.expected) << "a node changes nothing";
    }

    struct Write
    {
        // Writing divides by 100 and holds the result between 0 and 1: 150 gives 1.5 and so 1, -20
        // gives 0. Infinity ends at the upper bound, NaN at 0.
        f32 value;
        f32 volume;
    } writes[] = {{150, 1.0f}, {50, 0.5f}, {0, 0.0f}, {-20, 0.0f}, {NAN, 0.0f}, {INFINITY, 1.0f}};
    for (const Write& w : writes) {
        SCOPED_TRACE(w.value);
        // No case expects 0.25, so a write that does nothing cannot pass by chance. The volume is
        // put back before the second write for the same reason.
        sound->MasterVolume = 0.25f;
        write("#system.soundvolume", w.value);
        EXPECT_EQ(sound->MasterVolume, w.volume);
        sound->MasterVolume = 0.25f;
        write("#hero.soundvolume", w.value);
        EXPECT_EQ(sound->MasterVolume, w.volume);
    }
    sound->MasterVolume = 0.25f;
    write("#system.soundvolume", "80");
    // Exact comparison works because 80 divided by 100 in single precision rounds to the same
    // value as the literal 0.8f.
    EXPECT_EQ(sound->MasterVolume, 0.8f) << "a text is read as its number";
    EXPECT_EQ(player.variables.size(), 0u) << "node variables are never listed";

    // Without a sound engine the volume reads 0 and writes nothing.
    sound->drop();
    // Cleared right after the drop, so the player no longer points at an engine whose reference
    // was given up. The reading then changes kind as well, from float to the integer 0.
    player.soundEngine = nullptr;
    EXPECT_EQ(read("#system.soundvolume"), "int 0");
    // Has no expectation of its own: the write merely has to come back without an engine to write
    // to.
    write("#system.soundvolume", 50.0f);
}

TEST_F(PlayerVariables, HealthIsTakenAsDamageFromTheNodeOrSetWhenItRises)
{
    scene::ISceneNode* hero = node("hero");
    auto* character = attach(hero, new FakeCharacter(113));
    EXPECT_EQ(read("#hero.health"), "int 100");

    // A drop is dealt as old minus new, 100 to 30 being 70; an equal or higher value is set
    // directly. For INT_MIN the difference is 100 + 2147483648 = 2147483748, above INT_MAX, so it
    // is capped there. In the last row the value rises, so it is set and no damage is worked out.
    struct Case
    {
        const char* name;
        s32 health;
        s32 written;
        s32 damage;  // -1: none, the health set instead
    } cases[] = {
        {"lower", 100, 30, 70},
        {"higher", 100, 120, -1},
        {"the same", 100, 100, -1},
        {"to zero", 100, 0, 100},
        {"below zero", 10, -5, 15},
        // The difference is wider than an int: the largest hit.
        {"far below", 100, INT_MIN, INT_MAX},
        {"from far below", INT_MIN, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the health in place directly, past the player, and empties both records, so that
        // what they hold afterwards comes from this one write.
        character->Health = c.health;
        character->Damages.clear();
        character->Sets.clear();
        write("#hero.health", c.written);
        if (c.damage < 0) {
            EXPECT_TRUE(character->Damages.empty());
            // Comparing the whole list checks the value and that it was set exactly once.
            EXPECT_EQ(character->Sets, std::vector<s32>{c.written});
        } else {
            ASSERT_EQ(character->Damages.size(), 1u);
            EXPECT_EQ(character->Damages[0].first, c.damage);
            EXPECT_EQ(character->Damages[0].second, hero) << "the node itself deals the damage";
            EXPECT_TRUE(character->Sets.empty());
        }
    }

    // A node without a game character reads 0 and takes nothing.
    node("rock");
    EXPECT_EQ(read("#rock.health"), "int 0");
    write("#rock.health", 5);
    EXPECT_EQ(read("#system.health"), "int 0");
}

TEST_F(PlayerVariables, MovementSpeedGoesToTheCameraElseTheKeyboardCharacterElseTheGameCharacter)
{
    struct Case
    {
        const char* name;
        bool camera, keyboard, character;
        const char* owner;
    } cases[] = {
        {"all three", true, true, true, "camera"},
        {"keyboard and character", false, true, true, "keyboard"},
        {"camera and character", true, false, true, "camera"},
        {"character", false, false, true, "character"},
        {"none", false, false, false, "none"},
    };
    // All the nodes hang below the same root, so each case needs its own name, n0 to n4; with a
    // shared name a lookup could reach an earlier case's node.
    s32 index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string nodeName = "n" + std::to_string(index++);
        scene::ISceneNode* n = node(nodeName.c_str());
        // The game character first in the list: the order of the kinds
        // decides, not the order of the behaviours.
        FakeCharacter* character = c.character ? attach(n, new FakeCharacter(113)) : nullptr;
        FakeKeyboardControlled* keyboard = c.keyboard ? attach(n, new FakeKeyboardControlled()) : nullptr;
        FakeCameraFPS* camera = c.camera ? attach(n, new FakeCameraFPS()) : nullptr;
        if (character)
            character->Speed = 50;

        const std::string name = "#" + nodeName + ".movementspeed";
        const std::string owner = c.owner;
        // A float that is a whole number shows no decimals, so 50 reads "float 50" while 0.1 reads
        // "float 0.100000". With no behaviour to ask, the answer is the integer 0, not a float.
        const char* expected = owner == "camera"     ? "float 0.100000"
                               : owner == "keyboard" ? "float 0.200000"
                               : owner == "character" ? "float 50"
                                                      : "int 0";
        EXPECT_EQ(read(name.c_str()), expected);

        // The checks below cover both sides: the owner must take 0.75 and the other attached
        // behaviours must keep the speed they started with. For the node without behaviours the
        // write just has to do no harm.
        write(name.c_str(), 0.75f);
        if (camera) {
            EXPECT_EQ(camera->Speed, owner == "camera" ? 0.75f : 0.1f);
        }
        if (keyboard) {
            EXPECT_EQ(keyboard->Speed, owner == "keyboard" ? 0.75f : 0.2f);
        }
        if (character) {
            EXPECT_EQ(character->Speed, owner == "character" ? 0.75f : 50.0f);
        }
    }
}

TEST_F(PlayerVariables, DamageReadsTheLastShootActionAndWritesEveryOne)
{
    scene::ISceneNode* gun = node("gun");
    auto* first = attach(gun, new ShootingBehaviour(new FakeShoot(10)));
    // A behaviour without a shoot action sits between the two that have one, and one of another
    // type comes after them. The search must pass over both: the reading is 25 from the last shoot
    // action, not 0 from the last behaviour.
    attach(gun, new ShootingBehaviour(nullptr));
    auto* last = attach(gun, new ShootingBehaviour(new FakeShoot(25)));
    attach(gun, new TypedBehaviour(107));
    EXPECT_EQ(read("#gun.damage"), "int 25");

    write("#gun.damage", 40);
    EXPECT_EQ(first->Shoot->Damage, 40);
    EXPECT_EQ(last->Shoot->Damage, 40);
    // The text becomes an integer by dropping the fraction, so "7.9" gives 7 and not 8.
    write("#gun.damage", "7.9");
    EXPECT_EQ(first->Shoot->Damage, 7);

    node("unarmed");
    EXPECT_EQ(read("#unarmed.damage"), "int 0");
}

TEST_F(PlayerVariables, SlidingValueIsFixedBeforeItIsSet)
{
    scene::ISceneNode* walker = node("walker");
    auto* response = attach(walker, new FakeCollisionResponse(103));
    response->Sliding = 0.25f;
    EXPECT_EQ(read("#walker.colsmalldistance"), "float 0.250000");

    write("#walker.colsmalldistance", 0.01f);
    // The record keeps the order of calls, so this fails if the value is set before the fix, if
    // either call is missing or if one is made twice.
    EXPECT_EQ(response->Notes, (std::vector<std::string>{"fix", "set 0.010000"}));
    EXPECT_EQ(response->Sliding, 0.01f);
}

TEST_F(PlayerVariables, PropertiesOutsideTheTableReadZeroAndWriteNothing)
{
    // Hero carries both a game character and a collision response, so a name that was matched too
    // loosely would have something to change.
    scene::ISceneNode* hero = node("hero");
    auto* character = attach(hero, new FakeCharacter(113));
    auto* response = attach(hero, new FakeCollisionResponse(103));
    // Properties compare exactly, in lower case.
    for (const char* name : {"#hero.Health", "#hero.speed", "#hero.health ", "#hero.position", "#hero.x.health",
                             "#system.damage", "#system.movementspeed"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(read(name), "int 0");
        // The write asks for creation, yet the list must stay empty: the node or system part was
        // recognised, and only the property is unknown. For "#hero.x.health" this means the node
        // name ends at the first dot; "hero.x" names no node and would have been stored as a plain
        // variable.
        write(name, 3);
    }
    EXPECT_EQ(character->Health, 100);
    EXPECT_TRUE(character->Sets.empty());
    EXPECT_TRUE(character->Damages.empty());
    EXPECT_TRUE(response->Notes.empty());
    EXPECT_EQ(sound->MasterVolume, 1.0f);
    EXPECT_EQ(player.variables.size(), 0u);
}

TEST_F(PlayerVariables, NamesThatAddressNoNodeAreOrdinaryVariables)
{
    scene::ISceneNode* hero = node("hero");
    auto* character = attach(hero, new FakeCharacter(113));
    // Each name misses in its own way: no such node, a node name in the wrong case, no dot,
    // nothing after the dot, no leading "#", or next to nothing at all. Node names thus compare
    // exactly, unlike the names in the variable list.
    for (const char* name : {"#nobody.health", "#HERO.health", "#hero", "#hero.", "hero.health", "#", ""}) {
        SCOPED_TRACE(name);
        IQBVariable* variable = player.getVariable(name, true);
        ASSERT_NE(variable, nullptr);
        EXPECT_TRUE(variable->isInt()) << "a plain, stored variable";
        EXPECT_EQ(variable->valueAsInt(), 0);
        variable->setInt(5);
        player.onVariableChanged(variable);
        variable->releaseReference();
        // Reads through a new lookup without create, so the 5 must come from the variable stored
        // in the list.
        EXPECT_EQ(read(name), "int 5");
    }
    // One entry for each of the seven names above; the lookups in read added none.
    EXPECT_EQ(player.variables.size(), 7u);
    EXPECT_EQ(character->Health, 100);
    EXPECT_TRUE(character->Sets.empty());

    // Asked for while no scene is current, a node name is a name.
    auto* villain = attach(node("villain"), new FakeCharacter(113));
    // The node still exists, but without a current scene the player cannot look it up, so the name
    // is stored as plain text.
    player.currentSceneManager = nullptr;
    IQBVariable* plain = player.getVariable("#villain.health", true);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(player.variables.size(), 8u);
    plain->setInt(1);
    player.onVariableChanged(plain);
    // Put back only after the change was reported, so that report ran without a scene and the 1
    // could not reach the villain as damage.
    player.currentSceneManager = scenes;
    EXPECT_TRUE(villain->Damages.empty());
    // Once listed, the stored variable is found first, scene or not.
    IQBVariable* again = player.getVariable("#villain.health", false);
    // The same pointer proves that the list is searched before the nodes: a node variable would
    // have been a new object.
    EXPECT_EQ(again, plain);
    again->releaseReference();
    plain->releaseReference();
}

TEST_F(PlayerVariables, NodeVariablesAreNewOnEveryCallAndNeverListed)
{
    attach(node("hero"), new FakeCharacter(113));
    // The create flag makes no difference for a node variable: both calls hand out an object of
    // their own, which the caller must release.
    IQBVariable* a = player.getVariable("#hero.health", true);
    IQBVariable* b = player.getVariable("#hero.health", false);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->getReferenceCount(), 1) << "only the caller's";
    EXPECT_STREQ(a->name(), "#hero.health");
    EXPECT_EQ(player.variables.size(), 0u);
    a->releaseReference();
    b->releaseReference();
}

// ---- the registry store -------------------------------------------------------------------

class PlayerRegistryStore : public PlayerVariables
{
protected:
    // The old setting is copied into a string before setenv runs, because the pointer from getenv
    // may no longer be valid after the environment changes.
    PlayerRegistryStore()
        : folder(scratchFolder()), savedConfig(std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "")
    {
        // Tells an unset variable from an empty one, which savedConfig alone cannot, so the
        // destructor can restore either state exactly.
        hadConfig = std::getenv("XDG_CONFIG_HOME") != nullptr;
        // Must come before the store is made, since the store's folder is worked out from this
        // setting and would otherwise lie outside the scratch folder.
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        store = new os::CFileRegistryStore(os::CFileRegistryStore::userStoreFolder());
        previous = os::setRegistryStore(store);
    }
    ~PlayerRegistryStore() override
    {
        // The previous store goes back in first, so the global pointer never refers to a deleted
        // store. The base fixture's player is destroyed after this body, when the previous store
        // is already active.
        os::setRegistryStore(previous);
        delete store;
        hadConfig ? setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
    }

    // The stored bytes and type of a value.
    std::string stored(const char* name, os::ERegistryValueType* type = nullptr)
    {
        std::string data;
        // Reads from the store directly, not through a variable, so a test sees what was written
        // before any conversion on loading. A null type means the caller does not ask for it.
        return os::registryStore().readValue(PLAYER_REGISTRY_KEY, name, data, type) ? data : "missing";
    }

    std::filesystem::path folder;
    std::string savedConfig;
    bool hadConfig = false;
    os::CFileRegistryStore* store = nullptr;
    os::IRegistryStore* previous = nullptr;
};

TEST_F(PlayerRegistryStore, TwelveRoundTripsAsText)
{
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It guards against the test writing to the user's real settings.
    EXPECT_EQ(store->folder().rfind(folder.string(), 0), 0u) << "the store lies in the temporary folder";
    struct Case
    {
        const char* name;
        std::function<void(IQBVariable*)> set;
        const char* text;
    } cases[] = {
        {"Lives", [](IQBVariable* v) { v->setString("12"); }, "12"},
        {"count", [](IQBVariable* v) { v->setInt(12); }, "12"},
        {"ratio", [](IQBVariable* v) { v->setFloat(2.5f); }, "2.500000"},
        // Names are value names, never parts of a path.
        {"..\\..\\evil/name", [](IQBVariable* v) { v->setString("x"); }, "x"},
        {"", [](IQBVariable* v) { v->setString("default"); }, "default"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IQBVariable* variable = player.getVariable(c.name, true);
        c.set(variable);
        // The flag gives the direction: false stores the variable's value, true loads it.
        player.storeOrLoadVariable(variable, false);
        variable->releaseReference();
        // Starts as a type the test does not expect, so the check for a string type below passes
        // only if the read filled it in.
        os::ERegistryValueType type = os::ERVT_DWORD;
        // The comparison includes the length: "12" with a zero stored behind it would be three
        // bytes and differ.
        EXPECT_EQ(stored(c.name, &type), c.text) << "without a terminating zero";
        EXPECT_EQ(type, os::ERVT_STRING);

        // A new player loads it into a new variable.
        CPlayer next;
        IQBVariable* loaded = next.getVariable(c.name, true);
        // The -1 makes the load visible. Afterwards the variable is a string whatever kind was
        // stored, so the integer 12 comes back as the text "12".
        loaded->setInt(-1);
        next.storeOrLoadVariable(loaded, true);
        EXPECT_TRUE(loaded->isString());
        EXPECT_STREQ(loaded->valueAsText(), c.text);
        loaded->releaseReference();
    }
    // The list returns the variable first made as "Lives" in the loop. Its text is emptied so that
    // the 12 can only come from the store, and the text is then read as a number.
    IQBVariable* lives = player.getVariable("lives", false);
    lives->setString("");
    player.storeOrLoadVariable(lives, true);
    EXPECT_EQ(lives->valueAsInt(), 12) << "the stored name is found in any case";
    lives->releaseReference();

    // One key file, right in the store's folder.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) {
            // The name with "..\\" and "/" in it would show up here as a file in another folder if
            // it were used as part of a path.
            EXPECT_EQ(entry.path().parent_path(), folder / "quindlebox" / "registry") << entry.path();
        }

    // A null variable is accepted in both directions; the calls only have to return.
    player.storeOrLoadVariable(nullptr, false);
    player.storeOrLoadVariable(nullptr, true);
}

TEST_F(PlayerRegistryStore, LoadKeepsAMissingValueAndTakesAtMost4083Bytes)
{
    IQBVariable* variable = player.getVariable("absent", true);
    variable->setInt(7);
    player.storeOrLoadVariable(variable, true);
    EXPECT_TRUE(variable->isInt());
    EXPECT_EQ(variable->valueAsInt(), 7);
    variable->releaseReference();

    // Values of any bytes but zero, of lengths around the limit.
    auto bytes = [](size_t size) {
        std::string out;
        // Each value lies between 1 and 255, the first two being 1 and 38, so no zero can end the
        // text early. A byte depends on its index alone, so bytes(4083) is also the beginning of
        // bytes(4084) and serves as the expected cut-off result.
        for (size_t i = 0; i < size; ++i)
            out += static_cast<char>(1 + (i * 37) % 255);
        return out;
    };
    struct Case
    {
        // The value is cut to its first 4083 bytes and then ends at the first zero, so "ab", zero,
        // "cd" loads as "ab". That row gives the length 5 explicitly, since the literal would
        // otherwise end at the zero when the string is built.
        const char* name;
        std::string value;
        std::string loaded;
    } cases[] = {
        {"empty", "", ""},
        {"4082 bytes", bytes(4082), bytes(4082)},
        {"4083 bytes", bytes(4083), bytes(4083)},
        {"4084 bytes", bytes(4084), bytes(4083)},
        {"100000 bytes", bytes(100000), bytes(4083)},
        {"a zero inside", std::string("ab\0cd", 5), "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written straight to the store with an explicit length, because setting a variable from
        // text could not carry a zero inside the value.
        ASSERT_TRUE(os::registryStore().writeValue(PLAYER_REGISTRY_KEY, c.name, os::ERVT_STRING, c.value.data(),
                                                    static_cast<s32>(c.value.size())));
        IQBVariable* loaded = player.getVariable(c.name, true);
        loaded->setInt(1);
        player.storeOrLoadVariable(loaded, true);
        // Holds for the empty value too: a value that exists but is empty replaces the 1 with an
        // empty string, unlike a missing one, which leaves the variable alone.
        EXPECT_TRUE(loaded->isString());
        EXPECT_EQ(std::string(loaded->valueAsText()), c.loaded);
        loaded->releaseReference();
    }
}

// ---- the extension-script behaviour and the action lists -------------------------------------

TEST_F(PlayerVariables, TheExtensionScriptBehaviourIsHeldOnlyForType117)
{
    auto* script = new TypedBehaviour(117);
    player.setCurrentExtensionScriptBehavior(script);
    EXPECT_EQ(player.currentExtensionScriptBehavior, script);
    EXPECT_EQ(script->getReferenceCount(), 2);

    // Set again while the player holds the only reference: it must survive.
    script->releaseReference();
    // Releasing the old behaviour before referencing the new one would destroy the object here, as
    // both are the same and its count is 1.
    player.setCurrentExtensionScriptBehavior(script);
    ASSERT_EQ(player.currentExtensionScriptBehavior, script);
    EXPECT_EQ(script->getReferenceCount(), 1);

    auto* other = new TypedBehaviour(113);
    // Takes back a reference for the test, so that script outlives the release in the next call
    // and its count can still be read.
    script->addReference();
    // A behaviour of another type is refused but still clears the current one, just as null does
    // further down.
    player.setCurrentExtensionScriptBehavior(other);
    EXPECT_EQ(player.currentExtensionScriptBehavior, nullptr);
    EXPECT_EQ(script->getReferenceCount(), 1) << "the old one released";
    EXPECT_EQ(other->getReferenceCount(), 1) << "no reference taken";

    player.setCurrentExtensionScriptBehavior(script);
    player.setCurrentExtensionScriptBehavior(nullptr);
    EXPECT_EQ(player.currentExtensionScriptBehavior, nullptr);
    EXPECT_EQ(script->getReferenceCount(), 1);
    script->releaseReference();
    other->releaseReference();
}

TEST_F(PlayerVariables, AnActionListIsRegisteredOnce)
{
    auto* first = new CountedActionList();
    auto* second = new CountedActionList();
    // The result is the position in the list, and a repeated call returns the existing position.
    // Null counts as an entry as well, listed once at 1, which puts the second list at 2.
    EXPECT_EQ(player.registerActionHandler(first), 0);
    EXPECT_EQ(player.registerActionHandler(first), 0);
    EXPECT_EQ(player.registerActionHandler(nullptr), 1);
    EXPECT_EQ(player.registerActionHandler(second), 2);
    EXPECT_EQ(player.registerActionHandler(nullptr), 1);
    EXPECT_EQ(player.registerActionHandler(second), 2);
    EXPECT_EQ(player.actionHandlers.size(), 3u);
    // One reference is the test's and one the player's; registering again added none.
    EXPECT_EQ(first->getReferenceCount(), 2);
    EXPECT_EQ(second->getReferenceCount(), 2);
    first->releaseReference();
    second->releaseReference();
}

} // namespace

// The variable actions in the player: a list of a set, an if and a
// store-or-load, written by the scene writer and read back, runs on the root
// of a loaded scene against the player's own variables and its registry
// store in a folder of the test's. Names of any bytes stay value names.

#include "tests/player/behaviours/BehaviourTestKinds.h"

#include "platform/registry/CFileRegistryStore.h"
#include "player/CKestoDocument.h"
#include "player/CKestoScene.h"
#include "player/CPlayer.h"
#include "player/CPlayerRegistry.h"
#include "player/IQBVariable.h"
#include "player/behaviours/CQBActionIf.h"
#include "player/behaviours/CQBActionSetOrChangeAVariable.h"
#include "player/behaviours/CQBActionStoreLoadVariable.h"
#include "tests/player/KestoDocumentTestSupport.h"
#include "tests/support/BehaviourTestKit.h"
#include "tests/support/FakeControlInterface.h"
#include "tests/support/Held.h"
#include "tests/support/KestoDocumentBuilder.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

using namespace ulx;
using namespace ulx::test;

namespace {

// Runs variable actions inside a real player: each list is turned into bytes, read back and run on
// the root node of a one-scene document. The fixture points XDG_CONFIG_HOME at a folder of the
// test's own and installs a registry store there, so what the player saves ends up as files in
// that folder. Variables live in a player, while the store outlasts it. The tests use this to show
// that what one player saves, a second one can load.
IQBAction* setAction(const char* name, s32 operation, const char* value)
{
    auto* a = new CQBActionSetOrChangeAVariable();
    a->VariableName = name;
    a->Operation = operation;
    a->Value = value;
    return a;
}

// The store's home, one level below the test's own scratch folder: a file
// written beside the home lands in a folder no other test uses.
std::filesystem::path homeInScratchFolder()
{
    const auto home = scratchFolder() / "config";
    std::filesystem::create_directories(home);
    return home;
}

// With load true the variable is filled from the store, with false it is written there.
IQBAction* storeAction(const char* name, bool load)
{
    auto* a = new CQBActionStoreLoadVariable();
    a->VariableName = name;
    a->Load = load;
    return a;
}

class QBVariableActionsInPlayer : public ::testing::Test
{
protected:
    // The old XDG_CONFIG_HOME is read in the initialiser list, before the body replaces it. It is
    // copied into a string because the pointer from getenv may not survive a later setenv.
    QBVariableActionsInPlayer()
        : folder(homeInScratchFolder()), hadConfig(std::getenv("XDG_CONFIG_HOME") != nullptr),
          savedConfig(hadConfig ? std::getenv("XDG_CONFIG_HOME") : ""), device(new DocumentTestDevice()),
          document(device, nullptr)
    {
        // Has to come before userStoreFolder() is asked, since the store's folder is expected to
        // lie under this one.
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        store = new os::CFileRegistryStore(os::CFileRegistryStore::userStoreFolder());
        // The call returns the store that was installed before, which the destructor puts back.
        previousStore = os::setRegistryStore(store);

        // A document of one scene whose tree is the root's record.
        KestoDocumentBuilder doc;
        doc.header().begin(1);
        doc.scene(0, [](CKestoSerializer& w) {
            w.beginChunk(26);
            w.writeCString("level");
            w.writeInt(0);
            w.endChunk(26);
            // Chunk 9 lies inside chunk 8, so the two are closed in the reverse order.
            w.beginChunk(8);
            w.beginChunk(9);
            w.writeInt(0);
            w.writeInt(-1);
            w.writeCString("root");
            w.writeVector3({0, 0, 0});
            w.writeVector3({0, 0, 0});
            w.writeVector3({1, 1, 1});
            w.writeByte(1);
            w.writeInt(0);
            w.endChunk(9);
            w.endChunk(8);
        });
        doc.end();
        io::IReadFile* file = doc.readFile();
        // A fatal assertion cannot be used in a constructor, so the result is kept and each test
        // checks it first.
        loaded = document.load(file);
        file->releaseReference();
    }
    ~QBVariableActionsInPlayer() override
    {
        // The earlier store goes back before this one is deleted, so the global store never points
        // at a destroyed object.
        os::setRegistryStore(previousStore);
        delete store;
        // A variable that was not set before is removed again rather than left as an empty text.
        hadConfig ? setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
        device->releaseReference();
    }

    scene::ISceneManager* manager() { return document.getScene(0)->getSceneManager(); }

    // The list written by the scene writer and read back.
    CQBActionHandler* throughTheStream(std::initializer_list<IQBAction*> actions)
    {
        // The written list is released on return. The caller gets a separate list made from the
        // bytes and has to release it.
        Held<CQBActionHandler> written(listOf(actions));
        return readActionList(actionListBytes(written.get()), device);
    }

    void run(CPlayer& player, std::initializer_list<IQBAction*> actions)
    {
        // Declared before the list, so it is destroyed after it and the player stays the control
        // interface for as long as the list exists.
        ControlInterfaceInstalled installed(&player);
        player.currentSceneManager = manager();
        Held<CQBActionHandler> list(throughTheStream(actions));
        list->runAll(manager()->rootNode(), manager());
        // The scene manager is lent for this one list only, so the player does not keep the
        // pointer between runs.
        player.currentSceneManager = nullptr;
    }

    std::string stored(const char* name)
    {
        // Asks the store directly, not a player, so it shows what was saved and not what a
        // variable holds.
        std::string data;
        return os::registryStore().readValue(PLAYER_REGISTRY_KEY, name, data) ? data : "missing";
    }

    std::filesystem::path folder;
    // Members are initialised in the order they are declared. savedConfig reads hadConfig and
    // document takes device, so each of these pairs must keep its order.
    bool hadConfig;
    std::string savedConfig;
    os::CFileRegistryStore* store = nullptr;
    os::IRegistryStore* previousStore = nullptr;
    DocumentTestDevice* device;
    CKestoDocument document;
    // Stays -1 until the constructor has loaded the document; the only scene is expected as 0.
    s32 loaded = -1;
};

TEST_F(QBVariableActionsInPlayer, AListFromTheStreamChangesComparesAndSavesAVariable)
{
    ASSERT_EQ(loaded, 0);
    ASSERT_NE(document.getScene(0), nullptr);
    auto* condition = new CQBActionIf();
    condition->VariableName = "score";
    condition->Comparison = CQBActionIf::EC_BIGGER;
    condition->Value = "3";
    // The temporary holder lets go of the list at the end of this statement, so the condition must
    // take a reference of its own.
    condition->setThenList(Held<CQBActionHandler>(listOf({storeAction("Score", false)})).get());
    condition->setElseList(Held<CQBActionHandler>(listOf({setAction("missed", 0, "yes")})).get());
    {
        CPlayer player;
        // The missing variable counts as 0, so adding 5 and then 0.5 gives 5.5. That is bigger
        // than 3, so the then list runs and saves it.
        run(player, {setAction("Score", 1, "5"), setAction("score", 1, "0.5"), condition, storeAction("never", false)});
        // "Score", "score" and "SCORE" all reach the same variable, because names are matched
        // without regard to case.
        IQBVariable* score = player.getVariable("SCORE", false);
        ASSERT_NE(score, nullptr);
        EXPECT_TRUE(score->isFloat());
        EXPECT_EQ(score->valueAsFloat(), 5.5f);
        score->releaseReference();
        EXPECT_EQ(player.getVariable("missed", false), nullptr) << "the else list did not run";
        EXPECT_EQ(player.getVariable("never", false), nullptr) << "a save does not create";
    }
    // A float is saved as text with six decimals.
    EXPECT_EQ(stored("Score"), "5.500000");
    EXPECT_EQ(stored("never"), "missing");

    // A new player loads it through the same kind of list.
    CPlayer next;
    run(next, {storeAction("score", true), setAction("score", 4, "2")});
    IQBVariable* loadedScore = next.getVariable("score", false);
    ASSERT_NE(loadedScore, nullptr);
    EXPECT_TRUE(loadedScore->isInt());
    EXPECT_EQ(loadedScore->valueAsInt(), 2) << "5.5 divided as integer by 2";
    loadedScore->releaseReference();
}

TEST_F(QBVariableActionsInPlayer, HostileNamesAreValueNamesInsideTheStore)
{
    ASSERT_EQ(loaded, 0);
    // Names that would climb out of a folder, add one or break a line if used directly as file
    // names, and last the empty name.
    const char* names[] = {"../x", "a/b", "line\nfeed", "..\\..\\y", "/etc/z", ".", "..", ""};
    // Taken before the first save, so that anything written beside the store's home shows up as a
    // difference at the end.
    const std::set<std::filesystem::path> before = [&] {
        std::set<std::filesystem::path> entries;
        for (const auto& e : std::filesystem::directory_iterator(folder.parent_path()))
            entries.insert(e.path());
        return entries;
    }();
    {
        CPlayer player;
        for (const char* name : names) {
            // Each value contains its own name, so two names falling on the same entry would show
            // up as a wrong text.
            const std::string value = std::string("value of ") + name;
            run(player, {setAction(name, 0, value.c_str()), storeAction(name, false)});
        }
    }
    CPlayer next;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        run(next, {storeAction(name, true)});
        // Looked up without creating, so a null result for the empty name shows that the load made
        // no variable.
        IQBVariable* v = next.getVariable(name, false);
        if (!*name) {
            EXPECT_EQ(v, nullptr) << "an empty name does nothing";
            EXPECT_EQ(stored(name), "missing");
            continue;
        }
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(std::string(v->valueAsText()), std::string("value of ") + name);
        EXPECT_EQ(stored(name), std::string("value of ") + name);
        v->releaseReference();
    }

    // Only the store's own files, in its own folder; nothing beside the
    // test's folder.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) {
            // The walk goes through all subfolders, so a name taken as a path would put a file
            // under a different parent and fail here.
            EXPECT_EQ(entry.path().parent_path(), folder / "quindlebox" / "registry") << entry.path();
        }
    std::set<std::filesystem::path> after;
    for (const auto& e : std::filesystem::directory_iterator(folder.parent_path()))
        after.insert(e.path());
    EXPECT_EQ(after, before);
}

} // namespace

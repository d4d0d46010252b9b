#include "scene/CSceneManager.h"

#include "foundation/device/DeviceCreatorHooks.h"
#include "foundation/io/IFileSystem.h"
#include "foundation/io/IReadFile.h"
#include "foundation/os/ulxOs.h"
#include "scene/CDummyTransformationSceneNode.h"
#include "scene/CEmptySceneNode.h"
#include "scene/ICameraSceneNode.h"
#include "scene/IMeshCache.h"
#include "scene/IMeshLoader.h"
#include "scene/IMeshWriter.h"
#include "scene/ISceneNodeAnimatorFactory.h"
#include "scene/ISceneNodeFactory.h"
#include "scene/ITriangleSelector.h"
#include "scene/SAnimatedMesh.h"
#include "scene/SMesh.h"

#include "SceneManagerTestSupport.h"
#include "support/FakeClock.h"
#include "support/RecordingLogger.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace ulx::scene::test {
namespace {

// Stream output drops trailing zeros, while std::to_string prints six decimals. The expected
// strings therefore mix both forms: a vector gives "0.3,0,0" where a plain float gives
// "10.000000".
std::string vec(const core::vector3df& v)
{
    std::ostringstream out;
    out << v.X << "," << v.Y << "," << v.Z;
    return out.str();
}

// Loads every name ending in ".x" (or fails when told to) and logs what it
// is asked.
class TestLoader : public IMeshLoader
{
public:
    // The constructor and destructor keep live() in step, so a test can tell whether a manager
    // still holds a loader after the test has released its own reference.
    TestLoader(const char* label, bool fails, CallLog* log) : Label(label), Fails(fails), Log(log) { ++live(); }
    ~TestLoader() override { --live(); }
    bool isALoadableFileExtension(const char* fileName) const override
    {
        const std::string name(fileName);
        // Logs just the file name, so expected strings don't depend on the build directory.
        // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
        Log->push_back(Label + " asked " + name.substr(name.rfind('/') + 1));
        // The comparison is case-sensitive and a bare ".x" is refused. A file called "Box.X" can
        // thus be accepted only if the manager hands over the name in lower case.
        return name.size() > 2 && name.compare(name.size() - 2, 2, ".x") == 0;
    }
    IAnimatedMesh* createMesh(io::IReadFile* file) override
    {
        // The position is logged before the seek below, so it shows where the manager left the
        // file for this loader.
        Log->push_back(Label + " loads at " + std::to_string(file->position()));
        // Leaves the file away from its start, even on failure. The next loader logs "loads at 0"
        // only if the manager rewinds between attempts.
        file->seek(3, false);
        if (Fails)
            return nullptr;
        SMesh* mesh = new SMesh();
        auto* animated = new SAnimatedMesh(mesh);
        // The animated mesh now holds the frame, so the creation reference is given up here and
        // the frame goes away together with its owner.
        mesh->releaseReference();
        return animated;
    }
    // Logs the hint and declines it. In the loading test this line follows the failed load of the
    // same loader and comes before the next loader is asked.
    bool loaderHint(const char* hint) override
    {
        Log->push_back(Label + " hint " + hint);
        return false;
    }
    static s32& live()
    {
        // One counter for all loaders in the process, whichever manager owns them. A test that
        // checks it needs the loaders of earlier tests to be gone.
        static s32 count = 0;
        return count;
    }
    std::string Label;
    bool Fails;
    CallLog* Log;
};

// Replaces the source of default loaders and mesh writers. Its own Log takes the calls of the
// built-in loader and the writers, which keeps them out of the log a test gives to loaders it adds
// itself.
class TestMeshFiles : public IMeshFileCreator
{
public:
    void appendDefaultLoaders(core::array<IMeshLoader*>& out, ISceneManager*, io::IFileSystem*, video::IVideoDriver*,
                              io::IAttributes*) override
    {
        // The new loader's single reference passes to the manager that asked. The sharing test
        // relies on this when it expects the live count to fall to zero at the end.
        out.append(new TestLoader("built-in", false, &Log));
    }
    // A minimal writer that can be created and released. It writes nothing and reports false.
    struct Writer : IMeshWriter
    {
        explicit Writer(s32 id) : Id(id) {}
        s32 type() const override { return Id; }
        bool writeMesh(io::IWriteFile*, IMesh*, s32) override { return false; }
        s32 Id;
    };
    // Each of the four creators reduces its manager or driver argument to a yes or no for made(),
    // which is enough to show that the service was passed on.
    IMeshWriter* objWriter(ISceneManager* m, io::IFileSystem*) override { return made("obj", m != nullptr); }
    IMeshWriter* stlWriter(ISceneManager* m) override { return made("stl", m != nullptr); }
    IMeshWriter* colladaWriter(video::IVideoDriver* d, io::IFileSystem*) override { return made("coll", d != nullptr); }
    IMeshWriter* ulxMeshWriter(video::IVideoDriver* d, io::IFileSystem*) override { return made("ulxm", d != nullptr); }
    IMeshWriter* made(const char* what, bool hasService)
    {
        // A missing service lengthens the entry, for example to "writer obj without service", so
        // an exact comparison with "writer obj" also proves that the pointer was not null.
        Log.push_back(std::string("writer ") + what + (hasService ? "" : " without service"));
        return new Writer(0);
    }
    CallLog Log;
};

// Records the arguments of every stock node and animator asked for and
// answers pass nodes and event animators for them.
class RecordingStock : public IStockSceneNodeCreator
{
public:
    // Common end of the node creators below: logs the call, then answers a real node so the
    // manager can go on working with it. The " under root" suffix shows that a null parent given
    // to the manager arrived here as the root node.
    ISceneNode* node(ISceneNode* parent, ISceneManager* manager, s32 id, const std::string& call)
    {
        Log.push_back(call + " id " + std::to_string(id) + (parent == manager->rootNode() ? " under root" : ""));
        // The node is named after the first word of the call, so "cube 10.000000 ..." gives a node
        // named "cube".
        auto* n = new PassNode(parent, manager, call.substr(0, call.find(' ')).c_str(), -1, nullptr);
        n->setId(id);
        return n;
    }
    // Common end of the animator creators. The caller receives the creation reference and has to
    // release it. The type numbers passed in below match the index of the same animator in the
    // default animator table.
    ISceneNodeAnimator* animator(s32 type, const std::string& call)
    {
        Log.push_back(call);
        return new EventAnimator(type, false, nullptr);
    }
    ISceneNode* cube(f32 size, ISceneNode* p, ISceneManager* m, s32 id, const V& pos, const V& rot,
                     const V& scale) override
    {
        return node(p, m, id, "cube " + std::to_string(size) + " " + vec(pos) + " " + vec(rot) + " " + vec(scale));
    }
    ISceneNode* sphere(f32 radius, s32 across, s32 down, ISceneNode* p, ISceneManager* m, s32 id, const V&,
                       const V&, const V&) override
    {
        return node(p, m, id, "sphere " + std::to_string(radius) + " " + std::to_string(across) + " " +
                                  std::to_string(down));
    }
    ISceneNode* meshNode(IMesh* mesh, ISceneNode* p, ISceneManager* m, s32 id, const V&, const V&, const V&) override
    {
        // Logs whether a mesh was given instead of its address, which would differ from run to
        // run.
        return node(p, m, id, std::string("mesh ") + (mesh ? "with mesh" : "without mesh"));
    }
    ISceneNode* animatedMeshNode(IAnimatedMesh* mesh, ISceneNode* p, ISceneManager* m, s32 id, const V&, const V&,
                                 const V&) override
    {
        return node(p, m, id, std::string("animatedMesh ") + (mesh ? "with mesh" : "without mesh"));
    }
    ISceneNode* octTree(ISceneNode* p, ISceneManager* m, s32 id, s32 polys, IMesh* mesh) override
    {
        return node(p, m, id, "octTree " + std::to_string(polys) + (mesh ? " with mesh" : " without mesh"));
    }
    ISceneNode* light(ISceneNode* p, ISceneManager* m, s32 id, const V& pos, video::SColorf c, f32 radius) override
    {
        // Only red and alpha of the colour are logged, so a wrong green or blue value would not
        // show in the expected string.
        return node(p, m, id, "light " + vec(pos) + " " + std::to_string(c.r) + "," + std::to_string(c.a) + " " +
                                  std::to_string(radius));
    }
    ISceneNode* billboard(ISceneNode* p, ISceneManager* m, s32 id, const V& pos, const core::size2df& size,
                          video::SColor top, video::SColor bottom) override
    {
        return node(p, m, id, "billBoard " + vec(pos) + " " + std::to_string(size.Width) + "x" +
                                  std::to_string(size.Height) + " " + std::to_string(top.color) + " " +
                                  std::to_string(bottom.color));
    }
    ISceneNode* skyBox(video::ITexture* a, video::ITexture*, video::ITexture*, video::ITexture*, video::ITexture*,
                       video::ITexture*, ISceneNode* p, ISceneManager* m, s32 id) override
    {
        // Only the first of the six textures is looked at; the factory row expects it to be null.
        return node(p, m, id, std::string("skyBox ") + (a ? "textured" : "untextured"));
    }
    ISceneNode* particleSystem(bool emitter, ISceneNode* p, ISceneManager* m, s32 id, const V&, const V&,
                               const V&) override
    {
        return node(p, m, id, std::string("particleSystem ") + (emitter ? "with emitter" : "bare"));
    }
    ISceneNode* terrain(ISceneNode* p, ISceneManager* m, io::IFileSystem*, s32 id, s32 lod, s32 patch, const V&,
                        const V&, const V&) override
    {
        return node(p, m, id, "terrain " + std::to_string(lod) + " " + std::to_string(patch));
    }
    // A null file always fails, and LoadSucceeds lets a test fail a file that did open. Both the
    // colour and the smoothing are logged before the result is decided.
    bool loadTerrainHeightMap(ISceneNode*, io::IReadFile* file, video::SColor colour, s32 smoothing) override
    {
        Log.push_back(std::string("heightmap ") + (file ? "file" : "none") + " " + std::to_string(colour.color) + " " +
                      std::to_string(smoothing));
        return file != nullptr && LoadSucceeds;
    }

    ISceneNodeAnimator* rotation(u32 start, const V& speed) override
    {
        return animator(3, "rotation " + std::to_string(start) + " " + vec(speed));
    }
    ISceneNodeAnimator* flyCircle(u32 start, const V& centre, f32 radius, f32 speed, const V& direction) override
    {
        return animator(0, "flyCircle " + std::to_string(start) + " " + vec(centre) + " " + std::to_string(radius) +
                               " " + std::to_string(speed) + " " + vec(direction));
    }
    ISceneNodeAnimator* flyStraight(const V& from, const V& to, u32 ms, bool loop, u32 start) override
    {
        return animator(1, "flyStraight " + vec(from) + " " + vec(to) + " " + std::to_string(ms) + " " +
                               std::to_string(loop) + " " + std::to_string(start));
    }
    ISceneNodeAnimator* texture(const core::array<video::ITexture*>& textures, s32 ms, bool loop, u32 start) override
    {
        return animator(4, "texture " + std::to_string(textures.size()) + " " + std::to_string(ms) + " " +
                               std::to_string(loop) + " " + std::to_string(start));
    }
    ISceneNodeAnimator* deletion(ISceneManager*, u32 when) override
    {
        return animator(5, "deletion " + std::to_string(when));
    }
    ISceneNodeAnimator* collisionResponse(ISceneManager* m, ITriangleSelector* s, ISceneNode* n, const V& radius,
                                          const V& gravity, const V& translation, f32 sliding) override
    {
        // Each pointer adds its word only when set. The default row reads "collisionResponse
        // manager node ...", which says that no selector was supplied.
        return animator(6, std::string("collisionResponse ") + (m ? "manager " : "") + (s ? "selector " : "") +
                               (n ? "node " : "") + vec(radius) + " " + vec(gravity) + " " + vec(translation) +
                               " " + std::to_string(sliding));
    }
    ISceneNodeAnimator* followSpline(u32 start, const core::array<V>& points, f32 speed, f32 tightness) override
    {
        std::string call = "followSpline " + std::to_string(start);
        // Points are appended in order without a count. "followSpline 0 0,0,0 10,5,10 1.000000
        // 0.500000" is start time 0, two points, then speed and tightness.
        for (const V& p : points)
            call += " " + vec(p);
        return animator(2, call + " " + std::to_string(speed) + " " + std::to_string(tightness));
    }
    ISceneNodeAnimator* cameraFPS(gui::ICursorControl*, f32 rotate, f32 move, f32 jump, const SCamKeyMap* keys,
                                  s32 keyCount, bool noVertical) override
    {
        // The key map's presence and its count are logged separately, so a null map with a count
        // of 0 reads "no keys 0". The last digit is noVertical as 0 or 1.
        return animator(7, "cameraFPS " + std::to_string(rotate) + " " + std::to_string(move) + " " +
                               std::to_string(jump) + (keys ? " keys " : " no keys ") + std::to_string(keyCount) +
                               " " + std::to_string(noVertical));
    }
    ISceneNodeAnimator* cameraMaya(gui::ICursorControl*, f32 a, f32 b, f32 c) override
    {
        return animator(8, "cameraMaya " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
    }

    CallLog Log;
    // Cleared by the terrain test to make a height map fail after its node has already been
    // created.
    bool LoadSucceeds = true;
};

// Fixture that gives each test a fresh manager over a logging driver and a real file system, so
// cached meshes, receivers and scene nodes don't carry over from one test to the next.
class SceneManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fileSystem = io::createFileSystem();
        // The file system has to come first, since the driver and the manager are both built on
        // it.
        driver = new CallLogDriver(fileSystem);
        manager = new CSceneManager(driver, fileSystem, nullptr);
    }
    void TearDown() override
    {
        // Released in the reverse order of creation, so the driver and the file system outlast the
        // manager that uses them.
        manager->releaseReference();
        driver->releaseReference();
        fileSystem->releaseReference();
    }
    io::IFileSystem* fileSystem = nullptr;
    CallLogDriver* driver = nullptr;
    CSceneManager* manager = nullptr;
    // As a member it is set up before SetUp runs, so the manager is built with this clock in
    // place. The animator table needs time to stand still: it reads the time once and expects the
    // same value in later calls.
    ulx::test::FakeClock clock{1000000, 5000};
};

// Creates or overwrites a small file in the build directory and answers its full path. The content
// is never parsed; it just has to be longer than the 3 bytes TestLoader seeks to.
std::string writeFile(const char* name)
{
    const std::string path = std::string(ULX_BINARY_DIR) + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("mesh data", f);
    std::fclose(f);
    return path;
}

// Follows one file through the loader chain and then shows that three further ways of asking for
// it are answered by the cache.
TEST_F(SceneManagerTest, MeshLoadingAsksTheLastLoaderFirstAndCachesUnderTheNameAskedFor)
{
    CallLog log;
    auto* working = new TestLoader("first", false, &log);
    auto* failing = new TestLoader("second", true, &log);
    manager->addMeshLoader(working);
    manager->addMeshLoader(failing);
    // A null loader is ignored; the expected log would otherwise not stay at two loaders.
    manager->addMeshLoader(nullptr);
    // The manager has taken references of its own, so the loaders stay usable for the rest of the
    // test.
    working->releaseReference();
    failing->releaseReference();

    const std::string path = writeFile("Box.X");
    ulx::test::RecordingLogger logger;
    IAnimatedMesh* mesh = manager->mesh(path.c_str(), "hint");
    ASSERT_NE(nullptr, mesh);
    // The loader added last is asked first. It accepts the name but fails to load, gets the hint
    // and declines it, and the search then moves on to the older loader, which starts again at
    // position 0.
    const CallLog expected = {"second asked box.x", "second loads at 0", "second hint hint", "first asked box.x",
                              "first loads at 0"};
    EXPECT_EQ(expected, log);
    // The message carries the path as the caller wrote it, although the loaders were asked about
    // the lower-case name.
    EXPECT_TRUE(logger.has("Loaded mesh: " + path, ELL_INFORMATION));
    EXPECT_EQ(1u, manager->meshCache()->meshCount());

    // Found again without loading or message, in any letter case: the file
    // box.x does not exist, only the cache can answer it.
    log.clear();
    logger.lines.clear();
    std::string lower = path;
    // "Box.X" and "box.x" both have five characters, so replacing the last five changes the letter
    // case of the file name and leaves the directory alone.
    lower.replace(lower.size() - 5, 5, "box.x");
    EXPECT_EQ(mesh, manager->mesh(path.c_str()));
    EXPECT_EQ(mesh, manager->mesh(lower.c_str()));
    io::IReadFile* file = fileSystem->createReadFile(path.c_str());
    // An already opened file is matched by its name, so it finds the mesh that was loaded through
    // a path.
    EXPECT_EQ(mesh, manager->meshFromFile(file));
    file->releaseReference();
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(logger.lines.empty());
    EXPECT_EQ(nullptr, manager->meshFromFile(nullptr));
}

// Separates two kinds of failure, each with its own message: a file that cannot be opened, and a
// file that no loader turns into a mesh.
TEST_F(SceneManagerTest, MeshLoadingFailuresAreLoggedAndCacheNothing)
{
    CallLog log;
    auto* loader = new TestLoader("only", true, &log);
    manager->addMeshLoader(loader);
    loader->releaseReference();
    ulx::test::RecordingLogger logger;

    const std::string missing = std::string(ULX_BINARY_DIR) + "/missing.x";
    EXPECT_EQ(nullptr, manager->mesh(missing.c_str()));
    EXPECT_TRUE(logger.has("Could not load mesh, because file could not be opened.: " + missing, ELL_ERROR));
    // Opening comes before the loaders are asked, so a missing file never reaches them, even
    // though its name ends in ".x".
    EXPECT_TRUE(log.empty());

    // "Unknown.obj" is refused by its extension, while "Broken.x" is accepted and then fails in
    // createMesh. Both end in the same message.
    for (const char* name : {"Unknown.obj", "Broken.x"}) {
        const std::string path = writeFile(name);
        EXPECT_EQ(nullptr, manager->mesh(path.c_str())) << name;
        EXPECT_TRUE(logger.has("Could not load mesh, file format seems to be unsupported: " + path, ELL_ERROR));
    }
    EXPECT_EQ(0u, manager->meshCache()->meshCount());
}

// Checks what a new manager takes over from the one that made it. The mesh cache and loaders are
// shared, nodes come along only on request, and the ambient light, parameters and extra factory
// registrations stay behind.
TEST_F(SceneManagerTest, NewSceneManagerSharesCacheAndLoadersButHasOnlyTheDefaultFactories)
{
    TestMeshFiles files;
    // Must happen before the manager is constructed, because the constructor is what asks for the
    // default loaders. The fixture's manager already exists and so has none of these.
    IMeshFileCreator* previous = setMeshFileCreator(&files);
    auto* original = new CSceneManager(driver, fileSystem, nullptr);
    EXPECT_EQ(1, TestLoader::live());
    CallLog log;
    auto* added = new TestLoader("added", false, &log);
    original->addMeshLoader(added);
    added->releaseReference();
    // Registrations added to the original must not reach the copies, which the counts of 1 in the
    // loop check.
    original->registerNodeFactory(original->defaultNodeFactory());
    original->registerAnimatorFactory(original->defaultAnimatorFactory());
    // The light and the parameter are moved away from their defaults so that a copy which took
    // them over would be noticed.
    original->setAmbientLight(video::SColorf(1, 0, 0));
    original->parameters()->storeBool("ULX_Editor", true);
    original->addEmptyNode(nullptr, 4)->setName("kept");

    for (const bool cloneContent : {false, true}) {
        SCOPED_TRACE(cloneContent);
        ISceneManager* copy = original->createNewSceneManager(cloneContent);
        // The copy's own built-in loader went at once.
        EXPECT_EQ(2, TestLoader::live());
        EXPECT_EQ(original->meshCache(), copy->meshCache());
        EXPECT_EQ(1u, copy->nodeFactoryCount());
        EXPECT_EQ(1u, copy->animatorFactoryCount());
        EXPECT_EQ(video::SColorf(0, 0, 0, 0).r, copy->ambientLight().r);
        EXPECT_FALSE(copy->parameters()->fetchBool("ULX_Editor"));
        ISceneNode* clone = copy->nodeById(4);
        if (cloneContent) {
            ASSERT_NE(nullptr, clone);
            EXPECT_STREQ("kept", clone->name());
            // The cloned node has to belong to the copy: both its manager and its parent are those
            // of the copy, not of the original.
            EXPECT_EQ(copy, clone->sceneManager());
            EXPECT_EQ(copy->rootNode(), clone->parent());
        } else {
            EXPECT_EQ(nullptr, clone);
        }
        // The shared loader answers for the copy.
        log.clear();
        // Each pass needs a file name of its own. The cache is shared, so a repeated name would be
        // answered from it and no loader would be asked, leaving the log empty.
        const std::string path = writeFile(cloneContent ? "copy2.x" : "copy1.x");
        EXPECT_NE(nullptr, copy->mesh(path.c_str()));
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(std::string("added asked ") + (cloneContent ? "copy2.x" : "copy1.x"), log[0]);
        copy->releaseReference();
    }
    // The copies are gone by now, so this drops the last references to both loaders.
    original->releaseReference();
    EXPECT_EQ(0, TestLoader::live());
    // The hook is global and files is a local object, so the old creator has to return before
    // files goes out of scope.
    setMeshFileCreator(previous);
}

// Walks the default node factory in index order and compares ids, names and default arguments. The
// row order is part of the check, because typeIdAt and typeNameAt are queried with the row index.
TEST_F(SceneManagerTest, DefaultNodeFactoryTable)
{
    RecordingStock stock;
    ScopedStockNodes installed(&stock);
    ISceneNodeFactory* factory = manager->defaultNodeFactory();
    ASSERT_NE(nullptr, factory);
    ASSERT_EQ(18u, factory->typeCount());

    // id, name, what the add operation was asked for ("" when the row answers
    // null or builds the node itself)
    const struct
    {
        const char* id;
        const char* name;
        const char* call;
        bool answersNode;
    } rows[] = {
        {"cube", "cube", "cube 10.000000 0,0,0 0,0,0 1,1,1 id -1 under root", true},
        {"sphr", "sphere", "sphere 5.000000 16 16 id -1 under root", true},
        {"text", "text", "", false},
        {"watr", "waterSurface", "", false},
        {"terr", "terrain", "terrain 4 17 id -1 under root", true},
        {"sky_", "skyBox", "skyBox untextured id -1 under root", true},
        {"shdw", "shadowVolume", "", false},
        {"octt", "octTree", "octTree 128 without mesh id -1 under root", true},
        {"mesh", "mesh", "mesh without mesh id -1 under root", true},
        {"lght", "light", "light 0,0,0 1.000000,1.000000 100.000000 id -1 under root", true},
        {"emty", "empty", "", true},
        {"dmmy", "dummyTransformation", "", true},
        {"cam_", "camera", "", true},
        {"bill", "billBoard", "billBoard 0,0,0 10.000000x10.000000 4294967295 4294967295 id -1 under root", true},
        {"amsh", "animatedMesh", "animatedMesh without mesh id -1 under root", true},
        {"ptcl", "particleSystem", "particleSystem with emitter id -1 under root", true},
        {"camM", "cameraMaya", "cameraMaya -1500.000000 200.000000 1500.000000", true},
        {"camF", "cameraFPS", "cameraFPS 100.000000 0.500000 0.000000 no keys 0 0", true},
    };
    for (u32 i = 0; i < 18; ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(row.name);
        // A type id is packed from four characters, so the same value can be compared with the
        // factory's table and passed to the lookups by id.
        const u32 id = makeNodeTypeId(row.id[0], row.id[1], row.id[2], row.id[3]);
        EXPECT_EQ(id, factory->typeIdAt(i));
        EXPECT_STREQ(row.name, factory->typeNameAt(i));
        EXPECT_STREQ(row.name, factory->typeNameOfId(id));
        EXPECT_STREQ(row.name, manager->nodeTypeName(id));
        stock.Log.clear();
        // The null parent should be turned into the root node, which the stock log confirms with "
        // under root".
        ISceneNode* node = manager->addNodeByTypeName(row.name, nullptr);
        EXPECT_EQ(row.answersNode, node != nullptr);
        if (*row.call) {
            ASSERT_FALSE(stock.Log.empty());
            // Only the first entry is compared, so rows whose creation leads to further stock
            // calls can still pass.
            EXPECT_EQ(row.call, stock.Log[0]);
        }
        // Rows the manager builds itself give nodes of the row's type.
        if (node && *row.call == 0) {
            // The plain camera row is compared with ESNT_CAMERA instead of the id packed from its
            // own letters; the other rows built by the manager must give back exactly their table
            // id.
            EXPECT_EQ(id == makeNodeTypeId('c', 'a', 'm', '_') ? ESNT_CAMERA : id, node->typeId());
        }
        // Matches "camera", "cameraMaya" and "cameraFPS" by their first six letters. Each new
        // camera must have replaced the one from an earlier row as the active camera.
        if (node && std::string(row.name).compare(0, 6, "camera") == 0) {
            EXPECT_EQ(manager->activeCamera(), node);
        }
    }
    // 18 is one past the last row. Bad indexes and ids answer the unknown type or null, and names
    // are matched by exact case, so "Sphere" finds nothing.
    EXPECT_EQ(ESNT_UNKNOWN, factory->typeIdAt(18));
    EXPECT_EQ(nullptr, factory->typeNameAt(18));
    EXPECT_EQ(nullptr, factory->typeNameOfId(makeNodeTypeId('n', 'o', 'p', 'e')));
    EXPECT_EQ(nullptr, manager->addNodeByTypeName("Sphere", nullptr));
    EXPECT_EQ(nullptr, manager->addNodeByTypeName(nullptr, nullptr));
    EXPECT_EQ(nullptr, factory->addNodeByType(ESNT_UNKNOWN, nullptr));
}

// Answers a node of its own for "empty" only, with an id that tells it apart.
class OverridingNodeFactory : public ISceneNodeFactory
{
public:
    // The manager is kept as a plain pointer. It holds its registered factories, so a counted
    // reference back to it would form a cycle and keep both alive.
    explicit OverridingNodeFactory(ISceneManager* m) : Manager(m) {}
    ISceneNode* addNodeByName(const char* name, ISceneNode* parent) override
    {
        return name && std::string(name) == "empty" ? addNodeByType(ESNT_EMPTY, parent) : nullptr;
    }
    ISceneNode* addNodeByType(u32 type, ISceneNode* parent) override
    {
        return type == ESNT_EMPTY ? Manager->addEmptyNode(parent, 99) : nullptr;
    }
    u32 typeCount() const override { return 1; }
    u32 typeIdAt(u32 i) const override { return i == 0 ? ESNT_EMPTY : ESNT_UNKNOWN; }
    // The reported name differs from the "empty" that addNodeByName answers to, so a test can tell
    // which factory supplied a name and which one built a node.
    const char* typeNameOfId(u32 type) const override { return type == ESNT_EMPTY ? "my empty" : nullptr; }
    const char* typeNameAt(u32 i) const override { return i == 0 ? "my empty" : nullptr; }
    ISceneManager* Manager;
};

// Knows "rotation" too, with an animator type of its own.
class OverridingAnimatorFactory : public ISceneNodeAnimatorFactory
{
public:
    ISceneNodeAnimator* createAnimatorByName(const char* name, ISceneNode* target) override
    {
        // Creation goes through type 77, while the lookups below report type 3. A type 77 animator
        // can therefore be recognised as coming from this factory.
        return name && std::string(name) == "rotation" ? createAnimatorByType(77, target) : nullptr;
    }
    ISceneNodeAnimator* createAnimatorByType(s32 type, ISceneNode* target) override
    {
        if (type != 77)
            return nullptr;
        auto* animator = new EventAnimator(77, false, nullptr);
        // The target takes its own reference, so the caller receives an animator to release
        // whether or not there was a target.
        if (target)
            target->addAnimator(animator);
        return animator;
    }
    u32 typeCount() const override { return 1; }
    s32 typeIdAt(u32 i) const override { return i == 0 ? 3 : ESNAT_UNKNOWN; }
    const char* typeNameOfId(s32 type) const override { return type == 3 ? "my rotation" : nullptr; }
    const char* typeNameAt(u32 i) const override { return i == 0 ? "my rotation" : nullptr; }
};

// Shows the opposite search orders: for nodes the factory registered last is asked first, for
// animator type names the default factory answers first.
TEST_F(SceneManagerTest, FactoriesRegisteredLaterWinForNodesButNotForAnimatorNames)
{
    RecordingStock stock;
    ScopedStockNodes installed(&stock);
    auto* nodes = new OverridingNodeFactory(manager);
    auto* animators = new OverridingAnimatorFactory();
    manager->registerNodeFactory(nodes);
    manager->registerAnimatorFactory(animators);
    // A null factory is ignored, which is why the count below is 2: the default at index 0 and the
    // new one at index 1.
    manager->registerNodeFactory(nullptr);
    nodes->releaseReference();
    animators->releaseReference();
    EXPECT_EQ(2u, manager->nodeFactoryCount());
    EXPECT_EQ(nodes, manager->nodeFactory(1));
    EXPECT_EQ(nullptr, manager->nodeFactory(2));
    EXPECT_EQ(animators, manager->animatorFactory(1));
    EXPECT_EQ(nullptr, manager->animatorFactory(2));

    // Id 99 is given by OverridingNodeFactory alone, so it proves that the default factory did not
    // build this node.
    EXPECT_EQ(99, manager->addNodeByTypeName("empty", nullptr)->id());
    EXPECT_STREQ("my empty", manager->nodeTypeName(ESNT_EMPTY));
    // The newer factory answers null for this type, so the search falls back to the default one.
    EXPECT_STREQ("cube", manager->nodeTypeName(makeNodeTypeId('c', 'u', 'b', 'e')));
    // Both factories know type 3. The answer is "rotation" and not "my rotation", so the default
    // factory was asked first.
    EXPECT_STREQ("rotation", manager->animatorTypeName(3));
    EXPECT_EQ(nullptr, manager->animatorTypeName(10));
}

// Checks the default animator factory row by row: the type id equals the row index, and each
// creation makes one stock call with the default arguments and attaches the result to the node.
TEST_F(SceneManagerTest, DefaultAnimatorFactoryTable)
{
    RecordingStock stock;
    ScopedStockNodes installed(&stock);
    ISceneNodeAnimatorFactory* factory = manager->defaultAnimatorFactory();
    ASSERT_EQ(9u, factory->typeCount());
    ISceneNode* node = manager->addEmptyNode(nullptr, 1);
    // Read once and used in the expected strings. Most timed rows start at this moment, deletion
    // fires 5000 ms later, and followSpline starts at 0 regardless of the clock.
    const u32 now = os::virtualTimeMs();
    const std::string t = std::to_string(now);
    const struct
    {
        const char* name;
        std::string call;
    } rows[] = {
        {"flyCircle", "flyCircle " + t + " 0,0,0 10.000000 0.001000 0,1,0"},
        {"flyStraight", "flyStraight 0,0,0 100,100,100 10000 1 " + t},
        {"followSpline", "followSpline 0 0,0,0 10,5,10 1.000000 0.500000"},
        {"rotation", "rotation " + t + " 0.3,0,0"},
        {"texture", "texture 0 250 1 " + t},
        {"deletion", "deletion " + std::to_string(now + 5000)},
        {"collisionResponse", "collisionResponse manager node 30,60,30 0,-10,0 0,0,0 0.000500"},
        {"cameraFPS", "cameraFPS 100.000000 0.500000 0.000000 no keys 0 0"},
        {"cameraMaya", "cameraMaya -1500.000000 200.000000 1500.000000"},
    };
    for (s32 i = 0; i < 9; ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(i, factory->typeIdAt(static_cast<u32>(i)));
        EXPECT_STREQ(row.name, factory->typeNameAt(static_cast<u32>(i)));
        EXPECT_STREQ(row.name, factory->typeNameOfId(i));
        stock.Log.clear();
        ISceneNodeAnimator* animator = factory->createAnimatorByName(row.name, node);
        ASSERT_NE(nullptr, animator);
        ASSERT_EQ(1u, stock.Log.size());
        EXPECT_EQ(row.call, stock.Log[0]);
        ISceneNodeAnimator* last = nullptr;
        // Walks to the end of the list, where the animator just added should be, and so checks
        // attachment as well as creation.
        for (ISceneNodeAnimator* added : node->animators())
            last = added;
        EXPECT_EQ(animator, last);
        // Gives up the reference handed out by the factory. The node keeps its own, so all nine
        // animators are still attached after the loop.
        animator->releaseReference();
    }
    EXPECT_EQ(9u, node->animators().getSize());
    // One past the last row answers type 10, the same number that createAnimatorByType refuses
    // below.
    EXPECT_EQ(10, factory->typeIdAt(9));
    EXPECT_EQ(nullptr, factory->typeNameAt(9));
    EXPECT_EQ(nullptr, factory->typeNameOfId(9));
    EXPECT_EQ(nullptr, factory->typeNameOfId(-1));
    EXPECT_EQ(nullptr, factory->createAnimatorByName("Rotation", node));
    EXPECT_EQ(nullptr, factory->createAnimatorByType(10, node));
    // Without a target the animator is only answered.
    ISceneNodeAnimator* loose = factory->createAnimatorByType(3, nullptr);
    ASSERT_NE(nullptr, loose);
    loose->releaseReference();
}

// The id has to match in all four characters. Three-letter ids end in a zero, so the upper-case
// form and the one padded with a space both answer null without calling the creator.
TEST_F(SceneManagerTest, MeshWritersByFourCharacterId)
{
    TestMeshFiles files;
    IMeshFileCreator* previous = setMeshFileCreator(&files);
    const struct
    {
        s32 id;
        const char* made;
    } rows[] = {{makeMeshWriterId('o', 'b', 'j', 0), "writer obj"},
                {makeMeshWriterId('s', 't', 'l', 0), "writer stl"},
                {makeMeshWriterId('c', 'o', 'l', 'l'), "writer coll"},
                {makeMeshWriterId('u', 'l', 'x', 'm'), "writer ulxm"},
                {makeMeshWriterId('O', 'B', 'J', 0), nullptr},
                {makeMeshWriterId('o', 'b', 'j', ' '), nullptr},
                {0, nullptr}};
    for (const auto& row : rows) {
        files.Log.clear();
        IMeshWriter* writer = manager->createMeshWriter(row.id);
        EXPECT_EQ(row.made != nullptr, writer != nullptr) << row.id;
        if (writer) {
            // Exactly one creator is called for each known id. The exact text also shows that the
            // manager passed itself or its driver along.
            ASSERT_EQ(1u, files.Log.size());
            EXPECT_EQ(row.made, files.Log[0]);
            writer->releaseReference();
        } else {
            EXPECT_TRUE(files.Log.empty());
        }
    }
    setMeshFileCreator(previous);
}

// Covers writing with fog off and on, then reading a bag that has neither fog colour nor density,
// in which case the manager keeps its current values for both.
TEST_F(SceneManagerTest, SceneAttributesWithoutFogColourKeepTheOldColour)
{
    manager->setFog(false, video::SColor(0xFF102030), 0.5f);
    io::IAttributes* bag = fileSystem->createEmptyAttributes();
    manager->writeAttributes(bag);
    // Fog off: no fog colour or density written, no id or name.
    EXPECT_EQ(4u, bag->count());
    EXPECT_FALSE(bag->contains("FogColor"));
    EXPECT_FALSE(bag->contains("Id"));

    bag->clear();
    io::SAttributeReadWriteOptions withIds;
    withIds.Flags = 8;
    manager->setFog(true, video::SColor(0xFF102030), 0.5f);
    manager->writeAttributes(bag, &withIds);
    // Four entries more than in the first write. Turning fog on adds its colour and density, the
    // options bring the rest, and the order is fixed from "Id" at index 0 to "FogDensity" at index
    // 7.
    ASSERT_EQ(8u, bag->count());
    EXPECT_STREQ("Id", bag->nameAt(0));
    EXPECT_STREQ("FogDensity", bag->nameAt(7));

    bag->clear();
    bag->appendColorf("AmbientLight", video::SColorf(0.5f, 0.25f, 0, 1));
    bag->appendColor("BackgroundColor", video::SColor(0xFF00FF00));
    bag->appendFloat("Gravity", 3);
    bag->appendBool("Fog", true);
    // Position and visibility are changed first because reading is expected to undo them:
    // afterwards the manager is visible again and back at the origin.
    manager->setPosition(core::vector3df(1, 2, 3));
    manager->setVisible(false);
    manager->readAttributes(bag);
    // The starting values differ from the expected ones, so the checks below fail if fog() leaves
    // an argument unwritten.
    bool enabled = false;
    video::SColor colour;
    f32 density = 0;
    manager->fog(enabled, colour, density);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(0xFF102030u, colour.color);
    EXPECT_EQ(0.5f, density);
    EXPECT_EQ(3.0f, manager->gravity());
    EXPECT_EQ(0xFF00FF00u, manager->backgroundColour().color);
    EXPECT_EQ(0.25f, manager->ambientLight().g);
    EXPECT_TRUE(manager->isVisible());
    EXPECT_EQ(core::vector3df(0, 0, 0), manager->position());
    bag->releaseReference();
}

// Events are offered first to the active camera, then to the receivers in the order of
// registration, and the offer stops at the first one that takes the event. postEvent answers
// whether somebody did.
TEST_F(SceneManagerTest, EventsGoToTheCameraFirstThenToReceiversInOrder)
{
    CallLog log;
    ICameraSceneNode* camera = manager->addCameraNode(nullptr, core::vector3df(), core::vector3df(0, 0, 1), -1);
    auto* cameraAnimator = new EventAnimator(1, false, &log);
    cameraAnimator->CameraEvents = true;
    camera->addAnimator(cameraAnimator);
    cameraAnimator->releaseReference();
    auto* a = new EventAnimator(2, false, &log);
    // Both b and c take events, while a lets them pass. An event therefore ends at b, and c is
    // never reached as long as b is registered.
    auto* b = new EventAnimator(3, true, &log);
    auto* c = new EventAnimator(4, true, &log);
    // The list holds a twice and ends in null; both extras must be ignored. With b and c removed
    // later, a single "event to animator 2" shows that the duplicate was not kept.
    for (EventAnimator* animator : {a, b, c, a, static_cast<EventAnimator*>(nullptr)})
        manager->registerEventReceiver(animator);
    SEngineEvent event{};
    EXPECT_TRUE(manager->postEvent(event));
    EXPECT_EQ((CallLog{"event to animator 1", "event to animator 2", "event to animator 3"}), log);

    // A camera that takes the event ends the offer.
    cameraAnimator->Consumes = true;
    log.clear();
    EXPECT_TRUE(manager->postEvent(event));
    EXPECT_EQ((CallLog{"event to animator 1"}), log);

    // Without an active camera its animator is skipped, although the camera is still in the scene.
    // What remains is a, which lets the event pass, so the result is false.
    manager->setActiveCamera(nullptr);
    manager->unregisterEventReceiver(b);
    manager->unregisterEventReceiver(c);
    log.clear();
    EXPECT_FALSE(manager->postEvent(event));
    EXPECT_EQ((CallLog{"event to animator 2"}), log);

    // clear forgets the receivers and the camera along with the nodes.
    manager->registerEventReceiver(b);
    manager->setActiveCamera(camera);
    manager->clear();
    EXPECT_EQ(nullptr, manager->activeCamera());
    EXPECT_TRUE(manager->children().empty());
    log.clear();
    EXPECT_FALSE(manager->postEvent(event));
    EXPECT_TRUE(log.empty());
    // The test kept its creation references until here, so the animators stay valid after clear
    // has made the manager forget them.
    for (EventAnimator* animator : {a, b, c})
        animator->releaseReference();
}

// The tree is a (id 1) with children a1 and a2 (both id 2), followed by its sibling b (also id 2).
// The shared ids and names make the search order visible in which node is found.
TEST_F(SceneManagerTest, LookupsSearchDepthFirstFromTheStartNode)
{
    ISceneNode* a = manager->addEmptyNode(nullptr, 1);
    ISceneNode* a1 = manager->addDummyTransformationNode(a, 2);
    ISceneNode* a2 = manager->addEmptyNode(a, 2);
    ISceneNode* b = manager->addEmptyNode(nullptr, 2);
    a2->setName("twin");
    b->setName("twin");

    // The search goes down into a before it moves on to b, so the first node with id 2 is a1.
    // Started at b, the search tests the start node itself and answers b.
    EXPECT_EQ(a1, manager->nodeById(2));
    EXPECT_EQ(b, manager->nodeById(2, b));
    // The manager is the root of the search and has id -1 itself, so looking for -1 answers the
    // manager.
    EXPECT_EQ(manager, manager->nodeById(-1));
    EXPECT_EQ(a2, manager->nodeByName("twin"));
    EXPECT_EQ(nullptr, manager->nodeByName("Twin"));
    EXPECT_EQ(a, manager->nodeByType(ESNT_EMPTY));
    EXPECT_EQ(a1, manager->nodeByType(ESNT_DUMMY_TRANSFORMATION));
    // The type packed from "any_" matches whatever node comes first, here the start node.
    EXPECT_EQ(b, manager->nodeByType(makeNodeTypeId('a', 'n', 'y', '_'), b));
    core::array<ISceneNode*> found;
    manager->nodesOfType(ESNT_EMPTY, found);
    ASSERT_EQ(3u, found.size());
    EXPECT_EQ(a, found[0]);
    EXPECT_EQ(a2, found[1]);
    EXPECT_EQ(b, found[2]);
    // Emptied so that the next count covers the second search alone: a, a1 and a2, but not b,
    // which lies outside the subtree of a.
    found.erase(0, found.size());
    manager->nodesOfType(makeNodeTypeId('a', 'n', 'y', '_'), found, a);
    EXPECT_EQ(3u, found.size());
}

// Collects the cases where a creation call refuses to work: missing meshes, files, nodes or names
// of a type. Most refusals are a silent null, while an unreadable terrain file is also logged.
TEST_F(SceneManagerTest, CreationRulesForMissingArguments)
{
    RecordingStock stock;
    ScopedStockNodes installed(&stock);
    ulx::test::RecordingLogger logger;
    const core::vector3df zero, one(1, 1, 1);
    EXPECT_EQ(nullptr, manager->addTextNode(nullptr, u"x", video::SColor(0), nullptr, zero, -1));
    EXPECT_EQ(nullptr, manager->addWaterSurfaceNode(nullptr, 1, 1, 1, nullptr, -1, zero, zero, one));
    EXPECT_EQ(nullptr, manager->addMeshNode(nullptr, nullptr, -1, zero, zero, one, false));
    // The same call as above with the last flag set: a node without a mesh is then allowed.
    EXPECT_NE(nullptr, manager->addMeshNode(nullptr, nullptr, -1, zero, zero, one, true));
    EXPECT_EQ(nullptr, manager->addAnimatedMeshNode(nullptr, nullptr, -1, zero, zero, one, false));
    EXPECT_EQ(nullptr, manager->addOctTreeNode(static_cast<IMesh*>(nullptr), nullptr, -1, 8, false));
    // An animated mesh without frames has no mesh to offer, so the call ends like the one with a
    // null mesh.
    auto* noFrames = new SAnimatedMesh();
    EXPECT_EQ(nullptr, manager->addOctTreeNode(noFrames, nullptr, -1, 8, false));
    noFrames->releaseReference();
    EXPECT_EQ(nullptr, manager->addQuake3ShaderNode(nullptr, nullptr, nullptr, -1));
    // No GUI environment, no built-in font.
    EXPECT_EQ(nullptr, manager->addBillboardTextNode(nullptr, u"x", nullptr, core::size2df(1, 1), zero, -1,
                                                    video::SColor(0), video::SColor(0)));
    EXPECT_TRUE(logger.lines.empty());

    // Terrain: a missing file is allowed only with the last flag.
    stock.Log.clear();
    const std::string missing = std::string(ULX_BINARY_DIR) + "/missing.hmap";
    EXPECT_EQ(nullptr, manager->addTerrainNode(missing.c_str(), nullptr, -1, zero, zero, one, video::SColor(0), 4,
                                               17, 0, false));
    EXPECT_TRUE(logger.has("Could not load terrain, because file could not be opened.: " + missing, ELL_ERROR));
    // The file is opened before the stock creator is asked, so a refused terrain never creates a
    // node.
    EXPECT_TRUE(stock.Log.empty());
    ISceneNode* bare = manager->addTerrainNode(missing.c_str(), nullptr, 5, zero, zero, one, video::SColor(1), 4, 17,
                                               2, true);
    ASSERT_NE(nullptr, bare);
    EXPECT_EQ(manager, bare->parent());
    // A height map that does not load takes the node away again.
    stock.LoadSucceeds = false;
    const std::string present = writeFile("present.hmap");
    // By the time the height map fails, the terrain node has been attached to the root. The equal
    // child count shows that it was removed again.
    const u32 before = manager->children().getSize();
    EXPECT_EQ(nullptr, manager->addTerrainNode(present.c_str(), nullptr, 6, zero, zero, one, video::SColor(0), 4, 17,
                                               0, false));
    EXPECT_EQ(before, manager->children().getSize());

    // Cameras: the newest is active, the older stays in the scene.
    ICameraSceneNode* first = manager->addCameraNode(nullptr, zero, core::vector3df(0, 0, 1), 7);
    ICameraSceneNode* second = manager->addCameraNodeFPS(nullptr, 1, 2, 8, nullptr, 0, true, 3);
    EXPECT_EQ(second, manager->activeCamera());
    EXPECT_EQ(first, manager->nodeById(7));
    // The settings and the single animator are made by addCameraNodeFPS itself; the test adds
    // nothing to the camera.
    EXPECT_TRUE(second->targetAndRotationBound());
    EXPECT_EQ(1u, second->animators().getSize());
    EXPECT_EQ(core::vector3df(0, 0, 100), second->target());

    // Selectors need their node (and mesh).
    SMesh* mesh = new SMesh();
    EXPECT_EQ(nullptr, manager->createTriangleSelector(mesh, nullptr, false));
    EXPECT_EQ(nullptr, manager->createTriangleSelector(nullptr, first, false));
    EXPECT_EQ(nullptr, manager->createOctTreeTriangleSelector(mesh, nullptr, 8, false));
    EXPECT_EQ(nullptr, manager->createTriangleBBSelector(nullptr));
    // The node is a camera and not a terrain, so no terrain selector can be made from it.
    EXPECT_EQ(nullptr, manager->createTerrainTriangleSelector(first, 0));
    // With both a mesh and a node present the call succeeds, even though this mesh has no buffers.
    // The caller owns the selector and releases it.
    ITriangleSelector* selector = manager->createTriangleSelector(mesh, first, false);
    ASSERT_NE(nullptr, selector);
    selector->releaseReference();
    mesh->releaseReference();
}

// Generated meshes share the name cache with loaded ones, so a name that is already taken answers
// the existing mesh.
TEST_F(SceneManagerTest, BuiltMeshesAreCachedByName)
{
    IAnimatedMesh* sphere = manager->addSphereMesh("Ball", 5, 8, 8);
    ASSERT_NE(nullptr, sphere);
    EXPECT_EQ(1u, sphere->frameCount());
    // The name differs in letter case alone, so the cached sphere is returned and the new radius
    // and segment counts have no effect.
    EXPECT_EQ(sphere, manager->addSphereMesh("ball", 50, 16, 16));
    EXPECT_EQ(sphere, manager->meshCache()->meshByName("BALL"));
    EXPECT_EQ(nullptr, manager->addSphereMesh(nullptr, 5, 8, 8));
    EXPECT_NE(nullptr, manager->addArrowMesh("arrow", video::SColor(0xFFFFFFFF), video::SColor(0xFF000000), 4, 8,
                                             10, 6, 0.5f, 1));
    // Neither image: the geometry creator answers null, nothing is cached.
    EXPECT_EQ(nullptr, manager->addTerrainMesh("terrain", nullptr, nullptr, core::size2df(1, 1), 10,
                                               core::size2du(64, 64)));
    // The two entries are the sphere and the arrow. The repeated name, the null name and the
    // failed terrain added nothing.
    EXPECT_EQ(2u, manager->meshCache()->meshCount());
}

} // namespace
} // namespace ulx::scene::test

namespace ulx::scene::test {
namespace {

// Runs without the fixture, because it tests how the manager gets created: through the global
// creator hook that installSceneManagerCreator fills.
TEST(SceneManagerCreator, InstallingMakesTheDeviceBaseCreateThisSceneManager)
{
    // Clearing the hook first means that the creator found below can come only from the install
    // call. The old value is kept for the end of the test.
    const SceneManagerCreator previous = setSceneManagerCreator(nullptr);
    installSceneManagerCreator();
    const SceneManagerCreator create = sceneManagerCreator();
    ASSERT_NE(nullptr, create);
    auto* driver = new CallLogDriver();
    // Only a driver is supplied. The manager must still come up with a mesh cache, a collision
    // manager and its default values.
    ISceneManager* manager = create(driver, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, dynamic_cast<CSceneManager*>(manager));
    EXPECT_EQ(driver, manager->videoDriver());
    EXPECT_NE(nullptr, manager->meshCache());
    EXPECT_NE(nullptr, manager->collisionManager());
    EXPECT_EQ(ESNRP_NONE, manager->currentPass());
    EXPECT_EQ(0u, manager->firstDrawTime());
    EXPECT_EQ(0x96000000u, manager->shadowColour().color);
    EXPECT_EQ(0x80414141u, manager->backgroundColour().color);
    EXPECT_EQ(10.0f, manager->gravity());
    manager->releaseReference();
    driver->releaseReference();
    // The hook outlives this test, so it is put back for whatever runs afterwards in the same
    // process.
    setSceneManagerCreator(previous);
}

} // namespace
} // namespace ulx::scene::test

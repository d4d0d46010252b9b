// The scene document: result codes, the start scene, versions, settings,
// embedded files and reloading scenes.

#include "player/CKestoDocument.h"
#include "player/CKestoPanoramaScene.h"
#include "player/CKestoScene.h"
#include "player/CKestoSerializer.h"
#include "player/CKestoWarningAndErrorReceiver.h"

#include "foundation/io/CFileSystem.h"
#include "scene/CSkinnedMesh.h"
#include "scene/IMeshCache.h"
#include "scene/ISceneManager.h"
#include "scene/ISkinnedMesh.h"
#include "tests/player/KestoDocumentTestSupport.h"
#include "tests/player/KestoRecordBytes.h"
#include "tests/player/KestoTestSupport.h"
#include "tests/support/KestoDocumentBuilder.h"
#include "tests/support/RecordingLogger.h"
#include "video/ITexture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

using namespace ulx;
using ulx::test::DocumentTestDevice;
using ulx::test::FakeSoundEngine;
using ulx::test::KestoBytes;
using ulx::test::KestoDocumentBuilder;

namespace {

// Builds small scene documents in memory, chunk by chunk, loads them into a CKestoDocument and
// checks the result code and the state left behind. Scenes, settings and the start index go inside
// chunk 1. Embedded files go into a chunk 12 after it, and the document hands them on to the video
// driver, the sound engine, the mesh cache or the warning receiver, which the tests then inspect.
// The engine objects are reference counted, so a test declares the holder of a device or receiver
// before the document that uses it, and the document is destroyed first.
std::vector<u8> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<u8> fixture(const char* name)
{
    // A fixture that can't be opened comes back as an empty vector, not as an error, so a test
    // that depends on the content has to check for that itself.
    return fileBytes(std::string(ULX_FIXTURES_DIR) + "/document/" + name);
}

void writeFile(const std::filesystem::path& path, const std::vector<u8>& bytes)
{
    // An existing file is replaced. The stream closes when the function returns, so the bytes are
    // on disk before a document looks for them.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string textOf(const std::filesystem::path& path)
{
    const std::vector<u8> bytes = fileBytes(path.string());
    return std::string(bytes.begin(), bytes.end());
}

// A folder of its own for one test, removed afterwards.
struct ScratchFolder
{
    // The process id keeps test processes running at the same time out of each other's folders.
    // The constructor clears the path first, because an earlier process with the same id may have
    // ended without running the destructor.
    explicit ScratchFolder(const char* name)
        : path(std::filesystem::temp_directory_path() / (std::string("ulx_document_") + name + "_" +
                                                          std::to_string(::getpid())))
    {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~ScratchFolder() { std::filesystem::remove_all(path); }
    std::string operator/(const char* name) const { return (path / name).string(); }
    std::filesystem::path path;
};

void sceneHeader(CKestoSerializer& w, const char* name, u32 background = 0xff102030u)
{
    // Chunk 26 holds the name and then the background colour. The colour is unsigned here but the
    // stream takes signed integers; the cast keeps its 32 bits.
    w.beginChunk(26);
    w.writeCString(name);
    w.writeInt(static_cast<s32>(background));
    w.endChunk(26);
}

// A scene chunk of the kind holding only its header.
void namedScene(KestoDocumentBuilder& doc, const char* name, s32 kind = 0)
{
    doc.scene(kind, [&](CKestoSerializer& w) { sceneHeader(w, name); });
}

void embedded(KestoDocumentBuilder& doc, s32 kinds, const std::string& name, const std::vector<u8>& data)
{
    // The kinds value is a set of bits, not a number in a row: 1 texture, 2 sound, 4 skinned mesh,
    // 8 script. An entry may carry several, as 3 does for texture or sound.
    doc.embeddedFile(kinds, name.c_str(), data.data(), static_cast<s32>(data.size()));
}

std::vector<u8> textBytes(const char* text)
{
    // The terminating zero is left out, so the entry's length is exactly that of the text, and a
    // test that wants a zero byte adds it by hand.
    return std::vector<u8>(text, text + std::strlen(text));
}

s32 load(CKestoDocument& document, const KestoDocumentBuilder& doc, const char* scriptFolder = nullptr)
{
    // The file comes with a reference that belongs to the caller. It is given back before the
    // result is returned, so a test looks at the document after this helper has let go of the
    // file.
    io::IReadFile* file = doc.readFile();
    const s32 result = document.load(file, scriptFolder);
    file->releaseReference();
    return result;
}

// Releases what it holds at the end of a test.
template <class T>
struct Hold
{
    // Takes over the reference the caller already has and adds none. For an object the caller
    // didn't create, such as a scene manager taken from a scene, addReference must be called first
    // or the release here would be one too many.
    explicit Hold(T* object) : p(object) {}
    ~Hold()
    {
        if (p)
            p->releaseReference();
    }
    // A copy would release the same single reference a second time.
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    T* operator->() const { return p; }
    T& operator*() const { return *p; }
    T* p;
};

// The names the file system was asked about and asked to write.
class RecordingFileSystem : public io::CFileSystem
{
public:
    // The name is noted before the real lookup runs, so a name counts as asked whether or not the
    // file exists. A null name is kept as an empty string.
    bool exists(const char* fileName) override
    {
        Asked.push_back(fileName ? fileName : "");
        return CFileSystem::exists(fileName);
    }
    // Forwards to the overload above so that a question is recorded once, whichever form the
    // caller uses.
    bool exists(const core::stringc& fileName) override { return exists(fileName.c_str()); }
    // The call still reaches the real file system, so tests can check both the requested path and
    // the file that ends up on disk.
    io::IWriteFile* createWriteFile(const char* fileName, bool update) override
    {
        Written.push_back(fileName ? fileName : "");
        return CFileSystem::createWriteFile(fileName, update);
    }
    std::vector<std::string> Asked;
    std::vector<std::string> Written;
};

class RecordingFileSystemDevice : public DocumentTestDevice
{
public:
    RecordingFileSystemDevice()
    {
        // The base class has already made a file system. Its reference is released before the
        // pointer is overwritten, otherwise the first one would leak.
        FileSystem->releaseReference();
        Files = new RecordingFileSystem();
        FileSystem = Files;
    }
    // Borrowed: the reference belongs to FileSystem, and this pointer just gives the tests the
    // recording type without a cast.
    RecordingFileSystem* Files;
};

} // namespace

// ---- result codes and the start scene ----------------------------------------

TEST(KestoDocumentLoad, TheStartIndexPicksTheCurrentScene)
{
    // Here stored is the value written to the start chunk, index is what the document reports
    // after loading, and current is the expected scene, with -1 for none.
    struct Case
    {
        s32 scenes;
        bool hasStartChunk;
        s32 stored;
        s32 index;
        s32 current;
    };
    // With three scenes, 2 is kept, while 3 and 7 lie past the end and become 0. A stored -1 stays
    // -1 and leaves no current scene, the same as having no start chunk. With no scenes at all a
    // stored 0 is kept, yet there is still no scene to be current.
    const Case cases[] = {
        {3, true, 3, 0, 0},    {3, true, 2, 2, 2},    {3, true, -1, -1, -1}, {3, true, 7, 0, 0},
        {3, false, 0, -1, -1}, {0, false, 0, -1, -1}, {0, true, 0, 0, -1},
    };
    for (const Case& c : cases) {
        KestoDocumentBuilder doc;
        doc.header().begin(1);
        for (s32 i = 0; i < c.scenes; ++i)
            namedScene(doc, ("scene " + std::to_string(i)).c_str());
        // Written while chunk 1 is still open and after the scenes. The test of the cut document
        // puts it before them, so both orders are covered.
        if (c.hasStartChunk)
            doc.startScene(c.stored);
        doc.end();

        CKestoDocument document(nullptr, nullptr);
        ASSERT_EQ(0, load(document, doc));
        EXPECT_EQ(c.scenes, document.sceneCount());
        EXPECT_EQ(c.index, document.startSceneIndex()) << c.stored;
        EXPECT_EQ(c.current < 0 ? nullptr : document.getScene(c.current), document.getCurrentScene()) << c.stored;
        if (c.current >= 0) {
            ASSERT_NE(nullptr, document.getCurrentScene()) << c.stored;
            EXPECT_STREQ(("scene " + std::to_string(c.current)).c_str(), document.getCurrentScene()->getName().c_str());
        }
    }
}

// Result 0 means loaded, 1 a version that is too new, 2 a wrong magic or first chunk, and 3 no
// file at all.
TEST(KestoDocumentLoad, VersionMagicAndFirstChunkGiveTheResult)
{
    struct Case
    {
        const char* magic;
        const char* version;
        u16 firstChunk;
        s32 result;
    };
    // 0530 is the newest version accepted. In "05/9" the slash is 0x2f, one below '0' at 0x30, so
    // the text compares as lower than 0530 and passes without being a number. The last row has a
    // good header but starts with chunk 20 instead of chunk 1.
    const Case cases[] = {
        {"ksto", "0529", 1, 0}, {"ksto", "0530", 1, 0}, {"kstO", "0530", 1, 0}, {"ksto", "05/9", 1, 0},
        {"ksto", "0531", 1, 1}, {"ksto", "0600", 1, 1}, {"ksto", "1000", 1, 1}, {"kstx", "0530", 1, 2},
        {"ksto", "0530", 20, 2},
    };
    for (const Case& c : cases) {
        KestoDocumentBuilder doc;
        doc.header(c.magic, c.version).begin(c.firstChunk);
        namedScene(doc, "only");
        doc.startScene(0).end();
        CKestoDocument document(nullptr, nullptr);
        EXPECT_EQ(c.result, load(document, doc)) << c.magic << " " << c.version;
        // A refused document must stay empty: no scene is added and the name isn't set either.
        EXPECT_EQ(c.result == 0 ? 1 : 0, document.sceneCount()) << c.version;
        EXPECT_EQ(c.result == 0 ? "archive" : std::string(), document.name().c_str());
    }
    CKestoDocument document(nullptr, nullptr);
    EXPECT_EQ(3, document.load(nullptr));

    // Four characters without a terminating zero, so the check has to get by with exactly four and
    // can't treat its argument as a C string.
    const char slash[4] = {'0', '5', '/', '9'};
    EXPECT_EQ(0, CKestoDocument::checkVersion(slash));
    // Compared as signed bytes: a byte above 0x7f counts as below '0'.
    const char high[4] = {'0', '5', static_cast<char>(0xb0), '9'};
    EXPECT_EQ(0, CKestoDocument::checkVersion(high));
}

TEST(KestoDocumentLoad, ScenesLoadWhateverFollowsTheRootChunk)
{
    // Nothing after chunk 1; another chunk after it; embedded files after it.
    for (int variant = 0; variant < 3; ++variant) {
        // Chunk 1 gets a scene of kind 0, one of kind 7 and one of kind 1. Two scenes are
        // expected, so "second" has index 1 although it is the third scene chunk.
        KestoDocumentBuilder doc;
        doc.header().begin(1);
        namedScene(doc, "first");
        // Kinds other than 0 and 1 make no scene.
        namedScene(doc, "odd", 7);
        namedScene(doc, "second", 1);
        // Embedded files inside chunk 1 are an unknown chunk there.
        doc.begin(12);
        embedded(doc, 8, "inside", textBytes("ignored();"));
        doc.end();
        doc.end();
        // Chunk 1 is closed by now, so this start chunk lies outside it, and loading still has to
        // give 0.
        if (variant == 1)
            doc.startScene(1);
        if (variant == 2) {
            doc.begin(12);
            embedded(doc, 8, "after", textBytes("run();"));
            doc.end();
        }

        auto* receiver = new CKestoWarningAndErrorReceiver();
        CKestoDocument document(nullptr, nullptr);
        document.setWarningReceiver(receiver);
        ASSERT_EQ(0, load(document, doc)) << variant;
        ASSERT_EQ(2, document.sceneCount()) << variant;
        EXPECT_STREQ("first", document.getScene(0)->getName().c_str());
        EXPECT_EQ(CKestoScene::KIND_PANORAMA, document.getScene(1)->kind());
        EXPECT_STREQ("second", document.getScene(1)->getName().c_str());
        // The script "inside" would make a record if the chunk 12 within chunk 1 were read. The
        // count is therefore 0 for the first two variants and 1 for the last, where "after" stands
        // at the top level.
        ASSERT_EQ(variant == 2 ? 1 : 0, receiver->count()) << variant;
        if (variant == 2) {
            EXPECT_STREQ("after", receiver->record(0)->name.c_str());
        }
        document.setWarningReceiver(nullptr);
        // The 1 is the reference this test got from new. It shows that the document gives up its
        // own when the receiver is taken away.
        EXPECT_EQ(1, receiver->getReferenceCount());
        receiver->releaseReference();
    }
}

TEST(KestoDocumentLoad, GlobalScriptAndAddSceneRules)
{
    KestoDocumentBuilder doc;
    doc.header().begin(1).globalScript("qbx.start();").end();
    CKestoDocument document(nullptr, nullptr);
    ASSERT_EQ(0, load(document, doc));
    EXPECT_STREQ("qbx.start();", document.globalScript()->c_str());
    document.setGlobalScript("other();");
    EXPECT_STREQ("other();", document.globalScript()->c_str());

    // Stores the arguments of each call, so the loop below can compare the latest one with the
    // scene just added.
    struct Listener : IKestoDocumentChangeListener
    {
        void documentChanged(s32 code, CKestoDocument* d, CKestoScene* s, s32 position) override
        {
            calls.push_back({code, d, s, position});
        }
        struct Call
        {
            s32 code;
            CKestoDocument* document;
            CKestoScene* scene;
            s32 position;
        };
        std::vector<Call> calls;
    } listener;

    // Each row adds a scene named by its letter; the order that results.
    struct Step
    {
        const char* name;
        s32 position;
        const char* order;
    };
    // A position from 0 to the current count inserts there, and the count itself appends: "g" at 6
    // with six scenes goes last. Anything outside that range goes to the front, so "f" at 9 with
    // five scenes gives "fcdaeb" and "h" at -4 lands before it.
    const Step steps[] = {{"a", -1, "a"},  {"b", 1, "ab"},  {"c", 0, "cab"},  {"d", 1, "cdab"},
                          {"e", 3, "cdaeb"}, {"f", 9, "fcdaeb"}, {"g", 6, "fcdaebg"}, {"h", -4, "hfcdaebg"}};
    for (const Step& step : steps) {
        auto* scene = new CKesto3DScene(nullptr);
        scene->setName(step.name);
        document.addScene(scene, step.position, &listener);
        // One reference comes from new and one from the document. After the release below, the
        // document's reference alone keeps the scene alive, and getScene still works.
        EXPECT_EQ(2, scene->getReferenceCount());
        ASSERT_FALSE(listener.calls.empty());
        EXPECT_EQ(5, listener.calls.back().code);
        EXPECT_EQ(&document, listener.calls.back().document);
        EXPECT_EQ(scene, listener.calls.back().scene);
        // The listener is told the position as it was passed, not the one used: for "f" it hears 9
        // although the scene went to 0. Code 5 is what it gets for an added scene.
        EXPECT_EQ(step.position, listener.calls.back().position);
        scene->releaseReference();
        std::string order;
        for (s32 i = 0; i < document.sceneCount(); ++i)
            order += document.getScene(i)->getName().c_str();
        EXPECT_EQ(step.order, order) << step.name;
    }
    // A null scene is ignored without telling the listener, so the number of calls stays at one
    // for each of the eight steps.
    document.addScene(nullptr, 0, &listener);
    EXPECT_EQ(8u, listener.calls.size());
    EXPECT_EQ(nullptr, document.getScene(-1));
    EXPECT_EQ(nullptr, document.getScene(8));
}

TEST(KestoDocumentLoad, ACutDocumentKeepsWhatWasReadAndAValidStartIndex)
{
    KestoDocumentBuilder doc;
    // The start chunk comes before the scenes, so the index 2 is read while there are none yet.
    // Whether it is valid can't be known until the scenes have been read.
    doc.header().begin(1).startScene(2);
    for (const char* name : {"a", "b", "c"})
        doc.scene(0, [&](CKestoSerializer& w) {
            sceneHeader(w, name);
            // A short chunk: its missing values read as 0, the next chunk is
            // still found.
            w.beginChunk(24);
            w.writeInt(9);
            w.endChunk(24);
            // The second of the two vectors is the default camera target, checked below as (4, 5,
            // 6). Finding it also proves that the short chunk before it didn't shift the reading
            // position.
            w.beginChunk(1007);
            w.writeVector3({1, 2, 3});
            w.writeVector3({4, 5, 6});
            w.endChunk(1007);
        });
    doc.end();
    const std::vector<u8>& whole = doc.bytes();

    CKestoDocument complete(nullptr, nullptr);
    ASSERT_EQ(0, load(complete, doc));
    ASSERT_EQ(3, complete.sceneCount());
    auto* last = static_cast<CKesto3DScene*>(complete.getScene(2));
    EXPECT_EQ(9, last->values().first);
    EXPECT_EQ(0, last->values().second);
    EXPECT_EQ(core::vector3df(4, 5, 6), last->defaultCameraTarget());
    EXPECT_EQ(last, complete.getCurrentScene());

    // Tries each possible cut, from an empty file to one byte short of the whole. A cut early on
    // may give 2; later ones give 0 with the scenes reached so far.
    for (size_t size = 0; size < whole.size(); ++size) {
        io::IReadFile* file = test::fileOver(std::vector<u8>(whole.begin(), whole.begin() + size));
        CKestoDocument document(nullptr, nullptr);
        const s32 result = document.load(file);
        file->releaseReference();
        ASSERT_TRUE(result == 0 || result == 2) << size;
        ASSERT_LE(document.sceneCount(), 3) << size;
        if (result == 2)
            continue;
        // Index 2 stays only while the third scene was reached.
        const s32 index = document.startSceneIndex();
        // With three scenes the index must be 2, with one or two it must have fallen back to 0.
        // With none, -1 is accepted too, for a cut that comes before the start chunk was read.
        EXPECT_EQ(document.sceneCount() == 3 ? 2 : (document.sceneCount() == 0 && index == -1 ? -1 : 0), index)
            << size;
    }
}

// ---- settings -----------------------------------------------------------------

TEST(KestoDocumentSettings, DefaultsAndTheApplicationIdentifier)
{
    const SKestoDocumentSettings s;
    EXPECT_EQ(1, s.firstValue);
    EXPECT_EQ(2, s.captionFlags);
    EXPECT_STREQ("Loading $PROGRESS$...", s.loadingText.c_str());
    EXPECT_EQ(0xff000000u, s.loadingColour.color);
    EXPECT_EQ(128, s.group22.values[4]);
    EXPECT_EQ(16, s.group21.values[5]);
    EXPECT_EQ(4, s.group35.values[4]);
    EXPECT_EQ(4, s.group36Values[6]);
    EXPECT_EQ(1, s.group38.values[3]);
    EXPECT_STREQ("1.0", s.group38.versionText.c_str());
    EXPECT_EQ(1.0f, s.worldScale);
    // Both answers depend on flags that a loaded document can set. The default captionFlags is 2,
    // which lacks the lowest bit that showsFrameRate goes by.
    EXPECT_FALSE(s.physicsEnabled());
    EXPECT_FALSE(s.showsFrameRate());

    // Twenty fresh groups are checked in case the digits differ from one to the next. The fixed
    // start is 18 characters long, so what follows from index 18 must be a plain number below
    // 90000.
    for (int i = 0; i < 20; ++i) {
        const SKestoSettingsGroup38 group;
        const std::string id = group.applicationId.c_str();
        ASSERT_EQ(0u, id.rfind("com.tamvero.app000", 0)) << id;
        const std::string number = id.substr(18);
        ASSERT_FALSE(number.empty());
        ASSERT_EQ(std::string::npos, number.find_first_not_of("0123456789")) << id;
        EXPECT_LT(std::stol(number), 90000);
    }
}

namespace {

// Chunk 20 with every group; the flags choose the conditional values.
void settingsChunk(KestoDocumentBuilder& doc, bool optionalParts, bool withScale)
{
    doc.chunk(20, [&](CKestoSerializer& w) {
        w.writeInt(7);
        w.writeCString("My Scene");
        w.beginChunk(21);
        for (s32 v : {1, 2, 3, 4, 5, 6})
            w.writeInt(v);
        // This seventh value decides what follows: 0x0c is 0x04 plus bit 3, 0x08. The text is
        // written in both cases, so with the bit clear the reader has to leave it unread and still
        // find chunk 22.
        w.writeInt(optionalParts ? 0x0c : 0x04);
        for (bool b : {true, false, false, false})
            w.writeBool(b);
        // Read only with bit 3.
        w.writeCString("group 21 text");
        w.endChunk(21);

        w.beginChunk(22);
        for (s32 v : {11, 12, 13, 14})
            w.writeInt(v);
        // Here the texture name depends on 0x04: 0x84 has it and 0x80 doesn't. As before, the name
        // is in the stream either way.
        w.writeInt(optionalParts ? 0x84 : 0x80);
        w.writeCString("#splash");
        w.endChunk(22);

        w.beginChunk(35);
        for (s32 v : {21, 22, 23, 24, 25})
            w.writeInt(v);
        w.writeCString("group 35 text");
        w.writeInt(26);
        w.endChunk(35);

        w.beginChunk(36);
        for (s32 v : {31, 32, 33, 34, 35, 36, 37})
            w.writeInt(v);
        // Stored last flag first, like those of group 21: the false written first arrives as flag
        // 3, and the three that are true fill flags 2 to 0.
        for (bool b : {false, true, true, true})
            w.writeBool(b);
        w.endChunk(36);

        w.beginChunk(37);
        // 3 is 1 plus 2. The lowest bit turns on the frame rate in both cases, while 2 makes the
        // colour and the text count. With 1 both are written but the defaults must remain.
        w.writeInt(optionalParts ? 3 : 1);
        w.writeInt(99);
        w.writeInt(static_cast<s32>(0xff336699u));
        w.writeCString("Wait...");
        w.endChunk(37);

        w.beginChunk(38);
        for (s32 v : {41, 42, 43, 44, 45})
            w.writeInt(v);
        w.writeCString("com.example.game");
        w.writeCString("group 38 text");
        w.writeCString("2.5");
        w.endChunk(38);

        if (withScale) {
            // Written last and only on request. A document without this chunk keeps a world scale
            // of 1.
            w.beginChunk(39);
            w.writeInt(51);
            w.writeFloat(2.5f);
            for (s32 v : {52, 53, 54, 55})
                w.writeInt(v);
            w.endChunk(39);
        }
    });
}

} // namespace

TEST(KestoDocumentSettings, EveryGroupLandsInItsFields)
{
    auto* device = new DocumentTestDevice();
    Hold<DocumentTestDevice> holdDevice(device);
    // The driver gets a texture of this name before any settings that mention it are loaded.
    device->videoDriver()->addBlankTexture(core::size2du(2, 2), "#splash", video::ECF_A8R8G8B8);

    // A new document for each pass, so nothing read with the optional parts can show up in the
    // pass without them.
    for (bool optionalParts : {true, false}) {
        KestoDocumentBuilder doc;
        doc.header().begin(1);
        settingsChunk(doc, optionalParts, true);
        doc.end();
        CKestoDocument document(device, nullptr);
        ASSERT_EQ(0, load(document, doc));
        const SKestoDocumentSettings& s = *document.settings();
        EXPECT_EQ(7, s.firstValue);
        EXPECT_STREQ("My Scene", s.title.c_str());
        EXPECT_EQ(6, s.group21.values[5]);
        EXPECT_EQ(optionalParts ? 0x0c : 0x04, s.group21.values[6]);
        // True in both passes, because 0x04 is set in 0x0c as well as in 0x04.
        EXPECT_TRUE(s.physicsEnabled());
        // The last flag comes first.
        EXPECT_TRUE(s.group21.flags[3]);
        EXPECT_FALSE(s.group21.flags[0]);
        EXPECT_STREQ(optionalParts ? "group 21 text" : "", s.group21.text.c_str());

        EXPECT_EQ(14, s.group22.values[3]);
        EXPECT_STREQ(optionalParts ? "#splash" : "", s.group22.textureName.c_str());

        EXPECT_EQ(25, s.group35.values[4]);
        EXPECT_EQ(26, s.group35.sixth);
        EXPECT_STREQ("group 35 text", s.group35.text.c_str());

        EXPECT_EQ(37, s.group36Values[6]);
        EXPECT_FALSE(s.group36Flags[3]);
        EXPECT_TRUE(s.group36Flags[0]);
        EXPECT_TRUE(s.group36Flags[1]);

        EXPECT_EQ(optionalParts ? 3 : 1, s.captionFlags);
        EXPECT_TRUE(s.showsFrameRate());
        EXPECT_EQ(optionalParts ? 0xff336699u : 0xff000000u, s.loadingColour.color);
        EXPECT_STREQ(optionalParts ? "Wait..." : "Loading $PROGRESS$...", s.loadingText.c_str());

        // The stream holds the fourth and fifth value swapped.
        EXPECT_EQ(43, s.group38.values[2]);
        EXPECT_EQ(45, s.group38.values[3]);
        EXPECT_EQ(44, s.group38.values[4]);
        EXPECT_STREQ("com.example.game", s.group38.applicationId.c_str());
        EXPECT_STREQ("group 38 text", s.group38.text.c_str());
        EXPECT_STREQ("2.5", s.group38.versionText.c_str());

        EXPECT_EQ(51, s.group39First);
        EXPECT_EQ(2.5f, s.worldScale);
        EXPECT_EQ(55, s.group39Values[3]);
    }
}

// Loads two documents into the same object. The first fills every group; the second has a chunk 20
// with just the first value and the title, so whatever else the settings hold afterwards is either
// a default or a leftover.
TEST(KestoDocumentSettings, AChunk20ResetsWhatItLeavesOut)
{
    CKestoDocument document(nullptr, nullptr);
    KestoDocumentBuilder first;
    first.header().begin(1);
    settingsChunk(first, true, true);
    first.end();
    ASSERT_EQ(0, load(document, first));
    ASSERT_EQ(2.5f, document.settings()->worldScale);

    KestoDocumentBuilder second;
    second.header().begin(1).chunk(20, [](CKestoSerializer& w) {
        w.writeInt(3);
        w.writeCString("Second");
    });
    second.end();
    ASSERT_EQ(0, load(document, second));
    const SKestoDocumentSettings& s = *document.settings();
    EXPECT_EQ(1.0f, s.worldScale);
    EXPECT_STREQ("Second", s.title.c_str());
    // A leftover would be 0x0c here, 3 for the caption flags, 2.5 for the scale and
    // "com.example.game" for the identifier.
    EXPECT_EQ(0, s.group21.values[6]);
    EXPECT_EQ(2, s.captionFlags);
    EXPECT_EQ(0u, std::string(s.group38.applicationId.c_str()).rfind("com.tamvero.app000", 0));
}

// ---- embedded files -----------------------------------------------------------

TEST(KestoDocumentEmbedded, TexturesComeFromTheDocumentUnlessAPlainNameIsOnDisk)
{
    ScratchFolder folder("textures");
    // Both names exist on disk and in the document. The picture on disk is 2 by 2 and the embedded
    // one 4 by 3, so the size of the loaded texture tells which source was used.
    writeFile(folder.path / "#internal.png", fixture("ondisk.png"));
    writeFile(folder.path / "plain.png", fixture("ondisk.png"));
    const std::vector<u8> embeddedPng = fixture("embedded.png");
    // Stops a missing fixture from passing as an empty embedded file.
    ASSERT_FALSE(embeddedPng.empty());

    // A bare name with no file behind it, so the document is the one place the texture can come
    // from.
    const std::string onlyEmbedded = "ulx_document_only_embedded.png";
    const std::string internalName = folder / "#internal.png";
    const std::string plainName = folder / "plain.png";
    KestoDocumentBuilder doc;
    doc.header().begin(1).end().begin(12);
    embedded(doc, 1, onlyEmbedded, embeddedPng);
    embedded(doc, 1, internalName, embeddedPng);
    // Garbage: the file on disk is taken and these bytes are never decoded.
    embedded(doc, 1, plainName, std::vector<u8>(100, 0xee));
    // Follows the entry with the undecodable bytes and must still give its record, which shows
    // that passing over those bytes doesn't end the reading.
    embedded(doc, 8, "after", textBytes("x = 1;"));
    doc.end();

    auto* device = new DocumentTestDevice();
    Hold<DocumentTestDevice> holdDevice(device);
    auto* receiver = new CKestoWarningAndErrorReceiver();
    Hold<CKestoWarningAndErrorReceiver> holdReceiver(receiver);
    CKestoDocument document(device, nullptr);
    document.setWarningReceiver(receiver);
    ASSERT_EQ(0, load(document, doc));

    video::IVideoDriver* driver = device->videoDriver();
    video::ITexture* fromDocument = driver->findTextureByName(onlyEmbedded.c_str());
    ASSERT_NE(nullptr, fromDocument);
    EXPECT_EQ(core::size2du(4, 3), fromDocument->requestedSize());
    video::ITexture* internal = driver->findTextureByName(internalName.c_str());
    ASSERT_NE(nullptr, internal);
    EXPECT_EQ(core::size2du(4, 3), internal->requestedSize());
    video::ITexture* plain = driver->findTextureByName(plainName.c_str());
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(core::size2du(2, 2), plain->requestedSize());
    ASSERT_EQ(1, receiver->count());
    EXPECT_STREQ("x = 1;", receiver->record(0)->text.c_str());
}

TEST(KestoDocumentEmbedded, ATextureTheDriverHoldsLetsTheNextKindTakeTheEntry)
{
    auto* device = new DocumentTestDevice();
    Hold<DocumentTestDevice> holdDevice(device);
    device->videoDriver()->addBlankTexture(core::size2du(2, 2), "#both", video::ECF_A8R8G8B8);
    FakeSoundEngine sound;
    KestoDocumentBuilder doc;
    doc.header().begin(1).end().begin(12);
    // The 3 offers the entry as a texture first and as a sound second. The driver already has
    // "#both", so the texture step passes and the sound engine gets the bytes, although they are a
    // picture. The 2 by 2 size below shows that the driver's texture wasn't replaced.
    embedded(doc, 3, "#both", fixture("embedded.png"));
    doc.end();
    CKestoDocument document(device, &sound);
    ASSERT_EQ(0, load(document, doc));
    ASSERT_EQ(1u, sound.Added.size());
    EXPECT_EQ("#both", sound.Added[0].name);
    EXPECT_EQ(core::size2du(2, 2), device->videoDriver()->findTextureByName("#both")->requestedSize());
}

TEST(KestoDocumentEmbedded, SoundsReachTheEngineOnceAsCopies)
{
    const std::vector<u8> wave = textBytes("RIFF....WAVEfmt some samples");
    KestoDocumentBuilder doc;
    doc.header().begin(1).end().begin(12);
    embedded(doc, 2, "shot.wav", wave);
    embedded(doc, 2, "known.wav", wave);
    doc.end();

    FakeSoundEngine sound;
    // Marks this name as known, so the second entry is looked up but not added.
    sound.Sources["known.wav"] = true;
    CKestoDocument document(nullptr, &sound);
    // One reference is the engine's own and one the document's. The engine lives on the stack and
    // is declared first, so the document returns its reference before the engine goes.
    EXPECT_EQ(2, sound.getReferenceCount());
    ASSERT_EQ(0, load(document, doc));
    ASSERT_EQ(2u, sound.Finds.size());
    EXPECT_EQ("shot.wav", sound.Finds[0].name);
    // The document asks without letting the engine add a missing source by itself, and then adds
    // the embedded bytes in a separate step.
    EXPECT_FALSE(sound.Finds[0].addIfMissing);
    EXPECT_FALSE(sound.Finds[1].addIfMissing);
    ASSERT_EQ(1u, sound.Added.size());
    EXPECT_EQ("shot.wav", sound.Added[0].name);
    EXPECT_EQ(wave, sound.Added[0].data);
    // The engine must copy the data, so it doesn't depend on the caller's buffer after the call.
    EXPECT_TRUE(sound.Added[0].copy);
}

TEST(KestoDocumentEmbedded, ASkinnedMeshRecordLandsInTheMeshCache)
{
    const KestoBytes record = test::skinnedMeshRecordBytes();
    KestoDocumentBuilder doc;
    doc.header().begin(1);
    namedScene(doc, "scene");
    doc.end().begin(12);
    embedded(doc, 4, "hero.ksm", record.b);
    // Present already: kept, and the entry is skipped.
    embedded(doc, 4, "known.ksm", record.b);
    doc.end();

    auto* device = new DocumentTestDevice();
    Hold<DocumentTestDevice> holdDevice(device);
    scene::IMeshCache* cache = device->sceneManager()->meshCache();
    auto* known = new scene::CSkinnedMesh();
    cache->addMesh("known.ksm", known);
    // The cache keeps its own reference, and the pointer can still be compared below.
    known->releaseReference();

    CKestoDocument document(device, nullptr);
    ASSERT_EQ(0, load(document, doc));
    // Null if the name is missing or if the cached mesh isn't a skinned one, so the next check
    // covers both.
    auto* hero = dynamic_cast<scene::ISkinnedMesh*>(cache->meshByName("hero.ksm"));
    ASSERT_NE(nullptr, hero);
    EXPECT_EQ(4u, hero->jointCount());
    EXPECT_EQ(2u, hero->animationRangeCount());
    EXPECT_EQ(30.0f, hero->animationSpeed());
    EXPECT_EQ(-5.0f, hero->auxiliaryBoundingBox().Minimum.X);
    // The same object as before the load, though the document carries a valid record under that
    // name.
    EXPECT_EQ(known, cache->meshByName("known.ksm"));
    EXPECT_EQ(2u, cache->meshCount());
    // The scenes' scene managers share the cache.
    EXPECT_EQ(hero, document.getScene(0)->getSceneManager()->meshCache()->meshByName("hero.ksm"));
}

TEST(KestoDocumentEmbedded, ScriptsBecomeRecordsInDocumentOrder)
{
    KestoDocumentBuilder doc;
    doc.header().begin(1).end().begin(12);
    embedded(doc, 8, "first", textBytes("one();"));
    embedded(doc, 8, "second", textBytes("two();"));
    // A zero byte ends the text.
    std::vector<u8> third = textBytes("three();");
    // The entry is ten bytes long but its text is the eight characters before the zero; the 'x'
    // behind it must not appear.
    third.push_back(0);
    third.push_back('x');
    embedded(doc, 8, "third", third);
    embedded(doc, 8, "empty", {});
    doc.end();

    auto* receiver = new CKestoWarningAndErrorReceiver();
    Hold<CKestoWarningAndErrorReceiver> holdReceiver(receiver);
    CKestoDocument document(nullptr, nullptr);
    document.setWarningReceiver(receiver);
    ASSERT_EQ(0, load(document, doc));
    // Four entries but three records: the empty script makes none.
    ASSERT_EQ(3, receiver->count());
    const char* names[] = {"first", "second", "third"};
    const char* texts[] = {"one();", "two();", "three();"};
    for (s32 i = 0; i < 3; ++i) {
        EXPECT_EQ(CKestoWarningData::TYPE_EMBEDDED_SCRIPT, receiver->record(i)->type);
        EXPECT_EQ(0, receiver->record(i)->firstValue);
        EXPECT_STREQ(names[i], receiver->record(i)->name.c_str());
        EXPECT_STREQ(texts[i], receiver->record(i)->text.c_str());
    }
}

TEST(KestoDocumentEmbedded, AScriptFolderGetsPlainNamesAndNeverLosesAFile)
{
    ScratchFolder folder("scripts");
    writeFile(folder.path / "kept.js", textBytes("old"));
    const std::string base = folder.path.string();

    struct Case
    {
        // An empty written path means that the file system must not be asked to create anything.
        std::string folder;
        const char* name;
        std::string written;
    };
    // A folder without a separator at its end gets a '/', and one ending in '/' or '\' is used as
    // it is. "kept" is refused because the file is already there, the others because the name
    // holds a separator, a colon or "..".
    const Case cases[] = {
        {base, "plain", base + "/plain.js"},
        {base + "/", "slash", base + "/slash.js"},
        {base + "\\", "backslash", base + "\\backslash.js"},
        {base, "kept", ""},
        {base, "../outside", ""},
        {base, "a/b", ""},
        {base, "a\\b", ""},
        {base, "C:evil", ""},
        {base, "..", ""},
    };
    for (const Case& c : cases) {
        KestoDocumentBuilder doc;
        doc.header().begin(1).end().begin(12);
        embedded(doc, 8, c.name, textBytes("new"));
        doc.end();

        auto* device = new RecordingFileSystemDevice();
        Hold<RecordingFileSystemDevice> holdDevice(device);
        auto* receiver = new CKestoWarningAndErrorReceiver();
        Hold<CKestoWarningAndErrorReceiver> holdReceiver(receiver);
        CKestoDocument document(device, nullptr);
        document.setWarningReceiver(receiver);
        test::RecordingLogger logger;
        ASSERT_EQ(0, load(document, doc, c.folder.c_str()));

        // The record is made whatever happens to the file.
        ASSERT_EQ(1, receiver->count()) << c.name;
        EXPECT_STREQ(c.name, receiver->record(0)->name.c_str());
        if (c.written.empty()) {
            EXPECT_TRUE(device->Files->Written.empty()) << c.name;
        } else {
            ASSERT_EQ(1u, device->Files->Written.size()) << c.name;
            EXPECT_EQ(c.written, device->Files->Written[0]);
            // The exact path was asked about once, and nothing else was. This is the lookup that
            // lets an existing file such as kept.js survive.
            EXPECT_EQ(std::vector<std::string>{c.written}, device->Files->Asked);
        }
    }
    // The contents are compared after all cases have run, so a later case that overwrote an
    // earlier file would show as well.
    EXPECT_EQ("old", textOf(folder.path / "kept.js"));
    EXPECT_EQ("new", textOf(folder.path / "plain.js"));
    EXPECT_EQ("new", textOf(folder.path / "slash.js"));
    // This is where "../outside" would have ended up if the name had simply been joined to the
    // folder.
    EXPECT_FALSE(std::filesystem::exists(folder.path.parent_path() / "outside.js"));
    EXPECT_FALSE(std::filesystem::exists(folder.path / "a"));

    // Without a folder nothing is asked or written.
    KestoDocumentBuilder doc;
    doc.header().begin(1).end().begin(12);
    embedded(doc, 8, "plain", textBytes("new"));
    doc.end();
    auto* device = new RecordingFileSystemDevice();
    Hold<RecordingFileSystemDevice> holdDevice(device);
    CKestoDocument document(device, nullptr);
    ASSERT_EQ(0, load(document, doc));
    EXPECT_TRUE(device->Files->Asked.empty());
    EXPECT_TRUE(device->Files->Written.empty());
}

TEST(KestoDocumentEmbedded, ALengthPastItsEntryIsSkippedBeforeAnythingIsAllocated)
{
    const s32 huge = 1 << 30;
    KestoDocumentBuilder doc;
    doc.header().begin(1).end().begin(12);
    // One entry for each kind, claiming 1 << 30 bytes where 8 follow. Each kind has its own way of
    // using the data, so each has to meet the wrong length.
    for (s32 kind : {1, 2, 4, 8}) {
        doc.chunk(13, [&](CKestoSerializer& w) {
            w.writeInt(kind);
            w.writeCString(("too long " + std::to_string(kind)).c_str());
            w.writeInt(huge);
            w.writeData("abcdefgh", 8);
        });
    }
    // One byte too many.
    doc.chunk(13, [&](CKestoSerializer& w) {
        w.writeInt(8);
        w.writeCString("one over");
        // The tightest case: 9 bytes claimed and 8 present.
        w.writeInt(9);
        w.writeData("abcdefgh", 8);
    });
    embedded(doc, 8, "after", textBytes("fine();"));
    doc.end();

    auto* device = new DocumentTestDevice();
    Hold<DocumentTestDevice> holdDevice(device);
    FakeSoundEngine sound;
    auto* receiver = new CKestoWarningAndErrorReceiver();
    Hold<CKestoWarningAndErrorReceiver> holdReceiver(receiver);
    CKestoDocument document(device, &sound);
    document.setWarningReceiver(receiver);
    // Has to exist before the load, because the warnings checked below are given while the entries
    // are read.
    test::RecordingLogger logger;
    // Declared outside the block so the value outlives the watch, which covers the load and none
    // of the checks after it.
    size_t largest = 0;
    {
        test::LargestAllocationWatch watch;
        ASSERT_EQ(0, load(document, doc));
        largest = watch.largestSeen();
    }
    EXPECT_TRUE(sound.Added.empty());
    EXPECT_EQ(0u, device->sceneManager()->meshCache()->meshCount());
    EXPECT_EQ(nullptr, device->videoDriver()->findTextureByName("too long 1"));
    // The one record is from the correct entry at the end. The two scripts with a wrong length
    // made none, and skipping them left the reader at the next entry.
    ASSERT_EQ(1, receiver->count());
    EXPECT_STREQ("after", receiver->record(0)->name.c_str());
    for (const char* name : {"too long 1", "too long 2", "too long 4", "too long 8", "one over"})
        EXPECT_TRUE(logger.has(std::string("Embedded file runs past its entry, skipped: ") + name, ELL_WARNING))
            << name;
    // The skip leaves the test here, so it comes after the checks that work in any build and holds
    // back just the size limit.
    if (!test::LargestAllocationWatch::available)
        GTEST_SKIP() << "the allocation sizes are watched only in sanitizer builds";
    // The limit is 1 MiB, far below the 1 GiB the entries claim, so a buffer made from a stored
    // length would exceed it.
    EXPECT_LT(largest, size_t(1) << 20);
}

// ---- reload -------------------------------------------------------------------

namespace {

// Scenes with a header and a gravity each, the given kinds in order.
void gravityScenes(KestoDocumentBuilder& doc, std::initializer_list<s32> kinds, f32 base, const char* prefix = "scene ")
{
    // Counts each chunk, including kinds that make no scene. For {0, 7, 0, 1} with base 1 the
    // gravities are 1, 2, 3 and 4, and the document's scene 1 is the chunk named "scene 2" with
    // gravity 3.
    s32 n = 0;
    for (s32 kind : kinds) {
        // Taken before n goes up in the next line. The colour inside the lambda is worked out
        // after that, so it uses a number one higher than the name.
        const f32 gravity = base + f32(n);
        const std::string name = prefix + std::to_string(n++);
        doc.scene(kind, [&](CKestoSerializer& w) {
            sceneHeader(w, name.c_str(), 0xff000000u + u32(n));
            w.beginChunk(1008);
            w.writeFloat(gravity);
            w.endChunk(1008);
        });
    }
}

} // namespace

TEST(KestoDocumentReload, TheSceneIsReadAgainFromItsOwnChunk)
{
    auto* device = new DocumentTestDevice();
    Hold<DocumentTestDevice> holdDevice(device);
    KestoDocumentBuilder loaded;
    loaded.header().begin(1);
    gravityScenes(loaded, {0, 7, 0, 1}, 1.0f);
    loaded.end();
    CKestoDocument document(device, nullptr);
    ASSERT_EQ(0, load(document, loaded));
    ASSERT_EQ(3, document.sceneCount());
    CKestoScene* second = document.getScene(1);
    EXPECT_EQ(3.0f, second->getSceneManager()->gravity());

    // The same layout with other values: the second scene is the third chunk
    // 2, behind one of kind 7 that made no scene.
    KestoDocumentBuilder changed;
    changed.header().begin(1);
    gravityScenes(changed, {0, 7, 0, 1}, 11.0f, "changed ");
    changed.end();
    scene::ISceneManager* before = second->getSceneManager();
    // A colour that neither document stores, so finding it after the reload proves it was carried
    // over from the scene.
    before->setBackgroundColour(0xff445566u);
    io::IReadFile* file = changed.readFile();
    EXPECT_EQ(0, document.reloadScene(file, second));
    file->releaseReference();
    // The old pointer is only compared, never followed, because no reference was taken and the
    // scene may have dropped that manager.
    EXPECT_NE(before, second->getSceneManager());
    // 11 plus 2, from the third chunk. Counting chunks without regard to their kind would have
    // picked the second one and given 12.
    EXPECT_EQ(13.0f, second->getSceneManager()->gravity());
    // The stored name and colour are dropped; the colour stays the one the
    // scene had.
    EXPECT_STREQ("scene 2", second->getName().c_str());
    EXPECT_EQ(0xff445566u, second->getSceneManager()->backgroundColour().color);
    // The new file holds 11 for this scene, so the old 1 shows that the other scenes aren't
    // touched.
    EXPECT_EQ(1.0f, document.getScene(0)->getSceneManager()->gravity());

    // Without other kinds between them, scene 1 is the second chunk 2.
    KestoDocumentBuilder plain;
    plain.header().begin(1);
    gravityScenes(plain, {0, 0, 0}, 1.0f);
    plain.end();
    CKestoDocument other(device, nullptr);
    ASSERT_EQ(0, load(other, plain));
    KestoDocumentBuilder plainChanged;
    plainChanged.header().begin(1);
    gravityScenes(plainChanged, {0, 0, 0}, 21.0f);
    plainChanged.end();
    file = plainChanged.readFile();
    EXPECT_EQ(0, other.reloadScene(file, other.getScene(1)));
    file->releaseReference();
    // 21 plus 1. The neighbours keep 1 and 3, although the file has 21 and 23 for them.
    EXPECT_EQ(22.0f, other.getScene(1)->getSceneManager()->gravity());
    EXPECT_EQ(1.0f, other.getScene(0)->getSceneManager()->gravity());
    EXPECT_EQ(3.0f, other.getScene(2)->getSceneManager()->gravity());
}

TEST(KestoDocumentReload, AFailedReloadLeavesTheSceneAsItWas)
{
    auto* device = new DocumentTestDevice();
    Hold<DocumentTestDevice> holdDevice(device);
    KestoDocumentBuilder doc;
    doc.header().begin(1);
    gravityScenes(doc, {0, 1}, 1.0f);
    doc.end();
    CKestoDocument document(device, nullptr);
    ASSERT_EQ(0, load(document, doc));
    ASSERT_EQ(2, document.sceneCount());
    CKestoScene* scene = document.getScene(0);
    CKestoScene* panorama = document.getScene(1);
    scene::ISceneManager* manager = scene->getSceneManager();
    // The extra reference keeps the manager alive whatever the reload does. Its gravity can then
    // be read at the end, and its address can't be reused by a new manager, which would make the
    // comparison pass by mistake.
    manager->addReference();
    Hold<scene::ISceneManager> holdManager(manager);
    scene::ISceneManager* panoramaManager = panorama->getSceneManager();

    // A scene that was never added to this document, with the device's own scene manager.
    auto* foreign = new CKesto3DScene(device->sceneManager());
    Hold<CKesto3DScene> holdForeign(foreign);
    KestoDocumentBuilder newer;
    // Its gravity of 5 would show up in the last check if the scene were read despite the version.
    newer.header("ksto", "0531").begin(1);
    gravityScenes(newer, {0}, 5.0f);
    newer.end();
    KestoDocumentBuilder broken;
    broken.header("kstx");

    struct Case
    {
        const KestoDocumentBuilder* file;
        CKestoScene* scene;
        s32 result;
    };
    // The first three rows use a good file, so the 4 is about the scene: a panorama, one the
    // document doesn't own, and none. The others use a scene that could be reloaded and give the
    // same codes as load: 1 too new, 2 wrong magic, 3 no file.
    const Case cases[] = {{&doc, panorama, 4}, {&doc, foreign, 4}, {&doc, nullptr, 4},
                          {&newer, scene, 1},  {&broken, scene, 2}, {nullptr, scene, 3}};
    for (const Case& c : cases) {
        io::IReadFile* file = c.file ? c.file->readFile() : nullptr;
        EXPECT_EQ(c.result, document.reloadScene(file, c.scene));
        if (file)
            file->releaseReference();
    }
    EXPECT_EQ(manager, scene->getSceneManager());
    EXPECT_EQ(panoramaManager, panorama->getSceneManager());
    EXPECT_EQ(device->sceneManager(), foreign->getSceneManager());
    EXPECT_EQ(1.0f, manager->gravity());
}

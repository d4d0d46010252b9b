// File references as the writer stores them, and the tables of the files
// and skinned meshes a written scene refers to.

#include "player/CKestoSerializer.h"

#include "scene/CMeshCache.h"
#include "scene/CSkinnedMesh.h"
#include "scene/SAnimatedMesh.h"
#include "scene/SMesh.h"
#include "tests/player/KestoTestSupport.h"
#include "tests/support/InMemoryWriteFile.h"
#include "video/CNullDriver.h"
#include "video/ITexture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ulx;
using ulx::test::InMemoryWriteFile;

namespace {

// A writer over a memory file of the given name, and what it wrote.
struct Written
{
    explicit Written(const char* fileName) : file(new InMemoryWriteFile(fileName)), writer(file) {}
    ~Written() { file->releaseReference(); }

    // Every string written so far, in order.
    std::vector<std::string> strings() const
    {
        std::vector<std::string> out;
        // Reads a copy of the bytes, so writing can go on afterwards. This works while the stream
        // holds nothing but strings, as the bytes are taken as one string after another.
        test::KestoReader r(file->bytes);
        while (!r->isEndOfFile()) {
            core::stringc text;
            r->readString(text);
            out.push_back(text.c_str());
        }
        return out;
    }
    std::string last() const
    {
        const std::vector<std::string> all = strings();
        // The marker tells a stream with nothing in it from one whose last string is empty.
        return all.empty() ? std::string("<none>") : all.back();
    }
    const CKestoSerializer::SEmbeddedFile* entry(const char* path)
    {
        // Walks the table by exact path instead of calling findEmbeddedFile(), so a wrong sort
        // order cannot hide an entry. The result points into the writer's table; use it before
        // registering more.
        for (const CKestoSerializer::SEmbeddedFile& e : writer.embeddedFiles())
            if (e.path == path)
                return &e;
        return nullptr;
    }

    // Has to stay declared before the writer: members are built in this order, and the writer is
    // built from the file.
    InMemoryWriteFile* file;
    CKestoSerializer writer;
};

// Supplies texture objects under chosen names. The tests declare it before the writer that is
// given the driver, so it is destroyed after that writer.
struct Driver
{
    Driver() : driver(new video::CNullDriver(nullptr, core::size2du(64, 64))) {}
    ~Driver() { driver->releaseReference(); }
    video::ITexture* texture(const char* name)
    {
        // The size plays no part in the expectations; the name does.
        return driver->addBlankTexture(core::size2du(2, 2), name, video::ECF_A8R8G8B8);
    }
    video::CNullDriver* driver;
};

} // namespace

TEST(KestoWriterReferences, PathsAreStoredRelativeToTheWrittenFile)
{
    struct Case
    {
        const char* written;
        const char* path;
        const char* stored;
    };
    // Seen from /games/demo, /games/other/wall.png is one level up and down again, hence
    // "../other/wall.png". Folders match without regard to case, and both kinds of slash separate
    // them. A path on another drive, or without the drive letter, has no common root and is kept
    // as it is, backslashes included. Relative paths and names starting with # are kept too.
    const Case cases[] = {
        {"/games/demo/scene.ksto", "/games/demo/wall.png", "wall.png"},
        {"/games/demo/scene.ksto", "/games/demo/textures/wall.png", "textures/wall.png"},
        {"/games/demo/scene.ksto", "/games/other/wall.png", "../other/wall.png"},
        {"/games/demo/scene.ksto", "/GAMES/Demo/wall.png", "wall.png"},
        {"C:\\games\\demo\\scene.ksto", "C:\\games\\demo\\textures\\wall.png", "textures/wall.png"},
        {"C:\\games\\demo\\scene.ksto", "C:/games/sky.png", "../sky.png"},
        {"C:\\games\\demo\\scene.ksto", "D:\\art\\wall.png", "D:\\art\\wall.png"},
        {"C:\\games\\demo\\scene.ksto", "/games/demo/wall.png", "/games/demo/wall.png"},
        {"/games/demo/scene.ksto", "textures/wall.png", "textures/wall.png"},
        {"/games/demo/scene.ksto", "#rendered", "#rendered"},
    };
    for (const Case& c : cases) {
        // The written file's name is the base for relative paths, so a row needs its own writer,
        // which also starts with an empty table.
        Written w(c.written);
        EXPECT_STREQ(c.stored, w.writer.makeRelativePath(c.path).c_str()) << c.written << " " << c.path;
        w.writer.writeFilePath(c.path, CKestoSerializer::FILE_TEXTURE, nullptr, 0);
        EXPECT_EQ(c.stored, w.last()) << c.path;
        // The table is keyed by the path as given, not by the shortened form that was written.
        const CKestoSerializer::SEmbeddedFile* e = w.entry(c.path);
        ASSERT_NE(nullptr, e) << c.path;
        EXPECT_STREQ(c.stored, e->storedName.c_str());
        EXPECT_EQ(CKestoSerializer::FILE_TEXTURE, e->kindFlags);
    }
}

TEST(KestoWriterReferences, NamesKeptPathsAndEmptyReferences)
{
    Written w("/games/demo/scene.ksto");
    // The name text is what is written; the stored name stays relative.
    w.writer.writeFilePath("/games/demo/a.wav", CKestoSerializer::FILE_SOUND, "given.wav", 0);
    EXPECT_EQ("given.wav", w.last());
    EXPECT_STREQ("a.wav", w.entry("/games/demo/a.wav")->storedName.c_str());

    // From here on, both the written text and the stored name are the full path.
    w.writer.setKeepPaths(true);
    w.writer.writeFilePath("/games/demo/b.wav", CKestoSerializer::FILE_SOUND, nullptr, 0);
    EXPECT_EQ("/games/demo/b.wav", w.last());
    EXPECT_STREQ("/games/demo/b.wav", w.entry("/games/demo/b.wav")->storedName.c_str());

    // Empty and null paths register nothing.
    w.writer.writeFilePath("", 1, nullptr, 0);
    EXPECT_EQ("", w.last());
    // Without a path the name text is still written, but there is nothing to register it under.
    w.writer.writeFilePath(nullptr, 1, "name only", 0);
    EXPECT_EQ("name only", w.last());
    w.writer.writeTexture(nullptr);
    EXPECT_EQ("", w.last());
    // The two entries are a.wav and b.wav; the three empty references after them added none.
    EXPECT_EQ(2u, w.writer.embeddedFiles().size());
}

TEST(KestoWriterReferences, OnlyALeadingPrefixMakesARunTimeLightmap)
{
    Driver d;
    Written w("/games/demo/scene.ksto");
    // Without a driver nothing is a run-time light map.
    EXPECT_FALSE(w.writer.isRunTimeLightmap("#internal_lightmap_1", 1));
    w.writer.setVideoDriver(d.driver);
    // Known to the driver, so its name can be recognised even when no extra value is passed.
    video::ITexture* held = d.texture("#internal_lightmap_1");
    d.texture("/games/demo/#internal_lightmap_2");
    struct Case
    {
        const char* path;
        // The table passes 5 merely as a nonzero value; it is no texture's address.
        std::intptr_t extra;
        bool lightmap;
    };
    // With extra 0 the driver must know the name: 1 was made above, 9 was not. A nonzero extra
    // replaces that lookup, so 9 passes with 5. Behind a folder the prefix does not count,
    // although the driver does hold that texture.
    const Case cases[] = {
        {"#internal_lightmap_1", 0, true},
        {"#internal_lightmap_9", 0, false},
        {"#internal_lightmap_9", 5, true},
        {"/games/demo/#internal_lightmap_2", 0, false},
        {"/games/demo/#internal_lightmap_2", 5, false},
        {"", 5, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.lightmap, w.writer.isRunTimeLightmap(c.path, c.extra)) << c.path << " " << c.extra;

    // Written, a light map keeps its path; the same name elsewhere is made
    // relative.
    w.writer.writeTexture(held);
    EXPECT_EQ("#internal_lightmap_1", w.last());
    // This texture lies in the folder of the written file, so the relative form drops
    // "/games/demo/" and leaves the bare name.
    w.writer.writeTexture(d.driver->findTextureByName("/games/demo/#internal_lightmap_2"));
    EXPECT_EQ("#internal_lightmap_2", w.last());
}

TEST(KestoWriterReferences, EachTextureAndPathIsRegisteredOnce)
{
    Driver d;
    video::ITexture* wall = d.texture("/games/demo/wall.png");
    Written w("/games/demo/scene.ksto");
    w.writer.setVideoDriver(d.driver);
    w.writer.writeTexture(wall);
    w.writer.writeTexture(wall);
    // Both references go into the stream; it is the table that holds the texture once.
    EXPECT_EQ((std::vector<std::string>{"wall.png", "wall.png"}), w.strings());
    ASSERT_EQ(1u, w.writer.embeddedFiles().size());
    const CKestoSerializer::SEmbeddedFile& e = w.writer.embeddedFiles()[0];
    // The entry carries the texture's address, which ties it to the object as well as to the path.
    EXPECT_EQ(reinterpret_cast<std::intptr_t>(wall), e.extra);
    EXPECT_EQ(CKestoSerializer::FILE_TEXTURE, e.kindFlags);

    // Paths compare by their bytes: another case is another entry.
    w.writer.writeFilePath("/games/demo/Floor.png", 1, nullptr, 0);
    w.writer.writeFilePath("/games/demo/floor.png", 1, nullptr, 0);
    w.writer.writeFilePath("/games/demo/Floor.png", 1, nullptr, 0);
    // These are wall.png, Floor.png and floor.png; the last call repeated a path already present.
    // Making a path relative ignores case, but this lookup does not.
    EXPECT_EQ(3u, w.writer.embeddedFiles().size());
}

TEST(KestoWriterReferences, TheCopyFolderGetsUniqueLowerCaseNames)
{
    Driver d;
    video::ITexture* seeded = d.texture("/art/seeded.png");
    Written w("/games/demo/scene.ksto");
    // Without entries in the table the mode is off.
    w.writer.setCopyFolder("C:\\out");
    w.writer.writeFileName("/games/demo/a/x.png", 1);
    EXPECT_EQ("a/x.png", w.last());

    CKestoSerializer::SReferencedFile seed;
    // The texture's address is the key by which writeTexture() finds the target name further down.
    seed.key = reinterpret_cast<std::intptr_t>(seeded);
    seed.targetPath = "c:\\out\\seeded_copy.png";
    seed.targetFileName = "seeded_copy.png";
    // One entry is enough to turn the copy mode on, and its target name counts as taken.
    w.writer.referencedFiles().append(seed);

    struct Step
    {
        const char* name;
        const char* written;
        // Expected table size after the step, with the seed counted.
        size_t entries;
    };
    // File names are put in lower case, and a number goes before the extension if the name is
    // taken: X.png from another folder meets x.png and becomes x1.png, then x.PNG becomes x2.png.
    // A source seen before gets its earlier name and no new entry, so the size stays at 3. A #
    // turns into an underscore. Seeded_Copy.png meets the target of the seed.
    const Step steps[] = {
        {"/games/demo/a/x.png", "x.png", 2},
        {"C:\\games\\b\\X.png", "x1.png", 3},
        {"/games/demo/a/x.png", "x.png", 3},
        {"/games/c/x.PNG", "x2.png", 4},
        {"/games/d/#shot.wav", "_shot.wav", 5},
        {"/games/e/readme", "readme", 6},
        {"/games/f/Seeded_Copy.png", "seeded_copy1.png", 7},
    };
    for (const Step& s : steps) {
        w.writer.writeFileName(s.name, 2);
        EXPECT_EQ(s.written, w.last()) << s.name;
        EXPECT_EQ(s.entries, w.writer.referencedFiles().size()) << s.name;
    }
    // Entries stay in order of arrival: the seed is 0, x.png is 1, and this is the second step's
    // file.
    const CKestoSerializer::SReferencedFile& second = w.writer.referencedFiles()[2];
    // The folder is put in lower case as well, and a backslash joins it to the file name.
    EXPECT_STREQ("c:\\out\\x1.png", second.targetPath.c_str());
    EXPECT_STREQ("x1.png", second.targetFileName.c_str());
    EXPECT_TRUE(second.hasSourceName);
    // The source keeps its case, as it is what a later reference is compared with.
    EXPECT_STREQ("C:\\games\\b\\X.png", second.sourceName.c_str());
    // Added by name and not by texture, so there is no address to store.
    EXPECT_EQ(0, second.key);
    // The reference is registered under its own path, stored relative.
    EXPECT_STREQ("a/x.png", w.entry("/games/demo/a/x.png")->storedName.c_str());

    // A texture of the table is written by its target name.
    w.writer.writeTexture(seeded);
    EXPECT_EQ("seeded_copy.png", w.last());

    // A folder ending in a separator gets none added.
    Written other("/games/demo/scene.ksto");
    other.writer.setCopyFolder("out/");
    other.writer.referencedFiles().append(seed);
    other.writer.writeFileName("/games/y.png", 2);
    EXPECT_STREQ("out/y.png", other.writer.referencedFiles()[1].targetPath.c_str());
}

TEST(KestoWriterReferences, OnlyNamedSkinnedMeshesAreReferenced)
{
    auto* cache = new scene::CMeshCache();
    auto* hero = new scene::CSkinnedMesh();
    cache->addMesh("meshes/hero.ksm", hero);
    // A skinned mesh that is not put into the cache, so it has no name to be written by.
    auto* stray = new scene::CSkinnedMesh();
    auto* plain = new scene::SMesh();
    auto* animated = new scene::SAnimatedMesh(plain);
    // Named in the cache, but not a skinned mesh; its reference below is still written empty.
    cache->addMesh("plain.obj", animated);

    Written w("/games/demo/scene.ksto");
    // Without a cache nothing is named.
    w.writer.writeMeshReference(hero);
    w.writer.setMeshCache(cache);
    w.writer.writeMeshReference(hero);
    w.writer.writeMeshReference(stray);
    w.writer.writeMeshReference(animated);
    w.writer.writeMeshReference(nullptr);
    w.writer.writeMeshReference(hero);
    // One string per call, in call order. A mesh that cannot be named still writes an empty
    // string, so a reader finds a string there in either case.
    EXPECT_EQ((std::vector<std::string>{"", "meshes/hero.ksm", "", "", "", "meshes/hero.ksm"}), w.strings());
    ASSERT_EQ(1u, w.writer.embeddedMeshes().size());
    EXPECT_STREQ("meshes/hero.ksm", w.writer.embeddedMeshes()[0].name.c_str());
    EXPECT_EQ(hero, w.writer.embeddedMeshes()[0].mesh);
    // A name alone is not enough: a null mesh adds no entry.
    w.writer.addEmbeddedMesh("none", nullptr, 0);
    EXPECT_EQ(1u, w.writer.embeddedMeshes().size());

    // The test gives up the references it got from new, after the last check that uses the
    // objects.
    animated->releaseReference();
    plain->releaseReference();
    stray->releaseReference();
    hero->releaseReference();
    cache->releaseReference();
}

TEST(KestoWriterReferences, TheTablesStaySortedAndSearchable)
{
    Written w("/games/demo/scene.ksto");
    // Out of order, with a capital letter and with names that begin like others, to exercise the
    // comparison.
    const char* paths[] = {"m.png", "b.png", "z.png", "a.png", "q.png", "B.png", "ab.png", "a"};
    for (const char* path : paths)
        w.writer.addEmbeddedFile(path, path, 1, 0);
    // Present already: no second entry.
    w.writer.addEmbeddedFile("q.png", "other", 2, 0);
    const core::array<CKestoSerializer::SEmbeddedFile>& files = w.writer.embeddedFiles();
    ASSERT_EQ(8u, files.size());
    for (u32 i = 1; i < files.size(); ++i)
        EXPECT_TRUE(files[i - 1] < files[i]) << files[i - 1].path.c_str() << " " << files[i].path.c_str();
    // Capitals come before small letters in byte order, and a shorter name before a longer one
    // that starts with it: B.png, a, a.png, ab.png, b.png, m.png, q.png, z.png.
    EXPECT_STREQ("B.png", files[0].path.c_str());
    EXPECT_STREQ("a", files[1].path.c_str());
    for (u32 i = 0; i < files.size(); ++i)
        EXPECT_EQ(static_cast<s32>(i), w.writer.findEmbeddedFile(files[i], 0, 7));
    // Filling in the path is enough for a search; the other fields are left alone.
    CKestoSerializer::SEmbeddedFile wanted;
    wanted.path = "q.png";
    const s32 q = w.writer.findEmbeddedFile(wanted, 0, 7);
    ASSERT_EQ(6, q);
    // The first registration stays.
    EXPECT_EQ(1, files[static_cast<u32>(q)].kindFlags);
    // The bounds are inclusive indexes. q.png sits at 6, so a search that ends at 5 misses it.
    EXPECT_EQ(-1, w.writer.findEmbeddedFile(wanted, 0, 5));
    // Would belong between b.png and m.png; a gap inside the table gives -1 as well.
    wanted.path = "c.png";
    EXPECT_EQ(-1, w.writer.findEmbeddedFile(wanted, 0, 7));

    auto* mesh = new scene::CSkinnedMesh();
    // All names share one mesh, which shows that entries are told apart by name.
    for (const char* name : {"walk", "idle", "run", "jump"})
        w.writer.addEmbeddedMesh(name, mesh, 0);
    // A null name is stored as an empty one and therefore sorts to the front.
    w.writer.addEmbeddedMesh(nullptr, mesh, 0);
    const core::array<CKestoSerializer::SEmbeddedMesh>& meshes = w.writer.embeddedMeshes();
    ASSERT_EQ(5u, meshes.size());
    EXPECT_STREQ("", meshes[0].name.c_str());
    for (u32 i = 1; i < meshes.size(); ++i)
        EXPECT_TRUE(meshes[i - 1] < meshes[i]);
    for (u32 i = 0; i < meshes.size(); ++i)
        EXPECT_EQ(static_cast<s32>(i), w.writer.findEmbeddedMesh(meshes[i], 0, 4));
    mesh->releaseReference();
}

// The mesh cache: names in any letter case, renaming, index access, the
// lazy sort and dropping meshes only the cache holds.

#include "scene/CMeshCache.h"
#include "scene/SAnimatedMesh.h"
#include "scene/SMesh.h"

#include <gtest/gtest.h>

namespace ulx::scene {
namespace {

// An animated mesh of one frame: the usual cached form of a static mesh.
SAnimatedMesh* animatedMesh(SMesh** frameOut = nullptr)
{
    // The animated mesh takes its own reference to the frame, so the release below leaves it as
    // the frame's only owner. A pointer handed out through frameOut is borrowed and good only
    // while the animated mesh lives.
    SMesh* frame = new SMesh;
    SAnimatedMesh* mesh = new SAnimatedMesh(frame);
    if (frameOut)
        *frameOut = frame;
    frame->releaseReference();
    return mesh;
}

// Owns one cache for the length of a test. It is declared first, so it goes after the test has
// given up its own mesh references; until then the cache's references keep the meshes alive.
struct Cache
{
    Cache() : cache(new CMeshCache) {}
    ~Cache() { cache->releaseReference(); }
    CMeshCache* operator->() const { return cache; }
    CMeshCache* cache;
};

TEST(MeshCacheTest, NamesAreFoundInAnyLetterCaseButRenamesAreTakenAsGiven)
{
    Cache cache;
    SMesh* frame = nullptr;
    SAnimatedMesh* box = animatedMesh(&frame);
    cache->addMesh("Models/Box.X", box);
    for (const char* query : {"models/box.x", "MODELS/BOX.X", "Models/Box.X"})
        EXPECT_EQ(box, cache->meshByName(query)) << query;
    // The name was lowered when it was added, and a lookup lowers its query too, so the three
    // spellings above meet at one stored name.
    EXPECT_STREQ("models/box.x", cache->meshNameByIndex(0));
    EXPECT_TRUE(cache->isMeshLoaded("MoDeLs/BoX.x"));
    EXPECT_FALSE(cache->isMeshLoaded("models/box"));
    EXPECT_STREQ("models/box.x", cache->meshName(static_cast<const IMesh*>(frame)));
    EXPECT_STREQ("models/box.x", cache->meshName(static_cast<const IAnimatedMesh*>(box)));

    EXPECT_TRUE(cache->setMeshName(static_cast<const IAnimatedMesh*>(box), "Crate.X"));
    // Renaming stores the text unlowered. Queries still become crate.x, which differs from Crate.X
    // in its capitals, so even the exact spelling finds nothing until a rename in small letters.
    EXPECT_STREQ("Crate.X", cache->meshNameByIndex(0));
    for (const char* query : {"crate.x", "CRATE.X", "Crate.X"})
        EXPECT_EQ(nullptr, cache->meshByName(query)) << query;
    EXPECT_TRUE(cache->setMeshName(static_cast<const IMesh*>(frame), "crate.x"));
    EXPECT_EQ(box, cache->meshByName("Crate.X"));
    // The u suffix picks the index overload; a plain 0 could also pass for a null mesh pointer.
    EXPECT_TRUE(cache->setMeshName(0u, "b"));
    EXPECT_FALSE(cache->setMeshName(1u, "c"));
    SAnimatedMesh* stranger = animatedMesh();
    EXPECT_FALSE(cache->setMeshName(static_cast<const IAnimatedMesh*>(stranger), "c"));
    EXPECT_EQ(nullptr, cache->meshName(static_cast<const IAnimatedMesh*>(stranger)));
    EXPECT_EQ(nullptr, cache->meshName(static_cast<const IAnimatedMesh*>(nullptr)));
    stranger->releaseReference();
    box->releaseReference();
}

TEST(MeshCacheTest, IndicesFollowTheLazySort)
{
    Cache cache;
    SAnimatedMesh* m1 = animatedMesh();
    SMesh* frame2 = nullptr;
    SAnimatedMesh* m2 = animatedMesh(&frame2);
    cache->addMesh("b", m1);
    cache->addMesh("a", m2);
    EXPECT_EQ(2u, cache->meshCount());
    EXPECT_EQ(m1, cache->meshByIndex(0));  // in adding order until a lookup
    EXPECT_EQ(0, cache->meshIndex(static_cast<const IAnimatedMesh*>(m1)));
    // This lookup sorts the entries, a before b, so index 0 passes from m1 to m2. An index taken
    // earlier must not be kept across a lookup by name.
    EXPECT_EQ(m2, cache->meshByName("a"));
    EXPECT_STREQ("a", cache->meshNameByIndex(0));
    EXPECT_EQ(m2, cache->meshByIndex(0));
    EXPECT_EQ(0, cache->meshIndex(static_cast<const IMesh*>(frame2)));
    EXPECT_EQ(1, cache->meshIndex(static_cast<const IAnimatedMesh*>(m1)));
    EXPECT_EQ(nullptr, cache->meshByIndex(cache->meshCount()));
    EXPECT_EQ(nullptr, cache->meshNameByIndex(cache->meshCount()));
    EXPECT_EQ(nullptr, cache->meshByIndex(0xFFFFFFFFu));
    EXPECT_EQ(-1, cache->meshIndex(static_cast<const IMesh*>(nullptr)));

    cache->removeMesh(static_cast<const IMesh*>(frame2));
    EXPECT_EQ(1u, cache->meshCount());
    EXPECT_EQ(m1, cache->meshByIndex(0));
    // What is left is the test's own reference: the cache gave up its one with the entry.
    EXPECT_EQ(1, m2->getReferenceCount());
    m1->releaseReference();
    m2->releaseReference();
}

TEST(MeshCacheTest, ClearUnusedMeshesKeepsWhatOthersHold)
{
    Cache cache;
    SAnimatedMesh* used = animatedMesh();
    SAnimatedMesh* unused1 = animatedMesh();
    SAnimatedMesh* unused2 = animatedMesh();
    cache->addMesh("u1", unused1);
    cache->addMesh("used", used);
    cache->addMesh("u2", unused2);
    cache->addMesh("again", used);  // the same mesh twice is allowed
    unused1->releaseReference();
    unused2->releaseReference();
    // One reference from the test and one for each of the two entries. The unused meshes are down
    // to the cache's single reference, which is what gets them dropped below.
    EXPECT_EQ(3, used->getReferenceCount());

    cache->clearUnusedMeshes();
    ASSERT_EQ(2u, cache->meshCount());
    EXPECT_EQ(used, cache->meshByIndex(0));
    EXPECT_EQ(used, cache->meshByIndex(1));
    // Takes out one entry although two hold this mesh.
    cache->removeMesh(static_cast<const IAnimatedMesh*>(used));
    EXPECT_EQ(1u, cache->meshCount());
    cache->clear();
    EXPECT_EQ(0u, cache->meshCount());
    EXPECT_EQ(1, used->getReferenceCount());
    used->releaseReference();
}

} // namespace
} // namespace ulx::scene

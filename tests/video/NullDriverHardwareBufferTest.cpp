// Hardware-buffer links: which mesh buffers want one, how drivers make and
// draw them, how unused links age out and how they are dropped.

#include "scene/CMeshBuffer.h"
#include "support/FakeClock.h"
#include "support/RecordingNullDriver.h"
#include "video/CNullDriver.h"
#include "video/SHWBufferLink.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace ulx;
using namespace ulx::video;
using ulx::test::RecordingNullDriver;

namespace {

using Buffer = scene::CMeshBuffer<S3DVertex>;

// Makes a mesh buffer with a chosen vertex count and hints, and with three indices whatever the
// count, so each draw is one triangle. The caller owns the one reference it starts with.
Buffer* makeBuffer(u32 vertexCount, s32 vertexHint, s32 indexHint)
{
    auto* buffer = new Buffer();
    for (u32 i = 0; i < vertexCount; ++i)
        buffer->Vertices.append(S3DVertex());
    for (u16 i = 0; i < 3; ++i)
        buffer->Indices.append(i);
    buffer->VertexMappingHint = vertexHint;
    buffer->IndexMappingHint = indexHint;
    return buffer;
}

// Links freed, counted outside the driver: the base destructor frees the
// last ones after the derived driver is gone.
u32 linksFreed = 0;

// Makes links as the rendering drivers do.
class LinkingDriver final : public RecordingNullDriver
{
public:
    // Starts the shared count again for each driver, so a test must not make a second one while it
    // still needs the count of the first.
    LinkingDriver() { linksFreed = 0; }

    struct Link final : SHWBufferLink
    {
        Link(const scene::IMeshBuffer* buffer, u32* freed) : SHWBufferLink(buffer), freed(freed) {}
        // Runs for a deletion by the base class too, so one counter covers dropped links, aged
        // ones and those left at destruction.
        ~Link() override { ++*freed; }
        u32* freed;
    };

    u32 linksMade = 0;
    // Holds bare pointers that are not removed when a link is freed, so entries may be followed
    // only while their link exists.
    std::vector<SHWBufferLink*> drawn;

    SHWBufferLink* makeHardwareBuffer(const scene::IMeshBuffer* meshBuffer) override
    {
        ++linksMade;
        auto* link = new Link(meshBuffer, &linksFreed);
        // Hands the link to the base class, which from then on finds it by mesh buffer, ages it
        // and deletes it.
        addLink(link);
        return link;
    }
    void drawHardwareBuffer(SHWBufferLink* link) override
    {
        // A draw starts the age again from 0; without this a link in steady use would reach the
        // age limit like an idle one.
        link->FramesSinceUse = 0;
        drawn.push_back(link);
    }
    u32 linkCount() const { return hardwareLinkCount(); }
    SHWBufferLink* storedLink(const scene::IMeshBuffer* b) const { return linkOf(b); }
};

// Passes frames in which nothing is drawn, so the stored links grow older by one a frame.
void endFrames(CNullDriver& driver, u32 n)
{
    for (u32 i = 0; i < n; ++i) {
        driver.beginFrame(false, false, SColor(0), nullptr, nullptr);
        driver.endFrame();
    }
}

} // namespace

TEST(NullDriverHardwareBuffers, OnlyLargeMappedBuffersWantALink)
{
    RecordingNullDriver driver;
    struct Case
    {
        u32 vertices;
        s32 vertexHint, indexHint;
        bool wanted;
    };
    // The least vertex count is 500, inclusive, and one hint other than EHM_NEVER is enough. 499
    // vertices fail with both hints set, and 5000 fail with neither.
    const Case cases[] = {
        {500, scene::EHM_STATIC, scene::EHM_NEVER, true},
        {500, scene::EHM_NEVER, scene::EHM_DYNAMIC, true},
        {499, scene::EHM_STATIC, scene::EHM_STATIC, false},
        {5000, scene::EHM_NEVER, scene::EHM_NEVER, false},
    };
    for (const Case& c : cases) {
        Buffer* b = makeBuffer(c.vertices, c.vertexHint, c.indexHint);
        EXPECT_EQ(driver.wantsHardwareBuffer(b), c.wanted) << c.vertices << " " << c.vertexHint << c.indexHint;
        b->releaseReference();
    }
    EXPECT_FALSE(driver.wantsHardwareBuffer(nullptr));
    EXPECT_EQ(driver.hardwareBufferFor(nullptr), nullptr);
    EXPECT_EQ(driver.makeHardwareBuffer(nullptr), nullptr);
    EXPECT_FALSE(driver.refreshHardwareBuffer(nullptr));
    // Has no result to check; it only has to return.
    driver.deleteHardwareBuffer(nullptr);
}

TEST(NullDriverHardwareBuffers, LinksAreMadeOnceAndHoldTheirMeshBuffer)
{
    LinkingDriver driver;
    Buffer* big = makeBuffer(600, scene::EHM_STATIC, scene::EHM_STATIC);
    Buffer* small = makeBuffer(10, scene::EHM_STATIC, scene::EHM_STATIC);

    driver.renderMeshBuffer(big);
    driver.renderMeshBuffer(big);
    driver.renderMeshBuffer(small);
    // The second draw of the big buffer reuses the first link, as the two equal pointers in the
    // drawn list confirm.
    EXPECT_EQ(driver.linksMade, 1u);
    ASSERT_EQ(driver.drawn.size(), 2u);
    EXPECT_EQ(driver.drawn[0], driver.drawn[1]);
    EXPECT_EQ(driver.drawn[0]->VertexMappingHint, scene::EHM_STATIC);
    // One reference is the test's and one the link's, so the mesh buffer can't go away under its
    // link.
    EXPECT_EQ(big->getReferenceCount(), 2);
    // The small buffer went the plain way.
    ASSERT_EQ(driver.primitives.size(), 1u);
    EXPECT_EQ(driver.primitives[0].vertexCount, 10u);

    // Changed hints: a buffer that no longer wants a link is drawn plainly,
    // even though its link exists.
    big->VertexMappingHint = scene::EHM_NEVER;
    big->IndexMappingHint = scene::EHM_NEVER;
    driver.renderMeshBuffer(big);
    EXPECT_EQ(driver.drawn.size(), 2u);
    EXPECT_EQ(driver.primitives.size(), 2u);

    driver.dropHardwareBuffer(small);  // no link: nothing happens
    driver.dropHardwareBuffer(big);
    // Only the big buffer had a link to free. Freeing it also gives back the reference it held.
    EXPECT_EQ(linksFreed, 1u);
    EXPECT_EQ(driver.linkCount(), 0u);
    EXPECT_EQ(big->getReferenceCount(), 1);
    big->releaseReference();
    small->releaseReference();
}

TEST(NullDriverHardwareBuffers, UnusedLinksAgeOutAfterTwentyThousandFrames)
{
    test::FakeClock clock;
    LinkingDriver driver;
    std::vector<Buffer*> buffers;
    for (u32 i = 0; i < 7; ++i)
        buffers.push_back(makeBuffer(500, scene::EHM_STATIC, scene::EHM_NEVER));
    for (Buffer* b : buffers)
        driver.renderMeshBuffer(b);
    ASSERT_EQ(driver.linkCount(), 7u);

    // Buffer 3 is drawn every 10,000 frames; the others never again.
    endFrames(driver, 10000);
    driver.renderMeshBuffer(buffers[3]);
    endFrames(driver, 10000);
    EXPECT_EQ(driver.linkCount(), 7u);
    // An age of exactly 20000 is still kept; a link goes only when it passes that figure.
    EXPECT_EQ(driver.storedLink(buffers[0])->FramesSinceUse, 20000u);

    endFrames(driver, 1);  // the 20001st frame without a draw
    // Six links expire in the same frame, on both sides of the one that stays, so removing one
    // during the pass must not make it skip another.
    EXPECT_EQ(driver.linkCount(), 1u);
    EXPECT_EQ(linksFreed, 6u);
    ASSERT_NE(driver.storedLink(buffers[3]), nullptr);
    // 10000 frames since its draw plus the one just ended.
    EXPECT_EQ(driver.storedLink(buffers[3])->FramesSinceUse, 10001u);
    for (u32 i = 0; i < 7; ++i)
        EXPECT_EQ(buffers[i]->getReferenceCount(), i == 3 ? 2 : 1) << i;

    // Drops the remaining link regardless of its age.
    driver.dropAllHardwareBuffers();
    EXPECT_EQ(driver.linkCount(), 0u);
    EXPECT_EQ(linksFreed, 7u);
    for (Buffer* b : buffers) {
        EXPECT_EQ(b->getReferenceCount(), 1);
        b->releaseReference();
    }
}

TEST(NullDriverHardwareBuffers, DeletingOneLinkKeepsTheOthersFindable)
{
    // Declared outside the driver's block so that the reference counts can be read after the
    // driver is destroyed.
    std::vector<Buffer*> buffers;
    {
        LinkingDriver driver;
        for (u32 i = 0; i < 40; ++i) {
            buffers.push_back(makeBuffer(500, scene::EHM_STATIC, scene::EHM_STATIC));
            driver.renderMeshBuffer(buffers.back());
        }
        // Drops 0, 3, 6 and so on up to 39, which is 14 buffers and leaves 26.
        for (u32 i = 0; i < 40; i += 3)
            driver.dropHardwareBuffer(buffers[i]);
        for (u32 i = 0; i < 40; ++i) {
            SHWBufferLink* link = driver.storedLink(buffers[i]);
            if (i % 3 == 0)
                EXPECT_EQ(link, nullptr) << i;
            else
                ASSERT_TRUE(link && link->MeshBuffer == buffers[i]) << i;
        }
        EXPECT_EQ(driver.linkCount(), 26u);
        EXPECT_EQ(linksFreed, 14u);

        // Dropped buffers drawn again get links of their own.
        driver.renderMeshBuffer(buffers[0]);
        driver.renderMeshBuffer(buffers[3]);
        EXPECT_EQ(driver.linkCount(), 28u);
        EXPECT_EQ(driver.storedLink(buffers[3])->MeshBuffer, buffers[3]);
    }
    // The 14 dropped links plus the 28 still stored when the driver went.
    EXPECT_EQ(linksFreed, 42u);
    // The driver's destructor deleted the rest and let go of every buffer.
    for (Buffer* b : buffers) {
        EXPECT_EQ(b->getReferenceCount(), 1);
        b->releaseReference();
    }
}

TEST(NullDriverHardwareBuffers, ManyDropsLeaveTheMapConsistent)
{
    std::vector<Buffer*> buffers;
    {
        LinkingDriver driver;
        for (u32 i = 0; i < 300; ++i) {
            buffers.push_back(makeBuffer(500, scene::EHM_STATIC, scene::EHM_NEVER));
            driver.renderMeshBuffer(buffers.back());
        }
        // Enough drops that the emptied entries are cleared out on the way.
        for (u32 i = 0; i < 250; ++i)
            driver.dropHardwareBuffer(buffers[i]);
        EXPECT_EQ(driver.linkCount(), 50u);
        for (u32 i = 0; i < 300; ++i)
            EXPECT_EQ(driver.storedLink(buffers[i]) != nullptr, i >= 250) << i;
        // Draws buffers 0, 50, 100, 150 and 200 again: five new links beside the 50 kept.
        for (u32 i = 0; i < 250; i += 50)
            driver.renderMeshBuffer(buffers[i]);
        EXPECT_EQ(driver.linkCount(), 55u);
        // One frame more than the limit, with no draws, so old and new links expire together.
        endFrames(driver, 20001);
        EXPECT_EQ(driver.linkCount(), 0u);
        // 250 dropped and 55 aged out. The check stands inside the block, so the destructor has
        // had no part in the count.
        EXPECT_EQ(linksFreed, 305u);
    }
    for (Buffer* b : buffers) {
        EXPECT_EQ(b->getReferenceCount(), 1);
        b->releaseReference();
    }
}

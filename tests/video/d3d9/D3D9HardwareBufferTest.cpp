// Hardware buffers of the Direct3D 9 driver on the stand-in: when links are
// made, how their buffers grow, lock and age, how failures fall back to
// memory, and that a device reset and the driver's end leave none behind.

#include "scene/CMeshBuffer.h"
#include "tests/support/D3D9Standin.h"
#include "tests/support/FakeClock.h"
#include "tests/support/RecordingLogger.h"
#include "video/d3d9/CD3D9Driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ulx::video {
namespace {

using namespace d3d9;
using test::D3D9Standin;
using test::RecordingLogger;
using Buffer = scene::CMeshBuffer<S3DVertex>;

// Draws mesh buffers and checks whether the vertices came from hardware buffers or from memory.
// SetUp opens a frame that the draws run in, mesh makes a buffer and records it for release, and
// draw returns the one draw record, whose call name tells the path taken. A link is made by a
// draw, refreshed by a later draw when the buffer is marked dirty, and dropped by a failure, by
// age or by a device reset. TearDown releases the mesh buffers first, then ends the frame and the
// driver, and finally counts what is left alive.
class D3D9HardwareBuffers : public testing::Test
{
protected:
    void SetUp() override
    {
        driver = static_cast<CD3D9Driver*>(makeDirect3D9Driver({100, 80}, D3D9Standin::window(), 32, false, false,
                                                               nullptr, false, false, false, false, nullptr));
        ASSERT_NE(driver, nullptr);
        ASSERT_TRUE(begin());
    }
    void TearDown() override
    {
        for (Buffer* b : buffers)
            b->releaseReference();
        if (driver) {
            driver->endFrame();
            // Links may still be alive: the driver's end deletes their buffers.
            driver->releaseReference();
        }
        EXPECT_EQ(standin.aliveTotal(), 0u);
    }
    bool begin() { return driver->beginFrame(true, true, SColor(0), D3D9Standin::window(), nullptr); }

    // `count` vertices, with consecutive indices.
    Buffer* mesh(u32 count, s32 hint)
    {
        // The list takes over the only reference, so tests must not release what they get from
        // here.
        auto* b = new Buffer;
        // The colour carries the vertex number in its low bits, so a test can tell which vertex
        // reached the device. Vertex 499 has the colour 0xff0001f3.
        for (u32 i = 0; i < count; ++i)
            b->Vertices.append(S3DVertex(static_cast<f32>(i), 0, 0, 0, 0, 1, SColor(0xff000000 | i), 0, 0));
        // Gives count - 2 indices: 600 vertices get 598, which is 199 whole triangles and one
        // index over. Tests therefore expect indexCount() / 3, rounded down.
        for (u32 i = 0; i + 3 <= count; ++i)
            b->Indices.append(static_cast<u16>(i));
        // For "never" no call is made and the buffer keeps the hint it was constructed with.
        if (hint != scene::EHM_NEVER)
            b->setHardwareMappingHint(hint, scene::EBT_VERTEX_AND_INDEX);
        buffers.push_back(b);
        return b;
    }
    // The record lives in the device's list, which the next draw clears, so it has to be read
    // before drawing again.
    const standin::SDrawRecord& draw(const scene::IMeshBuffer* b)
    {
        standin.device()->clearDraws();
        driver->renderMeshBuffer(b);
        // Static, so that a reference can still be returned when nothing was drawn; the count
        // check above it has then already failed the test.
        static const standin::SDrawRecord none;
        EXPECT_EQ(standin.device()->draws().size(), 1u);
        return standin.device()->draws().empty() ? none : standin.device()->draws()[0];
    }
    std::vector<std::string> calls(const char* method, size_t mark) const
    {
        std::vector<std::string> out;
        // A call's place in the log is found from its address, and calls before the mark are
        // skipped. Only the argument text is returned, not the method name.
        for (const standin::SCall& c : standin.log().calls())
            if (&c - standin.log().calls().data() >= static_cast<std::ptrdiff_t>(mark) && c.method == method)
                out.push_back(c.arguments);
        return out;
    }
    // The name may carry the interface, as in "VertexBuffer.Lock", to fail one kind of buffer and
    // not the other. The failure is planted until heal clears them all.
    void fail(const std::string& method, Result code = RES_OUTOFVIDEOMEMORY) { standin.config().failures[method] = code; }
    void heal() { standin.config().failures.clear(); }
    // One fully linked mesh counts as 2, a vertex and an index buffer.
    u32 buffersAlive() const
    {
        return standin.alive(standin::KIND_VERTEXBUFFER) + standin.alive(standin::KIND_INDEXBUFFER);
    }

    D3D9Standin standin;
    CD3D9Driver* driver = nullptr;
    std::vector<Buffer*> buffers;
};

TEST_F(D3D9HardwareBuffers, MadeAboveFourHundredNinetyNineVerticesWithAHint)
{
    // Both conditions are needed: 499 vertices with a hint stay in memory, and so do 500 without
    // one.
    const struct
    {
        u32 vertices;
        s32 hint;
        bool linked;
    } cases[] = {{499, scene::EHM_STATIC, false}, {500, scene::EHM_NEVER, false}, {500, scene::EHM_STATIC, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vertices << " hint " << c.hint);
        const Buffer* b = mesh(c.vertices, c.hint);
        const standin::SDrawRecord& d = draw(b);
        EXPECT_EQ(driver->linkOf(b) != nullptr, c.linked);
        EXPECT_STREQ(d.call, c.linked ? "DrawIndexedPrimitive" : "DrawIndexedPrimitiveUP");
        EXPECT_EQ(d.primitiveCount, b->indexCount() / 3);
        EXPECT_EQ(d.type, PT_TRIANGLELIST);
        ASSERT_FALSE(d.vertices.empty());
        // The last vertex must arrive on either path. For 499 vertices it is number 498, colour
        // 0xff0001f2.
        EXPECT_EQ(d.vertices.back().colour, 0xff000000u | (c.vertices - 1));
    }
    // What the draw left bound: nothing.
    EXPECT_EQ(standin.device()->state().streamSource, nullptr);
    EXPECT_EQ(standin.device()->state().indices, nullptr);
}

TEST_F(D3D9HardwareBuffers, UsageAndLockFlagsByHint)
{
    const struct
    {
        s32 hint;
        u32 usage, createLock;
    } cases[] = {{scene::EHM_STATIC, USAGE_WRITEONLY, LOCK_NONE},
                 {scene::EHM_DYNAMIC, USAGE_WRITEONLY | USAGE_DYNAMIC, LOCK_DISCARD}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hint);
        const size_t mark = standin.log().mark();
        Buffer* b = mesh(600, c.hint);
        draw(b);
        const std::string usage = std::to_string(c.usage);
        // The arguments are size, usage, vertex format and pool. 600 vertices of 36 bytes make
        // 21600; the 598 indices below take two bytes each, 1196 in all.
        EXPECT_EQ(calls("CreateVertexBuffer", mark),
                  std::vector<std::string>{"21600 " + usage + " " + std::to_string(FVF_STANDARD) + " 0"});
        EXPECT_EQ(calls("CreateIndexBuffer", mark),
                  std::vector<std::string>{std::to_string(b->indexCount() * 2) + " " + usage + " "
                                           + std::to_string(FMT_INDEX16) + " 0"});
        const std::vector<std::string> locks = calls("Lock", mark);
        ASSERT_EQ(locks.size(), 2u);
        // The text before offset, size and flags is not compared. The vertex lock names its full
        // size, while the index lock passes 0, which in Direct3D 9 means the whole buffer.
        EXPECT_TRUE(locks[0].ends_with(" 0 21600 " + std::to_string(c.createLock))) << locks[0];
        EXPECT_TRUE(locks[1].ends_with(" 0 0 " + std::to_string(c.createLock))) << locks[1];
        // A refresh into the buffer it has discards, whatever the hint.
        b->Vertices[0].color = SColor(0xffabcdef);
        b->setDirty(scene::EBT_VERTEX);
        const size_t again = standin.log().mark();
        EXPECT_EQ(draw(b).vertices[0].colour, 0xffabcdefu);
        EXPECT_TRUE(calls("CreateVertexBuffer", again).empty());
        // Only the vertices were marked dirty, so the single lock shows that the index buffer was
        // left alone.
        ASSERT_EQ(calls("Lock", again).size(), 1u);
        EXPECT_TRUE(calls("Lock", again)[0].ends_with(" 0 21600 " + std::to_string(LOCK_DISCARD)));
    }
}

TEST_F(D3D9HardwareBuffers, GrowingBufferIsRemadeShrinkingOneKept)
{
    Buffer* b = mesh(600, scene::EHM_DYNAMIC);
    draw(b);
    // Takes the mesh from 600 to 900 vertices, 32400 bytes, which no longer fit the 21600 made by
    // the first draw.
    for (u32 i = 0; i < 300; ++i)
        b->Vertices.append(S3DVertex(1, 1, 1, 0, 0, 1, SColor(0xff00ff00), 0, 0));
    b->setDirty(scene::EBT_VERTEX);
    size_t mark = standin.log().mark();
    const u32 before = standin.alive(standin::KIND_VERTEXBUFFER);
    EXPECT_EQ(draw(b).vertexCount, 900u);
    EXPECT_EQ(calls("CreateVertexBuffer", mark).size(), 1u);
    EXPECT_TRUE(calls("CreateVertexBuffer", mark)[0].starts_with("32400 "));
    // The number alive is unchanged, so the outgrown buffer was let go when its replacement was
    // made.
    EXPECT_EQ(standin.alive(standin::KIND_VERTEXBUFFER), before);

    // Drops the last 200 vertices. The remaining 700 fit the buffer made for 900, so one lock is
    // enough and nothing is created.
    b->Vertices.erase(700, b->Vertices.size() - 700);
    b->setDirty(scene::EBT_VERTEX);
    mark = standin.log().mark();
    EXPECT_EQ(draw(b).vertexCount, 700u);
    EXPECT_TRUE(calls("CreateVertexBuffer", mark).empty());
    EXPECT_EQ(calls("Lock", mark).size(), 1u);
}

TEST_F(D3D9HardwareBuffers, FailedUpdatesDrawFromMemory)
{
    // Each case: the first draw makes the link, a change, the failure, the
    // next draw must show the change from memory, and a healthy draw after
    // it makes the link again.
    const struct
    {
        const char* name;
        const char* failing;
        bool indicesChange, grows;
    } cases[] = {
        {"index lock into the kept buffer", "IndexBuffer.Lock", true, false},
        {"vertex lock into the kept buffer", "VertexBuffer.Lock", false, false},
        {"vertex buffer remade larger", "CreateVertexBuffer", false, true},
        {"index buffer remade larger", "CreateIndexBuffer", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer* b = mesh(600, scene::EHM_STATIC);
        ASSERT_STREQ(draw(b).call, "DrawIndexedPrimitive");
        // Growing to 900 vertices forces a new vertex buffer. When the indices change as well they
        // go from 598 to 898, past their buffer too.
        if (c.grows)
            for (u32 i = 0; i < 300; ++i) {
                b->Vertices.append(S3DVertex(2, 2, 2, 0, 0, 1, SColor(0xff0000ff), 0, 0));
                if (c.indicesChange)
                    b->Indices.append(static_cast<u16>(600 + i));
            }
        if (c.indicesChange) {
            // The first three indices become 599, 598 and 597 instead of 0, 1 and 2, so an old
            // index buffer could not pass for the new data.
            for (u32 i = 0; i < 3; ++i)
                b->Indices[i] = static_cast<u16>(599 - i);
            b->setDirty(scene::EBT_INDEX);
        }
        b->Vertices[0].color = SColor(0xff123456);
        b->setDirty(scene::EBT_VERTEX);
        // Planted only now, because the first draw had to succeed to leave a link that can fail to
        // update. It is lifted right after the one draw it is meant for.
        fail(c.failing);
        const standin::SDrawRecord& d = draw(b);
        heal();
        EXPECT_STREQ(d.call, "DrawIndexedPrimitiveUP");
        EXPECT_EQ(d.primitiveCount, b->indexCount() / 3);
        ASSERT_GE(d.indices.size(), 3u);
        if (c.indicesChange) {
            EXPECT_EQ(d.indices[0], 599u);
        }
        EXPECT_EQ(d.vertices[0].colour, 0xff123456u);
        // A link that could not be updated is dropped, not kept half current; the healthy draw
        // that follows builds a new one.
        EXPECT_EQ(driver->linkOf(b), nullptr);
        EXPECT_STREQ(draw(b).call, "DrawIndexedPrimitive");
        EXPECT_NE(driver->linkOf(b), nullptr);
    }
    // A first draw whose buffers cannot be made draws from memory too.
    fail("CreateVertexBuffer");
    const Buffer* b = mesh(600, scene::EHM_STATIC);
    EXPECT_STREQ(draw(b).call, "DrawIndexedPrimitiveUP");
    EXPECT_EQ(driver->linkOf(b), nullptr);
    heal();
}

TEST_F(D3D9HardwareBuffers, OneSidedHintDrawsFromMemory)
{
    // The indexed draw needs both streams: with indices "never" the vertex
    // buffer is made but the draw comes from memory, not from a stale or
    // missing index stream.
    Buffer* b = mesh(600, scene::EHM_NEVER);
    // Sets the vertex side alone; mesh made no hint call for "never".
    b->setHardwareMappingHint(scene::EHM_STATIC, scene::EBT_VERTEX);
    const standin::SDrawRecord& d = draw(b);
    EXPECT_STREQ(d.call, "DrawIndexedPrimitiveUP");
    EXPECT_EQ(d.primitiveCount, b->indexCount() / 3);
}

TEST_F(D3D9HardwareBuffers, UnusedLinksAgeOut)
{
    const Buffer* used = mesh(600, scene::EHM_STATIC);
    const Buffer* idle = mesh(600, scene::EHM_STATIC);
    draw(used);
    draw(idle);
    EXPECT_EQ(driver->hardwareLinkCount(), 2u);
    // Each call adds a frame of disuse, and the draw halfway through starts the count of the used
    // link again. After the loop the idle link is exactly at the limit and still kept; one more
    // call takes it over.
    for (u32 frame = 0; frame < CNullDriver::maxUnusedFrames; ++frame) {
        driver->ageHardwareBuffers();
        if (frame == CNullDriver::maxUnusedFrames / 2)
            draw(used);
    }
    EXPECT_EQ(driver->hardwareLinkCount(), 2u);
    driver->ageHardwareBuffers();
    EXPECT_EQ(driver->hardwareLinkCount(), 1u);
    EXPECT_EQ(driver->linkOf(idle), nullptr);
    EXPECT_NE(driver->linkOf(used), nullptr);
    // The vertex and index buffer of the link in use; those of the idle link went with it.
    EXPECT_EQ(buffersAlive(), 2u);
}

TEST_F(D3D9HardwareBuffers, DeviceLossWithBuffersAliveResets)
{
    test::FakeClock clock;
    const Buffer* b = mesh(600, scene::EHM_STATIC);
    draw(b);
    ASSERT_EQ(buffersAlive(), 2u);
    standin.device()->loseDevice();
    EXPECT_FALSE(driver->endFrame());
    standin.device()->allowReset();
    // Made after endFrame has reported the loss, so the list must hold the reset notice alone.
    RecordingLogger log;
    ASSERT_TRUE(begin());
    EXPECT_EQ(log.lines, std::vector<std::string>{"Resetting D3D9 device."});
    // Direct3D 9 refuses to reset a device while buffers in its default pool, pool 0 as created
    // here, are alive. The driver has to delete them and forget the links before it calls Reset.
    EXPECT_EQ(buffersAlive(), 0u);
    EXPECT_EQ(driver->linkOf(b), nullptr);
    // The next draw makes them again.
    EXPECT_STREQ(draw(b).call, "DrawIndexedPrimitive");
    EXPECT_EQ(buffersAlive(), 2u);
}

} // namespace
} // namespace ulx::video

// The null driver's frames and statistics, the primitive limit, the drawing
// shorthands, lights, sizes, stored states and the creator hooks.

#include "scene/CMeshBuffer.h"
#include "support/FakeClock.h"
#include "support/RecordingNullDriver.h"
#include "tests/foundation/io/FileTestSupport.h"
#include "video/CNullDriver.h"
#include "video/VideoCreatorHooks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace ulx;
using namespace ulx::video;
using ulx::test::FakeClock;
using ulx::test::RecordingLogger;
using ulx::test::RecordingNullDriver;

namespace {

// Runs one complete frame that submits the given number of primitives. The vertex and index
// pointers are null and the vertex count is 0, because the callers look only at the frame and
// primitive statistics.
void frame(CNullDriver& driver, u32 primitives)
{
    driver.beginFrame(true, true, SColor(0), nullptr, nullptr);
    driver.drawPrimitives(nullptr, 0, nullptr, primitives, EVT_STANDARD, EPT_TRIANGLES, EIT_16BIT);
    driver.endFrame();
}

// A driver whose maximum is that of a real device.
class LimitedDriver final : public RecordingNullDriver
{
public:
    // Equals 8388608, the decimal figure that the refusal message in the limit test must contain.
    u32 maxPrimitiveCount() const override { return 0x800000; }
};

} // namespace

TEST(NullDriverFrames, RatesAreMeasuredOverWindowsOfAtLeastOneAndAHalfSeconds)
{
    // The second argument puts the clock at 100000 ms, which is where the 100 s of the first
    // window come from.
    FakeClock clock(1000000, 100000);
    RecordingNullDriver driver;
    // Before a frame has ended there is nothing to measure, and the driver answers with a preset
    // 60.
    EXPECT_EQ(driver.framesPerSecond(), 60);

    // The first window starts at 0, so the first frame closes it at once.
    frame(driver, 7);
    // Rates are rounded up, so a very slow one reads as 1 instead of 0: 1 × 1000 / 100000 is 0.01,
    // and 7 × 1000 / 100000 is 0.07.
    EXPECT_EQ(driver.framesPerSecond(), 1);  // ceil(1 frame over 100 s)
    EXPECT_EQ(driver.primitivesDrawn(1), 1u);  // ceil(7 over 100 s)

    // The steps add up to 1499 ms, one short of the window length. These three frames are counted,
    // but the reported rate stays the 1 of the window before.
    for (u32 step : {500u, 500u, 499u}) {
        clock.advanceMs(step);
        frame(driver, 10);
        EXPECT_EQ(driver.framesPerSecond(), 1) << "window still open";
    }
    // The limit is inclusive: at exactly 1500 ms the window closes. The frame that closes it
    // counts too, giving 4 frames (2.67, rounded up to 3) and 40 primitives (26.67, rounded up to
    // 27).
    clock.advanceMs(1);  // t + 1500: the fourth frame of the window
    frame(driver, 10);
    EXPECT_EQ(driver.framesPerSecond(), 3);  // ceil(4 × 1000 / 1500)
    EXPECT_EQ(driver.primitivesDrawn(1), 27u);  // ceil(40 × 1000 / 1500)
}

TEST(NullDriverFrames, PrimitiveCountsPerFrameAndInTotal)
{
    FakeClock clock;
    RecordingNullDriver driver;
    for (u32 primitives : {10u, 20u, 30u})
        frame(driver, primitives);
    // Argument 0 gives the last frame alone, and 1 gives the rate tested above. Both 2 and the
    // arbitrary 7 give the running total, 10 + 20 + 30 = 60.
    EXPECT_EQ(driver.primitivesDrawn(0), 30u);
    EXPECT_EQ(driver.primitivesDrawn(2), 60u);
    EXPECT_EQ(driver.primitivesDrawn(7), 60u);

    // beginFrame starts the count again; every drawing path adds to it.
    const S3DVertex vertices[4];
    // As a list, the six indices form two triangles sharing the edge 0-2. A fan of two triangles
    // needs only four indices, so the same array is long enough for both calls.
    const u16 indices[6] = {0, 1, 2, 0, 2, 3};
    driver.beginFrame(false, false, SColor(0), nullptr, nullptr);
    driver.drawTriangles(vertices, 4, indices, 2);
    driver.drawTriangleFan(vertices, 4, indices, 2);
    driver.endFrame();
    // Two triangles from the list and two from the fan; the 30 of the previous frame are gone.
    EXPECT_EQ(driver.primitivesDrawn(0), 4u);
}

TEST(NullDriverFrames, PrimitiveLimitRefusesOnlyCountsAboveTheMaximum)
{
    RecordingLogger log;
    RecordingNullDriver unlimited;
    EXPECT_EQ(unlimited.maxPrimitiveCount(), 0xffffffffu);
    // With a maximum of 0xffffffff no u32 can be too large, so even the count that the limited
    // driver refuses below is accepted.
    for (u32 count : {0u, 0x800001u, 0xffffffffu})
        EXPECT_TRUE(unlimited.primitiveCountAllowed(count));

    LimitedDriver limited;
    // The maximum itself is still allowed, and an accepted count leaves no line in the log.
    EXPECT_TRUE(limited.primitiveCountAllowed(0x800000));
    EXPECT_TRUE(log.lines.empty());
    EXPECT_FALSE(limited.primitiveCountAllowed(0x800001));
    ASSERT_EQ(log.lines.size(), 1u);
    // The text is compared letter by letter, so a change to the driver's wording has to be made
    // here as well.
    EXPECT_EQ(log.lines[0], "Could not draw triangles, too many primitives(8388609), maxium is 8388608.");
    EXPECT_EQ(log.levels[0], ELL_ERROR);
}

TEST(NullDriverDrawing, ShorthandsGoThroughTheirBaseOperations)
{
    RecordingNullDriver driver;

    driver.drawTriangle3D(core::triangle3df({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), SColor(1));
    ASSERT_EQ(driver.lines3D.size(), 3u);
    EXPECT_EQ(driver.lines3D[1].start, core::vector3df(1, 0, 0));
    EXPECT_EQ(driver.lines3D[2].end, core::vector3df(0, 0, 0));

    // Corner i: x max with bit 2, z max with bit 1, y max with bit 0.
    driver.lines3D.clear();
    driver.drawBox3D(core::aabbox3df(-1, -2, -3, 1, 2, 3), SColor(2));
    ASSERT_EQ(driver.lines3D.size(), 12u);
    // Corner 5 is binary 101: x takes its maximum 1, z its minimum -3 and y its maximum 2. Corner
    // 4 is 100, so only x is at its maximum. The checks fix the order and direction of the edges
    // as well as their number.
    EXPECT_EQ(driver.lines3D[0].start, core::vector3df(1, 2, -3));   // corner 5
    EXPECT_EQ(driver.lines3D[0].end, core::vector3df(-1, 2, -3));    // corner 1
    EXPECT_EQ(driver.lines3D[4].start, core::vector3df(-1, -2, -3)); // corner 0
    EXPECT_EQ(driver.lines3D[2].end, core::vector3df(1, 2, 3));      // corner 7
    EXPECT_EQ(driver.lines3D[11].end, core::vector3df(1, -2, -3));   // corner 4

    const core::position2di pairs[4] = {{0, 0}, {5, 5}, {1, 2}, {3, 4}};
    driver.drawLines2D(pairs, 2, SColor(3));
    ASSERT_EQ(driver.lines2D.size(), 2u);
    EXPECT_EQ(driver.lines2D[1].start, core::position2di(1, 2));
    EXPECT_EQ(driver.lines2D[1].end, core::position2di(3, 4));

    driver.drawRect(SColor(0xff00ff00), core::recti(1, 2, 3, 4), nullptr);
    ASSERT_EQ(driver.rects.size(), 1u);
    // The one-colour form passes its colour on to the corners of the four-colour operation; two
    // opposite corners are checked here.
    EXPECT_EQ(driver.rects[0].lowerRight, SColor(0xff00ff00));
    EXPECT_EQ(driver.rects[0].upperLeft, SColor(0xff00ff00));
}

TEST(NullDriverDrawing, RegularPolygonsJoinTheirPointsInALoop)
{
    RecordingNullDriver driver;
    // A single point has nothing to be joined to, so no line is drawn.
    driver.drawRegularPolygon(core::position2di(10, 10), 5.0f, SColor(1), 1);
    EXPECT_TRUE(driver.lines2D.empty());

    driver.drawRegularPolygon(core::position2di(10, 10), 5.0f, SColor(1), 4);
    // Points at sine/cosine of 0, 90, 180 and 270 degrees, truncated.
    const core::position2di p0(10, 15), p1(15, 10), p2(10, 5), p3(5, 10);
    ASSERT_EQ(driver.lines2D.size(), 4u);
    EXPECT_EQ(driver.lines2D[0].start, p1);
    EXPECT_EQ(driver.lines2D[0].end, p0);
    EXPECT_EQ(driver.lines2D[1].start, p2);
    EXPECT_EQ(driver.lines2D[2].start, p3);
    EXPECT_EQ(driver.lines2D[3].start, p3);
    EXPECT_EQ(driver.lines2D[3].end, p0);
}

TEST(NullDriverDrawing, ImageRunsAdvanceByTheSourceWidthAndSpacing)
{
    RecordingNullDriver driver;
    core::array<core::recti> sources;
    sources.append(core::recti(0, 0, 8, 10));
    sources.append(core::recti(8, 0, 12, 10));
    core::array<s32> indices;
    for (s32 i : {1, 0, 1, 5, -1, 0})
        indices.append(i);
    driver.drawImageRun(nullptr, core::position2di(100, 50), sources, indices, 2, nullptr, SColor(0), true, false);

    // Indices outside the rectangles are passed over.
    const s32 expectedX[] = {100, 106, 116, 122};
    ASSERT_EQ(driver.images.size(), 4u);
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(driver.images[i].position, core::position2di(expectedX[i], 50)) << i;
        EXPECT_TRUE(driver.images[i].useAlphaChannel);
    }
    EXPECT_EQ(driver.images[1].source, sources[0]);

    driver.images.clear();
    // An empty index list draws nothing, although there are rectangles to choose from.
    driver.drawImageRun(nullptr, core::position2di(0, 0), sources, core::array<s32>(), 0, nullptr, SColor(0), true,
                        false);
    EXPECT_TRUE(driver.images.empty());
}

TEST(NullDriverDrawing, WholeImageUsesTheRequestedSize)
{
    RecordingNullDriver driver;
    // The source rectangle comes from the texture's size, so a null texture is turned away here.
    // The image run above passes its null texture on, since its rectangles are given by the
    // caller.
    driver.drawWholeImage(nullptr, core::position2di(1, 1), false);
    EXPECT_TRUE(driver.images.empty());

    // Neither 5 nor 3 is a power of two, so a size rounded up for storage would show in the source
    // rectangle. The driver owns the texture, and the test doesn't release it.
    ITexture* texture = driver.addBlankTexture(core::size2du(5, 3), "t", ECF_A8R8G8B8);
    driver.drawWholeImage(texture, core::position2di(4, 6), true);
    ASSERT_EQ(driver.images.size(), 1u);
    EXPECT_EQ(driver.images[0].texture, texture);
    EXPECT_EQ(driver.images[0].source, core::recti(0, 0, 5, 3));
    EXPECT_FALSE(driver.images[0].useAlphaChannel);
}

TEST(NullDriverDrawing, MeshBuffersWithoutLinksAreDrawnAsTriangles)
{
    RecordingNullDriver driver;
    auto* buffer = new scene::CMeshBuffer<S3DVertex2TCoords>();
    // 600 vertices and a static hint are enough to ask for a hardware link, so the plain drawing
    // below is due to the driver making none and not to a small buffer.
    for (u32 i = 0; i < 600; ++i)
        buffer->Vertices.append(S3DVertex2TCoords());
    for (u16 i = 0; i < 9; ++i)
        buffer->Indices.append(i);
    // The null driver makes no hardware links, whatever the hints say.
    buffer->VertexMappingHint = scene::EHM_STATIC;

    driver.renderMeshBuffer(nullptr);
    driver.renderMeshBuffer(buffer);
    // One entry for two calls: the null buffer was ignored.
    ASSERT_EQ(driver.primitives.size(), 1u);
    EXPECT_EQ(driver.primitives[0].vertexCount, 600u);
    // Nine indices at three to a triangle. The vertex type in the next check is taken from the
    // mesh buffer.
    EXPECT_EQ(driver.primitives[0].primitiveCount, 3u);
    EXPECT_EQ(driver.primitives[0].vertexType, EVT_2TCOORDS);
    EXPECT_EQ(driver.primitives[0].primitiveType, EPT_TRIANGLES);
    // Drawing without a link leaves no reference behind, so the test's own is the last one.
    EXPECT_EQ(buffer->getReferenceCount(), 1);
    buffer->releaseReference();
}

TEST(NullDriverState, DefaultsAndStoredValues)
{
    RecordingNullDriver driver(nullptr, core::size2du(800, 600));
    // Both start as the opposite of the expected answers, so the check fails if the call leaves
    // either one unwritten.
    bool on = false, fog = true;
    driver.fogOverride(on, fog);
    EXPECT_TRUE(on);
    EXPECT_FALSE(fog);
    driver.setFogOverride(false, true);
    driver.fogOverride(on, fog);
    EXPECT_FALSE(on);
    EXPECT_TRUE(fog);

    EXPECT_EQ(driver.backBufferFormat(), ECF_R5G6B5);
    EXPECT_EQ(driver.driverType(), EDT_NULL);
    EXPECT_EQ(std::u16string(driver.driverName()), u"Ostrilux NullDevice");
    EXPECT_STREQ(driver.vendorText().c_str(), "Not available on this driver.");
    EXPECT_EQ(driver.gpuProgramming(), nullptr);
    EXPECT_EQ(driver.captureScreen(), nullptr);
    EXPECT_FALSE(driver.supportsFeature(0));
    EXPECT_EQ(driver.ambient().a, 1.0f);
    EXPECT_EQ(driver.platformHandles().Window, nullptr);

    // One stored matrix answers for every state; setMatrix keeps nothing.
    core::matrix4 moved;
    moved.M[12] = 5;
    driver.setMatrix(ETS_WORLD, moved);
    // Addresses are compared, not contents: two unrelated states must answer with the very same
    // object.
    EXPECT_EQ(&driver.matrix(ETS_VIEW), &driver.matrix(ETS_TEXTURE_3));
    EXPECT_EQ(driver.matrix(ETS_WORLD).M[12], 0.0f);

    driver.setTextureBasePath("media/");
    EXPECT_STREQ(driver.textureBasePath().c_str(), "media/");
    driver.setWireframeOverride(true);
    EXPECT_TRUE(driver.wireframeOverride());
    // Nothing is checked afterwards; the two calls, one above the range and one below it, only
    // have to return.
    driver.setFeatureDisabled(99, true);  // beyond the feature ids: ignored
    driver.setFeatureDisabled(-1, true);
}

TEST(NullDriverState, ScreenResizeMovesOnlyAWholeScreenViewport)
{
    RecordingNullDriver whole(nullptr, core::size2du(800, 600));
    EXPECT_EQ(whole.viewport(), core::recti(0, 0, 800, 600));
    // The viewport equals the old screen at this moment, which is the condition for it to follow
    // the new size.
    whole.screenResized(core::size2du(1024, 768));
    EXPECT_EQ(whole.viewport(), core::recti(0, 0, 1024, 768));
    EXPECT_EQ(whole.screenSize(), core::size2du(1024, 768));
    EXPECT_EQ(whole.renderTargetSize(), core::size2du(1024, 768));

    // The null driver stores no viewport of its own; a derived one does.
    class ViewportDriver final : public RecordingNullDriver
    {
    public:
        void setViewport(const core::recti& area) override { ViewPort = area; }
    };
    ViewportDriver part;
    part.setViewport(core::recti(0, 0, 400, 300));
    part.screenResized(core::size2du(1024, 768));
    // 400 by 300 was not the whole 800 by 600 screen, so it stays, while the screen size itself
    // changes.
    EXPECT_EQ(part.viewport(), core::recti(0, 0, 400, 300));
    EXPECT_EQ(part.screenSize(), core::size2du(1024, 768));
}

TEST(NullDriverState, LightsAreCopiedAndCleared)
{
    RecordingNullDriver driver;
    SLight light;
    light.Radius = 42.0f;
    driver.addLight(light);
    // The same object is altered and added again. The first entry must still read 42, which a
    // stored pointer would not give.
    light.Radius = 7.0f;
    driver.addLight(light);
    // The maximum of 0 doesn't limit storage: both lights are kept.
    EXPECT_EQ(driver.maxLights(), 0u);
    ASSERT_EQ(driver.lightCount(), 2u);
    EXPECT_EQ(driver.lightAt(0)->Radius, 42.0f);
    // Index 2 equals the count and is the first one outside the list, so the answer is null.
    EXPECT_EQ(driver.lightAt(2), nullptr);
    driver.clearLights();
    EXPECT_EQ(driver.lightCount(), 0u);
    EXPECT_EQ(driver.lightAt(0), nullptr);
}

TEST(NullDriverState, RenderTargetAndTwoDProjectionAreKept)
{
    RecordingNullDriver driver;
    ITexture* a = driver.addBlankTexture(core::size2du(2, 2), "a", ECF_A8R8G8B8);
    ITexture* b = driver.addBlankTexture(core::size2du(2, 2), "b", ECF_A8R8G8B8);
    EXPECT_TRUE(driver.setRenderTargetTexture(a, true, true, SColor(0)));
    EXPECT_EQ(driver.currentRenderTarget(), a);
    // One reference belongs to the driver's texture list, the other to the current render target.
    EXPECT_EQ(a->getReferenceCount(), 2);
    // Changing the target gives back the reference on the old texture and takes one on the new.
    driver.setRenderTargetTexture(b, false, false, SColor(0));
    EXPECT_EQ(a->getReferenceCount(), 1);
    EXPECT_EQ(b->getReferenceCount(), 2);
    // Released with the list and the kept target when the driver goes (ASan
    // reports a leak otherwise).
    driver.releaseTexture(b);
    // The list has let go, but b is still the render target. That remaining reference is what
    // keeps the pointer valid for this check.
    EXPECT_EQ(b->getReferenceCount(), 1);

    core::matrix4 m;
    m.M[0] = 3;
    // A matrix and a null pointer must both be accepted; no result is read back.
    driver.set2DProjection(true, &m);
    driver.set2DProjection(false, nullptr);
}

namespace {

// The hook is a plain function without a context argument, so what it receives is kept at file
// level.
IVideoDriver* streamDriver = nullptr;
std::string streamName;
// Returns null just as an empty hook does, so a test must look at the recorded arguments to see
// that it was called. The name is copied, so it can be read after the call.
IVideoStreamControl* recordStream(IVideoDriver* driver, const char* fileName)
{
    streamDriver = driver;
    streamName = fileName;
    return nullptr;
}

} // namespace

TEST(NullDriverHooks, StreamsComeFromTheirHookAndEmptyHooksAnswerNull)
{
    // Each setter returns the hook it replaces. Both are put back at the end, since hooks outlive
    // the drivers and would otherwise affect later tests.
    const MeshManipulatorCreator oldManipulator = setMeshManipulatorCreator(nullptr);
    const VideoStreamCreator oldStream = setVideoStreamCreator(nullptr);
    {
        // Built after both hooks are cleared, so neither its construction nor a later call can
        // find one.
        RecordingNullDriver empty;
        EXPECT_EQ(empty.meshManipulator(), nullptr);
        EXPECT_EQ(empty.createVideoStream("clip.avi"), nullptr);
    }

    setVideoStreamCreator(&recordStream);
    {
        RecordingNullDriver driver;
        EXPECT_EQ(driver.createVideoStream("clip.avi"), nullptr);
        // Compared while the driver is still alive; the recorded pointer dangles after this block.
        EXPECT_EQ(streamDriver, &driver);
        EXPECT_EQ(streamName, "clip.avi");
    }
    setMeshManipulatorCreator(oldManipulator);
    setVideoStreamCreator(oldStream);
}

// Drawing of the OpenGL driver on Mesa llvmpipe: 2D images with clipping,
// rectangles, lines and pixels; primitive lists from client memory and from
// buffer objects; points; stencil shadow volumes in both modes.

#include "GLDrawingFixture.h"
#include "scene/CMeshBuffer.h"
#include "video/ETextureCreationFlag.h"
#include "video/S3DVertex.h"
#include "video/SMaterial.h"
#include "video/software/CSoftwareTexture.h"

#include <GL/gl.h>

namespace ulx::video {
namespace {

using gltest::GLDrawingTest;

// Opaque colours, given as alpha, red, green, blue, that the tests draw with and then look for.
// Each test draws between beginFrame and capture, then checks rectangles of the captured image:
// first where the shape has to be, then around it, because a wrong clip shows only in the pixels
// outside. Captured images belong to the test and are released once checked. The 2D cases use a
// texture with four coloured quarters, while the 3D cases set identity matrices first, so vertex
// positions translate directly into pixels.
const SColor red(255, 255, 0, 0);
const SColor green(255, 0, 255, 0);
const SColor blue(255, 0, 0, 255);
const SColor yellow(255, 255, 255, 0);
const SColor black(255, 0, 0, 0);
const SColor white(255, 255, 255, 255);

// Gives the image tests a texture on which a shift, a flip or a wrong clip changes the colour
// found at a known pixel.
class GLDrawing2DTest : public GLDrawingTest
{
protected:
    // 16 × 16: red upper-left, green upper-right, blue lower-left, yellow
    // lower-right quarters.
    ITexture* quarters()
    {
        // Set before the texture is created, so that it consists of its full-size texels alone.
        // Nothing here switches the flag back on.
        driver->setTextureFlag(ETCF_CREATE_MIP_MAPS, false);
        std::vector<SColor> pixels;
        // Rows run from the top and x runs fastest: pixel (9, 2) is entry 2 * 16 + 9 = 41, which
        // is green.
        for (u32 y = 0; y < 16; ++y)
            for (u32 x = 0; x < 16; ++x)
                pixels.push_back(y < 8 ? (x < 8 ? red : green) : (x < 8 ? blue : yellow));
        IImage* image = imageOf(ECF_A8R8G8B8, 16, 16, pixels);
        ITexture* t = driver->addTextureFromImage("quarters", image);
        // The image was only needed to fill the texture. The tests release neither it nor the
        // texture they get back.
        image->releaseReference();
        return t;
    }
};

// Source, position and clip are chosen so that each visible area has a single colour. With the
// image at (-4, -4), texel 8, where the quarters meet, lands on pixel 4 and the image ends at
// pixel 12.
TEST_F(GLDrawing2DTest, ImagesAreCutByTheClipAndTheTargetWithShiftedTexels)
{
    ITexture* t = quarters();
    ASSERT_NE(t, nullptr);
    beginFrame();
    // Partly above and left of the target: texel (4, 4) lands on (0, 0).
    driver->drawImage(t, core::position2di(-4, -4), core::recti(0, 0, 16, 16), nullptr, white, false, false);
    // Clipped to 4 × 4 from (42, 10): only the green quarter's corner shows.
    const core::recti clip(42, 10, 46, 14);
    // The image covers 32 to 48 across and 10 to 26 down, with its green quarter starting at 40.
    // The clip lies wholly inside that quarter, so another colour there means the texels were not
    // shifted along with the cut.
    driver->drawImage(t, core::position2di(32, 10), core::recti(0, 0, 16, 16), &clip, white, false, false);
    // Entirely clipped away: nothing.
    const core::recti away(0, 60, 4, 64);
    // The image would cover 20 to 36 across and 40 to 56 down, which has no pixel in common with
    // the clip.
    driver->drawImage(t, core::position2di(20, 40), core::recti(0, 0, 16, 16), &away, white, false, false);
    // An inverted source draws nothing.
    driver->drawImage(t, core::position2di(50, 40), core::recti(8, 8, 0, 0), nullptr, white, false, false);
    IImage* shot = capture();
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(countOff(shot, core::recti(0, 0, 4, 4), red), 0u);
    EXPECT_EQ(countOff(shot, core::recti(4, 0, 12, 4), green), 0u);
    EXPECT_EQ(countOff(shot, core::recti(0, 4, 4, 12), blue), 0u);
    EXPECT_EQ(countOff(shot, core::recti(4, 4, 12, 12), yellow), 0u);
    // The first image must end at pixel 12 and not be stretched or repeated to the right.
    EXPECT_EQ(countOff(shot, core::recti(12, 0, 32, 12), black), 0u);
    EXPECT_EQ(countOff(shot, core::recti(42, 10, 46, 14), green), 0u);
    // Left of the clip the unclipped image would show from x = 32, and right of it up to 48. These
    // two checks prove the cut, which the green check alone cannot do.
    EXPECT_EQ(countOff(shot, core::recti(32, 8, 42, 30), black), 0u);
    EXPECT_EQ(countOff(shot, core::recti(46, 8, 64, 30), black), 0u);
    // One check for both images that must not appear, at (20, 40) and (50, 40).
    EXPECT_EQ(countOff(shot, core::recti(0, 32, 64, 64), black), 0u);
    shot->releaseReference();
}

TEST_F(GLDrawing2DTest, ScaledImagesAndImageRunsKeepToTheScissor)
{
    ITexture* t = quarters();
    ASSERT_NE(t, nullptr);
    beginFrame();
    // Twice the size, clipped to the right half of where it lands.
    const core::recti clip(16, 0, 32, 32);
    // Each texel becomes 2 × 2 pixels, so the quarters meet at pixel 16. The clip starts there
    // too, which leaves green above yellow and removes red and blue.
    driver->drawImageScaled(t, core::recti(0, 0, 32, 32), core::recti(0, 0, 16, 16), &clip, nullptr, false, false);
    // Red then yellow quarter side by side from (0, 40); index 5 names nothing.
    core::array<core::recti> sources;
    sources.append(core::recti(0, 0, 8, 8));
    sources.append(core::recti(8, 8, 16, 16));
    core::array<s32> indices;
    // The bad index sits between the good ones on purpose: it must neither draw nor move the
    // position on. Yellow therefore has to start at x = 8, directly after the 8 pixels of red.
    for (s32 i : {0, 5, 1})
        indices.append(i);
    driver->drawImageRunClipped(t, core::position2di(0, 40), sources, indices, nullptr, white, false, false);
    IImage* shot = capture();
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(countOff(shot, core::recti(0, 0, 16, 32), black), 0u);
    EXPECT_EQ(countOff(shot, core::recti(16, 0, 32, 16), green), 0u);
    EXPECT_EQ(countOff(shot, core::recti(16, 16, 32, 32), yellow), 0u);
    EXPECT_EQ(countOff(shot, core::recti(0, 40, 8, 48), red), 0u);
    EXPECT_EQ(countOff(shot, core::recti(8, 40, 16, 48), yellow), 0u);
    // Black after the second piece shows that the run ended there and drew nothing for the third
    // index.
    EXPECT_EQ(countOff(shot, core::recti(16, 40, 64, 48), black), 0u);
    shot->releaseReference();
}

TEST_F(GLDrawing2DTest, RectanglesLinesAndPixels)
{
    beginFrame();
    const core::recti clip(0, 0, 20, 20);
    // Clamped into the clip: 10..20 × 10..20.
    driver->drawRect(red, core::recti(10, 10, 40, 40), &clip);
    // Inverted: nothing.
    driver->drawRect(green, core::recti(50, 50, 40, 40), nullptr);
    // Four corner colours on 30..62 × 0..32.
    driver->drawRect(core::recti(30, 0, 62, 32), red, green, blue, yellow, nullptr);
    driver->drawLine2D(core::position2di(0, 50), core::position2di(20, 50), white);
    driver->plotPixel(core::position2di(30, 50), white);
    // W is one past the last column and -1 is one before the first, the nearest misses on either
    // side. A missing range check could put such a pixel elsewhere, so the neighbourhood is
    // checked for black below.
    driver->plotPixel(core::position2di(static_cast<s32>(W), 50), white);
    driver->plotPixel(core::position2di(-1, 52), white);
    IImage* shot = capture();
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(countOff(shot, core::recti(10, 10, 20, 20), red), 0u);
    // Below the clip, where the red rectangle would go on down to 40 if it were not cut.
    EXPECT_EQ(countOff(shot, core::recti(0, 20, 28, 40), black), 0u);
    EXPECT_EQ(countOff(shot, core::recti(40, 40, 64, 49), black), 0u);
    // A pixel centre lies half a pixel inside the corner, 1/64 of the 32 pixel side, so each
    // direction already mixes in about 255 / 64 = 4 of the next colour. The tolerance of 24 leaves
    // room for that, yet swapped corners still fail.
    EXPECT_TRUE(near(shot->getPixel(30, 0), red, 24));
    EXPECT_TRUE(near(shot->getPixel(61, 0), green, 24));
    EXPECT_TRUE(near(shot->getPixel(30, 31), blue, 24));
    EXPECT_TRUE(near(shot->getPixel(61, 31), yellow, 24));
    // The first and last pixels of the line are left out, since OpenGL gives implementations some
    // freedom at the ends of a line.
    EXPECT_EQ(countOff(shot, core::recti(1, 50, 19, 51), white), 0u);
    EXPECT_TRUE(near(shot->getPixel(30, 50), white, 0));
    EXPECT_EQ(countOff(shot, core::recti(31, 49, 64, 53), black), 0u);
    EXPECT_TRUE(near(shot->getPixel(0, 52), black, 0));
    shot->releaseReference();
}

// 3D cases draw in clip space: every matrix is the identity.
class GLDrawing3DTest : public GLDrawingTest
{
protected:
    // Called after beginFrame and before the first draw. Without lighting the vertex colours
    // arrive unchanged, and without culling the winding of the test triangles does not matter.
    void identity()
    {
        for (ETransformationState s : {ETS_PROJECTION, ETS_VIEW, ETS_WORLD})
            driver->setMatrix(s, core::matrix4());
        SMaterial m;
        m.Lighting = false;
        m.BackfaceCulling = false;
        driver->setCurrentMaterial(m);
    }

    // A 16 × 12 grid of cells over the screen, one colour per cell: 768
    // vertices, enough for a buffer object.
    scene::CMeshBuffer<S3DVertex>* grid()
    {
        // The caller owns the buffer and has to release it.
        auto* mb = new scene::CMeshBuffer<S3DVertex>();
        for (u32 cy = 0; cy < 12; ++cy)
            for (u32 cx = 0; cx < 16; ++cx) {
                // The largest values are 15 * 16 = 240, 11 * 20 = 220 and 15 * 11 = 165, so no
                // component overflows a byte.
                const SColor c(255, cx * 16, cy * 20, (cx * cy) % 256);
                // Sixteen steps of 1/8 span -1 to 1 across, and twelve steps of 1/6 do so upwards.
                // Cell (0, 0) is therefore at the lower left, while captured images count rows
                // from the top.
                const f32 x0 = -1 + cx / 8.0f, x1 = x0 + 1 / 8.0f;
                const f32 y0 = -1 + cy / 6.0f, y1 = y0 + 1 / 6.0f;
                // Has to be read before the four vertices are appended, as the indices count from
                // it. Cell n starts at 4n; the last one starts at 764, well within 16 bits.
                const u16 first = static_cast<u16>(mb->Vertices.size());
                mb->Vertices.append(S3DVertex(x0, y0, 0, 0, 0, -1, c, 0, 0));
                mb->Vertices.append(S3DVertex(x0, y1, 0, 0, 0, -1, c, 0, 0));
                mb->Vertices.append(S3DVertex(x1, y1, 0, 0, 0, -1, c, 0, 0));
                mb->Vertices.append(S3DVertex(x1, y0, 0, 0, 0, -1, c, 0, 0));
                for (u16 i : {0, 1, 2, 0, 2, 3})
                    mb->Indices.append(static_cast<u16>(first + i));
            }
        // Asks for buffer objects for both arrays. Without the hint the two paths of drawBuffer
        // might not differ.
        mb->setHardwareMappingHint(scene::EHM_STATIC, scene::EBT_VERTEX_AND_INDEX);
        return mb;
    }

    // Draws the same mesh in a frame of its own, either through the driver's hardware buffer or
    // straight from the arrays, so two results can differ only by the path taken. The caller
    // releases the image.
    IImage* drawBuffer(scene::IMeshBuffer* mb, bool viaLink)
    {
        beginFrame();
        identity();
        if (viaLink)
            driver->renderMeshBuffer(mb);
        else
            driver->drawPrimitives(mb->vertices(), mb->vertexCount(), mb->indices(), mb->indexCount() / 3,
                                   EVT_STANDARD, EPT_TRIANGLES, EIT_16BIT);
        IImage* shot = capture();
        driver->endFrame();
        return shot;
    }

    // Compares whole 32-bit colours, alpha included and without tolerance. Both images are used
    // unchecked, so callers assert first that neither is null.
    static u32 differing(IImage* a, IImage* b)
    {
        u32 n = 0;
        for (u32 y = 0; y < H; ++y)
            for (u32 x = 0; x < W; ++x)
                if (a->getPixel(x, y).color != b->getPixel(x, y).color)
                    ++n;
        return n;
    }
};

TEST_F(GLDrawing3DTest, BufferObjectsAndClientMemoryGiveIdenticalPixels)
{
    ASSERT_TRUE(driver->supportsFeature(23));
    scene::CMeshBuffer<S3DVertex>* mb = grid();
    IImage* client = drawBuffer(mb, false);
    IImage* buffered = drawBuffer(mb, true);
    // Without this the comparison below would prove little: a silent fallback would compare client
    // memory with client memory.
    EXPECT_NE(driver->hardwareBufferFor(mb), nullptr);
    ASSERT_TRUE(client && buffered);
    // Two equally wrong pictures would pass this, so the next check names a known cell. Pixel (W -
    // 2, 1) is in the upper right one, with cx = 15 and cy = 11.
    EXPECT_EQ(differing(client, buffered), 0u);
    // The colours arrive in red, green, blue order from both.
    EXPECT_TRUE(near(client->getPixel(W - 2, 1), SColor(255, 240, 220, 165 % 256), 0));

    // A changed vertex colour goes up again once the buffer is marked.
    for (u32 i = 0; i < 4; ++i)
        mb->Vertices[i].color = SColor(255, 1, 2, 250);
    // The four changed vertices are cell (0, 0), seen near the lower left corner. Only the
    // vertices are marked, as the indices stay the same.
    mb->setDirty(scene::EBT_VERTEX);
    IImage* updated = drawBuffer(mb, true);
    ASSERT_NE(updated, nullptr);
    EXPECT_TRUE(near(updated->getPixel(2, H - 2), SColor(255, 1, 2, 250), 0));
    for (IImage* i : {client, buffered, updated})
        i->releaseReference();
    // Dropped while the mesh buffer still exists, because it is the key by which the driver finds
    // the hardware buffer.
    driver->dropHardwareBuffer(mb);
    mb->releaseReference();
}

class GLDrawingWithoutVBOTest : public GLDrawing3DTest
{
protected:
    // The only difference from the base class, so grid and drawBuffer run unchanged on a driver
    // that cannot make buffer objects.
    const char* hiddenExtensions() const override { return "GL_ARB_vertex_buffer_object"; }
};

TEST_F(GLDrawingWithoutVBOTest, AFailedUploadFallsBackToClientMemory)
{
    scene::CMeshBuffer<S3DVertex>* mb = grid();
    IImage* client = drawBuffer(mb, false);
    IImage* fallback = drawBuffer(mb, true);
    // Null proves that the second picture was drawn without a buffer object, so its equality with
    // the first one is the fallback at work.
    EXPECT_EQ(driver->hardwareBufferFor(mb), nullptr);
    ASSERT_TRUE(client && fallback);
    EXPECT_EQ(differing(client, fallback), 0u);
    client->releaseReference();
    fallback->releaseReference();
    mb->releaseReference();
}

TEST_F(GLDrawing3DTest, PointsStopAtTheVertexCountAndEmptyListsDrawNothing)
{
    // Points shrink with distance: at 0.3 from the eye they are one pixel.
    const f32 z = 0.3f;
    // At ±0.5 each point sits on a pixel corner, 16 or 48 in the 64 pixel image, and may light any
    // pixel touching it. That is why small windows are searched below instead of single pixels.
    const S3DVertex points[4] = {S3DVertex(-0.5f, 0.5f, z, 0, 0, -1, white, 0, 0),
                                 S3DVertex(0.5f, 0.5f, z, 0, 0, -1, white, 0, 0),
                                 S3DVertex(-0.5f, -0.5f, z, 0, 0, -1, white, 0, 0),
                                 S3DVertex(0.5f, -0.5f, z, 0, 0, -1, white, 0, 0)};
    const u16 indices[3] = {0, 1, 2};
    beginFrame();
    identity();
    // Four points asked for, two vertices given: two points.
    driver->drawPrimitives(points, 2, nullptr, 4, EVT_STANDARD, EPT_POINTS, EIT_16BIT);
    // Read after the points, so the two empty lists that follow must leave the count as it is.
    const u32 counted = driver->primitivesDrawn(2);
    // These start at the lower two points, whose places are still black, so anything drawn by
    // mistake would light new pixels. First the primitive count is zero, then the vertex count.
    driver->drawPrimitives(points + 2, 2, indices, 0, EVT_STANDARD, EPT_TRIANGLES, EIT_16BIT);
    driver->drawPrimitives(points + 2, 0, indices, 1, EVT_STANDARD, EPT_TRIANGLES, EIT_16BIT);
    EXPECT_EQ(driver->primitivesDrawn(2), counted);
    IImage* shot = capture();
    ASSERT_NE(shot, nullptr);
    u32 lit = 0;
    for (u32 y = 0; y < H; ++y)
        for (u32 x = 0; x < W; ++x)
            if (!near(shot->getPixel(x, y), black, 0))
                ++lit;
    // Counted over the whole image, so a stray lower point is caught here; the windows below only
    // tell where the two pixels are.
    EXPECT_EQ(lit, 2u);
    // The first two vertices, at the upper corners of the middle square.
    EXPECT_EQ(countOff(shot, core::recti(14, 14, 19, 19), black), 1u);
    EXPECT_EQ(countOff(shot, core::recti(46, 14, 51, 19), black), 1u);
    shot->releaseReference();
}

// A closed box around the receiver's middle: x and y in [-0.5, 0.5], z in
// [0.92, 0.98], faces wound so their front faces outwards.
std::vector<core::vector3df> shadowBox()
{
    const f32 x0 = -0.5f, x1 = 0.5f, y0 = -0.5f, y1 = 0.5f, z0 = 0.92f, z1 = 0.98f;
    const core::vector3df c[8] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                                  {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
    // Corners go around each face, but not in a uniform direction; the loop below sorts that out
    // for each triangle.
    const int faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 2, 6, 5}};
    // Midway between 0.92 and 0.98, and also the depth of the receiver.
    const core::vector3df centre(0, 0, 0.95f);
    std::vector<core::vector3df> out;
    for (const auto& f : faces)
        for (int t = 0; t < 2; ++t) {
            // Splits the quad as a fan: t = 0 takes corners 0, 1, 2 and t = 1 takes 0, 2, 3.
            core::vector3df a = c[f[0]], b = c[f[1 + t]], d = c[f[2 + t]];
            // Clockwise on screen is front here: the cross product points out.
            const core::vector3df n = (b - a).cross(d - a);
            // A negative product means the normal points inwards, and swapping two corners turns
            // it round. For the first face the normal is (0, 0, 1), while its middle lies at z =
            // -0.03 from the centre, so the product is -0.03 and b and d are swapped.
            if (n.dot((a + b + d) / 3.0f - centre) < 0)
                std::swap(b, d);
            out.push_back(a);
            out.push_back(b);
            out.push_back(d);
        }
    // Six faces of two triangles give 36 positions, a plain triangle list without indices.
    return out;
}

TEST_F(GLDrawing3DTest, ShadowVolumesDarkenExactlyTheirAreaInBothModes)
{
    ASSERT_TRUE(driver->supportsFeature(6)) << "no stencil buffer";
    const std::vector<core::vector3df> box = shadowBox();
    const S3DVertex receiver[4] = {S3DVertex(-1, -1, 0.95f, 0, 0, -1, white, 0, 0),
                                   S3DVertex(-1, 1, 0.95f, 0, 0, -1, white, 0, 0),
                                   S3DVertex(1, 1, 0.95f, 0, 0, -1, white, 0, 0),
                                   S3DVertex(1, -1, 0.95f, 0, 0, -1, white, 0, 0)};
    const u16 indices[6] = {0, 1, 2, 0, 2, 3};
    // The box has one face in front of the receiver and one behind it, so either counting method
    // finds a single uncancelled face over the square and must give the same shadow.
    for (bool zFail : {false, true}) {
        SCOPED_TRACE(zFail ? "z-fail" : "z-pass");
        beginFrame();
        // Cleared by hand, so the second mode does not start from the counts left by the first.
        glClearStencil(0);
        glClear(GL_STENCIL_BUFFER_BIT);
        identity();
        // The receiver goes first: the volume is tested against its depth, and its white is what
        // the shadow darkens.
        driver->drawPrimitives(receiver, 4, indices, 2, EVT_STANDARD, EPT_TRIANGLES, EIT_16BIT);
        driver->drawShadowVolume(box.data(), static_cast<s32>(box.size()), zFail);
        // Opaque black in all four corners makes shaded pixels exactly black, so the check needs
        // no tolerance.
        const SColor shade(255, 0, 0, 0);
        driver->fillStencilShadow(true, shade, shade, shade, shade);
        IImage* shot = capture();
        ASSERT_NE(shot, nullptr);
        // The box covers pixels 16 to 47 in both directions.
        EXPECT_EQ(countOff(shot, core::recti(16, 16, 48, 48), black), 0u);
        // Rows and columns 15 and 48 are checked nowhere, so the edge of the volume may round
        // either way by a pixel.
        EXPECT_EQ(countOff(shot, core::recti(0, 0, 64, 15), white), 0u);
        EXPECT_EQ(countOff(shot, core::recti(0, 49, 64, 64), white), 0u);
        EXPECT_EQ(countOff(shot, core::recti(0, 15, 15, 49), white), 0u);
        EXPECT_EQ(countOff(shot, core::recti(49, 15, 64, 49), white), 0u);
        shot->releaseReference();
        driver->endFrame();
    }
}


TEST_F(GLDrawing3DTest, NullArraysWithoutBufferObjectsDrawNothing)
{
    // A white triangle over the upper left half of the screen, impossible to miss if either call
    // drew it.
    const S3DVertex v[3] = {S3DVertex(-1, -1, 0, 0, 0, -1, white, 0, 0), S3DVertex(-1, 1, 0, 0, 0, -1, white, 0, 0),
                            S3DVertex(1, 1, 0, 0, 0, -1, white, 0, 0)};
    const u16 indices[3] = {0, 1, 2};
    beginFrame();
    identity();
    const u32 before = driver->primitivesDrawn(2);
    // Both would be offsets into buffer objects, and none is bound.
    driver->drawPrimitives(v, 3, nullptr, 1, EVT_STANDARD, EPT_TRIANGLES, EIT_16BIT);
    driver->drawPrimitives(nullptr, 3, indices, 1, EVT_STANDARD, EPT_TRIANGLES, EIT_16BIT);
    // Refused calls must not be counted either, so the counter is checked as well as the picture.
    EXPECT_EQ(driver->primitivesDrawn(2), before);
    IImage* shot = capture();
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(countOff(shot, core::recti(0, 0, 64, 64), black), 0u);
    shot->releaseReference();
}


TEST_F(GLDrawing2DTest, AnotherDriversTextureDrawsNothing)
{
    IImage* image = imageOf(ECF_A8R8G8B8, 4, 4, std::vector<SColor>(16, white));
    // The test owns this texture and releases it at the end, after both calls have refused it.
    ITexture* foreign = new CSoftwareTexture(image, "foreign", false);
    image->releaseReference();
    // A valid run of one piece, so the foreign texture is the only reason left for drawing
    // nothing.
    core::array<core::recti> sources;
    sources.append(core::recti(0, 0, 4, 4));
    core::array<s32> indices;
    indices.append(0);
    beginFrame();
    driver->drawImage(foreign, core::position2di(0, 0), core::recti(0, 0, 4, 4), nullptr, white, false, false);
    driver->drawImageRunClipped(foreign, core::position2di(10, 0), sources, indices, nullptr, white, false, false);
    EXPECT_EQ(logger.levelOf("Fatal Error: Tried to set a texture not owned by this driver."), ELL_ERROR);
    IImage* shot = capture();
    ASSERT_NE(shot, nullptr);
    // Covers the places of both images, 0 to 4 and 10 to 14 across, where white would show on
    // black.
    EXPECT_EQ(countOff(shot, core::recti(0, 0, 20, 8), black), 0u);
    shot->releaseReference();
    foreign->releaseReference();
}

} // namespace
} // namespace ulx::video

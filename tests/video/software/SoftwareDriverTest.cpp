// The simple software driver: frames, sizes, viewport, material and renderer
// choice, render targets, 2D, primitives and the triangle pipeline.

#include "scene/SCameraFrustum.h"
#include "support/RecordingLogger.h"
#include "video/CImage.h"
#include "video/IImagePresenter.h"
#include "video/software/CSoftwareDriver.h"
#include "video/software/CSoftwareTexture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace ulx::video {
namespace {

using test::RecordingLogger;

// Checks the driver from the outside: what it answers, which pixels reach its surfaces, and how
// many triangles its pipeline keeps. Most tests build a driver together with a presenter that
// records the end of each frame, begin a frame, draw, and then read raw 16-bit pixels or the
// triangle count. Triangles can thus be checked without looking at pixels, which is how the
// culling and index tests work. A second driver class replaces the drawing of 3D lines by a list,
// so that line primitives can be compared as vertex pairs.
struct RecordingPresenter : IImagePresenter
{
    bool present(IImage* image, WindowHandle window, const core::recti* sourceRect) override
    {
        ++count;
        lastImage = image;
        lastWindow = window;
        hadSource = sourceRect != nullptr;
        // The rectangle is copied because the pointer is used only during this call. With a null
        // pointer the old value stays in source, so a test looks at hadSource first.
        if (sourceRect)
            source = *sourceRect;
        firstPixel = image ? image->getPixel(0, 0).color : 0;
        return answer;
    }
    int count = 0;
    // Kept for comparison only; no reference is taken, so it must not be used after the driver is
    // gone.
    IImage* lastImage = nullptr;
    WindowHandle lastWindow = nullptr;
    bool hadSource = false;
    core::recti source;
    u32 firstPixel = 0;
    // What present() returns. Setting it to false lets a test see that endFrame() passes a failure
    // on.
    bool answer = true;
};

// Records the 3D lines the primitive forms turn into.
class LineRecordingDriver : public CSoftwareDriver
{
public:
    using CSoftwareDriver::CSoftwareDriver;
    struct Line
    {
        core::vector3df start, end;
        u32 colour;
    };
    // Records in place of drawing, so nothing is transformed or rasterized. The list is not
    // emptied between calls; a test clears it before the next primitive form.
    void drawLine3D(const core::vector3df& start, const core::vector3df& end, SColor color) override
    {
        lines.push_back({start, end, color.color});
    }
    std::vector<Line> lines;
};

struct Driver
{
    explicit Driver(u32 w = 64, u32 h = 64) : driver(new CSoftwareDriver(core::size2du(w, h), nullptr, &presenter))
    {
    }
    // The destructor body runs before the members are destroyed, so the driver lets go while the
    // presenter it was given by address still exists.
    ~Driver() { driver->releaseReference(); }
    u32 frameTriangles()
    {
        return driver->primitivesDrawn(0);
    }
    RecordingPresenter presenter;
    CSoftwareDriver* driver;
};

S3DVertex vertex(f32 x, f32 y, f32 z, u32 colour = 0xffffffff, f32 u = 0, f32 v = 0)
{
    return S3DVertex(x, y, z, 0, 0, 1, SColor(colour), u, v);
}

// Ends the frame and answers how many triangles it counted.
u32 drawnThisFrame(CSoftwareDriver* d)
{
    // The count is read after the frame has ended and belongs to one frame: two frames that keep
    // one triangle each answer 1 and 1, not 1 and 2.
    d->endFrame();
    return d->primitivesDrawn(0);
}

// Draws one list of triangles and answers how many the pipeline kept.
u32 keptOf(CSoftwareDriver* d, const std::vector<S3DVertex>& vertices, const std::vector<u16>& indices)
{
    // Clears depth but not colour. The answer counts triangles that survive the pipeline's own
    // culling and checks, not pixels, so it does not depend on what the renderer or the depth test
    // makes of them.
    d->beginFrame(false, true, SColor(0), nullptr, nullptr);
    d->drawTriangles(vertices.data(), static_cast<u32>(vertices.size()), indices.data(),
                     static_cast<u32>(indices.size() / 3));
    return drawnThisFrame(d);
}

// Gives the stored A1R5G5B5 word without conversion, so opaque red reads 0xfc00. Rows are taken to
// follow each other without padding, and the back buffer must exist.
u16 backPixel(CSoftwareDriver* d, u32 x, u32 y)
{
    IImage* bb = d->backBuffer();
    return static_cast<const u16*>(bb->lock())[y * bb->size().Width + x];
}

TEST(SoftwareDriver, AnswersItsFixedQuestions)
{
    Driver t;
    CSoftwareDriver* d = t.driver;
    EXPECT_EQ(d->driverType(), EDT_SOFTWARE);
    EXPECT_EQ(std::u16string(d->driverName()), u"Ostrilux Software Device 1.0");
    EXPECT_EQ(d->maxPrimitiveCount(), 8388608u);
    EXPECT_EQ(d->backBufferFormat(), ECF_A1R5G5B5);
    EXPECT_EQ(d->renderTargetSize(), core::size2du(64, 64));
    // Of the first 24 features just 0 and 20 are supported; the message names the one that
    // differs.
    for (s32 f = 0; f < 24; ++f)
        EXPECT_EQ(d->supportsFeature(f), f == 0 || f == 20) << f;
    d->setFeatureDisabled(20, true);
    EXPECT_FALSE(d->supportsFeature(20));
    // No material has been set yet, so this is the renderer a new driver starts with: filled,
    // Gouraud shaded and untextured.
    EXPECT_EQ(d->triangleRendererIndex(), 2u);

    core::matrix4 m;
    m.setTranslation(core::vector3df(1, 2, 3));
    // Walks the enum values from ETS_VIEW to ETS_TEXTURE_3, so every state in that range must
    // store and return its matrix. M[13] holds the y translation, here 2.
    for (s32 s = ETS_VIEW; s <= ETS_TEXTURE_3; ++s) {
        d->setMatrix(static_cast<ETransformationState>(s), m);
        EXPECT_EQ(d->matrix(static_cast<ETransformationState>(s)).M[13], 2.0f);
    }
}

TEST(SoftwareDriver, FramesClearTheBackBufferAndPresentIt)
{
    Driver t(8, 4);
    CSoftwareDriver* d = t.driver;
    // An arbitrary value that is compared and never dereferenced; the presenter only stores it.
    auto* window = reinterpret_cast<void*>(0x1234);
    {
        // The rectangle goes out of scope before endFrame(), so the driver cannot get away with
        // keeping the pointer it was given.
        const core::recti source(1, 1, 5, 3);
        EXPECT_TRUE(d->beginFrame(true, true, SColor(0xffff0000), window, &source));
    }
    EXPECT_EQ(backPixel(d, 7, 3), 0xfc00);
    EXPECT_TRUE(d->endFrame());
    EXPECT_EQ(t.presenter.count, 1);
    EXPECT_EQ(t.presenter.lastImage, d->backBuffer());
    EXPECT_EQ(reinterpret_cast<void*>(t.presenter.lastWindow), window);
    ASSERT_TRUE(t.presenter.hadSource);
    EXPECT_EQ(t.presenter.source, core::recti(1, 1, 5, 3)) << "kept as a copy";
    t.presenter.answer = false;
    // Neither colour nor depth is cleared, so the red of the first frame is still there for the
    // screenshot below. The null rectangle must also replace the one remembered from the previous
    // frame.
    d->beginFrame(false, false, SColor(0), nullptr, nullptr);
    EXPECT_FALSE(d->endFrame());
    EXPECT_FALSE(t.presenter.hadSource);

    IImage* shot = d->captureScreen();
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->colorFormat(), ECF_A1R5G5B5);
    // Red is stored as 31 in five bits and expands back to 255, and the alpha bit to 0xff, so the
    // colour survives the round trip.
    EXPECT_EQ(shot->getPixel(2, 2).color, 0xffff0000u);
    shot->releaseReference();
}

TEST(SoftwareDriver, DepthIsClearedByTheFrameOrByClearZBuffer)
{
    // Equal depth does not pass, so a second draw of the same triangle in
    // another colour shows only after a clear.
    Driver t(16, 16);
    CSoftwareDriver* d = t.driver;
    const auto draw = [d](u32 colour) {
        const S3DVertex v[3] = {vertex(-0.9f, -0.9f, 0.5f, colour), vertex(0.9f, -0.9f, 0.5f, colour),
                                vertex(-0.9f, 0.9f, 0.5f, colour)};
        // Lower left, upper left, lower right: clockwise on the screen, the winding that back-face
        // culling keeps. The pixel read below, (4, 8), lies inside.
        const u16 i[3] = {0, 2, 1};
        d->drawTriangles(v, 3, i, 1);
        return backPixel(d, 4, 8);
    };
    d->beginFrame(true, true, SColor(0xff000000), nullptr, nullptr);
    EXPECT_EQ(draw(0xffff0000), 0xfc00);
    EXPECT_EQ(draw(0xff00ff00), 0xfc00);
    d->clearZBuffer();
    EXPECT_EQ(draw(0xff00ff00), 0x83e0);
    // A frame that clears nothing keeps the old depth, so blue is hidden and green stays. The next
    // frame clears depth alone, and blue appears.
    d->beginFrame(false, false, SColor(0), nullptr, nullptr);
    EXPECT_EQ(draw(0xff0000ff), 0x83e0);
    d->beginFrame(false, true, SColor(0), nullptr, nullptr);
    EXPECT_EQ(draw(0xff0000ff), 0x801f);
}

TEST(SoftwareDriver, ScreenResizeEvensTheSizeAndReplacesTheBackBuffer)
{
    Driver t(641, 481);
    CSoftwareDriver* d = t.driver;
    EXPECT_EQ(d->screenSize(), core::size2du(641, 481));
    EXPECT_EQ(d->backBuffer()->size(), core::size2du(641, 481));
    EXPECT_EQ(d->viewport(), core::recti(0, 0, 641, 481));
    // The centre of an odd viewport rounds down in x and up in y: 641 gives 320, 481 gives 241.
    // The even 640 x 480 viewport below gives 320 and 240.
    EXPECT_EQ(d->translation2D(), core::position2di(320, 241));
    // The constructor takes an odd size as it is, while a resize rounds it up to even numbers.
    // Passing the very same size therefore still changes it, to 642 x 482, and the viewport is
    // reset to the whole new surface.
    d->screenResized(core::size2du(641, 481));
    EXPECT_EQ(d->screenSize(), core::size2du(642, 482));
    EXPECT_EQ(d->backBuffer()->size(), core::size2du(642, 482));
    EXPECT_EQ(d->renderSurface(), d->backBuffer());
    EXPECT_EQ(d->viewport(), core::recti(0, 0, 642, 482));

    d->setViewport(core::recti(0, 0, 640, 480));
    EXPECT_EQ(d->translation2D(), core::position2di(320, 240));
    // Clipped to the surface.
    d->setViewport(core::recti(-5, 10, 900, 20));
    EXPECT_EQ(d->viewport(), core::recti(0, 10, 642, 20));
}

TEST(SoftwareDriver, AnImpossibleBackBufferMeansNoBackBuffer)
{
    // Must exist before the driver, as the error is logged while the driver is being constructed.
    RecordingLogger log;
    // 200000 x 200000 is 40 000 000 000 pixels, more than 32 bits can count. Everything that
    // follows has to cope with a null back buffer.
    Driver t(200000, 200000);
    CSoftwareDriver* d = t.driver;
    EXPECT_EQ(d->backBuffer(), nullptr);
    EXPECT_EQ(d->backBufferFormat(), ECF_R5G6B5);
    EXPECT_EQ(d->captureScreen(), nullptr);
    EXPECT_TRUE(log.has("Could not create the software driver's back buffer", ELL_ERROR));
    d->beginFrame(true, true, SColor(0xffffffff), nullptr, nullptr);
    const S3DVertex v[3] = {vertex(0, 0, 0.5f), vertex(1, 0, 0.5f), vertex(0, 1, 0.5f)};
    const u16 i[3] = {0, 1, 2};
    d->drawTriangles(v, 3, i, 1);
    d->drawRect(SColor(0xffffffff), core::recti(0, 0, 10, 10), nullptr);
    d->plotPixel(core::position2di(1, 1), SColor(0xffffffff));
    EXPECT_EQ(drawnThisFrame(d), 0u);
    // The helper above has already ended the frame once, so the presenter's count of 0 covers two
    // calls.
    EXPECT_FALSE(d->endFrame());
    EXPECT_EQ(t.presenter.count, 0);
}

TEST(SoftwareDriver, RendererChoiceFollowsTheMaterial)
{
    Driver t;
    CSoftwareDriver* d = t.driver;
    CImage* image = new CImage(ECF_A8R8G8B8, core::size2du(4, 4));
    image->fill(SColor(0xffffffff));
    ITexture* texture = d->addTextureFromImage("t", image);
    image->releaseReference();

    struct Row
    {
        bool textured, gouraud, wire;
        EMaterialType type;
        u8 zbuffer;
        bool zwrite;
        u32 expected;
    };
    // For solid materials with depth in use the number is 4 for textured plus 2 for Gouraud plus 1
    // for wireframe. Renderer 8 needs depth test and depth writing both off; one alone keeps 6.
    // Renderer 9 takes the transparent kinds, even without depth, but only when textured, Gouraud
    // shaded and filled: wireframe leads to 7 and a missing texture to 2. EMT_TRANS_ALPHACH_REF
    // counts as solid here.
    const Row rows[] = {
        {false, false, false, EMT_SOLID, 1, true, 0},  {false, false, true, EMT_SOLID, 1, true, 1},
        {false, true, false, EMT_SOLID, 1, true, 2},   {false, true, true, EMT_SOLID, 1, true, 3},
        {true, false, false, EMT_SOLID, 1, true, 4},   {true, false, true, EMT_SOLID, 1, true, 5},
        {true, true, false, EMT_SOLID, 1, true, 6},    {true, true, true, EMT_TRANS_ADD, 1, true, 7},
        {true, true, false, EMT_SOLID, 0, false, 8},   {true, true, false, EMT_SOLID, 0, true, 6},
        {true, true, false, EMT_SOLID, 1, false, 6},   {true, true, false, EMT_TRANS_ADD, 1, true, 9},
        {true, true, false, EMT_TRANS_ALPHACH, 0, false, 9}, {true, true, false, EMT_TRANS_VERTEX_ALPHA, 1, true, 9},
        {true, true, false, EMT_TRANS_ALPHACH_REF, 1, true, 6}, {false, true, false, EMT_TRANS_ADD, 1, true, 2},
    };
    for (const Row& r : rows) {
        SMaterial m;
        m.setLayerTexture(0, r.textured ? texture : nullptr);
        m.GouraudShading = r.gouraud;
        m.Wireframe = r.wire;
        m.Type = r.type;
        m.ZBuffer = r.zbuffer;
        m.ZWriteEnable = r.zwrite;
        d->setCurrentMaterial(m);
        EXPECT_EQ(d->triangleRendererIndex(), r.expected) << (&r - rows);
    }
}

// A texture that claims another driver.
class ForeignTexture : public ITexture
{
public:
    ForeignTexture() : ITexture("foreign") {}
    void* lock(bool) override { return nullptr; }
    void unlock() override {}
    const core::size2du& requestedSize() const override { return s; }
    const core::size2du& size() const override { return s; }
    // This answer is what marks the texture as foreign. The driver has to ask for it before it
    // treats the object as its own class, since the texture offers no image and lock() returns
    // null.
    EDriverType driverType() const override { return EDT_OPENGL; }
    EColorFormat format() const override { return ECF_A8R8G8B8; }
    u32 pitch() const override { return 0; }
    core::size2du s{4, 4};
};

TEST(SoftwareDriver, ForeignTexturesAreRefused)
{
    RecordingLogger log;
    Driver t;
    CSoftwareDriver* d = t.driver;
    // Wireframe gives index 3, which is neither the initial 2 nor the 6 a filled textured material
    // would get. An unchanged 3 thus shows that the refused material altered nothing.
    SMaterial wire;
    wire.Wireframe = true;
    d->setCurrentMaterial(wire);
    ASSERT_EQ(d->triangleRendererIndex(), 3u);

    auto* foreign = new ForeignTexture;
    SMaterial m;
    m.setLayerTexture(0, foreign);
    d->setCurrentMaterial(m);
    EXPECT_EQ(d->triangleRendererIndex(), 3u) << "the wireframe renderer stays";
    EXPECT_TRUE(log.has("Fatal Error: Tried to set a texture not owned by this driver.", ELL_ERROR));

    // The next refusal logs the same text, so the old line has to go or it would satisfy the check
    // by itself.
    log.lines.clear();
    EXPECT_FALSE(d->setRenderTargetTexture(foreign, true, true, SColor(0)));
    EXPECT_EQ(d->renderSurface(), d->backBuffer());
    EXPECT_TRUE(log.has("Fatal Error: Tried to set a texture not owned by this driver.", ELL_ERROR));

    d->drawImage(foreign, core::position2di(0, 0), core::recti(0, 0, 4, 4), nullptr, SColor(0xffffffff), false,
                 false);
    EXPECT_TRUE(log.has("Fatal Error: Tried to copy from a surface not owned by this driver.", ELL_ERROR));
    // The layer is emptied before the test gives up its own reference, so m does not go on naming
    // a texture that may be gone.
    m.setLayerTexture(0, nullptr);
    foreign->releaseReference();
}

TEST(SoftwareDriver, RenderTargetsTakeTheDrawingButNotPixelsOrTheFrameClear)
{
    Driver t(32, 32);
    CSoftwareDriver* d = t.driver;
    // A missing name becomes "rt", and a given one is stored in lower case, as "Mirror" shows
    // below.
    ITexture* unnamed = d->addRenderTargetTexture(core::size2du(20, 10), nullptr);
    EXPECT_STREQ(unnamed->name().c_str(), "rt");
    EXPECT_TRUE(unnamed->isRenderTarget());
    EXPECT_EQ(d->textureCount(), 1u);
    ITexture* named = d->addRenderTargetTexture(core::size2du(16, 16), "Mirror");
    EXPECT_STREQ(named->name().c_str(), "mirror");

    d->beginFrame(true, true, SColor(0xff000000), nullptr, nullptr);
    ASSERT_TRUE(d->setRenderTargetTexture(unnamed, true, true, SColor(0xff00ff00)));
    // 20 x 10 is rounded up to 32 x 16, and the render target size and viewport follow the rounded
    // image, not the requested size.
    IImage* target = static_cast<CSoftwareTexture*>(unnamed)->powerOfTwoImage();
    EXPECT_EQ(d->renderSurface(), target);
    EXPECT_EQ(target->size(), core::size2du(32, 16)) << "drawing goes to the power-of-two image";
    EXPECT_EQ(d->renderTargetSize(), core::size2du(32, 16));
    EXPECT_EQ(d->viewport(), core::recti(0, 0, 32, 16));
    EXPECT_EQ(d->currentRenderTarget(), unnamed);
    EXPECT_EQ(target->getPixel(3, 3).color, 0xff00ff00u);

    // Goes to the back buffer although a target is set. The clear in the next line wipes it there,
    // which is why it is plotted again further down; pixel (1, 1) of the target stays green
    // through both.
    d->plotPixel(core::position2di(1, 1), SColor(0xffffffff));
    d->beginFrame(true, false, SColor(0xffff0000), nullptr, nullptr);
    EXPECT_EQ(d->backBuffer()->getPixel(2, 2).color, 0xffff0000u) << "the frame clear fills the back buffer";
    EXPECT_EQ(target->getPixel(1, 1).color, 0xff00ff00u) << "plotPixel and the clear leave the target";
    d->plotPixel(core::position2di(1, 1), SColor(0xffffffff));
    EXPECT_EQ(d->backBuffer()->getPixel(1, 1).color, 0xffffffffu);
    d->drawRect(SColor(0xff0000ff), core::recti(0, 0, 2, 2), nullptr);
    EXPECT_EQ(target->getPixel(0, 0).color, 0xff0000ffu) << "2D goes to the render surface";

    // Going back to the back buffer also restores the full viewport of 32 x 32.
    ASSERT_TRUE(d->setRenderTargetTexture(nullptr, false, false, SColor(0)));
    EXPECT_EQ(d->renderSurface(), d->backBuffer());
    EXPECT_EQ(d->viewport(), core::recti(0, 0, 32, 32));
    EXPECT_EQ(d->currentRenderTarget(), nullptr);
}

TEST(SoftwareDriver, TwoDimensionalDrawing)
{
    Driver t(16, 16);
    CSoftwareDriver* d = t.driver;
    d->beginFrame(true, true, SColor(0xff000000), nullptr, nullptr);
    // The lower-right corner is exclusive: the rectangle covers 2 to 5 each way, so (6, 6) keeps
    // the clear colour. The four corner colours are not blended.
    d->drawRect(core::recti(2, 2, 6, 6), SColor(0xffff0000), SColor(0xff00ff00), SColor(0xff0000ff),
                SColor(0xffffffff), nullptr);
    EXPECT_EQ(d->backBuffer()->getPixel(5, 5).color, 0xffff0000u) << "the upper-left colour";
    EXPECT_EQ(d->backBuffer()->getPixel(6, 6).color, 0xff000000u);
    // A clip rectangle trims; an upside-down rectangle without one draws nothing.
    const core::recti clip(0, 0, 3, 3);
    // The clip rectangle ends at 3, so green covers 1 and 2, and (3, 3) still shows the red from
    // before.
    d->drawRect(SColor(0xff00ff00), core::recti(1, 1, 10, 10), &clip);
    EXPECT_EQ(d->backBuffer()->getPixel(2, 2).color, 0xff00ff00u);
    EXPECT_EQ(d->backBuffer()->getPixel(3, 3).color, 0xffff0000u);
    d->drawRect(SColor(0xffffffff), core::recti(10, 10, 8, 12), nullptr);
    EXPECT_EQ(d->backBuffer()->getPixel(9, 10).color, 0xff000000u);

    d->drawLine2D(core::position2di(0, 12), core::position2di(8, 12), SColor(0xff0000ff));
    EXPECT_EQ(d->backBuffer()->getPixel(4, 12).color, 0xff0000ffu);

    CImage* image = new CImage(ECF_A8R8G8B8, core::size2du(2, 2));
    image->fill(SColor(0xffffff00));
    ITexture* texture = d->addTextureFromImage("img", image);
    image->releaseReference();
    d->drawImage(texture, core::position2di(10, 0), core::recti(0, 0, 2, 2), nullptr, SColor(0xffffffff), false,
                 false);
    EXPECT_EQ(d->backBuffer()->getPixel(11, 1).color, 0xffffff00u);
    // A null texture must be ignored; returning at all is the whole check.
    d->drawImage(nullptr, core::position2di(0, 0), core::recti(0, 0, 2, 2), nullptr, SColor(0), false, false);
}

TEST(SoftwareDriver, LinePrimitivesBecomeThreeDimensionalLines)
{
    LineRecordingDriver* d = new LineRecordingDriver(core::size2du(32, 32), nullptr, nullptr);
    // Each vertex has its own index as x and its index plus one in the colour, so a recorded line
    // tells which vertices it joins and whose colour it took.
    S3DVertex v[4] = {vertex(0, 0, 0, 0xff000001), vertex(1, 0, 0, 0xff000002), vertex(2, 0, 0, 0xff000003),
                      vertex(3, 0, 0, 0xff000004)};
    const u16 abcd[4] = {0, 1, 2, 3};
    const auto ends = [&d] {
        std::vector<std::pair<f32, f32>> out;
        for (const auto& l : d->lines)
            out.push_back({l.start.X, l.end.X});
        return out;
    };
    d->drawPrimitives(v, 4, abcd, 3, EVT_STANDARD, EPT_LINE_STRIP, EIT_16BIT);
    EXPECT_EQ(ends(), (std::vector<std::pair<f32, f32>>{{0, 1}, {1, 2}, {2, 3}}));
    EXPECT_EQ(d->lines[1].colour, 0xff000002u) << "the first end's colour";
    d->lines.clear();
    // The count is the number of lines, not of vertices: three lines use the first three indices,
    // and the last one closes from vertex 2 to vertex 0. Index 3 is not touched, unlike in the
    // strip, where three lines need four indices.
    d->drawPrimitives(v, 4, abcd, 3, EVT_STANDARD, EPT_LINE_LOOP, EIT_16BIT);
    EXPECT_EQ(ends(), (std::vector<std::pair<f32, f32>>{{0, 1}, {1, 2}, {2, 0}}));
    EXPECT_EQ(d->lines[2].colour, 0xff000003u);
    d->lines.clear();
    d->drawPrimitives(v, 4, abcd, 0, EVT_STANDARD, EPT_LINE_STRIP, EIT_16BIT);
    // With a count of zero the closing line of the loop must not appear either.
    d->drawPrimitives(v, 4, abcd, 0, EVT_STANDARD, EPT_LINE_LOOP, EIT_16BIT);
    EXPECT_TRUE(d->lines.empty());
    d->drawPrimitives(v, 4, abcd, 2, EVT_STANDARD, EPT_LINES, EIT_16BIT);
    EXPECT_EQ(ends(), (std::vector<std::pair<f32, f32>>{{0, 1}, {2, 3}}));
    d->lines.clear();

    // The two larger layouts: positions at the same place, another stride.
    S3DVertex2TCoords w[2] = {S3DVertex2TCoords(v[0]), S3DVertex2TCoords(v[3])};
    const u16 pair[2] = {0, 1};
    // The end at x = 3 comes out right only if the second vertex is found with the stride of the
    // two-coordinate layout.
    d->drawPrimitives(w, 2, pair, 1, EVT_2TCOORDS, EPT_LINES, EIT_16BIT);
    ASSERT_EQ(d->lines.size(), 1u);
    EXPECT_EQ(d->lines[0].end.X, 3.0f);
    d->lines.clear();

    // A line naming vertex 4 of 4 is dropped alone.
    const u16 past[4] = {0, 4, 2, 3};
    d->drawPrimitives(v, 4, past, 2, EVT_STANDARD, EPT_LINES, EIT_16BIT);
    EXPECT_EQ(ends(), (std::vector<std::pair<f32, f32>>{{2, 3}}));
    d->releaseReference();
}

TEST(SoftwareDriver, OnlySixteenBitListsAndKnownPrimitivesDraw)
{
    RecordingLogger log;
    Driver t(32, 32);
    CSoftwareDriver* d = t.driver;
    const S3DVertex v[4] = {vertex(-0.5f, -0.5f, 0.5f), vertex(0.5f, -0.5f, 0.5f), vertex(0.5f, 0.5f, 0.5f),
                            vertex(-0.5f, 0.5f, 0.5f)};
    const u32 wide[3] = {0, 1, 2};
    d->beginFrame(false, true, SColor(0), nullptr, nullptr);
    // 32-bit indices are refused with a log line instead of being read as pairs of 16-bit ones.
    d->drawPrimitives(v, 4, wide, 1, EVT_STANDARD, EPT_TRIANGLES, EIT_32BIT);
    EXPECT_TRUE(log.has("Software driver can not render 32bit buffers", ELL_ERROR));
    EXPECT_EQ(drawnThisFrame(d), 0u);
    // Other primitive kinds read no index list at all.
    for (EPrimitiveType p : {EPT_POINTS, EPT_TRIANGLE_STRIP, EPT_QUAD_STRIP, EPT_QUADS, EPT_POLYGON,
                             EPT_POINT_SPRITES})
        d->drawPrimitives(v, 4, reinterpret_cast<const u16*>(8), 1000, EVT_STANDARD, p, EIT_16BIT);
    // The list above points to address 8 and claims 1000 primitives, so reading a single index
    // would crash rather than give a wrong count.
    EXPECT_EQ(drawnThisFrame(d), 0u);
    // A fan of two over a quad.
    const u16 fan[4] = {0, 1, 2, 3};
    // Two fan triangles take four indices, 0, 1, 2 and 0, 2, 3: the count plus two.
    d->drawPrimitives(v, 4, fan, 2, EVT_STANDARD, EPT_TRIANGLE_FAN, EIT_16BIT);
    EXPECT_EQ(drawnThisFrame(d), 2u);
}

TEST(SoftwareDriver, CullsWholeTrianglesAgainstTheSidePlanes)
{
    Driver t(64, 64);
    CSoftwareDriver* d = t.driver;
    // Identity view and projection: the left plane is x = -1.
    const auto one = [&](f32 x, f32 z) {
        return keptOf(d, {vertex(x, 0, 0.5f), vertex(0.5f, 0, z), vertex(0, 0.5f, 0.5f)}, {0, 1, 2});
    };
    // The other two vertices are well inside, yet one vertex outside drops the whole triangle;
    // nothing is clipped. A float near 1 has steps of about 1.2e-7, fine enough to tell 2e-6
    // outside from 5e-7.
    EXPECT_EQ(one(-1.000002f, 0.5f), 0u) << "2e-6 outside";
    EXPECT_EQ(one(-1.0000005f, 0.5f), 1u) << "within 1e-6";
    EXPECT_EQ(one(0, 5.0f), 1u) << "beyond the far plane";
    EXPECT_EQ(one(0, -0.1f), 0u) << "before the near plane";
}

core::matrix4 scaleMatrix(f32 x, f32 y, f32 z)
{
    core::matrix4 m;
    m.M[0] = x;
    m.M[5] = y;
    m.M[10] = z;
    // Elements written straight into M do not touch the flag, and a matrix still marked as the
    // identity could be treated as one.
    m.knownIdentity = false;
    return m;
}

TEST(SoftwareDriver, RotatedScaledWorldsCullAsInWorldSpace)
{
    Driver t(64, 64);
    CSoftwareDriver* d = t.driver;
    core::matrix4 projection;
    projection.buildProjectionMatrixPerspectiveFovLH(1.0f, 1.0f, 1.0f, 100.0f);
    core::matrix4 view;
    view.buildCameraLookAtMatrixLH(core::vector3df(0, 0, -10), core::vector3df(0, 0, 0), core::vector3df(0, 1, 0));
    core::matrix4 rotation;
    rotation.setRotationRadians(core::vector3df(0.4f, 1.1f, -0.7f));
    core::matrix4 translation;
    translation.setTranslation(core::vector3df(1.5f, -0.5f, 2.0f));
    // Applied to a point from right to left: scale, then rotate, then move. The uneven scale
    // matters, because a culling test that carries the planes into object space goes wrong if it
    // handles them like rotated directions.
    const core::matrix4 world = translation * rotation * scaleMatrix(2.0f, 0.5f, 3.0f);
    d->setMatrix(ETS_PROJECTION, projection);
    d->setMatrix(ETS_VIEW, view);
    d->setMatrix(ETS_WORLD, world);

    scene::SCameraFrustum frustum;
    // The expected answer is worked out independently: planes of projection times view lie in
    // world space, and each vertex is taken there with the world matrix.
    frustum.setPlanesFromMatrix(projection * view);
    u32 kept = 0, culled = 0;
    for (int i = 0; i < 400; ++i) {
        // A spread of small triangles through and around the frustum.
        const f32 x = std::fmod(i * 0.73f, 9.0f) - 4.5f;
        const f32 y = std::fmod(i * 1.37f, 9.0f) - 4.5f;
        const f32 z = std::fmod(i * 0.51f, 12.0f) - 6.0f;
        const std::vector<S3DVertex> tri = {vertex(x, y, z), vertex(x + 0.3f, y, z + 0.1f),
                                            vertex(x, y + 0.3f, z - 0.1f)};
        bool outside = false, nearTheEdge = false;
        for (const S3DVertex& v : tri) {
            core::vector3df p;
            world.transformPointInto(p, v.position);
            for (u32 k = scene::SCameraFrustum::EFP_NEAR; k <= scene::SCameraFrustum::EFP_TOP; ++k) {
                const f32 dist = frustum.planes[k].Normal.dot(p) + frustum.planes[k].D;
                // A positive distance is outside. One vertex beyond one plane by more than 1e-6 is
                // enough, the same rule and tolerance the driver is held to.
                outside = outside || dist > 1e-6f;
                nearTheEdge = nearTheEdge || std::fabs(dist) < 1e-2f;
            }
        }
        // Within 0.01 of a plane, rounding in the two computations could decide differently, so
        // such triangles are left out of the comparison.
        if (nearTheEdge)
            continue;
        (outside ? culled : kept) += 1;
        EXPECT_EQ(keptOf(d, tri, {0, 1, 2}), outside ? 0u : 1u) << i;
    }
    // Both outcomes must occur often enough, or the loop would pass with a driver that keeps or
    // drops everything.
    EXPECT_GT(kept, 20u);
    EXPECT_GT(culled, 20u);
}

TEST(SoftwareDriver, OneCallKeepsAtMost21844Triangles)
{
    Driver t(64, 64);
    CSoftwareDriver* d = t.driver;
    std::vector<S3DVertex> v = {vertex(-0.5f, -0.5f, 0.5f), vertex(0.5f, -0.5f, 0.5f), vertex(0, 0.5f, 0.5f)};
    std::vector<u16> indices;
    for (int i = 0; i < 30000; ++i)
        indices.insert(indices.end(), {0, 1, 2});
    // 21844 x 3 = 65532 points, which 16-bit indices can still address. The remaining 8156 of the
    // 30000 triangles are dropped.
    EXPECT_EQ(keptOf(d, v, indices), 21844u);
    // Three points per kept triangle, although the input has just three vertices: shared vertices
    // are written out again for each triangle.
    EXPECT_EQ(d->transformedPoints().size(), 3u * 21844u);
    // The array is kept, never shrunk.
    EXPECT_EQ(keptOf(d, v, {0, 1, 2}), 1u);
    EXPECT_EQ(d->transformedPoints().size(), 3u * 21844u);
}

TEST(SoftwareDriver, ProjectsToScreenVertices)
{
    Driver t(64, 32);
    CSoftwareDriver* d = t.driver;
    CImage* image = new CImage(ECF_A8R8G8B8, core::size2du(16, 8));
    image->fill(SColor(0xffffffff));
    SMaterial m;
    m.setLayerTexture(0, d->addTextureFromImage("t", image));
    image->releaseReference();
    d->setCurrentMaterial(m);
    // w = z: the first vertex has w = 0 and is projected with inv = 1.
    core::matrix4 projection;
    projection.M[11] = 1.0f;
    projection.M[15] = 0.0f;
    projection.knownIdentity = false;
    d->setMatrix(ETS_PROJECTION, projection);
    keptOf(d,
           {vertex(0, 0, 0, 0xff00ff00, 0.5f, 0.25f), vertex(0.5f, 0.25f, 1.0f, 0x80ff0000, 1.5f, -0.5f),
            vertex(-0.5f, -0.5f, 2.0f, 0x7f0000ff)},
           {0, 1, 2});
    ASSERT_GE(d->transformedPoints().size(), 3u);
    const S2DVertex* p = d->transformedPoints().constPointer();
    // On a 64 x 32 surface the centre is (32, 16), and y grows downwards. Vertex 1 has w = 1: 0.5
    // x 32 = 16 to the right, 0.25 x 16 = 4 up. Vertex 2 has w = 2, which halves its offsets to 8
    // left and 4 down and its depth to 16383.
    EXPECT_EQ(p[0].X, 32);
    EXPECT_EQ(p[0].Y, 16);
    EXPECT_EQ(p[0].Z, 32767);
    // Texture coordinates are in texels with eight fraction bits: 0.5 x 16 = 8 texels and 0.25 x 8
    // = 2. They are not wrapped here, so 1.5 gives 24 and -0.5 gives -4.
    EXPECT_EQ(p[0].U, 8 << 8);
    EXPECT_EQ(p[0].V, 2 << 8);
    EXPECT_EQ(p[0].Color, 0x83e0);
    EXPECT_EQ(p[1].X, 32 + 16);
    EXPECT_EQ(p[1].Y, 16 - 4);
    EXPECT_EQ(p[1].Z, 32767);
    EXPECT_EQ(p[1].U, 24 << 8);
    EXPECT_EQ(p[1].V, -4 << 8);
    // The alpha bit is the top bit of the 8-bit alpha: 0x80 sets it, while 0x7f in vertex 2 leaves
    // it clear.
    EXPECT_EQ(p[1].Color, 0xfc00);
    EXPECT_EQ(p[2].X, 32 - 8);
    EXPECT_EQ(p[2].Y, 16 + 4);
    EXPECT_EQ(p[2].Z, 16383);
    EXPECT_EQ(p[2].Color, 0x001f);
}

TEST(SoftwareDriver, ThreeDimensionalLinesAreThinDoubleSidedTriangles)
{
    Driver t(64, 64);
    CSoftwareDriver* d = t.driver;
    d->beginFrame(true, true, SColor(0xff000000), nullptr, nullptr);
    SMaterial m;
    m.StrokeWidth = 2.0f;
    d->setCurrentMaterial(m);
    // One line counts as four triangles in the check below.
    d->drawLine3D(core::vector3df(-0.5f, 0.2f, 0.5f), core::vector3df(0.5f, 0.2f, 0.5f), SColor(0xffffffff));
    EXPECT_EQ(drawnThisFrame(d), 4u);
    u32 lit = 0;
    for (u32 y = 0; y < 64; ++y)
        for (u32 x = 0; x < 64; ++x)
            lit += backPixel(d, x, y) != 0;
    EXPECT_GT(lit, 20u);
}

TEST(SoftwareDriver, HostileVerticesWriteNothingOutsideTheViewport)
{
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const f32 inf = std::numeric_limits<f32>::infinity();
    Driver t(64, 64);
    CSoftwareDriver* d = t.driver;
    CImage* image = new CImage(ECF_A8R8G8B8, core::size2du(8, 8));
    image->fill(SColor(0xffffffff));
    ITexture* texture = d->addTextureFromImage("t", image);
    image->releaseReference();
    d->beginFrame(true, true, SColor(0xff102030), nullptr, nullptr);
    // The clear colour as stored, read back before drawing, serves as the mark that a pixel was
    // not written.
    const u16 sentinel = backPixel(d, 0, 0);
    d->setViewport(core::recti(16, 16, 48, 48));
    // Four triangles: a NaN in x, infinities in x and y, a NaN in z, and one with finite positions
    // but texture coordinates far beyond the integer range. The last is the one that can be drawn.
    std::vector<S3DVertex> v = {
        vertex(nan, 0, 0.5f),     vertex(0.5f, 0, 0.5f),       vertex(0, 0.5f, 0.5f),
        vertex(inf, 0, 0.5f),     vertex(0.5f, -inf, 0.5f),    vertex(0, 0.5f, 0.5f),
        vertex(0, 0, nan),        vertex(0.5f, 0, 0.5f),       vertex(0, 0.5f, 0.5f),
        vertex(-0.9f, -0.9f, 0.5f, 0xffffffff, 1e6f, -1e6f), vertex(0.9f, -0.9f, 0.5f, 0xffffffff, -1e6f, 1e30f),
        vertex(0, 0.9f, 0.5f, 0xffffffff, 1e30f, -1e30f),
    };
    std::vector<u16> indices;
    for (u16 i = 0; i < v.size(); ++i)
        indices.push_back(i);
    // Goes through the filled and the wireframe renderer, untextured and textured, as each has its
    // own span or edge stepping.
    for (bool textured : {false, true}) {
        for (bool wire : {false, true}) {
            SMaterial m;
            m.setLayerTexture(0, textured ? texture : nullptr);
            m.Wireframe = wire;
            m.BackfaceCulling = false;
            d->setCurrentMaterial(m);
            d->drawTriangles(v.data(), static_cast<u32>(v.size()), indices.data(), 4);
            d->drawLine3D(core::vector3df(nan, 0, 0.5f), core::vector3df(0.5f, 0, 0.5f), SColor(0xffffffff));
        }
    }
    // w = z: a vertex within the planes' tolerance of a w near 0 projects
    // far outside the 32-bit range while staying finite.
    core::matrix4 projection;
    projection.M[11] = 1.0f;
    projection.M[15] = 0.0f;
    projection.knownIdentity = false;
    d->setMatrix(ETS_PROJECTION, projection);
    // x lies 5e-7 beyond w = 1e-30, inside the 1e-6 tolerance, so the planes keep the vertex.
    // Dividing gives 5e23, which a float can hold but a 32-bit integer cannot.
    const S3DVertex nearZero[3] = {vertex(5e-7f, 5e-7f, 1e-30f), vertex(0.5f, 0, 1.0f), vertex(0, 0.5f, 1.0f)};
    const u16 three[3] = {0, 1, 2};
    d->drawTriangles(nearZero, 3, three, 1);
    // Back to the identity, so that the first list is drawn once more after the extreme
    // projection.
    d->setMatrix(ETS_PROJECTION, core::matrix4());
    d->drawTriangles(v.data(), static_cast<u32>(v.size()), indices.data(), 4);

    u32 inside = 0;
    for (u32 y = 0; y < 64; ++y) {
        for (u32 x = 0; x < 64; ++x) {
            const bool in = x >= 16 && x < 48 && y >= 16 && y < 48;
            if (!in) {
                ASSERT_EQ(backPixel(d, x, y), sentinel) << x << ", " << y;
            } else {
                inside += backPixel(d, x, y) != sentinel;
            }
        }
    }
    EXPECT_GT(inside, 0u) << "the finite triangle is drawn";
}

TEST(SoftwareDriver, VerticesNotFiniteAfterTheTransformDropTheirTriangle)
{
    // A NaN lies inside every plane (its distances compare false), so only
    // the transformed values show it.
    Driver t(64, 64);
    CSoftwareDriver* d = t.driver;
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const std::vector<S3DVertex> v = {vertex(-0.5f, -0.5f, 0.5f), vertex(0.5f, -0.5f, 0.5f), vertex(0, 0.5f, 0.5f),
                                      vertex(nan, 0, 0.5f), vertex(0, nan, 0.5f)};
    // The NaN sits in the last vertex of the first triangle and in the first vertex of the third,
    // in x and in y. The good triangle between them must survive.
    EXPECT_EQ(keptOf(d, v, {0, 1, 3, 0, 1, 2, 4, 1, 2}), 1u);
    core::matrix4 huge;
    huge.M[0] = 1e30f;
    huge.knownIdentity = false;
    d->setMatrix(ETS_WORLD, huge);
    // Both factors are finite, but 1e30 x 1e10 = 1e40 exceeds the largest float, about 3.4e38, and
    // becomes infinite in the transform.
    EXPECT_EQ(keptOf(d, {vertex(1e10f, 0, 0.5f), vertex(0, 0, 0.5f), vertex(0, 0.5f, 0.5f)}, {0, 1, 2}), 0u);
}

TEST(SoftwareDriver, AnIndexPastTheVerticesDropsOnlyItsTriangle)
{
    Driver t(64, 64);
    CSoftwareDriver* d = t.driver;
    const std::vector<S3DVertex> v = {vertex(-0.5f, -0.5f, 0.5f), vertex(0.5f, -0.5f, 0.5f), vertex(0, 0.5f, 0.5f)};
    // With three vertices, index 3 is the first invalid one. The bad triangles stand before and
    // after the good one, so neither may end the loop.
    EXPECT_EQ(keptOf(d, v, {0, 1, 3, 0, 1, 2, 3, 3, 3}), 1u);
    const u16 fan[4] = {0, 1, 2, 3};
    d->beginFrame(false, true, SColor(0), nullptr, nullptr);
    // The fan's second triangle, 0, 2, 3, names the missing vertex; the first is still drawn.
    d->drawPrimitives(v.data(), 3, fan, 2, EVT_STANDARD, EPT_TRIANGLE_FAN, EIT_16BIT);
    EXPECT_EQ(drawnThisFrame(d), 1u);
}

} // namespace
} // namespace ulx::video

// The mesh viewer: its frame, the mesh frame of the virtual time drawn into
// the shrunk viewport with an identity world matrix and its material, the
// viewport restored, and meshes without frames or with null buffers.

#include "GUIEnvironmentTestSupport.h"
#include "GUIRecordingSkin.h"

#include "gui/CGUIMeshViewer.h"
#include "scene/CMeshBuffer.h"
#include "scene/SAnimatedMesh.h"
#include "scene/SMesh.h"

namespace ulx::gui::test {
namespace {

using ulx::test::FrozenVirtualTime;

// A mesh whose buffer at one index is missing.
class HoledMesh : public scene::SMesh
{
public:
    // Only the lookup is overridden, so a loop over the buffer count inherited from SMesh still
    // reaches the missing index and gets null there.
    scene::IMeshBuffer* meshBuffer(u32 i) const override { return i == Hole ? nullptr : SMesh::meshBuffer(i); }
    u32 Hole = 0;
};

// A frame mesh of one buffer whose vertex count is 3 + frame, so that each
// frame's draw can be told apart; two triangles of indices each.
scene::SMesh* frameMesh(u32 frame)
{
    auto* buffer = new scene::SMeshBuffer();
    for (u32 i = 0; i < 3 + frame; ++i)
        buffer->Vertices.append(video::S3DVertex());
    for (u16 index : {0, 1, 2, 0, 2, 1})
        buffer->Indices.append(index);
    auto* mesh = new scene::SMesh();
    mesh->addMeshBuffer(buffer);
    // The mesh holds its own reference once the buffer is added, so the creator's is given up
    // here. The mesh itself goes back with one reference that the caller must release.
    buffer->releaseReference();
    return mesh;
}

// Frame f holds 3 + f vertices, so a drawn vertex count names its frame. The caller owns the one
// reference returned and wraps it in Held.
scene::SAnimatedMesh* animatedMesh(u32 frames)
{
    auto* animated = new scene::SAnimatedMesh();
    for (u32 f = 0; f < frames; ++f) {
        scene::SMesh* mesh = frameMesh(f);
        animated->addMesh(mesh);
        mesh->releaseReference();
    }
    return animated;
}

class GUIMeshViewerTest : public GUIEnvironmentTest
{
protected:
    // The skin member is already built when this body runs, and it takes its driver from the base
    // fixture, which is constructed before either.
    GUIMeshViewerTest() { Env->setSkin(Skin.get()); }

    CGUIMeshViewer* addViewer()
    {
        return static_cast<CGUIMeshViewer*>(Env->addMeshViewer(core::recti(100, 50, 300, 250), nullptr, 2, u"mesh"));
    }
    // Sets the clock before drawing, since the frame follows the virtual time, and empties both
    // records so that the counts checked afterwards belong to this one draw.
    void drawAt(IGUIElement* viewer, u32 timeMs)
    {
        Clock.set(timeMs);
        Driver->clearRecords();
        Skin->Calls.clear();
        viewer->draw();
    }
    // Expects the sunken border of the rectangle used by addViewer: four one-pixel lines in the
    // order top, left, right, bottom. Lower right corners are exclusive, so the right line spans
    // 299 to 300. Changing the rectangle in addViewer means changing these numbers too.
    void expectOnlyTheFrame()
    {
        const auto lines = Skin->of("rectangle");
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0].rect, core::recti(100, 50, 300, 51));
        EXPECT_EQ(lines[1].rect, core::recti(100, 50, 101, 250));
        EXPECT_EQ(lines[2].rect, core::recti(299, 50, 300, 250));
        EXPECT_EQ(lines[3].rect, core::recti(100, 249, 300, 250));
        EXPECT_EQ(lines[0].color, Skin->color(EGSC_3D_SHADOW));
        EXPECT_EQ(lines[1].color, Skin->color(EGSC_3D_SHADOW));
        EXPECT_EQ(lines[2].color, Skin->color(EGSC_3D_HIGHLIGHT));
        EXPECT_EQ(lines[3].color, Skin->color(EGSC_3D_HIGHLIGHT));
        EXPECT_TRUE(Driver->primitives.empty());
    }

    FrozenVirtualTime Clock{0};
    Held<RecordingSkin> Skin{new RecordingSkin(Driver.get())};
};

TEST_F(GUIMeshViewerTest, DrawsTheFrameOfTheTimeAtFiftyFramesASecond)
{
    CGUIMeshViewer* viewer = addViewer();
    EXPECT_EQ(viewer->type(), EGUIET_MESH_VIEWER);
    EXPECT_STREQ(viewer->typeName(), "meshViewer");
    EXPECT_EQ(std::u16string(viewer->text()), u"mesh");
    EXPECT_EQ(viewer->mesh(), nullptr);

    Held<scene::SAnimatedMesh> mesh(animatedMesh(40));
    viewer->setMesh(mesh.get());
    // One reference is held by the test and one by the viewer; setting a null mesh at the end must
    // give the viewer's back.
    EXPECT_EQ(mesh->getReferenceCount(), 2);
    video::SMaterial material;
    material.Wireframe = true;
    viewer->setMaterial(material);

    // A frame lasts 20 ms and 40 frames loop after 800 ms. So 1000 ms is frame 50, which wraps to
    // 10, and 2200 ms is frame 110, which wraps to 30. The pairs 19 and 20 check the rounding
    // down, and 800 the first wrap.
    const struct
    {
        u32 time;
        u32 frame;
    } cases[] = {{1000, 10}, {2200, 30}, {0, 0}, {19, 0}, {20, 1}, {800, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        drawAt(viewer, c.time);
        ASSERT_EQ(Driver->primitives.size(), 1u);
        const auto& drawn = Driver->primitives[0];
        const scene::IMeshBuffer* buffer = mesh->meshForFrame(static_cast<s32>(c.frame))->meshBuffer(0);
        // Comparing addresses, not contents, shows that the frame's own buffer reached the driver.
        EXPECT_EQ(drawn.vertices, buffer->vertices());
        EXPECT_EQ(drawn.indices, buffer->indices());
        EXPECT_EQ(drawn.vertexCount, 3 + c.frame);
        // Six indices make two triangles in every frame, whatever its vertex count.
        EXPECT_EQ(drawn.primitiveCount, 2u);
        EXPECT_EQ(drawn.primitiveType, video::EPT_TRIANGLES);
        EXPECT_EQ(drawn.vertexType, video::EVT_STANDARD);
        EXPECT_EQ(drawn.indexType, video::EIT_16BIT);
        EXPECT_TRUE(drawn.material.Wireframe);
    }
    viewer->setMesh(nullptr);
    EXPECT_EQ(mesh->getReferenceCount(), 1);
}

TEST_F(GUIMeshViewerTest, DrawsIntoTheShrunkViewportWithAnIdentityWorldAndRestoresTheViewport)
{
    CGUIMeshViewer* viewer = addViewer();
    Held<scene::SAnimatedMesh> mesh(animatedMesh(2));
    viewer->setMesh(mesh.get());
    core::matrix4 moved;
    moved.setTranslation(core::vector3df(5, 6, 7));
    // A world matrix left over from other drawing must not move the mesh, so the viewer has to set
    // identity itself.
    Driver->setMatrix(video::ETS_WORLD, moved);
    // The null driver keeps the whole screen as its viewport.
    const core::recti before = Driver->viewport();

    drawAt(viewer, 40);
    ASSERT_EQ(Driver->viewports.size(), 2u);
    // The viewer's rectangle loses one pixel on each side, which keeps the mesh off the frame
    // lines.
    EXPECT_EQ(Driver->viewports[0], core::recti(101, 51, 299, 249));
    EXPECT_EQ(Driver->viewports[1], before);
    ASSERT_EQ(Driver->primitives.size(), 1u);
    EXPECT_TRUE(Driver->primitives[0].world.checkIdentity());
    // One matrix record means the world matrix is set once and, unlike the viewport, not put back.
    ASSERT_EQ(Driver->matrices.size(), 1u);
    EXPECT_EQ(Driver->matrices[0].state, video::ETS_WORLD);
    // The frame first, then the mesh.
    EXPECT_EQ(Skin->of("rectangle").size(), 4u);

    // Partly outside its parent: the viewport stays within the clip.
    ProbeElement* panel = addProbe(1, core::recti(0, 0, 200, 200));
    IGUIMeshViewer* clipped = Env->addMeshViewer(core::recti(150, 150, 300, 300), panel);
    clipped->setMesh(mesh.get());
    drawAt(clipped, 0);
    ASSERT_EQ(Driver->viewports.size(), 2u);
    // Shrinking 150 to 300 gives 151 to 299, and the panel then cuts the far edges at 200.
    EXPECT_EQ(Driver->viewports[0], core::recti(151, 151, 200, 200));
}

TEST_F(GUIMeshViewerTest, WithoutAMeshOrWithoutFramesOnlyTheFrameIsDrawnAndNullBuffersAreSkipped)
{
    CGUIMeshViewer* viewer = addViewer();
    drawAt(viewer, 1000);
    expectOnlyTheFrame();
    EXPECT_TRUE(Driver->viewports.empty());

    Held<scene::SAnimatedMesh> empty(new scene::SAnimatedMesh());
    viewer->setMesh(empty.get());
    drawAt(viewer, 1000);
    expectOnlyTheFrame();
    // A mesh with no frames still has the viewport set and restored, whereas no mesh at all leaves
    // it untouched.
    ASSERT_EQ(Driver->viewports.size(), 2u);
    EXPECT_EQ(Driver->viewports[1], core::recti(0, 0, 800, 600)) << "restored";

    // Three buffers, the middle one missing.
    Held<HoledMesh> holed(new HoledMesh());
    holed->Hole = 1;
    for (u32 i = 0; i < 3; ++i) {
        Held<scene::SMesh> part(frameMesh(i));
        // The holed mesh keeps the buffer alive after part releases its mesh at the end of the
        // pass. The buffers have 3, 4 and 5 vertices, so hiding index 1 leaves draws of 3 and 5.
        holed->addMeshBuffer(part->meshBuffer(0));
    }
    Held<scene::SAnimatedMesh> withHole(new scene::SAnimatedMesh(holed.get()));
    viewer->setMesh(withHole.get());
    drawAt(viewer, 0);
    ASSERT_EQ(Driver->primitives.size(), 2u);
    EXPECT_EQ(Driver->primitives[0].vertexCount, 3u);
    EXPECT_EQ(Driver->primitives[1].vertexCount, 5u);

    // Without a skin no frame, the mesh still; hidden nothing.
    Env->setSkin(nullptr);
    drawAt(viewer, 0);
    // The fixture still holds the skin after the environment lets it go, so its record can be read
    // here.
    EXPECT_TRUE(Skin->Calls.empty());
    EXPECT_EQ(Driver->primitives.size(), 2u);
    viewer->setVisible(false);
    drawAt(viewer, 0);
    EXPECT_TRUE(Driver->primitives.empty());
}

} // namespace
} // namespace ulx::gui::test

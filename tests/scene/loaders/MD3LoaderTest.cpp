// The MD3 loader and mesh: tags and their quaternions, surfaces chained by
// their end offsets, the latitude/longitude normals, the interpolation
// shift with loop mode, the frame cache, tag slerp, and the refusal of
// broken files.

#include "scene/loaders/CAnimatedMeshMD3.h"
#include "scene/loaders/CMD3MeshFileLoader.h"

#include "LoaderTestSupport.h"
#include "Md3FileBuilder.h"
#include "support/MeshInvariants.h"
#include "support/MeshLoaderRobustness.h"
#include "support/RecordingLogger.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ulx::scene::test {
namespace {

namespace md3 = ulx::test::md3;

// Swaps the file's Y and Z and scales by 1/64, so file (64, 128, 192) becomes (1, 3, 2). Tag
// origins take the same swap but no scaling, which is why they are not passed through here.
core::vector3df enginePosition(const md3::Vertex& v)
{
    return core::vector3df(v.X, v.Z, v.Y) * 0.015625f;
}

// Expected normal with the axis swap already built in: cos(phi) goes to the engine's Y. A byte of
// 255 stands for a full turn, and latitude 0 gives (0, 1, 0) whatever the longitude.
core::vector3df engineNormal(const md3::Vertex& v)
{
    const f32 phi = v.Latitude * (2.0f * 3.1415927f / 255.0f);
    const f32 lambda = v.Longitude * (2.0f * 3.1415927f / 255.0f);
    return core::vector3df(std::cos(lambda) * std::sin(phi), std::cos(phi), std::sin(phi) * std::sin(lambda));
}

// Surface s at file frame f, blended towards file frame g by t.
std::vector<core::vector3df> surfaceAt(const md3::Model& m, u32 s, u32 f, u32 g = 0, f32 t = 0)
{
    std::vector<core::vector3df> out;
    const auto& a = m.Surfaces[s].Frames[f];
    // Frame g is read even when t is 0, so the default g = 0 needs a surface with at least one
    // frame.
    const auto& b = m.Surfaces[s].Frames[g];
    for (size_t i = 0; i < a.size(); ++i) {
        const core::vector3df pa = enginePosition(a[i]), pb = enginePosition(b[i]);
        // The blend runs on converted positions. With t = 0 the added term is zero and the result
        // is frame f itself.
        out.push_back(pa + (pb - pa) * t);
    }
    return out;
}

// Fixture for one loader and the meshes it reads. A model is turned into file bytes and loaded
// under the name probe.md3, the name the expected log messages end in.
class MD3Test : public LoadedMeshTest<CMD3MeshFileLoader, CAnimatedMeshMD3>
{
protected:
    MD3Test() : LoadedMeshTest("probe.md3") {}
    CAnimatedMeshMD3* load(const md3::Model& model) { return loadBytes(md3::write(model)); }

    // Compares one buffer of a built frame mesh with expected positions. A failed ASSERT leaves
    // this helper but not the calling test, so later expectations of the caller still run.
    void expectSurface(IMesh* frame, u32 s, const std::vector<core::vector3df>& expected)
    {
        ASSERT_NE(frame, nullptr);
        // The buffer index is checked before the buffer is fetched, and the vertex count before
        // the loop, so that a wrong mesh gives a failure instead of a bad access.
        ASSERT_LT(s, frame->meshBufferCount());
        const IMeshBuffer* b = frame->meshBuffer(s);
        ASSERT_EQ(b->vertexCount(), expected.size());
        for (u32 i = 0; i < expected.size(); ++i)
            EXPECT_TRUE(near(b->position(i), expected[i])) << "surface " << s << " vertex " << i;
    }
};

TEST_F(MD3Test, NameTestIsAPlainSubstringOfTheLowerCasedName)
{
    // The match is case-sensitive and may sit anywhere in the name: head.md3.old passes, while
    // head.MD3 fails unless the caller has lowered it first. A null name is refused, not
    // dereferenced.
    const std::pair<const char*, bool> cases[] = {
        {"models/head.md3", true}, {"head.md3.old", true}, {"head.MD3", false}, {"head.md2", false},
        {nullptr, false},
    };
    for (const auto& [name, accepted] : cases)
        EXPECT_EQ(loader.isALoadableFileExtension(name), accepted) << (name ? name : "null");
}

TEST_F(MD3Test, ReadsSurfacesTagsAndShadersIntoFileDataAndFrameMeshes)
{
    // Two surfaces of 8 vertices and 6 triangles, 4 frames and 2 tags in each frame; the counts
    // expected below follow from these.
    md3::Model model = md3::strip(2, 3, 4, 2);
    model.Surfaces[1].Shaders = {"textures/a.tga", "textures/b.tga"};
    CAnimatedMeshMD3* mesh = load(model);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->meshType(), EAMT_MD3);
    // No interpolation shift has been set, so the frame count equals the file's 4 frames.
    EXPECT_EQ(mesh->frameCount(), 4u);
    // The animated mesh has no buffers of its own. Geometry is reached through meshForFrame.
    EXPECT_EQ(mesh->meshBufferCount(), 0u);
    EXPECT_EQ(mesh->meshBuffer(0), nullptr);

    SMD3Mesh* data = mesh->fileData();
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(data->Name.c_str(), "probe.md3");
    EXPECT_EQ(data->Header.FrameCount, 4);
    ASSERT_EQ(data->Buffers.size(), 2u);
    EXPECT_EQ(data->Buffers[1]->Shaders.size(), 2u);
    EXPECT_STREQ(data->Buffers[1]->Shaders[1].c_str(), "textures/b.tga");
    // The file data keeps the vertices of the whole animation in one array, 4 frames of 8, while a
    // frame mesh holds just 8.
    EXPECT_EQ(data->Buffers[0]->Vertices.size(), 4u * 8u);
    // Tags lie frame after frame, so tag t of frame f is at f * 2 + t: tag 1 of frame 3 is entry 3
    // * 2 + 1 = 7.
    ASSERT_EQ(data->TagList.size(), 8u);
    // Tag 1 of frame 3, origin swapped into the engine's axes.
    EXPECT_STREQ(data->TagList[7].Name.c_str(), "tag_1");
    EXPECT_TRUE(near(data->TagList[7].Position, {1, 6, 3}));

    IMesh* frame = mesh->meshForFrame(0);
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->meshBufferCount(), 2u);
    const IMeshBuffer* b = frame->meshBuffer(1);
    ASSERT_EQ(b->indexCount(), 18u);
    // Corners keep the file's order; the winding is not reversed although two axes are swapped.
    for (u32 k = 0; k < 18; ++k)
        EXPECT_EQ(b->indices()[k], u16(model.Surfaces[1].Triangles[k / 3][k % 3]));
    for (u32 i = 0; i < b->vertexCount(); ++i) {
        EXPECT_TRUE(near(b->position(i), enginePosition(model.Surfaces[1].Frames[0][i])));
        EXPECT_TRUE(near(b->normal(i), engineNormal(model.Surfaces[1].Frames[0][i]))) << i;
        EXPECT_FLOAT_EQ(b->texCoords(i).X, model.Surfaces[1].TexCoords[i][0]);
        EXPECT_FLOAT_EQ(b->texCoords(i).Y, model.Surfaces[1].TexCoords[i][1]);
        // MD3 stores no vertex colour, so the vertices come out opaque white.
        EXPECT_EQ(static_cast<const video::S3DVertex*>(b->vertices())[i].color.color, 0xFFFFFFFFu);
    }
    // The addresses are compared, not the values: the animated mesh hands out the box of the frame
    // mesh it built last.
    EXPECT_EQ(&mesh->boundingBox(), &frame->boundingBox());
    EXPECT_TRUE(ulx::test::meshInvariantViolations(mesh).empty());
}

TEST_F(MD3Test, WrongMagicOrShortHeaderIsReportedAsInformation)
{
    std::vector<u8> good = md3::write(md3::strip(1, 1, 1, 0));
    // The header takes 108 bytes, so 107 is the longest file that is still too short.
    std::vector<u8> magic = good, tooShort(good.begin(), good.begin() + 107);
    magic[3] = '2';
    for (const std::vector<u8>* bytes : {&magic, &tooShort}) {
        logger.lines.clear();
        EXPECT_EQ(loadBytes(*bytes), nullptr);
        EXPECT_TRUE(logger.has("MD3 Loader: invalid header: probe.md3", ELL_INFORMATION));
    }
    // The version after the magic is not looked at.
    good[4] = 99;
    EXPECT_NE(loadBytes(good), nullptr);
}

TEST_F(MD3Test, ShiftZeroGivesWholeFileFrames)
{
    const md3::Model model = md3::strip(1, 2, 3, 0);
    CAnimatedMeshMD3* mesh = load(model);
    ASSERT_NE(mesh, nullptr);
    // Shift 0 is the state after loading, with neither blending nor a half step, so frame f shows
    // file frame f exactly.
    for (u32 f = 0; f < 3; ++f)
        expectSurface(mesh->meshForFrame(s32(f)), 0, surfaceAt(model, 0, f));
}

TEST_F(MD3Test, ShiftTwoSplitsFramesHalfAStepEarlier)
{
    const md3::Model model = md3::strip(2, 2, 3, 0);
    CAnimatedMeshMD3* mesh = load(model);
    ASSERT_NE(mesh, nullptr);
    mesh->setInterpolationShift(2, 0);
    // A shift of 2 puts four steps on every file frame: 3 << 2 = 12.
    EXPECT_EQ(mesh->frameCount(), 12u);
    // The frame asked for, the two file frames it lies between and the share of the second one.
    struct Row
    {
        s32 frame;
        u32 a, b;
        f32 t;
    };
    // Loop 0..11, loop mode off: f = frame - 2.
    const Row rows[] = {{6, 1, 2, 0.0f}, {7, 1, 2, 0.25f}, {9, 1, 2, 0.75f}, {1, 0, 1, 0.75f}, {11, 2, 2, 0.25f}};
    // With f = frame - 2, the file frame is f >> 2 and the share is (f & 3) / 4. Frame 7 gives f =
    // 5, so file frame 1 and 0.25. Frame 1 gives f = -1, whose low bits still mean 0.75 while the
    // file frame is held at 0. Frame 11 gives f = 9, where the successor of file frame 2 is held
    // at 2.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.frame);
        IMesh* frame = mesh->meshForFrame(r.frame, 255, 0, 11);
        expectSurface(frame, 0, surfaceAt(model, 0, r.a, r.b, r.t));
        expectSurface(frame, 1, surfaceAt(model, 1, r.a, r.b, r.t));
    }
}

TEST_F(MD3Test, LoopModeBlendsTheLoopsLastFrameIntoItsFirst)
{
    const md3::Model model = md3::strip(1, 2, 4, 0);
    CAnimatedMeshMD3* mesh = load(model);
    ASSERT_NE(mesh, nullptr);
    // Four steps per file frame, so the loop 4 to 15 covers file frames 4 >> 2 = 1 to 15 >> 2 = 3.
    // File frame 0 lies outside and must not enter any blend.
    mesh->setInterpolationShift(2, 1);
    // Loop over file frames 1 to 3: the last step runs from 3 to 1, and the
    // half step before the first frame also comes from the last.
    expectSurface(mesh->meshForFrame(15, 255, 4, 15), 0, surfaceAt(model, 0, 3, 1, 0.25f));
    // Half a step before frame 4 is 2, which is below the loop. Moved on by the loop's 12 steps it
    // is 14: file frame 3 with a share of 2/4, blended into file frame 1.
    expectSurface(mesh->meshForFrame(4, 255, 4, 15), 0, surfaceAt(model, 0, 3, 1, 0.5f));
    expectSurface(mesh->meshForFrame(6, 255, 4, 15), 0, surfaceAt(model, 0, 1, 2, 0.0f));
}

TEST_F(MD3Test, TheSameFrameAndLoopBuildOnceAndAnotherLoopRebuilds)
{
    CAnimatedMeshMD3* mesh = load(md3::strip(2, 2, 4, 1));
    ASSERT_NE(mesh, nullptr);
    // Two steps per file frame make 8 frames, so 0 to 7 is the whole animation.
    mesh->setInterpolationShift(1, 0);
    IMesh* frame = mesh->meshForFrame(3, 255, 0, 7);
    // The change id serves as a build counter: it goes up by one each time the buffer's vertices
    // are rewritten.
    const u32 id0 = frame->meshBuffer(0)->vertexChangeId();
    const u32 id1 = frame->meshBuffer(1)->vertexChangeId();
    EXPECT_EQ(mesh->meshForFrame(3, 255, 0, 7), frame);
    // Asking for tags with the same arguments must reuse the built frame too, so the ids below
    // stay as they were.
    EXPECT_NE(mesh->tagList(3, 255, 0, 7), nullptr);
    EXPECT_EQ(frame->meshBuffer(0)->vertexChangeId(), id0);
    EXPECT_EQ(frame->meshBuffer(1)->vertexChangeId(), id1);

    // The frame number is unchanged and just the loop start differs. The loop belongs to the cache
    // key because it decides which file frames are blended.
    mesh->meshForFrame(3, 255, 2, 7);
    EXPECT_EQ(frame->meshBuffer(0)->vertexChangeId(), id0 + 1);
    EXPECT_EQ(frame->meshBuffer(1)->vertexChangeId(), id1 + 1);
    // The ids are still read through the first pointer: a new frame is written into the same mesh
    // object, so a caller that holds on to it sees its contents change.
    mesh->meshForFrame(4, 255, 2, 7);
    EXPECT_EQ(frame->meshBuffer(0)->vertexChangeId(), id0 + 2);
}

// A tag whose axis matrix turns by `degrees` about the file's z axis.
md3::Tag turned(const char* name, f32 degrees, f32 x)
{
    md3::Tag tag;
    tag.Name = name;
    tag.Origin[0] = x;
    const f32 r = degrees * 0.017453292f;
    // Three rows of three. For 0 degrees this is the identity matrix.
    const f32 axis[9] = {std::cos(r), std::sin(r), 0, -std::sin(r), std::cos(r), 0, 0, 0, 1};
    std::copy(axis, axis + 9, tag.Axis);
    return tag;
}

// The expected rotation, taken from the last matrix row alone. For 60 degrees about the file's y
// axis, axis[6] is 0.866 and axis[8] is 0.5, giving (0, 0, -0.866, 1.5), which normalizes to (0,
// 0, -0.5, 0.866). A row of (0, 0, -1) gives the zero quaternion and cannot be normalized here;
// another test covers it.
core::quaternion axisQuaternion(const md3::Tag& tag)
{
    core::quaternion q(tag.Axis[7], 0, -tag.Axis[6], 1 + tag.Axis[8]);
    return q.normalize();
}

TEST_F(MD3Test, TagsTakeTheAxisQuaternionAndSlerpBetweenFrames)
{
    md3::Model model = md3::strip(1, 1, 2, 0);
    md3::Tag tilted0 = turned("tag_weapon", 0, 0);
    md3::Tag tilted1 = turned("tag_weapon", 0, 8);
    // A turn about the file's y axis, which the rule maps onto the
    // quaternion's z component through axis[6] and axis[8].
    const f32 r = 60 * 0.017453292f;
    const f32 axis[9] = {std::cos(r), 0, -std::sin(r), 0, 1, 0, std::sin(r), 0, std::cos(r)};
    std::copy(axis, axis + 9, tilted1.Axis);
    // A different name in the second frame shows which frame the interpolated tag takes its name
    // from.
    tilted1.Name = "ignored";
    // One inner list per frame, so the tag moves from x = 0 to x = 8 while it turns by 60 degrees.
    model.TagFrames = {{tilted0}, {tilted1}};
    CAnimatedMeshMD3* mesh = load(model);
    ASSERT_NE(mesh, nullptr);

    // The file's tags are a list apart from the one tagList returns, so they can still be read as
    // slerp ends after the interpolation.
    const SMD3QuaterionTagList& file = mesh->fileData()->TagList;
    ASSERT_EQ(file.size(), 2u);
    EXPECT_TRUE(file[0].Rotation.equals(core::quaternion(0, 0, 0, 1), 1e-6f));
    EXPECT_TRUE(file[1].Rotation.equals(axisQuaternion(tilted1), 1e-6f));

    mesh->setInterpolationShift(2, 0);
    // Frame 4 of loop 0..7: f = 2, file frame 0 halfway to frame 1.
    SMD3QuaterionTagList* tags = mesh->tagList(4, 255, 0, 7);
    ASSERT_NE(tags, nullptr);
    ASSERT_EQ(tags->size(), 1u);
    core::quaternion expected;
    expected.slerp(file[0].Rotation, file[1].Rotation, 0.5f);
    EXPECT_TRUE((*tags)[0].Rotation.equals(expected, 1e-6f));
    // Guards the check above: if the slerp result equalled its start, a tag that was never
    // interpolated would pass as well.
    EXPECT_FALSE(expected.equals(file[0].Rotation, 1e-3f));
    EXPECT_TRUE(near((*tags)[0].Position, {4, 0, 0}));
    // Names stay those of frame 0.
    EXPECT_STREQ((*tags)[0].Name.c_str(), "tag_weapon");
    // The lookup returns the address of the entry inside the list, not of a copy.
    EXPECT_EQ(tags->get("tag_weapon"), &(*tags)[0]);
    EXPECT_EQ(tags->get("ignored"), nullptr);
}

TEST(MD3Tag, RecordsAreToldApartByNameAndMadeFromEulerDegrees)
{
    const SMD3QuaterionTag plain;
    EXPECT_TRUE(plain.Name.empty());
    EXPECT_TRUE(plain.Rotation.equals(core::quaternion(0, 0, 0, 1), 0.0f));
    const SMD3QuaterionTag turned({1, 2, 3}, {0, 90, 0});
    core::quaternion expected;
    expected.setFromEulerRadians(0, 90 * 0.017453292f, 0);
    EXPECT_TRUE(turned.Rotation.equals(expected, 1e-6f));
    EXPECT_TRUE(near(turned.Position, {1, 2, 3}));
    // Equality looks at the name alone. Both names are empty, so the records are equal despite
    // different positions and rotations.
    EXPECT_TRUE(turned == plain);
    EXPECT_FALSE(turned == SMD3QuaterionTag(core::stringc("tag_head")));

    SMD3QuaterionTagList list;
    list.append(SMD3QuaterionTag(core::stringc("tag_torso")));
    list.append(SMD3QuaterionTag(core::stringc("tag_head")));
    list.append(SMD3QuaterionTag(core::stringc("tag_head")));
    // With two entries of the same name the first one is found.
    EXPECT_EQ(list.get("tag_head"), &list[1]);
    EXPECT_EQ(list.get("tag_weapon"), nullptr);
    EXPECT_EQ(list.get(nullptr), nullptr);
    // A copied list is an object with its own reference count, starting at 1, and its own entries.
    const SMD3QuaterionTagList copy(list);
    EXPECT_EQ(copy.getReferenceCount(), 1);
    EXPECT_EQ(copy.size(), 3u);
    list.resize(1);
    EXPECT_EQ(list.size(), 1u);
    // Growing fills the new places with default records, and those have an empty name.
    list.resize(4);
    EXPECT_EQ(list.size(), 4u);
    EXPECT_TRUE(list[3].Name.empty());
}

TEST_F(MD3Test, IndicesAboveTheSixteenBitRangeAreStoredTruncated)
{
    md3::Model model;
    model.FrameCount = 1;
    md3::Surface surface;
    // 70000 vertices, more than the 65536 that a 16-bit index can tell apart.
    surface.TexCoords.assign(70000, {0.5f, 0.5f});
    surface.Frames.assign(1, std::vector<md3::Vertex>(70000));
    // The remainder keeps X below 30000 and so inside the signed 16-bit range of the file.
    for (u32 i = 0; i < 70000; ++i)
        surface.Frames[0][i].X = s16(i % 30000);
    surface.Triangles = {{69999, 65536, 1}, {0, 65535, 70000 - 2}};
    model.Surfaces.push_back(surface);
    CAnimatedMeshMD3* mesh = load(model);
    ASSERT_NE(mesh, nullptr);
    IMesh* frame = mesh->meshForFrame(0);
    const u16* indices = frame->meshBuffer(0)->indices();
    // The stored index is the file's index modulo 65536: 69999 becomes 4463, 65536 becomes 0,
    // 69998 becomes 4462, and 65535 still fits.
    const u16 expected[] = {u16(69999 - 65536), 0, 1, 0, 65535, u16(69998 - 65536)};
    for (u32 k = 0; k < 6; ++k)
        EXPECT_EQ(indices[k], expected[k]) << k;
    // The file data keeps the full index; the cut to 16 bits happens in the frame mesh.
    EXPECT_EQ(mesh->fileData()->Buffers[0]->Indices[0], 69999);
    EXPECT_TRUE(ulx::test::meshInvariantViolations(mesh, 1).empty());
}

TEST_F(MD3Test, AMeshThatReadNoFileBuildsNothing)
{
    // Made without the loader, so the test holds the one reference and gives it back at the end.
    auto* mesh = new CAnimatedMeshMD3();
    EXPECT_EQ(mesh->meshForFrame(0), nullptr);
    EXPECT_EQ(mesh->tagList(0, 255, -1, -1), nullptr);
    // The file data object exists from construction on, even with nothing read into it.
    EXPECT_NE(mesh->fileData(), nullptr);
    EXPECT_EQ(mesh->frameCount(), 0u);
    mesh->releaseReference();
}

// ---- faults built the sound way ----------------------------------------------

TEST_F(MD3Test, AFileWithSurfacesOrTagsButNoFramesIsRefused)
{
    md3::Model surfaces = md3::strip(1, 1, 1, 0);
    // The header says 0 frames while the records of one frame are still written, so the count
    // alone has to trigger the refusal.
    surfaces.FrameCountField = 0;
    md3::Model tags = md3::strip(0, 1, 1, 1);
    tags.FrameCountField = 0;
    for (const md3::Model* model : {&surfaces, &tags}) {
        logger.lines.clear();
        EXPECT_EQ(load(*model), nullptr);
        EXPECT_TRUE(logger.has("MD3 Loader: No frames: probe.md3", ELL_ERROR));
    }
    // With nothing in it a file without frames is an empty mesh.
    md3::Model empty = md3::strip(0, 1, 0, 0);
    CAnimatedMeshMD3* mesh = load(empty);
    ASSERT_NE(mesh, nullptr);
    // Even without frames a frame mesh is returned, with no buffers in it, for a frame number far
    // outside the file.
    EXPECT_EQ(mesh->meshForFrame(3, 255, 0, -1)->meshBufferCount(), 0u);
}

TEST_F(MD3Test, LoopsBeyondTheFileStayInsideItsFrames)
{
    const md3::Model model = md3::strip(1, 2, 3, 1);
    CAnimatedMeshMD3* mesh = load(model);
    ASSERT_NE(mesh, nullptr);
    struct Row
    {
        u32 loopMode;
        s32 frame, begin, end;
        u32 a, b;
    };
    const Row rows[] = {
        // A begin beyond the last frame is the last frame.
        {1, 0, 10, -1, 2, 2},
        {1, 5, 10, 20, 2, 2},
        {0, 0, 10, -1, 2, 2},
        // Frames outside the loop and the file.
        {1, 50, 0, 2, 2, 0},
        {1, -7, 0, 2, 2, 0},
        {0, 50, 0, -1, 2, 2},
        {0, -7, -9, -1, 0, 1},
    };
    // Frame 50 of the loop 0 to 2 shows file frame 2. Frame -7 shows file frame 2 in loop mode but
    // file frame 0 without it.
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.loopMode) + " " + std::to_string(r.frame) + " " + std::to_string(r.begin) +
                     ".." + std::to_string(r.end));
        // One mesh serves all rows, so the loop mode is set again before every lookup. Shift 0
        // leaves no blending, and the result must be file frame a alone.
        mesh->setInterpolationShift(0, r.loopMode);
        expectSurface(mesh->meshForFrame(r.frame, 255, r.begin, r.end), 0, surfaceAt(model, 0, r.a));
        SMD3QuaterionTagList* tags = mesh->tagList(r.frame, 255, r.begin, r.end);
        ASSERT_NE(tags, nullptr);
        // The tag of file frame a sits at (0, 2a, a) in engine axes, so frame 2 expects (0, 4, 2).
        EXPECT_TRUE(near((*tags)[0].Position, core::vector3df(0, 2.0f * r.a, f32(r.a))));
    }
}

TEST_F(MD3Test, ATagAxisThatGivesTheZeroQuaternionIsAHalfTurn)
{
    md3::Model model = md3::strip(1, 1, 2, 1);
    // A half turn about the file's x axis: axis[6] = axis[7] = 0, axis[8] = -1.
    const f32 axis[9] = {1, 0, 0, 0, -1, 0, 0, 0, -1};
    std::copy(axis, axis + 9, model.TagFrames[1][0].Axis);
    CAnimatedMeshMD3* mesh = load(model);
    ASSERT_NE(mesh, nullptr);
    // One tag per frame, so entry 1 is the tag of frame 1. Its sums are (0, 0, 0, 1 - 1), which
    // has no direction to normalize; the loader puts (1, 0, 0, 0) in its place.
    const core::quaternion& q = mesh->fileData()->TagList[1].Rotation;
    EXPECT_TRUE(q.equals(core::quaternion(1, 0, 0, 0), 0.0f));
    // Between frames it interpolates like any other rotation.
    mesh->setInterpolationShift(1, 0);
    // Frame 2 with shift 1 is half a step earlier, f = 1: halfway between file frames 0 and 1. A
    // zero quaternion as one end would break the unit length expected here.
    const core::quaternion halfway = (*mesh->tagList(2, 255, 0, 3))[0].Rotation;
    EXPECT_NEAR(halfway.dot(halfway), 1.0f, 1e-5f);
}

TEST_F(MD3Test, ReadsThatComeUpShortFailTheLoad)
{
    const md3::Model model = md3::strip(2, 2, 2, 1);
    const std::vector<u8> bytes = md3::write(model);
    // The 108-byte header and two frame records of 56 bytes come first, then one 112-byte tag for
    // each of the two frames.
    const s32 tagsAt = 108 + 56 * 2;
    const s32 surfaceAt = tagsAt + 112 * 2;
    // Shaders at 108, triangles at 176, texture coordinates at 224 and
    // vertices at 272 of each surface; they are read in the order shaders,
    // texture coordinates, vertices, triangles.
    const s32 surfaceSize = 108 + 68 + 12 * 4 + 8 * 6 + 8 * 6 * 2;
    // The triangles moved to the end of the file, so that a cut reaches
    // them alone.
    std::vector<u8> trianglesLast = bytes;
    const s32 secondAt = surfaceAt + surfaceSize;
    // Copies the second surface's 48 triangle bytes behind the old end of the file. They are taken
    // from the untouched bytes, because a vector must not be the source of an insert into itself.
    trianglesLast.insert(trianglesLast.end(), bytes.begin() + secondAt + 176, bytes.begin() + secondAt + 224);
    ulx::test::LittleEndianWriter offset;
    // Surface offsets count from the surface's own start, so the new one is the old file length
    // minus that start.
    offset.putSigned32(s32(bytes.size()) - secondAt);
    // Byte 88 of a surface header holds the offset of its triangles.
    std::copy(offset.bytes.begin(), offset.bytes.end(), trianglesLast.begin() + secondAt + 88);
    struct Case
    {
        const std::vector<u8>* bytes;
        s32 cut;
        const char* message;
    };
    // Each cut falls inside the records its message names. The first leaves 150 of the 224 tag
    // bytes, so the second tag is incomplete.
    const Case cases[] = {
        {&bytes, tagsAt + 150, "MD3 Loader: Error reading tags.: probe.md3"},
        {&bytes, surfaceAt + 50, "MD3 Loader: Error reading surface header.: probe.md3"},
        {&bytes, surfaceAt + 108 + 20, "MD3 Loader: Error reading shaders.: probe.md3"},
        {&bytes, surfaceAt + 224 + 10, "MD3 Loader: Error reading texture coordinates.: probe.md3"},
        {&bytes, surfaceAt + 272 + 10, "MD3 Loader: Error reading vertices.: probe.md3"},
        {&trianglesLast, s32(trianglesLast.size()) - 5, "MD3 Loader: Error reading triangles.: probe.md3"},
    };
    // The uncut files must load, or the failures below would prove nothing about the cuts.
    ASSERT_NE(load(md3::strip(2, 2, 2, 1)), nullptr);
    ASSERT_NE(loadBytes(trianglesLast), nullptr);
    for (const auto& [whole, cut, message] : cases) {
        logger.lines.clear();
        // The file reports the full length but holds just the bytes before the cut. Checks against
        // the length therefore pass, and the read itself has to notice the missing bytes.
        auto* file = new ShortReadFile(std::vector<u8>(whole->begin(), whole->begin() + cut), s32(whole->size()),
                                       "probe.md3");
        IAnimatedMesh* mesh = loader.createMesh(file);
        file->releaseReference();
        EXPECT_EQ(mesh, nullptr) << message;
        // Reached with a mesh only when the expectation above has failed; the release keeps that
        // failure from leaking too.
        if (mesh)
            mesh->releaseReference();
        EXPECT_TRUE(logger.has(message, ELL_ERROR)) << message;
    }
}

TEST_F(MD3Test, BrokenCountsOffsetsAndIndicesAreRefused)
{
    struct Case
    {
        const char* message;
        void (*change)(md3::Model&);
    };
    // Some counts are picked so that sizes overflow: 0x20000000 texture coordinates of 8 bytes are
    // 2^32, which is 0 in 32 bits and would seem to fit. Seven vertices in two frames need 112
    // bytes where the first surface has 96. Index 6 is one past the last of six vertices.
    const Case cases[] = {
        {"Negative count in header", [](md3::Model& m) { m.FrameCountField = -1; }},
        {"Negative count in header", [](md3::Model& m) { m.TagCountField = -1; }},
        {"Negative count in header", [](md3::Model& m) { m.SurfaceCountField = -3; }},
        {"Error reading tags.", [](md3::Model& m) { m.TagCountField = 0x100000; }},
        {"Error reading tags.", [](md3::Model& m) { m.TagOffset = -112; }},
        {"Error reading tags.", [](md3::Model& m) { m.FrameCountField = 0x7FFFFFFF; }},
        {"Error reading surface header.", [](md3::Model& m) { m.SurfaceOffset = 0x7FFFFF00; }},
        {"Error reading surface header.", [](md3::Model& m) { m.SurfaceOffset = -4; }},
        {"Negative count in surface header", [](md3::Model& m) { m.Surfaces[0].VertexCount = -1; }},
        // The first surface ends where the second begins: its records may
        // not reach into the second.
        {"Error reading vertices.", [](md3::Model& m) { m.Surfaces[0].VertexCount = 7; }},
        {"Error reading texture coordinates.", [](md3::Model& m) { m.Surfaces[1].VertexCount = 0x20000000; }},
        {"Triangle index out of range", [](md3::Model& m) { m.Surfaces[1].Triangles[1][2] = 6; }},
        {"Triangle index out of range", [](md3::Model& m) { m.Surfaces[0].Triangles[0][0] = -1; }},
    };
    for (const Case& c : cases) {
        // A fresh model for every case, since a change is not undone.
        md3::Model model = md3::strip(2, 2, 2, 1);
        c.change(model);
        logger.lines.clear();
        EXPECT_EQ(load(model), nullptr) << c.message;
        EXPECT_TRUE(logger.has(std::string("MD3 Loader: ") + c.message + ": probe.md3", ELL_ERROR)) << c.message;
    }
}

TEST_F(MD3Test, AnEndOffsetOfZeroOrOutsideTheFileEndsTheChain)
{
    // The offset counts from the surface's start. Zero would read the same surface again, -500
    // goes backwards, 0x7FFF0000 lies far past the end, and 50 would start the next surface inside
    // this one's 108-byte header.
    const s32 ends[] = {0, -500, 0x7FFF0000, 50};
    for (s32 end : ends) {
        SCOPED_TRACE(end);
        md3::Model model = md3::strip(3, 1, 1, 0);
        model.Surfaces[0].EndOffset = end;
        logger.lines.clear();
        CAnimatedMeshMD3* mesh = load(model);
        ASSERT_NE(mesh, nullptr);
        // The surface with the bad offset is itself kept; the two behind it are lost with a
        // warning, not an error.
        EXPECT_EQ(mesh->fileData()->Buffers.size(), 1u);
        EXPECT_EQ(mesh->meshForFrame(0)->meshBufferCount(), 1u);
        EXPECT_TRUE(logger.has("MD3 Loader: The surface chain ends before the surface count: probe.md3",
                               ELL_WARNING));
    }
    // A chain that runs through the file's end loads every surface.
    CAnimatedMeshMD3* whole = load(md3::strip(3, 1, 1, 0));
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->fileData()->Buffers.size(), 3u);
}

TEST_F(MD3Test, CutAndFlippedFilesFailCleanlyOrLoadSoundMeshes)
{
    // One fixture with several surfaces, frames and tags, and one small file without tags.
    const md3::Model fixtures[] = {md3::strip(2, 2, 3, 2), md3::strip(1, 1, 1, 0)};
    for (const md3::Model& model : fixtures) {
        const std::vector<u8> bytes = md3::write(model);
        const ulx::test::RobustnessResult result = ulx::test::runLoaderRobustness(
            [] { return static_cast<IMeshLoader*>(new CMD3MeshFileLoader()); }, bytes, "probe.md3",
            ulx::test::robustnessPlan(bytes.size()));
        EXPECT_TRUE(result.fixtureLoaded);
        // A lower bound on the variants, so that an almost empty plan cannot pass unnoticed.
        EXPECT_GT(result.variants, 60u);
        EXPECT_TRUE(result.problems.empty()) << result.problems.front();
    }
}

} // namespace
} // namespace ulx::scene::test

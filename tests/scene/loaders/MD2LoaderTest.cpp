// The MD2 loader and mesh: header, texture coordinates, triangles, frames
// with their axis swap and normal table, named and standard animations,
// quarter-frame interpolation, and the refusal of broken files.

#include "scene/loaders/CAnimatedMeshMD2.h"
#include "scene/loaders/CMD2MeshFileLoader.h"

#include "LoaderTestSupport.h"
#include "Md2FileBuilder.h"
#include "support/MeshInvariants.h"
#include "support/MeshLoaderRobustness.h"
#include "support/RecordingLogger.h"

#include <gtest/gtest.h>

namespace ulx::scene::test {
namespace {

namespace md2 = ulx::test::md2;

// The engine position of a file vertex: second and third axes swapped.
core::vector3df enginePosition(const md2::Frame& f, const md2::Vertex& v)
{
    // Scale and translation belong to the file's axes, so they are applied before the swap: the
    // engine's Y is the file's Z with scale and translation 2, and the engine's Z is the file's Y
    // with those of index 1.
    return core::vector3df(v.X * f.Scale[0] + f.Translate[0], v.Z * f.Scale[2] + f.Translate[2],
                           v.Y * f.Scale[1] + f.Translate[1]);
}

// Key frame f's positions, three per triangle in file order.
std::vector<core::vector3df> keyFrame(const md2::Model& m, u32 f)
{
    // Corners are written out without sharing, the same layout as the mesh buffer, so entry i can
    // be compared directly with vertex i.
    std::vector<core::vector3df> out;
    for (const md2::Triangle& t : m.Triangles)
        for (u16 v : t.Vertex)
            out.push_back(enginePosition(m.Frames[f], m.Frames[f].Vertices[v]));
    return out;
}

// Fixture that writes a model to bytes and loads it as "probe.md2", the name at the end of every
// message expected below. The base class holds each mesh loaded this way, then checks and releases
// it in TearDown, so the tests do not release them.
class MD2Test : public LoadedMeshTest<CMD2MeshFileLoader, CAnimatedMeshMD2>
{
protected:
    MD2Test() : LoadedMeshTest("probe.md2") {}
    CAnimatedMeshMD2* load(const md2::Model& model) { return loadBytes(md2::write(model)); }

    void expectPositions(IMesh* mesh, const std::vector<core::vector3df>& expected)
    {
        // A failed assertion leaves only this helper, not the calling test. It has to come first,
        // because the loop indexes the buffer by the size of the expected list.
        ASSERT_EQ(mesh->meshBuffer(0)->vertexCount(), expected.size());
        for (u32 i = 0; i < expected.size(); ++i)
            EXPECT_TRUE(near(mesh->meshBuffer(0)->position(i), expected[i])) << "vertex " << i;
    }
};

TEST_F(MD2Test, NameTestIsAPlainSubstringOfTheLowerCasedName)
{
    // The test looks for ".md2" with its dot and in lower case, anywhere in the name. That is why
    // "tris.md2.bak" passes while "tris.MD2" and a bare "md2" do not, and a null name is refused.
    const std::pair<const char*, bool> cases[] = {
        {"models/tris.md2", true}, {"tris.md2.bak", true}, {"tris.MD2", false}, {"tris.md3", false},
        {"md2", false},           {nullptr, false},
    };
    for (const auto& [name, accepted] : cases)
        EXPECT_EQ(loader.isALoadableFileExtension(name), accepted) << (name ? name : "null");
}

TEST_F(MD2Test, ReadsTrianglesTextureCoordinatesAndKeyFrames)
{
    const md2::Model model = md2::grid(3, 2);
    CAnimatedMeshMD2* mesh = load(model);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->meshType(), EAMT_MD2);
    // Each key frame counts as four quarter frames, so two key frames give 8.
    EXPECT_EQ(mesh->frameCount(), 8u);
    ASSERT_EQ(mesh->meshBufferCount(), 1u);
    IMeshBuffer* buffer = mesh->meshBuffer(0);
    // There is a single buffer, and index 7 still answers with it instead of null.
    EXPECT_EQ(mesh->meshBuffer(7), buffer);
    EXPECT_EQ(mesh->meshBufferWithMaterial(buffer->material()), buffer);
    video::SMaterial other;
    other.Shininess = 3;
    EXPECT_EQ(mesh->meshBufferWithMaterial(other), nullptr);

    // Three cells of two triangles make 6 * 3 = 18 corners, and since no vertex is shared the
    // indices simply count up.
    ASSERT_EQ(buffer->indexCount(), 18u);
    for (u32 i = 0; i < 18; ++i)
        EXPECT_EQ(buffer->indices()[i], i);
    ASSERT_EQ(buffer->vertexCount(), 18u);
    u32 corner = 0;
    for (const md2::Triangle& t : model.Triangles) {
        for (u16 c : t.TexCoord) {
            const md2::TexCoord st = model.TexCoords[c];
            // Coordinates point at the middle of a texel, so half a texel is added before the
            // division: S = 0 gives 0.5 / 64 = 0.0078125.
            EXPECT_FLOAT_EQ(buffer->texCoords(corner).X, (st.S + 0.5f) / 64.0f);
            EXPECT_FLOAT_EQ(buffer->texCoords(corner).Y, (st.T + 0.5f) / 32.0f);
            EXPECT_EQ(static_cast<const video::S3DVertex*>(buffer->vertices())[corner].color.color, 0xFFFFFFFFu);
            ++corner;
        }
    }

    expectPositions(mesh->meshForFrame(0), keyFrame(model, 0));
    // Frame 4 is the first quarter frame of key frame 1, so it shows that key frame without any
    // blending.
    expectPositions(mesh->meshForFrame(4), keyFrame(model, 1));
    EXPECT_TRUE(ulx::test::meshInvariantViolations(mesh).empty());
}

TEST_F(MD2Test, NormalsComeFromTheStandardTableWithTheAxesSwapped)
{
    md2::Model model = md2::grid(1, 1);
    // The table ends at index 161, so 0 and 161 are its first and last entries, 162 is the first
    // index past it and 200 lies further out.
    model.Frames[0].Vertices[0].Normal = 0;
    model.Frames[0].Vertices[1].Normal = 161;
    model.Frames[0].Vertices[2].Normal = 200;
    model.Frames[0].Vertices[3].Normal = 162;
    CAnimatedMeshMD2* mesh = load(model);
    ASSERT_NE(mesh, nullptr);
    IMeshBuffer* buffer = mesh->meshForFrame(0)->meshBuffer(0);
    // Corners of the first triangle: file vertices 0, 2 and 1.
    EXPECT_TRUE(near(buffer->normal(0), {-0.525731f, 0.850651f, 0.0f}));
    EXPECT_TRUE(near(buffer->normal(2), {-0.688191f, -0.425325f, -0.587785f}));
    // An index past the table takes the position as the normal.
    EXPECT_TRUE(near(buffer->normal(1), buffer->position(1)));
    EXPECT_TRUE(near(buffer->normal(5), buffer->position(5)));
}

TEST_F(MD2Test, WrongMagicVersionOrShortHeaderIsAWarning)
{
    std::vector<u8> good = md2::write(md2::grid(1, 1));
    // The header is 68 bytes long, so 67 bytes fall one short of it.
    std::vector<u8> magic = good, version = good, tooShort(good.begin(), good.begin() + 67);
    magic[3] = '3';
    // Byte 4 is the low byte of the version, which follows the four bytes of the magic.
    version[4] = 7;
    for (const std::vector<u8>* bytes : {&magic, &version, &tooShort}) {
        // The three files produce the same warning, so the log must be emptied for each one to
        // prove its own.
        logger.lines.clear();
        EXPECT_EQ(loadBytes(*bytes), nullptr);
        EXPECT_TRUE(logger.has("MD2 Loader: Wrong file header: probe.md2", ELL_WARNING));
    }
}

std::string standingThenRunning(u32 f)
{
    // Key frames 0 to 39 are stand1 to stand40, and key frames 40 to 45 are run1 to run6.
    return f < 40 ? "stand" + std::to_string(f + 1) : "run" + std::to_string(f - 39);
}

TEST_F(MD2Test, NamedAnimationsAreCutAtTheFirstDigit)
{
    CAnimatedMeshMD2* mesh = load(md2::grid(1, 46, &standingThenRunning));
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->animationCount(), 2);
    EXPECT_STREQ(mesh->animationName(0), "stand");
    EXPECT_STREQ(mesh->animationName(1), "run");
    EXPECT_EQ(mesh->animationName(2), nullptr);
    EXPECT_EQ(mesh->animationName(-1), nullptr);
    s32 begin = -9, end = -9, fps = -9;
    ASSERT_TRUE(mesh->frameLoopByName("run", begin, end, fps));
    // The run starts at key frame 40, 40 * 4 = 160, and ends with the last quarter of key frame
    // 45, 45 * 4 + 3 = 183.
    EXPECT_EQ(begin, 160);
    EXPECT_EQ(end, 183);
    // The lookup by name has a rate of its own: the standard table gives 40 for the same range 160
    // to 183.
    EXPECT_EQ(fps, 28);

    // The odd starting value shows that a failed lookup leaves its outputs untouched. The whole
    // name has to match, so "ru" does not find "run".
    begin = end = fps = -9;
    EXPECT_FALSE(mesh->frameLoopByName("walk", begin, end, fps));
    EXPECT_FALSE(mesh->frameLoopByName("ru", begin, end, fps));
    EXPECT_FALSE(mesh->frameLoopByName(nullptr, begin, end, fps));
    EXPECT_EQ(begin, -9);
    EXPECT_EQ(end, -9);
    EXPECT_EQ(fps, -9);
}

std::string interrupted(u32 f)
{
    static const char* names[] = {"pain1", "pain2", "jump1", "pain12", "", "7", "8"};
    return names[f];
}

TEST_F(MD2Test, RepeatedNamesMakeAnimationsOfTheirOwnAndTheLookupFindsTheFirst)
{
    CAnimatedMeshMD2* mesh = load(md2::grid(1, 7, &interrupted));
    ASSERT_NE(mesh, nullptr);
    // pain 0-1, jump 2, pain 3 (the empty name of key frame 4 changes
    // nothing), then digits only: an animation with an empty name, 5-6.
    ASSERT_EQ(mesh->animationCount(), 4);
    EXPECT_STREQ(mesh->animationName(0), "pain");
    EXPECT_STREQ(mesh->animationName(1), "jump");
    EXPECT_STREQ(mesh->animationName(2), "pain");
    EXPECT_STREQ(mesh->animationName(3), "");
    s32 begin = 0, end = 0, fps = 0;
    ASSERT_TRUE(mesh->frameLoopByName("pain", begin, end, fps));
    EXPECT_EQ(begin, 0);
    // Only the first pain animation is reported, key frames 0 and 1, so the end is 1 * 4 + 3 = 7.
    // Key frame 3 is not joined to it although its name is cut to the same word.
    EXPECT_EQ(end, 7);
    ASSERT_TRUE(mesh->frameLoopByName("", begin, end, fps));
    // Key frames 5 and 6 cover 5 * 4 = 20 to 6 * 4 + 3 = 27.
    EXPECT_EQ(begin, 20);
    EXPECT_EQ(end, 27);
}

TEST_F(MD2Test, StandardAnimationsComeFromTheTableInQuarterFrames)
{
    CAnimatedMeshMD2* mesh = load(md2::grid(1, 1));
    ASSERT_NE(mesh, nullptr);
    struct Row
    {
        u32 type;
        s32 begin, end, fps;
    };
    // The mesh has just four frames, yet the table's ranges come back whole and are not cut to
    // what the mesh holds. An end is the last quarter of its key frame: 159 = 39 * 4 + 3.
    const Row rows[] = {{0, 0, 159, 36}, {1, 160, 183, 40}, {11, 492, 539, 24}, {20, 792, 795, 20}};
    for (const Row& row : rows) {
        s32 begin = -1, end = -1, fps = -1;
        mesh->frameLoopByType(row.type, begin, end, fps);
        EXPECT_EQ(begin, row.begin) << row.type;
        EXPECT_EQ(end, row.end) << row.type;
        EXPECT_EQ(fps, row.fps) << row.type;
    }
    s32 begin = -7, end = -7, fps = -7;
    // Type 20 is the last row, so 21 is the first value past the table, and it must leave the
    // outputs as they were.
    mesh->frameLoopByType(21, begin, end, fps);
    EXPECT_EQ(begin, -7);
    EXPECT_EQ(end, -7);
    EXPECT_EQ(fps, -7);
}

std::vector<core::vector3df> blend(const std::vector<core::vector3df>& a, const std::vector<core::vector3df>& b,
                                   f32 d)
{
    std::vector<core::vector3df> out;
    // Both lists must have the same length, as two key frames of one model do. The weight d is 0
    // at a and 1 at b.
    for (size_t i = 0; i < a.size(); ++i)
        out.push_back(a[i] + (b[i] - a[i]) * d);
    return out;
}

TEST_F(MD2Test, QuarterFramesInterpolatePositionsNormalsAndBoxes)
{
    // Forty key frames give 160 frames, so the loop 0 to 159 spans the whole mesh.
    const md2::Model model = md2::grid(2, 40);
    CAnimatedMeshMD2* mesh = load(model);
    ASSERT_NE(mesh, nullptr);
    // Frame 6 of the loop 0..159 lies halfway between key frames 1 and 2.
    IMesh* frame = mesh->meshForFrame(6, 255, 0, 159);
    expectPositions(frame, blend(keyFrame(model, 1), keyFrame(model, 2), 0.5f));

    IMeshBuffer* b = frame->meshBuffer(0);
    // Frames 4 and 8 are key frames 1 and 2, the two ends of the blend. Their normals and boxes
    // are copied out at once, because the test relies on a result of meshForFrame only until the
    // next call.
    IMesh* one = mesh->meshForFrame(4, 255, 0, 159);
    std::vector<core::vector3df> normals1;
    for (u32 i = 0; i < b->vertexCount(); ++i)
        normals1.push_back(one->meshBuffer(0)->normal(i));
    const core::aabbox3df box1 = one->boundingBox();
    IMesh* two = mesh->meshForFrame(8, 255, 0, 159);
    std::vector<core::vector3df> normals2;
    for (u32 i = 0; i < b->vertexCount(); ++i)
        normals2.push_back(two->meshBuffer(0)->normal(i));
    const core::aabbox3df box2 = two->boundingBox();

    // Frame 6 is asked for again because the calls for frames 4 and 8 came in between; b and the
    // mesh's own box are read only after this.
    mesh->meshForFrame(6, 255, 0, 159);
    for (u32 i = 0; i < b->vertexCount(); ++i)
        EXPECT_TRUE(near(b->normal(i), normals1[i] + (normals2[i] - normals1[i]) * 0.5f)) << i;
    EXPECT_TRUE(near(mesh->boundingBox().Minimum, (box1.Minimum + box2.Minimum) * 0.5f));
    EXPECT_TRUE(near(mesh->boundingBox().Maximum, (box1.Maximum + box2.Maximum) * 0.5f));
}

TEST_F(MD2Test, TheLastQuarterFramesOfALoopWrapToItsFirstKeyFrame)
{
    const md2::Model model = md2::grid(1, 8);
    CAnimatedMeshMD2* mesh = load(model);
    ASSERT_NE(mesh, nullptr);
    // Loop over key frames 2 to 4: frame 18 is key frame 4 and a half
    // towards key frame 2.
    expectPositions(mesh->meshForFrame(18, 255, 8, 19), blend(keyFrame(model, 4), keyFrame(model, 2), 0.5f));
    // Frame 19 is 4 * 4 + 3, three quarters past key frame 4. The next key frame would be 5,
    // outside the loop, so the blend goes to key frame 2.
    expectPositions(mesh->meshForFrame(19, 255, 8, 19), blend(keyFrame(model, 4), keyFrame(model, 2), 0.75f));
    // Without a loop the range ends at the frame count, one key frame past
    // the last: the last quarter frames hold the last key frame.
    expectPositions(mesh->meshForFrame(30), keyFrame(model, 7));
    // Frame 26 is 6 * 4 + 2, and key frame 7 exists, so the blend here is an ordinary one; only
    // the quarters after key frame 7 hold still.
    expectPositions(mesh->meshForFrame(26), blend(keyFrame(model, 6), keyFrame(model, 7), 0.5f));
}

TEST_F(MD2Test, OneKeyFrameGivesFourFramesAndNoInterpolation)
{
    const md2::Model model = md2::grid(1, 1);
    CAnimatedMeshMD2* mesh = load(model);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->frameCount(), 4u);
    // Begin equal to end: d = 1, the key frame itself.
    expectPositions(mesh->meshForFrame(3, 255, 0, 0), keyFrame(model, 0));
    // Frame 2 would be halfway to a second key frame, but there is none, so key frame 0 stands
    // unchanged.
    expectPositions(mesh->meshForFrame(2), keyFrame(model, 0));
}

TEST_F(MD2Test, TheBoxIsKeyFrameOnesGrownFromTheOrigin)
{
    md2::Model model = md2::grid(1, 3);
    // The model is moved away from the origin so that a box holding the origin differs from one
    // fitted to the vertices. Key frame 1 gets its own offset of 200, which tells its box from
    // those of key frames 0 and 2.
    for (md2::Frame& f : model.Frames)
        f.Translate[0] = 100;
    model.Frames[1].Translate[0] = 200;
    CAnimatedMeshMD2* mesh = load(model);
    ASSERT_NE(mesh, nullptr);
    core::aabbox3df expected(0, 0, 0, 0, 0, 0);
    for (const core::vector3df& p : keyFrame(model, 1))
        expected.includePoint(p);
    EXPECT_EQ(mesh->boundingBox(), expected);
    EXPECT_EQ(mesh->meshBuffer(0)->boundingBox(), expected);
    EXPECT_TRUE(expected.containsPoint({0, 0, 0}));
}

// ---- faults built the sound way ----------------------------------------------

TEST_F(MD2Test, FrameEqualToTheFrameCountWithBeginEqualToEndShowsTheLastKeyFrame)
{
    const md2::Model model = md2::grid(1, 3);
    CAnimatedMeshMD2* mesh = load(model);
    ASSERT_NE(mesh, nullptr);
    // Three key frames give frames 0 to 11, so frame 12 would ask for key frame 3, one past the
    // last. The mesh must stop at key frame 2.
    expectPositions(mesh->meshForFrame(12, 255, 5, 5), keyFrame(model, 2));
    // Frames before the first and loops outside the mesh stay inside it.
    expectPositions(mesh->meshForFrame(-5, 255, -40, -36), keyFrame(model, 0));
    expectPositions(mesh->meshForFrame(12, 255, 40, 80), keyFrame(model, 2));
}

TEST_F(MD2Test, ReadsThatComeUpShortFailTheLoad)
{
    const md2::Model model = md2::grid(2, 3);
    const std::vector<u8> bytes = md2::write(model);
    // The texture coordinates follow the 68-byte header and 64 more bytes. A coordinate takes 4
    // bytes, a triangle 12, and a frame 40 plus 4 for each of its 6 vertices.
    const s32 texCoordsAt = 68 + 64;
    const s32 trianglesAt = texCoordsAt + 4 * s32(model.TexCoords.size());
    const s32 framesAt = trianglesAt + 12 * s32(model.Triangles.size());
    // Each cut falls inside a record: after one coordinate and a byte, after one triangle and a
    // byte, and 10 bytes into the third frame.
    const std::pair<s32, const char*> cases[] = {
        {texCoordsAt + 5, "MD2 Loader: Error reading TextureCoords.: probe.md2"},
        {trianglesAt + 13, "MD2 Loader: Error reading triangles.: probe.md2"},
        {framesAt + 2 * (40 + 4 * 6) + 10, "MD2 Loader: Error reading frames.: probe.md2"},
    };
    for (const auto& [cut, message] : cases) {
        logger.lines.clear();
        // The file still claims its full size, so checks against the size pass and only the count
        // returned by a read can reveal the missing bytes.
        auto* file = new ShortReadFile(std::vector<u8>(bytes.begin(), bytes.begin() + cut), s32(bytes.size()),
                                       "probe.md2");
        IAnimatedMesh* mesh = loader.createMesh(file);
        file->releaseReference();
        EXPECT_EQ(mesh, nullptr) << message;
        // This load bypasses the fixture's list, so a mesh returned against expectation has to be
        // released here.
        if (mesh)
            mesh->releaseReference();
        EXPECT_TRUE(logger.has(message, ELL_ERROR)) << message;
    }
}

TEST_F(MD2Test, BrokenHeadersAreRefusedBeforeAnythingIsAllocated)
{
    struct Case
    {
        const char* message;
        void (*change)(md2::Model&);
    };
    // The model has four vertices, two triangles and two key frames, and each case changes it just
    // enough to meet one check. A frame needs 40 + 4 * 4 = 56 bytes, so 55 is one too few, and
    // 8321 is one over the largest size accepted. Index 4 is the first past the vertices 0 to 3,
    // and 21846 triangles would need 65538 vertices, more than 16-bit indices reach.
    const Case cases[] = {
        {"No key frames", [](md2::Model& m) { m.FrameCount = 0; }},
        {"Negative count in header", [](md2::Model& m) { m.VertexCount = -1; }},
        {"Negative count in header", [](md2::Model& m) { m.TexCoordCount = -4; }},
        {"Negative count in header", [](md2::Model& m) { m.TriangleCount = -1; }},
        {"Negative count in header", [](md2::Model& m) { m.FrameCount = -2; }},
        {"Frame size does not fit the vertex count", [](md2::Model& m) { m.FrameSize = 40 + 4 * 4 - 1; }},
        {"Frame size does not fit the vertex count", [](md2::Model& m) { m.FrameSize = 8321; }},
        {"Frame size does not fit the vertex count",
         [](md2::Model& m) {
             // The frame size is at its limit here, but 2071 vertices need 40 + 4 * 2071 = 8324
             // bytes; 2070 would fill the 8320 exactly.
             m.VertexCount = 2071;
             m.FrameSize = 8320;
         }},
        {"Too many triangles", [](md2::Model& m) { m.TriangleCount = 21846; }},
        {"Too much key frame data",
         [](md2::Model& m) {
             // With 65535 vertices this count passes the triangle limit, so the load reaches the
             // limit on all key frames together: 65535 * 257 = 16842495 vertices.
             m.TriangleCount = 21845;
             m.FrameCount = 257;
         }},
        {"Vertex index out of range", [](md2::Model& m) { m.Triangles[1].Vertex[2] = 4; }},
        {"Texture coordinate index out of range", [](md2::Model& m) { m.Triangles[0].TexCoord[1] = 4; }},
        {"Error reading TextureCoords.", [](md2::Model& m) { m.TexCoordCount = 0; }},
        {"Error reading TextureCoords.", [](md2::Model& m) { m.TexCoordOffset = -4; }},
        {"Error reading TextureCoords.", [](md2::Model& m) { m.TexCoordCount = 100000; }},
        {"Error reading triangles.", [](md2::Model& m) { m.TriangleCount = 0; }},
        {"Error reading triangles.", [](md2::Model& m) { m.TriangleOffset = 0x7FFFFFF0; }},
        {"Error reading frames.", [](md2::Model& m) { m.FrameCount = 1000; }},
        {"Error reading frames.", [](md2::Model& m) { m.FrameOffset = -1; }},
    };
    for (const Case& c : cases) {
        // The model is built anew for each case, so the changes do not add up and every message
        // has a single cause.
        md2::Model model = md2::grid(1, 2);
        c.change(model);
        logger.lines.clear();
        EXPECT_EQ(loadBytes(md2::write(model)), nullptr) << c.message;
        EXPECT_TRUE(logger.has(std::string("MD2 Loader: ") + c.message + ": probe.md2", ELL_ERROR)) << c.message;
    }
}

TEST_F(MD2Test, CutAndFlippedFilesFailCleanlyOrLoadSoundMeshes)
{
    // One model has several key frames and named animations; the other is a single cell with one
    // key frame.
    const md2::Model fixtures[] = {md2::grid(3, 5, &standingThenRunning), md2::grid(1, 1)};
    for (const md2::Model& model : fixtures) {
        const std::vector<u8> bytes = md2::write(model);
        const ulx::test::RobustnessResult result = ulx::test::runLoaderRobustness(
            [] { return static_cast<IMeshLoader*>(new CMD2MeshFileLoader()); }, bytes, "probe.md2",
            ulx::test::robustnessPlan(bytes.size()));
        // The unchanged file has to load, and enough variants have to run, or an empty list of
        // problems would prove nothing.
        EXPECT_TRUE(result.fixtureLoaded);
        EXPECT_GT(result.variants, 60u);
        // The message is built only when the expectation fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(result.problems.empty()) << result.problems.front();
    }
}

} // namespace
} // namespace ulx::scene::test

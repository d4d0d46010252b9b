/*
 * Reads an MD2 model into full vertex arrays, one per key frame, and blends two of them into a
 * single mesh buffer on request. loadFile checks and unpacks the file, expanding the indexed
 * triangles so that each corner has its own vertex. Afterwards meshForFrame picks a position on a
 * time scale of four steps per key frame, and updateInterpolationBuffer writes the blended pose
 * into InterpolationBuffer. The mesh answers itself and that one buffer for all frames, so a pose
 * lasts until the next meshForFrame call. The animation lookups translate key frame ranges to the
 * same four-step scale.
 */
#include "scene/loaders/CAnimatedMeshMD2.h"

#include "foundation/io/IReadFile.h"
#include "foundation/os/ulxOs.h"
#include "scene/loaders/MeshFileInput.h"

#include <algorithm>

namespace ulx::scene {

using namespace meshfile;

namespace {

constexpr u32 HeaderSize = 68;
constexpr u32 Magic = 0x32504449; // "IDP2"
constexpr s32 Version = 8;
// 2048 vertices of 4 bytes after the 40-byte frame header, and some slack.
constexpr s32 FrameBufferSize = 2048 * 4 + 128;
// Scale and translation take 24 bytes as six floats, and the frame's name takes the other 16.
constexpr s32 FrameHeaderSize = 40;
// Three 16-bit indices per triangle into the interpolation buffer.
constexpr s64 MaxTriangles = 65535 / 3;
// Key frames × 3 × triangles: every key frame is kept as a full vertex
// array, so a small file could otherwise ask for gigabytes.
constexpr s64 MaxKeyFrameVertices = s64(1) << 24;

// The standard MD2 table of precomputed vertex normals, in the file's axes.
constexpr f32 NormalTable[162][3] = {
    {-0.525731f, 0.000000f, 0.850651f},   {-0.442863f, 0.238856f, 0.864188f},
    {-0.295242f, 0.000000f, 0.955423f},   {-0.309017f, 0.500000f, 0.809017f},
    {-0.162460f, 0.262866f, 0.951056f},   {0.000000f, 0.000000f, 1.000000f},
    {0.000000f, 0.850651f, 0.525731f},    {-0.147621f, 0.716567f, 0.681718f},
    {0.147621f, 0.716567f, 0.681718f},    {0.000000f, 0.525731f, 0.850651f},
    {0.309017f, 0.500000f, 0.809017f},    {0.525731f, 0.000000f, 0.850651f},
    {0.295242f, 0.000000f, 0.955423f},    {0.442863f, 0.238856f, 0.864188f},
    {0.162460f, 0.262866f, 0.951056f},    {-0.681718f, 0.147621f, 0.716567f},
    {-0.809017f, 0.309017f, 0.500000f},   {-0.587785f, 0.425325f, 0.688191f},
    {-0.850651f, 0.525731f, 0.000000f},   {-0.864188f, 0.442863f, 0.238856f},
    {-0.716567f, 0.681718f, 0.147621f},   {-0.688191f, 0.587785f, 0.425325f},
    {-0.500000f, 0.809017f, 0.309017f},   {-0.238856f, 0.864188f, 0.442863f},
    {-0.425325f, 0.688191f, 0.587785f},   {-0.716567f, 0.681718f, -0.147621f},
    {-0.500000f, 0.809017f, -0.309017f},  {-0.525731f, 0.850651f, 0.000000f},
    {0.000000f, 0.850651f, -0.525731f},   {-0.238856f, 0.864188f, -0.442863f},
    {0.000000f, 0.955423f, -0.295242f},   {-0.262866f, 0.951056f, -0.162460f},
    {0.000000f, 1.000000f, 0.000000f},    {0.000000f, 0.955423f, 0.295242f},
    {-0.262866f, 0.951056f, 0.162460f},   {0.238856f, 0.864188f, 0.442863f},
    {0.262866f, 0.951056f, 0.162460f},    {0.500000f, 0.809017f, 0.309017f},
    {0.238856f, 0.864188f, -0.442863f},   {0.262866f, 0.951056f, -0.162460f},
    {0.500000f, 0.809017f, -0.309017f},   {0.850651f, 0.525731f, 0.000000f},
    {0.716567f, 0.681718f, 0.147621f},    {0.716567f, 0.681718f, -0.147621f},
    {0.525731f, 0.850651f, 0.000000f},    {0.425325f, 0.688191f, 0.587785f},
    {0.864188f, 0.442863f, 0.238856f},    {0.688191f, 0.587785f, 0.425325f},
    {0.809017f, 0.309017f, 0.500000f},    {0.681718f, 0.147621f, 0.716567f},
    {0.587785f, 0.425325f, 0.688191f},    {0.955423f, 0.295242f, 0.000000f},
    {1.000000f, 0.000000f, 0.000000f},    {0.951056f, 0.162460f, 0.262866f},
    {0.850651f, -0.525731f, 0.000000f},   {0.955423f, -0.295242f, 0.000000f},
    {0.864188f, -0.442863f, 0.238856f},   {0.951056f, -0.162460f, 0.262866f},
    {0.809017f, -0.309017f, 0.500000f},   {0.681718f, -0.147621f, 0.716567f},
    {0.850651f, 0.000000f, 0.525731f},    {0.864188f, 0.442863f, -0.238856f},
    {0.809017f, 0.309017f, -0.500000f},   {0.951056f, 0.162460f, -0.262866f},
    {0.525731f, 0.000000f, -0.850651f},   {0.681718f, 0.147621f, -0.716567f},
    {0.681718f, -0.147621f, -0.716567f},  {0.850651f, 0.000000f, -0.525731f},
    {0.809017f, -0.309017f, -0.500000f},  {0.864188f, -0.442863f, -0.238856f},
    {0.951056f, -0.162460f, -0.262866f},  {0.147621f, 0.716567f, -0.681718f},
    {0.309017f, 0.500000f, -0.809017f},   {0.425325f, 0.688191f, -0.587785f},
    {0.442863f, 0.238856f, -0.864188f},   {0.587785f, 0.425325f, -0.688191f},
    {0.688191f, 0.587785f, -0.425325f},   {-0.147621f, 0.716567f, -0.681718f},
    {-0.309017f, 0.500000f, -0.809017f},  {0.000000f, 0.525731f, -0.850651f},
    {-0.525731f, 0.000000f, -0.850651f},  {-0.442863f, 0.238856f, -0.864188f},
    {-0.295242f, 0.000000f, -0.955423f},  {-0.162460f, 0.262866f, -0.951056f},
    {0.000000f, 0.000000f, -1.000000f},   {0.295242f, 0.000000f, -0.955423f},
    {0.162460f, 0.262866f, -0.951056f},   {-0.442863f, -0.238856f, -0.864188f},
    {-0.309017f, -0.500000f, -0.809017f}, {-0.162460f, -0.262866f, -0.951056f},
    {0.000000f, -0.850651f, -0.525731f},  {-0.147621f, -0.716567f, -0.681718f},
    {0.147621f, -0.716567f, -0.681718f},  {0.000000f, -0.525731f, -0.850651f},
    {0.309017f, -0.500000f, -0.809017f},  {0.442863f, -0.238856f, -0.864188f},
    {0.162460f, -0.262866f, -0.951056f},  {0.238856f, -0.864188f, -0.442863f},
    {0.500000f, -0.809017f, -0.309017f},  {0.425325f, -0.688191f, -0.587785f},
    {0.716567f, -0.681718f, -0.147621f},  {0.688191f, -0.587785f, -0.425325f},
    {0.587785f, -0.425325f, -0.688191f},  {0.000000f, -0.955423f, -0.295242f},
    {0.000000f, -1.000000f, 0.000000f},   {0.262866f, -0.951056f, -0.162460f},
    {0.000000f, -0.850651f, 0.525731f},   {0.000000f, -0.955423f, 0.295242f},
    {0.238856f, -0.864188f, 0.442863f},   {0.262866f, -0.951056f, 0.162460f},
    {0.500000f, -0.809017f, 0.309017f},   {0.716567f, -0.681718f, 0.147621f},
    {0.525731f, -0.850651f, 0.000000f},   {-0.238856f, -0.864188f, -0.442863f},
    {-0.500000f, -0.809017f, -0.309017f}, {-0.262866f, -0.951056f, -0.162460f},
    {-0.850651f, -0.525731f, 0.000000f},  {-0.716567f, -0.681718f, -0.147621f},
    {-0.716567f, -0.681718f, 0.147621f},  {-0.525731f, -0.850651f, 0.000000f},
    {-0.500000f, -0.809017f, 0.309017f},  {-0.238856f, -0.864188f, 0.442863f},
    {-0.262866f, -0.951056f, 0.162460f},  {-0.864188f, -0.442863f, 0.238856f},
    {-0.809017f, -0.309017f, 0.500000f},  {-0.688191f, -0.587785f, 0.425325f},
    {-0.681718f, -0.147621f, 0.716567f},  {-0.442863f, -0.238856f, 0.864188f},
    {-0.587785f, -0.425325f, 0.688191f},  {-0.309017f, -0.500000f, 0.809017f},
    {-0.147621f, -0.716567f, 0.681718f},  {-0.425325f, -0.688191f, 0.587785f},
    {-0.162460f, -0.262866f, 0.951056f},  {0.442863f, -0.238856f, 0.864188f},
    {0.162460f, -0.262866f, 0.951056f},   {0.309017f, -0.500000f, 0.809017f},
    {0.147621f, -0.716567f, 0.681718f},   {0.000000f, -0.525731f, 0.850651f},
    {0.425325f, -0.688191f, 0.587785f},   {0.587785f, -0.425325f, 0.688191f},
    {0.688191f, -0.587785f, 0.425325f},   {-0.955423f, 0.295242f, 0.000000f},
    {-0.951056f, 0.162460f, 0.262866f},   {-1.000000f, 0.000000f, 0.000000f},
    {-0.850651f, 0.000000f, 0.525731f},   {-0.955423f, -0.295242f, 0.000000f},
    {-0.951056f, -0.162460f, 0.262866f},  {-0.864188f, 0.442863f, -0.238856f},
    {-0.951056f, 0.162460f, -0.262866f},  {-0.809017f, 0.309017f, -0.500000f},
    {-0.864188f, -0.442863f, -0.238856f}, {-0.951056f, -0.162460f, -0.262866f},
    {-0.809017f, -0.309017f, -0.500000f}, {-0.681718f, 0.147621f, -0.716567f},
    {-0.681718f, -0.147621f, -0.716567f}, {-0.850651f, 0.000000f, -0.525731f},
    {-0.688191f, 0.587785f, -0.425325f},  {-0.587785f, 0.425325f, -0.688191f},
    {-0.425325f, 0.688191f, -0.587785f},  {-0.425325f, -0.688191f, -0.587785f},
    {-0.587785f, -0.425325f, -0.688191f}, {-0.688191f, -0.587785f, -0.425325f},
};

// Begin and end key frame and frames per second of the standard
// animations, by type.
constexpr s32 StandardAnimations[IAnimatedMeshMD2::StandardAnimationCount][3] = {
    {0, 39, 9},     {40, 45, 10},   {46, 53, 10},   {54, 57, 7},    {58, 61, 7},    {62, 65, 7},
    {66, 71, 7},    {72, 83, 7},    {84, 94, 7},    {95, 111, 10},  {112, 122, 7},  {123, 134, 6},
    {135, 153, 10}, {154, 159, 7},  {160, 168, 10}, {169, 172, 7},  {173, 177, 5},  {178, 183, 7},
    {184, 189, 7},  {190, 197, 7},  {198, 198, 5},
};

// Holds the header fields the loader uses. They are decoded one by one from their byte offsets, so
// the layout of this struct need not match the file.
struct SHeader
{
    s32 SkinWidth, SkinHeight, FrameSize;
    s32 VertexCount, TexCoordCount, TriangleCount, FrameCount;
    s32 TexCoordOffset, TriangleOffset, FrameOffset;
};

// Logs the message with the file's name and answers false, so that a failed check can log and
// leave loadFile in one statement.
bool fail(const char* message, io::IReadFile* file, ELogLevel level = ELL_ERROR)
{
    os::logMessageWithHint(message, file->fileName(), level);
    return false;
}

} // namespace

// The buffer is made here and lives as long as the mesh, so the accessors can use it without a
// null check even before a file is loaded.
CAnimatedMeshMD2::CAnimatedMeshMD2() : InterpolationBuffer(new SMeshBuffer())
{
    setDebugName("CAnimatedMeshMD2");
}

CAnimatedMeshMD2::~CAnimatedMeshMD2()
{
    // Gives back the mesh's own reference; a holder that took another one keeps the buffer alive.
    InterpolationBuffer->releaseReference();
}

// Works in three stages: check the header and the section bounds, read and check the texture
// coordinates and triangles, then decode the key frames one at a time. The order matters, because
// the later stages index and allocate without checking again.
bool CAnimatedMeshMD2::loadFile(io::IReadFile* file)
{
    if (!file)
        return false;

    u8 raw[HeaderSize];
    // A short file, a wrong magic number or another version ends here, logged as a warning where
    // the later failures are logged as errors.
    if (!readExactly(file, raw, HeaderSize) || le32(raw) != Magic || les32(raw + 4) != Version)
        return fail("MD2 Loader: Wrong file header", file, ELL_WARNING);
    SHeader h;
    h.SkinWidth = les32(raw + 8);
    h.SkinHeight = les32(raw + 12);
    h.FrameSize = les32(raw + 16);
    h.VertexCount = les32(raw + 24);
    h.TexCoordCount = les32(raw + 28);
    h.TriangleCount = les32(raw + 32);
    h.FrameCount = les32(raw + 40);
    h.TexCoordOffset = les32(raw + 48);
    h.TriangleOffset = les32(raw + 52);
    h.FrameOffset = les32(raw + 56);

    // Everything is checked against the header and the file's size before
    // anything is allocated from a count.
    if (h.VertexCount < 0 || h.TexCoordCount < 0 || h.TriangleCount < 0 || h.FrameCount < 0)
        return fail("MD2 Loader: Negative count in header", file);
    // Later code relies on at least one key frame: FrameList[0] supplies the texture coordinates
    // of the interpolation buffer, and frameCount is used as a divisor.
    if (h.FrameCount == 0)
        return fail("MD2 Loader: No key frames", file);
    // The lower bound makes room for all vertices in a frame: 500 vertices need at least 40 + 4 ×
    // 500 = 2040 bytes. The upper bound protects the fixed stack buffer that frames are read into.
    // The product is taken in 64 bits so that a huge vertex count cannot wrap round and pass.
    if (h.FrameSize < FrameHeaderSize + 4 * s64(h.VertexCount) || h.FrameSize > FrameBufferSize)
        return fail("MD2 Loader: Frame size does not fit the vertex count", file);
    // With at most 21845 triangles there are at most 65535 corners, so the highest corner index,
    // 65534, fits the 16-bit index buffer.
    if (h.TriangleCount > MaxTriangles)
        return fail("MD2 Loader: Too many triangles", file);
    // Widening the first factor makes the whole product 64-bit. For example, 198 key frames of 600
    // triangles need 198 × 3 × 600 = 356400 vertices, well under the limit.
    if (s64(h.FrameCount) * 3 * h.TriangleCount > MaxKeyFrameVertices)
        return fail("MD2 Loader: Too much key frame data", file);
    const s64 fileSize = file->size();
    // A section that is empty or lies outside the file cannot be read.
    if (h.TexCoordCount == 0 || !recordsFit(h.TexCoordOffset, h.TexCoordCount, 4, fileSize))
        return fail("MD2 Loader: Error reading TextureCoords.", file);
    if (h.TriangleCount == 0 || !recordsFit(h.TriangleOffset, h.TriangleCount, 12, fileSize))
        return fail("MD2 Loader: Error reading triangles.", file);
    if (!recordsFit(h.FrameOffset, h.FrameCount, h.FrameSize, fileSize))
        return fail("MD2 Loader: Error reading frames.", file);

    core::array<u8> texCoords;
    // The array serves as raw storage here: the bytes are written and later read through its
    // pointer, without append.
    texCoords.resizeBuffer(u32(h.TexCoordCount) * 4);
    if (!file->seek(h.TexCoordOffset) || !readExactly(file, texCoords.pointer(), u64(h.TexCoordCount) * 4))
        return fail("MD2 Loader: Error reading TextureCoords.", file);

    core::array<u8> triangles;
    triangles.resizeBuffer(u32(h.TriangleCount) * 12);
    if (!file->seek(h.TriangleOffset) || !readExactly(file, triangles.pointer(), u64(h.TriangleCount) * 12))
        return fail("MD2 Loader: Error reading triangles.", file);
    // Checks all indices once, so that the corner loops below can use them directly. A triangle
    // record is six 16-bit values: three vertex indices, then three texture coordinate indices. A
    // file with no vertices also fails here, since even index 0 is out of range.
    for (s32 t = 0; t < h.TriangleCount; ++t) {
        const u8* p = triangles.constPointer() + 12 * t;
        for (u32 k = 0; k < 3; ++k) {
            if (le16(p + 2 * k) >= h.VertexCount)
                return fail("MD2 Loader: Vertex index out of range", file);
            if (le16(p + 6 + 2 * k) >= h.TexCoordCount)
                return fail("MD2 Loader: Texture coordinate index out of range", file);
        }
    }

    // The old contents go only now, so a failure above this point leaves an earlier loaded mesh as
    // it was. Clearing first also keeps a second load from appending to the first one's frames and
    // animations.
    FrameList.clearAll();
    BoxList.clearAll();
    FrameData.clearAll();
    InterpolationBuffer->Vertices.clearAll();
    InterpolationBuffer->Indices.clearAll();
    TriangleCount = h.TriangleCount;
    KeyFrameCount = h.FrameCount;

    // Per triangle corner: its vertex and texture coordinates, the same in
    // every key frame.
    const u32 cornerCount = u32(TriangleCount) * 3;
    // The file indexes positions and texture coordinates separately, while a mesh vertex holds
    // both. Flattening to one entry per corner lets a vertex have different texture coordinates in
    // different triangles.
    core::array<u16> cornerVertices;
    core::array<core::vector2df> cornerTexCoords;
    cornerVertices.resizeBuffer(cornerCount);
    cornerTexCoords.resizeBuffer(cornerCount);
    for (u32 c = 0; c < cornerCount; ++c) {
        // Corner 7, for example, is corner 1 of triangle 2: the record starts at byte 24, its
        // vertex index is at byte 26 and its texture coordinate index at byte 32.
        const u8* p = triangles.constPointer() + 12 * (c / 3);
        cornerVertices.append(le16(p + 2 * (c % 3)));
        const u8* st = texCoords.constPointer() + 4 * le16(p + 6 + 2 * (c % 3));
        // Texture coordinates are stored as whole texels; adding a half aims at the texel's
        // centre. Texel 63 of a skin 128 wide becomes 63.5 / 128 = 0.496.
        cornerTexCoords.append(core::vector2df((les16(st) + 0.5f) / f32(h.SkinWidth),
                                               (les16(st + 2) + 0.5f) / f32(h.SkinHeight)));
    }

    // One seek is enough for all key frames: they follow each other, and each read takes the full
    // FrameSize, including any bytes after the last vertex.
    if (!file->seek(h.FrameOffset))
        return fail("MD2 Loader: Error reading frames.", file);
    const u32 vertexCount = u32(h.VertexCount);
    core::array<core::vector3df> positions;
    core::array<core::vector3df> normals;
    positions.resizeBuffer(vertexCount);
    normals.resizeBuffer(vertexCount);
    FrameList.resizeBuffer(u32(KeyFrameCount));
    BoxList.resizeBuffer(u32(KeyFrameCount));
    u8 frame[FrameBufferSize];
    for (s32 f = 0; f < KeyFrameCount; ++f) {
        if (!readExactly(file, frame, u32(h.FrameSize)))
            return fail("MD2 Loader: Error reading frames.", file);
        // Each key frame has its own scale and translation, which map its byte coordinates to
        // model space.
        const core::vector3df scale(lef32(frame), lef32(frame + 4), lef32(frame + 8));
        const core::vector3df translate(lef32(frame + 12), lef32(frame + 16), lef32(frame + 20));

        // Key frames run1, run2, run12 ... make the animation "run".
        const core::stringc frameName = fixedText(frame + 24, 16);
        if (!frameName.empty()) {
            // The animation's name is the part before the first digit. Only neighbouring key
            // frames are joined, so a name that comes back after another animation starts a second
            // entry.
            u32 n = 0;
            while (n < frameName.length() && !(frameName[n] >= '0' && frameName[n] <= '9'))
                ++n;
            const core::stringc animation = frameName.substring(0, s32(n));
            if (!FrameData.empty() && FrameData.getLast().Name == animation) {
                ++FrameData.getLast().End;
            } else {
                SFrameData data;
                data.Name = animation;
                // Begin and End are both inclusive key frame numbers, so an animation of one key
                // frame has them equal.
                data.Begin = f;
                data.End = f;
                // The file gives no speed, so each animation found by name gets this rate in key
                // frames per second.
                data.Fps = 7;
                FrameData.append(data);
            }
        }

        // Both arrays are emptied for each key frame, so that entry i is again vertex i of the
        // current frame.
        positions.erase(0, positions.size());
        normals.erase(0, normals.size());
        core::aabbox3df box;
        for (u32 i = 0; i < vertexCount; ++i) {
            // Three bytes of position and one byte of normal index. With bytes 100, 50, 20, a
            // scale of 0.25 on each axis and a translation of (-10, -5, -24), the position becomes
            // (15, -19, 7.5): the third byte gives Y and the second gives Z.
            const u8* v = frame + FrameHeaderSize + 4 * i;
            // The file's second and third axes are swapped.
            const core::vector3df position(v[0] * scale.X + translate.X, v[2] * scale.Z + translate.Z,
                                           v[1] * scale.Y + translate.Y);
            positions.append(position);
            // The table has entries 0 to 161. A larger byte takes the vertex's position as its
            // normal instead of reading past the table. Table normals have their axes swapped just
            // as the positions do.
            if (v[3] < 162)
                normals.append(core::vector3df(NormalTable[v[3]][0], NormalTable[v[3]][2], NormalTable[v[3]][1]));
            else
                normals.append(position);
            // The first vertex replaces whatever extent a new box has, so the box encloses the
            // frame's vertices and nothing else.
            if (i == 0)
                box.reset(position);
            else
                box.includePoint(position);
        }
        BoxList.append(box);

        // An empty array is appended first and then filled in place, which saves copying a
        // finished frame. The reference is used only until the next append to FrameList.
        FrameList.append(core::array<video::S3DVertex>());
        core::array<video::S3DVertex>& vertices = FrameList.getLast();
        vertices.resizeBuffer(cornerCount);
        for (u32 c = 0; c < cornerCount; ++c) {
            const u16 vertex = cornerVertices[c];
            vertices.append(video::S3DVertex(positions[vertex], normals[vertex], 0xFFFFFFFF, cornerTexCoords[c]));
        }
    }

    // The vertices are already in corner order, so the indices simply count 0, 1, 2 and so on.
    InterpolationBuffer->Indices.resizeBuffer(cornerCount);
    for (u32 i = 0; i < cornerCount; ++i)
        InterpolationBuffer->Indices.append(u16(i));
    // The colour and texture coordinates are set once here, because they are the same in all key
    // frames. Positions and normals stay zero until meshForFrame fills them in, but the vertex
    // count must already be right: the blend loop runs over it.
    InterpolationBuffer->Vertices.resizeBuffer(cornerCount);
    for (const video::S3DVertex& v : FrameList[0])
        InterpolationBuffer->Vertices.append(
            video::S3DVertex(core::vector3df(), core::vector3df(), 0xFFFFFFFF, v.texCoords));

    calculateBoundingBox();
    return true;
}

// Gives the buffer a box for the time before the first meshForFrame call, which replaces it. It
// covers the second key frame if there is one, else the first.
void CAnimatedMeshMD2::calculateBoundingBox()
{
    // Reset to zero, so the box always holds the origin.
    InterpolationBuffer->BoundingBox.reset(0, 0, 0);
    if (KeyFrameCount == 0)
        return;
    const u32 keyFrame = KeyFrameCount > 1 ? 1 : 0;
    for (const video::S3DVertex& v : FrameList[keyFrame])
        InterpolationBuffer->BoundingBox.includePoint(v.position);
}

// Compares with the one material of the mesh; a null answer means that no part of the mesh uses
// the given material.
IMeshBuffer* CAnimatedMeshMD2::meshBufferWithMaterial(const video::SMaterial& material) const
{
    return InterpolationBuffer->Material == material ? InterpolationBuffer : nullptr;
}

// The index is ignored, since all triangles share one buffer. No reference is added for the
// caller.
IMeshBuffer* CAnimatedMeshMD2::meshBuffer(u32) const
{
    return InterpolationBuffer;
}

const core::aabbox3df& CAnimatedMeshMD2::boundingBox() const
{
    return InterpolationBuffer->BoundingBox;
}

// The box set here lasts until the next interpolation, which writes its own.
void CAnimatedMeshMD2::setBoundingBox(const core::aabbox3df& box)
{
    InterpolationBuffer->BoundingBox = box;
}

void CAnimatedMeshMD2::setMaterialFlag(video::EMaterialFlag flag, bool value)
{
    InterpolationBuffer->Material.setFlag(flag, value);
}

void CAnimatedMeshMD2::setHardwareMappingHint(s32 hint, s32 which)
{
    InterpolationBuffer->setHardwareMappingHint(hint, which);
}

void CAnimatedMeshMD2::setDirty(s32 which)
{
    InterpolationBuffer->setDirty(which);
}

// Counts steps, not key frames: each key frame has four, itself and three blends towards the next.
// A file of 198 key frames answers 792.
u32 CAnimatedMeshMD2::frameCount() const
{
    return u32(KeyFrameCount) * 4;
}

// The detail level is ignored. The start and end are steps on the frameCount scale, and -1 for
// both means the whole model. The result is this mesh with its shared buffer rewritten, so two
// users that need different poses must each draw before the other asks for a frame.
IMesh* CAnimatedMeshMD2::meshForFrame(s32 frame, s32, s32 startFrame, s32 endFrame)
{
    // Nothing to interpolate before a file was read.
    if (KeyFrameCount == 0)
        return this;
    const s32 count = s32(frameCount());
    // A frame before the first is the first.
    if (frame < 0)
        frame = 0;
    // Frames past the end start over: with 792 steps, frame 800 becomes 8. A frame equal to the
    // count is let through and limited later to the last key frame.
    if (frame > count)
        frame %= count;
    if (startFrame == -1 && endFrame == -1) {
        startFrame = 0;
        endFrame = count;
    }
    updateInterpolationBuffer(frame, startFrame, endFrame);
    return this;
}

// Needs at least one key frame, as std::clamp requires that its upper bound is not below its lower
// one. meshForFrame ensures this by returning early on an empty mesh.
s32 CAnimatedMeshMD2::limitKeyFrame(s32 keyFrame) const
{
    return std::clamp(keyFrame, 0, KeyFrameCount - 1);
}

// Splits the frame into a key frame (frame / 4) and a fraction (the remainder in quarters), then
// blends from that key frame to the next. Frame 9 in a loop from 0 to 159 lies a quarter of the
// way from key frame 2 to 3. The frame must not be negative, which meshForFrame sees to.
void CAnimatedMeshMD2::updateInterpolationBuffer(s32 frame, s32 startFrame, s32 endFrame)
{
    s32 first = frame >> 2;
    s32 second;
    f32 d;
    if (startFrame == endFrame) {
        // A frame equal to the frame count names the key frame one past the
        // last: limited like the other case.
        first = limitKeyFrame(first);
        // A loop of one frame shows a single key frame without blending. Both ends are the same,
        // so the result is that key frame whatever the fraction.
        second = first;
        d = 1.0f;
    } else {
        // In the loop from 160 to 183, key frames 40 to 45, frame 182 has key frame 45 as its
        // first. The next would be 46, past the loop's end, so it becomes 40 and the pose is
        // halfway between 45 and 40.
        s32 next = first + 1;
        // Past the loop's last key frame the loop wraps to its first.
        if ((endFrame >> 2) < next)
            next = startFrame >> 2;
        first = limitKeyFrame(first);
        second = limitKeyFrame(next);
        d = f32(frame % 4) * 0.25f;
    }

    const video::S3DVertex* a = FrameList[u32(first)].constPointer();
    const video::S3DVertex* b = FrameList[u32(second)].constPointer();
    core::array<video::S3DVertex>& out = InterpolationBuffer->Vertices;
    // All key frames hold the same number of corners as the output, in the same order, so one
    // index serves the three arrays.
    for (u32 i = 0; i < out.size(); ++i) {
        out[i].position = a[i].position + (b[i].position - a[i].position) * d;
        out[i].normal = a[i].normal + (b[i].normal - a[i].normal) * d;
    }
    // The box is blended from the same two key frames and fraction as the vertices, so it follows
    // the pose.
    InterpolationBuffer->BoundingBox = BoxList[u32(second)].interpolated(BoxList[u32(first)], d);
    // The vertices were changed in place, so the buffer must be marked as changed; otherwise a
    // copy held by the driver could go on showing the previous pose.
    InterpolationBuffer->setDirty(EBT_VERTEX_AND_INDEX);
}

// Answers the first animation with this name, converted to steps. Key frames 0 to 39 at 7 per
// second become steps 0 to 159 at 28 per second. The extra 3 takes in the blends after the last
// key frame, which lead back to the first. When nothing matches, the outputs are left untouched.
bool CAnimatedMeshMD2::frameLoopByName(const char* name, s32& outBegin, s32& outEnd, s32& outFps) const
{
    if (!name)
        return false;
    for (const SFrameData& data : FrameData) {
        if (data.Name == name) {
            outBegin = data.Begin << 2;
            outEnd = (data.End << 2) + 3;
            outFps = data.Fps << 2;
            return true;
        }
    }
    return false;
}

// Uses the fixed table and not the loaded file, so the range can lie beyond the model's own key
// frames. Type 1, for example, gives steps 160 to 183 at 40 per second. An unknown type leaves the
// outputs as they were, so the caller should set them beforehand.
void CAnimatedMeshMD2::frameLoopByType(u32 type, s32& outBegin, s32& outEnd, s32& outFps) const
{
    if (type >= StandardAnimationCount)
        return;
    outBegin = StandardAnimations[type][0] << 2;
    outEnd = (StandardAnimations[type][1] << 2) + 3;
    outFps = StandardAnimations[type][2] << 2;
}

s32 CAnimatedMeshMD2::animationCount() const
{
    return s32(FrameData.size());
}

// The text belongs to the mesh's own animation list, so the pointer must not be kept across
// another loadFile or past the life of the mesh.
const char* CAnimatedMeshMD2::animationName(s32 i) const
{
    if (i < 0 || u32(i) >= FrameData.size())
        return nullptr;
    return FrameData[u32(i)].Name.c_str();
}

} // namespace ulx::scene

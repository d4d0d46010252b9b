/*
 * Reads an MD3 file into Mesh and, on request, blends two of its frames into MeshIPol and
 * TagListIPol. readFile drops the earlier data, reads header, tags and the chain of surfaces, then
 * makes one output buffer per surface with the parts that do not change between frames.
 * meshForFrame and tagList both go through buildFrame, which picks two file frames and a blend
 * factor and leaves the work to interpolateSurface and interpolateTags. Current remembers the last
 * request so that a repeated one costs nothing. Until readFile succeeds, both return null.
 */
#include "scene/loaders/CAnimatedMeshMD3.h"

#include "foundation/io/IReadFile.h"
#include "foundation/os/ulxOs.h"
#include "scene/CMeshBuffer.h"
#include "scene/loaders/MeshFileInput.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ulx::scene {

using namespace meshfile;

namespace {

// Four bytes of magic, four of version, 64 of name and nine 32-bit fields: 4 + 4 + 64 + 36 = 108.
constexpr u32 HeaderSize = 108;
// Here 4 + 64 + 40: magic, name and ten 32-bit fields.
constexpr u32 SurfaceHeaderSize = 108;
// A name of 64 bytes, three position floats and nine axis floats: 64 + 12 + 36 = 112.
constexpr u32 TagSize = 112;
constexpr u32 ShaderSize = 68;
// Keeps the step count at 65536 or less.
constexpr u32 MaxShift = 16;

// The result is a constant false, so a caller can log and give up in one return statement.
bool fail(const char* message, io::IReadFile* file, ELogLevel level = ELL_ERROR)
{
    os::logMessageWithHint(message, file->fileName(), level);
    return false;
}

// Turns two angle bytes into a unit vector, with 255 standing for a full turn. Latitude is
// measured from the third axis, so latitude 0 gives (0, 0, 1) whatever the longitude. The result
// is still in the file's axis order; the caller swaps the second and third components.
core::vector3df decodeNormal(u8 latitude, u8 longitude)
{
    const f32 phi = latitude * (2.0f * 3.1415927f / 255.0f);
    const f32 lambda = longitude * (2.0f * 3.1415927f / 255.0f);
    return core::vector3df(std::cos(lambda) * std::sin(phi), std::sin(phi) * std::sin(lambda), std::cos(phi));
}

// Decodes one tag record; p must point at TagSize readable bytes.
SMD3QuaterionTag readTag(const u8* p)
{
    SMD3QuaterionTag tag;
    tag.Name = fixedText(p, 64);
    // The file's second and third axes are swapped.
    tag.Position.set(lef32(p + 64), lef32(p + 72), lef32(p + 68));
    f32 axis[9];
    for (u32 k = 0; k < 9; ++k)
        axis[k] = lef32(p + 76 + 4 * k);
    // Unaltered axes end in 0, 0, 1, which gives (0, 0, 0, 2) here and (0, 0, 0, 1), no rotation,
    // once normalized.
    core::quaternion q(axis[7], 0.0f, -axis[6], 1.0f + axis[8]);
    // A half turn about an axis in the file's x-y plane gives the zero
    // quaternion, which is no rotation at all: take a half turn instead.
    if (q.dot(q) == 0.0f)
        q = core::quaternion(1.0f, 0.0f, 0.0f, 0.0f);
    else
        q.normalize();
    tag.Rotation = q;
    return tag;
}

// The offsets copied here count from the start of the surface, not of the file, which is why
// readFile passes the surface's position as base to readRecords.
void readSurfaceHeader(const u8* p, SMD3MeshHeader& h)
{
    std::memcpy(h.Magic, p, 4);
    std::memcpy(h.Name, p + 4, 64);
    h.Flags = les32(p + 68);
    h.FrameCount = les32(p + 72);
    h.ShaderCount = les32(p + 76);
    h.VertexCount = les32(p + 80);
    h.TriangleCount = les32(p + 84);
    h.TriangleOffset = les32(p + 88);
    h.ShaderOffset = les32(p + 92);
    h.TexCoordOffset = les32(p + 96);
    h.VertexOffset = les32(p + 100);
    h.EndOffset = les32(p + 104);
}

// `count` records of `size` bytes at `offset` into `bytes`; false when they
// do not lie inside [0, limit) or the read comes up short.
bool readRecords(io::IReadFile* file, s64 base, s64 offset, s64 count, s64 size, s64 limit,
                 core::array<u8>& bytes)
{
    // Emptied first, so a count of 0 succeeds with no records; its offset is then not looked at.
    bytes.clearAll();
    if (count == 0)
        return true;
    // Checked before memory is asked for, so a wild count in the file cannot cause a huge
    // allocation.
    if (!recordsFit(offset, count, size, limit))
        return false;
    const u64 total = u64(count) * u64(size);
    bytes.resizeBuffer(u32(total));
    return file->seek(s32(base + offset)) && readExactly(file, bytes.pointer(), total);
}

} // namespace

// Mesh lives as long as this object: readFile empties and refills it, and the destructor gives up
// the reference.
CAnimatedMeshMD3::CAnimatedMeshMD3() : Mesh(new SMD3Mesh())
{
    setDebugName("CAnimatedMeshMD3");
}

CAnimatedMeshMD3::~CAnimatedMeshMD3()
{
    Mesh->releaseReference();
}

// A null file is refused before anything is cleared, so a mesh read earlier stays usable. Any
// later failure leaves FileRead false and whatever was read so far in Mesh, to be dropped by the
// next call.
bool CAnimatedMeshMD3::readFile(u32, io::IReadFile* file)
{
    if (!file)
        return false;
    FileRead = false;
    Current[0] = Current[1] = Current[2] = -1;
    // The arrays hold plain pointers, so the references have to be released before the arrays are
    // cleared.
    for (SMD3MeshBuffer* surface : Mesh->Buffers)
        surface->releaseReference();
    Mesh->Buffers.clearAll();
    Mesh->TagList.Tags.clearAll();
    for (IMeshBuffer* buffer : MeshIPol.MeshBuffers)
        buffer->releaseReference();
    MeshIPol.MeshBuffers.clearAll();
    TagListIPol.Tags.clearAll();

    u8 raw[HeaderSize];
    if (!readExactly(file, raw, HeaderSize) || std::memcmp(raw, "IDP3", 4) != 0)
        return fail("MD3 Loader: invalid header", file, ELL_INFORMATION);
    SMD3Header& h = Mesh->Header;
    std::memcpy(h.Magic, raw, 4);
    h.Version = les32(raw + 4);
    std::memcpy(h.Name, raw + 8, 64);
    h.Flags = les32(raw + 72);
    h.FrameCount = les32(raw + 76);
    h.TagCount = les32(raw + 80);
    h.SurfaceCount = les32(raw + 84);
    h.SkinCount = les32(raw + 88);
    h.FrameOffset = les32(raw + 92);
    h.TagOffset = les32(raw + 96);
    h.SurfaceOffset = les32(raw + 100);
    h.EndOffset = les32(raw + 104);
    Mesh->Name = file->fileName();

    // The counts become unsigned sizes and loop bounds further down, so negative ones must be
    // stopped here.
    if (h.FrameCount < 0 || h.TagCount < 0 || h.SurfaceCount < 0)
        return fail("MD3 Loader: Negative count in header", file);
    // Surfaces and tags are stored per frame: without frames there is no
    // data to show.
    if (h.FrameCount == 0 && (h.TagCount > 0 || h.SurfaceCount > 0))
        return fail("MD3 Loader: No frames", file);
    const s64 fileSize = file->size();

    core::array<u8> bytes;
    // Tags lie frame after frame: with 2 tags and 3 frames there are 6 records, and tag 1 of frame
    // 2 is record 2 * 2 + 1 = 5. The product is taken in 64 bits because two 32-bit counts can
    // overflow 32.
    const s64 tagRecords = s64(h.FrameCount) * h.TagCount;
    if (!readRecords(file, 0, h.TagOffset, tagRecords, TagSize, fileSize, bytes))
        return fail("MD3 Loader: Error reading tags.", file);
    Mesh->TagList.Tags.resizeBuffer(u32(tagRecords));
    for (s64 i = 0; i < tagRecords; ++i)
        Mesh->TagList.append(readTag(bytes.constPointer() + TagSize * i));

    s64 offset = h.SurfaceOffset;
    for (s32 i = 0; i < h.SurfaceCount; ++i) {
        u8 header[SurfaceHeaderSize];
        // The order matters: the bounds check comes before the offset is narrowed for the seek.
        if (!recordsFit(offset, 1, SurfaceHeaderSize, fileSize) || !file->seek(s32(offset)) ||
            !readExactly(file, header, SurfaceHeaderSize))
            return fail("MD3 Loader: Error reading surface header.", file);
        // Handed to Mesh before its contents are checked, so a failure below does not lose it; the
        // next read releases it with the others.
        auto* surface = new SMD3MeshBuffer();
        Mesh->Buffers.append(surface);
        SMD3MeshHeader& sh = surface->Header;
        readSurfaceHeader(header, sh);
        if (sh.ShaderCount < 0 || sh.VertexCount < 0 || sh.TriangleCount < 0)
            return fail("MD3 Loader: Negative count in surface header", file);

        // A surface ends where the next begins; an end offset of 0, or one
        // with no room for a next surface, ends the chain, and the surface
        // then runs to the end of the file. Its records lie inside it.
        const s64 end = sh.EndOffset;
        // In a file of 1000 bytes, a surface at 200 with end 600 needs 200 + 600 + 108 = 908 and
        // the chain goes on. With end 700 it needs 1008, so this is the last surface and its
        // extent is 800. Requiring end to be at least a header long also makes each step move
        // forward.
        const bool chainGoesOn = end >= SurfaceHeaderSize && offset + end + SurfaceHeaderSize <= fileSize;
        const s64 extent = chainGoesOn ? end : fileSize - offset;

        if (!readRecords(file, offset, sh.ShaderOffset, sh.ShaderCount, ShaderSize, extent, bytes))
            return fail("MD3 Loader: Error reading shaders.", file);
        surface->Shaders.resizeBuffer(u32(sh.ShaderCount));
        for (s32 k = 0; k < sh.ShaderCount; ++k)
            surface->Shaders.append(fixedText(bytes.constPointer() + ShaderSize * k, 64));

        // Texture coordinates are stored once per vertex and shared by the frames, unlike the
        // positions below.
        const u32 vertexCount = u32(sh.VertexCount);
        if (!readRecords(file, offset, sh.TexCoordOffset, sh.VertexCount, 8, extent, bytes))
            return fail("MD3 Loader: Error reading texture coordinates.", file);
        surface->TexCoords.resizeBuffer(vertexCount);
        for (u32 k = 0; k < vertexCount; ++k) {
            const u8* p = bytes.constPointer() + 8 * k;
            SMD3TexCoord uv;
            uv.U = lef32(p);
            uv.V = lef32(p + 4);
            surface->TexCoords.append(uv);
        }

        // The frame count comes from the file header, not from the surface's own, because
        // buildFrame chooses frames by the header's count and each surface must have data for
        // them.
        const s64 vertexRecords = s64(h.FrameCount) * sh.VertexCount;
        if (!readRecords(file, offset, sh.VertexOffset, vertexRecords, 8, extent, bytes))
            return fail("MD3 Loader: Error reading vertices.", file);
        surface->Vertices.resizeBuffer(u32(vertexRecords));
        for (s64 k = 0; k < vertexRecords; ++k) {
            const u8* p = bytes.constPointer() + 8 * k;
            SMD3Vertex v;
            v.Position[0] = les16(p);
            v.Position[1] = les16(p + 2);
            v.Position[2] = les16(p + 4);
            v.Normal[0] = p[6];
            v.Normal[1] = p[7];
            surface->Vertices.append(v);
        }

        if (!readRecords(file, offset, sh.TriangleOffset, sh.TriangleCount, 12, extent, bytes))
            return fail("MD3 Loader: Error reading triangles.", file);
        surface->Indices.resizeBuffer(u32(sh.TriangleCount) * 3);
        for (u32 k = 0; k < u32(sh.TriangleCount) * 3; ++k) {
            // Indices count within one frame's vertices, so the limit is VertexCount and not the
            // number of vertex records.
            const s32 index = les32(bytes.constPointer() + 4 * k);
            if (index < 0 || index >= sh.VertexCount)
                return fail("MD3 Loader: Triangle index out of range", file);
            surface->Indices.append(index);
        }

        // A chain that is shorter than the promised count is only warned about; the surfaces read
        // so far are kept.
        if (!chainGoesOn) {
            if (i + 1 < h.SurfaceCount)
                os::logMessageWithHint("MD3 Loader: The surface chain ends before the surface count",
                                       file->fileName(), ELL_WARNING);
            break;
        }
        offset += end;
    }

    // Runs only once the whole file has been accepted. Texture coordinates, colours and indices
    // are set here for good; positions and normals stay zero until the first buildFrame.
    for (const SMD3MeshBuffer* surface : Mesh->Buffers) {
        auto* buffer = new SMeshBuffer();
        const u32 vertexCount = surface->TexCoords.size();
        buffer->Vertices.resizeBuffer(vertexCount);
        for (const SMD3TexCoord& uv : surface->TexCoords)
            buffer->Vertices.append(
                video::S3DVertex(core::vector3df(), core::vector3df(), 0xFFFFFFFF, core::vector2df(uv.U, uv.V)));
        // Indices above 65535 keep their low 16 bits.
        buffer->Indices.resizeBuffer(surface->Indices.size());
        for (const s32 index : surface->Indices)
            buffer->Indices.append(u16(index));
        MeshIPol.addMeshBuffer(buffer);
        // Gives up the creator's reference; the one belonging to MeshIPol is released by the next
        // readFile.
        buffer->releaseReference();
    }

    // Starts from the tags of file frame 0. This is where the output tags get their names, since
    // interpolateTags writes only rotation and position.
    const u32 tagCount = u32(h.TagCount);
    TagListIPol.Tags.resizeBuffer(tagCount);
    for (u32 i = 0; i < tagCount; ++i)
        TagListIPol.append(Mesh->TagList[i]);

    FileRead = true;
    return true;
}

// Ten file frames with shift 2 give 40. The result is capped so that it still fits a signed frame
// number, and a negative count left by a failed read counts as 0.
u32 CAnimatedMeshMD3::frameCount() const
{
    const u64 frames = u64(std::max(Mesh->Header.FrameCount, 0)) << InterpolationShift;
    return u32(std::min<u64>(frames, 0x7FFFFFFF));
}

void CAnimatedMeshMD3::setInterpolationShift(u32 shift, u32 loopMode)
{
    InterpolationShift = std::min(shift, MaxShift);
    LoopMode = loopMode;
    // Frames built under the old shift do not answer for the new one.
    Current[0] = Current[1] = Current[2] = -1;
}

// The same mesh object is returned each time and overwritten when another frame is asked for, so a
// caller who needs two frames at once must copy one.
IMesh* CAnimatedMeshMD3::meshForFrame(s32 frame, s32, s32 startFrame, s32 endFrame)
{
    return buildFrame(frame, startFrame, endFrame) ? &MeshIPol : nullptr;
}

SMD3QuaterionTagList* CAnimatedMeshMD3::tagList(s32 frame, s32, s32 startFrame, s32 endFrame)
{
    return buildFrame(frame, startFrame, endFrame) ? &TagListIPol : nullptr;
}

// Brings mesh and tags to the requested frame together, so asking for both with the same arguments
// does the work once. False only when no file has been read.
bool CAnimatedMeshMD3::buildFrame(s32 frame, s32 startFrame, s32 endFrame)
{
    if (!FileRead)
        return false;
    if (Current[0] == frame && Current[1] == startFrame && Current[2] == endFrame)
        return true;

    const s64 frames = Mesh->Header.FrameCount;
    if (frames > 0) {
        const u32 s = InterpolationShift;
        const s64 step = s64(1) << s;
        // The loop is kept inside the file's frames.
        const s64 first = std::clamp<s64>(s64(startFrame) >> s, 0, frames - 1);
        // A negative end means the last file frame. The default start of -1 is clamped to frame 0.
        const s64 last = endFrame < 0 ? frames - 1 : std::clamp<s64>(s64(endFrame) >> s, 0, frames - 1);
        // Half a step earlier, so each file frame sits in the middle of its
        // steps.
        const s64 f = s64(frame) - step / 2;
        // With shift 2 a step is 4: frame 5 gives f = 3, so t = 0.75 between file frames 0 and 1,
        // and frame 6 gives f = 4, which is file frame 1 exactly. With shift 0 nothing is
        // subtracted and t is 0. Mask and shift both round down, so t stays in [0, 1) for negative
        // f too.
        const f32 t = f32(f & (step - 1)) / f32(step);
        s64 a = f >> s;
        s64 b;
        if (LoopMode) {
            // Outside the loop: between its last and its first frame.
            if (a < first || a > last)
                a = last;
            b = a + 1;
            if (b > last)
                b = first;
        } else {
            // Written as max then min, not as a clamp, so a range whose start lies after its end
            // still gives a valid frame, its last.
            a = std::min(std::max(a, first), last);
            b = std::min(a + 1, last);
        }

        // readFile made one SMeshBuffer per surface in the same order, which is what the shared
        // index and the cast rely on.
        for (u32 i = 0; i < Mesh->Buffers.size(); ++i)
            interpolateSurface(s32(a), s32(b), t, *Mesh->Buffers[i], static_cast<SMeshBuffer&>(*MeshIPol.MeshBuffers[i]));
        // Needs the boxes of the single buffers, so it follows the loop that renews them.
        MeshIPol.recalculateBoundingBox();
        interpolateTags(s32(a), s32(b), t);
    }

    // Recorded last, when mesh and tags both match the request.
    Current[0] = frame;
    Current[1] = startFrame;
    Current[2] = endFrame;
    return true;
}

void CAnimatedMeshMD3::interpolateSurface(s32 a, s32 b, f32 t, const SMD3MeshBuffer& surface,
                                          SMeshBuffer& buffer) const
{
    const u32 vertexCount = buffer.Vertices.size();
    if (vertexCount > 0) {
        // Vertices lie frame after frame, so frame a starts a * vertexCount records in: with 50
        // vertices, frame 3 starts at 150.
        const SMD3Vertex* va = surface.Vertices.constPointer() + u64(a) * vertexCount;
        const SMD3Vertex* vb = surface.Vertices.constPointer() + u64(b) * vertexCount;
        // One sixty-fourth: a stored coordinate of 640 becomes 10.
        constexpr f32 unit = 0.015625f;
        for (u32 i = 0; i < vertexCount; ++i) {
            const SMD3Vertex& A = va[i];
            const SMD3Vertex& B = vb[i];
            // The file's second and third axes are swapped.
            video::S3DVertex& v = buffer.Vertices[i];
            v.position.set((A.Position[0] + t * (B.Position[0] - A.Position[0])) * unit,
                           (A.Position[2] + t * (B.Position[2] - A.Position[2])) * unit,
                           (A.Position[1] + t * (B.Position[1] - A.Position[1])) * unit);
            // Decoded before blending because the angle bytes wrap: 0 and 255 mean the same
            // direction, yet a blend of the bytes would pass through the opposite one.
            const core::vector3df nA = decodeNormal(A.Normal[0], A.Normal[1]);
            const core::vector3df nB = decodeNormal(B.Normal[0], B.Normal[1]);
            v.normal.set(nA.X + t * (nB.X - nA.X), nA.Z + t * (nB.Z - nA.Z), nA.Y + t * (nB.Y - nA.Y));
        }
    }
    buffer.recalculateBoundingBox();
    // Only the vertices are marked; the indices do not change after readFile.
    buffer.setDirty(EBT_VERTEX);
}

void CAnimatedMeshMD3::interpolateTags(s32 a, s32 b, f32 t)
{
    // The output list holds one frame's tags, so its size is also the stride between frames in the
    // full list.
    const u32 tagCount = TagListIPol.size();
    const SMD3QuaterionTagList& tags = Mesh->TagList;
    for (u32 i = 0; i < tagCount; ++i) {
        const SMD3QuaterionTag& A = tags[u32(a) * tagCount + i];
        const SMD3QuaterionTag& B = tags[u32(b) * tagCount + i];
        SMD3QuaterionTag& out = TagListIPol[i];
        out.Rotation.slerp(A.Rotation, B.Rotation, t);
        out.Position = A.Position + (B.Position - A.Position) * t;
    }
}

} // namespace ulx::scene

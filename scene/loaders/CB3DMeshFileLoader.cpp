/*
 * Turns a b3d file into a CSkinnedMesh. createMesh loads the whole file into Data, and readFile
 * walks its nested chunks: textures, then brushes that refer to them, then a tree of nodes that
 * become joints with meshes, weights and keys. ChunkStack holds the open chunks, and reads are
 * checked against the end of the current one. A chunk reader is entered with its chunk pushed and
 * pops it on success; on failure it just returns false and createMesh drops the unfinished mesh.
 * BaseVertices, SlotMap and BufferMap run in parallel and link file vertices to buffer vertices.
 */
#include "scene/loaders/CB3DMeshFileLoader.h"

#include "foundation/core/quaternion.h"
#include "foundation/io/IReadFile.h"
#include "foundation/os/ulxOs.h"
#include "scene/CSkinnedMesh.h"
#include "scene/ISceneManager.h"
#include "scene/SSkinMeshBuffer.h"
#include "scene/loaders/MeshFileInput.h"
#include "video/ETextureCreationFlag.h"
#include "video/IVideoDriver.h"

#include <cstring>

namespace ulx::scene {

using SJoint = ISkinnedMesh::SJoint;

namespace {

// The separator is kept: "models/a.b3d" gives "models/". Without one, cut stays -1 and the result
// is empty.
core::stringc folderOf(const core::stringc& path)
{
    s32 cut = -1;
    for (u32 i = 0; i < path.length(); ++i)
        if (path[i] == '/' || path[i] == '\\')
            cut = s32(i);
    return core::stringc::fromTextAndLength(path.c_str(), u32(cut + 1));
}

// The counterpart of folderOf; with no separator the whole path is returned.
core::stringc filePartOf(const core::stringc& path)
{
    s32 cut = -1;
    for (u32 i = 0; i < path.length(); ++i)
        if (path[i] == '/' || path[i] == '\\')
            cut = s32(i);
    return core::stringc(path.c_str() + cut + 1);
}

} // namespace

CB3DMeshFileLoader::CB3DMeshFileLoader(ISceneManager* sceneManager) : SceneManager(sceneManager)
{
    setDebugName("CB3DMeshFileLoader");
}

bool CB3DMeshFileLoader::isALoadableFileExtension(const char* fileName) const
{
    return meshfile::nameContains(fileName, ".b3d");
}

// On success the caller gets the reference made by new; on failure the result is null. The parsing
// state lives in members, so one loader handles one file at a time.
IAnimatedMesh* CB3DMeshFileLoader::createMesh(io::IReadFile* file)
{
    if (!file)
        return nullptr;
    FileName = file->fileName();
    const s32 size = file->size();
    // A negative size leaves Data empty and is turned down by the next test; an empty file passes
    // it and fails in readFile for want of a header.
    Data.assign(size > 0 ? size_t(size) : 0, 0);
    IAnimatedMesh* result = nullptr;
    if (size >= 0 && meshfile::readExactly(file, Data.data(), Data.size())) {
        AnimatedMesh = new CSkinnedMesh();
        ShowWarning = true;
        if (readFile()) {
            // Called only when every chunk has been read, since joints, weights and keys are added
            // throughout the walk.
            AnimatedMesh->finalize();
            result = AnimatedMesh;
        } else {
            AnimatedMesh->releaseReference();
        }
    } else {
        os::logMessageWithHint("Could not read b3d file.", FileName.c_str(), ELL_ERROR);
    }
    // Reached on success and failure alike, so nothing from this file leaks into the next one. The
    // mesh itself is no longer owned here.
    AnimatedMesh = nullptr;
    ChunkStack.clear();
    Materials.clear();
    Textures.clear();
    BaseVertices.clear();
    SlotMap.clear();
    BufferMap.clear();
    Data.clear();
    Data.shrink_to_fit();
    Pos = 0;
    return result;
}

// ---- bounded reads ---------------------------------------------------------------

bool CB3DMeshFileLoader::failed(const char* message)
{
    os::logMessageWithHint(message, FileName.c_str(), ELL_ERROR);
    return false;
}

// A value that would cross the chunk's end is refused with Pos and out unchanged, so a damaged
// chunk cannot read into its neighbour.
bool CB3DMeshFileLoader::readS32(s32& out)
{
    if (Pos + 4 > chunkEnd())
        return false;
    out = meshfile::les32(&Data[size_t(Pos)]);
    Pos += 4;
    return true;
}

bool CB3DMeshFileLoader::readF32(f32& out)
{
    if (Pos + 4 > chunkEnd())
        return false;
    out = meshfile::lef32(&Data[size_t(Pos)]);
    Pos += 4;
    return true;
}

// After a failure part of out may be filled and Pos moved, which is fine for callers that give up
// the file. A count of 0 succeeds and reads nothing; vertices without texture coordinates use
// that.
bool CB3DMeshFileLoader::readF32s(f32* out, u32 count)
{
    for (u32 i = 0; i < count; ++i)
        if (!readF32(out[i]))
            return false;
    return true;
}

// The text ends at a zero byte or at the chunk's end, whichever comes first, so a missing
// terminator is no error. The zero byte is consumed but not returned.
core::stringc CB3DMeshFileLoader::readString()
{
    const s64 end = chunkEnd();
    const s64 start = Pos;
    while (Pos < end && Data[size_t(Pos)] != 0)
        ++Pos;
    core::stringc text = core::stringc::fromTextAndLength(reinterpret_cast<const char*>(Data.data()) + start,
                                                          u32(Pos - start));
    if (Pos < end)
        ++Pos;
    return text;
}

// Opens the chunk at Pos and leaves Pos on its first content byte. A chunk must lie wholly inside
// its parent, and since nothing is pushed before that is checked, the ends on the stack stay
// nested.
bool CB3DMeshFileLoader::pushChunk()
{
    const s64 parentEnd = chunkEnd();
    if (Pos + 8 > parentEnd)
        return failed("B3dMeshLoader: Chunk header runs past its parent's end. Loading failed");
    SB3dChunk chunk;
    std::memcpy(chunk.tag, &Data[size_t(Pos)], 4);
    const s32 length = meshfile::les32(&Data[size_t(Pos) + 4]);
    chunk.startPosition = Pos;
    // The stored length leaves out the 8 header bytes, while chunk.length includes them: a stored
    // 20 at position 100 gives 28, so the chunk ends at 128.
    chunk.length = s64(length) + 8;
    if (length < 0 || chunk.startPosition + chunk.length > parentEnd)
        return failed("B3dMeshLoader: Chunk length out of range. Loading failed");
    Pos += 8;
    ChunkStack.push_back(chunk);
    return true;
}

// Tags are four bytes with no terminator, hence memcmp. A chunk must be open.
bool CB3DMeshFileLoader::tagIs(const char* tag) const
{
    return std::memcmp(ChunkStack.back().tag, tag, 4) == 0;
}

void CB3DMeshFileLoader::skipChunk(const char* message)
{
    // Copied with a closing zero, since the log needs terminated text.
    const char tag[5] = {ChunkStack.back().tag[0], ChunkStack.back().tag[1], ChunkStack.back().tag[2],
                         ChunkStack.back().tag[3], 0};
    os::logMessageWithHint(message, tag, ELL_INFORMATION);
    // Has to come before the pop, while chunkEnd() still means this chunk.
    Pos = chunkEnd();
    popChunk();
}

// ---- the chunks ------------------------------------------------------------------

bool CB3DMeshFileLoader::readFile()
{
    ChunkStack.clear();
    NormalsInFile = false;
    Pos = 0;
    // The size test comes first so that the comparison has bytes to look at; the tag is then read
    // again by pushChunk as the root chunk.
    if (Data.size() < 8 || std::memcmp(Data.data(), "BB3D", 4) != 0)
        return failed("File is not a b3d file. Loading failed (No header found)");
    if (!pushChunk())
        return false;
    // Its value is not examined, but it must be read to bring Pos to the first child chunk.
    s32 version = 0;
    if (!readS32(version))
        return failed("B3dMeshLoader: Truncated chunk. Loading failed");
    while (insideChunk()) {
        if (!pushChunk())
            return false;
        // Order in the file matters: a brush drops a texture index not yet known, and a mesh fails
        // on a brush not yet known.
        bool ok = true;
        if (tagIs("TEXS"))
            ok = readChunkTEXS();
        else if (tagIs("BRUS"))
            ok = readChunkBRUS();
        else if (tagIs("NODE"))
            ok = readChunkNODE(nullptr, 1);
        else
            skipChunk("Unknown chunk found in mesh base - skipping");
        if (!ok)
            return false;
    }
    popChunk();
    return true;
}

bool CB3DMeshFileLoader::readChunkTEXS()
{
    const core::stringc folder = folderOf(FileName);
    while (insideChunk()) {
        SB3dTexture texture;
        texture.fileName = folder;
        // Only the file part of the stored path is kept and looked for beside the model:
        // "C:\art\wood.png" in "models/a.b3d" becomes "models/wood.png".
        texture.fileName.appendText(filePartOf(readString()).c_str());
        if (!readS32(texture.flags) || !readS32(texture.blend) || !readS32(texture.unused1) ||
            !readS32(texture.unused2) || !readF32(texture.uScale) || !readF32(texture.vScale) ||
            !readS32(texture.unused3))
            return failed("B3dMeshLoader: Truncated texture record. Loading failed");
        Textures.push_back(texture);
    }
    popChunk();
    return true;
}

// The texture count is read once and holds for each brush in the chunk.
bool CB3DMeshFileLoader::readChunkBRUS()
{
    s32 textureCount = 0;
    if (!readS32(textureCount))
        return failed("B3dMeshLoader: Truncated brush chunk. Loading failed");
    if (textureCount < 0)
        return failed("B3dMeshLoader: Negative brush texture count. Loading failed");
    while (insideChunk()) {
        SB3dMaterial brush;
        // The brush name is not kept, but has to be read past.
        readString();
        s32 unused = 0;
        if (!readF32(brush.red) || !readF32(brush.green) || !readF32(brush.blue) || !readF32(brush.alpha) ||
            !readF32(brush.shininess) || !readS32(unused) || !readS32(brush.effects))
            return failed("B3dMeshLoader: Truncated brush. Loading failed");
        // Every index must be read, even those beyond the four a material can hold, or the next
        // brush would start at the wrong place.
        for (s32 t = 0; t < textureCount; ++t) {
            s32 index = 0;
            if (!readS32(index))
                return failed("B3dMeshLoader: Truncated brush. Loading failed");
            if (t < 4) {
                // An index outside the texture list counts as no texture and does not fail the
                // file.
                brush.textures[t] = index >= 0 && size_t(index) < Textures.size() ? index : -1;
            } else if (index != -1 && ShowWarning) {
                os::logMessageWithHint("Too many textures used in one material", FileName.c_str(), ELL_WARNING);
                // One such warning per file is enough; createMesh switches it on again.
                ShowWarning = false;
            }
        }
        // The flagged texture moves to the second place. If no other texture is set, the packing
        // below brings it back to the first.
        if (brush.textures[0] >= 0 && (Textures[size_t(brush.textures[0])].flags & 0x10000))
            std::swap(brush.textures[0], brush.textures[1]);
        // Close the gaps: the set references first, in their order.
        s32 packed[4] = {-1, -1, -1, -1};
        // For example -1, 5, -1, 2 becomes 5, 2, -1, -1. After this a set second reference implies
        // a set first one, which the choice of material type depends on.
        for (u32 t = 0, n = 0; t < 4; ++t)
            if (brush.textures[t] >= 0)
                packed[n++] = brush.textures[t];
        std::memcpy(brush.textures, packed, sizeof(packed));

        video::SMaterial& m = brush.material;
        const SB3dTexture* first = brush.textures[0] >= 0 ? &Textures[size_t(brush.textures[0])] : nullptr;
        const SB3dTexture* second = brush.textures[1] >= 0 ? &Textures[size_t(brush.textures[1])] : nullptr;
        // Stays true when the textures do not settle the material type, leaving it to the brush's
        // alpha.
        bool alphaRule = true;
        if (second) {
            alphaRule = false;
            // With two textures a translucent brush wins over the lightmap types.
            if (brush.alpha != 1.0f) {
                m.Type = video::EMT_TRANS_VERTEX_ALPHA;
                m.ZWriteEnable = false;
            } else {
                m.Lighting = false;
                m.Type = second->blend == 5 ? video::EMT_LIGHTMAP_M2 : video::EMT_LIGHTMAP;
            }
        } else if (first) {
            // The first matching flag decides: flags of 6 contain both 2 and 4 and give
            // EMT_TRANS_ALPHACH.
            if (first->flags & 2) {
                m.Type = video::EMT_TRANS_ALPHACH;
                m.ZWriteEnable = false;
                alphaRule = false;
            } else if (first->flags & 4) {
                m.Type = video::EMT_TRANS_ALPHACH_REF;
                alphaRule = false;
            } else if (first->flags & (0x40 | 0x80)) {
                m.Type = video::EMT_SPHERE_MAP;
                alphaRule = false;
            }
        }
        // Reached without textures, or with a single texture that has none of the flags tested
        // above.
        if (alphaRule) {
            if (brush.alpha != 1.0f) {
                m.Type = video::EMT_TRANS_VERTEX_ALPHA;
                m.ZWriteEnable = false;
            } else {
                m.Type = video::EMT_SOLID;
            }
        }
        m.Diffuse = video::SColorf(brush.red, brush.green, brush.blue, brush.alpha).toColor();
        // The effects are independent bits: 0x11 gives an unlit material that is visible from both
        // sides.
        if (brush.effects & 1) {
            m.Ambient = 0xFFFFFFFF;
            m.Lighting = false;
        } else {
            m.Ambient = m.Diffuse;
        }
        if (brush.effects & 4)
            m.GouraudShading = false;
        if (brush.effects & 0x10)
            m.BackfaceCulling = false;
        m.Shininess = brush.shininess;
        Materials.push_back(brush);
    }
    popChunk();
    return true;
}

// Adds a joint for this node and then its children. The recursion follows the file's nesting, so
// depth is limited to protect the call stack.
bool CB3DMeshFileLoader::readChunkNODE(SJoint* parent, u32 depth)
{
    if (depth > MaxNodeDepth)
        return failed("B3dMeshLoader: Nodes nested too deeply. Loading failed");
    const core::stringc name = readString();
    f32 position[3], scale[3], rotation[4];
    if (!readF32s(position, 3) || !readF32s(scale, 3) || !readF32s(rotation, 4))
        return failed("B3dMeshLoader: Truncated node. Loading failed");
    SJoint* joint = AnimatedMesh->addJoint(parent);
    joint->Name = name;
    joint->Animatedposition.set(position[0], position[1], position[2]);
    joint->Animatedscale.set(scale[0], scale[1], scale[2]);
    // The file stores the real part first, while the quaternion takes it last.
    joint->Animatedrotation = core::quaternion(rotation[1], rotation[2], rotation[3], rotation[0]);

    // Scaled, then rotated, then moved.
    core::matrix4& local = joint->LocalMatrix;
    joint->Animatedrotation.writeMatrix(local);
    // Each row of the rotation matrix is multiplied by one scale component, so scaling acts along
    // the node's own axes before the rotation.
    for (u32 i = 0; i < 4; ++i) {
        local.M[i] *= scale[0];
        local.M[4 + i] *= scale[1];
        local.M[8 + i] *= scale[2];
    }
    local.M[12] = position[0];
    local.M[13] = position[1];
    local.M[14] = position[2];
    // M was written to directly, so the identity mark is cleared by hand.
    local.knownIdentity = false;
    // Must be finished before the child chunks are read: child nodes multiply by it, and meshes
    // move their vertices with it.
    if (parent)
        parent->GlobalMatrix.product(joint->GlobalMatrix, local);
    else
        joint->GlobalMatrix = local;

    while (insideChunk()) {
        if (!pushChunk())
            return false;
        bool ok = true;
        if (tagIs("NODE"))
            ok = readChunkNODE(joint, depth + 1);
        else if (tagIs("MESH"))
            ok = readChunkMESH(joint);
        else if (tagIs("BONE"))
            ok = readChunkBONE(joint);
        else if (tagIs("KEYS"))
            ok = readChunkKEYS(joint);
        else
            skipChunk("Unknown chunk found in node chunk - skipping");
        if (!ok)
            return false;
    }
    popChunk();
    return true;
}

// Finds the brush for an index. -1 means no brush and succeeds with a null pointer; other negative
// values and those past the end fail.
bool CB3DMeshFileLoader::brushAt(const s32 index, SB3dMaterial*& brush)
{
    brush = nullptr;
    if (index == -1)
        return true;
    if (index < 0 || size_t(index) >= Materials.size())
        return failed("B3dMeshLoader: Brush index out of range. Loading failed");
    // Stays valid while a mesh is read, because brushes are added only by BRUS chunks at the top
    // level.
    brush = &Materials[size_t(index)];
    return true;
}

bool CB3DMeshFileLoader::readChunkMESH(SJoint* joint)
{
    // BaseVertices covers the whole file, while triangle indices start from 0 in each mesh. If 100
    // vertices came before, index 5 means base vertex 105.
    const u32 firstVertex = u32(BaseVertices.size());
    s32 brushIndex = 0;
    if (!readS32(brushIndex))
        return failed("B3dMeshLoader: Truncated mesh. Loading failed");
    SB3dMaterial* brush = nullptr;
    if (!brushAt(brushIndex, brush))
        return false;
    // Set by readChunkVRTS when this mesh brings its own normals, so it must not carry over from
    // the mesh before.
    NormalsInFile = false;

    while (insideChunk()) {
        if (!pushChunk())
            return false;
        if (tagIs("VRTS")) {
            if (!readChunkVRTS(joint))
                return false;
        } else if (tagIs("TRIS")) {
            // Each TRIS chunk gets a buffer of its own, so triangles with different brushes stay
            // apart.
            SSkinMeshBuffer* buffer = AnimatedMesh->addMeshBuffer();
            const u32 bufferIndex = AnimatedMesh->meshBufferCount() - 1;
            // The mesh's brush is only the default: readChunkTRIS replaces the material if the
            // chunk names its own brush.
            if (brush) {
                loadTextures(*brush);
                buffer->Material = brush->material;
            }
            if (!readChunkTRIS(buffer, bufferIndex, firstVertex))
                return false;
            // Builds smooth normals from the finished triangles, so it has to follow
            // readChunkTRIS. Corners are shared within this buffer only.
            if (!NormalsInFile) {
                const u32 count = buffer->vertexCount();
                std::vector<core::vector3df> normals(count);
                for (u32 i = 0; i + 2 < buffer->Indices.size(); i += 3) {
                    const u16 a = buffer->Indices[i], b = buffer->Indices[i + 1], c = buffer->Indices[i + 2];
                    if (a >= count || b >= count || c >= count)
                        continue;
                    const core::vector3df& p1 = buffer->vertex(a)->position;
                    core::vector3df n = (buffer->vertex(b)->position - p1).cross(buffer->vertex(c)->position - p1);
                    // Made unit length before it is added, so large and small triangles count
                    // equally at a shared corner.
                    n.normalize();
                    normals[a] += n;
                    normals[b] += n;
                    normals[c] += n;
                }
                for (u32 k = 0; k < count; ++k) {
                    core::vector3df n = normals[k];
                    n.normalize();
                    buffer->vertex(k)->normal = n;
                    if (size_t(firstVertex) + k < BaseVertices.size())
                        BaseVertices[firstVertex + k].normal = n;
                }
            }
        } else {
            skipChunk("Unknown chunk found in mesh - skipping");
        }
    }
    popChunk();
    return true;
}

// Appends the vertices to BaseVertices only. They reach a mesh buffer when a triangle first uses
// them.
bool CB3DMeshFileLoader::readChunkVRTS(SJoint* joint)
{
    s32 flags = 0, sets = 0, setSize = 0;
    if (!readS32(flags) || !readS32(sets) || !readS32(setSize))
        return failed("B3dMeshLoader: Truncated vertex chunk. Loading failed");
    if (sets < 0 || setSize < 0)
        return failed("B3dMeshLoader: Negative texture coordinate set count or size. Loading failed");
    // With at most 2 sets of 3 values, the six floats of t below are enough.
    if (sets >= 3 || setSize >= 4)
        return failed("tex_coord_sets or tex_coord_set_size too big");
    const u32 coordinates = u32(sets * setSize);
    // Flags of 3 with one set of two coordinates give 3 + 3 + 4 + 2 = 12 floats. The position
    // alone makes it at least 3, so the division below is sound.
    const u32 floatsPerVertex = 3 + ((flags & 1) ? 3 : 0) + ((flags & 2) ? 4 : 0) + coordinates;
    // An upper estimate, since the length includes the chunk header. It is bounded by the file's
    // size because pushChunk checked the length.
    const size_t room = size_t(ChunkStack.back().length / 4 / floatsPerVertex + 1);
    BaseVertices.reserve(BaseVertices.size() + room);
    SlotMap.reserve(SlotMap.size() + room);
    BufferMap.reserve(BufferMap.size() + room);

    while (insideChunk()) {
        // Parts the flags leave out keep these values: a zero normal, opaque white and zero
        // texture coordinates.
        f32 p[3], n[3] = {0, 0, 0}, c[4] = {1, 1, 1, 1}, t[6] = {0, 0, 0, 0, 0, 0};
        if (!readF32s(p, 3))
            return failed("B3dMeshLoader: Truncated vertex. Loading failed");
        if (flags & 1) {
            NormalsInFile = true;
            if (!readF32s(n, 3))
                return failed("B3dMeshLoader: Truncated vertex. Loading failed");
        }
        if ((flags & 2) && !readF32s(c, 4))
            return failed("B3dMeshLoader: Truncated vertex. Loading failed");
        if (!readF32s(t, coordinates))
            return failed("B3dMeshLoader: Truncated vertex. Loading failed");
        video::S3DVertex2TCoords v;
        v.position.set(p[0], p[1], p[2]);
        // Vertices are stored already moved by the node's global matrix, so the buffers need no
        // transformation of their own.
        joint->GlobalMatrix.transformPointInPlace(v.position);
        v.normal.set(n[0], n[1], n[2]);
        joint->GlobalMatrix.rotateVector(v.normal);
        v.color = video::SColorf(c[0], c[1], c[2], c[3]).toColor();
        if (sets >= 1 && setSize >= 2)
            v.texCoords.set(t[0], t[1]);
        // The second set begins after setSize values: with sets of three it takes t[3] and t[4],
        // and the third value of each set is ignored.
        if (sets >= 2 && setSize >= 2)
            v.texCoords2.set(t[setSize], t[setSize + 1]);
        BaseVertices.push_back(v);
        // The three arrays must grow together. -1 means that the vertex is in no buffer yet.
        SlotMap.push_back(-1);
        BufferMap.push_back(-1);
    }
    popChunk();
    return true;
}

// Fills one buffer with a chunk's triangles, copying each base vertex on first use and reusing the
// copy afterwards. Two triangles with a common edge thus give 4 vertices and 6 indices.
bool CB3DMeshFileLoader::readChunkTRIS(SSkinMeshBuffer* buffer, const u32 bufferIndex, const u32 firstVertex)
{
    s32 brushIndex = 0;
    if (!readS32(brushIndex))
        return failed("B3dMeshLoader: Truncated triangle chunk. Loading failed");
    SB3dMaterial* brush = nullptr;
    if (!brushAt(brushIndex, brush))
        return false;
    if (brush) {
        loadTextures(*brush);
        buffer->Material = brush->material;
    }
    const SB3dTexture* firstTexture = brush && brush->textures[0] >= 0 ? &Textures[size_t(brush->textures[0])] : nullptr;
    // Four bytes per index, so this is never too small.
    buffer->Indices.resizeBuffer(buffer->Indices.size() + u32(ChunkStack.back().length / 4));

    bool shared = false;
    while (insideChunk()) {
        s32 corner[3];
        if (!readS32(corner[0]) || !readS32(corner[1]) || !readS32(corner[2]))
            return failed("B3dMeshLoader: Truncated triangle. Loading failed");
        for (s32& index : corner) {
            // Added in 64 bits so that an extreme index is caught by the range test and cannot
            // wrap around.
            const s64 v = s64(index) + firstVertex;
            if (v < 0 || size_t(v) >= SlotMap.size())
                return failed("Illegal vertex index found");
            index = s32(v);
            // The vertex already sits in another buffer. Its link is dropped so that it is copied
            // into this one too, and from then on the maps know only the newest copy, which is the
            // one a later bone weight will reach.
            if (SlotMap[size_t(v)] != -1 && BufferMap[size_t(v)] != s32(bufferIndex)) {
                SlotMap[size_t(v)] = -1;
                BufferMap[size_t(v)] = -1;
                shared = true;
            }
            if (SlotMap[size_t(v)] != -1)
                continue;
            const video::S3DVertex2TCoords& base = BaseVertices[size_t(v)];
            // Has to come before the vertex is appended, because it decides which of the two
            // vertex arrays is in use. One vertex with a second coordinate set is enough to
            // convert the buffer.
            if (!base.texCoords2.equals(core::vector2df(0, 0)))
                buffer->convertToTwoTCoords();
            if (buffer->VertexType == video::EVT_2TCOORDS)
                buffer->Vertices_2TCoords.append(base);
            else
                buffer->Vertices_Standard.append(base);
            SlotMap[size_t(v)] = s32(buffer->vertexCount() - 1);
            BufferMap[size_t(v)] = s32(bufferIndex);
            if (brush) {
                video::S3DVertex* added = buffer->vertex(buffer->vertexCount() - 1);
                // Only fully opaque vertices take the brush's alpha: 0.5 becomes 127. A vertex
                // with an alpha of its own keeps it.
                if (added->color.alpha() == 255) {
                    const f32 alpha = brush->alpha * 255.0f;
                    // Truncated like SColorf::toColor; out-of-range values give 0.
                    added->color.setAlpha(alpha > -2147483648.0f && alpha < 2147483648.0f ? u32(s32(alpha)) : 0u);
                }
                // Scales the buffer's copy and not the base vertex, so a later copy for another
                // buffer starts from the unscaled values.
                if (firstTexture) {
                    added->texCoords.X *= firstTexture->uScale;
                    added->texCoords.Y *= firstTexture->vScale;
                }
            }
        }
        // The corners hold base indices up to here; the buffer needs its own slots.
        for (const s32 index : corner)
            buffer->Indices.append(u16(SlotMap[size_t(index)]));
    }
    if (shared)
        os::logMessage("B3dMeshLoader: Warning, different meshbuffers linking to the same vertex, this will cause "
                       "problems with animated meshes",
                       ELL_INFORMATION);
    popChunk();
    return true;
}

// Weights name file vertices, and SlotMap knows them only after their triangles were read, so the
// MESH chunk has to come before the BONE chunks that refer to it.
bool CB3DMeshFileLoader::readChunkBONE(SJoint* joint)
{
    while (insideChunk()) {
        s32 vertex = 0;
        f32 strength = 0;
        if (!readS32(vertex) || !readF32(strength))
            return failed("B3dMeshLoader: Truncated bone weight. Loading failed");
        ISkinnedMesh::SWeight* weight = AnimatedMesh->addWeight(joint);
        weight->strength = strength;
        // A vertex outside the base list is one that no triangle used.
        if (vertex < 0 || size_t(vertex) >= SlotMap.size() || SlotMap[size_t(vertex)] == -1) {
            os::logMessage("B3dMeshLoader: Weight has bad vertex id (no link to meshbuffer index found)",
                           ELL_INFORMATION);
            weight->vertex_id = 0;
            weight->buffer_id = 0;
        } else {
            // Both maps are set and reset together, so testing SlotMap above covers BufferMap as
            // well.
            weight->vertex_id = u32(SlotMap[size_t(vertex)]);
            weight->buffer_id = u16(BufferMap[size_t(vertex)]);
        }
    }
    popChunk();
    return true;
}

// The flags are read once and fix the layout of each key in the chunk: 5 means frame, position and
// rotation, 4 + 12 + 16 = 32 bytes.
bool CB3DMeshFileLoader::readChunkKEYS(SJoint* joint)
{
    s32 flags = 0;
    if (!readS32(flags))
        return failed("B3dMeshLoader: Truncated key chunk. Loading failed");
    while (insideChunk()) {
        s32 frame = 0;
        f32 p[3] = {}, s[3] = {}, r[4] = {};
        // The parts are read in file order, and the short circuit skips those the flags leave out.
        if (!readS32(frame) || ((flags & 1) && !readF32s(p, 3)) || ((flags & 2) && !readF32s(s, 3)) ||
            ((flags & 4) && !readF32s(r, 4)))
            return failed("B3dMeshLoader: Truncated key. Loading failed");
        if (flags & 1) {
            ISkinnedMesh::SPositionKey* key = AnimatedMesh->addPositionKey(joint);
            key->frame = f32(frame);
            key->position.set(p[0], p[1], p[2]);
        }
        if (flags & 2) {
            ISkinnedMesh::SScaleKey* key = AnimatedMesh->addScaleKey(joint);
            key->frame = f32(frame);
            key->scale.set(s[0], s[1], s[2]);
        }
        if (flags & 4) {
            // Position, scale and rotation go to separate key lists of the joint, so a chunk may
            // supply just one of them.
            ISkinnedMesh::SRotationKey* key = AnimatedMesh->addRotationKey(joint);
            key->frame = f32(frame);
            key->rotation = core::quaternion(r[1], r[2], r[3], r[0]);
        }
    }
    popChunk();
    return true;
}

// Loads the brush's textures into its own material, where they stay for later buffers with the
// same brush. Callers must therefore copy the material after this call. Without a driver the
// layers are left as they are.
void CB3DMeshFileLoader::loadTextures(SB3dMaterial& brush)
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    if (!driver)
        return;
    // These flags belong to the driver and affect other loading too, so they are saved here and
    // put back at the end.
    const bool was32Bit = driver->textureFlag(video::ETCF_ALWAYS_32_BIT);
    const bool wasMipMaps = driver->textureFlag(video::ETCF_CREATE_MIP_MAPS);
    driver->setTextureFlag(video::ETCF_ALWAYS_32_BIT, true);
    for (u32 i = 0; i < 4; ++i) {
        if (brush.textures[i] < 0)
            continue;
        const SB3dTexture& texture = Textures[size_t(brush.textures[i])];
        video::SMaterialLayer& layer = brush.material.Layers[i];
        // A layer that already has its texture is left alone, so repeated calls for one brush take
        // no further references.
        if (texture.fileName.empty() || layer.Texture)
            continue;
        // Set anew for each texture, because the mip map choice comes from that texture's own
        // flags.
        driver->setTextureFlag(video::ETCF_CREATE_MIP_MAPS, (texture.flags & 8) != 0);
        layer.Texture = driver->findOrLoadTexture(texture.fileName.c_str());
        if (layer.Texture)
            layer.Texture->addReference();
        if (texture.flags & (0x10 | 0x20))
            layer.TextureWrap = video::ETW_CLAMP;
    }
    driver->setTextureFlag(video::ETCF_CREATE_MIP_MAPS, wasMipMaps);
    driver->setTextureFlag(video::ETCF_ALWAYS_32_BIT, was32Bit);
}

} // namespace ulx::scene

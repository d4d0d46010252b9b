/*
 * Builds a static or skinned mesh from a binary chunk file, a material script and a skeleton file.
 * createMesh loads the mesh bytes at once and fixes the byte order; the script is parsed first,
 * then the chunks are read into plain records, with the skeleton on the way, and buffers, joints,
 * weights and keys are made from these after the last chunk. Records, bones, animations and the
 * unfinished result are members, so a loader handles one load at a time. A failed read latches the
 * input's stop flag; the nested readers then return, and what was read is still built.
 */
#include "scene/loaders/COgreMeshFileLoader.h"

#include "foundation/core/parseFloat.h"
#include "foundation/io/IFileSystem.h"
#include "foundation/io/IReadFile.h"
#include "foundation/os/ulxOs.h"
#include "scene/CMeshBuffer.h"
#include "scene/CSkinnedMesh.h"
#include "scene/SAnimatedMesh.h"
#include "scene/SMesh.h"
#include "scene/SSkinMeshBuffer.h"
#include "video/IVideoDriver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace ulx::scene {

namespace {

// In the mesh file a chunk is a 16-bit id, a 32-bit length that counts these six bytes too, and
// the contents. The header chunk is the exception: its id is followed by a version line and no
// length.
constexpr u16 ChunkHeader = 0x1000;
constexpr u16 ChunkMesh = 0x3000;
constexpr u16 ChunkSubMesh = 0x4000;
constexpr u16 ChunkSubMeshOperation = 0x4010;
constexpr u16 ChunkSubMeshBoneAssignment = 0x4100;
constexpr u16 ChunkTextureAlias = 0x4200;
constexpr u16 ChunkGeometry = 0x5000;
constexpr u16 ChunkVertexDeclaration = 0x5100;
constexpr u16 ChunkVertexElement = 0x5110;
constexpr u16 ChunkVertexBuffer = 0x5200;
constexpr u16 ChunkVertexBufferData = 0x5210;
constexpr u16 ChunkSkeletonLink = 0x6000;
constexpr u16 ChunkMeshBoneAssignment = 0x7000;
constexpr u16 ChunkBounds = 0x9000;

// Ids of the skeleton file. They reuse numbers of the mesh file, as 0x3000 is a mesh there and a
// bone's parent here, so an id means something only together with the file it came from.
constexpr u16 ChunkBone = 0x2000;
constexpr u16 ChunkBoneParent = 0x3000;
constexpr u16 ChunkAnimation = 0x4000;
constexpr u16 ChunkAnimationTrack = 0x4100;
constexpr u16 ChunkKeyframe = 0x4110;

constexpr u16 SemanticPosition = 1;
constexpr u16 SemanticNormal = 4;
constexpr u16 SemanticTextureCoordinates = 7;

constexpr u32 ChunkHeaderSize = 6;
// What 16-bit indices reach.
constexpr u32 MaxBufferVertices = 65536;

// Codes 9 to 13 are tab, line feed, vertical tab, form feed and carriage return, so the extra
// character of Windows line ends counts as blank.
bool isScriptBlank(char c)
{
    return (c >= 9 && c <= 13) || c == ' ';
}

f32 scriptFloat(const std::string& token)
{
    f32 value = 0;
    core::parseFloat(token.c_str(), value);
    return value;
}

u32 scriptInteger(const std::string& token)
{
    s32 value = 0;
    core::parseInt(token.c_str(), value);
    return static_cast<u32>(value);
}

// Empty if the file reports no size. A read that falls short cuts the vector to the bytes that
// came, so its size is the end of the real data.
std::vector<u8> wholeFile(io::IReadFile* file)
{
    std::vector<u8> bytes;
    const s32 size = file->size();
    if (size <= 0)
        return bytes;
    file->seek(0, false);
    bytes.resize(static_cast<size_t>(size));
    const s32 got = file->read(bytes.data(), size);
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return bytes;
}

// known tells the callers whether the word was one of these shorthands. Otherwise it counts as the
// first of two blend factors, and they read one more token.
video::EMaterialType blendType(const std::string& value, bool& known)
{
    known = true;
    if (value == "add")
        return video::EMT_TRANS_ADD;
    if (value == "modulate")
        return video::EMT_SOLID;
    if (value == "alpha_blend")
        return video::EMT_TRANS_ALPHACH;
    if (value == "colour_blend")
        return video::EMT_TRANS_VERTEX_ALPHA;
    known = false;
    return video::EMT_SOLID;
}

} // namespace

// The bytes of one file, read at once, with a position. A read that would
// pass the end of the chunk it belongs to fails and stops the reading.
struct COgreMeshFileLoader::SInput
{
    std::vector<u8> Bytes;
    u32 Pos = 0;
    bool Swapped = false;
    // Not cleared once set, so after one failed read the later ones fail as well and the loops
    // that test it come to an end.
    bool Stopped = false;

    u32 size() const { return static_cast<u32>(Bytes.size()); }

    // end has to lie within Bytes, which holds because it is the file size or the end of a chunk
    // checked by readChunkHeader. The minimum keeps the subtraction from wrapping if Pos is
    // already past end. At Pos 10 with end 12, a read of 4 stops the input and moves nothing.
    bool take(void* out, u32 n, u32 end)
    {
        if (Stopped || n > end - std::min(Pos, end)) {
            Stopped = true;
            return false;
        }
        std::memcpy(out, Bytes.data() + Pos, n);
        Pos += n;
        return true;
    }
    template <class T>
    bool value(T& out, u32 end)
    {
        u8 raw[sizeof(T)];
        if (!take(raw, sizeof(T), end))
            return false;
        if (Swapped)
            std::reverse(raw, raw + sizeof(T));
        std::memcpy(&out, raw, sizeof(T));
        return true;
    }
    // n values in one copy, swapped in place for swapped files.
    template <class T>
    bool values(std::vector<T>& out, u32 n, u32 end)
    {
        // Checked before the resize, so a false count cannot ask for more memory than the chunk
        // has bytes. The product is 64-bit: 0x40000000 values of 4 bytes would otherwise come to
        // 0.
        if (Stopped || u64(n) * sizeof(T) > u64(end - std::min(Pos, end))) {
            Stopped = true;
            return false;
        }
        out.resize(n);
        if (n == 0)
            return true;
        std::memcpy(out.data(), Bytes.data() + Pos, size_t(n) * sizeof(T));
        Pos += n * u32(sizeof(T));
        if (Swapped)
            for (T& v : out) {
                u8* raw = reinterpret_cast<u8*>(&v);
                std::reverse(raw, raw + sizeof(T));
            }
        return true;
    }
    bool floats(f32* out, u32 n, u32 end)
    {
        for (u32 i = 0; i < n; ++i)
            if (!value(out[i], end))
                return false;
        return true;
    }
    // Three floats with x negated.
    bool mirroredVector(core::vector3df& out, u32 end)
    {
        f32 v[3];
        if (!floats(v, 3, end))
            return false;
        out.set(-v[0], v[1], v[2]);
        return true;
    }
    // x, y, z, w with x negated.
    bool mirroredQuaternion(core::quaternion& out, u32 end)
    {
        f32 v[4];
        if (!floats(v, 4, end))
            return false;
        out = core::quaternion(-v[0], v[1], v[2], v[3]);
        return true;
    }
    // The bytes to a line feed (consumed, not stored) or to the end.
    void line(std::string& out, u32 end)
    {
        // Without a line feed the text runs to the end of the chunk. A carriage return is stored
        // like another character.
        out.clear();
        if (Stopped)
            return;
        const u32 stop = std::min(end, size());
        while (Pos < stop) {
            const char c = static_cast<char>(Bytes[Pos++]);
            if (c == '\n')
                return;
            out.push_back(c);
        }
    }
};

struct COgreMeshFileLoader::SChunk
{
    // Start is where the id stands and Length counts from there, so end() is the first byte after
    // the chunk. readChunkHeader makes sure that it lies within the parent.
    u16 Id = 0;
    u32 Length = 0;
    u32 Start = 0;
    u32 end() const { return Start + Length; }
};

COgreMeshFileLoader::COgreMeshFileLoader(io::IFileSystem* fileSystem, video::IVideoDriver* driver)
    : FileSystem(fileSystem), Driver(driver)
{
    setDebugName("COgreMeshFileLoader");
    if (FileSystem)
        FileSystem->addReference();
    if (Driver)
        Driver->addReference();
}

COgreMeshFileLoader::~COgreMeshFileLoader()
{
    releaseMeshRecords();
    releaseResult();
    if (FileSystem)
        FileSystem->releaseReference();
    if (Driver)
        Driver->releaseReference();
}

bool COgreMeshFileLoader::isALoadableFileExtension(const char* fileName) const
{
    return fileName && std::strstr(fileName, ".mesh");
}

// Drops a result that was not handed out: createMesh sets both pointers to null before it returns
// a mesh, so this cannot release one the caller owns.
void COgreMeshFileLoader::releaseResult()
{
    if (StaticResult)
        StaticResult->releaseReference();
    if (SkinnedResult)
        SkinnedResult->releaseReference();
    StaticResult = nullptr;
    SkinnedResult = nullptr;
}

void COgreMeshFileLoader::releaseMeshRecords()
{
    Meshes.clear();
    Meshes.shrink_to_fit();
}

// Null for no file, a wrong first id or an unlisted version, and also when there is no mesh chunk.
// The early returns come before the records are reset. The caller owns the one reference to the
// returned mesh.
IAnimatedMesh* COgreMeshFileLoader::createMesh(io::IReadFile* file)
{
    if (!file)
        return nullptr;
    SInput in;
    in.Bytes = wholeFile(file);
    if (in.size() < 2)
        return nullptr;
    // The id 0x1000 is stored low byte first as 00 10. A file of the other byte order has 10 00,
    // which reads here as 0x0010.
    const u16 id = u16(in.Bytes[0] | (in.Bytes[1] << 8));
    if (id == ChunkHeader)
        Swapped = false;
    else if (id == 0x0010)
        Swapped = true;
    else
        return nullptr;
    in.Swapped = Swapped;
    in.Pos = 2;
    in.line(VersionLine, in.size());
    if (VersionLine != "[MeshSerializer_v1.30]" && VersionLine != "[MeshSerializer_v1.40]" &&
        VersionLine != "[MeshSerializer_v1.41]")
        return nullptr;

    releaseMeshRecords();
    releaseResult();
    Bones.clear();
    Animations.clear();
    TextureCoordinateCount = 0;
    BadChunkReported = false;
    BadValueReported = false;
    // Sub-meshes may share one vertex block, and each copies it, so a small file could ask for a
    // great many vertices. The budget for the whole load is four per file byte plus one full
    // buffer: 1000 bytes allow 69536.
    VertexBudget = 4 * u64(in.size()) + MaxBufferVertices;

    rememberMeshDirectory(file);
    // Goes before the chunks because readTopChunks ends by building the buffers, and those look
    // their materials up by name.
    readMaterialScript(file);
    readTopChunks(in, file);
    // Not earlier: the bone weights are taken from these records while building.
    releaseMeshRecords();

    IAnimatedMesh* result = nullptr;
    if (SkinnedResult) {
        SkinnedResult->recalculateBoundingBoxFromBuffers();
        result = SkinnedResult;
    } else if (StaticResult) {
        for (u32 i = 0; i < StaticResult->meshBufferCount(); ++i)
            StaticResult->meshBuffer(i)->recalculateBoundingBox();
        StaticResult->recalculateBoundingBox();
        result = new SAnimatedMesh(StaticResult, EAMT_OGRE);
        StaticResult->releaseReference();
    }
    Bones.clear();
    Animations.clear();
    // The result now belongs to the caller; a pointer left here would be released by the next load
    // or the destructor.
    StaticResult = nullptr;
    SkinnedResult = nullptr;
    return result;
}

void COgreMeshFileLoader::rememberMeshDirectory(io::IReadFile* file)
{
    MeshDirectory = file->fileName() ? file->fileName() : "";
    // A backslash counts only if there is no slash at all; models/robot.mesh gives models.
    size_t cut = MeshDirectory.rfind('/');
    if (cut == std::string::npos)
        cut = MeshDirectory.rfind('\\');
    if (cut != std::string::npos)
        MeshDirectory.resize(cut);
}

// ---- chunks -------------------------------------------------------------------

bool COgreMeshFileLoader::readChunkHeader(SInput& in, SChunk& chunk, u32 parentEnd)
{
    // Start is taken before the id is read, since Length counts from there. For a chunk at 100 in
    // a parent ending at 150, lengths from 6 to 50 are accepted.
    chunk.Start = in.Pos;
    if (!in.value(chunk.Id, parentEnd) || !in.value(chunk.Length, parentEnd))
        return false;
    // A length below the header would step backwards or never move on, and
    // one past the parent or the file claims bytes that are not there.
    if (chunk.Length < ChunkHeaderSize || chunk.Length > parentEnd - chunk.Start) {
        if (!BadChunkReported)
            os::logMessageWithHint("Ogre loader: a chunk does not fit where it stands; reading ends there", VersionLine.c_str(),
                                   ELL_WARNING);
        BadChunkReported = true;
        in.Stopped = true;
        return false;
    }
    return true;
}

void COgreMeshFileLoader::skipChunk(SInput& in, const SChunk& chunk)
{
    in.Pos = chunk.end();
}

void COgreMeshFileLoader::readTopChunks(SInput& in, io::IReadFile* file)
{
    // The first chunk that is not a mesh ends the reading, and what came before it is still built.
    while (!in.Stopped && in.Pos < in.size()) {
        SChunk chunk;
        if (!readChunkHeader(in, chunk, in.size()) || chunk.Id != ChunkMesh)
            break;
        Meshes.emplace_back();
        readMeshChunk(in, chunk, Meshes.back(), file);
    }
    // Every mesh chunk would build a result from all records read so far,
    // and only the last one is handed out: that last one is built once,
    // after the last chunk, instead of a result per chunk.
    if (Meshes.empty())
        return;
    // Bones are filled by readSkeletonFile during readMeshChunk, so only now is it known which
    // kind of mesh is needed. buildResultMesh goes by which pointer is set.
    if (!Bones.empty())
        SkinnedResult = new CSkinnedMesh();
    else
        StaticResult = new SMesh();
    buildResultMesh();
}

void COgreMeshFileLoader::readBoneAssignment(SInput& in, const SChunk& chunk, std::vector<OgreBoneAssignment>& out)
{
    OgreBoneAssignment a;
    if (in.value(a.Vertex, chunk.end()) && in.value(a.Bone, chunk.end()) && in.value(a.Weight, chunk.end()))
        out.push_back(a);
}

void COgreMeshFileLoader::readMeshChunk(SInput& in, const SChunk& chunk, OgreMesh& mesh, io::IReadFile* file)
{
    u8 animated = 0;
    in.value(animated, chunk.end());
    mesh.SkeletallyAnimated = animated != 0;
    bool linkSeen = false;
    while (!in.Stopped && in.Pos < chunk.end()) {
        SChunk sub;
        if (!readChunkHeader(in, sub, chunk.end()))
            break;
        switch (sub.Id) {
        // No skip to the sub-mesh's end afterwards: readSubMeshChunk stops early at an id it does
        // not know, and this loop then reads that chunk.
        case ChunkSubMesh:
            mesh.SubMeshes.emplace_back();
            readSubMeshChunk(in, sub, mesh.SubMeshes.back());
            break;
        case ChunkGeometry:
            readVertexData(in, sub, mesh.VertexData);
            break;
        case ChunkSkeletonLink: {
            std::string name;
            in.line(name, sub.end());
            // The skeleton is read right here, in the middle of the mesh chunk, and fills Bones
            // and Animations.
            readSkeletonFile(file, name);
            linkSeen = true;
            break;
        }
        case ChunkMeshBoneAssignment:
            readBoneAssignment(in, sub, mesh.BoneAssignments);
            break;
        case ChunkBounds: {
            f32 v[7];
            if (in.floats(v, 7, sub.end())) {
                mesh.BoundsMin.set(-v[0], v[1], v[2]);
                mesh.BoundsMax.set(-v[3], v[4], v[5]);
                mesh.Radius = v[6];
            }
            break;
        }
        default:
            skipChunk(in, sub);
            break;
        }
    }
    // A mesh that names no skeleton may still have one under its own name. If there is none,
    // readSkeletonFile only logs it and the mesh becomes static, unless another mesh chunk brought
    // bones.
    if (!linkSeen && FileSystem) {
        const char* name = file->fileName() ? file->fileName() : "";
        readSkeletonFile(file, FileSystem->fileBaseName(name, false).c_str());
    }
}

void COgreMeshFileLoader::readSubMeshChunk(SInput& in, const SChunk& chunk, OgreSubMesh& subMesh)
{
    const u32 end = chunk.end();
    in.line(subMesh.Material, end);
    u8 shares = 0, wide = 0;
    u32 count = 0;
    if (!in.value(shares, end) || !in.value(count, end) || !in.value(wide, end))
        return;
    subMesh.SharesVertexData = shares != 0;
    subMesh.Indices32Bit = wide != 0;
    if (subMesh.Indices32Bit) {
        in.values(subMesh.Indices, count, end);
    } else {
        std::vector<u16> narrow;
        if (in.values(narrow, count, end))
            subMesh.Indices.assign(narrow.begin(), narrow.end());
    }
    while (!in.Stopped && in.Pos < end) {
        if (end - in.Pos < ChunkHeaderSize) {
            in.Stopped = true;
            return;
        }
        // The id is only peeked at: the position goes back to where it was, and readChunkHeader
        // reads the id again if it belongs to the sub-mesh.
        u16 id = 0;
        const u32 at = in.Pos;
        in.value(id, end);
        in.Pos = at;
        if (id != ChunkSubMeshOperation && id != ChunkSubMeshBoneAssignment && id != ChunkTextureAlias &&
            id != ChunkGeometry)
            return; // the mesh chunk reads it
        SChunk sub;
        if (!readChunkHeader(in, sub, end))
            return;
        switch (sub.Id) {
        case ChunkSubMeshOperation:
            if (in.value(subMesh.Operation, sub.end()) && subMesh.Operation != 4)
                os::logMessage("Primitive type != trilist not yet implemented", ELL_WARNING);
            break;
        case ChunkSubMeshBoneAssignment:
            readBoneAssignment(in, sub, subMesh.BoneAssignments);
            break;
        case ChunkTextureAlias: {
            OgreTextureAlias alias;
            in.line(alias.First, sub.end());
            in.line(alias.Second, sub.end());
            subMesh.TextureAliases.push_back(alias);
            break;
        }
        default:
            readVertexData(in, sub, subMesh.VertexData);
            break;
        }
    }
}

// The vertex count has to be read first, as readVertexBufferChunk sizes its data by it.
void COgreMeshFileLoader::readVertexData(SInput& in, const SChunk& chunk, OgreVertexData& data)
{
    if (!in.value(data.VertexCount, chunk.end()))
        return;
    while (!in.Stopped && in.Pos < chunk.end()) {
        SChunk sub;
        if (!readChunkHeader(in, sub, chunk.end()))
            return;
        if (sub.Id == ChunkVertexDeclaration)
            readElementList(in, sub, data);
        else if (sub.Id == ChunkVertexBuffer)
            readVertexBufferChunk(in, sub, data);
        else
            skipChunk(in, sub);
    }
}

void COgreMeshFileLoader::readElementList(SInput& in, const SChunk& chunk, OgreVertexData& data)
{
    // Starts again for each declaration, so that the sets of a further geometry are not added to
    // the last one's.
    TextureCoordinateCount = 0;
    while (!in.Stopped && in.Pos < chunk.end()) {
        SChunk sub;
        if (!readChunkHeader(in, sub, chunk.end()))
            return;
        if (sub.Id != ChunkVertexElement) {
            skipChunk(in, sub);
            continue;
        }
        OgreVertexElement e;
        if (!in.value(e.Source, sub.end()) || !in.value(e.Type, sub.end()) || !in.value(e.Semantic, sub.end()) ||
            !in.value(e.Offset, sub.end()) || !in.value(e.Index, sub.end()))
            return;
        // From bytes to floats: a normal at byte 12 is at float 3.
        e.Offset /= 4;
        if (e.Semantic == SemanticTextureCoordinates)
            ++TextureCoordinateCount;
        data.Elements.push_back(e);
    }
}

void COgreMeshFileLoader::readVertexBufferChunk(SInput& in, const SChunk& chunk, OgreVertexData& data)
{
    OgreVertexBuffer buffer;
    if (!in.value(buffer.BindIndex, chunk.end()) || !in.value(buffer.VertexSize, chunk.end()))
        return;
    buffer.VertexSize /= 4;
    SChunk sub;
    if (!readChunkHeader(in, sub, chunk.end()))
        return;
    // A vertex size of 32 bytes is 8 floats, so 100 vertices take 800. A product past 32 bits is
    // held at the top value instead of wrapping to a small one, and values then refuses it.
    if (sub.Id == ChunkVertexBufferData)
        in.values(buffer.Data, u32(std::min<u64>(u64(buffer.VertexSize) * data.VertexCount, 0xFFFFFFFFu)), sub.end());
    if (!in.Stopped)
        skipChunk(in, sub);
    // Added even if its data could not be read; it is then empty, and forElementValues takes
    // nothing from it.
    data.Buffers.push_back(std::move(buffer));
}

// ---- material scripts ---------------------------------------------------------

struct COgreMeshFileLoader::SScript
{
    std::vector<u8> Bytes;
    u32 Pos = 0;

    bool atEnd() const { return Pos >= Bytes.size(); }
    char at(u32 i) const { return static_cast<char>(Bytes[i]); }
};

// Leaves the next word, or the text between quotes, in token. It is empty at the end of the script
// and, with stopAtLineEnd, if the line ends first; the line feed is then not consumed, so the next
// call still finds the following line's word. Braces are plain words and need blanks around them.
void COgreMeshFileLoader::nextScriptToken(SScript& s, std::string& token, bool stopAtLineEnd)
{
    token.clear();
    const u32 size = static_cast<u32>(s.Bytes.size());
    for (;;) {
        while (s.Pos < size && isScriptBlank(s.at(s.Pos))) {
            if (stopAtLineEnd && s.at(s.Pos) == '\n')
                return;
            ++s.Pos;
        }
        if (s.Pos >= size)
            return;
        bool quoted = false;
        if (s.at(s.Pos) == '"') {
            quoted = true;
            ++s.Pos;
        }
        bool again = false;
        while (s.Pos < size) {
            const char c = s.at(s.Pos);
            if (!quoted && c == '/' && s.Pos + 1 < size && s.at(s.Pos + 1) == '/') {
                s.Pos += 2;
                while (s.Pos < size && s.at(s.Pos) != '\n')
                    ++s.Pos;
                if (s.Pos < size)
                    ++s.Pos;
                if (token.empty()) {
                    again = true;
                    break;
                }
                // A comment right after a word joins it to the next line's.
                if (s.Pos >= size || isScriptBlank(s.at(s.Pos)))
                    return;
                token.push_back(s.at(s.Pos++));
                continue;
            }
            // A single slash is part of the word, as in textures/wood.png. When the word or the
            // quoted text ends right after it, the blank or quote is consumed here as well.
            if (c == '/') {
                token.push_back(c);
                ++s.Pos;
                if (s.Pos < size && ((!quoted && isScriptBlank(s.at(s.Pos))) || (quoted && s.at(s.Pos) == '"'))) {
                    ++s.Pos;
                    return;
                }
                continue;
            }
            if (!quoted && isScriptBlank(c))
                return;
            ++s.Pos;
            if (quoted && c == '"')
                return;
            token.push_back(c);
        }
        if (!again)
            return;
    }
}

// True means that the colour comes from the vertices and colour is left as it was. Otherwise three
// numbers are read and a fourth only if it stands on the same line.
bool COgreMeshFileLoader::readScriptColour(SScript& s, video::SColor& colour)
{
    std::string token;
    nextScriptToken(s, token);
    if (token == "vertexcolour")
        return true;
    const f32 r = scriptFloat(token);
    nextScriptToken(s, token);
    const f32 g = scriptFloat(token);
    nextScriptToken(s, token);
    const f32 b = scriptFloat(token);
    // Stopping at the line end keeps the next line's keyword from being read as alpha, which is 1
    // when left out.
    nextScriptToken(s, token, true);
    const f32 a = token.empty() ? 1.0f : scriptFloat(token);
    // Black is turned into opaque white whatever its alpha: 0 0 0 0.5 gives 0xFFFFFFFF.
    if (r == 0 && g == 0 && b == 0)
        colour = video::SColor(0xFFFFFFFFu);
    else
        colour = video::SColorf(r, g, b, a).toColor();
    return false;
}

void COgreMeshFileLoader::readMaterialScript(io::IReadFile* meshFile)
{
    const std::string meshName = meshFile->fileName() ? meshFile->fileName() : "";
    // Drops the last four letters and keeps the point: robot.mesh becomes robot.material.
    const std::string name = meshName.substr(0, meshName.size() >= 4 ? meshName.size() - 4 : 0) + "material";
    io::IReadFile* file = FileSystem ? FileSystem->createReadFile(name.c_str()) : nullptr;
    if (!file) {
        os::logMessageWithHint("Could not load OGRE material", meshName.c_str(), ELL_INFORMATION);
        return;
    }
    SScript s;
    s.Bytes = wholeFile(file);
    file->releaseReference();

    std::string token;
    nextScriptToken(s, token);
    while (!s.atEnd()) {
        if (token == "fragment_program" || token == "vertex_program") {
            // Programs are passed over by counting braces. Depth starts at 1 because the loop
            // before has consumed the opening one.
            while (token != "{" && !s.atEnd())
                nextScriptToken(s, token);
            u32 depth = 1;
            while (depth > 0 && !s.atEnd()) {
                nextScriptToken(s, token);
                if (token == "{")
                    ++depth;
                else if (token == "}")
                    --depth;
            }
            nextScriptToken(s, token);
        } else if (token == "material") {
            Materials.emplace_back();
            const u32 material = static_cast<u32>(Materials.size() - 1);
            nextScriptToken(s, Materials[material].Name);
            nextScriptToken(s, token);
            nextScriptToken(s, token);
            // A script that breaks off gives empty tokens at its end, which this test catches; an
            // empty token alone can be a pair of quotes and does not end the block.
            while (token != "}" && !(token.empty() && s.atEnd())) {
                if (token == "lod_distances") {
                    nextScriptToken(s, token);
                } else if (token == "receive_shadows") {
                    nextScriptToken(s, token);
                    Materials[material].ReceiveShadows = token == "on";
                } else if (token == "transparency_casts_shadows") {
                    nextScriptToken(s, token);
                    Materials[material].TransparencyCastsShadows = token == "on";
                } else if (token == "set_texture_alias") {
                    nextScriptToken(s, token);
                    nextScriptToken(s, token);
                } else if (token == "technique") {
                    readTechniqueBlock(s, material);
                }
                nextScriptToken(s, token);
            }
            nextScriptToken(s, token);
        } else {
            const size_t first = token.find_first_not_of(" \t\n\r");
            if (first != std::string::npos) {
                const size_t last = token.find_last_not_of(" \t\n\r");
                os::logMessageWithHint("Unknown material group", token.substr(first, last - first + 1).c_str(),
                                       ELL_INFORMATION);
            }
            break;
        }
    }
}

void COgreMeshFileLoader::readTechniqueBlock(SScript& s, u32 material)
{
    std::vector<OgreTechnique>& techniques = Materials[material].Techniques;
    techniques.emplace_back();
    OgreTechnique& technique = techniques.back();
    std::string token;
    nextScriptToken(s, technique.Name);
    // The name is optional. Without one the technique is called by its place, starting at 1, and
    // the brace has already been consumed; with one the brace is still to be read.
    if (technique.Name == "{")
        technique.Name = std::to_string(techniques.size());
    else
        nextScriptToken(s, token);
    nextScriptToken(s, token);
    while (token != "}" && !(token.empty() && s.atEnd())) {
        if (token == "pass")
            readPassBlock(s, technique);
        else if (token == "scheme" || token == "lod_index")
            nextScriptToken(s, token);
        nextScriptToken(s, token);
    }
}

void COgreMeshFileLoader::readPassBlock(SScript& s, OgreTechnique& technique)
{
    technique.Passes.emplace_back();
    OgrePass& pass = technique.Passes.back();
    video::SMaterial& m = pass.Material;
    std::string token;
    nextScriptToken(s, token);
    if (token != "{")
        nextScriptToken(s, token);
    nextScriptToken(s, token);
    if (token == "}")
        return;
    // Depth counts the braces of blocks that have no branch below, so that their closing brace
    // does not end the pass. readTextureUnit consumes its own pair.
    u32 depth = 1;
    u32 unit = 0;
    for (;;) {
        if (token == "ambient") {
            pass.AmbientVertexColour = readScriptColour(s, m.Ambient);
        } else if (token == "diffuse") {
            pass.DiffuseVertexColour = readScriptColour(s, m.Diffuse);
        } else if (token == "specular") {
            pass.SpecularVertexColour = readScriptColour(s, m.Specular);
            nextScriptToken(s, token);
            m.Shininess = scriptFloat(token);
        } else if (token == "emissive") {
            pass.EmissiveVertexColour = readScriptColour(s, m.Emissive);
        } else if (token == "scene_blend") {
            nextScriptToken(s, token);
            bool known = false;
            const video::EMaterialType type = blendType(token, known);
            if (known)
                m.Type = type;
            else
                nextScriptToken(s, token);
        } else if (token == "depth_check") {
            nextScriptToken(s, token);
            if (token != "on")
                m.ZBuffer = video::EZB_NO_DEPTH_TEST;
        } else if (token == "depth_write") {
            nextScriptToken(s, token);
            m.ZWriteEnable = token == "on";
        } else if (token == "depth_func") {
            nextScriptToken(s, token);
            // The position in this table is stored as the ZBuffer value, less being 3, so the
            // order must not be changed. An unknown word changes nothing.
            static const char* const functions[] = {"always_fail", "less_equal",    "equal",   "less",
                                                    "not_equal",   "greater_equal", "greater", "always_pass"};
            for (u32 i = 0; i < 8; ++i)
                if (token == functions[i])
                    m.ZBuffer = static_cast<u8>(i);
        } else if (token == "normalise_normals") {
            nextScriptToken(s, token);
            m.NormalizeNormals = token == "on";
        } else if (token == "depth_bias" || token == "alpha_to_coverage" || token == "colour_write" ||
                   token == "cull_hardware" || token == "cull_software") {
            // These settings are not used, but their value is consumed so that it is not taken for
            // a keyword.
            nextScriptToken(s, token);
        } else if (token == "alpha_rejection") {
            // The first word is the comparison and is passed over; alpha_rejection greater 128
            // stores 128 in Param1.
            nextScriptToken(s, token);
            nextScriptToken(s, token);
            m.Param1 = scriptFloat(token);
        } else if (token == "lighting") {
            nextScriptToken(s, token);
            m.Lighting = token == "on";
        } else if (token == "shading") {
            nextScriptToken(s, token);
            m.GouraudShading = token != "flat";
        } else if (token == "polygon_mode") {
            nextScriptToken(s, token);
            m.Wireframe = token == "wireframe";
            m.DrawAsPoints = token == "points";
        } else if (token == "max_lights") {
            nextScriptToken(s, token);
            pass.MaxLights = scriptInteger(token);
        } else if (token == "point_size") {
            nextScriptToken(s, token);
            pass.PointSize = scriptFloat(token);
        } else if (token == "point_sprites") {
            nextScriptToken(s, token);
            pass.PointSprites = token == "on";
        } else if (token == "point_size_min") {
            nextScriptToken(s, token);
            pass.PointSizeMin = scriptInteger(token);
        } else if (token == "point_size_max") {
            nextScriptToken(s, token);
            pass.PointSizeMax = scriptInteger(token);
        } else if (token == "texture_unit") {
            readTextureUnit(s, pass, unit++);
        } else if (token == "shadow_caster_program_ref" || token == "shadow_caster_vertex_program_ref" ||
                   token == "vertex_program_ref") {
            // Skips to the end of the reference's own block. Its closing brace is replaced by the
            // next token below and so is not counted as the end of the pass.
            while (token != "}" && !(token.empty() && s.atEnd()))
                nextScriptToken(s, token);
        }
        nextScriptToken(s, token);
        if (token.empty() && s.atEnd())
            return;
        if (token == "{")
            ++depth;
        else if (token == "}" && --depth == 0)
            return;
    }
}

void COgreMeshFileLoader::readTextureUnit(SScript& s, OgrePass& pass, u32 unit)
{
    // Units past the material's layers keep their file name but set no
    // layer.
    video::SMaterialLayer spare;
    video::SMaterialLayer& layer = unit < video::materialLayerCount ? pass.Material.Layers[unit] : spare;
    std::string token;
    nextScriptToken(s, token);
    nextScriptToken(s, token);
    while (token != "}" && !(token.empty() && s.atEnd())) {
        if (token == "texture") {
            nextScriptToken(s, pass.Texture.Filename);
            // Arguments are optional and end with the line, so those not given come out empty.
            for (std::string& argument : pass.Texture.Arguments)
                nextScriptToken(s, argument, true);
        } else if (token == "filtering") {
            // Filtering is one word or three, for shrinking, enlarging and mip levels. linear
            // linear point gives bilinear, linear linear linear adds trilinear, and a first or
            // second point switches both off. With point in front the other two words are only
            // consumed.
            layer.AnisotropicFilter = 0;
            nextScriptToken(s, token);
            if (token == "point") {
                layer.BilinearFilter = layer.TrilinearFilter = false;
                nextScriptToken(s, token);
                nextScriptToken(s, token);
            } else if (token == "linear") {
                nextScriptToken(s, token);
                if (token == "point") {
                    layer.BilinearFilter = layer.TrilinearFilter = false;
                    nextScriptToken(s, token);
                } else {
                    layer.BilinearFilter = true;
                    nextScriptToken(s, token);
                    layer.TrilinearFilter = token == "linear";
                }
            } else {
                layer.BilinearFilter = token == "bilinear";
                layer.TrilinearFilter = token == "trilinear";
                layer.AnisotropicFilter = token == "anisotropic" ? 1 : 0;
            }
        } else if (token == "max_anisotropy") {
            nextScriptToken(s, token);
            layer.AnisotropicFilter = (scriptInteger(token) & 0xFF) != 0 ? 1 : 0;
        } else if (token == "texture_alias") {
            nextScriptToken(s, pass.Texture.Alias);
        } else if (token == "mipmap_bias") {
            nextScriptToken(s, token);
        } else if (token == "colour_op") {
            nextScriptToken(s, token);
            bool known = false;
            const video::EMaterialType type = blendType(token, known);
            if (known)
                pass.Material.Type = type;
            else
                nextScriptToken(s, token);
        }
        nextScriptToken(s, token);
    }
}

void COgreMeshFileLoader::applySubMeshMaterial(IMeshBuffer* buffer, const std::string& name)
{
    // The first material of that name with a pass in its first technique wins, and just that pass
    // is applied. If none matches, the buffer keeps the material it was made with.
    for (const OgreMaterial& material : Materials) {
        if (material.Name != name || material.Techniques.empty() || material.Techniques[0].Passes.empty())
            continue;
        const OgrePass& pass = material.Techniques[0].Passes[0];
        buffer->material() = pass.Material;
        const std::string& texture = pass.Texture.Filename;
        if (!texture.empty() && Driver) {
            video::ITexture* t = nullptr;
            // The name is tried as it stands and then by its last part in the mesh's folder:
            // textures/wood.png for models/robot.mesh leads to models/wood.png.
            if (FileSystem && FileSystem->exists(texture.c_str()))
                t = Driver->findOrLoadTexture(texture.c_str());
            else if (FileSystem)
                t = Driver->findOrLoadTexture(
                    (MeshDirectory + "/" + FileSystem->fileBaseName(texture.c_str(), true).c_str()).c_str());
            buffer->material().setLayerTexture(0, t);
        }
        return;
    }
}

// ---- skeletons ----------------------------------------------------------------

bool COgreMeshFileLoader::readSkeletonFile(io::IReadFile* meshFile, const std::string& name)
{
    if (!FileSystem)
        return false;
    const core::stringc meshName = meshFile->fileName() ? meshFile->fileName() : "";
    const std::string folder = FileSystem->fileDirectory(meshName).c_str();
    const std::string byMesh = std::string(FileSystem->fileBaseName(meshName, false).c_str()) + ".skeleton";
    // Tried in order: the given name, the same in the mesh's folder, the mesh's own name with
    // .skeleton, and that in the mesh's folder. The last is not tested, as a failed open is
    // reported below.
    std::string found;
    if (FileSystem->exists(name.c_str()))
        found = name;
    else if (FileSystem->exists((folder + "/" + name).c_str()))
        found = folder + "/" + name;
    else if (FileSystem->exists(byMesh.c_str()))
        found = byMesh;
    else
        found = folder + "/" + byMesh;
    io::IReadFile* file = FileSystem->createReadFile(found.c_str());
    if (!file) {
        os::logMessageWithHint("Could not load matching skeleton", name.c_str(), ELL_INFORMATION);
        return false;
    }
    SInput in;
    in.Bytes = wholeFile(file);
    // The byte order is taken over from the mesh file. A skeleton in the other order fails the id
    // check and is refused.
    in.Swapped = Swapped;
    file->releaseReference();

    u16 id = 0;
    std::string version;
    if (!in.value(id, in.size()) || id != ChunkHeader)
        return false;
    in.line(version, in.size());
    if (version != "[Serializer_v1.10]")
        return false;

    f32 timeOffset = 0;
    u16 trackBone = 0;
    // Animations, tracks and key frames are nested in the file but read here in one flat loop: for
    // an animation or a track only the leading fields are read, so the next header found is that
    // of its first child. A key frame therefore belongs to the last animation and the last track
    // seen.
    while (!in.Stopped && in.Pos < in.size()) {
        SChunk chunk;
        if (!readChunkHeader(in, chunk, in.size()))
            break;
        const u32 end = chunk.end();
        switch (chunk.Id) {
        case ChunkBone: {
            OgreBone bone;
            in.line(bone.Name, end);
            f32 p[3];
            if (!in.value(bone.Handle, end) || !in.floats(p, 3, end) || !in.mirroredQuaternion(bone.Orientation, end))
                break;
            bone.Position.set(-p[0], p[1], p[2]);
            // Scale is present only if bytes are left. mirroredVector negates x, which is right
            // for a place but not for a factor, so it is turned back: 2 is read as -2 and becomes
            // 2.
            if (in.Pos < end && in.mirroredVector(bone.Scale, end))
                bone.Scale.X = -bone.Scale.X;
            Bones.push_back(bone);
            break;
        }
        case ChunkBoneParent: {
            u16 child = 0, parent = 0;
            // Bones are addressed by their place in reading order, so both have to be read before
            // the link; a link naming a later bone is ignored.
            if (in.value(child, end) && in.value(parent, end) && child < Bones.size() && parent < Bones.size())
                Bones[child].Parent = parent;
            break;
        }
        case ChunkAnimation: {
            // The animations are laid end to end on one time line. After a first one of 2 seconds,
            // a key at 0.5 in the second gets time 2.5.
            if (!Animations.empty())
                timeOffset += Animations.back().Length;
            Animations.emplace_back();
            in.line(Animations.back().Name, end);
            in.value(Animations.back().Length, end);
            break;
        }
        case ChunkAnimationTrack:
            in.value(trackBone, end);
            break;
        case ChunkKeyframe: {
            // A key frame before any animation has nowhere to go.
            if (Animations.empty()) {
                skipChunk(in, chunk);
                break;
            }
            OgreKeyframe key;
            f32 p[3];
            if (!in.value(key.Time, end) || !in.mirroredQuaternion(key.Orientation, end) || !in.floats(p, 3, end))
                break;
            key.Time += timeOffset;
            key.Position.set(-p[0], p[1], p[2]);
            if (in.Pos < end && in.mirroredVector(key.Scale, end))
                key.Scale.X = -key.Scale.X;
            key.BoneHandle = trackBone;
            Animations.back().Keyframes.push_back(key);
            break;
        }
        default:
            // Unknown chunks are passed over whole, not read as headers.
            skipChunk(in, chunk);
            break;
        }
    }
    return true;
}

// ---- building -----------------------------------------------------------------

u32 COgreMeshFileLoader::usableVertexCount(const OgreVertexData& data)
{
    // Called once for each buffer, also for shared data, and takes the count from the budget. With
    // 69536 to spend, a buffer of 65536 leaves 4000, so one of 5000 after it gets 0 vertices and
    // with that no triangles.
    u32 count = data.VertexCount;
    if (count > MaxBufferVertices) {
        if (!BadValueReported)
            os::logMessage("Ogre loader: vertices past what 16-bit indices reach are dropped", ELL_WARNING);
        BadValueReported = true;
        count = MaxBufferVertices;
    }
    if (count > VertexBudget) {
        if (!BadValueReported)
            os::logMessage("Ogre loader: the file asks for far more vertices than it holds; a buffer stays empty",
                           ELL_WARNING);
        BadValueReported = true;
        return 0;
    }
    VertexBudget -= count;
    return count;
}

namespace {

// Calls take(vertex, floats) for every vertex whose `width` floats at the
// element lie inside the buffer's data.
template <class Take>
void forElementValues(const COgreMeshFileLoader::OgreVertexData& data, const COgreMeshFileLoader::OgreVertexElement& e,
                      u32 vertices, u32 skip, u32 width, Take take)
{
    // Offsets and sizes are in floats. With offset 3 and 8 floats per vertex, vertex 2 is read at
    // 19. The first vertex past the data ends the loop, since later ones cannot lie nearer; they
    // keep the values they had.
    for (const COgreMeshFileLoader::OgreVertexBuffer& b : data.Buffers) {
        if (b.BindIndex != e.Source)
            continue;
        const u64 size = b.Data.size();
        for (u32 v = 0; v < vertices; ++v) {
            const u64 at = u64(e.Offset) + u64(v) * b.VertexSize + skip;
            if (at + width > size)
                break;
            take(v, b.Data.data() + at);
        }
    }
}

// The triangles of the list whose three indices lie below the vertex count,
// as 16-bit indices, in file order or reversed.
void appendTriangles(const std::vector<u32>& indices, u32 vertices, bool reversed, core::array<u16>& out,
                     bool& dropped)
{
    out.resizeBuffer(static_cast<u32>(indices.size() / 3 * 3));
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        const u32 a = indices[i], b = indices[i + 1], c = indices[i + 2];
        // vertices is at most 65536, so an index that passes this test fits into u16.
        if (a >= vertices || b >= vertices || c >= vertices) {
            dropped = true;
            continue;
        }
        // Reversed for the mirrored, skinned case, since negating x turns the winding round: 0, 1,
        // 2 becomes 2, 1, 0.
        if (reversed) {
            out.append(u16(c));
            out.append(u16(b));
            out.append(u16(a));
        } else {
            out.append(u16(a));
            out.append(u16(b));
            out.append(u16(c));
        }
    }
}

// out has to hold the vertices already. Values are written element by element, so a vertex without
// data for an element keeps its default there. Colour is set together with the position.
template <class Vertex>
void fillVertices(core::array<Vertex>& out, const COgreMeshFileLoader::OgreVertexData& data, u32 vertices,
                  video::SColor colour, bool mirrored)
{
    constexpr bool twoCoords = std::is_same_v<Vertex, video::S3DVertex2TCoords>;
    const f32 sign = mirrored ? -1.0f : 1.0f;
    for (const COgreMeshFileLoader::OgreVertexElement& e : data.Elements) {
        switch (e.Semantic) {
        case SemanticPosition:
            forElementValues(data, e, vertices, 0, 3, [&](u32 v, const f32* f) {
                out[v].color = colour;
                out[v].position.set(sign * f[0], f[1], f[2]);
            });
            break;
        case SemanticNormal:
            forElementValues(data, e, vertices, 0, 3,
                             [&](u32 v, const f32* f) { out[v].normal.set(sign * f[0], f[1], f[2]); });
            break;
        case SemanticTextureCoordinates:
            forElementValues(data, e, vertices, 0, 2, [&](u32 v, const f32* f) { out[v].texCoords.set(f[0], f[1]); });
            if constexpr (twoCoords)
                forElementValues(data, e, vertices, 2, 2,
                                 [&](u32 v, const f32* f) { out[v].texCoords2.set(f[0], f[1]); });
            break;
        default:
            break;
        }
    }
}

// resizeBuffer only makes room; the vertices have to be appended before fillVertices can write to
// them by index.
template <class Vertex>
void sizeVertices(core::array<Vertex>& out, u32 vertices)
{
    out.resizeBuffer(vertices);
    for (u32 i = 0; i < vertices; ++i)
        out.append(Vertex());
}

} // namespace

// Positions keep their sign and triangles their order here, unlike in the skinned case. The usable
// count comes first, as it decides which triangles stay.
IMeshBuffer* COgreMeshFileLoader::buildStaticBuffer(const OgreSubMesh& subMesh, const OgreVertexData& data,
                                                    bool twoCoords)
{
    const u32 vertices = usableVertexCount(data);
    bool dropped = false;
    IMeshBuffer* result;
    if (twoCoords) {
        auto* buffer = new CMeshBuffer<video::S3DVertex2TCoords>();
        appendTriangles(subMesh.Indices, vertices, false, buffer->Indices, dropped);
        sizeVertices(buffer->Vertices, vertices);
        fillVertices(buffer->Vertices, data, vertices, buffer->Material.Diffuse, false);
        result = buffer;
    } else {
        auto* buffer = new CMeshBuffer<video::S3DVertex>();
        appendTriangles(subMesh.Indices, vertices, false, buffer->Indices, dropped);
        sizeVertices(buffer->Vertices, vertices);
        fillVertices(buffer->Vertices, data, vertices, buffer->Material.Diffuse, false);
        result = buffer;
    }
    if (dropped)
        os::logMessageWithHint("Ogre loader: triangles naming vertices that are not there are dropped",
                               subMesh.Material.c_str(), ELL_WARNING);
    return result;
}

// A buffer is added for each sub-mesh even if it stays empty, because buildJoints finds a
// sub-mesh's buffer by counting. Positions are mirrored to match the bones, whose x was negated on
// reading.
void COgreMeshFileLoader::buildSkinnedBuffer(const OgreSubMesh& subMesh, const OgreVertexData& data)
{
    SSkinMeshBuffer* buffer = SkinnedResult->addMeshBuffer();
    const u32 vertices = usableVertexCount(data);
    bool dropped = false;
    appendTriangles(subMesh.Indices, vertices, true, buffer->Indices, dropped);
    const video::SColor white = buffer->Material.Diffuse;
    if (TextureCoordinateCount < 2) {
        sizeVertices(buffer->Vertices_Standard, vertices);
        fillVertices(buffer->Vertices_Standard, data, vertices, white, true);
    } else {
        buffer->convertToTwoTCoords();
        sizeVertices(buffer->Vertices_2TCoords, vertices);
        fillVertices(buffer->Vertices_2TCoords, data, vertices, white, true);
    }
    if (dropped)
        os::logMessageWithHint("Ogre loader: triangles naming vertices that are not there are dropped",
                               subMesh.Material.c_str(), ELL_WARNING);
    applySubMeshMaterial(buffer, subMesh.Material);
}

void COgreMeshFileLoader::buildResultMesh()
{
    for (const OgreMesh& mesh : Meshes)
        for (const OgreSubMesh& subMesh : mesh.SubMeshes) {
            const OgreVertexData& data = subMesh.SharesVertexData ? mesh.VertexData : subMesh.VertexData;
            if (SkinnedResult) {
                buildSkinnedBuffer(subMesh, data);
                continue;
            }
            IMeshBuffer* buffer = buildStaticBuffer(subMesh, data, TextureCoordinateCount > 1);
            applySubMeshMaterial(buffer, subMesh.Material);
            StaticResult->addMeshBuffer(buffer);
            buffer->releaseReference();
        }
    // Joints come after the last buffer, since weights are checked against the vertex counts, and
    // finalize is called when the last key is in.
    if (SkinnedResult) {
        buildJoints();
        SkinnedResult->finalize();
    }
}

// Makes one joint for each bone in the same order, so a bone handle serves as joint index. Links,
// weights and key frames naming a handle outside that range are passed over.
void COgreMeshFileLoader::buildJoints()
{
    using SJoint = ISkinnedMesh::SJoint;
    for (const OgreBone& bone : Bones) {
        SJoint* joint = SkinnedResult->addJoint(nullptr);
        joint->Name = bone.Name.c_str();
        core::matrix4 local;
        bone.Orientation.writeMatrix(local);
        const core::vector3df& s = bone.Scale;
        // The scale is multiplied in only if it differs from 1. The translation is written
        // afterwards, straight into elements 12 to 14, so the scale does not touch it.
        if (!core::equalsWithin(s.X, 1.0f, 1e-6f) || !core::equalsWithin(s.Y, 1.0f, 1e-6f) ||
            !core::equalsWithin(s.Z, 1.0f, 1e-6f)) {
            core::matrix4 scale;
            scale.M[0] = s.X;
            scale.M[5] = s.Y;
            scale.M[10] = s.Z;
            scale.knownIdentity = false;
            local *= scale;
        }
        local.M[12] = bone.Position.X;
        local.M[13] = bone.Position.Y;
        local.M[14] = bone.Position.Z;
        local.knownIdentity = false;
        joint->LocalMatrix = local;
    }
    core::array<SJoint*>& joints = SkinnedResult->allJoints();
    const u32 count = joints.size();

    // Parents: no joint gets a second parent or becomes its own ancestor,
    // and no chain grows past MaxJointDepth. root[] leads to the root of
    // each joint's tree as linked so far.
    std::vector<s32> parentOf(count, -1);
    std::vector<u32> root(count);
    for (u32 i = 0; i < count; ++i)
        root[i] = i;
    // Climbs to the root and then points each joint passed directly at it, which keeps later
    // searches short. It loops instead of recursing, so a long chain costs no stack.
    const auto findRoot = [&](u32 x) {
        u32 r = x;
        while (root[r] != r)
            r = root[r];
        while (root[x] != r) {
            const u32 next = root[x];
            root[x] = r;
            x = next;
        }
        return r;
    };
    bool refused = false;
    for (const OgreBone& bone : Bones) {
        const u32 parent = bone.Parent, child = bone.Handle;
        if (parent >= count || child >= count)
            continue;
        // With 1 under 0 and 2 under 1, putting 0 under 2 finds root 0, the child itself, and is
        // refused. A bone named as its own parent fails the same way.
        if (parentOf[child] >= 0 || findRoot(parent) == child) {
            refused = true;
            continue;
        }
        parentOf[child] = s32(parent);
        root[child] = findRoot(parent);
    }
    // Depths, from the roots down; a joint too deep starts a tree of its own.
    std::vector<std::vector<u32>> children(count);
    for (u32 i = 0; i < count; ++i)
        if (parentOf[i] >= 0)
            children[u32(parentOf[i])].push_back(i);
    std::vector<u32> depth(count, 0), walk;
    for (u32 i = 0; i < count; ++i)
        if (parentOf[i] < 0)
            walk.push_back(i);
    // Breadth first by index, as walk grows while it is run through. With a limit of 3, depths 0,
    // 1 and 2 are used; a joint that would get 3 loses its parent, keeps depth 0 and still has its
    // own children linked.
    for (size_t w = 0; w < walk.size(); ++w) {
        const u32 j = walk[w];
        for (u32 c : children[j]) {
            if (depth[j] + 1 >= MaxJointDepth) {
                parentOf[c] = -1;
                refused = true;
            } else {
                depth[c] = depth[j] + 1;
                joints[j]->Children.append(joints[c]);
            }
            walk.push_back(c);
        }
    }
    if (refused)
        os::logMessage("Ogre loader: bone parents that would repeat a parent, form a loop or nest too deep are left out",
                       ELL_WARNING);

    // Weights, with buffer ids by sub-mesh order.
    u32 bufferId = 0;
    const core::array<SSkinMeshBuffer*>& buffers = SkinnedResult->meshBuffers();
    for (const OgreMesh& mesh : Meshes)
        for (const OgreSubMesh& subMesh : mesh.SubMeshes) {
            // Counted before the checks so that a skipped sub-mesh still uses up its number.
            // buffer_id has 16 bits, so larger numbers are not stored.
            const u32 id = bufferId++;
            if (id >= buffers.size() || id > 0xFFFF)
                continue;
            const u32 vertices = buffers[id]->vertexCount();
            for (const OgreBoneAssignment& a : subMesh.BoneAssignments) {
                if (a.Bone >= count || a.Vertex >= vertices)
                    continue;
                ISkinnedMesh::SWeight* weight = SkinnedResult->addWeight(joints[a.Bone]);
                weight->strength = a.Weight;
                weight->vertex_id = a.Vertex;
                weight->buffer_id = u16(id);
            }
        }

    for (const OgreAnimation& animation : Animations)
        for (const OgreKeyframe& key : animation.Keyframes) {
            // Frames are whole numbers of the s32 range where meshes are
            // asked for them; a key beyond it (or not a number) is garbage.
            const f32 frame = key.Time * 25.0f;
            // 25 frames make a second, so time 2.5 is frame 62.5. The range test is written as a
            // negated whole because comparisons with a value that is not a number are false, which
            // refuses it too.
            if (key.BoneHandle >= count || !(frame > -2147483648.0f && frame < 2147483648.0f)) {
                if (!BadValueReported)
                    os::logMessage("Ogre loader: key frames of bones that are not there or at no usable time are "
                                   "dropped",
                                   ELL_WARNING);
                BadValueReported = true;
                continue;
            }
            SJoint* joint = joints[key.BoneHandle];
            ISkinnedMesh::SPositionKey* p = SkinnedResult->addPositionKey(joint);
            p->frame = frame;
            // Keys are given relative to the bone's rest position, while the joint's key holds the
            // full local one, so the two are added; the rotation below is combined to the same
            // end.
            p->position = joint->LocalMatrix.translation() + key.Position;
            core::quaternion q;
            q.fromRotationMatrix(joint->LocalMatrix);
            const core::quaternion& k = key.Orientation;
            ISkinnedMesh::SRotationKey* r = SkinnedResult->addRotationKey(joint);
            r->frame = frame;
            // The rest rotation q and the key k multiplied out, with k on the left in the usual
            // quaternion product. A key of 0, 0, 0, 1 gives q unchanged.
            r->rotation = core::quaternion(q.W * k.X + q.X * k.W + q.Z * k.Y - q.Y * k.Z,
                                           q.W * k.Y + q.Y * k.W + q.X * k.Z - q.Z * k.X,
                                           q.W * k.Z + q.Z * k.W + q.Y * k.X - q.X * k.Y,
                                           q.W * k.W - q.X * k.X - q.Y * k.Y - q.Z * k.Z);
            ISkinnedMesh::SScaleKey* s = SkinnedResult->addScaleKey(joint);
            s->frame = frame;
            s->scale = key.Scale;
        }
}

} // namespace ulx::scene

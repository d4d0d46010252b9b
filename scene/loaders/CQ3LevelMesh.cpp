/*
 * Reads a Quake 3 level ("IBSP", version 46) into engine meshes, along with its entity text and
 * the shader scripts its names lead to. loadFile checks the header and the lump table, decodes the
 * lumps into plain vectors, and then loads textures, builds the meshes, drops empty buffers and
 * computes the boxes, in that order, since each step uses the result of the one before. Polygons
 * and patches without a shader go to mesh 0, grouped by lightmap and texture; faces with a shader
 * go to mesh 1, grouped by material. The shader table is shared by these steps: a shader's ID is
 * its position there, and faces carry that number in their material. A byte budget tied to the
 * file's size limits how much geometry the faces may produce.
 */
#include "scene/loaders/CQ3LevelMesh.h"

#include "foundation/io/IFileSystem.h"
#include "foundation/io/IReadFile.h"
#include "foundation/os/ulxOs.h"
#include "scene/CMeshBuffer.h"
#include "scene/ISceneManager.h"
#include "scene/loaders/MeshFileInput.h"
#include "scene/loaders/Quake3Shader.h"
#include "video/IImage.h"
#include "video/IVideoDriver.h"

#include <cmath>
#include <cstring>
#include <map>

namespace ulx::scene {

namespace {

// Positions in the header's table of offset and length pairs. The lumps named here are the ones
// loadFile reads; LUMP_COUNT is the length of the whole table, which makes the header 8 + 8 * 17 =
// 144 bytes.
enum ELump : u32 {
    LUMP_ENTITIES = 0,
    LUMP_TEXTURES = 1,
    LUMP_VERTICES = 10,
    LUMP_MESH_VERTICES = 11,
    LUMP_FOGS = 12,
    LUMP_FACES = 13,
    LUMP_LIGHTMAPS = 14,
    LUMP_COUNT = 17
};

// Sizes in bytes as stored in the file, independent of the structs in memory. A vertex, for
// example, is ten floats and four colour bytes, 10 * 4 + 4 = 44, and a lightmap is 128 * 128 * 3 =
// 49,152.
constexpr u32 textureRecordSize = 72;
constexpr u32 vertexRecordSize = 44;
constexpr u32 meshVertexRecordSize = 4;
constexpr u32 fogRecordSize = 72;
constexpr u32 faceRecordSize = 104;
constexpr u32 lightmapSide = 128;
constexpr u32 lightmapRecordSize = lightmapSide * lightmapSide * 3;

// A shader script larger than this is refused rather than read.
constexpr s32 scriptSizeLimit = 32 << 20;

// Both flags lie above the low 16 bits, which hold the shader's number, so a face's state can
// carry all three. shaderByIndex masks the flags off again.
constexpr u32 flagAtMostTwoStages = 0x10000;
constexpr u32 flagSolidStage = 0x20000;

// Signed, as loadFile decodes them, so that a negative offset or length can be recognised and
// refused.
struct SLump
{
    s32 Offset = 0;
    s32 Length = 0;
};

// Seeks to the lump and reads its whole records.
bool readLump(io::IReadFile* file, const SLump& lump, u32 recordSize, std::vector<u8>& out)
{
    // A trailing partial record is dropped: 100 bytes of 44-byte records give 88. The length must
    // already be known not to be negative, because the cast would turn it into a huge count.
    const u64 bytes = static_cast<u64>(lump.Length) / recordSize * recordSize;
    out.assign(bytes, 0);
    // An empty lump succeeds without a seek and leaves the output empty.
    if (bytes == 0)
        return true;
    return file->seek(lump.Offset, false) && meshfile::readExactly(file, out.data(), bytes);
}

// Halves go upwards, also below zero: 2.5 becomes 3 and -2.5 becomes -2.
f64 roundToWhole(f64 x)
{
    return std::floor(x + 0.5);
}

// A double-precision vertex, used only while patches are tessellated.
struct SVertex64
{
    f64 Position[3];
    f64 Normal[3];
    video::SColorf Color;
    f64 TexCoords[2];
    f64 LightmapCoords[2];
};

// Returns opaque white when the vertex colour is not wanted. Otherwise the four channels, alpha
// included, are multiplied by 4 and capped at 255: 60 becomes 240, while 64 and above become 255.
// The file keeps alpha last and SColor takes it first.
video::SColor fileColor(const CQ3LevelMesh::SVertex& v, bool takeVertexColor)
{
    if (!takeVertexColor)
        return video::SColor(0xffffffff);
    const auto channel = [](u8 c) { return static_cast<u32>(c) * 4 > 255 ? 255u : static_cast<u32>(c) * 4; };
    return video::SColor(channel(v.Color[3]), channel(v.Color[0]), channel(v.Color[1]), channel(v.Color[2]));
}

// The file's second and third axes swap; positions of polygon faces are
// rounded to whole units.
video::S3DVertex2TCoords copyVertex(const CQ3LevelMesh::SVertex& v, bool takeVertexColor)
{
    video::S3DVertex2TCoords out;
    out.position.set(f32(roundToWhole(v.Position[0])), f32(roundToWhole(v.Position[2])),
                     f32(roundToWhole(v.Position[1])));
    out.normal.set(v.Normal[0], v.Normal[2], v.Normal[1]);
    out.normal.normalize();
    out.color = fileColor(v, takeVertexColor);
    out.texCoords.set(v.TexCoords[0], v.TexCoords[1]);
    out.texCoords2.set(v.LightmapCoords[0], v.LightmapCoords[1]);
    return out;
}

// A normal with a squared length of 1e-6 or less, a length of about 0.001, stays as it is, which
// also keeps a zero normal from causing a division by zero.
void normalize64(f64* n)
{
    const f64 l = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    if (l <= 1e-6)
        return;
    const f64 inverse = 1.0 / std::sqrt(l);
    n[0] *= inverse;
    n[1] *= inverse;
    n[2] *= inverse;
}

// Swaps the axes as copyVertex does but keeps the fractions of the position. Rounding waits for
// toFloatVertex, so the curve is computed from the exact control points.
SVertex64 copyVertex64(const CQ3LevelMesh::SVertex& v, bool takeVertexColor)
{
    SVertex64 out;
    out.Position[0] = v.Position[0];
    out.Position[1] = v.Position[2];
    out.Position[2] = v.Position[1];
    out.Normal[0] = v.Normal[0];
    out.Normal[1] = v.Normal[2];
    out.Normal[2] = v.Normal[1];
    normalize64(out.Normal);
    out.Color = video::SColorf(fileColor(v, takeVertexColor));
    out.TexCoords[0] = v.TexCoords[0];
    out.TexCoords[1] = v.TexCoords[1];
    out.LightmapCoords[0] = v.LightmapCoords[0];
    out.LightmapCoords[1] = v.LightmapCoords[1];
    return out;
}

// Evaluates a quadratic Bézier curve. The weights add up to 1: t = 0 gives a, t = 1 gives c, and t
// = 0.5 mixes them as 0.25, 0.5 and 0.25, so the curve is drawn towards b without having to pass
// through it. The blended normal is not of unit length; toFloatVertex normalizes it at the end.
SVertex64 interpolateQuadratic(const SVertex64& a, const SVertex64& b, const SVertex64& c, f64 t)
{
    const f64 wa = (1.0 - t) * (1.0 - t);
    const f64 wb = 2.0 * t * (1.0 - t);
    const f64 wc = t * t;
    SVertex64 out;
    for (u32 i = 0; i < 3; ++i) {
        out.Position[i] = a.Position[i] * wa + b.Position[i] * wb + c.Position[i] * wc;
        out.Normal[i] = a.Normal[i] * wa + b.Normal[i] * wb + c.Normal[i] * wc;
    }
    for (u32 i = 0; i < 2; ++i) {
        out.TexCoords[i] = a.TexCoords[i] * wa + b.TexCoords[i] * wb + c.TexCoords[i] * wc;
        out.LightmapCoords[i] = a.LightmapCoords[i] * wa + b.LightmapCoords[i] * wb + c.LightmapCoords[i] * wc;
    }
    // The colour's weights take t clamped to [0, 1].
    const f32 tc = t < 0.0 ? 0.0f : (t > 1.0 ? 1.0f : f32(t));
    const f32 ca = (1.0f - tc) * (1.0f - tc), cb = 2.0f * tc * (1.0f - tc), cc = tc * tc;
    out.Color = video::SColorf(a.Color.r * ca + b.Color.r * cb + c.Color.r * cc,
                               a.Color.g * ca + b.Color.g * cb + c.Color.g * cc,
                               a.Color.b * ca + b.Color.b * cb + c.Color.b * cc,
                               a.Color.a * ca + b.Color.a * cb + c.Color.a * cc);
    return out;
}

// The axes were already swapped by copyVertex64, so the components are taken in order here;
// swapping again would undo it.
video::S3DVertex2TCoords toFloatVertex(const SVertex64& v)
{
    video::S3DVertex2TCoords out;
    out.position.set(f32(roundToWhole(v.Position[0])), f32(roundToWhole(v.Position[1])),
                     f32(roundToWhole(v.Position[2])));
    out.normal.set(f32(v.Normal[0]), f32(v.Normal[1]), f32(v.Normal[2]));
    out.normal.normalize();
    out.color = v.Color.toColor();
    out.texCoords.set(f32(v.TexCoords[0]), f32(v.TexCoords[1]));
    out.texCoords2.set(f32(v.LightmapCoords[0]), f32(v.LightmapCoords[1]));
    return out;
}

// One biquadratic patch at level L into the arrays: (L + 1)² vertices and
// 2L² triangles.
void tesselate(const SVertex64 (&control)[9], s32 level, core::array<video::S3DVertex2TCoords>& vertices,
               core::array<u16>& indices)
{
    // The level must be at least 1, as it is the divisor here.
    const f32 w = 1.0f / static_cast<f32>(level);
    // The surface is evaluated in two passes. This one runs down the three columns of control
    // points (c, c + 3, c + 6) and yields level + 1 points for each; the next one runs across the
    // three points of a row.
    std::vector<SVertex64> column[3];
    for (u32 c = 0; c < 3; ++c) {
        column[c].resize(static_cast<size_t>(level) + 1);
        for (s32 i = 0; i <= level; ++i)
            column[c][size_t(i)] = interpolateQuadratic(control[c], control[c + 3], control[c + 6], f64(f32(i) * w));
    }
    // Taken before the vertices are appended, so that several patches can follow one another in
    // the same arrays.
    const u32 base = vertices.size();
    for (s32 j = 0; j <= level; ++j)
        for (s32 k = 0; k <= level; ++k)
            vertices.append(toFloatVertex(interpolateQuadratic(column[0][size_t(j)], column[1][size_t(j)],
                                                               column[2][size_t(j)], f64(f32(k) * w))));
    const u32 side = static_cast<u32>(level) + 1;
    for (u32 h = 0; h < u32(level); ++h) {
        for (u32 k = 0; k < u32(level); ++k) {
            // Vertices lie row by row, side of them to a row, so h steps across and k steps down.
            // At level 2 with base 0, side is 3 and the first cell gives the triangles 0, 3, 4 and
            // 0, 4, 1.
            const u32 i = base + h + side * k;
            // Stored as 16 bits: a buffer past 65,535 vertices wraps.
            indices.append(u16(i));
            indices.append(u16(i + side));
            indices.append(u16(i + side + 1));
            indices.append(u16(i));
            indices.append(u16(i + side + 1));
            indices.append(u16(i + 1));
        }
    }
}

} // namespace

// Takes a reference to the file system and to the scene manager's driver; either may be null. The
// shader table is set up last, because resetShaders already reads a script through FileSystem.
CQ3LevelMesh::CQ3LevelMesh(io::IFileSystem* fileSystem, ISceneManager* sceneManager)
    : FileSystem(fileSystem)
{
    setDebugName("CQ3LevelMesh");
    Driver = sceneManager ? sceneManager->videoDriver() : nullptr;
    if (Driver)
        Driver->addReference();
    if (FileSystem)
        FileSystem->addReference();
    resetShaders();
}

CQ3LevelMesh::~CQ3LevelMesh()
{
    for (SMesh*& mesh : Meshes)
        if (mesh) {
            mesh->releaseReference();
            mesh = nullptr;
        }
    if (Driver)
        Driver->releaseReference();
    if (FileSystem)
        FileSystem->releaseReference();
    releaseShaders();
    releaseEntities();
}

// ---- shader table ------------------------------------------------------

void CQ3LevelMesh::releaseShaders()
{
    for (quake3::SShader* shader : Shaders)
        delete shader;
    Shaders.clearAll();
    // Forgetting the tried files along with the shaders lets their scripts be read again;
    // otherwise shaderByName would refuse them and the shaders would stay missing.
    TriedFiles.clearAll();
}

void CQ3LevelMesh::releaseEntities()
{
    Entities.clearAll();
}

// Empties the table and puts "noshader" at index 0, a shader of a single group and hence without
// stages. The common script is then loaded for the shaders it adds; the return value is not
// needed.
void CQ3LevelMesh::resetShaders()
{
    releaseShaders();
    auto* groups = new quake3::SVarGroupList();
    quake3::SVarGroup group;
    quake3::SVariable variable;
    variable.name = "noshader";
    group.Variable.append(variable);
    groups->VariableGroup.append(group);
    Shaders.append(new quake3::SShader(0, core::stringc("noshader"), groups));
    // Gives back the reference held since the list was created, now that the shader has been built
    // from it.
    groups->releaseReference();
    shaderByName("scripts/common.shader", true);
}

// Receives one parsed block. The first variable of group 0 names the shader, and a block without
// one is skipped. The ID is the table's size before the append, which keeps it equal to the
// shader's index, as shaderByIndex requires.
void CQ3LevelMesh::addShaderFromScript(quake3::SVarGroupList* groups)
{
    if (groups->VariableGroup.empty() || groups->VariableGroup[0].Variable.empty())
        return;
    Shaders.append(new quake3::SShader(static_cast<s32>(Shaders.size()), groups->VariableGroup[0].Variable[0].name,
                                       groups));
}

// Keeps blocks of exactly two groups and names the entity after the "classname" in the second. The
// ID is the number of shaders at that moment, so it does not tell the entity's place in Entities.
void CQ3LevelMesh::addEntityFromScript(quake3::SVarGroupList* groups)
{
    if (groups->VariableGroup.size() != 2)
        return;
    Entities.append(quake3::SShader(static_cast<s32>(Shaders.size()),
                                    groups->VariableGroup[1].valueOf("classname"), groups));
}

// The parser calls back with the groups of a block, and the flag decides whether they join the
// entities or the shader table.
void CQ3LevelMesh::parseScriptText(const char* text, u32 size, bool asEntities)
{
    if (asEntities)
        quake3::parseScript(text, size, [this](quake3::SVarGroupList* groups) { addEntityFromScript(groups); });
    else
        quake3::parseScript(text, size, [this](quake3::SVarGroupList* groups) { addShaderFromScript(groups); });
}

const quake3::SShader* CQ3LevelMesh::shaderByIndex(u32 index)
{
    // Removes the state flags: 0x30005 finds shader 5. A state of -1 becomes 65,535, which gives
    // null unless the table is that long.
    index &= 0xffff;
    return index < Shaders.size() ? Shaders[index] : nullptr;
}

// Looks in the table first and, on a miss, loads the script the name points to and looks again.
// With nameIsFileName the name is itself the script's path; the result is then null unless a
// shader bears that same name, and callers use it to get the script loaded. Backslashes are turned
// into slashes before comparing.
const quake3::SShader* CQ3LevelMesh::shaderByName(const char* name, bool nameIsFileName)
{
    if (!name)
        return nullptr;
    core::stringc search(name);
    for (u32 i = 0; i < search.length(); ++i)
        if (search[i] == '\\')
            search[i] = '/';

    // Runs before and after the script is loaded. The first match in table order wins, so a later
    // shader of the same name does not replace an earlier one.
    const auto find = [&]() -> const quake3::SShader* {
        for (const quake3::SShader* shader : Shaders)
            if (shader->name == search)
                return shader;
        return nullptr;
    };
    if (const quake3::SShader* known = find())
        return known;

    core::stringc fileName;
    if (nameIsFileName) {
        fileName = search;
    } else {
        // The folder just before the last slash names the script: "textures/base_wall/concrete"
        // has its slashes at 8 and 18, which cuts out "/base_wall" and gives
        // "scripts/base_wall.shader". With fewer than two slashes the result is "scripts.shader".
        s32 last = -1, secondLast = -1;
        for (u32 i = 0; i < search.length(); ++i)
            if (search[i] == '/') {
                secondLast = last;
                last = static_cast<s32>(i);
            }
        fileName = "scripts";
        if (secondLast >= 0)
            fileName += search.substring(static_cast<u32>(secondLast), last - secondLast);
        fileName += ".shader";
    }

    // Each script is tried once per level, whatever it held.
    TriedFiles.sort();
    if (TriedFiles.searchSorted(fileName) != -1)
        return nullptr;
    // Noted before the file is opened, so a missing or unreadable script is not tried again for
    // the next name that leads to it. The append can break the order, hence the sort ahead of the
    // search.
    TriedFiles.append(fileName);
    if (!FileSystem || !FileSystem->exists(fileName))
        return nullptr;
    io::IReadFile* file = FileSystem->createReadFile(fileName.c_str());
    if (!file)
        return nullptr;

    const core::stringc hint = fileName + core::stringc(" for ") + core::stringc(name);
    os::logMessageWithHint("Loaded shader", hint.c_str(), ELL_INFORMATION);

    const s32 size = file->size();
    if (size < 0 || size > scriptSizeLimit) {
        os::logMessageWithHint("Quake 3 shader script is too large to read", fileName.c_str(), ELL_ERROR);
        file->releaseReference();
        return nullptr;
    }
    // Two zero bytes follow the text beyond the size passed to the parser.
    std::vector<char> text(static_cast<size_t>(size) + 2, 0);
    const bool complete = meshfile::readExactly(file, text.data(), static_cast<u64>(size));
    file->releaseReference();
    if (!complete) {
        os::logMessageWithHint("Could not read Quake 3 shader script", fileName.c_str(), ELL_ERROR);
        return nullptr;
    }
    parseScriptText(text.data(), static_cast<u32>(size), false);
    return find();
}

// Sorts the entities in place and returns the live array, whose contents the next successful load
// replaces.
const core::array<quake3::SShader>& CQ3LevelMesh::entityList()
{
    Entities.sort();
    return Entities;
}

// ---- meshes ------------------------------------------------------------

const core::aabbox3df& CQ3LevelMesh::boundingBox() const
{
    // The box is that of mesh 0 alone, so geometry in mesh 1 does not widen it. Once mesh 0 has
    // been released, EmptyBox stands in.
    return Meshes[0] ? Meshes[0]->boundingBox() : EmptyBox;
}

void CQ3LevelMesh::setBoundingBox(const core::aabbox3df& box)
{
    if (Meshes[0])
        Meshes[0]->setBoundingBox(box);
}

// The frame number selects one of the three meshes and the other arguments are ignored. The result
// is null outside 0 to 2 and for a mesh given up through releaseMesh.
IMesh* CQ3LevelMesh::meshForFrame(s32 frame, s32, s32, s32)
{
    return frame >= 0 && frame < 3 ? Meshes[frame] : nullptr;
}

void CQ3LevelMesh::releaseMesh(s32 index)
{
    if (index < 0 || index >= 3 || !Meshes[index])
        return;
    Meshes[index]->releaseReference();
    Meshes[index] = nullptr;
}

// ---- file reading ------------------------------------------------------

bool CQ3LevelMesh::loadFile(io::IReadFile* file)
{
    // Returns false for a null file, another header or version, a lump outside the file or a read
    // that comes up short. Faces that do not fit are left out later without failing the load.
    if (!file)
        return false;
    LevelName = file->fileName();

    u8 header[8 + 8 * LUMP_COUNT];
    // The first 8 bytes are read on their own, so a file of another kind, however short, is
    // reported as an unknown header and not as a damaged table.
    if (!meshfile::readExactly(file, header, 8) || std::memcmp(header, "IBSP", 4) != 0 ||
        meshfile::les32(header + 4) != 46) {
        os::logMessageWithHint("Could not load .bsp file, unknown header.", file->fileName(), ELL_ERROR);
        return false;
    }
    if (!meshfile::readExactly(file, header + 8, 8 * LUMP_COUNT)) {
        os::logMessageWithHint("Could not load .bsp file, the lump table is cut short.", file->fileName(), ELL_ERROR);
        return false;
    }
    SLump lumps[LUMP_COUNT];
    for (u32 k = 0; k < LUMP_COUNT; ++k) {
        // Entry k has its offset at 8 + 8k and its length 4 bytes further on: lump 10 is described
        // at bytes 88 and 92.
        lumps[k].Offset = meshfile::les32(header + 8 + 8 * k);
        lumps[k].Length = meshfile::les32(header + 12 + 8 * k);
    }
    const s64 fileSize = file->size();
    // Lumps that are not used may hold anything. The sum is made in 64 bits, since two large
    // 32-bit values would overflow.
    for (const u32 k : {LUMP_ENTITIES, LUMP_TEXTURES, LUMP_VERTICES, LUMP_MESH_VERTICES, LUMP_FOGS, LUMP_FACES,
                        LUMP_LIGHTMAPS}) {
        if (lumps[k].Offset < 0 || lumps[k].Length < 0 || s64(lumps[k].Offset) + lumps[k].Length > fileSize) {
            os::logMessageWithHint("Could not load .bsp file, a lump lies outside the file.", file->fileName(),
                                   ELL_ERROR);
            return false;
        }
    }

    std::vector<u8> textureBytes, vertexBytes, faceBytes, entityBytes, meshVertexBytes, fogBytes;
    // The lumps are read before the old meshes are let go, so a load that fails up to this point
    // leaves the earlier meshes and entities in place; LightmapBytes, which is read into directly,
    // is emptied.
    const bool complete = readLump(file, lumps[LUMP_TEXTURES], textureRecordSize, textureBytes) &&
                          readLump(file, lumps[LUMP_LIGHTMAPS], lightmapRecordSize, LightmapBytes) &&
                          readLump(file, lumps[LUMP_VERTICES], vertexRecordSize, vertexBytes) &&
                          readLump(file, lumps[LUMP_FACES], faceRecordSize, faceBytes) &&
                          readLump(file, lumps[LUMP_ENTITIES], 1, entityBytes) &&
                          readLump(file, lumps[LUMP_MESH_VERTICES], meshVertexRecordSize, meshVertexBytes) &&
                          readLump(file, lumps[LUMP_FOGS], fogRecordSize, fogBytes);
    if (!complete) {
        os::logMessageWithHint("Could not load .bsp file, a lump is cut short.", file->fileName(), ELL_ERROR);
        LightmapBytes.clear();
        return false;
    }

    for (SMesh*& mesh : Meshes) {
        if (mesh)
            mesh->releaseReference();
        mesh = new SMesh();
    }
    releaseEntities();

    TextureNames.clear();
    for (size_t at = 0; at < textureBytes.size(); at += textureRecordSize) {
        TextureNames.push_back(meshfile::fixedText(textureBytes.data() + at, 64));
        os::logMessageWithHint("Loaded texture", TextureNames.back().c_str(), ELL_INFORMATION);
    }
    LightmapCount = static_cast<u32>(LightmapBytes.size() / lightmapRecordSize);

    // Within a record the position is at byte 0, the texture coordinates at 12, the lightmap
    // coordinates at 20, the normal at 28 and the colour at 40.
    Vertices.resize(vertexBytes.size() / vertexRecordSize);
    for (size_t i = 0; i < Vertices.size(); ++i) {
        const u8* p = vertexBytes.data() + i * vertexRecordSize;
        SVertex& v = Vertices[i];
        for (u32 c = 0; c < 3; ++c) {
            v.Position[c] = meshfile::lef32(p + 4 * c);
            v.Normal[c] = meshfile::lef32(p + 28 + 4 * c);
        }
        for (u32 c = 0; c < 2; ++c) {
            v.TexCoords[c] = meshfile::lef32(p + 12 + 4 * c);
            v.LightmapCoords[c] = meshfile::lef32(p + 20 + 4 * c);
        }
        std::memcpy(v.Color, p + 40, 4);
    }

    Faces.resize(faceBytes.size() / faceRecordSize);
    // The integer at byte 4 and bytes 32 to 95 are passed over. Indices and counts are stored
    // unchecked here; faceMaterial, addPolygon and addPatch test them before use.
    for (size_t i = 0; i < Faces.size(); ++i) {
        const u8* p = faceBytes.data() + i * faceRecordSize;
        SFace& f = Faces[i];
        f.Texture = meshfile::les32(p + 0);
        f.Type = meshfile::les32(p + 8);
        f.FirstVertex = meshfile::les32(p + 12);
        f.VertexCount = meshfile::les32(p + 16);
        f.FirstMeshVertex = meshfile::les32(p + 20);
        f.MeshVertexCount = meshfile::les32(p + 24);
        f.Lightmap = meshfile::les32(p + 28);
        f.PatchWidth = meshfile::les32(p + 96);
        f.PatchHeight = meshfile::les32(p + 100);
    }

    // The entity text gets a zero after it, as a script does.
    entityBytes.push_back(0);
    entityBytes.push_back(0);
    // The size leaves out the two zeros just added.
    parseScriptText(reinterpret_cast<const char*>(entityBytes.data()), u32(entityBytes.size() - 2), true);

    MeshVertices.resize(meshVertexBytes.size() / meshVertexRecordSize);
    for (size_t i = 0; i < MeshVertices.size(); ++i)
        MeshVertices[i] = meshfile::les32(meshVertexBytes.data() + 4 * i);

    // A fog's name is taken as the path of a script, which is loaded for the shaders it adds to
    // the table.
    for (size_t at = 0; at < fogBytes.size(); at += fogRecordSize)
        shaderByName(meshfile::fixedText(fogBytes.data() + at, 64).c_str(), true);

    // Grants 64 bytes of geometry per byte of file plus 16 MiB, so a 1 MiB level may produce 80
    // MiB. The two report flags are reset with it, which gives each load its own single warning of
    // either kind.
    GeometryBudget = 64 * static_cast<u64>(fileSize) + (16u << 20);
    BudgetReported = false;
    BadFaceReported = false;
    // Textures come first because faceMaterial looks them up while the meshes are built, and the
    // boxes come last so that they are computed from the buffers that remain.
    loadTextures();
    buildMeshes();
    removeEmptyBuffers();
    recalculateBoundingBoxes();
    return true;
}

// Fills Lightmaps and Textures so that their positions match the numbers in the faces. Without a
// driver it does nothing, and faceMaterial's range checks deal with numbers that have no entry.
void CQ3LevelMesh::loadTextures()
{
    if (!Driver)
        return;

    Lightmaps.clearAll();
    for (u32 i = 0; i < LightmapCount; ++i) {
        const core::stringc fullName = LevelName + core::stringc(".lightmap.") + core::stringc::fromUnsigned(i);
        video::IImage* image =
            Driver->imageFromData(video::ECF_R8G8B8, core::size2du(lightmapSide, lightmapSide),
                                  LightmapBytes.data() + static_cast<size_t>(i) * lightmapRecordSize, true, false);
        video::ITexture* texture = image ? Driver->addTextureFromImage(fullName.c_str(), image) : nullptr;
        if (image)
            image->releaseReference();
        // A lightmap that could not be made is still appended, as null; leaving it out would shift
        // the numbers of those after it.
        Lightmaps.append(texture);
    }

    Textures.clearAll();
    // A first pass loads the scripts for the whole list, so that the second pass also finds a
    // shader defined in a script that belongs to a later texture.
    for (const core::stringc& name : TextureNames)
        shaderByName(name.c_str(), false);

    core::array<video::ITexture*> scratch;
    for (const core::stringc& name : TextureNames) {
        STexShader entry;
        core::stringc list;
        if (const quake3::SShader* shader = shaderByName(name.c_str(), false)) {
            entry.ShaderID = shader->ID;
            // Group 2 is the first stage. Its map is used if it is the texture itself; if it is
            // "$lightmap", the map of the second stage in group 3 is used instead. A texture
            // without a shader is looked for under its own name.
            if (shader->groupCount() > 2) {
                const core::stringc map = quake3::stripExtension(shader->group(2)->valueOf("map"));
                if (map == name)
                    list = map;
                else if (map.equalsText("$lightmap") && shader->groupCount() > 3)
                    list = shader->group(3)->valueOf("map");
            }
        } else {
            list = name;
        }
        quake3::loadTextureList(LevelName, scratch, list, 0, FileSystem, Driver);
        entry.Texture = scratch.empty() ? nullptr : scratch[0];
        Textures.append(entry);
    }
}

// Sets up the material for a face and returns its state: the shader's number plus the two flags,
// or -1 if the texture number is out of range. The caller reuses one material for successive
// faces, so what an earlier face may have changed is reset first.
s32 CQ3LevelMesh::faceMaterial(video::SMaterial& material, const SFace& face)
{
    material.Type = video::EMT_SOLID;
    material.Wireframe = false;
    material.Lighting = false;
    material.BackfaceCulling = true;
    for (u32 i = 0; i < video::materialLayerCount; ++i)
        material.setLayerTexture(i, nullptr);
    material.Param1 = 0.0f;
    material.ZBuffer = video::EZB_LESS_EQUAL;
    material.ZWriteEnable = true;

    s32 state = -1;
    if (face.Texture >= 0 && u32(face.Texture) < Textures.size()) {
        material.setLayerTexture(0, Textures[u32(face.Texture)].Texture);
        state = Textures[u32(face.Texture)].ShaderID;
    }
    if (face.Lightmap >= 0) {
        if (u32(face.Lightmap) < Lightmaps.size())
            material.setLayerTexture(1, Lightmaps[u32(face.Lightmap)]);
        material.Type = video::EMT_LIGHTMAP_M4;
    }
    // Stores the state in the material, so the shader's number travels with the buffer. It is
    // written again below once the flags are known.
    material.Param2 = static_cast<f32>(state);

    const quake3::SShader* shader = shaderByIndex(static_cast<u32>(state));
    if (!shader)
        return state;

    if (shader->groupCount() > 1) {
        const quake3::SVarGroup* global = shader->group(1);
        material.BackfaceCulling = quake3::isCullingEnabled(global->valueOf("cull"));
        // A shader that declares "nolightmap" loses the lightmap layer even if the face names one.
        if (global->isDefined("surfaceparm", "nolightmap")) {
            material.Type = video::EMT_SOLID;
            material.setLayerTexture(1, nullptr);
        }
    }
    // Groups 2 and 3 are the first two stages. The later one overwrites type and parameter, so a
    // shader with both ends up with those of the second, and with any stage the lightmap type set
    // above is replaced.
    for (u32 g = 2; g <= 3; ++g) {
        const quake3::SVarGroup* stage = shader->group(g);
        if (!stage)
            break;
        // "depthwrite" keeps depth writing on, which it already is.
        quake3::SBlendState blend;
        quake3::parseBlendState(stage->valueOf("blendfunc"), blend);
        quake3::parseBlendState(stage->valueOf("alphafunc"), blend);
        material.Type = static_cast<video::EMaterialType>(blend.type);
        material.Param1 = blend.param;
        // One stage of type 0 is enough to set this flag. Shader 5 with three groups and such a
        // stage ends as 5 + 0x20000 + 0x10000, or 196,613.
        if (blend.type == 0)
            state = static_cast<s32>(static_cast<u32>(state) | flagSolidStage);
    }
    // Groups 0 and 1 are the name and the general settings, so four groups or fewer mean at most
    // two stages.
    if (shader->groupCount() <= 4)
        state = static_cast<s32>(static_cast<u32>(state) | flagAtMostTwoStages);
    material.Param2 = static_cast<f32>(state);
    return state;
}

// Takes the whole amount or nothing. A refusal leaves the budget unchanged, so a smaller face
// later on may still fit.
bool CQ3LevelMesh::spendBudget(u64 bytes)
{
    if (bytes <= GeometryBudget) {
        GeometryBudget -= bytes;
        return true;
    }
    if (!BudgetReported) {
        os::logMessageWithHint("Quake 3 level: faces beyond the geometry the file can account for are left out",
                               LevelName.c_str(), ELL_WARNING);
        BudgetReported = true;
    }
    return false;
}

// Appends a face whose triangles are already listed in MeshVertices as offsets from its first
// vertex. Ranges and offsets are checked before anything is written, so a rejected face leaves the
// buffer untouched.
void CQ3LevelMesh::addPolygon(SMeshBufferLightMap* buffer, const SFace& face, bool takeVertexColor)
{
    const bool rangesFit =
        meshfile::recordsFit(face.FirstVertex, face.VertexCount, 1, s64(Vertices.size())) &&
        meshfile::recordsFit(face.FirstMeshVertex, face.MeshVertexCount, 1, s64(MeshVertices.size())) &&
        face.FirstVertex >= 0 && face.VertexCount >= 0 && face.FirstMeshVertex >= 0 && face.MeshVertexCount >= 0;
    // Spent before the offsets are checked, so that faces repeating a long
    // range cost no more than the budget either.
    if (rangesFit &&
        !spendBudget(u64(face.VertexCount) * sizeof(video::S3DVertex2TCoords) + u64(face.MeshVertexCount) * 2))
        return;
    bool offsetsFit = rangesFit;
    for (s32 k = 0; offsetsFit && k < face.MeshVertexCount; ++k) {
        const s32 offset = MeshVertices[size_t(face.FirstMeshVertex) + size_t(k)];
        offsetsFit = offset >= 0 && offset < face.VertexCount;
    }
    if (!offsetsFit) {
        if (!BadFaceReported) {
            os::logMessageWithHint("Quake 3 level: a face names vertices outside its ranges and is left out",
                                   LevelName.c_str(), ELL_WARNING);
            BadFaceReported = true;
        }
        return;
    }

    // The buffer may hold other faces already, so offsets are shifted by its vertex count, read
    // before the new vertices go in: offset 3 after 100 vertices becomes index 103.
    const u32 base = buffer->Vertices.size();
    for (s32 k = 0; k < face.MeshVertexCount; ++k)
        buffer->Indices.append(u16(base + u32(MeshVertices[size_t(face.FirstMeshVertex) + size_t(k)])));
    for (s32 v = 0; v < face.VertexCount; ++v)
        buffer->Vertices.append(copyVertex(Vertices[size_t(face.FirstVertex) + size_t(v)], takeVertexColor));
}

// Turns a grid of control points into triangles. Each 3 by 3 block is one biquadratic patch, and
// neighbouring blocks share their border row or column.
void CQ3LevelMesh::addPatch(SMeshBufferLightMap* buffer, const SFace& face, bool takeVertexColor)
{
    const s32 width = face.PatchWidth;
    const s32 height = face.PatchHeight;
    // The product is formed in 64 bits, as two large 32-bit sizes would overflow and could slip
    // past the comparison.
    if (width < 0 || height < 0 || face.FirstVertex < 0 ||
        s64(width) * s64(height) > s64(Vertices.size()) - s64(face.FirstVertex)) {
        if (!BadFaceReported) {
            os::logMessageWithHint("Quake 3 level: a patch names control points outside the vertices and is left out",
                                   LevelName.c_str(), ELL_WARNING);
            BadFaceReported = true;
        }
        return;
    }
    // A grid 5 wide and 3 high gives 2 blocks across and 1 down. Sizes below 3 give none, and the
    // last column or row of an even size is not used.
    const s32 across = (width - 1) / 2;
    const s32 down = (height - 1) / 2;
    if (across <= 0 || down <= 0)
        return;
    const u64 side = u64(patchTesselation) + 1;
    // The 12 stands for two triangles per cell, with three indices of 2 bytes each. At level 8 a
    // block would take 81 vertices and 768 bytes of indices.
    const u64 perBiquad = side * side * sizeof(video::S3DVertex2TCoords) + u64(patchTesselation) * patchTesselation * 12;
    if (!spendBudget(u64(across) * u64(down) * perBiquad))
        return;

    const SVertex* points = Vertices.data() + face.FirstVertex;
    // Blocks are gathered in a buffer of their own, where tesselate numbers vertices from 0; the
    // indices are shifted once when the result is joined to the target.
    SMeshBufferLightMap patch;
    for (s32 j = 0; j < down; ++j) {
        for (s32 k = 0; k < across; ++k) {
            // Index of the block's first control point; steps of 2 make neighbours share an edge.
            // In a grid 5 wide, the second block starts at 2 and its rows start at 2, 7 and 12.
            const s64 n = 2 * s64(j) * width + 2 * s64(k);
            SVertex64 control[9];
            for (u32 c = 0; c < 3; ++c) {
                control[c] = copyVertex64(points[n + c], takeVertexColor);
                control[c + 3] = copyVertex64(points[n + width + c], takeVertexColor);
                control[c + 6] = copyVertex64(points[n + 2 * s64(width) + c], takeVertexColor);
            }
            tesselate(control, patchTesselation, patch.Vertices, patch.Indices);
        }
    }
    const u32 base = buffer->Vertices.size();
    for (const video::S3DVertex2TCoords& v : patch.Vertices)
        buffer->Vertices.append(v);
    for (const u16 index : patch.Indices)
        buffer->Indices.append(u16(index + base));
}

// Needs the fresh meshes from loadFile and the tables from loadTextures. Faces are copied in the
// loop because the lightmap number may be corrected below, while Faces keeps what the file said.
void CQ3LevelMesh::buildMeshes()
{
    const s64 textureCount = s64(TextureNames.size());
    const s64 lightmapCount = s64(LightmapCount);
    // Mesh 0 has a place for every (lightmap + 1, texture + 1) pair; only
    // the places a face reaches are made, in place order, as the empty ones
    // would be removed anyway.
    std::map<s64, SMeshBufferLightMap*> plain;
    video::SMaterial material;

    for (SFace face : Faces) {
        const s32 state = faceMaterial(material, face);
        const quake3::SShader* shader = shaderByIndex(static_cast<u32>(state));
        const bool polygonOrPatch = face.Type == 1 || face.Type == 2;
        if (!polygonOrPatch && face.Type != 4)
            continue;

        SMeshBufferLightMap* buffer = nullptr;
        bool takeVertexColor = true;
        if (polygonOrPatch && !shader) {
            // With both a texture and a lightmap present the vertices become white; if either is
            // missing, the file's vertex colours are used.
            takeVertexColor = !material.layerTexture(0) || !material.layerTexture(1);
            if (face.Lightmap < -1 || face.Lightmap > lightmapCount - 1)
                face.Lightmap = -1;
            // A texture index outside the table counts as none, as a
            // lightmap index does.
            const s64 texture = face.Texture < -1 || face.Texture >= textureCount ? -1 : face.Texture;
            // Adding 1 makes room for "none" (-1) in both numbers, so the pairs cannot collide:
            // with 10 textures, lightmap 2 and texture 4 give 3 * 11 + 5 = 38, and none of either
            // gives 0.
            const s64 number = (s64(face.Lightmap) + 1) * (textureCount + 1) + texture + 1;
            SMeshBufferLightMap*& place = plain[number];
            if (!place)
                place = new SMeshBufferLightMap();
            buffer = place;
            buffer->Material = material;
        } else {
            // Faces with the same material share a buffer here, and the state kept in Param2 is
            // part of that material.
            buffer = static_cast<SMeshBufferLightMap*>(Meshes[1]->meshBufferWithMaterial(material));
            if (!buffer) {
                buffer = new SMeshBufferLightMap();
                buffer->Material = material;
                Meshes[1]->addMeshBuffer(buffer);
                // The mesh keeps the buffer from here on, and the plain pointer stays usable for
                // this face.
                buffer->releaseReference();
            }
        }

        if (face.Type == 1)
            addPolygon(buffer, face, takeVertexColor);
        else if (face.Type == 2)
            addPatch(buffer, face, takeVertexColor);
    }

    for (auto& [number, buffer] : plain) {
        Meshes[0]->addMeshBuffer(buffer);
        buffer->releaseReference();
    }
}

void CQ3LevelMesh::removeEmptyBuffers()
{
    // Buffers without vertices or indices are dropped from any mesh. Mesh 0 also loses those
    // without a base texture, while in mesh 1 a missing texture is accepted.
    for (u32 m = 0; m < 3; ++m) {
        SMesh* mesh = Meshes[m];
        if (!mesh)
            continue;
        // Runs backwards because a removal moves the later buffers down, and a forward loop would
        // skip one.
        for (u32 i = mesh->MeshBuffers.size(); i-- > 0;) {
            const IMeshBuffer* b = mesh->MeshBuffers[i];
            if (b->vertexCount() == 0 || b->indexCount() == 0 || (m == 0 && !b->material().layerTexture(0)))
                mesh->removeMeshBuffer(i);
        }
    }
}

void CQ3LevelMesh::recalculateBoundingBoxes()
{
    for (SMesh* mesh : Meshes) {
        if (!mesh)
            continue;
        // The buffers' boxes are renewed first, as the mesh's own box is computed after them.
        for (IMeshBuffer* buffer : mesh->MeshBuffers)
            buffer->recalculateBoundingBox();
        mesh->recalculateBoundingBox();
    }
}

} // namespace ulx::scene

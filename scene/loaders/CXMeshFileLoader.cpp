/*
 * Turns a .x model into a skinned mesh in two passes. The parse methods all pull tokens from one
 * shared Reader and return false when an object cannot be read, leaving the position just after
 * what they consumed. They fill one SXMesh record for each mesh, holding its data in file order.
 * Once parsing has ended, assemble splits each record into one buffer per material and rewrites
 * joint weights to match. Parse state lives in members, so it is reset after a load and an
 * instance handles one file at a time.
 */
#include "scene/loaders/CXMeshFileLoader.h"

#include "foundation/io/IFileSystem.h"
#include "foundation/io/IReadFile.h"
#include "foundation/os/ulxOs.h"
#include "scene/CSkinnedMesh.h"
#include "scene/ISceneManager.h"
#include "scene/SSkinMeshBuffer.h"
#include "video/IVideoDriver.h"

#include <cstring>
#include <vector>

namespace ulx::scene {

namespace {

// Room for `count` records that need at least `minBytes` each of what is
// left: a count from the file never reserves more than the data can hold.
template <class T>
void reserveFor(core::array<T>& list, u64 count, u64 bytesLeft, u64 minBytes)
{
    // The extra one covers a partial record at the end. With 120 bytes left and 12 bytes per
    // record, fits is 11, so a count of four billion still reserves room for only 11 more entries.
    const u64 fits = bytesLeft / minBytes + 1;
    const u64 wanted = list.size() + (count < fits ? count : fits);
    // Only ever grows the list, and the upper limit keeps the cast to u32 in range. Skipping the
    // reservation loses nothing, since callers append their records one at a time anyway.
    if (wanted > list.getCapacity() && wanted < 0x10000000u)
        list.resizeBuffer(static_cast<u32>(wanted));
}

bool equalsIgnoringCase(const core::stringc& a, const char* b)
{
    return a.equalsIgnoringAsciiCase(core::stringc(b));
}

} // namespace

CXMeshFileLoader::CXMeshFileLoader(ISceneManager* sceneManager, io::IFileSystem* fileSystem)
    : SceneManager(sceneManager), FileSystem(fileSystem)
{
    setDebugName("CXMeshFileLoader");
}

CXMeshFileLoader::~CXMeshFileLoader()
{
    resetParseState();
}

// The match is case-sensitive and looks at the last two characters only: "tree.x" is accepted,
// "tree.X" is not. A null name is refused.
bool CXMeshFileLoader::isALoadableFileExtension(const char* fileName) const
{
    if (!fileName)
        return false;
    const size_t length = std::strlen(fileName);
    return length >= 2 && fileName[length - 2] == '.' && fileName[length - 1] == 'x';
}

// Returns a new mesh whose initial reference passes to the caller, or null when there is no file
// or its header is not accepted. A file that breaks off later still yields a mesh, built from what
// was read up to that point.
IAnimatedMesh* CXMeshFileLoader::createMesh(io::IReadFile* file)
{
    if (!file)
        return nullptr;
    AnimatedMesh = new CSkinnedMesh();
    IAnimatedMesh* result = nullptr;
    if (readAndBuild(file)) {
        // Runs after readAndBuild has assembled every record, so the buffers, indices and weights
        // are already in place.
        AnimatedMesh->finalize();
        result = AnimatedMesh;
    } else {
        AnimatedMesh->releaseReference();
    }
    // The member is only valid during a load. It is cleared without releasing, because the
    // reference has either gone to the caller or been dropped above.
    AnimatedMesh = nullptr;
    resetParseState();
    return result;
}

// Brings the loader back to its state between loads. createMesh calls it on both the good and the
// failed path, and the destructor calls it as well.
void CXMeshFileLoader::resetParseState()
{
    Reader.reset();
    TemplateMaterials.clearAll();
    TemplateIndex.clear();
    MaterialCount = 0;
    // Meshes owns its records through raw pointers, so they are deleted before the list is
    // emptied.
    for (SXMesh* mesh : Meshes)
        delete mesh;
    Meshes.clearAll();
    Parents.clear();
    FrameDepth = 0;
}

bool CXMeshFileLoader::readAndBuild(io::IReadFile* file)
{
    if (!Reader.readFileHeader(file))
        return false;
    // The result is not tested: parsing stops at the first object that fails, and the records
    // gathered so far, including a partly read one, go on to assembly.
    parseTopLevel();
    // Assembly waits for the end of parsing because it looks joints up by number in the mesh's
    // joint list, which has to be complete by then.
    for (SXMesh* mesh : Meshes)
        assemble(*mesh);
    return true;
}

// ---- top level ---------------------------------------------------------------

bool CXMeshFileLoader::parseTopLevel()
{
    for (;;) {
        // An empty token means the input has run out, which is the normal way for this loop to
        // end.
        const core::stringc token = Reader.nextToken();
        if (token.empty())
            break;
        bool ok = true;
        if (token == "template") {
            ok = parseDataObjectTemplate();
        } else if (token == "Frame") {
            ok = parseDataObjectFrame(nullptr);
        } else if (token == "Mesh") {
            auto* mesh = new SXMesh();
            // The record joins the list before it is parsed, so resetParseState frees it even when
            // parsing fails halfway.
            Meshes.append(mesh);
            ok = parseDataObjectMesh(*mesh);
        } else if (token == "AnimationSet") {
            ok = parseDataObjectAnimationSet();
        } else if (token == "Material") {
            TemplateMaterials.append(SXTemplateMaterial());
            // This reference stays valid while the material is parsed, because nothing on that
            // path appends to TemplateMaterials.
            SXTemplateMaterial& material = TemplateMaterials.getLast();
            material.Name = Reader.nextToken();
            // Positions are stored rather than pointers, as the array may move when it grows.
            // Names may repeat: two materials called "Red" at positions 0 and 3 give the entry {0,
            // 3}, and a reference to "Red" then brings in both.
            TemplateIndex[material.Name.c_str()].push_back(TemplateMaterials.size() - 1);
            ok = parseDataObjectMaterial(material.Material);
        } else if (token == "}") {
            os::logMessage("} found in dataObject", ELL_WARNING);
        } else {
            os::logMessageWithHint("Unknown data object in animation of .x file", token.c_str(), ELL_WARNING);
            // Skipping the whole object puts the reader at the start of the next one, so
            // unfamiliar data does not end the load.
            ok = Reader.skipUnknownObject();
        }
        if (!ok)
            break;
    }
    return true;
}

bool CXMeshFileLoader::parseDataObjectTemplate()
{
    core::stringc name;
    if (!Reader.readObjectHead(&name)) {
        os::logMessageWithHint("Left delimiter in template data object missing.", name.c_str(), ELL_ERROR);
        os::logMessageWithHint("Line", core::stringc::fromUnsigned(static_cast<u32>(Reader.line())).c_str(),
                               ELL_ERROR);
        return false;
    }
    // Nothing in a template is kept. This token is dropped without a check, then the loop passes
    // over the rest up to the first closing brace. Running out of input before that brace counts
    // as failure.
    Reader.nextToken();
    for (;;) {
        const core::stringc token = Reader.nextToken();
        if (token.empty())
            return false;
        if (token == "}")
            return true;
    }
}

// ---- Mesh and its children ---------------------------------------------------

bool CXMeshFileLoader::parseDataObjectMesh(SXMesh& mesh)
{
    // Vertices and faces come first and in this order; the child objects after them may come in
    // any order. The children rely on that, since they write into Vertices and match their own
    // lists against Indices and IndexCountPerFace.
    core::stringc name;
    if (!Reader.readObjectHead(&name)) {
        Reader.reportError("No opening brace in Mesh found in x file");
        return false;
    }

    const u32 vertexCount = Reader.readInteger();
    // The smallest vertex is three 4-byte floats in binary, or six characters such as "0;0;0;" in
    // text.
    reserveFor(mesh.Vertices, vertexCount, Reader.bytesLeft(), Reader.isBinary() ? 12 : 6);
    // Testing for the end of input stops the loop early when the file claims more vertices than it
    // holds.
    for (u32 i = 0; i < vertexCount && !Reader.atEnd(); ++i) {
        video::S3DVertex vertex;
        vertex.position.X = Reader.readReal();
        vertex.position.Y = Reader.readReal();
        vertex.position.Z = Reader.readReal();
        // Opaque white until something better is known: MeshVertexColors may replace it, and
        // without such an object assemble puts in the material's diffuse colour.
        vertex.color = 0xFFFFFFFF;
        mesh.Vertices.append(vertex);
    }
    if (!Reader.expectTwoSemicolons()) {
        Reader.reportError("No finishing semicolon in Mesh Vertex Array found in x file");
        return false;
    }

    const u32 faceCount = Reader.readInteger();
    // The smallest face is its corner count plus three indices: four 4-byte numbers in binary, or
    // eight characters in text.
    reserveFor(mesh.IndexCountPerFace, faceCount, Reader.bytesLeft(), Reader.isBinary() ? 16 : 8);
    reserveFor(mesh.Indices, u64(faceCount) * 3, Reader.bytesLeft(), Reader.isBinary() ? 4 : 2);
    for (u32 f = 0; f < faceCount && !Reader.atEnd(); ++f) {
        const u32 corners = Reader.readInteger();
        if (corners < 3) {
            Reader.reportError("Invalid face count (<3) found in Mesh x file reader.");
            return false;
        }
        // A fan around the first corner: (p0, pk+1, pk+2).
        const u32 first = Reader.readInteger();
        // Every further corner closes one triangle with the first corner and the one before it. A
        // face of four corners 0, 1, 2, 3 becomes 0, 1, 2 and 0, 2, 3.
        u32 previous = Reader.readInteger();
        u32 triangles = 0;
        for (u32 k = 2; k < corners; ++k) {
            // The first triangle is always stored, so no face has an entry of zero; after that,
            // the end of input cuts off an overlong corner count.
            if (k > 2 && Reader.atEnd())
                break;
            const u32 next = Reader.readInteger();
            mesh.Indices.append(first);
            mesh.Indices.append(previous);
            mesh.Indices.append(next);
            previous = next;
            ++triangles;
        }
        // Counts index entries, not corners, so the four-cornered face above stores 6. Normals and
        // material lists use this to find which triangles belong to which face.
        mesh.IndexCountPerFace.append(3 * triangles);
    }
    if (!Reader.expectTwoSemicolons()) {
        Reader.reportError("No finishing semicolon in Mesh Face Array found in x file");
        return false;
    }

    for (;;) {
        const core::stringc token = Reader.nextToken();
        bool ok = true;
        if (token.empty()) {
            Reader.reportError("Unexpected ending found in Mesh in x file.");
            return false;
        } else if (token == "}") {
            return true;
        } else if (token == "MeshNormals") {
            ok = parseDataObjectMeshNormals(mesh);
        } else if (token == "MeshTextureCoords") {
            ok = parseDataObjectMeshTextureCoords(mesh);
        } else if (token == "MeshVertexColors") {
            ok = parseDataObjectMeshVertexColors(mesh);
        } else if (token == "MeshMaterialList") {
            ok = parseDataObjectMeshMaterialList(mesh);
        } else if (token == "VertexDuplicationIndices") {
            // A known object whose data is not needed, so it is skipped without the warning that
            // unknown ones get.
            ok = Reader.skipUnknownObject();
        } else if (token == "DeclData") {
            ok = parseDataObjectDeclData(mesh);
        } else if (token == "XSkinMeshHeader") {
            ok = parseDataObjectXSkinMeshHeader(mesh);
        } else if (token == "SkinWeights") {
            ok = parseDataObjectSkinWeights(mesh);
        } else {
            os::logMessageWithHint("Unknown data object in mesh in x file", token.c_str(), ELL_WARNING);
            ok = Reader.skipUnknownObject();
        }
        if (!ok)
            return false;
    }
}

// Reads a description of a packed vertex record, then the records as one flat list of 32-bit
// values, and copies normals and texture coordinates out of them. The vertices must already be
// there, because data is matched to them by position.
bool CXMeshFileLoader::parseDataObjectDeclData(SXMesh& mesh)
{
    // The binary form holds the opening brace as a token of its own; the
    // text form's number reads pass over it.
    if (Reader.isBinary() && !Reader.readObjectHead()) {
        Reader.reportError("No opening brace in DeclData found in x file");
        return false;
    }
    // Bytes that an element adds to the record, looked up by its type number. Type numbers above
    // 16 add nothing.
    static constexpr u8 typeSize[17] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8};
    const u32 elementCount = Reader.readInteger();
    u16 size = 0;
    s32 normalOffset = -1, normalType = -1, uvOffset = -1, uvType = -1;
    for (u32 e = 0; e < elementCount && !Reader.atEnd(); ++e) {
        const u32 type = Reader.readInteger();
        // The second of an element's four numbers is not used, but has to be read to reach the
        // other two.
        Reader.readInteger();
        const u32 usage = Reader.readInteger();
        const u32 usageIndex = Reader.readInteger();
        if (usage == 3) {
            normalOffset = size;
            normalType = static_cast<s32>(type);
        } else if (usage == 5 && usageIndex == 0) {
            uvOffset = size;
            uvType = static_cast<s32>(type);
        }
        // The running size is the offset of the next element. An element of type 2 with usage 3,
        // followed by type 1 with usage 5, puts the normal at 0 and the texture coordinates at 12,
        // for a record of 20 bytes.
        size = static_cast<u16>(size + (type <= 16 ? typeSize[type] : 0));
    }

    const u32 valueCount = Reader.readInteger();
    std::vector<u32> values;
    // The reservation is limited by the data left, counting at least two bytes for each number.
    values.reserve(valueCount < Reader.bytesLeft() / 2 + 1 ? valueCount : Reader.bytesLeft() / 2 + 1);
    for (u32 i = 0; i < valueCount && !Reader.atEnd(); ++i)
        values.push_back(Reader.readInteger());
    if (!Reader.isBinary() && Reader.nextToken() != ";") {
        Reader.reportError("No finishing semicolon in DeclData found.");
        return false;
    }
    if (Reader.nextToken() != "}") {
        Reader.reportError("No closing brace in DeclData.");
        return false;
    }

    // Only whole vertex records inside the values read are used.
    const u64 blockBytes = u64(values.size()) * 4;
    // The values were read as integers but hold the bit patterns of floats. Copying the bytes
    // reinterprets them without breaking the aliasing rules.
    auto floatAt = [&](u64 byte) {
        u32 bits;
        std::memcpy(&bits, reinterpret_cast<const u8*>(values.data()) + byte, 4);
        f32 value;
        std::memcpy(&value, &bits, 4);
        return value;
    };
    for (u32 v = 0; v < mesh.Vertices.size(); ++v) {
        // With 20-byte records, vertex 2 starts at byte 40 and its texture coordinates at offset
        // 12 end at byte 60, so 15 values must have been read. Vertices beyond the data keep what
        // they had.
        const u64 base = u64(v) * size;
        // A normal is taken only from type 2, read as three floats, and texture coordinates below
        // only from type 1, read as two. Other types still count towards the record size.
        if (normalOffset >= 0 && normalType == 2 && base + u64(normalOffset) + 12 <= blockBytes) {
            const u64 at = base + u64(normalOffset);
            mesh.Vertices[v].normal.set(floatAt(at), floatAt(at + 4), floatAt(at + 8));
        }
        if (uvOffset >= 0 && uvType == 1 && base + u64(uvOffset) + 8 <= blockBytes) {
            const u64 at = base + u64(uvOffset);
            mesh.Vertices[v].texCoords.set(floatAt(at), floatAt(at + 4));
        }
    }
    return true;
}

// Normals come with their own face list, which is expanded into the same fan as the mesh faces so
// that entries of both lists line up. A vertex holds one normal, so when several corners share it
// the last one read wins.
bool CXMeshFileLoader::parseDataObjectMeshNormals(SXMesh& mesh)
{
    if (!Reader.readObjectHead()) {
        Reader.reportError("No opening brace in Mesh Normals found in x file");
        return false;
    }
    const u32 normalCount = Reader.readInteger();
    core::array<core::vector3df> normals;
    reserveFor(normals, normalCount, Reader.bytesLeft(), Reader.isBinary() ? 12 : 6);
    for (u32 i = 0; i < normalCount && !Reader.atEnd(); ++i) {
        core::vector3df n;
        n.X = Reader.readReal();
        n.Y = Reader.readReal();
        n.Z = Reader.readReal();
        normals.append(n);
    }
    if (!Reader.expectTwoSemicolons()) {
        Reader.reportError("No finishing semicolon in Mesh Normals Array found in x file");
        return false;
    }

    // Each index entry of the mesh, from the start, takes the normal its
    // place in the face's fan names; entries outside either list are passed.
    u32 entry = 0;
    auto setNormal = [&](u32 normalIndex) {
        if (entry < mesh.Indices.size() && normalIndex < normals.size()) {
            const u32 v = mesh.Indices[entry];
            if (v < mesh.Vertices.size())
                mesh.Vertices[v].normal = normals[normalIndex];
        }
        // Moves on even when nothing was stored, so that one bad index does not shift the normals
        // after it.
        ++entry;
    };
    const u32 faceCount = Reader.readInteger();
    for (u32 k = 0; k < faceCount && !Reader.atEnd(); ++k) {
        const u32 corners = Reader.readInteger();
        // A face with 4 corners must have stored 3 * (4 - 2) = 6 entries. Signed 64-bit arithmetic
        // makes corner counts of 0 or 1 negative instead of wrapping round, so they cannot match.
        if (k >= mesh.IndexCountPerFace.size() || s64(mesh.IndexCountPerFace[k]) != 3 * (s64(corners) - 2)) {
            Reader.reportError("Not matching normal and face index count found in x file");
            return false;
        }
        const u32 first = Reader.readInteger();
        u32 previous = Reader.readInteger();
        for (u32 c = 2; c < corners; ++c) {
            const u32 next = Reader.readInteger();
            setNormal(first);
            setNormal(previous);
            setNormal(next);
            previous = next;
        }
    }
    if (!Reader.expectTwoSemicolons()) {
        Reader.reportError("No finishing semicolon in Mesh Face Normals Array found in x file");
        return false;
    }
    if (Reader.nextToken() != "}") {
        Reader.reportError("No closing brace in Mesh Normals found in x file");
        return false;
    }
    return true;
}

bool CXMeshFileLoader::parseDataObjectMeshTextureCoords(SXMesh& mesh)
{
    if (!Reader.readObjectHead()) {
        Reader.reportError("No opening brace in Mesh Texture Coordinates found in x file");
        return false;
    }
    const u32 count = Reader.readInteger();
    for (u32 i = 0; i < count && !Reader.atEnd(); ++i) {
        const f32 u = Reader.readReal();
        const f32 v = Reader.readReal();
        // Surplus pairs are read and dropped, which keeps the reader in step with the file.
        if (i < mesh.Vertices.size())
            mesh.Vertices[i].texCoords.set(u, v);
    }
    if (!Reader.expectTwoSemicolons()) {
        Reader.reportError("No finishing semicolon in Mesh Texture Coordinates Array found in x file");
        return false;
    }
    if (Reader.nextToken() != "}") {
        Reader.reportError("No closing brace in Mesh Texture Coordinates Array found in x file");
        return false;
    }
    return true;
}

bool CXMeshFileLoader::parseDataObjectMeshVertexColors(SXMesh& mesh)
{
    if (!Reader.readObjectHead()) {
        Reader.reportError("No opening brace for Mesh Vertex Colors found in x file");
        return false;
    }
    // Tells assemble to leave the colours alone, so vertices that this object does not list stay
    // white.
    mesh.HasVertexColors = true;
    const u32 count = Reader.readInteger();
    for (u32 i = 0; i < count && !Reader.atEnd(); ++i) {
        const u32 index = Reader.readInteger();
        // Entries name their vertex explicitly and may skip some. Unlike surplus texture
        // coordinates, an index outside the mesh fails the object.
        if (index >= mesh.Vertices.size()) {
            Reader.reportError("index value in parseDataObjectMeshVertexColors out of bounds");
            return false;
        }
        Reader.readColourRGBA(mesh.Vertices[index].color);
        if (!Reader.isBinary())
            Reader.nextToken();
    }
    bool brace = false;
    if (!Reader.expectSemicolonOrBrace(brace)) {
        Reader.reportError("No finishing semicolon in Mesh Vertex Colors Array found in x file");
        return false;
    }
    // The list may end directly with the closing brace, in which case the object is already
    // complete and no further token may be taken.
    if (brace)
        return true;
    if (Reader.nextToken() != "}") {
        Reader.reportError("No closing brace in Mesh Vertex Colors Array found in x file");
        return false;
    }
    return true;
}

bool CXMeshFileLoader::parseDataObjectMeshMaterialList(SXMesh& mesh)
{
    if (!Reader.readObjectHead()) {
        Reader.reportError("No opening brace in Mesh Material List found in x file");
        return false;
    }
    const u32 materialCount = Reader.readInteger();
    // The stated count only guides the reservation; the materials actually kept are those found in
    // the child objects below.
    reserveFor(mesh.Materials, materialCount, Reader.bytesLeft(), 16);
    const u32 faceIndexCount = Reader.readInteger();

    const u32 triangleCount = mesh.Indices.size() / 3;
    mesh.FaceMaterials.clearAll();
    if (triangleCount > 0)
        mesh.FaceMaterials.resizeBuffer(triangleCount);
    // Spreads one material number per face over the triangles of that face. A four-cornered face
    // with material 1 and then a triangle with material 0 give 1, 1, 0. If the list is shorter
    // than the faces, its last number carries on, so a single entry can cover the whole mesh.
    u32 current = 0;
    for (u32 f = 0; f < mesh.IndexCountPerFace.size(); ++f) {
        if (f < faceIndexCount)
            current = Reader.readInteger();
        for (u32 t = 0; t < mesh.IndexCountPerFace[f] / 3 && mesh.FaceMaterials.size() < triangleCount; ++t)
            mesh.FaceMaterials.append(current);
    }
    while (mesh.FaceMaterials.size() < triangleCount)
        mesh.FaceMaterials.append(current);
    Reader.skipSemicolonAt();

    for (;;) {
        const core::stringc token = Reader.nextToken();
        bool ok = true;
        if (token.empty()) {
            Reader.reportError("Unexpected ending found in Mesh Material list in .x file.");
            return false;
        } else if (token == "}") {
            return true;
        } else if (token == "{") {
            // A name in braces refers to a top-level Material. Only those already parsed are in
            // the index, and a name that is not found adds nothing.
            const core::stringc name = Reader.nextToken();
            if (const auto found = TemplateIndex.find(name.c_str()); found != TemplateIndex.end()) {
                for (const u32 t : found->second) {
                    ok = ok && countMaterial();
                    if (ok)
                        mesh.Materials.append(TemplateMaterials[t].Material);
                }
            }
            if (ok)
                Reader.nextToken();
        } else if (token == "Material") {
            ok = countMaterial();
            if (ok) {
                mesh.Materials.append(video::SMaterial());
                ok = parseDataObjectMaterial(mesh.Materials.getLast());
            }
        } else if (token == ";") {
        } else {
            os::logMessageWithHint("Unknown data object in material list in x file", token.c_str(), ELL_WARNING);
            ok = Reader.skipUnknownObject();
        }
        if (!ok)
            return false;
    }
}

// The limit covers all meshes of one load, since the counter is only cleared by resetParseState.
// Top-level materials count each time a mesh refers to them, not when they are defined.
bool CXMeshFileLoader::countMaterial()
{
    if (MaterialCount >= MaxMaterials) {
        Reader.reportError("Too many materials in x file");
        return false;
    }
    ++MaterialCount;
    return true;
}

// The colours and the shininess have a fixed order, while the texture objects after them may come
// in any order. In text form one more token follows each colour and must be taken before the next
// value.
bool CXMeshFileLoader::parseDataObjectMaterial(video::SMaterial& material)
{
    core::stringc name;
    if (!Reader.readObjectHead(&name)) {
        Reader.reportError("No opening brace in Mesh Material found in .x file");
        return false;
    }
    Reader.readColourRGBA(material.Diffuse);
    if (!Reader.isBinary())
        Reader.nextToken();
    material.Shininess = Reader.readReal();
    Reader.readColourRGB(material.Specular);
    if (!Reader.isBinary())
        Reader.nextToken();
    Reader.readColourRGB(material.Emissive);
    if (!Reader.isBinary())
        Reader.nextToken();

    for (;;) {
        const core::stringc token = Reader.nextToken();
        bool ok = true;
        if (token.empty()) {
            Reader.reportError("Unexpected ending found in Mesh Material in .x file.");
            return false;
        } else if (token == "}") {
            return true;
        } else if (equalsIgnoringCase(token, "TextureFilename") || equalsIgnoringCase(token, "NormalmapFilename")) {
            // The texture goes to layer 0 and the normal map to layer 1.
            const u32 layer = equalsIgnoringCase(token, "TextureFilename") ? 0 : 1;
            core::stringc fileName;
            ok = parseDataObjectTextureFilename(fileName);
            if (ok)
                loadTexture(material, layer, fileName);
        } else {
            os::logMessageWithHint("Unknown data object in material in .x file", token.c_str(), ELL_WARNING);
            ok = Reader.skipUnknownObject();
        }
        if (!ok)
            return false;
    }
}

bool CXMeshFileLoader::parseDataObjectTextureFilename(core::stringc& name)
{
    if (!Reader.readObjectHead()) {
        Reader.reportError("No opening brace in Texture filename found in x file");
        return false;
    }
    if (!Reader.readQuotedString(name)) {
        Reader.reportError("Unknown syntax while reading texture filename string in x file");
        return false;
    }
    if (Reader.nextToken() != "}") {
        Reader.reportError("No closing brace in Texture filename found in x file");
        return false;
    }
    return true;
}

void CXMeshFileLoader::loadTexture(video::SMaterial& material, const u32 layer, const core::stringc& name)
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    if (!driver)
        return;
    // As given, then beside the model, then the bare file part.
    const core::stringc filePart = CXFileReader::splitPath(name, false);
    core::stringc beside = Reader.fileDirectory();
    beside.appendText(filePart.c_str());
    // The bare file part is the fallback and is not checked for existence. For "art/wall.png" and
    // a model in "models/", the candidates are "art/wall.png", "models/wall.png" and then
    // "wall.png".
    const core::stringc* chosen = &filePart;
    if (FileSystem && FileSystem->exists(name))
        chosen = &name;
    else if (FileSystem && FileSystem->exists(beside))
        chosen = &beside;
    video::ITexture* texture = driver->findOrLoadTexture(chosen->c_str());
    video::SMaterialLayer& target = material.Layers[layer];
    // The new texture is referenced before the old one is released, because both may be the same
    // object and releasing first could destroy it. A failed load leaves the layer empty.
    if (texture)
        texture->addReference();
    if (target.Texture)
        target.Texture->releaseReference();
    target.Texture = texture;
}

// ---- assembly ------------------------------------------------------------------

void CXMeshFileLoader::assemble(SXMesh& mesh)
{
    // Guarantees at least one buffer, so that material number 0 is valid for a mesh without any
    // material.
    if (mesh.Materials.empty())
        mesh.Materials.append(video::SMaterial());

    core::array<ISkinnedMesh::SJoint*>& joints = AnimatedMesh->allJoints();
    // Buffers of meshes assembled earlier come first in the shared list, so this mesh's buffer b
    // has the overall number firstBuffer + b.
    const u32 firstBuffer = AnimatedMesh->meshBufferCount();
    for (const video::SMaterial& material : mesh.Materials) {
        SSkinMeshBuffer* buffer = AnimatedMesh->addMeshBuffer();
        // Buffers are added in material order, which lets a material number from FaceMaterials
        // index them directly.
        mesh.Buffers.append(buffer);
        buffer->Material = material;
        // Only a mesh without skin weights hangs on a joint as a whole. The joint records the
        // overall number of the buffer just added.
        if (!mesh.HasSkinning && mesh.AttachedJoint >= 0 && u32(mesh.AttachedJoint) < joints.size())
            joints[static_cast<u32>(mesh.AttachedJoint)]->AttachedMeshes.append(AnimatedMesh->meshBufferCount() - 1);
    }
    const u32 bufferCount = mesh.Buffers.size();
    const u32 triangleCount = mesh.Indices.size() / 3;
    if (mesh.FaceMaterials.empty())
        for (u32 t = 0; t < triangleCount; ++t)
            mesh.FaceMaterials.append(0);

    const u32 vertexCount = mesh.Vertices.size();
    // A triangle is built only when its material has a buffer and its corners
    // name vertices of the record.
    std::vector<bool> usableTriangle(triangleCount, false);
    // Tested once, before the split. The result stays true afterwards, because the split only
    // appends vertices and points indices at them.
    for (u32 t = 0; t < triangleCount; ++t) {
        bool ok = t < mesh.FaceMaterials.size() && mesh.FaceMaterials[t] < bufferCount;
        for (u32 j = 0; j < 3 && ok; ++j)
            ok = mesh.Indices[3 * t + j] < vertexCount;
        usableTriangle[t] = ok;
    }
    auto usable = [&](u32 t) { return usableTriangle[t]; };

    // Vertex split: a vertex already claimed by another material is copied.
    std::vector<s16> linkBuffer(vertexCount, -1);
    bool warned = false;
    for (u32 t = 0; t < triangleCount; ++t) {
        if (!usable(t))
            continue;
        const s16 m = static_cast<s16>(mesh.FaceMaterials[t]);
        for (u32 j = 0; j < 3; ++j) {
            u32& index = mesh.Indices[3 * t + j];
            // linkBuffer holds the material that claimed each vertex, or -1. If material 0 owns
            // vertex 5 of 8 and a triangle of material 1 uses it, the copy becomes vertex 8 and
            // that corner is changed to 8. Another triangle of material 1 using vertex 5 makes a
            // further copy.
            if (linkBuffer[index] != -1 && linkBuffer[index] != m) {
                if (!warned) {
                    // Weights name the vertex numbers of the file, so they stay with the original
                    // vertex and the copy has none.
                    os::logMessageWithHint("X loader", "Duplicated vertex, animation might be corrupted.",
                                           ELL_WARNING);
                    warned = true;
                }
                // Copied to a local first, since appending may move the array that the element
                // lives in.
                const video::S3DVertex copy = mesh.Vertices[index];
                mesh.Vertices.append(copy);
                index = mesh.Vertices.size() - 1;
                // Keeps linkBuffer the same length as Vertices, so the new index is valid in both.
                linkBuffer.push_back(-1);
            }
            linkBuffer[index] = m;
        }
    }

    // Without colours of its own a vertex takes its material's diffuse
    // colour; after the split, so that the copies of a shared vertex each
    // take their own material's.
    if (!mesh.HasVertexColors)
        for (u32 t = 0; t < triangleCount; ++t)
            if (usable(t))
                for (u32 j = 0; j < 3; ++j)
                    mesh.Vertices[mesh.Indices[3 * t + j]].color =
                        mesh.Buffers[mesh.FaceMaterials[t]]->Material.Diffuse;

    // Position of each vertex inside its own buffer. Vertices that no usable triangle refers to
    // keep linkBuffer at -1 and are put in no buffer.
    std::vector<u32> linkIndex;
    if (triangleCount > 0) {
        linkIndex.assign(linkBuffer.size(), 0);
        // Counting first lets each buffer be sized once before it is filled.
        std::vector<u32> perBuffer(bufferCount, 0);
        for (const s16 b : linkBuffer)
            if (b >= 0 && u32(b) < bufferCount)
                ++perBuffer[static_cast<u32>(b)];
        for (u32 b = 0; b < bufferCount; ++b)
            if (perBuffer[b] > 0)
                mesh.Buffers[b]->Vertices_Standard.resizeBuffer(perBuffer[b]);
        for (u32 i = 0; i < linkBuffer.size(); ++i) {
            const s16 b = linkBuffer[i];
            if (b < 0 || u32(b) >= bufferCount)
                continue;
            SSkinMeshBuffer* buffer = mesh.Buffers[static_cast<u32>(b)];
            linkIndex[i] = buffer->Vertices_Standard.size();
            buffer->Vertices_Standard.append(mesh.Vertices[i]);
        }
        // The same counters now count triangles, to size the index lists.
        std::fill(perBuffer.begin(), perBuffer.end(), 0);
        for (u32 t = 0; t < triangleCount; ++t)
            if (usable(t))
                ++perBuffer[mesh.FaceMaterials[t]];
        for (u32 b = 0; b < bufferCount; ++b)
            if (perBuffer[b] > 0)
                mesh.Buffers[b]->Indices.resizeBuffer(perBuffer[b] * 3);
        for (u32 t = 0; t < triangleCount; ++t) {
            if (!usable(t))
                continue;
            SSkinMeshBuffer* buffer = mesh.Buffers[mesh.FaceMaterials[t]];
            for (u32 j = 0; j < 3; ++j)
                buffer->Indices.append(static_cast<u16>(linkIndex[mesh.Indices[3 * t + j]]));
        }
    }

    // Weights go from file vertex numbers to buffer and buffer-vertex ids. A
    // weight on a vertex that is out of range or in no buffer keeps no
    // strength and points at a vertex that exists.
    auto linked = [&](u32 v) { return v < linkIndex.size() && linkBuffer[v] >= 0 && u32(linkBuffer[v]) < bufferCount; };
    // -2 means not searched yet and -1 means no vertex is in a buffer; otherwise it is the first
    // vertex that is. The search thus runs at most once per mesh.
    s64 fallback = -2;
    // WeightJoints and WeightSlots run in parallel: entry k names a joint and a place in its
    // Weights. Until this loop has handled a weight, its vertex_id is still the number from the
    // file.
    for (u32 k = 0; k < mesh.WeightJoints.size() && k < mesh.WeightSlots.size(); ++k) {
        if (mesh.WeightJoints[k] >= joints.size())
            continue;
        ISkinnedMesh::SJoint* joint = joints[mesh.WeightJoints[k]];
        if (mesh.WeightSlots[k] >= joint->Weights.size())
            continue;
        ISkinnedMesh::SWeight& weight = joint->Weights[mesh.WeightSlots[k]];
        u32 v = weight.vertex_id;
        // A mesh without triangles has an empty linkIndex, so each of its weights counts as out of
        // range here.
        if (v >= linkIndex.size())
            os::logMessage("X loader: Weight id out of range", ELL_WARNING);
        if (!linked(v)) {
            weight.strength = 0.0f;
            if (fallback == -2) {
                fallback = -1;
                for (u32 i = 0; i < linkIndex.size() && fallback < 0; ++i)
                    if (linked(i))
                        fallback = i;
            }
            if (fallback < 0) {
                weight.vertex_id = 0;
                weight.buffer_id = static_cast<u16>(firstBuffer);
                continue;
            }
            v = static_cast<u32>(fallback);
        }
        // If file vertex 7 is entry 2 of local buffer 1 and firstBuffer is 3, the weight ends up
        // with vertex_id 2 and buffer_id 4.
        weight.vertex_id = linkIndex[v];
        weight.buffer_id = static_cast<u16>(linkBuffer[v] + firstBuffer);
    }
}

} // namespace ulx::scene

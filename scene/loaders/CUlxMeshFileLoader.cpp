#include "scene/loaders/CUlxMeshFileLoader.h"

#include "foundation/core/parseFloat.h"
#include "foundation/io/CAttributes.h"
#include "foundation/io/IAttributes.h"
#include "foundation/io/IFileSystem.h"
#include "foundation/io/IReadFile.h"
#include "foundation/os/ulxOs.h"
#include "scene/CMeshBuffer.h"
#include "scene/ISceneManager.h"
#include "scene/SAnimatedMesh.h"
#include "scene/SMesh.h"
#include "scene/loaders/MeshFileInput.h"
#include "video/IVideoDriver.h"

#include <vector>

namespace ulx::scene {

namespace {

bool sameText(const wchar* a, const wchar* b)
{
    if (!a || !b)
        return false;
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

bool isElement(io::IXMLReader* reader, const wchar* name)
{
    return reader->nodeType() == io::EXNK_ELEMENT && sameText(reader->nodeName(), name);
}

bool isElementEnd(io::IXMLReader* reader, const wchar* name)
{
    return reader->nodeType() == io::EXNK_ELEMENT_END && sameText(reader->nodeName(), name);
}

// Reads past the end of the element the reader stands on, by depth and
// without recursion, so deep nesting costs no stack.
void skipElement(io::IXMLReader* reader)
{
    if (reader->isEmptyElement())
        return;
    u64 depth = 1;
    while (depth > 0 && reader->read()) {
        if (reader->nodeType() == io::EXNK_ELEMENT && !reader->isEmptyElement())
            ++depth;
        else if (reader->nodeType() == io::EXNK_ELEMENT_END)
            --depth;
    }
}

// What one load shares across its buffers.
struct SLoad
{
    io::IFileSystem* FileSystem;
    video::IVideoDriver* Driver;
    const char* FileName;
    // Value-less strings the material bags of the whole file may still make.
    u32 UnvaluedBudget = static_cast<u32>(io::CAttributes::maxStringArrayCount);
    bool DroppedTriangleLogged = false;
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

const char* skipBlanks(const char* p)
{
    while (isBlank(*p))
        ++p;
    return p;
}

const char* skipToken(const char* p)
{
    while (*p && !isBlank(*p))
        ++p;
    return p;
}

const char* readFloat(const char* p, f32& out)
{
    out = 0;
    return core::parseFloat(skipBlanks(p), out);
}

const char* readVector(const char* p, core::vector3df& out)
{
    p = readFloat(p, out.X);
    p = readFloat(p, out.Y);
    return readFloat(p, out.Z);
}

const char* readVector(const char* p, core::vector2df& out)
{
    p = readFloat(p, out.X);
    return readFloat(p, out.Y);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The colour token: at most eight hexadecimal digits, then the rest of the
// token is passed over.
const char* readColour(const char* p, video::SColor& out)
{
    p = skipBlanks(p);
    u32 value = 0;
    u32 digits = 0;
    for (; digits < 8 && hexDigit(p[digits]) >= 0; ++digits)
        value = (value << 4) | static_cast<u32>(hexDigit(p[digits]));
    if (digits > 0)
        out.color = value;
    return skipToken(p);
}

// The node text as single bytes (each 16-bit character keeps its low byte),
// zero-terminated.
std::vector<char> narrowed(const wchar* text)
{
    std::vector<char> out;
    if (text)
        for (const wchar* p = text; *p; ++p)
            out.push_back(static_cast<char>(*p & 0xFF));
    out.push_back(0);
    return out;
}

// Fields of a vertex line: position, normal, colour and coordinates, and the
// extra fields of the larger kinds. Each takes at least one character and a
// blank, which bounds what a text can hold whatever count it announces.
constexpr u32 fieldsOf(video::EVertexType type)
{
    return type == video::EVT_2TCOORDS ? 11 : type == video::EVT_TANGENTS ? 15 : 9;
}

u32 reservable(s32 announced, std::size_t textLength, u32 perItem)
{
    if (announced <= 0)
        return 0;
    const std::size_t fit = textLength / perItem + 1;
    return static_cast<u32>(std::min<std::size_t>(static_cast<std::size_t>(announced), fit));
}

template <class T>
void parseVertices(CMeshBuffer<T>& buffer, const wchar* nodeText, s32 count)
{
    const std::vector<char> text = narrowed(nodeText);
    buffer.Vertices.resizeBuffer(buffer.Vertices.size() + reservable(count, text.size(), 2 * fieldsOf(CMeshBuffer<T>::kind)));
    const char* p = text.data();
    for (s32 i = 0; i < count; ++i) {
        p = skipBlanks(p);
        if (!*p)
            break;
        T v;
        p = readVector(p, v.position);
        p = readVector(p, v.normal);
        p = readColour(p, v.color);
        p = readVector(p, v.texCoords);
        if constexpr (std::is_same_v<T, video::S3DVertex2TCoords>) {
            p = readVector(p, v.texCoords2);
        } else if constexpr (std::is_same_v<T, video::S3DVertexTangents>) {
            p = readVector(p, v.tangent);
            p = readVector(p, v.binormal);
        }
        buffer.Vertices.append(v);
    }
}

void parseIndices(core::array<u16>& indices, const wchar* nodeText, s32 count)
{
    const std::vector<char> text = narrowed(nodeText);
    indices.resizeBuffer(indices.size() + reservable(count, text.size(), 2));
    const char* p = text.data();
    for (s32 i = 0; i < count; ++i) {
        p = skipBlanks(p);
        if (!*p)
            break;
        f32 value = 0;
        const char* after = core::parseFloat(p, value);
        // A token that is no number reads as 0 and is passed over, so every
        // index read moves on through the text.
        p = after == p ? skipToken(p) : after;
        const s64 whole = value >= -2147483648.0f && value < 2147483648.0f ? static_cast<s64>(value) : 0;
        indices.append(static_cast<u16>(whole & 0xFFFF));
    }
}

// Drops every triangle (and a trailing incomplete one) that names a vertex
// the buffer does not have: drivers do not check indices.
template <class T>
void dropBrokenTriangles(CMeshBuffer<T>& buffer, SLoad& load)
{
    const u32 vertices = buffer.Vertices.size();
    const u32 count = buffer.Indices.size();
    core::array<u16> kept;
    kept.resizeBuffer(count);
    bool dropped = false;
    for (u32 first = 0; first < count; first += 3) {
        const u32 end = std::min(first + 3, count);
        bool inside = true;
        for (u32 k = first; k < end; ++k)
            inside = inside && buffer.Indices[k] < vertices;
        if (!inside) {
            dropped = true;
            continue;
        }
        for (u32 k = first; k < end; ++k)
            kept.append(buffer.Indices[k]);
    }
    if (!dropped)
        return;
    buffer.Indices = kept;
    if (!load.DroppedTriangleLogged) {
        load.DroppedTriangleLogged = true;
        os::logMessageWithHint("Mesh XML: triangles that name a vertex their buffer does not have are dropped",
                               load.FileName, ELL_WARNING);
    }
}

template <class T>
IMeshBuffer* newBuffer(const video::SMaterial& material)
{
    auto* buffer = new CMeshBuffer<T>();
    buffer->Material = material;
    return buffer;
}

// Calls f with the buffer as its own kind.
template <class F>
void withKind(IMeshBuffer* buffer, F&& f)
{
    switch (buffer->vertexType()) {
    case video::EVT_STANDARD:
        f(*static_cast<CMeshBuffer<video::S3DVertex>*>(buffer));
        break;
    case video::EVT_2TCOORDS:
        f(*static_cast<CMeshBuffer<video::S3DVertex2TCoords>*>(buffer));
        break;
    case video::EVT_TANGENTS:
        f(*static_cast<CMeshBuffer<video::S3DVertexTangents>*>(buffer));
        break;
    }
}

void readMaterial(io::IXMLReader* reader, video::SMaterial& material, SLoad& load)
{
    // The bag would read past a self-closing element into the buffer's
    // vertices and indices; it has nothing to give.
    if (reader->isEmptyElement())
        return;
    io::IAttributes* bag = load.FileSystem->createEmptyAttributes(load.Driver);
    if (!bag) {
        skipElement(reader);
        return;
    }
    bag->readXmlSharingBudget(reader, load.UnvaluedBudget, false, u"material");
    if (load.Driver)
        load.Driver->materialFromAttributes(material, bag);
    bag->releaseReference();
}

// The buffer of the "buffer" element the reader stands on (one reference),
// or null.
IMeshBuffer* readBuffer(io::IXMLReader* reader, SLoad& load)
{
    if (reader->isEmptyElement())
        return nullptr;
    video::SMaterial material;
    IMeshBuffer* buffer = nullptr;
    bool vertexText = false;
    bool indexText = false;
    s32 vertexCount = 0;
    s32 indexCount = 0;
    while (reader->read()) {
        if (isElementEnd(reader, u"buffer"))
            break;
        const io::EXMLNodeKind kind = reader->nodeType();
        if (kind == io::EXNK_ELEMENT) {
            if (isElement(reader, u"material")) {
                readMaterial(reader, material, load);
            } else if (isElement(reader, u"vertices")) {
                const wchar* type = reader->attributeValueSafe(u"type");
                vertexCount = reader->attributeValueAsInt(u"vertexCount");
                vertexText = true;
                IMeshBuffer* made = nullptr;
                if (sameText(type, u"standard"))
                    made = newBuffer<video::S3DVertex>(material);
                else if (sameText(type, u"2tcoords"))
                    made = newBuffer<video::S3DVertex2TCoords>(material);
                else if (sameText(type, u"tangents"))
                    made = newBuffer<video::S3DVertexTangents>(material);
                // A later vertex list starts the buffer anew.
                if (made) {
                    if (buffer)
                        buffer->releaseReference();
                    buffer = made;
                }
            } else if (isElement(reader, u"indices")) {
                indexCount = reader->attributeValueAsInt(u"indexCount");
                indexText = true;
            }
            // Other elements, the box among them, are read through: their
            // children count as the buffer's own.
        } else if (kind == io::EXNK_TEXT) {
            if (vertexText) {
                vertexText = false;
                if (buffer)
                    withKind(buffer, [&](auto& b) { parseVertices(b, reader->nodeData(), vertexCount); });
            } else if (indexText) {
                indexText = false;
                if (buffer)
                    withKind(buffer, [&](auto& b) { parseIndices(b.Indices, reader->nodeData(), indexCount); });
            }
        }
    }
    if (buffer) {
        withKind(buffer, [&](auto& b) { dropBrokenTriangles(b, load); });
        buffer->recalculateBoundingBox();
    }
    return buffer;
}

IAnimatedMesh* readMesh(io::IXMLReader* reader, SLoad& load)
{
    auto* mesh = new SMesh();
    auto* animated = new SAnimatedMesh(mesh, EAMT_UNKNOWN);
    mesh->releaseReference();
    if (reader->isEmptyElement())
        return animated;
    while (reader->read()) {
        if (isElementEnd(reader, u"mesh"))
            break;
        if (reader->nodeType() != io::EXNK_ELEMENT || isElement(reader, u"boundingBox"))
            continue;
        if (isElement(reader, u"buffer")) {
            if (IMeshBuffer* buffer = readBuffer(reader, load)) {
                mesh->addMeshBuffer(buffer);
                buffer->releaseReference();
            }
        } else {
            skipElement(reader);
        }
    }
    mesh->recalculateBoundingBox();
    animated->recalculateBoundingBox();
    return animated;
}

} // namespace

CUlxMeshFileLoader::CUlxMeshFileLoader(ISceneManager* sceneManager, io::IFileSystem* fileSystem)
    : SceneManager(sceneManager), FileSystem(fileSystem)
{
    setDebugName("CUlxMeshFileLoader");
}

bool CUlxMeshFileLoader::isALoadableFileExtension(const char* fileName) const
{
    return meshfile::nameContains(fileName, ".xml") || meshfile::nameContains(fileName, ".ulxmesh");
}

IAnimatedMesh* CUlxMeshFileLoader::createMesh(io::IReadFile* file)
{
    if (!file || !FileSystem)
        return nullptr;
    io::IXMLReader* reader = FileSystem->createXMLReader(file);
    if (!reader)
        return nullptr;
    SLoad load{FileSystem, SceneManager ? SceneManager->videoDriver() : nullptr, file->fileName()};
    IAnimatedMesh* result = nullptr;
    while (!result && reader->read()) {
        if (reader->nodeType() != io::EXNK_ELEMENT)
            continue;
        if (isElement(reader, u"mesh"))
            result = readMesh(reader, load);
        else
            skipElement(reader);
    }
    reader->releaseReference();
    return result;
}

} // namespace ulx::scene

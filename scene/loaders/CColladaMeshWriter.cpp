/*
 * Turns a static mesh into COLLADA text in four sections: asset, materials, effects and geometry.
 * writeMesh makes the XML writer and keeps it in the Writer member, through which the small
 * element helpers print, so the helpers work only inside that call. The sections agree through the
 * buffer index: material ids, effect ids and triangle lists are built from it, and a null buffer
 * is passed over in each. Geometry joins the buffers' vertices into shared sources, notes where
 * each buffer starts, and later adds that start to the buffer's own indices.
 */
#include "scene/loaders/CColladaMeshWriter.h"

#include "foundation/io/IAttributes.h"
#include "foundation/io/IFileSystem.h"
#include "foundation/io/IXMLWriter.h"
#include "foundation/os/ulxOs.h"
#include "scene/IMesh.h"
#include "scene/IMeshBuffer.h"
#include "scene/loaders/MeshWriterOutput.h"
#include "video/IVideoDriver.h"

#include <vector>

namespace ulx::scene {

namespace {

constexpr const wchar* colladaNamespace = u"http://www.collada.org/2005/11/COLLADASchema";

// The number is the buffer's index in the mesh, not a running count, so skipped buffers leave
// gaps: with buffer 1 null the ids are mat0 and mat2.
core::stringw materialId(u32 i)
{
    core::stringw id(u"mat");
    id.appendString(core::stringw::fromUnsigned(i));
    return id;
}

core::stringw withText(core::stringw text, const wchar* tail)
{
    text.appendText(tail);
    return text;
}

core::stringw withText(const wchar* head, const core::stringw& tail)
{
    core::stringw text(head);
    text.appendString(tail);
    return text;
}

// Vertices are read through their S3DVertex part, stepping by the real size of their kind. The
// index is not checked here: callers stay below readableVertices(), which also rules out a null
// block and a kind of pitch 0.
const video::S3DVertex& vertexAt(const IMeshBuffer* buffer, u32 i)
{
    const u32 stride = video::vertexPitchOf(buffer->vertexType());
    return *reinterpret_cast<const video::S3DVertex*>(static_cast<const u8*>(buffer->vertices()) +
                                                        std::size_t(i) * stride);
}

// Vertices a pass may read: none for an unknown kind or a missing block.
u32 readableVertices(const IMeshBuffer* buffer)
{
    return video::vertexPitchOf(buffer->vertexType()) && buffer->vertices() ? buffer->vertexCount() : 0;
}

} // namespace

// First index of each buffer in the pooled sources; -1 for none (a missing
// buffer, or second coordinates of a buffer without them).
struct CColladaMeshWriter::SRanges
{
    s64 Position = -1;
    s64 TexCoord0 = -1;
    s64 Normal = -1;
    s64 TexCoord1 = -1;
};

// Either pointer may be null: without a driver the effects carry no values, and without a file
// system writeMesh() fails before it writes anything.
CColladaMeshWriter::CColladaMeshWriter(video::IVideoDriver* driver, io::IFileSystem* fileSystem)
    : Driver(driver), FileSystem(fileSystem)
{
    setDebugName("CColladaMeshWriter");
    if (Driver)
        Driver->addReference();
    if (FileSystem)
        FileSystem->addReference();
}

CColladaMeshWriter::~CColladaMeshWriter()
{
    if (Driver)
        Driver->releaseReference();
    if (FileSystem)
        FileSystem->releaseReference();
}

s32 CColladaMeshWriter::type() const
{
    return EMWT_COLLADA;
}

// Starts an element whose children follow on their own lines. Nothing tracks the nesting, so
// callers must close() with the same names in reverse order.
void CColladaMeshWriter::open(const wchar* name, const wchar* n1, const wchar* v1, const wchar* n2,
                              const wchar* v2, const wchar* n3, const wchar* v3)
{
    Writer->writeElement(name, false, n1, v1, n2, v2, n3, v3);
    Writer->writeLineBreak();
}

void CColladaMeshWriter::empty(const wchar* name, const wchar* n1, const wchar* v1, const wchar* n2,
                               const wchar* v2, const wchar* n3, const wchar* v3)
{
    Writer->writeElement(name, true, n1, v1, n2, v2, n3, v3);
    Writer->writeLineBreak();
}

void CColladaMeshWriter::close(const wchar* name)
{
    Writer->writeClosingTag(name);
    Writer->writeLineBreak();
}

// Text and closing tag follow the opening tag directly, so the value gains no white space around
// it.
void CColladaMeshWriter::textElement(const wchar* name, const wchar* text)
{
    Writer->writeElement(name, false);
    Writer->writeText(text);
    close(name);
}

bool CColladaMeshWriter::writeMesh(io::IWriteFile* file, IMesh* mesh, s32 flags)
{
    (void)flags;
    if (!file || !mesh)
        return false;
    // Stands between the XML writer and the file and remembers whether a write fell short, so the
    // sections need no checks of their own.
    auto* checked = new meshfile::CCheckedWriteFile(file);
    Writer = FileSystem ? FileSystem->createXMLWriter(checked) : nullptr;
    if (!Writer) {
        os::logMessageWithHint("Could not write file", file->fileName(), ELL_INFORMATION);
        checked->releaseReference();
        return false;
    }
    os::logMessageWithHint("Writing mesh", file->fileName(), ELL_INFORMATION);

    Writer->writeXMLHeader();
    open(u"COLLADA", u"xmlns", colladaNamespace, u"version", u"1.4.1");
    writeAsset();
    writeMaterials(mesh);
    writeEffects(mesh);
    writeGeometry(mesh);
    Writer->writeClosingTag(u"COLLADA");

    // The writer goes first, so nothing more passes through the wrapper once its state is read;
    // the state is copied out before the wrapper is released.
    Writer->releaseReference();
    Writer = nullptr;
    const bool complete = !checked->failed();
    checked->releaseReference();
    if (!complete)
        os::logMessageWithHint("Could not write all of the mesh file", file->fileName(), ELL_ERROR);
    return complete;
}

// COLLADA requires an asset element ahead of the libraries. The values are constants, the times
// included, so they do not vary between runs.
void CColladaMeshWriter::writeAsset()
{
    open(u"asset");
    open(u"contributor");
    textElement(u"authoring_tool", u"Quindlebox");
    close(u"contributor");
    textElement(u"created", u"2009-01-31T00:00:00Z");
    textElement(u"modified", u"2009-01-31T00:00:00Z");
    textElement(u"revision", u"1.0");
    close(u"asset");
}

// A material is only a link to the effect that writeEffects() makes for the same index: mat0
// points to "#mat0-fx".
void CColladaMeshWriter::writeMaterials(IMesh* mesh)
{
    open(u"library_materials");
    for (u32 i = 0; i < mesh->meshBufferCount(); ++i) {
        if (!mesh->meshBuffer(i))
            continue;
        const core::stringw id = materialId(i);
        open(u"material", u"id", id.c_str(), u"name", id.c_str());
        const core::stringw url = withText(withText(u"#", id), u"-fx");
        empty(u"instance_effect", u"url", url.c_str());
        close(u"material");
    }
    close(u"library_materials");
}

// The driver turns a material into a bag of named attributes, and those named in the table become
// parameters of a blinn shader. FileSystem is used without a test because writeMesh() gets no
// writer, and so never comes here, when it is null.
void CColladaMeshWriter::writeEffects(IMesh* mesh)
{
    // Bag attribute, element and the element inside it.
    static constexpr struct
    {
        const char* Attribute;
        const wchar* Outer;
        const wchar* Inner;
    } entries[] = {
        {"Emissive", u"emission", u"color"}, {"Ambient", u"ambient", u"color"}, {"Diffuse", u"diffuse", u"color"},
        {"Specular", u"specular", u"color"}, {"Shininess", u"shininess", u"float"},
    };

    // A colour attribute's own text is its packed hexadecimal value; COLLADA
    // wants the four components, so they go through a float colour of this
    // bag, whose text is the bag's float list.
    io::IAttributes* components = FileSystem->createEmptyAttributes(nullptr);
    open(u"library_effects");
    for (u32 i = 0; i < mesh->meshBufferCount(); ++i) {
        const IMeshBuffer* buffer = mesh->meshBuffer(i);
        if (!buffer)
            continue;
        const core::stringw id = withText(materialId(i), u"-fx");
        open(u"effect", u"id", id.c_str(), u"name", id.c_str());
        open(u"profile_COMMON");
        open(u"technique", u"sid", u"common");
        open(u"blinn");
        if (io::IAttributes* bag = Driver ? Driver->materialToAttributes(buffer->material()) : nullptr) {
            for (u32 a = 0; a < bag->count(); ++a) {
                const char* name = bag->nameAt(static_cast<s32>(a));
                for (const auto& entry : entries) {
                    if (!name || std::strcmp(name, entry.Attribute) != 0)
                        continue;
                    core::stringc text;
                    if (components && bag->kindIdAt(static_cast<s32>(a)) == io::EAK_COLOR) {
                        // Emptied for each colour, so the value just added is at index 0.
                        components->clear();
                        components->appendColorf("c", bag->fetchColorfAt(static_cast<s32>(a)));
                        text = components->fetchStringAt(0);
                    } else {
                        text = bag->fetchStringAt(static_cast<s32>(a));
                    }
                    // COLLADA separates list values by white space, so "1,0,0,1" becomes "1 0 0
                    // 1". Going through u8 keeps a char above 127 from being widened as a negative
                    // value.
                    core::stringw wide;
                    for (u32 k = 0; k < text.length(); ++k)
                        wide.appendChar(text[k] == ',' ? u' ' : static_cast<wchar>(static_cast<u8>(text[k])));
                    // The value follows its tag on the same line: assimp
                    // reads a colour only from the element's first character.
                    open(entry.Outer);
                    textElement(entry.Inner, wide.c_str());
                    close(entry.Outer);
                }
            }
            bag->releaseReference();
        }
        close(u"blinn");
        close(u"technique");
        close(u"profile_COMMON");
        close(u"effect");
    }
    close(u"library_effects");
    if (components)
        components->releaseReference();
}

// Works in three steps that build on each other: count the vertices, since a source states its
// count ahead of its data; write the sources, which fills the ranges; then write the triangle
// lists, which read the ranges.
void CColladaMeshWriter::writeGeometry(IMesh* mesh)
{
    open(u"library_geometries");
    open(u"geometry", u"id", u"mesh", u"name", u"mesh");
    open(u"mesh");

    const u32 bufferCount = mesh->meshBufferCount();
    u64 total = 0;
    u64 withSecond = 0;
    for (u32 i = 0; i < bufferCount; ++i) {
        if (const IMeshBuffer* buffer = mesh->meshBuffer(i)) {
            // Counted by the same function that bounds the writing loop below, so the stated count
            // and the rows written agree.
            total += readableVertices(buffer);
            if (buffer->vertexType() == video::EVT_2TCOORDS)
                withSecond += readableVertices(buffer);
        }
    }
    // One entry per index, null buffers included, so ranges[i] and meshBuffer(i) stay in step.
    std::vector<SRanges> ranges(bufferCount);

    meshfile::TextLine line;
    // One pooled source: every readable vertex of the buffers that `takes`,
    // buffer by buffer; each buffer's start goes to its range field.
    auto source = [&](const wchar* name, u64 vertices, u32 stride, s64 SRanges::*start, bool secondOnly, auto&& lineOf) {
        const core::stringw sourceName(name);
        const core::stringw arrayName = withText(sourceName, u"-array");
        // The array counts single floats, the accessor whole vertices: 10 positions give 30 here
        // and 10 there.
        const core::stringw floats = core::stringw::fromUnsigned(static_cast<u32>(vertices * stride));
        const core::stringw count = core::stringw::fromUnsigned(static_cast<u32>(vertices));
        open(u"source", u"id", sourceName.c_str());
        open(u"float_array", u"id", arrayName.c_str(), u"count", floats.c_str());
        s64 next = 0;
        for (u32 i = 0; i < bufferCount; ++i) {
            const IMeshBuffer* buffer = mesh->meshBuffer(i);
            if (!buffer || (secondOnly && buffer->vertexType() != video::EVT_2TCOORDS))
                continue;
            // Buffers of 4, 6 and 3 readable vertices start at 0, 4 and 10.
            ranges[i].*start = next;
            const u32 n = readableVertices(buffer);
            for (u32 v = 0; v < n; ++v) {
                line.clear();
                lineOf(buffer, v);
                line.writeTo(Writer);
                Writer->writeLineBreak();
            }
            next += n;
        }
        close(u"float_array");
        open(u"technique_common");
        const core::stringw reference = withText(u"#", arrayName);
        open(u"accessor", u"source", reference.c_str(), u"count", count.c_str(), u"stride",
             stride == 3 ? u"3" : u"2");
        const bool positions = start == &SRanges::Position;
        const wchar* names3[] = {u"X", u"Y", u"Z"};
        const wchar* names2[] = {u"U", u"V"};
        for (u32 c = 0; c < stride; ++c) {
            const wchar* param = stride == 3 ? names3[c] : names2[c];
            if (positions)
                empty(u"param", u"name", param, u"type", u"float");
            else
                empty(u"param", u"name", param, u"type", u"float", u"flow", u"OUT");
        }
        close(u"accessor");
        close(u"technique_common");
        close(u"source");
    };
    source(u"mesh-Pos", total, 3, &SRanges::Position, false,
           [&](const IMeshBuffer* b, u32 v) { line.add(vertexAt(b, v).position); });
    source(u"mesh-TexCoord0", total, 2, &SRanges::TexCoord0, false,
           [&](const IMeshBuffer* b, u32 v) { line.add(vertexAt(b, v).texCoords); });
    source(u"mesh-Normal", total, 3, &SRanges::Normal, false,
           [&](const IMeshBuffer* b, u32 v) { line.add(vertexAt(b, v).normal); });
    if (withSecond > 0)
        source(u"mesh-TexCoord1", withSecond, 2, &SRanges::TexCoord1, true, [&](const IMeshBuffer* b, u32 v) {
            // The cast holds because secondOnly lets through only buffers of the two-coordinate
            // kind.
            line.add(static_cast<const video::S3DVertex2TCoords&>(vertexAt(b, v)).texCoords2);
        });

    open(u"vertices", u"id", u"mesh-Vtx");
    empty(u"input", u"semantic", u"POSITION", u"source", u"#mesh-Pos");
    close(u"vertices");

    for (u32 i = 0; i < bufferCount; ++i) {
        const IMeshBuffer* buffer = mesh->meshBuffer(i);
        if (!buffer)
            continue;
        // The second test covers two-coordinate buffers without readable vertices: if there are no
        // others, mesh-TexCoord1 was not written and must not be named.
        const bool second = buffer->vertexType() == video::EVT_2TCOORDS && withSecond > 0;
        // Whole triangles only: 8 indices give 2, and the last two indices are dropped.
        const u32 triangles = buffer->indexCount() / 3;
        const core::stringw count = core::stringw::fromUnsigned(triangles);
        const core::stringw material = withText(u"#", materialId(i));
        open(u"triangles", u"count", count.c_str(), u"material", material.c_str());
        // COLLADA 1.4.1 names the input's place in each corner "offset".
        empty(u"input", u"semantic", u"VERTEX", u"source", u"#mesh-Vtx", u"offset", u"0");
        // The offsets are places within a corner, so a corner takes three numbers, or four with
        // second coordinates, in the order the loop below writes them.
        empty(u"input", u"semantic", u"TEXCOORD", u"source", u"#mesh-TexCoord0", u"offset", u"1");
        empty(u"input", u"semantic", u"NORMAL", u"source", u"#mesh-Normal", u"offset", u"2");
        if (second)
            empty(u"input", u"semantic", u"TEXCOORD", u"source", u"#mesh-TexCoord1", u"offset", u"3");

        Writer->writeElement(u"p", false);
        const SRanges& r = ranges[i];
        line.clear();
        for (u32 t = 0; t < triangles; ++t) {
            for (u32 k = 0; k < 3; ++k) {
                // The buffer's own index is moved by the start of its range. With Position 4 and
                // TexCoord1 0, index 2 gives "6 6 6 2": the first three sources hold the same
                // vertices in the same order, while the last leaves out buffers without second
                // coordinates.
                const s64 index = meshfile::indexAt(buffer, 3 * t + k);
                line.add(static_cast<u32>(index + r.Position)).add(' ');
                line.add(static_cast<u32>(index + r.TexCoord0)).add(' ');
                line.add(static_cast<u32>(index + r.Normal)).add(' ');
                if (second)
                    line.add(static_cast<u32>(index + r.TexCoord1)).add(' ');
            }
            // Passes the text on in pieces, so the line stays short however many triangles there
            // are. Each number carries its own trailing space, so two numbers cannot run together
            // where pieces meet.
            if (line.length() > 800) {
                line.writeTo(Writer);
                line.clear();
            }
        }
        if (line.length() > 0)
            line.writeTo(Writer);
        close(u"p");
        close(u"triangles");
    }

    close(u"mesh");
    close(u"geometry");
    close(u"library_geometries");
}

} // namespace ulx::scene

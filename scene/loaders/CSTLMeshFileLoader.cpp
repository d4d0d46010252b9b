/*
 * Turns STL data into a mesh in one pass over the bytes. createMesh takes the first five bytes to
 * choose between readText and readBinary; both pull the rest through a ByteReader and hand each
 * finished facet to addFacet, which appends to the mesh's last buffer. The mesh must therefore
 * hold a buffer before either reader starts. Bounding boxes are computed after the last facet, and
 * a text file that breaks the keyword order gives up the whole mesh, facets already read included.
 */
#include "scene/loaders/CSTLMeshFileLoader.h"

#include "foundation/core/parseFloat.h"
#include "foundation/io/IReadFile.h"
#include "scene/CMeshBuffer.h"
#include "scene/SAnimatedMesh.h"
#include "scene/SMesh.h"
#include "scene/loaders/MeshFileInput.h"

#include <cstring>
#include <string>

namespace ulx::scene {

namespace {

using Buffer = CMeshBuffer<video::S3DVertex>;

constexpr u32 vertexLimit = 65536;

bool isBlank(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Bytes of the file in chunks: the text form is read byte by byte, and
// every read ends at the end of the bytes the file really gives.
class ByteReader
{
public:
    explicit ByteReader(io::IReadFile* file) : File(file) {}

    // The next byte, or -1 at the end.
    int peek()
    {
        if (At == Filled && !fill())
            return -1;
        // The chunk is unsigned, so a byte 0xFF comes back as 255 and cannot be mistaken for the
        // -1 that marks the end.
        return Chunk[At];
    }
    int get()
    {
        const int c = peek();
        if (c >= 0)
            ++At;
        return c;
    }
    bool atEnd() { return peek() < 0; }

private:
    bool fill()
    {
        const s32 n = File->read(Chunk, sizeof(Chunk));
        At = 0;
        Filled = n > 0 ? static_cast<u32>(n) : 0;
        return Filled > 0;
    }

    io::IReadFile* File;
    u8 Chunk[16384];
    u32 At = 0;
    u32 Filled = 0;
};

struct TextReader
{
    ByteReader Bytes;

    void skipBlanks()
    {
        while (Bytes.peek() >= 0 && isBlank(Bytes.peek()))
            Bytes.get();
    }
    void skipLine()
    {
        // Consumes the line break as well. Of a "\r\n" pair the "\n" stays behind and is passed
        // over later as a blank.
        for (int c = Bytes.get(); c >= 0 && c != '\n' && c != '\r'; c = Bytes.get()) {
        }
    }
    // The next token; its first 255 bytes are kept, the rest is read past.
    std::string token()
    {
        skipBlanks();
        std::string out;
        // The blank that ends a token is consumed with it. At the end of the bytes the token is
        // empty, which matches no keyword, so expect fails there.
        for (int c = Bytes.get(); c >= 0 && !isBlank(c); c = Bytes.get())
            if (out.size() < 255)
                out.push_back(static_cast<char>(c));
        return out;
    }
    bool expect(const char* word) { return token() == word; }
    core::vector3df vector()
    {
        f32 v[3] = {0, 0, 0};
        for (f32& c : v)
            core::parseFloat(token().c_str(), c);
        return core::vector3df(v[0], v[1], v[2]);
    }
};

video::SColor colourOf(u16 attribute)
{
    // Bit 15 marks an attribute that carries a colour; without it the facet is opaque white.
    if (!(attribute & 0x8000))
        return video::SColor(0xFFFFFFFFu);
    // Spreads 5 bits over 8 by repeating the top bits below, so 0 stays 0 and 31 becomes 248 | 7 =
    // 255. Attribute 0xFC00 thus gives full red with no green or blue.
    auto widen = [](u32 c) { return (c << 3) | (c >> 2); };
    return video::SColor(255, widen((attribute >> 10) & 31), widen((attribute >> 5) & 31), widen(attribute & 31));
}

// Appends a facet to the mesh's last buffer, or to a new one when the last
// cannot index three more vertices.
void addFacet(SMesh& mesh, const core::vector3df& normal, const core::vector3df corners[3], video::SColor colour)
{
    auto* buffer = static_cast<Buffer*>(mesh.MeshBuffers[mesh.MeshBuffers.size() - 1]);
    // Facets share no vertices, so a buffer takes 21845 of them, 65535 vertices with 65534 as the
    // highest index. The next facet would make 65538 and opens a new buffer, whose indices start
    // at 0 again.
    if (buffer->Vertices.size() + 3 > vertexLimit) {
        buffer = new Buffer();
        mesh.addMeshBuffer(buffer);
        // The mesh holds its own reference, which keeps the buffer alive for the appends below.
        buffer->releaseReference();
    }
    const u32 n = buffer->Vertices.size();
    for (u32 k = 0; k < 3; ++k) {
        buffer->Vertices.append(video::S3DVertex(corners[k], normal, colour, core::vector2df(0, 0)));
        buffer->Indices.append(static_cast<u16>(n + k));
    }
}

bool readText(io::IReadFile* file, SMesh& mesh)
{
    TextReader in{ByteReader(file)};
    // createMesh has already consumed "solid", so this passes over what is left of the first line.
    in.skipLine();
    while (true) {
        in.skipBlanks();
        // Running out of bytes between facets is a proper end, even without "endsolid". Inside a
        // facet it fails at the next expected keyword.
        if (in.Bytes.atEnd())
            return true;
        const std::string first = in.token();
        if (first == "endsolid")
            return true;
        if (first != "facet" || !in.expect("normal"))
            return false;
        const core::vector3df normal = in.vector();
        if (!in.expect("outer") || !in.expect("loop"))
            return false;
        core::vector3df corners[3];
        for (core::vector3df& corner : corners) {
            if (!in.expect("vertex"))
                return false;
            corner = in.vector();
        }
        if (!in.expect("endloop") || !in.expect("endfacet"))
            return false;
        addFacet(mesh, normal, corners, video::SColor(0xFFFFFFFFu));
    }
}

void readBinary(io::IReadFile* file, SMesh& mesh)
{
    // The header and the count, which is not trusted: records follow to
    // the end of the bytes, and an incomplete last one is no triangle.
    u8 header[84];
    // createMesh took the first 5 of these 84 bytes, so 79 remain. If they are not all there, the
    // mesh keeps its one empty buffer and is still returned, unlike a failed text file.
    if (!meshfile::readExactly(file, header + 5, 79))
        return;
    ByteReader bytes(file);
    u8 record[50];
    while (true) {
        u32 got = 0;
        for (; got < 50; ++got) {
            const int c = bytes.get();
            if (c < 0)
                break;
            record[got] = static_cast<u8>(c);
        }
        if (got < 50)
            return;
        auto vectorAt = [&](u32 offset) {
            return core::vector3df(meshfile::lef32(record + offset), meshfile::lef32(record + offset + 4),
                                   meshfile::lef32(record + offset + 8));
        };
        // A record holds four vectors of 12 bytes, the normal at 0 and the corners at 12, 24 and
        // 36, then the 16-bit attribute at 48, which makes 50 bytes.
        const core::vector3df corners[3] = {vectorAt(12), vectorAt(24), vectorAt(36)};
        addFacet(mesh, vectorAt(0), corners, colourOf(meshfile::le16(record + 48)));
    }
}

} // namespace

bool CSTLMeshFileLoader::isALoadableFileExtension(const char* fileName) const
{
    return meshfile::nameContains(fileName, ".stl");
}

IAnimatedMesh* CSTLMeshFileLoader::createMesh(io::IReadFile* file)
{
    if (!file || file->size() < 6)
        return nullptr;
    char start[5];
    if (!meshfile::readExactly(file, start, 5))
        return nullptr;
    auto* mesh = new SMesh();
    auto* buffer = new Buffer();
    mesh->addMeshBuffer(buffer);
    buffer->releaseReference();

    bool loaded = true;
    if (std::memcmp(start, "solid", 5) == 0)
        loaded = readText(file, *mesh);
    else
        readBinary(file, *mesh);

    IAnimatedMesh* result = nullptr;
    if (loaded) {
        for (IMeshBuffer* b : mesh->MeshBuffers)
            b->recalculateBoundingBox();
        mesh->recalculateBoundingBox();
        auto* animated = new SAnimatedMesh(mesh, EAMT_OBJ);
        animated->recalculateBoundingBox();
        result = animated;
    }
    // Gives up the reference from new. After a success the animated mesh keeps the mesh alive;
    // after a failure this was the last reference and the mesh goes with its buffers.
    mesh->releaseReference();
    return result;
}

} // namespace ulx::scene

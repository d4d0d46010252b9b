// The shared records of the scene stream: references, materials, mesh
// buffers, static and skinned meshes.

#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"

#include "foundation/io/IReadFile.h"
#include "scene/CMeshBuffer.h"
#include "scene/CMeshCache.h"
#include "scene/CSkinnedMesh.h"
#include "scene/SMesh.h"
#include "scene/SSkinMeshBuffer.h"
#include "tests/player/KestoRecordBytes.h"
#include "tests/player/KestoTestSupport.h"
#include "tests/support/FakeSceneManager.h"
#include "tests/support/HeadlessDeviceStub.h"
#include "tests/support/KestoDocumentBuilder.h"
#include "tests/support/RecordingLogger.h"
#include "video/CNullDriver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace ulx;
using ulx::test::fileOver;
using ulx::test::KestoDocumentBuilder;
using ulx::test::InMemoryWriteFile;
using Reader = ulx::test::KestoReader;
using ulx::test::SeekRecordingReadFile;

namespace {

// ---- doubles ----------------------------------------------------------------

// A null driver that loads only the paths a test lists, noting every path
// it was asked to load.
class PathLoadingDriver : public video::CNullDriver
{
public:
    explicit PathLoadingDriver(io::IFileSystem* fileSystem) : CNullDriver(fileSystem, core::size2du(64, 64)) {}

    // The request is noted before the Loadable check, so failed loads show up in Asked as well. A
    // listed path needs no file behind it: the first request makes a blank 2 by 2 texture under
    // that name.
    video::ITexture* findOrLoadTexture(const core::stringc& path) override
    {
        Asked.push_back(path.c_str());
        if (!Loadable.count(path.c_str()))
            return nullptr;
        // Without this lookup a second request for the same path would add another blank texture
        // under the same name, and a test comparing texture identity or reference counts would see
        // two objects.
        if (video::ITexture* known = findTextureByName(path.c_str()))
            return known;
        return addBlankTexture(core::size2du(2, 2), path.c_str(), video::ECF_A8R8G8B8);
    }

    std::set<std::string> Loadable;
    // Holds the requests in call order with repeats kept, so a test can compare the whole sequence
    // of attempts and not just which paths were tried.
    std::vector<std::string> Asked;
};

// A scene manager with a real mesh cache, so that mesh references can be resolved by name. It
// holds the cache's creation reference and gives it back in its destructor; a test that adds a
// mesh still has to release its own reference to that mesh.
class MeshCacheSceneManager : public scene::FakeSceneManager
{
public:
    explicit MeshCacheSceneManager(video::IVideoDriver* driver) : FakeSceneManager(driver) {}
    ~MeshCacheSceneManager() override { Cache->releaseReference(); }
    scene::IMeshCache* meshCache() override { return Cache; }
    scene::CMeshCache* Cache = new scene::CMeshCache();
};

// A device whose driver and scene manager are the doubles above. Driver and Scene are the same
// objects as the inherited VideoDriver and SceneManager, kept under their concrete types so that
// tests reach Loadable, Asked and Cache. They are plain pointers that this class does not release,
// so they must not be used after the device is gone.
class StreamTestDevice : public test::HeadlessDeviceStub
{
public:
    StreamTestDevice() : HeadlessDeviceStub(SDeviceCreationRecord())
    {
        // The driver comes first because the scene manager takes it in its constructor. FileSystem
        // is an inherited member, already set up by the base constructor at this point.
        Driver = new PathLoadingDriver(FileSystem);
        VideoDriver = Driver;
        Scene = new MeshCacheSceneManager(Driver);
        SceneManager = Scene;
    }

    PathLoadingDriver* Driver;
    MeshCacheSceneManager* Scene;
};

using Bytes = test::KestoBytes;

Bytes identityMatrix()
{
    return test::identityMatrixBytes();
}

// ---- fixtures built through the writer --------------------------------------

video::SMaterial unusualMaterial()
{
    // The four colours and the three floats all differ from each other, so a reader or writer that
    // swapped two of them would fail the comparison with the original. The flags are a mix of true
    // and false for the same effect.
    video::SMaterial m;
    m.Type = static_cast<video::EMaterialType>(13);
    m.Ambient = 0x10203040;
    m.Diffuse = 0x50607080;
    m.Emissive = 0x90a0b0c0;
    m.Specular = 0xd0e0f000;
    m.Shininess = 20.5f;
    m.Param1 = -1.25f;
    m.Param2 = 1e-3f;
    m.Wireframe = true;
    m.GouraudShading = false;
    m.Lighting = false;
    m.ZWriteEnable = false;
    m.ZBuffer = 2;
    m.BackfaceCulling = false;
    m.FrontfaceCulling = true;
    m.FogEnable = true;
    m.NormalizeNormals = true;
    // Each layer gets its own pattern, so layers read in the wrong order are noticed. Layer 0 has
    // trilinear on, anisotropic 0 and wrap 1; layer 3 has bilinear on, anisotropic 1 and wrap 4.
    for (u32 i = 0; i < video::materialLayerCount; ++i) {
        m.Layers[i].BilinearFilter = (i % 2) != 0;
        m.Layers[i].TrilinearFilter = (i % 2) == 0;
        m.Layers[i].AnisotropicFilter = i == 3 ? 1 : 0;
        m.Layers[i].TextureWrap = static_cast<video::ETextureWrap>(i + 1);
    }
    return m;
}

// Declared without a body on purpose of use: a vertex type needs its own specialization below, and
// asking for one that has none fails to build instead of giving an empty vertex.
template <class V>
V vertexNumber(int i);

// Number 2, for example, is at (2, 2.5, -2) with colour 0xff000002 and texture coordinates (0.5,
// 1). The values depend on the number, so vertices that are lost or swapped change the bytes.
template <>
video::S3DVertex vertexNumber<video::S3DVertex>(int i)
{
    return test::kestoStandardVertex(i);
}
// Extends the standard vertex of the same number: number 2 gets the second coordinates (4, -2).
// The first part stays equal to the standard kind, so the second coordinates are what tells the
// two apart.
template <>
video::S3DVertex2TCoords vertexNumber<video::S3DVertex2TCoords>(int i)
{
    video::S3DVertex2TCoords v(vertexNumber<video::S3DVertex>(i));
    v.texCoords2 = core::vector2df(f32(i) * 2, -f32(i));
    return v;
}
// Number 2 gets the tangent (1, 2, 0) and the binormal (0, 0, -2). These are not unit vectors; the
// tests compare stored bytes and do no lighting with them.
template <>
video::S3DVertexTangents vertexNumber<video::S3DVertexTangents>(int i)
{
    video::S3DVertexTangents v(vertexNumber<video::S3DVertex>(i));
    v.tangent = core::vector3df(1, f32(i), 0);
    v.binormal = core::vector3df(0, 0, -f32(i));
    return v;
}

// Makes a buffer whose caller owns the one reference and must release it. Shininess and box come
// from the vertex count: four vertices give shininess 4 and the box (-4, -2, -3) to (4, 5, 4).
// That box does not enclose the vertices tightly, so a box recomputed from them on reading would
// not match.
template <class V>
scene::CMeshBuffer<V>* bufferOf(int vertices, std::initializer_list<u16> indices)
{
    auto* buffer = new scene::CMeshBuffer<V>();
    for (int i = 0; i < vertices; ++i)
        buffer->Vertices.append(vertexNumber<V>(i));
    for (u16 index : indices)
        buffer->Indices.append(index);
    buffer->Material.Shininess = f32(vertices);
    buffer->BoundingBox = core::aabbox3df(-f32(vertices), -2, -3, 4, 5, f32(vertices));
    return buffer;
}

// A chunk 15 written by the serializer, as bytes.
std::vector<u8> writtenBufferChunk(const scene::IMeshBuffer* buffer, bool withMaterial = true)
{
    auto* file = new InMemoryWriteFile();
    {
        // The inner block ends the serializer's life before the bytes are copied and before the
        // file is released, so nothing it does at its end can be missed or can touch a file that
        // is gone.
        CKestoSerializer w(file);
        w.beginChunk(15);
        w.writeMeshBuffer(buffer, withMaterial);
        w.endChunk(15);
    }
    // The bytes are copied out first because releasing the file may destroy it. They begin with
    // the chunk header, a 16-bit tag and a 32-bit length, so the content starts at byte 6.
    std::vector<u8> bytes = file->bytes;
    file->releaseReference();
    return bytes;
}

// Compares a buffer with its read copy. The ASSERT macros leave just this helper, not the calling
// test, so a caller has to check for null itself before it uses the pointer again.
template <class V>
void expectSameBuffer(const scene::CMeshBuffer<V>& written, const scene::IMeshBuffer* read)
{
    ASSERT_NE(nullptr, read);
    ASSERT_EQ(written.vertexType(), read->vertexType());
    ASSERT_EQ(written.vertexCount(), read->vertexCount());
    // Type and count are settled above, so both sides have this many bytes. The comparison is by
    // bits, stricter than comparing floats: vertex 0 has a Z of -0.0f, which equals 0.0f by value
    // but has its sign bit set.
    EXPECT_EQ(0, std::memcmp(written.vertices(), read->vertices(), written.vertexCount() * sizeof(V)));
    ASSERT_EQ(written.indexCount(), read->indexCount());
    EXPECT_EQ(0, std::memcmp(written.indices(), read->indices(), written.indexCount() * 2));
    // In buffers made by bufferOf these two corners are the values taken from the vertex count, so
    // a box that came from another buffer is likely to show here.
    EXPECT_EQ(written.BoundingBox.Minimum.X, read->boundingBox().Minimum.X);
    EXPECT_EQ(written.BoundingBox.Maximum.Z, read->boundingBox().Maximum.Z);
    EXPECT_TRUE(written.Material == read->material());
}

} // namespace

// ---- file references --------------------------------------------------------

TEST(KestoRecordsReferences, FileReferencesResolveAgainstTheDocumentFolder)
{
    struct Case
    {
        const char* document;
        const char* stored;
        const char* expected;
    };
    // A stored name is put behind the document's folder, whose backslashes become slashes, and
    // ".." is left standing. Names of two or more characters starting with "#" stay as they are,
    // and so does a full drive path, backslashes included. The short forms "#" and "D:" count as
    // ordinary relative names. An empty name stays empty, and a document without a folder adds
    // nothing.
    const Case cases[] = {
        {"archive", "textures/wall.png", "textures/wall.png"},
        {"/games/demo/scene.ksto", "textures/wall.png", "/games/demo/textures/wall.png"},
        {"C:\\games\\demo\\scene.ksto", "wall.png", "C:/games/demo/wall.png"},
        {"games\\demo/scene.ksto", "../x.png", "games/demo/../x.png"},
        {"/games/demo/scene.ksto", "#internal_lightmap_1", "#internal_lightmap_1"},
        {"/games/demo/scene.ksto", "#a", "#a"},
        {"/games/demo/scene.ksto", "#", "/games/demo/#"},
        {"/games/demo/scene.ksto", "D:\\art\\wall.png", "D:\\art\\wall.png"},
        {"/games/demo/scene.ksto", "D:", "/games/demo/D:"},
        {"/games/demo/scene.ksto", "", ""},
        {"/scene.ksto", "a.png", "/a.png"},
    };
    for (const Case& c : cases) {
        Reader r(Bytes().str(c.stored).b, nullptr, c.document);
        EXPECT_STREQ(c.expected, r->readFilePath().c_str()) << c.document << " + " << c.stored;
    }
}

TEST(KestoRecordsReferences, TexturesAreFoundByNameThenLoadedThenRetriedAfterADoubleSlash)
{
    StreamTestDevice* device = new StreamTestDevice();
    PathLoadingDriver* driver = device->Driver;
    // This name is known to the driver but is not in Loadable. It can therefore be found by the
    // lookup by name alone, and a load request for it would fail and show up in Asked.
    driver->addBlankTexture(core::size2du(2, 2), "#rendered", video::ECF_A8R8G8B8);
    driver->Loadable = {"textures/wall.png", "/sky.png"};

    {
        // The reads below take these strings one after another, so their order must match the
        // order of the checks. The block ends the reader before the device is released.
        Reader r(Bytes().str("#rendered").str("textures/wall.png").str("folder//sky.png").str("missing.png")
                     .str("a//b//c.png").str("").b,
                 device);
        video::ITexture* rendered = r->readTexture();
        ASSERT_NE(nullptr, rendered);
        EXPECT_STREQ("#rendered", rendered->name().c_str());
        EXPECT_TRUE(driver->Asked.empty());

        video::ITexture* wall = r->readTexture();
        ASSERT_NE(nullptr, wall);
        EXPECT_STREQ("textures/wall.png", wall->name().c_str());

        video::ITexture* sky = r->readTexture();
        ASSERT_NE(nullptr, sky);
        EXPECT_STREQ("/sky.png", sky->name().c_str());

        EXPECT_EQ(nullptr, r->readTexture());
        EXPECT_EQ(nullptr, r->readTexture());
        EXPECT_EQ(nullptr, r->readTexture());
        // A failed name with a double slash gets one more try, from the second slash of the first
        // pair on: "folder//sky.png" becomes "/sky.png", and "a//b//c.png" becomes "/b//c.png"
        // with no third try for its other pair. "missing.png" has no double slash and is asked for
        // once. The empty name and the texture found by name cause no request.
        const std::vector<std::string> asked{"textures/wall.png", "folder//sky.png", "/sky.png", "missing.png",
                                             "a//b//c.png", "/b//c.png"};
        EXPECT_EQ(asked, driver->Asked);
        // The cache holds the textures; the reader handed out no reference.
        EXPECT_EQ(1, wall->getReferenceCount());
    }
    device->releaseReference();

    // Without a device the reference is read and nothing is looked up.
    Reader r(Bytes().str("wall.png").i32(5).b);
    EXPECT_EQ(nullptr, r->readTexture());
    // The integer that follows comes out right only if the whole string, length and characters,
    // was consumed although no texture was looked up.
    EXPECT_EQ(5, r->readInt());
}

TEST(KestoRecordsReferences, MeshReferencesNameAMeshInTheCache)
{
    StreamTestDevice* device = new StreamTestDevice();
    auto* skinned = new scene::CSkinnedMesh();
    device->Scene->Cache->addMesh("meshes/hero.ksm", skinned);
    {
        Reader r(Bytes().str("meshes/hero.ksm").str("meshes/other.ksm").str("").b, device);
        // The cache's own object is returned, not a copy. A name that is not in the cache and an
        // empty name both give null, and each still consumes its string so that the next read
        // starts in the right place.
        EXPECT_EQ(skinned, r->readMeshReference());
        EXPECT_EQ(nullptr, r->readMeshReference());
        EXPECT_EQ(nullptr, r->readMeshReference());
    }
    // The test's own creation reference is released after the comparison above, so the pointer is
    // still valid there. The cache goes later, with the device's scene manager.
    skinned->releaseReference();
    device->releaseReference();
}

// ---- materials --------------------------------------------------------------

TEST(KestoRecordsMaterials, AMaterialReadsBackFieldForField)
{
    const video::SMaterial written = unusualMaterial();
    auto* file = new InMemoryWriteFile();
    {
        CKestoSerializer w(file);
        w.writeMaterial(written);
    }
    // Eight 32-bit values, nine flag bytes, four layers of an empty
    // reference, three flags and the wrap.
    EXPECT_EQ(77u, file->bytes.size());

    Reader r(file->bytes);
    file->releaseReference();
    video::SMaterial read;
    // A value the record does not hold is put in first, so a reader that left shininess untouched
    // would keep 99 and fail the comparison with 20.5.
    read.Shininess = 99;
    r->readMaterial(read);
    EXPECT_TRUE(written == read);
    EXPECT_EQ(13, read.Type);
    EXPECT_EQ(2, read.ZBuffer);
    for (u32 i = 0; i < video::materialLayerCount; ++i) {
        EXPECT_EQ(nullptr, read.Layers[i].Texture);
        EXPECT_EQ(static_cast<video::ETextureWrap>(i + 1), read.Layers[i].TextureWrap);
    }
    EXPECT_TRUE(r->isEndOfFile());
}

TEST(KestoRecordsMaterials, TheWrapIsSignExtendedAndLayersHoldTheirTextures)
{
    StreamTestDevice* device = new StreamTestDevice();
    device->Driver->Loadable = {"stone.png"};
    Bytes record;
    // Written by hand in the stored order: eight 32-bit values, nine flag bytes, then four layers
    // of a name, three flags and a 16-bit wrap. Going round the serializer allows wraps and flag
    // bytes that a material would not normally hold.
    record.i32(0).i32(-1).i32(-1).i32(0).i32(-1).floats({0, 0, 0});
    record.u8s({0, 1, 1, 1, 1, 1, 0, 0, 0});
    record.str("stone.png").u8s({1, 0, 7}).u16v(0xffff);
    record.str("").u8s({1, 0, 0}).u16v(0x8000);
    record.str("").u8s({1, 0, 0}).u16v(0x7fff);
    record.str("").u8s({1, 0, 0}).u16v(4);
    {
        Reader r(record.b, device);
        video::SMaterial m;
        r->readMaterial(m);
        // The 16-bit wrap is widened with its sign: 0xffff gives -1 and not 65535, and 0x8000
        // gives -32768. 0x7fff is the largest value that stays positive, and the plain 4 in the
        // last layer is the mirror wrap.
        EXPECT_EQ(-1, m.Layers[0].TextureWrap);
        EXPECT_EQ(-32768, m.Layers[1].TextureWrap);
        EXPECT_EQ(32767, m.Layers[2].TextureWrap);
        EXPECT_EQ(video::ETW_MIRROR, m.Layers[3].TextureWrap);
        // One of the stored flag bytes of this layer is 7, yet the field reads 1: flag bytes are
        // not handed on as numbers.
        EXPECT_EQ(1, m.Layers[0].AnisotropicFilter);
        ASSERT_NE(nullptr, m.Layers[0].Texture);
        // The driver's list and the layer.
        EXPECT_EQ(2, m.Layers[0].Texture->getReferenceCount());
        EXPECT_TRUE(r->isEndOfFile());
    }
    device->releaseReference();
}

// ---- mesh buffers -----------------------------------------------------------

TEST(KestoRecordsBuffers, EachVertexKindReadsBack)
{
    auto* standard = bufferOf<video::S3DVertex>(4, {0, 1, 2, 2, 3, 0});
    auto* twoCoords = bufferOf<video::S3DVertex2TCoords>(3, {2, 1, 0});
    auto* tangents = bufferOf<video::S3DVertexTangents>(5, {0, 4, 3});
    standard->Material = unusualMaterial();

    // The list type is spelled out because the three pointers have different types and a bare
    // braced list could not settle on a common one. The loop then sees each buffer through the
    // shared interface.
    for (scene::IMeshBuffer* written : std::initializer_list<scene::IMeshBuffer*>{standard, twoCoords, tangents}) {
        Reader r(writtenBufferChunk(written));
        // The header has to be read first: it opens the chunk whose end tells readMeshBuffer where
        // the content stops.
        ASSERT_EQ(15, r->readChunkHeader());
        scene::IMeshBuffer* read = r->readMeshBuffer();
        // The loop variable knows just the interface, while the comparison needs the concrete
        // vertex type for its size, so the type picks the matching original.
        switch (written->vertexType()) {
        case video::EVT_STANDARD: expectSameBuffer(*standard, read); break;
        case video::EVT_2TCOORDS: expectSameBuffer(*twoCoords, read); break;
        case video::EVT_TANGENTS: expectSameBuffer(*tangents, read); break;
        }
        EXPECT_TRUE(r->isEndOfFile());
        // A null result has already been reported by the helper, but the test goes on after it, so
        // it is checked again here. A buffer that was read carries one reference, and that one
        // belongs to the caller.
        if (read) {
            EXPECT_EQ(1, read->getReferenceCount());
            read->releaseReference();
        }
    }
    standard->releaseReference();
    twoCoords->releaseReference();
    tangents->releaseReference();
}

TEST(KestoRecordsBuffers, ChunkOrderExtraBytesAndRepeatsFollowTheRecordRules)
{
    Bytes vertices;
    for (int i = 0; i < 2; ++i) {
        const video::S3DVertex v = vertexNumber<video::S3DVertex>(i);
        const u8* p = reinterpret_cast<const u8*>(&v);
        vertices.b.insert(vertices.b.end(), p, p + sizeof v);
    }
    // 100 bytes: two whole vertices and 28 bytes that are skipped.
    Bytes padded = vertices;
    // A standard vertex takes 36 bytes, so 100 bytes hold two (72) and a rest of 28 that is too
    // short for a third.
    padded.b.resize(100, 0xee);
    Bytes indices;
    // Seven bytes: three whole indices and one odd byte, which gives no index.
    indices.u16v(1).u16v(0).u16v(1).u8s({0x55});

    // Vertices before indices; a second index chunk; an unknown chunk; a
    // second chunk of standard vertices; all inside one buffer.
    Bytes content;
    content.floats({-1, -2, -3, 1, 2, 3});
    // The sub-chunks are in an order the writer need not use, with an unknown tag between them.
    // The second index chunk holds a 7, past the two vertices, and the expected three indices show
    // that it neither replaces the first list nor is added to it.
    content.chunk(17, padded).chunk(99, Bytes().i32(1)).chunk(16, indices).chunk(16, Bytes().u16v(7));
    content.chunk(17, vertices);
    Bytes stream;
    stream.chunk(15, content).i32(0x600d);

    Reader r(stream.b);
    ASSERT_EQ(15, r->readChunkHeader());
    scene::IMeshBuffer* read = r->readMeshBuffer();
    ASSERT_NE(nullptr, read);
    // The vertex chunk appears twice with two vertices each time; a count of 2 shows that the
    // second is not appended to the first.
    EXPECT_EQ(2u, read->vertexCount());
    ASSERT_EQ(3u, read->indexCount());
    EXPECT_EQ(1, read->indices()[0]);
    EXPECT_EQ(0, read->indices()[1]);
    EXPECT_EQ(-3.0f, read->boundingBox().Minimum.Z);
    // Without chunk 11 the buffer has the default material.
    EXPECT_TRUE(video::SMaterial() == read->material());
    // The marker lies right behind the chunk, so it reads correctly only if the skipped rest
    // bytes, the unknown chunk and the repeated chunks have all been passed over.
    EXPECT_EQ(0x600d, r->readInt());
    read->releaseReference();
}

TEST(KestoRecordsBuffers, ABufferWithoutVerticesIsNoBuffer)
{
    Bytes content;
    content.floats({0, 0, 0, 1, 1, 1}).chunk(16, Bytes().u16v(0).u16v(1).u16v(2));
    Bytes stream;
    stream.chunk(15, content);
    Reader r(stream.b);
    r->readChunkHeader();
    // A plain buffer's type follows from its vertex chunk, and without one the result is null even
    // though indices are present. The content is consumed all the same, as the end of file below
    // shows. A skinned record differs: there the buffer exists without vertices.
    EXPECT_EQ(nullptr, r->readMeshBuffer());
    EXPECT_TRUE(r->isEndOfFile());
}

namespace {

// Gives the vertices as they lie in memory, one after another with no count. The number of
// vertices in a chunk therefore follows from its length divided by the size of the vertex type.
template <class V>
Bytes vertexRecords(int count)
{
    Bytes out;
    for (int i = 0; i < count; ++i) {
        const V v = vertexNumber<V>(i);
        const u8* p = reinterpret_cast<const u8*>(&v);
        out.b.insert(out.b.end(), p, p + sizeof v);
    }
    return out;
}

// The content of a chunk 15: box, indices, then `vertices` records of the
// tag's kind (or the vertices first).
Bytes bufferContent(u16 vertexTag, int vertices, const std::vector<u16>& indices, bool verticesFirst = false)
{
    Bytes indexBytes;
    for (u16 index : indices)
        indexBytes.u16v(index);
    // Tag 17 takes standard vertices and 18 those with two texture coordinates. Any other tag gets
    // tangent vertices, so a new vertex tag needs its own branch here.
    Bytes vertexBytes = vertexTag == 17   ? vertexRecords<video::S3DVertex>(vertices)
                        : vertexTag == 18 ? vertexRecords<video::S3DVertex2TCoords>(vertices)
                                          : vertexRecords<video::S3DVertexTangents>(vertices);
    Bytes content;
    content.floats({0, 0, 0, 1, 1, 1});
    if (verticesFirst)
        content.chunk(vertexTag, vertexBytes).chunk(16, indexBytes);
    else
        content.chunk(16, indexBytes).chunk(vertexTag, vertexBytes);
    return content;
}

std::vector<u16> indicesOf(const scene::IMeshBuffer* buffer)
{
    // The indices are copied, so the result stays valid after the buffer is released and can be
    // compared and printed by the test macros.
    return std::vector<u16>(buffer->indices(), buffer->indices() + buffer->indexCount());
}

size_t linesContaining(const test::RecordingLogger& logger, const char* fragment)
{
    // Counts lines and not occurrences: a line with the fragment in it twice still adds one.
    size_t count = 0;
    for (const std::string& line : logger.lines)
        count += line.find(fragment) != std::string::npos ? 1 : 0;
    return count;
}

// Part of the text the reader logs when it drops indices. If that message is reworded, this
// fragment has to follow, or each count of warnings in these tests becomes zero.
const char* const kIndexWarning = "indices past its vertices";

// Twenty good triangles with `middle` after the first ten.
std::vector<u16> manyTriangles(const std::vector<u16>& middle)
{
    // Gives 60 indices plus those of the middle part, which starts at index 30. The regular
    // triangles use just the vertices 0 to 2: triangle 4, for example, is (1, 2, 0). With three
    // vertices, dropping a bad middle triangle must therefore leave exactly manyTriangles({}).
    std::vector<u16> indices;
    for (int t = 0; t < 20; ++t) {
        if (t == 10)
            indices.insert(indices.end(), middle.begin(), middle.end());
        indices.insert(indices.end(), {static_cast<u16>(t % 3), static_cast<u16>((t + 1) % 3), 0});
    }
    return indices;
}

} // namespace

// The driver draws indices unchecked, so no index the reader hands on may
// name a vertex the buffer lacks.
TEST(KestoRecordsBuffers, TrianglesWithIndicesPastTheVerticesAreDroppedInBothForms)
{
    struct Case
    {
        const char* what;
        u16 vertexTag;
        int vertices;
        std::vector<u16> stored;
        // What the buffer must hold after reading. When it equals the stored list nothing was
        // dropped, and the loop below then expects no warning.
        std::vector<u16> kept;
        bool verticesFirst;
    };
    // In the first case 60000 is past three vertices, so its whole triangle (0, 1, 60000) goes and
    // the neighbours close up. With three vertices the index 3 is already too large. In {0, 1, 2,
    // 1, 7} the bad 7 is in the incomplete tail, and the valid 1 beside it goes too.
    const Case cases[] = {
        {"one bad triangle between good ones", 17, 3, {0, 1, 2, 0, 1, 60000, 2, 1, 0}, {0, 1, 2, 2, 1, 0}, false},
        {"the vertex count itself is past the end", 17, 3, {3, 1, 2, 2, 1, 0}, {2, 1, 0}, false},
        {"several bad triangles, vertices first", 17, 4, {0, 1, 4, 3, 2, 1, 9, 9, 9, 2, 1, 0}, {3, 2, 1, 2, 1, 0}, true},
        {"every triangle bad", 17, 3, {5, 6, 7, 0, 1, 65535}, {}, false},
        {"two texture coordinates", 18, 2, {0, 1, 1, 0, 1, 2}, {0, 1, 1}, false},
        {"tangents", 19, 5, {4, 3, 2, 4, 3, 5}, {4, 3, 2}, false},
        // The indices after the last whole triangle are never drawn; they
        // stay when they are in range.
        {"a bad index after the last triangle", 17, 3, {0, 1, 2, 1, 7}, {0, 1, 2}, false},
        {"all in range", 17, 3, {0, 1, 2, 2, 1, 0, 1}, {0, 1, 2, 2, 1, 0, 1}, false},
        // Long lists, whose largest index is searched many at a time; the
        // bad ones sit at the top of the signed range and above it.
        {"0x8000 among many", 17, 3, manyTriangles({1, 0x8000, 2}), manyTriangles({}), false},
        {"0x7fff among many", 17, 3, manyTriangles({0x7fff, 0, 1}), manyTriangles({}), false},
        {"65535 among many", 17, 3, manyTriangles({2, 1, 65535}), manyTriangles({}), false},
        {"many, all in range", 17, 3, manyTriangles({2, 2, 2}), manyTriangles({2, 2, 2}), false},
    };
    for (const Case& c : cases) {
        const Bytes content = bufferContent(c.vertexTag, c.vertices, c.stored, c.verticesFirst);
        // One warning stands for the whole buffer, however many of its triangles are dropped.
        const size_t warnings = c.kept == c.stored ? 0u : 1u;
        {
            // Each form gets its own logger, made before the reader, so the warnings of one form
            // are not counted for the other.
            test::RecordingLogger logger;
            Bytes stream;
            stream.chunk(15, content).i32(0x600d);
            Reader r(stream.b);
            r->readChunkHeader();
            scene::IMeshBuffer* read = r->readMeshBuffer();
            // Even when every triangle is dropped the buffer itself stays, with its vertices and
            // an empty index list; missing vertices, not missing indices, make a plain buffer
            // null.
            ASSERT_NE(nullptr, read) << c.what;
            EXPECT_EQ(static_cast<u32>(c.vertices), read->vertexCount()) << c.what;
            EXPECT_EQ(c.kept, indicesOf(read)) << c.what;
            EXPECT_EQ(warnings, linesContaining(logger, kIndexWarning)) << c.what;
            EXPECT_EQ(0x600d, r->readInt()) << c.what;
            read->releaseReference();
        }
        {
            test::RecordingLogger logger;
            Bytes record;
            // The same content inside a skinned record. Its first value is 0, so no box follows
            // the speed and the chunks begin at once; a first value of 1 would be followed by six
            // floats.
            record.i32(0).f32v(25).chunk(15, content);
            Reader r(record.b);
            scene::CSkinnedMesh* mesh = r->readSkinnedMesh(static_cast<s32>(record.b.size()));
            ASSERT_EQ(1u, mesh->meshBufferCount()) << c.what;
            EXPECT_EQ(static_cast<u32>(c.vertices), mesh->meshBuffer(0)->vertexCount()) << c.what;
            EXPECT_EQ(c.kept, indicesOf(mesh->meshBuffer(0))) << c.what;
            EXPECT_EQ(warnings, linesContaining(logger, kIndexWarning)) << c.what;
            mesh->releaseReference();
        }
    }
}

TEST(KestoRecordsBuffers, IndicesWithoutVerticesAreDroppedAndEachBadBufferWarnsOnce)
{
    // A skin buffer exists as soon as its indices are met; with no vertex
    // chunk none of them can be drawn.
    {
        test::RecordingLogger logger;
        Bytes content;
        content.floats({0, 0, 0, 1, 1, 1}).chunk(16, Bytes().u16v(0).u16v(1).u16v(2));
        Bytes record;
        record.i32(0).f32v(25).chunk(15, content);
        Reader r(record.b);
        scene::CSkinnedMesh* mesh = r->readSkinnedMesh(static_cast<s32>(record.b.size()));
        ASSERT_EQ(1u, mesh->meshBufferCount());
        EXPECT_EQ(0u, mesh->meshBuffer(0)->indexCount());
        EXPECT_EQ(1u, linesContaining(logger, kIndexWarning));
        mesh->releaseReference();
    }
    // Three buffers in one static mesh, two of them bad: two warnings, and
    // the good buffer between them is kept whole.
    {
        test::RecordingLogger logger;
        Bytes mesh;
        mesh.floats({0, 0, 0, 1, 1, 1});
        // With three vertices, (0, 1, 3) and (4, 5, 6) are bad and (2, 1, 0) stays: two dropped
        // triangles but one warning. The third buffer has two vertices, so its single triangle
        // goes, yet the buffer still counts as one of the three.
        mesh.chunk(15, bufferContent(17, 3, {0, 1, 3, 4, 5, 6, 2, 1, 0}));
        mesh.chunk(15, bufferContent(17, 3, {0, 1, 2}));
        mesh.chunk(15, bufferContent(19, 2, {0, 1, 2}));
        Bytes stream;
        stream.chunk(14, mesh);
        Reader r(stream.b);
        r->readChunkHeader();
        scene::SMesh* read = r->readMesh();
        ASSERT_EQ(3u, read->meshBufferCount());
        EXPECT_EQ(std::vector<u16>({2, 1, 0}), indicesOf(read->meshBuffer(0)));
        EXPECT_EQ(std::vector<u16>({0, 1, 2}), indicesOf(read->meshBuffer(1)));
        EXPECT_EQ(0u, read->meshBuffer(2)->indexCount());
        EXPECT_EQ(2u, linesContaining(logger, kIndexWarning));
        // Calling back() on an empty list is undefined, so the test stops here when nothing was
        // logged.
        ASSERT_FALSE(logger.lines.empty());
        EXPECT_EQ(ELL_WARNING, logger.levels.back());
        read->releaseReference();
    }
}

// ---- meshes -----------------------------------------------------------------

TEST(KestoRecordsMeshes, AStaticMeshKeepsItsBoxAndBuffersInOrder)
{
    auto* mesh = new scene::SMesh();
    auto* a = bufferOf<video::S3DVertexTangents>(3, {0, 1, 2});
    auto* b = bufferOf<video::S3DVertex>(5, {4, 3, 2, 1, 0});
    mesh->addMeshBuffer(a);
    mesh->addMeshBuffer(b);
    // A box that no buffer explains: it is stored, not recomputed.
    mesh->BoundingBox = core::aabbox3df(-100, -100, -100, 100, 100, 100);

    KestoDocumentBuilder doc;
    doc.chunk(14, [&](CKestoSerializer& w) { w.writeMesh(mesh); }).startScene(1);

    Reader r(doc.bytes());
    ASSERT_EQ(14, r->readChunkHeader());
    scene::SMesh* read = r->readMesh();
    ASSERT_EQ(2u, read->meshBufferCount());
    // The buffers' own boxes reach just to -3 and -5, so -100 can come only from the stored box.
    EXPECT_EQ(-100.0f, read->BoundingBox.Minimum.X);
    expectSameBuffer(*a, read->meshBuffer(0));
    expectSameBuffer(*b, read->meshBuffer(1));
    // The read mesh is the only holder of its buffer: the reader has given up the reference it got
    // when it made the buffer. Releasing the mesh is then enough to free both.
    EXPECT_EQ(1, read->meshBuffer(0)->getReferenceCount());
    // The mesh chunk is consumed whole.
    EXPECT_EQ(1004, r->readChunkHeader());
    EXPECT_EQ(1, r->readInt());

    read->releaseReference();
    a->releaseReference();
    b->releaseReference();
    mesh->releaseReference();
}

TEST(KestoRecordsMeshes, ASkinnedRecordGivesJointsKeysWeightsAndRanges)
{
    // One buffer of three vertices, joints with keys and weights, two
    // ranges and a chunk of an unknown tag.
    const Bytes record = test::skinnedMeshRecordBytes();
    Bytes stream = record;
    stream.i32(0x600d);

    Reader r(stream.b);
    // The length passed covers the record without the marker added above. A skinned record has no
    // chunk header of its own, so this argument is what bounds it.
    scene::CSkinnedMesh* mesh = r->readSkinnedMesh(static_cast<s32>(record.b.size()));
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(static_cast<s32>(record.b.size()), r->position());
    EXPECT_EQ(0x600d, r->readInt());

    EXPECT_EQ(30.0f, mesh->animationSpeed());
    EXPECT_EQ(-5.0f, mesh->auxiliaryBoundingBox().Minimum.X);
    ASSERT_EQ(1u, mesh->meshBufferCount());
    EXPECT_EQ(3u, mesh->meshBuffer(0)->vertexCount());
    EXPECT_EQ(3u, mesh->meshBuffer(0)->indexCount());

    const core::array<scene::ISkinnedMesh::SJoint*>& joints = mesh->allJoints();
    ASSERT_EQ(4u, joints.size());
    EXPECT_STREQ("root", joints[0]->Name.c_str());
    ASSERT_EQ(1u, joints[0]->Children.size());
    EXPECT_EQ(joints[1], joints[0]->Children[0]);
    for (u32 j = 1; j < 4; ++j)
        EXPECT_TRUE(joints[j]->Children.empty()) << j;
    // For each joint, counts how often it appears as a child anywhere. Just "arm" has a parent,
    // and it has it once; a joint linked twice, or "self" and "ahead" linked to some joint in
    // spite of their indices, would change a count.
    for (u32 j = 0; j < 4; ++j) {
        u32 parents = 0;
        for (u32 k = 0; k < 4; ++k)
            for (auto* child : joints[k]->Children)
                parents += child == joints[j] ? 1 : 0;
        EXPECT_EQ(j == 1 ? 1u : 0u, parents) << joints[j]->Name.c_str();
    }

    const scene::ISkinnedMesh::SJoint* j0 = joints[0];
    ASSERT_EQ(1u, j0->AttachedMeshes.size());
    EXPECT_EQ(0u, j0->AttachedMeshes[0]);
    // Keys as stored; finishing the mesh may pad them out to the frame range.
    ASSERT_GE(j0->PositionKeys.size(), 2u);
    EXPECT_EQ(0.0f, j0->PositionKeys[0].frame);
    EXPECT_EQ(1.0f, j0->PositionKeys[0].position.X);
    EXPECT_EQ(10.0f, j0->PositionKeys[1].frame);
    EXPECT_EQ(6.0f, j0->PositionKeys[1].position.Z);
    ASSERT_GE(j0->ScaleKeys.size(), 1u);
    EXPECT_EQ(0.0f, j0->ScaleKeys[0].frame);
    EXPECT_EQ(2.0f, j0->ScaleKeys[0].scale.Y);
    // The key is looked up by its frame and not by position, because padding may put another key
    // in front of it.
    const scene::ISkinnedMesh::SRotationKey* atFive = nullptr;
    for (const auto& key : j0->RotationKeys)
        if (key.frame == 5.0f)
            atFive = &key;
    ASSERT_NE(nullptr, atFive);
    // The record holds the frame 5 and then 1, 0, 0, 0. W is stored first, so the 1 must land in
    // W; read in the order X, Y, Z, W it would turn up in X.
    EXPECT_EQ(1.0f, atFive->rotation.W);
    EXPECT_EQ(0.0f, atFive->rotation.X);
    EXPECT_EQ(0.0f, atFive->rotation.Y);
    EXPECT_EQ(0.0f, atFive->rotation.Z);
    ASSERT_EQ(2u, j0->Weights.size());
    EXPECT_EQ(0, j0->Weights[0].buffer_id);
    // A stored weight is a 16-bit buffer number, a 32-bit vertex number and a float. Vertex 1 gets
    // 0.75 from the root and 0.25 from the arm, vertex 2 the reverse, so both sums are 1 and the
    // strengths can be compared exactly.
    EXPECT_EQ(1u, j0->Weights[0].vertex_id);
    EXPECT_EQ(0.75f, j0->Weights[0].strength);
    EXPECT_EQ(2u, j0->Weights[1].vertex_id);
    EXPECT_EQ(0.25f, j0->Weights[1].strength);
    ASSERT_EQ(2u, joints[1]->Weights.size());
    EXPECT_EQ(0.75f, joints[1]->Weights[1].strength);
    EXPECT_EQ(1.0f, j0->LocalMatrix.M[0]);
    EXPECT_EQ(1.0f, j0->GlobalInversedMatrix.M[15]);

    ASSERT_EQ(2u, mesh->animationRangeCount());
    EXPECT_STREQ("walk", mesh->animationRange(0)->Name.c_str());
    EXPECT_EQ(10.0f, mesh->animationRange(0)->EndFrame);
    EXPECT_EQ(2.5f, mesh->animationRange(0)->Speed);
    EXPECT_EQ(11.0f, mesh->animationRange(1)->StartFrame);
    EXPECT_EQ(0.0f, mesh->animationRange(1)->Speed);

    mesh->releaseReference();
}

TEST(KestoRecordsMeshes, AListsRoomIsMeasuredAfterItsCount)
{
    // Two attached meshes are all the joint holds after a count of 1000:
    // the count's own four bytes are no room for a third.
    Bytes joint;
    joint.str("j").append(identityMatrix()).append(identityMatrix()).i32(-1);
    // After the count 8 bytes are left, room for 8 / 4 = 2 entries. Measured before the count it
    // would be 12 / 4 = 3, and a third entry would be read past the joint's end.
    joint.i32(1000).i32(7).i32(8);
    Bytes record;
    record.i32(0).f32v(25).chunk(33, joint);

    Reader r(record.b);
    scene::CSkinnedMesh* mesh = r->readSkinnedMesh(static_cast<s32>(record.b.size()));
    ASSERT_EQ(1u, mesh->jointCount());
    const auto& attached = mesh->allJoints()[0]->AttachedMeshes;
    ASSERT_EQ(2u, attached.size());
    EXPECT_EQ(7u, attached[0]);
    EXPECT_EQ(8u, attached[1]);
    mesh->releaseReference();
}

TEST(KestoRecordsMeshes, JointListsThatDoNotFitStopAtTheJointsEnd)
{
    // Counts far beyond what the chunk holds, and a negative one.
    Bytes joint;
    joint.str("j").append(identityMatrix()).append(identityMatrix()).i32(-1);
    // The count -5 gives no attached meshes. Of the million position keys one fits: 20 bytes are
    // left and a key takes 16, frame 1 at (2, 3, 4). The last four bytes are then the scale count,
    // with nothing behind it. Multiplying such a count by the size of a key would overflow 32
    // bits.
    joint.i32(-5).i32(1000000).floats({1, 2, 3, 4}).i32(0x7fffffff);
    Bytes record;
    record.i32(0).f32v(25).chunk(33, joint).chunk(34, Bytes().str("after").floats({1, 2, 3}));

    Reader r(record.b);
    scene::CSkinnedMesh* mesh = r->readSkinnedMesh(static_cast<s32>(record.b.size()));
    ASSERT_EQ(1u, mesh->jointCount());
    EXPECT_TRUE(mesh->allJoints()[0]->AttachedMeshes.empty());
    // One position key fitted (frame 1); padding may repeat it at frame 0.
    bool atOne = false;
    // Keys added by padding repeat the one stored position, so Z is checked on each key, while
    // frame 1 has to appear at least once.
    for (const auto& key : mesh->allJoints()[0]->PositionKeys) {
        EXPECT_EQ(4.0f, key.position.Z);
        atOne |= key.frame == 1.0f;
    }
    EXPECT_TRUE(atOne);
    EXPECT_TRUE(mesh->allJoints()[0]->ScaleKeys.empty());
    EXPECT_TRUE(mesh->allJoints()[0]->RotationKeys.empty());
    EXPECT_TRUE(mesh->allJoints()[0]->Weights.empty());
    // The next chunk is still found where the joint's chunk ends.
    ASSERT_EQ(1u, mesh->animationRangeCount());
    EXPECT_STREQ("after", mesh->animationRange(0)->Name.c_str());
    EXPECT_EQ(3.0f, mesh->animationRange(0)->Speed);
    mesh->releaseReference();
}

TEST(KestoRecordsMeshes, ADataLengthBeyondTheFileIsCutAndReadingStaysForward)
{
    Bytes record;
    record.i32(1).f32v(25).floats({0, 0, 0, 1, 1, 1}).chunk(34, Bytes().str("r").floats({1, 2, 3}));
    // The first two lengths run past the file and are cut to it. -8 and 0 leave no record at all,
    // and 3 is too short even for the first 32-bit value. These three still give a mesh, but one
    // without ranges.
    for (s32 length : {static_cast<s32>(record.b.size()) + 1000, 0x7fffffff, -8, 0, 3}) {
        io::IReadFile* memory = fileOver(record.b, "archive");
        // The recorder wraps the file and notes each move to an earlier position. It keeps the
        // file alive, so the test can drop its own reference right away; the recorder itself is
        // released last because its list is read after the mesh.
        auto* recording = new SeekRecordingReadFile(memory);
        memory->releaseReference();
        auto* r = new CKestoDeserializer(recording, nullptr, nullptr);
        scene::CSkinnedMesh* mesh = r->readSkinnedMesh(length);
        ASSERT_NE(nullptr, mesh);
        EXPECT_TRUE(recording->BackwardMoves.empty()) << length;
        EXPECT_EQ(length > 3 ? 1u : 0u, mesh->animationRangeCount()) << length;
        mesh->releaseReference();
        r->releaseReference();
        recording->releaseReference();
    }
}

namespace {

// Everything a skinned mesh record leaves behind, bit for bit: the mesh, the
// log, and where the reader and the file stand afterwards.
template <class T>
void appendBits(std::string& out, const T& value)
{
    char hex[3];
    // The bytes are written out instead of the number, so -0.0f differs from 0.0f and a NaN from a
    // damaged record equals itself. On a little-endian machine 1.0f becomes "0000803f ". Suited to
    // types without padding, whose padding bytes could differ by chance.
    const u8* p = reinterpret_cast<const u8*>(&value);
    for (size_t i = 0; i < sizeof(T); ++i) {
        std::snprintf(hex, sizeof hex, "%02x", p[i]);
        out += hex;
    }
    out += ' ';
}

template <class T>
void appendArray(std::string& out, const core::array<T>& values)
{
    // The count comes before the values, so an empty array leaves "0[] " in the text and cannot be
    // mistaken for a missing one.
    out += std::to_string(values.size()) + "[";
    for (const T& v : values)
        appendBits(out, v);
    out += "] ";
}

// The block an array holds and its sorted flag, which reading leaves too.
template <class T>
void appendStorage(std::string& out, const core::array<T>& values)
{
    out += "room " + std::to_string(values.getCapacity()) + " sorted " + std::to_string(values.isSorted()) + " ";
}

void appendBuffer(std::string& out, const scene::IMeshBuffer* buffer)
{
    // The number and the space after it form text such as "buffer 0 ", which the static mesh test
    // looks for; a change to this format has to be made there too.
    out += "buffer " + std::to_string(buffer->vertexType()) + " ";
    const u32 vertexBytes = buffer->vertexCount() * video::vertexPitchOf(buffer->vertexType());
    // The vertices go in as raw bytes. The length is passed along because the data holds zero
    // bytes, where a plain C string would end.
    out += std::string(static_cast<const char*>(buffer->vertices()), vertexBytes);
    for (u32 i = 0; i < buffer->indexCount(); ++i)
        appendBits(out, buffer->indices()[i]);
    appendBits(out, buffer->boundingBox());
    appendBits(out, buffer->material().Type);
    // A skin buffer has an array for each vertex kind, and all of them are described, the unused
    // ones too, so memory reserved in the wrong one shows up. Plain buffers hold a single vertex
    // array, whose type must be found by trying the casts.
    if (const auto* skin = dynamic_cast<const scene::SSkinMeshBuffer*>(buffer)) {
        appendStorage(out, skin->Vertices_Standard);
        appendStorage(out, skin->Vertices_2TCoords);
        appendStorage(out, skin->Vertices_Tangents);
        appendStorage(out, skin->Indices);
    } else if (const auto* standard = dynamic_cast<const scene::CMeshBuffer<video::S3DVertex>*>(buffer)) {
        appendStorage(out, standard->Vertices), appendStorage(out, standard->Indices);
    } else if (const auto* two = dynamic_cast<const scene::CMeshBuffer<video::S3DVertex2TCoords>*>(buffer)) {
        appendStorage(out, two->Vertices), appendStorage(out, two->Indices);
    } else if (const auto* tangents = dynamic_cast<const scene::CMeshBuffer<video::S3DVertexTangents>*>(buffer)) {
        appendStorage(out, tangents->Vertices), appendStorage(out, tangents->Indices);
    }
}

// How the reader is set: the largest skinned record it reads from one block,
// and whether vertex and index records go straight into their arrays.
struct ReadWay
{
    s32 bufferLimit;
    bool inPlace;
};

// The limit is 16 * 1024 * 1024 = 16777216 bytes, far more than the records here need, so they are
// read from one block. This way is the standard the others are compared with.
constexpr ReadWay kFromBlockInPlace{16 << 20, true};
// All four combinations of the two settings. The first is the standard itself, so it is also run
// against itself, and a result that varied from run to run would fail.
constexpr ReadWay kReadWays[] = {kFromBlockInPlace, {16 << 20, false}, {0, true}, {0, false}};

// `read` reads a record from a stream whose first value it skips and
// describes it; added are the log and where the reader and file stand.
template <class Read>
std::string readRecordAs(const std::vector<u8>& bytes, s32 fileSize, ReadWay way, Read read,
                         size_t* backwardMoves = nullptr)
{
    // The logger has to exist before the reader does, so that each message of this one reading
    // ends up in the description.
    test::RecordingLogger logger;
    io::IReadFile* memory = fileOver(bytes, "folder/archive");
    // A window larger than its data stands for a file that delivers less
    // than its size promises.
    io::IReadFile* window = io::createLimitReadFile("folder/archive", memory, fileSize);
    memory->releaseReference();
    auto* recording = new SeekRecordingReadFile(window);
    window->releaseReference();
    auto* r = new CKestoDeserializer(recording, nullptr, nullptr);
    // Both settings must be made before the first record is read, because they decide how it is
    // read.
    r->setRecordBufferLimit(way.bufferLimit);
    r->setRecordsReadInPlace(way.inPlace);
    // The record then starts at position 4 and not at 0, so a reader that mixed up lengths counted
    // from the record's start with positions in the file would give a different result.
    r->readInt();  // the record starts past the stream's first value
    std::string out = read(*r);
    for (size_t i = 0; i < logger.lines.size(); ++i)
        out += "log " + logger.lines[i] + " " + std::to_string(logger.levels[i]) + "\n";
    out += "at " + std::to_string(r->position()) + " file " + std::to_string(recording->position());
    out += " end " + std::to_string(r->isEndOfFile());
    // The count is taken before the reads that follow, so it covers the record and nothing after
    // it.
    if (backwardMoves)
        *backwardMoves = recording->BackwardMoves.size();
    out += " next " + std::to_string(r->readInt()) + " then " + std::to_string(r->position());
    r->releaseReference();
    recording->releaseReference();
    return out;
}

std::string readSkinnedRecordAs(const std::vector<u8>& bytes, s32 fileSize, s32 dataLength, ReadWay way,
                                size_t* backwardMoves = nullptr)
{
    const auto read = [&](CKestoDeserializer& r) {
        scene::CSkinnedMesh* mesh = r.readSkinnedMesh(dataLength);
        std::string out;
        appendBits(out, mesh->animationSpeed());
        appendBits(out, mesh->auxiliaryBoundingBox());
        appendBits(out, mesh->boundingBox());
        appendBits(out, mesh->frameCount());
        for (u32 b = 0; b < mesh->meshBufferCount(); ++b)
            appendBuffer(out, mesh->meshBuffer(b));
        const core::array<scene::ISkinnedMesh::SJoint*>& joints = mesh->allJoints();
        for (const scene::ISkinnedMesh::SJoint* j : joints) {
            out += "joint " + std::string(j->Name.c_str()) + " ";
            // The matrix is passed as an array, so its whole size is written and not just a
            // pointer to it.
            appendBits(out, j->LocalMatrix.M);
            appendBits(out, j->GlobalInversedMatrix.M);
            // Children are pointers, and these differ from one reading to the next. Each is
            // written as its place in the list of joints, which is the same when the meshes are
            // alike.
            for (const scene::ISkinnedMesh::SJoint* child : j->Children)
                for (u32 k = 0; k < joints.size(); ++k)
                    if (joints[k] == child)
                        out += "child " + std::to_string(k) + " ";
            appendArray(out, j->AttachedMeshes);
            // Keys and weights are written field by field, which keeps any padding between the
            // fields out of the comparison.
            for (const auto& k : j->PositionKeys)
                appendBits(out, k.frame), appendBits(out, k.position);
            for (const auto& k : j->ScaleKeys)
                appendBits(out, k.frame), appendBits(out, k.scale);
            for (const auto& k : j->RotationKeys)
                appendBits(out, k.frame), appendBits(out, k.rotation);
            for (const auto& w : j->Weights)
                appendBits(out, w.buffer_id), appendBits(out, w.vertex_id), appendBits(out, w.strength);
        }
        for (u32 i = 0; i < mesh->animationRangeCount(); ++i) {
            const auto* range = mesh->animationRange(i);
            out += "range " + std::string(range->Name.c_str()) + " ";
            appendBits(out, range->StartFrame), appendBits(out, range->EndFrame), appendBits(out, range->Speed);
        }
        mesh->releaseReference();
        return out;
    };
    return readRecordAs(bytes, fileSize, way, read, backwardMoves);
}

// A static mesh chunk (header and content) read and described.
std::string readMeshChunkAs(const std::vector<u8>& bytes, s32 fileSize, ReadWay way, size_t* backwardMoves = nullptr)
{
    const auto read = [](CKestoDeserializer& r) {
        // The tag goes into the text but is not checked: in a damaged stream it may be anything,
        // and the mesh is read regardless so that the two ways can still be compared.
        std::string out = "tag " + std::to_string(r.readChunkHeader()) + " ";
        scene::SMesh* mesh = r.readMesh();
        appendBits(out, mesh->BoundingBox);
        for (u32 b = 0; b < mesh->meshBufferCount(); ++b)
            appendBuffer(out, mesh->meshBuffer(b));
        mesh->releaseReference();
        return out;
    };
    return readRecordAs(bytes, fileSize, way, read, backwardMoves);
}

// Hands `check` a stream whole, cut at every byte, from a file that
// delivers only a prefix of what it says it holds, and damaged at random.
template <class Check>
void forCutAndDamagedStreams(const std::vector<u8>& whole, u32 seed, Check check)
{
    const s32 size = static_cast<s32>(whole.size());
    check(whole, size, std::string("whole"));
    // Each cut is tried twice: once with a file that admits to being shorter, and once with one
    // that still claims the full size. The loop includes 0, an empty file, and the full size,
    // where both are the whole stream.
    for (s32 cut = 0; cut <= size; ++cut) {
        const std::vector<u8> prefix(whole.begin(), whole.begin() + cut);
        check(prefix, cut, "cut at " + std::to_string(cut));
        check(prefix, size, "delivers " + std::to_string(cut) + " of " + std::to_string(size));
    }
    // With a fixed seed this generator gives the same sequence on every platform, so the round
    // named in a failure can be run again.
    std::mt19937 random(seed);
    for (int round = 0; round < 400; ++round) {
        std::vector<u8> damaged = whole;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int c = 0; c < changes; ++c) {
            // The first four bytes are left alone, since readRecordAs skips them before the
            // record. The stream must be longer than four bytes, or the remainder would be taken
            // by zero.
            const size_t at = 4 + random() % (whole.size() - 4);
            // Lengths and counts are the bytes that matter most: make them
            // huge, negative or small now and then.
            const u8 values[] = {0xff, 0x80, 0x00, 0x7f, 0x01, static_cast<u8>(random())};
            damaged[at] = values[random() % 6];
        }
        check(damaged, size, "damaged round " + std::to_string(round));
    }
}

} // namespace

// A skinned record is read from one block of memory; value by value from the
// file (no block) it must read alike, whole, cut anywhere, with its bytes
// damaged, its length wrong, or from a file that delivers less than it says;
// and alike with its vertices and indices read in place or through a block.
TEST(KestoRecordsMeshes, ASkinnedRecordReadsTheSameFromItsBlockAsValueByValue)
{
    Bytes stream;
    stream.i32(7);
    const Bytes record = test::skinnedMeshRecordBytes();
    stream.append(record).i32(0x600d).i32(0x600e);
    const std::vector<u8>& whole = stream.b;
    const s32 recordLength = static_cast<s32>(record.b.size());
    const s32 size = static_cast<s32>(whole.size());

    const auto expectSame = [&](const std::vector<u8>& bytes, s32 fileSize, s32 length, const std::string& what) {
        size_t blockBack = 0;
        const std::string block = readSkinnedRecordAs(bytes, fileSize, length, kFromBlockInPlace, &blockBack);
        for (const ReadWay& way : kReadWays) {
            size_t back = 0;
            EXPECT_EQ(block, readSkinnedRecordAs(bytes, fileSize, length, way, &back))
                << what << ", limit " << way.bufferLimit << ", in place " << way.inPlace;
            // Without a block nothing is read ahead, so there is never a reason to move back, not
            // even when the file gives less than it promised.
            if (way.bufferLimit == 0) {
                EXPECT_EQ(0u, back) << what;
            }
        }
        // The file goes back only to where the reader stands, when it gave
        // less than its size promised and the block had read on.
        EXPECT_EQ(fileSize == static_cast<s32>(bytes.size()) ? 0u : blockBack > 0 ? 1u : 0u, blockBack) << what;
        return block;
    };

    const std::string read = expectSame(whole, size, recordLength, "whole");
    // Two descriptions that are equally empty would also compare equal. Finding the joint's name
    // shows that the record was really read.
    EXPECT_NE(read.find("joint root"), std::string::npos);
    EXPECT_NE(read.find("next 24589"), std::string::npos);  // 0x600d follows the record

    // Length 8 holds the first value and the speed but not the box that the first value announces.
    // Five bytes less than the record cut into the length of its last chunk, and four more take in
    // the marker. Since the record starts at 4, the end for 0x7fffffff does not fit in 32 signed
    // bits.
    for (s32 length : {-8, 0, 3, 8, recordLength - 5, recordLength + 4, recordLength + 1000, 0x7fffffff})
        expectSame(whole, size, length, "length " + std::to_string(length));
    forCutAndDamagedStreams(whole, 8086, [&](const std::vector<u8>& bytes, s32 fileSize, const std::string& what) {
        expectSame(bytes, fileSize, recordLength, what);
    });
    // A buffer limit below the record's length reads value by value too.
    EXPECT_EQ(readSkinnedRecordAs(whole, size, recordLength, {recordLength - 1, true}), read);
}

// Static mesh buffers of every vertex kind read their vertices and indices
// in place as through a block of their own: whole, cut, damaged.
TEST(KestoRecordsMeshes, AStaticMeshReadsTheSameWithItsRecordsReadInPlace)
{
    Bytes content;
    content.floats({-9, -9, -9, 9, 9, 9});
    content.chunk(15, bufferContent(17, 5, {0, 1, 2, 4, 3, 2}));
    // Indices past the vertices, after the vertices, and a repeated chunk.
    Bytes twoCoords = bufferContent(18, 3, {0, 1, 7, 2, 1, 0}, true);
    // The first index list loses (0, 1, 7) against three vertices and keeps (2, 1, 0), which gives
    // the warning looked for below. This second list must not take its place.
    twoCoords.chunk(16, Bytes().u16v(1).u16v(1).u16v(1));
    content.chunk(15, twoCoords);
    content.chunk(15, bufferContent(19, 4, {3, 2, 1, 0, 1, 2, 3}));
    // Two vertex kinds in one buffer: the first counts.
    Bytes mixed = bufferContent(17, 2, {0, 1, 1});
    // The mixed buffer has standard vertices both first in the stream and first among the kinds.
    // The test further down puts tangent vertices first and still gets standard ones.
    mixed.chunk(19, vertexRecords<video::S3DVertexTangents>(3));
    content.chunk(15, mixed);
    Bytes stream;
    stream.i32(7).chunk(14, content).i32(0x600d).i32(0x600e);

    const std::string read = readMeshChunkAs(stream.b, stream.size(), kFromBlockInPlace);
    EXPECT_NE(read.find("next 24589"), std::string::npos) << read;
    for (const char* kind : {"buffer 0 ", "buffer 1 ", "buffer 2 ", kIndexWarning})
        EXPECT_NE(read.find(kind), std::string::npos) << kind;
    forCutAndDamagedStreams(stream.b, 4004, [&](const std::vector<u8>& bytes, s32 fileSize, const std::string& what) {
        size_t inPlaceBack = 0, blockBack = 0;
        // The limit is 0 both times, so the setting for reading in place is the one difference
        // between the two descriptions. The moves back are compared as well, because a file that
        // falls short may force one either way.
        EXPECT_EQ(readMeshChunkAs(bytes, fileSize, {0, true}, &inPlaceBack),
                  readMeshChunkAs(bytes, fileSize, {0, false}, &blockBack))
            << what;
        EXPECT_EQ(inPlaceBack, blockBack) << what;
    });
}

TEST(KestoRecordsBuffers, OnlyTheFirstKindLeavesARecordWithSeveralVertexKinds)
{
    auto* tangents = bufferOf<video::S3DVertexTangents>(2, {0, 1});
    auto* standard = bufferOf<video::S3DVertex>(3, {0, 1, 2});
    std::vector<u8> a = writtenBufferChunk(tangents, false);
    std::vector<u8> b = writtenBufferChunk(standard, false);
    // The tangent buffer's content followed by the standard buffer's
    // sub-chunks, framed as one chunk 15.
    Bytes content;
    // The first 6 bytes are the old chunk header, whose length no longer fits; the new chunk 15
    // writes its own. From the second buffer the 24 bytes of its box go too, since a box is
    // expected once, at the start of the content.
    content.b.assign(a.begin() + 6, a.end());
    content.b.insert(content.b.end(), b.begin() + 6 + 24, b.end());
    Bytes stream;
    stream.chunk(15, content);

    Reader r(stream.b);
    r->readChunkHeader();
    scene::IMeshBuffer* read = r->readMeshBuffer();
    ASSERT_NE(nullptr, read);
    // The tangent chunk comes first in the stream, and still the standard vertices are the ones
    // returned: the choice goes by vertex kind and not by the order of the chunks.
    EXPECT_EQ(video::EVT_STANDARD, read->vertexType());
    EXPECT_EQ(3u, read->vertexCount());
    // The first index chunk counts, whichever buffer it came with.
    EXPECT_EQ(2u, read->indexCount());
    read->releaseReference();
    tangents->releaseReference();
    standard->releaseReference();
}

TEST(KestoRecordsMeshes, ReadingADocumentMovesBackOnlyWhenItRewinds)
{
    auto* mesh = new scene::SMesh();
    auto* buffer = bufferOf<video::S3DVertex>(4, {0, 1, 2, 3});
    mesh->addMeshBuffer(buffer);
    Bytes skinned;
    skinned.i32(0).f32v(25).chunk(34, Bytes().str("walk").floats({0, 10, 0}));

    KestoDocumentBuilder doc;
    doc.header().begin(1);
    doc.scene(0, [&](CKestoSerializer& w) {
        w.beginChunk(14);
        w.writeMesh(mesh);
        w.endChunk(14);
    });
    doc.startScene(0).end();
    doc.begin(12).embeddedFile(4, "hero.ksm", skinned.b.data(), static_cast<s32>(skinned.b.size())).end();

    io::IReadFile* memory = doc.readFile();
    auto* recording = new SeekRecordingReadFile(memory);
    memory->releaseReference();
    auto* r = new CKestoDeserializer(recording, nullptr, nullptr);

    // The document's order: embedded files after chunk 1 first, then back
    // to the start for the scenes.
    s32 version;
    ASSERT_TRUE(r->readHeader(version));
    ASSERT_EQ(1, r->readChunkHeader());
    // The scenes are passed over with a jump forward, which leaves the position at the chunk of
    // embedded files.
    r->skipChunk();
    ASSERT_EQ(12, r->readChunkHeader());
    const s32 filesEnd = r->currentChunkEnd();
    u16 tag;
    u32 ranges = 0;
    while (r->nextSubChunk(filesEnd, tag)) {
        ASSERT_EQ(13, tag);
        EXPECT_EQ(4, r->readInt());
        core::stringc name;
        r->readString(name);
        // The data length stands right before the data. It is read as the argument, so the
        // position is at the first byte of the record when the call begins.
        scene::CSkinnedMesh* read = r->readSkinnedMesh(r->readInt());
        ranges += read->animationRangeCount();
        read->releaseReference();
        r->skipChunk();
    }
    EXPECT_EQ(1u, ranges);
    r->rewind();
    // After the rewind the position is at the start of the file, so the header has to be read
    // again before a chunk can be.
    ASSERT_TRUE(r->readHeader(version));
    ASSERT_EQ(1, r->readChunkHeader());
    const s32 rootEnd = r->currentChunkEnd();
    u32 buffers = 0;
    while (r->nextSubChunk(rootEnd, tag)) {
        if (tag != 2) {
            r->skipChunk();
            continue;
        }
        // The end is saved now because the next sub-chunk opened inside the scene becomes the
        // current one. The scene's number comes before its sub-chunks and must be read first.
        const s32 sceneEnd = r->currentChunkEnd();
        EXPECT_EQ(0, r->readInt());
        while (r->nextSubChunk(sceneEnd, tag)) {
            ASSERT_EQ(14, tag);
            // Reading the mesh consumes its chunk whole, so no skipChunk is needed before the next
            // one is looked for.
            scene::SMesh* read = r->readMesh();
            buffers += read->meshBufferCount();
            read->releaseReference();
        }
    }
    EXPECT_EQ(1u, buffers);
    // The single move back is the rewind, and it goes to 0. A reader that stepped back inside a
    // chunk, even by a few bytes, would add an entry here.
    ASSERT_EQ(1u, recording->BackwardMoves.size());
    EXPECT_EQ(0, recording->BackwardMoves[0].to);

    r->releaseReference();
    recording->releaseReference();
    buffer->releaseReference();
    mesh->releaseReference();
}

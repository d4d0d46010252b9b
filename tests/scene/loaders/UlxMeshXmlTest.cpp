// The engine mesh XML writer and loader: the document byte for byte, the
// index lines, round trips of all three vertex kinds with materials, the
// loader's reading rules on small texts, short writes, 32-bit index buffers
// and hostile files.

#include "scene/loaders/CUlxMeshFileLoader.h"
#include "scene/loaders/CUlxMeshWriter.h"

#include "foundation/io/IAttributes.h"
#include "foundation/io/IXMLWriter.h"
#include "scene/SAnimatedMesh.h"

#include "LoaderTestSupport.h"
#include "MeshWriterTestSupport.h"
#include "support/LimitedWriteFile.h"
#include "support/MeshInvariants.h"
#include "support/MeshLoaderRobustness.h"
#include "support/RecordingLogger.h"

#include <gtest/gtest.h>

#include <functional>

namespace ulx::scene::test {
namespace {

using video::S3DVertex;
using video::S3DVertex2TCoords;
using video::S3DVertexTangents;

// Each mesh that a test loads through load or loadText stays in held and is checked by the
// destructor, so every such test also checks the mesh invariants without asking for it. The loader
// and writer work on the driver, file system and manager of one shared world, which lets textures
// made in a test be found again when its file is loaded.
class UlxMeshXmlTest : public ::testing::Test
{
protected:
    UlxMeshXmlTest()
        : writer(new CUlxMeshWriter(world.driver, world.files)), loader(new CUlxMeshFileLoader(world.manager, world.files))
    {
    }
    ~UlxMeshXmlTest() override
    {
        for (IAnimatedMesh* mesh : held) {
            const std::vector<std::string> problems = ulx::test::meshInvariantViolations(mesh, 1);
            // The message after << is evaluated only when the check fails, so front() is not
            // called on an empty list.
            EXPECT_TRUE(problems.empty()) << problems.front();
            mesh->releaseReference();
        }
        // Both are given up in the destructor's body, while the world they were built on still
        // exists: members are destroyed only after it.
        loader->releaseReference();
        writer->releaseReference();
    }

    // The loaded mesh, held to the end of the test, or null.
    IAnimatedMesh* load(const std::vector<u8>& bytes, const char* name = "in.xml")
    {
        IAnimatedMesh* mesh = loadBytes(*loader, bytes, name);
        if (mesh)
            held.push_back(mesh);
        return mesh;
    }
    // The text goes in as plain single bytes without a byte order mark, unlike the UTF-16
    // documents of the writer, so the loader is tested on both encodings.
    IAnimatedMesh* loadText(const std::string& text) { return load(std::vector<u8>(text.begin(), text.end())); }

    // The bag's XML for the material at depth 2, as a buffer holds it.
    std::string materialXml(const video::SMaterial& material)
    {
        // Two elements are opened first so that the bag is indented as it is inside mesh and
        // buffer. The file size before and after then marks out the bag's own bytes. The two
        // elements are never closed, as only the part between the marks is used.
        auto* file = new ulx::test::InMemoryWriteFile();
        io::IXMLWriter* xml = world.files->createXMLWriter(file);
        xml->writeElement(u"a");
        xml->writeElement(u"b");
        const size_t from = file->bytes.size();
        io::IAttributes* bag = world.driver->materialToAttributes(material);
        bag->writeXml(xml, false, u"material");
        bag->releaseReference();
        // The part cut out of the middle has no byte order mark, so FF FE, the one of
        // little-endian UTF-16, is put in front before decoding.
        std::vector<u8> bytes = {0xFF, 0xFE};
        bytes.insert(bytes.end(), file->bytes.begin() + std::ptrdiff_t(from), file->bytes.end());
        xml->releaseReference();
        file->releaseReference();
        return utf16Text(bytes);
    }

    // The text between <indices ...>\r\n and </indices>.
    static std::string indexText(const std::string& document)
    {
        // Finds the first index list only, so it suits documents with one buffer. The 2 added
        // below steps over the line break that ends the opening tag.
        const size_t open = document.find("<indices");
        const size_t start = document.find("\r\n", open) + 2;
        return document.substr(start, document.find("</indices>") - start);
    }

    // Declared first, so it is built before the world, the loader and the writer and destroyed
    // after them.
    ulx::test::RecordingLogger logger;
    WriterWorld world;
    CUlxMeshWriter* writer;
    CUlxMeshFileLoader* loader;
    std::vector<IAnimatedMesh*> held;
};

TEST_F(UlxMeshXmlTest, NameTestTakesXmlAndUlxmeshAnywhere)
{
    // The test is a search for a part of the name, and it minds the case: a.xml.bak passes because
    // .xml is in it, while a.XML does not. A null name is refused.
    const std::pair<const char*, bool> cases[] = {
        {"a.xml", true}, {"a.ulxmesh", true}, {"a.xml.bak", true}, {"a.XML", false}, {"a.obj", false}, {nullptr, false},
    };
    for (const auto& [name, accepted] : cases)
        EXPECT_EQ(loader->isALoadableFileExtension(name), accepted) << (name ? name : "null");
    EXPECT_EQ(writer->type(), EMWT_ULX_MESH);
}

TEST_F(UlxMeshXmlTest, OneTriangleDocumentIsTheFormatByteForByte)
{
    auto* b = new CMeshBuffer<S3DVertex>();
    b->Vertices.append(S3DVertex(core::vector3df(1, 2, 3), core::vector3df(0, 1, 0), video::SColor(0xff00ff00u),
                                 core::vector2df(0.5f, 0.25f)));
    // The colour 0000000a shows that the hex value is padded to eight digits, and the x of -1.5
    // gives the boxes a negative edge.
    b->Vertices.append(S3DVertex(core::vector3df(-1.5f, 0, 0), core::vector3df(0, 0, -1), video::SColor(0x0000000au),
                                 core::vector2df(1, 0)));
    b->Vertices.append(S3DVertex(core::vector3df(0, 4, 0), core::vector3df(1, 0, 0), video::SColor(0x12345678u),
                                 core::vector2df(0, 1)));
    // The order 0 2 1 differs from the order of the vertices, so a writer that counted up instead
    // of reading the indices would be noticed.
    b->Indices.append(0);
    b->Indices.append(2);
    b->Indices.append(1);
    // The box is part of the document, so it has to be computed after the last vertex is added.
    // The three positions give (-1.5, 0, 0) to (1, 4, 3).
    b->recalculateBoundingBox();
    b->Material.Shininess = 12.5f;
    SMesh* mesh = meshOf({b});
    const std::string material = materialXml(mesh->meshBuffer(0)->material());

    const std::string expected =
        "<?xml version=\"1.0\"?>\r\n"
        "<mesh xmlns=\"http://quindlebox.org/ULXMESH_09_2007\" version=\"1.0\">\r\n"
        "<!-- This file contains a static mesh in the Ostrilux Engine format with 1 materials.-->\r\n"
        "\t<boundingBox minEdge=\"-1.500000 0.000000 0.000000\" maxEdge=\"1.000000 4.000000 3.000000\" />\r\n"
        "\t<buffer>\r\n"
        "\t\t<boundingBox minEdge=\"-1.500000 0.000000 0.000000\" maxEdge=\"1.000000 4.000000 3.000000\" />\r\n" +
        material +
        "\t\t<vertices type=\"standard\" vertexCount=\"3\">\r\n"
        "1.000000 2.000000 3.000000 0.000000 1.000000 0.000000 ff00ff00 0.500000 0.250000\r\n"
        "-1.500000 0.000000 0.000000 0.000000 0.000000 -1.000000 0000000a 1.000000 0.000000\r\n"
        "0.000000 4.000000 0.000000 1.000000 0.000000 0.000000 12345678 0.000000 1.000000\r\n"
        "</vertices>\r\n"
        "\t\t<indices indexCount=\"3\">\r\n"
        "0 2 1 \r\n"
        "</indices>\r\n"
        "\t</buffer>\r\n"
        "</mesh>";
    // The material part of the expected text is made by the driver and not spelled out, so an
    // empty or wrongly indented one would match itself. These two checks tie it to fixed text: the
    // depth of two tabs and the shininess set above.
    ASSERT_NE(material.find("\t\t<material>\r\n\t\t\t<"), std::string::npos) << material;
    ASSERT_NE(material.find("Shininess\" value=\"12.500000\""), std::string::npos) << material;
    EXPECT_EQ(written(*writer, mesh), utf16Bytes(expected));
    mesh->releaseReference();
}

TEST_F(UlxMeshXmlTest, IndicesGoTwentyFiveToALine)
{
    const struct
    {
        // A full line ends right after its 25th number, without a blank. A line that is not full
        // keeps the blank after its last number, as in "25 " for 26 indices. With exactly 25
        // indices no empty line follows.
        u32 indices;
        std::string text;
    } cases[] = {
        // No text before it, so the closing tag is indented.
        {0, "\r\n\t\t"},
        {25, "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24\r\n"},
        {26, "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24\r\n25 \r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.indices);
        // The buffer starts with 26 vertices and no triangles, so the list holds just the indices
        // appended below, and the highest of them, 25, still names a vertex.
        auto* b = generatedBuffer<S3DVertex>(26, 0);
        for (u32 i = 0; i < c.indices; ++i)
            b->Indices.append(static_cast<u16>(i));
        SMesh* mesh = meshOf({b});
        const std::string document = utf16Text(written(*writer, mesh));
        EXPECT_EQ(indexText(document), c.text);
        mesh->releaseReference();
    }
}

TEST_F(UlxMeshXmlTest, NoBuffersCountsZeroAndWritesNoBuffer)
{
    SMesh* mesh = meshOf({});
    const std::string document = utf16Text(written(*writer, mesh));
    EXPECT_NE(document.find("format with 0 materials.-->"), std::string::npos);
    EXPECT_EQ(document.find("<buffer"), std::string::npos);
    // A mesh element without buffers is a valid file: the loader must answer with a mesh of no
    // buffers, not with null.
    IAnimatedMesh* back = load(utf16Bytes(document));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->meshForFrame(0)->meshBufferCount(), 0u);
    mesh->releaseReference();
}

// T must be the struct that belongs to the buffers' vertex type. The first check compares the two
// buffers with each other, not with T, and the casts rely on T being right. A failed ASSERT leaves
// only this function, and the calling test goes on.
template <class T>
void expectSameVertices(const IMeshBuffer* a, const IMeshBuffer* b)
{
    ASSERT_EQ(a->vertexType(), b->vertexType());
    ASSERT_EQ(a->vertexCount(), b->vertexCount());
    const T* x = static_cast<const T*>(a->vertices());
    const T* y = static_cast<const T*>(b->vertices());
    // The text has six decimals, so a value can be off by half a millionth from rounding alone;
    // the rest is room for float conversion. Colours are written in hex and must come back
    // exactly.
    const f32 tolerance = 2e-6f;
    for (u32 i = 0; i < a->vertexCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(near(y[i].position, x[i].position, tolerance));
        EXPECT_TRUE(near(y[i].normal, x[i].normal, tolerance));
        EXPECT_EQ(y[i].color.color, x[i].color.color);
        EXPECT_NEAR(y[i].texCoords.X, x[i].texCoords.X, tolerance);
        EXPECT_NEAR(y[i].texCoords.Y, x[i].texCoords.Y, tolerance);
        // These members exist in one vertex type only, so the branch must be dropped at compile
        // time for the others: a plain if would not compile.
        if constexpr (std::is_same_v<T, S3DVertex2TCoords>) {
            EXPECT_NEAR(y[i].texCoords2.X, x[i].texCoords2.X, tolerance);
            EXPECT_NEAR(y[i].texCoords2.Y, x[i].texCoords2.Y, tolerance);
        }
        if constexpr (std::is_same_v<T, S3DVertexTangents>) {
            EXPECT_TRUE(near(y[i].tangent, x[i].tangent, tolerance));
            EXPECT_TRUE(near(y[i].binormal, x[i].binormal, tolerance));
        }
    }
}

TEST_F(UlxMeshXmlTest, AllThreeVertexKindsAndTheirMaterialsRoundTrip)
{
    auto* standard = generatedBuffer<S3DVertex>(40, 30, 1);
    auto* two = generatedBuffer<S3DVertex2TCoords>(33, 20, 2);
    auto* tangents = generatedBuffer<S3DVertexTangents>(7, 9, 3);
    standard->Material.setLayerTexture(0, world.driver->findOrLoadTexture("wall.bmp"));
    standard->Material.Shininess = 20.0f;
    standard->Material.Diffuse = video::SColor(0x80112233u);
    two->Material.Type = video::EMT_LIGHTMAP;
    two->Material.setLayerTexture(0, world.driver->findOrLoadTexture("floor.bmp"));
    two->Material.setLayerTexture(1, world.driver->findOrLoadTexture("wall.bmp"));
    two->Material.Lighting = false;
    tangents->Material.Type = video::EMT_PARALLAXMAP_SOLID;
    tangents->Material.Param1 = 0.25f;
    // Without this check, a driver that returned no texture would let the layer comparison below
    // pass with null on both sides.
    ASSERT_NE(standard->Material.layerTexture(0), nullptr);
    SMesh* mesh = meshOf({standard, two, tangents});

    IAnimatedMesh* back = load(written(*writer, mesh));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->meshType(), EAMT_UNKNOWN);
    EXPECT_EQ(back->frameCount(), 1u);
    IMesh* frame = back->meshForFrame(0);
    ASSERT_EQ(frame->meshBufferCount(), 3u);
    expectSameVertices<S3DVertex>(mesh->meshBuffer(0), frame->meshBuffer(0));
    expectSameVertices<S3DVertex2TCoords>(mesh->meshBuffer(1), frame->meshBuffer(1));
    expectSameVertices<S3DVertexTangents>(mesh->meshBuffer(2), frame->meshBuffer(2));
    for (u32 i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const IMeshBuffer* a = mesh->meshBuffer(i);
        const IMeshBuffer* b = frame->meshBuffer(i);
        ASSERT_EQ(a->indexCount(), b->indexCount());
        for (u32 k = 0; k < a->indexCount(); ++k)
            EXPECT_EQ(a->indices()[k], b->indices()[k]);
        // Equal through the bag: what the driver's attribute form keeps.
        video::SMaterial throughBag;
        // The source material is sent through the attribute form as well, because the file can
        // hold no more than that form does. Comparing with the source directly would also count
        // fields that the form leaves out.
        io::IAttributes* bag = world.driver->materialToAttributes(a->material());
        world.driver->materialFromAttributes(throughBag, bag);
        bag->releaseReference();
        EXPECT_TRUE(b->material() == throughBag);
        // If the attribute form lost the texture or the type, both sides of the check above would
        // have lost it alike. So these two are compared with the source material itself.
        EXPECT_EQ(b->material().layerTexture(0), a->material().layerTexture(0));
        EXPECT_EQ(b->material().Type, a->material().Type);
        EXPECT_TRUE(near(b->boundingBox().Minimum, a->boundingBox().Minimum, 2e-6f));
    }
    mesh->releaseReference();
}

TEST_F(UlxMeshXmlTest, XmllintAcceptsTheDocument)
{
    if (!haveTool("xmllint --version"))
        GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    // The third buffer has neither vertices nor indices, so the document also contains empty
    // lists.
    SMesh* mesh = meshOf({generatedBuffer<S3DVertex>(5, 3), generatedBuffer<S3DVertexTangents>(4, 2),
                          generatedBuffer<S3DVertex2TCoords>(0, 0)});
    const auto path = saved(written(*writer, mesh), "mesh.xml");
    std::string out;
    // The option --noout keeps the tool from printing the document. It exits with 0 when the text
    // parses as well-formed XML; the meaning of the elements is not checked.
    EXPECT_EQ(runTool("xmllint --noout " + path.string(), &out), 0) << out;
    mesh->releaseReference();
}

// The reading rules on small texts. V is one standard vertex line.
TEST_F(UlxMeshXmlTest, LoaderReadsByTheFormatsRules)
{
    const std::string V = " 1 2 3 0 1 0 ff00ff00 0.5 0.5\n";
    // Writes n vertex lines and announces n of them, unless count gives another text for the
    // attribute. That lets the announced number and the lines disagree: vertices(3, "2.9") has
    // three lines, the count is cut to 2, and two vertices are read.
    auto vertices = [&](int n, const std::string& count = "") {
        std::string text = "<vertices type=\"standard\" vertexCount=\"" + (count.empty() ? std::to_string(n) : count) + "\">";
        for (int i = 0; i < n; ++i)
            text += V;
        return text + "</vertices>";
    };
    const std::string tri = "<indices indexCount=\"3\">0 1 2</indices>";
    struct Buffer
    {
        // The vertex counts also tell which buffer was read: {1, 0} in the case of the wrapped
        // mesh can only come from the second mesh, since the first has three vertices.
        u32 vertices, indices;
    };
    // In the list 0 1 2 2 1 3 1 2 0 with three vertices, the middle triangle 2 1 3 names vertex 3,
    // which is one past the end. The whole triangle goes and 6 indices remain. In 0 x 2 two 1 2
    // the two words read as 0, which gives 0 0 2 0 1 2, and all 6 stay.
    const struct
    {
        const char* what;
        std::string text;
        bool loads;
        // The buffers expected in frame 0, in file order. Not looked at when loads is false.
        std::vector<Buffer> buffers;
    } cases[] = {
        {"no mesh element", "<other/>", false, {}},
        {"an empty file", "", false, {}},
        {"the name is case-sensitive", "<Mesh><buffer>" + vertices(3) + tri + "</buffer></Mesh>", false, {}},
        {"a self-closing mesh", "<mesh/>", true, {}},
        {"namespace and version are ignored",
         "<mesh xmlns=\"urn:elsewhere\" version=\"9.9\"><buffer>" + vertices(3) + tri + "</buffer></mesh>", true,
         {{3, 3}}},
        {"a mesh inside another element is skipped with it",
         "<wrap><mesh><buffer>" + vertices(3) + tri + "</buffer></mesh></wrap><mesh><buffer>" + vertices(1) +
             "</buffer></mesh>",
         true, {{1, 0}}},
        {"unknown elements in the mesh are skipped by depth",
         "<mesh><extra><buffer>" + vertices(3) + "</buffer><extra><buffer/></extra></extra><buffer>" + vertices(2) +
             "</buffer></mesh>",
         true, {{2, 0}}},
        {"other elements in a buffer are read through",
         "<mesh><buffer><group>" + vertices(3) + "</group><x>" + tri + "</x></buffer></mesh>", true, {{3, 3}}},
        {"an unknown vertex type gives no buffer",
         "<mesh><buffer><vertices type=\"quads\" vertexCount=\"1\">" + V + "</vertices>" + tri + "</buffer></mesh>",
         true, {}},
        {"a self-closing buffer gives none", "<mesh><buffer/><buffer>" + vertices(1) + "</buffer></mesh>", true,
         {{1, 0}}},
        {"a count beyond the text gives what the text holds",
         "<mesh><buffer>" + vertices(2, "2000000000") + "<indices indexCount=\"1e9\">0 1 0</indices></buffer></mesh>",
         true, {{2, 3}}},
        {"a negative count gives nothing",
         "<mesh><buffer>" + vertices(2, "-5") + "</buffer></mesh>", true, {{0, 0}}},
        {"a count that is no number gives nothing", "<mesh><buffer>" + vertices(2, "many") + "</buffer></mesh>",
         true, {{0, 0}}},
        {"a count is truncated", "<mesh><buffer>" + vertices(3, "2.9") + "</buffer></mesh>", true, {{2, 0}}},
        {"an index past the vertices drops its triangle",
         "<mesh><buffer>" + vertices(3) + "<indices indexCount=\"9\">0 1 2 2 1 3 1 2 0</indices></buffer></mesh>",
         true, {{3, 6}}},
        {"an index token that is no number reads as 0",
         "<mesh><buffer>" + vertices(3) + "<indices indexCount=\"6\">0 x 2 two 1 2</indices></buffer></mesh>", true,
         {{3, 6}}},
        {"a self-closing material leaves the buffer read",
         "<mesh><buffer><material/>" + vertices(3) + tri + "</buffer><buffer>" + vertices(1) + "</buffer></mesh>",
         true, {{3, 3}, {1, 0}}},
        {"a mesh cut short keeps what was read",
         "<mesh><buffer>" + vertices(3) + tri + "</buffer><buffer>" + vertices(2), true, {{3, 3}, {2, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        IAnimatedMesh* mesh = loadText(c.text);
        ASSERT_EQ(mesh != nullptr, c.loads);
        if (!mesh)
            continue;
        EXPECT_EQ(mesh->frameCount(), 1u);
        IMesh* frame = mesh->meshForFrame(0);
        // Has to stop the test on a mismatch, because the loop below asks the frame for as many
        // buffers as the case lists.
        ASSERT_EQ(frame->meshBufferCount(), c.buffers.size());
        for (u32 i = 0; i < c.buffers.size(); ++i) {
            EXPECT_EQ(frame->meshBuffer(i)->vertexCount(), c.buffers[i].vertices) << "buffer " << i;
            EXPECT_EQ(frame->meshBuffer(i)->indexCount(), c.buffers[i].indices) << "buffer " << i;
        }
    }
}

TEST_F(UlxMeshXmlTest, AMaterialCountsOnlyBeforeTheVertices)
{
    const std::string material = "<material><float name=\"Shininess\" value=\"7\"/></material>";
    // A vertex of this type has eleven values: three for the position, three for the normal, the
    // colour, and two for each pair of texture coordinates.
    const std::string v = "<vertices type=\"2tcoords\" vertexCount=\"1\">1 2 3 0 1 0 ff00ff00 0.5 0.5 0.25 0.75</vertices>";
    IAnimatedMesh* before = loadText("<mesh><buffer>" + material + v + "</buffer></mesh>");
    IAnimatedMesh* after = loadText("<mesh><buffer>" + v + material + "</buffer></mesh>");
    ASSERT_NE(before, nullptr);
    ASSERT_NE(after, nullptr);
    ASSERT_EQ(before->meshForFrame(0)->meshBufferCount(), 1u);
    ASSERT_EQ(after->meshForFrame(0)->meshBufferCount(), 1u);
    EXPECT_EQ(before->meshForFrame(0)->meshBuffer(0)->material().Shininess, 7.0f);
    // The material that comes after the vertices is read past without effect, so the buffer keeps
    // the default one.
    EXPECT_TRUE(after->meshForFrame(0)->meshBuffer(0)->material() == video::SMaterial());
    const auto* b = static_cast<const S3DVertex2TCoords*>(before->meshForFrame(0)->meshBuffer(0)->vertices());
    EXPECT_EQ(b[0].texCoords2, core::vector2df(0.25f, 0.75f));
    EXPECT_EQ(b[0].color.color, 0xff00ff00u);
}

// Dropped triangles are told once per file, however many buffers had them.
TEST_F(UlxMeshXmlTest, DroppedTrianglesAreLoggedOncePerFile)
{
    // The buffer has one vertex, so index 5 names none and its only triangle is dropped. The mesh
    // must load all the same.
    const std::string buffer = "<buffer><vertices type=\"standard\" vertexCount=\"1\">0 0 0 0 0 0 0 0 0</vertices>"
                               "<indices indexCount=\"3\">0 0 5</indices></buffer>";
    ASSERT_NE(loadText("<mesh>" + buffer + buffer + "</mesh>"), nullptr);
    u32 told = 0;
    for (const std::string& line : logger.lines)
        told += line.find("triangles that name a vertex") != std::string::npos ? 1 : 0;
    EXPECT_EQ(told, 1u);
    ASSERT_NE(loadText("<mesh>" + buffer + "</mesh>"), nullptr);
    told = 0;
    for (const std::string& line : logger.lines)
        told += line.find("triangles that name a vertex") != std::string::npos ? 1 : 0;
    // The logger keeps its lines from the first file, so the total is two: one for each file. A
    // loader that told it just once in its lifetime would still give one here.
    EXPECT_EQ(told, 2u);
}

// Value-less strings of all the file's materials come out of one budget:
// the second material already finds it spent.
TEST_F(UlxMeshXmlTest, MaterialsOfOneFileShareOneStringBudget)
{
    std::string text = "<mesh>";
    // The buffers have a material and no vertices. Running out of the budget drops strings with a
    // warning but does not make the load fail.
    for (int i = 0; i < 3; ++i)
        text += "<buffer><material><stringwarray name=\"s\" count=\"40000\"/></material></buffer>";
    text += "</mesh>";
    ASSERT_NE(loadText(text), nullptr);
    EXPECT_TRUE(logger.has("Too many strings in a string array, the rest is dropped: s", ELL_WARNING));
}

TEST_F(UlxMeshXmlTest, AShortWriteAnywhereMakesTheWriterAnswerFalse)
{
    SMesh* mesh = meshOf({generatedBuffer<S3DVertex>(4, 2)});
    const size_t size = written(*writer, mesh).size();
    // Refuses everything, the second half, or only the last byte. The refused count shows that the
    // writer really ran into the limit and did not give up for some other reason.
    for (size_t limit : {size_t(0), size / 2, size - 1}) {
        SCOPED_TRACE(limit);
        auto* file = new ulx::test::LimitedWriteFile(limit);
        EXPECT_FALSE(writer->writeMesh(file, mesh, 0));
        EXPECT_GT(file->refused, 0);
        file->releaseReference();
    }
    // The other side of the limit: with room for exactly the whole document, the same mesh must be
    // written with success.
    auto* file = new ulx::test::LimitedWriteFile(size);
    EXPECT_TRUE(writer->writeMesh(file, mesh, 0));
    file->releaseReference();
    EXPECT_TRUE(logger.has("Could not write all of the mesh file: limited.bin", ELL_ERROR));
    // A null file is answered with false as well, so callers need not check it first.
    EXPECT_FALSE(writer->writeMesh(nullptr, mesh, 0));
    mesh->releaseReference();
}

TEST_F(UlxMeshXmlTest, ThirtyTwoBitIndicesAreWrittenAsTheyAre)
{
    auto* b = new Index32Buffer();
    for (u32 i = 0; i < 6; ++i)
        b->Vertices.append(vertexOf<S3DVertex>(i));
    // Read as 16-bit values on a little-endian machine, this list would begin 5 0 4 0 3 0.
    // Counting down makes such a mix-up visible in the text.
    for (u32 index : {5u, 4u, 3u, 2u, 1u, 0u})
        b->Indices32.append(index);
    b->recalculateBoundingBox();
    SMesh* mesh = meshOf({b});
    const std::string document = utf16Text(written(*writer, mesh));
    EXPECT_NE(document.find("<indices indexCount=\"6\">"), std::string::npos);
    EXPECT_EQ(indexText(document), "5 4 3 2 1 0 \r\n");
    mesh->releaseReference();
}

TEST_F(UlxMeshXmlTest, RobustnessRunnerOnAWrittenFile)
{
    auto* two = generatedBuffer<S3DVertex2TCoords>(6, 4, 5);
    two->Material.setLayerTexture(0, world.driver->findOrLoadTexture("wall.bmp"));
    SMesh* mesh = meshOf({generatedBuffer<S3DVertex>(5, 3), two, generatedBuffer<S3DVertexTangents>(4, 2)});
    // The fixture is a copy of the bytes, so the mesh can go before the runs start.
    const std::vector<u8> fixture = written(*writer, mesh);
    mesh->releaseReference();
    // The runner gets a function that makes a new loader on each call, so no loader state need
    // pass from one run to another. The world is shared by all of them and must outlive the call.
    const ulx::test::RobustnessResult result = ulx::test::runLoaderRobustness(
        [&] { return static_cast<IMeshLoader*>(new CUlxMeshFileLoader(world.manager, world.files)); }, fixture,
        "fixture.xml", ulx::test::robustnessPlan(fixture.size()));
    // The unchanged file must load. Otherwise the runs on changed copies could pass merely because
    // nothing was ever read.
    EXPECT_TRUE(result.fixtureLoaded);
    EXPECT_TRUE(result.problems.empty()) << result.problems.front();
}

} // namespace
} // namespace ulx::scene::test

// The COLLADA writer: the asset, a material and an effect per buffer with
// the bag's colours, the pooled sources and their per-buffer starts, one
// triangle list per buffer, short writes, 32-bit indices, buffer indices
// without a buffer, and what xmllint and assimp make of the documents.

#include "scene/loaders/CColladaMeshWriter.h"

#include "AssimpProbe.h"
#include "LoaderTestSupport.h"
#include "MeshWriterTestSupport.h"
#include "support/Held.h"
#include "support/LimitedWriteFile.h"
#include "support/RecordingLogger.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace ulx::scene::test {
namespace {

using video::S3DVertex;
using video::S3DVertex2TCoords;
using video::S3DVertexTangents;

// Fixture that writes a mesh to memory, turns the UTF-16 document into plain text and lets the
// tests search it. The world is declared before the writer, so the driver and file system exist
// when the constructor body of the writer needs them. The destructor releases the writer before
// the world's members go away.
class ColladaWriterTest : public ::testing::Test
{
protected:
    ColladaWriterTest() : writer(new CColladaMeshWriter(world.driver, world.files)) {}
    ~ColladaWriterTest() override { writer->releaseReference(); }

    std::string document(IMesh* mesh) { return utf16Text(written(*writer, mesh, "out.dae")); }

    // The text of the first element `name` from `from` on, without its tags.
    static std::string inner(const std::string& text, const std::string& open, const std::string& close,
                             size_t from = 0)
    {
        // A missing opening tag gives a visible marker instead of an empty string, so a comparison
        // fails with a readable message and an element that is present but empty can be told
        // apart. The two tags are matched as literal text, including any line break the caller
        // adds.
        const size_t start = text.find(open, from);
        if (start == std::string::npos)
            return "<none>";
        const size_t body = start + open.size();
        return text.substr(body, text.find(close, body) - body);
    }

    // The numbers of buffer i's p list.
    static std::vector<u32> pOf(const std::string& text, u32 i)
    {
        // The closing quote and bracket are part of the search, so buffer 1 does not match mat10.
        // If the buffer has no triangle list, the position is npos, the search for its list finds
        // nothing either, and the marker text parses to an empty vector.
        const size_t at = text.find("material=\"#mat" + std::to_string(i) + "\">");
        std::istringstream in(inner(text, "<p>", "</p>", at));
        std::vector<u32> out;
        u32 n;
        while (in >> n)
            out.push_back(n);
        return out;
    }

    // The search moves on by one character after each hit, so overlapping matches would be counted
    // too.
    static size_t occurrences(const std::string& text, const std::string& what)
    {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    // The document with a scene that instantiates "mesh" and binds each
    // buffer's material, as UTF-8: assimp imports only what a scene holds.
    static std::vector<u8> withScene(const std::string& text, u32 buffers)
    {
        // The symbol repeats the material attribute of the triangle lists exactly, with its
        // leading #, because that text is what ties a list to its material. The target is the
        // reference to the material element.
        std::string scene = "<library_visual_scenes><visual_scene id=\"scene\"><node id=\"node\">"
                            "<instance_geometry url=\"#mesh\"><bind_material><technique_common>";
        for (u32 i = 0; i < buffers; ++i)
            scene += "<instance_material symbol=\"#mat" + std::to_string(i) + "\" target=\"#mat" +
                     std::to_string(i) + "\"/>";
        scene += "</technique_common></bind_material></instance_geometry></node></visual_scene>"
                 "</library_visual_scenes><scene><instance_visual_scene url=\"#scene\"/></scene>";
        std::string out = text;
        // The scene has to go inside the root element, so it is placed before the last closing
        // tag. The XML declaration names no encoding, and bytes without a byte order mark are then
        // read as UTF-8, which fits this ASCII text.
        out.insert(out.rfind("</COLLADA>"), scene);
        return std::vector<u8>(out.begin(), out.end());
    }

    ulx::test::RecordingLogger logger;
    WriterWorld world;
    CColladaMeshWriter* writer;
};

TEST_F(ColladaWriterTest, AssetNamespaceAndLibrariesInOrder)
{
    EXPECT_EQ(writer->type(), EMWT_COLLADA);
    SMesh* mesh = meshOf({generatedBuffer<S3DVertex>(3, 1)});
    const std::string text = document(mesh);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the document begins with this text.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>\r\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
                         "version=\"1.4.1\">\r\n\t<asset>\r\n\t\t<contributor>\r\n"
                         "\t\t\t<authoring_tool>Quindlebox</authoring_tool>\r\n\t\t</contributor>\r\n"
                         "\t\t<created>2009-01-31T00:00:00Z</created>\r\n"
                         "\t\t<modified>2009-01-31T00:00:00Z</modified>\r\n"
                         "\t\t<revision>1.0</revision>\r\n\t</asset>\r\n",
                         0),
              0u)
        << text.substr(0, 400);
    const size_t materials = text.find("<library_materials>");
    const size_t effects = text.find("<library_effects>");
    const size_t geometries = text.find("<library_geometries>");
    // These comparisons also prove that the libraries are present. npos is the largest size_t, so
    // once geometries is found, the two smaller positions cannot be npos.
    EXPECT_LT(materials, effects);
    EXPECT_LT(effects, geometries);
    EXPECT_NE(geometries, std::string::npos);
    EXPECT_NE(text.find("\t\t<material id=\"mat0\" name=\"mat0\">\r\n\t\t\t<instance_effect url=\"#mat0-fx\" />"),
              std::string::npos);
    // The 13 characters are the end of the previous tag, a line break and the 10 characters of the
    // closing root tag. Nothing follows it, not even a line break.
    EXPECT_EQ(text.substr(text.size() - 13), ">\r\n</COLLADA>");
    // All standard vertices: no second coordinates anywhere.
    EXPECT_EQ(text.find("TexCoord1"), std::string::npos);
    // One triangle has 3 corners, and each corner writes an index for position, normal and first
    // texture coordinates.
    EXPECT_EQ(pOf(text, 0).size(), 9u);
    mesh->releaseReference();
}

TEST_F(ColladaWriterTest, SecondCoordinatesPoolOnlyTheBuffersThatHaveThem)
{
    // Types 1, 0, 1: the third buffer's second coordinates follow the
    // first buffer's, while its other starts follow both earlier buffers.
    SMesh* mesh = meshOf({generatedBuffer<S3DVertex2TCoords>(5, 2, 1), generatedBuffer<S3DVertex>(4, 2, 2),
                          generatedBuffer<S3DVertex2TCoords>(3, 1, 3)});
    const std::string text = document(mesh);
    // The positions of all buffers share one source: (5 + 4 + 3) vertices × 3 numbers = 36.
    EXPECT_NE(text.find("<float_array id=\"mesh-Pos-array\" count=\"36\">"), std::string::npos);
    // Only the first and third buffers have second coordinates: (5 + 3) × 2 = 16 numbers, read as
    // 8 pairs.
    EXPECT_NE(text.find("<float_array id=\"mesh-TexCoord1-array\" count=\"16\">"), std::string::npos);
    EXPECT_NE(text.find("<accessor source=\"#mesh-TexCoord1-array\" count=\"8\" stride=\"2\">"), std::string::npos);
    const IMeshBuffer* third = mesh->meshBuffer(2);
    const std::vector<u32> p = pOf(text, 2);
    // Three corners with four indices each, the fourth being for the second coordinates.
    ASSERT_EQ(p.size(), 12u);
    for (u32 k = 0; k < 3; ++k) {
        const u32 index = third->indices()[k];
        // The buffers before this one hold 5 + 4 = 9 vertices, but only the first of them added
        // second coordinates, so the last index starts at 5.
        EXPECT_EQ(p[4 * k + 0], index + 9);
        EXPECT_EQ(p[4 * k + 1], index + 9);
        EXPECT_EQ(p[4 * k + 2], index + 9);
        EXPECT_EQ(p[4 * k + 3], index + 5);
    }
    // Two triangles with three indices per corner: a buffer without second coordinates has no
    // fourth index.
    EXPECT_EQ(pOf(text, 1).size(), 18u);
    const size_t second = text.find("material=\"#mat1\">");
    // The first mention of the second coordinates after buffer 1's list starts is the same as the
    // first after buffer 2's starts, so buffer 1's list does not refer to them.
    EXPECT_EQ(text.find("#mesh-TexCoord1", second), text.find("#mesh-TexCoord1", text.find("material=\"#mat2\">")));
    mesh->releaseReference();
}

TEST_F(ColladaWriterTest, TrianglesCountWholeTriangles)
{
    auto* four = generatedBuffer<S3DVertex>(4, 0);
    // Four indices make one triangle and leave one over. Index 3 must appear neither in the count
    // nor in the list.
    for (u16 i : {0, 1, 2, 3})
        four->Indices.append(i);
    auto* empty = new CMeshBuffer<S3DVertex>();
    SMesh* mesh = meshOf({four, empty});
    const std::string text = document(mesh);
    EXPECT_NE(text.find("<triangles count=\"1\" material=\"#mat0\">"), std::string::npos);
    EXPECT_EQ(pOf(text, 0), (std::vector<u32>{0, 0, 0, 1, 1, 1, 2, 2, 2}));
    // The empty buffer still has its material, its effect and its list.
    EXPECT_NE(text.find("<material id=\"mat1\""), std::string::npos);
    EXPECT_NE(text.find("<effect id=\"mat1-fx\""), std::string::npos);
    EXPECT_NE(text.find("<triangles count=\"0\" material=\"#mat1\">"), std::string::npos);
    // The list is written without numbers, and only the indentation before its closing tag
    // remains.
    EXPECT_EQ(inner(text, "<p>", "</p>", text.find("material=\"#mat1\">")), "\t\t\t\t\t");
    mesh->releaseReference();
}

TEST_F(ColladaWriterTest, BlinnTakesTheBagsColoursWithBlanksForCommas)
{
    auto* white = generatedBuffer<S3DVertex>(3, 1);
    white->Material.Ambient = video::SColor(0xFFFFFFFFu);
    // The arguments are alpha, red, green and blue, while the document has alpha last: 51 / 255 =
    // 0.2, then 0, 1 and the alpha of 1. Each comma turns into a blank beside the blank already
    // there, hence the double gaps.
    white->Material.Diffuse = video::SColor(255, 51, 0, 255);
    // The nearest f32 to 16.384 is about 16.3840008, which prints as 16.384001 with six decimals.
    white->Material.Shininess = 16.384f;
    auto* same = generatedBuffer<S3DVertex>(3, 1);
    same->Material = white->Material;
    SMesh* mesh = meshOf({white, same});
    const std::string text = document(mesh);
    // Emission and specular are not set by this test, so the zeros and ones expected for them are
    // the material's defaults.
    const std::string blinn = inner(text, "<blinn>\r\n", "</blinn>");
    EXPECT_EQ(blinn,
              "\t\t\t\t\t\t<ambient>\r\n\t\t\t\t\t\t\t<color>1.0  1.0  1.0  1.0</color>\r\n"
              "\t\t\t\t\t\t</ambient>\r\n"
              "\t\t\t\t\t\t<diffuse>\r\n\t\t\t\t\t\t\t<color>0.2  0.0  1.0  1.0</color>\r\n"
              "\t\t\t\t\t\t</diffuse>\r\n"
              "\t\t\t\t\t\t<emission>\r\n\t\t\t\t\t\t\t<color>0.0  0.0  0.0  0.0</color>\r\n"
              "\t\t\t\t\t\t</emission>\r\n"
              "\t\t\t\t\t\t<specular>\r\n\t\t\t\t\t\t\t<color>1.0  1.0  1.0  1.0</color>\r\n"
              "\t\t\t\t\t\t</specular>\r\n"
              "\t\t\t\t\t\t<shininess>\r\n\t\t\t\t\t\t\t<float>16.384001</float>\r\n"
              "\t\t\t\t\t\t</shininess>\r\n\t\t\t\t\t");
    // Equal materials are not shared.
    EXPECT_EQ(occurrences(text, "<effect id="), 2u);
    EXPECT_EQ(occurrences(text, "<material id="), 2u);
    // Both effects contain the same text, so equal materials are written out in full for each
    // buffer.
    EXPECT_EQ(occurrences(text, blinn), 2u);
    mesh->releaseReference();
}

TEST_F(ColladaWriterTest, AShortWriteAnywhereMakesTheWriterAnswerFalse)
{
    SMesh* mesh = meshOf({generatedBuffer<S3DVertex2TCoords>(4, 2)});
    // A complete write gives the size first, so that the limits can fall at the start, in the
    // middle and on the very last byte.
    const size_t size = written(*writer, mesh).size();
    for (size_t limit : {size_t(0), size / 2, size - 1}) {
        SCOPED_TRACE(limit);
        auto* file = new ulx::test::LimitedWriteFile(limit);
        EXPECT_FALSE(writer->writeMesh(file, mesh, 0));
        file->releaseReference();
    }
    // Room for exactly the whole document is enough, which shows that the failures above come from
    // the missing bytes alone.
    auto* file = new ulx::test::LimitedWriteFile(size);
    EXPECT_TRUE(writer->writeMesh(file, mesh, 0));
    file->releaseReference();
    // Without a file to write to, the answer is false as well.
    EXPECT_FALSE(writer->writeMesh(nullptr, mesh, 0));
    mesh->releaseReference();
}

TEST_F(ColladaWriterTest, ThirtyTwoBitIndicesAreWrittenAsTheyAre)
{
    auto* b = new Index32Buffer();
    for (u32 i = 0; i < 6; ++i)
        b->Vertices.append(vertexOf<S3DVertex>(i));
    // The indices run backwards, so a writer that numbered the corners itself, or read the 16-bit
    // list, would give another result.
    for (u32 index : {5u, 4u, 3u, 2u, 1u, 0u})
        b->Indices32.append(index);
    SMesh* mesh = meshOf({b});
    EXPECT_EQ(pOf(document(mesh), 0), (std::vector<u32>{5, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 1, 1, 1, 0, 0, 0}));
    mesh->releaseReference();
}

// Mixed kinds, and a buffer index that yields no buffer: every count agrees
// with the others, xmllint takes the document, and assimp imports each
// buffer's triangles under its material at the source's positions.
TEST_F(ColladaWriterTest, XmllintAndAssimpTakeTheDocument)
{
    ulx::test::Held<MeshWithGap> held(new MeshWithGap());
    MeshWithGap* gap = held.get();
    // Index 1 answers without a buffer, so the three buffers added below are found at 0, 2 and 3.
    gap->Missing = 1;
    // The list's type is spelled out because the three buffers have different vertex types and no
    // common type could be deduced.
    for (IMeshBuffer* b : std::initializer_list<IMeshBuffer*>{
             generatedBuffer<S3DVertex>(6, 5, 1), generatedBuffer<S3DVertex2TCoords>(5, 4, 2),
             generatedBuffer<S3DVertexTangents>(7, 3, 3)}) {
        gap->addMeshBuffer(b);
        // The mesh keeps its own reference, so the one from creating the buffer is given up here.
        b->releaseReference();
    }
    const std::string text = document(gap);
    EXPECT_EQ(occurrences(text, "<material id="), 3u);
    EXPECT_EQ(occurrences(text, "<effect id="), 3u);
    EXPECT_EQ(occurrences(text, "<triangles "), 3u);
    // Materials keep the number of their buffer index, so the gap leaves mat1 out and does not
    // renumber the ones after it.
    EXPECT_EQ(text.find("mat1"), std::string::npos);
    // The gap adds no vertices: (6 + 5 + 7) × 3 = 54 numbers, or 18 positions.
    EXPECT_NE(text.find("<float_array id=\"mesh-Pos-array\" count=\"54\">"), std::string::npos);
    EXPECT_NE(text.find("<accessor source=\"#mesh-Pos-array\" count=\"18\" stride=\"3\">"), std::string::npos);
    EXPECT_NE(text.find("<float_array id=\"mesh-TexCoord1-array\" count=\"10\">"), std::string::npos);
    // The buffers at 0 and 2 come first with 6 + 5 = 11 vertices, so the indices of the buffer at
    // 3 start from 11.
    EXPECT_EQ(pOf(text, 3).front(), gap->meshBuffer(3)->indices()[0] + 11u);

    // A missing xmllint leaves out this check alone, and the comparison with assimp still runs.
    if (haveTool("xmllint --version")) {
        std::string out;
        EXPECT_EQ(runTool("xmllint --noout " + saved(written(*writer, gap, "gap.dae"), "gap.dae").string(), &out), 0)
            << out;
    }
    if (!probeBuilt())
        GTEST_SKIP() << "assimp was not found when the build was configured: no probe to compare with";
    // Four is the number of buffer indices, not of buffers. The scene therefore also binds mat1,
    // which no triangle list names.
    const ProbeResult assimp = probe(withScene(text, 4), "written.dae");
    ASSERT_TRUE(assimp.loaded) << assimp.error;
    ASSERT_EQ(assimp.parts.size(), 3u);
    const u32 buffers[] = {0, 2, 3};
    for (u32 m = 0; m < 3; ++m) {
        SCOPED_TRACE(m);
        const IMeshBuffer* b = gap->meshBuffer(buffers[m]);
        const ProbeMesh& part = assimp.parts[m];
        EXPECT_EQ(part.material, "mat" + std::to_string(buffers[m]));
        ASSERT_EQ(part.faces.size(), b->indexCount() / 3);
        // The imported part has one vertex per index: corners that share a vertex in the buffer
        // are not joined.
        ASSERT_EQ(part.vertices.size(), b->indexCount());
        for (u32 k = 0; k < b->indexCount(); ++k) {
            // Corner k belongs to triangle k / 3 at place k % 3. The position is reached through
            // the imported face on one side and the buffer's own index on the other, so the order
            // of the corners is checked too.
            const auto& v = part.vertices[part.faces[k / 3][k % 3]];
            EXPECT_TRUE(near(b->position(b->indices()[k]), core::vector3df(v[0], v[1], v[2]), 1e-5f)) << k;
        }
    }
}

} // namespace
} // namespace ulx::scene::test

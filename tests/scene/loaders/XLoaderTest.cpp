// The X loader: the mesh and material objects, frames, skin weights and
// animations, and the assembly into skin mesh buffers, on files generated
// in the text form and in both binary forms; then the hostile cases.

#include "scene/loaders/CXMeshFileLoader.h"

#include "scene/CSkinnedMesh.h"
#include "scene/SSkinMeshBuffer.h"

#include "LoaderTestSupport.h"
#include "TextureNameDriver.h"
#include "XFileBuilder.h"
#include "support/FakeSceneManager.h"
#include "support/InMemoryFileSystem.h"
#include "support/MeshInvariants.h"
#include "support/MeshLoaderRobustness.h"
#include "support/RecordingLogger.h"

#include <gtest/gtest.h>

namespace ulx::scene::test {
namespace {

namespace xf = ulx::test::xfile;
using SJoint = ISkinnedMesh::SJoint;

// Most tests build one model and run it through this list, so the text and token readers are held
// to the same results.
const xf::Form allForms[] = {xf::Form::Text, xf::Form::Binary32, xf::Form::Binary64};

// Each mesh loaded through the helpers goes into `held`; TearDown checks and releases it, so a
// test must not release it itself. One loader serves a whole test, so later loads also show
// whether state is left over from earlier ones.
class XLoaderTest : public ::testing::Test
{
protected:
    XLoaderTest() : manager(&driver), loader(&manager, &files) {}

    CSkinnedMesh* loadBytes(const std::vector<u8>& bytes, const char* name = "probe.x")
    {
        // The qualified name is needed because this method hides the free function. A failed load
        // gives null, which is passed on and not kept.
        IAnimatedMesh* mesh = test::loadBytes(loader, bytes, name);
        if (mesh)
            held.push_back(mesh);
        return static_cast<CSkinnedMesh*>(mesh);
    }
    CSkinnedMesh* load(const xf::File& file, xf::Form form) { return loadBytes(xf::write(file, form)); }
    CSkinnedMesh* loadText(const std::string& body)
    {
        const std::string s = "xof 0303txt 0032\n" + body;
        return loadBytes(std::vector<u8>(s.begin(), s.end()));
    }
    // Runs even when the test body stopped at a failed ASSERT, so the meshes are released in that
    // case too. It also holds every mesh from a damaged file to the invariants, not just those a
    // test looks at closely.
    void TearDown() override
    {
        for (IAnimatedMesh* mesh : held) {
            const std::vector<std::string> problems = ulx::test::meshInvariantViolations(mesh, 4);
            EXPECT_TRUE(problems.empty()) << problems.front();
            mesh->releaseReference();
        }
    }
    // `i` is not checked here; it must be below meshBufferCount().
    SSkinMeshBuffer* buffer(CSkinnedMesh* mesh, u32 i) { return mesh->meshBuffers()[i]; }
    std::vector<u16> indicesOf(CSkinnedMesh* mesh, u32 i)
    {
        // Copied into a std::vector so that gtest can compare and print the whole list.
        SSkinMeshBuffer* b = buffer(mesh, i);
        return std::vector<u16>(b->Indices.begin(), b->Indices.end());
    }
    SJoint* joint(CSkinnedMesh* mesh, const char* name)
    {
        // An unknown name gives a negative index, which becomes null here.
        const s32 i = mesh->jointIndex(name);
        return i < 0 ? nullptr : mesh->allJoints()[u32(i)];
    }

    // Members are built in this order: the manager needs the driver's address, and the loader
    // needs those of the manager and the file system. They go away in the reverse order, so the
    // loader goes before what it points to.
    ulx::test::RecordingLogger logger;
    ulx::test::TextureNameDriver driver;
    FakeSceneManager manager;
    ulx::test::InMemoryFileSystem files;
    CXMeshFileLoader loader;
    std::vector<IAnimatedMesh*> held;
};

// The last extension decides, so "a.x.bak" is refused while a bare ".x" passes. Null must be
// answered with false and not read.
TEST_F(XLoaderTest, NameMustEndInDotX)
{
    const std::pair<const char*, bool> cases[] = {
        {"models/a.x", true}, {".x", true}, {"a.x.bak", false}, {"a.xof", false}, {"x", false}, {"", false},
        {nullptr, false},
    };
    for (const auto& [name, accepted] : cases)
        EXPECT_EQ(loader.isALoadableFileExtension(name), accepted) << (name ? name : "null");
}

TEST_F(XLoaderTest, HeaderOnlyGivesAnEmptyMeshAndBadHeadersGiveNull)
{
    // A header with nothing behind it is a valid file, so it gives a mesh without content, not
    // null.
    CSkinnedMesh* empty = loadText("");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->meshBufferCount(), 0u);
    EXPECT_EQ(empty->jointCount(), 0u);
    EXPECT_EQ(empty->meshType(), EAMT_SKINNED);

    // One letter of the file mark is wrong. The mesh behind it must not be read at all.
    const std::string wrong = "xaf 0303txt 0032\nMesh {}";
    EXPECT_EQ(loadBytes(std::vector<u8>(wrong.begin(), wrong.end())), nullptr);
    EXPECT_TRUE(logger.has("Not an x file, wrong header.", ELL_WARNING));
    EXPECT_EQ(loader.createMesh(nullptr), nullptr);
}

TEST_F(XLoaderTest, FacesAreFannedAroundTheirFirstCorner)
{
    for (xf::Form form : allForms) {
        SCOPED_TRACE(xf::formName(form));
        xf::File file;
        xf::Mesh m;
        // The last vertex belongs to no face. It stands at the end, so leaving it out shifts no
        // index.
        m.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {-1, 1, 0}, {-1, 0, 0}, {2, 2, 2}};
        m.faces = {{0, 1, 2, 3}, {0, 1, 2, 3, 4}, {5, 6, 0}};
        file.meshes = {m};
        CSkinnedMesh* mesh = load(file, form);
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(mesh->meshBufferCount(), 1u);
        // The buffer keeps vertex order, so the file numbers stand.
        EXPECT_EQ(indicesOf(mesh, 0),
                  (std::vector<u16>{0, 1, 2, 0, 2, 3, 0, 1, 2, 0, 2, 3, 0, 3, 4, 5, 6, 0}));
    }
}

TEST_F(XLoaderTest, FaceOfTwoCornersStopsTheMeshAndKeepsEarlierFaces)
{
    // The second of three faces has two corners. The third is sound, but it is lost too, because
    // reading stops at the bad one.
    CSkinnedMesh* mesh = loadText("Mesh m {\n4;\n0;0;0;,1;0;0;,1;1;0;,0;1;0;;\n3;\n3;0,1,2;,\n2;0,1;,\n3;0,2,3;;\n}\n");
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(logger.has("Invalid face count (<3) found in Mesh x file reader.", ELL_WARNING));
    // Line ends passed while reading numbers are not counted.
    EXPECT_TRUE(logger.has("Line: 2", ELL_ERROR));
    ASSERT_EQ(mesh->meshBufferCount(), 1u);
    EXPECT_EQ(indicesOf(mesh, 0), (std::vector<u16>{0, 1, 2}));
}

TEST_F(XLoaderTest, NormalsTextureCoordinatesAndColoursReachTheVertices)
{
    for (xf::Form form : allForms) {
        SCOPED_TRACE(xf::formName(form));
        xf::File file;
        xf::Mesh m = xf::quad();
        // Two normals serve four corners through their own face list, so a loader that took
        // normals by vertex number would give vertex 2 no normal and fail below.
        m.normals = {{0, 0, 1}, {0, 1, 0}};
        m.normalFaces = {{0, 1, 1, 0}};
        m.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        // The colour list names only vertex 2, as opaque red.
        m.colours = {{2, {1, 0, 0, 1}}};
        file.meshes = {m};
        CSkinnedMesh* mesh = load(file, form);
        ASSERT_NE(mesh, nullptr);
        SSkinMeshBuffer* b = buffer(mesh, 0);
        ASSERT_EQ(b->vertexCount(), 4u);
        // Fan (q0,q1,q2) (q0,q2,q3) over (0,1,2) (0,2,3): vertex 3 gets q3.
        EXPECT_TRUE(near(b->Vertices_Standard[0].normal, {0, 0, 1}));
        EXPECT_TRUE(near(b->Vertices_Standard[1].normal, {0, 1, 0}));
        EXPECT_TRUE(near(b->Vertices_Standard[2].normal, {0, 1, 0}));
        EXPECT_TRUE(near(b->Vertices_Standard[3].normal, {0, 0, 1}));
        EXPECT_EQ(b->Vertices_Standard[2].texCoords, core::vector2df(1, 1));
        // A colour object keeps the file's colours; the rest stay white.
        EXPECT_EQ(b->Vertices_Standard[2].color.color, 0xFFFF0000u);
        EXPECT_EQ(b->Vertices_Standard[0].color.color, 0xFFFFFFFFu);
    }
}

TEST_F(XLoaderTest, ChildObjectErrorsGiveTheirMessages)
{
    // A sound triangle whose mesh object is left open, so each case adds its broken child. Used
    // alone, it is the case where the file ends inside the mesh.
    const std::string vertices = "Mesh m {\n3;\n0;0;0;,1;0;0;,1;1;0;;\n1;\n3;0,1,2;;\n";
    // Among the faults are normals whose faces do not match the mesh's in corners or in number,
    // and a colour for vertex 3 of a mesh with vertices 0 to 2. Others end an array with one
    // semicolon where two are needed, lack a brace or break off early. The last has no message to
    // expect: reading an unclosed template only has to end.
    const std::pair<std::string, const char*> cases[] = {
        {vertices + "MeshNormals {\n1;\n0;0;1;;\n1;\n4;0,0,0,0;;\n}\n}",
         "Not matching normal and face index count found in x file"},
        {vertices + "MeshNormals {\n1;\n0;0;1;;\n2;\n3;0,0,0;,\n3;0,0,0;;\n}\n}",
         "Not matching normal and face index count found in x file"},
        {vertices + "MeshVertexColors {\n1;\n3;1;0;0;1;;;\n}\n}",
         "index value in parseDataObjectMeshVertexColors out of bounds"},
        {vertices + "MeshTextureCoords {\n3;\n0;0;,0;0;,0;0;\n}\n}",
         "No finishing semicolon in Mesh Texture Coordinates Array found in x file"},
        {vertices + "MeshMaterialList {\n1;\n1;\n0;;\nMaterial {\n1;1;1;1;;\n0;\n0;0;0;;\n0;0;0;;\n",
         "Unexpected ending found in Mesh Material in .x file."},
        {vertices, "Unexpected ending found in Mesh in x file."},
        {"Mesh m {\n3;\n0;0;0;,1;0;0;,1;1;0;\n1;\n3;0,1,2;;\n}",
         "No finishing semicolon in Mesh Vertex Array found in x file"},
        {"Mesh m 3; }", "No opening brace in Mesh found in x file"},
        {"Frame A {\nFrameTransformMatrix {\n1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;\n}\n}",
         "No finishing semicolon in Transformation Matrix found in x file"},
        {"Frame A {\nFrameTransformMatrix {\n1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;;\nx }\n}",
         "No closing brace in Transformation Matrix found in x file"},
        {"template T <3D82AB43> { DWORD x; ", nullptr},
    };
    for (const auto& [body, message] : cases) {
        SCOPED_TRACE(body);
        // All cases share one logger, so a message left from an earlier case could pass for this
        // one.
        logger.lines.clear();
        logger.levels.clear();
        // A broken object does not fail the load: the mesh comes back with what was read before
        // the fault.
        ASSERT_NE(loadText(body), nullptr);
        if (message) {
            EXPECT_TRUE(logger.has(message, ELL_WARNING));
            ASSERT_FALSE(logger.lines.empty());
            // The message is followed by one that gives the line. A result of 0 from rfind with
            // start 0 means that the text begins with "Line: ".
            EXPECT_EQ(logger.lines.back().rfind("Line: ", 0), 0u);
        }
    }
}

TEST_F(XLoaderTest, MaterialListRepeatsItsLastValueAndCopiesReferencedTemplates)
{
    for (xf::Form form : allForms) {
        SCOPED_TRACE(xf::formName(form));
        xf::File file;
        xf::Material mat;
        mat.name = "Mat";
        mat.diffuse = {0, 1, 0, 1};
        // A second template under the same name but in blue, so the two copies can be told apart.
        xf::Material other = mat;
        other.diffuse = {0, 0, 1, 1};
        file.templateMaterials = {mat, other};
        file.templateMaterials[1].name = "Mat";
        xf::Mesh m;
        m.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}};
        m.faces = {{0, 1, 2}, {0, 2, 3}, {1, 4, 5}, {1, 5, 2}};
        m.materialList = true;
        m.materialCount = 3;
        // Two numbers for four faces: face 0 takes material 2, face 1 takes 1, and faces 2 and 3
        // repeat the 1.
        m.faceMaterials = {2, 1};
        m.references = {"Mat"};
        xf::Material red;
        red.diffuse = {1, 0, 0, 1};
        m.materials = {red};
        file.meshes = {m};
        CSkinnedMesh* mesh = load(file, form);
        ASSERT_NE(mesh, nullptr);
        // Both templates named Mat, then the inline material.
        ASSERT_EQ(mesh->meshBufferCount(), 3u);
        EXPECT_EQ(buffer(mesh, 0)->Material.Diffuse.color, 0xFF00FF00u);
        EXPECT_EQ(buffer(mesh, 1)->Material.Diffuse.color, 0xFF0000FFu);
        EXPECT_EQ(buffer(mesh, 2)->Material.Diffuse.color, 0xFFFF0000u);
        // No face uses material 0, yet its buffer stays, so buffer numbers equal material numbers.
        // Three triangles make the 9 indices of buffer 1.
        EXPECT_EQ(buffer(mesh, 0)->indexCount(), 0u);
        EXPECT_EQ(buffer(mesh, 1)->indexCount(), 9u);
        EXPECT_EQ(buffer(mesh, 2)->indexCount(), 3u);
        // Vertices take the diffuse colour of their buffer.
        EXPECT_EQ(buffer(mesh, 2)->Vertices_Standard[0].color.color, 0xFFFF0000u);
    }
}

TEST_F(XLoaderTest, MaterialColoursShininessAndTexturesInAnyCase)
{
    // The texture object names are in lower and in upper case, unlike the builder's spelling, and
    // must be found all the same.
    CSkinnedMesh* mesh = loadText(
        "Mesh m {\n3;\n0;0;0;,1;0;0;,1;1;0;;\n1;\n3;0,1,2;;\nMeshMaterialList {\n1;\n1;\n0;;\n"
        "Material {\n1.0;0.5;0.0;1.0;;\n12.5;\n0.0;1.0;0.0;;\n0.0;0.0;1.0;;\n"
        "texturefilename { \"skin.png\"; }\nNORMALMAPFILENAME { \"bump.png\"; }\n}\n}\n}\n");
    ASSERT_NE(mesh, nullptr);
    const video::SMaterial& m = buffer(mesh, 0)->Material;
    // The 0.5 of green is 127.5 out of 255 and is cut to 127, hence 7F.
    EXPECT_EQ(m.Diffuse.color, 0xFFFF7F00u);
    EXPECT_FLOAT_EQ(m.Shininess, 12.5f);
    EXPECT_EQ(m.Specular.color, 0xFF00FF00u);
    EXPECT_EQ(m.Emissive.color, 0xFF0000FFu);
    // The texture goes to layer 0 and the normal map to layer 1, and the driver is asked in that
    // order.
    ASSERT_NE(m.Layers[0].Texture, nullptr);
    ASSERT_NE(m.Layers[1].Texture, nullptr);
    EXPECT_EQ(driver.asked, (std::vector<std::string>{"skin.png", "bump.png"}));
}

TEST_F(XLoaderTest, TextureNamesAreTriedAsGivenThenBesideTheModelThenBare)
{
    // The file holds a template material and no mesh, so the texture is asked for even though
    // nothing refers to the material.
    const std::string body =
        "Material Mat {\n1;1;1;1;;\n0;\n0;0;0;;\n0;0;0;;\nTextureFilename { \"textures\\wood.png\"; }\n}\n";
    const std::string s = "xof 0303txt 0032\n" + body;
    const std::vector<u8> bytes(s.begin(), s.end());
    struct Case
    {
        const char* present;
        const char* loaded;
    };
    // Each case has at most one file present. The name as given wins with its folder and
    // backslash; beside the model only the bare file name is looked for, so "textures" drops out.
    // With nothing found, the driver is still asked for the bare name.
    const Case cases[] = {
        {"textures\\wood.png", "textures\\wood.png"},
        {"meshes/wood.png", "meshes/wood.png"},
        {nullptr, "wood.png"},
    };
    for (const Case& c : cases) {
        ulx::test::InMemoryFileSystem fs;
        if (c.present)
            fs.addFile(c.present, std::vector<u8>{1});
        driver.asked.clear();
        // A loader of its own, because the fixture's is tied to the fixture's file system. This
        // mesh does not pass through `held`, so it is released here.
        CXMeshFileLoader own(&manager, &fs);
        IAnimatedMesh* mesh = test::loadBytes(own, bytes, "meshes/model.x");
        ASSERT_NE(mesh, nullptr);
        mesh->releaseReference();
        EXPECT_EQ(driver.asked, std::vector<std::string>{c.loaded});
    }
}

TEST_F(XLoaderTest, TopLevelBraceIsLoggedAndReadingGoesOn)
{
    // The stray brace and the unknown object each cost one warning, and the mesh behind them is
    // still read in full.
    CSkinnedMesh* mesh = loadText("}\nUnknownThing { 1; }\nMesh m {\n3;\n0;0;0;,1;0;0;,1;1;0;;\n1;\n3;0,1,2;;\n}\n");
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(logger.has("} found in dataObject", ELL_WARNING));
    EXPECT_TRUE(logger.has("Unknown data object in animation of .x file: UnknownThing", ELL_WARNING));
    EXPECT_EQ(mesh->meshBufferCount(), 1u);
}

TEST_F(XLoaderTest, DeclDataGivesNormalsAndTextureCoordinatesInBothForms)
{
    for (xf::Form form : allForms) {
        SCOPED_TRACE(xf::formName(form));
        xf::File file;
        xf::Mesh m = xf::quad();
        m.declData = true;
        // Negative floats have bit patterns above 2^31.
        m.normals = {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}, {0.5f, -0.5f, 0}};
        m.uvs = {{0, 0}, {1, 0}, {1, -1}, {0.25f, 1}};
        file.meshes = {m};
        CSkinnedMesh* mesh = load(file, form);
        ASSERT_NE(mesh, nullptr);
        // Sound data must not log anything in any form.
        EXPECT_TRUE(logger.lines.empty()) << logger.lines.front();
        SSkinMeshBuffer* b = buffer(mesh, 0);
        ASSERT_EQ(b->vertexCount(), 4u);
        // A single fanned quad keeps its vertex order, so buffer vertex v is file vertex v.
        for (u32 v = 0; v < 4; ++v) {
            EXPECT_TRUE(near(b->Vertices_Standard[v].normal, {m.normals[v][0], m.normals[v][1], m.normals[v][2]}))
                << v;
            EXPECT_EQ(b->Vertices_Standard[v].texCoords, core::vector2df(m.uvs[v][0], m.uvs[v][1])) << v;
        }
    }
}

TEST_F(XLoaderTest, DeclDataBeyondItsValuesIsLeftAlone)
{
    // Three normals' worth of values for four vertices, and an element
    // type past the table: only whole records inside the values are used.
    CSkinnedMesh* mesh = loadText(
        "Mesh m {\n4;\n0;0;0;,1;0;0;,1;1;0;,0;1;0;;\n2;\n3;0,1,2;,\n3;0,2,3;;\n"
        "DeclData {\n2;\n2;0;3;0;,\n99;0;0;0;;\n9;\n0,0,1065353216,0,0,1065353216,0,0,1065353216;\n}\n}\n");
    ASSERT_NE(mesh, nullptr);
    SSkinMeshBuffer* b = buffer(mesh, 0);
    for (u32 v = 0; v < 3; ++v)
        EXPECT_TRUE(near(b->Vertices_Standard[v].normal, {0, 0, 1})) << v;
    EXPECT_TRUE(near(b->Vertices_Standard[3].normal, {0, 0, 0}));
}

// ---- frames, weights and animations ------------------------------------------

TEST_F(XLoaderTest, FramesBecomeJointsFoundAgainByName)
{
    for (xf::Form form : allForms) {
        SCOPED_TRACE(xf::formName(form));
        xf::File file;
        xf::Frame root;
        root.name = "Root";
        xf::Frame a;
        a.name = "A";
        a.hasMatrix = true;
        a.matrix = xf::translation(1, 2, 3);
        xf::Frame unnamed;
        unnamed.meshes = {xf::quad()};
        a.children = {unnamed};
        // A second top-level frame named A. Root, A, the unnamed frame and B make four joints, as
        // the repeated name adds none.
        xf::Frame again;
        again.name = "A";
        again.children = {xf::Frame{"B", false, xf::identity(), {}, {}}};
        root.children = {a};
        file.frames = {root, again};
        file.meshes = {xf::quad()};
        CSkinnedMesh* mesh = load(file, form);
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(mesh->jointCount(), 4u);
        SJoint* jointA = joint(mesh, "A");
        ASSERT_NE(jointA, nullptr);
        EXPECT_EQ(jointA->LocalMatrix.translation(), core::vector3df(1, 2, 3));
        // The second A's child went to the one joint A.
        ASSERT_EQ(jointA->Children.size(), 2u);
        EXPECT_EQ(jointA->Children[0]->Name, "");
        EXPECT_EQ(jointA->Children[1]->Name, "B");
        EXPECT_EQ(joint(mesh, "Root")->Children.size(), 1u);
        // The framed mesh's buffer hangs on the unnamed joint; the top-level
        // mesh's on none.
        ASSERT_EQ(mesh->meshBufferCount(), 2u);
        EXPECT_EQ(jointA->Children[0]->AttachedMeshes.size(), 1u);
        EXPECT_EQ(jointA->Children[0]->AttachedMeshes[0], 0u);
        for (SJoint* j : mesh->allJoints()) {
            if (j != jointA->Children[0]) {
                EXPECT_TRUE(j->AttachedMeshes.empty());
            }
        }
    }
}

TEST_F(XLoaderTest, FoundFrameJoinsAParentOnlyOnce)
{
    // A at top level first, then inside B: A becomes B's child. Inside C
    // later it keeps its one parent.
    CSkinnedMesh* mesh = loadText("Frame A { }\nFrame B { Frame A { } }\nFrame C { Frame A { } }\n");
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->jointCount(), 3u);
    ASSERT_EQ(joint(mesh, "B")->Children.size(), 1u);
    EXPECT_EQ(joint(mesh, "B")->Children[0], joint(mesh, "A"));
    // C gets no second link to A. With A below B, only B and C are left as roots.
    EXPECT_TRUE(joint(mesh, "C")->Children.empty());
    EXPECT_EQ(mesh->rootJoints().size(), 2u);
}

TEST_F(XLoaderTest, SkinWeightsFillJointsAndSlots)
{
    for (xf::Form form : allForms) {
        SCOPED_TRACE(xf::formName(form));
        xf::File file;
        xf::Frame holder;
        holder.name = "Holder";
        xf::Mesh m = xf::cube();
        // Two weights on Bone first, then three more from a second object.
        m.skins = {{"Bone", {0, 1}, {0.5f, 1.0f}, xf::translation(0, 0, 5)},
                   {"Bone", {2, 3, 4}, {1, 1, 0.25f}, xf::translation(0, 0, 5)},
                   {"Unknown", {4}, {0.75f}, xf::identity()}};
        m.skinHeader = true;
        holder.meshes = {m};
        xf::Frame bone;
        bone.name = "Bone";
        file.frames = {bone, holder};
        CSkinnedMesh* mesh = load(file, form);
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(mesh->jointCount(), 3u);
        SJoint* b = joint(mesh, "Bone");
        SJoint* unknown = joint(mesh, "Unknown");
        ASSERT_NE(unknown, nullptr);
        // A joint named only by weights is made after those of the frames and hangs under no
        // parent.
        EXPECT_EQ(mesh->allJoints()[2], unknown);
        EXPECT_TRUE(joint(mesh, "Holder")->Children.empty());
        // A skinned mesh is not attached to its frame.
        EXPECT_TRUE(joint(mesh, "Holder")->AttachedMeshes.empty());
        // The second object for Bone adds to the first one's weights: 2 + 3 = 5.
        ASSERT_EQ(b->Weights.size(), 5u);
        EXPECT_EQ(b->GlobalInversedMatrix.translation(), core::vector3df(0, 0, 5));
        // After finalize: vertex 4's weights 0.25 and 0.75 sum to 1.
        const f32 strengths[] = {1, 1, 1, 1, 0.25f};
        for (u32 i = 0; i < 5; ++i) {
            const ISkinnedMesh::SWeight& w = b->Weights[i];
            ASSERT_LT(w.buffer_id, mesh->meshBufferCount());
            // Weights name a buffer and a place in it, not a file vertex, so the check goes
            // through the position.
            const video::S3DVertex& v = buffer(mesh, w.buffer_id)->Vertices_Standard[w.vertex_id];
            EXPECT_EQ(v.position, core::vector3df(m.positions[i][0], m.positions[i][1], m.positions[i][2])) << i;
            EXPECT_FLOAT_EQ(w.strength, strengths[i]) << i;
        }
        ASSERT_EQ(unknown->Weights.size(), 1u);
        EXPECT_FLOAT_EQ(unknown->Weights[0].strength, 0.75f);
    }
}

TEST_F(XLoaderTest, AnimationKeysOfEveryType)
{
    for (xf::Form form : allForms) {
        SCOPED_TRACE(xf::formName(form));
        xf::File file;
        xf::Frame f;
        f.name = "Arm";
        file.frames = {f};
        xf::Animation keys;
        keys.frame = "Arm";
        xf::Matrix moved = xf::translation(1, 2, 3);
        // Rotation, scale, position and matrix keys in one Animation. The matrix key at frame 20
        // has to feed both the rotation and the position list.
        keys.keys = {
            {0, {{0, {1, 0, 0, 0}}, {10, {0, 1, 0, 0}}}},
            {1, {{0, {2, 2, 2}}}},
            {2, {{5, {1, 0, 0}}}},
            {4, {{20, std::vector<f32>(moved.begin(), moved.end())}}},
        };
        xf::Animation nameless;
        nameless.keys = {{2, {{0, {9, 9, 9}}}}};
        // A second set moves the same joint and brings the latest key, at frame 30. That makes 30
        // the end of the whole animation.
        xf::Animation later;
        later.frame = "Arm";
        later.keys = {{2, {{30, {4, 4, 4}}}}};
        xf::Animation other;
        other.frame = "Leg";
        other.keys = {{1, {{0, {3, 3, 3}}}}};
        file.animationSets = {{keys, nameless}, {later, other}};
        CSkinnedMesh* mesh = load(file, form);
        ASSERT_NE(mesh, nullptr);
        EXPECT_TRUE(logger.has("joint name was never given", ELL_WARNING));
        // Leg has no frame and gets its joint from the Animation alone. The nameless Animation
        // makes none.
        ASSERT_EQ(mesh->jointCount(), 2u);
        SJoint* arm = joint(mesh, "Arm");
        ASSERT_NE(joint(mesh, "Leg"), nullptr);

        // Finalize pads each list with a key at frame 0 and at the end (30)
        // and drops none of these.
        ASSERT_EQ(arm->RotationKeys.size(), 4u);
        EXPECT_EQ(arm->RotationKeys[0].rotation, core::quaternion(0, 0, 0, -1));
        EXPECT_EQ(arm->RotationKeys[1].frame, 10.0f);
        EXPECT_EQ(arm->RotationKeys[1].rotation, core::quaternion(-1, 0, 0, 0));
        EXPECT_EQ(arm->RotationKeys[2].frame, 20.0f);
        // This one comes from the matrix, which holds no turn.
        EXPECT_EQ(arm->RotationKeys[2].rotation, core::quaternion(0, 0, 0, 1));
        EXPECT_EQ(arm->RotationKeys[3].frame, 30.0f);
        // The file's key at 0 and its padding at 30: the matrix key adds none to the scales.
        ASSERT_EQ(arm->ScaleKeys.size(), 2u);
        EXPECT_EQ(arm->ScaleKeys[0].scale, core::vector3df(2, 2, 2));
        // Position keys: 5, the matrix's 20, then the later Animation's 30,
        // padded at 0.
        ASSERT_EQ(arm->PositionKeys.size(), 4u);
        EXPECT_EQ(arm->PositionKeys[0].frame, 0.0f);
        EXPECT_EQ(arm->PositionKeys[1].frame, 5.0f);
        EXPECT_EQ(arm->PositionKeys[2].frame, 20.0f);
        EXPECT_EQ(arm->PositionKeys[2].position, core::vector3df(1, 2, 3));
        EXPECT_EQ(arm->PositionKeys[3].frame, 30.0f);
        EXPECT_EQ(arm->PositionKeys[3].position, core::vector3df(4, 4, 4));
        logger.lines.clear();
    }
}

TEST_F(XLoaderTest, AnimationKeyErrors)
{
    // Leaves the Animation open after naming its joint. The cases add the broken key list and,
    // where the fault lies further in, the closing braces.
    const std::string frame = "Frame Arm { }\nAnimationSet s {\nAnimation a {\n{ Arm }\n";
    // The first case has an unknown type, and the next three a count of values that does not fit
    // the type. Then come a comma where the semicolons belong, a file that ends behind a complete
    // key, and one that ends before any key.
    const std::pair<std::string, const char*> cases[] = {
        {frame + "AnimationKey {\n5;\n1;\n0;3;0,0,0;;;\n}\n}\n}\n", "Unknown key type found in Animation Key in x file"},
        {frame + "AnimationKey {\n0;\n1;\n0;3;0,0,0;;;\n}\n}\n}\n", "Expected 4 numbers in animation key in x file"},
        {frame + "AnimationKey {\n2;\n1;\n0;4;0,0,0,0;;;\n}\n}\n}\n", "Expected 3 numbers in animation key in x file"},
        {frame + "AnimationKey {\n4;\n1;\n0;9;0,0,0;;;\n}\n}\n}\n", "Expected 16 numbers in animation key in x file"},
        {frame + "AnimationKey {\n2;\n1;\n0;3;0,0,0;,\n}\n}\n}\n",
         "No finishing semicolon after vector animation key in x file"},
        {frame + "AnimationKey {\n2;\n1;\n0;3;0,0,0;;;\n", "No closing brace in animation key in x file"},
        {frame, "Unexpected ending found in Animation in x file."},
    };
    for (const auto& [body, message] : cases) {
        SCOPED_TRACE(message);
        logger.lines.clear();
        logger.levels.clear();
        CSkinnedMesh* mesh = loadText(body);
        ASSERT_NE(mesh, nullptr);
        EXPECT_TRUE(logger.has(message, ELL_WARNING));
        // A key list is taken over as a whole or not at all: even the complete key before the
        // missing brace is dropped.
        EXPECT_TRUE(joint(mesh, "Arm")->PositionKeys.empty());
    }
}

// ---- assembly ------------------------------------------------------------------

TEST_F(XLoaderTest, MeshWithoutMaterialsGetsOneWhiteDefaultBuffer)
{
    for (xf::Form form : allForms) {
        SCOPED_TRACE(xf::formName(form));
        xf::File file;
        file.meshes = {xf::cube()};
        CSkinnedMesh* mesh = load(file, form);
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(mesh->meshBufferCount(), 1u);
        EXPECT_EQ(mesh->jointCount(), 0u);
        SSkinMeshBuffer* b = buffer(mesh, 0);
        EXPECT_TRUE(b->Material == video::SMaterial());
        // The eight corners stay shared between the faces; six faces of two triangles make the 36
        // indices.
        EXPECT_EQ(b->vertexCount(), 8u);
        EXPECT_EQ(b->indexCount(), 36u);
        for (const video::S3DVertex& v : b->Vertices_Standard)
            EXPECT_EQ(v.color.color, 0xFFFFFFFFu);
    }
}

TEST_F(XLoaderTest, SharedVerticesOfTwoMaterialsAreCopiedWithOneWarning)
{
    xf::File file;
    xf::Mesh m = xf::cube();
    m.materialList = true;
    m.materialCount = 2;
    // Faces 0 to 2 go to the first material and faces 3 to 5 to the second, so all eight corners
    // are wanted by both.
    m.faceMaterials = {0, 0, 0, 1, 1, 1};
    m.materials = {xf::Material{}, xf::Material{}};
    m.materials[1].diffuse = {1, 0, 0, 1};
    file.meshes = {m};
    CSkinnedMesh* mesh = load(file, xf::Form::Text);
    ASSERT_NE(mesh, nullptr);
    u32 warnings = 0;
    for (const std::string& line : logger.lines)
        warnings += line == "X loader: Duplicated vertex, animation might be corrupted." ? 1 : 0;
    // The warning comes once for the mesh, not once for each of the 18 copies.
    EXPECT_EQ(warnings, 1u);
    ASSERT_EQ(mesh->meshBufferCount(), 2u);
    // Faces 0-2 use all eight corners; every corner of faces 3-5 is a copy
    // (one per use), in the second buffer with the second colour.
    EXPECT_EQ(buffer(mesh, 0)->vertexCount(), 8u);
    // Three faces of two triangles with three corners each; the copies are not shared even within
    // the second buffer.
    EXPECT_EQ(buffer(mesh, 1)->vertexCount(), 18u);
    EXPECT_EQ(buffer(mesh, 1)->indexCount(), 18u);
    for (const video::S3DVertex& v : buffer(mesh, 1)->Vertices_Standard)
        EXPECT_EQ(v.color.color, 0xFFFF0000u);
    for (const video::S3DVertex& v : buffer(mesh, 0)->Vertices_Standard)
        EXPECT_EQ(v.color.color, 0xFFFFFFFFu);
}

TEST_F(XLoaderTest, UnusedVertexIsInNoBufferAndItsWeightHasNoStrength)
{
    for (xf::Form form : allForms) {
        SCOPED_TRACE(xf::formName(form));
        xf::File file;
        xf::Mesh m;
        // The unused vertex stands in the middle, so the ones behind it move down: file vertex 2
        // becomes buffer vertex 1 and vertex 3 becomes 2.
        m.positions = {{0, 0, 0}, {9, 9, 9}, {1, 0, 0}, {1, 1, 0}};
        m.faces = {{0, 2, 3}};
        m.skins = {{"Bone", {1, 2}, {1.0f, 1.0f}, xf::identity()}};
        file.meshes = {m};
        file.frames = {xf::Frame{"Bone", false, xf::identity(), {}, {}}};
        CSkinnedMesh* mesh = load(file, form);
        ASSERT_NE(mesh, nullptr);
        SSkinMeshBuffer* b = buffer(mesh, 0);
        ASSERT_EQ(b->vertexCount(), 3u);
        for (const video::S3DVertex& v : b->Vertices_Standard)
            EXPECT_NE(v.position, core::vector3df(9, 9, 9));
        // The weight of the unused vertex had strength 0 and finalize
        // dropped it; vertex 2's weight points at its buffer place 1.
        SJoint* bone = joint(mesh, "Bone");
        ASSERT_EQ(bone->Weights.size(), 1u);
        EXPECT_EQ(bone->Weights[0].vertex_id, 1u);
        EXPECT_EQ(bone->Weights[0].buffer_id, 0u);
        EXPECT_EQ(b->Vertices_Standard[1].position, core::vector3df(1, 0, 0));
    }
}

TEST_F(XLoaderTest, WeightOnAMissingVertexIsWarnedAndDropped)
{
    xf::File file;
    xf::Mesh m = xf::cube();
    // The cube has vertices 0 to 7, so 100 points past them. The good weight comes second, to show
    // that the bad one does not end the list.
    m.skins = {{"Bone", {100, 3}, {1.0f, 0.5f}, xf::identity()}};
    file.meshes = {m};
    CSkinnedMesh* mesh = load(file, xf::Form::Binary32);
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(logger.has("X loader: Weight id out of range", ELL_WARNING));
    SJoint* bone = joint(mesh, "Bone");
    ASSERT_EQ(bone->Weights.size(), 1u);
    EXPECT_EQ(bone->Weights[0].vertex_id, 3u);
    // Alone on its vertex, it is scaled to 1.
    EXPECT_FLOAT_EQ(bone->Weights[0].strength, 1.0f);
}

TEST_F(XLoaderTest, MeshInAFrameWithoutSkinAttachesEveryBuffer)
{
    xf::File file;
    xf::Mesh m = xf::cube();
    m.materialList = true;
    m.materialCount = 2;
    m.faceMaterials = {0, 1, 0, 1, 0, 1};
    m.materials = {xf::Material{}, xf::Material{}};
    xf::Frame f;
    f.name = "Door";
    f.hasMatrix = true;
    f.matrix = xf::translation(0, 5, 0);
    // The quad makes buffer 0 and the cube's two materials make buffers 1 and 2, so the frame has
    // to collect buffers from two meshes.
    f.meshes = {xf::quad(), m};
    file.frames = {f};
    CSkinnedMesh* mesh = load(file, xf::Form::Text);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->meshBufferCount(), 3u);
    SJoint* door = joint(mesh, "Door");
    EXPECT_EQ(std::vector<u32>(door->AttachedMeshes.begin(), door->AttachedMeshes.end()),
              (std::vector<u32>{0, 1, 2}));
    // An unskinned buffer is placed by the matrix of the joint it hangs on.
    EXPECT_EQ(buffer(mesh, 2)->Transformation.translation(), core::vector3df(0, 5, 0));
}

// ---- hostile files -------------------------------------------------------------

TEST_F(XLoaderTest, FrameInsideItselfIsNotItsOwnChild)
{
    // The first text nests A directly in itself. The second would close the ring A, B, A through
    // another frame.
    for (const char* body : {"Frame A { Frame A { } }", "Frame A { Frame B { Frame A { Frame B { } } } }"}) {
        SCOPED_TRACE(body);
        CSkinnedMesh* mesh = loadText(body);
        ASSERT_NE(mesh, nullptr);
        SJoint* a = joint(mesh, "A");
        ASSERT_NE(a, nullptr);
        for (SJoint* child : a->Children)
            EXPECT_NE(child, a);
        // A is no child of anything, so it must still be the one root; a ring would leave none.
        EXPECT_EQ(mesh->rootJoints().size(), 1u);
        EXPECT_EQ(mesh->rootJoints()[0], a);
        // A walk over the tree ends.
        mesh->animateMesh(0, 1);
    }
}

TEST_F(XLoaderTest, NestingPastTheCapFailsCleanly)
{
    std::string deep;
    // Ten frames more than the cap, all left open, so the file also ends in the middle of them.
    for (u32 i = 0; i < CXMeshFileLoader::MaxFrameDepth + 10; ++i)
        deep += "Frame F" + std::to_string(i) + " {\n";
    CSkinnedMesh* mesh = loadText(deep);
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(logger.has("Frames nested too deeply in x file", ELL_WARNING));
    // The frame that goes past the cap is refused before its joint is made, so the count equals
    // the cap exactly.
    EXPECT_EQ(mesh->jointCount(), CXMeshFileLoader::MaxFrameDepth);
}

TEST_F(XLoaderTest, IndicesPastTheirListsAreSkipped)
{
    // Face indices beyond the vertices (also as a material's triangle), a
    // material number without a material, colours and texture coordinates
    // for more vertices than there are, normal indices past the normals.
    CSkinnedMesh* mesh = loadText(
        "Mesh m {\n3;\n0;0;0;,1;0;0;,1;1;0;;\n4;\n3;0,1,2;,\n3;0,1,70000;,\n3;2,1,0;,\n3;5,6,7;;\n"
        "MeshNormals {\n1;\n0;0;1;;\n4;\n3;0,0,9;,\n3;0,0,0;,\n3;9,9,9;,\n3;0,0,0;;\n}\n"
        "MeshTextureCoords {\n9;\n" + [] {
            std::string s;
            // Nine texture coordinates for three vertices. The last entry gets the semicolon that
            // closes the list, so the count is the only thing wrong with it.
            for (int i = 0; i < 9; ++i)
                s += "0.5;0.5;" + std::string(i < 8 ? "," : ";\n");
            return s;
        }() + "}\nMeshMaterialList {\n1;\n4;\n0,0,3,0;;\nMaterial {\n1;1;1;1;;\n0;\n0;0;0;;\n0;0;0;;\n}\n}\n}\n");
    ASSERT_NE(mesh, nullptr);
    // These indices are passed over in silence, unlike a colour index out of bounds, which is
    // reported.
    EXPECT_TRUE(logger.lines.empty()) << logger.lines.front();
    ASSERT_EQ(mesh->meshBufferCount(), 1u);
    // Only the first of four faces is left: the second and fourth point past the vertices, and the
    // third has material number 3 where there is one material.
    EXPECT_EQ(indicesOf(mesh, 0), (std::vector<u16>{0, 1, 2}));
    EXPECT_TRUE(near(buffer(mesh, 0)->Vertices_Standard[0].normal, {0, 0, 1}));
    // In the first face this vertex has normal index 9 with a single normal in the list, so its
    // normal stays zero.
    EXPECT_TRUE(near(buffer(mesh, 0)->Vertices_Standard[2].normal, {0, 0, 0}));
}

TEST_F(XLoaderTest, HugeCountsInShortFilesEndAtTheData)
{
    struct Case
    {
        const char* label;
        std::function<void(xf::Writer&)> write;
    };
    // Each case breaks off right after a count near the top of its range, with at most a few
    // numbers behind it. Where a list of vertices or faces must come first, it has the count 0 and
    // an extra ";" as its empty end. A loader that trusted the count would reserve memory or loop
    // for billions of entries.
    const Case cases[] = {
        {"vertices", [](xf::Writer& w) { w.name("Mesh").open().integer(0xFFFFFFF0u).sep(";").real(1); }},
        {"faces", [](xf::Writer& w) { w.name("Mesh").open().ints({0}).sep(";").ints({0xFFFFFFF0u, 3}); }},
        {"corners", [](xf::Writer& w) { w.name("Mesh").open().ints({0}).sep(";").ints({1, 0xFFFFFFF0u, 1}); }},
        {"weights",
         [](xf::Writer& w) {
             w.name("Mesh").open().ints({0}).sep(";").ints({0}).sep(";").name("SkinWeights").open().string("B").ints({0x7FFFFFFF, 1});
         }},
        {"keys",
         [](xf::Writer& w) {
             w.name("AnimationSet").open().name("Animation").open().name("AnimationKey").open().ints({2, 0xFFFFFFFFu, 0});
         }},
        {"decl",
         [](xf::Writer& w) {
             w.name("Mesh").open().ints({0}).sep(";").ints({0}).sep(";").name("DeclData").open().ints({0xFFFFFFFFu});
         }},
        {"materials",
         [](xf::Writer& w) {
             w.name("Mesh").open().ints({0}).sep(";").ints({0}).sep(";").name("MeshMaterialList").open().ints({0xFFFFFFFFu, 0xFFFFFFFFu});
         }},
    };
    // The text form runs out of characters and the binary one runs out of list values, so both
    // ways to reach the end are covered.
    for (xf::Form form : {xf::Form::Text, xf::Form::Binary32}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.label) + " " + xf::formName(form));
            xf::Writer w(form);
            c.write(w);
            // The objects are still open at the end, yet a mesh must come back. TearDown then
            // checks that it is consistent.
            EXPECT_NE(loadBytes(w.bytes()), nullptr);
        }
    }
}

TEST_F(XLoaderTest, ReferencesCannotMultiplyMaterialsWithoutBound)
{
    // 200 templates of one name, referenced 200 times: 40,000 materials
    // asked for, the load stops at the cap.
    std::string body;
    for (int i = 0; i < 200; ++i)
        body += "Material M {\n1;1;1;1;;\n0;\n0;0;0;;\n0;0;0;;\n}\n";
    body += "Mesh m {\n3;\n0;0;0;,1;0;0;,1;1;0;;\n1;\n3;0,1,2;;\nMeshMaterialList {\n1;\n1;\n0;;\n";
    // Each reference copies all 200 templates, so the number grows with the product of the two
    // loops.
    for (int i = 0; i < 200; ++i)
        body += "{ M }\n";
    body += "}\n}\n";
    CSkinnedMesh* mesh = loadText(body);
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(logger.has("Too many materials in x file", ELL_WARNING));
    // The materials made before the stop are kept, and each has its buffer, though the mesh has a
    // single face.
    EXPECT_EQ(mesh->meshBufferCount(), CXMeshFileLoader::MaxMaterials);
}

TEST_F(XLoaderTest, ParseStateIsResetBetweenLoads)
{
    const std::string s = "xof 0303txt 0032\nMaterial Mat {\n1;0;0;1;;\n0;\n0;0;0;;\n0;0;0;;\n}\nFrame A { }\n";
    ASSERT_NE(loadBytes(std::vector<u8>(s.begin(), s.end())), nullptr);
    // The template of the first file is gone: the reference finds nothing.
    CSkinnedMesh* second = loadText(
        "Mesh m {\n3;\n0;0;0;,1;0;0;,1;1;0;;\n1;\n3;0,1,2;;\nMeshMaterialList {\n1;\n1;\n0;;\n{ Mat }\n}\n}\n");
    ASSERT_NE(second, nullptr);
    // Frame A of the first file must not turn up here either.
    EXPECT_EQ(second->jointCount(), 0u);
    ASSERT_EQ(second->meshBufferCount(), 1u);
    // The face is not lost with its material: it falls back to the default one.
    EXPECT_TRUE(buffer(second, 0)->Material == video::SMaterial());
}

TEST_F(XLoaderTest, RobustnessRunnerOnGeneratedFiles)
{
    // Combines skin weights, animation keys, a material list and vertex colours in one file, so
    // damage to it can hit many of the loader's readers. Assigning `meshes` leaves the skinned
    // grid in place, since that one sits inside the root frame.
    xf::File skinned = xf::skinnedGrid(3, 3, 3, 3);
    skinned.meshes = {xf::cube()};
    skinned.meshes[0].materialList = true;
    skinned.meshes[0].materialCount = 2;
    skinned.meshes[0].faceMaterials = {0, 1};
    skinned.meshes[0].materials = {xf::Material{}, xf::Material{}};
    skinned.meshes[0].colours = {{1, {1, 0, 0, 1}}};
    // A separate file, because a mesh with declData set does not write its normals and texture
    // coordinates as their usual objects.
    xf::File decl;
    decl.meshes = {xf::quad()};
    decl.meshes[0].declData = true;
    decl.meshes[0].normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    decl.meshes[0].uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const xf::File* file : {&skinned, &decl}) {
        for (xf::Form form : allForms) {
            SCOPED_TRACE(xf::formName(form));
            const std::vector<u8> bytes = xf::write(*file, form);
            const ulx::test::RobustnessResult result = ulx::test::runLoaderRobustness(
                [] { return static_cast<IMeshLoader*>(new CXMeshFileLoader(nullptr, nullptr)); }, bytes, "robust.x",
                ulx::test::robustnessPlan(bytes.size()));
            // Checked apart from the problems: if the sound file did not load, the damaged
            // versions of it would prove little.
            EXPECT_TRUE(result.fixtureLoaded);
            EXPECT_TRUE(result.problems.empty()) << result.problems.front();
        }
    }
}

} // namespace
} // namespace ulx::scene::test

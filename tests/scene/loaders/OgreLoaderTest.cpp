// The Ogre mesh loader: the chunk layer in both byte orders, the material
// scripts, the skeletons and the building of static and skinned meshes, on
// files written by the test generator; then the hostile cases.

#include "scene/loaders/COgreMeshFileLoader.h"

#include "scene/CMeshBuffer.h"
#include "scene/CSceneManager.h"
#include "scene/CSkinnedMesh.h"
#include "scene/SMesh.h"
#include "scene/SSkinMeshBuffer.h"
#include "scene/loaders/CMeshFileCreator.h"
#include "scene/loaders/COBJMeshFileLoader.h"
#include "scene/loaders/CXMeshFileLoader.h"
#include "video/CNullDriver.h"

#include "LoaderTestSupport.h"
#include "OgreFileBuilder.h"
#include "TextureNameDriver.h"
#include "support/InMemoryFileSystem.h"
#include "support/MeshInvariants.h"
#include "support/MeshLoaderRobustness.h"
#include "support/RecordingLogger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>

namespace ulx::scene::test {
namespace {

namespace og = ulx::test::ogre;
using SJoint = ISkinnedMesh::SJoint;

// One sub-mesh with its own vertex data: four vertices and two triangles, 0 1 2 and 1 2 3. The
// sub-mesh keeps the builder's default material name, which has to agree with the default name in
// pass(), or the material tests would read a script that the mesh never uses.
og::Mesh quadMesh(bool swapped = false, const std::string& version = "[MeshSerializer_v1.41]")
{
    og::Mesh m;
    m.swapped = swapped;
    m.version = version;
    og::SubMesh s;
    s.geometry = og::interleaved(4);
    s.indices = og::strip(4);
    m.subMeshes.push_back(s);
    return m;
}

// The body goes in unchanged, so each brace it opens must be closed in it too. The result ends in
// a line feed, so two passes can be joined into one script, as the test with "Body" and "Other"
// does.
std::string pass(const std::string& body, const std::string& name = "Body")
{
    return "material " + name + "\n{\n technique\n {\n  pass\n  {\n" + body + "\n  }\n }\n}\n";
}

class OgreLoaderTest : public ::testing::Test
{
protected:
    // The loader gets pointers to files and driver, so both are declared above it: members are
    // built in the order of their declaration, whatever the order of an initializer list.
    OgreLoaderTest() : loader(new COgreMeshFileLoader(&files, &driver)) {}
    ~OgreLoaderTest() override { loader->releaseReference(); }

    // Each mesh that loads is put into held, so a test never releases one itself: TearDown checks
    // it and gives its reference back. A refused file gives null, which is returned but not
    // stored.
    IAnimatedMesh* loadBytes(const std::vector<u8>& bytes, const char* name = "model.mesh")
    {
        IAnimatedMesh* mesh = test::loadBytes(*loader, bytes, name);
        if (mesh)
            held.push_back(mesh);
        return mesh;
    }
    IAnimatedMesh* load(const og::Mesh& m, const char* name = "model.mesh") { return loadBytes(og::write(m), name); }
    CSkinnedMesh* loadSkinned(const og::Mesh& m, const char* name = "model.mesh")
    {
        IAnimatedMesh* mesh = load(m, name);
        // These are EXPECTs because an ASSERT returns without a value and cannot stand in a
        // function that returns a pointer. Callers get null after a failure and stop at their own
        // ASSERT_NE.
        EXPECT_NE(mesh, nullptr);
        EXPECT_EQ(mesh ? mesh->meshType() : -1, EAMT_SKINNED);
        // The cast is valid only after the type check, so a static mesh gives null here and not a
        // wrong pointer.
        return mesh && mesh->meshType() == EAMT_SKINNED ? static_cast<CSkinnedMesh*>(mesh) : nullptr;
    }
    // The only buffer of a static result.
    IMeshBuffer* staticBuffer(IAnimatedMesh* mesh, u32 i = 0)
    {
        // A null mesh, a skinned mesh and an index past the last buffer all give null. The order
        // matters: the mesh must be known before its type is asked, and the index is compared
        // before the buffer is fetched.
        if (!mesh || mesh->meshType() != EAMT_OGRE || i >= mesh->meshForFrame(0)->meshBufferCount())
            return nullptr;
        return mesh->meshForFrame(0)->meshBuffer(i);
    }
    // The material of the quad's buffer under this script, read by a fresh
    // loader (a loader keeps the first definition of a name).
    video::SMaterial materialUnder(const std::string& script)
    {
        // The loader is replaced and not reused because the definition of "Body" from an earlier
        // script would win over the new one. Meshes already in held are not touched, as each is
        // held by its own reference.
        loader->releaseReference();
        loader = new COgreMeshFileLoader(&files, &driver);
        // The script's name follows from the default mesh name "model.mesh". Table tests call this
        // many times, so each call has to put its script in place of the last one.
        files.addFile("model.material", script);
        IMeshBuffer* b = staticBuffer(load(quadMesh()));
        return b ? b->material() : video::SMaterial();
    }
    void addSkeleton(const og::Skeleton& s, const std::string& name = "model.skeleton")
    {
        files.addFile(name, og::write(s));
    }
    // Every mesh a test loaded is checked here, also in tests that look at one value only. It runs
    // before the fixture's destructor, so the loader, driver and files still exist.
    void TearDown() override
    {
        for (IAnimatedMesh* mesh : held) {
            const std::vector<std::string> problems = ulx::test::meshInvariantViolations(mesh, 4);
            // The streamed part is evaluated only when the expectation fails, that is when
            // problems has at least one entry, so front() is not called on an empty vector.
            EXPECT_TRUE(problems.empty()) << problems.front();
            mesh->releaseReference();
        }
    }
    // The file system notes the names it was asked for, so a test can see that a name was tried
    // even when no such file exists.
    bool asked(const std::string& name) const
    {
        return std::find(files.asked.begin(), files.asked.end(), name) != files.asked.end();
    }

    // Declared first, so it is there before the loader is built and outlives the other members.
    // Its messages add up over a whole test, so a has() after a loop tells that some round logged
    // the text, not which one.
    ulx::test::RecordingLogger logger;
    ulx::test::TextureNameDriver driver;
    ulx::test::InMemoryFileSystem files;
    COgreMeshFileLoader* loader;
    std::vector<IAnimatedMesh*> held;
};

// ---- names, headers and the chunk layer -------------------------------------------

TEST_F(OgreLoaderTest, NamesContainingDotMesh)
{
    // ".mesh" may stand anywhere in the name, so "model.meshes" and "model.mesh.bak" are accepted.
    // The bare "mesh" fails for want of the dot, and a null name must be refused without being
    // read.
    const std::pair<const char*, bool> cases[] = {
        {"model.mesh", true}, {"media/model.mesh.bak", true}, {"model.meshes", true},
        {"model.msh", false}, {"mesh", false},           {nullptr, false},
    };
    for (const auto& [name, accepted] : cases)
        EXPECT_EQ(loader->isALoadableFileExtension(name), accepted) << (name ? name : "null");
}

TEST_F(OgreLoaderTest, VersionsAndByteOrdersGiveTheSameStaticMesh)
{
    for (const char* version : {"[MeshSerializer_v1.30]", "[MeshSerializer_v1.40]", "[MeshSerializer_v1.41]"})
        for (bool swapped : {false, true}) {
            SCOPED_TRACE(std::string(version) + (swapped ? " swapped" : ""));
            const std::vector<u8> bytes = og::write(quadMesh(swapped, version));
            // The header id 0x1000 is written as 00 10 in the plain order and as 10 00 when
            // swapped. Checking the raw bytes makes sure that the two rounds really read different
            // files.
            EXPECT_EQ(bytes[0], swapped ? 0x10 : 0x00);
            EXPECT_EQ(bytes[1], swapped ? 0x00 : 0x10);
            IAnimatedMesh* mesh = loadBytes(bytes);
            ASSERT_NE(mesh, nullptr);
            EXPECT_EQ(mesh->meshType(), EAMT_OGRE);
            ASSERT_EQ(mesh->meshForFrame(0)->meshBufferCount(), 1u);
            IMeshBuffer* b = staticBuffer(mesh);
            ASSERT_EQ(b->vertexType(), video::EVT_STANDARD);
            ASSERT_EQ(b->vertexCount(), 4u);
            const auto* v = static_cast<const video::S3DVertex*>(b->vertices());
            for (u32 i = 0; i < 4; ++i) {
                // The generator derives each vertex from its index: vertex 2 lies at (2, 4, 6) and
                // has the coordinates (0.2, 0.1). A wrong stride or a missed byte swap therefore
                // shows up in some component.
                const f32 fi = f32(i);
                EXPECT_TRUE(near(v[i].position, core::vector3df(fi, 2 * fi, 3 * fi)));
                EXPECT_TRUE(near(v[i].normal, core::vector3df(0, 0, 1)));
                EXPECT_FLOAT_EQ(v[i].texCoords.X, fi / 10);
                EXPECT_FLOAT_EQ(v[i].texCoords.Y, fi / 20);
                EXPECT_EQ(v[i].color.color, 0xFFFFFFFFu);
            }
            // Static meshes keep the file's x and its index order. The skinned path changes both,
            // see SkinnedBuffersAreMirroredAndReversed.
            EXPECT_EQ(std::vector<u16>(b->indices(), b->indices() + b->indexCount()),
                      (std::vector<u16>{0, 1, 2, 1, 2, 3}));
        }
}

TEST_F(OgreLoaderTest, RefusedHeadersAndFilesWithoutAMeshChunk)
{
    std::vector<u8> otherId = og::write(quadMesh());
    // Changing the low byte turns the id 0x1000 into 0x1001, which is the header id in neither
    // byte order. The rest of the file stays sound, so the refusal can only come from the id.
    otherId[0] = 0x01;
    og::ChunkWriter headerOnly;
    og::writeHeader(headerOnly, "[MeshSerializer_v1.41]");
    // The empty and the one-byte file end before the two-byte id is complete. The version has to
    // match as a whole, so one blank after a good version is enough for a refusal. "header only"
    // passes both checks but has no mesh chunk to build from.
    const std::pair<const char*, std::vector<u8>> cases[] = {
        {"empty", {}},
        {"one byte", {0x00}},
        {"another header id", otherId},
        {"version 1.8", og::write(quadMesh(false, "[MeshSerializer_v1.8]"))},
        {"version 1.41 with a blank", og::write(quadMesh(false, "[MeshSerializer_v1.41] "))},
        {"header only", headerOnly.bytes},
    };
    for (const auto& [what, bytes] : cases)
        EXPECT_EQ(loadBytes(bytes), nullptr) << what;
}

TEST_F(OgreLoaderTest, SixteenBitIndicesWidenAndThirtyTwoBitIndicesReadTheSame)
{
    for (bool wide : {false, true}) {
        og::Mesh m;
        og::SubMesh s;
        // 65536 vertices are the fewest for which the index 0xFFFF names a real one. With fewer,
        // the triangle 65535 0 1 would be dropped as naming a missing vertex.
        s.geometry = og::interleaved(65536, false, 0);
        s.indices = {0, 1, 2, 0xFFFF, 0, 1};
        s.indices32 = wide;
        m.subMeshes.push_back(s);
        IMeshBuffer* b = staticBuffer(load(m));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(std::vector<u16>(b->indices(), b->indices() + b->indexCount()),
                  (std::vector<u16>{0, 1, 2, 65535, 0, 1}));
        // The last vertex is at 65535 times (1, 2, 3), which shows that the vertex data was read
        // to its very end.
        EXPECT_TRUE(near(b->position(65535), core::vector3df(65535, 131070, 196605), 0.1f));
    }
}

TEST_F(OgreLoaderTest, SharedAndOwnVertexDataAndTwoCoordinateElements)
{
    og::Mesh m;
    // The last argument moves every position by 100, so vertex 1 is at (101, 102, 103) and not at
    // (1, 2, 3). The position alone then tells whether a buffer was filled from the shared data or
    // from its own.
    m.shared = og::interleaved(5, true, 1, 100);
    og::SubMesh shared;
    shared.shared = true;
    shared.indices = og::strip(5);
    og::SubMesh own;
    own.geometry = og::interleaved(3);
    own.indices = og::strip(3);
    m.subMeshes = {shared, own};
    IAnimatedMesh* mesh = load(m);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->meshForFrame(0)->meshBufferCount(), 2u);
    EXPECT_EQ(staticBuffer(mesh, 0)->vertexCount(), 5u);
    EXPECT_TRUE(near(staticBuffer(mesh, 0)->position(1), core::vector3df(101, 102, 103)));
    EXPECT_EQ(staticBuffer(mesh, 1)->vertexCount(), 3u);

    // Two coordinate elements: every element writes both pairs, the last
    // one wins the first pair.
    og::Mesh two = quadMesh();
    two.subMeshes[0].geometry = og::interleaved(4, false, 2);
    IMeshBuffer* b = staticBuffer(load(two));
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->vertexType(), video::EVT_2TCOORDS);
    const auto* v = static_cast<const video::S3DVertex2TCoords*>(b->vertices());
    // Vertex 1 has U = 0.1 in the first element; the second element's U is larger by 1, so 1.1
    // here can only have come from the second one.
    EXPECT_FLOAT_EQ(v[1].texCoords.X, 0.1f + 1);
    EXPECT_FLOAT_EQ(v[1].texCoords2.X, 2);
    EXPECT_EQ(v[1].color.color, 0xFFFFFFFFu);
}

TEST_F(OgreLoaderTest, ChunkOrderCases)
{
    // A data chunk of another id leaves its buffer without data: the
    // vertices keep their defaults.
    og::Mesh foreignData = quadMesh();
    foreignData.subMeshes[0].geometry.buffers[0].dataChunk = 0x5211;
    IMeshBuffer* b = staticBuffer(load(foreignData));
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->vertexCount(), 4u);
    for (u32 i = 0; i < 4; ++i)
        EXPECT_TRUE(near(b->position(i), core::vector3df(0, 0, 0)));

    // A top-level chunk of another id ends the reading: the mesh chunk after
    // it is not read. Without it, the second mesh chunk's result holds the
    // buffers of both records.
    for (bool foreign : {true, false}) {
        og::ChunkWriter w;
        og::writeHeader(w, "[MeshSerializer_v1.41]");
        w.begin(0x3000);
        og::writeMeshBody(w, quadMesh());
        w.end();
        if (foreign) {
            w.begin(0x9999);
            w.put32(0);
            w.end();
        }
        // The second record has two sub-meshes where the first has one, so the counts tell the
        // outcomes apart: 1 if reading stopped at the foreign chunk, 3 if the second record was
        // added, and 2 if it had replaced the first.
        og::Mesh second = quadMesh();
        second.subMeshes.push_back(second.subMeshes[0]);
        w.begin(0x3000);
        og::writeMeshBody(w, second);
        w.end();
        IAnimatedMesh* mesh = loadBytes(w.bytes);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->meshForFrame(0)->meshBufferCount(), foreign ? 1u : 3u);
    }
}

TEST_F(OgreLoaderTest, ASubMeshEndsAtAForeignChunkAndTheMeshReadsIt)
{
    // The mesh is loaded as "nothing.mesh", for which no skeleton exists by base name. A skinned
    // result can then only come from the link chunk inside the sub-mesh.
    addSkeleton(og::twoBones(), "robot.skeleton");
    og::ChunkWriter w;
    og::writeHeader(w, "[MeshSerializer_v1.41]");
    w.begin(0x3000);
    w.put8(1);
    og::SubMesh s = quadMesh().subMeshes[0];
    s.operation.reset();
    // The sub-mesh's length takes in the skeleton link.
    w.begin(0x4000);
    // The sub-mesh is written by hand to get the link inside its length. Its fields come in this
    // order: material name, shared-vertices flag, index count, 32-bit flag, then the six 16-bit
    // indices and the geometry.
    w.putLine(s.material);
    w.put8(0);
    w.put32(6);
    w.put8(0);
    for (u32 i : s.indices)
        w.put16(i);
    og::writeGeometry(w, s.geometry);
    w.begin(0x6000);
    w.putLine("robot.skeleton");
    // The three ends close the link, the sub-mesh and the mesh, innermost first. The sub-mesh's
    // chunk thus reaches past the link, and its reader has to hand the link back to the mesh's
    // reader.
    w.end();
    w.end();
    w.end();
    IAnimatedMesh* loaded = loadBytes(w.bytes, "nothing.mesh");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->meshType(), EAMT_SKINNED);
    EXPECT_EQ(static_cast<CSkinnedMesh*>(loaded)->jointCount(), 2u);
}

TEST_F(OgreLoaderTest, OtherOperationsAreWarnedAboutAndReadAsTriangleLists)
{
    og::Mesh m = quadMesh();
    m.subMeshes[0].operation = 5;
    IMeshBuffer* b = staticBuffer(load(m));
    ASSERT_NE(b, nullptr);
    // The six indices are taken as two triangles just as they stand; nothing is converted from the
    // other primitive type.
    EXPECT_EQ(b->indexCount(), 6u);
    EXPECT_TRUE(logger.has("Primitive type != trilist not yet implemented", ELL_WARNING));
}

// ---- material scripts -------------------------------------------------------------

TEST_F(OgreLoaderTest, TheScriptIsTheMeshNameWithMaterialForItsLastFourCharacters)
{
    // No script is in the file system, so the loader asks for "media/model." plus "material" and
    // then logs the failure. The message has the mesh's name, not the script's.
    load(quadMesh(), "media/model.mesh");
    EXPECT_TRUE(asked("media/model.material"));
    EXPECT_TRUE(logger.has("Could not load OGRE material: media/model.mesh", ELL_INFORMATION));
}

TEST_F(OgreLoaderTest, PassKeywords)
{
    struct Case
    {
        const char* body;
        std::function<void(const video::SMaterial&)> check;
    };
    // A colour without a fourth number is opaque: 1 0 0 gives FFFF0000. Parts are cut and not
    // rounded: 0.5 times 255 is 127.5 and becomes 7F. A diffuse of 0 0 0 comes out as white, not
    // black.
    const Case cases[] = {
        {"diffuse 1 0 0", [](const video::SMaterial& m) { EXPECT_EQ(m.Diffuse.color, 0xFFFF0000u); }},
        {"diffuse 0 0 0", [](const video::SMaterial& m) { EXPECT_EQ(m.Diffuse.color, 0xFFFFFFFFu); }},
        // vertexcolour is one token: the next line is read as its own.
        {"diffuse vertexcolour\nambient 0 0 1",
         [](const video::SMaterial& m) {
             EXPECT_EQ(m.Diffuse.color, 0xFFFFFFFFu);
             EXPECT_EQ(m.Ambient.color, 0xFF0000FFu);
         }},
        {"ambient 0.5 0.5 0.5 0.5", [](const video::SMaterial& m) { EXPECT_EQ(m.Ambient.color, 0x7F7F7F7Fu); }},
        {"specular 0 1 0 1 12.5\nemissive 0 0 1",
         [](const video::SMaterial& m) {
             // The first four numbers are the colour and the fifth is the shininess. The emissive
             // line after them shows that exactly five were taken.
             EXPECT_EQ(m.Specular.color, 0xFF00FF00u);
             EXPECT_FLOAT_EQ(m.Shininess, 12.5f);
             EXPECT_EQ(m.Emissive.color, 0xFF0000FFu);
         }},
        {"scene_blend add", [](const video::SMaterial& m) { EXPECT_EQ(m.Type, video::EMT_TRANS_ADD); }},
        {"scene_blend alpha_blend", [](const video::SMaterial& m) { EXPECT_EQ(m.Type, video::EMT_TRANS_ALPHACH); }},
        {"scene_blend colour_blend",
         [](const video::SMaterial& m) { EXPECT_EQ(m.Type, video::EMT_TRANS_VERTEX_ALPHA); }},
        {"scene_blend src_alpha one_minus_src_alpha\nlighting off",
         [](const video::SMaterial& m) {
             // A blend given as two factors leaves the material solid. Both factors must still be
             // consumed, or "lighting off" on the next line would not be read as a keyword.
             EXPECT_EQ(m.Type, video::EMT_SOLID);
             EXPECT_FALSE(m.Lighting);
         }},
        {"depth_func less\ndepth_write off\nnormalise_normals on",
         [](const video::SMaterial& m) {
             EXPECT_EQ(m.ZBuffer, 3);
             EXPECT_FALSE(m.ZWriteEnable);
             EXPECT_TRUE(m.NormalizeNormals);
         }},
        {"depth_check off", [](const video::SMaterial& m) { EXPECT_EQ(m.ZBuffer, video::EZB_NO_DEPTH_TEST); }},
        {"depth_check on", [](const video::SMaterial& m) { EXPECT_EQ(m.ZBuffer, video::EZB_LESS_EQUAL); }},
        {"shading flat\npolygon_mode wireframe\nalpha_rejection greater 128",
         [](const video::SMaterial& m) {
             EXPECT_FALSE(m.GouraudShading);
             EXPECT_TRUE(m.Wireframe);
             // The comparison word is passed over and only the number is kept, in Param1.
             EXPECT_FLOAT_EQ(m.Param1, 128);
         }},
        {"polygon_mode points", [](const video::SMaterial& m) { EXPECT_TRUE(m.DrawAsPoints); }},
        {"vertex_program_ref skin { param_named_auto world world_matrix }\ndiffuse 1 0 0",
         [](const video::SMaterial& m) { EXPECT_EQ(m.Diffuse.color, 0xFFFF0000u); }},
        {"texture_unit\n{\n colour_op add\n}", [](const video::SMaterial& m) { EXPECT_EQ(m.Type, video::EMT_TRANS_ADD); }},
    };
    // Where a body has several lines, the later ones also prove that the earlier ones ended at the
    // right token. The program reference, for example, is skipped with its braces, and the diffuse
    // after it still counts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        c.check(materialUnder(pass(c.body)));
    }
}

TEST_F(OgreLoaderTest, TextureUnits)
{
    // Two units: each sets its own layer's filtering; the file name is the
    // second unit's.
    video::SMaterial m = materialUnder(pass("texture_unit\n{\n texture first.png\n filtering none\n}\n"
                                            "texture_unit second\n{\n texture second.png\n filtering trilinear\n}"));
    // "none" clears both flags. "trilinear" sets its own flag and leaves the bilinear one off, so
    // the two flags must be checked together.
    EXPECT_FALSE(m.Layers[0].BilinearFilter);
    EXPECT_FALSE(m.Layers[0].TrilinearFilter);
    EXPECT_TRUE(m.Layers[1].TrilinearFilter);
    EXPECT_FALSE(m.Layers[1].BilinearFilter);
    ASSERT_NE(m.layerTexture(0), nullptr);
    EXPECT_EQ(std::string(m.layerTexture(0)->name().c_str()), "model.mesh/second.png");

    // The outcomes are those of a number cut to its low byte and tested for zero: 16 stays 16 and
    // is on, 256 becomes 0 and is off, 257 becomes 1 and is on.
    const std::pair<const char*, u8> anisotropy[] = {{"16", 1}, {"256", 0}, {"257", 1}};
    for (const auto& [value, on] : anisotropy) {
        SCOPED_TRACE(value);
        EXPECT_EQ(materialUnder(pass(std::string("texture_unit\n{\n max_anisotropy ") + value + "\n}"))
                      .Layers[0]
                      .AnisotropicFilter,
                  on);
    }
    struct Filtering
    {
        const char* line;
        bool bilinear, trilinear;
        u8 anisotropic;
    };
    // In the form with three words, bilinear needs the first two to be "linear", and trilinear
    // needs the third as well. "linear point none" therefore sets neither, and "linear linear
    // point" sets only the bilinear flag.
    const Filtering filterings[] = {
        {"filtering point point point", false, false, 0}, {"filtering linear point none", false, false, 0},
        {"filtering linear linear linear", true, true, 0}, {"filtering linear linear point", true, false, 0},
        {"filtering bilinear", true, false, 0},           {"filtering anisotropic", false, false, 1},
    };
    for (const Filtering& f : filterings) {
        SCOPED_TRACE(f.line);
        // max_anisotropy 4 comes first and turns the anisotropic flag on. A 0 in the table thus
        // shows that the filtering line cleared it, not merely that it was never set.
        const video::SMaterialLayer layer =
            materialUnder(pass(std::string("texture_unit\n{\n max_anisotropy 4\n ") + f.line + "\n}")).Layers[0];
        EXPECT_EQ(layer.BilinearFilter, f.bilinear);
        EXPECT_EQ(layer.TrilinearFilter, f.trilinear);
        EXPECT_EQ(layer.AnisotropicFilter, f.anisotropic);
    }

    // Units past the fourth set no layer, and reading goes on after them.
    std::string five;
    for (int i = 0; i < 5; ++i)
        five += "texture_unit\n{\n filtering none\n}\n";
    m = materialUnder(pass(five + "diffuse 1 0 0"));
    for (u32 l = 0; l < video::materialLayerCount; ++l)
        EXPECT_FALSE(m.Layers[l].BilinearFilter);
    EXPECT_EQ(m.Diffuse.color, 0xFFFF0000u);
}

TEST_F(OgreLoaderTest, Tokens)
{
    // With this file in place the texture is found under the name as written. The quotes must keep
    // "my wood.png" one token; split at the blank, the name would be "my" and the lookup would
    // miss.
    files.addFile("my wood.png", std::string("x"));
    video::SMaterial m = materialUnder(pass("texture_unit\n{\n texture \"my wood.png\"\n}"));
    ASSERT_NE(m.layerTexture(0), nullptr);
    EXPECT_EQ(std::string(m.layerTexture(0)->name().c_str()), "my wood.png");

    // A comment right after a word joins it with the next line's first word.
    m = materialUnder(pass("texture_unit\n{\n texture wood//a note\n.png\n}"));
    ASSERT_NE(m.layerTexture(0), nullptr);
    EXPECT_EQ(std::string(m.layerTexture(0)->name().c_str()), "model.mesh/wood.png");

    // Comments between tokens, programs passed over by their braces, an
    // unnamed technique and no final line feed.
    const std::string script = "// header\nvertex_program skin glsl\n{\n source skin.glsl\n default_params\n {\n"
                               "  param_named a float 1\n }\n}\nmaterial Body // the body\n{\n technique\n {\n"
                               "  pass\n  {\n   diffuse 0 1 0\n  }\n }\n}";
    EXPECT_EQ(materialUnder(script).Diffuse.color, 0xFF00FF00u);
}

TEST_F(OgreLoaderTest, UnknownGroupsStopTheScriptAndTheFirstDefinitionWins)
{
    // The unknown group stands before the material, so "Body" is never defined and the buffer
    // keeps the white default. Had only the group been skipped, the colour would be red.
    EXPECT_EQ(materialUnder("foo bar\n" + pass("diffuse 1 0 0")).Diffuse.color, 0xFFFFFFFFu);
    EXPECT_TRUE(logger.has("Unknown material group: foo", ELL_INFORMATION));

    // A second script's Body does not replace the one read first, for this
    // loader's later meshes too.
    auto* fresh = new COgreMeshFileLoader(&files, &driver);
    // The swap makes load() use the new loader, which has read no script yet. After the second
    // swap the fixture has its own loader back for the destructor, and fresh is the new one, which
    // is released here once.
    std::swap(fresh, loader);
    files.addFile("a.material", pass("diffuse 1 0 0"));
    // Only the repeated name is passed over, not the script: "Body" stays red from a.material,
    // while "Other" from the same file is taken and gives blue.
    files.addFile("b.material", pass("diffuse 0 1 0") + pass("diffuse 0 0 1", "Other"));
    EXPECT_EQ(staticBuffer(load(quadMesh(), "a.mesh"))->material().Diffuse.color, 0xFFFF0000u);
    og::Mesh other = quadMesh();
    other.subMeshes.push_back(other.subMeshes[0]);
    other.subMeshes[1].material = "Other";
    IAnimatedMesh* b = load(other, "b.mesh");
    EXPECT_EQ(staticBuffer(b, 0)->material().Diffuse.color, 0xFFFF0000u);
    EXPECT_EQ(staticBuffer(b, 1)->material().Diffuse.color, 0xFF0000FFu);
    std::swap(fresh, loader);
    fresh->releaseReference();
}

TEST_F(OgreLoaderTest, TexturesByTheirNameOrInTheMeshDirectory)
{
    const std::string script = pass("texture_unit\n{\n texture art/wood.png\n}");
    // "art/wood.png" does not exist, so its directory is dropped and the file name is joined to
    // the mesh's directory. A backslash ends a directory as well, and the joint is written with a
    // slash. A mesh name without either is used whole: "model.mesh/wood.png".
    const std::pair<const char*, const char*> cases[] = {
        {"media/model.mesh", "media/wood.png"},
        {"media\\model.mesh", "media/wood.png"},
        {"model.mesh", "model.mesh/wood.png"},
    };
    for (const auto& [meshName, textureName] : cases) {
        SCOPED_TRACE(meshName);
        std::string scriptName = meshName;
        // The last four characters are exchanged in the same way as in the loader, so the script
        // is found for the name with the backslash too.
        scriptName.replace(scriptName.size() - 4, 4, "material");
        files.addFile(scriptName, script);
        driver.asked.clear();
        IMeshBuffer* b = staticBuffer(load(quadMesh(), meshName));
        ASSERT_NE(b, nullptr);
        // Comparing the whole list shows that the driver was asked once and never for the missing
        // name. All rounds share one loader, so the texture's place is worked out anew for each
        // mesh and not stored with the material.
        EXPECT_EQ(driver.asked, std::vector<std::string>{textureName});
    }
    files.addFile("art/wood.png", std::string("x"));
    driver.asked.clear();
    load(quadMesh(), "model.mesh");
    EXPECT_EQ(driver.asked, std::vector<std::string>{"art/wood.png"});
}

// ---- skeletons and skinned meshes -------------------------------------------------

TEST_F(OgreLoaderTest, FindingTheSkeleton)
{
    og::Mesh linked = quadMesh();
    linked.skeletonLink = "robot.skeleton";
    // The file exists only under "media/". The link's plain name is asked for and not found, and
    // the mesh still has to come out skinned through the skeleton next to it.
    files.addFile("media/robot.skeleton", og::write(og::twoBones()));
    EXPECT_NE(loadSkinned(linked, "media/robot.mesh"), nullptr);
    EXPECT_TRUE(asked("robot.skeleton"));

    // No link: the skeleton is found by the mesh's base name.
    EXPECT_NE(loadSkinned(quadMesh(), "media/robot.mesh"), nullptr);

    // Another serializer version, or no skeleton at all: a static mesh.
    og::Skeleton old = og::twoBones();
    old.version = "[Serializer_v1.80]";
    addSkeleton(old, "other.skeleton");
    // The skeleton's version is checked like the mesh's, but a refusal costs only the skeleton:
    // the mesh itself still loads, as a static one.
    EXPECT_EQ(load(quadMesh(), "other.mesh")->meshType(), EAMT_OGRE);
    EXPECT_EQ(load(quadMesh(), "none.mesh")->meshType(), EAMT_OGRE);
    EXPECT_TRUE(logger.has("Could not load matching skeleton: none", ELL_INFORMATION));
}

TEST_F(OgreLoaderTest, SkinnedBuffersAreMirroredAndReversed)
{
    for (bool swapped : {false, true}) {
        og::Skeleton s = og::twoBones(swapped);
        addSkeleton(s);
        og::Mesh m = quadMesh(swapped);
        m.subMeshes[0].geometry = og::interleaved(4, true, 2);
        CSkinnedMesh* mesh = loadSkinned(m);
        ASSERT_NE(mesh, nullptr);
        SSkinMeshBuffer* b = mesh->meshBuffers()[0];
        ASSERT_EQ(b->VertexType, video::EVT_2TCOORDS);
        // Vertex 1 is at (1, 2, 3) in the file; only x changes its sign. Mirroring one axis turns
        // the winding round, so the indices must be reversed with it, or the faces would point
        // inwards. Each triangle is reversed in its own place: 0 1 2, 1 2 3 becomes 2 1 0, 3 2 1.
        EXPECT_TRUE(near(b->Vertices_2TCoords[1].position, core::vector3df(-1, 2, 3)));
        EXPECT_EQ(std::vector<u16>(b->Indices.begin(), b->Indices.end()), (std::vector<u16>{2, 1, 0, 3, 2, 1}));
    }
}

TEST_F(OgreLoaderTest, BonesBecomeJoints)
{
    og::Skeleton s;
    s.bones = {og::Bone{"scaled", 0, {}, {}, og::Vector{2, 3, 4}},
               og::Bone{"plain", 1, {1, 2, 3}, {0.5f, 0, 0, 0.5f}, std::nullopt},
               og::Bone{"almost", 2, {}, {}, og::Vector{1, 1, 1.0000001f}}};
    // Each pair is the child and then its parent: bone 1 hangs under bone 0, and bone 2 under bone
    // 1. The children lists checked at the end depend on this order.
    s.parents = {{1, 0}, {2, 1}};
    addSkeleton(s);
    CSkinnedMesh* mesh = loadSkinned(quadMesh());
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->jointCount(), 3u);
    const core::array<SJoint*>& joints = mesh->allJoints();
    EXPECT_EQ(std::string(joints[0]->Name.c_str()), "scaled");
    EXPECT_FLOAT_EQ(joints[0]->LocalMatrix.M[0], 2);
    EXPECT_FLOAT_EQ(joints[0]->LocalMatrix.M[5], 3);
    EXPECT_FLOAT_EQ(joints[0]->LocalMatrix.M[10], 4);

    // Position and orientation with x negated: (-1, 2, 3) and (-0.5, 0, 0, 0.5).
    core::matrix4 expected = core::quaternion(-0.5f, 0, 0, 0.5f).toMatrix();
    // The translation goes in after the rotation because toMatrix() yields a whole new matrix and
    // would overwrite it.
    expected.setTranslation(core::vector3df(-1, 2, 3));
    for (u32 i = 0; i < 16; ++i)
        EXPECT_NEAR(joints[1]->LocalMatrix.M[i], expected.M[i], 1e-6) << i;
    // The joint is both turned and moved, so a mark that says identity would contradict the
    // elements just compared.
    EXPECT_FALSE(joints[1]->LocalMatrix.knownIdentity);
    // The literal 1.0000001f is stored as the next float above 1, so an exact 1 here means that a
    // scale this close to one is not applied at all.
    EXPECT_EQ(joints[2]->LocalMatrix.M[10], 1.0f);

    ASSERT_EQ(joints[0]->Children.size(), 1u);
    EXPECT_EQ(joints[0]->Children[0], joints[1]);
    ASSERT_EQ(joints[1]->Children.size(), 1u);
    EXPECT_EQ(joints[1]->Children[0], joints[2]);
    EXPECT_EQ(mesh->rootJoints().size(), 1u);
}

// The key of a finalized joint's list at a frame, if any.
template <class Key>
const Key* keyAt(const core::array<Key>& keys, f32 frame)
{
    for (const Key& k : keys)
        if (std::fabs(k.frame - frame) < 1e-3f)
            return &k;
    return nullptr;
}

TEST_F(OgreLoaderTest, AnimationsLieEndToEndAndKeysComposeWithTheBindPose)
{
    og::Skeleton s;
    s.bones = {og::Bone{"root", 0, {1, 2, 3}, {0, 0, 0.7071068f, 0.7071068f}, std::nullopt},
               og::Bone{"arm", 1, {}, {}, std::nullopt}};
    // The length of 2 s, not the last key at 1 s, decides where the next animation starts. Counted
    // from the last key, the second animation's key would lie at frame 50 and not at 75.
    og::Animation first{"first", 2, {}};
    first.tracks.push_back(
        og::Track{1, {og::Key{0.4f, {}, {1, 0, 0}, std::nullopt}, og::Key{1, {}, {2, 0, 0}, std::nullopt}}});
    og::Animation second{"second", 3, {}};
    second.tracks.push_back(og::Track{0, {og::Key{1, {0.7071068f, 0, 0, 0.7071068f}, {0, 0, 1}, og::Vector{2, 2, 2}},
                                          og::Key{2, {}, {0, 0, 2}, std::nullopt}}});
    s.animations = {first, second};
    addSkeleton(s);
    CSkinnedMesh* mesh = loadSkinned(quadMesh());
    ASSERT_NE(mesh, nullptr);
    const core::array<SJoint*>& joints = mesh->allJoints();

    // 0.4 s is frame 10; the second animation starts at 2 s, so its key at
    // 1 s sits at 3 s, frame 75.
    EXPECT_NE(keyAt(joints[1]->PositionKeys, 10), nullptr);
    const auto* p = keyAt(joints[0]->PositionKeys, 75);
    ASSERT_NE(p, nullptr);
    // The joint's translation (-1, 2, 3) plus the key's position.
    EXPECT_TRUE(near(p->position, core::vector3df(-1, 2, 4)));
    const auto* scale = keyAt(joints[0]->ScaleKeys, 75);
    ASSERT_NE(scale, nullptr);
    // The root has no scale of its own, so the key's scale arrives unchanged.
    EXPECT_TRUE(near(scale->scale, core::vector3df(2, 2, 2)));

    // The joint's quaternion times the key's, both with x negated.
    core::quaternion q;
    q.fromRotationMatrix(joints[0]->LocalMatrix);
    const core::quaternion k(-0.7071068f, 0, 0, 0.7071068f);
    // The product is written out so that the test does not depend on the class's own operator. By
    // the usual rule this is k times q: with q about z and k about x, the other order would flip
    // the sign of Y, so the test settles the order too.
    const core::quaternion expected(q.W * k.X + q.X * k.W + q.Z * k.Y - q.Y * k.Z,
                                    q.W * k.Y + q.Y * k.W + q.X * k.Z - q.Z * k.X,
                                    q.W * k.Z + q.Z * k.W + q.Y * k.X - q.X * k.Y,
                                    q.W * k.W - q.X * k.X - q.Y * k.Y - q.Z * k.Z);
    const auto* r = keyAt(joints[0]->RotationKeys, 75);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->rotation.equals(expected, 1e-5f));
    // 0.7071068 squared is 0.5. If the root's quarter turn had been lost, q would be the identity
    // and X would be 0.7071, so this guards the expected value itself.
    EXPECT_NEAR(std::fabs(expected.X), 0.5f, 1e-5f);
}

TEST_F(OgreLoaderTest, KeyFramesWithoutTrackOrAnimation)
{
    // Before any animation: nowhere, ignored. Before any track: bone 0.
    og::ChunkWriter w;
    // The skeleton's header is an id and a version line without a length, so it is written without
    // begin() and end(), unlike the chunks after it.
    w.put16(0x1000);
    w.putLine("[Serializer_v1.10]");
    og::writeBone(w, og::Bone{"a", 0, {}, {}, std::nullopt});
    og::writeBone(w, og::Bone{"b", 1, {}, {}, std::nullopt});
    og::writeKey(w, og::Key{0.2f, {}, {5, 5, 5}, std::nullopt});
    og::writeAnimationHeader(w, "only", 1);
    og::writeKey(w, og::Key{0.4f, {}, {1, 0, 0}, std::nullopt});
    files.addFile("model.skeleton", w.bytes);
    CSkinnedMesh* mesh = loadSkinned(quadMesh());
    ASSERT_NE(mesh, nullptr);
    const core::array<SJoint*>& joints = mesh->allJoints();
    EXPECT_NE(keyAt(joints[0]->PositionKeys, 10), nullptr);
    // The early key at 0.2 s would lie at frame 5 had it been kept for the animation that follows.
    // The key at 0.4 s goes to frame 10 of bone 0, although no track names a bone.
    EXPECT_EQ(keyAt(joints[0]->PositionKeys, 5), nullptr);
    EXPECT_TRUE(joints[1]->PositionKeys.empty());
}

TEST_F(OgreLoaderTest, WeightsCarryBufferIdsBySubMeshOrder)
{
    addSkeleton(og::twoBones());
    og::Mesh m = quadMesh();
    m.subMeshes.push_back(m.subMeshes[0]);
    // Each entry is vertex, bone, weight. {2, 7, 1} names a bone past the two there are, and {9,
    // 0, 1} a vertex past the four. The copy above was made first, so the second sub-mesh has only
    // its own entries.
    m.subMeshes[0].assignments = {{0, 0, 0.25f}, {0, 1, 0.75f}, {1, 1, 1}, {2, 7, 1}, {9, 0, 1}};
    m.subMeshes[1].assignments = {{3, 0, 0.5f}, {3, 1, 0.5f}};
    // If this list were used, joint 0 would also show vertex 1 with weight 1.
    m.meshAssignments = {{1, 0, 1}};
    CSkinnedMesh* mesh = loadSkinned(m);
    ASSERT_NE(mesh, nullptr);
    const core::array<SJoint*>& joints = mesh->allJoints();
    // A bone or vertex that is not there is skipped; the mesh-level list is
    // not used. The weights of each vertex already sum to 1, so finalize
    // keeps them as they are.
    auto weights = [](const SJoint* j) {
        std::vector<std::tuple<u32, u32, f32>> out;
        for (const ISkinnedMesh::SWeight& w : j->Weights)
            out.emplace_back(w.buffer_id, w.vertex_id, w.strength);
        return out;
    };
    using List = std::vector<std::tuple<u32, u32, f32>>;
    // The first number is the buffer's place among the sub-meshes. Joint 0 moves a quarter of
    // vertex 0 in buffer 0 and half of vertex 3 in buffer 1; the other shares are on joint 1.
    EXPECT_EQ(weights(joints[0]), (List{{0, 0, 0.25f}, {1, 3, 0.5f}}));
    EXPECT_EQ(weights(joints[1]), (List{{0, 0, 0.75f}, {0, 1, 1.0f}, {1, 3, 0.5f}}));
}

// ---- the sound cases --------------------------------------------------------------

TEST_F(OgreLoaderTest, ChunksThatDoNotFitEndTheReadingAndWhatWasReadIsBuilt)
{
    // A length includes the chunk's own header of six bytes, two for the id and four for the
    // length, so 0, 3 and 5 are too short to be true. 100000 reaches past the end of the file.
    for (u32 length : {0u, 3u, 5u, 100000u}) {
        SCOPED_TRACE(length);
        // After a whole sub-mesh, inside the mesh chunk.
        og::ChunkWriter w;
        og::writeHeader(w, "[MeshSerializer_v1.41]");
        w.begin(0x3000);
        w.put8(0);
        og::writeSubMesh(w, quadMesh().subMeshes[0]);
        // header() writes the given length as it is, where begin() and end() would write the true
        // one. The sound sub-mesh after it must stay unread, as its start can no longer be known,
        // so the count remains 1.
        w.header(0x4000, length);
        w.put32(0);
        og::writeSubMesh(w, quadMesh().subMeshes[0]);
        w.end();
        IAnimatedMesh* mesh = loadBytes(w.bytes);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->meshForFrame(0)->meshBufferCount(), 1u);

        // As the mesh chunk itself: nothing is read.
        og::ChunkWriter top;
        og::writeHeader(top, "[MeshSerializer_v1.41]");
        top.header(0x3000, length);
        top.put32(0);
        EXPECT_EQ(loadBytes(top.bytes), nullptr);

        // Inside a skeleton, after its first bone.
        og::ChunkWriter skeleton;
        skeleton.put16(0x1000);
        skeleton.putLine("[Serializer_v1.10]");
        og::writeBone(skeleton, og::Bone{"a", 0, {}, {}, std::nullopt});
        // The same rule holds within a skeleton: bone "a" is kept, and bone "b" after the bad
        // length is not reached. One joint is still enough for a skinned mesh.
        skeleton.header(0x2000, length);
        og::writeBone(skeleton, og::Bone{"b", 1, {}, {}, std::nullopt});
        files.addFile("cut.skeleton", skeleton.bytes);
        CSkinnedMesh* skinned = loadSkinned(quadMesh(), "cut.mesh");
        ASSERT_NE(skinned, nullptr);
        EXPECT_EQ(skinned->jointCount(), 1u);
    }
    EXPECT_TRUE(logger.has("Ogre loader: a chunk does not fit where it stands; reading ends there: "
                           "[MeshSerializer_v1.41]",
                           ELL_WARNING));
}

TEST_F(OgreLoaderTest, UnknownSkeletonChunksArePassedOverWhole)
{
    // Its contents look like a bone chunk; read as headers they would add one.
    og::ChunkWriter inner;
    og::writeBone(inner, og::Bone{"ghost", 2, {}, {}, std::nullopt});
    og::ChunkWriter w;
    w.put16(0x1000);
    w.putLine("[Serializer_v1.10]");
    og::writeBone(w, og::Bone{"a", 0, {}, {}, std::nullopt});
    w.begin(0x5000);
    w.bytes.insert(w.bytes.end(), inner.bytes.begin(), inner.bytes.end());
    w.end();
    // This bone is found only if the reader jumps to exactly the end of the unknown chunk, so the
    // count of 2 checks the skipped length as well.
    og::writeBone(w, og::Bone{"b", 1, {}, {}, std::nullopt});
    files.addFile("model.skeleton", w.bytes);
    CSkinnedMesh* mesh = loadSkinned(quadMesh());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->jointCount(), 2u);
    EXPECT_EQ(mesh->jointIndex("ghost"), -1);
}

TEST_F(OgreLoaderTest, NoJointBecomesItsOwnAncestor)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<u16, u16>> parents;
    };
    // Links are taken in file order, and the one that would close a loop is left out: {0, 0} in
    // the first case, {0, 1} in the second, {0, 2} in the third. Each case ends as the chain 0, 1,
    // 2 with bone 0 as its one root.
    const Case cases[] = {
        {"self-parented", {{0, 0}, {1, 0}, {2, 1}}},
        {"a loop of two", {{1, 0}, {0, 1}, {2, 1}}},
        {"a loop of three", {{1, 0}, {2, 1}, {0, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        og::Skeleton s = og::twoBones();
        s.bones.push_back(og::Bone{"hand", 2, {}, {}, std::nullopt});
        s.parents = c.parents;
        addSkeleton(s);
        CSkinnedMesh* mesh = loadSkinned(quadMesh());
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->rootJoints().size(), 1u);
        // Every joint is reached once from the roots.
        std::vector<const SJoint*> seen, walk(mesh->rootJoints().begin(), mesh->rootJoints().end());
        // The bound on seen ends the walk even if the joints form a loop. It then stops one past
        // the joint count, and the comparison below fails where the test would otherwise hang.
        while (!walk.empty() && seen.size() <= mesh->jointCount()) {
            const SJoint* j = walk.back();
            walk.pop_back();
            seen.push_back(j);
            walk.insert(walk.end(), j->Children.begin(), j->Children.end());
        }
        EXPECT_EQ(seen.size(), mesh->jointCount());
        // Animating and skinning follow the links between the joints, so a loop left in the tree
        // would show here too.
        mesh->animateMesh(10, 1);
        mesh->skinMesh();
    }
}

TEST_F(OgreLoaderTest, DeepBoneChainsAreCut)
{
    og::Skeleton s;
    for (u16 i = 0; i < 300; ++i) {
        s.bones.push_back(og::Bone{"b" + std::to_string(i), i, {0, 1, 0}, {}, std::nullopt});
        if (i > 0)
            s.parents.emplace_back(i, u16(i - 1));
    }
    addSkeleton(s);
    CSkinnedMesh* mesh = loadSkinned(quadMesh());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->jointCount(), 300u);
    // One chain of 300 bones comes out with two roots: a single link was refused for its depth and
    // its bone became a root. No bone is lost by this, only the connection between the two parts.
    EXPECT_EQ(mesh->rootJoints().size(), 2u);
}

TEST_F(OgreLoaderTest, ValuesThatNameNothingAreSkipped)
{
    // An element past its buffer's data, and indices past the vertices.
    og::Mesh m = quadMesh();
    // 400 puts this element far beyond the data of four vertices. It must be left out without
    // disturbing the element that was read before it, which the check of normal 0 shows.
    m.subMeshes[0].geometry.elements.push_back({0, 2, 4, 400, 0});
    // The middle triangle names vertex 4, while the last one is 3. The whole triangle goes, and
    // six indices remain; taking out the one index alone would shift all corners after it.
    m.subMeshes[0].indices = {0, 1, 2, 1, 2, 4, 3, 2, 1};
    // A vertex data asking for more floats than its chunk holds.
    og::SubMesh greedy = quadMesh().subMeshes[0];
    greedy.geometry.vertexCount = 1000;
    m.subMeshes.push_back(greedy);
    IAnimatedMesh* mesh = load(m);
    ASSERT_NE(mesh, nullptr);
    IMeshBuffer* b = staticBuffer(mesh);
    EXPECT_EQ(std::vector<u16>(b->indices(), b->indices() + b->indexCount()), (std::vector<u16>{0, 1, 2, 3, 2, 1}));
    EXPECT_TRUE(near(b->normal(0), core::vector3df(0, 0, 1)));
    EXPECT_TRUE(logger.has("Ogre loader: triangles naming vertices that are not there are dropped: Body", ELL_WARNING));

    // Key frames naming a bone that is not there, or a time past the frame
    // range.
    og::Skeleton s = og::twoBones();
    // Half a second is frame 12.5, past the skeleton's last frame of 10. If this key were counted
    // for the missing bone 9, frameCount() would grow.
    s.animations[0].tracks.push_back(og::Track{9, {og::Key{0.5f, {}, {}, std::nullopt}}});
    // 4e31 is a valid float, but 25 times as many frames fit in no integer, so the key has to be
    // refused before its time is converted.
    s.animations[0].tracks.push_back(og::Track{1, {og::Key{4e31f, {}, {}, std::nullopt}}});
    addSkeleton(s);
    CSkinnedMesh* skinned = loadSkinned(quadMesh());
    ASSERT_NE(skinned, nullptr);
    EXPECT_EQ(skinned->jointCount(), 2u);
    EXPECT_EQ(skinned->frameCount(), 10u);
}

TEST_F(OgreLoaderTest, HostileVariantsOfASkinnedFile)
{
    files.addFile("fixture.skeleton", og::write(og::twoBones()));
    files.addFile("fixture.material", pass("diffuse 1 0 0\ntexture_unit\n{\n texture wood.png\n}"));
    og::Mesh m;
    // One file takes in both kinds of sub-mesh: shared vertices with 16-bit indices and bone
    // weights, and own vertices with 32-bit indices. Damage to its bytes can thus reach each of
    // these readers.
    m.shared = og::interleaved(6, true, 2);
    og::SubMesh a;
    a.shared = true;
    a.indices = og::strip(6);
    a.assignments = {{0, 0, 1}, {5, 1, 1}};
    og::SubMesh b = quadMesh().subMeshes[0];
    b.indices32 = true;
    m.subMeshes = {a, b};
    for (bool swapped : {false, true}) {
        m.swapped = swapped;
        files.addFile("fixture.skeleton", og::write(og::twoBones(swapped)));
        const std::vector<u8> fixture = og::write(m);
        // The factory makes a new loader on every call, so no material definition is carried from
        // one load to the next. The name "fixture.mesh" brings in the skeleton and the script
        // stored above, so the later stages run as well.
        const ulx::test::RobustnessResult result = ulx::test::runLoaderRobustness(
            [&] { return static_cast<IMeshLoader*>(new COgreMeshFileLoader(&files, &driver)); }, fixture,
            "fixture.mesh", ulx::test::robustnessPlan(fixture.size()));
        // If the undamaged file did not load, its variants would be refused early and an empty
        // list of problems would prove nothing.
        EXPECT_TRUE(result.fixtureLoaded);
        EXPECT_TRUE(result.problems.empty()) << result.problems.front();
    }
}

// ---- registration -----------------------------------------------------------------

TEST(OgreLoaderRegistration, TheRowStandsBeforeObjAndTheSceneManagerLoadsThroughIt)
{
    auto* files = new ulx::test::InMemoryFileSystem();
    video::IVideoDriver* driver = video::makeNullDriver(files, core::size2du(64, 64));
    CMeshFileCreator creator;
    core::array<IMeshLoader*> loaders;
    creator.appendDefaultLoaders(loaders, nullptr, files, driver, nullptr);
    // The probe is a null pointer that is never followed; only its type is used, for the
    // dynamic_cast. A loader that is not in the list gives size(), a place no real loader has.
    auto placeOf = [&](auto* probe) {
        for (u32 i = 0; i < loaders.size(); ++i)
            if (dynamic_cast<decltype(probe)>(loaders[i]))
                return i;
        return loaders.size();
    };
    const u32 x = placeOf(static_cast<CXMeshFileLoader*>(nullptr));
    const u32 ogre = placeOf(static_cast<COgreMeshFileLoader*>(nullptr));
    const u32 obj = placeOf(static_cast<COBJMeshFileLoader*>(nullptr));
    EXPECT_LT(x, ogre);
    EXPECT_LT(ogre, obj);
    // With the two comparisons before it, this also proves that all three loaders were found: a
    // missing one would have the place size(), and one of the comparisons would fail.
    EXPECT_LT(obj, loaders.size());
    // The array holds plain pointers, so the reference to each loader that came with the list must
    // be given back by hand.
    for (IMeshLoader* l : loaders)
        l->releaseReference();

    // The scene manager is given no loader by this test, so it depends on the creator installed
    // here, which is why this stands before the manager is built.
    installMeshFileCreator();
    files->addFile("model.mesh", og::write(quadMesh()));
    auto* manager = new CSceneManager(driver, files, nullptr);
    IAnimatedMesh* mesh = manager->mesh("model.mesh");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->meshType(), EAMT_OGRE);
    // The mesh is not released here, unlike one that comes straight from a loader: the manager
    // keeps it, so it must not be used after this. The manager goes first because it works with
    // the driver and the files.
    manager->releaseReference();
    driver->releaseReference();
    files->releaseReference();
}

} // namespace
} // namespace ulx::scene::test

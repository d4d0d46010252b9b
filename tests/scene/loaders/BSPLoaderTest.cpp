// The BSP loader and the Quake 3 level mesh: the name tests, lumps and
// vertex conversion, lightmaps, the texture table through shaders, face
// materials with their flags, buffers per texture and lightmap or per
// material, patches, the 16-bit wrap, removal of empty and textureless
// buffers, boxes, and hostile files.

#include "Q3TestSupport.h"

#include "support/MeshLoaderRobustness.h"

#include <cmath>

namespace ulx::scene::test {
namespace {

// Fixture for tests that build a level in memory, load it and look into the resulting level mesh.
// Its helpers prepare the two usual inputs: the standard package, with scripts and images, and a
// plain level with a chosen number of textures and lightmaps, to which a test adds its own faces
// before loading.
class BSPLoaderTest : public Q3Fixture
{
protected:
    // Scripts and images are installed before the load, because the level's texture names are
    // resolved while it is being read.
    CQ3LevelMesh* loadStandard()
    {
        const q3::Package package = q3::standardPackage();
        install(package);
        return load(package.level);
    }

    // The buffer of mesh m whose layer-0 texture has that name.
    static const IMeshBuffer* bufferWithTexture(IMesh* mesh, const std::string& texture, const std::string& lightmap)
    {
        // Both layers have to match. An empty name stands for a layer without a texture, so ("",
        // "") finds a buffer with neither. The first match wins, and null means there is none, so
        // callers check before using the result.
        for (u32 i = 0; i < mesh->meshBufferCount(); ++i)
            if (textureName(mesh->meshBuffer(i), 0) == texture && textureName(mesh->meshBuffer(i), 1) == lightmap)
                return mesh->meshBuffer(i);
        return nullptr;
    }

    // A level of `count` textures, all loadable, and no shaders.
    q3::Level texturedLevel(u32 count, u32 lightmaps)
    {
        q3::Level level;
        for (u32 i = 0; i < count; ++i) {
            // The level stores the name without an extension while the image is added as .jpg. The
            // loader has to find textures/t/t3.jpg for textures/t/t3.
            const std::string name = "textures/t/t" + std::to_string(i);
            level.Textures.push_back(name);
            // A test may build several levels over the same file system, so an image already there
            // is not added a second time. The colour is opaque with i in its lowest bits, which
            // makes the images differ.
            if (!files->exists((name + ".jpg").c_str()))
                files->addFile(name + ".jpg", q3::imageFile(driver, name + ".jpg", video::SColor(0xff000000 + i)));
        }
        for (u32 i = 0; i < lightmaps; ++i)
            level.Lightmaps.push_back(q3::lightmap(u8(i * 20), 0, 0));
        return level;
    }
};

TEST_F(BSPLoaderTest, NamesAreTestedLowerCasedButLoadedAsGiven)
{
    EXPECT_TRUE(loader->isALoadableFileExtension("maps/x.bsp"));
    EXPECT_TRUE(loader->isALoadableFileExtension("scripts/x.shader"));
    // The extension may stand in the middle of the name: .bsp is found in x.bsp.bak although the
    // name ends otherwise.
    EXPECT_TRUE(loader->isALoadableFileExtension("x.bsp.bak"));
    EXPECT_FALSE(loader->isALoadableFileExtension("x.md3"));
    const q3::Package package = q3::standardPackage();
    install(package);
    // The level's bytes are the same for both names, so the spelling alone decides between null
    // and a mesh.
    EXPECT_EQ(load(package.level, "maps/LEVEL.BSP"), nullptr);
    EXPECT_NE(load(package.level, "maps/level.bsp"), nullptr);
}

TEST_F(BSPLoaderTest, TheStandardLevelGroupsItsFaces)
{
    CQ3LevelMesh* level = loadStandard();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->meshType(), EAMT_BSP);
    EXPECT_EQ(level->frameCount(), 1u);
    // The level mesh has no buffers of its own. Its geometry is reached through meshForFrame,
    // where the index picks a kind of mesh and not a moment of an animation: 0, 1 and 2 exist
    // although the frame count is 1, and indices outside them give null.
    EXPECT_EQ(level->meshBufferCount(), 0u);
    EXPECT_EQ(level->meshForFrame(3), nullptr);
    EXPECT_EQ(level->meshForFrame(-1), nullptr);

    // Mesh 0 by (lightmap + 1, texture + 1): the wall without lightmap, the
    // floor quad and the patch with lightmap 0, the wall with lightmap 1.
    // The missing texture's buffer and the mesh-1 faces are not in it.
    IMesh* plain = level->meshForFrame(0);
    ASSERT_EQ(plain->meshBufferCount(), 3u);
    EXPECT_EQ(textureName(plain->meshBuffer(0), 0), "textures/base/wall.jpg");
    EXPECT_EQ(textureName(plain->meshBuffer(0), 1), "");
    EXPECT_EQ(textureName(plain->meshBuffer(1), 0), "textures/base/floor.tga");
    EXPECT_EQ(textureName(plain->meshBuffer(1), 1), "maps/probe.bsp.lightmap.0");
    EXPECT_EQ(textureName(plain->meshBuffer(2), 0), "textures/base/wall.jpg");
    EXPECT_EQ(textureName(plain->meshBuffer(2), 1), "maps/probe.bsp.lightmap.1");
    // The quad gives 4 vertices and the patch two biquads of 9 × 9, so 2 × 81 = 162. Each biquad
    // has 8 × 8 cells of two triangles, which makes 256 triangles for both, after the quad's 6
    // indices.
    EXPECT_EQ(plain->meshBuffer(1)->vertexCount(), 4u + 162u);
    EXPECT_EQ(plain->meshBuffer(1)->indexCount(), 6u + 256u * 3u);
    for (u32 i = 0; i < plain->meshBufferCount(); ++i) {
        const video::SMaterial& m = plain->meshBuffer(i)->material();
        // Plain buffers carry -1 here, where the shaded buffers of mesh 1 carry a shader id with
        // flag bits.
        EXPECT_EQ(m.Param2, -1.0f);
        EXPECT_FALSE(m.Lighting);
        // Buffer 0 is the one without a lightmap. The other two have a texture on layer 1 and take
        // the lightmap type.
        EXPECT_EQ(m.Type, i == 0 ? video::EMT_SOLID : video::EMT_LIGHTMAP_M4);
        EXPECT_EQ(plain->meshBuffer(i)->vertexType(), video::EVT_2TCOORDS);
    }
    // Lightmaps are registered with the driver under the level's file name, followed by .lightmap.
    // and their number, so two levels of different names do not collide.
    EXPECT_NE(driver->findTextureByName("maps/probe.bsp.lightmap.0"), nullptr);
    EXPECT_NE(driver->findTextureByName("maps/probe.bsp.lightmap.1"), nullptr);

    // Mesh 1 by material: the glow (the billboard face shares its buffer
    // and adds nothing), the water and the plain shader.
    IMesh* shaded = level->meshForFrame(1);
    ASSERT_EQ(shaded->meshBufferCount(), 3u);
    const IMeshBuffer* glow = bufferWithTexture(shaded, "textures/fx/glowimg.tga", "");
    const IMeshBuffer* water = bufferWithTexture(shaded, "textures/fx/water.jpg", "");
    // In mesh 1 a buffer without any texture stays, unlike in mesh 0, where the missing texture's
    // buffer is gone.
    const IMeshBuffer* none = bufferWithTexture(shaded, "", "");
    ASSERT_TRUE(glow && water && none);
    EXPECT_EQ(glow->vertexCount(), 4u);
    EXPECT_EQ(glow->material().Type, video::EMT_ONETEXTURE_BLEND);
    EXPECT_EQ(glow->material().Param1, 262656.0f);
    EXPECT_FALSE(glow->material().BackfaceCulling);
    EXPECT_EQ(water->material().Type, video::EMT_TRANS_ADD);
    EXPECT_TRUE(water->material().BackfaceCulling);

    // Parameter 2: the shader id, 0x10000 for at most two stages, 0x20000
    // for a stage without blending.
    const quake3::SShader* glowShader = level->shaderByName("textures/fx/glow", false);
    const quake3::SShader* waterShader = level->shaderByName("textures/fx/water", false);
    ASSERT_TRUE(glowShader && waterShader);
    // The glow has both flags, 0x10000 | 0x20000 = 0x30000. With an id of 2 the value would be
    // 0x30002, or 196610. An f32 holds whole numbers up to 2^24 exactly, so the id survives the
    // trip through the float.
    EXPECT_EQ(glow->material().Param2, f32(glowShader->ID | 0x30000));
    EXPECT_EQ(water->material().Param2, f32(waterShader->ID | 0x10000));
    // The parameter is passed on with its flags still set, so the lookup has to ignore the bits
    // above the id.
    EXPECT_EQ(level->shaderByIndex(u32(glow->material().Param2)), glowShader);

    // Mesh 2 exists but is empty, which differs from index 3, where there is no mesh at all.
    EXPECT_EQ(level->meshForFrame(2)->meshBufferCount(), 0u);

    // Entities sorted by class name; fogs, models and liquids looked up.
    const auto& entities = level->entityList();
    ASSERT_EQ(entities.size(), 3u);
    EXPECT_STREQ(entities[0].name.c_str(), "info_player_deathmatch");
    // Group 1 of an entity holds its key and value pairs, and the value comes back as the text
    // written in the level.
    EXPECT_STREQ(entities[0].group(1)->valueOf("origin").c_str(), "16 32 48");
    EXPECT_STREQ(entities[2].name.c_str(), "worldspawn");
    std::vector<std::string> tried;
    // The tried names are copied into std::string so that std::find can compare them by content.
    // The check asks only that each name was tried, not in which order.
    for (const auto& t : level->triedFiles())
        tried.push_back(t.c_str());
    for (const char* name : {"scripts/common.shader", "scripts/models.shader", "scripts/liquid.shader",
                             "textures/fog/murk", "scripts/base.shader", "scripts/fx.shader"})
        EXPECT_NE(std::find(tried.begin(), tried.end(), name), tried.end()) << name;
    EXPECT_TRUE(logger.has("Loaded texture: textures/fx/plain", ELL_INFORMATION));
    // The line-feed-only script runs its lines together: nothing usable.
    EXPECT_EQ(level->shaderByName("textures/liquid/lava", false), nullptr);
    EXPECT_NE(level->shaderByName("textures/common/clip", false), nullptr);
}

TEST_F(BSPLoaderTest, VerticesSwapAxesRoundAndTakeColoursTimesFour)
{
    // One lightmap is enough to give two buffers: the first quad goes without it and the second
    // uses it, so both colour rules can be checked in one load.
    q3::Level level = texturedLevel(1, 1);
    q3::Face& face = level.addQuad(0, -1, 0, 0, 0);
    // Position (1.4, -2.5, 3.6) becomes (1.4, 3.6, -2.5) by swapping Y and Z, then each part is
    // rounded as floor(x + 0.5), giving (1, 4, -2). The -2.5 tells this apart from rounding halves
    // away from zero, which would give -3.
    level.Vertices[0].Position[0] = 1.4f;
    level.Vertices[0].Position[1] = -2.5f;
    level.Vertices[0].Position[2] = 3.6f;
    // The normal is swapped in the same way to (0, 4, 3) and divided by its length 5, giving (0,
    // 0.8, 0.6). It is not rounded.
    level.Vertices[0].Normal[0] = 0;
    level.Vertices[0].Normal[1] = 3;
    level.Vertices[0].Normal[2] = 4;
    level.Vertices[0].TexCoords[0] = 0.25f;
    level.Vertices[0].LightmapCoords[1] = 0.75f;
    (void)face;
    level.addQuad(0, 0, 100, 0, 0);
    CQ3LevelMesh* mesh = load(level);
    ASSERT_NE(mesh, nullptr);
    IMesh* plain = mesh->meshForFrame(0);
    ASSERT_EQ(plain->meshBufferCount(), 2u);
    // The cast relies on plain buffers holding vertices with two sets of texture coordinates, also
    // when they have no lightmap.
    const auto* noLightmap = static_cast<const SMeshBufferLightMap*>(plain->meshBuffer(0));
    const video::S3DVertex2TCoords& v = noLightmap->Vertices[0];
    EXPECT_TRUE(near(v.position, core::vector3df(1, 4, -2)));
    EXPECT_TRUE(near(v.normal, core::vector3df(0, 0.8f, 0.6f)));
    EXPECT_EQ(v.texCoords, core::vector2df(0.25f, 0));
    EXPECT_EQ(v.texCoords2, core::vector2df(0, 0.75f));
    // Layer 1 is empty: the vertex colour, each channel × 4 up to 255.
    EXPECT_EQ(v.color.color, video::SColor(160, 40, 80, 255).color);
    // Both layers set: opaque white.
    const auto* lit = static_cast<const SMeshBufferLightMap*>(plain->meshBuffer(1));
    EXPECT_EQ(lit->Vertices[0].color.color, 0xffffffffu);
    // A quad is two triangles that share the diagonal from vertex 0 to vertex 2.
    EXPECT_EQ(std::vector<u16>(lit->Indices.begin(), lit->Indices.end()), (std::vector<u16>{0, 1, 2, 0, 2, 3}));
}

TEST_F(BSPLoaderTest, PlainBuffersFollowLightmapThenTextureAndBadLightmapsCountAsNone)
{
    q3::Level level = texturedLevel(10, 5);
    // Buffer numbers (lightmap + 1) × 11 + texture + 1: (-1, 3) is 4,
    // (-1, 9) is 10, (0, 0) is 12, (0, 3) is 15.
    level.addQuad(3, 0, 0, 0, 0);
    // The faces are added in the order of places 15, 12, 10 and 4, the reverse of the order
    // expected below. That order can therefore come only from the buffer numbers and not from the
    // faces.
    level.addQuad(0, 0, 20, 0, 0);
    level.addQuad(9, -1, 40, 0, 0);
    level.addQuad(3, -1, 60, 0, 0);
    // Lightmap 7 of 5 (and -9) joins the buffer of no lightmap; its
    // material still asks for a lightmap.
    level.addQuad(3, 7, 80, 0, 0);
    level.addQuad(3, -9, 100, 0, 0);
    CQ3LevelMesh* mesh = load(level);
    ASSERT_NE(mesh, nullptr);
    IMesh* plain = mesh->meshForFrame(0);
    // Ten textures and five lightmaps give 6 × 11 = 66 places, and only the four that received
    // faces are left as buffers.
    ASSERT_EQ(plain->meshBufferCount(), 4u);
    const std::pair<std::string, std::string> expected[] = {
        {"textures/t/t3.jpg", ""},
        {"textures/t/t9.jpg", ""},
        {"textures/t/t0.jpg", "maps/probe.bsp.lightmap.0"},
        {"textures/t/t3.jpg", "maps/probe.bsp.lightmap.0"},
    };
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(textureName(plain->meshBuffer(i), 0), expected[i].first) << i;
        EXPECT_EQ(textureName(plain->meshBuffer(i), 1), expected[i].second) << i;
    }
    // Three quads of 4 vertices share this buffer: those with lightmaps -1, 7 and -9.
    EXPECT_EQ(plain->meshBuffer(0)->vertexCount(), 12u);
    // The last face there (lightmap -9) set the material: no lightmap.
    EXPECT_EQ(plain->meshBuffer(0)->material().Type, video::EMT_SOLID);

    // The same level without the -9 face: now the face with lightmap 7 comes last and its material
    // stays on the buffer.
    q3::Level seven = texturedLevel(10, 5);
    seven.addQuad(3, -1, 0, 0, 0);
    seven.addQuad(3, 7, 20, 0, 0);
    CQ3LevelMesh* sevenMesh = load(seven);
    ASSERT_NE(sevenMesh, nullptr);
    ASSERT_EQ(sevenMesh->meshForFrame(0)->meshBufferCount(), 1u);
    const IMeshBuffer* joined = sevenMesh->meshForFrame(0)->meshBuffer(0);
    EXPECT_EQ(joined->vertexCount(), 8u);
    EXPECT_EQ(joined->material().Type, video::EMT_LIGHTMAP_M4);
    // The type asks for a lightmap while layer 1 stays empty, because lightmap 7 does not exist.
    EXPECT_EQ(joined->material().layerTexture(1), nullptr);
}

TEST_F(BSPLoaderTest, APatchOfFiveByThreeGivesTwoBiquadsAtLevelEight)
{
    q3::Level level = texturedLevel(1, 0);
    // Five control columns make (5 - 1) / 2 = 2 biquads across, and three rows make one down. Each
    // gets 9 × 9 = 81 vertices and 8 × 8 × 2 = 128 triangles.
    level.addPatch(0, -1, 5, 3, 0, 0, 0, 8);
    CQ3LevelMesh* mesh = load(level);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->meshForFrame(0)->meshBufferCount(), 1u);
    const auto* b = static_cast<const SMeshBufferLightMap*>(mesh->meshForFrame(0)->meshBuffer(0));
    ASSERT_EQ(b->Vertices.size(), 162u);
    ASSERT_EQ(b->Indices.size(), 256u * 3u);

    // Vertex (j, k) of a biquad: rows interpolated first, then across.
    const auto control = [&](s32 row, s32 column) {
        // Control points lie row by row, five to a row. Y and Z are swapped here as the loader
        // swaps them, so the expected surface is computed in the mesh's axes.
        const q3::Vertex& v = level.Vertices[size_t(row * 5 + column)];
        return core::vector3df(v.Position[0], v.Position[2], v.Position[1]);
    };
    const auto expected = [&](s32 biquad, f64 s, f64 t) {
        // These are the quadratic Bernstein weights, w down the rows and u across the columns. At
        // s = 0.5 they are 0.25, 0.5 and 0.25, and they add up to 1 for each s.
        const f64 w[3] = {(1 - s) * (1 - s), 2 * s * (1 - s), s * s};
        const f64 u[3] = {(1 - t) * (1 - t), 2 * t * (1 - t), t * t};
        f64 p[3] = {0, 0, 0};
        for (s32 r = 0; r < 3; ++r)
            for (s32 c = 0; c < 3; ++c) {
                // Neighbouring biquads share a control column: the first uses columns 0 to 2 and
                // the second 2 to 4. This keeps the surface closed between them.
                const core::vector3df q = control(r, 2 * biquad + c);
                p[0] += w[r] * u[c] * q.X;
                p[1] += w[r] * u[c] * q.Y;
                p[2] += w[r] * u[c] * q.Z;
            }
        // Patch vertices are rounded to whole units by the same rule as those of ordinary faces.
        return core::vector3df(f32(std::floor(p[0] + 0.5)), f32(std::floor(p[1] + 0.5)), f32(std::floor(p[2] + 0.5)));
    };
    // Vertices are stored biquad by biquad, then row by row: biquad 1, row 2, column 3 is vertex
    // 81 + 18 + 3 = 102.
    for (s32 biquad = 0; biquad < 2; ++biquad)
        for (s32 j = 0; j <= 8; ++j)
            for (s32 k = 0; k <= 8; ++k)
                EXPECT_TRUE(near(b->Vertices[size_t(biquad * 81 + j * 9 + k)].position,
                                 expected(biquad, j / 8.0, k / 8.0)))
                    << biquad << " " << j << " " << k;
    // First triangles of the first biquad: (0, 9, 10) and (0, 10, 1).
    EXPECT_EQ(std::vector<u16>(b->Indices.begin(), b->Indices.begin() + 6), (std::vector<u16>{0, 9, 10, 0, 10, 1}));
    // The second biquad's indices begin after the first one's 128 triangles and count from its own
    // first vertex, 81.
    EXPECT_EQ(b->Indices[128 * 3], 81u);
}

TEST_F(BSPLoaderTest, IndicesWrapAboveSixteenBits)
{
    q3::Level level = texturedLevel(1, 0);
    // 20 × 20 biquads each: 32,400 vertices per face, 97,200 in one buffer.
    q3::Face patch = level.addPatch(0, -1, 41, 41, 0, 0, 0, 4);
    // The variable is a copy of the face, so it stays valid when push_back moves the vector's
    // elements. Repeating the face grows the loaded buffer without adding vertices to the level.
    level.Faces.push_back(patch);
    level.Faces.push_back(patch);
    CQ3LevelMesh* mesh = load(level);
    ASSERT_NE(mesh, nullptr);
    const auto* b = static_cast<const SMeshBufferLightMap*>(mesh->meshForFrame(0)->meshBuffer(0));
    // All vertices are kept, although 16-bit indices can name only the first 65,536 of them.
    ASSERT_EQ(b->Vertices.size(), 97200u);
    // Three faces of 400 biquads, each with 128 triangles or 384 indices.
    ASSERT_EQ(b->Indices.size(), 3u * 400u * 384u);
    // The last biquad starts at vertex 97,119, stored as 97,119 − 65,536.
    EXPECT_EQ(b->Indices[b->Indices.size() - 384], u16(97119 - 65536));
}

TEST_F(BSPLoaderTest, AShaderFileGivesALevelMeshOfItsShaders)
{
    install(q3::standardPackage());
    io::IReadFile* file = files->createReadFile("scripts/fx.shader");
    IAnimatedMesh* mesh = loader->createMesh(file);
    file->releaseReference();
    ASSERT_NE(mesh, nullptr);
    // The test does not release this mesh itself; it goes on the fixture's list of held meshes.
    held.push_back(mesh);
    auto* level = dynamic_cast<CQ3LevelMesh*>(mesh);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->shaderCount(), 5u);
    EXPECT_NE(level->shaderByName("textures/fx/water", false), nullptr);
    // A level that was read has a mesh here even if it is empty. A script alone leaves null.
    EXPECT_EQ(level->meshForFrame(0), nullptr);
    // No level was read: the box is a zero box the level mesh keeps, and
    // setting one changes nothing.
    EXPECT_EQ(level->boundingBox(), core::aabbox3df(0, 0, 0, 0, 0, 0));
    level->setBoundingBox(core::aabbox3df(-5, -5, -5, 5, 5, 5));
    EXPECT_EQ(level->boundingBox(), core::aabbox3df(0, 0, 0, 0, 0, 0));
    EXPECT_TRUE(ulx::test::meshInvariantViolations(mesh, 4).empty());
}

TEST_F(BSPLoaderTest, ReleasedMeshesLeaveNullAndTheBoxFallsBackToZero)
{
    CQ3LevelMesh* level = loadStandard();
    ASSERT_NE(level, nullptr);
    const core::aabbox3df box = level->meshForFrame(0)->boundingBox();
    // The level mesh answers with the box of mesh 0, and setting the box further down reaches mesh
    // 0 as well.
    EXPECT_EQ(level->boundingBox(), box);
    // The box must have some extent, or the comparison above would also hold for two zero boxes.
    EXPECT_FALSE(box.Minimum == box.Maximum);
    level->setBoundingBox(core::aabbox3df(-1, -2, -3, 1, 2, 3));
    EXPECT_EQ(level->meshForFrame(0)->boundingBox(), core::aabbox3df(-1, -2, -3, 1, 2, 3));
    level->releaseMesh(1);
    EXPECT_EQ(level->meshForFrame(1), nullptr);
    EXPECT_NE(level->meshForFrame(0), nullptr);
    level->releaseMesh(0);
    // Releasing a mesh a second time, or an index outside the meshes on either side, has to change
    // nothing.
    level->releaseMesh(0);
    level->releaseMesh(7);
    level->releaseMesh(-1);
    EXPECT_EQ(level->meshForFrame(0), nullptr);
    EXPECT_EQ(level->boundingBox(), core::aabbox3df(0, 0, 0, 0, 0, 0));
    // With mesh 0 gone there is nothing left to take the new box, and the zero box it falls back
    // to must not be altered.
    level->setBoundingBox(core::aabbox3df(-5, -5, -5, 5, 5, 5));
    EXPECT_EQ(level->boundingBox(), core::aabbox3df(0, 0, 0, 0, 0, 0));
}

TEST_F(BSPLoaderTest, BoxesHoldTheirBuffersAndAMeshWithoutBuffersHasAZeroBox)
{
    CQ3LevelMesh* level = loadStandard();
    ASSERT_NE(level, nullptr);
    IMesh* plain = level->meshForFrame(0);
    // The union starts from the first buffer's box and not from a zero box, which would pull the
    // origin into the result.
    core::aabbox3df expected = plain->meshBuffer(0)->boundingBox();
    for (u32 i = 1; i < plain->meshBufferCount(); ++i)
        expected.includeBox(plain->meshBuffer(i)->boundingBox());
    EXPECT_EQ(plain->boundingBox(), expected);
    EXPECT_EQ(level->meshForFrame(2)->boundingBox(), core::aabbox3df(0, 0, 0, 0, 0, 0));
}

TEST_F(BSPLoaderTest, TextureIndicesOutsideTheTableCountAsNone)
{
    // With two textures a place is (lightmap + 1) × 3 + texture + 1. Texture 3 with lightmap 0
    // gives 3 + 4 = 7, and so does texture 0 with lightmap 1, 6 + 1 = 7.
    q3::Level level = texturedLevel(2, 2);
    // Texture 3 of 2 with lightmap 0 would name the place of texture 0
    // with lightmap 1 and join its buffer.
    level.addQuad(3, 0, 100, 0, 0);
    level.addQuad(0, 1, 0, 0, 0);
    // Past the table and below -1, with the last lightmap: the place these
    // name would lie past mesh 0's places. They count as no texture, whose
    // buffers have no texture and are removed.
    level.addQuad(50, 1, 20, 0, 0);
    level.addQuad(-7, 1, 40, 0, 0);
    // The two ends of the s32 range: adding 1 to the larger one would overflow, so the range has
    // to be tested before a place is computed.
    level.addQuad(0x7fffffff, -1, 60, 0, 0);
    level.addQuad(s32(0x80000000), 0, 80, 0, 0);
    CQ3LevelMesh* mesh = load(level);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->meshForFrame(0)->meshBufferCount(), 1u);
    // Four vertices mean that only the valid quad is in the buffer. Eight would show that the face
    // with texture 3 had joined it.
    EXPECT_EQ(mesh->meshForFrame(0)->meshBuffer(0)->vertexCount(), 4u);
    EXPECT_EQ(textureName(mesh->meshForFrame(0)->meshBuffer(0), 0), "textures/t/t0.jpg");
    EXPECT_EQ(textureName(mesh->meshForFrame(0)->meshBuffer(0), 1), "maps/probe.bsp.lightmap.1");
}

TEST_F(BSPLoaderTest, FacesWhoseRangesOrOffsetsLeaveTheirVerticesAddNothing)
{
    // Each entry damages one face record, or the offsets it uses, in a level of two quads with 8
    // vertices. Offsets count from the face's first vertex, so 4 is the first one past a quad's 0
    // to 3. A patch of 9 points starting at vertex 4 would need 13 vertices, and a width and
    // height of 1 << 16 multiply to 2^32, which is 0 in 32 bits.
    const struct
    {
        const char* what;
        void (*spoil)(q3::Level&, q3::Face&);
    } cases[] = {
        {"offset past the face's vertices",
         [](q3::Level& l, q3::Face& f) { l.MeshVertices[size_t(f.FirstMeshVertex) + 2] = 4; }},
        {"negative offset", [](q3::Level& l, q3::Face& f) { l.MeshVertices[size_t(f.FirstMeshVertex)] = -1; }},
        {"vertex range past the lump", [](q3::Level& l, q3::Face& f) { f.VertexCount = s32(l.Vertices.size()) + 1; }},
        {"negative first vertex", [](q3::Level&, q3::Face& f) { f.FirstVertex = -4; }},
        {"huge vertex count", [](q3::Level&, q3::Face& f) { f.VertexCount = 0x7fffffff; }},
        {"mesh-vertex range past the lump", [](q3::Level&, q3::Face& f) { f.FirstMeshVertex = 10; }},
        {"negative mesh-vertex count", [](q3::Level&, q3::Face& f) { f.MeshVertexCount = -6; }},
        {"patch with a negative width", [](q3::Level&, q3::Face& f) { f = {0, -1, 2, 0, 9, 0, 0, -1, -3, 3}; }},
        {"patch past the vertices", [](q3::Level&, q3::Face& f) { f = {0, -1, 2, 4, 9, 0, 0, -1, 3, 3}; }},
        {"patch with an oversized height", [](q3::Level&, q3::Face& f) { f = {0, -1, 2, 0, 9, 0, 0, -1, 3, 1 << 30}; }},
        {"patch whose area overflows", [](q3::Level&, q3::Face& f) { f = {0, -1, 2, 0, 9, 0, 0, -1, 1 << 16, 1 << 16}; }},
    };
    for (const auto& c : cases) {
        q3::Level level = texturedLevel(1, 0);
        // Both quads use the same texture and no lightmap, so they would share one buffer of 8
        // vertices. The first stays intact, and the 4 vertices expected below are its own.
        level.addQuad(0, -1, 0, 0, 0);
        level.addQuad(0, -1, 20, 0, 0);
        // The spoiler changes the face in place inside the level, so the level must not gain faces
        // while that reference is in use.
        c.spoil(level, level.Faces[1]);
        CQ3LevelMesh* mesh = load(level);
        ASSERT_NE(mesh, nullptr) << c.what;
        ASSERT_EQ(mesh->meshForFrame(0)->meshBufferCount(), 1u) << c.what;
        EXPECT_EQ(mesh->meshForFrame(0)->meshBuffer(0)->vertexCount(), 4u) << c.what;
    }
    // The logger keeps the lines of the whole loop, so the warning is looked for once at the end.
    EXPECT_TRUE(logger.has("Quake 3 level: a face names vertices outside its ranges and is left out: maps/probe.bsp",
                           ELL_WARNING));
}

TEST_F(BSPLoaderTest, FacesRepeatingTheirVerticesStopAtTheGeometryBudget)
{
    q3::Level level = texturedLevel(1, 0);
    q3::Face patch = level.addPatch(0, -1, 41, 41, 0, 0, 0, 4);
    // 3,000 faces of 32,400 vertices each would take 4.3 GB from 75 KB.
    for (int i = 0; i < 3000; ++i)
        level.Faces.push_back(patch);
    CQ3LevelMesh* mesh = load(level);
    ASSERT_NE(mesh, nullptr);
    const u32 vertices = mesh->meshForFrame(0)->meshBuffer(0)->vertexCount();
    // More than one face must get in: the budget limits the total and does not forbid faces that
    // share vertices.
    EXPECT_GT(vertices, 32400u);
    // The bound grows with the file: 64 bytes of vertices for each byte of it, plus 16 MiB so that
    // small files are not held too short.
    EXPECT_LT(u64(vertices) * sizeof(video::S3DVertex2TCoords), 64u * q3::write(level).size() + (16u << 20));
    // A face is added whole or not at all, so the count stays a multiple of one face's vertices.
    EXPECT_EQ(vertices % 32400u, 0u);
    EXPECT_TRUE(logger.has(
        "Quake 3 level: faces beyond the geometry the file can account for are left out: maps/probe.bsp",
        ELL_WARNING));
}

TEST_F(BSPLoaderTest, BadHeadersAndLumpsAreRefusedBeforeAnyRead)
{
    const q3::Package package = q3::standardPackage();
    install(package);
    const std::vector<u8> good = q3::write(package.level);
    // Magic and version take 8 bytes, so 6 are too few for a header. The 17 lump entries of 8
    // bytes follow and end at 144, which makes 100 bytes a cut table and 144 the first offset
    // where lump data can lie. In the overflow case offset and length add up to more than an s32
    // holds, and a wrapped, negative sum would slip under the file size.
    const struct
    {
        const char* what;
        void (*spoil)(std::vector<u8>&);
        const char* message;
    } cases[] = {
        {"magic", [](std::vector<u8>& b) { b[0] = 'X'; }, "Could not load .bsp file, unknown header."},
        {"version", [](std::vector<u8>& b) { b[4] = 47; }, "Could not load .bsp file, unknown header."},
        {"short header", [](std::vector<u8>& b) { b.resize(6); }, "Could not load .bsp file, unknown header."},
        {"cut lump table", [](std::vector<u8>& b) { b.resize(100); },
         "Could not load .bsp file, the lump table is cut short."},
        {"entity lump past the end", [](std::vector<u8>& b) { q3::setLump(b, 0, 144, 0x7fffff00); },
         "Could not load .bsp file, a lump lies outside the file."},
        {"negative offset", [](std::vector<u8>& b) { q3::setLump(b, 10, -8, 44); },
         "Could not load .bsp file, a lump lies outside the file."},
        {"negative length", [](std::vector<u8>& b) { q3::setLump(b, 13, 144, -104); },
         "Could not load .bsp file, a lump lies outside the file."},
        {"offset and length overflow", [](std::vector<u8>& b) { q3::setLump(b, 14, 0x7fffffff, 0x7fffffff); },
         "Could not load .bsp file, a lump lies outside the file."},
    };
    for (const auto& c : cases) {
        // Each case damages its own copy, so the faults do not add up.
        std::vector<u8> bytes = good;
        c.spoil(bytes);
        // Lines and levels are emptied together, so that entry i of one still belongs to entry i
        // of the other and an earlier case's message cannot satisfy this one.
        logger.lines.clear();
        logger.levels.clear();
        EXPECT_EQ(load(bytes), nullptr) << c.what;
        EXPECT_TRUE(logger.has(std::string(c.message) + ": maps/probe.bsp", ELL_ERROR)) << c.what;
    }

    // A file whose size promises more than it holds fails at the read.
    std::vector<u8> cut = good;
    cut.resize(cut.size() - 100);
    // The file reports the full size while holding 100 bytes less. The lump bounds are checked
    // against the reported size and pass, so the shortage shows only when a lump is read.
    ShortReadFile shortFile(cut, s32(good.size()), "maps/probe.bsp");
    EXPECT_EQ(loader->createMesh(&shortFile), nullptr);
    EXPECT_TRUE(logger.has("Could not load .bsp file, a lump is cut short.: maps/probe.bsp", ELL_ERROR));
}

TEST_F(BSPLoaderTest, OnlyWholeRecordsAreReadAndNamesStopAtSixtyFourBytes)
{
    q3::Level level = texturedLevel(1, 1);
    level.addQuad(0, 0, 0, 0, 0);
    std::vector<u8> bytes = q3::write(level);
    // The texture record's name runs into its flags: 64 bytes are kept.
    const u32 textureOffset = u32(bytes[16] | bytes[17] << 8);
    // The name textures/t/t0 has 13 characters. Filling from there to byte 72 overwrites its
    // terminator and the 8 bytes after the 64-byte name field, so no zero is left in the record to
    // end the name.
    std::fill(bytes.begin() + textureOffset + 13, bytes.begin() + textureOffset + 72, u8('x'));
    // The vertex lump one byte short of its last record, the lightmap lump
    // short of its only one.
    q3::setLump(bytes, 10, s32(bytes[88] | bytes[89] << 8 | bytes[90] << 16), 4 * 44 - 1);
    const s32 lightmapOffset = s32(bytes[120] | bytes[121] << 8 | bytes[122] << 16);
    // A lightmap is 128 × 128 × 3 = 49,152 bytes. One byte less holds no whole record, so none is
    // read.
    q3::setLump(bytes, 14, lightmapOffset, 128 * 128 * 3 - 1);
    CQ3LevelMesh* mesh = load(bytes);
    ASSERT_NE(mesh, nullptr);
    const std::string name = "textures/t/t0" + std::string(64 - 13, 'x');
    EXPECT_TRUE(logger.has("Loaded texture: " + name.substr(0, 64), ELL_INFORMATION));
    // Three vertices are left: the quad's range leaves the lump.
    EXPECT_EQ(mesh->meshForFrame(0)->meshBufferCount(), 0u);
    EXPECT_EQ(driver->findTextureByName("maps/probe.bsp.lightmap.0"), nullptr);
}

TEST_F(BSPLoaderTest, WithoutADriverNothingIsTexturedAndNothingKept)
{
    const q3::Package package = q3::standardPackage();
    install(package);
    const std::vector<u8> bytes = q3::write(package.level);
    // The level mesh is made directly, because the fixture's loader comes with a driver and this
    // test needs none.
    auto* level = new CQ3LevelMesh(files, nullptr);
    io::IReadFile* file = io::makeMemoryReadFile(bytes.data(), s32(bytes.size()), "maps/probe.bsp", false);
    EXPECT_TRUE(level->loadFile(file));
    file->releaseReference();
    // No driver means no textures, and buffers without one are removed from mesh 0.
    EXPECT_EQ(level->meshForFrame(0)->meshBufferCount(), 0u);
    // Even the textureless buffer that mesh 1 keeps when there is a driver is absent here.
    EXPECT_EQ(level->meshForFrame(1)->meshBufferCount(), 0u);
    EXPECT_TRUE(ulx::test::meshInvariantViolations(level, 4).empty());
    level->releaseReference();
}

TEST_F(BSPLoaderTest, CutAndFlippedLevelsFailCleanlyOrLoadSoundMeshes)
{
    const q3::Package package = q3::standardPackage();
    install(package);
    const std::vector<u8> bytes = q3::write(package.level);
    ulx::test::RobustnessPlan plan = ulx::test::robustnessPlan(bytes.size());
    // The step between cuts is raised to at least 1/48 of the file, which limits the number of
    // shortened levels to about 48 however large the level is.
    plan.cutStep = std::max<u32>(plan.cutStep, u32(bytes.size() / 48));
    const ulx::test::RobustnessResult result = ulx::test::runLoaderRobustness(
        [&] { return new CBSPMeshFileLoader(manager, files); }, bytes, "maps/probe.bsp", plan);
    // The undamaged level has to load, or a run in which nothing loads would pass as one without
    // problems.
    EXPECT_TRUE(result.fixtureLoaded);
    EXPECT_TRUE(result.problems.empty()) << result.problems.front();
}

} // namespace
} // namespace ulx::scene::test

// The octree node: when cells split, the plane test of the collection,
// rebuilds on attribute reading, passes by material renderer, debug views
// once per frame, buffers of other vertex and index kinds, buffers without
// indices, and an oracle of a grid of cubes seen along a camera path.

#include "scene/CDynamicMeshBuffer.h"
#include "scene/IMeshCache.h"
#include "scene/SAnimatedMesh.h"
#include "scene/nodes/COctTreeSceneNode.h"

#include "StockNodeTestSupport.h"
#include "support/RecordingLogger.h"

#include <set>
#include <tuple>

namespace ulx::scene::test {
namespace {

using Triangle = std::tuple<s32, u16, u16, u16>;

// `count` unit triangles on a grid 2 units apart, in one standard buffer.
CMeshBuffer<video::S3DVertex>* strip(u32 count, video::EMaterialType type = video::EMT_SOLID)
{
    // The caller owns the new buffer's one reference. The tests pass it straight to meshWith,
    // which takes that reference over.
    auto* buffer = new CMeshBuffer<video::S3DVertex>();
    buffer->Material.Type = type;
    for (u32 t = 0; t < count; ++t) {
        // Sixteen triangles go in a row: t = 17 is column 1 of row 1, so x = 2 and y = 2. Legs of
        // length 1 on a step of 2 keep the triangles apart, so none shares a corner with its
        // neighbour.
        const f32 x = f32(t % 16) * 2.0f, y = f32(t / 16) * 2.0f;
        buffer->Vertices.append(video::S3DVertex(x, y, 0, 0, 1, 0, video::SColor(0xffffffff), 0, 0));
        buffer->Vertices.append(video::S3DVertex(x + 1, y, 0, 0, 1, 0, video::SColor(0xffffffff), 1, 0));
        buffer->Vertices.append(video::S3DVertex(x, y + 1, 0, 0, 1, 0, video::SColor(0xffffffff), 0, 1));
        // Each triangle has three vertices of its own, so indices and vertices stay equal in
        // number. The cast to u16 holds up to 21845 triangles; the largest strip here has 300 and
        // ends at index 899.
        for (u16 k = 0; k < 3; ++k)
            buffer->Indices.append(u16(3 * t + k));
    }
    buffer->recalculateBoundingBox();
    return buffer;
}

// Takes over the creation reference of each buffer given. The caller must not release the buffers
// afterwards, but does own the returned mesh and has to release it.
SMesh* meshWith(std::initializer_list<IMeshBuffer*> buffers)
{
    auto* mesh = new SMesh();
    for (IMeshBuffer* b : buffers) {
        mesh->addMeshBuffer(b);
        // The release has to follow the add: before it, the mesh would hold nothing yet and the
        // buffer could be destroyed.
        b->releaseReference();
    }
    mesh->recalculateBoundingBox();
    return mesh;
}

class OctTreeNodeTest : public StockNodeTest
{
protected:
    // Creates the node through the manager, as an application would, and casts down to the
    // concrete class to reach counters such as cellCount and buildCount. A wrong type is recorded
    // as a failure here; ASSERT cannot be used in a function that returns a value.
    COctTreeSceneNode* node(IMesh* mesh, s32 minimal)
    {
        auto* n = dynamic_cast<COctTreeSceneNode*>(manager->addOctTreeNode(mesh, nullptr, -1, minimal, true));
        EXPECT_NE(n, nullptr);
        return n;
    }
};

// The two table cases straddle the minimum of 512: 170 triangles bring 510 indices and as many
// vertices, 171 bring 513. The third case is over the minimum too, but has no size to divide.
TEST_F(OctTreeNodeTest, CellsSplitOnlyAboveTheMinimumAndWithExtent)
{
    const struct
    {
        u32 triangles;
        bool split;
    } cases[] = {{170, false}, {171, true}};
    for (const auto& c : cases) {
        SMesh* mesh = meshWith({strip(c.triangles)});
        COctTreeSceneNode* n = node(mesh, 512);
        // The root counts as a cell, so an unsplit tree answers 1 and anything above that means a
        // split.
        EXPECT_EQ(n->cellCount() > 1, c.split) << c.triangles;
        EXPECT_EQ(n->typeId(), makeNodeTypeId('o', 'c', 't', 't'));
        mesh->releaseReference();
    }
    // 171 triangles on one point: no extent, no split.
    auto* point = new CMeshBuffer<video::S3DVertex>();
    // Again 513 indices, the number that did split above. The position is thus the only thing that
    // can keep this tree at one cell.
    for (u32 i = 0; i < 171 * 3; ++i) {
        point->Vertices.append(video::S3DVertex(5, 5, 5, 0, 1, 0, video::SColor(0xffffffff), 0, 0));
        point->Indices.append(u16(i));
    }
    SMesh* flat = meshWith({point});
    EXPECT_EQ(node(flat, 512)->cellCount(), 1);
    flat->releaseReference();
}

TEST_F(OctTreeNodeTest, ACellTouchingAPlaneIsNotSkipped)
{
    // All planes start as y = 1000 with the outside above it. The boxes below reach y = 1 at most,
    // so these planes reject nothing and the one replaced plane alone decides each case.
    SCameraFrustum frustum;
    for (core::plane3df& p : frustum.planes)
        p = core::plane3df(core::vector3df(0, 1, 0), -1000.0f);
    // Plane x = 10 facing +x: outside where x > 10.
    frustum.planes[SCameraFrustum::EFP_LEFT] = core::plane3df(core::vector3df(1, 0, 0), -10.0f);
    // A box is skipped only if its corner nearest the inner side is strictly outside. Starting at
    // x = 10 gives a distance of 10 - 10 = 0 and is kept, starting at 10.5 gives 0.5 and is
    // skipped. The box from 9 to 11 straddles the plane and is kept.
    const struct
    {
        core::aabbox3df box;
        bool skipped;
    } cases[] = {
        {core::aabbox3df(10, 0, 0, 12, 1, 1), false},
        {core::aabbox3df(10.5f, 0, 0, 12, 1, 1), true},
        {core::aabbox3df(0, 0, 0, 9, 1, 1), false},
        {core::aabbox3df(9, 0, 0, 11, 1, 1), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OctTree<video::S3DVertex>::outsideOnePlane(c.box, frustum), c.skipped) << c.box.Minimum.X;
}

TEST_F(OctTreeNodeTest, UnchangedMeshAndMinimumDoNotRebuild)
{
    SMesh* mesh = meshWith({strip(300)});
    // The mesh cache stores animated meshes, so the static mesh is wrapped before it is added. The
    // cached name is what the node can then write for its mesh and find it by again when reading.
    auto* animated = new SAnimatedMesh(mesh, EAMT_UNKNOWN);
    manager->meshCache()->addMesh("strip.mesh", animated);
    animated->releaseReference();
    COctTreeSceneNode* n = node(mesh, 64);
    // Creating the node builds the tree once; the later counts are measured against this.
    EXPECT_EQ(n->buildCount(), 1u);
    io::IAttributes* attributes = fileSystem->createEmptyAttributes(driver);
    n->writeAttributes(attributes);
    EXPECT_STREQ(attributes->fetchString("Mesh").c_str(), "strip.mesh");
    EXPECT_EQ(attributes->fetchInt("MinimalPolysPerNode"), 64);
    // Reads back just what was written: the name leads to the same mesh and the minimum is still
    // 64, so the tree must be kept.
    n->readAttributes(attributes);
    EXPECT_EQ(n->buildCount(), 1u);
    // One changed value is enough. The mesh name stays the same, and going from 64 to 32 must
    // cause exactly one more build, from 1 to 2.
    attributes->storeInt("MinimalPolysPerNode", 32);
    n->readAttributes(attributes);
    EXPECT_EQ(n->buildCount(), 2u);
    EXPECT_EQ(n->minimalPolysPerNode(), 32);
    attributes->releaseReference();
    mesh->releaseReference();
}

TEST_F(OctTreeNodeTest, PassesFollowTheMaterialRenderersAndDebugViewsDrawOncePerFrame)
{
    // The test driver is told which material types count as transparent. This has to be in place
    // before the frame, since the node's choice of passes depends on it.
    driver->setTransparent(video::EMT_TRANS_ADD, true);
    SMesh* mesh = meshWith({strip(10), strip(10, video::EMT_TRANS_ADD), strip(10, video::EMaterialType(99))});
    // Each buffer brings 30 indices against a minimum of 4, so the tree may split and there are
    // cell boxes to see in the debug view.
    COctTreeSceneNode* n = node(mesh, 4);
    n->setDebugDataVisible(1 | 32);
    drawFrame();
    // The passes are listed in the order of drawing. The transparent buffer is the middle one in
    // the mesh but has to come last here.
    std::vector<s32> passes;
    for (const auto& p : driver->primitives)
        passes.push_back(p.pass);
    // The material without a renderer draws with the solid ones.
    EXPECT_EQ(passes, (std::vector<s32>{ESNRP_SOLID, ESNRP_SOLID, ESNRP_TRANSPARENT}));
    // Boxes are told apart by colour alone, and each comparison adds 0 or 1. The node is drawn in
    // two passes of this frame, so a debug view drawn in both would give two node boxes and a box
    // outside the solid pass.
    u32 nodeBoxes = 0, cellBoxes = 0;
    for (const auto& b : driver->boxes3D) {
        EXPECT_EQ(b.pass, ESNRP_SOLID);
        nodeBoxes += b.color.color == 0x00ff0000;
        cellBoxes += b.color.color == 0xffffffff;
    }
    EXPECT_EQ(nodeBoxes, 1u);
    EXPECT_GE(cellBoxes, 1u);
    // The count of cells is an upper limit and not an exact number, as cells outside the view need
    // no box.
    EXPECT_LE(cellBoxes, u32(n->cellCount()));
    EXPECT_EQ(n->materialCount(), 3u);
    // Index 3 is one past the last of the three materials and must give null instead of reading
    // beyond the list.
    EXPECT_EQ(n->material(3), nullptr);
    mesh->releaseReference();
}

TEST_F(OctTreeNodeTest, BuffersAreReadByTheirOwnVertexAndIndexKinds)
{
    // The logger has to exist before the node is created, because the warning about the omitted
    // buffer comes while the tree is built.
    ulx::test::RecordingLogger logger;
    auto* first = strip(4);
    auto* second = new CMeshBuffer<video::S3DVertex2TCoords>();
    for (u32 i = 0; i < 3; ++i) {
        video::S3DVertex2TCoords v;
        // The height of 7 marks this buffer's vertices, so they can be recognised among the drawn
        // primitives below.
        v.position.set(f32(i), 7, 0);
        v.texCoords2.set(9, 9);
        second->Vertices.append(v);
        second->Indices.append(u16(i));
    }
    // Both buffers have 32-bit indices, but only the values matter: 0 to 2 fit into 16 bits and
    // the buffer is kept, whereas 69999 is above 65535 and its buffer is left out.
    auto* wide = new CDynamicMeshBuffer(video::EVT_TANGENTS, video::EIT_32BIT);
    auto* tooWide = new CDynamicMeshBuffer(video::EVT_STANDARD, video::EIT_32BIT);
    // The count is set first so that there is storage to write to. The vertices are then written
    // through a typed pointer, whose step is the size of a tangent vertex.
    wide->vertexBuffer().setCount(3);
    for (u32 i = 0; i < 3; ++i) {
        auto* t = static_cast<video::S3DVertexTangents*>(wide->vertexBuffer().pointer()) + i;
        *t = video::S3DVertexTangents(core::vector3df(f32(i), 0, 3), core::vector3df(0, 1, 0),
                                      video::SColor(0xffffffff), core::vector2df(0, 0), core::vector3df(1, 2, 3));
        wide->indexBuffer().append(i);
    }
    // The vertices must reach index 69999, so that the buffer is valid in itself and only the
    // index width speaks against it. Cut to 16 bits, that index would become 4463 and silently
    // name another vertex.
    for (u32 i = 0; i < 70000; ++i)
        tooWide->vertexBuffer().append(video::S3DVertex());
    for (u32 i : {0u, 1u, 69999u})
        tooWide->indexBuffer().append(i);
    SMesh* mesh = meshWith({first, second, wide, tooWide});
    COctTreeSceneNode* n = node(mesh, 512);
    // The node has one vertex type for the whole mesh, here that of the first buffer. The other
    // kinds are converted to it, which is why the driver receives standard vertices for all three.
    EXPECT_EQ(n->vertexType(), video::EVT_STANDARD);
    EXPECT_EQ(n->materialCount(), 3u);
    EXPECT_TRUE(logger.has("Octree: a mesh buffer whose indices do not fit 16 bits is left out", ELL_WARNING));
    drawFrame();
    // ASSERT stops the test here on a wrong count, since the lines below index into the list.
    ASSERT_EQ(driver->primitives.size(), 3u);
    const auto& converted = driver->primitives[1];
    ASSERT_EQ(converted.vertexCount, 3u);
    ASSERT_EQ(converted.standardVertices.size(), 3u);
    // Later vertices are checked on purpose: the first would come out right even if the buffer
    // were read with the wrong vertex size. Primitives follow buffer order, so number 2 is the
    // tangent buffer.
    EXPECT_EQ(converted.standardVertices[2].position, core::vector3df(2, 7, 0));
    EXPECT_EQ(driver->primitives[2].standardVertices[1].position, core::vector3df(1, 0, 3));
    mesh->releaseReference();
}

TEST_F(OctTreeNodeTest, BuffersWithoutIndicesBuildAnEmptyTreeThatDrawsNothing)
{
    auto* a = strip(3);
    // The vertices stay, so it is the absence of indices that keeps the buffer from giving a
    // material.
    a->Indices.clearAll();
    auto* b = strip(2);
    b->Indices.clearAll();
    SMesh* mesh = meshWith({a, b});
    COctTreeSceneNode* n = node(mesh, 1);
    EXPECT_EQ(n->materialCount(), 0u);
    drawFrame();
    // Without materials the node registers for no pass; drawn directly, its
    // tree's root holds no chunks and gives nothing.
    n->draw();
    // Stands after both the frame and the direct draw, so neither may have drawn anything.
    EXPECT_TRUE(driver->primitives.empty());
    // Without a buffer there is none to take a vertex type from, and the node answers -1. The
    // frame after it has no expectation of its own; it has to run through with both empty nodes in
    // the scene.
    SMesh* none = new SMesh();
    COctTreeSceneNode* empty = node(none, 1);
    EXPECT_EQ(empty->vertexType(), -1);
    drawFrame();
    mesh->releaseReference();
    none->releaseReference();
}

// A grid of cubes of 12 triangles each, alternating two materials.
SMesh* cubeGrid(u32 side)
{
    // With side = 8 the 512 cubes divide evenly: 256 cubes, 2048 vertices and 9216 indices in each
    // buffer. Both span the whole grid, so cells commonly hold triangles of both materials.
    auto* a = new CMeshBuffer<video::S3DVertex>();
    auto* b = new CMeshBuffer<video::S3DVertex>();
    b->Material.Lighting = false;
    static const u16 faces[36] = {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 0, 4, 5, 0, 5, 1,
                                  3, 2, 6, 3, 6, 7, 0, 3, 7, 0, 7, 4, 1, 5, 6, 1, 6, 2};
    for (u32 x = 0; x < side; ++x)
        for (u32 y = 0; y < side; ++y)
            for (u32 z = 0; z < side; ++z) {
                // The parity of the three coordinates gives a checkerboard in space: neighbours
                // along an axis are in different buffers.
                auto* buffer = (x + y + z) % 2 ? b : a;
                // Taken before the eight corners are appended, so it is the index of this cube's
                // corner 0. It fits into u16 for sides up to 25.
                const u16 base = u16(buffer->Vertices.size());
                // The cubes have edges of 4 on a step of 10, leaving gaps of 6. For side 8 the
                // grid runs from -40 to 34 in X and Y and from 0 to 74 in Z.
                const core::vector3df o(f32(x) * 10 - 40, f32(y) * 10 - 40, f32(z) * 10);
                // Corners 0 to 3 go round the square at the lower Z: (0,0), (4,0), (4,4), (0,4).
                // The exclusive or makes this a circuit instead of a zigzag, and the face table
                // relies on it. Corners 4 to 7 repeat the circuit at Z + 4.
                for (u32 k = 0; k < 8; ++k)
                    buffer->Vertices.append(video::S3DVertex(o.X + ((k & 1) ^ ((k >> 1) & 1)) * 4, o.Y + ((k >> 1) & 1) * 4,
                                                             o.Z + ((k >> 2) & 1) * 4, 0, 1, 0,
                                                             video::SColor(0xffffffff), 0, 0));
                for (u16 i : faces)
                    buffer->Indices.append(u16(base + i));
            }
    a->recalculateBoundingBox();
    b->recalculateBoundingBox();
    return meshWith({a, b});
}

TEST_F(OctTreeNodeTest, OracleGridSeenAlongACameraPath)
{
    SMesh* grid = cubeGrid(8);
    COctTreeSceneNode* n = node(grid, 48);
    // More than 8 cells means a tree that really split. With the root alone, the comparison below
    // would pass without testing any culling between cells.
    ASSERT_GT(n->cellCount(), 8);
    // Pairs of eye and target: from the front, the side and above, from within the grid, from
    // beyond it looking away, and from within looking down. Looking away must give an empty set on
    // both sides.
    const core::vector3df path[][2] = {
        {{0, 0, -60}, {0, 0, 0}},    {{-80, 10, 20}, {0, 0, 40}}, {{0, 90, 40}, {0, 0, 40}},
        {{10, 10, 35}, {60, 10, 35}}, {{0, 0, 200}, {0, 0, 300}}, {{-5, -5, 30}, {-5, -40, 30}},
    };
    for (const auto& eye : path) {
        camera->setPosition(eye[0]);
        camera->setTarget(eye[1]);
        drawFrame();
        // Read after the frame, so that the walk below uses the same planes the node was culled
        // with.
        const SCameraFrustum& frustum = *camera->viewFrustum();

        // What the cells say: triangles of every cell not wholly outside a
        // plane, walked here from the tree's root.
        std::set<Triangle> expected;
        std::vector<const OctTree<video::S3DVertex>::SCell*> stack;
        // The tree is private to the node; the node is at the identity, so
        // its space is the world's. Rebuild the same tree from the same
        // chunks for the walk.
        std::vector<OctTree<video::S3DVertex>::SMeshChunk> chunks(2);
        // The chunks are numbered like the buffers, so an entry's position in a cell's chunk list
        // can serve as its material in the expected triangles.
        for (u32 i = 0; i < 2; ++i) {
            const auto* buffer = static_cast<const CMeshBuffer<video::S3DVertex>*>(grid->meshBuffer(i));
            chunks[i].vertices = buffer->Vertices;
            chunks[i].indices = buffer->Indices;
            chunks[i].materialId = s32(i);
        }
        // The minimum must equal the one given to the node. Another value would give other cells,
        // and with them another set of triangles.
        OctTree<video::S3DVertex> tree(chunks, 48);
        stack.push_back(&tree.root());
        while (!stack.empty()) {
            const auto* cell = stack.back();
            stack.pop_back();
            // Leaving out a cell leaves out everything below it, because its children are not
            // pushed.
            if (OctTree<video::S3DVertex>::outsideOnePlane(cell->box, frustum))
                continue;
            // Inner cells can hold triangles as well as leaves, so a cell's own chunks are read
            // and its children are visited too. Either may be absent, hence the null tests.
            if (cell->indexChunks)
                for (size_t c = 0; c < cell->indexChunks->size(); ++c) {
                    const auto& idx = (*cell->indexChunks)[c].indices;
                    for (size_t t = 0; t + 2 < idx.size(); t += 3)
                        expected.insert({s32(c), idx[t], idx[t + 1], idx[t + 2]});
                }
            for (const auto& child : cell->children)
                if (child)
                    stack.push_back(child.get());
        }

        std::set<Triangle> drawn;
        std::vector<s32> drawsPerMaterial(2, 0);
        for (const auto& p : driver->primitives) {
            // Both buffers have 2048 vertices, so the count alone does not identify the material.
            // The first vertex does: (-40, -40, 0) for one and (-40, -40, 10) for the other. This
            // works because the whole vertex array is passed with each draw and only the indices
            // are selected.
            s32 material = -1;
            for (u32 i = 0; i < 2; ++i)
                if (p.vertexCount == grid->meshBuffer(i)->vertexCount() &&
                    p.standardVertices[0].position == grid->meshBuffer(i)->position(0))
                    material = s32(i);
            ASSERT_GE(material, 0);
            ++drawsPerMaterial[size_t(material)];
            const u16* idx = static_cast<const u16*>(p.indices);
            for (u32 t = 0; t < p.primitiveCount; ++t)
                drawn.insert({material, idx[3 * t], idx[3 * t + 1], idx[3 * t + 2]});
        }
        // Equality works both ways: a missing triangle fails as much as one from a cell that
        // should have been skipped. A set hides repeats, so the number of draws per material is
        // limited separately; zero is allowed when nothing of it is seen.
        EXPECT_EQ(drawn, expected) << eye[0].X << " " << eye[0].Y << " " << eye[0].Z;
        for (s32 d : drawsPerMaterial)
            EXPECT_LE(d, 1);

        // Every triangle inside the frustum by a brute-force test is drawn.
        for (u32 m = 0; m < 2; ++m) {
            // The comparison above uses the same tree and plane test as the node, so an error in
            // them would show on both sides. This check reads only the mesh and the planes.
            const IMeshBuffer* buffer = grid->meshBuffer(m);
            for (u32 t = 0; t < buffer->indexCount(); t += 3) {
                // All three corners must be inside every plane, with the plane itself counted as
                // inside. A triangle that is partly visible is not asked for here, and extra drawn
                // ones are no error, since cells are drawn whole.
                bool inside = true;
                for (u32 k = 0; k < 3 && inside; ++k)
                    for (const core::plane3df& plane : frustum.planes)
                        inside = inside && plane.Normal.dot(buffer->position(buffer->indices()[t + k])) + plane.D <= 0;
                if (inside) {
                    EXPECT_TRUE(drawn.count({s32(m), buffer->indices()[t], buffer->indices()[t + 1],
                                             buffer->indices()[t + 2]}))
                        << "triangle " << t / 3 << " of buffer " << m;
                }
            }
        }
    }
    grid->releaseReference();
}

} // namespace
} // namespace ulx::scene::test

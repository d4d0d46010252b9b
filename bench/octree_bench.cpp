// The octree node's tree on a generated 1,000,000-triangle mesh (16 buffers
// of a bumpy grid): building, and per frame culling against a camera's
// frustum along a path with the visible indices copied, beside Bullet's
// btDbvt holding the same triangles' boxes queried with the six planes
// (collideKDOP, indices copied the same way) and beside a per-buffer box
// test. Then the Quake 3 shader node's stage programs: 200 nodes of a
// generated level, three stages each, drawn per frame on the null driver.

#include "scene/CMeshBuffer.h"
#include "scene/CSceneManager.h"
#include "scene/SCameraFrustum.h"
#include "scene/loaders/CBSPMeshFileLoader.h"
#include "scene/loaders/CQ3LevelMesh.h"
#include "scene/nodes/CQuake3ShaderSceneNode.h"
#include "scene/nodes/OctTree.h"
#include "tests/support/InMemoryFileSystem.h"
#include "tests/support/Q3LevelBuilder.h"
#include "video/CNullDriver.h"

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace ulx;

namespace {

using Tree = OctTree<video::S3DVertex>;

// 16 buffers of 125 × 250 quads: 62,500 triangles each.
const std::vector<Tree::SMeshChunk>& chunks()
{
    // Generated once and shared by the octree, Bullet and per-buffer runs, so that all of them
    // cull the same triangles.
    static const std::vector<Tree::SMeshChunk> out = [] {
        std::vector<Tree::SMeshChunk> c(16);
        for (u32 b = 0; b < 16; ++b) {
            // Sets the buffers out four by four. Each covers 125 x 2 = 250 units in x and 250 x 2
            // = 500 in z, so they adjoin without overlap. Buffer 5, for example, starts at x =
            // 250, z = 500.
            const f32 ox = f32(b % 4) * 250, oz = f32(b / 4) * 500;
            for (u32 z = 0; z <= 250; ++z)
                for (u32 x = 0; x <= 125; ++x) {
                    const f32 y = 3.0f * std::sin(f32(x) * 0.3f) * std::cos(f32(z) * 0.2f);
                    c[b].vertices.append(video::S3DVertex(ox + f32(x) * 2, y, oz + f32(z) * 2, 0, 1, 0,
                                                          video::SColor(0xffffffff), 0, 0));
                }
            for (u32 z = 0; z < 250; ++z)
                for (u32 x = 0; x < 125; ++x) {
                    // A row has 126 vertices, one more than its quads, so i + 126 is the vertex
                    // one row on. The last quad starts at 31,498 and reaches 31,625, the last of
                    // the 31,626 vertices, well inside 16 bits.
                    const u16 i = u16(z * 126 + x);
                    for (const u16 k : {i, u16(i + 126), u16(i + 1), u16(i + 1), u16(i + 126), u16(i + 127)})
                        c[b].indices.append(k);
                }
            c[b].materialId = s32(b);
        }
        return c;
    }();
    return out;
}

// 32 views from an ellipse around the middle of the mesh at height 40. Each looks at the ground
// 0.6 radians further along, so the camera faces roughly where it travels. The steps of 0.2 reach
// 6.2 radians, just short of a full turn, so repeating the path makes no large jump.
std::vector<scene::SCameraFrustum> cameraPath()
{
    std::vector<scene::SCameraFrustum> path;
    core::matrix4 projection;
    projection.buildProjectionMatrixPerspectiveFovLH(1.2f, 4.0f / 3.0f, 1.0f, 600.0f);
    for (u32 i = 0; i < 32; ++i) {
        const f32 a = f32(i) * 0.2f;
        const core::vector3df eye(500 + 300 * std::cos(a), 40, 1000 + 600 * std::sin(a));
        const core::vector3df target(500 + 300 * std::cos(a + 0.6f), 0, 1000 + 600 * std::sin(a + 0.6f));
        core::matrix4 view;
        view.buildCameraLookAtMatrixLH(eye, target, core::vector3df(0, 1, 0));
        scene::SCameraFrustum f;
        f.cameraPosition = eye;
        f.setFromMatrix(projection * view);
        path.push_back(f);
    }
    return path;
}

void BM_OctreeBuild(benchmark::State& state)
{
    const auto& c = chunks();
    for (auto _ : state) {
        // The tree is also destroyed inside the loop, so the figure covers building and teardown.
        // The chunks are fetched before it and stay untimed.
        Tree tree(c, 512);
        benchmark::DoNotOptimize(tree.cellCount());
    }
}

void BM_OctreeCullAndCopy(benchmark::State& state)
{
    // Built with the same 512 as in the build benchmark, so both runs concern the same tree.
    Tree tree(chunks(), 512);
    const auto path = cameraPath();
    size_t frame = 0;
    u64 indices = 0;
    for (auto _ : state) {
        // Starts the path again after 32 frames. The iteration count need not be a multiple of 32,
        // so the average below may include part of a lap.
        tree.collectVisibleIndices(path[frame++ % path.size()]);
        for (const auto& o : tree.outputs())
            indices += u64(o.count);
    }
    state.counters["indices/frame"] = benchmark::Counter(f64(indices), benchmark::Counter::kAvgIterations);
}

// Receives each leaf that collideKDOP lets through and appends its triangle to the output of its
// chunk. outputs must be set before the query.
struct SCollect : btDbvt::ICollide
{
    std::vector<std::vector<u16>>* outputs;
    void Process(const btDbvtNode* leaf) override
    {
        // The data pointer is a packed number and is never dereferenced: the chunk sits above bit
        // 20, the triangle in the low 20 bits. Chunk 3, triangle 5 is stored as 3,145,733. Chunk
        // 0, triangle 0 gives a null pointer, which is a valid entry here.
        const uintptr_t id = reinterpret_cast<uintptr_t>(leaf->data);
        const u32 chunk = u32(id >> 20), triangle = u32(id & 0xfffff);
        const auto& source = chunks()[chunk].indices;
        auto& out = (*outputs)[chunk];
        out.insert(out.end(), {source[3 * triangle], source[3 * triangle + 1], source[3 * triangle + 2]});
    }
};

void BM_BulletDbvtCullAndCopy(benchmark::State& state)
{
    btDbvt tree;
    const auto& c = chunks();
    for (u32 k = 0; k < c.size(); ++k)
        for (u32 t = 0; t * 3 < c[k].indices.size(); ++t) {
            // The box starts at the first corner rather than empty, so no point outside the
            // triangle can stretch it.
            core::aabbox3df box(c[k].vertices[c[k].indices[3 * t]].position);
            box.includePoint(c[k].vertices[c[k].indices[3 * t + 1]].position);
            box.includePoint(c[k].vertices[c[k].indices[3 * t + 2]].position);
            // One leaf per triangle. The 20 bits for t allow 1,048,576 triangles per chunk; the
            // chunks have 62,500.
            tree.insert(btDbvtVolume::FromMM(btVector3(box.Minimum.X, box.Minimum.Y, box.Minimum.Z),
                                             btVector3(box.Maximum.X, box.Maximum.Y, box.Maximum.Z)),
                        reinterpret_cast<void*>(uintptr_t(k) << 20 | t));
        }
    // Rebuilds the tree from the top after the single insertions, before timing starts, so that
    // the queries run on an optimised tree.
    tree.optimizeTopDown();
    const auto path = cameraPath();
    std::vector<std::vector<u16>> outputs(c.size());
    // Every chunk has the same 187,500 indices, so the first one's size fits all. With this room
    // reserved, and kept by clear(), no frame has to allocate for its output.
    for (auto& o : outputs)
        o.reserve(c[0].indices.size());
    SCollect collect;
    collect.outputs = &outputs;
    size_t frame = 0;
    u64 indices = 0;
    for (auto _ : state) {
        const scene::SCameraFrustum& f = path[frame++ % path.size()];
        // Bullet keeps what lies on the positive side; our planes face out.
        btVector3 normals[6];
        btScalar offsets[6];
        for (u32 p = 0; p < 6; ++p) {
            // Normal and distance are both negated, which flips the side without moving the plane.
            // With normal (1, 0, 0) and D = -10, a point at x = 4 gives -6, inside for the engine;
            // negated it gives 6, which Bullet keeps.
            normals[p] = btVector3(-f.planes[p].Normal.X, -f.planes[p].Normal.Y, -f.planes[p].Normal.Z);
            offsets[p] = -f.planes[p].D;
        }
        for (auto& o : outputs)
            o.clear();
        btDbvt::collideKDOP(tree.m_root, normals, offsets, 6, collect);
        for (const auto& o : outputs)
            indices += o.size();
    }
    state.counters["indices/frame"] = benchmark::Counter(f64(indices), benchmark::Counter::kAvgIterations);
}

// The coarse baseline: one box test per buffer, and a buffer that passes is copied whole, 187,500
// indices at a time. The boxes are computed before the loop.
void BM_PerBufferBoxCullAndCopy(benchmark::State& state)
{
    const auto& c = chunks();
    std::vector<core::aabbox3df> boxes;
    for (const auto& chunk : c) {
        core::aabbox3df box(chunk.vertices[0].position);
        for (const auto& v : chunk.vertices)
            box.includePoint(v.position);
        boxes.push_back(box);
    }
    std::vector<std::vector<u16>> outputs(c.size());
    const auto path = cameraPath();
    size_t frame = 0;
    u64 indices = 0;
    for (auto _ : state) {
        const scene::SCameraFrustum& f = path[frame++ % path.size()];
        for (size_t b = 0; b < c.size(); ++b) {
            // Needed for hidden buffers: assign is skipped for them, and without the clear their
            // indices from an earlier frame would be counted again.
            outputs[b].clear();
            // Rejects a box only when it lies wholly outside a single plane, so a box near a
            // frustum corner may pass although nothing in it is visible.
            if (!Tree::outsideOnePlane(boxes[b], f))
                outputs[b].assign(c[b].indices.begin(), c[b].indices.end());
            indices += outputs[b].size();
        }
    }
    state.counters["indices/frame"] = benchmark::Counter(f64(indices), benchmark::Counter::kAvgIterations);
}

// 200 shader faces of a 5 × 3 patch each (162 vertices), one shader of
// three stages: a wave colour with a scroll, a deformation wave with an
// environment mapping, a rotation with a stretch.
void BM_Q3ShaderStagePrograms(benchmark::State& state)
{
    auto* files = new test::InMemoryFileSystem();
    video::IVideoDriver* driver = video::makeNullDriver(files, core::size2du(64, 64));
    // The image and the shader script are in the memory file system before the level is loaded,
    // and the script's shader name matches the texture name given to the level below.
    files->addFile("textures/b/a.tga", test::q3::imageFile(driver, "a.tga", video::SColor(0xff808080)));
    files->addFile("scripts/b.shader",
                   test::q3::crlf("textures/b/s\n{\n\tdeformvertexes wave 100 sin 0 2 0 0.5\n"
                                  "\t{\n\t\tmap textures/b/a.tga\n\t\trgbgen wave sin 0.5 0.5 0 1\n"
                                  "\t\ttcmod scroll 0.5 0.25\n\t}\n"
                                  "\t{\n\t\tmap textures/b/a.tga\n\t\ttcgen environment\n\t\tblendfunc add\n\t}\n"
                                  "\t{\n\t\tmap textures/b/a.tga\n\t\ttcmod rotate 30\n"
                                  "\t\ttcmod stretch sin 1 0.5 0 1\n\t\tblendfunc filter\n\t}\n}\n"));
    auto* manager = new scene::CSceneManager(driver, files, nullptr);
    test::q3::Level level;
    level.Textures = {"textures/b/s"};
    level.Lightmaps = {test::q3::lightmap(1, 2, 3)};
    // Lays the patches out in rows of 20, spaced 40 apart: patch 45 is placed at 200, 80.
    for (u32 i = 0; i < 200; ++i)
        level.addPatch(0, 0, 5, 3, f32(i % 20) * 40, f32(i / 20) * 40, 0);
    const std::vector<u8> bytes = test::q3::write(level);
    auto* loader = new scene::CBSPMeshFileLoader(manager, files);
    io::IReadFile* file = io::makeMemoryReadFile(bytes.data(), s32(bytes.size()), "maps/b.bsp", false);
    // The cast gives null both for a failed load and for another mesh type, and the code below
    // handles null.
    auto* mesh = dynamic_cast<scene::CQ3LevelMesh*>(loader->createMesh(file));
    file->releaseReference();
    loader->releaseReference();
    std::vector<scene::CQuake3ShaderSceneNode*> nodes;
    const scene::quake3::SShader* shader = mesh ? mesh->shaderByName("textures/b/s", false) : nullptr;
    // A null mesh also leaves shader null, so the first test protects the use of mesh in the
    // second.
    if (!shader || mesh->meshForFrame(1)->meshBufferCount() == 0) {
        state.SkipWithError("the generated level has no shader faces");
    } else {
        // One buffer holds every face; 200 nodes share it as 200 levels would.
        const scene::IMeshBuffer* buffer = mesh->meshForFrame(1)->meshBuffer(0);
        // The nodes have no parent, so the vector holds the references from new, and the loop
        // below drives the nodes itself instead of the scene tree.
        for (u32 i = 0; i < 200; ++i)
            nodes.push_back(new scene::CQuake3ShaderSceneNode(nullptr, manager, -1, files, buffer, shader));
        u32 ms = 0;
        for (auto _ : state) {
            // Advances the clock by 16 per frame, so the time-driven waves, scrolls and rotations
            // are given a new time on each iteration.
            ms += 16;
            for (auto* node : nodes) {
                node->animate(ms);
                node->draw();
            }
        }
    }
    // The nodes go first, because they use the mesh's buffer and shader; then the mesh, and the
    // manager, driver and files last. After a skipped run the vector is empty and mesh may be
    // null.
    for (auto* node : nodes)
        node->releaseReference();
    if (mesh)
        mesh->releaseReference();
    manager->releaseReference();
    driver->releaseReference();
    files->releaseReference();
}

} // namespace

BENCHMARK(BM_OctreeBuild)->Unit(benchmark::kMillisecond);
// The three culling runs share one mesh and one camera path, so their indices/frame counters can
// be compared: a higher value means that more was copied for the same views.
BENCHMARK(BM_OctreeCullAndCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BulletDbvtCullAndCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PerBufferBoxCullAndCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Q3ShaderStagePrograms)->Unit(benchmark::kMillisecond);

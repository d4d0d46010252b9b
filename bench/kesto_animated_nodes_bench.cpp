// 100 program animated mesh nodes ("kanm") over one 60-joint, 5,000-vertex
// skinned mesh, animated and drawn each frame through the scene manager on
// the null driver, with blends restarted all the time (each node jumps
// every 8 frames, so most frames blend); beside the same mesh animated and
// skinned 100 times a frame by itself without blending, the frame helper of
// the skinning benchmark. The counter "ratio" is the nodes' frame time over
// the plain one, both measured in the same run.

#include "foundation/io/IFileSystem.h"
#include "foundation/os/ulxOs.h"
#include "player/nodes/CKestoAnimatedMeshSceneNode.h"
#include "scene/CCameraSceneNode.h"
#include "scene/CSceneManager.h"
#include "scene/CSkinnedMesh.h"
#include "video/CNullDriver.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace {

using namespace ulx;
using namespace ulx::scene;

constexpr u32 jointCount = 60;
constexpr u32 vertexCount = 5000;
constexpr u32 keyCount = 30;
constexpr u32 nodeCount = 100;

CSkinnedMesh* makeMesh()
{
    auto* mesh = new CSkinnedMesh;
    SSkinMeshBuffer* buffer = mesh->addMeshBuffer();
    buffer->Vertices_Standard.resizeBuffer(vertexCount);
    for (u32 i = 0; i < vertexCount; ++i) {
        const f32 t = static_cast<f32>(i) / vertexCount;
        buffer->Vertices_Standard.append(video::S3DVertex(std::cos(t * 40.0f), t * 60.0f, std::sin(t * 40.0f), 1, 0,
                                                          0, video::SColor(0xFFFFFFFF), t, 0));
    }
    for (u32 i = 0; i + 2 < vertexCount; ++i)
        for (const u32 k : {i, i + 1, i + 2})
            buffer->Indices.append(static_cast<u16>(k));
    ISkinnedMesh::SJoint* parent = nullptr;
    for (u32 j = 0; j < jointCount; ++j) {
        ISkinnedMesh::SJoint* joint = mesh->addJoint(parent);
        joint->LocalMatrix.setTranslation(core::vector3df(0, parent ? 1.0f : 0.0f, 0));
        for (u32 k = 0; k < keyCount; ++k) {
            const f32 frame = static_cast<f32>(k);
            ISkinnedMesh::SRotationKey* r = mesh->addRotationKey(joint);
            r->frame = frame;
            r->rotation.setFromEulerRadians(0.02f * std::sin(frame * 0.3f + j), 0, 0.03f * std::cos(frame * 0.2f));
            ISkinnedMesh::SPositionKey* p = mesh->addPositionKey(joint);
            p->frame = frame;
            p->position.set(0.01f * k, parent ? 1.0f : 0.0f, 0);
        }
        parent = joint;
    }
    core::array<ISkinnedMesh::SJoint*>& joints = mesh->allJoints();
    for (u32 i = 0; i < vertexCount; ++i) {
        const u32 j = i * jointCount / vertexCount;
        for (u32 n = 0; n < 2; ++n) {
            ISkinnedMesh::SWeight* w = mesh->addWeight(joints[(j + n) % jointCount]);
            w->buffer_id = 0;
            w->vertex_id = i;
            w->strength = n == 0 ? 0.7f : 0.3f;
        }
    }
    mesh->finalize();
    return mesh;
}

// The skinning benchmark's frame: one frame on, wrapping at the keys'
// end, animated without blending and skinned.
void animateNextFrame(CSkinnedMesh* mesh, f32& frame)
{
    frame += 0.37f;
    if (frame >= keyCount - 1)
        frame -= keyCount - 1;
    mesh->animateMesh(frame, 1.0f);
    mesh->skinMesh();
}

struct NodesScene
{
    NodesScene(CSkinnedMesh* mesh)
    {
        fileSystem = io::createFileSystem();
        driver = video::makeNullDriver(fileSystem, core::size2du(640, 480));
        manager = createSceneManager(driver, fileSystem, nullptr, nullptr);
        auto* camera = new CCameraSceneNode(manager->rootNode(), manager, -1, core::vector3df(0, 30, -200),
                                            core::vector3df(0, 30, 0));
        camera->setFarValue(10000);
        manager->setActiveCamera(camera);
        camera->releaseReference();
        for (u32 i = 0; i < nodeCount; ++i) {
            auto* node = new CKestoAnimatedMeshSceneNode(nullptr, mesh, manager->rootNode(), manager, -1,
                                                         core::vector3df(static_cast<f32>(i % 10) * 5 - 25, 0,
                                                                         static_cast<f32>(i / 10) * 5));
            node->setAutomaticCulling(EAC_OFF);
            node->setAnimationSpeed(0.01f);
            nodes.push_back(node);
            node->releaseReference();
        }
    }
    ~NodesScene()
    {
        manager->releaseReference();
        driver->releaseReference();
        fileSystem->releaseReference();
    }
    // Each node jumps every 8 frames, one eighth of them a frame.
    void frame()
    {
        now += 16;
        os::setVirtualTime(now);
        ++count;
        for (u32 i = 0; i < nodes.size(); ++i)
            if ((count + i) % 8 == 0)
                nodes[i]->setCurrentFrame(static_cast<f32>((count * 7 + i) % (keyCount - 1)));
        driver->beginFrame(true, true, video::SColor(0), nullptr, nullptr);
        manager->drawAll(nullptr, nullptr);
        driver->endFrame();
    }

    io::IFileSystem* fileSystem;
    video::IVideoDriver* driver;
    ISceneManager* manager;
    std::vector<CKestoAnimatedMeshSceneNode*> nodes;
    u32 now = 1000;
    u32 count = 0;
};

void BM_KestoAnimatedNodesFrame_ulx(benchmark::State& state)
{
    CSkinnedMesh* mesh = makeMesh();
    NodesScene scene(mesh);
    scene.frame();
    for (auto _ : state)
        scene.frame();
    benchmark::DoNotOptimize(mesh->meshBuffers()[0]->vertex(vertexCount - 1)->position.X);
    mesh->releaseReference();
}
BENCHMARK(BM_KestoAnimatedNodesFrame_ulx)->Unit(benchmark::kMillisecond);

void BM_PlainSkinning100Frame_ulx(benchmark::State& state)
{
    CSkinnedMesh* mesh = makeMesh();
    f32 frame = 0.0f;
    for (auto _ : state)
        for (u32 i = 0; i < nodeCount; ++i)
            animateNextFrame(mesh, frame);
    benchmark::DoNotOptimize(mesh->meshBuffers()[0]->vertex(vertexCount - 1)->position.X);
    mesh->releaseReference();
}
BENCHMARK(BM_PlainSkinning100Frame_ulx)->Unit(benchmark::kMillisecond);

// Both, interleaved frame by frame, so that the ratio comes from one run.
void BM_NodesOverPlainRatio(benchmark::State& state)
{
    CSkinnedMesh* mesh = makeMesh();
    NodesScene scene(mesh);
    scene.frame();
    using clock = std::chrono::steady_clock;
    clock::duration nodes{}, plain{};
    f32 frame = 0.0f;
    for (auto _ : state) {
        const auto a = clock::now();
        scene.frame();
        const auto b = clock::now();
        for (u32 i = 0; i < nodeCount; ++i)
            animateNextFrame(mesh, frame);
        const auto c = clock::now();
        nodes += b - a;
        plain += c - b;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["nodes_ms"] = std::chrono::duration<double, std::milli>(nodes).count() / n;
    state.counters["plain_ms"] = std::chrono::duration<double, std::milli>(plain).count() / n;
    state.counters["ratio"] = static_cast<double>(nodes.count()) / static_cast<double>(plain.count());
    mesh->releaseReference();
}
BENCHMARK(BM_NodesOverPlainRatio)->Unit(benchmark::kMillisecond);

} // namespace

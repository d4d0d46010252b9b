// The animated mesh node's frame: 200 nodes, each over an MD2 mesh of its
// own (600 vertices per key frame), animated and drawn through the null
// driver by drawAll, so every node works out its frame and interpolates its
// mesh's vertices every frame. Beside it, in the same run, a memcpy of the
// same vertex arrays: the floor of writing those vertices at all.

#include "foundation/io/IReadFile.h"
#include "foundation/os/ulxOs.h"
#include "scene/CSceneManager.h"
#include "scene/IAnimatedMesh.h"
#include "scene/IAnimatedMeshSceneNode.h"
#include "scene/IMeshBuffer.h"
#include "scene/loaders/CMD2MeshFileLoader.h"
#include "scene/nodes/CStockSceneNodeCreator.h"
#include "video/CNullDriver.h"

#include "tests/scene/loaders/Md2FileBuilder.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace ulx;
using namespace ulx::scene;

namespace {

constexpr u32 nodeTotal = 200;
// 100 quads, two triangles each, three vertices per triangle corner.
constexpr u32 columns = 100;
constexpr u32 keyFrames = 20;

const std::vector<u8>& md2File()
{
    static const std::vector<u8> bytes = test::md2::write(test::md2::grid(columns, keyFrames));
    return bytes;
}

IAnimatedMesh* loadMesh()
{
    const std::vector<u8>& bytes = md2File();
    io::IReadFile* file = io::makeMemoryReadFile(bytes.data(), s32(bytes.size()), "bench.md2", false);
    CMD2MeshFileLoader loader;
    IAnimatedMesh* mesh = loader.createMesh(file);
    file->releaseReference();
    return mesh;
}

} // namespace

static void BM_AnimatedNodesFrame_ulx(benchmark::State& state)
{
    installStockSceneNodeCreator();
    video::IVideoDriver* driver = video::makeNullDriver(nullptr, core::size2du(640, 480));
    auto* manager = new CSceneManager(driver, nullptr, nullptr);
    manager->addCameraNode(nullptr, core::vector3df(0, 0, -100), core::vector3df(0, 0, 0), -1);
    u32 vertices = 0;
    for (u32 i = 0; i < nodeTotal; ++i) {
        IAnimatedMesh* mesh = loadMesh();
        ISceneNode* node = manager->addAnimatedMeshNode(mesh, nullptr, -1, core::vector3df(0, 0, 0),
                                                        core::vector3df(0, 0, 0), core::vector3df(1, 1, 1), false);
        node->setAutomaticCulling(EAC_OFF);
        // Each at its own place in the loop, so none shares a frame.
        auto* animated = dynamic_cast<IAnimatedMeshSceneNode*>(node);
        animated->setAnimationSpeed(10.0f + f32(i % 7));
        animated->setCurrentFrame(f32(i % (keyFrames * 4)));
        vertices += mesh->meshBuffer(0)->vertexCount();
        mesh->releaseReference();
    }
    u32 now = 1000;
    os::setVirtualTime(now);
    manager->drawAll(nullptr, nullptr);

    long long frames = 0;
    for (auto _ : state) {
        // A 60 Hz frame of scene time.
        now += 16;
        os::setVirtualTime(now);
        manager->drawAll(nullptr, nullptr);
        ++frames;
    }
    state.counters["ns_per_node"] = benchmark::Counter(static_cast<double>(frames) * nodeTotal,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetBytesProcessed(frames * static_cast<long long>(vertices) * sizeof(video::S3DVertex));
    manager->releaseReference();
    driver->releaseReference();
}
BENCHMARK(BM_AnimatedNodesFrame_ulx)->Unit(benchmark::kMicrosecond);

// The same vertex arrays copied whole from a key frame into each node's
// buffer, once per frame.
static void BM_AnimatedNodesFrame_memcpy(benchmark::State& state)
{
    IAnimatedMesh* probe = loadMesh();
    const u32 count = probe->meshBuffer(0)->vertexCount();
    probe->releaseReference();
    const std::vector<video::S3DVertex> keyFrame(count);
    std::vector<std::vector<video::S3DVertex>> buffers(nodeTotal, std::vector<video::S3DVertex>(count));
    long long frames = 0;
    for (auto _ : state) {
        for (std::vector<video::S3DVertex>& buffer : buffers) {
            std::memcpy(buffer.data(), keyFrame.data(), count * sizeof(video::S3DVertex));
            benchmark::ClobberMemory();
        }
        ++frames;
    }
    state.counters["ns_per_node"] = benchmark::Counter(static_cast<double>(frames) * nodeTotal,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetBytesProcessed(frames * static_cast<long long>(count) * nodeTotal * sizeof(video::S3DVertex));
}
BENCHMARK(BM_AnimatedNodesFrame_memcpy)->Unit(benchmark::kMicrosecond);

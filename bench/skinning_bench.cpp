// Animating and skinning a 50-joint, 20,000-vertex skinned mesh per frame:
// key interpolation at fractional frames, joint matrices and software
// skinning with two weights per vertex; and the joint work alone, as with
// driver skinning. A figure for later comparison.

#include "scene/CSkinnedMesh.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace ulx;
using namespace ulx::scene;

constexpr u32 jointCount = 50;
constexpr u32 vertexCount = 20000;
constexpr u32 keyCount = 30;

CSkinnedMesh* makeMesh()
{
    auto* mesh = new CSkinnedMesh;
    SSkinMeshBuffer* buffer = mesh->addMeshBuffer();
    buffer->Vertices_Standard.resizeBuffer(vertexCount);
    for (u32 i = 0; i < vertexCount; ++i) {
        const f32 t = static_cast<f32>(i) / vertexCount;
        buffer->Vertices_Standard.append(video::S3DVertex(std::cos(t * 40.0f), t * 50.0f, std::sin(t * 40.0f), 1, 0,
                                                          0, video::SColor(0xFFFFFFFF), t, 0));
    }
    for (u32 i = 0; i + 2 < vertexCount; ++i) {
        buffer->Indices.append(static_cast<u16>(i));
        buffer->Indices.append(static_cast<u16>(i + 1));
        buffer->Indices.append(static_cast<u16>(i + 2));
    }

    // A chain of joints one unit apart, each bending a little over time.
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

// One frame on from the last, wrapping at the end of the keys, animated
// and skinned.
void animateNextFrame(CSkinnedMesh* mesh, f32& frame)
{
    frame += 0.37f;
    if (frame >= keyCount - 1)
        frame -= keyCount - 1;
    mesh->animateMesh(frame, 1.0f);
    mesh->skinMesh();
}

void BM_SkinnedMeshFrame_ulx(benchmark::State& state)
{
    CSkinnedMesh* mesh = makeMesh();
    f32 frame = 0.0f;
    for (auto _ : state) {
        animateNextFrame(mesh, frame);
        benchmark::DoNotOptimize(mesh->meshBuffers()[0]->vertex(vertexCount - 1)->position.X);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * vertexCount);
    mesh->releaseReference();
}
BENCHMARK(BM_SkinnedMeshFrame_ulx)->Unit(benchmark::kMicrosecond);

void BM_SkinnedMeshJointsOnly_ulx(benchmark::State& state)
{
    CSkinnedMesh* mesh = makeMesh();
    mesh->setDriverSkinning(true);
    f32 frame = 0.0f;
    for (auto _ : state) {
        animateNextFrame(mesh, frame);
        benchmark::DoNotOptimize(mesh->allJoints()[jointCount - 1]->GlobalAnimatedMatrix.M[12]);
    }
    mesh->releaseReference();
}
BENCHMARK(BM_SkinnedMeshJointsOnly_ulx)->Unit(benchmark::kMicrosecond);

} // namespace

#pragma once
// What the skinning benches share: a skinned mesh bent by a chain of joints,
// and the frame step that animates and skins it.

#include "scene/CSkinnedMesh.h"

#include <cmath>

namespace ulx::bench {

inline constexpr u32 ChainKeyCount = 30;

// `vertexCount` vertices on a spiral `height` units tall, two weights each,
// under a chain of `jointCount` joints one unit apart, each bending a little
// over ChainKeyCount rotation and position keys.
inline scene::CSkinnedMesh* makeJointChainMesh(u32 vertexCount, u32 jointCount, f32 height)
{
    using namespace scene;
    auto* mesh = new CSkinnedMesh;
    SSkinMeshBuffer* buffer = mesh->addMeshBuffer();
    buffer->Vertices_Standard.resizeBuffer(vertexCount);
    for (u32 i = 0; i < vertexCount; ++i) {
        const f32 t = static_cast<f32>(i) / vertexCount;
        buffer->Vertices_Standard.append(video::S3DVertex(std::cos(t * 40.0f), t * height, std::sin(t * 40.0f), 1,
                                                          0, 0, video::SColor(0xFFFFFFFF), t, 0));
    }
    for (u32 i = 0; i + 2 < vertexCount; ++i)
        for (const u32 k : {i, i + 1, i + 2})
            buffer->Indices.append(static_cast<u16>(k));
    ISkinnedMesh::SJoint* parent = nullptr;
    for (u32 j = 0; j < jointCount; ++j) {
        ISkinnedMesh::SJoint* joint = mesh->addJoint(parent);
        joint->LocalMatrix.setTranslation(core::vector3df(0, parent ? 1.0f : 0.0f, 0));
        for (u32 k = 0; k < ChainKeyCount; ++k) {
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
// without blending and skinned.
inline void animateNextFrame(scene::CSkinnedMesh* mesh, f32& frame)
{
    frame += 0.37f;
    if (frame >= ChainKeyCount - 1)
        frame -= ChainKeyCount - 1;
    mesh->animateMesh(frame, 1.0f);
    mesh->skinMesh();
}

} // namespace ulx::bench

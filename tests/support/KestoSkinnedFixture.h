#pragma once
// A skinned mesh built in code for the animated mesh node's tests: one
// quad buffer, joint 0 "root" (still) and its child joint 1 "hand", which
// moves from (1, 0, 0) at frame 0 to (1, 31, 0) at frame 31, so at frame f
// it stands at (1, f, 0). The mesh has 31 frames and the named ranges
// "stand" (0 to 10) and "walk" (11 to 30). Vertices 0 and 1 hang on the
// root, 2 and 3 on the hand.
//
// makeJointChainMesh builds a larger one for benchmarks: a chain of joints,
// each turning about z over the frames, with a quad per joint.

#include "scene/CSkinnedMesh.h"
#include "scene/SSkinMeshBuffer.h"

#include <cmath>

namespace ulx::test {

inline void addSkinnedQuad(scene::SSkinMeshBuffer* buffer, f32 y)
{
    const u16 base = static_cast<u16>(buffer->Vertices_Standard.size());
    const core::vector3df corners[4] = {{-1, y, 0}, {1, y, 0}, {1, y + 1, 0}, {-1, y + 1, 0}};
    const core::vector2df uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (u32 i = 0; i < 4; ++i)
        buffer->Vertices_Standard.append(
            video::S3DVertex(corners[i], core::vector3df(0, 0, -1), video::SColor(0xffffffff), uv[i]));
    for (const u16 i : {0, 1, 2, 0, 2, 3})
        buffer->Indices.append(static_cast<u16>(base + i));
}

inline scene::ISkinnedMesh::SWeight* weigh(scene::CSkinnedMesh* mesh, scene::ISkinnedMesh::SJoint* joint, u32 vertex)
{
    scene::ISkinnedMesh::SWeight* w = mesh->addWeight(joint);
    w->buffer_id = 0;
    w->vertex_id = vertex;
    w->strength = 1.0f;
    return w;
}

// One reference for the caller.
inline scene::CSkinnedMesh* makeStandWalkMesh()
{
    auto* mesh = new scene::CSkinnedMesh;
    scene::SSkinMeshBuffer* buffer = mesh->addMeshBuffer();
    addSkinnedQuad(buffer, 0);

    scene::ISkinnedMesh::SJoint* root = mesh->addJoint(nullptr);
    root->Name = "root";
    scene::ISkinnedMesh::SJoint* hand = mesh->addJoint(root);
    hand->Name = "hand";
    hand->LocalMatrix.setTranslation(core::vector3df(1, 0, 0));

    scene::ISkinnedMesh::SPositionKey* p = mesh->addPositionKey(root);
    p->frame = 0;
    p->position.set(0, 0, 0);
    p = mesh->addPositionKey(root);
    p->frame = 31;
    p->position.set(0, 0, 0);
    p = mesh->addPositionKey(hand);
    p->frame = 0;
    p->position.set(1, 0, 0);
    p = mesh->addPositionKey(hand);
    p->frame = 31;
    p->position.set(1, 31, 0);

    weigh(mesh, root, 0);
    weigh(mesh, root, 1);
    weigh(mesh, hand, 2);
    weigh(mesh, hand, 3);
    mesh->addAnimationRange("stand", 0, 10);
    mesh->addAnimationRange("walk", 11, 30);
    mesh->finalize();
    return mesh;
}

// `joints` joints in a chain, each 1 up from its parent and turning about z
// by up to 20 degrees over `frames` frames; a quad per joint weighted to it.
inline scene::CSkinnedMesh* makeJointChainMesh(u32 joints, u32 frames)
{
    auto* mesh = new scene::CSkinnedMesh;
    scene::SSkinMeshBuffer* buffer = mesh->addMeshBuffer();
    scene::ISkinnedMesh::SJoint* parent = nullptr;
    for (u32 j = 0; j < joints; ++j) {
        addSkinnedQuad(buffer, static_cast<f32>(j));
        scene::ISkinnedMesh::SJoint* joint = mesh->addJoint(parent);
        joint->Name = core::stringc("j");
        joint->Name.appendString(core::stringc::fromUnsigned(j));
        joint->LocalMatrix.setTranslation(core::vector3df(0, parent ? 1.0f : 0.0f, 0));
        for (u32 k = 0; k <= 4; ++k) {
            scene::ISkinnedMesh::SRotationKey* r = mesh->addRotationKey(joint);
            r->frame = static_cast<f32>(frames * k / 4);
            // About z by +-0.35 rad: (0, 0, sin(a/2), cos(a/2)).
            const f32 half = k % 2 ? 0.175f : -0.175f;
            r->rotation = core::quaternion(0, 0, std::sin(half), std::cos(half));
        }
        scene::ISkinnedMesh::SPositionKey* p = mesh->addPositionKey(joint);
        p->frame = 0;
        p->position.set(0, parent ? 1.0f : 0.0f, 0);
        for (u32 v = 0; v < 4; ++v)
            weigh(mesh, joint, j * 4 + v);
        parent = joint;
    }
    mesh->addAnimationRange("all", 0, static_cast<f32>(frames));
    mesh->finalize();
    return mesh;
}

} // namespace ulx::test

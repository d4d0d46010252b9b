#pragma once
// A small skinned mesh built in code for the skinned mesh tests.
//
// One buffer of four vertices; joint "A" (root, identity bind) and its
// child "B" (bind: moved by (1, 0, 0)). A turns from no rotation at frame 0
// to the quaternion (0, 0, sin 45, cos 45) at frame 10; B moves from
// (1, 0, 0) to (3, 0, 0) and scales from 1 to 2 over the same frames.
// Weights: v0 on A, v1 on B, v2 half on A and three halves on B, v3 on A
// with a weight of 0 besides.

#include "scene/CSkinnedMesh.h"

#include <cmath>

namespace ulx::scene::test {

inline const f32 halfTurn = static_cast<f32>(std::sqrt(0.5));

inline ISkinnedMesh::SWeight* addWeightTo(CSkinnedMesh* mesh, ISkinnedMesh::SJoint* joint, u32 vertex, f32 strength,
                                          u16 buffer = 0)
{
    ISkinnedMesh::SWeight* w = mesh->addWeight(joint);
    w->buffer_id = buffer;
    w->vertex_id = vertex;
    w->strength = strength;
    return w;
}

inline CSkinnedMesh* makeTwoJointMesh(bool finalize = true)
{
    auto* mesh = new CSkinnedMesh;
    SSkinMeshBuffer* buffer = mesh->addMeshBuffer();
    const core::vector3df positions[4] = {{2, 0, 0}, {2, 0, 0}, {2, 0, 0}, {0, 3, 0}};
    for (const core::vector3df& p : positions)
        buffer->Vertices_Standard.append(video::S3DVertex(p, core::vector3df(1, 0, 0), video::SColor(0xFFFFFFFF),
                                                          core::vector2df(0, 0)));
    for (u16 i : {0, 1, 2, 1, 2, 3})
        buffer->Indices.append(i);

    ISkinnedMesh::SJoint* a = mesh->addJoint(nullptr);
    a->Name = "A";
    ISkinnedMesh::SJoint* b = mesh->addJoint(a);
    b->Name = "B";
    b->LocalMatrix.setTranslation(core::vector3df(1, 0, 0));

    ISkinnedMesh::SRotationKey* r = mesh->addRotationKey(a);
    r->frame = 0;
    r = mesh->addRotationKey(a);
    r->frame = 10;
    r->rotation = core::quaternion(0, 0, halfTurn, halfTurn);

    ISkinnedMesh::SPositionKey* p = mesh->addPositionKey(b);
    p->frame = 0;
    p->position.set(1, 0, 0);
    p = mesh->addPositionKey(b);
    p->frame = 10;
    p->position.set(3, 0, 0);
    ISkinnedMesh::SScaleKey* s = mesh->addScaleKey(b);
    s->frame = 0;
    s->scale.set(1, 1, 1);
    s = mesh->addScaleKey(b);
    s->frame = 10;
    s->scale.set(2, 2, 2);

    addWeightTo(mesh, a, 0, 1.0f);
    addWeightTo(mesh, b, 1, 1.0f);
    addWeightTo(mesh, a, 2, 0.5f);
    addWeightTo(mesh, b, 2, 1.5f);
    addWeightTo(mesh, a, 3, 1.0f);
    addWeightTo(mesh, b, 3, 0.0f);
    mesh->addAnimationRange("Walk", 0, 10);
    mesh->addAnimationRange("run", 10, 20);
    if (finalize)
        mesh->finalize();
    return mesh;
}

inline const core::vector3df& vertexPosition(CSkinnedMesh* mesh, u32 i, u32 buffer = 0)
{
    return mesh->meshBuffers()[buffer]->vertex(i)->position;
}

} // namespace ulx::scene::test

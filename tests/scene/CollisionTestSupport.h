#pragma once
// Builders shared by the selector, collision and shadow tests: meshes from
// triangle lists, a driver with a viewport, lights and a record of shadow
// draws, a fake terrain, and the brute-force nearest ray hit.

#include "scene/CMeshBuffer.h"
#include "scene/ITerrainSceneNode.h"
#include "scene/SMesh.h"
#include "support/FakeVideoDriver.h"
#include "video/SLight.h"

#include <cmath>
#include <vector>

namespace ulx::scene::test {

// One buffer, three vertices per triangle; one reference for the caller.
inline SMesh* meshOfTriangles(const std::vector<core::triangle3df>& triangles,
                              video::EMaterialType type = video::EMT_SOLID)
{
    auto* buffer = new SMeshBuffer();
    buffer->Material.Type = type;
    for (const core::triangle3df& t : triangles) {
        for (const core::vector3df* p : {&t.A, &t.B, &t.C}) {
            video::S3DVertex v;
            v.position = *p;
            buffer->Indices.append(static_cast<u16>(buffer->Vertices.size()));
            buffer->Vertices.append(v);
        }
    }
    buffer->recalculateBoundingBox();
    auto* mesh = new SMesh();
    mesh->addMeshBuffer(buffer);
    buffer->releaseReference();
    mesh->recalculateBoundingBox();
    return mesh;
}

// Adds the buffers of other (each referenced by both meshes afterwards).
inline void appendBuffers(SMesh* mesh, const SMesh* other)
{
    for (u32 i = 0; i < other->meshBufferCount(); ++i)
        mesh->addMeshBuffer(other->meshBuffer(i));
    mesh->recalculateBoundingBox();
}

// The triangles of a mesh in its own coordinates, buffer by buffer.
inline std::vector<core::triangle3df> trianglesOf(const IMesh* mesh)
{
    std::vector<core::triangle3df> out;
    for (u32 b = 0; b < mesh->meshBufferCount(); ++b) {
        const IMeshBuffer* buffer = mesh->meshBuffer(b);
        for (u32 i = 0; i + 2 < buffer->indexCount(); i += 3)
            out.emplace_back(buffer->position(buffer->indices()[i]), buffer->position(buffer->indices()[i + 1]),
                             buffer->position(buffer->indices()[i + 2]));
    }
    return out;
}

// Nearest hit of the segment with any triangle, in double precision, by the
// plain definition: strictly inside the segment, on the closed triangle.
inline bool bruteNearestHit(const std::vector<core::triangle3df>& triangles, const core::line3d& ray,
                            core::vector3df& out)
{
    bool found = false;
    f64 best = 0;
    const f64 sx = ray.Start.X, sy = ray.Start.Y, sz = ray.Start.Z;
    const f64 dx = ray.End.X - sx, dy = ray.End.Y - sy, dz = ray.End.Z - sz;
    for (const core::triangle3df& t : triangles) {
        const f64 e1x = t.B.X - t.A.X, e1y = t.B.Y - t.A.Y, e1z = t.B.Z - t.A.Z;
        const f64 e2x = t.C.X - t.A.X, e2y = t.C.Y - t.A.Y, e2z = t.C.Z - t.A.Z;
        const f64 px = dy * e2z - dz * e2y, py = dz * e2x - dx * e2z, pz = dx * e2y - dy * e2x;
        const f64 det = e1x * px + e1y * py + e1z * pz;
        if (std::fabs(det) < 1e-12)
            continue;
        const f64 tx = sx - t.A.X, ty = sy - t.A.Y, tz = sz - t.A.Z;
        const f64 u = (tx * px + ty * py + tz * pz) / det;
        const f64 qx = ty * e1z - tz * e1y, qy = tz * e1x - tx * e1z, qz = tx * e1y - ty * e1x;
        const f64 v = (dx * qx + dy * qy + dz * qz) / det;
        const f64 s = (e2x * qx + e2y * qy + e2z * qz) / det;
        if (u < 0 || v < 0 || u + v > 1 || s <= 0 || s >= 1)
            continue;
        if (!found || s < best) {
            best = s;
            found = true;
        }
    }
    if (found)
        out.set(static_cast<f32>(sx + dx * best), static_cast<f32>(sy + dy * best), static_cast<f32>(sz + dz * best));
    return found;
}

// A driver with a settable viewport and lights that records shadow draws.
class CollisionDriver : public video::FakeVideoDriver
{
public:
    void setViewport(const core::recti& area) override { Viewport = area; }
    const core::recti& viewport() const override { return Viewport; }
    u32 lightCount() const override { return static_cast<u32>(Lights.size()); }
    const video::SLight* lightAt(u32 index) const override { return &Lights[index]; }
    void setMatrix(video::ETransformationState state, const core::matrix4& m) override
    {
        if (state == video::ETS_WORLD)
            World = m;
    }
    void drawShadowVolume(const core::vector3df* points, s32 count, bool zFail) override
    {
        ShadowDraws.push_back({std::vector<core::vector3df>(points, points + count), zFail});
    }

    struct ShadowDraw
    {
        std::vector<core::vector3df> Points;
        bool ZFail;
    };
    core::recti Viewport{0, 0, 640, 480};
    std::vector<video::SLight> Lights;
    std::vector<ShadowDraw> ShadowDraws;
    core::matrix4 World;
};

// A terrain of n by n patches; patch (x, z) holds PatchTriangles[x * n + z]
// triangles of its own, lying in a unit square at (x, 0, z).
class FakeTerrain : public ITerrainSceneNode
{
public:
    FakeTerrain(ISceneNode* parent, ISceneManager* sceneManager, s32 n, std::vector<s32> patchTriangles)
        : ITerrainSceneNode(parent, sceneManager, -1), N(n), PatchTriangles(std::move(patchTriangles))
    {
        Buffer = new SMeshBufferLightMap();
        for (s32 x = 0; x < n; ++x) {
            for (s32 z = 0; z < n; ++z) {
                const f32 fx = static_cast<f32>(x), fz = static_cast<f32>(z);
                for (const core::vector3df& p : {core::vector3df(fx, 0, fz), core::vector3df(fx + 1, 0, fz),
                                                 core::vector3df(fx, 0, fz + 1)}) {
                    video::S3DVertex2TCoords v;
                    v.position = p;
                    Buffer->Vertices.append(v);
                }
            }
        }
    }
    ~FakeTerrain() override
    {
        Buffer->releaseReference();
        if (DestroyedCounter)
            ++*DestroyedCounter;
    }

    void draw() override {}
    const core::aabbox3df& localBoundingBox() const override { return Box; }
    s32 patchCount() const override { return N; }
    IMeshBuffer* renderBuffer() override { return Buffer; }
    core::aabbox3df patchBoundingBox(s32 x, s32 z) const override
    {
        return core::aabbox3df(static_cast<f32>(x), 0, static_cast<f32>(z), static_cast<f32>(x + 1), 0,
                               static_cast<f32>(z + 1));
    }
    s32 indicesForPatch(core::array<u32>& indices, s32 x, s32 z, s32 lod) override
    {
        LevelsAsked.push_back(lod);
        if (x < 0 || z < 0 || x >= N || z >= N || lod < -1 || lod > 3)
            return -1;
        indices.clearAll();
        const u32 first = static_cast<u32>(3 * (x * N + z));
        for (s32 i = 0; i < PatchTriangles[static_cast<size_t>(x * N + z)]; ++i) {
            indices.append(first);
            indices.append(first + 1);
            indices.append(first + 2);
        }
        return static_cast<s32>(indices.size());
    }

    s32 N;
    std::vector<s32> PatchTriangles;
    std::vector<s32> LevelsAsked;
    SMeshBufferLightMap* Buffer;
    s32* DestroyedCounter = nullptr;
    core::aabbox3df Box{0, 0, 0, 1, 1, 1};
};

} // namespace ulx::scene::test

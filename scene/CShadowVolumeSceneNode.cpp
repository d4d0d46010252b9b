/*
 * Builds stencil shadow geometry for the lights that reach the parent node and hands it to the
 * driver. rebuildShadowVolumes merges the mesh buffers into one vertex and one index array, moves
 * each light into mesh space and calls createShadowVolume. That calls buildEdgesAndCaps to choose
 * the triangles and record their edges, then stretches the edges into side walls. draw only
 * submits the result, so a rebuild has to come before it whenever lights, parent or mesh have
 * changed. VolumesUsed, not the size of Volumes, tells how many volumes are current.
 */
#include "scene/CShadowVolumeSceneNode.h"

#include "scene/IMesh.h"
#include "scene/IMeshBuffer.h"
#include "scene/ISceneManager.h"
#include "video/IVideoDriver.h"
#include "video/SLight.h"

#include <cstring>

namespace ulx::scene {

CShadowVolumeSceneNode::CShadowVolumeSceneNode(IMesh* shadowMesh, ISceneNode* parent, ISceneManager* sceneManager,
                                               const s32 id, const bool zFail, const f32 extrusionDistance)
    : IShadowVolumeSceneNode(parent, sceneManager, id), ShadowMesh(shadowMesh),
      ExtrusionDistance(extrusionDistance), ZFail(zFail)
{
    if (ShadowMesh)
        ShadowMesh->addReference();
    // The node's box is a fixed small cube that says nothing about where the shadow falls, so
    // culling by it could drop a shadow that is in view.
    setAutomaticCulling(EAC_OFF);
}

CShadowVolumeSceneNode::~CShadowVolumeSceneNode()
{
    if (ShadowMesh)
        ShadowMesh->releaseReference();
    delete[] Vertices;
    delete[] Indices;
    delete[] Edges;
    // SShadowVolume has no destructor and is copied by value into the array, so its points are
    // freed here by hand.
    for (SShadowVolume& v : Volumes)
        delete[] v.Points;
}

void CShadowVolumeSceneNode::setShadowMesh(IMesh* mesh)
{
    // The new mesh gets its reference before the old one loses its own, so setting the same mesh
    // again cannot destroy it in between.
    if (mesh)
        mesh->addReference();
    if (ShadowMesh)
        ShadowMesh->releaseReference();
    ShadowMesh = mesh;
}

void CShadowVolumeSceneNode::registerForDrawing()
{
    // Returns before the base call, so a hidden node does not pass the registration on to its base
    // class.
    if (!isVisible())
        return;
    if (SceneManager)
        SceneManager->registerNodeForPass(this, ESNRP_SHADOW);
    ISceneNode::registerForDrawing();
}

void CShadowVolumeSceneNode::rebuildShadowVolumes()
{
    // Reset before the first return, so a rebuild that stops early leaves nothing to draw instead
    // of the volumes of the frame before.
    IndexCount = 0;
    VertexCount = 0;
    VolumesUsed = 0;
    if (!ShadowMesh)
        return;

    // Summed in 64 bits so that the total cannot wrap before it is checked. The limit of
    // 0x0fffffff indices times eight points is 2147483640, which still fits an s32.
    u64 vertexSum = 0;
    u64 indexSum = 0;
    for (u32 b = 0; b < ShadowMesh->meshBufferCount(); ++b) {
        if (const IMeshBuffer* buffer = ShadowMesh->meshBuffer(b)) {
            vertexSum += buffer->vertexCount();
            indexSum += buffer->indexCount();
        }
    }
    // Point capacities below are eight points per index; keep them in s32.
    if (vertexSum > 0x0fffffffu || indexSum > 0x0fffffffu)
        return;
    // The old contents need not be copied when an array grows, since both arrays are filled again
    // from the start below.
    if (static_cast<u64>(VertexCapacity) < vertexSum) {
        delete[] Vertices;
        VertexCapacity = static_cast<s32>(vertexSum);
        Vertices = new core::vector3df[vertexSum];
    }
    if (static_cast<u64>(IndexCapacity) < indexSum) {
        delete[] Indices;
        IndexCapacity = static_cast<s32>(indexSum);
        Indices = new u16[indexSum]();
    }

    for (u32 b = 0; b < ShadowMesh->meshBufferCount(); ++b) {
        const IMeshBuffer* buffer = ShadowMesh->meshBuffer(b);
        if (!buffer)
            continue;
        const u16* indices = buffer->indices();
        // Moves the indices of each buffer behind the vertices already merged: after a first
        // buffer with 100 vertices, index 5 of the second becomes 105. VertexCount must not
        // advance until the buffer's indices are done.
        for (u32 i = 0; i < buffer->indexCount(); ++i)
            Indices[IndexCount++] = static_cast<u16>(indices[i] + VertexCount);
        for (u32 v = 0; v < buffer->vertexCount(); ++v)
            Vertices[VertexCount++] = buffer->position(v);
    }

    ISceneNode* owner = parent();
    core::matrix4 toMesh;
    core::vector3df ownerPosition;
    if (owner) {
        toMesh = owner->absoluteTransformation();
        ownerPosition = owner->worldPosition();
        if (!toMesh.knownIdentity) {
            core::matrix4 inverse;
            if (toMesh.computeInverse(inverse))
                toMesh = inverse;
        }
    }

    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    if (!driver)
        return;
    for (u32 i = 0; i < driver->lightCount(); ++i) {
        const video::SLight* light = driver->lightAt(i);
        if (!light || !light->CastShadows)
            continue;
        // A light counts up to twice its radius from the parent: a radius of 10 reaches 20, and
        // the squared distance is compared with 400, which spares the square root.
        const f32 reach = 2.0f * light->Radius;
        if (light->Position.distanceSquaredTo(ownerPosition) > reach * reach)
            continue;
        // The merged vertices are in mesh space, so the one light position is brought there
        // instead of every vertex being moved to the world.
        core::vector3df local;
        toMesh.transformPointInto(local, light->Position);
        createShadowVolume(local);
    }
}

void CShadowVolumeSceneNode::createShadowVolume(const core::vector3df& localLight)
{
    // Room for the worst case: every triangle facing away from the light
    // gives three side quads (18 points) and, with z-fail, two caps (6).
    const s32 capacity = IndexCount / 3 * (ZFail ? 24 : 18);
    // The next slot is reused when an earlier rebuild left one; otherwise one is appended. A
    // reused slot gets new points only if its old array is too small.
    if (static_cast<u32>(VolumesUsed) < Volumes.size()) {
        SShadowVolume& reused = Volumes[static_cast<u32>(VolumesUsed)];
        reused.Count = 0;
        if (reused.Capacity < capacity) {
            delete[] reused.Points;
            reused.Points = new core::vector3df[static_cast<u32>(capacity)];
            reused.Capacity = capacity;
        }
    } else {
        SShadowVolume fresh;
        fresh.Points = capacity > 0 ? new core::vector3df[static_cast<u32>(capacity)] : nullptr;
        fresh.Capacity = capacity;
        Volumes.append(fresh);
    }
    // Taken only now, because the append above may move the array and leave an earlier reference
    // dangling.
    SShadowVolume& volume = Volumes[static_cast<u32>(VolumesUsed)];
    ++VolumesUsed;

    const s32 triangleCount = IndexCount / 3;
    // Every triangle may add three edges, and an edge takes two u16 values. A mesh of 12 triangles
    // needs room for 36 edges, that is 72 values.
    const s32 edgeNeeded = triangleCount * 3;
    if (EdgeCapacity < edgeNeeded) {
        delete[] Edges;
        Edges = new u16[static_cast<u32>(edgeNeeded) * 2];
        EdgeCapacity = edgeNeeded;
    }

    // The light's position in mesh space serves as the direction, and all vertices are shifted by
    // the same offset. A light at (0, 10, 0) with distance 100 gives (0, 1000, 0), so a vertex at
    // height 1 lands at height -999.
    const core::vector3df extrusion = localLight * ExtrusionDistance;
    buildEdgesAndCaps(triangleCount, extrusion, volume);

    // Each edge becomes a quad of two triangles between the edge and its shifted copy. These six
    // points follow the caps already in the volume, and the capacity test keeps each write inside
    // the array.
    for (s32 e = 0; e < EdgeCount && volume.Count + 6 <= volume.Capacity; ++e) {
        const core::vector3df& a = Vertices[Edges[2 * e]];
        const core::vector3df& b = Vertices[Edges[2 * e + 1]];
        core::vector3df* p = volume.Points + volume.Count;
        p[0] = a;
        p[1] = b;
        p[2] = a - extrusion;
        p[3] = b;
        p[4] = b - extrusion;
        p[5] = a - extrusion;
        volume.Count += 6;
    }
}

void CShadowVolumeSceneNode::buildEdgesAndCaps(const s32 triangleCount, const core::vector3df& extrusion,
                                               SShadowVolume& volume)
{
    EdgeCount = 0;
    // A light at the mesh origin gives no direction, and every dot product below would be 0. The
    // tiny vector lets the test still tell the triangles apart.
    const core::vector3df facing =
        extrusion.equals(core::vector3df(0, 0, 0)) ? core::vector3df(0.0001f, 0.0001f, 0.0001f) : extrusion;
    for (s32 t = 0; t < triangleCount; ++t) {
        const u16 ia = Indices[3 * t], ib = Indices[3 * t + 1], ic = Indices[3 * t + 2];
        // Wrapped or broken indices must not read past the vertices.
        if (ia >= VertexCount || ib >= VertexCount || ic >= VertexCount)
            continue;
        const core::vector3df& a = Vertices[ia];
        const core::vector3df& b = Vertices[ib];
        const core::vector3df& c = Vertices[ic];
        core::vector3df normal = (b - a).cross(c - a);
        normal.normalize();
        // A positive product means that the triangle faces the light, and it is left out. With
        // extrusion (0, 1000, 0) a normal of (0, 1, 0) is skipped and (0, -1, 0) is kept; a
        // product of exactly 0 is kept too.
        if (normal.dot(facing) > 0.0f)
            continue;
        // The edges are stored in winding order, which gives the side walls made from them a
        // consistent orientation.
        Edges[2 * EdgeCount] = ia;
        Edges[2 * EdgeCount + 1] = ib;
        Edges[2 * EdgeCount + 2] = ib;
        Edges[2 * EdgeCount + 3] = ic;
        Edges[2 * EdgeCount + 4] = ic;
        Edges[2 * EdgeCount + 5] = ia;
        EdgeCount += 3;
        // Only z-fail needs closed ends. The near cap takes a, c, b, the reverse of the triangle's
        // winding, and the shifted far cap keeps a, b, c, so the two face opposite ways.
        if (ZFail && volume.Count + 6 <= volume.Capacity) {
            core::vector3df* p = volume.Points + volume.Count;
            p[0] = a;
            p[1] = c;
            p[2] = b;
            p[3] = a - facing;
            p[4] = b - facing;
            p[5] = c - facing;
            volume.Count += 6;
        }
    }
}

void CShadowVolumeSceneNode::draw()
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    if (!driver || VolumesUsed == 0)
        return;
    ISceneNode* owner = parent();
    // The volume points are in the parent's mesh space, so the driver needs the parent's world
    // matrix before the first volume is drawn.
    driver->setMatrix(video::ETS_WORLD, owner ? owner->absoluteTransformation() : core::matrix4());
    for (s32 i = 0; i < VolumesUsed; ++i) {
        const SShadowVolume& v = Volumes[static_cast<u32>(i)];
        driver->drawShadowVolume(v.Points, v.Count, ZFail);
    }
}

} // namespace ulx::scene

#pragma once
// What a loaded mesh must hold before anything draws it: the drivers do not
// check indices against the vertex count, so the loaders must. Every index
// lies below its buffer's vertex count, every box holds its vertices (a
// vertex with a non-finite coordinate, or a box with one, is left out of
// that test: garbage floats in a file are not unsafe), and every joint,
// weight and buffer id names something that exists. An animated mesh is
// checked as it stands and at sampled frames and loops. Header-only, without
// the test framework, so fuzz targets use it too.

#include "scene/IAnimatedMesh.h"
#include "scene/IAnimatedMeshMD3.h"
#include "scene/IMeshBuffer.h"
#include "scene/ISkinnedMesh.h"
#include "scene/SSkinMeshBuffer.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace ulx::test {

namespace meshcheck {

inline bool finite(const core::vector3df& v)
{
    return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
}

// Rounding of interpolated boxes is allowed for. Frames interpolated from
// key frames far from the origin round by the size of those, which can
// cancel to a small box: `scale` is the largest coordinate of the frames.
inline bool holds(const core::aabbox3df& box, const core::vector3df& p, f32 scale = 0)
{
    auto inside = [scale](f32 low, f32 high, f32 x) {
        const f32 slack = 1e-5f * (1.0f + std::max({std::fabs(low), std::fabs(high), scale}));
        return x >= low - slack && x <= high + slack;
    };
    return inside(box.Minimum.X, box.Maximum.X, p.X) && inside(box.Minimum.Y, box.Maximum.Y, p.Y) &&
           inside(box.Minimum.Z, box.Maximum.Z, p.Z);
}

inline std::string text(const core::vector3df& v)
{
    return "(" + std::to_string(v.X) + ", " + std::to_string(v.Y) + ", " + std::to_string(v.Z) + ")";
}

inline void checkBuffer(const scene::IMeshBuffer* buffer, const core::aabbox3df* meshBox, const std::string& where,
                        std::vector<std::string>& out, f32 scale = 0)
{
    const u32 vertexCount = buffer->vertexCount();
    const u32 indexCount = buffer->indexCount();
    if (buffer->indexType() != video::EIT_16BIT) {
        out.push_back(where + ": index type " + std::to_string(buffer->indexType()) + " is not checked");
    } else if (indexCount > 0) {
        const u16* indices = buffer->indices();
        if (!indices) {
            out.push_back(where + ": " + std::to_string(indexCount) + " indices but no index array");
        } else {
            for (u32 i = 0; i < indexCount; ++i) {
                if (indices[i] >= vertexCount) {
                    out.push_back(where + ": index " + std::to_string(i) + " is " + std::to_string(indices[i]) +
                                  ", vertex count " + std::to_string(vertexCount));
                    break;
                }
            }
        }
    }
    if (vertexCount > 0 && !buffer->vertices())
        out.push_back(where + ": " + std::to_string(vertexCount) + " vertices but no vertex array");
    if (!buffer->vertices())
        return;
    const core::aabbox3df& box = buffer->boundingBox();
    const bool boxFinite = finite(box.Minimum) && finite(box.Maximum);
    // The mesh box is made of the buffer boxes: a buffer whose box is not
    // finite (a vertex moved to NaN) cannot be in it.
    const bool meshBoxFinite = meshBox && finite(meshBox->Minimum) && finite(meshBox->Maximum) && boxFinite;
    const auto* skinBuffer = dynamic_cast<const scene::SSkinMeshBuffer*>(buffer);
    for (u32 i = 0; i < vertexCount; ++i) {
        const core::vector3df& p = buffer->position(i);
        if (!finite(p))
            continue;
        if (boxFinite && !holds(box, p, scale)) {
            out.push_back(where + ": vertex " + std::to_string(i) + " " + text(p) + " outside the buffer box " +
                          text(box.Minimum) + "-" + text(box.Maximum));
            return;
        }
        // A skinned mesh draws a buffer attached to a joint moved by the
        // joint's matrix, and its box holds the moved buffer.
        core::vector3df placed = p;
        if (skinBuffer && finite(p))
            skinBuffer->Transformation.transformPointInPlace(placed);
        if (meshBoxFinite && finite(placed) && !holds(*meshBox, placed, scale)) {
            out.push_back(where + ": vertex " + std::to_string(i) + " " + text(placed) + " outside the mesh box " +
                          text(meshBox->Minimum) + "-" + text(meshBox->Maximum));
            return;
        }
    }
}

inline void checkMesh(const scene::IMesh* mesh, const std::string& where, std::vector<std::string>& out,
                      f32 scale = 0)
{
    const u32 count = mesh->meshBufferCount();
    for (u32 i = 0; i < count; ++i) {
        const scene::IMeshBuffer* buffer = mesh->meshBuffer(i);
        const std::string at = where + " buffer " + std::to_string(i);
        if (!buffer) {
            out.push_back(at + ": null");
            continue;
        }
        checkBuffer(buffer, &mesh->boundingBox(), at, out, scale);
    }
}

inline void checkSkinned(scene::ISkinnedMesh* mesh, std::vector<std::string>& out)
{
    const auto& joints = mesh->allJoints();
    const auto& buffers = mesh->meshBuffers();
    auto known = [&](const scene::ISkinnedMesh::SJoint* joint) {
        return std::find(joints.begin(), joints.end(), joint) != joints.end();
    };
    for (u32 j = 0; j < joints.size(); ++j) {
        const scene::ISkinnedMesh::SJoint* joint = joints[j];
        const std::string at = "joint " + std::to_string(j);
        if (!joint) {
            out.push_back(at + ": null");
            continue;
        }
        for (const scene::ISkinnedMesh::SJoint* child : joint->Children)
            if (!known(child))
                out.push_back(at + ": a child that is not one of the mesh's joints");
        if (joint->UseAnimationFrom && !known(joint->UseAnimationFrom))
            out.push_back(at + ": animated from a joint that is not the mesh's");
        for (u32 b : joint->AttachedMeshes)
            if (b >= buffers.size())
                out.push_back(at + ": attached buffer " + std::to_string(b) + " of " + std::to_string(buffers.size()));
        for (const scene::ISkinnedMesh::SWeight& w : joint->Weights) {
            if (w.buffer_id >= buffers.size()) {
                out.push_back(at + ": weight on buffer " + std::to_string(w.buffer_id) + " of " +
                              std::to_string(buffers.size()));
            } else if (w.vertex_id >= buffers[w.buffer_id]->vertexCount()) {
                out.push_back(at + ": weight on vertex " + std::to_string(w.vertex_id) + " of " +
                              std::to_string(buffers[w.buffer_id]->vertexCount()));
            }
        }
    }
}

inline void checkMD3(scene::IAnimatedMeshMD3* mesh, std::vector<std::string>& out)
{
    const scene::SMD3Mesh* data = mesh->fileData();
    if (!data)
        return;
    const s64 frames = data->Header.FrameCount;
    if (s64(data->TagList.size()) != frames * data->Header.TagCount)
        out.push_back("MD3 tags: " + std::to_string(data->TagList.size()) + " for " + std::to_string(frames) +
                      " frames of " + std::to_string(data->Header.TagCount));
    for (u32 s = 0; s < data->Buffers.size(); ++s) {
        const scene::SMD3MeshBuffer* surface = data->Buffers[s];
        const std::string at = "MD3 surface " + std::to_string(s);
        const s64 vertexCount = surface->Header.VertexCount;
        if (s64(surface->TexCoords.size()) != vertexCount)
            out.push_back(at + ": " + std::to_string(surface->TexCoords.size()) + " texture coordinates for " +
                          std::to_string(vertexCount) + " vertices");
        if (s64(surface->Vertices.size()) != frames * vertexCount)
            out.push_back(at + ": " + std::to_string(surface->Vertices.size()) + " vertex records for " +
                          std::to_string(frames) + " frames of " + std::to_string(vertexCount));
        for (s32 index : surface->Indices) {
            if (index < 0 || index >= vertexCount) {
                out.push_back(at + ": index " + std::to_string(index) + " of " + std::to_string(vertexCount));
                break;
            }
        }
    }
}

// The largest finite coordinate of the mesh's boxes and its buffers'.
inline f32 largestBoxCoordinate(const scene::IMesh* mesh)
{
    f32 largest = 0;
    const auto take = [&](const core::aabbox3df& box) {
        for (const core::vector3df* v : {&box.Minimum, &box.Maximum})
            for (f32 c : {v->X, v->Y, v->Z})
                if (std::isfinite(c))
                    largest = std::max(largest, std::fabs(c));
    };
    take(mesh->boundingBox());
    for (u32 i = 0; i < mesh->meshBufferCount(); ++i)
        if (const scene::IMeshBuffer* buffer = mesh->meshBuffer(i))
            take(buffer->boundingBox());
    return largest;
}

} // namespace meshcheck

// Every problem found, one line each; empty when the mesh is sound.
inline std::vector<std::string> meshInvariantViolations(const scene::IMesh* mesh)
{
    std::vector<std::string> out;
    if (mesh)
        meshcheck::checkMesh(mesh, "mesh", out);
    return out;
}

// The animated mesh as it stands, then the frame meshes of sampled frames
// (the first, the last, one past it and `samples` in between) over the
// whole range and over a few loops; skinned and MD3 data besides.
inline std::vector<std::string> meshInvariantViolations(scene::IAnimatedMesh* mesh, u32 samples = 8)
{
    std::vector<std::string> out;
    if (!mesh)
        return out;
    meshcheck::checkMesh(mesh, "mesh", out);
    if (auto* skinned = dynamic_cast<scene::ISkinnedMesh*>(mesh))
        meshcheck::checkSkinned(skinned, out);
    if (auto* md3 = dynamic_cast<scene::IAnimatedMeshMD3*>(mesh))
        meshcheck::checkMD3(md3, out);

    const s64 count = mesh->frameCount();
    std::vector<s32> frames{0, s32(std::max<s64>(count - 1, 0)), s32(std::min<s64>(count, 0x7FFFFFFF))};
    for (u32 k = 1; k < samples && count > 1; ++k)
        frames.push_back(s32(count * k / samples));
    const s32 last = s32(std::max<s64>(count - 1, 0));
    const s32 loops[][2] = {{-1, -1}, {0, last}, {last / 2, last}, {0, 0}, {last, 0}};
    f32 scale = meshcheck::largestBoxCoordinate(mesh);
    for (const auto& loop : loops)
        for (s32 frame : frames)
            if (scene::IMesh* frameMesh = mesh->meshForFrame(frame, 255, loop[0], loop[1]))
                scale = std::max(scale, meshcheck::largestBoxCoordinate(frameMesh));
    for (const auto& loop : loops) {
        for (s32 frame : frames) {
            scene::IMesh* frameMesh = mesh->meshForFrame(frame, 255, loop[0], loop[1]);
            if (!frameMesh)
                continue;
            const size_t before = out.size();
            meshcheck::checkMesh(frameMesh,
                                 "frame " + std::to_string(frame) + " of loop " + std::to_string(loop[0]) + ".." +
                                     std::to_string(loop[1]),
                                 out, scale);
            if (out.size() != before)
                return out;
        }
    }
    return out;
}

} // namespace ulx::test

#include "scene/CTriangleSelector.h"

#include "scene/IMesh.h"
#include "scene/IMeshBuffer.h"
#include "scene/ISceneNode.h"
#include "video/SMaterial.h"

namespace ulx::scene {

CTriangleSelector* CTriangleSelector::create(const IMesh* mesh, ISceneNode* node, const bool skipAlphaRefBuffers)
{
    if (!mesh || !node)
        return nullptr;
    return new CTriangleSelector(mesh, node, skipAlphaRefBuffers);
}

CTriangleSelector::CTriangleSelector(const IMesh* mesh, ISceneNode* node, const bool skipAlphaRefBuffers)
    : Node(node)
{
    collectTriangles(mesh, skipAlphaRefBuffers, Triangles);
}

void CTriangleSelector::collectTriangles(const IMesh* mesh, const bool skipAlphaRefBuffers,
                                         core::array<core::triangle3df>& out)
{
    if (!mesh)
        return;
    u64 total = 0;
    for (u32 b = 0; b < mesh->meshBufferCount(); ++b) {
        const IMeshBuffer* buffer = mesh->meshBuffer(b);
        if (buffer)
            total += buffer->indexCount() / 3;
    }
    if (total > out.getCapacity() - out.size() && total <= UINT32_MAX - out.size())
        out.resizeBuffer(static_cast<u32>(out.size() + total));
    for (u32 b = 0; b < mesh->meshBufferCount(); ++b) {
        const IMeshBuffer* buffer = mesh->meshBuffer(b);
        if (!buffer)
            continue;
        if (skipAlphaRefBuffers && buffer->material().Type == video::EMT_TRANS_ALPHACH_REF)
            continue;
        const u16* indices = buffer->indices();
        const u32 vertexCount = buffer->vertexCount();
        const u32 n = buffer->indexCount() / 3 * 3;
        for (u32 i = 0; i < n; i += 3) {
            // An index past the vertices would read outside the buffer.
            if (indices[i] >= vertexCount || indices[i + 1] >= vertexCount || indices[i + 2] >= vertexCount)
                continue;
            out.append(core::triangle3df(buffer->position(indices[i]), buffer->position(indices[i + 1]),
                                         buffer->position(indices[i + 2])));
        }
    }
}

s32 CTriangleSelector::triangleCount() const
{
    return Disabled ? 0 : static_cast<s32>(Triangles.size());
}

core::matrix4 CTriangleSelector::outputTransformation(const core::matrix4* transform) const
{
    core::matrix4 m;
    if (transform)
        m = *transform;
    if (ISceneNode* node = Node.get())
        m.multiplyInPlace(node->absoluteTransformation());
    return m;
}

void CTriangleSelector::allTriangles(core::triangle3df* out, const s32 size, s32& count,
                                     const core::matrix4* transform) const
{
    if (Disabled)
        return;
    const s32 total = static_cast<s32>(Triangles.size());
    const s32 n = size < total ? (size > 0 ? size : 0) : total;
    const core::matrix4 m = outputTransformation(transform);
    for (s32 i = 0; i < n; ++i) {
        const core::triangle3df& t = Triangles[static_cast<u32>(i)];
        m.transformPointInto(out[i].A, t.A);
        m.transformPointInto(out[i].B, t.B);
        m.transformPointInto(out[i].C, t.C);
    }
    count = n;
}

void CTriangleSelector::trianglesOnLine(core::triangle3df* out, const s32 size, s32& count, const core::line3d& line,
                                        const core::matrix4* transform) const
{
    (void)line;
    allTriangles(out, size, count, transform);
}

void CTriangleSelector::trianglesInBox(core::triangle3df* out, const s32 size, s32& count,
                                       const core::aabbox3df& box, const core::matrix4* transform) const
{
    (void)box;
    allTriangles(out, size, count, transform);
}

void CTriangleSelector::setDisabled(const bool disabled)
{
    Disabled = disabled;
    if (disabled)
        Node.set(nullptr);
}

ITriangleSelector* CTriangleSelector::clone(ISceneNode* newNode) const
{
    auto* copy = new CTriangleSelector(newNode);
    copy->Triangles = Triangles;
    copy->Disabled = Disabled;
    return copy;
}

} // namespace ulx::scene

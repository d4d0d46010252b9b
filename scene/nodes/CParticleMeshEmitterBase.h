#pragma once
// What the mesh and animated-mesh emitters share: particles start at mesh
// vertices, every vertex of every buffer per repetition or one random vertex
// of one buffer, optionally moving along the vertex normal.

#include "foundation/core/ulxArray.h"
#include "scene/IMesh.h"
#include "scene/IMeshBuffer.h"
#include "scene/nodes/CParticleEmitterBase.h"

namespace ulx::scene {

template <class Interface, class Fields>
class CParticleMeshEmitterBase : public CParticleEmitterBase<Interface, Fields>
{
public:
    void setUseNormalDirection(const bool use) override { this->F.UseNormalDirection = use; }
    void setNormalDirectionModifier(const f32 modifier) override { this->F.NormalDirectionModifier = modifier; }
    void setEveryMeshVertex(const bool every) override { this->F.EveryMeshVertex = every; }
    bool isUsingNormalDirection() const override { return this->F.UseNormalDirection; }
    f32 getNormalDirectionModifier() const override { return this->F.NormalDirectionModifier; }
    bool getEveryMeshVertex() const override { return this->F.EveryMeshVertex; }

protected:
    // False when a single-vertex pick has no buffer to pick from: a fixed
    // buffer number at or above the buffer count, or a random pick among no
    // buffers at all. Such an emitter emits nothing.
    bool canPickBuffer(const u32 bufferCount) const
    {
        if (this->F.EveryMeshVertex)
            return true;
        if (this->F.BufferNumber >= 0)
            return static_cast<u32>(this->F.BufferNumber) < bufferCount;
        return this->F.TotalBuffers > 0;
    }

    // Steps after the interval has passed; a null mesh builds nothing.
    s32 emitFrom(const IMesh* mesh, const u32 now, const f32 intervalMs, SParticle*& out)
    {
        Fields& f = this->F;
        f.Particles.erase(0, f.Particles.size());
        const u32 amount = this->takeAmount(intervalMs);
        for (u32 i = 0; mesh && i < amount; ++i) {
            if (f.EveryMeshVertex) {
                for (u32 b = 0; b < mesh->meshBufferCount(); ++b) {
                    const IMeshBuffer* buffer = mesh->meshBuffer(b);
                    const u32 vertices = buffer ? buffer->vertexCount() : 0;
                    for (u32 v = 0; v < vertices; ++v)
                        addAt(*buffer, v, now);
                }
                continue;
            }
            const u32 b = f.BufferNumber >= 0 ? static_cast<u32>(f.BufferNumber) : particle::draw() % f.TotalBuffers;
            // The count stored with the mesh may be above that of this frame.
            const IMeshBuffer* buffer = b < mesh->meshBufferCount() ? mesh->meshBuffer(b) : nullptr;
            if (!buffer || buffer->vertexCount() == 0)
                continue;
            addAt(*buffer, particle::draw() % buffer->vertexCount(), now);
        }
        out = f.Particles.pointer();
        return static_cast<s32>(f.Particles.size());
    }

private:
    void addAt(const IMeshBuffer& buffer, const u32 vertex, const u32 now)
    {
        Fields& f = this->F;
        SParticle p;
        p.position = buffer.position(vertex);
        this->completeParticle(p, now,
                               f.UseNormalDirection ? buffer.normal(vertex) / f.NormalDirectionModifier
                                                    : f.Direction);
        f.Particles.append(p);
    }
};

} // namespace ulx::scene

#pragma once
// Frame meshes under one box and mesh type; each frame mesh is held by one
// reference. The buffer queries answer for the first frame.

#include "foundation/core/ulxArray.h"
#include "scene/IAnimatedMesh.h"
#include "scene/IMeshBuffer.h"

namespace ulx::scene {

class SAnimatedMesh : public IAnimatedMesh
{
public:
    core::aabbox3df BoundingBox{-1, -1, -1, 1, 1, 1};
    core::array<IMesh*> Meshes;
    s32 Type = EAMT_UNKNOWN;

    // Takes a reference to the mesh when given; the box is computed from the
    // frames, so it is all zero without one.
    explicit SAnimatedMesh(IMesh* mesh = nullptr, s32 type = EAMT_UNKNOWN) : Type(type)
    {
        setDebugName("SAnimatedMesh");
        addMesh(mesh);
        recalculateBoundingBox();
    }

    ~SAnimatedMesh() override
    {
        for (IMesh* mesh : Meshes)
            mesh->releaseReference();
    }

    // Appends a frame mesh, taking a reference; null is ignored. Call
    // recalculateBoundingBox after changing the frames.
    void addMesh(IMesh* mesh)
    {
        if (!mesh)
            return;
        mesh->addReference();
        Meshes.append(mesh);
    }

    void recalculateBoundingBox()
    {
        if (Meshes.empty()) {
            BoundingBox.reset(0, 0, 0);
            return;
        }
        BoundingBox = Meshes[0]->boundingBox();
        for (u32 i = 1; i < Meshes.size(); ++i)
            BoundingBox.includeBox(Meshes[i]->boundingBox());
    }

    u32 frameCount() const override { return Meshes.size(); }

    IMesh* meshForFrame(s32 frame, s32 = 255, s32 = -1, s32 = -1) override
    {
        if (frame < 0 || static_cast<u32>(frame) >= Meshes.size())
            return nullptr;
        return Meshes[static_cast<u32>(frame)];
    }

    s32 meshType() const override { return Type; }

    u32 meshBufferCount() const override { return Meshes.empty() ? 0 : Meshes[0]->meshBufferCount(); }
    IMeshBuffer* meshBufferWithMaterial(const video::SMaterial& material) const override
    {
        return Meshes.empty() ? nullptr : Meshes[0]->meshBufferWithMaterial(material);
    }
    IMeshBuffer* meshBuffer(u32 i) const override { return Meshes.empty() ? nullptr : Meshes[0]->meshBuffer(i); }

    const core::aabbox3df& boundingBox() const override { return BoundingBox; }
    void setBoundingBox(const core::aabbox3df& box) override { BoundingBox = box; }

    void setMaterialFlag(video::EMaterialFlag flag, bool value) override
    {
        for (IMesh* mesh : Meshes)
            mesh->setMaterialFlag(flag, value);
    }
    void setHardwareMappingHint(s32 hint, s32 which) override
    {
        for (IMesh* mesh : Meshes)
            mesh->setHardwareMappingHint(hint, which);
    }
    void setDirty(s32 which) override
    {
        for (IMesh* mesh : Meshes)
            mesh->setDirty(which);
    }
};

} // namespace ulx::scene

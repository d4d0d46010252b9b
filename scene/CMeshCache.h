/*
 * Declares a store of animated meshes that answers by name, by position in the array's current
 * order, or by pointer. Pointer lookups take either the animated mesh or the single mesh it gives
 * for frame 0. Name lookups may reorder the array, so they are not const.
 */
#pragma once
// The mesh cache: one array of named entries, sorted by name lazily.

#include "foundation/core/ulxArray.h"
#include "foundation/core/ulxString.h"
#include "scene/IMeshCache.h"

namespace ulx::scene {

class CMeshCache : public IMeshCache
{
public:
    CMeshCache() { setDebugName("CMeshCache"); }
    ~CMeshCache() override;

    void addMesh(const char* name, IAnimatedMesh* mesh) override;
    void removeMesh(const IMesh* mesh) override;
    void removeMesh(const IAnimatedMesh* mesh) override;
    u32 meshCount() const override { return Meshes.size(); }
    s32 meshIndex(const IMesh* mesh) const override;
    s32 meshIndex(const IAnimatedMesh* mesh) const override;
    // Adds no reference for the caller, who must take one to keep the mesh beyond its removal.
    IAnimatedMesh* meshByIndex(u32 index) override;
    IAnimatedMesh* meshByName(const char* name) override;
    const char* meshName(const IMesh* mesh) const override;
    const char* meshName(const IAnimatedMesh* mesh) const override;
    const char* meshNameByIndex(u32 index) const override;
    bool setMeshName(const IMesh* mesh, const char* name) override;
    bool setMeshName(const IAnimatedMesh* mesh, const char* name) override;
    bool setMeshName(u32 index, const char* name) override;
    // Goes through meshByName, so even this question can change positions.
    bool isMeshLoaded(const char* name) override { return meshByName(name) != nullptr; }
    void clear() override;
    void clearUnusedMeshes() override;

    struct MeshEntry
    {
        core::stringc Name;
        // Counted by hand in addMesh, removeAt and clear, so copying an entry leaves the count
        // alone.
        IAnimatedMesh* Mesh = nullptr;

        bool operator<(const MeshEntry& other) const { return Name < other.Name; }
    };

private:
    void removeAt(s32 index);
    bool renameAt(s32 index, const char* name);

    core::array<MeshEntry> Meshes;
};

} // namespace ulx::scene

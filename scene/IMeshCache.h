#pragma once
// Meshes a scene manager loaded or built, under lower-cased names. No
// operation hands out a reference: answered meshes stay the cache's.

#include "foundation/core/IReferenceCounted.h"

namespace ulx::scene {

class IMesh;
class IAnimatedMesh;

class IMeshCache : public virtual IReferenceCounted
{
public:
    // Takes a reference; the same name or mesh may be added twice.
    virtual void addMesh(const char* name, IAnimatedMesh* mesh) = 0;
    virtual void removeMesh(const IMesh* mesh) = 0;
    virtual void removeMesh(const IAnimatedMesh* mesh) = 0;
    virtual u32 meshCount() const = 0;
    // -1 when absent; a static mesh matches an entry's frame-0 mesh.
    virtual s32 meshIndex(const IMesh* mesh) const = 0;
    virtual s32 meshIndex(const IAnimatedMesh* mesh) const = 0;
    virtual IAnimatedMesh* meshByIndex(u32 index) = 0;
    // Any letter case; sorts the entries first when they are not sorted.
    virtual IAnimatedMesh* meshByName(const char* name) = 0;
    virtual const char* meshName(const IMesh* mesh) const = 0;
    virtual const char* meshName(const IAnimatedMesh* mesh) const = 0;
    virtual const char* meshNameByIndex(u32 index) const = 0;
    // The name is taken exactly as given (not lower-cased).
    virtual bool setMeshName(const IMesh* mesh, const char* name) = 0;
    virtual bool setMeshName(const IAnimatedMesh* mesh, const char* name) = 0;
    virtual bool setMeshName(u32 index, const char* name) = 0;
    virtual bool isMeshLoaded(const char* name) = 0;
    virtual void clear() = 0;
    // Drops every mesh only the cache still holds.
    virtual void clearUnusedMeshes() = 0;
};

} // namespace ulx::scene

/*
 * Keeps named animated meshes alive by holding one reference per entry, and finds them by name,
 * position or pointer. addMesh appends without sorting; meshByName sorts before it searches, and a
 * rename sorts at once. Positions are therefore short-lived: an index may name another entry after
 * a name lookup, rename or removal.
 */
#include "scene/CMeshCache.h"

#include "foundation/core/heapsort.h"
#include "scene/IAnimatedMesh.h"

namespace ulx::scene {

namespace {

// Lookups by IMesh compare pointers with this result, so they must all ask for the frame with the
// same arguments.
IMesh* frameZero(IAnimatedMesh* mesh)
{
    return mesh->meshForFrame(0, 255, -1, -1);
}

} // namespace

CMeshCache::~CMeshCache()
{
    clear();
}

void CMeshCache::addMesh(const char* name, IAnimatedMesh* mesh)
{
    if (!mesh)
        return;
    mesh->addReference();
    MeshEntry entry;
    entry.Name = name ? name : "";
    // meshByName lowers its key the same way, so "Box" added here is found as "BOX".
    entry.Name.toLowerAscii();
    entry.Mesh = mesh;
    Meshes.append(entry);
}

s32 CMeshCache::meshIndex(const IAnimatedMesh* mesh) const
{
    for (u32 i = 0; i < Meshes.size(); ++i)
        if (Meshes[i].Mesh == mesh)
            return static_cast<s32>(i);
    return -1;
}

s32 CMeshCache::meshIndex(const IMesh* mesh) const
{
    // The null test keeps a null argument from matching an entry that yields no frame.
    for (u32 i = 0; i < Meshes.size(); ++i)
        if (mesh && frameZero(Meshes[i].Mesh) == mesh)
            return static_cast<s32>(i);
    return -1;
}

void CMeshCache::removeAt(const s32 index)
{
    if (index < 0)
        return;
    // The pointer is read before the entry goes and released last, since the release may destroy
    // the mesh.
    IAnimatedMesh* mesh = Meshes[static_cast<u32>(index)].Mesh;
    Meshes.removeAt(static_cast<u32>(index));
    mesh->releaseReference();
}

void CMeshCache::removeMesh(const IAnimatedMesh* mesh)
{
    removeAt(meshIndex(mesh));
}

void CMeshCache::removeMesh(const IMesh* mesh)
{
    removeAt(meshIndex(mesh));
}

IAnimatedMesh* CMeshCache::meshByIndex(const u32 index)
{
    return index < Meshes.size() ? Meshes[index].Mesh : nullptr;
}

const char* CMeshCache::meshNameByIndex(const u32 index) const
{
    return index < Meshes.size() ? Meshes[index].Name.c_str() : nullptr;
}

IAnimatedMesh* CMeshCache::meshByName(const char* name)
{
    MeshEntry key;
    key.Name = name ? name : "";
    key.Name.toLowerAscii();
    Meshes.sort();
    const s32 index = Meshes.searchSorted(key);
    return index >= 0 ? Meshes[static_cast<u32>(index)].Mesh : nullptr;
}

const char* CMeshCache::meshName(const IAnimatedMesh* mesh) const
{
    if (!mesh)
        return nullptr;
    const s32 index = meshIndex(mesh);
    return index >= 0 ? Meshes[static_cast<u32>(index)].Name.c_str() : nullptr;
}

const char* CMeshCache::meshName(const IMesh* mesh) const
{
    if (!mesh)
        return nullptr;
    for (u32 i = 0; i < Meshes.size(); ++i) {
        IAnimatedMesh* entry = Meshes[i].Mesh;
        // Unlike meshIndex, this also accepts the animated mesh itself passed as an IMesh.
        if (static_cast<const IMesh*>(entry) == mesh || frameZero(entry) == mesh)
            return Meshes[i].Name.c_str();
    }
    return nullptr;
}

// The sort may move the renamed entry, so index need not name it afterwards.
bool CMeshCache::renameAt(const s32 index, const char* name)
{
    if (index < 0)
        return false;
    Meshes[static_cast<u32>(index)].Name = name ? name : "";
    // Renaming breaks the order; sort again now (the array's flag may still
    // say sorted, so sort the block itself).
    if (Meshes.size() > 1)
        core::heapsort(Meshes.pointer(), static_cast<s32>(Meshes.size()));
    return true;
}

bool CMeshCache::setMeshName(const u32 index, const char* name)
{
    // The range test belongs here because renameAt rejects only negative values.
    return index < Meshes.size() && renameAt(static_cast<s32>(index), name);
}

bool CMeshCache::setMeshName(const IAnimatedMesh* mesh, const char* name)
{
    return renameAt(meshIndex(mesh), name);
}

bool CMeshCache::setMeshName(const IMesh* mesh, const char* name)
{
    return renameAt(meshIndex(mesh), name);
}

void CMeshCache::clear()
{
    for (MeshEntry& entry : Meshes)
        entry.Mesh->releaseReference();
    Meshes.clearAll();
}

void CMeshCache::clearUnusedMeshes()
{
    for (u32 i = 0; i < Meshes.size();) {
        // A count of 1 means only the cache still holds the mesh. After a removal i stays put,
        // because another entry has moved into that slot.
        if (Meshes[i].Mesh->getReferenceCount() == 1)
            removeAt(static_cast<s32>(i));
        else
            ++i;
    }
}

} // namespace ulx::scene

#pragma once
// Writes a static mesh as STL (writer id "stl"): binary when bit 1 of the
// flags is set, text otherwise, with facet normals computed from the
// corners. The mesh's name is its name in the scene manager's mesh cache.

#include "scene/IMeshWriter.h"

namespace ulx::scene {

class ISceneManager;

class CSTLMeshWriter : public IMeshWriter
{
public:
    // Holds a reference to the scene manager.
    explicit CSTLMeshWriter(ISceneManager* sceneManager);
    ~CSTLMeshWriter() override;

    s32 type() const override;
    // False for a null file or mesh, or when a write fell short. Buffer
    // indices that yield no buffer are left out of the count and the
    // triangles alike.
    bool writeMesh(io::IWriteFile* file, IMesh* mesh, s32 flags) override;

private:
    ISceneManager* SceneManager;
};

} // namespace ulx::scene

#pragma once
// Writes a static mesh as a Wavefront OBJ file (writer id "obj") and, beside
// it, an MTL file with one material per distinct buffer material. Positions
// and normals are written with x negated and texture coordinates as
// (u, -v), which the OBJ loader turns back.

#include "scene/IMeshWriter.h"

namespace ulx::io {
class IFileSystem;
}

namespace ulx::scene {

class ISceneManager;

class COBJMeshWriter : public IMeshWriter
{
public:
    // Holds a reference to each.
    COBJMeshWriter(ISceneManager* sceneManager, io::IFileSystem* fileSystem);
    ~COBJMeshWriter() override;

    s32 type() const override;
    // Flags are ignored. False for a null file or mesh, or when a write to
    // the OBJ file fell short; an MTL file that does not open is passed
    // over silently.
    bool writeMesh(io::IWriteFile* file, IMesh* mesh, s32 flags) override;

private:
    ISceneManager* SceneManager;
    io::IFileSystem* FileSystem;
};

} // namespace ulx::scene

#pragma once
// Reads MD3 files (magic "IDP3") into a CAnimatedMeshMD3, for names
// containing ".md3". Keeps no state.

#include "scene/IMeshLoader.h"

namespace ulx::scene {

class CMD3MeshFileLoader : public IMeshLoader
{
public:
    CMD3MeshFileLoader() { setDebugName("CMD3MeshFileLoader"); }
    bool isALoadableFileExtension(const char* fileName) const override;
    // A new MD3 mesh with one reference, or null when the file is refused.
    IAnimatedMesh* createMesh(io::IReadFile* file) override;
};

} // namespace ulx::scene

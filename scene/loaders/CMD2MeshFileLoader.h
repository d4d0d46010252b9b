#pragma once
// Reads MD2 files (magic "IDP2", version 8) into a CAnimatedMeshMD2, for
// names containing ".md2". Keeps no state.

#include "scene/IMeshLoader.h"

namespace ulx::scene {

class CMD2MeshFileLoader : public IMeshLoader
{
public:
    CMD2MeshFileLoader() { setDebugName("CMD2MeshFileLoader"); }
    bool isALoadableFileExtension(const char* fileName) const override;
    // A new MD2 mesh with one reference, or null when the file is refused.
    IAnimatedMesh* createMesh(io::IReadFile* file) override;
};

} // namespace ulx::scene

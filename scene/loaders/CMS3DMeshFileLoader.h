#pragma once
// Reads Milkshape 3D files ("MS3D000000", versions 3 and 4) into a
// finalized CSkinnedMesh, for names containing ".ms3d": one buffer per
// material, equal corners shared within a buffer, joints with their keys
// and vertex weights. The whole file is parsed in memory and every section
// is checked against the end of the data.

#include "scene/IMeshLoader.h"

namespace ulx::video {
class IVideoDriver;
}

namespace ulx::scene {

class CSkinnedMesh;

class CMS3DMeshFileLoader : public IMeshLoader
{
public:
    // Keeps the driver without a reference; null loads no textures.
    explicit CMS3DMeshFileLoader(video::IVideoDriver* driver);

    bool isALoadableFileExtension(const char* fileName) const override;
    // A new finalized skinned mesh with one reference, or null.
    IAnimatedMesh* createMesh(io::IReadFile* file) override;

    // Corners are shared through a hash of their positions; on, the buffer
    // is searched from its start instead. Both give the same buffers; the
    // search is kept as the reference for tests and benches.
    void setLinearVertexSearch(bool on) { LinearVertexSearch = on; }

private:
    bool readFile(io::IReadFile* file, CSkinnedMesh* mesh);

    video::IVideoDriver* Driver;
    bool LinearVertexSearch = false;
};

} // namespace ulx::scene

#pragma once
// Reads STL files (names containing ".stl"), text when they start with
// "solid" and binary otherwise, into one static mesh of standard vertices,
// three per facet, wrapped as an animated mesh of type 3. Past what 16-bit
// indices reach, facets go on in a further buffer. Keeps no state.

#include "scene/IMeshLoader.h"

namespace ulx::scene {

class CSTLMeshFileLoader : public IMeshLoader
{
public:
    CSTLMeshFileLoader() { setDebugName("CSTLMeshFileLoader"); }
    bool isALoadableFileExtension(const char* fileName) const override;
    // Null for a file below 6 bytes or a text file whose keywords are out
    // of place.
    IAnimatedMesh* createMesh(io::IReadFile* file) override;
};

} // namespace ulx::scene

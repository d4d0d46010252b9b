#pragma once
// A Quake 3 level: an animated mesh of one frame that hands out three
// meshes (0 the plain geometry, 1 the faces drawn through shader nodes, 2
// empty), with the level's shader table and entity list. Main thread only.

#include "scene/IAnimatedMesh.h"
#include "scene/IQ3Shader.h"

namespace ulx::scene {

class IQ3LevelMesh : public IAnimatedMesh
{
public:
    // Releases mesh 0, 1 or 2 and leaves null in its place.
    virtual void releaseMesh(s32 index) = 0;
    // Only the low 16 bits count (materials carry flags above them). The
    // record stays valid as long as the level mesh, whatever is added later;
    // null past the table.
    virtual const quake3::SShader* shaderByIndex(u32 index) = 0;
    // The shader of that name, reading its script file once when it is not
    // yet known; null when no script holds it. Same lifetime as above.
    virtual const quake3::SShader* shaderByName(const char* name, bool nameIsFileName) = 0;
    // The entities of the level's entity text, sorted by name.
    virtual const core::array<quake3::SShader>& entityList() = 0;
};

} // namespace ulx::scene

#pragma once
// The vertex-animated mesh of MD3 files, its file data and its tags: named
// attachment frames, one per tag and file frame, that child nodes hang on.
// With interpolation shift s every file frame is split into 2^s steps. Main
// thread only.

#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/quaternion.h"
#include "foundation/core/ulxArray.h"
#include "foundation/core/ulxString.h"
#include "foundation/core/vector3d.h"
#include "scene/IAnimatedMesh.h"

namespace ulx::scene {

// The 108-byte file header as read.
struct SMD3Header
{
    char Magic[4] = {};
    s32 Version = 0;
    char Name[64] = {};
    s32 Flags = 0;
    s32 FrameCount = 0;
    s32 TagCount = 0;
    s32 SurfaceCount = 0;
    s32 SkinCount = 0;
    s32 FrameOffset = 0;
    s32 TagOffset = 0;
    s32 SurfaceOffset = 0;
    s32 EndOffset = 0;
};

// The 108-byte surface header as read; offsets are relative to the surface.
struct SMD3MeshHeader
{
    char Magic[4] = {};
    char Name[64] = {};
    s32 Flags = 0;
    s32 FrameCount = 0;
    s32 ShaderCount = 0;
    s32 VertexCount = 0;
    s32 TriangleCount = 0;
    s32 TriangleOffset = 0;
    s32 ShaderOffset = 0;
    s32 TexCoordOffset = 0;
    s32 VertexOffset = 0;
    s32 EndOffset = 0;
};

// Position in 1/64 units and the normal as latitude and longitude bytes.
struct SMD3Vertex
{
    s16 Position[3] = {};
    u8 Normal[2] = {};
};

struct SMD3TexCoord
{
    f32 U = 0;
    f32 V = 0;
};

// One tag of one frame.
struct SMD3QuaterionTag
{
    core::stringc Name;
    core::vector3df Position;
    core::quaternion Rotation;

    SMD3QuaterionTag() = default;
    explicit SMD3QuaterionTag(const core::stringc& name) : Name(name) {}
    // Rotation from Euler angles in degrees.
    SMD3QuaterionTag(const core::vector3df& position, const core::vector3df& angleDegrees) : Position(position)
    {
        const core::vector3df radians = angleDegrees * 0.017453292f;
        Rotation.setFromEulerRadians(radians.X, radians.Y, radians.Z);
    }

    // Tags are told apart by name only.
    bool operator==(const SMD3QuaterionTag& other) const { return Name == other.Name; }
};

class SMD3QuaterionTagList : public virtual IReferenceCounted
{
public:
    SMD3QuaterionTagList() = default;
    // A copy starts with its own single reference.
    SMD3QuaterionTagList(const SMD3QuaterionTagList& other) : IReferenceCounted(), Tags(other.Tags) {}
    SMD3QuaterionTagList& operator=(const SMD3QuaterionTagList& other)
    {
        Tags = other.Tags;
        return *this;
    }

    u32 size() const { return Tags.size(); }
    SMD3QuaterionTag& operator[](u32 i) { return Tags[i]; }
    const SMD3QuaterionTag& operator[](u32 i) const { return Tags[i]; }
    void append(const SMD3QuaterionTag& tag) { Tags.append(tag); }

    // Grows with default tags or drops the tail.
    void resize(u32 count)
    {
        if (count < Tags.size()) {
            Tags.erase(count, Tags.size() - count);
            return;
        }
        Tags.resizeBuffer(count);
        while (Tags.size() < count)
            Tags.append(SMD3QuaterionTag());
    }

    // The first tag of that name, or null (also for a null name).
    SMD3QuaterionTag* get(const char* name)
    {
        if (!name)
            return nullptr;
        for (SMD3QuaterionTag& tag : Tags)
            if (tag.Name == name)
                return &tag;
        return nullptr;
    }

    core::array<SMD3QuaterionTag> Tags;
};

// One surface of the file.
class SMD3MeshBuffer : public virtual IReferenceCounted
{
public:
    SMD3MeshBuffer() { setDebugName("SMD3MeshBuffer"); }

    SMD3MeshHeader Header;
    core::array<core::stringc> Shaders;
    // Three per triangle, each below the vertex count.
    core::array<s32> Indices;
    // File frame count × vertex count, frame after frame.
    core::array<SMD3Vertex> Vertices;
    // One per vertex.
    core::array<SMD3TexCoord> TexCoords;
};

// The file's data: header, surfaces (one reference each) and the tags of
// every frame, tag t of frame f at f × tag count + t.
class SMD3Mesh : public virtual IReferenceCounted
{
public:
    SMD3Mesh() { setDebugName("SMD3Mesh"); }
    ~SMD3Mesh() override
    {
        for (SMD3MeshBuffer* surface : Buffers)
            surface->releaseReference();
    }

    SMD3Header Header;
    core::stringc Name;
    core::array<SMD3MeshBuffer*> Buffers;
    SMD3QuaterionTagList TagList;
};

class IAnimatedMeshMD3 : public IAnimatedMesh
{
public:
    // Shift: 2^shift steps per file frame. Loop mode not 0: the step before
    // a loop's first frame and the one after its last blend last and first.
    virtual void setInterpolationShift(u32 shift, u32 loopMode) = 0;
    // The tags of that frame, built as meshForFrame builds it; kept by the
    // mesh. Null before a file was read.
    virtual SMD3QuaterionTagList* tagList(s32 frame, s32 detailLevel, s32 startFrame, s32 endFrame) = 0;
    // Kept by the mesh.
    virtual SMD3Mesh* fileData() = 0;
};

} // namespace ulx::scene

#pragma once
// The three vertex layouts. Drivers hand vertex arrays to the graphics
// interfaces with these strides and offsets, so sizes and offsets are fixed.
// The two larger layouts extend S3DVertex, so position, normal, colour and
// first texture coordinates lie at the same place in all three.

#include "foundation/core/vector2d.h"
#include "foundation/core/vector3d.h"
#include "video/SColor.h"

#include <cstddef>
#include <type_traits>

namespace ulx::video {

enum EVertexType : s32 {
    EVT_STANDARD = 0,
    EVT_2TCOORDS = 1,
    EVT_TANGENTS = 2
};

struct S3DVertex
{
    core::vector3df position;
    core::vector3df normal;
    SColor color;
    core::vector2df texCoords;

    constexpr S3DVertex() = default;
    constexpr S3DVertex(const core::vector3df& pos, const core::vector3df& norm, SColor c, const core::vector2df& tc)
        : position(pos), normal(norm), color(c), texCoords(tc)
    {
    }
    constexpr S3DVertex(f32 x, f32 y, f32 z, f32 nx, f32 ny, f32 nz, SColor c, f32 tu, f32 tv)
        : position(x, y, z), normal(nx, ny, nz), color(c), texCoords(tu, tv)
    {
    }

    // Positions, normals and texture coordinates within 1e-6 per component,
    // colours exactly: the mesh loaders merge vertices by this.
    constexpr bool operator==(const S3DVertex& other) const
    {
        return position == other.position && normal == other.normal && color == other.color &&
               texCoords == other.texCoords;
    }
    constexpr bool operator!=(const S3DVertex& other) const { return !(*this == other); }
};

struct S3DVertex2TCoords : public S3DVertex
{
    core::vector2df texCoords2;

    constexpr S3DVertex2TCoords() = default;
    constexpr S3DVertex2TCoords(const core::vector3df& pos, const core::vector3df& norm, SColor c,
                                const core::vector2df& tc, const core::vector2df& tc2)
        : S3DVertex(pos, norm, c, tc), texCoords2(tc2)
    {
    }
    constexpr explicit S3DVertex2TCoords(const S3DVertex& v) : S3DVertex(v) {}

    constexpr bool operator==(const S3DVertex2TCoords& other) const
    {
        return S3DVertex::operator==(other) && texCoords2 == other.texCoords2;
    }
    constexpr bool operator!=(const S3DVertex2TCoords& other) const { return !(*this == other); }
};

struct S3DVertexTangents : public S3DVertex
{
    core::vector3df tangent;
    core::vector3df binormal;

    constexpr S3DVertexTangents() = default;
    constexpr S3DVertexTangents(const core::vector3df& pos, const core::vector3df& norm, SColor c,
                                const core::vector2df& tc, const core::vector3df& tan = core::vector3df(),
                                const core::vector3df& binorm = core::vector3df())
        : S3DVertex(pos, norm, c, tc), tangent(tan), binormal(binorm)
    {
    }
    constexpr explicit S3DVertexTangents(const S3DVertex& v) : S3DVertex(v) {}

    constexpr bool operator==(const S3DVertexTangents& other) const
    {
        return S3DVertex::operator==(other) && tangent == other.tangent && binormal == other.binormal;
    }
    constexpr bool operator!=(const S3DVertexTangents& other) const { return !(*this == other); }
};

// Stride of one vertex of the given type; 0 for an unknown id.
constexpr u32 vertexPitchOf(EVertexType type)
{
    switch (type) {
    case EVT_STANDARD:
        return sizeof(S3DVertex);
    case EVT_2TCOORDS:
        return sizeof(S3DVertex2TCoords);
    case EVT_TANGENTS:
        return sizeof(S3DVertexTangents);
    }
    return 0;
}

// Vertex arrays are copied as bytes into driver buffers.
static_assert(std::is_trivially_copyable_v<S3DVertex> && std::is_trivially_copyable_v<S3DVertex2TCoords> &&
              std::is_trivially_copyable_v<S3DVertexTangents>);
static_assert(sizeof(S3DVertex) == 36);
static_assert(sizeof(S3DVertex2TCoords) == 44);
static_assert(sizeof(S3DVertexTangents) == 60);

// The derived layouts are not standard-layout, so offsetof on them is only
// conditionally supported; g++ and clang both support it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(S3DVertex, position) == 0);
static_assert(offsetof(S3DVertex, normal) == 12);
static_assert(offsetof(S3DVertex, color) == 24);
static_assert(offsetof(S3DVertex, texCoords) == 28);
static_assert(offsetof(S3DVertex2TCoords, position) == 0);
static_assert(offsetof(S3DVertex2TCoords, color) == 24);
static_assert(offsetof(S3DVertex2TCoords, texCoords) == 28);
static_assert(offsetof(S3DVertex2TCoords, texCoords2) == 36);
static_assert(offsetof(S3DVertexTangents, position) == 0);
static_assert(offsetof(S3DVertexTangents, color) == 24);
static_assert(offsetof(S3DVertexTangents, texCoords) == 28);
static_assert(offsetof(S3DVertexTangents, tangent) == 36);
static_assert(offsetof(S3DVertexTangents, binormal) == 48);
#pragma GCC diagnostic pop

} // namespace ulx::video

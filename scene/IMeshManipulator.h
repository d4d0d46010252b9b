#pragma once
// Edits meshes and mesh buffers in place and builds new meshes from old
// ones. A null mesh or buffer makes an operation do nothing, answer null or
// 0. New meshes and buffers come with one reference owned by the caller.
// Main thread only.

#include "foundation/core/CMatrix4.h"
#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/vector2d.h"
#include "foundation/core/vector3d.h"
#include "video/SColor.h"

namespace ulx::scene {

class IAnimatedMesh;
class IMesh;
class IMeshBuffer;
class SAnimatedMesh;
class SMesh;

class IMeshManipulator : public virtual IReferenceCounted
{
public:
    // Swaps the second and third index of every triangle.
    virtual void flipWinding(IMesh* mesh) const = 0;
    // Alpha 0-255 into every vertex colour; red, green and blue are kept.
    virtual void setVertexAlpha(IMesh* mesh, s32 alpha) const = 0;
    virtual void setVertexColours(IMesh* mesh, video::SColor colour) const = 0;

    virtual void recalculateBufferNormals(IMeshBuffer* buffer, bool smooth = false,
                                          bool angleWeighted = false) const = 0;
    virtual void recalculateMeshNormals(IMesh* mesh, bool smooth = false, bool angleWeighted = false) const = 0;

    // Positions times the factor per component; the box follows.
    virtual void scaleBuffer(IMeshBuffer* buffer, const core::vector3df& factor) const = 0;
    virtual void scaleMesh(IMesh* mesh, const core::vector3df& factor) const = 0;
    virtual void scaleMeshAlias(IMesh* mesh, const core::vector3df& factor) const = 0;
    // Level 1: the first texture coordinates; above 1: the second ones, in
    // buffers of two-coordinate vertices only.
    virtual void scaleBufferTexCoords(IMeshBuffer* buffer, const core::vector2df& factor, u32 level = 1) const = 0;
    virtual void scaleMeshTexCoords(IMesh* mesh, const core::vector2df& factor, u32 level = 1) const = 0;

    // Positions as points, normals by the 3x3 part (normalised); the box
    // follows.
    virtual void transformBuffer(IMeshBuffer* buffer, const core::matrix4& matrix) const = 0;
    virtual void transformMesh(IMesh* mesh, const core::matrix4& matrix) const = 0;
    virtual void transformMeshAlias(IMesh* mesh, const core::matrix4& matrix) const = 0;

    virtual SMesh* copyMesh(IMesh* mesh) const = 0;
    // Null for an unknown vertex kind.
    virtual IMeshBuffer* createBufferCopy(IMeshBuffer* buffer) const = 0;

    // Texture coordinates from the positions, projected along the dominant
    // axis of each triangle's normal.
    virtual void applyPlanarMapping(IMesh* mesh, f32 resolution) const = 0;

    virtual SMesh* createTangentMesh(IMesh* mesh, bool recalculateNormals = false, bool smooth = false,
                                     bool angleWeighted = false) const = 0;
    // One tangent vertex per source index.
    virtual IMeshBuffer* createBufferWithTangents(IMeshBuffer* buffer, bool recalculateNormals = false,
                                                  bool smooth = false, bool angleWeighted = false) const = 0;
    // One standard vertex per source index.
    virtual IMeshBuffer* createBufferWithStandardVertices(IMeshBuffer* buffer) const = 0;
    virtual SMesh* createTwoCoordMesh(IMesh* mesh) const = 0;
    // No two triangles share a vertex.
    virtual SMesh* createUnsharedMesh(IMesh* mesh) const = 0;
    // Vertices equal within the tolerance (positions, normals, tangents) are
    // merged into the first of them.
    virtual SMesh* createWeldedMesh(IMesh* mesh, f32 tolerance) const = 0;

    virtual s32 animatedMeshTriangleCount(IAnimatedMesh* mesh) const = 0;
    virtual s32 meshTriangleCount(IMesh* mesh) const = 0;

    // The mesh (referenced) as the one frame of a new animated mesh.
    virtual SAnimatedMesh* wrapAsAnimatedMesh(IMesh* mesh, s32 meshType = 0) const = 0;
};

} // namespace ulx::scene

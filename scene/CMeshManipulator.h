/*
 * Declares the concrete mesh and buffer operations behind IMeshManipulator, with a free helper for
 * the corner angles of a triangle. Each operation gets the mesh or buffer it works on as an
 * argument, and the class adds no fields, so one call can affect a later one only through the
 * objects passed in. Operations that return void have no other channel for their result than that
 * argument, while the rest hand back a pointer or a count.
 */
#pragma once
// The engine's mesh manipulator. Stateless: one instance serves everyone.

#include "scene/IMeshManipulator.h"

namespace ulx::scene {

// A mutable field added here would be shared by all users of the one instance, and the const
// methods would no longer be independent of each other.
class CMeshManipulator final : public IMeshManipulator
{
public:
    CMeshManipulator() { setDebugName("CMeshManipulator"); }

    void flipWinding(IMesh* mesh) const override;
    void setVertexAlpha(IMesh* mesh, s32 alpha) const override;
    void setVertexColours(IMesh* mesh, video::SColor colour) const override;
    // Default arguments are chosen by the static type of the call, not by the override that runs.
    // Keep these equal to the ones in IMeshManipulator, or the same call gives different results
    // through the two types.
    void recalculateBufferNormals(IMeshBuffer* buffer, bool smooth = false, bool angleWeighted = false) const override;
    void recalculateMeshNormals(IMesh* mesh, bool smooth = false, bool angleWeighted = false) const override;
    void scaleBuffer(IMeshBuffer* buffer, const core::vector3df& factor) const override;
    void scaleMesh(IMesh* mesh, const core::vector3df& factor) const override;
    void scaleMeshAlias(IMesh* mesh, const core::vector3df& factor) const override;
    void scaleBufferTexCoords(IMeshBuffer* buffer, const core::vector2df& factor, u32 level = 1) const override;
    void scaleMeshTexCoords(IMesh* mesh, const core::vector2df& factor, u32 level = 1) const override;
    void transformBuffer(IMeshBuffer* buffer, const core::matrix4& matrix) const override;
    void transformMesh(IMesh* mesh, const core::matrix4& matrix) const override;
    void transformMeshAlias(IMesh* mesh, const core::matrix4& matrix) const override;
    SMesh* copyMesh(IMesh* mesh) const override;
    IMeshBuffer* createBufferCopy(IMeshBuffer* buffer) const override;
    void applyPlanarMapping(IMesh* mesh, f32 resolution) const override;
    SMesh* createTangentMesh(IMesh* mesh, bool recalculateNormals = false, bool smooth = false,
                             bool angleWeighted = false) const override;
    IMeshBuffer* createBufferWithTangents(IMeshBuffer* buffer, bool recalculateNormals = false, bool smooth = false,
                                          bool angleWeighted = false) const override;
    IMeshBuffer* createBufferWithStandardVertices(IMeshBuffer* buffer) const override;
    SMesh* createTwoCoordMesh(IMesh* mesh) const override;
    SMesh* createUnsharedMesh(IMesh* mesh) const override;
    SMesh* createWeldedMesh(IMesh* mesh, f32 tolerance) const override;
    s32 animatedMeshTriangleCount(IAnimatedMesh* mesh) const override;
    s32 meshTriangleCount(IMesh* mesh) const override;
    SAnimatedMesh* wrapAsAnimatedMesh(IMesh* mesh, s32 meshType = 0) const override;
};

// The corner angles (radians) at p0, p1 and p2 by the law of cosines; a
// corner on a side of zero length gets 0.
core::vector3df triangleCornerAngles(const core::vector3df& p0, const core::vector3df& p1,
                                     const core::vector3df& p2);

} // namespace ulx::scene

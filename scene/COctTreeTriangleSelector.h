#pragma once
// A mesh's triangles in an octree, so line and box queries skip whole
// subtrees.

#include "scene/CTriangleSelector.h"

namespace ulx::scene {

class COctTreeTriangleSelector : public CTriangleSelector
{
public:
    // Null unless both mesh and node are given.
    static COctTreeTriangleSelector* create(const IMesh* mesh, ISceneNode* node, s32 minimalPolysPerNode,
                                            bool skipAlphaRefBuffers);

    COctTreeTriangleSelector(const IMesh* mesh, ISceneNode* node, s32 minimalPolysPerNode,
                             bool skipAlphaRefBuffers);
    ~COctTreeTriangleSelector() override;

    void trianglesInBox(core::triangle3df* out, s32 size, s32& count, const core::aabbox3df& box,
                        const core::matrix4* transform) const override;
    void trianglesOnLine(core::triangle3df* out, s32 size, s32& count, const core::line3d& line,
                         const core::matrix4* transform) const override;
    ITriangleSelector* clone(ISceneNode* newNode) const override;

    s32 nodeCount() const { return NodeCount; }

    struct SOctreeCell
    {
        core::array<core::triangle3df> Triangles;
        core::aabbox3df Box{-1, -1, -1, 1, 1, 1};
        SOctreeCell* Child[8] = {};

        SOctreeCell() = default;
        SOctreeCell(const SOctreeCell&) = delete;
        SOctreeCell& operator=(const SOctreeCell&) = delete;
        ~SOctreeCell();
        SOctreeCell* deepCopy() const;
    };

    const SOctreeCell* root() const { return Root; }

private:
    explicit COctTreeTriangleSelector(ISceneNode* node) : CTriangleSelector(node) {}

    void build(SOctreeCell* cell);
    template <class Test>
    void walk(const SOctreeCell* cell, const Test& intersects, core::triangle3df* out, s32 size, s32& written,
              const core::matrix4& m) const;

    SOctreeCell* Root = nullptr;
    s32 NodeCount = 0;
    s32 MinimalPolysPerNode = 0;
};

} // namespace ulx::scene

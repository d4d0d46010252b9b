/*
 * Spreads a query over a list of selectors and packs their answers end to end in the caller's
 * buffer. The queries go through gather, which offers each entry the room still left, stops when
 * there is none and passes over entries of the node to skip. triangleCount ignores that node, so
 * it can exceed what a query writes.
 */
#pragma once
// A list of selectors answered one after the other.

#include "foundation/core/ulxArray.h"
#include "scene/IMetaTriangleSelector.h"
#include "scene/SceneNodeLink.h"

namespace ulx::scene {

class CMetaTriangleSelector : public IMetaTriangleSelector
{
public:
    CMetaTriangleSelector() = default;
    ~CMetaTriangleSelector() override;

    s32 triangleCount() const override;
    void trianglesOnLine(core::triangle3df* out, s32 size, s32& count, const core::line3d& line,
                         const core::matrix4* transform) const override;
    void trianglesInBox(core::triangle3df* out, s32 size, s32& count, const core::aabbox3df& box,
                        const core::matrix4* transform) const override;
    void allTriangles(core::triangle3df* out, s32 size, s32& count, const core::matrix4* transform) const override;
    // Null never equals a node to skip, so a nested meta selector is always asked and applies only
    // its own skip.
    ISceneNode* sceneNode() const override { return nullptr; }
    void setNodeToSkip(ISceneNode* node) override { NodeToSkip.set(node); }
    void setDisabled(bool disabled) override { (void)disabled; }
    ITriangleSelector* clone(ISceneNode* newNode) const override
    {
        (void)newNode;
        return nullptr;
    }

    void addSelector(ITriangleSelector* selector) override;
    bool removeSelector(ITriangleSelector* selector) override;
    void removeAllSelectors() override;
    s32 selectorCount() const override { return static_cast<s32>(Selectors.size()); }
    ITriangleSelector* selector(s32 index) const override;

private:
    template <class Query>
    void gather(core::triangle3df* out, s32 size, s32& count, const Query& query) const;

    // Holds one reference per listing. A selector added twice is queried twice, and removeSelector
    // drops only its first listing.
    core::array<ITriangleSelector*> Selectors;
    SceneNodeLink NodeToSkip;
};

} // namespace ulx::scene

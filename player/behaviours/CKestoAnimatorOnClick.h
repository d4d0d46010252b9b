#pragma once
// The click trigger (behaviour 107): runs its action list when the left
// mouse button is released over its node. It registers with its scene
// manager for input as soon as it knows its node, and never consumes an
// event, so every registered trigger sees every click.
//
// The pick test (is a screen point over a node?) lives here too, with the
// ray test and the world-hit distance it is built on; the mouse-move
// trigger and the shoot action use them as well. Main thread only.

#include "foundation/core/line3d.h"
#include "player/behaviours/CKestoAnimatorBase.h"

namespace ulx::scene {

class ITriangleSelector;

class CKestoAnimatorOnClick : public CKestoAnimatorBase
{
public:
    // The factory's defaults; registers at once when both are given (a
    // clone). The defaults let a kind built on this one be made empty.
    explicit CKestoAnimatorOnClick(ISceneManager* sceneManager = nullptr, ISceneNode* node = nullptr);
    ~CKestoAnimatorOnClick() override;

    // Takes the node it is called for as its target (and registers).
    void animateNode(ISceneNode* node, u32 timeMs) override;
    ISceneNodeAnimator* clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved) override;
    s32 typeId() const override;
    // The click test; always false, so the event goes on to the others.
    bool handleEvent(const SEngineEvent& event) override;

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    // The scene's world collision selector for the occlusion test: the new
    // one is held with a reference, the old one released.
    virtual void setWorldSelector(ITriangleSelector* selector);
    // No reference for the caller.
    virtual ITriangleSelector* worldSelector() const { return WorldSelector; }
    // Stores the node: registers for input the first time a node is given,
    // unregisters when given null.
    virtual void setTargetNode(ISceneNode* node);

    // "BoundingBoxTestOnly": mesh nodes are picked by their box.
    bool boundingBoxTestOnly() const { return BoundingBoxOnly; }
    void setBoundingBoxTestOnly(bool on) { BoundingBoxOnly = on; }
    // "NoClickWhenOccluded": scene geometry in front of the node hides it.
    bool occlusionTest() const { return OcclusionTest; }
    void setOcclusionTest(bool on) { OcclusionTest = on; }

    // ---- picking ---------------------------------------------------------
    // What the world-hit distance answers when nothing is in the way.
    static constexpr f32 NOTHING_HIT = 1e12f;
    // Relative to the hit distance (at least 1): how much nearer than a mesh
    // node's hit a world hit must be to hide the node.
    static constexpr f32 OWN_HIT_MARGIN = 1e-4f;

    // Whether the screen point (x, y) lies over the node, with this
    // trigger's flags and world selector.
    bool pickTest(ISceneNode* node, s32 x, s32 y) const;
    // The same for any node and settings: along the ray from the active
    // camera through the point. False without node, scene manager or camera.
    static bool pickTest(ISceneManager* sceneManager, ISceneNode* node, s32 x, s32 y, bool boundingBoxOnly,
                         bool occlusionTest, ITriangleSelector* worldSelector);
    // Whether the world ray meets the node: its triangles for a mesh node
    // (a selector is made and left on the node when it has none), else its
    // box. With the occlusion test a nearer hit of the world selector hides
    // the node. `outDistance`, when given, receives the distance of the hit
    // along the ray. False for a node transformation without inverse and
    // for a box or ray that is not finite.
    static bool rayTest(ISceneManager* sceneManager, ISceneNode* node, const core::line3d& ray, bool boundingBoxOnly,
                        bool occlusionTest, ITriangleSelector* worldSelector, f32* outDistance = nullptr);
    // From the segment's start to its nearest front-face hit on the
    // selector's triangles; NOTHING_HIT without a selector or a hit.
    static f32 worldHitDistance(ISceneManager* sceneManager, const core::line3d& segment,
                                ITriangleSelector* selector);

protected:
    // For kinds built on this one: their own list slots and input rule.
    CKestoAnimatorOnClick(ISceneManager* sceneManager, u32 slots, EInputRegistration input, ISceneNode* node,
                          gui::ICursorControl* cursorControl);

    // Both flags, for a clone.
    void copySettingsInto(CKestoAnimatorOnClick& copy) const;

    enum { SLOT_ACTION = 0 };

    ITriangleSelector* WorldSelector = nullptr;
    bool BoundingBoxOnly = false;
    bool OcclusionTest = true;
};

} // namespace ulx::scene

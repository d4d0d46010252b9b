#pragma once
// The program's path node ("kpth"): an invisible node holding points in its
// own space and a Hermite curve through them, whose tangents are the
// neighbours' differences times the tightness (0.5 is Catmull-Rom). An open
// path runs from the first point (t = 0) to the last (t = 1); a closed one
// wraps, back at the first point at every whole t. The path follower and the
// game character move along it. With debug data on it draws its points and
// curve. Main thread only.

#include "foundation/core/ulxArray.h"
#include "player/IKestoSerializationSupport.h"
#include "scene/ISceneNode.h"

class CKestoPathSceneNode : public ulx::scene::ISceneNode, public IKestoSerializationSupport
{
public:
    // Joins the parent (telling the notifier, which may be null) with the
    // points (0,0,0), (10,5,5), (20,0,0), tightness 0.5, open, and the box
    // of those points.
    CKestoPathSceneNode(ulx::scene::ISceneNodeChangeNotifier* notifier, ulx::scene::ISceneNode* parent,
                        ulx::scene::ISceneManager* sceneManager, ulx::s32 id, const ulx::core::vector3df& position);

    // The automatic pass only while debug data is on; then the children.
    void registerForDrawing() override;
    // A box per point and the curve, six segments a span, in world space.
    void draw() override;
    const ulx::core::aabbox3df& localBoundingBox() const override { return Box; }
    ulx::u32 typeId() const override;
    // Points, tightness, closed flag and box copied. Made without any
    // parent, the clone carries one reference for the caller.
    ulx::scene::ISceneNode* clone(ulx::scene::ISceneNode* newParent, ulx::scene::ISceneManager* newSceneManager,
                                  void* changeNotifier) override;

    // The smallest box holding every point; (-1,-1,-1)-(1,1,1) without
    // points. The block keeps the box it stores, so only the constructor
    // calls this.
    void recalculateBoundingBox();

    // Point `index` in world space; (0,0,0) for an index outside the points.
    ulx::core::vector3df getPointAbsolutePosition(ulx::s32 index) const;
    // The curve at t, in world space unless local; (0,0,0) with fewer than
    // two points, then never transformed. Any t gives an answer: non-finite
    // and huge values too.
    ulx::core::vector3df getPositionAt(ulx::f32 t, bool local = false) const;

    // In node space.
    ulx::s32 pointCount() const { return static_cast<ulx::s32>(Points.size()); }
    const ulx::core::array<ulx::core::vector3df>& points() const { return Points; }
    ulx::f32 tightness() const { return Tightness; }
    bool isClosedCircle() const { return Closed; }

    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    // "IsClosedCircle" and "Tightness" after the simple set's common keys;
    // with the full-set option neither operation does anything.
    void writeAttributes(ulx::io::IAttributes* out, ulx::io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(ulx::io::IAttributes* in, ulx::io::SAttributeReadWriteOptions* options = nullptr) override;

private:
    ulx::core::aabbox3df Box{0, 0, 0, 0, 0, 0};
    ulx::f32 Tightness = 0.5f;
    bool Closed = false;
    ulx::core::array<ulx::core::vector3df> Points;
};

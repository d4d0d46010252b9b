#pragma once
// The program's dummy transformation node ("kdyt"): an invisible grouping
// node whose relative transformation is a matrix of its own, so that its
// children follow that matrix (the animated mesh node writes joint matrices
// into such nodes); position, rotation and scale take no part. Main thread
// only.

#include "player/IKestoSerializationSupport.h"
#include "scene/IDummyTransformationSceneNode.h"

class CKestoDummyTransformationSceneNode : public ulx::scene::IDummyTransformationSceneNode,
                                           public IKestoSerializationSupport
{
public:
    // Joins the parent (telling the notifier, which may be null) at the
    // origin with the identity matrix; automatic culling off, as the node
    // has no extent of its own.
    CKestoDummyTransformationSceneNode(ulx::scene::ISceneNodeChangeNotifier* notifier,
                                       ulx::scene::ISceneNode* parent, ulx::scene::ISceneManager* sceneManager,
                                       ulx::s32 id);

    void draw() override {}
    const ulx::core::aabbox3df& localBoundingBox() const override { return Box; }
    ulx::core::matrix4 relativeTransformation() const override { return RelativeMatrix; }
    ulx::u32 typeId() const override;
    // The matrix and the box copied. Made without any parent, the clone
    // carries one reference for the caller.
    ulx::scene::ISceneNode* clone(ulx::scene::ISceneNode* newParent, ulx::scene::ISceneManager* newSceneManager,
                                  void* changeNotifier) override;

    ulx::core::matrix4& relativeMatrix() override { return RelativeMatrix; }

    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    // "Name" and "Visible" only, whatever the options.
    void writeAttributes(ulx::io::IAttributes* out, ulx::io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(ulx::io::IAttributes* in, ulx::io::SAttributeReadWriteOptions* options = nullptr) override;

private:
    ulx::core::matrix4 RelativeMatrix;
    ulx::core::aabbox3df Box{-1, -1, -1, 1, 1, 1};
};

#pragma once
// A small world for the click and mouse-move trigger tests: the behaviour
// test device with a camera at (0, 0, -50) looking along +Z, boxes and mesh
// nodes in front of it, walls for the world selector, and the screen point
// of a world point.

#include "tests/player/behaviours/BehaviourTestKinds.h"

#include "player/behaviours/CKestoAnimatorOnClick.h"
#include "player/nodes/CKestoMeshSceneNode.h"
#include "scene/CMeshBuffer.h"
#include "scene/ICameraSceneNode.h"
#include "scene/IMetaTriangleSelector.h"
#include "scene/ISceneCollisionManager.h"
#include "scene/ITriangleSelector.h"
#include "scene/SMesh.h"
#include "tests/support/BehaviourTestKit.h"
#include "tests/support/FakeSceneNode.h"
#include "tests/support/Held.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace ulx::test {

// A buffer of triangles given as corner triples, facing -Z when listed
// clockwise as seen from the camera.
inline scene::CMeshBuffer<video::S3DVertex>* triangleBuffer(std::initializer_list<core::vector3df> corners,
                                                            video::EMaterialType type = video::EMT_SOLID)
{
    auto* buffer = new scene::CMeshBuffer<video::S3DVertex>();
    buffer->Material.Type = type;
    u16 i = 0;
    for (const core::vector3df& c : corners) {
        buffer->Vertices.append(video::S3DVertex(c.X, c.Y, c.Z, 0, 0, -1, video::SColor(0xffffffff), 0, 0));
        buffer->Indices.append(i++);
    }
    buffer->recalculateBoundingBox();
    return buffer;
}

// A mesh of the buffers (each released into it); one reference.
inline scene::SMesh* meshOf(std::initializer_list<scene::IMeshBuffer*> buffers)
{
    auto* mesh = new scene::SMesh();
    for (scene::IMeshBuffer* b : buffers) {
        mesh->addMeshBuffer(b);
        b->releaseReference();
    }
    mesh->recalculateBoundingBox();
    return mesh;
}

// The lower left half of the square (-10, -10) .. (10, 10) in the plane
// z = 0, facing the camera.
inline scene::SMesh* lowerLeftTriangle()
{
    return meshOf({triangleBuffer({{-10, -10, 0}, {-10, 10, 0}, {10, -10, 0}})});
}

// A square of two triangles facing the camera, in the plane z.
inline scene::CMeshBuffer<video::S3DVertex>* squareBuffer(f32 x0, f32 y0, f32 x1, f32 y1, f32 z,
                                                          video::EMaterialType type = video::EMT_SOLID)
{
    return triangleBuffer({{x0, y0, z}, {x0, y1, z}, {x1, y1, z}, {x0, y0, z}, {x1, y1, z}, {x1, y0, z}}, type);
}

class ClickWorld : public ::testing::Test
{
protected:
    ClickWorld() : device(new BehaviourTestDevice()), manager(device->sceneManager())
    {
        camera = manager->addCameraNode(manager->rootNode(), core::vector3df(0, 0, -50), core::vector3df(0, 0, 0), -1);
        manager->setActiveCamera(camera);
        camera->setAspectRatio(800.0f / 600.0f);
        // The frame's camera step builds the view the rays come from.
        camera->registerForDrawing();
    }
    ~ClickWorld() override { device->releaseReference(); }

    // A box of half size 1 below the parent (the root when null), held by
    // the tree.
    scene::FakeSceneNode* addBox(const core::vector3df& at = core::vector3df(0, 0, 0), scene::ISceneNode* parent = nullptr,
                                 u32 type = scene::ESNT_UNKNOWN)
    {
        auto* node = new scene::FakeSceneNode(parent ? parent : manager->rootNode(), manager, -1, type, at);
        node->updateAbsoluteTransformation();
        node->releaseReference();
        return node;
    }
    // A "kmsh" node showing the mesh (released into it), held by the tree.
    CKestoMeshSceneNode* addMesh(scene::SMesh* mesh, scene::ISceneNode* parent = nullptr,
                                 const core::vector3df& at = core::vector3df(0, 0, 0))
    {
        auto* node = new CKestoMeshSceneNode(nullptr, mesh, parent ? parent : manager->rootNode(), manager, -1, at);
        mesh->releaseReference();
        node->updateAbsoluteTransformation();
        node->releaseReference();
        return node;
    }
    // A meta selector holding a square wall across the view at depth z;
    // one reference for the caller. The wall's node is held by the tree.
    scene::IMetaTriangleSelector* worldWithWall(f32 z)
    {
        scene::FakeSceneNode* wallNode = addBox();
        Held<scene::SMesh> wall(meshOf({squareBuffer(-30, -30, 30, 30, z)}));
        scene::IMetaTriangleSelector* world = manager->createMetaTriangleSelector();
        Held<scene::ITriangleSelector> wallSelector(manager->createTriangleSelector(wall.get(), wallNode, false));
        world->addSelector(wallSelector.get());
        return world;
    }

    core::position2di screenPoint(const core::vector3df& at)
    {
        return manager->collisionManager()->screenPointOf(at, nullptr);
    }
    // A release of the left button over the world point.
    void releaseOver(const core::vector3df& at)
    {
        const core::position2di p = screenPoint(at);
        device->mouse(EMK_LEFT_RELEASED, p.X, p.Y);
    }

    // An on-click trigger for the node (registered), added to it; the lists'
    // actions note "run NAME".
    scene::CKestoAnimatorOnClick* addClick(scene::ISceneNode* node, const char* name, bool occlusion = false,
                                          bool boxOnly = false)
    {
        auto* trigger = new scene::CKestoAnimatorOnClick(manager, node);
        trigger->setOcclusionTest(occlusion);
        trigger->setBoundingBoxTestOnly(boxOnly);
        trigger->setActionList(0, Held<CQBActionHandler>(listOf({new NotingAction(&notes, name)})).get());
        node->addAnimator(trigger);
        trigger->releaseReference();
        return trigger;
    }

    BehaviourTestDevice* device;
    scene::ISceneManager* manager;
    scene::ICameraSceneNode* camera = nullptr;
    std::vector<std::string> notes;
};

} // namespace ulx::test

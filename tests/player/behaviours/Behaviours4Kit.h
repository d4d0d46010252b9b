#pragma once
// A small world for the camera, character and collision-response tests: the
// behaviour test device, "kcam" cameras, a floor at y = 0 and a wall across
// +Z in the world selector, frames on the scene's virtual time, and golden
// records written with the little-endian writer.

#include "player/behaviours/KestoAnimatorTypes.h"
#include "player/nodes/CKestoCameraSceneNode.h"
#include "scene/CMeshBuffer.h"
#include "scene/ICameraSceneNode.h"
#include "scene/IMetaTriangleSelector.h"
#include "scene/ITriangleSelector.h"
#include "scene/SMesh.h"
#include "tests/support/BehaviourTestKit.h"
#include "tests/support/FakeSceneNode.h"
#include "tests/support/Held.h"
#include "tests/support/LittleEndianWriter.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace ulx::test {

// Corner triples; each triangle's normal is (B - A) x (C - A).
inline scene::CMeshBuffer<video::S3DVertex>* cornerBuffer(std::initializer_list<core::vector3df> corners)
{
    auto* buffer = new scene::CMeshBuffer<video::S3DVertex>();
    u16 i = 0;
    for (const core::vector3df& c : corners) {
        buffer->Vertices.append(video::S3DVertex(c.X, c.Y, c.Z, 0, 1, 0, video::SColor(0xffffffff), 0, 0));
        buffer->Indices.append(i++);
    }
    buffer->recalculateBoundingBox();
    return buffer;
}

// A floor at height y facing up, from -s to s in x and z.
inline scene::CMeshBuffer<video::S3DVertex>* floorBuffer(f32 y, f32 s)
{
    return cornerBuffer({{-s, y, -s}, {-s, y, s}, {s, y, s}, {-s, y, -s}, {s, y, s}, {s, y, -s}});
}

// A wall in the plane z facing -Z, from -s to s in x and 0 to h in y.
inline scene::CMeshBuffer<video::S3DVertex>* wallBuffer(f32 z, f32 s, f32 h)
{
    return cornerBuffer({{-s, 0, z}, {-s, h, z}, {s, h, z}, {-s, 0, z}, {s, h, z}, {s, 0, z}});
}

class Behaviours4World : public ::testing::Test
{
protected:
    Behaviours4World() : device(new BehaviourTestDevice()), manager(device->sceneManager()) {}
    ~Behaviours4World() override
    {
        if (world)
            world->releaseReference();
        device->releaseReference();
    }

    // A "kcam" below the root, held by the tree; made active when asked.
    CKestoCameraSceneNode* kcam(const core::vector3df& at, const core::vector3df& target, bool active = true)
    {
        auto* camera = new CKestoCameraSceneNode(nullptr, manager->rootNode(), manager, -1, at, target);
        camera->updateAbsoluteTransformation();
        if (active)
            manager->setActiveCamera(camera);
        camera->releaseReference();
        return camera;
    }
    // Gives the node the behaviour; the node holds it.
    template <class Kind>
    Kind* attach(scene::ISceneNode* node, Kind* behaviour)
    {
        scene::ISceneNodeAnimator* animator = behaviour;
        node->addAnimator(animator);
        animator->releaseReference();
        return behaviour;
    }
    // The floor (y = 0) and, when asked, the wall at z, in one meta selector
    // (kept by the fixture); each piece has a box node of its own.
    scene::IMetaTriangleSelector* floorAndWall(bool withWall = true, f32 wallZ = 50)
    {
        world = manager->createMetaTriangleSelector();
        addPiece(floorBuffer(0, 500));
        if (withWall)
            addPiece(wallBuffer(wallZ, 500, 200));
        return world;
    }
    void addPiece(scene::IMeshBuffer* buffer)
    {
        auto* owner = new scene::FakeSceneNode(manager->rootNode(), manager, -1, scene::ESNT_UNKNOWN);
        owner->updateAbsoluteTransformation();
        owner->releaseReference();
        Held<scene::SMesh> mesh(new scene::SMesh());
        mesh->addMeshBuffer(buffer);
        buffer->releaseReference();
        mesh->recalculateBoundingBox();
        Held<scene::ITriangleSelector> selector(manager->createTriangleSelector(mesh.get(), owner, false));
        world->addSelector(selector.get());
    }

    // The record as the reader sees it: tag 25, length, type id, block.
    static std::vector<u8> record(s32 typeId, const LittleEndianWriter& block)
    {
        LittleEndianWriter w;
        w.put16(25).put32(static_cast<u32>(4 + block.bytes.size())).putSigned32(typeId);
        w.putBytes(block.bytes.data(), block.bytes.size());
        return w.bytes;
    }

    BehaviourTestDevice* device;
    scene::ISceneManager* manager;
    scene::IMetaTriangleSelector* world = nullptr;
};

} // namespace ulx::test

#pragma once
// A small arena for the game character, shoot, collision trigger and rigid
// body tests: the behaviour test device with the control interface
// installed, actors as box nodes carrying a character, a wall in a world
// selector, a "kcam" camera, frames on the scene's virtual time, and the
// record bytes the reader sees.

#include "tests/player/behaviours/BehaviourTestKinds.h"

#include "player/behaviours/CKestoAnimatorGameAI.h"
#include "player/behaviours/CQBActionShoot.h"
#include "player/behaviours/KestoAnimatorTypes.h"
#include "player/nodes/CKestoCameraSceneNode.h"
#include "scene/CMeshBuffer.h"
#include "scene/IMetaTriangleSelector.h"
#include "scene/ITriangleSelector.h"
#include "scene/SMesh.h"
#include "tests/support/BehaviourTestKit.h"
#include "tests/support/FakeControlInterface.h"
#include "tests/support/FakeSceneNode.h"
#include "tests/support/Held.h"
#include "tests/support/LittleEndianWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ulx::test {

inline void expectNear(const core::vector3df& a, const core::vector3df& b, f32 tolerance = 1e-3f)
{
    EXPECT_NEAR(a.X, b.X, tolerance);
    EXPECT_NEAR(a.Y, b.Y, tolerance);
    EXPECT_NEAR(a.Z, b.Z, tolerance);
}

// A wall in the plane z facing -Z, from -s to s in x and y.
inline scene::CMeshBuffer<video::S3DVertex>* wallFacingMinusZ(f32 z, f32 s)
{
    auto* buffer = new scene::CMeshBuffer<video::S3DVertex>();
    const core::vector3df corners[] = {{-s, -s, z}, {-s, s, z}, {s, s, z}, {-s, -s, z}, {s, s, z}, {s, -s, z}};
    u16 i = 0;
    for (const core::vector3df& c : corners) {
        buffer->Vertices.append(video::S3DVertex(c.X, c.Y, c.Z, 0, 0, -1, video::SColor(0xffffffff), 0, 0));
        buffer->Indices.append(i++);
    }
    buffer->recalculateBoundingBox();
    return buffer;
}

class GameCharacterArena : public ::testing::Test
{
protected:
    GameCharacterArena() : device(new BehaviourTestDevice()), manager(device->sceneManager()) {}
    ~GameCharacterArena() override
    {
        if (world)
            world->releaseReference();
        device->releaseReference();
    }

    // A box node of half size `half` at the position (held by the tree).
    scene::FakeSceneNode* boxNode(const core::vector3df& at, f32 half = 1, s32 id = -1)
    {
        auto* node = new scene::FakeSceneNode(manager->rootNode(), manager, id, scene::ESNT_UNKNOWN, at);
        node->Box = core::aabbox3df(-half, -half, -half, half, half, half);
        node->updateAbsoluteTransformation();
        node->releaseReference();
        return node;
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
    // An actor of that mode on a box node at the position.
    scene::CKestoAnimatorGameAI* actor(const core::vector3df& at, s32 mode = scene::CKestoAnimatorGameAI::MODE_STAND_STILL,
                                       scene::FakeSceneNode** nodeOut = nullptr, f32 half = 1)
    {
        scene::FakeSceneNode* node = boxNode(at, half);
        auto* character = attach(node, new scene::CKestoAnimatorGameAI(manager, nullptr, node));
        character->Mode = mode;
        if (nodeOut)
            *nodeOut = node;
        return character;
    }
    // A "kcam" below the root, held by the tree, made active.
    CKestoCameraSceneNode* camera(const core::vector3df& at, const core::vector3df& target)
    {
        auto* made = new CKestoCameraSceneNode(nullptr, manager->rootNode(), manager, -1, at, target);
        made->updateAbsoluteTransformation();
        manager->setActiveCamera(made);
        made->releaseReference();
        return made;
    }
    // A wall at z in the world selector (kept by the fixture), on a node of
    // its own that is no character.
    scene::IMetaTriangleSelector* wallAt(f32 z)
    {
        if (!world)
            world = manager->createMetaTriangleSelector();
        scene::FakeSceneNode* owner = boxNode(core::vector3df(0, 0, 0));
        Held<scene::SMesh> mesh(new scene::SMesh());
        scene::IMeshBuffer* buffer = wallFacingMinusZ(z, 500);
        mesh->addMeshBuffer(buffer);
        buffer->releaseReference();
        mesh->recalculateBoundingBox();
        Held<scene::ITriangleSelector> selector(manager->createTriangleSelector(mesh.get(), owner, false));
        world->addSelector(selector.get());
        return world;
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
    ControlInterfaceInstalled control;
};

// A shoot action with the damage and the direct hit, one reference.
inline CQBActionShoot* directShot(s32 damage, f32 range = 1000)
{
    auto* shoot = new CQBActionShoot();
    shoot->Damage = damage;
    shoot->WeaponRange = range;
    return shoot;
}

// A string as the stream stores it: u32 length, then the bytes.
inline LittleEndianWriter& putString(LittleEndianWriter& w, const std::string& text)
{
    w.put32(static_cast<u32>(text.size()));
    return w.putBytes(text.data(), text.size());
}

} // namespace ulx::test

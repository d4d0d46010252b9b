#pragma once
// Meshes and a fixture for the animated mesh node tests: frame-animated
// meshes built in code, a counting end receiver, and the scene time held
// still so that each test says when it moves.

#include "foundation/os/ulxOs.h"
#include "scene/IAnimationEndReceiver.h"
#include "scene/SAnimatedMesh.h"
#include "scene/nodes/CAnimatedMeshSceneNode.h"

#include "StockNodeTestSupport.h"

#include <utility>
#include <vector>

namespace ulx::scene::test {

// `frames` frame meshes of one solid triangle each, every frame a mesh of
// its own; one reference for the caller.
inline SAnimatedMesh* framesMesh(u32 frames)
{
    auto* animated = new SAnimatedMesh();
    for (u32 f = 0; f < frames; ++f) {
        SMesh* mesh = meshOf({video::EMT_SOLID});
        animated->addMesh(mesh);
        mesh->releaseReference();
    }
    animated->recalculateBoundingBox();
    return animated;
}

// A mesh of one buffer whose vertices carry the given normals.
inline SMesh* meshWithNormals(const std::vector<std::pair<core::vector3df, core::vector3df>>& positionsAndNormals)
{
    auto* buffer = new CMeshBuffer<video::S3DVertex>();
    for (const auto& [position, normal] : positionsAndNormals)
        buffer->Vertices.append(video::S3DVertex(position, normal, video::SColor(0xffffffff), core::vector2df(0, 0)));
    buffer->recalculateBoundingBox();
    auto* mesh = new SMesh();
    mesh->addMeshBuffer(buffer);
    buffer->releaseReference();
    mesh->recalculateBoundingBox();
    return mesh;
}

class CountingEndReceiver : public IAnimationEndReceiver
{
public:
    CountingEndReceiver() { ++live(); }
    ~CountingEndReceiver() override { --live(); }
    void animationEnded(IAnimatedMeshSceneNode* node) override
    {
        lastNode = node;
        ++told;
    }
    static s32& live()
    {
        static s32 count = 0;
        return count;
    }
    IAnimatedMeshSceneNode* lastNode = nullptr;
    u32 told = 0;
};

class AnimatedMeshNodeTest : public StockNodeTest
{
protected:
    static constexpr u32 startMs = 1000;

    void SetUp() override
    {
        StockNodeTest::SetUp();
        os::setVirtualTime(startMs);
    }

    // Made through the stock-node hook, under the root.
    CAnimatedMeshSceneNode* addNode(IAnimatedMesh* mesh)
    {
        auto* node = dynamic_cast<CAnimatedMeshSceneNode*>(manager->addAnimatedMeshNode(
            mesh, nullptr, -1, core::vector3df(0, 0, 0), core::vector3df(0, 0, 0), core::vector3df(1, 1, 1), true));
        EXPECT_NE(nullptr, node);
        return node;
    }

    // Draws one frame at the given scene time.
    void drawFrameAt(u32 timeMs)
    {
        os::setVirtualTime(timeMs);
        drawFrame();
    }

    // The node's attributes with one float replaced, read back into it, as
    // a scene file would hand them over.
    void readWithFloat(ISceneNode* node, const char* name, f32 value)
    {
        io::IAttributes* bag = fileSystem->createEmptyAttributes(driver);
        node->writeAttributes(bag);
        bag->storeFloat(name, value);
        node->readAttributes(bag);
        bag->releaseReference();
    }
};

} // namespace ulx::scene::test

// MD3 tags of a three-part character: lower, upper hanging on the lower
// part's "tag_torso" and head hanging on the upper part's "tag_head", each
// playing at its own speed. The tags each node keeps are checked against
// the product worked out here from the generated files.

#include "scene/nodes/CAnimatedMeshSceneNode.h"

#include "scene/loaders/CMD3MeshFileLoader.h"

#include "AnimatedMeshTestSupport.h"
#include "scene/loaders/LoaderTestSupport.h"
#include "scene/loaders/Md3FileBuilder.h"

#include <cmath>
#include <string>

namespace ulx::scene::test {
namespace {

namespace md3 = ulx::test::md3;

// Checks how MD3 tags pass down a chain of nodes by working out each expected tag apart from the
// node code. partModel makes a model whose tag moves and turns with the frame, load writes it as
// MD3 bytes and reads it back through the loader, and fileTag gives the tag the mesh should then
// hold. expectedTag joins a parent tag, a mesh tag and a node's own place, and its result for one
// node is the parent input of the next. The nodes are animated first, because the expectation is
// built from the frame each node reports afterwards.
constexpr u32 frameCount = 4;

// Hangs on the parent's tag of the given name.
class TaggedNode : public CAnimatedMeshSceneNode
{
public:
    TaggedNode(IAnimatedMesh* mesh, ISceneNode* parent, ISceneManager* manager, const char* tag,
               const core::vector3df& position, const core::vector3df& rotation)
        : CAnimatedMeshSceneNode(mesh, parent, manager, -1, position, rotation)
    {
        // Set before any animate call, so the first update already looks for this tag on the
        // parent.
        AttachmentTagName = tag;
    }
};

// One tag per file frame, moving and turning about the file's x axis.
md3::Model partModel(const std::string& tagName, f32 seed)
{
    md3::Model model = md3::strip(1, 1, frameCount, 1);
    for (u32 f = 0; f < frameCount; ++f) {
        md3::Tag& tag = model.TagFrames[f][0];
        tag.Name = tagName;
        // With seed 0.1 and f = 1 the origin is (1.1, 1.9, -1). The coordinates change by
        // different steps per frame (1, 2 and -1), so a wrong frame or swapped axes shows in the
        // comparison.
        tag.Origin[0] = seed + f32(f);
        tag.Origin[1] = 2.0f * f32(f) - seed;
        tag.Origin[2] = -f32(f);
        // The largest angle used here is 0.3 * 4 + 1.3 = 2.5, below pi. That keeps 1 + cos(angle)
        // above zero, which fileTag needs to get a quaternion it can normalize.
        const f32 angle = 0.3f * f32(f + 1) + seed;
        const f32 axis[9] = {1, 0, 0, 0, std::cos(angle), std::sin(angle), 0, -std::sin(angle), std::cos(angle)};
        std::copy(axis, axis + 9, tag.Axis);
    }
    return model;
}

// The file's tag f as the mesh takes it: axes swapped, the rotation from
// the third axis row.
SMD3QuaterionTag fileTag(const md3::Model& model, u32 f)
{
    const md3::Tag& tag = model.TagFrames[f][0];
    SMD3QuaterionTag out{core::stringc(tag.Name.c_str())};
    // Y and Z change places: the file origin (1.1, 1.9, -1) becomes (1.1, -1, 1.9).
    out.Position = core::vector3df(tag.Origin[0], tag.Origin[2], tag.Origin[1]);
    // For an angle a these axes give (-sin a, 0, 0, 1 + cos a). Its length is not 1; after
    // normalizing it is (-sin(a/2), 0, 0, cos(a/2)), a turn about x.
    out.Rotation = core::quaternion(tag.Axis[7], 0, -tag.Axis[6], 1 + tag.Axis[8]);
    out.Rotation.normalize();
    return out;
}

// Written out by hand so the expectation does not rest on the quaternion class's own
// multiplication. The cross terms have the opposite sign to the Hamilton product of a and b, so
// the result equals Hamilton b times a; swapping the arguments changes it.
core::quaternion product(const core::quaternion& a, const core::quaternion& b)
{
    core::quaternion q;
    q.W = a.W * b.W - a.X * b.X - a.Y * b.Y - a.Z * b.Z;
    q.X = a.W * b.X + b.W * a.X + a.Z * b.Y - a.Y * b.Z;
    q.Y = a.W * b.Y + b.W * a.Y + a.X * b.Z - a.Z * b.X;
    q.Z = a.W * b.Z + b.W * a.Z + a.Y * b.X - a.X * b.Y;
    return q;
}

// parent ⊗ mesh tag ⊗ the node's own place.
SMD3QuaterionTag expectedTag(const SMD3QuaterionTag& parent, const SMD3QuaterionTag& mesh, const ISceneNode& node)
{
    core::quaternion relative;
    // The node's rotation is in degrees and the factor is pi / 180, so 30 degrees become about
    // 0.5236.
    const core::vector3df radians = node.rotation() * 0.017453292f;
    relative.setFromEulerRadians(radians.X, radians.Y, radians.Z);
    SMD3QuaterionTag out{mesh.Name};
    // Positions are summed and the parent's rotation does not turn the offset. At frame 0 the
    // lower part gives (1, 2, 3) + (0.1, 0, -0.1) = (1.1, 2, 2.9), and the upper part adds (0, 1,
    // 0) + (0.7, 0, -0.7) to reach (1.8, 3, 2.2).
    out.Position = node.position() + (mesh.Position + parent.Position);
    out.Rotation = product(product(parent.Rotation, mesh.Rotation), relative);
    return out;
}

::testing::AssertionResult sameTag(const SMD3QuaterionTag* actual, const SMD3QuaterionTag& expected)
{
    // The null test must precede the dereferences below. Returning an AssertionResult lets a
    // failure say which part of the tag differs.
    if (!actual)
        return ::testing::AssertionFailure() << "no tag " << expected.Name.c_str();
    if (actual->Name != expected.Name)
        return ::testing::AssertionFailure() << actual->Name.c_str() << " is not " << expected.Name.c_str();
    if (!actual->Position.equals(expected.Position, 1e-4f))
        return ::testing::AssertionFailure() << "position (" << actual->Position.X << ", " << actual->Position.Y
                                             << ", " << actual->Position.Z << ")";
    if (!actual->Rotation.equals(expected.Rotation, 1e-5f))
        return ::testing::AssertionFailure() << "rotation (" << actual->Rotation.X << ", " << actual->Rotation.Y
                                             << ", " << actual->Rotation.Z << ", " << actual->Rotation.W << ")";
    return ::testing::AssertionSuccess();
}

class AnimatedMeshTagsTest : public AnimatedMeshNodeTest
{
protected:
    // The caller releases the mesh. A fatal ASSERT cannot be used in a function that returns a
    // value, so a null mesh is recorded here and callers must still assert before using it.
    IAnimatedMesh* load(const md3::Model& model, const char* name)
    {
        CMD3MeshFileLoader loader;
        IAnimatedMesh* mesh = loadBytes(loader, md3::write(model), name);
        EXPECT_NE(nullptr, mesh);
        return mesh;
    }
};

TEST_F(AnimatedMeshTagsTest, ThreePartCharacterHangsEachPartOnItsParentsTag)
{
    // A different seed per part keeps the tags distinct even at equal frames, so a tag taken from
    // the wrong mesh is noticed.
    const md3::Model lowerModel = partModel("tag_torso", 0.1f);
    const md3::Model upperModel = partModel("tag_head", 0.7f);
    const md3::Model headModel = partModel("tag_hat", 1.3f);
    IAnimatedMesh* lowerMesh = load(lowerModel, "lower.md3");
    IAnimatedMesh* upperMesh = load(upperModel, "upper.md3");
    IAnimatedMesh* headMesh = load(headModel, "head.md3");
    ASSERT_TRUE(lowerMesh && upperMesh && headMesh);

    auto* lower = new CAnimatedMeshSceneNode(lowerMesh, manager->rootNode(), manager, -1, core::vector3df(1, 2, 3),
                                             core::vector3df(0, 30, 0));
    auto* upper = new TaggedNode(upperMesh, lower, manager, "tag_torso", core::vector3df(0, 1, 0),
                                 core::vector3df(10, 0, 0));
    auto* head = new TaggedNode(headMesh, upper, manager, "tag_head", core::vector3df(0, 0.5f, 0),
                                core::vector3df(0, 0, 20));
    lower->setAnimationSpeed(1);
    upper->setAnimationSpeed(2);
    head->setAnimationSpeed(3);
    // The tree keeps the nodes alive once the creating references are given back, so the raw
    // pointers stay usable below.
    for (ISceneNode* node : {static_cast<ISceneNode*>(lower), static_cast<ISceneNode*>(upper),
                             static_cast<ISceneNode*>(head)})
        node->releaseReference();
    EXPECT_EQ(lower, upper->parent());
    EXPECT_EQ(upper, head->parent());

    bool framesDiffered = false;
    for (const u32 after : {0u, 1000u, 1700u, 2500u, 3700u, 7000u}) {
        SCOPED_TRACE(after);
        manager->rootNode()->animate(startMs + after);
        // The frames are asked of the nodes, not predicted. Any fraction is dropped, so the
        // expected tag is that of one whole frame with no blending.
        const u32 fl = u32(lower->frameNumber());
        const u32 fu = u32(upper->frameNumber());
        const u32 fh = u32(head->frameNumber());
        // Fatal, because the frame indexes TagFrames, which has frameCount entries.
        ASSERT_LT(fl, frameCount);
        ASSERT_LT(fu, frameCount);
        ASSERT_LT(fh, frameCount);
        framesDiffered |= fl != fu || fu != fh;

        const SMD3QuaterionTag torso = expectedTag(SMD3QuaterionTag(), fileTag(lowerModel, fl), *lower);
        const SMD3QuaterionTag neck = expectedTag(torso, fileTag(upperModel, fu), *upper);
        const SMD3QuaterionTag hat = expectedTag(neck, fileTag(headModel, fh), *head);
        EXPECT_TRUE(sameTag(lower->md3TagTransformation("tag_torso"), torso));
        EXPECT_TRUE(sameTag(upper->md3TagTransformation("tag_head"), neck));
        EXPECT_TRUE(sameTag(head->md3TagTransformation("tag_hat"), hat));
    }
    // Guards the test itself: if the three nodes had shared a frame at every time, using one
    // part's frame for another would have gone unnoticed.
    EXPECT_TRUE(framesDiffered);

    // A clone hangs on the same tag at the same frame.
    auto* twin = dynamic_cast<CAnimatedMeshSceneNode*>(upper->clone(lower, nullptr, nullptr));
    ASSERT_NE(nullptr, twin);
    // A time not used above, so the twin gets its first update and the original a new one before
    // the two are compared.
    manager->rootNode()->animate(startMs + 1234);
    EXPECT_TRUE(sameTag(twin->md3TagTransformation("tag_head"), *upper->md3TagTransformation("tag_head")));

    lowerMesh->releaseReference();
    upperMesh->releaseReference();
    headMesh->releaseReference();
}

TEST_F(AnimatedMeshTagsTest, UnknownTagIsTheNodesOwnPlaceAndStaysUntilTheNextUpdate)
{
    IAnimatedMesh* mesh = load(partModel("tag_torso", 0.2f), "lower.md3");
    ASSERT_NE(nullptr, mesh);
    CAnimatedMeshSceneNode* node = addNode(mesh);
    node->setPosition(core::vector3df(4, 5, 6));
    node->setRotation(core::vector3df(0, 90, 0));
    manager->rootNode()->animate(startMs);
    // The mesh has only "tag_torso", so this name matches nothing. The node still answers with a
    // tag of that name at its own position.
    SMD3QuaterionTag* added = node->md3TagTransformation("tag_weapon");
    ASSERT_NE(nullptr, added);
    EXPECT_STREQ("tag_weapon", added->Name.c_str());
    EXPECT_TRUE(added->Position.equals(core::vector3df(4, 5, 6)));
    core::quaternion turned;
    turned.fromRotationMatrix(node->absoluteTransformation());
    EXPECT_TRUE(added->Rotation.equals(turned));
    // The same pointer on a second request shows that the entry was kept, not made again.
    EXPECT_EQ(added, node->md3TagTransformation("tag_weapon"));
    EXPECT_NE(nullptr, node->md3TagTransformation(nullptr));
    mesh->releaseReference();
}

} // namespace
} // namespace ulx::scene::test

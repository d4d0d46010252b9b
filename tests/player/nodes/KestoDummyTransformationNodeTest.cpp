// The program's dummy transformation node: its matrix moving the children
// while position, rotation and scale take no part, its two attributes, its
// block, damaged blocks and clone.

#include "player/nodes/CKestoDummyTransformationSceneNode.h"

#include "player/nodes/KestoNodeTypes.h"
#include "scene/CEmptySceneNode.h"
#include "scene/ISceneManager.h"
#include "tests/player/nodes/KestoNodeTestSupport.h"
#include "tests/support/RecordingLogger.h"
#include "tests/support/SceneFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace ulx;
using namespace ulx::test;

namespace {

// Builds the expected matrix as well as the input: tests put the result in a block and later
// compare the node's matrix with the same value. It starts from the default matrix, which the
// tests treat as the identity, so only the translation differs.
core::matrix4 translation(const core::vector3df& t)
{
    core::matrix4 m;
    m.setTranslation(t);
    return m;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own world and no
// nodes left by another. The helpers hand out plain pointers that hold no reference of their own;
// the nodes stay valid only while their parents keep them.
class KestoDummyTransformation : public ::testing::Test
{
protected:
    // Returns a node with id 6 under the root. The new node starts with the creator's reference
    // and the root takes another; releasing the first leaves the root as sole holder, so callers
    // must not release the result.
    CKestoDummyTransformationSceneNode* addDummy()
    {
        auto* dummy = new CKestoDummyTransformationSceneNode(nullptr, world.manager->rootNode(), world.manager, 6);
        dummy->releaseReference();
        return dummy;
    }

    // Passes the block through the node's own reader instead of setting fields, so the tests built
    // on it exercise reading too. The node keeps whatever the block holds, replacing the
    // constructor's box and matrix.
    CKestoDummyTransformationSceneNode* dummyFrom(const DummyTransformationBlock& block)
    {
        CKestoDummyTransformationSceneNode* dummy = addDummy();
        readBlockInto(dummy, block.bytes());
        return dummy;
    }

    // A plain child at `position`; its parent holds it.
    scene::ISceneNode* addChild(scene::ISceneNode* parent, const core::vector3df& position)
    {
        auto* child = new scene::CEmptySceneNode(parent, world.manager, 3);
        child->setPosition(position);
        child->releaseReference();
        return child;
    }

    // Owns the scene in which the helpers place their nodes, so no pointer from them may be used
    // after the fixture is gone.
    KestoNodeWorld world;
};

TEST_F(KestoDummyTransformation, ANewNodeStandsAtTheOriginWithTheIdentityAndNoCulling)
{
    CKestoDummyTransformationSceneNode* dummy = addDummy();
    EXPECT_EQ(dummy->typeId(), scene::EKNT_DUMMY_TRANSFORMATION);
    EXPECT_EQ(dummy->relativeMatrix(), core::matrix4());
    EXPECT_EQ(dummy->automaticCulling(), scene::EAC_OFF);
    EXPECT_EQ(dummy->localBoundingBox(), core::aabbox3df(-1, -1, -1, 1, 1, 1));
    EXPECT_EQ(dummy->position(), core::vector3df(0, 0, 0));
    EXPECT_EQ(dummy->scale(), core::vector3df(1, 1, 1));
    EXPECT_EQ(dummy->materialCount(), 0u);
}

TEST_F(KestoDummyTransformation, ATranslationMatrixMovesTheChildrenWhilePositionStaysZero)
{
    DummyTransformationBlock block;
    block.matrix = translation(core::vector3df(5, 0, 0));
    CKestoDummyTransformationSceneNode* dummy = dummyFrom(block);
    scene::ISceneNode* child = addChild(dummy, core::vector3df(1, 2, 3));
    // Position, rotation and scale of the node itself take no part.
    dummy->setRotation(core::vector3df(0, 45, 0));
    // Were this scale applied, the child's offset of (1, 2, 3) would grow to (3, 6, 9), and the 45
    // degree turn would shift it as well. The exact sums below therefore show that only the matrix
    // counts.
    dummy->setScale(core::vector3df(3, 3, 3));
    drawFrame(world.manager, world.driver);
    world.manager->rootNode()->animate(0);

    // The parent goes first because the child's world position is built on the parent's absolute
    // matrix. With the matrix moving by (5, 0, 0), the child at (1, 2, 3) ends at (6, 2, 3).
    dummy->updateAbsoluteTransformation();
    child->updateAbsoluteTransformation();
    EXPECT_EQ(dummy->relativeTransformation(), block.matrix);
    EXPECT_EQ(child->worldPosition(), core::vector3df(6, 2, 3));
    EXPECT_EQ(dummy->position(), core::vector3df(0, 0, 0));

    // The matrix changed in place takes effect at the next update.
    dummy->relativeMatrix().setTranslation(core::vector3df(0, -4, 0));
    // The edit through the reference replaces the old translation instead of adding to it: (0, -4,
    // 0) plus (1, 2, 3) gives (1, -2, 3), with no trace of the earlier 5.
    dummy->updateAbsoluteTransformation();
    child->updateAbsoluteTransformation();
    EXPECT_EQ(child->worldPosition(), core::vector3df(1, -2, 3));
}

TEST_F(KestoDummyTransformation, TheAttributesAreNameAndVisibleWhateverTheOptions)
{
    CKestoDummyTransformationSceneNode* dummy = addDummy();
    dummy->setName("joint");
    io::SAttributeReadWriteOptions full = fullAttributeSet();
    io::SAttributeReadWriteOptions other;
    other.Flags = 7;
    // The null pointer needs its cast because a braced list in a range loop must have elements of
    // one type. The three cases are no options at all, the full set, and flags of 7.
    for (io::SAttributeReadWriteOptions* options : {static_cast<io::SAttributeReadWriteOptions*>(nullptr), &full,
                                                    &other}) {
        SCOPED_TRACE(options ? options->Flags : -1);
        Attributes out;
        dummy->writeAttributes(out.get(), options);
        EXPECT_EQ(out.keys(), (std::vector<std::string>{"Name", "Visible"}));
        EXPECT_STREQ(out->fetchString("Name").c_str(), "joint");
        EXPECT_TRUE(out->fetchBool("Visible"));

        // Reading takes the two and nothing else.
        CKestoDummyTransformationSceneNode* into = addDummy();
        // Position and Id are decoys: a reader that passed them to a general node reader would
        // move the node to (1, 2, 3) and change its id from 6 to 40.
        Attributes in;
        in->appendString("Name", "hand");
        in->appendVector3d("Position", core::vector3df(1, 2, 3));
        in->appendInt("Id", 40);
        in->appendBool("Visible", false);
        into->readAttributes(in.get(), options);
        EXPECT_STREQ(into->name(), "hand");
        EXPECT_FALSE(into->isVisible());
        EXPECT_EQ(into->position(), core::vector3df(0, 0, 0));
        EXPECT_EQ(into->id(), 6);
    }
}

TEST_F(KestoDummyTransformation, TheBlockIsTheBoxThenTheSixteenValues)
{
    DummyTransformationBlock block;
    block.box = core::aabbox3df(-1, -2, -3, 1, 2, 3);
    // Sixteen different values expose any swapped or transposed element. Halves are exact in
    // binary floating point, so both the comparison and the bytes can be exact: element 3 is 1.5,
    // stored as 00 00 c0 3f.
    for (u32 i = 0; i < 16; ++i)
        block.matrix[i] = static_cast<f32>(i) * 0.5f;
    CKestoDummyTransformationSceneNode* dummy = dummyFrom(block);
    EXPECT_EQ(dummy->localBoundingBox(), block.box);
    EXPECT_EQ(dummy->relativeMatrix(), block.matrix);
    // Six floats for the box and sixteen for the matrix, 88 bytes in all, each with its low byte
    // first. The box takes the first 24 bytes, a boundary the cut block test relies on.
    std::vector<u8> golden = {
        0x00, 0x00, 0x80, 0xbf, 0x00, 0x00, 0x00, 0xc0, 0x00, 0x00, 0x40, 0xc0, // box minimum
        0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40, // box maximum
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3f, 0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0xc0, 0x3f, // 0 .. 3
        0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x20, 0x40, 0x00, 0x00, 0x40, 0x40, 0x00, 0x00, 0x60, 0x40, // 4 .. 7
        0x00, 0x00, 0x80, 0x40, 0x00, 0x00, 0x90, 0x40, 0x00, 0x00, 0xa0, 0x40, 0x00, 0x00, 0xb0, 0x40, // 8 .. 11
        0x00, 0x00, 0xc0, 0x40, 0x00, 0x00, 0xd0, 0x40, 0x00, 0x00, 0xe0, 0x40, 0x00, 0x00, 0xf0, 0x40, // 12 .. 15
    };
    EXPECT_TRUE(sameBytes(blockBytes(dummy), golden));
}

TEST_F(KestoDummyTransformation, AMatrixReadIsNeverTakenForTheIdentity)
{
    // The identity's values, read: a general matrix that products do not
    // skip. A fresh node's identity stays known.
    CKestoDummyTransformationSceneNode* fresh = addDummy();
    EXPECT_TRUE(fresh->relativeMatrix().knownIdentity);
    CKestoDummyTransformationSceneNode* read = dummyFrom(DummyTransformationBlock());
    // The flag and the values are separate: this matrix equals the default one below, yet is not
    // marked as a known identity.
    EXPECT_FALSE(read->relativeMatrix().knownIdentity);
    EXPECT_EQ(read->relativeMatrix(), core::matrix4());
}

TEST_F(KestoDummyTransformation, ACutBlockKeepsAWholeBoxAndNeverAPartOfAMatrix)
{
    DummyTransformationBlock block;
    block.box = core::aabbox3df(-5, -5, -5, 5, 5, 5);
    block.matrix = translation(core::vector3df(1, 2, 3));
    const std::vector<u8> whole = block.bytes().b;
    // The lengths surround the two boundaries, 24 for the box and 88 for the whole. 23 lacks one
    // byte of the box, 24 has the box and no matrix, 40 adds four of the sixteen floats, and 87
    // lacks only the last byte.
    for (const size_t length : {0, 12, 23, 24, 40, 87}) {
        SCOPED_TRACE(length);
        RecordingLogger log;
        CKestoDummyTransformationSceneNode* dummy = addDummy();
        KestoBytes cut;
        cut.raw(whole.data(), length);
        // Another chunk follows the cut one, so a reader running past the end would find real
        // bytes there instead of the end of the data. The position check below catches that.
        const BlockRead read = readBlockInto(dummy, cut, nullptr, KestoBytes().chunk(11, KestoBytes().i32(-1)));
        EXPECT_LE(read.position, read.chunkEnd);
        EXPECT_EQ(dummy->localBoundingBox(), length >= 24 ? block.box : core::aabbox3df(-1, -1, -1, 1, 1, 1));
        // Even at 87 bytes, with fifteen whole floats present, the matrix stays the identity: it
        // is taken complete or not at all.
        EXPECT_EQ(dummy->relativeMatrix(), core::matrix4());
        // Stops here when nothing was logged, since taking the last element of an empty list is
        // undefined.
        ASSERT_FALSE(log.lines.empty());
        EXPECT_EQ(log.levels.back(), ELL_ERROR);
    }
}

TEST_F(KestoDummyTransformation, NonFiniteValuesAreKeptAndDrawWithoutHarm)
{
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const f32 inf = std::numeric_limits<f32>::infinity();
    placeCamera(world.manager, SCameraPlacement());
    DummyTransformationBlock block;
    block.box = core::aabbox3df(nan, 0, 0, inf, 1, 1);
    block.matrix[0] = nan;
    block.matrix[13] = inf;
    CKestoDummyTransformationSceneNode* dummy = dummyFrom(block);
    // NaN is unequal even to itself, so it needs isnan; infinity can be compared directly below.
    EXPECT_TRUE(std::isnan(dummy->relativeMatrix()[0]));
    EXPECT_EQ(dummy->relativeMatrix()[13], inf);
    scene::ISceneNode* child = addChild(dummy, core::vector3df(0, 0, 10));
    // Gives the frames a child under the non-finite matrix with its debug data switched on, so the
    // bad values reach more than the node itself.
    child->setDebugDataVisible(1);
    for (int frame = 0; frame < 2; ++frame) {
        world.manager->rootNode()->animate(static_cast<u32>(frame) * 16);
        drawFrame(world.manager, world.driver);
    }
    // The loop asserts nothing; getting through both frames is the result.
    SUCCEED();
}

TEST_F(KestoDummyTransformation, AClonedNodeCopiesItsMatrixAndBox)
{
    DummyTransformationBlock block;
    block.box = core::aabbox3df(-3, -3, -3, 3, 3, 3);
    block.matrix = translation(core::vector3df(5, 0, 0));
    CKestoDummyTransformationSceneNode* dummy = dummyFrom(block);
    dummy->setName("joint");
    addChild(dummy, core::vector3df(1, 0, 0));

    // With no new parent given, the copy joins the original's parent, which then holds the only
    // reference. The cast gives null if the clone is of another type.
    auto* copy = dynamic_cast<CKestoDummyTransformationSceneNode*>(dummy->clone(nullptr, nullptr, nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->parent(), dummy->parent());
    EXPECT_EQ(copy->getReferenceCount(), 1) << "the parent's reference only";
    EXPECT_EQ(copy->id(), 6);
    EXPECT_STREQ(copy->name(), "joint");
    EXPECT_EQ(copy->relativeMatrix(), block.matrix);
    EXPECT_EQ(copy->localBoundingBox(), block.box);
    EXPECT_EQ(copy->automaticCulling(), scene::EAC_OFF);
    ASSERT_EQ(copy->children().getSize(), 1u);
    EXPECT_TRUE(sameBytes(blockBytes(copy), blockBytes(dummy)));

    // Without a parent nobody else holds the clone, so its one reference passes to the caller, who
    // must release it. The release returning true shows that it was the last.
    auto* alone = new CKestoDummyTransformationSceneNode(nullptr, nullptr, world.manager, 1);
    scene::ISceneNode* parentless = alone->clone(nullptr, nullptr, nullptr);
    ASSERT_NE(parentless, nullptr);
    EXPECT_EQ(parentless->parent(), nullptr);
    EXPECT_EQ(parentless->getReferenceCount(), 1) << "the caller's reference";
    EXPECT_TRUE(parentless->releaseReference());
    alone->releaseReference();
}

TEST_F(KestoDummyTransformation, ARecordKeepsTheBlocksMatrixAndNotTheRecordsPosition)
{
    DummyTransformationBlock block;
    block.matrix = translation(core::vector3df(5, 0, 0));
    CKestoDummyTransformationSceneNode* dummy = dummyFrom(block);
    dummy->setName("joint");
    // Stored in the record, never applied when read.
    dummy->setPosition(core::vector3df(7, 7, 7));
    dummy->setRotation(core::vector3df(0, 30, 0));
    addChild(dummy, core::vector3df(1, 2, 3));
    const std::vector<u8> record = world.writeRecord(dummy);
    EXPECT_EQ(tagsOf(recordChunks(record)), (std::vector<u16>{10, 9})) << "its block, then the child";

    auto* back = dynamic_cast<CKestoDummyTransformationSceneNode*>(world.readRecord(record, world.fresh));
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->name(), "joint");
    EXPECT_EQ(back->position(), core::vector3df(0, 0, 0));
    EXPECT_EQ(back->relativeMatrix(), block.matrix);
    // The absolute matrix is computed only on update, so this must come before the check. A result
    // of (5, 0, 0) shows the block's matrix at work without the stored 7s or the rotation.
    back->updateAbsoluteTransformation();
    EXPECT_EQ(back->absoluteTransformation().translation(), core::vector3df(5, 0, 0));
    EXPECT_EQ(back->automaticCulling(), scene::EAC_OFF) << "the record's value, which the writer took";
    EXPECT_TRUE(sameBytes(blockBytes(back), blockBytes(dummy)));
}

} // namespace

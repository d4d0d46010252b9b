// The particle system node: its clock and births, the particle cap, deaths,
// the box in node space, global and local particles, registration, the quad
// buffer and its one draw, the attribute form and the default factory.

#include "scene/nodes/CParticleSystemSceneNode.h"

#include "foundation/io/IAttributes.h"
#include "foundation/os/ulxOs.h"
#include "scene/nodes/CParticleBoxEmitter.h"

#include "ParticleTestSupport.h"
#include "StockNodeTestSupport.h"
#include "support/FakeSceneNode.h"
#include "support/Held.h"
#include "support/RecordingLogger.h"

#include <cstring>

namespace ulx::scene::test {
namespace {

using ulx::test::Held;

// Fixture for tests that drive one particle node in two ways. Some call stepParticles with an
// explicit time; others set the virtual clock and then call registerForDrawing or drawFrame, which
// step the node themselves. In both cases the first step only starts the node's clock, so a test
// that wants births takes one empty step first. The scripted emitter hands out what lies in its
// next list on the following emit call and is empty again afterwards, so each batch has to be set
// anew.
class ParticleSystemNodeTest : public StockNodeTest
{
protected:
    CParticleSystemSceneNode* addNode(bool withDefaultEmitter = false)
    {
        // The manager returns an interface, while the tests need the concrete class for
        // stepParticles, particles and buffer. The scene keeps the node, so callers do not release
        // it.
        auto* node = dynamic_cast<CParticleSystemSceneNode*>(
            manager->addParticleSystemNode(withDefaultEmitter, nullptr, -1, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}));
        // A fatal ASSERT is possible only in functions that return void, so a failed cast is
        // reported here and the null still goes to the caller.
        EXPECT_NE(nullptr, node);
        return node;
    }
    // A scripted emitter made the node's emitter; the node holds it.
    ScriptedEmitter* scripted(CParticleSystemSceneNode* node)
    {
        auto* emitter = new ScriptedEmitter();
        node->setEmitter(emitter);
        // Gives up the creating reference. From here the returned pointer lives only as long as
        // the node keeps this emitter, so it must not be used after another setEmitter.
        emitter->releaseReference();
        return emitter;
    }
    // The caller owns the one reference of the new attributes and has to release it.
    io::IAttributes* bag() { return fileSystem->createEmptyAttributes(driver); }
};

TEST_F(ParticleSystemNodeTest, FirstStepStartsTheClockThenTheDefaultEmitterWorks)
{
    // Set before the first registration, so that the node's clock starts at 1000 and the next
    // registration at 1016 yields 16 ms.
    os::setVirtualTime(1000);
    CParticleSystemSceneNode* node = addNode(true);
    ASSERT_NE(nullptr, node->getEmitter());
    EXPECT_EQ(EPET_BOX, node->getEmitter()->typeId());
    auto* box = dynamic_cast<IParticleBoxEmitter*>(node->getEmitter());
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(core::vector3df(-10, 0, -10), box->getBox().Minimum);
    EXPECT_EQ(core::vector3df(5, 30, 10), box->getBox().Maximum);
    EXPECT_EQ(5u, box->getMinParticlesPerSecond());
    EXPECT_EQ(10u, box->getMaxParticlesPerSecond());

    // The first registration does not reach the emitter; the second hands
    // it 16 ms, which is one rate draw and no particle yet.
    EXPECT_EQ(0u, drawsMadeBy([&] { node->registerForDrawing(); }));
    os::setVirtualTime(1016);
    // The two rates differ, so an emit call draws a rate before anything else. At no more than 10
    // per second the interval is at least 100 ms; 16 ms cannot fill it, and no draws for a
    // particle follow.
    EXPECT_EQ(1u, drawsMadeBy([&] { node->registerForDrawing(); }));
    EXPECT_EQ(0u, node->particles().size());

    // Changing the emitter does not restart the node's clock. Its last step was at 1016, so the
    // spy's very first call gets 1032 - 1016 = 16 ms.
    ScriptedEmitter* spy = scripted(node);
    spy->next = {particleAt({1, 2, 3}, 1032, 5000, {1, 0, 0})};
    node->stepParticles(1032);
    ASSERT_EQ(1u, spy->calls.size());
    EXPECT_EQ(1032u, spy->calls[0].now);
    EXPECT_EQ(16u, spy->calls[0].elapsed);
    // Born and moved by the elapsed time in the same step.
    ASSERT_EQ(1u, node->particles().size());
    // Velocity counts per millisecond: X is 1 + 1 x 16 = 17. The node sits untransformed at the
    // origin, so placing the particle in the world changes nothing.
    EXPECT_EQ(core::vector3df(17, 2, 3), node->particles()[0].position);
}

TEST_F(ParticleSystemNodeTest, BirthsStopAtTheCapAndDeathsComeAfterTheEndTime)
{
    CParticleSystemSceneNode* node = addNode();
    ScriptedEmitter* emitter = scripted(node);
    node->stepParticles(100);
    // Fills the node to just below the cap of 16250. The end time of 100000 keeps deaths out of
    // the counts that follow.
    emitter->next.assign(16000, particleAt({0, 0, 0}, 100, 100000));
    node->stepParticles(200);
    ASSERT_EQ(16000u, node->particles().size());
    // Only the first 250 of these fit.
    for (u32 i = 0; i < 1000; ++i)
        emitter->next.push_back(particleAt({static_cast<f32>(i), 0, 0}, 300, 100000));
    node->stepParticles(300);
    ASSERT_EQ(16250u, node->particles().size());
    // The X values number the second batch from 0, so 249 in the last slot shows that the batch
    // was cut at its end and its first 250 particles were taken in order.
    EXPECT_EQ(249.0f, node->particles()[16249].position.X);
    // With the node exactly full, a further batch is dropped whole and no older particle makes
    // room for it.
    emitter->next.assign(5, particleAt({0, 0, 0}, 400, 100000));
    node->stepParticles(400);
    EXPECT_EQ(16250u, node->particles().size());

    // An end time equal to now survives that step; the survivors keep their
    // order.
    CParticleSystemSceneNode* other = addNode();
    ScriptedEmitter* few = scripted(other);
    other->stepParticles(100);
    // X names each particle and the last number is its end time. Particles 2 and 4 end at 300, 1
    // and 3 at 500, and 5 at 900, so the first deaths leave gaps in the middle of the array.
    few->next = {particleAt({1, 0, 0}, 200, 500), particleAt({2, 0, 0}, 200, 300), particleAt({3, 0, 0}, 200, 500),
                 particleAt({4, 0, 0}, 200, 300), particleAt({5, 0, 0}, 200, 900)};
    other->stepParticles(200);
    other->stepParticles(300);
    EXPECT_EQ(5u, other->particles().size());
    other->stepParticles(301);
    // Closing a gap with the last particle would give 1, 5, 3 here; the expected 1, 3, 5 needs the
    // survivors to move up in order.
    ASSERT_EQ(3u, other->particles().size());
    EXPECT_EQ(1.0f, other->particles()[0].position.X);
    EXPECT_EQ(3.0f, other->particles()[1].position.X);
    EXPECT_EQ(5.0f, other->particles()[2].position.X);
    other->stepParticles(800);
    ASSERT_EQ(1u, other->particles().size());
    EXPECT_EQ(5.0f, other->particles()[0].position.X);
}

TEST_F(ParticleSystemNodeTest, BoxGrowsAroundTheParticlesWithAMargin)
{
    // Has to exist before setParticleSize is called, since that call logs the warning looked for
    // below.
    ulx::test::RecordingLogger log;
    CParticleSystemSceneNode* node = addNode();
    ScriptedEmitter* emitter = scripted(node);
    node->setGlobalParticles(false);
    node->setParticleSize({10, 4});
    EXPECT_TRUE(log.has("setParticleSize is deprecated, use setMinStartSize/setMaxStartSize in emitter.",
                        ELL_WARNING));
    // The node passes its size on to the emitter as both minimum and maximum, so particles born
    // later do not vary in size.
    EXPECT_EQ(core::size2df(10, 4), emitter->minSize);
    EXPECT_EQ(core::size2df(10, 4), emitter->maxSize);

    node->stepParticles(100);
    emitter->next = {particleAt({1, 2, 3}, 200, 5000)};
    node->stepParticles(200);
    // The box spans the node's origin and the particle, (0, 0, 0) to (1, 2, 3), and grows on every
    // side by half the larger particle dimension: 10 / 2 = 5, not 4 / 2.
    EXPECT_EQ(core::vector3df(-5, -5, -5), node->localBoundingBox().Minimum);
    EXPECT_EQ(core::vector3df(6, 7, 8), node->localBoundingBox().Maximum);

    // Global particles: the box is made in world space around the node's
    // position and brought back into node space.
    CParticleSystemSceneNode* global = addNode();
    ScriptedEmitter* e2 = scripted(global);
    global->setPosition({10, 0, 0});
    global->setScale({2, 2, 2});
    // Stepping works with the absolute transformation, which has to be brought up to date after
    // the position and scale are set.
    global->updateAbsoluteTransformation();
    global->stepParticles(100);
    e2->next = {particleAt({1, 0, 0}, 200, 5000)};
    global->stepParticles(200);
    // Born at world (12, 0, 0); the box (10, 0, 0)-(12, 0, 0) grown by the
    // margin 2.5, then halved about the node's position.
    EXPECT_TRUE(global->localBoundingBox().Minimum.equals({-1.25f, -1.25f, -1.25f}));
    EXPECT_TRUE(global->localBoundingBox().Maximum.equals({2.25f, 1.25f, 1.25f}));

    // A transformation without an inverse flattens the box to the origin,
    // with finite corners.
    global->setScale({0, 0, 0});
    global->updateAbsoluteTransformation();
    global->stepParticles(300);
    EXPECT_EQ(core::vector3df(0, 0, 0), global->localBoundingBox().Minimum);
    EXPECT_EQ(core::vector3df(0, 0, 0), global->localBoundingBox().Maximum);
}

TEST_F(ParticleSystemNodeTest, GlobalParticlesStayLocalOnesFollowThePosition)
{
    const core::vector3df turned(0, 90, 0);
    for (const bool global : {true, false}) {
        SCOPED_TRACE(global ? "global" : "local");
        CParticleSystemSceneNode* node = addNode();
        ScriptedEmitter* emitter = scripted(node);
        node->setGlobalParticles(global);
        node->setPosition({10, 0, 0});
        node->setRotation(turned);
        node->updateAbsoluteTransformation();
        node->stepParticles(100);
        emitter->next = {particleAt({1, 0, 0}, 200, 50000, {1, 0, 0})};
        node->stepParticles(200);
        ASSERT_EQ(1u, node->particles().size());
        const SParticle& p = node->particles()[0];
        // The start velocity turns with the node; the velocity does not.
        EXPECT_TRUE(p.startVelocity.equals({0, 0, -1}, 1e-5f));
        EXPECT_EQ(core::vector3df(1, 0, 0), p.velocity);
        // A global particle is placed in the world and then moved by 100 ms.
        EXPECT_TRUE(p.position.equals(global ? core::vector3df(110, 0, -1) : core::vector3df(101, 0, 0), 1e-4f));

        // Moves the node after the birth, so the drawn world matrix tells the two kinds apart:
        // identity for global particles, whose positions are already in the world, and a
        // translation by 20 for local ones.
        node->setPosition({20, 0, 0});
        node->updateAbsoluteTransformation();
        node->setVisible(true);
        drawFrame();
        const RecordingNullDriver::Primitives* drawn = nullptr;
        // One particle is one quad of four vertices, which singles out the node's draw among
        // whatever else the frame draws.
        for (const auto& d : driver->primitives)
            if (d.vertexCount == 4)
                drawn = &d;
        ASSERT_NE(nullptr, drawn);
        // Local particles take the node's position only, never its rotation.
        core::matrix4 want;
        if (!global)
            want.setTranslation({20, 0, 0});
        EXPECT_TRUE(drawn->world.equals(want));
        // Takes the node out of the scene, so that its quad cannot be mistaken for that of the
        // next round.
        node->removeFromParent();
    }
}

// Counts the registrations that reach a child, which shows whether the particle node passed the
// call on to its children.
class RegistrationCounter : public FakeSceneNode
{
public:
    using FakeSceneNode::FakeSceneNode;
    void registerForDrawing() override
    {
        ++registrations;
        // Goes on to the base method, so that counting does not cut off the normal registration.
        ISceneNode::registerForDrawing();
    }
    s32 registrations = 0;
};

TEST_F(ParticleSystemNodeTest, RegistersOnlyWhileVisibleWithParticlesAndStepsWhenHidden)
{
    CParticleSystemSceneNode* node = addNode();
    ScriptedEmitter* emitter = scripted(node);
    auto* child = new RegistrationCounter(node, manager);
    // The parent node holds the child from here on, which keeps the pointer usable for the counts
    // below.
    child->releaseReference();

    os::setVirtualTime(1000);
    drawFrame();
    os::setVirtualTime(1016);
    drawFrame();
    EXPECT_EQ(0, child->registrations);
    EXPECT_TRUE(driver->primitives.empty());

    emitter->next = {particleAt({0, 0, 0}, 1032, 1100)};
    os::setVirtualTime(1032);
    drawFrame();
    EXPECT_EQ(1, child->registrations);
    ASSERT_EQ(1u, driver->primitives.size());
    EXPECT_EQ(ESNRP_SOLID, driver->primitives[0].pass);

    // Hidden, the node still ages its particles but the emitter rests.
    node->setVisible(false);
    emitter->next = {particleAt({0, 0, 0}, 1048, 9000)};
    os::setVirtualTime(1048);
    node->registerForDrawing();
    // The two calls come from the visible frames at 1016 and 1032; the frame at 1000 only started
    // the clock. The count stays at two through both hidden steps, and the particle waiting in the
    // list is never born.
    EXPECT_EQ(2u, emitter->calls.size());
    // Past the particle's end time of 1100, so the hidden step removes it.
    os::setVirtualTime(1200);
    node->registerForDrawing();
    EXPECT_EQ(0u, node->particles().size());
    EXPECT_EQ(2u, emitter->calls.size());
}

TEST_F(ParticleSystemNodeTest, OneDrawOfCameraFacingQuadsFromAGrowingBuffer)
{
    CParticleSystemSceneNode* node = addNode();
    ScriptedEmitter* emitter = scripted(node);
    // A camera off the axes gives a turned view matrix, so quads built along the world axes would
    // fail the corner checks.
    camera->setPosition({3, 4, -20});
    camera->setTarget({1, 0, 0});
    node->stepParticles(100);
    SParticle a = particleAt({1, 2, 3}, 100, 9000);
    a.size = {2, 4};
    a.color = video::SColor(0xff102030);
    SParticle b = particleAt({-1, 0, 0}, 100, 9000);
    emitter->next = {a, b, particleAt({0, 5, 0}, 100, 9000)};
    node->stepParticles(100 + 1);
    ASSERT_EQ(3u, node->particles().size());

    // The same time as the last step, so the step within the frame has 0 ms elapsed and leaves the
    // particles as they are.
    os::setVirtualTime(101);
    drawFrame();
    ASSERT_EQ(1u, driver->primitives.size());
    const RecordingNullDriver::Primitives& drawn = driver->primitives[0];
    EXPECT_EQ(12u, drawn.vertexCount);
    EXPECT_EQ(6u, drawn.primitiveCount);
    EXPECT_EQ(video::EPT_TRIANGLES, drawn.primitiveType);
    EXPECT_EQ(video::EVT_STANDARD, drawn.vertexType);
    EXPECT_EQ(video::EIT_16BIT, drawn.indexType);

    // Elements 0, 4, 8 of the view matrix are the camera's right axis, 1, 5, 9 its up axis and 2,
    // 6, 10 its viewing direction. The size 2 by 4 gives half extents 1 and 2; the minus sign
    // turns the second downwards. The normals point against the viewing direction, towards the
    // camera.
    const f32* m = camera->viewFrustum()->Matrices[SCameraFrustum::ETS_VIEW].M;
    const core::vector3df h = core::vector3df(m[0], m[4], m[8]) * 1.0f;
    const core::vector3df v = core::vector3df(m[1], m[5], m[9]) * -2.0f;
    const core::vector3df p = node->particles()[0].position;
    const core::vector3df corners[4] = {p + h + v, p + h - v, p - h - v, p - h + v};
    const core::vector2df uv[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    ASSERT_EQ(12u, drawn.standardVertices.size());
    for (u32 k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(drawn.standardVertices[k].position.equals(corners[k], 1e-5f));
        EXPECT_EQ(video::SColor(0xff102030), drawn.standardVertices[k].color);
        EXPECT_TRUE(drawn.standardVertices[k].normal.equals({-m[2], -m[6], -m[10]}));
        EXPECT_EQ(uv[k], drawn.standardVertices[k].texCoords);
    }
    const u16* indices = node->buffer().Indices.constPointer();
    // Each quad is two triangles over its four corners, and the second quad repeats the pattern
    // with 4 added.
    const u16 want[12] = {0, 2, 1, 0, 3, 2, 4, 6, 5, 4, 7, 6};
    EXPECT_EQ(0, std::memcmp(want, indices, sizeof want));

    // Fewer particles: the buffer keeps its size and the draw takes what it
    // needs; more: it grows by whole quads.
    node->setGlobalParticles(true);
    // One past the end time of 9000, so all three particles die in this step.
    node->stepParticles(9001);
    EXPECT_EQ(0u, node->particles().size());
    emitter->next = {particleAt({0, 0, 0}, 9001, 20000)};
    node->stepParticles(9002);
    node->reserveBuffers();
    EXPECT_EQ(12u, node->buffer().Vertices.size());
    EXPECT_EQ(18u, node->buffer().Indices.size());
    emitter->next.assign(4, particleAt({0, 0, 0}, 9002, 20000));
    node->stepParticles(9003);
    node->reserveBuffers();
    // Five particles are alive now, one from before and four new: 5 x 4 = 20 vertices and 5 x 6 =
    // 30 indices.
    ASSERT_EQ(20u, node->buffer().Vertices.size());
    ASSERT_EQ(30u, node->buffer().Indices.size());
    // New quads number on from the old vertex count.
    EXPECT_EQ(12u, node->buffer().Indices[18]);
    EXPECT_EQ(16u, node->buffer().Indices[24]);
    // The fifth quad starts at vertex 16 and its last index is corner 2, hence 18. Vertex 17 is
    // its corner 1; its texture coordinates are present without a draw, so growing the buffer sets
    // them.
    EXPECT_EQ(18u, node->buffer().Indices[29]);
    EXPECT_EQ(core::vector2df(0, 1), node->buffer().Vertices[17].texCoords);

    // The box in the debug view, in the node's transformation.
    node->setDebugDataVisible(1);
    os::setVirtualTime(9004);
    drawFrame();
    ASSERT_EQ(1u, driver->boxes3D.size());
    EXPECT_EQ(video::SColor(0x00ffffff), driver->boxes3D[0].color);
}

TEST_F(ParticleSystemNodeTest, AttributesRoundTripAPointEmitterAndAGravityAffector)
{
    CParticleSystemSceneNode* node = addNode();
    IParticleEmitter* point = node->createPointEmitter({0, 2, 0}, 3, 7, video::SColor(0xff000010),
                                                       video::SColor(0xff0000f0), 100, 300, 15, {1, 1}, {1, 1});
    node->setEmitter(point);
    point->releaseReference();
    IParticleGravityAffector* gravity = node->createGravityAffector({0, -4, 0}, 700);
    node->addAffector(gravity);
    gravity->releaseReference();
    node->setGlobalParticles(false);

    io::SAttributeReadWriteOptions editor;
    editor.Flags = 2;
    io::IAttributes* written = bag();
    node->writeAttributes(written, &editor);
    // The editor's empty slot closes the list.
    const s32 last = static_cast<s32>(written->count()) - 1;
    EXPECT_STREQ("Affector", written->nameAt(last));
    EXPECT_STREQ("None", written->fetchEnumAt(last));
    EXPECT_STREQ("Point", written->fetchEnum("Emitter"));

    // Starts with the default box emitter, so a point emitter afterwards can only come from the
    // attributes.
    CParticleSystemSceneNode* back = addNode(true);
    back->readAttributes(written);
    EXPECT_FALSE(back->globalParticles());
    IParticleEmitter* e = back->getEmitter();
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(EPET_POINT, e->typeId());
    EXPECT_EQ(core::vector3df(0, 2, 0), e->getDirection());
    EXPECT_EQ(3u, e->getMinParticlesPerSecond());
    EXPECT_EQ(7u, e->getMaxParticlesPerSecond());
    EXPECT_EQ(video::SColor(0xff0000f0), e->getMaxStartColor());

    io::IAttributes* again = bag();
    back->writeAttributes(again);
    const s32 affectorAt = again->indexOf("Affector");
    ASSERT_GE(affectorAt, 0);
    EXPECT_STREQ("Gravity", again->fetchEnumAt(affectorAt));
    EXPECT_TRUE(again->fetchVector3d("Gravity").equals({0, -4, 0}));
    EXPECT_EQ(700.0f, again->fetchFloat("TimeForceLost"));
    // One affector only: the editor's slot made none.
    EXPECT_EQ(static_cast<s32>(again->count()) - 3, affectorAt);

    // Without an emitter the value is past the list and stored empty.
    back->setEmitter(nullptr);
    io::IAttributes* bare = bag();
    back->writeAttributes(bare);
    EXPECT_STREQ("", bare->fetchEnum("Emitter"));
    bare->releaseReference();
    again->releaseReference();
    written->releaseReference();
}

TEST_F(ParticleSystemNodeTest, ReadingSkipsKindsItCannotMakeAndStopsAtTheEnd)
{
    const struct
    {
        const char* what;
        const char* emitter;  // null: no "Emitter" attribute
        std::vector<const char*> affectors;
        bool wantEmitter;
        std::vector<EParticleAffectorType> want;
    } cases[] = {
        {"a ring emitter", "Ring", {"Gravity", "Scale"}, false, {EPAT_GRAVITY, EPAT_SCALE}},
        {"an attract entry", "Box", {"Attract", "Gravity"}, true, {EPAT_GRAVITY}},
        {"rotate and none", "Sphere", {"Rotate", "None", "FadeOut"}, false, {EPAT_FADE_OUT}},
        {"an unknown kind", "Point", {"Tornado", "Scale"}, true, {EPAT_SCALE}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        io::IAttributes* in = bag();
        in->appendBool("GlobalParticles", true);
        in->appendEnum("Emitter", c.emitter, particleEmitterTypeNames);
        // The forms of these two kinds report the index of this attribute as their end, or -1 if
        // it is missing. The affector entries have to come after it.
        if (std::strcmp(c.emitter, "Box") == 0 || std::strcmp(c.emitter, "Point") == 0)
            in->appendInt("MaxAngleDegrees", 0);
        for (const char* kind : c.affectors) {
            in->appendEnum("Affector", kind, particleAffectorTypeNames);
            if (std::strcmp(kind, "Gravity") == 0)
                in->appendVector3d("Gravity", {0, -9, 0});
        }
        // Ends the list: what follows is not read.
        in->appendInt("Trailer", 0);
        // Were the trailer skipped over, the third case would come back as FadeOut and Scale.
        in->appendEnum("Affector", "Scale", particleAffectorTypeNames);

        CParticleSystemSceneNode* node = addNode(true);
        // An affector from before the reading. Had it survived, the first case would list a Scale
        // too many, so the comparison also shows that an emitter entry clears the old affectors.
        IParticleAffector* old = node->createScaleAffector({1, 1});
        node->addAffector(old);
        old->releaseReference();
        node->readAttributes(in);
        EXPECT_EQ(c.wantEmitter, node->getEmitter() != nullptr);
        // The affectors are read back by writing the node out again. No editor options are passed,
        // so no empty slot joins the list.
        io::IAttributes* out = bag();
        node->writeAttributes(out);
        std::vector<EParticleAffectorType> got;
        // The cast needs particleAffectorTypeNames to list its names in the order of the enum's
        // values.
        for (u32 i = 0; i < out->count(); ++i)
            if (std::strcmp(out->nameAt(static_cast<s32>(i)), "Affector") == 0)
                got.push_back(static_cast<EParticleAffectorType>(
                    out->fetchEnumIndexAt(static_cast<s32>(i), particleAffectorTypeNames)));
        EXPECT_EQ(c.want, got);
        if (!c.want.empty() && c.want[0] == EPAT_GRAVITY) {
            EXPECT_TRUE(out->fetchVector3d("Gravity").equals({0, -9, 0}));
        }
        out->releaseReference();
        in->releaseReference();
    }

    // Without "Emitter" the emitter and affectors stay; an affector entry
    // as the very last attribute is read without going past the count.
    CParticleSystemSceneNode* node = addNode(true);
    io::IAttributes* in = bag();
    in->appendFloat("ParticleWidth", 3);
    node->readAttributes(in);
    EXPECT_NE(nullptr, node->getEmitter());
    EXPECT_EQ(3.0f, node->particleSize().Width);
    in->clear();
    in->appendEnum("Emitter", "Cylinder", particleEmitterTypeNames);
    in->appendEnum("Affector", "FadeOut", particleAffectorTypeNames);
    node->readAttributes(in);
    // A cylinder is among the kinds the node cannot make from attributes, so reading it removes
    // the default emitter and puts nothing in its place.
    EXPECT_EQ(nullptr, node->getEmitter());
    in->releaseReference();
}

TEST_F(ParticleSystemNodeTest, TheDefaultFactoryMakesOneWithTheDefaultEmitter)
{
    ISceneNode* made = manager->addNodeByTypeName("particleSystem", nullptr);
    auto* node = dynamic_cast<CParticleSystemSceneNode*>(made);
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(ESNT_PARTICLE_SYSTEM, node->typeId());
    EXPECT_EQ(manager->rootNode(), node->parent());
    ASSERT_NE(nullptr, node->getEmitter());
    EXPECT_EQ(EPET_BOX, node->getEmitter()->typeId());
    EXPECT_EQ(1u, node->materialCount());
    // The node has a single material, and an index past the count still gives one equal to it.
    EXPECT_EQ(node->material(0), node->material(5));
    EXPECT_EQ(nullptr, node->clone(nullptr, nullptr, nullptr));
    EXPECT_TRUE(node->globalParticles());
    EXPECT_EQ(core::size2df(5, 5), node->particleSize());
}

} // namespace
} // namespace ulx::scene::test

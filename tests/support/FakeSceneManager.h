/*
 * Gives scene nodes a manager to live under without a renderer. The tree hangs from a root the
 * manager creates, and the searches walk that tree afresh on each call, so they see nodes as soon
 * as they are attached. The camera, world selector and driver are held by reference and given back
 * on destruction, while registered nodes and the deletion callback are kept as bare pointers.
 * Drawing and events do not touch the tree; they only leave counts, trace lines or a callback's
 * answer for the test to inspect. Nested managers share the driver and trace of the one that made
 * them.
 */
#pragma once
// A scene manager for node and camera tests: a root node, searches by id,
// name and type, the active camera, a video driver the test gives, and a
// record of the pass registrations. It keeps its background colour, gravity,
// world selector, deletion callback and parameter bag, makes meta and plain
// triangle selectors, notes drawAll and postEvent in a trace when given one (postEvent answers
// OnEvent when set) and, when asked to, makes new scene managers of its own
// kind. Everything else answers nothing.

#include "FakeSceneNode.h"
#include "foundation/io/CAttributes.h"
#include "scene/CMetaTriangleSelector.h"
#include "scene/CTriangleSelector.h"
#include "scene/ICameraSceneNode.h"
#include "scene/IMeshCache.h"
#include "video/IVideoDriver.h"

#include <functional>
#include <string>
#include <vector>

namespace ulx::scene {

// The stubs that return null create and attach nothing, so code under test must cope with a null
// answer from them.
class FakeSceneManager : public ISceneManager
{
public:
    // The driver may be null, in which case videoDriver() answers null too. When given, it is kept
    // alive by a reference until the destructor.
    explicit FakeSceneManager(video::IVideoDriver* driver = nullptr) : Driver(driver)
    {
        // The root receives this manager while it is still being built: the default member values
        // are already in place, but rootNode() answers null until this assignment completes.
        Root = new FakeSceneNode(nullptr, this, -1);
        if (Driver)
            Driver->addReference();
    }
    ~FakeSceneManager() override
    {
        // Passing null to the setters releases what they hold. Being called from a destructor,
        // they resolve to this class's versions even if a derived class overrides them.
        setWorldSelector(nullptr);
        Parameters->releaseReference();
        setActiveCamera(nullptr);
        // Emptying the root first takes the tree apart even when a test still holds a reference on
        // the root itself.
        Root->removeAllChildren();
        Root->releaseReference();
        // The driver is released last, so videoDriver() still answers it while the nodes are being
        // torn down.
        if (Driver)
            Driver->releaseReference();
    }

    // Node carries no reference. A test that reads through it must make sure the node is still
    // alive.
    struct Registration
    {
        ISceneNode* Node;
        s32 Pass;
    };
    // Entries stay in call order, duplicates included, and drawAll does not empty the list. To
    // look at a single round of registrations, clear it beforehand.
    core::array<Registration> Registrations;

    // "drawAll <Name>" and "postEvent <Name>" land here when set.
    std::vector<std::string>* Trace = nullptr;
    // Set this before driving the manager, since trace lines take the name as it is at the moment
    // of the call.
    std::string Name = "scene";
    std::function<bool(const SEngineEvent&)> OnEvent;
    // createNewSceneManager makes one of these (sharing the trace) when set.
    bool MakesNewSceneManagers = false;
    s32 DrawCount = 0;
    // The deletion-queue callback set last; the fake never calls it.
    ISceneNodeDeletionQueueClearCallback* DeletionCallback = nullptr;

    ISceneNode* rootNode() override { return Root; }
    video::IVideoDriver* videoDriver() override { return Driver; }
    IMeshCache* meshCache() override { return nullptr; }

    // A null start means the whole tree from the root. The start node itself is tested too, and
    // when ids repeat the first one in depth-first order wins. The result is borrowed, with no
    // reference added.
    ISceneNode* nodeById(s32 id, ISceneNode* start) override
    {
        return find(start ? start : Root, [id](ISceneNode* n) { return n->id() == id; });
    }
    ISceneNode* nodeByName(const char* name, ISceneNode* start) override
    {
        // A null name is searched for as the empty string, so it can match a node without a name
        // rather than failing outright.
        const core::stringc wanted(name ? name : "");
        return find(start ? start : Root, [&wanted](ISceneNode* n) { return wanted == n->name(); });
    }
    ISceneNode* nodeByType(u32 typeId, ISceneNode* start) override
    {
        return find(start ? start : Root, [typeId](ISceneNode* n) { return n->typeId() == typeId; });
    }
    // Matches are appended to whatever out already holds, without clearing it and without adding
    // references. The start node is included if its type fits.
    void nodesOfType(u32 typeId, core::array<ISceneNode*>& out, ISceneNode* start) override
    {
        collect(start ? start : Root, typeId, out);
    }

    ICameraSceneNode* activeCamera() const override { return ActiveCamera; }
    // The new camera is referenced before the old one is released. If the same camera is set again
    // and this manager holds its last reference, the opposite order would destroy it before it
    // could be stored. Null clears the camera.
    void setActiveCamera(ICameraSceneNode* camera) override
    {
        if (camera)
            camera->addReference();
        if (ActiveCamera)
            ActiveCamera->releaseReference();
        ActiveCamera = camera;
    }
    bool registerNodeForPass(ISceneNode* node, s32 pass) override
    {
        // Any node and pass are accepted without culling or checks, so a true answer says nothing
        // about whether the node would be drawn.
        Registrations.append({node, pass});
        return true;
    }

    IAnimatedMesh* meshFromFile(io::IReadFile*, const char*) override { return nullptr; }
    IAnimatedMesh* mesh(const char*, const char*) override { return nullptr; }
    gui::IGUIEnvironment* guiEnvironment() override { return nullptr; }
    // None of the add calls from here on puts a node in the tree; a test builds its nodes itself
    // and attaches them to the root or to one another.
    ISceneNode* addVolumeLightNode(ISceneNode*, s32, u32, u32, video::SColor, video::SColor, const core::vector3df&, const core::vector3df&, const core::vector3df&) override { return nullptr; }
    ISceneNode* addCubeNode(f32, ISceneNode*, s32, const core::vector3df&, const core::vector3df&, const core::vector3df&) override { return nullptr; }
    ISceneNode* addSphereNode(f32, s32, ISceneNode*, s32, const core::vector3df&, const core::vector3df&, const core::vector3df&) override { return nullptr; }
    ISceneNode* addAnimatedMeshNode(IAnimatedMesh*, ISceneNode*, s32, const core::vector3df&, const core::vector3df&, const core::vector3df&, bool) override { return nullptr; }
    ISceneNode* addMeshNode(IMesh*, ISceneNode*, s32, const core::vector3df&, const core::vector3df&, const core::vector3df&, bool) override { return nullptr; }
    ISceneNode* addWaterSurfaceNode(IMesh*, f32, f32, f32, ISceneNode*, s32, const core::vector3df&, const core::vector3df&, const core::vector3df&) override { return nullptr; }
    ISceneNode* addOctTreeNode(IMesh*, ISceneNode*, s32, s32, bool) override { return nullptr; }
    ISceneNode* addOctTreeNode(IAnimatedMesh*, ISceneNode*, s32, s32, bool) override { return nullptr; }
    ICameraSceneNode* addCameraNode(ISceneNode*, const core::vector3df&, const core::vector3df&, s32) override { return nullptr; }
    ICameraSceneNode* addCameraNodeMaya(ISceneNode*, f32, f32, f32, s32) override { return nullptr; }
    ICameraSceneNode* addCameraNodeFPS(ISceneNode*, f32, f32, s32, const SCamKeyMap*, s32, bool, f32) override { return nullptr; }
    ISceneNode* addLightNode(ISceneNode*, const core::vector3df&, video::SColorf, f32, s32) override { return nullptr; }
    ISceneNode* addBillboardNode(ISceneNode*, const core::size2df&, const core::vector3df&, s32, video::SColor, video::SColor) override { return nullptr; }
    ISceneNode* addSkyBoxNode(video::ITexture*, video::ITexture*, video::ITexture*, video::ITexture*, video::ITexture*, video::ITexture*, ISceneNode*, s32) override { return nullptr; }
    ISceneNode* addSkyDomeNode(video::ITexture*, u32, u32, f64, f64, ISceneNode*, s32) override { return nullptr; }
    ISceneNode* addParticleSystemNode(bool, ISceneNode*, s32, const core::vector3df&, const core::vector3df&, const core::vector3df&) override { return nullptr; }
    ISceneNode* addTerrainNode(io::IReadFile*, ISceneNode*, s32, const core::vector3df&, const core::vector3df&, const core::vector3df&, video::SColor, s32, s32, s32, bool) override { return nullptr; }
    ISceneNode* addTerrainNode(const char*, ISceneNode*, s32, const core::vector3df&, const core::vector3df&, const core::vector3df&, video::SColor, s32, s32, s32, bool) override { return nullptr; }
    ISceneNode* addQuake3ShaderNode(const IMeshBuffer*, const quake3::SShader*, ISceneNode*, s32) override { return nullptr; }
    ISceneNode* addEmptyNode(ISceneNode*, s32) override { return nullptr; }
    ISceneNode* addDummyTransformationNode(ISceneNode*, s32) override { return nullptr; }
    ISceneNode* addTextNode(gui::IGUIFont*, const wchar*, video::SColor, ISceneNode*, const core::vector3df&, s32) override { return nullptr; }
    ISceneNode* addBillboardTextNode(gui::IGUIFont*, const wchar*, ISceneNode*, const core::size2df&, const core::vector3df&, s32, video::SColor, video::SColor) override { return nullptr; }
    IAnimatedMesh* addHillPlaneMesh(const char*, const core::size2df&, const core::size2du&, video::SMaterial*, f32, const core::size2df&, const core::size2df&) override { return nullptr; }
    IAnimatedMesh* addTerrainMesh(const char*, video::IImage*, video::IImage*, const core::size2df&, f32, const core::size2du&) override { return nullptr; }
    IAnimatedMesh* addArrowMesh(const char*, video::SColor, video::SColor, u32, u32, f32, f32, f32, f32) override { return nullptr; }
    IAnimatedMesh* addSphereMesh(const char*, f32, u32, u32) override { return nullptr; }
    void setShadowColour(video::SColor) override {}
    video::SColor shadowColour() const override { return video::SColor(0); }
    // Counts the call whether or not a trace is set. The hooks and the matrix are ignored, and no
    // node is visited, so nothing gets registered as a result of drawing.
    void drawAll(ISceneDrawHooks*, const core::matrix4*) override
    {
        ++DrawCount;
        if (Trace)
            Trace->push_back("drawAll " + Name);
    }
    void drawPasses(ISceneDrawHooks*) override {}
    ISceneNodeAnimator* createRotationAnimator(const core::vector3df&) override { return nullptr; }
    ISceneNodeAnimator* createFlyCircleAnimator(const core::vector3df&, f32, f32, const core::vector3df&) override { return nullptr; }
    ISceneNodeAnimator* createFlyStraightAnimator(const core::vector3df&, const core::vector3df&, u32, bool) override { return nullptr; }
    ISceneNodeAnimator* createTextureAnimator(const core::array<video::ITexture*>&, s32, bool) override { return nullptr; }
    ISceneNodeAnimator* createDeleteAnimator(u32) override { return nullptr; }
    ISceneNodeAnimator* createCollisionResponseAnimator(ITriangleSelector*, ISceneNode*, const core::vector3df&, const core::vector3df&, const core::vector3df&, f32) override { return nullptr; }
    ISceneNodeAnimator* createFollowSplineAnimator(s32, const core::array<core::vector3df>&, f32, f32) override { return nullptr; }
    // The caller receives the creation reference and must release it; the manager keeps no pointer
    // to the selector. A missing mesh or node gives null instead of a selector.
    ITriangleSelector* createTriangleSelector(IMesh* mesh, ISceneNode* node, bool flag) override
    {
        return mesh && node ? new CTriangleSelector(mesh, node, flag) : nullptr;
    }
    ITriangleSelector* createTriangleBBSelector(ISceneNode*) override { return nullptr; }
    ITriangleSelector* createTriangleBBSelector(ISceneNode*, const core::aabbox3df&) override { return nullptr; }
    ITriangleSelector* createOctTreeTriangleSelector(IMesh*, ISceneNode*, s32, bool) override { return nullptr; }
    // Here too the new object belongs to the caller, who releases it.
    IMetaTriangleSelector* createMetaTriangleSelector() override { return new CMetaTriangleSelector(); }
    ITriangleSelector* createTerrainTriangleSelector(ISceneNode*, s32) override { return nullptr; }
    void addMeshLoader(IMeshLoader*) override {}
    ISceneCollisionManager* collisionManager() override { return nullptr; }
    IMeshManipulator* meshManipulator() override { return nullptr; }
    // The node is neither queued nor removed, so it remains in the tree and searches go on finding
    // it.
    void queueNodeDeletion(ISceneNode*, u32) override {}
    bool postEvent(const SEngineEvent& event) override
    {
        // The line is written before the handler runs, so anything OnEvent adds to the same trace
        // comes after it.
        if (Trace)
            Trace->push_back("postEvent " + Name);
        // With no handler the event counts as not handled.
        return OnEvent ? OnEvent(event) : false;
    }
    // Leaves the tree, the registrations and the stored settings as they are.
    void clear() override {}
    // The same bag is returned on each call, so values written by one caller are seen by the next.
    // It belongs to the manager and is released with it.
    io::IAttributes* parameters() override { return Parameters; }
    s32 currentPass() const override { return ESNRP_NONE; }
    ISceneNodeFactory* defaultNodeFactory() override { return nullptr; }
    void registerNodeFactory(ISceneNodeFactory*) override {}
    u32 nodeFactoryCount() const override { return 0; }
    ISceneNodeFactory* nodeFactory(u32) override { return nullptr; }
    ISceneNodeAnimatorFactory* defaultAnimatorFactory() override { return nullptr; }
    void registerAnimatorFactory(ISceneNodeAnimatorFactory*) override {}
    u32 animatorFactoryCount() const override { return 0; }
    ISceneNodeAnimatorFactory* animatorFactory(u32) override { return nullptr; }
    const char* nodeTypeName(u32) override { return nullptr; }
    ISceneNode* addNodeByTypeName(const char*, ISceneNode*) override { return nullptr; }
    // The flag is ignored and no nodes are copied: the new manager starts with a bare root of its
    // own. The caller owns the result.
    ISceneManager* createNewSceneManager(bool) override
    {
        if (!MakesNewSceneManagers)
            return nullptr;
        // The constructor adds the new manager's own reference on the driver, so either manager
        // can be destroyed first. The trace is only a shared pointer value and must outlive both.
        auto* made = new FakeSceneManager(Driver);
        made->Trace = Trace;
        // The added sign tells generations apart in the trace: "scene" makes "scene+", which in
        // turn makes "scene++".
        made->Name = Name + "+";
        // Passed on so that a nested manager can make further ones. OnEvent, background colour,
        // gravity and world selector are not carried over and start at their defaults.
        made->MakesNewSceneManagers = true;
        return made;
    }
    bool saveScene(io::IWriteFile*, ISceneUserDataHandler*) override { return false; }
    bool saveScene(const char*, ISceneUserDataHandler*) override { return false; }
    bool loadScene(io::IReadFile*, ISceneUserDataHandler*) override { return false; }
    bool loadScene(const char*, ISceneUserDataHandler*) override { return false; }
    IMeshWriter* createMeshWriter(s32) override { return nullptr; }
    void setAmbientLight(video::SColorf) override {}
    // Answers a default colour whatever was passed to setAmbientLight, which stores nothing.
    video::SColorf ambientLight() const override { return {}; }
    void setBackgroundColour(video::SColor colour) override { Background = colour; }
    video::SColor backgroundColour() const override { return Background; }
    void setGravity(f32 gravity) override { Gravity = gravity; }
    f32 gravity() const override { return Gravity; }
    // The three outputs are left untouched, so the caller sees the values it initialised them
    // with.
    void fog(bool&, video::SColor&, f32&) const override {}
    void setFog(bool, video::SColor, f32) override {}
    u32 firstDrawTime() const override { return 0; }
    void registerEventReceiver(ISceneNodeAnimator*) override {}
    void unregisterEventReceiver(ISceneNodeAnimator*) override {}
    // Same order as in setActiveCamera, for the same reason: setting the current selector again
    // must not release its last reference first.
    void setWorldSelector(ITriangleSelector* selector) override
    {
        if (selector)
            selector->addReference();
        if (WorldSelector)
            WorldSelector->releaseReference();
        WorldSelector = selector;
    }
    ITriangleSelector* worldSelector() const override { return WorldSelector; }
    // Stored without a reference and not released in the destructor, so the callback's lifetime is
    // the caller's concern.
    void setDeletionCallback(ISceneNodeDeletionQueueClearCallback* callback) override { DeletionCallback = callback; }
    const char* animatorTypeName(s32) override { return nullptr; }

private:
    // Depth-first with parents before children: for a root with children A and B, where A has
    // child C, the order is root, A, C, B. The start must not be null, which is why callers
    // substitute the root.
    template <class Test>
    static ISceneNode* find(ISceneNode* start, const Test& test)
    {
        if (test(start))
            return start;
        // The first hit below a child ends the search at once, leaving later siblings untested.
        for (ISceneNode* child : start->children())
            if (ISceneNode* hit = find(child, test))
                return hit;
        return nullptr;
    }
    // Same order as find, but a match does not stop the descent, so a matching node nested under
    // another match is collected as well.
    static void collect(ISceneNode* start, u32 typeId, core::array<ISceneNode*>& out)
    {
        if (start->typeId() == typeId)
            out.append(start);
        for (ISceneNode* child : start->children())
            collect(child, typeId, out);
    }

    FakeSceneNode* Root = nullptr;
    video::IVideoDriver* Driver = nullptr;
    ICameraSceneNode* ActiveCamera = nullptr;
    ITriangleSelector* WorldSelector = nullptr;
    // Created before the constructor body runs, so the bag already exists when the root node is
    // handed this manager.
    io::CAttributes* Parameters = new io::CAttributes();
    video::SColor Background{0};
    f32 Gravity = 0;
};

} // namespace ulx::scene

/*
 * Runs the frame of a scene: nodes sign up for passes, the passes are drawn in a fixed order, and
 * due deletions follow. drawAll animates, then has the active camera and the tree register through
 * registerNodeForPass, which culls, picks a list and takes a reference; drawPasses sorts and
 * draws, and emptyPassList gives the references back. Services, factories, loaders and receivers
 * are counted when stored and released on removal or in the destructor. Callbacks may change the
 * manager while it walks its own lists, so the walks rely on snapshots, fresh indexes or a second
 * search.
 */
#include "scene/CSceneManager.h"

#include "foundation/device/DeviceCreatorHooks.h"
#include "foundation/io/IFileSystem.h"
#include "foundation/os/ulxOs.h"
#include "gui/IGUIEnvironment.h"
#include "scene/CDefaultSceneNodeAnimatorFactory.h"
#include "scene/CDefaultSceneNodeFactory.h"
#include "scene/CMeshCache.h"
#include "scene/CSceneCollisionManager.h"
#include "scene/ICameraSceneNode.h"
#include "scene/IMeshLoader.h"
#include "scene/IMetaTriangleSelector.h"
#include "scene/ISceneNodeAnimator.h"
#include "scene/ISceneNodeAnimatorFactory.h"
#include "scene/ISceneNodeFactory.h"
#include "scene/ITriangleSelector.h"
#include "scene/ListWalkSnapshot.h"
#include "scene/SceneCreatorHooks.h"
#include "scene/device/ICursorControl.h"
#include "scene/device/SDeviceCreationRecord.h"
#include "video/IMaterialRenderer.h"
#include "video/IVideoDriver.h"
#include "video/SMaterial.h"

#include <cstring>
#include <type_traits>

namespace ulx::scene {

// The manager is its own root node: it has no parent and passes itself on as the scene manager.
// The services are stored and referenced first because the collision manager, the loaders and the
// factories made below receive them.
CSceneManager::CSceneManager(video::IVideoDriver* driver, io::IFileSystem* fileSystem,
                             gui::ICursorControl* cursorControl, IMeshCache* meshCache,
                             gui::IGUIEnvironment* guiEnvironment)
    : ISceneNode(nullptr, this, -1), Driver(driver), FileSystem(fileSystem), GUIEnvironment(guiEnvironment),
      CursorControl(cursorControl), Parameters(nullptr)
{
    setDebugName("CSceneManager");
    if (Driver)
        Driver->addReference();
    if (FileSystem)
        FileSystem->addReference();
    if (CursorControl)
        CursorControl->addReference();
    if (GUIEnvironment)
        GUIEnvironment->addReference();

    if (meshCache) {
        MeshCache = meshCache;
        MeshCache->addReference();
    } else {
        // The reference that comes with a new object is the manager's own, so none is added here.
        // The single release in the destructor then fits both branches.
        MeshCache = new CMeshCache();
    }

    CollisionManager = new CSceneCollisionManager(this, Driver);

    meshFileCreator()->appendDefaultLoaders(MeshLoaders, this, FileSystem, Driver, &Parameters);

    ISceneNodeFactory* nodeFactory = new CDefaultSceneNodeFactory(this);
    // The list takes its own reference: the count goes from 1 to 2 here and back to 1 with the
    // release below, which leaves the list as the holder.
    registerNodeFactory(nodeFactory);
    nodeFactory->releaseReference();
    ISceneNodeAnimatorFactory* animatorFactory = new CDefaultSceneNodeAnimatorFactory(this, CursorControl);
    registerAnimatorFactory(animatorFactory);
    animatorFactory->releaseReference();
}

CSceneManager::~CSceneManager()
{
    // Queued deletions run first, whatever their time, while the world selector and the tree they
    // act on still exist.
    processDeletionQueue(true, os::virtualTimeMs());
    // A node registered since the last drawAll is still referenced by its pass list and would
    // otherwise outlive the manager.
    releasePassLists();

    // The nodes go first: their destructors may still reach the driver, the
    // cache, the collision manager or the factories through this manager.
    removeAllChildren();
    removeAllAnimators();

    if (WorldSelector)
        WorldSelector->releaseReference();
    // Each member is cleared once released, so that a destructor running later in this sequence
    // gets null from the manager instead of a dead pointer.
    WorldSelector = nullptr;
    if (FileSystem)
        FileSystem->releaseReference();
    FileSystem = nullptr;
    if (CursorControl)
        CursorControl->releaseReference();
    CursorControl = nullptr;
    if (CollisionManager)
        CollisionManager->releaseReference();
    CollisionManager = nullptr;
    if (GUIEnvironment)
        GUIEnvironment->releaseReference();
    GUIEnvironment = nullptr;
    for (IMeshLoader* loader : MeshLoaders)
        loader->releaseReference();
    MeshLoaders.clearAll();
    // removeAllChildren has already let the camera go; this covers one made active again while the
    // members above were being released.
    setActiveCamera(nullptr);
    if (MeshCache)
        MeshCache->releaseReference();
    MeshCache = nullptr;
    for (ISceneNodeFactory* factory : NodeFactories)
        factory->releaseReference();
    NodeFactories.clearAll();
    for (ISceneNodeAnimatorFactory* factory : AnimatorFactories)
        factory->releaseReference();
    AnimatorFactories.clearAll();

    if (Driver)
        Driver->releaseReference();
    Driver = nullptr;
}

// ---- passes -------------------------------------------------------------------

bool CSceneManager::isCulled(const ISceneNode* node) const
{
    // Without a camera there is no frustum to test against, so the node is kept.
    if (!ActiveCamera)
        return false;
    switch (node->automaticCulling()) {
    case EAC_BOX: {
        // A copy, because transformBox changes its argument. The test compares two axis-aligned
        // world boxes and is therefore coarse: a node beside the slanted sides of the frustum can
        // pass it.
        core::aabbox3df box = node->localBoundingBox();
        node->absoluteTransformation().transformBox(box);
        return !box.intersectsBox(ActiveCamera->viewFrustum()->boundingBox);
    }
    case EAC_FRUSTUM_BOX: {
        const core::matrix4& world = node->absoluteTransformation();
        core::matrix4 inverse;
        // A transformation without inverse has no node space to test in:
        // such a node is kept rather than dropped from every frame.
        if (!world.computeInverse(inverse))
            return false;
        // The frustum planes point outwards: a box whose eight corners all lie in front of one
        // plane is outside. The planes are brought into node space once each, which saves
        // transforming the corners.
        const SCameraFrustum* frustum = ActiveCamera->viewFrustum();
        core::vector3df corners[8];
        node->localBoundingBox().corners(corners);
        for (const core::plane3df& plane : frustum->planes) {
            // World point p = A q + t lies in front when n . p + d > 0, that
            // is (A^T n) . q + (n . t + d) > 0 in node space.
            const core::vector3df& n = plane.Normal;
            // Example: scale 2, translation (10, 0, 0) and the plane x = 14, that is n = (1, 0, 0)
            // and D = -14. This gives local (2, 0, 0) and d = 10 - 14 = -4, after normalizing (1,
            // 0, 0) and -2: the node-space plane x = 2, and 2 * 2 + 10 is 14 again.
            core::vector3df local(world[0] * n.X + world[1] * n.Y + world[2] * n.Z,
                                  world[4] * n.X + world[5] * n.Y + world[6] * n.Z,
                                  world[8] * n.X + world[9] * n.Y + world[10] * n.Z);
            f32 d = n.X * world[12] + n.Y * world[13] + n.Z * world[14] + plane.D;
            const f32 length = local.length();
            // Normalizing makes the tolerance below a distance in node space, whatever the scale
            // of the node. The test for zero avoids a division by zero.
            if (length > 0) {
                local /= length;
                d /= length;
            }
            bool allInFront = true;
            for (const core::vector3df& corner : corners) {
                // A corner on the plane, or within 1e-6 in front of it, counts as inside, so a box
                // that just touches the frustum is kept.
                if (local.dot(corner) + d <= 1e-6f) {
                    allInFront = false;
                    break;
                }
            }
            if (allInFront)
                return true;
        }
        // No single plane excludes the box. A box outside near an edge of the frustum, cut by two
        // planes, also ends here and is drawn.
        return false;
    }
    default:
        return false;
    }
}

// Files the node under a pass and answers whether it was listed. Just the automatic, solid, shadow
// and transparent passes are culled; the others take the node wherever it is.
bool CSceneManager::registerNodeForPass(ISceneNode* node, const s32 pass)
{
    bool taken = false;
    switch (pass) {
    case ESNRP_FIRST:
        FirstPassList.append(node);
        taken = true;
        break;
    case ESNRP_SKY_BOX:
        SkyBoxList.append(node);
        taken = true;
        break;
    case ESNRP_LAST:
        LastPassList.append(node);
        taken = true;
        break;
    case ESNRP_CAMERA: {
        taken = true;
        // drawAll registers the active camera before it walks the tree, so the same camera may
        // come twice in one frame. The second call is refused and counted as culled.
        for (ISceneNode* listed : CameraList) {
            if (listed == node) {
                taken = false;
                break;
            }
        }
        if (taken)
            CameraList.append(node);
        break;
    }
    case ESNRP_LIGHT: {
        const core::aabbox3df& box = node->localBoundingBox();
        // The sort key is the squared distance less half the squared box extent, so large lights
        // move forward. At distance 20 with an extent of (20, 20, 20) it is 400 - 0.5 * 1200 =
        // -200, ahead of a tiny light at distance 5 with about 25.
        const f64 distance = static_cast<f64>(node->absoluteTransformation().translation().distanceSquaredTo(
                                 CameraPosition)) -
                             0.5 * static_cast<f64>(box.extent().lengthSquared());
        LightList.append({node, distance});
        taken = true;
        break;
    }
    case ESNRP_AUTOMATIC:
    case ESNRP_SOLID:
    case ESNRP_SHADOW:
    case ESNRP_TRANSPARENT: {
        // Leaves taken false: the node gets no reference and no list entry.
        if (isCulled(node))
            break;
        taken = true;
        const f32 distance = node->absoluteTransformation().translation().distanceSquaredTo(CameraPosition);
        // An explicit transparent pass is taken at its word. For the automatic pass one material
        // with a transparent renderer is enough to move the whole node to the transparent list,
        // and the loop stops at the first one.
        bool transparent = pass == ESNRP_TRANSPARENT;
        if (pass == ESNRP_AUTOMATIC && Driver) {
            const u32 count = node->materialCount();
            for (u32 i = 0; i < count && !transparent; ++i) {
                const video::SMaterial* material = node->material(i);
                if (!material)
                    continue;
                // A material type without a renderer counts as solid.
                video::IMaterialRenderer* renderer = Driver->materialRendererAt(static_cast<u32>(material->Type));
                transparent = renderer && renderer->isTransparent();
            }
        }
        if (pass == ESNRP_SHADOW) {
            ShadowList.append(node);
        } else if (transparent) {
            TransparentList.append({node, distance});
        } else {
            // The first texture layer of the first material is the sort key. Nodes without a
            // material share the null key and are still drawn.
            const video::SMaterial* material = node->materialCount() ? node->material(0) : nullptr;
            SolidList.append({node, material ? material->Layers[0].Texture : nullptr});
        }
        break;
    }
    default:
        break;
    }
    // Held while listed: a node drawn earlier in the frame may take a listed
    // node out of the tree.
    if (taken)
        node->addReference();
    // Every call counts, and each refusal counts as culled, including a repeated camera and an
    // unknown pass.
    ++Calls;
    if (!taken)
        ++Culled;
    // Inside drawAll the counters are published once at the end, which saves three attribute
    // writes for each node.
    if (!InDrawAll)
        publishCounters();
    return taken;
}

void CSceneManager::publishCounters()
{
    Parameters.storeInt("calls", Calls);
    Parameters.storeInt("culled", Culled);
    Parameters.storeInt("drawn", Drawn);
}

namespace {

// Empties a pass list, keeping its storage, and releases its nodes. One by
// one from the back: a node destroyed here may still reach the manager.
template <typename Entry>
void emptyPassList(core::array<Entry>& list)
{
    while (!list.empty()) {
        ISceneNode* node;
        if constexpr (std::is_pointer_v<Entry>)
            node = list.getLast();
        else
            node = list.getLast().node;
        // The entry leaves the list before its reference goes, so a destructor that reaches the
        // manager does not find the dying node listed.
        list.erase(list.size() - 1, 1);
        node->releaseReference();
    }
}

} // namespace

void CSceneManager::releasePassLists()
{
    emptyPassList(FirstPassList);
    emptyPassList(CameraList);
    emptyPassList(LightList);
    emptyPassList(SkyBoxList);
    emptyPassList(SolidList);
    emptyPassList(ShadowList);
    emptyPassList(LastPassList);
    emptyPassList(TransparentList);
}

// Draws one frame. Without a driver it returns at once, and then neither animation nor the
// deletion queue runs.
void CSceneManager::drawAll(ISceneDrawHooks* hooks, const core::matrix4* lastPassProjection)
{
    if (!Driver)
        return;
    const u32 now = os::virtualTimeMs();
    // Zero stands for "nothing drawn yet", so the first nonzero time stays for the life of the
    // manager.
    if (!FirstDrawTime)
        FirstDrawTime = now;
    InDrawAll = true;
    Calls = Culled = Drawn = 0;

    const core::matrix4 identity;
    static constexpr video::ETransformationState states[] = {video::ETS_PROJECTION, video::ETS_VIEW,
                                                             video::ETS_WORLD,      video::ETS_TEXTURE_0,
                                                             video::ETS_TEXTURE_1,  video::ETS_TEXTURE_2,
                                                             video::ETS_TEXTURE_3};
    // Matrices left by the previous frame or by other drawing code must not leak into this one.
    for (const video::ETransformationState state : states)
        Driver->setMatrix(state, identity);
    Driver->setAllowZWriteOnTransparent(Parameters.fetchBool("Allow_ZWrite_On_Transparent"));

    // Animation comes before registration, so that culling and sorting see what the animators have
    // just changed.
    animate(now);

    CameraPosition.set(0, 0, 0);
    if (ActiveCamera) {
        // The camera registers ahead of the tree, and its position is read before the other nodes
        // come, because registerNodeForPass measures distances from CameraPosition. Without a
        // camera they are measured from the origin.
        ActiveCamera->registerForDrawing();
        CameraPosition = ActiveCamera->worldPosition();
    }
    registerForDrawing();

    Driver->setFogParameters(FogColour, false, 50.0f, 100.0f, FogDensity, false, false);
    Driver->setFogOverride(true, FogEnabled);

    // With OpenGL and the "ULX_Editor" parameter set, the first-pass nodes are drawn after the
    // camera to transparent passes instead of before them. The passes run once in either case.
    const bool firstPassLast = Driver->driverType() == EDT_OPENGL && !FirstPassList.empty() &&
                               Parameters.fetchBool("ULX_Editor");
    if (firstPassLast)
        drawPasses(hooks);
    CurrentPass = ESNRP_FIRST;
    // The loop reads the size and the element anew each time, so a node that registers for this
    // pass while another draws is drawn too, even if the array has moved its storage.
    for (u32 i = 0; i < FirstPassList.size(); ++i)
        FirstPassList[i]->draw();
    emptyPassList(FirstPassList);
    if (!firstPassLast)
        drawPasses(hooks);

    // drawPasses leaves its lists filled, so the references are dropped here. A node whose last
    // reference this is gets destroyed now, before the last pass.
    emptyPassList(CameraList);
    emptyPassList(LightList);
    emptyPassList(SkyBoxList);
    emptyPassList(SolidList);
    emptyPassList(ShadowList);
    emptyPassList(TransparentList);

    if (!LastPassList.empty()) {
        CurrentPass = ESNRP_LAST;
        // The projection is switched on just for the last pass and must be switched off again, or
        // it would stay active in the driver.
        if (lastPassProjection)
            Driver->set2DProjection(true, lastPassProjection);
        for (u32 i = 0; i < LastPassList.size(); ++i)
            LastPassList[i]->draw();
        if (lastPassProjection)
            Driver->set2DProjection(false, nullptr);
        emptyPassList(LastPassList);
    }

    // Deletions wait until the pass lists are empty, so no list entry still points to a node that
    // goes here.
    processDeletionQueue(false, os::virtualTimeMs());
    CurrentPass = ESNRP_NONE;
    InDrawAll = false;
    publishCounters();
}

// Draws the passes from camera to transparent. CurrentPass is set before each loop so that a node
// listed in several passes can ask which one is being drawn.
void CSceneManager::drawPasses(ISceneDrawHooks* hooks)
{
    if (!Driver)
        return;

    CurrentPass = ESNRP_CAMERA;
    for (u32 i = 0; i < CameraList.size(); ++i)
        CameraList[i]->draw();

    CurrentPass = ESNRP_LIGHT;
    // The driver's lights start from none each time, since the light nodes are drawn again below.
    Driver->clearLights();
    Driver->setAmbient(AmbientLight);
    // Sorted nearest first, so when the driver takes fewer lights than are listed, the far ones
    // are dropped: with 12 lights and a limit of 8, the last 4 are not drawn.
    LightList.sort();
    const u32 maxLights = Driver->maxLights();
    const u32 lightCount = LightList.size() < maxLights ? LightList.size() : maxLights;
    for (u32 i = 0; i < lightCount; ++i)
        LightList[i].node->draw();

    CurrentPass = ESNRP_SKY_BOX;
    for (u32 i = 0; i < SkyBoxList.size(); ++i)
        SkyBoxList[i]->draw();

    if (hooks)
        hooks->beforeSolid(Driver);

    CurrentPass = ESNRP_SOLID;
    // Sorting by texture puts nodes with the same texture next to each other and saves texture
    // changes.
    SolidList.sort();
    for (u32 i = 0; i < SolidList.size(); ++i)
        SolidList[i].node->draw();
    // Taken after the loop, so it includes nodes that joined the solid list while others were
    // drawing.
    Drawn = static_cast<s32>(SolidList.size());
    if (!InDrawAll)
        publishCounters();

    CurrentPass = ESNRP_SHADOW;
    for (u32 i = 0; i < ShadowList.size(); ++i)
        ShadowList[i]->draw();
    // The shadow nodes draw first and one fill then darkens the marked area for all of them. The
    // same colour goes to the four corners.
    if (!ShadowList.empty())
        Driver->fillStencilShadow(true, ShadowColour, ShadowColour, ShadowColour, ShadowColour);

    if (hooks)
        hooks->beforeTransparent(Driver);

    CurrentPass = ESNRP_TRANSPARENT;
    // Blending needs what lies behind to be drawn already, so the farthest node comes first, after
    // everything solid.
    TransparentList.sort();
    for (u32 i = 0; i < TransparentList.size(); ++i)
        TransparentList[i].node->draw();
}

// ---- deletion, events, lookups -------------------------------------------------

void CSceneManager::queueNodeDeletion(ISceneNode* node, const u32 delayMs)
{
    if (!node)
        return;
    // The queue keeps the node alive until its entry is handled, even if it leaves the tree
    // earlier. A node queued twice has two entries and two references.
    node->addReference();
    DeletionQueue.append({node, os::virtualTimeMs() + delayMs});
}

void CSceneManager::processDeletionQueue(const bool all, const u32 now)
{
    u32 i = 0;
    while (i < DeletionQueue.size()) {
        // Copied, because the callbacks below may add to the queue and move its storage.
        const SDeletionEntry entry = DeletionQueue[i];
        // An entry is due strictly after its time: queued at 1000 with a delay of 0, it is still
        // waiting at 1000 and goes at 1001.
        if (!all && !(entry.deletionTime < now)) {
            ++i;
            continue;
        }
        ISceneNode* node = entry.node;
        ITriangleSelector* selector = node->triangleSelector();
        if (selector) {
            // A selector that belongs to another node stays enabled, though it is taken out of the
            // world selector below.
            if (selector->sceneNode() == node)
                selector->setDisabled(true);
            // The cast gives null when there is no world selector or it is not a meta selector,
            // and the removal is then skipped.
            if (auto* meta = dynamic_cast<IMetaTriangleSelector*>(WorldSelector))
                meta->removeSelector(selector);
        }
        // Called while the node is still in the tree and intact. The selector passed along may be
        // null.
        if (DeletionCallback)
            DeletionCallback->nodeDeleted(selector, node);
        {
            // An animator detaches itself (or others) here.
            const ListWalkSnapshot<ISceneNodeAnimator> animators(node->animators());
            // The snapshot keeps the walk valid while the list changes; the check skips an
            // animator that an earlier one has detached.
            for (ISceneNodeAnimator* animator : animators)
                if (isStillListed(node->animators(), animator))
                    animator->nodeRemoved();
        }
        // The parent's hold goes first and the queue's last, so the node pointer stays valid
        // through the removal. After the release it is used for comparison alone.
        node->removeFromParent();
        node->releaseReference();
        // The node's removal may have queued or run other deletions.
        for (u32 k = 0; k < DeletionQueue.size(); ++k) {
            // Node and time identify the entry, which may no longer be at i. Index i is not
            // advanced: with entries A, B, C and B removed at 1, C slides to 1 and is looked at
            // next.
            if (DeletionQueue[k].node == node && DeletionQueue[k].deletionTime == entry.deletionTime) {
                DeletionQueue.removeAt(k);
                break;
            }
        }
    }
}

// The active camera is asked first and may keep the event from the receivers, which are then asked
// in the order they registered until one takes it.
bool CSceneManager::postEvent(const SEngineEvent& event)
{
    if (ICameraSceneNode* camera = ActiveCamera) {
        // A behaviour of a camera that has left the tree may switch to
        // another camera, dropping the last reference to this one.
        camera->addReference();
        const bool taken = camera->handleEvent(event);
        camera->releaseReference();
        if (taken)
            return true;
    }
    if (InputAnimators.empty())
        return false;
    // A receiver registered while the event is offered waits for the next
    // one (a receiver that clones its node would otherwise feed itself).
    const ListWalkSnapshot<ISceneNodeAnimator> receivers(InputAnimators);
    for (ISceneNodeAnimator* receiver : receivers)
        if (isStillListed(InputAnimators, receiver) && receiver->handleEvent(event))
            return true;
    return false;
}

// Keeps one reference per animator. A second registration changes nothing, so a single unregister
// undoes any number of them.
void CSceneManager::registerEventReceiver(ISceneNodeAnimator* animator)
{
    if (!animator)
        return;
    for (ISceneNodeAnimator* listed : InputAnimators)
        if (listed == animator)
            return;
    animator->addReference();
    InputAnimators.append(animator);
}

void CSceneManager::unregisterEventReceiver(ISceneNodeAnimator* animator)
{
    for (u32 i = 0; i < InputAnimators.size(); ++i) {
        if (InputAnimators[i] == animator) {
            // Taken off the list before the release, which may destroy the animator and run code
            // that comes back here.
            InputAnimators.removeAt(i);
            animator->releaseReference();
            return;
        }
    }
}

namespace {

// Depth-first search that tests a node before its children, so the start node itself can be the
// answer and the first match in tree order wins.
template <typename Match>
ISceneNode* findNode(ISceneNode* node, const Match& match)
{
    if (match(node))
        return node;
    for (ISceneNode* child : node->children())
        if (ISceneNode* found = findNode(child, match))
            return found;
    return nullptr;
}

// Same walk as findNode, but it goes on below a match and so finds matches nested in each other.
void collectNodes(ISceneNode* node, const u32 typeId, core::array<ISceneNode*>& out)
{
    if (typeId == makeNodeTypeId('a', 'n', 'y', '_') || node->typeId() == typeId)
        out.append(node);
    for (ISceneNode* child : node->children())
        collectNodes(child, typeId, out);
}

} // namespace

ISceneNode* CSceneManager::nodeById(const s32 id, ISceneNode* start)
{
    return findNode(start ? start : this, [id](ISceneNode* node) { return node->id() == id; });
}

// The comparison is exact and case-sensitive.
ISceneNode* CSceneManager::nodeByName(const char* name, ISceneNode* start)
{
    if (!name)
        return nullptr;
    return findNode(start ? start : this, [name](ISceneNode* node) { return std::strcmp(node->name(), name) == 0; });
}

// The type "any_" matches whatever is tested first, so the answer is then the start node itself.
ISceneNode* CSceneManager::nodeByType(const u32 typeId, ISceneNode* start)
{
    return findNode(start ? start : this, [typeId](ISceneNode* node) {
        return typeId == makeNodeTypeId('a', 'n', 'y', '_') || node->typeId() == typeId;
    });
}

void CSceneManager::nodesOfType(const u32 typeId, core::array<ISceneNode*>& out, ISceneNode* start)
{
    collectNodes(start ? start : this, typeId, out);
}

void CSceneManager::setActiveCamera(ICameraSceneNode* camera)
{
    // The new reference is taken before the old one is dropped: setting the camera that is already
    // active cannot destroy it on the way.
    if (camera)
        camera->addReference();
    if (ActiveCamera)
        ActiveCamera->releaseReference();
    ActiveCamera = camera;
}

void CSceneManager::removeAllChildren()
{
    ISceneNode::removeAllChildren();
    // The camera may have been one of the removed nodes, and the manager's reference would keep it
    // alive outside the tree.
    setActiveCamera(nullptr);
    // Receivers may unregister themselves from their destructors: the list
    // is empty before the last references go.
    const ListWalkSnapshot<ISceneNodeAnimator> receivers(InputAnimators);
    for (ISceneNodeAnimator* animator : InputAnimators)
        animator->releaseReference();
    InputAnimators.clearAll();
}

void CSceneManager::clear()
{
    removeAllChildren();
}

void CSceneManager::setWorldSelector(ITriangleSelector* selector)
{
    // Same order as in setActiveCamera, for the case that the same selector is set again.
    if (selector)
        selector->addReference();
    if (WorldSelector)
        WorldSelector->releaseReference();
    WorldSelector = selector;
}

void CSceneManager::fog(bool& enabled, video::SColor& colour, f32& density) const
{
    enabled = FogEnabled;
    colour = FogColour;
    density = FogDensity;
}

void CSceneManager::setFog(const bool enabled, const video::SColor colour, const f32 density)
{
    FogEnabled = enabled;
    FogColour = colour;
    FogDensity = density;
}

IMeshManipulator* CSceneManager::meshManipulator()
{
    return Driver ? Driver->meshManipulator() : nullptr;
}

// ---- factories -------------------------------------------------------------------

void CSceneManager::registerNodeFactory(ISceneNodeFactory* factory)
{
    if (!factory)
        return;
    factory->addReference();
    NodeFactories.append(factory);
}

ISceneNodeFactory* CSceneManager::nodeFactory(const u32 index)
{
    return index < NodeFactories.size() ? NodeFactories[index] : nullptr;
}

void CSceneManager::registerAnimatorFactory(ISceneNodeAnimatorFactory* factory)
{
    if (!factory)
        return;
    factory->addReference();
    AnimatorFactories.append(factory);
}

ISceneNodeAnimatorFactory* CSceneManager::animatorFactory(const u32 index)
{
    return index < AnimatorFactories.size() ? AnimatorFactories[index] : nullptr;
}

const char* CSceneManager::nodeTypeName(const u32 typeId)
{
    // Walks from the last factory to the first, so a factory registered later can override the
    // default one. The decrement in the condition lets the unsigned index cover 0 and stop: with
    // two factories it takes 1, then 0.
    for (u32 i = NodeFactories.size(); i-- > 0;)
        if (const char* name = NodeFactories[i]->typeNameOfId(typeId))
            return name;
    return nullptr;
}

ISceneNode* CSceneManager::addNodeByTypeName(const char* typeName, ISceneNode* parent)
{
    // Newest factory first here as well; the first that makes a node ends the search, so one node
    // at most is created.
    for (u32 i = NodeFactories.size(); i-- > 0;)
        if (ISceneNode* node = NodeFactories[i]->addNodeByName(typeName, parent))
            return node;
    return nullptr;
}

const char* CSceneManager::animatorTypeName(const s32 typeId)
{
    // Unlike the node lookups this one runs forwards, so the default factory's name wins.
    for (ISceneNodeAnimatorFactory* factory : AnimatorFactories)
        if (const char* name = factory->typeNameOfId(typeId))
            return name;
    return nullptr;
}

// ---- new managers ----------------------------------------------------------------

ISceneManager* CSceneManager::createNewSceneManager(const bool cloneContent)
{
    // The services and the mesh cache are shared with this manager, each with a further reference.
    // The constructor gives the new manager default factories of its own; factories registered
    // here later are not passed on.
    auto* manager = new CSceneManager(Driver, FileSystem, CursorControl, MeshCache, GUIEnvironment);
    // The default loaders the constructor made are dropped in favour of this manager's list, so
    // that loaders added by the program work in the new manager and none appears twice.
    for (IMeshLoader* loader : manager->MeshLoaders)
        loader->releaseReference();
    manager->MeshLoaders.erase(0, manager->MeshLoaders.size());
    for (IMeshLoader* loader : MeshLoaders) {
        loader->addReference();
        manager->MeshLoaders.append(loader);
    }
    if (cloneContent)
        manager->cloneMembers(this, manager);
    return manager;
}

// ---- scene attributes ------------------------------------------------------------

void CSceneManager::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    // Id and Name are written on request alone; readAttributes does not read them back.
    if (options && (options->Flags & 8)) {
        out->appendInt("Id", Id);
        out->appendString("Name", Name.c_str());
    }
    out->appendColorf("AmbientLight", AmbientLight);
    out->appendColor("BackgroundColor", BackgroundColour);
    out->appendFloat("Gravity", Gravity);
    out->appendBool("Fog", FogEnabled);
    // Colour and density are left out while the fog is off.
    if (FogEnabled) {
        out->appendColor("FogColor", FogColour);
        out->appendFloat("FogDensity", FogDensity);
    }
}

void CSceneManager::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
    AmbientLight = in->fetchColorf("AmbientLight");
    BackgroundColour = in->fetchColor("BackgroundColor");
    Gravity = in->fetchFloat("Gravity");
    FogEnabled = in->fetchBool("Fog");
    // A scene saved without fog has no such entries, and the current colour and density then stay
    // as they are.
    if (in->contains("FogColor"))
        FogColour = in->fetchColor("FogColor");
    if (in->contains("FogDensity"))
        FogDensity = in->fetchFloat("FogDensity");

    // The root's own transformation is not part of these attributes. It goes back to identity, so
    // the loaded children are placed relative to the origin.
    RelativeTranslation.set(0, 0, 0);
    RelativeRotation.set(0, 0, 0);
    RelativeScale.set(1, 1, 1);
    Visible = true;
    AutomaticCulling = EAC_BOX;
    DebugDataVisible = 0;
    IsDebugObject = false;
    // Must follow the resets above, since the absolute transformation is derived from them.
    updateAbsoluteTransformation();
}

// ---- creation --------------------------------------------------------------------

ISceneManager* createSceneManager(video::IVideoDriver* driver, io::IFileSystem* fileSystem,
                                  gui::ICursorControl* cursorControl, gui::IGUIEnvironment* guiEnvironment)
{
    // The null mesh cache makes the constructor create one, so managers made this way do not share
    // meshes.
    return new CSceneManager(driver, fileSystem, cursorControl, nullptr, guiEnvironment);
}

void installSceneManagerCreator()
{
    // Just the function's address is handed over; no manager exists until the hook is called.
    setSceneManagerCreator(&createSceneManager);
}

} // namespace ulx::scene

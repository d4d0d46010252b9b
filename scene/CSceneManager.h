/*
 * Joins the manager's interface and the root node in one object, so tree operations and scene
 * services act on the same state. Nodes come in through registerNodeForPass and are filed as small
 * entries whose comparison operators define the drawing order; drawAll draws them and empties the
 * lists again. CameraPosition, CurrentPass and InDrawAll describe the running frame and are shared
 * by registration and drawing. Stored pointers are counted, apart from the deletion callback, and
 * the getters here hand them out without a further reference.
 */
#pragma once
// The scene manager and at the same time the root node of its scene graph.
// Collects every frame the nodes that want drawing into per-pass lists,
// culls them against the active camera, sorts and draws them pass by pass,
// deletes queued nodes, creates nodes, animators, meshes and selectors and
// reads and writes scene files. Main thread only.

#include "foundation/io/CAttributes.h"
#include "foundation/io/IUlxXMLReader.h"
#include "scene/ISceneManager.h"
#include "scene/ISceneNode.h"

namespace ulx::io {
class IFileSystem;
class IXMLWriter;
}
namespace ulx::gui {
class ICursorControl;
}

namespace ulx::scene {

// ISceneManager is the first base and so is already constructed when ISceneNode receives the
// manager pointer. The two base pointers have different addresses: converting between them must go
// through this class, not through a reinterpreting cast.
class CSceneManager : public ISceneManager, public ISceneNode
{
public:
    // The mesh cache may be null (a new one is made); every other service
    // but the driver and the file system may be null too.
    CSceneManager(video::IVideoDriver* driver, io::IFileSystem* fileSystem, gui::ICursorControl* cursorControl,
                  IMeshCache* meshCache = nullptr, gui::IGUIEnvironment* guiEnvironment = nullptr);
    ~CSceneManager() override;

    // ---- ISceneManager ------------------------------------------------------
    IAnimatedMesh* meshFromFile(io::IReadFile* file, const char* loaderHint = nullptr) override;
    IAnimatedMesh* mesh(const char* fileName, const char* loaderHint = nullptr) override;
    // Like the two getters below, this adds no reference. A caller that keeps the pointer beyond
    // the manager's life must take its own.
    IMeshCache* meshCache() override { return MeshCache; }
    video::IVideoDriver* videoDriver() override { return Driver; }
    gui::IGUIEnvironment* guiEnvironment() override { return GUIEnvironment; }

    ISceneNode* addVolumeLightNode(ISceneNode* parent, s32 id, u32 subdivideU, u32 subdivideV, video::SColor foot,
                                   video::SColor tail, const core::vector3df& position,
                                   const core::vector3df& rotation, const core::vector3df& scale) override;
    ISceneNode* addCubeNode(f32 size, ISceneNode* parent, s32 id, const core::vector3df& position,
                            const core::vector3df& rotation, const core::vector3df& scale) override;
    ISceneNode* addSphereNode(f32 radius, s32 polygonCount, ISceneNode* parent, s32 id,
                              const core::vector3df& position, const core::vector3df& rotation,
                              const core::vector3df& scale) override;
    ISceneNode* addAnimatedMeshNode(IAnimatedMesh* mesh, ISceneNode* parent, s32 id, const core::vector3df& position,
                                    const core::vector3df& rotation, const core::vector3df& scale,
                                    bool alsoWithoutMesh) override;
    ISceneNode* addMeshNode(IMesh* mesh, ISceneNode* parent, s32 id, const core::vector3df& position,
                            const core::vector3df& rotation, const core::vector3df& scale,
                            bool alsoWithoutMesh) override;
    ISceneNode* addWaterSurfaceNode(IMesh* mesh, f32 waveHeight, f32 waveSpeed, f32 waveLength, ISceneNode* parent,
                                    s32 id, const core::vector3df& position, const core::vector3df& rotation,
                                    const core::vector3df& scale) override;
    ISceneNode* addOctTreeNode(IMesh* mesh, ISceneNode* parent, s32 id, s32 minimalPolysPerNode,
                               bool alsoWithoutMesh) override;
    ISceneNode* addOctTreeNode(IAnimatedMesh* mesh, ISceneNode* parent, s32 id, s32 minimalPolysPerNode,
                               bool alsoWithoutMesh) override;
    ICameraSceneNode* addCameraNode(ISceneNode* parent, const core::vector3df& position,
                                    const core::vector3df& target, s32 id) override;
    ICameraSceneNode* addCameraNodeMaya(ISceneNode* parent, f32 rotateSpeed, f32 zoomSpeed, f32 translationSpeed,
                                        s32 id) override;
    ICameraSceneNode* addCameraNodeFPS(ISceneNode* parent, f32 rotateSpeed, f32 moveSpeed, s32 id,
                                       const SCamKeyMap* keyMap, s32 keyMapSize, bool noVerticalMovement,
                                       f32 jumpSpeed) override;
    ISceneNode* addLightNode(ISceneNode* parent, const core::vector3df& position, video::SColorf colour, f32 radius,
                             s32 id) override;
    ISceneNode* addBillboardNode(ISceneNode* parent, const core::size2df& size, const core::vector3df& position,
                                 s32 id, video::SColor topColour, video::SColor bottomColour) override;
    ISceneNode* addSkyBoxNode(video::ITexture* top, video::ITexture* bottom, video::ITexture* left,
                              video::ITexture* right, video::ITexture* front, video::ITexture* back,
                              ISceneNode* parent, s32 id) override;
    ISceneNode* addSkyDomeNode(video::ITexture* texture, u32 horizontalResolution, u32 verticalResolution,
                               f64 texturePercentage, f64 spherePercentage, ISceneNode* parent, s32 id) override;
    ISceneNode* addParticleSystemNode(bool withDefaultEmitter, ISceneNode* parent, s32 id,
                                      const core::vector3df& position, const core::vector3df& rotation,
                                      const core::vector3df& scale) override;
    ISceneNode* addTerrainNode(io::IReadFile* heightMap, ISceneNode* parent, s32 id, const core::vector3df& position,
                               const core::vector3df& rotation, const core::vector3df& scale,
                               video::SColor vertexColour, s32 maximalDetailLevel, s32 patchSize, s32 smoothing,
                               bool alsoWithoutHeightMap) override;
    ISceneNode* addTerrainNode(const char* heightMapFileName, ISceneNode* parent, s32 id,
                               const core::vector3df& position, const core::vector3df& rotation,
                               const core::vector3df& scale, video::SColor vertexColour, s32 maximalDetailLevel,
                               s32 patchSize, s32 smoothing, bool alsoWithoutHeightMap) override;
    ISceneNode* addQuake3ShaderNode(const IMeshBuffer* meshBuffer, const quake3::SShader* shader,
                                    ISceneNode* parent, s32 id) override;
    ISceneNode* addEmptyNode(ISceneNode* parent, s32 id) override;
    ISceneNode* addDummyTransformationNode(ISceneNode* parent, s32 id) override;
    ISceneNode* addTextNode(gui::IGUIFont* font, const wchar* text, video::SColor colour, ISceneNode* parent,
                            const core::vector3df& position, s32 id) override;
    ISceneNode* addBillboardTextNode(gui::IGUIFont* font, const wchar* text, ISceneNode* parent,
                                     const core::size2df& size, const core::vector3df& position, s32 id,
                                     video::SColor topColour, video::SColor bottomColour) override;

    IAnimatedMesh* addHillPlaneMesh(const char* name, const core::size2df& tileSize, const core::size2du& tileCount,
                                    video::SMaterial* material, f32 hillHeight, const core::size2df& hillCount,
                                    const core::size2df& textureRepeatCount) override;
    IAnimatedMesh* addTerrainMesh(const char* name, video::IImage* texture, video::IImage* heightMap,
                                  const core::size2df& stretchSize, f32 maximalHeight,
                                  const core::size2du& defaultVertexBlockSize) override;
    IAnimatedMesh* addArrowMesh(const char* name, video::SColor cylinderColour, video::SColor coneColour,
                                u32 cylinderSegments, u32 coneSegments, f32 height, f32 cylinderHeight,
                                f32 cylinderWidth, f32 coneWidth) override;
    IAnimatedMesh* addSphereMesh(const char* name, f32 radius, u32 polygonsAcross, u32 polygonsDown) override;

    ISceneNode* rootNode() override { return this; }
    // The three single lookups answer the first match in depth-first order, the start node
    // included, or null. A null start means the whole scene, manager included.
    ISceneNode* nodeById(s32 id, ISceneNode* start = nullptr) override;
    ISceneNode* nodeByName(const char* name, ISceneNode* start = nullptr) override;
    ISceneNode* nodeByType(u32 typeId, ISceneNode* start = nullptr) override;
    // Appends to the array without emptying it, so results of several searches can be gathered.
    // The entries carry no references and are valid as long as the nodes live.
    void nodesOfType(u32 typeId, core::array<ISceneNode*>& out, ISceneNode* start = nullptr) override;

    ICameraSceneNode* activeCamera() const override { return ActiveCamera; }
    // Holds a reference to the camera, which need not be in the tree. Null leaves the scene
    // without a camera: nothing is culled and distances count from the origin.
    void setActiveCamera(ICameraSceneNode* camera) override;
    void setShadowColour(video::SColor colour) override { ShadowColour = colour; }
    video::SColor shadowColour() const override { return ShadowColour; }

    // True means that the node is listed and referenced until its list is emptied. False means
    // culled, a camera already listed, or an unknown pass. The node must not be null.
    bool registerNodeForPass(ISceneNode* node, s32 pass) override;
    // Both arguments may be null: the hooks are then skipped, and the last pass is drawn without a
    // 2D projection of its own.
    void drawAll(ISceneDrawHooks* hooks, const core::matrix4* lastPassProjection) override;
    // Draws what is listed at the moment and neither fills nor empties the lists; drawAll does
    // both around it.
    void drawPasses(ISceneDrawHooks* hooks) override;

    ISceneNodeAnimator* createRotationAnimator(const core::vector3df& rotationSpeed) override;
    ISceneNodeAnimator* createFlyCircleAnimator(const core::vector3df& centre, f32 radius, f32 speed,
                                                const core::vector3df& direction) override;
    ISceneNodeAnimator* createFlyStraightAnimator(const core::vector3df& start, const core::vector3df& end,
                                                  u32 durationMs, bool loop) override;
    ISceneNodeAnimator* createTextureAnimator(const core::array<video::ITexture*>& textures, s32 msPerFrame,
                                              bool loop) override;
    ISceneNodeAnimator* createDeleteAnimator(u32 delayMs) override;
    ISceneNodeAnimator* createCollisionResponseAnimator(ITriangleSelector* world, ISceneNode* node,
                                                        const core::vector3df& ellipsoidRadius,
                                                        const core::vector3df& gravity,
                                                        const core::vector3df& ellipsoidTranslation,
                                                        f32 slidingValue) override;
    ISceneNodeAnimator* createFollowSplineAnimator(s32 startTime, const core::array<core::vector3df>& points,
                                                   f32 speed, f32 tightness) override;

    ITriangleSelector* createTriangleSelector(IMesh* mesh, ISceneNode* node, bool flag) override;
    ITriangleSelector* createTriangleBBSelector(ISceneNode* node) override;
    ITriangleSelector* createTriangleBBSelector(ISceneNode* node, const core::aabbox3df& box) override;
    ITriangleSelector* createOctTreeTriangleSelector(IMesh* mesh, ISceneNode* node, s32 minimalPolysPerNode,
                                                     bool flag) override;
    IMetaTriangleSelector* createMetaTriangleSelector() override;
    ITriangleSelector* createTerrainTriangleSelector(ISceneNode* terrainNode, s32 detailLevel) override;

    void addMeshLoader(IMeshLoader* loader) override;
    ISceneCollisionManager* collisionManager() override { return CollisionManager; }
    IMeshManipulator* meshManipulator() override;
    // The delay counts from this call. The node goes at the end of the first drawAll that finds
    // its time passed; a null node is ignored.
    void queueNodeDeletion(ISceneNode* node, u32 delayMs) override;
    // True when the active camera or one of the registered receivers has taken the event.
    bool postEvent(const SEngineEvent& event) override;
    // Same as removeAllChildren: nodes, active camera and event receivers go, while settings,
    // factories, loaders and the deletion queue stay.
    void clear() override;
    // The object is a member of the manager and lives as long as it does. The frame counters are
    // written here too, so "calls", "culled" and "drawn" are taken names.
    io::IAttributes* parameters() override { return &Parameters; }
    // Meant for a node's draw: a node registered for several passes can tell from it which part to
    // draw.
    s32 currentPass() const override { return CurrentPass; }

    // Index 0 is the factory the constructor registered, since later ones are appended behind it.
    ISceneNodeFactory* defaultNodeFactory() override { return nodeFactory(0); }
    // The manager takes its own reference, so the caller may release the factory right after. Null
    // is ignored; a factory registered twice is listed twice.
    void registerNodeFactory(ISceneNodeFactory* factory) override;
    u32 nodeFactoryCount() const override { return NodeFactories.size(); }
    // Null for an index past the end.
    ISceneNodeFactory* nodeFactory(u32 index) override;
    ISceneNodeAnimatorFactory* defaultAnimatorFactory() override { return animatorFactory(0); }
    void registerAnimatorFactory(ISceneNodeAnimatorFactory* factory) override;
    u32 animatorFactoryCount() const override { return AnimatorFactories.size(); }
    ISceneNodeAnimatorFactory* animatorFactory(u32 index) override;
    // Null when no registered factory knows the type.
    const char* nodeTypeName(u32 typeId) override;
    // The factory registered last is asked first. Null when none of them can make the node.
    ISceneNode* addNodeByTypeName(const char* typeName, ISceneNode* parent) override;

    // The new manager shares driver, file system, cursor control, GUI environment, mesh cache and
    // mesh loaders with this one; its tree is empty unless the content is cloned. The caller gets
    // its reference.
    ISceneManager* createNewSceneManager(bool cloneContent) override;
    bool saveScene(io::IWriteFile* file, ISceneUserDataHandler* userDataHandler) override;
    bool saveScene(const char* fileName, ISceneUserDataHandler* userDataHandler) override;
    bool loadScene(io::IReadFile* file, ISceneUserDataHandler* userDataHandler) override;
    bool loadScene(const char* fileName, ISceneUserDataHandler* userDataHandler) override;
    IMeshWriter* createMeshWriter(s32 writerId) override;

    void setAmbientLight(video::SColorf colour) override { AmbientLight = colour; }
    video::SColorf ambientLight() const override { return AmbientLight; }
    void setBackgroundColour(video::SColor colour) override { BackgroundColour = colour; }
    video::SColor backgroundColour() const override { return BackgroundColour; }
    void setGravity(f32 gravity) override { Gravity = gravity; }
    f32 gravity() const override { return Gravity; }
    void fog(bool& enabled, video::SColor& colour, f32& density) const override;
    // Stores the values; they reach the driver with the next drawAll.
    void setFog(bool enabled, video::SColor colour, f32 density) override;
    // In virtual milliseconds; 0 as long as nothing has been drawn.
    u32 firstDrawTime() const override { return FirstDrawTime; }
    void registerEventReceiver(ISceneNodeAnimator* animator) override;
    // Drops the reference taken at registration. An animator that is not listed is ignored.
    void unregisterEventReceiver(ISceneNodeAnimator* animator) override;
    // Replaces the selector and its reference; null removes it. With a meta selector, the deletion
    // queue takes the selectors of deleted nodes out of it.
    void setWorldSelector(ITriangleSelector* selector) override;
    ITriangleSelector* worldSelector() const override { return WorldSelector; }
    // Stored without a reference: the callback must outlive the manager or be reset to null before
    // it goes, because the destructor still runs the queue and calls it.
    void setDeletionCallback(ISceneNodeDeletionQueueClearCallback* callback) override { DeletionCallback = callback; }
    const char* animatorTypeName(s32 typeId) override;

    // ---- root node ------------------------------------------------------------
    void draw() override {}
    // A fixed box, not the extent of the scene; ask the children for that.
    const core::aabbox3df& localBoundingBox() const override { return RootBox; }
    // Goes beyond the base version: the active camera and the event receivers are dropped as well,
    // since both may belong to removed nodes.
    void removeAllChildren() override;
    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    // Also puts the root's transformation, visibility, culling mode and debug flags back to
    // defaults, whatever the attributes say.
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    struct DefaultNodeEntry
    {
        ISceneNode* node;
        // An untyped address, used as a sorting key alone. The entry holds no reference to the
        // texture.
        const void* texture;
        // Order by address has no meaning of its own; it merely brings equal textures together.
        bool operator<(const DefaultNodeEntry& other) const { return texture < other.texture; }
    };
    struct TransparentNodeEntry
    {
        ISceneNode* node;
        // Squared distance from the camera to the node's origin. Squaring keeps the order and
        // saves the root.
        f32 distance;
        // Reversed on purpose, so that sorting puts the farthest first: of the squared distances
        // 100 and 25, the 100 is drawn first.
        bool operator<(const TransparentNodeEntry& other) const { return distance > other.distance; }
    };
    struct DistanceNodeEntry
    {
        ISceneNode* node;
        // Squared distance less a share for the size of the light, so it can be negative. It is
        // good for ordering, not for measuring.
        f64 distance;
        // Nearest first, because the driver's light limit cuts off the end of the list.
        bool operator<(const DistanceNodeEntry& other) const { return distance < other.distance; }
    };
    struct SDeletionEntry
    {
        // Referenced by the entry until the entry has been handled.
        ISceneNode* node;
        // Absolute virtual time in milliseconds, the time of queueing plus the delay.
        u32 deletionTime;
    };

    // True when the culling test refuses the node for passes 4 to 7.
    bool isCulled(const ISceneNode* node) const;

private:
    // Handles the due entries of the deletion queue, or all of them.
    void processDeletionQueue(bool all, u32 now);
    // Writes the three counters into Parameters, where the program can read them by name.
    void publishCounters();
    // Empties every pass list and drops the references its entries hold.
    void releasePassLists();
    // Node and mesh creation share these.
    ISceneNode* adopt(ISceneNode* node);
    ICameraSceneNode* adoptCamera(ICameraSceneNode* camera);
    // Nodes added without a parent become children of the root.
    ISceneNode* parentOr(ISceneNode* parent) { return parent ? parent : this; }
    IAnimatedMesh* cacheBuiltMesh(const char* name, IMesh* built);
    IAnimatedMesh* loadThroughLoaders(io::IReadFile* file, const char* name, const char* loaderHint);

    // Scene files.
    void writeSceneNode(io::IXMLWriter* writer, ISceneNode* node, ISceneUserDataHandler* handler);
    void readSceneNode(io::IXMLReader* reader, ISceneNode* parent, ISceneUserDataHandler* handler, u32 depth);
    void readMaterials(io::IXMLReader* reader, ISceneNode* node);
    void readAnimators(io::IXMLReader* reader, ISceneNode* node);
    void readUserData(io::IXMLReader* reader, ISceneNode* node, ISceneUserDataHandler* handler);

    video::IVideoDriver* Driver = nullptr;
    io::IFileSystem* FileSystem = nullptr;
    gui::IGUIEnvironment* GUIEnvironment = nullptr;
    gui::ICursorControl* CursorControl = nullptr;
    ISceneCollisionManager* CollisionManager = nullptr;
    // Counted and may be null. Apart from the meta selector case, the deletion queue leaves it
    // alone.
    ITriangleSelector* WorldSelector = nullptr;

    // Each entry in the eight pass lists holds one reference to its node. Whoever removes an entry
    // must release that node, as emptyPassList does.
    core::array<ISceneNode*> FirstPassList;
    core::array<ISceneNode*> CameraList;
    core::array<DistanceNodeEntry> LightList;
    core::array<ISceneNode*> ShadowList;
    core::array<ISceneNode*> SkyBoxList;
    core::array<DefaultNodeEntry> SolidList;
    core::array<ISceneNode*> LastPassList;
    core::array<TransparentNodeEntry> TransparentList;

    core::array<IMeshLoader*> MeshLoaders;
    // In order of queueing, not of time, so it is searched in full for due entries. Each entry
    // holds a reference.
    core::array<SDeletionEntry> DeletionQueue;
    // The order matters: index 0 is the default factory, and node lookups run from the back.
    core::array<ISceneNodeFactory*> NodeFactories;
    core::array<ISceneNodeAnimatorFactory*> AnimatorFactories;
    // Counted, free of duplicates, and in the order in which events are offered.
    core::array<ISceneNodeAnimator*> InputAnimators;

    // Counted separately from the tree, so the camera stays valid here even after it has been
    // removed from its parent.
    ICameraSceneNode* ActiveCamera = nullptr;
    // Set by drawAll before the tree registers. A node registered outside drawAll is measured from
    // the position of the last frame.
    core::vector3df CameraPosition;
    video::SColor ShadowColour{0x96000000};
    video::SColorf AmbientLight{0, 0, 0, 0};
    video::SColor BackgroundColour{0x80414141};
    // Passed by address to the default mesh loaders. As a member it is destroyed after the
    // destructor's body, in which the manager gives up its loaders.
    io::CAttributes Parameters;
    // Never null between constructor and destructor, as a cache is made when none is passed in.
    IMeshCache* MeshCache = nullptr;
    // ESNRP_NONE before the first frame and after each completed drawAll.
    s32 CurrentPass = ESNRP_NONE;
    // Zero doubles as the mark for "not drawn yet".
    u32 FirstDrawTime = 0;
    core::aabbox3df RootBox{-1, -1, -1, 1, 1, 1};
    f32 Gravity = 10.0f;
    // May be null; not counted.
    ISceneNodeDeletionQueueClearCallback* DeletionCallback = nullptr;
    bool FogEnabled = false;
    // Kept while the fog is off, so switching it on again through the attributes finds the last
    // value.
    f32 FogDensity = 0.007f;
    video::SColor FogColour{0xFFC8C8C8};

    // Frame statistics, published to "calls", "culled" and "drawn".
    s32 Calls = 0;
    // Registrations refused for whatever reason, not just by the frustum test. Calls less Culled
    // is the number of entries listed in the frame.
    s32 Culled = 0;
    // Counts the solid list alone: 3 solid and 2 transparent nodes give 3.
    s32 Drawn = 0;
    // True while drawAll runs. It holds back publishing from registerNodeForPass and drawPasses,
    // which otherwise publish at once when called on their own.
    bool InDrawAll = false;
};

// A new scene manager with one reference for the caller; it makes its own
// mesh cache.
ISceneManager* createSceneManager(video::IVideoDriver* driver, io::IFileSystem* fileSystem,
                                  gui::ICursorControl* cursorControl, gui::IGUIEnvironment* guiEnvironment);

// Makes the device base create this scene manager; answers the hook it
// replaced. Called once by the program (and by tests) at start.
void installSceneManagerCreator();

} // namespace ulx::scene

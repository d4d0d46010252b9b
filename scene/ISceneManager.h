/*
 * Declares the abstract interface through which a program builds, animates, searches, draws, saves
 * and loads a scene. Callers add nodes below a parent, attach animators and selectors from the
 * create operations to them, and then draw; nodes are entered for drawing through
 * registerNodeForPass. The pass numbers, draw hooks, deletion callback and key bindings are the
 * small types these calls exchange. The interface holds no data of its own, so the lifetime rules
 * between caller, node and manager are what a user has to get right.
 */
#pragma once
// The scene manager: owns one scene graph (it is its root node), creates
// nodes, animators, meshes and selectors, keeps the mesh cache, draws the
// graph pass by pass and hands input to the active camera. Node results are
// owned by their parent (no reference for the caller); "create" results carry
// one reference for the caller. A null parent means the root node.

#include "foundation/core/CMatrix4.h"
#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/size2d.h"
#include "foundation/core/ulxArray.h"
#include "foundation/core/ulxString.h"
#include "foundation/core/vector3d.h"
#include "scene/device/SEngineEvent.h"
#include "video/SColor.h"

namespace ulx::io {
// Declarations are enough because these types appear here only as pointers; a source that calls
// their members includes the full headers itself.
class IReadFile;
class IWriteFile;
class IAttributes;
}

namespace ulx::video {
class IVideoDriver;
class ITexture;
class IImage;
class SMaterial;
}

namespace ulx::gui {
class IGUIEnvironment;
class IGUIFont;
}

namespace ulx::scene {

class IAnimatedMesh;
class IMesh;
class IMeshBuffer;
class IMeshCache;
class IMeshLoader;
class IMeshManipulator;
class IMeshWriter;
class ISceneNode;
class ICameraSceneNode;
class ISceneNodeAnimator;
class ISceneNodeFactory;
class ISceneNodeAnimatorFactory;
class ITriangleSelector;
class IMetaTriangleSelector;
class ISceneCollisionManager;
class ISceneUserDataHandler;

// Told of every node the deletion queue deletes. Not counted.
class ISceneNodeDeletionQueueClearCallback
{
public:
    // Nobody counts the callback, so whoever hands it to setDeletionCallback has to keep it alive
    // for as long as the manager may still call it.
    virtual ~ISceneNodeDeletionQueueClearCallback() = default;
    virtual void nodeDeleted(ITriangleSelector* selector, ISceneNode* node) = 0;
};

namespace quake3 {
struct SShader;
}

// Render passes: the pass argument of registerNodeForPass and the current
// pass outside drawing (ESNRP_NONE).
enum ESceneNodeRenderPass : s32 {
    // The enum is unscoped over s32, so its values go straight into s32 pass arguments.
    // ESNRP_FIRST and ESNRP_LAST are values of their own, not aliases of the camera and
    // transparent passes: counting from first to last takes nine steps, 0 to 8.
    ESNRP_FIRST = 0,
    ESNRP_CAMERA = 1,
    ESNRP_LIGHT = 2,
    ESNRP_SKY_BOX = 3,
    ESNRP_AUTOMATIC = 4,
    ESNRP_SOLID = 5,
    ESNRP_SHADOW = 6,
    ESNRP_TRANSPARENT = 7,
    ESNRP_LAST = 8,
    // Lies above ESNRP_LAST, so a range test from ESNRP_FIRST to ESNRP_LAST excludes it. Zero does
    // not mean "no pass": that value is ESNRP_FIRST.
    ESNRP_NONE = 9
};

// Called by drawAll and drawPasses between the passes.
class ISceneDrawHooks
{
public:
    virtual ~ISceneDrawHooks() = default;
    // Declaration order is not pass order: by the pass numbers, solid (5) comes before transparent
    // (7).
    virtual void beforeTransparent(video::IVideoDriver* driver) = 0;
    virtual void beforeSolid(video::IVideoDriver* driver) = 0;
};

// One key binding of the first-person camera animator: action 0 forward,
// 1 backward, 2 strafe left, 3 strafe right, 4 jump; the Windows virtual-key
// code that triggers it.
struct SCamKeyMap
{
    // A default-made entry ties forward (action 0) to key code 0, so set both fields. Two keys for
    // one action take two entries, for example {0, 38} and {0, 87} for the up arrow and W.
    s32 action = 0;
    s32 keyCode = 0;
};

// The virtual base lets an implementation that also derives virtually from another counted
// interface share one reference count between them.
class ISceneManager : public virtual IReferenceCounted
{
public:
    virtual IAnimatedMesh* meshFromFile(io::IReadFile* file, const char* loaderHint = nullptr) = 0;
    virtual IAnimatedMesh* mesh(const char* fileName, const char* loaderHint = nullptr) = 0;
    virtual IMeshCache* meshCache() = 0;
    virtual video::IVideoDriver* videoDriver() = 0;
    virtual gui::IGUIEnvironment* guiEnvironment() = 0;

    // The node adders have no default arguments: parent, id and the other values are spelled out
    // at the call, and their order differs from one adder to the next.
    virtual ISceneNode* addVolumeLightNode(ISceneNode* parent, s32 id, u32 subdivideU, u32 subdivideV,
                                           video::SColor foot, video::SColor tail,
                                           const core::vector3df& position, const core::vector3df& rotation,
                                           const core::vector3df& scale) = 0;
    virtual ISceneNode* addCubeNode(f32 size, ISceneNode* parent, s32 id, const core::vector3df& position,
                                    const core::vector3df& rotation, const core::vector3df& scale) = 0;
    virtual ISceneNode* addSphereNode(f32 radius, s32 polygonCount, ISceneNode* parent, s32 id,
                                      const core::vector3df& position, const core::vector3df& rotation,
                                      const core::vector3df& scale) = 0;
    virtual ISceneNode* addAnimatedMeshNode(IAnimatedMesh* mesh, ISceneNode* parent, s32 id,
                                            const core::vector3df& position, const core::vector3df& rotation,
                                            const core::vector3df& scale, bool alsoWithoutMesh) = 0;
    virtual ISceneNode* addMeshNode(IMesh* mesh, ISceneNode* parent, s32 id, const core::vector3df& position,
                                    const core::vector3df& rotation, const core::vector3df& scale,
                                    bool alsoWithoutMesh) = 0;
    virtual ISceneNode* addWaterSurfaceNode(IMesh* mesh, f32 waveHeight, f32 waveSpeed, f32 waveLength,
                                            ISceneNode* parent, s32 id, const core::vector3df& position,
                                            const core::vector3df& rotation, const core::vector3df& scale) = 0;
    // The two overloads differ only in the mesh pointer type, so a literal nullptr is ambiguous
    // and needs a cast to one of them.
    virtual ISceneNode* addOctTreeNode(IMesh* mesh, ISceneNode* parent, s32 id, s32 minimalPolysPerNode,
                                       bool alsoWithoutMesh) = 0;
    virtual ISceneNode* addOctTreeNode(IAnimatedMesh* mesh, ISceneNode* parent, s32 id, s32 minimalPolysPerNode,
                                       bool alsoWithoutMesh) = 0;
    virtual ICameraSceneNode* addCameraNode(ISceneNode* parent, const core::vector3df& position,
                                            const core::vector3df& target, s32 id) = 0;
    virtual ICameraSceneNode* addCameraNodeMaya(ISceneNode* parent, f32 rotateSpeed, f32 zoomSpeed,
                                                f32 translationSpeed, s32 id) = 0;
    // keyMap is a bare pointer that carries no length, so keyMapSize has to match the array it
    // points to.
    virtual ICameraSceneNode* addCameraNodeFPS(ISceneNode* parent, f32 rotateSpeed, f32 moveSpeed, s32 id,
                                               const SCamKeyMap* keyMap, s32 keyMapSize, bool noVerticalMovement,
                                               f32 jumpSpeed) = 0;
    virtual ISceneNode* addLightNode(ISceneNode* parent, const core::vector3df& position, video::SColorf colour,
                                     f32 radius, s32 id) = 0;
    virtual ISceneNode* addBillboardNode(ISceneNode* parent, const core::size2df& size,
                                         const core::vector3df& position, s32 id, video::SColor topColour,
                                         video::SColor bottomColour) = 0;
    // Six arguments of the same type in the order top, bottom, left, right, front, back: the
    // compiler cannot notice two that are swapped.
    virtual ISceneNode* addSkyBoxNode(video::ITexture* top, video::ITexture* bottom, video::ITexture* left,
                                      video::ITexture* right, video::ITexture* front, video::ITexture* back,
                                      ISceneNode* parent, s32 id) = 0;
    virtual ISceneNode* addSkyDomeNode(video::ITexture* texture, u32 horizontalResolution,
                                       u32 verticalResolution, f64 texturePercentage, f64 spherePercentage,
                                       ISceneNode* parent, s32 id) = 0;
    // The result is typed as a plain node, while emitters and affectors are set through
    // IParticleSystemSceneNode, so a caller who needs them has to cast.
    virtual ISceneNode* addParticleSystemNode(bool withDefaultEmitter, ISceneNode* parent, s32 id,
                                              const core::vector3df& position, const core::vector3df& rotation,
                                              const core::vector3df& scale) = 0;
    virtual ISceneNode* addTerrainNode(io::IReadFile* heightMap, ISceneNode* parent, s32 id,
                                       const core::vector3df& position, const core::vector3df& rotation,
                                       const core::vector3df& scale, video::SColor vertexColour,
                                       s32 maximalDetailLevel, s32 patchSize, s32 smoothing,
                                       bool alsoWithoutHeightMap) = 0;
    virtual ISceneNode* addTerrainNode(const char* heightMapFileName, ISceneNode* parent, s32 id,
                                       const core::vector3df& position, const core::vector3df& rotation,
                                       const core::vector3df& scale, video::SColor vertexColour,
                                       s32 maximalDetailLevel, s32 patchSize, s32 smoothing,
                                       bool alsoWithoutHeightMap) = 0;
    // A shader record obtained from an IQ3LevelMesh is valid only as long as that level mesh, so
    // keep the mesh alive while the record may still be read.
    virtual ISceneNode* addQuake3ShaderNode(const IMeshBuffer* meshBuffer, const quake3::SShader* shader,
                                            ISceneNode* parent, s32 id) = 0;
    virtual ISceneNode* addEmptyNode(ISceneNode* parent, s32 id) = 0;
    virtual ISceneNode* addDummyTransformationNode(ISceneNode* parent, s32 id) = 0;
    virtual ISceneNode* addTextNode(gui::IGUIFont* font, const wchar* text, video::SColor colour,
                                    ISceneNode* parent, const core::vector3df& position, s32 id) = 0;
    virtual ISceneNode* addBillboardTextNode(gui::IGUIFont* font, const wchar* text, ISceneNode* parent,
                                             const core::size2df& size, const core::vector3df& position,
                                             s32 id, video::SColor topColour, video::SColor bottomColour) = 0;

    // Tile counts are unsigned integers while hill counts are floats, so a plane can have 1.5
    // hills but not 1.5 tiles.
    virtual IAnimatedMesh* addHillPlaneMesh(const char* name, const core::size2df& tileSize,
                                            const core::size2du& tileCount, video::SMaterial* material,
                                            f32 hillHeight, const core::size2df& hillCount,
                                            const core::size2df& textureRepeatCount) = 0;
    virtual IAnimatedMesh* addTerrainMesh(const char* name, video::IImage* texture, video::IImage* heightMap,
                                          const core::size2df& stretchSize, f32 maximalHeight,
                                          const core::size2du& defaultVertexBlockSize) = 0;
    virtual IAnimatedMesh* addArrowMesh(const char* name, video::SColor cylinderColour, video::SColor coneColour,
                                        u32 cylinderSegments, u32 coneSegments, f32 height, f32 cylinderHeight,
                                        f32 cylinderWidth, f32 coneWidth) = 0;
    virtual IAnimatedMesh* addSphereMesh(const char* name, f32 radius, u32 polygonsAcross, u32 polygonsDown) = 0;

    virtual ISceneNode* rootNode() = 0;
    // Searches the subtree of start (the root when null), start included.
    virtual ISceneNode* nodeById(s32 id, ISceneNode* start = nullptr) = 0;
    virtual ISceneNode* nodeByName(const char* name, ISceneNode* start = nullptr) = 0;
    // Type ids are the packed four-letter codes of the node headers, for example
    // ESNT_PARTICLE_SYSTEM, made from 'p', 't', 'c', 'l'.
    virtual ISceneNode* nodeByType(u32 typeId, ISceneNode* start = nullptr) = 0;
    virtual void nodesOfType(u32 typeId, core::array<ISceneNode*>& out, ISceneNode* start = nullptr) = 0;

    // This camera also stands in wherever ISceneCollisionManager is given a null one, so changing
    // it changes the result of such picking calls.
    virtual ICameraSceneNode* activeCamera() const = 0;
    virtual void setActiveCamera(ICameraSceneNode* camera) = 0;
    virtual void setShadowColour(video::SColor colour) = 0;
    virtual video::SColor shadowColour() const = 0;

    // ISceneNode::registerForDrawing by itself just passes the walk on to the children; a node
    // type that draws has to enter itself here from its own override. A plain integer is accepted
    // as pass, so use the ESNRP values.
    virtual bool registerNodeForPass(ISceneNode* node, s32 pass) = 0;
    virtual void drawAll(ISceneDrawHooks* hooks, const core::matrix4* lastPassProjection) = 0;
    virtual void drawPasses(ISceneDrawHooks* hooks) = 0;

    // The caller's reference is separate from the node's: creating gives one,
    // ISceneNode::addAnimator adds a second, and the caller then releases its own, so that
    // removing the animator from the node can destroy it.
    virtual ISceneNodeAnimator* createRotationAnimator(const core::vector3df& rotationSpeed) = 0;
    virtual ISceneNodeAnimator* createFlyCircleAnimator(const core::vector3df& centre, f32 radius, f32 speed,
                                                        const core::vector3df& direction) = 0;
    virtual ISceneNodeAnimator* createFlyStraightAnimator(const core::vector3df& start, const core::vector3df& end,
                                                          u32 durationMs, bool loop) = 0;
    virtual ISceneNodeAnimator* createTextureAnimator(const core::array<video::ITexture*>& textures,
                                                      s32 msPerFrame, bool loop) = 0;
    virtual ISceneNodeAnimator* createDeleteAnimator(u32 delayMs) = 0;
    virtual ISceneNodeAnimator* createCollisionResponseAnimator(ITriangleSelector* world, ISceneNode* node,
                                                                const core::vector3df& ellipsoidRadius,
                                                                const core::vector3df& gravity,
                                                                const core::vector3df& ellipsoidTranslation,
                                                                f32 slidingValue) = 0;
    virtual ISceneNodeAnimator* createFollowSplineAnimator(s32 startTime, const core::array<core::vector3df>& points,
                                                           f32 speed, f32 tightness) = 0;

    // As with animators, ISceneNode::setTriangleSelector takes a reference of its own, so the
    // caller still releases the one received here.
    virtual ITriangleSelector* createTriangleSelector(IMesh* mesh, ISceneNode* node, bool flag) = 0;
    virtual ITriangleSelector* createTriangleBBSelector(ISceneNode* node) = 0;
    virtual ITriangleSelector* createTriangleBBSelector(ISceneNode* node, const core::aabbox3df& box) = 0;
    virtual ITriangleSelector* createOctTreeTriangleSelector(IMesh* mesh, ISceneNode* node,
                                                             s32 minimalPolysPerNode, bool flag) = 0;
    virtual IMetaTriangleSelector* createMetaTriangleSelector() = 0;
    // The parameter is a plain node pointer, so the compiler does not check that it really is a
    // terrain node.
    virtual ITriangleSelector* createTerrainTriangleSelector(ISceneNode* terrainNode, s32 detailLevel) = 0;

    virtual void addMeshLoader(IMeshLoader* loader) = 0;
    virtual ISceneCollisionManager* collisionManager() = 0;
    virtual IMeshManipulator* meshManipulator() = 0;
    // Deletion is deferred by delayMs milliseconds, and the callback given to setDeletionCallback
    // hears of the node when the queue deletes it.
    virtual void queueNodeDeletion(ISceneNode* node, u32 delayMs) = 0;
    virtual bool postEvent(const SEngineEvent& event) = 0;
    virtual void clear() = 0;
    virtual io::IAttributes* parameters() = 0;
    // Answers an s32 to compare with the ESNRP values; test for ESNRP_NONE, not for zero, to learn
    // whether drawing is going on.
    virtual s32 currentPass() const = 0;

    virtual ISceneNodeFactory* defaultNodeFactory() = 0;
    virtual void registerNodeFactory(ISceneNodeFactory* factory) = 0;
    virtual u32 nodeFactoryCount() const = 0;
    // Indices run from 0 to nodeFactoryCount() - 1. The count is unsigned, so loop with index <
    // count: subtracting one from a count of zero wraps around.
    virtual ISceneNodeFactory* nodeFactory(u32 index) = 0;
    virtual ISceneNodeAnimatorFactory* defaultAnimatorFactory() = 0;
    virtual void registerAnimatorFactory(ISceneNodeAnimatorFactory* factory) = 0;
    virtual u32 animatorFactoryCount() const = 0;
    virtual ISceneNodeAnimatorFactory* animatorFactory(u32 index) = 0;
    virtual const char* nodeTypeName(u32 typeId) = 0;
    virtual ISceneNode* addNodeByTypeName(const char* typeName, ISceneNode* parent) = 0;

    // Nodes point at their manager without holding it, so the caller has to keep the new manager's
    // reference for as long as its nodes are in use.
    virtual ISceneManager* createNewSceneManager(bool cloneContent) = 0;
    // As with loadScene, one overload takes an open file and the other a name; a literal nullptr
    // as first argument fits both and does not compile.
    virtual bool saveScene(io::IWriteFile* file, ISceneUserDataHandler* userDataHandler) = 0;
    virtual bool saveScene(const char* fileName, ISceneUserDataHandler* userDataHandler) = 0;
    virtual bool loadScene(io::IReadFile* file, ISceneUserDataHandler* userDataHandler) = 0;
    virtual bool loadScene(const char* fileName, ISceneUserDataHandler* userDataHandler) = 0;
    virtual IMeshWriter* createMeshWriter(s32 writerId) = 0;

    virtual void setAmbientLight(video::SColorf colour) = 0;
    virtual video::SColorf ambientLight() const = 0;
    virtual void setBackgroundColour(video::SColor colour) = 0;
    virtual video::SColor backgroundColour() const = 0;
    virtual void setGravity(f32 gravity) = 0;
    virtual f32 gravity() const = 0;
    // Answers through its three reference arguments, in the order setFog takes them, so the
    // current fog can be saved with one call and put back with the other.
    virtual void fog(bool& enabled, video::SColor& colour, f32& density) const = 0;
    virtual void setFog(bool enabled, video::SColor colour, f32 density) = 0;
    virtual u32 firstDrawTime() const = 0;
    virtual void registerEventReceiver(ISceneNodeAnimator* animator) = 0;
    virtual void unregisterEventReceiver(ISceneNodeAnimator* animator) = 0;
    virtual void setWorldSelector(ITriangleSelector* selector) = 0;
    virtual ITriangleSelector* worldSelector() const = 0;
    virtual void setDeletionCallback(ISceneNodeDeletionQueueClearCallback* callback) = 0;
    // The id is signed, like the one ISceneNode::animatorOfType compares with typeId(), whereas
    // node type ids are unsigned: the two kinds are separate and not interchangeable.
    virtual const char* animatorTypeName(s32 typeId) = 0;
};

} // namespace ulx::scene

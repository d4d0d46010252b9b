/*
 * Creates ready-made scene nodes and animators through the abstract IStockSceneNodeCreator
 * interface, so a scene manager can ask for a kind without naming its concrete class. The node
 * methods take a parent, a scene manager and an id beside the settings of the kind, and answer a
 * plain ISceneNode. The animator methods take motion, timing or input settings and answer an
 * ISceneNodeAnimator. Terrain takes two calls: terrain() makes the node, then
 * loadTerrainHeightMap() gives it a surface. The creator has to be in the hook before a scene
 * manager asks it for a node.
 */
#pragma once
// The stock node kinds and animators of this library, made for the scene
// manager through its stock-node hook. Each creator answers a new object with
// one reference for the caller; a node made under a parent is also held by
// that parent.

#include "scene/SceneCreatorHooks.h"

namespace ulx::scene {

// The class declares no fields, so calls pass nothing to each other through it, and one object can
// answer for several scene managers.
class CStockSceneNodeCreator : public IStockSceneNodeCreator
{
public:
    ISceneNode* volumeLight(ISceneNode* parent, ISceneManager* sceneManager, s32 id, u32 subdivideU, u32 subdivideV,
                            video::SColor foot, video::SColor tail, const V& position, const V& rotation,
                            const V& scale) override;
    ISceneNode* cube(f32 size, ISceneNode* parent, ISceneManager* sceneManager, s32 id, const V& position,
                     const V& rotation, const V& scale) override;
    ISceneNode* sphere(f32 radius, s32 polyCountX, s32 polyCountY, ISceneNode* parent, ISceneManager* sceneManager,
                       s32 id, const V& position, const V& rotation, const V& scale) override;
    ISceneNode* light(ISceneNode* parent, ISceneManager* sceneManager, s32 id, const V& position,
                      video::SColorf colour, f32 radius) override;
    ISceneNode* billboard(ISceneNode* parent, ISceneManager* sceneManager, s32 id, const V& position,
                          const core::size2df& size, video::SColor top, video::SColor bottom) override;
    ISceneNode* meshNode(IMesh* mesh, ISceneNode* parent, ISceneManager* sceneManager, s32 id, const V& position,
                         const V& rotation, const V& scale) override;
    ISceneNode* animatedMeshNode(IAnimatedMesh* mesh, ISceneNode* parent, ISceneManager* sceneManager, s32 id,
                                 const V& position, const V& rotation, const V& scale) override;
    ISceneNode* waterSurface(f32 waveHeight, f32 waveSpeed, f32 waveLength, IMesh* mesh, ISceneNode* parent,
                             ISceneManager* sceneManager, s32 id, const V& position, const V& rotation,
                             const V& scale) override;
    // The six faces come as separate textures. Unlike cube() or sphere(), this takes no position,
    // rotation or scale.
    ISceneNode* skyBox(video::ITexture* top, video::ITexture* bottom, video::ITexture* left, video::ITexture* right,
                       video::ITexture* front, video::ITexture* back, ISceneNode* parent, ISceneManager* sceneManager,
                       s32 id) override;
    ISceneNode* skyDome(video::ITexture* texture, u32 horizontalResolution, u32 verticalResolution,
                        f64 texturePercentage, f64 spherePercentage, ISceneNode* parent, ISceneManager* sceneManager,
                        s32 id) override;
    // The collision manager is an extra argument here; billboardText() takes a size and two
    // colours instead.
    ISceneNode* text(ISceneNode* parent, ISceneManager* sceneManager, s32 id, gui::IGUIFont* font,
                     ISceneCollisionManager* collisionManager, const V& position, const wchar* text,
                     video::SColor colour) override;
    ISceneNode* particleSystem(bool withDefaultEmitter, ISceneNode* parent, ISceneManager* sceneManager, s32 id,
                               const V& position, const V& rotation, const V& scale) override;
    ISceneNode* octTree(ISceneNode* parent, ISceneManager* sceneManager, s32 id, s32 minimalPolysPerNode,
                        IMesh* mesh) override;
    ISceneNode* quake3Shader(ISceneNode* parent, ISceneManager* sceneManager, s32 id, io::IFileSystem* fileSystem,
                             const IMeshBuffer* meshBuffer, const quake3::SShader* shader) override;
    // The terrain node limits lodCount to 0 to 32. patchSize counts vertices along a patch side,
    // so 17 means 16 quads, and a size below 2 makes a later height-map load fail. Until a load
    // succeeds the node has no mesh and draws nothing.
    ISceneNode* terrain(ISceneNode* parent, ISceneManager* sceneManager, io::IFileSystem* fileSystem, s32 id,
                        s32 lodCount, s32 patchSize, const V& position, const V& rotation, const V& scale) override;
    // Loads an image height map into a terrain node made by terrain().
    bool loadTerrainHeightMap(ISceneNode* terrain, io::IReadFile* heightMap, video::SColor vertexColour,
                              s32 smoothFactor) override;
    ISceneNode* billboardText(ISceneNode* parent, ISceneManager* sceneManager, s32 id, gui::IGUIFont* font,
                              const wchar* text, const V& position, const core::size2df& size, video::SColor top,
                              video::SColor bottom) override;

    // Animators have no parent argument, so no parent holds them: the caller's reference is the
    // one to give back once the animator is attached to a node.
    ISceneNodeAnimator* rotation(u32 startTimeMs, const V& rotation) override;
    ISceneNodeAnimator* flyCircle(u32 startTimeMs, const V& centre, f32 radius, f32 speed,
                                  const V& direction) override;
    ISceneNodeAnimator* flyStraight(const V& start, const V& end, u32 timeForWayMs, bool loop,
                                    u32 startTimeMs) override;
    ISceneNodeAnimator* texture(const core::array<video::ITexture*>& textures, s32 timePerFrameMs, bool loop,
                                u32 startTimeMs) override;
    ISceneNodeAnimator* deletion(ISceneManager* sceneManager, u32 deleteTimeMs) override;
    ISceneNodeAnimator* collisionResponse(ISceneManager* sceneManager, ITriangleSelector* world, ISceneNode* node,
                                          const V& ellipsoidRadius, const V& gravity,
                                          const V& ellipsoidTranslation, f32 slidingSpeed) override;
    ISceneNodeAnimator* followSpline(u32 startTimeMs, const core::array<V>& points, f32 speed,
                                     f32 tightness) override;
    // keyMap is a bare pointer, so its length travels in keyMapCount, which must not exceed the
    // number of entries behind the pointer.
    ISceneNodeAnimator* cameraFPS(gui::ICursorControl* cursorControl, f32 rotateSpeed, f32 moveSpeed,
                                  f32 jumpSpeed, const SCamKeyMap* keyMap, s32 keyMapCount,
                                  bool noVerticalMovement) override;
    ISceneNodeAnimator* cameraMaya(gui::ICursorControl* cursorControl, f32 rotateSpeed, f32 zoomSpeed,
                                   f32 translateSpeed) override;
};

// Puts one process-wide CStockSceneNodeCreator in the stock-node hook.
// Whoever creates scene managers (the device) calls it unless a creator of
// its own is installed; calling it again changes nothing. Main thread only.
void installStockSceneNodeCreator();

} // namespace ulx::scene

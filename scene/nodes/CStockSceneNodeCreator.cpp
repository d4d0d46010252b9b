/*
 * Creates the stock scene nodes and animators for callers that know just the interfaces. Each
 * creating method makes one new object, hands its arguments to the constructor and returns the
 * result with the creation reference still held, so the caller has to release it once a parent or
 * node keeps the object. Limits on the arguments are left to the constructors and what they call.
 * Octrees and terrains take a second step to get their geometry. The creator becomes reachable
 * through installStockSceneNodeCreator, which has to run before anything asks for it.
 */
#include "scene/nodes/CStockSceneNodeCreator.h"

#include "scene/nodes/CAnimatedMeshSceneNode.h"
#include "scene/nodes/CBillboardSceneNode.h"
#include "scene/nodes/CBillboardTextSceneNode.h"
#include "scene/nodes/CCubeSceneNode.h"
#include "scene/nodes/CLightSceneNode.h"
#include "scene/nodes/CMeshSceneNode.h"
#include "scene/nodes/COctTreeSceneNode.h"
#include "scene/nodes/CQuake3ShaderSceneNode.h"
#include "scene/nodes/CParticleSystemSceneNode.h"
#include "scene/nodes/CSceneNodeAnimatorCameraFPS.h"
#include "scene/nodes/CSceneNodeAnimatorCameraMaya.h"
#include "scene/nodes/CSceneNodeAnimatorCollisionResponse.h"
#include "scene/nodes/CSceneNodeAnimatorDelete.h"
#include "scene/nodes/CSceneNodeAnimatorFlyCircle.h"
#include "scene/nodes/CSceneNodeAnimatorFlyStraight.h"
#include "scene/nodes/CSceneNodeAnimatorFollowSpline.h"
#include "scene/nodes/CSceneNodeAnimatorRotation.h"
#include "scene/nodes/CSceneNodeAnimatorTexture.h"
#include "scene/nodes/CSkyBoxSceneNode.h"
#include "scene/nodes/CSkyDomeSceneNode.h"
#include "scene/nodes/CSphereSceneNode.h"
#include "scene/nodes/CTerrainSceneNode.h"
#include "scene/nodes/CTextSceneNode.h"
#include "scene/nodes/CVolumeLightSceneNode.h"
#include "scene/nodes/CWaterSurfaceSceneNode.h"

namespace ulx::scene {

// The two colours are neighbours of one type, as are position, rotation and scale, so a swapped
// pair compiles without complaint; foot comes before tail.
ISceneNode* CStockSceneNodeCreator::volumeLight(ISceneNode* parent, ISceneManager* sceneManager, const s32 id,
                                                const u32 subdivideU, const u32 subdivideV, const video::SColor foot,
                                                const video::SColor tail, const V& position, const V& rotation,
                                                const V& scale)
{
    return new CVolumeLightSceneNode(parent, sceneManager, id, subdivideU, subdivideV, foot, tail, position,
                                     rotation, scale);
}

// The result is typed as a plain node, here and in the other methods; a caller that needs more
// than ISceneNode offers has to cast it.
ISceneNode* CStockSceneNodeCreator::cube(const f32 size, ISceneNode* parent, ISceneManager* sceneManager,
                                         const s32 id, const V& position, const V& rotation, const V& scale)
{
    return new CCubeSceneNode(size, parent, sceneManager, id, position, rotation, scale);
}

// A negative count becomes a huge one, which the geometry creator's limits
// bring back into range.
ISceneNode* CStockSceneNodeCreator::sphere(const f32 radius, const s32 polyCountX, const s32 polyCountY,
                                           ISceneNode* parent, ISceneManager* sceneManager, const s32 id,
                                           const V& position, const V& rotation, const V& scale)
{
    // The cast turns -1 into 4294967295. The node keeps that number and reports it through
    // polyCountX or polyCountY, even though the mesh is made with a limited count.
    return new CSphereSceneNode(radius, static_cast<u32>(polyCountX), static_cast<u32>(polyCountY), parent,
                                sceneManager, id, position, rotation, scale);
}

ISceneNode* CStockSceneNodeCreator::light(ISceneNode* parent, ISceneManager* sceneManager, const s32 id,
                                          const V& position, const video::SColorf colour, const f32 radius)
{
    return new CLightSceneNode(parent, sceneManager, id, position, colour, radius);
}

// The size is separate from the node's position and there is no rotation or scale to pass, unlike
// for the mesh nodes.
ISceneNode* CStockSceneNodeCreator::billboard(ISceneNode* parent, ISceneManager* sceneManager, const s32 id,
                                              const V& position, const core::size2df& size, const video::SColor top,
                                              const video::SColor bottom)
{
    return new CBillboardSceneNode(parent, sceneManager, id, position, size, top, bottom);
}

ISceneNode* CStockSceneNodeCreator::meshNode(IMesh* mesh, ISceneNode* parent, ISceneManager* sceneManager,
                                             const s32 id, const V& position, const V& rotation, const V& scale)
{
    return new CMeshSceneNode(mesh, parent, sceneManager, id, position, rotation, scale);
}

// Kept apart from meshNode by the type of the mesh: this one takes an IAnimatedMesh and makes the
// node class that goes with it.
ISceneNode* CStockSceneNodeCreator::animatedMeshNode(IAnimatedMesh* mesh, ISceneNode* parent,
                                                     ISceneManager* sceneManager, const s32 id, const V& position,
                                                     const V& rotation, const V& scale)
{
    return new CAnimatedMeshSceneNode(mesh, parent, sceneManager, id, position, rotation, scale);
}

// The order of the three wave values, height, speed and length, is the only thing that tells them
// apart, as all are f32.
ISceneNode* CStockSceneNodeCreator::waterSurface(const f32 waveHeight, const f32 waveSpeed, const f32 waveLength,
                                                 IMesh* mesh, ISceneNode* parent, ISceneManager* sceneManager,
                                                 const s32 id, const V& position, const V& rotation, const V& scale)
{
    return new CWaterSurfaceSceneNode(waveHeight, waveSpeed, waveLength, mesh, parent, sceneManager, id, position,
                                      rotation, scale);
}

ISceneNode* CStockSceneNodeCreator::skyBox(video::ITexture* top, video::ITexture* bottom, video::ITexture* left,
                                           video::ITexture* right, video::ITexture* front, video::ITexture* back,
                                           ISceneNode* parent, ISceneManager* sceneManager, const s32 id)
{
    // Six pointers of one type follow each other, so their order matters and the compiler cannot
    // check it. It is not the order of the materials: the constructor sorts them into front, left,
    // back, right, top, bottom.
    return new CSkyBoxSceneNode(top, bottom, left, right, front, back, parent, sceneManager, id);
}

ISceneNode* CStockSceneNodeCreator::skyDome(video::ITexture* texture, const u32 horizontalResolution,
                                            const u32 verticalResolution, const f64 texturePercentage,
                                            const f64 spherePercentage, ISceneNode* parent,
                                            ISceneManager* sceneManager, const s32 id)
{
    // The constructor may change these values: a resolution of 0 becomes 1, a sphere percentage of
    // -3 becomes 2, and a pair of resolutions with too many vertices is reduced. The finished dome
    // can thus be coarser than requested.
    return new CSkyDomeSceneNode(texture, horizontalResolution, verticalResolution, texturePercentage,
                                 spherePercentage, parent, sceneManager, id);
}

// Position comes before the text here but after it in billboardText. This node also takes a
// collision manager, which the billboard version does without.
ISceneNode* CStockSceneNodeCreator::text(ISceneNode* parent, ISceneManager* sceneManager, const s32 id,
                                         gui::IGUIFont* font, ISceneCollisionManager* collisionManager,
                                         const V& position, const wchar* text, const video::SColor colour)
{
    return new CTextSceneNode(parent, sceneManager, id, font, collisionManager, position, text, colour);
}

ISceneNode* CStockSceneNodeCreator::billboardText(ISceneNode* parent, ISceneManager* sceneManager, const s32 id,
                                                  gui::IGUIFont* font, const wchar* text, const V& position,
                                                  const core::size2df& size, const video::SColor top,
                                                  const video::SColor bottom)
{
    return new CBillboardTextSceneNode(parent, sceneManager, id, font, text, position, size, top, bottom);
}

// The flag comes first, ahead of the parent. A caller that passes false gets a system without the
// default emitter and has to supply one of its own.
ISceneNode* CStockSceneNodeCreator::particleSystem(const bool withDefaultEmitter, ISceneNode* parent,
                                                   ISceneManager* sceneManager, const s32 id, const V& position,
                                                   const V& rotation, const V& scale)
{
    return new CParticleSystemSceneNode(withDefaultEmitter, parent, sceneManager, id, position, rotation, scale);
}

// Works in two steps, because the constructor takes the polygon limit but no mesh. The limit has
// to be in the node before createTree divides the mesh by it.
ISceneNode* CStockSceneNodeCreator::octTree(ISceneNode* parent, ISceneManager* sceneManager, const s32 id,
                                            const s32 minimalPolysPerNode, IMesh* mesh)
{
    auto* node = new COctTreeSceneNode(parent, sceneManager, id, minimalPolysPerNode);
    // With a null mesh the node is still returned, just without a tree; the caller can build one
    // later through the concrete class.
    if (mesh)
        node->createTree(mesh);
    return node;
}

// The file system follows the id here, whereas terrain takes it before the id.
ISceneNode* CStockSceneNodeCreator::quake3Shader(ISceneNode* parent, ISceneManager* sceneManager, const s32 id,
                                                 io::IFileSystem* fileSystem, const IMeshBuffer* meshBuffer,
                                                 const quake3::SShader* shader)
{
    return new CQuake3ShaderSceneNode(parent, sceneManager, id, fileSystem, meshBuffer, shader);
}

// No height map is among the arguments. The caller passes the returned node to
// loadTerrainHeightMap to give the terrain its shape.
ISceneNode* CStockSceneNodeCreator::terrain(ISceneNode* parent, ISceneManager* sceneManager,
                                            io::IFileSystem* fileSystem, const s32 id, const s32 lodCount,
                                            const s32 patchSize, const V& position, const V& rotation,
                                            const V& scale)
{
    return new CTerrainSceneNode(parent, sceneManager, fileSystem, id, lodCount, patchSize, position, rotation,
                                 scale);
}

bool CStockSceneNodeCreator::loadTerrainHeightMap(ISceneNode* terrain, io::IReadFile* heightMap,
                                                  const video::SColor vertexColour, const s32 smoothFactor)
{
    // The cast gives null for a null pointer as well as for a node of another kind. Both cases
    // return false before the height map is touched, so the caller cannot tell them from a failed
    // load.
    auto* node = dynamic_cast<ITerrainSceneNode*>(terrain);
    return node && node->loadHeightMapImage(heightMap, vertexColour, smoothFactor);
}

// The start time comes from the caller here and in the other timed animators; the creator reads no
// clock. It has to be on the same time base as the timeMs later given to animateNode.
ISceneNodeAnimator* CStockSceneNodeCreator::rotation(const u32 startTimeMs, const V& rotation)
{
    return new CSceneNodeAnimatorRotation(startTimeMs, rotation);
}

ISceneNodeAnimator* CStockSceneNodeCreator::flyCircle(const u32 startTimeMs, const V& centre, const f32 radius,
                                                      const f32 speed, const V& direction)
{
    return new CSceneNodeAnimatorFlyCircle(startTimeMs, centre, radius, speed, direction);
}

// The travel time comes before the loop flag and the start time after it. Both times are u32
// milliseconds, so mixing them up goes unnoticed.
ISceneNodeAnimator* CStockSceneNodeCreator::flyStraight(const V& start, const V& end, const u32 timeForWayMs,
                                                        const bool loop, const u32 startTimeMs)
{
    return new CSceneNodeAnimatorFlyStraight(start, end, timeForWayMs, loop, startTimeMs);
}

// The animator fills an array of its own and references the textures in it, so the caller's array
// need not outlive this call. Null entries are dropped, which can leave fewer frames than the
// array has entries.
ISceneNodeAnimator* CStockSceneNodeCreator::texture(const core::array<video::ITexture*>& textures,
                                                    const s32 timePerFrameMs, const bool loop,
                                                    const u32 startTimeMs)
{
    return new CSceneNodeAnimatorTexture(textures, timePerFrameMs, loop, startTimeMs);
}

// Takes the scene manager but no node: the node arrives with each animateNode call, so it depends
// on where the animator is attached.
ISceneNodeAnimator* CStockSceneNodeCreator::deletion(ISceneManager* sceneManager, const u32 deleteTimeMs)
{
    return new CSceneNodeAnimatorDelete(sceneManager, deleteTimeMs);
}

// Unlike the other animators made here, this one is given its node at creation, so it should be
// attached to that same node. Radius, gravity and translation share one type and have to keep this
// order.
ISceneNodeAnimator* CStockSceneNodeCreator::collisionResponse(ISceneManager* sceneManager, ITriangleSelector* world,
                                                              ISceneNode* node, const V& ellipsoidRadius,
                                                              const V& gravity, const V& ellipsoidTranslation,
                                                              const f32 slidingSpeed)
{
    return new CSceneNodeAnimatorCollisionResponse(sceneManager, world, node, ellipsoidRadius, gravity,
                                                   ellipsoidTranslation, slidingSpeed);
}

ISceneNodeAnimator* CStockSceneNodeCreator::followSpline(const u32 startTimeMs, const core::array<V>& points,
                                                         const f32 speed, const f32 tightness)
{
    return new CSceneNodeAnimatorFollowSpline(startTimeMs, points, speed, tightness);
}

// The key map is a bare pointer that carries no length, so keyMapCount has to match the number of
// entries behind it.
ISceneNodeAnimator* CStockSceneNodeCreator::cameraFPS(gui::ICursorControl* cursorControl, const f32 rotateSpeed,
                                                      const f32 moveSpeed, const f32 jumpSpeed,
                                                      const SCamKeyMap* keyMap, const s32 keyMapCount,
                                                      const bool noVerticalMovement)
{
    return new CSceneNodeAnimatorCameraFPS(cursorControl, rotateSpeed, moveSpeed, jumpSpeed, keyMap, keyMapCount,
                                           noVerticalMovement);
}

ISceneNodeAnimator* CStockSceneNodeCreator::cameraMaya(gui::ICursorControl* cursorControl, const f32 rotateSpeed,
                                                       const f32 zoomSpeed, const f32 translateSpeed)
{
    return new CSceneNodeAnimatorCameraMaya(cursorControl, rotateSpeed, zoomSpeed, translateSpeed);
}

void installStockSceneNodeCreator()
{
    // Created on the first call and kept until the program ends, so the registered pointer stays
    // valid. Further calls register the same object again and change nothing unless another
    // creator was set in between.
    static CStockSceneNodeCreator creator;
    setStockSceneNodeCreator(&creator);
}

} // namespace ulx::scene

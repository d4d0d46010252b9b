// The scene manager's operations that build things: meshes loaded through
// the loaders into the cache, built meshes, stock nodes, cameras, animators
// and triangle selectors.

#include "scene/CSceneManager.h"

#include "foundation/io/IFileSystem.h"
#include "foundation/io/IReadFile.h"
#include "foundation/os/ulxOs.h"
#include "scene/CCameraSceneNode.h"
#include "scene/CDummyTransformationSceneNode.h"
#include "scene/CEmptySceneNode.h"
#include "scene/CMetaTriangleSelector.h"
#include "scene/COctTreeTriangleSelector.h"
#include "scene/CTerrainTriangleSelector.h"
#include "scene/CTriangleBBSelector.h"
#include "scene/CTriangleSelector.h"
#include "scene/GeometryCreator.h"
#include "scene/IMeshCache.h"
#include "scene/IMeshLoader.h"
#include "scene/ISceneNodeAnimator.h"
#include "scene/ITerrainSceneNode.h"
#include "scene/SAnimatedMesh.h"
#include "scene/SMesh.h"
#include "scene/SceneCreatorHooks.h"

namespace ulx::scene {

// ---- meshes ------------------------------------------------------------------------

IAnimatedMesh* CSceneManager::meshFromFile(io::IReadFile* file, const char* loaderHint)
{
    if (!file)
        return nullptr;
    // The file's own name is the cache key here, so opening the same file under another name leads
    // to a second cache entry instead of a hit.
    const char* name = file->fileName();
    // A hit returns the cached mesh as it is: the stream is not read and the loader hint is not
    // used. No reference is added for the caller.
    if (IAnimatedMesh* cached = MeshCache->meshByName(name))
        return cached;
    return loadThroughLoaders(file, name, loaderHint);
}

IAnimatedMesh* CSceneManager::mesh(const char* fileName, const char* loaderHint)
{
    // A null name becomes an empty one, so the cache lookup, the file system and the log all
    // receive a valid string pointer. The mesh builders further down refuse a null name instead.
    if (!fileName)
        fileName = "";
    // The cache is asked before the file system, so a mesh that is already loaded is found without
    // opening its file.
    if (IAnimatedMesh* cached = MeshCache->meshByName(fileName))
        return cached;
    // A missing file system gives a null file and so ends in the same error path as a file that
    // will not open.
    io::IReadFile* file = FileSystem ? FileSystem->createReadFile(fileName) : nullptr;
    if (!file) {
        os::logMessageWithHint("Could not load mesh, because file could not be opened.", fileName, ELL_ERROR);
        return nullptr;
    }
    // Cached under the name asked for, not the name the file system resolved.
    IAnimatedMesh* result = loadThroughLoaders(file, fileName, loaderHint);
    // createReadFile handed over a reference, and it is given back whether or not a loader
    // produced a mesh. The loaders are finished with the stream by then, because
    // loadThroughLoaders does its work before it returns.
    file->releaseReference();
    return result;
}

// Offers the file to each loader that accepts its extension, until one of them makes a mesh. The
// result is borrowed: after the cache has taken the mesh, the creation reference is dropped, so a
// caller that wants to keep the mesh beyond its stay in the cache must add its own reference.
IAnimatedMesh* CSceneManager::loadThroughLoaders(io::IReadFile* file, const char* name, const char* loaderHint)
{
    // Only the extension test sees this lower-case copy, so "Tree.OBJ" is tested as "tree.obj".
    // The cache and the log messages keep the spelling that was passed in.
    core::stringc lowerName(name);
    lowerName.toLowerAscii();
    IAnimatedMesh* result = nullptr;
    // Runs from the last loader to the first, so a loader added later is asked before the earlier
    // ones and can take over an extension. The decrement sits in the condition because i is
    // unsigned: with three loaders the body sees 2, 1, 0, and with none it is not entered.
    for (u32 i = MeshLoaders.size(); i-- > 0;) {
        IMeshLoader* loader = MeshLoaders[i];
        if (!loader->isALoadableFileExtension(lowerName.c_str()))
            continue;
        // An earlier loader may have read part of the stream before giving up, so each candidate
        // starts again from the beginning.
        file->seek(0, false);
        if (IAnimatedMesh* made = loader->createMesh(file)) {
            // The mesh goes into the cache before its creation reference is released. In the other
            // order the release could destroy the mesh before the cache held it.
            MeshCache->addMesh(name, made);
            made->releaseReference();
            result = made;
            break;
        }
        if (loaderHint)
            loader->loaderHint(loaderHint);
    }
    // The error branch covers two cases with one message: no loader accepted the extension, or a
    // loader accepted it but could not make a mesh. Failures are not cached, so asking again
    // repeats the whole attempt.
    if (result)
        os::logMessageWithHint("Loaded mesh", name, ELL_INFORMATION);
    else
        os::logMessageWithHint("Could not load mesh, file format seems to be unsupported", name, ELL_ERROR);
    return result;
}

void CSceneManager::addMeshLoader(IMeshLoader* loader)
{
    if (!loader)
        return;
    // The list holds its own reference, so the caller still owns the one it came with and has to
    // release it. Appending at the end gives the new loader first try in loadThroughLoaders.
    // Duplicates are not filtered out.
    loader->addReference();
    MeshLoaders.append(loader);
}

// Wraps a freshly built static mesh as an animated one and caches it under the name. It takes over
// the creation reference of the built mesh, so callers pass the result of a create function
// straight in and must not release it themselves. The returned pointer is borrowed from the cache.
IAnimatedMesh* CSceneManager::cacheBuiltMesh(const char* name, IMesh* built)
{
    // A builder that produced nothing leaves no cache entry, so a later call with the same name
    // tries to build again.
    if (!built)
        return nullptr;
    auto* animated = new SAnimatedMesh(built);
    // The wrapper has been given the mesh by now, so the builder's reference can go and the
    // wrapper alone decides how long the mesh lives.
    built->releaseReference();
    // Done before the mesh is published in the cache, so that whoever looks it up finds a box
    // matching its contents.
    animated->recalculateBoundingBox();
    MeshCache->addMesh(name, animated);
    animated->releaseReference();
    return animated;
}

// The name alone identifies the mesh. If "hills" was built with one tile size, a second call for
// "hills" with another size returns the first mesh and ignores the new parameters. Use a new name
// for each variation.
IAnimatedMesh* CSceneManager::addHillPlaneMesh(const char* name, const core::size2df& tileSize,
                                               const core::size2du& tileCount, video::SMaterial* material,
                                               const f32 hillHeight, const core::size2df& hillCount,
                                               const core::size2df& textureRepeatCount)
{
    // The name is the cache key, so without one there is nowhere to keep the mesh, and the call is
    // refused before anything is built.
    if (!name)
        return nullptr;
    // Built and loaded meshes share one cache, so a file mesh already stored under this name is
    // returned here too.
    if (IAnimatedMesh* cached = MeshCache->meshByName(name))
        return cached;
    // The builder takes vectors where the interface takes sizes: Width becomes the first component
    // and Height the second, so a tile size of 10 by 20 arrives as (10, 20).
    return cacheBuiltMesh(name, createHillPlaneMesh(core::vector2df(tileSize.Width, tileSize.Height), tileCount,
                                                    material, hillHeight,
                                                    core::vector2df(hillCount.Width, hillCount.Height),
                                                    core::vector2df(textureRepeatCount.Width,
                                                                    textureRepeatCount.Height)));
}

IAnimatedMesh* CSceneManager::addTerrainMesh(const char* name, video::IImage* texture, video::IImage* heightMap,
                                             const core::size2df& stretchSize, const f32 maximalHeight,
                                             const core::size2du& defaultVertexBlockSize)
{
    if (!name)
        return nullptr;
    if (IAnimatedMesh* cached = MeshCache->meshByName(name))
        return cached;
    // The images are used only when the mesh is really built. On a cache hit the call has already
    // returned and they are not looked at.
    return cacheBuiltMesh(name, createTerrainMesh(texture, heightMap,
                                                  core::vector2df(stretchSize.Width, stretchSize.Height),
                                                  maximalHeight, Driver, defaultVertexBlockSize, false));
}

IAnimatedMesh* CSceneManager::addArrowMesh(const char* name, const video::SColor cylinderColour,
                                           const video::SColor coneColour, const u32 cylinderSegments,
                                           const u32 coneSegments, const f32 height, const f32 cylinderHeight,
                                           const f32 cylinderWidth, const f32 coneWidth)
{
    if (!name)
        return nullptr;
    if (IAnimatedMesh* cached = MeshCache->meshByName(name))
        return cached;
    // The argument order differs from this method's own: segment counts and dimensions come first
    // and the two colours last. The two counts share a type, as do the four dimensions, so a swap
    // among them would compile unnoticed.
    return cacheBuiltMesh(name, createArrowMesh(cylinderSegments, coneSegments, height, cylinderHeight,
                                                cylinderWidth, coneWidth, cylinderColour, coneColour));
}

IAnimatedMesh* CSceneManager::addSphereMesh(const char* name, const f32 radius, const u32 polygonsAcross,
                                            const u32 polygonsDown)
{
    if (!name)
        return nullptr;
    if (IAnimatedMesh* cached = MeshCache->meshByName(name))
        return cached;
    return cacheBuiltMesh(name, createSphereMesh(radius, polygonsAcross, polygonsDown));
}

// ---- nodes -------------------------------------------------------------------------

ISceneNode* CSceneManager::adopt(ISceneNode* node)
{
    // The parent holds the node; the creation reference goes.
    if (node && node->parent())
        node->releaseReference();
    // A node without a parent comes back with its creation reference still held, and the caller
    // then has to release it. With a parent the pointer is borrowed and must not be released by
    // the caller. A null node passes straight through, so factories can hand over a creator's
    // result unchecked.
    return node;
}

// Finishes all three camera factories. Unlike adopt it neither accepts null nor checks for a
// parent: the release is unconditional, so the camera must already be attached to a parent.
ICameraSceneNode* CSceneManager::adoptCamera(ICameraSceneNode* camera)
{
    // Each camera added this way becomes the active one, replacing the previous choice. It happens
    // before the release, while the creation reference still keeps the camera alive.
    setActiveCamera(camera);
    camera->releaseReference();
    return camera;
}

ISceneNode* CSceneManager::addVolumeLightNode(ISceneNode* parent, const s32 id, const u32 subdivideU,
                                              const u32 subdivideV, const video::SColor foot,
                                              const video::SColor tail, const core::vector3df& position,
                                              const core::vector3df& rotation, const core::vector3df& scale)
{
    // Most nodes come from the stock creator, which keeps their concrete classes out of this code.
    // Cameras, empty nodes and dummy transformation nodes are constructed directly instead.
    return adopt(stockSceneNodeCreator()->volumeLight(parentOr(parent), this, id, subdivideU, subdivideV, foot, tail,
                                                       position, rotation, scale));
}

ISceneNode* CSceneManager::addCubeNode(const f32 size, ISceneNode* parent, const s32 id,
                                       const core::vector3df& position, const core::vector3df& rotation,
                                       const core::vector3df& scale)
{
    return adopt(stockSceneNodeCreator()->cube(size, parentOr(parent), this, id, position, rotation, scale));
}

ISceneNode* CSceneManager::addSphereNode(const f32 radius, const s32 polygonCount, ISceneNode* parent, const s32 id,
                                         const core::vector3df& position, const core::vector3df& rotation,
                                         const core::vector3df& scale)
{
    // The single polygon count serves both directions of the sphere: a count of 16 is passed on as
    // 16 and 16. addSphereMesh is the way to set them separately.
    return adopt(stockSceneNodeCreator()->sphere(radius, polygonCount, polygonCount, parentOr(parent), this, id,
                                                  position, rotation, scale));
}

ISceneNode* CSceneManager::addAnimatedMeshNode(IAnimatedMesh* mesh, ISceneNode* parent, const s32 id,
                                               const core::vector3df& position, const core::vector3df& rotation,
                                               const core::vector3df& scale, const bool alsoWithoutMesh)
{
    // A null mesh is refused unless the caller asks for a node without one, for instance to set
    // the mesh later. In that case the null is passed on to the creator.
    if (!mesh && !alsoWithoutMesh)
        return nullptr;
    return adopt(
        stockSceneNodeCreator()->animatedMeshNode(mesh, parentOr(parent), this, id, position, rotation, scale));
}

ISceneNode* CSceneManager::addMeshNode(IMesh* mesh, ISceneNode* parent, const s32 id,
                                       const core::vector3df& position, const core::vector3df& rotation,
                                       const core::vector3df& scale, const bool alsoWithoutMesh)
{
    if (!mesh && !alsoWithoutMesh)
        return nullptr;
    return adopt(stockSceneNodeCreator()->meshNode(mesh, parentOr(parent), this, id, position, rotation, scale));
}

ISceneNode* CSceneManager::addWaterSurfaceNode(IMesh* mesh, const f32 waveHeight, const f32 waveSpeed,
                                               const f32 waveLength, ISceneNode* parent, const s32 id,
                                               const core::vector3df& position, const core::vector3df& rotation,
                                               const core::vector3df& scale)
{
    // There is no option to create this node without a mesh, so a null mesh always gives null.
    if (!mesh)
        return nullptr;
    return adopt(stockSceneNodeCreator()->waterSurface(waveHeight, waveSpeed, waveLength, mesh, parentOr(parent),
                                                        this, id, position, rotation, scale));
}

ISceneNode* CSceneManager::addOctTreeNode(IMesh* mesh, ISceneNode* parent, const s32 id,
                                          const s32 minimalPolysPerNode, const bool alsoWithoutMesh)
{
    if (!mesh && !alsoWithoutMesh)
        return nullptr;
    return adopt(stockSceneNodeCreator()->octTree(parentOr(parent), this, id, minimalPolysPerNode, mesh));
}

ISceneNode* CSceneManager::addOctTreeNode(IAnimatedMesh* mesh, ISceneNode* parent, const s32 id,
                                          const s32 minimalPolysPerNode, const bool alsoWithoutMesh)
{
    // An animated mesh with no frames counts as no mesh at all, since there would be no geometry
    // to put into the tree.
    if (!alsoWithoutMesh && (!mesh || !mesh->frameCount()))
        return nullptr;
    // Only the mesh for frame 0 goes into the tree, so the node does not follow the animation. The
    // frame count is tested first so that a frame is never requested from an empty mesh.
    IMesh* frame = mesh && mesh->frameCount() ? mesh->meshForFrame(0, 255, -1, -1) : nullptr;
    // The static type IMesh* selects the other overload, so this is not a recursion. That overload
    // also calls adopt, which must happen only once per node.
    return addOctTreeNode(frame, parent, id, minimalPolysPerNode, alsoWithoutMesh);
}

ICameraSceneNode* CSceneManager::addCameraNode(ISceneNode* parent, const core::vector3df& position,
                                               const core::vector3df& target, const s32 id)
{
    return adoptCamera(new CCameraSceneNode(parentOr(parent), this, id, position, target));
}

ICameraSceneNode* CSceneManager::addCameraNodeMaya(ISceneNode* parent, const f32 rotateSpeed, const f32 zoomSpeed,
                                                   const f32 translationSpeed, const s32 id)
{
    ICameraSceneNode* camera = new CCameraSceneNode(parentOr(parent), this, id);
    // The animator is optional: if the creator returns none, the camera is still added and made
    // active, just without these controls.
    if (ISceneNodeAnimator* animator =
            stockSceneNodeCreator()->cameraMaya(CursorControl, rotateSpeed, zoomSpeed, translationSpeed)) {
        camera->addAnimator(animator);
        // The camera keeps the animator from here on, so the creation reference is dropped, after
        // addAnimator and not before it.
        animator->releaseReference();
    }
    return adoptCamera(camera);
}

ICameraSceneNode* CSceneManager::addCameraNodeFPS(ISceneNode* parent, const f32 rotateSpeed, const f32 moveSpeed,
                                                  const s32 id, const SCamKeyMap* keyMap, const s32 keyMapSize,
                                                  const bool noVerticalMovement, const f32 jumpSpeed)
{
    ICameraSceneNode* camera = new CCameraSceneNode(parentOr(parent), this, id);
    // Set only for this kind of camera. The other two factories leave the setting as the
    // constructor made it.
    camera->setTargetRotationBinding(true);
    // The jump speed moves from last parameter here to fourth argument there, next to two other
    // floats, so a mix-up in the order would compile without complaint.
    if (ISceneNodeAnimator* animator = stockSceneNodeCreator()->cameraFPS(
            CursorControl, rotateSpeed, moveSpeed, jumpSpeed, keyMap, keyMapSize, noVerticalMovement)) {
        camera->addAnimator(animator);
        animator->releaseReference();
    }
    return adoptCamera(camera);
}

ISceneNode* CSceneManager::addLightNode(ISceneNode* parent, const core::vector3df& position,
                                        const video::SColorf colour, const f32 radius, const s32 id)
{
    return adopt(stockSceneNodeCreator()->light(parentOr(parent), this, id, position, colour, radius));
}

ISceneNode* CSceneManager::addBillboardNode(ISceneNode* parent, const core::size2df& size,
                                            const core::vector3df& position, const s32 id,
                                            const video::SColor topColour, const video::SColor bottomColour)
{
    return adopt(
        stockSceneNodeCreator()->billboard(parentOr(parent), this, id, position, size, topColour, bottomColour));
}

ISceneNode* CSceneManager::addSkyBoxNode(video::ITexture* top, video::ITexture* bottom, video::ITexture* left,
                                         video::ITexture* right, video::ITexture* front, video::ITexture* back,
                                         ISceneNode* parent, const s32 id)
{
    return adopt(stockSceneNodeCreator()->skyBox(top, bottom, left, right, front, back, parentOr(parent), this, id));
}

ISceneNode* CSceneManager::addSkyDomeNode(video::ITexture* texture, const u32 horizontalResolution,
                                          const u32 verticalResolution, const f64 texturePercentage,
                                          const f64 spherePercentage, ISceneNode* parent, const s32 id)
{
    return adopt(stockSceneNodeCreator()->skyDome(texture, horizontalResolution, verticalResolution,
                                                   texturePercentage, spherePercentage, parentOr(parent), this, id));
}

ISceneNode* CSceneManager::addParticleSystemNode(const bool withDefaultEmitter, ISceneNode* parent, const s32 id,
                                                 const core::vector3df& position, const core::vector3df& rotation,
                                                 const core::vector3df& scale)
{
    return adopt(stockSceneNodeCreator()->particleSystem(withDefaultEmitter, parentOr(parent), this, id, position,
                                                          rotation, scale));
}

ISceneNode* CSceneManager::addTerrainNode(io::IReadFile* heightMap, ISceneNode* parent, const s32 id,
                                          const core::vector3df& position, const core::vector3df& rotation,
                                          const core::vector3df& scale, const video::SColor vertexColour,
                                          const s32 maximalDetailLevel, const s32 patchSize, const s32 smoothing,
                                          const bool alsoWithoutHeightMap)
{
    // Rejected before a node exists, so there is nothing to undo. With alsoWithoutHeightMap set, a
    // null file is allowed through to the load call below.
    if (!heightMap && !alsoWithoutHeightMap) {
        os::logMessage("Could not load terrain, because file could not be opened.", ELL_ERROR);
        return nullptr;
    }
    // Kept in a local so that the creator that makes the node is also the one that fills it.
    IStockSceneNodeCreator* creator = stockSceneNodeCreator();
    ISceneNode* node = creator->terrain(parentOr(parent), this, FileSystem, id, maximalDetailLevel, patchSize,
                                        position, rotation, scale);
    if (!node)
        return nullptr;
    const bool loaded = creator->loadTerrainHeightMap(node, heightMap, vertexColour, smoothing);
    // With alsoWithoutHeightMap set, a failed load is tolerated and the node stays in the scene
    // without its heights. Otherwise the half-made node is taken back.
    if (!loaded && !alsoWithoutHeightMap) {
        // Detaching comes first, while the creation reference still keeps the node alive. The
        // release after it then gives up that last hold. Skipping the detach would leave the
        // failed terrain in the scene.
        node->removeFromParent();
        node->releaseReference();
        return nullptr;
    }
    return adopt(node);
}

ISceneNode* CSceneManager::addTerrainNode(const char* heightMapFileName, ISceneNode* parent, const s32 id,
                                          const core::vector3df& position, const core::vector3df& rotation,
                                          const core::vector3df& scale, const video::SColor vertexColour,
                                          const s32 maximalDetailLevel, const s32 patchSize, const s32 smoothing,
                                          const bool alsoWithoutHeightMap)
{
    // A missing file system or a null name is treated like a file that cannot be opened.
    io::IReadFile* file =
        FileSystem && heightMapFileName ? FileSystem->createReadFile(heightMapFileName) : nullptr;
    // The overload taking a file has the same test, but it does not know the name. Checking here
    // lets the message say which height map was missing.
    if (!file && !alsoWithoutHeightMap) {
        os::logMessageWithHint("Could not load terrain, because file could not be opened.",
                               heightMapFileName ? heightMapFileName : "", ELL_ERROR);
        return nullptr;
    }
    ISceneNode* node = addTerrainNode(file, parent, id, position, rotation, scale, vertexColour, maximalDetailLevel,
                                      patchSize, smoothing, alsoWithoutHeightMap);
    // The file can be null here when the caller accepted a terrain without a height map. Otherwise
    // the reference from createReadFile is given back, whether or not the terrain was created.
    if (file)
        file->releaseReference();
    return node;
}

ISceneNode* CSceneManager::addQuake3ShaderNode(const IMeshBuffer* meshBuffer, const quake3::SShader* shader,
                                               ISceneNode* parent, const s32 id)
{
    // Only the shader is checked. The mesh buffer goes to the creator as it came, so a null buffer
    // is left for the creator to deal with.
    if (!shader)
        return nullptr;
    return adopt(stockSceneNodeCreator()->quake3Shader(parentOr(parent), this, id, FileSystem, meshBuffer, shader));
}

ISceneNode* CSceneManager::addEmptyNode(ISceneNode* parent, const s32 id)
{
    return adopt(new CEmptySceneNode(parentOr(parent), this, id));
}

ISceneNode* CSceneManager::addDummyTransformationNode(ISceneNode* parent, const s32 id)
{
    return adopt(new CDummyTransformationSceneNode(parentOr(parent), this, id));
}

ISceneNode* CSceneManager::addTextNode(gui::IGUIFont* font, const wchar* text, const video::SColor colour,
                                       ISceneNode* parent, const core::vector3df& position, const s32 id)
{
    // A font is required here, with no fallback. Only addBillboardTextNode looks for a built-in
    // one.
    if (!font)
        return nullptr;
    return adopt(stockSceneNodeCreator()->text(parentOr(parent), this, id, font, CollisionManager, position, text,
                                                colour));
}

ISceneNode* CSceneManager::addBillboardTextNode(gui::IGUIFont* font, const wchar* text, ISceneNode* parent,
                                                const core::size2df& size, const core::vector3df& position,
                                                const s32 id, const video::SColor topColour,
                                                const video::SColor bottomColour)
{
    // The fallback needs both a GUI environment and a registered query, and the query may itself
    // return null. That is why the font is tested again afterwards.
    if (!font && GUIEnvironment)
        if (const BuiltInFontQuery query = builtInFontQuery())
            font = query(GUIEnvironment);
    if (!font)
        return nullptr;
    return adopt(stockSceneNodeCreator()->billboardText(parentOr(parent), this, id, font, text, position, size,
                                                         topColour, bottomColour));
}

// ---- animators ---------------------------------------------------------------------

ISceneNodeAnimator* CSceneManager::createRotationAnimator(const core::vector3df& rotationSpeed)
{
    // The current virtual time is passed as the starting point, so the rotation counts from the
    // moment of creation, not from when the animator is attached. The animator methods return an
    // object whose creation reference belongs to the caller, who releases it after addAnimator, as
    // the camera factories do.
    return stockSceneNodeCreator()->rotation(os::virtualTimeMs(), rotationSpeed);
}

ISceneNodeAnimator* CSceneManager::createFlyCircleAnimator(const core::vector3df& centre, const f32 radius,
                                                           const f32 speed, const core::vector3df& direction)
{
    return stockSceneNodeCreator()->flyCircle(os::virtualTimeMs(), centre, radius, speed, direction);
}

ISceneNodeAnimator* CSceneManager::createFlyStraightAnimator(const core::vector3df& start,
                                                             const core::vector3df& end, const u32 durationMs,
                                                             const bool loop)
{
    // The time goes last here, while rotation and flyCircle take it first. It sits near another
    // millisecond value, so the two are easily confused.
    return stockSceneNodeCreator()->flyStraight(start, end, durationMs, loop, os::virtualTimeMs());
}

ISceneNodeAnimator* CSceneManager::createTextureAnimator(const core::array<video::ITexture*>& textures,
                                                         const s32 msPerFrame, const bool loop)
{
    return stockSceneNodeCreator()->texture(textures, msPerFrame, loop, os::virtualTimeMs());
}

ISceneNodeAnimator* CSceneManager::createDeleteAnimator(const u32 delayMs)
{
    // The creator receives an absolute finish time, not a delay: with the clock at 12000 and a
    // delay of 500, it is given 12500.
    return stockSceneNodeCreator()->deletion(this, os::virtualTimeMs() + delayMs);
}

ISceneNodeAnimator* CSceneManager::createCollisionResponseAnimator(ITriangleSelector* world, ISceneNode* node,
                                                                   const core::vector3df& ellipsoidRadius,
                                                                   const core::vector3df& gravity,
                                                                   const core::vector3df& ellipsoidTranslation,
                                                                   const f32 slidingValue)
{
    // Neither the world selector nor the node is checked here, unlike in the selector factories
    // below. Both are passed on as they are.
    return stockSceneNodeCreator()->collisionResponse(this, world, node, ellipsoidRadius, gravity,
                                                      ellipsoidTranslation, slidingValue);
}

ISceneNodeAnimator* CSceneManager::createFollowSplineAnimator(const s32 startTime,
                                                              const core::array<core::vector3df>& points,
                                                              const f32 speed, const f32 tightness)
{
    // The start time comes from the caller and not from the clock, so it should be on the scale of
    // os::virtualTimeMs to match the other animators. The cast keeps non-negative values, but a
    // negative one wraps: -1 becomes 4294967295.
    return stockSceneNodeCreator()->followSpline(static_cast<u32>(startTime), points, speed, tightness);
}

// ---- selectors ---------------------------------------------------------------------

ITriangleSelector* CSceneManager::createTriangleSelector(IMesh* mesh, ISceneNode* node, const bool flag)
{
    // Both the geometry and the node it belongs to are required. As with animators, the selector
    // returned carries its creation reference, which the caller must release.
    if (!mesh || !node)
        return nullptr;
    return new CTriangleSelector(mesh, node, flag);
}

ITriangleSelector* CSceneManager::createTriangleBBSelector(ISceneNode* node)
{
    if (!node)
        return nullptr;
    return new CTriangleBBSelector(node);
}

ITriangleSelector* CSceneManager::createTriangleBBSelector(ISceneNode* node, const core::aabbox3df& box)
{
    if (!node)
        return nullptr;
    // The caller supplies the box here, where the other overload gives the selector nothing but
    // the node.
    return new CTriangleBBSelector(node, box);
}

ITriangleSelector* CSceneManager::createOctTreeTriangleSelector(IMesh* mesh, ISceneNode* node,
                                                                const s32 minimalPolysPerNode, const bool flag)
{
    if (!mesh || !node)
        return nullptr;
    return new COctTreeTriangleSelector(mesh, node, minimalPolysPerNode, flag);
}

IMetaTriangleSelector* CSceneManager::createMetaTriangleSelector()
{
    // Takes no arguments and so has no null result to check for. The caller owns the reference.
    return new CMetaTriangleSelector();
}

ITriangleSelector* CSceneManager::createTerrainTriangleSelector(ISceneNode* terrainNode, const s32 detailLevel)
{
    // Only a terrain node can give a terrain selector its patches.
    auto* terrain = dynamic_cast<ITerrainSceneNode*>(terrainNode);
    // The cast gives null both for a null node and for a node of another type, so this one test
    // covers both cases.
    if (!terrain)
        return nullptr;
    return new CTerrainTriangleSelector(terrain, detailLevel);
}

} // namespace ulx::scene

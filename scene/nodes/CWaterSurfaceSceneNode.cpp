/*
 * Rolls the waves by rewriting vertex heights in a private mesh copy. The constructor and
 * readAttributes both end in copyShownMesh, which keeps the given mesh as Source under a reference
 * of its own and shows the copy. While the node is visible, registerForDrawing lets animateSurface
 * write the new heights before the base class registers the mesh. If no copy could be made, Source
 * stays null and the mesh is shown without waves.
 */
#include "scene/nodes/CWaterSurfaceSceneNode.h"

#include "foundation/io/IAttributes.h"
#include "foundation/os/ulxOs.h"
#include "scene/IMesh.h"
#include "scene/IMeshBuffer.h"
#include "scene/IMeshCache.h"
#include "scene/IMeshManipulator.h"
#include "scene/ISceneManager.h"
#include "scene/SMesh.h"

#include <algorithm>
#include <cmath>

namespace ulx::scene {

CWaterSurfaceSceneNode::CWaterSurfaceSceneNode(const f32 waveHeight, const f32 waveSpeed, const f32 waveLength,
                                               IMesh* mesh, ISceneNode* parent, ISceneManager* sceneManager,
                                               const s32 id, const core::vector3df& position,
                                               const core::vector3df& rotation, const core::vector3df& scale)
    : CMeshSceneNode(mesh, parent, sceneManager, id, position, rotation, scale),
      WaveLength(waveLength),
      WaveSpeed(waveSpeed),
      WaveHeight(waveHeight)
{
    setDebugName("CWaterSurfaceSceneNode");
    copyShownMesh();
}

CWaterSurfaceSceneNode::~CWaterSurfaceSceneNode()
{
    if (Source)
        Source->releaseReference();
}

void CWaterSurfaceSceneNode::copyShownMesh()
{
    IMesh* shown = getMesh();
    IMeshManipulator* manipulator = SceneManager ? SceneManager->meshManipulator() : nullptr;
    // Without a copy the waves would be written into the shared mesh.
    SMesh* copy = shown && manipulator ? manipulator->copyMesh(shown) : nullptr;
    if (!copy)
        return;
    // Taken before showMesh replaces the mesh, so the source stays alive whatever the node does
    // with its own reference.
    shown->addReference();
    Source = shown;
    showMesh(copy);
    copy->releaseReference();
}

void CWaterSurfaceSceneNode::registerForDrawing()
{
    if (!Visible)
        return;
    SceneManager->registerNodeForPass(this, ESNRP_AUTOMATIC);
    animateSurface();
    CMeshSceneNode::registerForDrawing();
}

void CWaterSurfaceSceneNode::animateSurface()
{
    IMesh* shown = getMesh();
    if (!shown || !Source)
        return;
    const f32 t = static_cast<f32>(os::virtualTimeMs()) / WaveSpeed;
    // After setMesh the shown mesh need not match the source: only what
    // both have is animated.
    const u32 buffers = std::min(shown->meshBufferCount(), Source->meshBufferCount());
    for (u32 i = 0; i < buffers; ++i) {
        IMeshBuffer* target = shown->meshBuffer(i);
        const IMeshBuffer* source = Source->meshBuffer(i);
        if (!target || !source)
            continue;
        const u32 vertices = std::min(target->vertexCount(), source->vertexCount());
        for (u32 j = 0; j < vertices; ++j) {
            const core::vector3df& p = source->position(j);
            // The offset stays within twice WaveHeight either way. At X = 0, Z = 0 and t = 0 the
            // sine gives 0 and the cosine 1, so with WaveHeight 2 a source height of 5 becomes 7.
            // Starting from p.Y instead of the shown height keeps the waves from adding up over
            // the frames.
            const f32 wave = WaveHeight * std::sin(p.X / WaveLength + t) + WaveHeight * std::cos(p.Z / WaveLength + t);
            target->position(j).Y = p.Y + wave;
        }
    }
    // The copied normals belong to the unmoved heights and must follow the new ones.
    if (IMeshManipulator* manipulator = SceneManager->meshManipulator())
        manipulator->recalculateMeshNormals(shown, false, false);
}

void CWaterSurfaceSceneNode::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    out->appendFloat("WaveLength", WaveLength);
    out->appendFloat("WaveSpeed", WaveSpeed);
    out->appendFloat("WaveHeight", WaveHeight);
    CMeshSceneNode::writeAttributes(out, options);
    // The copy is in no cache: the name saved is the source's.
    const char* name = Source && SceneManager ? SceneManager->meshCache()->meshName(Source) : nullptr;
    // Stored after the base class has written, so the source's name is the last value given for
    // this key.
    out->storeString("Mesh", name ? name : "");
}

void CWaterSurfaceSceneNode::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    WaveLength = in->fetchFloat("WaveLength");
    WaveSpeed = in->fetchFloat("WaveSpeed");
    WaveHeight = in->fetchFloat("WaveHeight");
    // The mesh node compares the name read with the source's, so the source
    // is shown again while it reads.
    if (getMesh() && Source) {
        showMesh(Source);
        // Cleared so that copyShownMesh can take a new source without losing a held reference; if
        // the reading leaves no mesh, animateSurface finds null and does nothing.
        Source->releaseReference();
        Source = nullptr;
    }
    CMeshSceneNode::readAttributes(in, options);
    if (getMesh())
        copyShownMesh();
}

} // namespace ulx::scene

/*
 * Draws a shared mesh with materials that belong to the node or, in read-only mode, to the mesh's
 * buffers. At registration the materials are sorted into solid and transparent and the node enters
 * one or both passes; draw then runs once for each and renders the buffers of the current pass.
 * Both steps use isTransparentMaterial, and a different test in one would leave buffers undrawn.
 * PassCount, reset at registration, tells draw which call is the first, so that debug views appear
 * once.
 */
#include "scene/nodes/CMeshSceneNode.h"

#include "foundation/io/IAttributes.h"
#include "scene/IAnimatedMesh.h"
#include "scene/IMesh.h"
#include "scene/IMeshBuffer.h"
#include "scene/IMeshCache.h"
#include "scene/ISceneManager.h"
#include "scene/nodes/MeshNodeDrawing.h"
#include "video/IVideoDriver.h"

namespace ulx::scene {

namespace {

// Bits of DebugDataVisible, so views can be combined: 9 shows the box and the wireframe. The
// half-transparency bit is handled in draw, the others in drawDebugViews.
constexpr s32 debugBox = 1;
constexpr s32 debugNormals = 2;
constexpr s32 debugWireframe = 8;
constexpr s32 debugHalfTransparency = 16;
constexpr s32 debugBufferBoxes = 32;

} // namespace

CMeshSceneNode::CMeshSceneNode(IMesh* mesh, ISceneNode* parent, ISceneManager* sceneManager, const s32 id,
                               const core::vector3df& position, const core::vector3df& rotation,
                               const core::vector3df& scale)
    : IMeshSceneNode(parent, sceneManager, id, position, rotation, scale)
{
    setDebugName("CMeshSceneNode");
    setMesh(mesh);
}

CMeshSceneNode::~CMeshSceneNode()
{
    if (Mesh)
        Mesh->releaseReference();
}

// A null mesh is ignored and the present one kept. Otherwise Materials is refilled from the mesh,
// which discards changes made to them on this node, even when the mesh is the same.
void CMeshSceneNode::setMesh(IMesh* mesh)
{
    if (!mesh)
        return;
    // Referenced before the old one goes, so the same mesh survives.
    mesh->addReference();
    if (Mesh)
        Mesh->releaseReference();
    Mesh = mesh;
    copyMaterials();
}

// Unlike setMesh this accepts null, which leaves the node without a mesh, and it keeps Materials.
// They may then be fewer than the new mesh's buffers; drawMaterial covers the rest.
void CMeshSceneNode::showMesh(IMesh* mesh)
{
    if (mesh)
        mesh->addReference();
    if (Mesh)
        Mesh->releaseReference();
    Mesh = mesh;
}

void CMeshSceneNode::copyMaterials()
{
    if (Mesh)
        copyBufferMaterials(*Mesh, Materials);
    else
        Materials.clearAll();
}

// The buffer must not be null; draw skips null buffers before it calls this.
const video::SMaterial& CMeshSceneNode::drawMaterial(const u32 i, const IMeshBuffer* buffer) const
{
    if (ReadOnlyMaterials || i >= Materials.size())
        return buffer->material();
    return Materials[i];
}

void CMeshSceneNode::registerForDrawing()
{
    if (!Visible)
        return;
    PassCount = 0;
    u32 solid = 0;
    u32 transparent = 0;
    // Returns true once both kinds have been seen, as further materials cannot change the result:
    // with solid, transparent, solid the search ends at the second. A null material, from a
    // missing buffer in read-only mode, counts as solid.
    const auto count = [&](const video::SMaterial* material) {
        if (material && isTransparentMaterial(SceneManager, *material))
            ++transparent;
        else
            ++solid;
        return solid && transparent;
    };
    const u32 bufferCount = Mesh ? Mesh->meshBufferCount() : 0;
    if (ReadOnlyMaterials && Mesh) {
        for (u32 i = 0; i < bufferCount; ++i) {
            const IMeshBuffer* buffer = Mesh->meshBuffer(i);
            if (count(buffer ? &buffer->material() : nullptr))
                break;
        }
    } else {
        bool both = false;
        for (u32 i = 0; i < Materials.size() && !both; ++i)
            both = count(&Materials[i]);
        // Buffers the mesh gained since its materials were copied draw with
        // their own materials, so they choose passes too.
        for (u32 i = Materials.size(); i < bufferCount && !both; ++i) {
            const IMeshBuffer* buffer = Mesh->meshBuffer(i);
            if (buffer)
                both = count(&buffer->material());
        }
    }
    if (solid)
        SceneManager->registerNodeForPass(this, ESNRP_SOLID);
    if (transparent)
        SceneManager->registerNodeForPass(this, ESNRP_TRANSPARENT);
    ISceneNode::registerForDrawing();
}

void CMeshSceneNode::draw()
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    if (!Mesh || !driver)
        return;
    const bool transparentPass = SceneManager->currentPass() == ESNRP_TRANSPARENT;
    ++PassCount;
    driver->setMatrix(video::ETS_WORLD, AbsoluteTransformation);
    Box = Mesh->boundingBox();

    const u32 bufferCount = Mesh->meshBufferCount();
    if (DebugDataVisible && PassCount == 1 && (DebugDataVisible & debugHalfTransparency)) {
        for (u32 i = 0; i < bufferCount; ++i) {
            const IMeshBuffer* buffer = Mesh->meshBuffer(i);
            if (!buffer)
                continue;
            video::SMaterial half = i < Materials.size() ? Materials[i] : buffer->material();
            half.Type = video::EMT_TRANS_ADD;
            driver->setCurrentMaterial(half);
            driver->renderMeshBuffer(buffer);
        }
    } else {
        for (u32 i = 0; i < bufferCount; ++i) {
            const IMeshBuffer* buffer = Mesh->meshBuffer(i);
            if (!buffer)
                continue;
            const video::SMaterial& material = drawMaterial(i, buffer);
            // A node in both passes comes here twice, and this lets each buffer through in the
            // pass that matches its material.
            if (isTransparentMaterial(SceneManager, material) != transparentPass)
                continue;
            driver->setCurrentMaterial(material);
            driver->renderMeshBuffer(buffer);
        }
    }

    driver->setMatrix(video::ETS_WORLD, AbsoluteTransformation);
    if (DebugDataVisible && PassCount == 1)
        drawDebugViews();
}

// Relies on draw having checked Mesh and the driver and having set the world matrix, as the boxes
// and the wireframe are given in node space.
void CMeshSceneNode::drawDebugViews()
{
    video::IVideoDriver* driver = SceneManager->videoDriver();
    video::SMaterial debug;
    debug.Lighting = false;
    driver->setCurrentMaterial(debug);
    const u32 bufferCount = Mesh->meshBufferCount();
    if (DebugDataVisible & debugBox)
        driver->drawBox3D(Box, video::SColor(0xffffffff));
    if (DebugDataVisible & debugBufferBoxes) {
        for (u32 i = 0; i < bufferCount; ++i)
            if (const IMeshBuffer* buffer = Mesh->meshBuffer(i))
                driver->drawBox3D(buffer->boundingBox(), video::SColor(0xffbe8080));
    }
    if (DebugDataVisible & debugNormals)
        drawNormals();
    if (DebugDataVisible & debugWireframe) {
        debug.Wireframe = true;
        driver->setCurrentMaterial(debug);
        for (u32 i = 0; i < bufferCount; ++i)
            if (const IMeshBuffer* buffer = Mesh->meshBuffer(i))
                driver->renderMeshBuffer(buffer);
    }
}

void CMeshSceneNode::drawNormals()
{
    drawNormalArrows(SceneManager, *Mesh, AbsoluteTransformation, [this](u32) { return AbsoluteTransformation; });
}

// Read from the mesh directly, so it does not depend on a draw having run. Box, copied in draw,
// serves when there is no mesh.
const core::aabbox3df& CMeshSceneNode::localBoundingBox() const
{
    return Mesh ? Mesh->boundingBox() : Box;
}

// In read-only mode the calls share one scratch material, so the next call overwrites what an
// earlier pointer shows. Otherwise the pointer leads into Materials and changes take effect; an
// index past the end gives null.
video::SMaterial* CMeshSceneNode::material(const u32 i)
{
    if (Mesh && ReadOnlyMaterials && i < Mesh->meshBufferCount()) {
        // A copy, so changes made through it are lost.
        const IMeshBuffer* buffer = Mesh->meshBuffer(i);
        ReadOnlyMaterial = buffer ? buffer->material() : video::SMaterial();
        return &ReadOnlyMaterial;
    }
    return i < Materials.size() ? &Materials[i] : nullptr;
}

u32 CMeshSceneNode::materialCount() const
{
    if (Mesh && ReadOnlyMaterials)
        return Mesh->meshBufferCount();
    return Materials.size();
}

ISceneNode* CMeshSceneNode::clone(ISceneNode* newParent, ISceneManager* newSceneManager, void*)
{
    if (!newParent)
        newParent = Parent;
    if (!newSceneManager)
        newSceneManager = SceneManager;
    auto* node = new CMeshSceneNode(Mesh, newParent, newSceneManager, Id, RelativeTranslation, RelativeRotation,
                                    RelativeScale);
    node->cloneMembers(this, newSceneManager);
    node->ReadOnlyMaterials = ReadOnlyMaterials;
    // The constructor's setMesh filled Materials from the mesh, so the node's own are copied over
    // them afterwards. The mesh itself is shared.
    node->Materials = Materials;
    if (newParent)
        node->releaseReference();
    return node;
}

void CMeshSceneNode::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    ISceneNode::writeAttributes(out, options);
    const char* name = Mesh && SceneManager ? SceneManager->meshCache()->meshName(Mesh) : nullptr;
    // A mesh the cache has no name for is written as an empty name, on which readAttributes keeps
    // the mesh the node has.
    out->appendString("Mesh", name ? name : "");
    out->appendBool("ReadOnlyMaterials", ReadOnlyMaterials);
}

void CMeshSceneNode::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    const core::stringc name = in->fetchString("Mesh");
    ReadOnlyMaterials = in->fetchBool("ReadOnlyMaterials");
    if (!name.empty() && SceneManager) {
        // When the name is that of the present mesh nothing is loaded, so changed materials stay;
        // setMesh would refill them.
        const char* current = Mesh ? SceneManager->meshCache()->meshName(Mesh) : nullptr;
        // The cache keeps its names lower-cased.
        if (!current || !name.equalsIgnoringAsciiCase(core::stringc(current))) {
            // A name that does not load leaves the mesh as it is.
            IAnimatedMesh* loaded = SceneManager->mesh(name.c_str());
            IMesh* frame = loaded ? loaded->meshForFrame(0, 255, -1, -1) : nullptr;
            if (frame && frame != Mesh)
                setMesh(frame);
        }
    }
    ISceneNode::readAttributes(in, options);
}

} // namespace ulx::scene

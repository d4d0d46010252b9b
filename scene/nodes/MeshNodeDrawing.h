#pragma once
// What the mesh scene nodes share: their copy of a mesh's materials, the
// pass a material draws in, and the arrows of the normals view.

#include "foundation/core/ulxArray.h"
#include "scene/IAnimatedMesh.h"
#include "scene/IMesh.h"
#include "scene/IMeshBuffer.h"
#include "scene/ISceneManager.h"
#include "scene/nodes/NormalArrow.h"
#include "video/IMaterialRenderer.h"
#include "video/IVideoDriver.h"
#include "video/SMaterial.h"

namespace ulx::scene {

// One material a buffer of the mesh; a missing buffer repeats the material
// before it.
inline void copyBufferMaterials(const IMesh& mesh, core::array<video::SMaterial>& materials)
{
    materials.clearAll();
    video::SMaterial working;
    const u32 count = mesh.meshBufferCount();
    materials.resizeBuffer(count);
    for (u32 i = 0; i < count; ++i) {
        if (const IMeshBuffer* buffer = mesh.meshBuffer(i))
            working = buffer->material();
        materials.append(working);
    }
}

// Whether the scene's driver draws the material in the transparent pass.
inline bool isTransparentMaterial(ISceneManager* manager, const video::SMaterial& material)
{
    video::IVideoDriver* driver = manager ? manager->videoDriver() : nullptr;
    video::IMaterialRenderer* renderer =
        driver ? driver->materialRendererAt(static_cast<u32>(material.Type)) : nullptr;
    return renderer && renderer->isTransparent();
}

// The debug arrow mesh of the name, made on first use.
inline IMesh* debugArrowMesh(ISceneManager* manager, const char* name, video::SColor cylinder, video::SColor cone,
                             f32 height, f32 cylinderHeight, f32 cylinderWidth, f32 coneWidth)
{
    IAnimatedMesh* arrow =
        manager->addArrowMesh(name, cylinder, cone, 4, 8, height, cylinderHeight, cylinderWidth, coneWidth);
    if (!arrow)
        arrow = manager->mesh(name);
    return arrow ? arrow->meshForFrame(0, 255, -1, -1) : nullptr;
}

inline void renderAllBuffers(video::IVideoDriver* driver, const IMesh* mesh)
{
    for (u32 i = 0; i < mesh->meshBufferCount(); ++i)
        if (const IMeshBuffer* buffer = mesh->meshBuffer(i))
            driver->renderMeshBuffer(buffer);
}

// An arrow along each vertex normal of the mesh. worldOf(i) is buffer i's
// transformation; it applies after the arrow's own, so the arrows stay on
// the mesh wherever it is. Leaves `world` as the world matrix.
template <typename WorldOf>
void drawNormalArrows(ISceneManager* manager, const IMesh& mesh, const core::matrix4& world, WorldOf worldOf)
{
    video::IVideoDriver* driver = manager->videoDriver();
    const IMesh* arrow = debugArrowMesh(manager, "__debugnormal", video::SColor(0xffecec00),
                                        video::SColor(0xff999900), 1.0f, 0.6f, 0.05f, 0.3f);
    if (!arrow)
        return;
    for (u32 i = 0; i < mesh.meshBufferCount(); ++i) {
        const IMeshBuffer* buffer = mesh.meshBuffer(i);
        if (!buffer)
            continue;
        const core::matrix4 bufferWorld = worldOf(i);
        for (u32 v = 0; v < buffer->vertexCount(); ++v) {
            driver->setMatrix(video::ETS_WORLD,
                              bufferWorld * normalArrowMatrix(buffer->normal(v), buffer->position(v)));
            renderAllBuffers(driver, arrow);
        }
    }
    driver->setMatrix(video::ETS_WORLD, world);
}

} // namespace ulx::scene

#pragma once
// The program's reflecting water ("kwtr"): a mesh node drawn with a shader
// that shows the scene mirrored at the water's height, rendered into a
// texture with the near plane on the surface, distorted by a scrolling
// normal map and tinted. Reflections are refreshed at a rate set by the
// camera's movement and distance; below the surface the screen is tinted.
// Only the Direct3D 9 (assembly) and OpenGL (GLSL) drivers get the shader;
// the others draw the plain material. Main thread only.

#include "foundation/core/CMatrix4.h"
#include "player/nodes/CKestoMeshSceneNode.h"
#include "scene/ISceneManager.h"
#include "video/IShaderConstantSetCallBack.h"

namespace ulx::video {
class ITexture;
class IVideoDriver;
} // namespace ulx::video

class CKestoWaterSceneNode : public CKestoMeshSceneNode, public ulx::scene::ISceneDrawHooks
{
public:
    // Sets the shader constants of one draw from the node's values.
    class WaterShaderCallBack : public ulx::video::IShaderConstantSetCallBack
    {
    public:
        explicit WaterShaderCallBack(CKestoWaterSceneNode* node) : Node(node) {}
        void materialChanged(const ulx::video::SMaterial& material) override { Material = &material; }
        void setConstants(ulx::video::IMaterialRendererServices* services, ulx::s32 userData) override;

        // No reference: the node clears it when it goes, as the driver's
        // renderer keeps the callback.
        CKestoWaterSceneNode* Node;
        const ulx::video::SMaterial* Material = nullptr;
    };

    CKestoWaterSceneNode(ulx::scene::ISceneNodeChangeNotifier* notifier, ulx::scene::IMesh* mesh,
                         ulx::scene::ISceneNode* parent, ulx::scene::ISceneManager* sceneManager,
                         const ulx::core::vector3df& position, ulx::s32 id);
    ~CKestoWaterSceneNode() override;

    // The transparent pass, the first pass when a reflection is due and
    // the last one below the surface; then the children.
    void registerForDrawing() override;
    // By the current pass: the surface (7), the reflection (0) or the
    // underwater tint (8).
    void draw() override;
    ulx::u32 typeId() const override;
    // The water values and, for an own mesh, a copy of it; shader,
    // reflection and timing start afresh.
    ulx::scene::ISceneNode* clone(ulx::scene::ISceneNode* newParent, ulx::scene::ISceneManager* newSceneManager,
                                  void* changeNotifier) override;

    // After the shadows: nothing.
    void beforeTransparent(ulx::video::IVideoDriver* driver) override;
    // Before the solid objects of the reflection: its projection.
    void beforeSolid(ulx::video::IVideoDriver* driver) override;

    // The reflection texture's size for a details value on this driver.
    static ulx::core::size2du reflectionTextureSize(const ulx::video::IVideoDriver* driver, ulx::s32 details);

    ulx::s32 details() const { return Details; }
    ulx::f32 waveLength() const { return WaveLength; }
    ulx::f32 waveHeight() const { return WaveHeight; }
    ulx::s32 shaderMaterial() const { return ShaderMaterial; }
    ulx::video::ITexture* reflectionTexture() const { return ReflectionTexture; }
    bool isRenderingReflection() const { return RenderingReflection; }
    const ulx::core::matrix4& reflectionProjection() const { return ReflectionProjection; }

    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    void writeAttributes(ulx::io::IAttributes* out, ulx::io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(ulx::io::IAttributes* in, ulx::io::SAttributeReadWriteOptions* options = nullptr) override;

    // The stored shader texts.
    static const char* const glslVertexProgram;
    static const char* const glslPixelProgram;
    static const char* const asmVertexProgram;
    static const char* const asmPixelProgram;

private:
    // The one-time set-up; true when a reflection can be rendered.
    bool setUpShader(ulx::video::IVideoDriver* driver);
    void drawSurface(ulx::video::IVideoDriver* driver);
    void drawReflection(ulx::video::IVideoDriver* driver);

    ulx::s32 Details = 1;
    ulx::f32 FlowX = 0.1f;
    ulx::f32 FlowY = 0.05f;
    ulx::f32 WaveLength = 0.5f;
    ulx::f32 WaveHeight = 0.5f;
    ulx::video::SColor WaterColor{0xb2dfebf7};
    bool ColorWhenUnderwater = true;
    ulx::video::SColor UnderwaterColor{0x99545aa5};
    bool ShaderSetUp = false;
    bool RenderingReflection = false;
    bool GLSL = false;
    ulx::u32 LastReflectionTime = 0;
    ulx::core::matrix4 LastCameraView;
    WaterShaderCallBack* CallBack = nullptr;
    ulx::s32 ShaderMaterial = -1;
    ulx::video::ITexture* ReflectionTexture = nullptr;
    ulx::core::matrix4 ReflectionProjection;
    bool ReflectionRequested = false;
};

#pragma once
// Draws one buffer of a Quake 3 level's shader faces with one shader: every
// stage with textures is one pass over a working copy of the buffer, after
// the stage's vertex deformations, colours and texture coordinates have been
// derived from an unchanged reference copy. Time drives all animation. The
// shader record belongs to the level mesh, which must outlive the node.

#include "foundation/core/ulxArray.h"
#include "scene/CMeshBuffer.h"
#include "scene/ISceneNode.h"
#include "scene/IQ3Shader.h"

#include <vector>

namespace ulx::io {
class IFileSystem;
}
namespace ulx::scene::quake3 {
struct SWaveForm;
}

namespace ulx::scene {

class CQuake3ShaderSceneNode : public ISceneNode
{
public:
    struct SQ3Texture
    {
        // Not referenced: the driver's texture cache owns them.
        core::array<video::ITexture*> textures;
        u32 currentIndex = 0;
        // Textures per second; 0 for a stage that is not animated.
        f32 frequency = 0.0f;
        u32 textureWrap = 0;
    };

    // A source buffer of another vertex kind is read through the shared
    // front part of its vertices.
    CQuake3ShaderSceneNode(ISceneNode* parent, ISceneManager* sceneManager, s32 id, io::IFileSystem* fileSystem,
                           const IMeshBuffer* source, const quake3::SShader* shader);
    ~CQuake3ShaderSceneNode() override;

    void registerForDrawing() override;
    void animate(u32 timeMs) override;
    void draw() override;
    const core::aabbox3df& localBoundingBox() const override { return Working->BoundingBox; }
    // Null past the stages.
    video::SMaterial* material(u32 i) override;
    u32 materialCount() const override { return u32(Stages.size()); }

    bool isTransparent() const;
    const std::vector<SQ3Texture>& stages() const { return Stages; }
    const SMeshBuffer* workingBuffer() const { return Working; }
    const SMeshBufferLightMap* referenceBuffer() const { return Reference; }

private:
    void copyBuffer(const IMeshBuffer* source);
    void loadStageTextures(io::IFileSystem* fileSystem);
    void applyStage(u32 stage, core::matrix4& textureMatrix);
    void deformWave(quake3::SWaveForm& wave);
    void deformBulge(quake3::SWaveForm& wave);
    void deformAutosprite();
    void generateColours(s32 function, const quake3::SWaveForm& wave);
    void generateTexCoords(s32 source);
    u32 vertexCount() const;

    SMeshBuffer* Working;
    SMeshBufferLightMap* Reference;
    const quake3::SShader* Shader;
    std::vector<SQ3Texture> Stages;
    f32 Time = 0.0f;
};

} // namespace ulx::scene

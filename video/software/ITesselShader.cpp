/*
 * Keeps the references and the texture addressing that derived shaders draw with. The depth buffer
 * is held for the object's whole life, while the setters swap target and textures. The last four
 * methods do nothing unless overridden.
 */
#include "video/software/ITesselShader.h"

#include "video/IImage.h"
#include "video/software/CSoftwareTexture2.h"
#include "video/software/IDepthBuffer.h"

#include <algorithm>
#include <bit>

namespace ulx::video {

ITesselShader::ITesselShader(IDepthBuffer* depth) : depthBuffer(depth)
{
    if (depthBuffer)
        depthBuffer->addReference();
}

ITesselShader::~ITesselShader()
{
    if (renderTarget)
        renderTarget->releaseReference();
    if (depthBuffer)
        depthBuffer->releaseReference();
    for (STesselTextureStage& s : stage)
        if (s.texture)
            s.texture->releaseReference();
}

void ITesselShader::setRenderTarget(IImage* image, const core::recti&)
{
    // Referencing the new image before releasing the old one keeps it alive when both are the
    // same.
    if (image)
        image->addReference();
    if (renderTarget)
        renderTarget->releaseReference();
    renderTarget = image;
}

void ITesselShader::setTextureParam(u32 s, CSoftwareTexture2* texture, s32 lod)
{
    if (s > 1)
        return;
    STesselTextureStage& t = stage[s];
    if (texture)
        texture->addReference();
    if (t.texture)
        t.texture->releaseReference();
    t.texture = texture;
    if (!texture)
        return;

    t.lodLevel = lod;
    texture->setCurrentMipLevel(static_cast<u32>(std::clamp(lod - 1, 0, 7)));
    // floor(log2(pitch)) is the exponent field of the pitch as a float.
    const f32 pitch = static_cast<f32>(texture->pitch());
    // A pitch of 1024 has exponent field 137, giving a shift of 10.
    t.pitchLog2 = static_cast<s32>((std::bit_cast<u32>(pitch) >> 23) & 0xff) - 127;
    const core::size2du& size = texture->size();
    // A width of 256 gives 255 << 9 = 0x1FE00, which wraps whole texels and drops the 9 fraction
    // bits.
    t.widthMask = ((size.Width - 1) & 0x3fffff) << 9;
    t.heightMask = ((size.Height - 1) & 0x3fffff) << 9;
    t.data = static_cast<const u8*>(texture->lock());
}

void ITesselShader::drawLine(const STesselVertex*, const STesselVertex*) {}
void ITesselShader::setParam(u32, f32) {}
void ITesselShader::setZCompare(u8) {}
void ITesselShader::setMaterial(const SMaterial&) {}

} // namespace ulx::video

/*
 * Sets up a device state with its start values and turns raw vertex memory into decoded vertices
 * for draw records. The constructor fills the render, stage and sampler tables; the other members
 * keep the initial values of their declarations or types. verticesOfPrimitives gives the number of
 * vertices a draw needs, a count of the sort decodeVertices takes. Both functions work on their
 * arguments alone and share no state.
 */
#include "platform/d3d9/standin/StandinState.h"

#include <cstring>

namespace ulx {
namespace d3d9 {
namespace standin {

// The tables have no initialisers of their own, so each entry must be written here. Render states
// not named below stay at the zero from memset.
SDeviceState::SDeviceState()
{
    // The platform's start values, where drivers rely on them.
    std::memset(renderStates, 0, sizeof(renderStates));
    renderStates[RS_ZENABLE] = ZB_TRUE;
    renderStates[RS_FILLMODE] = FILL_SOLID;
    renderStates[RS_SHADEMODE] = SHADE_GOURAUD;
    renderStates[RS_ZWRITEENABLE] = 1;
    renderStates[RS_SRCBLEND] = BLEND_ONE;
    renderStates[RS_DESTBLEND] = BLEND_ZERO;
    renderStates[RS_CULLMODE] = CULL_CCW;
    renderStates[RS_ZFUNC] = CMP_LESSEQUAL;
    renderStates[RS_ALPHAFUNC] = CMP_ALWAYS;
    renderStates[RS_STENCILFAIL] = STENCILOP_KEEP;
    renderStates[RS_STENCILZFAIL] = STENCILOP_KEEP;
    renderStates[RS_STENCILPASS] = STENCILOP_KEEP;
    renderStates[RS_STENCILFUNC] = CMP_ALWAYS;
    renderStates[RS_STENCILMASK] = 0xFFFFFFFFu;
    renderStates[RS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    renderStates[RS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    renderStates[RS_LIGHTING] = 1;
    renderStates[RS_COLORVERTEX] = 1;
    renderStates[RS_DIFFUSEMATERIALSOURCE] = MCS_COLOR1;
    renderStates[RS_SPECULARMATERIALSOURCE] = MCS_COLOR2;
    renderStates[RS_POINTSIZE] = 0x3F800000u; // 1.0f
    renderStates[RS_POINTSIZE_MIN] = 0x3F800000u;
    renderStates[RS_POINTSCALE_A] = 0x3F800000u;
    renderStates[RS_MULTISAMPLEANTIALIAS] = 1;

    for (u32 s = 0; s < TEXTURE_STAGES; ++s) {
        // Only stage 0 is active at the start. A disabled colour operation ends the texture
        // cascade, so the later stages have no effect until they are set.
        stageStates[s][TSS_COLOROP] = s == 0 ? TOP_MODULATE : TOP_DISABLE;
        stageStates[s][TSS_COLORARG1] = TA_TEXTURE;
        stageStates[s][TSS_COLORARG2] = TA_CURRENT;
        stageStates[s][TSS_ALPHAOP] = s == 0 ? TOP_SELECTARG1 : TOP_DISABLE;
        stageStates[s][TSS_ALPHAARG1] = TA_TEXTURE;
        stageStates[s][TSS_ALPHAARG2] = TA_CURRENT;
        // Each stage starts with the coordinate set of its own number.
        stageStates[s][TSS_TEXCOORDINDEX] = s;
        stageStates[s][TSS_TEXTURETRANSFORMFLAGS] = TTFF_DISABLE;
    }
    for (u32 s = 0; s < SAMPLERS; ++s) {
        samplerStates[s][SAMP_ADDRESSU] = TADDRESS_WRAP;
        samplerStates[s][SAMP_ADDRESSV] = TADDRESS_WRAP;
        samplerStates[s][SAMP_ADDRESSW] = TADDRESS_WRAP;
        samplerStates[s][SAMP_MAGFILTER] = TEXF_POINT;
        samplerStates[s][SAMP_MINFILTER] = TEXF_POINT;
        samplerStates[s][SAMP_MIPFILTER] = TEXF_NONE;
        samplerStates[s][SAMP_MAXANISOTROPY] = 1;
    }
}

u32 verticesOfPrimitives(EPrimitiveType type, u32 primitives)
{
    // Without this, a strip or fan of no primitives would still ask for 1 or 2 vertices.
    if (primitives == 0)
        return 0;
    // Worked out in 64 bits: 2,000,000,000 listed triangles need 6,000,000,000 vertices, which is
    // held at the largest u32 instead of wrapping to a small count.
    const u64 p = primitives;
    u64 n = 0;
    switch (type) {
    case PT_POINTLIST: n = p; break;
    case PT_LINELIST: n = p * 2; break;
    case PT_LINESTRIP: n = p + 1; break;
    case PT_TRIANGLELIST: n = p * 3; break;
    case PT_TRIANGLESTRIP:
    case PT_TRIANGLEFAN: n = p + 2; break;
    }
    return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(n);
}

std::vector<SDecodedVertex> decodeVertices(const u8* data, u32 count, u32 stride, u32 fvf)
{
    std::vector<SDecodedVertex> out;
    // Positions need 12 bytes a vertex; the rest only where the stride holds
    // the whole layout.
    if (!data || stride < 12)
        return out;
    const SVertexLayout layout = vertexLayout(fvf);
    // A stride longer than the layout is fine, the extra bytes being skipped. With a layout of 32
    // bytes, a stride of 40 decodes everything and a stride of 24 positions only.
    const bool full = layout.stride != 0 && stride >= layout.stride;
    out.resize(count);
    for (u32 i = 0; i < count; ++i) {
        const u8* v = data + static_cast<size_t>(i) * stride;
        SDecodedVertex& d = out[i];
        // Copied with memcpy because an odd stride may leave the floats unaligned.
        std::memcpy(d.position, v, sizeof(d.position));
        if (!full)
            continue;
        if (layout.hasNormal)
            std::memcpy(d.normal, v + layout.normalOffset, sizeof(d.normal));
        if (layout.hasColour)
            std::memcpy(&d.colour, v + layout.colourOffset, sizeof(d.colour));
        // A set is two floats, so the next starts 8 bytes on. The record has room for two sets,
        // and further ones are ignored.
        for (u32 t = 0; t < layout.texCoordSets && t < 2; ++t)
            std::memcpy(d.texCoords[t], v + layout.texCoordOffset + t * 8, sizeof(d.texCoords[t]));
    }
    return out;
}

} // namespace standin
} // namespace d3d9
} // namespace ulx

#pragma once
// The device state the stand-in keeps, and what it records of each draw.
// Bound objects are named by their interface pointers, for identity only.

#include "platform/d3d9/ID3D9.h"

#include <map>
#include <vector>

namespace ulx {
namespace d3d9 {
namespace standin {

struct SDeviceState
{
    SDeviceState();

    u32 renderStates[RS_COUNT];
    u32 stageStates[TEXTURE_STAGES][TSS_COUNT];
    u32 samplerStates[SAMPLERS][SAMP_COUNT];
    SMatrix transforms[TS_COUNT];
    SMaterial material;
    std::map<u32, SLight> lights;
    std::map<u32, bool> lightEnabled;
    f32 clipPlanes[CLIP_PLANES][4] = {};
    SViewport viewport;
    SRect scissor;
    u32 fvf = 0;
    IDirect3DVertexBuffer9* streamSource = nullptr;
    u32 streamOffset = 0;
    u32 streamStride = 0;
    IDirect3DIndexBuffer9* indices = nullptr;
    IDirect3DTexture9* textures[TEXTURE_STAGES] = {};
    IDirect3DSurface9* renderTarget = nullptr;
    IDirect3DSurface9* depthStencil = nullptr;
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    f32 vertexConstants[SHADER_CONSTANTS][4] = {};
    f32 pixelConstants[SHADER_CONSTANTS][4] = {};
};

struct SDecodedVertex
{
    f32 position[3] = {};
    f32 normal[3] = {};
    u32 colour = 0;
    f32 texCoords[2][2] = {};
};

struct SDrawRecord
{
    const char* call = ""; // "DrawPrimitiveUP", "DrawIndexedPrimitive", ...
    EPrimitiveType type = PT_TRIANGLELIST;
    u32 primitiveCount = 0;
    u32 vertexCount = 0; // vertices decoded
    u32 stride = 0;
    std::vector<SDecodedVertex> vertices;
    std::vector<u32> indices; // copied, empty for draws without
    SDeviceState state;
};

// Vertices a list of `primitives` of that type uses.
u32 verticesOfPrimitives(EPrimitiveType type, u32 primitives);

// Decodes `count` vertices of the layout of `fvf` (positions always; normal,
// colour and coordinates where the layout has them).
std::vector<SDecodedVertex> decodeVertices(const u8* data, u32 count, u32 stride, u32 fvf);

} // namespace standin
} // namespace d3d9
} // namespace ulx

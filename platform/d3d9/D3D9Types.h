#pragma once
// The values and records of our Direct3D 9 layer. Names follow the calls the
// drivers make; the numbers are our own (a Windows port maps them to the
// system's in one place), except those fixed below: the SDK version, the
// vertex-format words and their strides.

#include "foundation/core/ulxTypes.h"

namespace ulx {

struct SOpaqueWindow;

namespace d3d9 {

using WindowHandle = SOpaqueWindow*;

constexpr u32 SDK_VERSION = 32;

// Results: the codes the drivers tell apart, and any other number a back end
// may give (kept as it is, so it can be logged).
using Result = s32;
constexpr Result RES_OK = 0;
constexpr Result RES_DEVICELOST = -1;
constexpr Result RES_DEVICENOTRESET = -2;
constexpr Result RES_INVALIDCALL = -3;
constexpr Result RES_OUTOFVIDEOMEMORY = -4;
constexpr Result RES_OUTOFMEMORY = -5;
constexpr Result RES_DRIVERINTERNALERROR = -6;
constexpr Result RES_DEVICEREMOVED = -7;
constexpr Result RES_NOTAVAILABLE = -8;

inline bool succeeded(Result r) { return r >= 0; }
inline bool failed(Result r) { return r < 0; }

// The depth formats from FMT_D32 to FMT_D15S1 must stay together, because formatIsDepth tests that
// range; a colour format inserted between them would be taken for depth. A new pixel format also
// needs a case in formatBytesPerPixel, or it counts as zero bytes and textures of it are refused.
enum EFormat : u32
{
    FMT_UNKNOWN = 0,
    FMT_R8G8B8,
    FMT_A8R8G8B8,
    FMT_X8R8G8B8,
    FMT_A8B8G8R8,
    FMT_R5G6B5,
    FMT_X1R5G5B5,
    FMT_A1R5G5B5,
    FMT_D32,
    FMT_D24S8,
    FMT_D24X8,
    FMT_D24X4S4,
    FMT_D16,
    FMT_D15S1,
    FMT_INDEX16,
    FMT_INDEX32,
    FMT_VERTEXDATA,
    FMT_COUNT
};

// Bytes per pixel of a colour format; 0 for depth and other formats.
inline u32 formatBytesPerPixel(EFormat f)
{
    switch (f) {
    case FMT_R8G8B8: return 3;
    case FMT_A8R8G8B8:
    case FMT_X8R8G8B8:
    case FMT_A8B8G8R8:
    case FMT_D32:
    case FMT_D24S8:
    case FMT_D24X8:
    case FMT_D24X4S4: return 4;
    case FMT_R5G6B5:
    case FMT_X1R5G5B5:
    case FMT_A1R5G5B5:
    case FMT_D16:
    case FMT_D15S1: return 2;
    default: return 0;
    }
}

// FMT_D24X8 is as large as FMT_D24S8, but its spare bits hold no stencil, so it is left out and a
// stencil clear on it is refused.
inline bool formatHasStencil(EFormat f) { return f == FMT_D24S8 || f == FMT_D24X4S4 || f == FMT_D15S1; }
inline bool formatIsDepth(EFormat f) { return f >= FMT_D32 && f <= FMT_D15S1; }

enum EPool : u32
{
    POOL_DEFAULT = 0,
    POOL_MANAGED,
    POOL_SYSTEMMEM,
    POOL_SCRATCH
};

// Bits to combine in a u32. SetRenderTarget looks for USAGE_RENDERTARGET in the surface's
// description, so a surface made without it cannot become a target, and a texture made with it
// must be in POOL_DEFAULT.
enum EUsage : u32
{
    USAGE_NONE = 0,
    USAGE_RENDERTARGET = 1u << 0,
    USAGE_DEPTHSTENCIL = 1u << 1,
    USAGE_WRITEONLY = 1u << 2,
    USAGE_DYNAMIC = 1u << 3,
    USAGE_AUTOGENMIPMAP = 1u << 4
};

enum ELockFlags : u32
{
    LOCK_NONE = 0,
    LOCK_READONLY = 1u << 0,
    LOCK_DISCARD = 1u << 1,
    LOCK_NOOVERWRITE = 1u << 2
};

enum EResourceType : u32
{
    RTYPE_SURFACE = 0,
    RTYPE_TEXTURE,
    RTYPE_VERTEXBUFFER,
    RTYPE_INDEXBUFFER
};

// Values start at 1, so a zeroed field names no primitive type. Lists take separate vertices for
// each primitive while strips and fans share them: 4 triangles need 12 vertices as a list and 6 as
// a strip or fan.
enum EPrimitiveType : u32
{
    PT_POINTLIST = 1,
    PT_LINELIST,
    PT_LINESTRIP,
    PT_TRIANGLELIST,
    PT_TRIANGLESTRIP,
    PT_TRIANGLEFAN
};

enum EDeviceType : u32
{
    DEVTYPE_HAL = 0,
    DEVTYPE_REF,
    DEVTYPE_SW
};

// Behaviour flags of CreateDevice: one vertex-processing kind, maybe FPU_PRESERVE.
enum ECreateFlags : u32
{
    CREATE_SOFTWARE_VERTEXPROCESSING = 1u << 0,
    CREATE_HARDWARE_VERTEXPROCESSING = 1u << 1,
    CREATE_MIXED_VERTEXPROCESSING = 1u << 2,
    CREATE_PUREDEVICE = 1u << 3,
    CREATE_FPU_PRESERVE = 1u << 4
};

enum EMultiSampleType : u32
{
    MULTISAMPLE_NONE = 0,
    MULTISAMPLE_NONMASKABLE = 1,
    MULTISAMPLE_2_SAMPLES = 2,
    MULTISAMPLE_4_SAMPLES = 4,
    MULTISAMPLE_COUNT = 17 // up to 16 samples
};

enum ESwapEffect : u32
{
    SWAPEFFECT_DISCARD = 1,
    SWAPEFFECT_FLIP,
    SWAPEFFECT_COPY
};

// The top bit in PRESENT_INTERVAL_IMMEDIATE needs the unsigned base type, since the value does not
// fit a signed 32-bit one.
enum EPresentInterval : u32
{
    PRESENT_INTERVAL_DEFAULT = 0,
    PRESENT_INTERVAL_ONE = 1,
    PRESENT_INTERVAL_IMMEDIATE = 0x80000000u
};

enum EBackBufferType : u32
{
    BACKBUFFER_TYPE_MONO = 0
};

// Indexes the device's transform array. A texture stage is added to TS_TEXTURE0, so stage 2 is 3 +
// 2 = 5 and stage 7 is 10, one below TS_COUNT, which is 11.
enum ETransformState : u32
{
    TS_VIEW = 0,
    TS_PROJECTION,
    TS_WORLD,
    TS_TEXTURE0, // + stage, up to TS_TEXTURE7
    TS_COUNT = TS_TEXTURE0 + 8
};

enum EClearFlags : u32
{
    CLEAR_TARGET = 1u << 0,
    CLEAR_ZBUFFER = 1u << 1,
    CLEAR_STENCIL = 1u << 2
};

// Used directly as an index into the device's renderStates with RS_COUNT as the bound, so the
// numbers must stay dense and RS_COUNT last.
enum ERenderState : u32
{
    RS_ZENABLE = 0,
    RS_FILLMODE,
    RS_SHADEMODE,
    RS_ZWRITEENABLE,
    RS_ALPHATESTENABLE,
    RS_SRCBLEND,
    RS_DESTBLEND,
    RS_CULLMODE,
    RS_ZFUNC,
    RS_ALPHAREF,
    RS_ALPHAFUNC,
    RS_DITHERENABLE,
    RS_ALPHABLENDENABLE,
    RS_FOGENABLE,
    RS_SPECULARENABLE,
    RS_FOGCOLOR,
    RS_FOGTABLEMODE,
    RS_FOGSTART,
    RS_FOGEND,
    RS_FOGDENSITY,
    RS_RANGEFOGENABLE,
    RS_STENCILENABLE,
    RS_STENCILFAIL,
    RS_STENCILZFAIL,
    RS_STENCILPASS,
    RS_STENCILFUNC,
    RS_STENCILREF,
    RS_STENCILMASK,
    RS_STENCILWRITEMASK,
    RS_TEXTUREFACTOR,
    RS_LIGHTING,
    RS_AMBIENT,
    RS_FOGVERTEXMODE,
    RS_COLORVERTEX,
    RS_NORMALIZENORMALS,
    RS_DIFFUSEMATERIALSOURCE,
    RS_SPECULARMATERIALSOURCE,
    RS_AMBIENTMATERIALSOURCE,
    RS_EMISSIVEMATERIALSOURCE,
    RS_CLIPPLANEENABLE,
    RS_POINTSIZE,
    RS_POINTSIZE_MIN,
    RS_POINTSPRITEENABLE,
    RS_POINTSCALEENABLE,
    RS_POINTSCALE_A,
    RS_POINTSCALE_B,
    RS_POINTSCALE_C,
    RS_MULTISAMPLEANTIALIAS,
    RS_SCISSORTESTENABLE,
    RS_COUNT
};

// Render-state values.
enum EFillMode : u32 { FILL_POINT = 1, FILL_WIREFRAME, FILL_SOLID };
enum EShadeMode : u32 { SHADE_FLAT = 1, SHADE_GOURAUD };
enum ECull : u32 { CULL_NONE = 1, CULL_CW, CULL_CCW };
enum ECmpFunc : u32
{
    CMP_NEVER = 1,
    CMP_LESS,
    CMP_EQUAL,
    CMP_LESSEQUAL,
    CMP_GREATER,
    CMP_NOTEQUAL,
    CMP_GREATEREQUAL,
    CMP_ALWAYS
};
enum EBlend : u32
{
    BLEND_ZERO = 1,
    BLEND_ONE,
    BLEND_SRCCOLOR,
    BLEND_INVSRCCOLOR,
    BLEND_SRCALPHA,
    BLEND_INVSRCALPHA,
    BLEND_DESTALPHA,
    BLEND_INVDESTALPHA,
    BLEND_DESTCOLOR,
    BLEND_INVDESTCOLOR,
    BLEND_SRCALPHASAT
};
enum EStencilOp : u32 { STENCILOP_KEEP = 1, STENCILOP_ZERO, STENCILOP_REPLACE, STENCILOP_INCRSAT, STENCILOP_DECRSAT };
enum EFogMode : u32 { FOG_NONE = 0, FOG_EXP, FOG_EXP2, FOG_LINEAR };
enum EMaterialColorSource : u32 { MCS_MATERIAL = 0, MCS_COLOR1, MCS_COLOR2 };
// RS_ZENABLE starts from the present parameters: ZB_TRUE when an automatic depth-stencil surface
// is asked for, ZB_FALSE otherwise, and it returns to that after a successful Reset.
enum EZBufferType : u32 { ZB_FALSE = 0, ZB_TRUE };

// Addressing and filtering are absent because Direct3D 9 keeps them per sampler, in ESamplerState;
// Direct3D 8 code has to split its stage states between the two.
enum ETextureStageState : u32
{
    TSS_COLOROP = 0,
    TSS_COLORARG1,
    TSS_COLORARG2,
    TSS_ALPHAOP,
    TSS_ALPHAARG1,
    TSS_ALPHAARG2,
    TSS_TEXCOORDINDEX,
    TSS_TEXTURETRANSFORMFLAGS,
    TSS_COUNT
};

enum ETextureOp : u32
{
    TOP_DISABLE = 1,
    TOP_SELECTARG1,
    TOP_SELECTARG2,
    TOP_MODULATE,
    TOP_MODULATE2X,
    TOP_MODULATE4X,
    TOP_ADD,
    TOP_ADDSIGNED,
    TOP_BLENDDIFFUSEALPHA
};

enum ETextureArg : u32 { TA_DIFFUSE = 0, TA_CURRENT, TA_TEXTURE, TA_TFACTOR, TA_SPECULAR };

// TEXCOORDINDEX: the coordinate set in the low bits, a generation mode above.
constexpr u32 TSS_TCI_PASSTHRU = 0;
// The mode sits above the low 16 bits, so it can be or-ed with a coordinate set: camera-space
// position with set 1 is 0x20000 | 1 = 0x20001.
constexpr u32 TSS_TCI_CAMERASPACENORMAL = 0x10000;
constexpr u32 TSS_TCI_CAMERASPACEPOSITION = 0x20000;
constexpr u32 TSS_TCI_CAMERASPACEREFLECTIONVECTOR = 0x30000;

enum ETextureTransformFlags : u32 { TTFF_DISABLE = 0, TTFF_COUNT1, TTFF_COUNT2, TTFF_COUNT3, TTFF_COUNT4 };

enum ESamplerState : u32
{
    SAMP_ADDRESSU = 0,
    SAMP_ADDRESSV,
    SAMP_ADDRESSW,
    SAMP_MAGFILTER,
    SAMP_MINFILTER,
    SAMP_MIPFILTER,
    SAMP_MAXANISOTROPY,
    SAMP_COUNT
};

enum ETextureAddress : u32 { TADDRESS_WRAP = 1, TADDRESS_MIRROR, TADDRESS_CLAMP, TADDRESS_BORDER };
enum ETextureFilter : u32 { TEXF_NONE = 0, TEXF_POINT, TEXF_LINEAR, TEXF_ANISOTROPIC };

// Stages and samplers have separate bounds: SetTexture accepts stages 0 to 7, while sampler states
// are kept for 0 to 15.
constexpr u32 TEXTURE_STAGES = 8;
constexpr u32 SAMPLERS = 16;
constexpr u32 SHADER_CONSTANTS = 256;
constexpr u32 CLIP_PLANES = 6;

// Vertex formats. The drawing words the drivers use are fixed, and read as
// whole words: 0x152 (position, normal, colour, one coordinate pair),
// 0x252 (two pairs), 0x140352 (one pair and two three-float sets: tangent,
// binormal); 0x352 describes tangent vertex buffers. FVF_XYZ alone is the
// shadow-volume position.
constexpr u32 FVF_STANDARD = 0x152;
constexpr u32 FVF_TWO_TCOORDS = 0x252;
constexpr u32 FVF_TANGENTS = 0x140352;
constexpr u32 FVF_TANGENTS_BUFFER = 0x352;
constexpr u32 FVF_XYZ = 0x002;

// Byte offsets from the start of one vertex; the position lies at 0 and has no field. Whether a
// part exists is told by its flag or by texCoordSets, not by its offset.
struct SVertexLayout
{
    u32 stride = 0; // 0: not a word we know
    u32 normalOffset = 0;
    u32 colourOffset = 0;
    u32 texCoordOffset = 0;
    u32 texCoordSets = 0; // two-float sets from texCoordOffset
    bool hasNormal = false;
    bool hasColour = false;
};

// Matches the word as a whole and decodes no bits, so an unlisted combination yields stride 0,
// which the draw checks report as an unknown vertex format.
inline SVertexLayout vertexLayout(u32 fvf)
{
    SVertexLayout l;
    switch (fvf) {
    // Position 12 bytes, normal 12, colour 4 and two floats 8 add up to 36, which puts the normal
    // at 12, the colour at 24 and the coordinates at 28.
    case FVF_STANDARD: l = {36, 12, 24, 28, 1, true, true}; break;
    // One more pair of floats behind the first: 36 + 8 = 44, with both sets read from offset 28
    // on.
    case FVF_TWO_TCOORDS: l = {44, 12, 24, 28, 2, true, true}; break;
    // Tangent and binormal add three floats each, so 36 + 2 * 12 = 60. They start at offset 36 and
    // are left out of texCoordSets, which counts two-float sets.
    case FVF_TANGENTS:
    case FVF_TANGENTS_BUFFER: l = {60, 12, 24, 28, 1, true, true}; break;
    case FVF_XYZ: l.stride = 12; break;
    default: break;
    }
    return l;
}

struct SRect
{
    s32 left = 0, top = 0, right = 0, bottom = 0;
};

struct SColorValue
{
    f32 r = 0, g = 0, b = 0, a = 0;
};

struct SVector
{
    f32 x = 0, y = 0, z = 0;
};

// Starts as the identity, with ones at elements 0, 5, 10 and 15.
struct SMatrix
{
    f32 m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

struct SMaterial
{
    SColorValue diffuse, ambient, specular, emissive;
    f32 power = 0;
};

enum ELightType : u32 { LIGHT_POINT = 1, LIGHT_SPOT, LIGHT_DIRECTIONAL };

struct SLight
{
    ELightType type = LIGHT_POINT;
    SColorValue diffuse, specular, ambient;
    SVector position, direction;
    f32 range = 0, falloff = 0;
    f32 attenuation0 = 0, attenuation1 = 0, attenuation2 = 0;
    f32 theta = 0, phi = 0;
};

struct SViewport
{
    u32 x = 0, y = 0, width = 0, height = 0;
    f32 minZ = 0, maxZ = 1;
};

struct SPresentParameters
{
    u32 backBufferWidth = 0;
    u32 backBufferHeight = 0;
    EFormat backBufferFormat = FMT_UNKNOWN;
    u32 backBufferCount = 0;
    EMultiSampleType multiSampleType = MULTISAMPLE_NONE;
    u32 multiSampleQuality = 0;
    ESwapEffect swapEffect = SWAPEFFECT_DISCARD;
    WindowHandle deviceWindow = nullptr;
    bool windowed = false;
    bool enableAutoDepthStencil = false;
    EFormat autoDepthStencilFormat = FMT_UNKNOWN;
    u32 flags = 0;
    u32 fullScreenRefreshRate = 0;
    EPresentInterval presentationInterval = PRESENT_INTERVAL_DEFAULT;
};

struct SDisplayMode
{
    u32 width = 0, height = 0, refreshRate = 0;
    EFormat format = FMT_UNKNOWN;
};

struct SAdapterIdentifier
{
    char driver[512] = {};
    char description[512] = {};
    char deviceName[32] = {};
    u32 driverVersionLowPart = 0;
    u32 driverVersionHighPart = 0;
    u32 vendorId = 0;
    u32 deviceId = 0;
};

struct SSurfaceDesc
{
    EFormat format = FMT_UNKNOWN;
    EResourceType type = RTYPE_SURFACE;
    u32 usage = 0;
    EPool pool = POOL_DEFAULT;
    EMultiSampleType multiSampleType = MULTISAMPLE_NONE;
    u32 multiSampleQuality = 0;
    u32 width = 0, height = 0;
};

// The size is in bytes, not elements: six 16-bit indices need 12.
struct SBufferDesc
{
    EFormat format = FMT_UNKNOWN;
    u32 usage = 0;
    EPool pool = POOL_DEFAULT;
    u32 size = 0;
    u32 fvf = 0;
};

// The pitch is the byte step from one row to the next and may exceed width times pixel size, so
// row y starts at bits + y * pitch.
struct SLockedRect
{
    s32 pitch = 0;
    void* bits = nullptr;
};

// Capability bits the drivers test.
constexpr u32 DEVCAPS_HWTRANSFORMANDLIGHT = 1u << 0;
// Bit values repeat between the families, so a bit has its meaning in its own field alone: 1u << 0
// is PTEXTURECAPS_POW2 in textureCaps but STENCILCAPS_KEEP in stencilCaps.
constexpr u32 PTEXTURECAPS_POW2 = 1u << 0;
constexpr u32 PTEXTURECAPS_SQUAREONLY = 1u << 1;
constexpr u32 PTEXTURECAPS_MIPMAP = 1u << 2;
constexpr u32 PTFILTERCAPS_MINFANISOTROPIC = 1u << 0;
constexpr u32 PTFILTERCAPS_MAGFANISOTROPIC = 1u << 1;
constexpr u32 STENCILCAPS_KEEP = 1u << 0;
constexpr u32 STENCILCAPS_INCRSAT = 1u << 1;
constexpr u32 STENCILCAPS_DECRSAT = 1u << 2;

// Shader versions as major << 8 | minor.
constexpr u32 shaderVersion(u32 major, u32 minor) { return major << 8 | minor; }

struct SCaps
{
    EDeviceType deviceType = DEVTYPE_HAL;
    u32 adapterOrdinal = 0;
    u32 devCaps = 0;
    u32 textureCaps = 0;
    u32 textureFilterCaps = 0;
    u32 stencilCaps = 0;
    u32 maxTextureWidth = 0, maxTextureHeight = 0;
    u32 maxAnisotropy = 0;
    u32 maxSimultaneousTextures = 0;
    u32 maxActiveLights = 0;
    u32 maxUserClipPlanes = 0;
    u32 maxPrimitiveCount = 0;
    u32 maxVertexIndex = 0;
    u32 numSimultaneousRTs = 0;
    u32 vertexShaderVersion = 0;
    u32 pixelShaderVersion = 0;
    u32 maxVertexShaderConst = 0;
};

} // namespace d3d9
} // namespace ulx

#pragma once
// The material record: colours, type parameters, four texture layers and
// the render flags. Copies add references to the layer textures.

#include "video/EMaterialTypes.h"
#include "video/SColor.h"
#include "video/SMaterialLayer.h"

namespace ulx::video {

inline constexpr u32 materialLayerCount = 4;

// The flag numbers taken by SMaterial::setFlag.
enum EMaterialFlag : s32 {
    EMF_WIREFRAME = 0,
    EMF_DRAW_AS_POINTS = 1,
    EMF_GOURAUD_SHADING = 2,
    EMF_LIGHTING = 3,
    EMF_ZBUFFER = 4,
    EMF_ZWRITE_ENABLE = 5,
    EMF_BACKFACE_CULLING = 6,
    EMF_FRONTFACE_CULLING = 7,
    EMF_BILINEAR_FILTER = 8,
    EMF_TRILINEAR_FILTER = 9,
    EMF_ANISOTROPIC_FILTER = 10,
    EMF_FOG_ENABLE = 11,
    EMF_NORMALIZE_NORMALS = 12,
    EMF_TEXTURE_WRAP = 13
};

// Depth test modes of SMaterial::ZBuffer.
enum EDepthTest : u8 {
    EZB_NO_DEPTH_TEST = 0,
    EZB_LESS_EQUAL = 1,
    EZB_EQUAL = 2
};

class SMaterial
{
public:
    EMaterialType Type = EMT_SOLID;
    SColor Ambient = 0xffffffff;
    SColor Diffuse = 0xffffffff;
    SColor Emissive = 0x00000000;
    SColor Specular = 0xffffffff;
    f32 Shininess = 0.0f;
    // Meaning chosen by the material type's renderer.
    f32 Param1 = 0.0f;
    f32 Param2 = 0.0f;
    // Point size and line width when drawing points and lines.
    f32 StrokeWidth = 1.0f;
    SMaterialLayer Layers[materialLayerCount];
    // From here to ZBuffer: the ten flag bytes, copied and compared as one.
    bool Wireframe = false;
    // Polygons drawn as points; Wireframe takes precedence.
    bool DrawAsPoints = false;
    bool GouraudShading = true;
    bool Lighting = true;
    bool ZWriteEnable = true;
    bool BackfaceCulling = true;
    bool FrontfaceCulling = false;
    bool FogEnable = false;
    bool NormalizeNormals = false;
    // EDepthTest.
    u8 ZBuffer = EZB_LESS_EQUAL;

    SMaterial() = default;
    SMaterial(const SMaterial& other) { assign(other); }
    ~SMaterial() = default;

    SMaterial& operator=(const SMaterial& other) { return assign(other); }

    SMaterial& assign(const SMaterial& other)
    {
        if (this == &other)
            return *this;
        Type = other.Type;
        Ambient = other.Ambient;
        Diffuse = other.Diffuse;
        Emissive = other.Emissive;
        Specular = other.Specular;
        Shininess = other.Shininess;
        Param1 = other.Param1;
        Param2 = other.Param2;
        StrokeWidth = other.StrokeWidth;
        for (u32 i = 0; i < materialLayerCount; ++i)
            Layers[i] = other.Layers[i];
        Wireframe = other.Wireframe;
        DrawAsPoints = other.DrawAsPoints;
        GouraudShading = other.GouraudShading;
        Lighting = other.Lighting;
        ZWriteEnable = other.ZWriteEnable;
        BackfaceCulling = other.BackfaceCulling;
        FrontfaceCulling = other.FrontfaceCulling;
        FogEnable = other.FogEnable;
        NormalizeNormals = other.NormalizeNormals;
        ZBuffer = other.ZBuffer;
        return *this;
    }

    // Layer 4 or more is ignored. The layer keeps one reference to the new
    // texture and drops the one to the old.
    void setLayerTexture(u32 layer, ITexture* texture)
    {
        if (layer >= materialLayerCount)
            return;
        SMaterialLayer& l = Layers[layer];
        if (l.Texture == texture)
            return;
        if (l.Texture)
            l.Texture->releaseReference();
        l.Texture = texture;
        if (texture)
            texture->addReference();
    }

    ITexture* layerTexture(u32 layer) const { return layer < materialLayerCount ? Layers[layer].Texture : nullptr; }

    // A flag number outside EMaterialFlag changes nothing.
    void setFlag(EMaterialFlag flag, bool value)
    {
        switch (flag) {
        case EMF_WIREFRAME: Wireframe = value; break;
        case EMF_DRAW_AS_POINTS: DrawAsPoints = value; break;
        case EMF_GOURAUD_SHADING: GouraudShading = value; break;
        case EMF_LIGHTING: Lighting = value; break;
        case EMF_ZBUFFER: ZBuffer = value ? 1 : 0; break;
        case EMF_ZWRITE_ENABLE: ZWriteEnable = value; break;
        case EMF_BACKFACE_CULLING: BackfaceCulling = value; break;
        case EMF_FRONTFACE_CULLING: FrontfaceCulling = value; break;
        case EMF_BILINEAR_FILTER:
            for (SMaterialLayer& l : Layers)
                l.BilinearFilter = value;
            break;
        case EMF_TRILINEAR_FILTER:
            for (SMaterialLayer& l : Layers)
                l.TrilinearFilter = value;
            break;
        case EMF_ANISOTROPIC_FILTER:
            for (SMaterialLayer& l : Layers)
                l.AnisotropicFilter = value ? 1 : 0;
            break;
        case EMF_FOG_ENABLE: FogEnable = value; break;
        case EMF_NORMALIZE_NORMALS: NormalizeNormals = value; break;
        case EMF_TEXTURE_WRAP:
            for (SMaterialLayer& l : Layers)
                l.TextureWrap = value ? ETW_CLAMP : ETW_REPEAT;
            break;
        }
    }

    // Drivers use this to decide whether render states must be set again.
    // Floats compare exactly; layers as SMaterialLayer::operator!=.
    bool operator!=(const SMaterial& other) const
    {
        if (Type != other.Type || Ambient != other.Ambient || Diffuse != other.Diffuse ||
            Emissive != other.Emissive || Specular != other.Specular || Shininess != other.Shininess ||
            Param1 != other.Param1 || Param2 != other.Param2 || StrokeWidth != other.StrokeWidth ||
            Wireframe != other.Wireframe || DrawAsPoints != other.DrawAsPoints ||
            GouraudShading != other.GouraudShading || Lighting != other.Lighting ||
            ZWriteEnable != other.ZWriteEnable || BackfaceCulling != other.BackfaceCulling ||
            FrontfaceCulling != other.FrontfaceCulling || FogEnable != other.FogEnable ||
            NormalizeNormals != other.NormalizeNormals || ZBuffer != other.ZBuffer)
            return true;
        for (u32 i = 0; i < materialLayerCount; ++i)
            if (Layers[i] != other.Layers[i])
                return true;
        return false;
    }
    bool operator==(const SMaterial& other) const { return !(*this != other); }
};

} // namespace ulx::video

// The attribute form of a material, written and read by the null driver for
// every driver (scene files, the editor's property bags).

#include "video/CNullDriver.h"

#include "foundation/io/CAttributes.h"
#include "foundation/io/IAttribute.h"
#include "video/EMaterialTypes.h"
#include "video/SMaterial.h"

#include <cstdlib>

namespace ulx::video {

namespace {

// "Key" followed by the layer number 1 to 4.
core::stringc layerKey(const char* key, u32 layer)
{
    // The index counts from 0 and the key from 1: "Texture" with layer 0 gives "Texture1". Writing
    // and reading both build their keys here, so a change to the pattern affects both sides alike
    // but no longer matches data stored earlier.
    core::stringc text(key);
    text.appendInt(static_cast<s32>(layer + 1));
    return text;
}

} // namespace

io::IAttributes* CNullDriver::materialToAttributes(const SMaterial& material)
{
    io::CAttributes* attributes = new io::CAttributes(this);

    const s32 type = static_cast<s32>(material.Type);
    // Types below this bound are written by name, all others as a plain number. The number is an
    // index into the renderer registry, so it finds the same renderer again only if the renderers
    // were registered in the same order.
    if (type >= 0 && type < EMT_VERTEX_ALPHA_TWO_TEXTURE_BLEND)
        attributes->appendEnum("Type", materialTypeNames[type], materialTypeNames);
    else
        attributes->appendInt("Type", type);

    attributes->appendColor("Ambient", material.Ambient);
    attributes->appendColor("Diffuse", material.Diffuse);
    attributes->appendColor("Emissive", material.Emissive);
    attributes->appendColor("Specular", material.Specular);
    attributes->appendFloat("Shininess", material.Shininess);
    attributes->appendFloat("Param1", material.Param1);
    attributes->appendFloat("Param2", material.Param2);

    for (u32 i = 0; i < materialLayerCount; ++i)
        attributes->appendTexture(layerKey("Texture", i).c_str(), material.Layers[i].Texture);

    attributes->appendBool("Wireframe", material.Wireframe);
    attributes->appendBool("GouraudShading", material.GouraudShading);
    attributes->appendBool("Lighting", material.Lighting);
    attributes->appendBool("ZWriteEnable", material.ZWriteEnable);
    attributes->appendInt("ZBuffer", material.ZBuffer);
    attributes->appendBool("BackfaceCulling", material.BackfaceCulling);
    attributes->appendBool("FrontfaceCulling", material.FrontfaceCulling);
    attributes->appendBool("FogEnable", material.FogEnable);
    attributes->appendBool("NormalizeNormals", material.NormalizeNormals);

    for (u32 i = 0; i < materialLayerCount; ++i)
        attributes->appendBool(layerKey("BilinearFilter", i).c_str(), material.Layers[i].BilinearFilter);
    for (u32 i = 0; i < materialLayerCount; ++i)
        attributes->appendBool(layerKey("TrilinearFilter", i).c_str(), material.Layers[i].TrilinearFilter);
    // Only on or off is stored: a filter value of 8 is written as true and comes back as 1.
    for (u32 i = 0; i < materialLayerCount; ++i)
        attributes->appendBool(layerKey("AnisotropicFilter", i).c_str(), material.Layers[i].AnisotropicFilter != 0);

    for (u32 i = 0; i < materialLayerCount; ++i) {
        const s32 wrap = static_cast<s32>(material.Layers[i].TextureWrap);
        // A wrap outside the five names has no text; it reads back as -1.
        const char* name = (wrap >= 0 && wrap < 5) ? textureWrapNames[wrap] : "";
        attributes->appendEnum(layerKey("TextureWrap", i).c_str(), name, textureWrapNames);
    }
    return attributes;
}

void CNullDriver::materialFromAttributes(SMaterial& out, io::IAttributes* attributes)
{
    if (!attributes)
        return;

    // The fallback that remains when the text below is neither a registered name nor a positive
    // number.
    out.Type = EMT_SOLID;
    if (attributes->kindIdOf("Type") == io::EAK_INT) {
        out.Type = static_cast<EMaterialType>(attributes->fetchInt("Type"));
    } else {
        const core::stringc text = attributes->fetchString("Type");
        bool named = false;
        // Searches the registry and not the fixed name table, so renderers added later are found
        // by their names too. The loop stops at the first match, and its index is the type.
        for (u32 i = 0; i < MaterialRenderers.size() && !named; ++i) {
            if (MaterialRenderers[i].Name == text) {
                out.Type = static_cast<EMaterialType>(i);
                named = true;
            }
        }
        if (!named) {
            // Text that is no known name is tried as a decimal number: "27" gives type 27, while
            // "abc" gives 0, is refused and leaves EMT_SOLID. The upper bound matters where long
            // has 64 bits, since a larger value would not fit the 32-bit type.
            const long value = std::strtol(text.c_str(), nullptr, 10);
            if (value > 0 && value <= 0x7fffffffL)
                out.Type = static_cast<EMaterialType>(value);
        }
    }

    // From here on the keys are fetched without asking whether they exist, so a missing one
    // replaces the old value with whatever the fetch returns for it.
    out.Ambient = attributes->fetchColor("Ambient");
    out.Diffuse = attributes->fetchColor("Diffuse");
    out.Emissive = attributes->fetchColor("Emissive");
    out.Specular = attributes->fetchColor("Specular");
    out.Shininess = attributes->fetchFloat("Shininess");
    out.Param1 = attributes->fetchFloat("Param1");
    out.Param2 = attributes->fetchFloat("Param2");

    for (u32 i = 0; i < materialLayerCount; ++i)
        out.setLayerTexture(i, attributes->fetchTexture(layerKey("Texture", i).c_str()));

    out.Wireframe = attributes->fetchBool("Wireframe");
    out.GouraudShading = attributes->fetchBool("GouraudShading");
    out.Lighting = attributes->fetchBool("Lighting");
    out.ZWriteEnable = attributes->fetchBool("ZWriteEnable");
    // Stored as an integer but kept in 8 bits, so values from 0 to 255 survive the round trip.
    out.ZBuffer = static_cast<u8>(attributes->fetchInt("ZBuffer"));
    out.BackfaceCulling = attributes->fetchBool("BackfaceCulling");
    out.FrontfaceCulling = attributes->fetchBool("FrontfaceCulling");
    out.FogEnable = attributes->fetchBool("FogEnable");
    out.NormalizeNormals = attributes->fetchBool("NormalizeNormals");

    // A key without a layer number sets all four layers.
    if (attributes->contains("BilinearFilter"))
        out.setFlag(EMF_BILINEAR_FILTER, attributes->fetchBool("BilinearFilter"));
    else
        for (u32 i = 0; i < materialLayerCount; ++i)
            out.Layers[i].BilinearFilter = attributes->fetchBool(layerKey("BilinearFilter", i).c_str());

    // When the key without a number is present it decides alone, and the numbered keys are not
    // read. The writer above produces only the numbered form.
    if (attributes->contains("TrilinearFilter"))
        out.setFlag(EMF_TRILINEAR_FILTER, attributes->fetchBool("TrilinearFilter"));
    else
        for (u32 i = 0; i < materialLayerCount; ++i)
            out.Layers[i].TrilinearFilter = attributes->fetchBool(layerKey("TrilinearFilter", i).c_str());

    if (attributes->contains("AnisotropicFilter"))
        out.setFlag(EMF_ANISOTROPIC_FILTER, attributes->fetchBool("AnisotropicFilter"));
    else
        for (u32 i = 0; i < materialLayerCount; ++i)
            out.Layers[i].AnisotropicFilter = attributes->fetchBool(layerKey("AnisotropicFilter", i).c_str()) ? 1 : 0;

    for (u32 i = 0; i < materialLayerCount; ++i) {
        const core::stringc key = layerKey("TextureWrap", i);
        // Stays -1 when the key is missing or its text matches no name, which is also the result
        // for the empty name written for an unknown wrap.
        s32 wrap = -1;
        if (attributes->contains(key.c_str())) {
            const core::stringc text = attributes->fetchString(key.c_str());
            // Ends at the first match or at the null that closes the name table; text equal to the
            // third name gives 2. The writer uses a fixed bound of 5 instead, so a name added to
            // the table needs a change there too.
            for (s32 w = 0; textureWrapNames[w] && wrap < 0; ++w)
                if (text == textureWrapNames[w])
                    wrap = w;
        }
        // The value can be -1, so code that uses the wrap as a table index has to check its range
        // first, as materialToAttributes does.
        out.Layers[i].TextureWrap = static_cast<ETextureWrap>(wrap);
    }
}

} // namespace ulx::video

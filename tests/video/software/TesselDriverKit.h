#pragma once
// The Tessel driver on a small back buffer, a presenter that keeps what it
// was given, and a shader that records what the pipeline submits.

#include "support/RecordingLogger.h"
#include "video/CImage.h"
#include "video/S3DVertex.h"
#include "video/SMaterial.h"
#include "video/software/CSoftwareTexture2.h"
#include "video/software/CTesselVideoDriver.h"

#include <gtest/gtest.h>

#include <vector>

namespace ulx::tesseltest {

using namespace ulx::video;

struct RecordingPresenter : IImagePresenter
{
    bool present(IImage* image, WindowHandle window, const core::recti* sourceRect) override
    {
        ++calls;
        lastImage = image;
        lastWindow = window;
        lastSource = sourceRect;
        return answer;
    }
    s32 calls = 0;
    IImage* lastImage = nullptr;
    WindowHandle lastWindow = nullptr;
    const core::recti* lastSource = nullptr;
    bool answer = true;
};

// Keeps copies of the screen records of every triangle and line it is
// given, and the textures set per stage.
class RecordingShader : public ITesselShader
{
public:
    RecordingShader() : ITesselShader(nullptr) {}

    struct Triangle
    {
        STesselVertex v[3];
        const STesselVertex* p[3];
    };
    struct Stage
    {
        u32 stage;
        CSoftwareTexture2* texture;
        s32 lod;
    };

    void drawTriangle(const STesselVertex* a, const STesselVertex* b, const STesselVertex* c) override
    {
        triangles.push_back({{*a, *b, *c}, {a, b, c}});
    }
    void drawLine(const STesselVertex* a, const STesselVertex* b) override { lines.push_back({*a, *b}); }
    void setTextureParam(u32 s, CSoftwareTexture2* texture, s32 lod) override
    {
        stages.push_back({s, texture, lod});
        ITesselShader::setTextureParam(s, texture, lod);
    }

    void setParam(u32 index, f32 value) override { params.push_back({index, value}); }
    void setZCompare(u8 mode) override { zCompares.push_back(mode); }
    void setMaterial(const SMaterial& m) override { materialTypes.push_back(m.Type); }
    void setRenderTarget(IImage* image, const core::recti& viewport) override
    {
        targets.push_back({image, viewport});
        ITesselShader::setRenderTarget(image, viewport);
    }

    std::vector<Triangle> triangles;
    std::vector<std::pair<u32, f32>> params;
    std::vector<u8> zCompares;
    std::vector<s32> materialTypes;
    std::vector<std::pair<IImage*, core::recti>> targets;
    std::vector<std::pair<STesselVertex, STesselVertex>> lines;
    std::vector<Stage> stages;
};

// A driver of w × h with a recording presenter; the logger records.
struct DriverFixture : ::testing::Test
{
    void SetUp() override { makeDriver(64, 64); }
    void TearDown() override
    {
        if (driver)
            driver->releaseReference();
        driver = nullptr;
    }
    void makeDriver(u32 w, u32 h)
    {
        if (driver)
            driver->releaseReference();
        driver = static_cast<CTesselVideoDriver*>(makeTesselVideoDriver(core::size2du(w, h), false, nullptr, &presenter));
    }

    // Puts a recording shader into entry `index` and selects the material.
    RecordingShader* record(u32 index, const SMaterial& m)
    {
        RecordingShader* s = new RecordingShader();
        driver->replaceShader(index, s);
        s->releaseReference();
        driver->setCurrentMaterial(m);
        EXPECT_EQ(driver->currentShaderIndex(), static_cast<s32>(index));
        return s;
    }

    u32 backPixel(u32 x, u32 y) const { return static_cast<const u32*>(driver->backBufferImage()->lock())[y * 64 + x]; }

    RecordingPresenter presenter;
    test::RecordingLogger logger;
    CTesselVideoDriver* driver = nullptr;
};

// An untextured, unlit, uncull material: entry 2.
inline SMaterial plainMaterial()
{
    SMaterial m;
    m.Lighting = false;
    m.BackfaceCulling = false;
    return m;
}

inline S3DVertex vertexAt(f32 x, f32 y, f32 z, SColor c = 0xffffffff, f32 u = 0, f32 v = 0)
{
    return S3DVertex(x, y, z, 0, 0, -1, c, u, v);
}

// The layer takes a reference of its own, as material assignment does.
inline void setLayer(SMaterial& m, u32 layer, ITexture* t)
{
    if (t)
        t->addReference();
    if (m.Layers[layer].Texture)
        m.Layers[layer].Texture->releaseReference();
    m.Layers[layer].Texture = t;
}

inline CSoftwareTexture2* solidTexture(u32 w, u32 h, SColor c, bool mips = false)
{
    CImage* image = new CImage(ECF_A8R8G8B8, core::size2du(w, h));
    image->fill(c);
    CSoftwareTexture2* t = new CSoftwareTexture2(image, "solid", mips, false);
    image->releaseReference();
    return t;
}

} // namespace ulx::tesseltest

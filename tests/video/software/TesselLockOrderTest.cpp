// Lock and unlock order of the textured members: render target, depth
// buffer, stage 0, stage 1, both ways; a triangle on one row locks nothing.

#include "support/TesselTarget.h"
#include "video/software/CDepthBuffer.h"
#include "video/software/CSoftwareTexture2.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ulx::video {
namespace {

using pixeltest::screenVertex;
using Log = std::vector<std::string>;

// Each entry goes into the log before the base class lock runs, so the log holds call order.
// unlock() only records and does not forward. The log is held by reference and has to outlive the
// image.
class LoggingImage : public CImage
{
public:
    explicit LoggingImage(Log& log) : CImage(ECF_A8R8G8B8, core::size2du(16, 16)), log(log) {}
    void* lock() override
    {
        log.push_back("lock target");
        return CImage::lock();
    }
    void unlock() override { log.push_back("unlock target"); }
    Log& log;
};

class LoggingDepth : public CDepthBuffer
{
public:
    explicit LoggingDepth(Log& log) : CDepthBuffer(core::size2du(16, 16)), log(log) {}
    void* lock() override
    {
        log.push_back("lock depth");
        return CDepthBuffer::lock();
    }
    void unlock() override { log.push_back("unlock depth"); }
    Log& log;
};

// Both stages share one log, so name is what tells their entries apart. The pointer is kept as
// passed, which suits the string literals used below.
class LoggingTexture : public CSoftwareTexture2
{
public:
    LoggingTexture(IImage* image, Log& log, const char* name)
        : CSoftwareTexture2(image, name, false, false), log(log), name(name)
    {
    }
    void* lock(bool readOnly) override
    {
        log.push_back(std::string("lock ") + name);
        return CSoftwareTexture2::lock(readOnly);
    }
    void unlock() override
    {
        log.push_back(std::string("unlock ") + name);
        CSoftwareTexture2::unlock();
    }
    Log& log;
    const char* name;
};

TEST(TesselLockOrder, TargetDepthStageZeroStageOne)
{
    // depth and two say whether locks of the depth buffer and of stage 1 are expected. The lambda
    // gives the one factory without a parameter the common signature. GouraudAlphaNoZ is listed
    // with depth true, whatever its name suggests.
    struct Member
    {
        ITesselShader* (*make)(IDepthBuffer*);
        bool depth, two;
    } members[] = {
        {[](IDepthBuffer*) { return createTriangleRendererTextureGouraudNoZ2(); }, false, false},
        {createTriangleRendererTextureGouraudAdd2, true, false},
        {createTriangleRendererTextureGouraudAddNoZ2, false, false},
        {createTriangleRendererTextureVertexAlpha2, true, false},
        {createTriangleRendererTextureGouraudAlpha2, true, false},
        {createTriangleRendererTextureGouraudAlphaNoZ, true, false},
        {createTriangleRendererTextureBlend, true, false},
        {createTriangleRendererTextureDetailMap2, true, true},
        {createTriangleRendererTextureLightMap2_Add, true, true},
        {createTriangleRendererTextureLightMap2_M1, true, true},
        {createTriangleRendererTextureLightMap2_M2, true, true},
        {createTriangleRendererTextureLightMap2_M4, true, true},
        {createTriangleRendererGTextureLightMap2_M4, true, true},
    };
    for (const Member& m : members) {
        Log log;
        auto* image = new LoggingImage(log);
        auto* depth = new LoggingDepth(log);
        CImage* texels = pixeltest::textures::solid(4, 4, SColor(255, 90, 90, 90));
        auto* s0 = new LoggingTexture(texels, log, "stage0");
        auto* s1 = new LoggingTexture(texels, log, "stage1");
        // This ends the test's own hold on the image; from here on the pixels are reached only
        // through s0 and s1.
        texels->releaseReference();
        ITesselShader* shader = m.make(depth);
        shader->setRenderTarget(image, core::recti(0, 0, 16, 16));
        shader->setTextureParam(0, s0, 0);
        shader->setTextureParam(1, s1, 0);
        // Binding the target and textures may lock them too, so the log is emptied to leave only
        // what drawTriangle does.
        log.clear();
        // All three vertices have y = 3, so the triangle has no height and must return before the
        // first lock.
        const STesselVertex flatA = screenVertex(1, 3), flatB = screenVertex(9, 3), flatC = screenVertex(5, 3);
        shader->drawTriangle(&flatA, &flatB, &flatC);
        EXPECT_TRUE(log.empty()) << shader->getDebugName();
        const STesselVertex a = screenVertex(0, 0), b = screenVertex(12, 0), c = screenVertex(0, 12);
        shader->drawTriangle(&a, &b, &c);
        Log expected;
        // Unlocking follows the same order as locking, not the reverse. With depth and two set the
        // list is lock target, depth, stage0, stage1, then unlock target, depth, stage0, stage1.
        for (const char* what : {"lock", "unlock"}) {
            expected.push_back(std::string(what) + " target");
            if (m.depth)
                expected.push_back(std::string(what) + " depth");
            expected.push_back(std::string(what) + " stage0");
            if (m.two)
                expected.push_back(std::string(what) + " stage1");
        }
        EXPECT_EQ(log, expected) << shader->getDebugName();
        // The shader goes first, while the textures, image and depth buffer bound to it still have
        // the test's references.
        shader->releaseReference();
        s0->releaseReference();
        s1->releaseReference();
        image->releaseReference();
        depth->releaseReference();
    }
}

} // namespace
} // namespace ulx::video

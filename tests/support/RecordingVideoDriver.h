#pragma once
// A fake video driver that makes textures from images: every
// addTextureFromImage is recorded (name, image size, the image's top-left
// pixel) and answered with a texture of the image's size that the driver
// keeps, unless failTextures is set.

#include "FakeVideoDriver.h"

#include "video/IImage.h"

#include <string>
#include <vector>

namespace ulx::video {

class SizedFakeTexture : public FakeTexture
{
public:
    SizedFakeTexture(const char* name, const core::size2du& size) : FakeTexture(name), textureSize(size) {}
    const core::size2du& requestedSize() const override { return textureSize; }
    const core::size2du& size() const override { return textureSize; }

private:
    core::size2du textureSize;
};

class RecordingVideoDriver : public FakeVideoDriver
{
public:
    struct STextureRequest
    {
        std::string name;
        core::size2du imageSize;
        SColor firstPixel;
        ITexture* texture;  // null when the request failed
    };

    std::vector<STextureRequest> textureRequests;
    bool failTextures = false;

    ~RecordingVideoDriver() override
    {
        for (const STextureRequest& r : textureRequests)
            if (r.texture)
                r.texture->releaseReference();
    }

    ITexture* addTextureFromImage(const char* name, IImage* image) override
    {
        if (!name || !image)
            return nullptr;
        ITexture* texture = failTextures ? nullptr : new SizedFakeTexture(name, image->size());
        textureRequests.push_back({name, image->size(), image->getPixel(0, 0), texture});
        return texture;
    }
};

} // namespace ulx::video

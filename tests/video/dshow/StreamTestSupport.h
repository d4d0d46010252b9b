#pragma once
// Pieces of the video stream tests: the engine timer and the media layer's
// stream clock moved together, the stream hook installed, a null driver, and
// a driver whose textures are images of a chosen format and largest size.

#include "support/FakeClock.h"
#include "support/FakeMediaClock.h"
#include "support/RecordingLogger.h"
#include "support/VideoClips.h"

#include "foundation/os/ulxOs.h"
#include "platform/media/MediaStreams.h"
#include "video/CImage.h"
#include "video/CNullDriver.h"
#include "video/ColorConversion.h"
#include "video/ITexture.h"
#include "video/IVideoStreamControl.h"
#include "video/VideoCreatorHooks.h"
#include "video/dshow/CWin32VideoStreamControlDShow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

namespace ulx::video::streamtest {

// A texture over an image it owns, in the format the driver chose, at most
// maxSize large (the image the texture is made from is cut, as a driver that
// clamps sizes would).
class ClampedImageTexture final : public ITexture
{
public:
    ClampedImageTexture(IImage* source, const char* name, EColorFormat format, const core::size2du& maxSize)
        : ITexture(name), requested(source->size())
    {
        const core::size2du size(std::min(requested.Width, maxSize.Width),
                                 std::min(requested.Height, maxSize.Height));
        image = new CImage(format, size);
        std::memset(image->lock(), 0, image->pitch() * size.Height);
        image->unlock();
    }
    ~ClampedImageTexture() override { image->releaseReference(); }

    void* lock(bool) override { return image->lock(); }
    void unlock() override { image->unlock(); }
    const core::size2du& requestedSize() const override { return requested; }
    const core::size2du& size() const override { return image->size(); }
    EDriverType driverType() const override { return EDT_NULL; }
    EColorFormat format() const override { return image->colorFormat(); }
    u32 pitch() const override { return image->pitch(); }

private:
    IImage* image;
    core::size2du requested;
};

class ImageTextureDriver final : public CNullDriver
{
public:
    ImageTextureDriver(EColorFormat format, const core::size2du& maxSize)
        : CNullDriver(nullptr, core::size2du(64, 64)), format(format), maxSize(maxSize)
    {
    }
    ITexture* createDriverTexture(IImage* image, const char* name) override
    {
        return image ? new ClampedImageTexture(image, name, format, maxSize) : nullptr;
    }

private:
    EColorFormat format;
    core::size2du maxSize;
};

// A texture pixel as a raw value of its format (16-bit formats in the low
// half).
inline u32 texel(ITexture* texture, u32 x, u32 y)
{
    const u8* p = static_cast<const u8*>(texture->lock(true)) + y * texture->pitch();
    u32 value = 0;
    std::memcpy(&value, p + x * bytesPerPixelOf(texture->format()), bytesPerPixelOf(texture->format()));
    texture->unlock();
    return value;
}

// The clip frame's pixel as the texture holds it: A8R8G8B8 exactly, other
// formats converted from it.
inline u32 expectedTexel(EColorFormat format, u32 argb)
{
    u32 out = 0;
    convertPixels(&argb, ECF_A8R8G8B8, 1, &out, format);
    return out;
}

// Texels of the width × height top-left area that differ from frame k of a
// clip of the given width; `expected` turns a clip pixel into the texel.
inline int offFrame(ITexture* texture, u32 k, u32 width, u32 height, u32 clipWidth,
                    const std::function<u32(u32)>& expected)
{
    int off = 0;
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x)
            off += texel(texture, x, y) != expected(test::clipPixel(k, x, y, clipWidth));
    return off;
}

class StreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (test::videoClipsDir().empty())
            GTEST_SKIP() << "the clips could not be made (is ffmpeg installed?)";
        previousHook = setVideoStreamCreator(&makeDShowVideoStream);
        os::setVirtualTime(10000);
    }

    void TearDown() override
    {
        setVideoStreamCreator(previousHook);
        os::media::setSixteenBitSurfaces(false);
        os::media::setSurfaceLocksFail(false);
        if (stream)
            stream->releaseReference();
    }

    // Moves the engine's virtual time and the stream clock together.
    void advance(u32 ms)
    {
        clock.advanceMs(ms);
        os::updateRealTime();
        mediaClock.advanceMs(ms);
    }

    IVideoStreamControl* open(IVideoDriver& driver, const char* clip)
    {
        fileName = test::videoClip(clip);
        if (stream)
            stream->releaseReference();
        stream = driver.createVideoStream(fileName.c_str());
        return stream;
    }

    test::FakeClock clock{1000000, 50000};
    test::FakeMediaClock mediaClock{987654321};
    test::RecordingLogger logger;
    VideoStreamCreator previousHook = nullptr;
    IVideoStreamControl* stream = nullptr;
    std::string fileName;
};

} // namespace ulx::video::streamtest

// Device creation fills the drivers' video stream hook with the stream over
// the media layer, unless a program or test installed its own.

#include "DeviceTestSupport.h"

#include "video/IVideoDriver.h"
#include "video/IVideoStreamControl.h"
#include "video/VideoCreatorHooks.h"
#include "video/dshow/CWin32VideoStreamControlDShow.h"

namespace ulx::testing {
namespace {

video::IVideoStreamControl* ownStream(video::IVideoDriver*, const char*)
{
    return nullptr;
}

class DeviceVideoStreamTest : public HeadlessDeviceTest
{
};

TEST_F(DeviceVideoStreamTest, DriverMakesVideoStreamsOnceTheDeviceExists)
{
    const video::VideoStreamCreator before = video::setVideoStreamCreator(nullptr);
    ASSERT_NE(makeDevice(EDT_NULL), nullptr);
    EXPECT_EQ(video::videoStreamCreator(), &video::makeDShowVideoStream);
    video::IVideoStreamControl* stream = device->videoDriver()->createVideoStream("intro.avi");
    ASSERT_NE(stream, nullptr);
    EXPECT_NE(dynamic_cast<video::CWin32VideoStreamControlDShow*>(stream), nullptr);
    EXPECT_STREQ(stream->fileName(), "intro.avi");
    EXPECT_EQ(stream->texture(), nullptr) << "opens nothing until played";
    stream->releaseReference();
    device->releaseReference();
    device = nullptr;

    // A program's or test's own creator is kept.
    video::setVideoStreamCreator(&ownStream);
    ASSERT_NE(makeDevice(EDT_NULL), nullptr);
    EXPECT_EQ(video::videoStreamCreator(), &ownStream);
    EXPECT_EQ(device->videoDriver()->createVideoStream("intro.avi"), nullptr);
    video::setVideoStreamCreator(before);
}

} // namespace
} // namespace ulx::testing

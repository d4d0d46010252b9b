#pragma once
// A video file played into a texture through the multimedia streaming
// objects: one sample of the primary video stream is decoded on every
// update and copied into the texture; the file's audio plays through the
// default renderer. Times are the engine's virtual time in ms.

#include "foundation/core/ulxString.h"
#include "platform/media/MediaStreams.h"
#include "video/IVideoStreamControl.h"

#include <vector>

namespace ulx::video {

class IVideoDriver;

class CWin32VideoStreamControlDShow : public IVideoStreamControl
{
public:
    // Stores the names and the defaults; opens nothing. The driver is not
    // referenced: it outlives its streams.
    CWin32VideoStreamControlDShow(IVideoDriver* driver, const char* fileName);
    ~CWin32VideoStreamControlDShow() override;

    bool play(bool loop) override;
    bool hasFinished() override;
    void stop() override;
    void pause() override;
    ITexture* texture() override { return Texture; }
    void update() override;
    const char* fileName() override { return FileName.c_str(); }

private:
    bool openStream();
    void releaseStreamObjects();
    void copyFrame(u8* target, u32 targetPitch, const os::media::SSurfaceDesc& surface);

    os::media::IAMMultiMediaStream* MultiMediaStream = nullptr;
    os::media::IMediaStream* PrimaryVideoStream = nullptr;
    os::media::IDirectDrawMediaStream* DDStream = nullptr;
    os::media::IDirectDrawStreamSample* Sample = nullptr;
    os::media::IDirectDrawSurface* Surface = nullptr;
    os::media::SRect SurfaceRect;
    // The layer opens UTF-8 names of any length, so there is no wide copy.
    core::stringc TextureName;
    u32 StartTime = 0;
    // Kept apart from the start time, which is 0 for a start at virtual
    // time 0.
    bool Started = false;
    ITexture* Texture = nullptr;
    IVideoDriver* Driver;
    bool Paused = false;
    bool Playing = false;
    bool Stopped = true;
    u32 PausePosition = 0;
    bool Loop = true;
    core::stringc FileName;
    u32 Duration = 0;
    // One row in A8R8G8B8 for textures of another format.
    std::vector<u32> Row;
};

// A new stream for the driver and the file, with one reference for the
// caller. Fits the null driver's stream hook.
IVideoStreamControl* makeDShowVideoStream(IVideoDriver* driver, const char* fileName);

} // namespace ulx::video

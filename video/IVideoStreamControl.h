#pragma once
// A video file playing into a texture of a video driver. Made by the
// driver's createVideoStream with one reference for the caller; the player
// keeps its streams, updates each once per frame and shows their textures.
// Main thread only.

#include "foundation/core/IReferenceCounted.h"

namespace ulx::video {

class ITexture;

class IVideoStreamControl : public virtual IReferenceCounted
{
public:
    // Starts, or resumes after pause; with loop set the video restarts at
    // its end. False when the file could not be opened.
    virtual bool play(bool loop) = 0;
    virtual bool hasFinished() = 0;
    // Ends playing; the next play starts from the beginning. The texture
    // stays.
    virtual void stop() = 0;
    virtual void pause() = 0;
    // The texture the frames go to, owned by the stream (and the driver's
    // list); null until the stream was opened once.
    virtual ITexture* texture() = 0;
    // Copies the frame due now into the texture.
    virtual void update() = 0;
    virtual const char* fileName() = 0;
};

} // namespace ulx::video

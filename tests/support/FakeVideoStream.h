#pragma once
// A video stream for action tests: it plays nothing, records play (with the
// loop flag), pause, stop and update, answers a settable play result and
// hands out a texture given by the test (not counted).

#include "video/IVideoStreamControl.h"

#include <string>
#include <vector>

namespace ulx::test {

class FakeVideoStream : public video::IVideoStreamControl
{
public:
    explicit FakeVideoStream(const char* fileName = "clip.avi") : FileName(fileName) {}

    bool play(bool loop) override
    {
        Calls.push_back(loop ? "play looped" : "play");
        return PlayResult;
    }
    bool hasFinished() override { return false; }
    void stop() override { Calls.push_back("stop"); }
    void pause() override { Calls.push_back("pause"); }
    video::ITexture* texture() override { return Texture; }
    void update() override { Calls.push_back("update"); }
    const char* fileName() override { return FileName.c_str(); }

    std::vector<std::string> Calls;
    bool PlayResult = true;
    video::ITexture* Texture = nullptr;
    std::string FileName;
};

} // namespace ulx::test

#pragma once
// The stream loader the test plug-ins register: it notes which plug-in made
// it, with the engine and version text that plug-in's entry was given, and
// takes files of its own made-up extension ("." and the plug-in's name),
// for which it delivers a short silent stream.

#include "sound/IAudioStream.h"
#include "sound/IAudioStreamLoader.h"
#include "sound/IFileReader.h"
#include "sound/ISoundEngine.h"

#include <cstring>
#include <string>

namespace sonavert::test {

// 8-bit mono at 8000 Hz, PluginStreamFrames frames of silence.
constexpr int PluginStreamFrames = 1234;
constexpr int PluginStreamRate = 8000;

class TestPluginStream : public IAudioStream
{
public:
    SStreamFormat getFormat() override
    {
        SStreamFormat f;
        f.channelCount = 1;
        f.frameCount = PluginStreamFrames;
        f.sampleRate = PluginStreamRate;
        f.sampleFormat = ESF_U8;
        return f;
    }
    bool seekToFrame(int frame) override
    {
        if (frame < 0 || frame > PluginStreamFrames)
            return false;
        position = frame;
        return true;
    }
    bool isSeekable() override { return true; }
    int readFrames(void* buffer, int frameCount) override
    {
        int n = PluginStreamFrames - position;
        if (frameCount < n)
            n = frameCount;
        if (n <= 0)
            return 0;
        std::memset(buffer, 0x80, static_cast<size_t>(n));
        position += n;
        return n;
    }

private:
    int position = 0;
};

class TestPluginLoader : public IAudioStreamLoader
{
public:
    TestPluginLoader(const char* plugin, ISoundEngine* engine, const char* version)
        : plugin(plugin), engine(engine), version(version ? version : "(null)"), extension("." + this->plugin)
    {
    }

    bool canLoad(const char* fileName) override { return fileName && std::strstr(fileName, extension.c_str()); }
    IAudioStream* createStream(IFileReader* reader) override
    {
        if (!reader || !canLoad(reader->getFileName()))
            return nullptr;
        return new TestPluginStream();
    }

    std::string plugin;
    ISoundEngine* engine;
    std::string version;
    std::string extension;
};

} // namespace sonavert::test

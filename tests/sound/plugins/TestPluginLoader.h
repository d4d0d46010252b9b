#pragma once
// The stream loader the test plug-ins register: it notes which plug-in made
// it, with the engine and version text that plug-in's entry was given.

#include "sound/IAudioStreamLoader.h"
#include "sound/ISoundEngine.h"

#include <string>

namespace sonavert::test {


class TestPluginLoader : public IAudioStreamLoader
{
public:
    TestPluginLoader(const char* plugin, ISoundEngine* engine, const char* version)
        : plugin(plugin), engine(engine), version(version ? version : "(null)")
    {
    }

    bool canLoad(const char*) override { return false; }
    IAudioStream* createStream(IFileReader*) override { return nullptr; }

    std::string plugin;
    ISoundEngine* engine;
    std::string version;
};

} // namespace sonavert::test

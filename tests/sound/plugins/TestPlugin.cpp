// A sound plug-in for the plug-in manager's tests: its entry registers a
// stream loader that remembers what the entry was given. Built once per
// plug-in name, told its name by SVP_TEST_PLUGIN_NAME; without
// SVP_TEST_WITH_ENTRY it has no entry point.

#include "TestPluginLoader.h"

#ifdef SVP_TEST_WITH_ENTRY
extern "C" void SonavertPluginInit(sonavert::ISoundEngine* engine, const char* version)
{
    auto* loader = new sonavert::test::TestPluginLoader(SVP_TEST_PLUGIN_NAME, engine, version);
    if (engine)
        engine->registerStreamLoader(loader);
    loader->drop();
}
#else
extern "C" int svpTestPluginWithoutEntry()
{
    return 0;
}
#endif

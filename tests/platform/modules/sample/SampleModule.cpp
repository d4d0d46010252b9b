// A shared library for the module registry's tests to load from disk.

extern "C" int sampleModuleAnswer()
{
    return 42;
}

// Mesa, EGL and dbus keep blocks until the process ends and are unloaded
// before the leak check, so their reports have no module names: they are kept
// loaded for the whole run and their own leaks are suppressed.
//
// Leak checking itself is off for each GL test program that links this file:
// LeakSanitizer's tracer now and then crashes while it walks the stacks of
// llvmpipe's worker threads at exit, which fails a test that passed.

#include <dlfcn.h>

#include <initializer_list>

extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libEGL_mesa.so\n"
           "leak:libEGL.so\n"
           "leak:libGLX_mesa.so\n"
           "leak:libGLdispatch.so\n"
           "leak:libgallium\n"
           "leak:swrast_dri.so\n"
           "leak:libLLVM\n"
           "leak:libdbus-1.so\n"
           "leak:libglapi.so\n";
}

namespace {

struct SKeepMesaLoaded
{
    SKeepMesaLoaded()
    {
        for (const char* name : {"libEGL_mesa.so.0", "libglapi.so.0", "libdbus-1.so.3",
                                 "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
            dlopen(name, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    }
};

const SKeepMesaLoaded keepMesaLoaded;

} // namespace

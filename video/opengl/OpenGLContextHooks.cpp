/*
 * Holds two pieces of state for the whole program: a replaceable function that makes contexts, and
 * a list of extension names to hide. createGLContext reads the first on every call, so a
 * replacement affects the next context made. setHiddenGLExtensions rebuilds the list that
 * isGLExtensionHidden then searches.
 */
#include "video/opengl/OpenGLContextHooks.h"

#include "platform/window/IWindowSystem.h"

#include <cstring>
#include <vector>

namespace ulx::video {

namespace {

GLContextCreator contextCreator = nullptr;

// Blank-separated, with a blank at both ends so a word matches as " word ".
std::vector<char>& hiddenNames()
{
    static std::vector<char> names;
    return names;
}

} // namespace

GLContextCreator setGLContextCreator(GLContextCreator creator)
{
    const GLContextCreator before = contextCreator;
    contextCreator = creator;
    return before;
}

os::IGLContext* createGLContext(WindowHandle window, const os::SGLPixelFormat& format)
{
    if (contextCreator)
        return contextCreator(window, format);
    return os::windowSystem().createGLContext(window, format);
}

void setHiddenGLExtensions(const char* names)
{
    std::vector<char>& hidden = hiddenNames();
    hidden.clear();
    if (!names || !*names)
        return;
    const size_t length = std::strlen(names);
    hidden.reserve(length + 2);
    hidden.push_back(' ');
    hidden.insert(hidden.end(), names, names + length);
    hidden.push_back(' ');
}

bool isGLExtensionHidden(const char* word, u32 length)
{
    const std::vector<char>& hidden = hiddenNames();
    if (hidden.empty() || length == 0)
        return false;
    const char* names = hidden.data();
    const size_t size = hidden.size();
    // The bound keeps the closing blank inside the list. With " GL_A GL_AB " (12 bytes), "GL_AB"
    // fails at 0 and matches at 5, the last start allowed; "GL_A" matches only its own entry.
    for (size_t at = 0; at + length + 2 <= size; ++at)
        if (names[at] == ' ' && names[at + length + 1] == ' ' && std::memcmp(names + at + 1, word, length) == 0)
            return true;
    return false;
}

} // namespace ulx::video

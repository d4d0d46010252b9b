/*
 * Decides where font files are written: on disk in a private folder, or in memory. Callers reach
 * the current sink through fontFileSink, ask it for its folder, create a file under that folder,
 * then write and close by the number create returned. That number belongs to the sink that issued
 * it, so a sink should not be swapped while its files are open. The disk folder is made on first
 * demand and disappears with removeFolder.
 */
#include "platform/fonts/ulxFontBackends.h"

#include "platform/process/IProcessServices.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ulx {
namespace gdi {

namespace {

IFontFileSink* installedSink = nullptr;

// Removes the plain entries of the folder (unlink never follows a link),
// then the folder.
void removeFolderAndFiles(const std::string& folder)
{
    if (folder.empty())
        return;
    if (DIR* dir = opendir(folder.c_str())) {
        const int fd = dirfd(dir);
        // The names are gathered before anything is unlinked, because changing a folder while
        // readdir walks it leaves the remaining results unspecified.
        std::vector<std::string> names;
        while (dirent* entry = readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
        }
        for (const std::string& name : names)
            unlinkat(fd, name.c_str(), 0);
        closedir(dir);
    }
    // rmdir succeeds only on an empty folder, so a subfolder, which unlinkat with flags 0 does not
    // remove, keeps the folder in place.
    rmdir(folder.c_str());
}

// The process's own sink, whose folder goes at normal exit.
CPrivateFolderFileSink& processSink()
{
    // Allocated and never deleted, so the sink object itself stays valid during exit; the exit
    // handler removes just its folder.
    static CPrivateFolderFileSink* sink = [] {
        auto* made = new CPrivateFolderFileSink();
        std::atexit([] { processSink().removeFolder(); });
        return made;
    }();
    return *sink;
}

} // namespace

IFontFileSink& fontFileSink()
{
    return installedSink ? *installedSink : processSink();
}

IFontFileSink* setFontFileSink(IFontFileSink* sink)
{
    IFontFileSink* previous = installedSink;
    installedSink = sink;
    return previous;
}

CPrivateFolderFileSink::CPrivateFolderFileSink(std::string parent) : Parent(std::move(parent)) {}

CPrivateFolderFileSink::~CPrivateFolderFileSink()
{
    removeFolder();
}

std::string CPrivateFolderFileSink::folder()
{
    // A failure is remembered: later calls return the empty name at once until removeFolder resets
    // Failed.
    if (!Folder.empty() || Failed)
        return Folder;
    std::string parent = Parent.empty() ? os::processServices().temporaryFolder() : Parent;
    if (parent.empty()) {
        Failed = true;
        return Folder;
    }
    if (parent.back() != '/')
        parent += '/';
    const std::string pattern = parent + "quindlebox-fonts-XXXXXX";
    // mkdtemp makes the folder with mode 0700 under a name nobody could
    // have planted beforehand. Fonts are loaded back by their lower-cased
    // names, so a name with capitals would be looked up in a folder anybody
    // could make: such names are thrown away.
    for (u32 attempt = 0; attempt < 1000; ++attempt) {
        // mkdtemp overwrites the X's in place, so each attempt needs a fresh, writable, terminated
        // copy of the pattern.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data()))
            break;
        // The check starts after the parent, whose own capitals are not grounds for rejection.
        const char* made = buffer.data() + parent.size();
        bool lowerCase = true;
        for (const char* p = made; *p; ++p)
            lowerCase = lowerCase && !(*p >= 'A' && *p <= 'Z');
        if (lowerCase) {
            Folder = std::string(buffer.data()) + '/';
            return Folder;
        }
        rmdir(buffer.data());
    }
    Failed = true;
    return Folder;
}

s32 CPrivateFolderFileSink::create(const char* path)
{
    const std::string inside = folder();
    // folder() ends in '/', so the prefix test cannot accept a sibling folder whose name merely
    // begins the same way. With "/t/a/" as the folder, "/t/a/x" leaves "x", while "/t/a/b/x"
    // leaves "b/x" and is refused below.
    if (inside.empty() || !path || std::strncmp(path, inside.c_str(), inside.size()) != 0)
        return -1;
    const char* name = path + inside.size();
    if (!*name || std::strchr(name, '/') || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return -1;
    const int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    return fd >= 0 ? fd : -1;
}

bool CPrivateFolderFileSink::write(s32 file, const void* data, u32 bytes)
{
    const auto* p = static_cast<const char*>(data);
    while (bytes > 0) {
        const ssize_t n = ::write(file, p, bytes);
        if (n < 0 && errno == EINTR)
            continue;
        // A short write continues with the rest; a result of 0 counts as failure, or the loop
        // might never end.
        if (n <= 0)
            return false;
        p += n;
        bytes -= static_cast<u32>(n);
    }
    return true;
}

void CPrivateFolderFileSink::close(s32 file)
{
    if (file >= 0)
        ::close(file);
}

void CPrivateFolderFileSink::removeFolder()
{
    if (!Folder.empty())
        removeFolderAndFiles(Folder.substr(0, Folder.size() - 1));
    Folder.clear();
    Failed = false;
}

s32 CMemoryFontFileSink::create(const char* path)
{
    if (Refuse || !path)
        return -1;
    // Creating a name again empties its earlier content, as truncation would.
    Files[path].clear();
    Open[Next] = path;
    return Next++;
}

bool CMemoryFontFileSink::write(s32 file, const void* data, u32 bytes)
{
    const auto open = Open.find(file);
    if (open == Open.end())
        return false;
    const auto* p = static_cast<const u8*>(data);
    std::vector<u8>& content = Files[open->second];
    content.insert(content.end(), p, p + bytes);
    return true;
}

void CMemoryFontFileSink::close(s32 file)
{
    // Ends writing through this number; the content stays in Files for inspection.
    Open.erase(file);
}

} // namespace gdi
} // namespace ulx

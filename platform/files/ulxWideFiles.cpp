/*
 * Opens and tests files whose names follow Windows habits on a file system that uses '/' and may
 * tell case apart. Wide names become UTF-8 in wideNameToUtf8; resolveHostPath then replaces each
 * part that does not exist as written by an entry that differs only in case. Nothing is cached, so
 * each lookup sees the disk as it is, and an entry can still change before it is opened.
 */
#include "platform/files/ulxWideFiles.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace ulx {
namespace os {

namespace {

// Expects a valid code point, which wideNameToUtf8 ensures by replacing lone surrogates. Example:
// 0x20AC becomes E2 82 AC.
void appendUtf8(std::string& out, u32 c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Simple case folding of the scripts documents are commonly named in; the
// file system of the authoring machine folds these the same way.
u32 foldCase(u32 c)
{
    if (c >= 'A' && c <= 'Z')
        return c + 0x20;
    if (c < 0x80)
        return c;
    // 0xD7 is the multiplication sign and has no small form.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 0x20;
    // Capitals are even here and their small letters the next odd value, so 0x100 and 0x101 both
    // give 0x101. 0x130 and 0x131 are left out because they are not such a pair.
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return c | 1u;
    // Here the capital is the odd one: 0x139 gives 0x13A.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c & 1u) ? c + 1 : c;
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2)
        return c + 0x20;
    if (c >= 0x410 && c <= 0x42F)
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    return c;
}

// Folded code points of a UTF-8 name; bytes of malformed sequences are kept
// as they are, so such names still compare exactly.
std::vector<u32> foldedName(const char* text)
{
    std::vector<u32> out;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    while (*s) {
        const u32 b = *s;
        u32 c = b;
        int extra = 0;
        if (b >= 0xF0 && b <= 0xF4) {
            c = b & 0x07;
            extra = 3;
        } else if (b >= 0xE0 && b <= 0xEF) {
            c = b & 0x0F;
            extra = 2;
        } else if (b >= 0xC2 && b <= 0xDF) {
            c = b & 0x1F;
            extra = 1;
        }
        int i = 1;
        for (; i <= extra; ++i) {
            // The closing zero fails this test as well, so a sequence cut off at the end of the
            // name is never read past.
            if ((s[i] & 0xC0) != 0x80)
                break;
            c = (c << 6) | (s[i] & 0x3F);
        }
        if (i <= extra) {
            // Malformed: keep the lead byte alone, tagged apart from code points.
            out.push_back(0x80000000u | b);
            ++s;
            continue;
        }
        out.push_back(foldCase(c));
        s += extra + 1;
    }
    return out;
}

bool entryExists(const std::string& path)
{
    // lstat does not follow links, so a dangling link counts as existing.
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The entry of `folder` whose name equals `component` but for case; the
// smallest such name when there are several, so the choice is stable.
bool findIgnoringCase(const std::string& folder, const std::string& component, std::string& found)
{
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return false;
    const std::vector<u32> wanted = foldedName(component.c_str());
    bool any = false;
    while (const dirent* e = ::readdir(dir)) {
        if (foldedName(e->d_name) != wanted)
            continue;
        // Smallest by bytes, whatever order readdir gives: "README" wins over "Readme".
        if (!any || std::strcmp(e->d_name, found.c_str()) < 0)
            found = e->d_name;
        any = true;
    }
    ::closedir(dir);
    return any;
}

} // namespace

std::string wideNameToUtf8(const wchar* name)
{
    std::string out;
    if (!name)
        return out;
    for (const wchar* p = name; *p; ++p) {
        u32 c = *p;
        // p[1] is at worst the closing zero, as *p is not zero. Example: D83D DE00 gives 0x10000 +
        // 0xF400 + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<u32>(p[1]) - 0xDC00);
            ++p;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

std::string resolveHostPath(const char* utf8Name)
{
    if (!utf8Name)
        return std::string();
    std::string path(utf8Name);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    // A name that exists as written wins over entries that differ in case.
    if (path.empty() || entryExists(path))
        return path;

    std::string built = path[0] == '/' ? "/" : "";
    size_t pos = 0;
    while (pos < path.size()) {
        const size_t slash = path.find('/', pos);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        const std::string component = path.substr(pos, end - pos);
        pos = end + 1;
        if (component.empty())
            continue;
        const std::string folder = built;
        if (!built.empty() && built.back() != '/')
            built += '/';
        // An exact match is tried before the folder is searched. If neither fits, the rest is kept
        // as typed, so a new file can be made in a resolved folder: "DATA\new.txt" with only
        // "data" present gives "data/new.txt".
        std::string found;
        if (component == "." || component == ".." || entryExists(built + component)) {
            built += component;
        } else if (findIgnoringCase(folder, component, found)) {
            built += found;
        } else {
            // Nothing matches: the rest stays as written.
            built += path.substr(end - component.size());
            return built;
        }
    }
    // The loop drops a trailing '/', so it is put back.
    if (path.back() == '/' && (built.empty() || built.back() != '/'))
        built += '/';
    return built;
}

std::FILE* openUtf8File(const char* name, const char* mode)
{
    if (!name || !*name || !mode)
        return nullptr;
    const std::string host = resolveHostPath(name);
    struct stat st;
    // On POSIX systems fopen can open a folder for reading and fail only at the first read, so
    // folders are refused here.
    if (::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EACCES;
        return nullptr;
    }
    return std::fopen(host.c_str(), mode);
}

std::FILE* openWideFile(const wchar* name, const char* mode)
{
    if (!name || !*name)
        return nullptr;
    return openUtf8File(wideNameToUtf8(name).c_str(), mode);
}

bool wideFileExists(const wchar* name)
{
    if (!name || !*name)
        return false;
    // Folders count as existing here too, though openWideFile refuses them.
    return entryExists(resolveHostPath(wideNameToUtf8(name).c_str()));
}

} // namespace os
} // namespace ulx

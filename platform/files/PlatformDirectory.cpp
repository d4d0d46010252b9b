/*
 * Serves directory requests for UTF-8 names that may use '\' or '/'. Calls that reach the disk
 * first send the name through resolveHostPath, which finds existing entries ignoring case, while
 * fullPath and relativePathTo compute on the text and split it with splitComponents. Results for a
 * caller's buffer leave through copyOut, failures through fail. The shared state is the process's
 * current directory: changeCurrentDirectory moves it, and relative names in later disk calls and
 * in fullPath then start there.
 */
#include "platform/files/PlatformDirectory.h"

#include "platform/files/ulxWideFiles.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace ulx {
namespace os {

namespace {

bool copyOut(const std::string& text, char* buffer, u32 bufferSize)
{
    if (!buffer || bufferSize == 0)
        return false;
    // The closing zero needs room too: a text of 4 bytes fits a buffer of 5, not one of 4.
    if (text.size() >= bufferSize) {
        buffer[0] = 0;
        return false;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

bool fail(char* buffer, u32 bufferSize)
{
    if (buffer && bufferSize)
        buffer[0] = 0;
    return false;
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Empty parts are dropped, so doubled, leading and trailing separators vanish: "a//b\" from 0
// gives "a" and "b".
std::vector<std::string> splitComponents(const std::string& path, size_t from)
{
    std::vector<std::string> parts;
    size_t i = from;
    while (i < path.size()) {
        while (i < path.size() && isSeparator(path[i]))
            ++i;
        const size_t start = i;
        while (i < path.size() && !isSeparator(path[i]))
            ++i;
        if (i > start)
            parts.push_back(path.substr(start, i - start));
    }
    return parts;
}

bool currentDirectoryText(std::string& out)
{
    std::vector<char> buffer(4096);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size())) {
            out = buffer.data();
            return true;
        }
        // ERANGE means the buffer was too small, so it doubles from 4096 bytes; the last try has 2
        // MiB. More room would not cure another error.
        if (errno != ERANGE || buffer.size() > (1u << 20))
            return false;
        buffer.resize(buffer.size() * 2);
    }
}

// A root the two sides of a relative path must share: a drive ("c:"), a
// server share ("//server/share") or the file-system root ("/"); empty for a
// relative path.
std::string rootOf(const std::string& path, size_t& rest)
{
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'))) {
        rest = 2;
        return std::string(1, static_cast<char>(path[0] | 0x20)) + ":";
    }
    if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
        const std::vector<std::string> parts = splitComponents(path, 2);
        std::string root = "//";
        size_t taken = 0;
        for (size_t i = 0; i < parts.size() && i < 2; ++i, ++taken)
            root += (i ? "/" : "") + parts[i];
        // Skip what the server and share took.
        size_t pos = 2;
        // Measured on the original text because root has lost doubled separators: for
        // "//srv//share/x" root has 11 characters but rest becomes 12.
        for (size_t i = 0; i < taken; ++i) {
            while (pos < path.size() && isSeparator(path[pos]))
                ++pos;
            while (pos < path.size() && !isSeparator(path[pos]))
                ++pos;
        }
        rest = pos;
        for (char& c : root)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 0x20);
        return root;
    }
    if (!path.empty() && isSeparator(path[0])) {
        rest = 1;
        return "/";
    }
    rest = 0;
    return std::string();
}

// Bytes beyond ASCII must match exactly, unlike in the lookups of resolveHostPath, which fold more
// scripts.
bool equalIgnoringAsciiCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x + 0x20);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y + 0x20);
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

bool currentDirectory(char* buffer, u32 bufferSize)
{
    std::string cwd;
    if (!currentDirectoryText(cwd))
        return fail(buffer, bufferSize);
    return copyOut(cwd, buffer, bufferSize);
}

bool changeCurrentDirectory(const char* path)
{
    if (!path || !*path)
        return false;
    return ::chdir(resolveHostPath(path).c_str()) == 0;
}

bool fullPath(const char* path, char* buffer, u32 bufferSize)
{
    if (!path || !*path)
        return fail(buffer, bufferSize);
    std::string input(path);
    std::string base;
    if (!isSeparator(input[0])) {
        if (!currentDirectoryText(base))
            return fail(buffer, bufferSize);
    }
    std::vector<std::string> parts;
    // For an absolute input base is empty and adds no parts. With the current directory "/home/u",
    // "..\a\.\b" pops "u" and gives "/home/a/b".
    for (const std::string* text : {&base, &input}) {
        for (const std::string& part : splitComponents(*text, 0)) {
            if (part == ".")
                continue;
            if (part == "..") {
                if (!parts.empty())
                    parts.pop_back();
                continue;
            }
            parts.push_back(part);
        }
    }
    std::string result;
    for (const std::string& part : parts)
        result += "/" + part;
    // When ".." has removed every part the result is the root itself, which must not get a second
    // '/' from the trailing-separator case.
    if (result.empty())
        result = "/";
    else if (isSeparator(input.back()))
        result += "/";
    return copyOut(result, buffer, bufferSize);
}

int makeDirectory(const char* path)
{
    if (!path || !*path)
        return ENOENT;
    // Makes one level only, so the parent must exist. Because the name is resolved first, asking
    // for "Data" beside an existing "data" gives EEXIST, not a second folder.
    if (::mkdir(resolveHostPath(path).c_str(), 0777) == 0)
        return 0;
    return errno;
}

bool isDirectory(const char* path)
{
    if (!path || !*path)
        return false;
    struct stat st;
    return ::stat(resolveHostPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(const char* path)
{
    if (!path || !*path)
        return false;
    struct stat st;
    return ::stat(resolveHostPath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool listDirectory(const char* path, std::vector<SDirectoryEntry>& entries)
{
    entries.clear();
    const std::string folder = resolveHostPath(path && *path ? path : ".");
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    while (const dirent* d = ::readdir(dir)) {
        SDirectoryEntry entry;
        entry.name = d->d_name;
        struct stat st;
        const std::string full = folder + "/" + entry.name;
        // stat follows links. An entry it cannot reach, such as a dangling link, is still listed,
        // with size 0 and not as a folder.
        if (::stat(full.c_str(), &st) == 0) {
            entry.isDirectory = S_ISDIR(st.st_mode);
            entry.size = st.st_size > INT32_MAX ? INT32_MAX : static_cast<s32>(st.st_size);
        }
        entries.push_back(entry);
    }
    ::closedir(dir);
    return true;
}

// Example with two file names: from "C:\a\b\f.txt" to "c:\A\c\g.txt" share the root "c:" and one
// folder. Leaving "b" takes one "..", then the rest of `to` follows: "../c/g.txt".
bool relativePathTo(char* buffer, u32 bufferSize, const char* from, bool fromIsFolder, const char* to,
                    bool toIsFolder)
{
    if (!from || !to)
        return fail(buffer, bufferSize);
    const std::string fromText(from), toText(to);
    size_t fromRest = 0, toRest = 0;
    const std::string fromRoot = rootOf(fromText, fromRest);
    const std::string toRoot = rootOf(toText, toRest);
    if (fromRoot != toRoot)
        return fail(buffer, bufferSize);

    std::vector<std::string> fromParts = splitComponents(fromText, fromRest);
    const std::vector<std::string> toParts = splitComponents(toText, toRest);
    if (!fromIsFolder && !fromParts.empty())
        fromParts.pop_back();
    // The common part is found among the folders of `to`; its file name
    // always follows.
    const size_t toFolders = !toIsFolder && !toParts.empty() ? toParts.size() - 1 : toParts.size();

    size_t common = 0;
    while (common < fromParts.size() && common < toFolders && equalIgnoringAsciiCase(fromParts[common], toParts[common]))
        ++common;
    // Rooted paths may go on with no common folder, since they meet at the root: folders "/a" and
    // "/b" give "../b".
    if (fromRoot.empty() && common == 0)
        return fail(buffer, bufferSize); // nothing in common to start from

    std::string result;
    for (size_t i = common; i < fromParts.size(); ++i)
        result += result.empty() ? ".." : "/..";
    // No step up is needed when `to` lies in or below the starting folder, giving "./sub/f".
    if (result.empty())
        result = ".";
    for (size_t i = common; i < toParts.size(); ++i)
        result += "/" + toParts[i];
    if (!copyOut(result, buffer, bufferSize))
        return fail(buffer, bufferSize);
    return true;
}

} // namespace os
} // namespace ulx

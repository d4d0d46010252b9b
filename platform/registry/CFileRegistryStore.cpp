/*
 * Keeps registry values in one file per key below a single folder. Both reading and writing turn
 * the key path into a file name, load that file and parse it into a list of values; reading then
 * searches the list, while writing changes it and puts a whole new file in place. A write holds
 * the folder's lock from before the load until after the rename, and that order keeps concurrent
 * writers from undoing each other. registryStore() hands out the installed store or, failing that,
 * one built for the user's own folder.
 */
#include "platform/registry/CFileRegistryStore.h"

#include "foundation/os/ulxOs.h"
#include "platform/registry/ulxRegistryKeyFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ulx {
namespace os {

namespace {

// Shared by all stores of the process; null outside tests.
void (*writeHook)(CFileRegistryStore::EWriteStage) = nullptr;

IRegistryStore* installedStore = nullptr;

// The reason in the hint comes from errno, so call this before anything else can change it.
void logFailure(const char* text, const char* keyPath)
{
    const std::string hint = std::string(keyPath ? keyPath : "") + " (" + std::strerror(errno) + ")";
    logMessageWithHint(text, hint.c_str(), ELL_ERROR);
}

// Owns one descriptor and closes it on every way out of a scope; a negative number stands for
// none. Copying is barred because two owners would close the same number twice.
class CFileDescriptor
{
public:
    explicit CFileDescriptor(int fd = -1) : fd(fd) {}
    ~CFileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    int get() const { return fd; }
    // Gives up ownership: the caller must close the result, and the destructor then does nothing.
    int release()
    {
        const int result = fd;
        fd = -1;
        return result;
    }

private:
    int fd;
};

// Makes the folder and its missing parents, private to the user.
bool makeFolders(const std::string& path)
{
    // Walks the path from the top, since mkdir makes one level at a time: "/a/b" gives "/a", then
    // "/a/b". The search starts at 1 to pass over the leading slash, and a level that already
    // exists is no failure.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    // EEXIST is also reported when a plain file has the name, so the result is checked to be a
    // folder.
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// write may take fewer bytes than offered, so each pass moves on by what was taken: if 60 of 100
// bytes go out, the next pass offers the last 40.
bool writeAll(int fd, const char* bytes, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

enum EReadResult { ERR_MISSING, ERR_READ, ERR_FAILED };

// The contents of a key file. A file that is missing is ERR_MISSING; one
// that cannot be read or is too large to be a key file is ERR_FAILED.
EReadResult readKeyFile(const std::string& path, std::string& contents)
{
    CFileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        return errno == ENOENT ? ERR_MISSING : ERR_FAILED;
    struct stat info;
    // The size is checked before the buffer is made, so a file over the limit costs no memory.
    // fstat asks about the open descriptor, which is the very file read below, even if the path is
    // replaced meanwhile.
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        static_cast<u64>(info.st_size) > REGISTRY_MAX_KEY_FILE_SIZE) {
        // A wrong kind or size sets no errno by itself, and the callers log errno.
        errno = EFBIG;
        return ERR_FAILED;
    }
    contents.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < contents.size()) {
        const ssize_t got = ::read(file.get(), &contents[done], contents.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    contents.resize(done);
    return ERR_READ;
}

} // namespace

IRegistryStore& registryStore()
{
    if (installedStore)
        return *installedStore;
    // The folder is settled at the first call that finds no replacement installed; later changes
    // to the environment do not move it.
    static CFileRegistryStore userStore(CFileRegistryStore::userStoreFolder());
    return userStore;
}

IRegistryStore* setRegistryStore(IRegistryStore* store)
{
    IRegistryStore* previous = installedStore;
    installedStore = store;
    return previous;
}

void CFileRegistryStore::setWriteHookForTesting(void (*hook)(EWriteStage stage))
{
    writeHook = hook;
}

std::string CFileRegistryStore::userStoreFolder()
{
    std::string base;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // The base-directory rules ignore a relative setting.
    if (config && config[0] == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            // Without a usable HOME, the user database is asked for the home folder.
            const passwd* user = ::getpwuid(::getuid());
            home = user ? user->pw_dir : nullptr;
        }
        if (!home || home[0] != '/')
            return std::string();
        base = std::string(home) + "/.config";
    }
    // Drops trailing slashes but keeps a lone "/": "/cfg//" becomes "/cfg".
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/quindlebox/registry";
}

CFileRegistryStore::CFileRegistryStore(std::string folder) : storeFolder(std::move(folder))
{
    while (storeFolder.size() > 1 && storeFolder.back() == '/')
        storeFolder.pop_back();
}

// Takes no lock: a writer swaps whole files by rename, so the open gets either the old contents or
// the new. The outputs are set only once the name matches, which leaves them untouched whenever
// false is returned.
bool CFileRegistryStore::readValue(const char* keyPath, const char* valueName, std::string& data,
                                   ERegistryValueType* type)
{
    const std::string fileName = registryKeyFileName(keyPath);
    if (fileName.empty() || storeFolder.empty())
        return false;
    std::string contents;
    const std::string path = storeFolder + "/" + fileName;
    const EReadResult result = readKeyFile(path, contents);
    // A key that was never written is an ordinary answer and is not logged, unlike one that fails
    // to read or parse.
    if (result == ERR_MISSING)
        return false;
    if (result == ERR_FAILED) {
        logFailure("Could not read registry key", keyPath);
        return false;
    }
    std::vector<SRegistryValue> values;
    const char* error = nullptr;
    if (!parseRegistryKeyFile(contents.data(), contents.size(), values, &error)) {
        logMessageWithHint("Could not read damaged registry key", (std::string(keyPath) + " (" + error + ")").c_str(),
                           ELL_ERROR);
        return false;
    }
    const std::string name(valueName ? valueName : "");
    for (const SRegistryValue& value : values) {
        if (sameRegistryName(value.name, name)) {
            data = value.data;
            if (type)
                *type = value.type;
            return true;
        }
    }
    return false;
}

bool CFileRegistryStore::writeValue(const char* keyPath, const char* valueName, ERegistryValueType type,
                                    const void* data, s32 size)
{
    const std::string fileName = registryKeyFileName(keyPath);
    if (fileName.empty()) {
        logMessage("Could not write registry value: no key path or one too long", ELL_ERROR);
        return false;
    }
    const std::string name(valueName ? valueName : "");
    // Null data is accepted only with size 0. The name, type and dword checks match those of the
    // parser, which would refuse the whole key at the next read if one bad value were stored.
    if (name.size() > REGISTRY_MAX_NAME_LENGTH || size < 0 || (size > 0 && !data) ||
        (type != ERVT_STRING && type != ERVT_DWORD) || (type == ERVT_DWORD && size != 4)) {
        logMessageWithHint("Could not write registry value: bad name, type or size", keyPath, ELL_ERROR);
        return false;
    }
    if (storeFolder.empty() || !makeFolders(storeFolder)) {
        logFailure("Could not make the registry folder for key", keyPath);
        return false;
    }

    // One writer at a time per store, so a read-change-write never drops a
    // value another process wrote in between.
    CFileDescriptor folderLock(::open(storeFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderLock.get() < 0) {
        logFailure("Could not open the registry folder for key", keyPath);
        return false;
    }
    // Waits while another writer holds the folder. The lock belongs to this open descriptor, so it
    // lasts until folderLock closes on return, after the rename. A signal only restarts the wait.
    while (::flock(folderLock.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            logFailure("Could not lock the registry folder for key", keyPath);
            return false;
        }
    }

    const std::string path = storeFolder + "/" + fileName;
    std::vector<SRegistryValue> values;
    std::string contents;
    const EReadResult result = readKeyFile(path, contents);
    if (result == ERR_FAILED) {
        // Replacing what cannot be read would lose it for good.
        logFailure("Could not read registry key before writing", keyPath);
        return false;
    }
    const char* error = nullptr;
    // A missing file leaves the list empty and so creates the key. Contents that do not parse are
    // given up: the key is written anew with just this value, so one damaged file does not block
    // writes forever.
    if (result == ERR_READ && !parseRegistryKeyFile(contents.data(), contents.size(), values, &error)) {
        logMessageWithHint("Replacing damaged registry key", (std::string(keyPath) + " (" + error + ")").c_str(),
                           ELL_WARNING);
        values.clear();
    }

    const std::string bytes(static_cast<const char*>(data), static_cast<size_t>(size));
    bool replaced = false;
    // Only type and data change, so writing "VOLUME" over a stored "Volume" keeps the spelling
    // "Volume".
    for (SRegistryValue& value : values) {
        if (sameRegistryName(value.name, name)) {
            value.type = type;
            value.data = bytes;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        values.push_back(SRegistryValue{name, type, bytes});
    const std::string newContents = serializeRegistryKeyFile(values);
    // Checked before any file is made, because a reader refuses a key file above this limit.
    if (newContents.size() > REGISTRY_MAX_KEY_FILE_SIZE) {
        logMessageWithHint("Could not write registry value: the key would grow too large", keyPath, ELL_ERROR);
        return false;
    }

    // The temporary file lies in the store's folder because rename can replace a file in one step
    // only within one file system. Its name does not end in ".key", so one left by a crash is
    // never read as a key.
    std::string temporaryPath = path + ".tmp.XXXXXX";
    std::vector<char> pathBuffer(temporaryPath.begin(), temporaryPath.end());
    pathBuffer.push_back('\0');
    CFileDescriptor temporary(::mkostemp(pathBuffer.data(), O_CLOEXEC));
    if (temporary.get() < 0) {
        logFailure("Could not make a temporary file for registry key", keyPath);
        return false;
    }
    // mkostemp has replaced the X's in the buffer; the rename and the clean-up need that real
    // name.
    temporaryPath = pathBuffer.data();

    // Split in two only to give the hook a point with a partial file on disk; 25 bytes go out as
    // 12 and 13.
    const size_t half = newContents.size() / 2;
    bool written = writeAll(temporary.get(), newContents.data(), half);
    if (written && writeHook)
        writeHook(EWS_TEMPORARY_HALF_WRITTEN);
    // The contents must be on disk before the rename is, or a power loss could leave the key's
    // name on an empty or partial file.
    written = written && writeAll(temporary.get(), newContents.data() + half, newContents.size() - half) &&
              ::fsync(temporary.get()) == 0;
    // Closed by hand because close can still report a failed write; release() keeps the destructor
    // from closing the number again.
    const int closed = ::close(temporary.release());
    if (!written || closed != 0) {
        logFailure("Could not write registry key", keyPath);
        ::unlink(temporaryPath.c_str());
        return false;
    }
    if (writeHook)
        writeHook(EWS_BEFORE_RENAME);
    if (::rename(temporaryPath.c_str(), path.c_str()) != 0) {
        logFailure("Could not replace registry key", keyPath);
        ::unlink(temporaryPath.c_str());
        return false;
    }
    // The rename itself must reach the disk for the new value to survive.
    ::fsync(folderLock.get());
    return true;
}

} // namespace os
} // namespace ulx

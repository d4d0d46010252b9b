#include "platform/modules/ulxModules.h"

#include "platform/files/PlatformDirectory.h"
#include "platform/files/ulxWideFiles.h"

#include <dlfcn.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ulx {
namespace os {

class CModule
{
public:
    std::vector<std::pair<std::string, ModuleEntryPoint>> table;
    void* library = nullptr; // from dlopen; null for a registered module
};

namespace {

struct SRegistry
{
    std::mutex lock;
    // Every module ever handed out lives until the process ends.
    std::vector<std::unique_ptr<CModule>> modules;
    std::vector<std::pair<std::string, CModule*>> registered;
};

SRegistry& registry()
{
    static SRegistry instance;
    return instance;
}

std::string foldedName(const char* name)
{
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 0x20);
    return folded;
}

CModule* findRegistered(SRegistry& r, const std::string& folded)
{
    for (auto& [name, module] : r.registered)
        if (name == folded)
            return module;
    return nullptr;
}

bool hasFolder(const char* name)
{
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\')
            return true;
    return false;
}

} // namespace

void registerModule(const char* fileName, const SModuleEntry* entries, u32 entryCount)
{
    if (!fileName || !*fileName)
        return;
    auto module = std::make_unique<CModule>();
    for (u32 i = 0; entries && i < entryCount; ++i)
        if (entries[i].name)
            module->table.emplace_back(entries[i].name, entries[i].address);

    SRegistry& r = registry();
    const std::lock_guard<std::mutex> hold(r.lock);
    const std::string folded = foldedName(fileName);
    CModule* added = module.get();
    r.modules.push_back(std::move(module));
    for (auto& [name, existing] : r.registered)
        if (name == folded) {
            existing = added;
            return;
        }
    r.registered.emplace_back(folded, added);
}

void unregisterModule(const char* fileName)
{
    if (!fileName)
        return;
    SRegistry& r = registry();
    const std::lock_guard<std::mutex> hold(r.lock);
    const std::string folded = foldedName(fileName);
    for (auto it = r.registered.begin(); it != r.registered.end(); ++it)
        if (it->first == folded) {
            r.registered.erase(it);
            return;
        }
}

ModuleHandle loadModule(const char* fileName)
{
    if (!fileName || !*fileName)
        return nullptr;
    SRegistry& r = registry();
    std::unique_lock<std::mutex> hold(r.lock);
    if (CModule* module = findRegistered(r, foldedName(fileName)))
        return module;
    // A library's initialisers may load modules themselves.
    hold.unlock();

    // dlopen takes a bare name as a search along the library path, in exact
    // case, and matches a relative path against the names of libraries
    // loaded before (from other folders, maybe): give it the absolute path
    // of the file, a bare name being looked for in the working folder.
    std::string path = resolveHostPath(fileName);
    if (!hasFolder(fileName))
        path = "./" + path;
    std::vector<char> absolute(path.size() + 4096);
    if (!fullPath(path.c_str(), absolute.data(), static_cast<u32>(absolute.size())))
        return nullptr;
    void* library = ::dlopen(absolute.data(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        ::dlerror();
        return nullptr;
    }
    hold.lock();
    for (const auto& module : r.modules)
        if (module->library == library) {
            // dlopen counted a second reference; the library stays loaded
            // for good either way.
            return module.get();
        }
    auto module = std::make_unique<CModule>();
    module->library = library;
    r.modules.push_back(std::move(module));
    return r.modules.back().get();
}

ModuleEntryPoint findModuleEntry(ModuleHandle module, const char* entryName)
{
    if (!module || !entryName)
        return nullptr;
    if (!module->library) {
        for (const auto& [name, address] : module->table)
            if (name == entryName)
                return address;
        return nullptr;
    }
    ::dlerror();
    void* address = ::dlsym(module->library, entryName);
    return reinterpret_cast<ModuleEntryPoint>(address);
}

} // namespace os
} // namespace ulx

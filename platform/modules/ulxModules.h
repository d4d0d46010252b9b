#pragma once
// Stand-in for LoadLibraryA and GetProcAddress: the one registry of pieces
// the program loads at run time. A module registered under a file name (a
// built-in stand-in, or a fake in tests) answers for that name in any
// letter case; any other name is loaded from disk as a shared library.
// Modules are never unloaded. Safe to call from any thread.

#include "foundation/core/ulxTypes.h"

namespace ulx {
namespace os {

// What GetProcAddress hands out: cast to the entry's real type before calling.
using ModuleEntryPoint = void (*)();

struct SModuleEntry
{
    const char* name;
    ModuleEntryPoint address;
};

class CModule;
using ModuleHandle = CModule*;

// Registers (or replaces) the module of that file name with a copy of its
// table of named entries. Handles given out before stay valid and keep the
// table they were given.
void registerModule(const char* fileName, const SModuleEntry* entries, u32 entryCount);

// Takes the name out of the registry; later loads of it look on disk.
void unregisterModule(const char* fileName);

// Like LoadLibraryA: the registered module of that name, else the shared
// library of that file. A name without a folder is looked for in the
// working folder only (in any letter case), not along the library path;
// '\' separates like '/'. Null when neither exists or the file is no
// loadable library (another machine's, a text file, a folder).
ModuleHandle loadModule(const char* fileName);

// Like GetProcAddress: the entry of that exact name, or null.
ModuleEntryPoint findModuleEntry(ModuleHandle module, const char* entryName);

} // namespace os
} // namespace ulx

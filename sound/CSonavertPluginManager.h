#pragma once
// Finds and loads sound plug-ins: libraries whose lower-cased names have at
// least 8 characters, start with "svp" and contain ".dll", in the program's
// folder and the working folder, or in a folder given later. Each exports
// SonavertPluginInit, called with the engine and the library's version
// text, through which it may register stream loaders or file factories.
// Made for one scan on the owner's thread; the scan changes the process's
// working folder while it runs.

#include "sound/IRefCounted.h"
#include "sound/svArray.h"
#include "sound/svString.h"

namespace sv_internal::io {
class IFileSystem;
}

namespace sonavert {

class ISoundEngine;

// The entry point every plug-in exports (extern "C", undecorated).
using SonavertPluginInitFunction = void (*)(ISoundEngine* engine, const char* version);
constexpr const char* pluginEntryName = "SonavertPluginInit";
constexpr const char* pluginVersionText = "1.5.0";

class CSonavertPluginManager : public virtual IRefCounted
{
public:
    // The engine is not grabbed; the file system is.
    CSonavertPluginManager(ISoundEngine* engine, sv_internal::io::IFileSystem* fileSystem);
    ~CSonavertPluginManager() override;

    // Loads the library of that name and calls its entry point, unless this
    // manager tried the name before. Failures are logged and skipped.
    void loadPlugin(const char* fileName);

    // Every plug-in name of the working folder, lower-cased.
    void scanCurrentFolder();

    // The program's folder (when it differs from the working folder), then
    // the working folder, which is current again afterwards.
    void loadDefaultPlugins();

    // The plug-ins of the folder; false, with the working folder unchanged,
    // when there is no folder or it cannot be entered.
    bool loadPluginsFromFolder(const char* folder);

private:
    ISoundEngine* engine;
    sv_internal::io::IFileSystem* fileSystem;
    array<stringc> triedNames;
};

} // namespace sonavert

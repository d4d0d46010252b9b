/*
 * Loads plug-in libraries and hands each the engine through its entry point. The two folder
 * methods switch the working folder, let scanCurrentFolder pick matching names and pass them to
 * loadPlugin, then switch back. The names tried are shared by all scans of one manager, and the
 * working folder is process state, so the change back must follow the scan.
 */
#include "sound/CSonavertPluginManager.h"

#include "platform/modules/ulxModules.h"
#include "platform/process/IProcessServices.h"
#include "sound/IFileList.h"
#include "sound/IFileSystem.h"
#include "sound/svLog.h"

#include <string>

namespace sonavert {

CSonavertPluginManager::CSonavertPluginManager(ISoundEngine* engine, sv_internal::io::IFileSystem* fileSystem)
    : engine(engine), fileSystem(fileSystem)
{
    if (fileSystem)
        fileSystem->grab();
}

CSonavertPluginManager::~CSonavertPluginManager()
{
    if (fileSystem)
        fileSystem->drop();
}

void CSonavertPluginManager::loadPlugin(const char* fileName)
{
    if (!fileName)
        return;
    const stringc name(fileName);
    if (triedNames.linearSearch(name) != -1)
        return;
    // Noted before loading, so a library that fails is not tried again. Names from a scan carry no
    // folder, so an equal name in a second folder counts as tried too.
    triedNames.pushBack(name);

    ulx::os::ModuleHandle library = ulx::os::loadModule(fileName);
    if (!library) {
        sv_internal::logMessageDetail("Could not load plugin", fileName, 2);
        return;
    }
    const auto init =
        reinterpret_cast<SonavertPluginInitFunction>(ulx::os::findModuleEntry(library, pluginEntryName));
    if (!init) {
        sv_internal::logMessageDetail("Could not find function 'SonavertPluginInit' in plugin", fileName, 2);
        return;
    }
    init(engine, pluginVersionText);
    sv_internal::logMessageDetail("Loaded plugin", fileName, 0);
}

void CSonavertPluginManager::scanCurrentFolder()
{
    if (!fileSystem)
        return;
    sv_internal::io::IFileList* list = fileSystem->createFileList();
    if (!list)
        return;
    for (int i = 0; i < list->getCount(); ++i) {
        stringc name(list->getName(i));
        name.toLower();
        // Eight characters are one more than "svp" and ".dll" together: "svp.dll" is refused,
        // "svpa.dll" passes. The extension may stand anywhere, so "svpa.dll.bak" passes as well.
        if (name.length() >= 8 && name.find("svp") == 0 && name.find(".dll") != -1)
            loadPlugin(name.c_str());
    }
    list->drop();
}

// The program's folder is scanned first, so its copy of a plug-in wins over one of the same name
// in the working folder.
void CSonavertPluginManager::loadDefaultPlugins()
{
    if (!fileSystem)
        return;
    // Copied: the file system's buffer changes with the next query.
    const stringc working(fileSystem->getWorkingFolder());
    if (working.length() == 0) {
        // Without a way back, no folder is changed.
        scanCurrentFolder();
        return;
    }
    const std::string program = ulx::os::processServices().executablePath();
    const stringc programFolder = fileSystem->getFolderPart(program.c_str());
    // The folder part ends with a separator and the working folder does
    // not: the same folder is scanned twice, its plug-ins loaded once.
    if (!programFolder.equals(working) && fileSystem->changeWorkingFolder(programFolder.c_str()))
        scanCurrentFolder();
    fileSystem->changeWorkingFolder(working.c_str());
    scanCurrentFolder();
}

bool CSonavertPluginManager::loadPluginsFromFolder(const char* folder)
{
    if (!fileSystem || !folder)
        return false;
    const stringc working(fileSystem->getWorkingFolder());
    if (working.length() == 0 || !fileSystem->changeWorkingFolder(folder))
        return false;
    scanCurrentFolder();
    fileSystem->changeWorkingFolder(working.c_str());
    // Also the answer when the folder held no plug-ins or none of them loaded.
    return true;
}

} // namespace sonavert

#pragma once
// The sound library's file system over the disk and registered factories.

#include "sound/IFileSystem.h"
#include "sound/svArray.h"

namespace sv_internal::io {

class CFileSystem : public IFileSystem
{
public:
    ~CFileSystem() override;

    sonavert::IFileReader* openFile(const char* fileName) override;
    sonavert::stringc getFolderPart(const char* path) override;
    sonavert::stringc getNamePart(const char* path) override;
    const char* getWorkingFolder() override;
    bool changeWorkingFolder(const char* path) override;
    bool createFolder(const char* path) override;
    bool fileExists(const char* fileName) override;
    void addFileFactory(sonavert::IFileFactory* factory) override;
    IFileList* createFileList() override;

private:
    sonavert::array<sonavert::IFileFactory*> factories;
    // Room for any Linux path.
    char workingFolder[4096] = {};
};

} // namespace sv_internal::io

/*
 * Declares the object through which files are opened, written, listed and tested, along with the
 * XML and attribute objects that go with them. The three arrays filled by the add methods form the
 * search path that reading and existence checks walk before the disk. The create methods that
 * return a pointer leave it to the caller to release.
 */
#pragma once
// The engine's file system (see IFileSystem).

#include "foundation/core/ulxArray.h"
#include "foundation/io/IFileSystem.h"

namespace ulx::io {

class CZipReader;
class CPakReader;
class CUnZipReader;

class CFileSystem : public IFileSystem
{
public:
    CFileSystem();
    ~CFileSystem() override;

    IReadFile* createReadFile(const char* fileName) override;
    // The block is handed to the new reader; with deleteMemoryWhenDropped it must come from new
    // u8[], as the reader then frees it.
    IReadFile* createMemoryReadFile(void* memory, s32 length, const char* fileName,
                                    bool deleteMemoryWhenDropped) override;
    IWriteFile* createWriteFile(const char* fileName, bool update = false) override;

    bool addZipArchive(const char* fileName, bool ignoreCase = true, bool ignorePaths = true) override;
    bool addFolderArchive(const char* folderName, bool ignoreCase = true, bool ignorePaths = true) override;
    bool addPakArchive(const char* fileName, bool ignoreCase = true, bool ignorePaths = true) override;

    const char* workingDirectory() override;
    bool changeWorkingDirectory(const char* folderName) override;
    core::stringc absolutePath(const core::stringc& fileName) const override;
    core::stringc fileDirectory(const core::stringc& fileName) const override;
    core::stringc fileBaseName(const core::stringc& path, bool keepExtension = true) const override;

    IFileList* createFileList() override;

    bool exists(const core::stringc& fileName) override;
    bool exists(const char* fileName) override;

    IXMLReader* createXMLReader(IReadFile* file) override;
    IXMLReader* createXMLReader(const char* fileName) override;
    IXMLCharReader* createCharXMLReader(IReadFile* file) override;
    IXMLCharReader* createCharXMLReader(const char* fileName) override;

    IXMLWriter* createXMLWriter(IWriteFile* file) override;
    IXMLWriter* createXMLWriter(const char* fileName) override;

    IAttributes* createEmptyAttributes(video::IVideoDriver* driver = nullptr) override;

    bool createDirectory(const char* folderName) override;

private:
    // One reference is held on each entry of these arrays and released in the destructor; nothing
    // is removed before then.
    core::array<CZipReader*> ZipFileSystems;
    core::array<CPakReader*> PakFileSystems;
    core::array<CUnZipReader*> UnZipFileSystems;
    // Backs the pointer returned by workingDirectory.
    char WorkingDirectory[1024];
};

} // namespace ulx::io

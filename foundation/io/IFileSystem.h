#pragma once
// The one object through which the engine opens files by name: zip, pak and
// folder archives are searched, in that order of kinds and in the order they
// were added, before the disk. Also the path helpers, the folder listing and
// the factory of XML readers and writers. Main thread only.
//
// Every object returned carries one reference for the caller.

#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/ulxString.h"
#include "foundation/core/ulxTypes.h"
#include "foundation/io/IUlxXMLReader.h"

namespace ulx {
namespace video {
class IVideoDriver;
}
namespace io {

class IReadFile;
class IWriteFile;
class IFileList;
class IXMLWriter;
class IAttributes;

class IFileSystem : public virtual IReferenceCounted
{
public:
    // The first archive that holds the name, else the disk (the name made
    // absolute); null when found nowhere.
    virtual IReadFile* createReadFile(const char* fileName) = 0;
    // Null when memory is null. With deleteMemoryWhenDropped the file owns
    // the block, which must come from new u8[].
    virtual IReadFile* createMemoryReadFile(void* memory, s32 length, const char* fileName,
                                            bool deleteMemoryWhenDropped) = 0;
    virtual IWriteFile* createWriteFile(const char* fileName, bool update = false) = 0;

    // False when the archive file does not open; true otherwise, even when
    // it holds no valid entry. The archive may itself come from an archive.
    virtual bool addZipArchive(const char* fileName, bool ignoreCase = true, bool ignorePaths = true) = 0;
    // The folder is not examined.
    virtual bool addFolderArchive(const char* folderName, bool ignoreCase = true, bool ignorePaths = true) = 0;
    virtual bool addPakArchive(const char* fileName, bool ignoreCase = true, bool ignorePaths = true) = 0;

    // The current directory, in the file system's own buffer (empty when it
    // does not fit).
    virtual const char* workingDirectory() = 0;
    virtual bool changeWorkingDirectory(const char* folderName) = 0;
    // Empty when the path cannot be made absolute or the result is too long.
    virtual core::stringc absolutePath(const core::stringc& fileName) const = 0;
    // The text before the last separator; "." when there is none.
    virtual core::stringc fileDirectory(const core::stringc& fileName) const = 0;
    // The text after the last separator, without its extension unless kept.
    virtual core::stringc fileBaseName(const core::stringc& path, bool keepExtension = true) const = 0;

    // The current directory's entries.
    virtual IFileList* createFileList() = 0;

    virtual bool exists(const core::stringc& fileName) = 0;
    virtual bool exists(const char* fileName) = 0;

    // The whole file is read at once and not kept. Null for a null file or a
    // name that opens nowhere.
    virtual IXMLReader* createXMLReader(IReadFile* file) = 0;
    virtual IXMLReader* createXMLReader(const char* fileName) = 0;
    virtual IXMLCharReader* createCharXMLReader(IReadFile* file) = 0;
    virtual IXMLCharReader* createCharXMLReader(const char* fileName) = 0;

    // A writer over a null file writes nothing; by name, null when the file
    // cannot be created.
    virtual IXMLWriter* createXMLWriter(IWriteFile* file) = 0;
    virtual IXMLWriter* createXMLWriter(const char* fileName) = 0;

    // A new empty attribute bag keeping the driver (may be null).
    virtual IAttributes* createEmptyAttributes(video::IVideoDriver* driver = nullptr) = 0;

    // True when the folder was made or a folder of that name exists.
    virtual bool createDirectory(const char* folderName) = 0;
};

// The file system the device base creates, with no archives.
IFileSystem* createFileSystem();

// target expressed relative to base, as texture attributes store it: '/'
// separators, no leading "./". A side whose folder flag is clear names a
// file. When there is no relative form (another drive), target unchanged.
core::stringc relativePath(const core::stringc& target, const core::stringc& base, bool targetIsFolder,
                           bool baseIsFolder);

} // namespace io
} // namespace ulx

#pragma once
// The sound library's own file access: readers from registered factories
// or the disk, path parts, the working folder and folder listings. Used on
// the owner's thread (and inside the engine's lock for source loads).

#include "sound/IRefCounted.h"
#include "sound/svString.h"

namespace sonavert {
class IFileFactory;
class IFileReader;
} // namespace sonavert

namespace sv_internal::io {

class IFileList;

class IFileSystem : public virtual sonavert::IRefCounted
{
public:
    // A new reader (one reference for the caller) from the first factory
    // that has the name, else from the disk; null when nobody has it.
    virtual sonavert::IFileReader* openFile(const char* fileName) = 0;

    // Drive and folders of the path, up to and including the last '/' or '\'.
    virtual sonavert::stringc getFolderPart(const char* path) = 0;
    // What follows the folder part: name and extension.
    virtual sonavert::stringc getNamePart(const char* path) = 0;

    // The process's working folder, owned by the file system and valid
    // until the next call; empty when it cannot be read.
    virtual const char* getWorkingFolder() = 0;
    virtual bool changeWorkingFolder(const char* path) = 0;

    // True when the folder was made or is there already.
    virtual bool createFolder(const char* path) = 0;

    virtual bool fileExists(const char* fileName) = 0;

    // Asked before the disk, in registration order; the file system takes a
    // reference. Null is ignored.
    virtual void addFileFactory(sonavert::IFileFactory* factory) = 0;

    // A new list of the working folder (one reference for the caller).
    virtual IFileList* createFileList() = 0;
};

} // namespace sv_internal::io

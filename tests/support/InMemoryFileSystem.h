#pragma once
// A file system of named files held in memory, for the side files a mesh
// loader looks up (textures, MTL files, shader scripts, skeletons). Names
// match exactly; every name asked for is recorded, found or not. The path
// helpers and attribute bags are those of a real file system; nothing is
// written and no archive is added. Header-only, so fuzz targets and
// benchmarks use it too.

#include "foundation/io/IFileList.h"
#include "foundation/io/IFileSystem.h"
#include "foundation/io/IReadFile.h"

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ulx::test {

class InMemoryFileSystem final : public io::IFileSystem
{
public:
    InMemoryFileSystem() : real(io::createFileSystem()) {}
    ~InMemoryFileSystem() override { real->releaseReference(); }

    void addFile(const std::string& name, std::vector<u8> bytes) { files[name] = std::move(bytes); }
    void addFile(const std::string& name, const std::string& text) { files[name].assign(text.begin(), text.end()); }

    // Every name given to createReadFile, the XML readers by name and exists.
    std::vector<std::string> asked;

    // A new memory read file over a copy of the named file's bytes.
    io::IReadFile* createReadFile(const char* fileName) override
    {
        const std::vector<u8>* bytes = find(fileName);
        if (!bytes)
            return nullptr;
        u8* copy = new u8[bytes->empty() ? 1 : bytes->size()];
        if (!bytes->empty())
            std::memcpy(copy, bytes->data(), bytes->size());
        return io::makeMemoryReadFile(copy, static_cast<s32>(bytes->size()), fileName, true);
    }
    io::IReadFile* createMemoryReadFile(void* memory, s32 length, const char* fileName, bool drop) override
    {
        return real->createMemoryReadFile(memory, length, fileName, drop);
    }
    io::IWriteFile* createWriteFile(const char*, bool) override { return nullptr; }
    bool addZipArchive(const char*, bool, bool) override { return false; }
    bool addFolderArchive(const char*, bool, bool) override { return false; }
    bool addPakArchive(const char*, bool, bool) override { return false; }
    const char* workingDirectory() override { return ""; }
    bool changeWorkingDirectory(const char*) override { return false; }
    core::stringc absolutePath(const core::stringc& n) const override { return n; }
    core::stringc fileDirectory(const core::stringc& n) const override { return real->fileDirectory(n); }
    core::stringc fileBaseName(const core::stringc& p, bool k) const override { return real->fileBaseName(p, k); }
    io::IFileList* createFileList() override { return new NameList(files); }
    bool exists(const core::stringc& n) override { return exists(n.c_str()); }
    bool exists(const char* n) override { return find(n) != nullptr; }
    io::IXMLReader* createXMLReader(io::IReadFile* f) override { return real->createXMLReader(f); }
    io::IXMLReader* createXMLReader(const char* n) override
    {
        io::IReadFile* file = createReadFile(n);
        io::IXMLReader* reader = file ? real->createXMLReader(file) : nullptr;
        if (file)
            file->releaseReference();
        return reader;
    }
    io::IXMLCharReader* createCharXMLReader(io::IReadFile* f) override { return real->createCharXMLReader(f); }
    io::IXMLCharReader* createCharXMLReader(const char* n) override
    {
        io::IReadFile* file = createReadFile(n);
        io::IXMLCharReader* reader = file ? real->createCharXMLReader(file) : nullptr;
        if (file)
            file->releaseReference();
        return reader;
    }
    io::IXMLWriter* createXMLWriter(io::IWriteFile* f) override { return real->createXMLWriter(f); }
    io::IXMLWriter* createXMLWriter(const char*) override { return nullptr; }
    io::IAttributes* createEmptyAttributes(video::IVideoDriver* d) override { return real->createEmptyAttributes(d); }
    bool createDirectory(const char*) override { return false; }

private:
    // The held names in order; none is a folder.
    class NameList final : public io::IFileList
    {
    public:
        explicit NameList(const std::map<std::string, std::vector<u8>>& files)
        {
            for (const auto& entry : files)
                names.push_back(entry.first);
        }
        u32 fileCount() const override { return static_cast<u32>(names.size()); }
        const char* fileName(u32 i) const override { return i < names.size() ? names[i].c_str() : nullptr; }
        const char* fullFileName(u32 i) override { return fileName(i); }
        bool isDirectory(u32) const override { return false; }

    private:
        std::vector<std::string> names;
    };

    const std::vector<u8>* find(const char* fileName)
    {
        if (!fileName)
            return nullptr;
        asked.push_back(fileName);
        const auto it = files.find(fileName);
        return it == files.end() ? nullptr : &it->second;
    }

    io::IFileSystem* real;
    std::map<std::string, std::vector<u8>> files;
};

} // namespace ulx::test

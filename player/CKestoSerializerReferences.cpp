// File references as the writer stores them: relative to the written file,
// kept as given, or redirected to unique names in a copy folder; and the
// tables of every file and skinned mesh a written scene refers to.

#include "player/CKestoSerializer.h"

#include "foundation/io/IWriteFile.h"
#include "platform/files/PlatformDirectory.h"
#include "scene/IAnimatedMesh.h"
#include "scene/IMeshCache.h"
#include "video/ITexture.h"
#include "video/IVideoDriver.h"

using namespace ulx;

namespace {

constexpr const char* runTimeLightmapPrefix = "#internal_lightmap";

bool isEmpty(const char* text)
{
    return !text || !*text;
}

// The test compares before it decrements, so the unsigned index reaches 0 without wrapping. An
// empty text gives -1.
s32 lastIndexOf(const core::stringc& text, char c)
{
    for (u32 i = text.length(); i-- > 0;)
        if (text[i] == c)
            return static_cast<s32>(i);
    return -1;
}

// The part after the last backslash, then the part of that after its last
// "/".
core::stringc fileNameOf(const char* name)
{
    // For "maps/old\walls/a.png" the first cut leaves "walls/a.png" and the second "a.png".
    core::stringc text(name);
    const s32 backslash = lastIndexOf(text, '\\');
    if (backslash >= 0)
        text = text.substring(static_cast<u32>(backslash) + 1, static_cast<s32>(text.length()));
    const s32 slash = lastIndexOf(text, '/');
    if (slash >= 0)
        text = text.substring(static_cast<u32>(slash) + 1, static_cast<s32>(text.length()));
    return text;
}

// Clamps the bounds to the table, so a caller may pass a high end that is too large. The table
// must already be sorted: the find methods are const and cannot sort it, so call embeddedFiles or
// embeddedMeshes after the last addition and before searching.
template <class T>
s32 searchTable(const core::array<T>& table, const T& record, s32 low, s32 high)
{
    if (low < 0)
        low = 0;
    if (high > static_cast<s32>(table.size()) - 1)
        high = static_cast<s32>(table.size()) - 1;
    return table.searchSorted(record, low, high);
}

// Sorts an unsorted table before it is searched; appending unsorts it.
template <class T>
void addUnlessPresent(core::array<T>& table, const T& record)
{
    table.sort();
    if (table.searchSorted(record) < 0)
        table.append(record);
}

} // namespace

// A given name replaces just the string in the stream; the file table still receives the source
// path and its kept or relative form. An empty path writes its string but adds nothing to the
// table.
void CKestoSerializer::writeFilePath(const char* path, s32 kindFlags, const char* name, std::intptr_t extra)
{
    if (isEmpty(path)) {
        writeCString(name ? name : path);
        return;
    }
    const core::stringc given(path);
    // The whole "or" is the condition here: either reason keeps the path as given, and otherwise
    // it is made relative.
    const core::stringc stored = KeepPaths || isRunTimeLightmap(given, extra) ? given : makeRelativePath(path);
    writeCString(name ? name : stored.c_str());
    addEmbeddedFile(path, stored.c_str(), kindFlags, extra);
}

void CKestoSerializer::writeFileName(const char* name, s32 kindFlags)
{
    // Redirection needs both a copy folder and at least one entry already in ReferencedFiles.
    // Without either, the ordinary path is written.
    if (isEmpty(name) || !CopyFolder || ReferencedFiles.empty()) {
        writeFilePath(name, kindFlags, nullptr, 0);
        return;
    }
    for (const SReferencedFile& entry : ReferencedFiles) {
        // A source seen before reuses its target, so one file named twice does not get two copies.
        // The names must match exactly, including case and separators.
        if (entry.hasSourceName && entry.sourceName == name) {
            writeFilePath(name, kindFlags, entry.targetFileName.c_str(), 0);
            return;
        }
    }

    core::stringc fileName = fileNameOf(name);
    fileName.replaceAll("#", "_");
    // Splits at the last dot so that a number can go before the extension: "wall.old.png" gives
    // "wall.old" and ".png". Without a dot the extension stays empty.
    const s32 dot = lastIndexOf(fileName, '.');
    const core::stringc stem = dot >= 0 ? fileName.substring(0, dot) : fileName;
    const core::stringc extension =
        dot >= 0 ? fileName.substring(static_cast<u32>(dot), static_cast<s32>(fileName.length())) : core::stringc();

    core::stringc folder(CopyFolder);
    if (folder.empty() || (folder[folder.length() - 1] != '\\' && folder[folder.length() - 1] != '/'))
        folder.appendText("\\");

    // The table is finite, so a free number turns up.
    core::stringc candidate, targetPath;
    // For "Wall.PNG" the first try is "wall.png"; if that target is taken, "wall1.png" follows,
    // then "wall2.png". Lowering the case before comparing keeps two names that differ only in
    // case from sharing one file where the file system ignores case.
    for (u32 n = 0;; ++n) {
        candidate = stem;
        if (n > 0)
            candidate.appendString(core::stringc::fromUnsigned(n));
        candidate.appendString(extension);
        candidate.toLowerAscii();
        targetPath = folder;
        targetPath.appendString(candidate);
        targetPath.toLowerAscii();
        bool taken = false;
        for (const SReferencedFile& entry : ReferencedFiles)
            taken = taken || entry.targetPath == targetPath;
        if (!taken)
            break;
    }

    // Entering the new target makes later calls with this source find it above, and makes other
    // sources avoid its name.
    SReferencedFile entry;
    entry.targetPath = targetPath;
    entry.targetFileName = candidate;
    entry.hasSourceName = true;
    entry.sourceName = name;
    ReferencedFiles.append(entry);
    writeFilePath(name, kindFlags, candidate.c_str(), 0);
}

// Textures are matched to redirected files by address, not by name. The same address goes along as
// the extra value, which lets isRunTimeLightmap accept the name without the driver finding it. A
// null texture writes an empty path.
void CKestoSerializer::writeTexture(const video::ITexture* texture)
{
    if (!texture) {
        writeFilePath("", 0, nullptr, 0);
        return;
    }
    const auto key = reinterpret_cast<std::intptr_t>(texture);
    for (const SReferencedFile& entry : ReferencedFiles) {
        if (entry.key == key) {
            writeFilePath(texture->name().c_str(), FILE_TEXTURE, entry.targetFileName.c_str(), key);
            return;
        }
    }
    writeFilePath(texture->name().c_str(), FILE_TEXTURE, nullptr, key);
}

// Only a skinned mesh with a name in the cache is stored and entered in the mesh table. The other
// cases still write a null string, so the field keeps its place in the stream.
void CKestoSerializer::writeMeshReference(scene::IAnimatedMesh* mesh)
{
    if (!MeshCache || !mesh || mesh->meshType() != scene::EAMT_SKINNED) {
        writeCString(nullptr);
        return;
    }
    const char* name = MeshCache->meshName(mesh);
    if (isEmpty(name)) {
        writeCString(nullptr);
        return;
    }
    writeCString(name);
    addEmbeddedMesh(name, mesh, 0);
}

void CKestoSerializer::addEmbeddedFile(const char* path, const char* storedName, s32 kindFlags, std::intptr_t extra)
{
    SEmbeddedFile record;
    record.path = path ? path : "";
    record.storedName = storedName ? storedName : "";
    record.kindFlags = kindFlags;
    record.extra = extra;
    addUnlessPresent(EmbeddedFiles, record);
}

void CKestoSerializer::addEmbeddedMesh(const char* name, scene::IAnimatedMesh* mesh, std::intptr_t extra)
{
    if (!mesh)
        return;
    SEmbeddedMesh record;
    record.name = name ? name : "";
    record.mesh = mesh;
    record.extra = extra;
    addUnlessPresent(EmbeddedMeshes, record);
}

s32 CKestoSerializer::findEmbeddedFile(const SEmbeddedFile& record, s32 low, s32 high) const
{
    return searchTable(EmbeddedFiles, record, low, high);
}

s32 CKestoSerializer::findEmbeddedMesh(const SEmbeddedMesh& record, s32 low, s32 high) const
{
    return searchTable(EmbeddedMeshes, record, low, high);
}

// Sorts first because additions leave the table unsorted. The result refers to the live table, so
// positions taken from it may change once more files are written.
const core::array<CKestoSerializer::SEmbeddedFile>& CKestoSerializer::embeddedFiles()
{
    EmbeddedFiles.sort();
    return EmbeddedFiles;
}

const core::array<CKestoSerializer::SEmbeddedMesh>& CKestoSerializer::embeddedMeshes()
{
    EmbeddedMeshes.sort();
    return EmbeddedMeshes;
}

// Falls back to the path as given when the output has no file name or no relative path can be
// formed within the buffer.
core::stringc CKestoSerializer::makeRelativePath(const char* path) const
{
    const char* written = File ? File->fileName() : nullptr;
    char buffer[1024];
    if (isEmpty(path) || isEmpty(written) || !os::relativePathTo(buffer, sizeof buffer, written, false, path, false))
        return core::stringc(path ? path : "");
    core::stringc relative(buffer);
    // The answer starts with "./" in the same folder and below it.
    if (relative.length() >= 2 && relative[0] == '.' && (relative[1] == '/' || relative[1] == '\\'))
        relative = relative.substring(2, static_cast<s32>(relative.length()));
    // Forward slashes are stored whichever separator came back: ".\tex\a.png" ends as "tex/a.png",
    // while "..\a.png" keeps its dots and becomes "../a.png".
    relative.replaceAll("\\", "/");
    return relative;
}

// The name must begin with the prefix, and either the driver knows the texture or the caller
// passed a nonzero extra value. Such a name stands for no file on disk, so making it relative
// would spoil it.
bool CKestoSerializer::isRunTimeLightmap(const core::stringc& path, std::intptr_t extra) const
{
    if (path.empty() || !VideoDriver)
        return false;
    if (!VideoDriver->findTextureByName(path.c_str()) && extra == 0)
        return false;
    return path.findText(runTimeLightmapPrefix, 0) == 0;
}

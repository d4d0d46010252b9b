#pragma once
// The writer of the binary scene stream: chunk framing with lengths patched
// on close, primitive values, the shared records (materials, mesh buffers,
// static meshes), the node tree and the file references. It writes scenes
// and what lies below them; the document level around them is not its
// business, but it records every file and skinned mesh a written scene
// refers to, for whoever embeds them.

#include "foundation/core/aabbox3d.h"
#include "foundation/core/ulxArray.h"
#include "foundation/core/ulxList.h"
#include "foundation/core/ulxString.h"
#include "foundation/core/vector2d.h"
#include "foundation/core/vector3d.h"

#include <cstdint>

namespace ulx {
namespace io {
class IWriteFile;
}
namespace video {
class ITexture;
class IVideoDriver;
class SMaterial;
} // namespace video
namespace scene {
class IAnimatedMesh;
class IMesh;
class IMeshCache;
class IMeshBuffer;
class ISceneManager;
class ISceneNode;
} // namespace scene
} // namespace ulx

class CKestoWarningAndErrorReceiver;

class CKestoSerializer
{
public:
    // Kind flags of a file reference.
    enum : ulx::s32 {
        FILE_TEXTURE = 1,
        FILE_SOUND = 2,
        FILE_MESH = 4,
        FILE_SCRIPT = 8
    };

    // A file a written scene refers to, by its path as given. The extra
    // value is the texture object for textures, else 0.
    struct SEmbeddedFile
    {
        ulx::core::stringc path;
        ulx::core::stringc storedName;
        ulx::s32 kindFlags = 0;
        std::intptr_t extra = 0;
        bool operator<(const SEmbeddedFile& other) const { return path < other.path; }
    };

    // A skinned mesh a written scene refers to, by its name in the mesh
    // cache. The mesh is not counted: the cache keeps it.
    struct SEmbeddedMesh
    {
        ulx::core::stringc name;
        ulx::scene::IAnimatedMesh* mesh = nullptr;
        std::intptr_t extra = 0;
        bool operator<(const SEmbeddedMesh& other) const { return name < other.name; }
    };

    // Where a referenced file goes in the copy folder. The key is the
    // texture object for a texture, else 0.
    struct SReferencedFile
    {
        std::intptr_t key = 0;
        ulx::core::stringc targetPath;
        ulx::core::stringc targetFileName;
        bool hasSourceName = false;
        ulx::core::stringc sourceName;
    };

    // The writer holds a reference to the file while it lives.
    explicit CKestoSerializer(ulx::io::IWriteFile* file);
    ~CKestoSerializer();

    // ---- what whoever sets up a write gives it -------------------------------

    // Node metadata (chunk 31) is written only with this on.
    void setWriteMetaData(bool on) { WriteMetaData = on; }
    bool writesMetaData() const { return WriteMetaData; }
    // With a receiver set, each rigid physics body written is noted there.
    void setReportPhysics(bool on) { ReportPhysics = on; }
    // Takes a reference to the new receiver (null allowed), releases the old.
    void setWarningReceiver(CKestoWarningAndErrorReceiver* receiver);
    // The driver and mesh cache of the scene being written; not counted.
    void setVideoDriver(ulx::video::IVideoDriver* driver) { VideoDriver = driver; }
    void setMeshCache(ulx::scene::IMeshCache* cache) { MeshCache = cache; }
    // On: every reference is written as given, and registered under it.
    void setKeepPaths(bool on) { KeepPaths = on; }
    // References written by name go to unique files of this folder while
    // the referenced-file table holds entries. Not copied: the text must
    // outlive the write.
    void setCopyFolder(const char* folder) { CopyFolder = folder; }
    // The folder of extension scripts; not copied either.
    void setScriptFolder(const char* folder) { ScriptFolder = folder; }
    const char* scriptFolder() const { return ScriptFolder; }

    CKestoSerializer(const CKestoSerializer&) = delete;
    CKestoSerializer& operator=(const CKestoSerializer&) = delete;

    ulx::io::IWriteFile* file() const { return File; }
    // True once the file took fewer bytes than it was given or refused a
    // seek; the stream written is then not whole.
    bool writeFailed() const { return Failed; }
    // Chunks opened and not yet closed.
    ulx::u32 openChunkCount() const { return OpenChunks.getSize(); }

    // ---- framing ---------------------------------------------------------

    // Every beginChunk is paired with one endChunk, strictly nested. The tag
    // given to endChunk is not checked; with no chunk open it does nothing.
    void beginChunk(ulx::u16 tag);
    void endChunk(ulx::u16 tag);

    // ---- primitives --------------------------------------------------------

    void writeInt(ulx::s32 value);
    void writeInt4(ulx::u32 a, ulx::u32 b, ulx::u32 c, ulx::u32 d);
    // The low 8 bits.
    void writeByte(ulx::s32 value);
    void writeBool(bool value);
    // A float goes as the bits of its value.
    void writeFloat(ulx::f32 value);
    void writeVector2(const ulx::core::vector2df& value);
    void writeVector3(const ulx::core::vector3df& value);
    void writeBox(const ulx::core::aabbox3df& box);
    void writeString(const ulx::core::stringc& text);
    // A null text is written as count 0.
    void writeCString(const char* text);
    void writeData(const void* data, ulx::s32 count);

    // ---- shared records ----------------------------------------------------

    void writeMaterial(const ulx::video::SMaterial& material);
    void writeMeshBuffer(const ulx::scene::IMeshBuffer* buffer, bool withMaterial);
    void writeMesh(const ulx::scene::IMesh* mesh);
    // ---- file references ---------------------------------------------------

    // A file reference to path, written as the name text when one is given,
    // and registered. An empty or null path registers nothing.
    void writeFilePath(const char* path, ulx::s32 kindFlags, const char* name, std::intptr_t extra);
    // A file reference by name, redirected into the copy folder when that
    // is on.
    void writeFileName(const char* name, ulx::s32 kindFlags);
    // A texture reference by the texture's name in the driver's cache; an
    // empty one for no texture.
    void writeTexture(const ulx::video::ITexture* texture);
    // A skinned mesh's name in the mesh cache, registered; an empty
    // reference for any other mesh.
    void writeMeshReference(ulx::scene::IAnimatedMesh* mesh);

    // Register an entry unless one of its key is present.
    void addEmbeddedFile(const char* path, const char* storedName, ulx::s32 kindFlags, std::intptr_t extra);
    void addEmbeddedMesh(const char* name, ulx::scene::IAnimatedMesh* mesh, std::intptr_t extra);
    // Binary search over [low, high] of the sorted table; index or -1.
    ulx::s32 findEmbeddedFile(const SEmbeddedFile& record, ulx::s32 low, ulx::s32 high) const;
    ulx::s32 findEmbeddedMesh(const SEmbeddedMesh& record, ulx::s32 low, ulx::s32 high) const;

    // The path relative to the folder of the file being written, with "/";
    // unchanged when the two have no common root.
    ulx::core::stringc makeRelativePath(const char* path) const;
    // A light map made at run time, which keeps its internal name.
    bool isRunTimeLightmap(const ulx::core::stringc& path, std::intptr_t extra) const;

    // The tables, sorted.
    const ulx::core::array<SEmbeddedFile>& embeddedFiles();
    const ulx::core::array<SEmbeddedMesh>& embeddedMeshes();
    // Filled by whoever sets up the writer; the copy folder mode adds to it.
    ulx::core::array<SReferencedFile>& referencedFiles() { return ReferencedFiles; }

    // ---- node tree ---------------------------------------------------------

    // One chunk 9 with all it holds, children included; nothing for a null
    // node or a debug object (and its subtree).
    void writeSceneNode(ulx::scene::ISceneNode* node, ulx::scene::ISceneManager* sceneManager);
    // One chunk 25 per behaviour of the node, in list order.
    void writeBehaviours(ulx::scene::ISceneNode* node);

private:
    struct SOpenChunk
    {
        ulx::u16 tag;
        ulx::s32 contentStart;
    };

    void reportFailure();
    void writeRecords(const void* data, ulx::u32 count, ulx::s32 recordSize);

    void writeMaterials(ulx::scene::ISceneNode* node);

    ulx::io::IWriteFile* File;
    ulx::core::list<SOpenChunk> OpenChunks;
    bool Failed = false;
    ulx::core::array<SEmbeddedFile> EmbeddedFiles;
    ulx::core::array<SEmbeddedMesh> EmbeddedMeshes;
    ulx::core::array<SReferencedFile> ReferencedFiles;
    ulx::video::IVideoDriver* VideoDriver = nullptr;
    ulx::scene::IMeshCache* MeshCache = nullptr;
    bool KeepPaths = false;
    bool WriteMetaData = false;
    const char* CopyFolder = nullptr;
    const char* ScriptFolder = nullptr;
    bool ReportPhysics = false;
    CKestoWarningAndErrorReceiver* WarningReceiver = nullptr;
};

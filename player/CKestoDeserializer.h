#pragma once
// The reader of the binary scene stream: the file header, chunk framing,
// primitive values and the shared records (file, texture and mesh
// references, materials, mesh buffers, static and skinned meshes).
//
// The stream comes from outside, so nothing read is trusted: a chunk length
// that is negative or runs past the file is cut to what the file holds, a
// count is cut to what its chunk or the file can deliver, and the position
// never moves backwards except through unreadChunkHeader and rewind. A short
// or malformed stream gives a logged warning and whatever was read so far.

#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/aabbox3d.h"
#include "foundation/core/ulxString.h"
#include "foundation/core/vector2d.h"
#include "foundation/core/vector3d.h"
#include "video/SColor.h"

#include <cstdint>

namespace ulx {
class OstriluxDevice;
namespace io {
class IReadFile;
}
namespace video {
class ITexture;
class SMaterial;
} // namespace video
namespace scene {
class IAnimatedMesh;
class IMeshBuffer;
class ISkinnedMesh;
class SSkinMeshBuffer;
class SMesh;
class CSkinnedMesh;
class ISceneManager;
class ISceneNode;
class ISceneNodeChangeNotifier;
} // namespace scene
} // namespace ulx

namespace sonavert {
class ISoundEngine;
}

class CKestoDeserializer : public ulx::IReferenceCounted
{
public:
    // Strings longer than this are refused (100 MiB).
    static constexpr ulx::u32 maxStringLength = 104857600u;
    // Deepest chunk nesting a reader of nested records may enter.
    static constexpr ulx::s32 maxNestingDepth = 64;

    // Takes a reference to each of the three that is given.
    CKestoDeserializer(ulx::io::IReadFile* file, ulx::OstriluxDevice* device, sonavert::ISoundEngine* soundEngine);
    ~CKestoDeserializer() override;

    ulx::io::IReadFile* file() const { return File; }
    ulx::OstriluxDevice* device() const { return Device; }
    sonavert::ISoundEngine* soundEngine() const { return SoundEngine; }
    // Always null: nodes the reader makes tell no one of their changes.
    ulx::scene::ISceneNodeChangeNotifier* changeNotifier() const { return ChangeNotifier; }

    // ---- framing ---------------------------------------------------------

    // Magic "ksto" or "kstO", then four version digits and a reserved word.
    // False for another magic, with nothing further read.
    bool readHeader(ulx::s32& version);
    // Reads a tag and a length; remembers the length and the chunk's end.
    ulx::u16 readChunkHeader();
    ulx::s32 lastChunkLength() const { return LastChunkLength; }
    ulx::s32 currentChunkEnd() const { return CurrentChunkEnd; }
    // Moves on to the end of the chunk whose header was read last; never
    // backwards.
    void skipChunk();
    // Moves on to `end`, never backwards.
    void skipTo(ulx::s32 end);
    // Gives back the 6 header bytes read last.
    void unreadChunkHeader();
    void rewind();
    bool isEndOfFile() const;
    ulx::s32 position() const;

    // The standard sub-chunk loop: true while there is a sub-chunk before
    // `end`, whose header it has then read into `tag`.
    bool nextSubChunk(ulx::s32 end, ulx::u16& tag);

    // Until restored, nothing is read at or beyond `end` (or an earlier
    // limit): a chunk shorter than its fields then reads presets instead of
    // the next chunk. Answers the limit to restore.
    ulx::s32 limitReads(ulx::s32 end);
    void restoreReadLimit(ulx::s32 previous) { ReadLimit = previous; }

    // A skinned mesh record of up to this many bytes is read from the file
    // in one block and its values taken from memory; longer ones, or all
    // with 0, value by value from the file. Both read the same.
    void setRecordBufferLimit(ulx::s32 bytes) { RecordBufferLimit = bytes; }
    // Vertex and index records are read in place, into their arrays; with
    // false, through a block of their own first. Both read the same.
    void setRecordsReadInPlace(bool inPlace) { RecordsReadInPlace = inPlace; }

    // Readers of nested records enter before and leave after each level;
    // false (logged) when the nesting is too deep, and the caller skips.
    bool enterNesting();
    void leaveNesting();

    // ---- primitives --------------------------------------------------------
    // A value the file cannot deliver in full reads as its preset (0 for
    // int, float and byte).

    ulx::s32 readInt();
    ulx::f32 readFloat();
    ulx::u8 readByte();
    bool readBool();
    ulx::core::vector2df readVector2();
    ulx::core::vector3df readVector3();
    ulx::core::aabbox3df readBox();
    ulx::video::SColorf readColorf();
    // Leaves the target unchanged when the count is over the limit.
    void readString(ulx::core::stringc& target);
    // Reads up to `count` raw bytes; the number read.
    ulx::s32 readData(void* buffer, ulx::s32 count);

    // ---- shared records ----------------------------------------------------

    // A file reference resolved against the document's folder.
    ulx::core::stringc readFilePath();
    // Found in or loaded into the video driver's cache; no reference for the
    // caller.
    ulx::video::ITexture* readTexture();
    // The mesh of that name in the scene manager's mesh cache, or null.
    ulx::scene::IAnimatedMesh* readMeshReference();
    // Fills the material from its defaults and a material record.
    void readMaterial(ulx::video::SMaterial& material);
    // A new mesh buffer with one reference for the caller, or null.
    ulx::scene::IMeshBuffer* readMeshBuffer();
    // A new buffer of the skinned mesh (which owns it), or null.
    ulx::scene::SSkinMeshBuffer* readMeshBufferInto(ulx::scene::ISkinnedMesh* mesh);
    // A new mesh with one reference for the caller.
    ulx::scene::SMesh* readMesh();
    // A new skinned mesh with one reference for the caller, from a record
    // of `dataLength` bytes at the position.
    ulx::scene::CSkinnedMesh* readSkinnedMesh(ulx::s32 dataLength);

    // ---- node tree ---------------------------------------------------------

    // Chunk 8's content: the root's record onto the root node.
    void readNodeTree(ulx::scene::ISceneNode* root, ulx::scene::ISceneManager* sceneManager);
    // One chunk 9's content; depth 0 is the root's record, given to the root
    // itself. A record too deeply nested is skipped.
    void readSceneNode(ulx::scene::ISceneNode* parent, ulx::scene::ISceneManager* sceneManager, ulx::s32 depth);
    // One chunk 25's content: a behaviour for the target, which may be null.
    void readAnimator(ulx::scene::ISceneNode* target, ulx::scene::ISceneManager* sceneManager);

private:
    // Reads exactly `count` bytes or reports the stream short.
    bool readExactly(void* buffer, ulx::s32 count);
    void reportTruncated();
    // Bytes from the position to `end`, cut to the file; never negative.
    ulx::s32 bytesBefore(ulx::s32 end) const;
    void readJoint(ulx::scene::ISkinnedMesh* mesh, ulx::s32 end, void* jointsRead);

    ulx::io::IReadFile* File;
    ulx::OstriluxDevice* Device;
    sonavert::ISoundEngine* SoundEngine;
    ulx::scene::ISceneNodeChangeNotifier* ChangeNotifier = nullptr;
    ulx::s32 LastChunkLength = 0;
    ulx::s32 CurrentChunkEnd = 0;
    // Bytes the header read last took from the file (6 unless it was cut).
    ulx::s32 LastHeaderBytes = 0;
    ulx::s32 NestingDepth = 0;
    // No value is read from at or beyond this position: the end of the
    // record being read, when it has one.
    ulx::s32 ReadLimit = INT32_MAX;
    ulx::s32 RecordBufferLimit = 16 << 20;
    bool RecordsReadInPlace = true;
    bool TruncationReported = false;
    // The file gave fewer bytes than it claimed to hold.
    bool Exhausted = false;
};

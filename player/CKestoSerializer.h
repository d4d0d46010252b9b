#pragma once
// The writer of the binary scene stream: chunk framing with lengths patched
// on close, primitive values, the shared records (materials, mesh buffers,
// static meshes) and the node tree. It writes scenes and what lies below
// them; the document level around them is not its business.

#include "foundation/core/aabbox3d.h"
#include "foundation/core/ulxList.h"
#include "foundation/core/ulxString.h"
#include "foundation/core/vector2d.h"
#include "foundation/core/vector3d.h"

namespace ulx {
namespace io {
class IWriteFile;
}
namespace video {
class ITexture;
class SMaterial;
} // namespace video
namespace scene {
class IMesh;
class IMeshBuffer;
class ISceneManager;
class ISceneNode;
} // namespace scene
} // namespace ulx

class CKestoWarningAndErrorReceiver;

class CKestoSerializer
{
public:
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
    // A texture reference: an empty one for no texture, else the texture's
    // name in the driver's cache as it stands.
    void writeTexture(const ulx::video::ITexture* texture);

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
    bool WriteMetaData = false;
    bool ReportPhysics = false;
    CKestoWarningAndErrorReceiver* WarningReceiver = nullptr;
};

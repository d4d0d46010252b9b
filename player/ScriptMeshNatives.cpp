/*
 * Lets scripts inspect and edit the mesh buffers of a scene node. Argument 0 is the node; where
 * needed, argument 1 is the buffer, argument 2 a vertex or index position (or the value to
 * append), and argument 3 the new value. BufferCall makes the checks that most handlers share, and
 * the edits then go straight into the node's mesh. Handlers return 0 whatever happens and pass
 * script results through the engine's return functions. Writing a vertex position does not touch
 * the bounding boxes, so a script updates them with a separate call when its edits are done.
 */
#include "player/ScriptMeshNatives.h"

#include "player/ScriptNativeCall.h"
#include "scene/CMeshBuffer.h"
#include "scene/IMeshSceneNode.h"
#include "scene/SMesh.h"

#include <cstring>

namespace ulx::script {

namespace {

// Same place in all three vertex layouts.
constexpr u32 positionOffset = 0;
// Byte offsets within a vertex: a position of three floats ends at 12, the normal at 24 and the
// four-byte colour at 28, where the texture coordinates begin.
constexpr u32 normalOffset = 12;
constexpr u32 colourOffset = 24;
constexpr u32 texCoordsOffset = 28;

// Argument 0 as a mesh node with its static mesh; null mesh when it is none.
scene::IMesh* meshNodeArgument(const NativeCall& call)
{
    scene::ISceneNode* node = call.node(0);
    if (!node || !scene::isMeshNodeType(node->typeId()))
        return nullptr;
    // The type id alone does not prove the C++ class, so the cast is checked as well and a
    // mismatch gives null.
    auto* meshNode = dynamic_cast<scene::IMeshSceneNode*>(node);
    return meshNode ? meshNode->getMesh() : nullptr;
}

// The mesh when it is a plain static mesh.
scene::SMesh* plainMesh(scene::IMesh* mesh)
{
    // Adding and removing buffers and updating the boxes go through this test; reading and editing
    // existing buffers accept other meshes too.
    return mesh && mesh->isPlainMesh() ? dynamic_cast<scene::SMesh*>(mesh) : nullptr;
}

// Buffer `index` of the mesh; null outside its buffers.
scene::IMeshBuffer* bufferAt(scene::IMesh* mesh, s32 index)
{
    if (!mesh || index < 0 || static_cast<u32>(index) >= mesh->meshBufferCount())
        return nullptr;
    return mesh->meshBuffer(static_cast<u32>(index));
}

// The member at `offset` of vertex `index`; null outside the vertices.
u8* vertexMember(scene::IMeshBuffer* buffer, s32 index, u32 offset)
{
    // The buffer must not be null here; vertexArgument sees to that.
    const u32 stride = video::vertexPitchOf(buffer->vertexType());
    // A zero stride is refused, since every index would then land on the same bytes.
    if (index < 0 || stride == 0 || static_cast<u32>(index) >= buffer->vertexCount() || !buffer->vertices())
        return nullptr;
    // With a stride of 36, the normal of vertex 2 lies at 2 * 36 + 12 = 84.
    return static_cast<u8*>(buffer->vertices()) + static_cast<size_t>(index) * stride + offset;
}

core::vector3df readVector(const u8* at)
{
    // Copying the bytes avoids reading floats through a byte pointer, which would depend on
    // alignment and aliasing.
    f32 v[3];
    std::memcpy(v, at, sizeof v);
    return core::vector3df(v[0], v[1], v[2]);
}

void writeVector(u8* at, const core::vector3df& value)
{
    const f32 v[3] = {value.X, value.Y, value.Z};
    std::memcpy(at, v, sizeof v);
}

// The buffer a native is about to edit: the node, count and buffer checked
// as the rows say; null (after the message where one is due) otherwise.
struct BufferCall
{
    // The arguments are read only when their number is right. A wrong number, or a node without a
    // mesh, logs the message and leaves both pointers null. A bad buffer index leaves only Buffer
    // null and logs nothing, so handlers can tell the two cases apart.
    BufferCall(IScriptEngine* engine, u32 arguments, const char* message) : Call(engine)
    {
        Mesh = Call.count() == arguments ? meshNodeArgument(Call) : nullptr;
        if (!Mesh) {
            Call.log(message);
            return;
        }
        Buffer = bufferAt(Mesh, Call.integer(1));
    }
    NativeCall Call;
    // Both pointers are borrowed: no reference is taken, so they are meant for the length of one
    // call.
    scene::IMesh* Mesh = nullptr;
    scene::IMeshBuffer* Buffer = nullptr;
};

s32 scriptGetSceneNodeMeshBufferCount(IScriptEngine* engine)
{
    NativeCall call(engine);
    // Only a wrong number of arguments is logged; a node without a mesh simply answers 0.
    if (call.count() != 1) {
        call.log("Could not call qbxGetSceneNodeMeshBufferCount, invalid parameters.");
        return 0;
    }
    scene::IMesh* mesh = meshNodeArgument(call);
    engine->returnInt(mesh ? static_cast<s32>(mesh->meshBufferCount()) : 0);
    return 0;
}

s32 scriptRemoveMeshBuffer(IScriptEngine* engine)
{
    NativeCall call(engine);
    scene::SMesh* mesh = call.count() == 2 ? plainMesh(meshNodeArgument(call)) : nullptr;
    if (!mesh) {
        call.log("Could not call qbxRemoveMeshBuffer, invalid parameters.");
        return 0;
    }
    const s32 index = call.integer(1);
    // A negative index is dropped because the cast would turn -1 into 4294967295. An index past
    // the end is left to the mesh to handle.
    if (index >= 0)
        mesh->removeMeshBuffer(static_cast<u32>(index));
    return 0;
}

s32 scriptAddMeshBuffer(IScriptEngine* engine)
{
    NativeCall call(engine);
    scene::SMesh* mesh = call.count() == 1 ? plainMesh(meshNodeArgument(call)) : nullptr;
    if (!mesh) {
        call.log("Could not call qbxAddMeshBuffer, invalid parameters.");
        return 0;
    }
    auto* buffer = new scene::SMeshBuffer();
    mesh->addMeshBuffer(buffer);
    // Gives up the reference that came with new, leaving the buffer to the mesh.
    buffer->releaseReference();
    return 0;
}

s32 scriptGetMeshBufferVertexCount(IScriptEngine* engine)
{
    BufferCall c(engine, 2, "Could not call qbxGetMeshBufferVertexCount, invalid parameters.");
    // The test is on Mesh, not Buffer: a bad buffer index on a good mesh answers 0, while a logged
    // failure returns nothing to the script.
    if (c.Mesh)
        engine->returnInt(c.Buffer ? static_cast<s32>(c.Buffer->vertexCount()) : 0);
    return 0;
}

s32 scriptGetMeshBufferIndexCount(IScriptEngine* engine)
{
    BufferCall c(engine, 2, "Could not call qbxGetMeshBufferIndexCount, invalid parameters.");
    if (c.Mesh)
        engine->returnInt(c.Buffer ? static_cast<s32>(c.Buffer->indexCount()) : 0);
    return 0;
}

s32 scriptAddMeshBufferIndex(IScriptEngine* engine)
{
    BufferCall c(engine, 3, "Could not call qbxAddMeshBufferIndex, invalid parameters.");
    // The value is appended as a 16-bit index, so a buffer with another index type is left alone
    // without a message.
    if (!c.Buffer || c.Buffer->indexType() != video::EIT_16BIT)
        return 0;
    // The buffer adds its vertex count to what it appends: 16-bit arithmetic
    // brings the stored index back to the script's value.
    const u16 index = static_cast<u16>(static_cast<u32>(c.Call.integer(2)) - c.Buffer->vertexCount());
    // With 10 vertices and a script value of 3, index is 65529, and adding 10 wraps it back to 3.
    // No vertices are passed, so the vertex count stays the same.
    c.Buffer->append(nullptr, 0, &index, 1);
    c.Buffer->requestIndexCheck();
    return 0;
}

// T must be the layout the buffer stores, because append receives only the address of one vertex;
// the caller's switch makes them match. Members other than the position keep what the empty
// initialiser gives them.
template <class T>
void appendVertex(scene::IMeshBuffer* buffer, const core::vector3df& position)
{
    T vertex{};
    vertex.position = position;
    buffer->append(&vertex, 1, nullptr, 0);
}

s32 scriptAddMeshBufferVertex(IScriptEngine* engine)
{
    BufferCall c(engine, 3, "Could not call qbxLibAddMeshBufferVertex, invalid parameters.");
    if (!c.Buffer)
        return 0;
    const core::vector3df position = c.Call.vector(2);
    switch (c.Buffer->vertexType()) {
    case video::EVT_STANDARD:
        appendVertex<video::S3DVertex>(c.Buffer, position);
        break;
    case video::EVT_2TCOORDS:
        appendVertex<video::S3DVertex2TCoords>(c.Buffer, position);
        break;
    case video::EVT_TANGENTS:
        appendVertex<video::S3DVertexTangents>(c.Buffer, position);
        break;
    }
    // Requested after adding a vertex or an index and after changing an index; the natives that
    // overwrite a vertex member do not ask for it.
    c.Buffer->requestIndexCheck();
    return 0;
}

s32 scriptGetMeshBufferIndexValue(IScriptEngine* engine)
{
    BufferCall c(engine, 3, "Could not call qbxGetMeshBufferIndexValue, invalid parameters.");
    const s32 position = c.Call.integer(2);
    // A position outside the indices returns nothing to the script, rather than a 0 that could be
    // mistaken for a real index.
    if (c.Buffer && c.Buffer->indices() && position >= 0 && static_cast<u32>(position) < c.Buffer->indexCount())
        engine->returnInt(c.Buffer->indices()[position]);
    return 0;
}

s32 scriptSetMeshBufferIndexValue(IScriptEngine* engine)
{
    BufferCall c(engine, 4, "Could not call qbxSetMeshBufferIndexValue, invalid parameters.");
    const s32 position = c.Call.integer(2);
    if (!c.Buffer || !c.Buffer->indices() || position < 0 || static_cast<u32>(position) >= c.Buffer->indexCount())
        return 0;
    // Only the low 16 bits are kept, so 65537 is stored as 1.
    c.Buffer->indices()[position] = static_cast<u16>(c.Call.integer(3));
    c.Buffer->requestIndexCheck();
    return 0;
}

// The vertex member named by argument 2, or null.
u8* vertexArgument(const BufferCall& c, u32 offset)
{
    // Argument 2 is read only when there is a buffer, which also means that the number of
    // arguments was right.
    return c.Buffer ? vertexMember(c.Buffer, c.Call.integer(2), offset) : nullptr;
}

// The get and set natives of a vector member (position, normal).
s32 returnVectorMember(IScriptEngine* engine, const char* message, u32 offset)
{
    BufferCall c(engine, 3, message);
    // When the vertex does not exist, the script gets no return value.
    if (const u8* at = vertexArgument(c, offset)) {
        const core::vector3df v = readVector(at);
        engine->returnVector3d(v.X, v.Y, v.Z);
    }
    return 0;
}

s32 storeVectorMember(IScriptEngine* engine, const char* message, u32 offset)
{
    BufferCall c(engine, 4, message);
    // The new value is read only once the vertex has been found, so a bad index changes nothing.
    if (u8* at = vertexArgument(c, offset))
        writeVector(at, c.Call.vector(3));
    return 0;
}

s32 scriptGetMeshBufferVertexPosition(IScriptEngine* engine)
{
    return returnVectorMember(engine, "Could not call qbxGetMeshBufferVertexPosition, invalid parameters.",
                              positionOffset);
}

s32 scriptSetMeshBufferVertexPosition(IScriptEngine* engine)
{
    return storeVectorMember(engine, "Could not call qbxSetMeshBufferVertexPosition, invalid parameters.",
                             positionOffset);
}

s32 scriptGetMeshBufferVertexTextureCoord(IScriptEngine* engine)
{
    BufferCall c(engine, 3, "Could not call qbxGetMeshBufferVertexTextureCoord, invalid parameters.");
    if (const u8* at = vertexArgument(c, texCoordsOffset)) {
        f32 uv[2];
        std::memcpy(uv, at, sizeof uv);
        // The pair travels as a vector whose Z is 0.
        engine->returnVector3d(uv[0], uv[1], 0.0f);
    }
    return 0;
}

s32 scriptSetMeshBufferVertexTextureCoord(IScriptEngine* engine)
{
    BufferCall c(engine, 4, "Could not call qbxSetMeshBufferVertexTextureCoord, invalid parameters.");
    if (u8* at = vertexArgument(c, texCoordsOffset)) {
        const core::vector3df v = c.Call.vector(3);
        // Z is ignored, and just these two floats are written, so whatever follows them in the
        // larger vertex layouts stays intact.
        const f32 uv[2] = {v.X, v.Y};
        std::memcpy(at, uv, sizeof uv);
    }
    return 0;
}

s32 scriptGetMeshBufferVertexNormal(IScriptEngine* engine)
{
    return returnVectorMember(engine, "Could not call qbxGetMeshBufferVertexNormal, invalid parameters.", normalOffset);
}

s32 scriptSetMeshBufferVertexNormal(IScriptEngine* engine)
{
    return storeVectorMember(engine, "Could not call qbxSetMeshBufferVertexNormal, invalid parameters.", normalOffset);
}

s32 scriptGetMeshBufferVertexColor(IScriptEngine* engine)
{
    BufferCall c(engine, 3, "Could not call qbxGetMeshBufferVertexColor, invalid parameters.");
    if (const u8* at = vertexArgument(c, colourOffset)) {
        // The four colour bytes pass through unchanged as a signed number: 0xFF000000 reaches the
        // script as -16777216.
        s32 colour;
        std::memcpy(&colour, at, sizeof colour);
        engine->returnInt(colour);
    }
    return 0;
}

s32 scriptSetMeshBufferVertexColor(IScriptEngine* engine)
{
    BufferCall c(engine, 4, "Could not call qbxSetMeshBufferVertexColor, invalid parameters.");
    if (u8* at = vertexArgument(c, colourOffset)) {
        const s32 colour = c.Call.integer(3);
        std::memcpy(at, &colour, sizeof colour);
    }
    return 0;
}

s32 scriptUpdateSceneNodeBoundingBox(IScriptEngine* engine)
{
    NativeCall call(engine);
    scene::SMesh* mesh = call.count() == 1 ? plainMesh(meshNodeArgument(call)) : nullptr;
    // Bad arguments end the call without a message here, unlike in the other natives.
    if (!mesh)
        return 0;
    // The buffers come first, so that the mesh's own box is not worked out while theirs are still
    // out of date.
    for (u32 i = 0; i < mesh->meshBufferCount(); ++i)
        mesh->meshBuffer(i)->recalculateBoundingBox();
    mesh->recalculateBoundingBox();
    return 0;
}

struct SNative
{
    ScriptNativeHandler handler;
    const char* name;
};

// The string is the name under which scripts call the handler; the messages inside the handlers
// are separate text and do not follow a change made here.
const SNative meshNatives[] = {
    {scriptGetSceneNodeMeshBufferCount, "qbxGetSceneNodeMeshBufferCount"},
    {scriptRemoveMeshBuffer, "qbxRemoveMeshBuffer"},
    {scriptAddMeshBuffer, "qbxAddMeshBuffer"},
    {scriptGetMeshBufferVertexCount, "qbxGetMeshBufferVertexCount"},
    {scriptGetMeshBufferIndexCount, "qbxGetMeshBufferIndexCount"},
    {scriptAddMeshBufferIndex, "qbxAddMeshBufferIndex"},
    {scriptAddMeshBufferVertex, "qbxAddMeshBufferVertex"},
    {scriptGetMeshBufferIndexValue, "qbxGetMeshBufferIndexValue"},
    {scriptSetMeshBufferIndexValue, "qbxSetMeshBufferIndexValue"},
    {scriptGetMeshBufferVertexPosition, "qbxGetMeshBufferVertexPosition"},
    {scriptSetMeshBufferVertexPosition, "qbxSetMeshBufferVertexPosition"},
    {scriptGetMeshBufferVertexTextureCoord, "qbxGetMeshBufferVertexTextureCoord"},
    {scriptSetMeshBufferVertexTextureCoord, "qbxSetMeshBufferVertexTextureCoord"},
    {scriptGetMeshBufferVertexNormal, "qbxGetMeshBufferVertexNormal"},
    {scriptSetMeshBufferVertexNormal, "qbxSetMeshBufferVertexNormal"},
    {scriptGetMeshBufferVertexColor, "qbxGetMeshBufferVertexColor"},
    {scriptSetMeshBufferVertexColor, "qbxSetMeshBufferVertexColor"},
    {scriptUpdateSceneNodeBoundingBox, "qbxUpdateSceneNodeBoundingBox"},
};

// Stops the build when a row is added or removed without meshNativeCount being changed to match.
static_assert(sizeof(meshNatives) / sizeof(meshNatives[0]) == meshNativeCount);

} // namespace

bool registerMeshNatives(IScriptEngine& engine)
{
    bool ok = true;
    // The registration stands to the left of &&, so one failure does not keep the remaining rows
    // from being registered; the result is true only if all of them succeeded.
    for (const SNative& native : meshNatives)
        ok = engine.registerNativeFunction(native.handler, native.name) && ok;
    return ok;
}

} // namespace ulx::script

/*
 * Writes the triangles of a mesh as binary or text STL through one shared text buffer. writeMesh
 * puts the head into the buffer, then forEachTriangle walks the mesh and calls a small function
 * object that appends one facet and lets flush pass the bytes on once enough have gathered. The
 * two forms differ in their head, their function object and the closing line of the text form. The
 * last flush must come before the output is asked whether a write failed, since that answer is the
 * result.
 */
#include "scene/loaders/CSTLMeshWriter.h"

#include "foundation/core/plane3d.h"
#include "foundation/io/IWriteFile.h"
#include "foundation/os/ulxOs.h"
#include "scene/IMesh.h"
#include "scene/IMeshBuffer.h"
#include "scene/IMeshCache.h"
#include "scene/ISceneManager.h"
#include "scene/loaders/MeshWriterOutput.h"

#include <cstring>
#include <functional>
#include <string>

namespace ulx::scene {

namespace {

// Calls f(normal, a, b, c) for every complete triangle of every buffer that
// exists, in order.
template <class F>
void forEachTriangle(IMesh* mesh, F&& f)
{
    for (u32 i = 0; i < mesh->meshBufferCount(); ++i) {
        const IMeshBuffer* buffer = mesh->meshBuffer(i);
        if (!buffer)
            continue;
        const u32 vertices = buffer->vertexCount();
        // Runs while the third index of triangle t exists, so 7 indices give triangles 0 and 1 and
        // the seventh is ignored. The 64-bit product keeps the test from wrapping for very large
        // counts.
        for (u32 t = 0; 3 * u64(t) + 2 < buffer->indexCount(); ++t) {
            const u32 ia = meshfile::indexAt(buffer, 3 * t);
            const u32 ib = meshfile::indexAt(buffer, 3 * t + 1);
            const u32 ic = meshfile::indexAt(buffer, 3 * t + 2);
            // The buffer's vertex positions; an index past them reads (0, 0, 0).
            const core::vector3df a = ia < vertices ? buffer->position(ia) : core::vector3df();
            const core::vector3df b = ib < vertices ? buffer->position(ib) : core::vector3df();
            const core::vector3df c = ic < vertices ? buffer->position(ic) : core::vector3df();
            const core::plane3df plane(a, b, c);
            f(plane.Normal, a, b, c);
        }
        // Called once per existing buffer, even one without triangles, so the text form can set
        // buffers apart.
        f.endBuffer();
    }
}

void putFloat(std::string& out, f32 v)
{
    char bytes[4];
    std::memcpy(bytes, &v, 4);
    out.append(bytes, 4);
}

void putVector(std::string& out, const core::vector3df& v)
{
    putFloat(out, v.X);
    putFloat(out, v.Y);
    putFloat(out, v.Z);
}

void textVector(std::string& out, const core::vector3df& v)
{
    char line[160];
    // The largest float has 39 digits before the point; with sign, point and 6 decimals that is 47
    // characters. Three of them, two blanks and the terminator take 144, which fits the 160.
    std::snprintf(line, sizeof(line), "%0.6f %0.6f %0.6f", static_cast<double>(v.X), static_cast<double>(v.Y),
                  static_cast<double>(v.Z));
    out += line;
}

} // namespace

CSTLMeshWriter::CSTLMeshWriter(ISceneManager* sceneManager) : SceneManager(sceneManager)
{
    setDebugName("CSTLMeshWriter");
    if (SceneManager)
        SceneManager->addReference();
}

CSTLMeshWriter::~CSTLMeshWriter()
{
    if (SceneManager)
        SceneManager->releaseReference();
}

s32 CSTLMeshWriter::type() const
{
    return EMWT_STL;
}

bool CSTLMeshWriter::writeMesh(io::IWriteFile* file, IMesh* mesh, s32 flags)
{
    if (!file || !mesh)
        return false;
    os::logMessageWithHint("Writing mesh", file->fileName(), ELL_INFORMATION);
    // A mesh that has no name in the cache, or a writer without scene manager or cache, gives an
    // empty name and is written all the same.
    const char* cached = SceneManager && SceneManager->meshCache() ? SceneManager->meshCache()->meshName(mesh) : nullptr;
    const std::string name = cached ? cached : "";

    auto* out = new meshfile::CCheckedWriteFile(file);
    std::string pending;
    // Gathers small appends into larger writes. With false it writes only once more than 60000
    // bytes wait, so the buffer stays near that size; with true it writes whatever is left, and
    // nothing if the buffer is empty.
    const std::function<void(bool)> flush = [&](bool always) {
        if (pending.size() > 60000 || (always && !pending.empty())) {
            out->write(pending.data(), static_cast<s32>(pending.size()));
            pending.clear();
        }
    };

    if (flags & 2) {
        // "binary " takes 7 bytes and the name at most 73, which fills the 80-byte header exactly;
        // shorter names are padded with zeros. Starting with this word also keeps the loader from
        // taking the file for text, as it looks for "solid" there.
        std::string head = "binary " + name.substr(0, 73);
        head.resize(80, '\0');
        pending = head;
        u32 count = 0;
        // The count stands ahead of the records, so it is summed before any triangle is visited.
        // Dividing per buffer matches forEachTriangle: two buffers of 4 indices give 1 + 1,
        // whereas 8 / 3 would also give 2 but 5 and 4 would give 3 instead of 2.
        for (u32 i = 0; i < mesh->meshBufferCount(); ++i)
            if (const IMeshBuffer* buffer = mesh->meshBuffer(i))
                count += buffer->indexCount() / 3;
        // Lowest byte first, so a count of 258 is written as 2, 1, 0, 0.
        const u8 countBytes[4] = {u8(count), u8(count >> 8), u8(count >> 16), u8(count >> 24)};
        pending.append(reinterpret_cast<const char*>(countBytes), 4);
        struct
        {
            std::string& Out;
            const std::function<void(bool)>& Flush;
            void operator()(const core::vector3df& n, const core::vector3df& a, const core::vector3df& b,
                            const core::vector3df& c)
            {
                putVector(Out, n);
                putVector(Out, a);
                putVector(Out, b);
                putVector(Out, c);
                // The attribute is zero, so bit 15 is clear and the loader reads the facet back as
                // white. It also completes the 50 bytes of the record.
                Out.append(2, '\0');
                Flush(false);
            }
            // Binary records follow each other without gaps, so nothing may be written between
            // buffers.
            void endBuffer() {}
        } record{pending, flush};
        forEachTriangle(mesh, record);
    } else {
        pending = "solid " + name + "\n\n";
        struct
        {
            std::string& Out;
            const std::function<void(bool)>& Flush;
            void operator()(const core::vector3df& n, const core::vector3df& a, const core::vector3df& b,
                            const core::vector3df& c)
            {
                Out += "facet normal ";
                textVector(Out, n);
                Out += "\n  outer loop\n";
                for (const core::vector3df* p : {&a, &b, &c}) {
                    Out += "    vertex ";
                    textVector(Out, *p);
                    Out += "\n";
                }
                Out += "  endloop\nendfacet\n";
                Flush(false);
            }
            void endBuffer() { Out += "\n"; }
        } facet{pending, flush};
        forEachTriangle(mesh, facet);
        pending += "endsolid " + name;
    }
    flush(true);
    // Read before the wrapper is released, because the wrapper is what remembers a failed write.
    const bool complete = !out->failed();
    out->releaseReference();
    if (!complete)
        os::logMessageWithHint("Could not write all of the mesh file", file->fileName(), ELL_ERROR);
    return complete;
}

} // namespace ulx::scene

/*
 * Turns a mesh into OBJ text and a matching MTL text in two passes. The first walks the buffers
 * once, writing positions, texture coordinates, normals and faces, and collects the distinct
 * materials under the numbers that the usemtl lines already name. The second writes those
 * materials in the same order to a file beside the first. Both passes go through LineWriter, which
 * gathers text in memory, so its flush has to come before its failure state is asked for.
 */
#include "scene/loaders/COBJMeshWriter.h"

#include "foundation/io/IFileSystem.h"
#include "foundation/io/IWriteFile.h"
#include "foundation/os/ulxOs.h"
#include "scene/IMesh.h"
#include "scene/IMeshBuffer.h"
#include "scene/ISceneManager.h"
#include "scene/loaders/MeshWriterOutput.h"
#include "video/ITexture.h"

#include <string>
#include <vector>

namespace ulx::scene {

namespace {

// A text file written line by line through a checking file.
class LineWriter
{
public:
    explicit LineWriter(io::IWriteFile* file) : File(new meshfile::CCheckedWriteFile(file)) {}
    // Releasing does not write what is still gathered in Line, so callers flush first.
    ~LineWriter() { File->releaseReference(); }
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    LineWriter& operator<<(const char* text)
    {
        Line += text;
        return *this;
    }
    LineWriter& operator<<(f32 value)
    {
        // The longest f32 needs 39 digits before the point, which with sign, point, six decimals
        // and the closing zero makes 48 characters, so 64 hold any value.
        char number[64];
        std::snprintf(number, sizeof(number), "%0.6f", static_cast<double>(value));
        Line += number;
        return *this;
    }
    LineWriter& operator<<(u64 value)
    {
        Line += std::to_string(value);
        return *this;
    }
    // Ends the line with a line feed and hands it on in large pieces.
    void end()
    {
        Line += '\n';
        if (Line.size() > 60000)
            flush();
    }
    void flush()
    {
        if (!Line.empty())
            File->write(Line.data(), static_cast<s32>(Line.size()));
        Line.clear();
    }
    bool failed() const { return File->failed(); }

private:
    meshfile::CCheckedWriteFile* File;
    std::string Line;
};

const char* header = "# exported by Quindlebox";

} // namespace

COBJMeshWriter::COBJMeshWriter(ISceneManager* sceneManager, io::IFileSystem* fileSystem)
    : SceneManager(sceneManager), FileSystem(fileSystem)
{
    setDebugName("COBJMeshWriter");
    if (SceneManager)
        SceneManager->addReference();
    if (FileSystem)
        FileSystem->addReference();
}

COBJMeshWriter::~COBJMeshWriter()
{
    if (SceneManager)
        SceneManager->releaseReference();
    if (FileSystem)
        FileSystem->releaseReference();
}

s32 COBJMeshWriter::type() const
{
    return EMWT_OBJ;
}

bool COBJMeshWriter::writeMesh(io::IWriteFile* file, IMesh* mesh, s32 flags)
{
    (void)flags;
    if (!file || !mesh)
        return false;
    os::logMessageWithHint("Writing mesh", file->fileName(), ELL_INFORMATION);

    const core::stringc objName(file->fileName());
    core::stringc mtlName = FileSystem ? FileSystem->fileBaseName(objName, false) : core::stringc("mesh");
    mtlName.appendText(".mtl");

    LineWriter out(file);
    out << header;
    out.end();
    out << "mtllib " << mtlName.c_str();
    out.end();
    out.end();

    std::vector<const video::SMaterial*> materials;
    // OBJ numbers vertices from 1 and through the whole file, so base moves on by each written
    // buffer's vertex count: after a first buffer of 4 vertices the next one's index 0 is written
    // as 5.
    u64 base = 1;
    for (u32 h = 0; h < mesh->meshBufferCount(); ++h) {
        const IMeshBuffer* buffer = mesh->meshBuffer(h);
        if (!buffer || buffer->vertexCount() == 0)
            continue;
        const u32 vertices = buffer->vertexCount();
        // The cast picks the u64 overload; a plain u32 would convert equally well to f32 and not
        // compile. Skipped buffers still use up a number.
        out << "g grp" << u64(h + 1);
        out.end();
        for (u32 i = 0; i < vertices; ++i) {
            const core::vector3df& p = buffer->position(i);
            out << "v " << -p.X << " " << p.Y << " " << p.Z;
            out.end();
        }
        for (u32 i = 0; i < vertices; ++i) {
            const core::vector2df& t = buffer->texCoords(i);
            out << "vt " << t.X << " " << -t.Y;
            out.end();
        }
        for (u32 i = 0; i < vertices; ++i) {
            const core::vector3df& n = buffer->normal(i);
            out << "vn " << -n.X << " " << n.Y << " " << n.Z;
            out.end();
        }
        // Materials are compared by value, so buffers that look alike share one entry. The list
        // holds pointers into the mesh, which therefore has to stay unchanged until the MTL file
        // is written.
        u64 materialIndex = materials.size();
        for (u64 k = 0; k < materials.size(); ++k) {
            if (!(*materials[k] != buffer->material())) {
                materialIndex = k;
                break;
            }
        }
        if (materialIndex == materials.size())
            materials.push_back(&buffer->material());
        out << "usemtl mat" << materialIndex;
        out.end();
        // Computed in 64 bits and without subtracting, so zero indices give no face; 7 indices
        // give two faces and the last one is left over.
        for (u32 t = 0; 3 * u64(t) + 2 < buffer->indexCount(); ++t) {
            out << "f ";
            // Negating x turns the winding round, so corners go out last to first: with base 1 the
            // triangle 0, 1, 2 becomes 3/3/3 2/2/2 1/1/1.
            for (u32 corner : {3 * t + 2, 3 * t + 1, 3 * t}) {
                const u64 n = meshfile::indexAt(buffer, corner) + base;
                out << n << "/" << n << "/" << n << " ";
            }
            out.end();
        }
        out.end();
        base += vertices;
    }
    out.flush();
    const bool complete = !out.failed();
    if (!complete)
        os::logMessageWithHint("Could not write all of the mesh file", file->fileName(), ELL_ERROR);

    if (materials.empty() || !FileSystem)
        return complete;
    core::stringc mtlPath = FileSystem->fileDirectory(objName);
    mtlPath.appendText("/");
    mtlPath.appendString(mtlName);
    io::IWriteFile* mtlFile = FileSystem->createWriteFile(mtlPath.c_str(), false);
    if (!mtlFile)
        return complete;
    os::logMessageWithHint("Writing material", mtlFile->fileName(), ELL_INFORMATION);
    bool mtlComplete = true;
    {
        // The inner scope ends the writer's use of mtlFile before the reference from
        // createWriteFile is released below.
        LineWriter mtl(mtlFile);
        mtl << header;
        mtl.end();
        mtl.end();
        auto colour = [&](const char* key, video::SColor c) {
            mtl << key << f32(c.red()) / 255.0f << " " << f32(c.green()) / 255.0f << " " << f32(c.blue()) / 255.0f;
            mtl.end();
        };
        for (u64 k = 0; k < materials.size(); ++k) {
            const video::SMaterial& m = *materials[k];
            mtl << "newmtl mat" << k;
            mtl.end();
            colour("Ka ", m.Ambient);
            colour("Kd ", m.Diffuse);
            colour("Ks ", m.Specular);
            colour("Ke ", m.Emissive);
            // Scales 0 to 128 up to the 0 to 1000 of MTL: a shininess of 32 is written as 250.
            mtl << "Ns " << m.Shininess / 0.128f;
            mtl.end();
            if (const video::ITexture* texture = m.layerTexture(0)) {
                mtl << "map_Kd " << texture->name().c_str();
                mtl.end();
            }
            mtl.end();
        }
        mtl.flush();
        mtlComplete = !mtl.failed();
    }
    if (!mtlComplete)
        os::logMessageWithHint("Could not write all of the material file", mtlFile->fileName(), ELL_ERROR);
    mtlFile->releaseReference();
    return complete && mtlComplete;
}

} // namespace ulx::scene

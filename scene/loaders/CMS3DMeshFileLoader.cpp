/*
 * Builds a skinned mesh from a Milkshape 3D file held in memory. readFile walks sections that
 * follow one another without offsets, so each must be consumed exactly before the next can be
 * read: vertices, triangles, groups, materials, joints with their keys, then optional comments and
 * extra weights. Only after that are joints linked to parents and triangle corners turned into
 * shared vertices with weights, because both need the complete tables. Z is negated throughout,
 * and createMesh finalizes the mesh only if the whole read succeeds.
 */
#include "scene/loaders/CMS3DMeshFileLoader.h"

#include "foundation/io/IReadFile.h"
#include "foundation/os/ulxOs.h"
#include "scene/CSkinnedMesh.h"
#include "scene/SSkinMeshBuffer.h"
#include "scene/loaders/MeshFileInput.h"
#include "video/IVideoDriver.h"

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace ulx::scene {

using SJoint = ISkinnedMesh::SJoint;

namespace {

constexpr char corrupted[] = "Loading failed. Corrupted data found.";

struct SVertex
{
    core::vector3df position;
    // Signed, so a stored 255 becomes -1; addWeight drops negative joints, which leaves such a
    // vertex unbound.
    s8 joint = -1;
};

// Normals and texture coordinates belong to the corner, not to the vertex, so one file vertex can
// become several mesh vertices.
struct STriangle
{
    u16 vertices[3];
    core::vector3df normals[3];
    f32 s[3], t[3];
    u8 group;
};

struct SGroup
{
    core::stringc name;
    u16 materialIndex = 0;
};

struct SKey
{
    f32 time;
    f32 x, y, z;
};

// Names are kept aside because a joint may name a parent that comes later in the file; links are
// made once all joints are read.
struct SJointRecord
{
    core::stringc name;
    core::stringc parent;
};

// Up to three joints beyond SVertex::joint, with weights in percent. The two arrays are offset by
// one: weights[0] belongs to SVertex::joint, weights[1] to jointIds[0] and weights[2] to
// jointIds[1], while jointIds[2] gets what remains.
struct MS3DVertexWeights
{
    s8 jointIds[3];
    u8 weights[3];
};

// A cursor over the file block; every section asks for its bytes first.
class Cursor
{
public:
    Cursor(const u8* data, size_t size) : data(data), size(size) {}
    // The subtraction cannot wrap as long as each take was covered by a has, since the position
    // then never passes the size.
    bool has(u64 n) const { return n <= size - at; }
    bool remains() const { return at < size; }
    // Checks nothing itself. The pointer leads into the caller's block and is valid only while
    // that block lives.
    const u8* take(u64 n)
    {
        const u8* p = data + at;
        at += size_t(n);
        return p;
    }
    u16 u16le() { return meshfile::le16(take(2)); }
    s32 s32le() { return meshfile::les32(take(4)); }
    f32 f32le() { return meshfile::lef32(take(4)); }

private:
    const u8* data;
    size_t size;
    size_t at = 0;
};

core::stringc trimmed(const core::stringc& text)
{
    const char* p = text.c_str();
    u32 begin = 0, end = text.length();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (begin < end && blank(p[begin]))
        ++begin;
    // Stopping at begin makes a text of blanks alone come out empty.
    while (end > begin && blank(p[end - 1]))
        --end;
    return core::stringc::fromTextAndLength(p + begin, end - begin);
}

// Gives -1 when there is no separator, so adding 1 yields both the length of the folder part and
// the start of the bare name: "a/b.ms3d" gives 1, hence a folder of 2 characters, and "b.ms3d"
// gives a folder of 0.
s32 lastSeparator(const core::stringc& path)
{
    s32 cut = -1;
    for (u32 i = 0; i < path.length(); ++i)
        if (path[i] == '/' || path[i] == '\\')
            cut = s32(i);
    return cut;
}

core::matrix4 flippedRotation(f32 x, f32 y, f32 z)
{
    core::matrix4 m;
    m.setRotationRadians(core::vector3df(x, y, z));
    // These four elements couple Z with X or Y. Negating them mirrors the rotation to match the
    // negated Z of the positions; element 10 couples Z with itself, so its two sign changes
    // cancel.
    for (u32 i : {2u, 6u, 8u, 9u})
        m[i] = -m[i];
    return m;
}

// Positions, normals and texture coordinates match within the tolerance of equals, but the colour
// must be identical.
bool sameVertex(const video::S3DVertex& a, const video::S3DVertex& b)
{
    return a.position.equals(b.position) && a.normal.equals(b.normal) && a.color == b.color &&
           a.texCoords.equals(b.texCoords);
}

// The corners already in one buffer, by the cell of their position. Cells
// are far wider than the equality tolerance, so an equal corner lies in a
// cell that the tolerance around the position touches (a neighbour only at
// a border); the smallest equal index over those cells is the one the
// search from the buffer's start finds first.
class CornerIndex
{
public:
    static constexpr f64 CellSize = 1.0 / 1024.0;
    // Wider than the equality tolerance of 1e-6, rounding included.
    static constexpr f32 Margin = 4e-6f;

    // Returns the index of the matching vertex, or -1. The margin spans far less than a cell, so
    // at most two cells per axis, eight in all, are looked at.
    s64 find(const core::array<video::S3DVertex>& vertices, const video::S3DVertex& v) const
    {
        // The cells that the tolerance around the position touches: one
        // unless it lies at a cell border.
        s64 low[3], high[3];
        const core::vector3df margin(Margin, Margin, Margin);
        if (!cellOf(v.position - margin, low) || !cellOf(v.position + margin, high))
            return -1;
        s64 best = -1;
        for (s64 x = low[0]; x <= high[0]; ++x)
            for (s64 y = low[1]; y <= high[1]; ++y)
                for (s64 z = low[2]; z <= high[2]; ++z) {
                    const auto found = cells.find(Cell{x, y, z});
                    if (found == cells.end())
                        continue;
                    for (const u32 i : found->second) {
                        // Indices within a cell rise, because add is called as the buffer grows,
                        // so nothing after this one can improve on the best.
                        if (best >= 0 && s64(i) >= best)
                            break;
                        if (sameVertex(vertices[i], v))
                            best = i;
                    }
                }
        return best;
    }
    // The index must be the one the vertex has in the buffer, and calls must come in rising order,
    // which the early exit in find relies on.
    void add(const core::vector3df& position, u32 index)
    {
        s64 key[3];
        if (cellOf(position, key))
            cells[Cell{key[0], key[1], key[2]}].push_back(index);
    }

private:
    struct Cell
    {
        s64 x, y, z;
        bool operator==(const Cell& o) const { return x == o.x && y == o.y && z == o.z; }
    };
    struct CellHash
    {
        size_t operator()(const Cell& c) const
        {
            // Unsigned arithmetic lets negative cells wrap in a defined way. Cells that share a
            // hash cost only time, as operator== still tells them apart.
            return size_t(u64(c.x) * 73856093u ^ u64(c.y) * 19349663u ^ u64(c.z) * 83492791u);
        }
    };
    // A corner with a coordinate that is not finite equals nothing.
    static bool cellOf(const core::vector3df& p, s64 key[3])
    {
        const f32 c[3] = {p.X, p.Y, p.Z};
        for (u32 i = 0; i < 3; ++i) {
            // Such a corner is neither found nor stored, so it gets a new vertex each time.
            if (!std::isfinite(c[i]))
                return false;
            // Floor keeps cells equally wide across zero: 0.0001 falls in cell 0 and -0.0001 in
            // cell -1.
            const f64 cell = std::floor(f64(c[i]) / CellSize);
            // Clamped because converting a double outside the range of s64 is undefined. Distant
            // corners may then share a cell, where sameVertex still separates them.
            key[i] = cell > 1e15 ? s64(1e15) : cell < -1e15 ? s64(-1e15) : s64(cell);
        }
        return true;
    }
    std::unordered_map<Cell, std::vector<u32>, CellHash> cells;
};

} // namespace

// The driver is kept without taking a reference; with a null driver materials get no textures.
CMS3DMeshFileLoader::CMS3DMeshFileLoader(video::IVideoDriver* driver) : Driver(driver)
{
    setDebugName("CMS3DMeshFileLoader");
}

bool CMS3DMeshFileLoader::isALoadableFileExtension(const char* fileName) const
{
    return meshfile::nameContains(fileName, ".ms3d");
}

IAnimatedMesh* CMS3DMeshFileLoader::createMesh(io::IReadFile* file)
{
    if (!file)
        return nullptr;
    auto* mesh = new CSkinnedMesh();
    if (readFile(file, mesh)) {
        mesh->finalize();
        return mesh;
    }
    // Buffers and joints added before the failure go with the mesh.
    mesh->releaseReference();
    return nullptr;
}

bool CMS3DMeshFileLoader::readFile(io::IReadFile* file, CSkinnedMesh* mesh)
{
    const char* fileName = file->fileName();
    auto fail = [fileName](const char* message) {
        os::logMessageWithHint(message, fileName, ELL_ERROR);
        return false;
    };
    const s32 fileSize = file->size();
    std::vector<u8> block(fileSize > 0 ? size_t(fileSize) : 0);
    if (fileSize < 0 || !meshfile::readExactly(file, block.data(), block.size()))
        return fail("Could not read full file. Loading failed");
    Cursor in(block.data(), block.size());

    // The 14 bytes cover the 10 of the magic and the 4 of the version, so the version is read
    // without a check of its own.
    if (!in.has(14) || std::memcmp(in.take(10), "MS3D000000", 10) != 0)
        return fail("Not a valid Milkshape3D Model File. Loading failed");
    const s32 version = in.s32le();
    if (version != 3 && version != 4)
        return fail("Only Milkshape3D version 3 and 4 (1.3 to 1.8) is supported. Loading failed");

    if (!in.has(2))
        return fail(corrupted);
    std::vector<SVertex> vertices(in.u16le());
    if (!in.has(u64(vertices.size()) * 15))
        return fail(corrupted);
    for (SVertex& v : vertices) {
        // Of the 15 bytes, the position sits at 1, 5 and 9 and the joint at 13; bytes 0 and 14 are
        // not used.
        const u8* p = in.take(15);
        v.position.set(meshfile::lef32(p + 1), meshfile::lef32(p + 5), -meshfile::lef32(p + 9));
        v.joint = s8(p[13]);
    }

    if (!in.has(2))
        return fail(corrupted);
    std::vector<STriangle> triangles(in.u16le());
    if (!in.has(u64(triangles.size()) * 70))
        return fail(corrupted);
    for (STriangle& t : triangles) {
        const u8* p = in.take(70);
        for (u32 k = 0; k < 3; ++k) {
            t.vertices[k] = meshfile::le16(p + 2 + 2 * k);
            // Checked here once, so the corner loop at the end can index vertices directly.
            if (t.vertices[k] >= vertices.size())
                return fail("Loading failed. A triangle names a vertex that does not exist.");
            const u8* n = p + 8 + 12 * k;
            t.normals[k].set(meshfile::lef32(n), meshfile::lef32(n + 4), -meshfile::lef32(n + 8));
            // The arrays lie back to back: normals from 8 to 43, s from 44 to 55, t from 56 to 67,
            // and the group in byte 69.
            t.s[k] = meshfile::lef32(p + 44 + 4 * k);
            t.t[k] = meshfile::lef32(p + 56 + 4 * k);
        }
        t.group = p[69];
    }

    if (!in.has(2))
        return fail(corrupted);
    std::vector<SGroup> groups(in.u16le());
    for (SGroup& g : groups) {
        // Groups vary in length, so they are checked one at a time: 35 fixed bytes, then the list
        // and a material byte. A count of 10 needs 21 more.
        if (!in.has(35))
            return fail(corrupted);
        const u8* p = in.take(35);
        g.name = meshfile::fixedText(p + 1, 32);
        const u16 count = meshfile::le16(p + 33);
        // The group's own triangle list is not used: triangles name their group.
        if (!in.has(u64(count) * 2 + 1))
            return fail(corrupted);
        in.take(u64(count) * 2);
        const u8 material = *in.take(1);
        // 255 falls back to material 0. The index cannot be checked yet, as the materials follow
        // later; the corner loop compares it with the buffer count.
        g.materialIndex = material == 255 ? 0 : material;
    }

    if (!in.has(2))
        return fail(corrupted);
    const u16 materialCount = in.u16le();
    if (!in.has(u64(materialCount) * 361))
        return fail(corrupted);
    // Keeps its closing separator, so a file name can be appended directly.
    const core::stringc folder = [&] {
        const core::stringc name(fileName);
        return core::stringc::fromTextAndLength(name.c_str(), u32(lastSeparator(name) + 1));
    }();
    auto texture = [&](const u8* field) -> video::ITexture* {
        const core::stringc name = trimmed(meshfile::fixedText(field, 128));
        if (name.empty() || !Driver)
            return nullptr;
        core::stringc path = folder;
        // Any folder stored in the model is dropped and the texture is sought beside the model:
        // for "models/ape.ms3d" the field "art/wall.png" becomes "models/wall.png".
        path.appendText(name.c_str() + lastSeparator(name) + 1);
        return Driver->findOrLoadTexture(path.c_str());
    };
    auto colour = [](const u8* p) {
        return video::SColorf(meshfile::lef32(p), meshfile::lef32(p + 4), meshfile::lef32(p + 8),
                              meshfile::lef32(p + 12))
            .toColor();
    };
    // At least one buffer must exist, because triangles without a usable material go to buffer 0.
    if (materialCount == 0)
        mesh->addMeshBuffer();
    for (u32 i = 0; i < materialCount; ++i) {
        const u8* p = in.take(361);
        video::SMaterial& m = mesh->addMeshBuffer()->Material;
        m.Type = video::EMT_SOLID;
        m.Ambient = colour(p + 32);
        m.Diffuse = colour(p + 48);
        m.Specular = colour(p + 64);
        m.Emissive = colour(p + 80);
        m.Shininess = meshfile::lef32(p + 96);
        // Two name fields of 128 bytes end the record: 105 to 232 goes to layer 0, 233 to 360 to
        // layer 2. Layer 1 is left alone.
        for (const auto& [layer, offset] : {std::pair<u32, u32>{0, 105}, {2, 233}}) {
            if (video::ITexture* t = texture(p + offset)) {
                // The layer's pointer is written directly, so its reference has to be taken by
                // hand.
                t->addReference();
                m.Layers[layer].Texture = t;
            }
        }
    }
    core::array<SSkinMeshBuffer*>& buffers = mesh->meshBuffers();

    if (!in.has(12))
        return fail(corrupted);
    f32 framesPerSecond = in.f32le();
    in.take(8);
    // Written as a negated comparison so that NaN is replaced too, not just rates below 1.
    if (!(framesPerSecond >= 1.0f))
        framesPerSecond = 1.0f;

    if (!in.has(2))
        return fail(corrupted);
    const u16 jointCount = in.u16le();
    std::vector<SJointRecord> joints(jointCount);
    for (SJointRecord& record : joints) {
        if (!in.has(93))
            return fail(corrupted);
        const u8* p = in.take(93);
        // Added without a parent for now. The code below relies on joint i of the mesh being
        // record i of the file.
        SJoint* joint = mesh->addJoint(nullptr);
        record.name = meshfile::fixedText(p + 1, 32);
        record.parent = meshfile::fixedText(p + 33, 32);
        joint->Name = record.name;
        const f32 rx = meshfile::lef32(p + 65), ry = meshfile::lef32(p + 69), rz = meshfile::lef32(p + 73);
        const f32 tx = meshfile::lef32(p + 77), ty = meshfile::lef32(p + 81), tz = meshfile::lef32(p + 85);
        joint->LocalMatrix = flippedRotation(rx, ry, rz);
        joint->LocalMatrix.setTranslation(core::vector3df(tx, ty, -tz));
        const u16 rotationKeys = meshfile::le16(p + 89);
        const u16 positionKeys = meshfile::le16(p + 91);
        if (!in.has((u64(rotationKeys) + positionKeys) * 16))
            return fail(corrupted);
        for (u32 k = 0; k < rotationKeys; ++k) {
            const u8* key = in.take(16);
            ISkinnedMesh::SRotationKey* r = mesh->addRotationKey(joint);
            // Key times become frames through the rate: time 0.5 at 24 frames per second is frame
            // 12.
            r->frame = meshfile::lef32(key) * framesPerSecond;
            // Keys are relative to the joint's rest pose, so the rest rotation is multiplied in to
            // get the full local rotation.
            const core::matrix4 turned = joint->LocalMatrix *
                                         flippedRotation(meshfile::lef32(key + 4), meshfile::lef32(key + 8),
                                                         meshfile::lef32(key + 12));
            r->rotation.fromRotationMatrix(turned);
        }
        for (u32 k = 0; k < positionKeys; ++k) {
            const u8* key = in.take(16);
            ISkinnedMesh::SPositionKey* q = mesh->addPositionKey(joint);
            q->frame = meshfile::lef32(key) * framesPerSecond;
            // Position keys are offsets from the rest position. For Z both parts are negated: a
            // key of 2 on a rest of 3 gives -5.
            q->position.set(meshfile::lef32(key + 4) + tx, meshfile::lef32(key + 8) + ty,
                            -meshfile::lef32(key + 12) - tz);
        }
    }

    std::vector<MS3DVertexWeights> extras;
    // Files of version 3, files without joints and files that end here have no tail to read, and
    // their vertices keep a single joint.
    if (jointCount > 0 && version == 4 && in.remains()) {
        if (!in.has(4))
            return fail(corrupted);
        in.take(4);
        // The comments are not kept, but have to be walked because their lengths alone tell where
        // the weights begin. Entries of the first three lists have 4 bytes before the length,
        // those of the last list do not. An exaggerated count stops at the end of the block, since
        // each entry takes at least 4 bytes.
        for (u32 list = 0; list < 4; ++list) {
            if (!in.has(4))
                return fail(corrupted);
            const s32 count = in.s32le();
            if (count < 0)
                return fail(corrupted);
            for (s32 c = 0; c < count; ++c) {
                const u64 head = list < 3 ? 8 : 4;
                if (!in.has(head))
                    return fail(corrupted);
                if (list < 3)
                    in.take(4);
                const s32 length = in.s32le();
                if (length < 0 || !in.has(u64(length)))
                    return fail(corrupted);
                in.take(u64(length));
            }
        }
        if (in.remains()) {
            if (!in.has(4))
                return fail(corrupted);
            const s32 subVersion = in.s32le();
            // Records other than those of sub-version 1 are 10 bytes long; only the first 6, three
            // joints and three weights, are used.
            const u64 recordSize = subVersion == 1 ? 6 : 10;
            if (!in.has(recordSize * vertices.size()))
                return fail(corrupted);
            // Sized like vertices, so both are addressed with the same index; an empty table later
            // means one joint per vertex.
            extras.resize(vertices.size());
            for (MS3DVertexWeights& w : extras) {
                const u8* p = in.take(recordSize);
                for (u32 k = 0; k < 3; ++k) {
                    w.jointIds[k] = s8(p[k]);
                    w.weights[k] = p[3 + k];
                }
            }
        }
        if (in.remains() && !in.has(4 + 12 * u64(jointCount)))
            return fail("Loading failed. Corrupted data found");
    }

    // Parents by name: the first other joint of that name, unless the link
    // would close a loop of parents.
    std::unordered_map<std::string, std::vector<u32>> byName;
    for (u32 i = 0; i < joints.size(); ++i) {
        std::vector<u32>& same = byName[joints[i].name.c_str()];
        // Two indices per name are enough: the second is needed only when the first is the joint
        // looking for its parent.
        if (same.size() < 2)
            same.push_back(i);
    }
    std::vector<s32> parentOf(joints.size(), -1);
    core::array<SJoint*>& allJoints = mesh->allJoints();
    for (u32 i = 0; i < joints.size(); ++i) {
        const auto found = byName.find(joints[i].parent.c_str());
        if (found == byName.end())
            continue;
        s32 parent = -1;
        for (const u32 candidate : found->second)
            if (candidate != i) {
                parent = s32(candidate);
                break;
            }
        if (parent < 0)
            continue;
        bool loop = false;
        // Climbs from the chosen parent to its root. This ends because the links made so far hold
        // no loop. If joint 0 names 1 and joint 1 names 0, joint 0 gets its parent, then the climb
        // for joint 1 goes 0, 1 and meets itself, so joint 1 stays a root.
        for (s32 up = parent; up >= 0 && !loop; up = parentOf[size_t(up)])
            loop = u32(up) == i;
        if (loop)
            continue;
        parentOf[i] = parent;
        allJoints[u32(parent)]->Children.append(allJoints[i]);
    }

    // Corners, taken 2, 1, 0; each triangle's indices go to the buffer its
    // corners went to.
    std::vector<CornerIndex> corners(buffers.size());
    // Joints outside the table, -1 included, are skipped silently, so callers pass ids straight
    // from the file.
    auto addWeight = [&](s32 joint, f32 strength, u32 buffer, u32 vertex) {
        if (joint < 0 || joint >= s32(jointCount))
            return;
        ISkinnedMesh::SWeight* w = mesh->addWeight(allJoints[u32(joint)]);
        w->buffer_id = u16(buffer);
        w->vertex_id = vertex;
        w->strength = strength;
    };
    for (const STriangle& t : triangles) {
        // A triangle whose group or material does not exist goes to buffer 0 in white; others take
        // the diffuse colour of their material.
        u32 b = 0;
        bool known = false;
        if (t.group < groups.size() && groups[t.group].materialIndex < buffers.size()) {
            b = groups[t.group].materialIndex;
            known = true;
        }
        SSkinMeshBuffer* buffer = buffers[b];
        const video::SColor color = known ? buffer->Material.Diffuse : video::SColor(0xFFFFFFFF);
        // Negating Z reverses the winding of a triangle, and taking the corners backwards restores
        // it.
        for (const u32 k : {2u, 1u, 0u}) {
            const SVertex& source = vertices[t.vertices[k]];
            const video::S3DVertex v(source.position, t.normals[k], color, core::vector2df(t.s[k], t.t[k]));
            core::array<video::S3DVertex>& list = buffer->Vertices_Standard;
            s64 found = -1;
            // Both searches give the same index; the linear one compares against the whole buffer
            // for each corner, the other only against nearby cells.
            if (LinearVertexSearch) {
                for (u32 i = 0; i < list.size() && found < 0; ++i)
                    if (sameVertex(list[i], v))
                        found = i;
            } else {
                found = corners[b].find(list, v);
            }
            // Weights are added only together with a new vertex, so a shared vertex is not bound
            // again by each triangle that uses it.
            if (found < 0) {
                const u32 index = list.size();
                const s32 J = source.joint;
                if (extras.empty()) {
                    addWeight(J, 1.0f, b, index);
                } else {
                    const MS3DVertexWeights& e = extras[t.vertices[k]];
                    // The share not yet given out. Weights 50, 30, 0 put 0.5 on J and 0.3 on
                    // jointIds[0], and the remaining 0.2 goes to jointIds[2].
                    f32 rest = 1.0f;
                    if (e.weights[0] != 0) {
                        addWeight(J, e.weights[0] / 100.0f, b, index);
                        rest = 1.0f - e.weights[0] / 100.0f;
                    }
                    if (e.weights[1] != 0) {
                        addWeight(e.jointIds[0], e.weights[1] / 100.0f, b, index);
                        rest -= e.weights[1] / 100.0f;
                    }
                    if (e.weights[2] != 0) {
                        addWeight(e.jointIds[1], e.weights[2] / 100.0f, b, index);
                        rest -= e.weights[2] / 100.0f;
                    }
                    if (rest > 0.0f)
                        addWeight(e.jointIds[2], rest, b, index);
                    // The exact comparison works because a stored weight of even 1 percent lowers
                    // rest to 0.99; an untouched 1 means no weights were stored, and J gets full
                    // strength.
                    if (rest == 1.0f)
                        addWeight(J, 1.0f, b, index);
                }
                list.append(v);
                // The cell index must follow each append, or later equal corners would be added
                // again.
                if (!LinearVertexSearch)
                    corners[b].add(v.position, index);
                found = index;
            }
            buffer->Indices.append(u16(found));
        }
    }
    return true;
}

} // namespace ulx::scene

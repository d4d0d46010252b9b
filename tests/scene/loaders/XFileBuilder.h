/*
 * Turns small in-memory models into the bytes of an X file, so a test can hand them straight to
 * the loader. write() walks a File from the top and passes one Writer through writeMaterial,
 * writeMesh, writeFrame and writeAnimation, which know the order of an object's fields but not how
 * a token is encoded. One chain of calls serves all three forms, because separators vanish in the
 * binary ones. Binary numbers wait inside the Writer until another kind of token comes, so the
 * finished file must be taken through bytes(). quad(), cube(), grid() and skinnedGrid() supply
 * models with known vertex numbers.
 */
#pragma once
// Writes DirectX X files for the loader tests, in the text form or in the
// binary form with 32- or 64-bit floats. Writer is the token level: names,
// strings, braces, numbers and the text form's separators; in the binary
// form runs of integers or floats become one list token each, as the
// format's own writers make them. File is the model level: template
// materials, meshes with their children, frames and animation sets.

#include "foundation/core/ulxTypes.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace ulx::test::xfile {

enum class Form { Text, Binary32, Binary64 };

inline const char* formName(Form form)
{
    return form == Form::Text ? "text" : form == Form::Binary32 ? "binary32" : "binary64";
}

// At most one of the two pending lists holds values, and `pending` tells which. Each method that
// puts out something other than a number flushes first, so tokens leave in the order of the calls.
// The text form puts numbers out at once and keeps nothing pending.
class Writer
{
public:
    explicit Writer(Form form, const char* version = "0303") : form(form)
    {
        const std::string header = std::string("xof ") + std::string(version, 4) +
                                   (form == Form::Text ? "txt " : "bin ") +
                                   (form == Form::Binary64 ? "0064" : "0032");
        out.assign(header.begin(), header.end());
        if (form == Form::Text)
            text("\n");
    }

    bool binary() const { return form != Form::Text; }

    Writer& name(const std::string& n)
    {
        flush();
        // Binary names are token 1, a 32-bit length and the bytes without a terminator: "Mesh"
        // takes 2 + 4 + 4 = 10 bytes. The text form needs the trailing space to keep two names in
        // a row apart.
        if (binary()) {
            put16(1);
            put32(u32(n.size()));
            out.insert(out.end(), n.begin(), n.end());
        } else {
            text(n + " ");
        }
        return *this;
    }
    // A quoted string with its semicolon.
    Writer& string(const std::string& s)
    {
        flush();
        // The semicolon is a token of its own in the binary form, number 20. Nothing is escaped: a
        // quote inside the string would end it early in the text form, and a backslash goes out as
        // it is.
        if (binary()) {
            put16(2);
            put32(u32(s.size()));
            out.insert(out.end(), s.begin(), s.end());
            put16(20);
        } else {
            text("\"" + s + "\";\n");
        }
        return *this;
    }
    Writer& open()
    {
        flush();
        if (binary())
            put16(10);
        else
            text("{\n");
        return *this;
    }
    Writer& close()
    {
        flush();
        if (binary())
            put16(11);
        else
            text("}\n");
        return *this;
    }
    Writer& integer(u32 v)
    {
        // A run goes on across calls and structure borders: a mesh's face count, corner counts and
        // corner indices end up in one list. In the text form the caller must add a separator, or
        // integer(1).integer(2) would read as 12.
        if (binary()) {
            if (pending != 'i')
                flush();
            pending = 'i';
            pendingInts.push_back(v);
        } else {
            text(std::to_string(v));
        }
        return *this;
    }
    Writer& real(f64 v)
    {
        if (binary()) {
            if (pending != 'f')
                flush();
            pending = 'f';
            pendingFloats.push_back(v);
        } else {
            char buffer[40];
            // Nine significant digits are enough to give back any 32-bit float exactly. Negative
            // zero compares equal to 0, so it is printed without its sign.
            std::snprintf(buffer, sizeof(buffer), "%.9g", v == 0 ? 0.0 : v);
            // Always with a point: some readers take "1,0" for one number.
            std::string number = buffer;
            // The letter n covers "nan" and "inf", which must not get a ".0" behind them. So "1"
            // becomes "1.0", while "0.5" and "1e+20" stay as they are.
            if (number.find_first_of(".en") == std::string::npos)
                number += ".0";
            text(number);
        }
        return *this;
    }
    // Text form only: ';', ',' or a line end between numbers.
    Writer& sep(const char* s)
    {
        if (!binary())
            text(s);
        return *this;
    }
    // Raw bytes or text as they are, for broken files.
    Writer& raw(const std::string& s)
    {
        // Numbers still pending would otherwise land behind these bytes. No token is put around
        // them, not even in the binary form.
        flush();
        out.insert(out.end(), s.begin(), s.end());
        return *this;
    }
    Writer& word(u16 v)
    {
        flush();
        return put16(v);
    }
    Writer& dword(u32 v)
    {
        flush();
        return put32(v);
    }
    Writer& put16(u16 v)
    {
        // Low byte first, straight into the output. It must not flush: flush() calls it while
        // `pending` is still set, so the two would call each other without end.
        out.push_back(u8(v));
        out.push_back(u8(v >> 8));
        return *this;
    }
    Writer& put32(u32 v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(u8(v >> (8 * i)));
        return *this;
    }

    // Numbers of a structure: each followed by ';' in the text form.
    Writer& ints(std::initializer_list<u32> values)
    {
        for (u32 v : values)
            integer(v).sep(";");
        return *this;
    }
    Writer& reals(std::initializer_list<f64> values)
    {
        for (f64 v : values)
            real(v).sep(";");
        return *this;
    }

    std::vector<u8> bytes()
    {
        // Without this flush a file that ends in numbers would lose its last list. The caller gets
        // a copy.
        flush();
        return out;
    }

private:
    void text(const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }
    void flush()
    {
        // A list is its token, 6 for integers or 7 for floats, a 32-bit count and the bare values:
        // two integers take 2 + 4 + 8 = 14 bytes. With nothing pending no token is written, so an
        // extra flush adds no empty list.
        if (pending == 'i') {
            put16(6);
            put32(u32(pendingInts.size()));
            for (u32 v : pendingInts)
                put32(v);
        } else if (pending == 'f') {
            put16(7);
            put32(u32(pendingFloats.size()));
            for (f64 v : pendingFloats) {
                // The width must agree with the "0064" or "0032" in the header, since the list
                // token itself does not tell it. Values are kept as 64-bit and narrowed only here.
                if (form == Form::Binary64) {
                    u8 b[8];
                    std::memcpy(b, &v, 8);
                    out.insert(out.end(), b, b + 8);
                } else {
                    const f32 f = f32(v);
                    u8 b[4];
                    std::memcpy(b, &f, 4);
                    out.insert(out.end(), b, b + 4);
                }
            }
        }
        pending = 0;
        pendingInts.clear();
        pendingFloats.clear();
    }

    Form form;
    std::vector<u8> out;
    char pending = 0;
    std::vector<u32> pendingInts;
    std::vector<f64> pendingFloats;
};

using Matrix = std::array<f32, 16>;
inline Matrix identity()
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}
inline Matrix translation(f32 x, f32 y, f32 z)
{
    // The offset sits in elements 12 to 14, the last row when the sixteen values are read row by
    // row.
    Matrix m = identity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

// An empty texture or normal map name leaves out that child object. Whether the name is written is
// up to the caller of writeMaterial.
struct Material
{
    std::string name;
    std::array<f32, 4> diffuse{1, 1, 1, 1};
    f32 power = 0;
    std::array<f32, 3> specular{0, 0, 0};
    std::array<f32, 3> emissive{0, 0, 0};
    std::string texture;
    std::string normalMap;
};

// The two lists run in parallel: weights[i] belongs to vertices[i]. Only the length of `vertices`
// is written as the count, so both must have the same length for a sound file.
struct Skin
{
    std::string joint;
    std::vector<u32> vertices;
    std::vector<f32> weights;
    Matrix offset = identity();
};

// The lists are written as they stand, without a check against each other. A test can therefore
// ask for face indices past the positions, or fewer face materials than faces.
struct Mesh
{
    std::string name = "mesh";
    std::vector<std::array<f32, 3>> positions;
    std::vector<std::vector<u32>> faces;
    std::vector<std::array<f32, 3>> normals;
    // Corner indices into `normals`, face by face. When empty, `faces` is written in its place,
    // which fits normals listed one per vertex.
    std::vector<std::vector<u32>> normalFaces;
    std::vector<std::array<f32, 2>> uvs;
    // Pairs of a vertex index and its red, green, blue and alpha, so vertices can be left out.
    std::vector<std::pair<u32, std::array<f32, 4>>> colours;
    bool materialList = false;
    // Written as given and not derived from `references` and `materials`, so a test sets it by
    // hand.
    u32 materialCount = 0;
    std::vector<u32> faceMaterials;
    std::vector<Material> materials;
    // Names of template materials, as references in the material list.
    std::vector<std::string> references;
    bool skinHeader = false;
    std::vector<Skin> skins;
    // Normals (type 2) and texture coordinates (type 1) as DeclData instead.
    bool declData = false;
};

struct Frame
{
    std::string name;
    bool hasMatrix = false;
    Matrix matrix = identity();
    std::vector<Frame> children;
    std::vector<Mesh> meshes;
};

struct Key
{
    u32 time = 0;
    std::vector<f32> values;
};

// The loader tests use type 0 for rotations with four values, w first, 1 for scales and 2 for
// positions with three each, and 4 for matrices with sixteen.
struct AnimationKey
{
    u32 type = 0;
    std::vector<Key> keys;
};

struct Animation
{
    std::string frame;
    std::vector<AnimationKey> keys;
};

struct File
{
    std::vector<Material> templateMaterials;
    std::vector<Mesh> meshes;
    std::vector<Frame> frames;
    std::vector<std::vector<Animation>> animationSets;
};

inline void writeMatrix(Writer& w, const Matrix& m)
{
    // Fifteen commas, then one semicolon that ends the array and one that ends the matrix.
    for (u32 i = 0; i < 16; ++i)
        w.real(m[i]).sep(i < 15 ? "," : ";;\n");
}

inline void writeMaterial(Writer& w, const Material& m, bool named)
{
    w.name("Material");
    if (named)
        w.name(m.name);
    w.open();
    // Each component ends in a semicolon and the colour adds its own, so white goes out as
    // "1.0;1.0;1.0;1.0;;". The power is a plain number and gets one.
    for (f32 c : m.diffuse)
        w.real(c).sep(";");
    w.sep(";\n").real(m.power).sep(";\n");
    for (f32 c : m.specular)
        w.real(c).sep(";");
    w.sep(";\n");
    for (f32 c : m.emissive)
        w.real(c).sep(";");
    w.sep(";\n");
    if (!m.texture.empty())
        w.name("TextureFilename").open().string(m.texture).close();
    if (!m.normalMap.empty())
        w.name("NormalmapFilename").open().string(m.normalMap).close();
    w.close();
}

inline u32 floatBits(f32 f)
{
    // Copies the bits without converting the value: 1.0f gives 1065353216.
    u32 b;
    std::memcpy(&b, &f, 4);
    return b;
}

inline void writeMesh(Writer& w, const Mesh& m)
{
    w.name("Mesh").name(m.name).open();
    w.integer(u32(m.positions.size())).sep(";\n");
    for (size_t i = 0; i < m.positions.size(); ++i) {
        for (f32 c : m.positions[i])
            w.real(c).sep(";");
        w.sep(i + 1 < m.positions.size() ? ",\n" : ";\n");
    }
    // An empty list still needs its closing semicolon, which the loop above had no last element to
    // write.
    if (m.positions.empty())
        w.sep(";\n");
    w.integer(u32(m.faces.size())).sep(";\n");
    // Used for the mesh's faces and for the normals' faces, which have the same layout. One face
    // of four corners gives "4;0,1,2,3;;": the first semicolon after the 3 ends the index array,
    // the second ends the face list.
    auto faceList = [&w](const std::vector<std::vector<u32>>& faces) {
        for (size_t f = 0; f < faces.size(); ++f) {
            w.integer(u32(faces[f].size())).sep(";");
            for (size_t k = 0; k < faces[f].size(); ++k)
                w.integer(faces[f][k]).sep(k + 1 < faces[f].size() ? "," : ";");
            w.sep(f + 1 < faces.size() ? ",\n" : ";\n");
        }
        if (faces.empty())
            w.sep(";\n");
    };
    faceList(m.faces);

    if (!m.normals.empty() && !m.declData) {
        w.name("MeshNormals").open().integer(u32(m.normals.size())).sep(";\n");
        for (size_t i = 0; i < m.normals.size(); ++i) {
            for (f32 c : m.normals[i])
                w.real(c).sep(";");
            w.sep(i + 1 < m.normals.size() ? ",\n" : ";\n");
        }
        const auto& faces = m.normalFaces.empty() ? m.faces : m.normalFaces;
        w.integer(u32(faces.size())).sep(";\n");
        faceList(faces);
        w.close();
    }
    if (!m.uvs.empty() && !m.declData) {
        w.name("MeshTextureCoords").open().integer(u32(m.uvs.size())).sep(";\n");
        for (size_t i = 0; i < m.uvs.size(); ++i)
            w.real(m.uvs[i][0]).sep(";").real(m.uvs[i][1]).sep(";").sep(i + 1 < m.uvs.size() ? ",\n" : ";\n");
        w.close();
    }
    // Here normals and texture coordinates are looked up by vertex number, so each list in use
    // needs an entry for every position; normalFaces plays no part.
    if (m.declData) {
        const bool n = !m.normals.empty(), t = !m.uvs.empty();
        w.name("DeclData").open().integer(u32(n) + u32(t)).sep(";\n");
        if (n)
            w.ints({2, 0, 3, 0}).sep(t ? ",\n" : ";\n");
        if (t)
            w.ints({1, 0, 5, 0}).sep(";\n");
        // Three values for a normal and two for a texture coordinate: a quad with both announces 4
        // * 5 = 20 integers.
        const u32 perVertex = (n ? 3 : 0) + (t ? 2 : 0);
        w.integer(u32(m.positions.size()) * perVertex).sep(";\n");
        for (size_t v = 0; v < m.positions.size(); ++v) {
            std::vector<u32> values;
            if (n)
                for (f32 c : m.normals[v])
                    values.push_back(floatBits(c));
            if (t)
                for (f32 c : m.uvs[v])
                    values.push_back(floatBits(c));
            // All vertices form one flat array, so the semicolon comes only after the last value
            // of the last vertex.
            for (size_t k = 0; k < values.size(); ++k)
                w.integer(values[k]).sep(v + 1 == m.positions.size() && k + 1 == values.size() ? ";\n" : ",");
        }
        w.close();
    }
    if (!m.colours.empty()) {
        w.name("MeshVertexColors").open().integer(u32(m.colours.size())).sep(";\n");
        for (size_t i = 0; i < m.colours.size(); ++i) {
            w.integer(m.colours[i].first).sep(";");
            for (f32 c : m.colours[i].second)
                w.real(c).sep(";");
            // The colour closes with its own semicolon before the one for the list, so a last
            // entry ends in three.
            w.sep(";").sep(i + 1 < m.colours.size() ? ",\n" : ";\n");
        }
        w.close();
    }
    if (m.materialList) {
        w.name("MeshMaterialList").open();
        w.integer(m.materialCount).sep(";\n").integer(u32(m.faceMaterials.size())).sep(";\n");
        for (size_t i = 0; i < m.faceMaterials.size(); ++i)
            w.integer(m.faceMaterials[i]).sep(i + 1 < m.faceMaterials.size() ? "," : ";");
        w.sep(";\n");
        // References go out before the inline materials. The loader numbers materials in this
        // order, and faceMaterials has to count the same way.
        for (const std::string& r : m.references)
            w.open().name(r).close();
        for (const Material& material : m.materials)
            writeMaterial(w, material, !material.name.empty());
        w.close();
    }
    // The last number counts the Skin objects, so two of them for the same joint count twice.
    if (m.skinHeader)
        w.name("XSkinMeshHeader").open().ints({4, 8, u32(m.skins.size())}).sep("\n").close();
    for (const Skin& s : m.skins) {
        w.name("SkinWeights").open().string(s.joint).integer(u32(s.vertices.size())).sep(";\n");
        for (size_t i = 0; i < s.vertices.size(); ++i)
            w.integer(s.vertices[i]).sep(i + 1 < s.vertices.size() ? "," : ";\n");
        for (size_t i = 0; i < s.weights.size(); ++i)
            w.real(s.weights[i]).sep(i + 1 < s.weights.size() ? "," : ";\n");
        writeMatrix(w, s.offset);
        w.close();
    }
    w.close();
}

inline void writeFrame(Writer& w, const Frame& f)
{
    // A frame without a name gets none in the file either. The matrix comes first, then the
    // meshes, then the child frames by recursion.
    w.name("Frame");
    if (!f.name.empty())
        w.name(f.name);
    w.open();
    if (f.hasMatrix) {
        w.name("FrameTransformMatrix").open();
        writeMatrix(w, f.matrix);
        w.close();
    }
    for (const Mesh& m : f.meshes)
        writeMesh(w, m);
    for (const Frame& c : f.children)
        writeFrame(w, c);
    w.close();
}

inline void writeAnimation(Writer& w, const Animation& a, u32 number)
{
    w.name("Animation").name("anim" + std::to_string(number)).open();
    // The target frame is a name in braces. Without it the keys belong to no joint, a case the
    // loader tests use.
    if (!a.frame.empty())
        w.open().name(a.frame).close();
    for (const AnimationKey& k : a.keys) {
        w.name("AnimationKey").open().integer(k.type).sep(";\n").integer(u32(k.keys.size())).sep(";\n");
        for (size_t i = 0; i < k.keys.size(); ++i) {
            const Key& key = k.keys[i];
            w.integer(key.time).sep(";").integer(u32(key.values.size())).sep(";");
            // A last position key at frame 5 reads "5;3;1.0,0.0,0.0;;;": one semicolon for the
            // values, one for the key and one for the list.
            for (size_t v = 0; v < key.values.size(); ++v)
                w.real(key.values[v]).sep(v + 1 < key.values.size() ? "," : ";;");
            w.sep(i + 1 < k.keys.size() ? ",\n" : ";\n");
        }
        w.close();
    }
    w.close();
}

inline std::vector<u8> write(const File& file, Form form)
{
    Writer w(form);
    if (form == Form::Text)
        w.raw("// written by the loader tests\n");
    // Template materials stand ahead of every mesh that may refer to them. Frames come before the
    // top-level meshes, so a framed mesh is the first one the loader meets.
    for (const Material& m : file.templateMaterials)
        writeMaterial(w, m, true);
    for (const Frame& f : file.frames)
        writeFrame(w, f);
    for (const Mesh& m : file.meshes)
        writeMesh(w, m);
    // `number` runs on across the sets, so no two animations of a file share a name.
    u32 set = 0, number = 0;
    for (const std::vector<Animation>& animations : file.animationSets) {
        w.name("AnimationSet").name("set" + std::to_string(set++)).open();
        for (const Animation& a : animations)
            writeAnimation(w, a, number++);
        w.close();
    }
    return w.bytes();
}

// A unit quad made of one four-corner face, or of `faces` corners.
inline Mesh quad()
{
    Mesh m;
    m.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    m.faces = {{0, 1, 2, 3}};
    return m;
}

// A cube of 8 shared vertices and 6 four-corner faces.
inline Mesh cube()
{
    Mesh m;
    m.name = "cube";
    // Corners 0 to 3 lie at z = 0 and corner i + 4 lies above corner i. The faces run
    // counter-clockwise seen from outside.
    m.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    m.faces = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
    return m;
}

// A strip of cols x rows quads in the XY plane, two triangles each, with
// normals and texture coordinates per vertex; vertex i of row r is r*(cols+1)+i.
inline Mesh grid(u32 cols, u32 rows)
{
    // Both counts must be at least 1, because they divide the texture coordinates.
    Mesh m;
    m.name = "grid";
    for (u32 r = 0; r <= rows; ++r)
        for (u32 c = 0; c <= cols; ++c) {
            m.positions.push_back({f32(c), f32(r), 0});
            m.normals.push_back({0, 0, -1});
            m.uvs.push_back({f32(c) / f32(cols), f32(r) / f32(rows)});
        }
    for (u32 r = 0; r < rows; ++r)
        for (u32 c = 0; c < cols; ++c) {
            // `d` and `e` lie one row above `a` and `b`. With two columns the first quad has a =
            // 0, b = 1, d = 3, e = 4 and gives (0,3,4) and (0,4,1), both facing -z like the
            // normals.
            const u32 a = r * (cols + 1) + c, b = a + 1, d = a + cols + 1, e = d + 1;
            m.faces.push_back({a, d, e});
            m.faces.push_back({a, e, b});
        }
    return m;
}

// A skinned grid under a root frame: `bones` frames in a chain, each
// weighting a band of rows, with position and rotation keys.
inline File skinnedGrid(u32 cols, u32 rows, u32 bones, u32 keys)
{
    File file;
    Mesh mesh = grid(cols, rows);
    Frame root;
    root.name = "Root";
    // Points into the growing chain. Each `children` list gets just one bone, so no later
    // push_back moves a frame that is still pointed to; `root` is copied into the file only when
    // the chain is done.
    Frame* parent = &root;
    std::vector<std::string> names;
    for (u32 b = 0; b < bones; ++b) {
        Frame bone;
        bone.name = "Bone" + std::to_string(b);
        bone.hasMatrix = true;
        bone.matrix = translation(0, b == 0 ? 0.0f : f32(rows) / f32(bones), 0);
        parent->children.push_back(bone);
        parent = &parent->children.back();
        names.push_back(bone.name);
    }
    const u32 perRow = cols + 1;
    for (u32 b = 0; b < bones; ++b) {
        Skin s;
        s.joint = names[b];
        for (u32 r = 0; r <= rows; ++r)
            if (r * bones / (rows + 1) == b)
                for (u32 c = 0; c < perRow; ++c) {
                    s.vertices.push_back(r * perRow + c);
                    s.weights.push_back(1.0f);
                }
        // Undoes the summed offsets of the chain: with 3 rows and 2 bones, bone 1 stands at y =
        // 1.5 and gets -1.5.
        s.offset = translation(0, -f32(b) * f32(rows) / f32(bones), 0);
        // With more bones than vertex rows some bands are empty; such a bone keeps its frame but
        // gets no weights.
        if (!s.vertices.empty())
            mesh.skins.push_back(s);
    }
    mesh.skinHeader = true;
    root.meshes.push_back(mesh);
    file.frames.push_back(root);
    std::vector<Animation> set;
    for (u32 b = 0; b < bones; ++b) {
        Animation a;
        a.frame = names[b];
        AnimationKey rotation{0, {}}, position{2, {}};
        for (u32 k = 0; k < keys; ++k) {
            const f32 angle = 0.1f * f32(k);
            // A turn about z, 0.1 radians more with each key, ten frames apart. The position key
            // repeats the bone's own offset, so the joints only turn.
            rotation.keys.push_back({k * 10, {std::cos(angle / 2), 0, 0, std::sin(angle / 2)}});
            position.keys.push_back({k * 10, {0, b == 0 ? 0.0f : f32(rows) / f32(bones), 0}});
        }
        a.keys = {rotation, position};
        set.push_back(a);
    }
    file.animationSets.push_back(set);
    return file;
}

} // namespace ulx::test::xfile

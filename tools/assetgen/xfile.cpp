/*
 * Writes a tree of frames and meshes as DirectX .x text, and merges meshes before that. Writing
 * recurses from the frames down, passing a growing indent, and each mesh is checked before its own
 * text is produced. Faces index shared vertex arrays, so positions, normals and texture
 * coordinates must stay the same length.
 */
#include "xfile.h"

#include <cctype>
#include <sstream>

namespace ag
{

// Joins another mesh onto this one, shifting its vertex indices and merging materials by name; on
// a name clash this mesh's definition is kept. other must be a different object, because a vector
// cannot insert its own range into itself.
void XMesh::Append(const XMesh& other)
{
    // Taken before the insert: with 4 vertices already here, the incoming face 0, 1, 2 becomes 4,
    // 5, 6.
    auto base = static_cast<uint32_t>(positions.size());
    positions.insert(positions.end(), other.positions.begin(), other.positions.end());
    normals.insert(normals.end(), other.normals.begin(), other.normals.end());
    uvs.insert(uvs.end(), other.uvs.begin(), other.uvs.end());
    // Maps the other mesh's material numbers to ours: with a, b here and b, c coming in, it holds
    // 1, 2 and only c is added.
    std::vector<uint32_t> remap;
    for (const auto& m : other.materials)
    {
        uint32_t found = static_cast<uint32_t>(materials.size());
        for (uint32_t i = 0; i < materials.size(); ++i)
            if (materials[i].name == m.name)
                found = i;
        if (found == materials.size())
            materials.push_back(m);
        remap.push_back(found);
    }
    for (size_t f = 0; f < other.faces.size(); ++f)
    {
        const auto& t = other.faces[f];
        faces.push_back({t[0] + base, t[1] + base, t[2] + base});
        // A mesh without a face list uses its first material throughout. A number beyond its
        // materials makes at() throw; if it has no materials at all, 0 is stored.
        uint32_t m = other.faceMaterial.empty() ? 0 : other.faceMaterial[f];
        faceMaterial.push_back(remap.empty() ? 0 : remap.at(m));
    }
}

// Guards the unchecked indexing in WriteMesh. Sizes are compared first, then every index is tested
// against the array it refers to.
void XMesh::Check() const
{
    if (positions.empty() || faces.empty())
        throw Error("mesh " + name + " is empty");
    if (normals.size() != positions.size() || uvs.size() != positions.size())
        throw Error("mesh " + name + ": normals or texture coordinates do not match the vertices");
    if (faceMaterial.size() != faces.size() || materials.empty())
        throw Error("mesh " + name + ": every face needs a material");
    for (const auto& f : faces)
        for (uint32_t i : f)
            if (i >= positions.size())
                throw Error("mesh " + name + ": face index out of range");
    for (uint32_t m : faceMaterial)
        if (m >= materials.size())
            throw Error("mesh " + name + ": material index out of range");
}

// X names are C-like identifiers.
static std::string Ident(const std::string& s)
{
    // "2nd-floor" becomes "_2nd_floor" and an empty name "_". Different names can end up equal, as
    // "a-b" and "a b" do. The casts matter because isalnum is undefined for negative chars.
    std::string out;
    for (char c : s)
        out += (std::isalnum(static_cast<unsigned char>(c)) || c == '_') ? c : '_';
    if (out.empty() || std::isdigit(static_cast<unsigned char>(out[0])))
        out = "_" + out;
    return out;
}

static void WriteMaterial(std::ostream& o, const XMaterial& m, const std::string& ind)
{
    o << ind << "Material " << Ident(m.name) << " {\n";
    // A semicolon ends each number and another ends the colour as a member, hence the double one.
    // The order of the values is fixed by the format, which has no field names.
    o << ind << " " << Num(m.diffuse.r) << ";" << Num(m.diffuse.g) << ";" << Num(m.diffuse.b) << ";" << Num(m.alpha)
      << ";;\n";
    o << ind << " " << Num(m.power) << ";\n";
    o << ind << " " << Num(m.specular.r) << ";" << Num(m.specular.g) << ";" << Num(m.specular.b) << ";;\n";
    o << ind << " " << Num(m.emissive.r) << ";" << Num(m.emissive.g) << ";" << Num(m.emissive.b) << ";;\n";
    if (!m.texture.empty())
    {
        std::string escaped;
        // A backslash starts an escape inside an X string, so each one is doubled.
        for (char c : m.texture)
            escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
        o << ind << " TextureFilename {\n" << ind << "  \"" << escaped << "\";\n" << ind << " }\n";
    }
    o << ind << "}\n";
}

static void WriteMesh(std::ostream& o, const XMesh& m, const std::string& ind)
{
    m.Check();
    size_t nv = m.positions.size(), nf = m.faces.size();
    // Used for both the faces and the normals, so a corner takes the normal with the same number
    // as its vertex. Entries are separated by commas and the list closes with a semicolon: two
    // triangles give "3;0,1,2;," and "3;0,2,3;;".
    auto faceList = [&](const std::string& in) {
        o << in << nf << ";\n";
        for (size_t i = 0; i < nf; ++i)
            o << in << "3;" << m.faces[i][0] << "," << m.faces[i][1] << "," << m.faces[i][2] << ";"
              << (i + 1 < nf ? "," : ";") << "\n";
    };
    auto vecList = [&](const std::vector<Vec3>& v, const std::string& in) {
        o << in << v.size() << ";\n";
        for (size_t i = 0; i < v.size(); ++i)
            o << in << Num(v[i].x) << ";" << Num(v[i].y) << ";" << Num(v[i].z) << ";" << (i + 1 < v.size() ? "," : ";")
              << "\n";
    };
    o << ind << "Mesh " << Ident(m.name) << " {\n";
    std::string in = ind + " ";
    vecList(m.positions, in);
    faceList(in);
    o << in << "MeshNormals {\n";
    vecList(m.normals, in + " ");
    faceList(in + " ");
    o << in << "}\n";
    o << in << "MeshTextureCoords {\n";
    o << in << " " << nv << ";\n";
    for (size_t i = 0; i < nv; ++i)
        o << in << " " << Num(m.uvs[i][0]) << ";" << Num(m.uvs[i][1]) << ";" << (i + 1 < nv ? "," : ";") << "\n";
    o << in << "}\n";
    o << in << "MeshMaterialList {\n";
    // The material count, the face count and one material number per face must come in this order.
    o << in << " " << m.materials.size() << ";\n";
    o << in << " " << nf << ";\n";
    for (size_t i = 0; i < nf; ++i)
        o << in << " " << m.faceMaterial[i] << (i + 1 < nf ? "," : ";") << "\n";
    // Faces refer to materials by position, so these must be written in array order.
    for (const auto& mat : m.materials)
        WriteMaterial(o, mat, in + " ");
    o << in << "}\n";
    o << ind << "}\n";
}

static void WriteFrame(std::ostream& o, const XFrame& f, const std::string& ind)
{
    o << ind << "Frame " << Ident(f.name) << " {\n";
    o << ind << " FrameTransformMatrix {\n" << ind << "  ";
    // The last number closes both the array and the matrix, hence its two semicolons.
    for (size_t i = 0; i < 16; ++i)
        o << Num(f.matrix[i]) << (i < 15 ? "," : ";;\n");
    o << ind << " }\n";
    for (const auto& m : f.meshes)
        WriteMesh(o, m, ind + " ");
    // Children are written inside their parent's braces, which makes their matrices relative to
    // the parent.
    for (const auto& c : f.children)
        WriteFrame(o, c, ind + " ");
    o << ind << "}\n";
}

std::string WriteXText(const XFile& file)
{
    std::ostringstream o;
    // The header must open the file: format version 3.3, text encoding, 32-bit floats.
    o << "xof 0303txt 0032\n\n";
    for (const auto& f : file.frames)
        WriteFrame(o, f, "");
    return o.str();
}

} // namespace ag

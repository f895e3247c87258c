/*
 * Builds a text model file and its textures from each .prop recipe. BuildOne reads the preamble,
 * then gathers all materials and textures in a first pass over the sections and merges the shapes
 * into one mesh in a second, so a shape may name a material that stands further down. Textures are
 * written as they are met, the model only once its mesh has passed the checks.
 */
#include "props.h"

#include "image.h"
#include "meshbuild.h"
#include "recipe.h"
#include "texgen.h"
#include "xfile.h"

#include <algorithm>
#include <map>

namespace ag
{

namespace
{

// What the scenery code relies on: the model stands on y = 0 and stays
// inside its cell.
struct Limits
{
    // footprint is measured from the axis, so 0.9 allows a model 1.8 wide. It bounds x and z
    // separately: a corner at (0.9, 0.9) still passes.
    double footprint = 0.9, minHeight = 0.5, maxHeight = 2.5;
};

XMaterial ParseMaterial(const Section& s)
{
    s.Allow({"diffuse", "alpha", "power", "specular", "emissive", "map"});
    s.head.Expect(1, 1);
    XMaterial m;
    m.name = s.head.Word(0);
    auto rgb = [&](const char* k, Color& c) {
        if (const Statement* st = s.Find(k))
        {
            st->Expect(3, 3);
            c = st->Rgb(0);
        }
    };
    rgb("diffuse", m.diffuse);
    rgb("specular", m.specular);
    rgb("emissive", m.emissive);
    // Colours left out keep XMaterial's own defaults; alpha and power get theirs here.
    m.alpha = s.NumberOr("alpha", 1);
    m.power = s.NumberOr("power", 8);
    if (const Statement* st = s.Find("map")) // the texture file it names
    {
        st->Expect(1, 1);
        m.texture = st->Word(0);
    }
    return m;
}

void CheckLimits(const XMesh& m, const Limits& lim, const std::string& what)
{
    // These start beyond any real point, so the first one replaces them. A mesh without points
    // keeps maxY at -1e9 and fails the minimum height.
    double minY = 1e9, maxY = -1e9, maxXZ = 0;
    for (const auto& p : m.positions)
    {
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
        maxXZ = std::max({maxXZ, std::fabs(p.x), std::fabs(p.z)});
    }
    // minHeight and maxHeight bound the highest point, not the extent. The 1e-6 forgives rounding
    // in points meant to lie exactly on the border.
    if (minY < -1e-6 || maxXZ > lim.footprint + 1e-6 || maxY < lim.minHeight || maxY > lim.maxHeight)
        throw Error(what + ": outside the cell (x, z within " + Num(lim.footprint, 2) + ", y from 0, height " +
                    Num(lim.minHeight, 2) + " to " + Num(lim.maxHeight, 2) + "): footprint " + Num(maxXZ, 3) + ", y " +
                    Num(minY, 3) + " to " + Num(maxY, 3));
}

std::vector<std::string> BuildOne(const fs::path& file, const fs::path& gameDir)
{
    Recipe r = Recipe::Load(file, {"material", "texture", "tube", "rock", "disc", "box"});
    std::string name = file.filename().string();
    std::string model;
    Limits lim;
    for (const auto& st : r.preamble)
    {
        if (st.key == "model")
        {
            st.Expect(1, 1);
            model = st.Word(0);
        }
        else if (st.key == "limits")
        {
            st.Expect(3, 3);
            lim = {st.Number(0), st.Number(1), st.Number(2)};
        }
        else
            st.Fail("unknown setting");
    }
    if (model.empty())
        throw Error(name + ": needs \"model NAME.x\"");

    std::vector<std::string> written;
    std::vector<XMaterial> materials;
    std::map<std::string, uint32_t> materialIndex;
    for (const auto& s : r.sections)
        if (s.head.key == "material")
        {
            XMaterial m = ParseMaterial(s);
            if (materialIndex.count(m.name))
                s.head.Fail("material given twice");
            // The size before push_back is the index the new material will get, so this line must
            // stay ahead of the next.
            materialIndex[m.name] = static_cast<uint32_t>(materials.size());
            materials.push_back(m);
        }
        else if (s.head.key == "texture")
        {
            s.head.Expect(1, 1);
            const std::string& tex = s.head.Word(0);
            Image img = BuildTexture(s, r.Dir());
            WriteFileIfChanged(gameDir / "Textures" / tex, Encode(img, KindFromName(tex), 92, 7));
            written.push_back("Textures/" + tex);
        }
    if (materials.empty())
        throw Error(name + ": needs a material");
    // Runs after the whole pass, so a texture section may follow the material that uses it. So far
    // the written list holds only textures; the model is added at the end.
    for (const auto& m : materials)
        if (!m.texture.empty() && std::find(written.begin(), written.end(), "Textures/" + m.texture) == written.end())
            throw Error(name + ": material " + m.name + " names " + m.texture + ", which no texture section makes");

    XMesh mesh;
    mesh.name = fs::path(model).stem().string();
    mesh.materials = materials;
    for (const auto& s : r.sections)
    {
        if (!IsShapeKey(s.head.key))
            continue;
        // A shape that names no material takes the first in the file, which exists because an
        // empty list was refused above.
        uint32_t mat = 0;
        if (const Statement* st = s.Find("material"))
        {
            st->Expect(1, 1);
            auto it = materialIndex.find(st->Word(0));
            if (it == materialIndex.end())
                st->Fail("no such material");
            mat = it->second;
        }
        MeshBuilder mb;
        BuildShape(s, mb);
        XMesh part = mb.Finish("part", mat);
        // mat counts in the whole list, so the part needs all the materials, not just its own.
        part.materials = materials;
        mesh.Append(part);
    }
    mesh.Check();
    CheckLimits(mesh, lim, name);

    XFile x;
    XFrame frame;
    frame.name = mesh.name + "_Frame";
    frame.meshes.push_back(mesh);
    x.frames.push_back(frame);
    WriteFileIfChanged(gameDir / "Static Meshes" / model, WriteXText(x));
    written.push_back("Static Meshes/" + model);
    return written;
}

} // namespace

std::vector<std::string> BuildProps(const fs::path& artDir, const fs::path& gameDir)
{
    std::vector<std::string> all;
    for (const auto& f : ListFiles(artDir / "props", ".prop"))
    {
        auto w = BuildOne(f, gameDir);
        all.insert(all.end(), w.begin(), w.end());
    }
    return all;
}

} // namespace ag

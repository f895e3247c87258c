// DirectX model files, written as text ("xof 0303txt 0032"): left-handed,
// y up, front faces wound clockwise as seen from outside, v = 0 at the top
// row of a texture.
#pragma once

#include "util.h"

#include <array>
#include <string>
#include <vector>

namespace ag
{

struct XMaterial
{
    std::string name;
    Color diffuse{1, 1, 1};
    double alpha = 1;
    double power = 8;
    Color specular{0, 0, 0};
    Color emissive{0, 0, 0};
    std::string texture; // file name as the game looks it up; empty for none
};

struct XMesh
{
    std::string name;
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;              // one per position
    std::vector<std::array<double, 2>> uvs; // one per position
    std::vector<std::array<uint32_t, 3>> faces;
    std::vector<uint32_t> faceMaterial; // one per face, into materials
    std::vector<XMaterial> materials;

    // Appends another mesh's geometry; its materials are matched by name.
    void Append(const XMesh& other);
    void Check() const; // sizes and indices agree; throws otherwise
};

struct XFrame
{
    std::string name;
    std::array<double, 16> matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; // row vectors, D3D layout
    std::vector<XMesh> meshes;
    std::vector<XFrame> children;
};

struct XFile
{
    std::vector<XFrame> frames;
};

std::string WriteXText(const XFile& file);

} // namespace ag

// Low-poly shapes for the model recipes, each into one XMesh with
// outward normals and texture coordinates inside a rectangle of the atlas.
#pragma once

#include "recipe.h"
#include "xfile.h"

namespace ag
{

struct UvRect
{
    double u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    std::array<double, 2> At(double s, double t) const { return {u0 + (u1 - u0) * s, v0 + (v1 - v0) * t}; }
};

// Collects triangles; smooth normals are averaged over vertices that share a
// position and a smoothing group, flat ones come with the triangle.
class MeshBuilder
{
public:
    uint32_t Vertex(Vec3 p, std::array<double, 2> uv, int group);
    // Adds a triangle, turned if needed so that its front faces `outward`.
    void Triangle(uint32_t a, uint32_t b, uint32_t c, Vec3 outward);
    void Triangle(uint32_t a, uint32_t b, uint32_t c); // already clockwise from outside
    // A flat triangle with its own three vertices and face normal.
    void FlatTriangle(Vec3 a, Vec3 b, Vec3 c, std::array<double, 2> ta, std::array<double, 2> tb,
                      std::array<double, 2> tc, Vec3 outward);
    int NewGroup() { return m_groups++; }
    XMesh Finish(const std::string& name, uint32_t material) const;

private:
    struct V
    {
        Vec3 p;
        std::array<double, 2> uv;
        int group; // -1: flat, normal given
        Vec3 n;
    };
    std::vector<V> m_v;
    std::vector<std::array<uint32_t, 3>> m_f;
    int m_groups = 0;
};

// The shape sections of a model recipe: "tube", "rock", "disc", "box".
bool IsShapeKey(const std::string& key);
void BuildShape(const Section& s, MeshBuilder& mb);

} // namespace ag

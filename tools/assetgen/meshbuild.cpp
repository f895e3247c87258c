/*
 * Builds triangle meshes from recipe sections that describe tubes, rocks, discs and boxes.
 * BuildShape picks the generator by the section's key, and the generator appends vertices and
 * faces to a MeshBuilder, so several sections can go into one mesh. Smooth surfaces share vertices
 * and carry a smoothing group of 0 or more; flat ones get their own corners, group -1 and a ready
 * normal. Finish comes last: it computes the smooth normals, drops faces without area and returns
 * the XMesh. Front faces are clockwise seen from outside, in left-handed coordinates.
 */
#include "meshbuild.h"

#include "noise.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace ag
{

// The zero normal is a placeholder that Finish replaces for groups of 0 or more. The returned
// index stays valid, since vertices are only ever appended here.
uint32_t MeshBuilder::Vertex(Vec3 p, std::array<double, 2> uv, int group)
{
    m_v.push_back({p, uv, group, {0, 0, 0}});
    return static_cast<uint32_t>(m_v.size() - 1);
}

void MeshBuilder::Triangle(uint32_t a, uint32_t b, uint32_t c)
{
    m_f.push_back({a, b, c});
}

void MeshBuilder::Triangle(uint32_t a, uint32_t b, uint32_t c, Vec3 outward)
{
    // The cross product shows which way the given order faces; if that is against outward,
    // swapping two corners turns the triangle over.
    Vec3 n = Cross(m_v[b].p - m_v[a].p, m_v[c].p - m_v[a].p);
    if (Dot(n, outward) < 0)
        std::swap(b, c);
    m_f.push_back({a, b, c});
}

void MeshBuilder::FlatTriangle(Vec3 a, Vec3 b, Vec3 c, std::array<double, 2> ta, std::array<double, 2> tb,
                               std::array<double, 2> tc, Vec3 outward)
{
    Vec3 n = Cross(b - a, c - a);
    // Without area there is no direction to normalize, so the triangle is left out and adds no
    // vertices.
    if (Length(n) < 1e-12)
        return;
    if (Dot(n, outward) < 0)
    {
        // The texture corners move along with their points, and the normal is negated to match the
        // new order.
        std::swap(b, c);
        std::swap(tb, tc);
        n = -n;
    }
    n = Normalize(n);
    auto i = static_cast<uint32_t>(m_v.size());
    m_v.push_back({a, ta, -1, n});
    m_v.push_back({b, tb, -1, n});
    m_v.push_back({c, tc, -1, n});
    m_f.push_back({i, i + 1, i + 2});
}

XMesh MeshBuilder::Finish(const std::string& name, uint32_t material) const
{
    // Weld by rounded position within a smoothing group, so seams and poles
    // of a shape share one normal.
    using Key = std::tuple<long long, long long, long long, int>;
    auto key = [](const V& v) {
        // Rounds to steps of 0.00001, so 1.0 and 1.000001 both become 100000 and share a normal
        // despite small rounding differences.
        auto q = [](double x) { return static_cast<long long>(std::llround(x * 1e5)); };
        return Key{q(v.p.x), q(v.p.y), q(v.p.z), v.group};
    };
    std::map<Key, Vec3> sums;
    for (const auto& f : m_f)
    {
        // Left unnormalized: its length is twice the triangle's area, so large faces pull the
        // shared normal more than slivers do.
        Vec3 n = Cross(m_v[f[1]].p - m_v[f[0]].p, m_v[f[2]].p - m_v[f[0]].p); // area-weighted
        for (uint32_t i : f)
            if (m_v[i].group >= 0)
            {
                Vec3& s = sums[key(m_v[i])];
                s = s + n;
            }
    }
    XMesh m;
    m.name = name;
    for (const auto& v : m_v)
    {
        // Only normals are welded. Every vertex is copied in its old order, so face indices stay
        // valid and a seam can keep two texture coordinates at one position.
        m.positions.push_back(v.p);
        m.normals.push_back(v.group >= 0 ? Normalize(sums[key(v)]) : v.n);
        m.uvs.push_back({std::clamp(v.uv[0], 0.0, 1.0), std::clamp(v.uv[1], 0.0, 1.0)});
    }
    for (const auto& f : m_f)
    {
        // drop triangles without area (collapsed by a zero radius)
        if (Length(Cross(m_v[f[1]].p - m_v[f[0]].p, m_v[f[2]].p - m_v[f[0]].p)) < 1e-12)
            continue;
        // Both lists grow together; entry i of faceMaterial belongs to face i.
        m.faces.push_back(f);
        m.faceMaterial.push_back(material);
    }
    return m;
}

namespace
{

UvRect Uv(const Section& s, const char* key = "uv")
{
    UvRect r;
    if (const Statement* st = s.Find(key))
    {
        st->Expect(4, 4);
        r = {st->Number(0), st->Number(1), st->Number(2), st->Number(3)};
        // Only the range is checked, not the order, so a rectangle with u0 above u1 is accepted.
        for (double v : {r.u0, r.v0, r.u1, r.v1})
            if (v < 0 || v > 1)
                st->Fail("texture coordinates must lie within 0 to 1");
    }
    return r;
}

Vec3 NeedXyz(const Section& s, const char* key)
{
    const Statement& st = s.Need(key);
    st.Expect(3, 3);
    return st.Xyz(0);
}

Vec3 RotateY(Vec3 p, double deg)
{
    // At 90 degrees c is 0 and s is 1, so (0, 0, 1) becomes (1, 0, 0).
    double a = Radians(deg), c = std::cos(a), s = std::sin(a);
    // left-handed: positive angles turn +z towards +x, seen from above
    return {p.x * c + p.z * s, p.y, -p.x * s + p.z * c};
}

// A tube swept along a polyline: "point x y z radius [crease]" lines, at
// least two. A zero radius closes the end in a point.
void Tube(const Section& s, MeshBuilder& mb)
{
    s.Allow({"material", "point", "segments", "ribs", "uv", "caps", "cap_uv", "twist"});
    struct P
    {
        Vec3 c;
        double r;
        bool crease;
    };
    std::vector<P> pts;
    for (const auto& st : s.body)
        if (st.key == "point")
        {
            st.Expect(4, 5);
            if (st.args.size() == 5 && st.Word(4) != "crease")
                st.Fail("the fifth word can only be \"crease\"");
            if (st.Number(3) < 0)
                st.Fail("negative radius");
            pts.push_back({st.Xyz(0), st.Number(3), st.args.size() == 5});
        }
    if (pts.size() < 2)
        s.head.Fail("needs at least two points");
    // Fractions are cut off before the check: 8.9 counts as 8, and 2.9 is refused as 2.
    int seg = static_cast<int>(s.NumberOr("segments", 8));
    if (seg < 3 || seg > 256)
        s.head.Fail("segments from 3 to 256");
    int ribs = 0;
    double ribDepth = 0;
    if (const Statement* st = s.Find("ribs"))
    {
        st->Expect(2, 2);
        // A whole number, so the wave closes after one turn. It is sampled only at the segments: 8
        // ribs on 8 segments hit a crest each time and merely widen the tube.
        ribs = st->Integer(0);
        ribDepth = st->Number(1);
    }
    double twist = Radians(s.NumberOr("twist", 0));
    UvRect uv = Uv(s);

    size_t n = pts.size();
    std::vector<Vec3> tangent(n);
    for (size_t k = 0; k < n; ++k)
    {
        // Both directions are normalized before adding, so a bend's tangent halves the angle
        // whatever the segment lengths: +x followed by +y gives (0.71, 0.71, 0). An end point has
        // just one direction.
        Vec3 prev = k > 0 ? Normalize(pts[k].c - pts[k - 1].c) : Vec3{};
        Vec3 next = k + 1 < n ? Normalize(pts[k + 1].c - pts[k].c) : Vec3{};
        tangent[k] = Normalize(prev + next);
    }
    // parallel-transported frame, so rings do not spin along bends
    std::vector<Vec3> nrm(n), bin(n);
    // The reference must not run along the first tangent, or the cross product would vanish. An
    // upright tube uses +z, one that runs along z uses +x.
    Vec3 ref = std::fabs(tangent[0].z) < 0.9 ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
    nrm[0] = Normalize(Cross(tangent[0], ref));
    for (size_t k = 0; k < n; ++k)
    {
        if (k > 0)
        {
            // Takes out the part of the previous normal that lies along the new tangent, which
            // keeps the two perpendicular. If nothing is left, as when the normal pointed exactly
            // along the new tangent, the old one is kept.
            Vec3 v = nrm[k - 1] - tangent[k] * Dot(nrm[k - 1], tangent[k]);
            nrm[k] = Length(v) > 1e-9 ? Normalize(v) : nrm[k - 1];
        }
        bin[k] = Cross(tangent[k], nrm[k]);
    }
    std::vector<double> len(n, 0);
    for (size_t k = 1; k < n; ++k)
        len[k] = len[k - 1] + Length(pts[k].c - pts[k - 1].c);
    // Avoids a division by zero when all points coincide.
    double total = len.back() > 0 ? len.back() : 1;

    auto ringPoint = [&](size_t k, int j) {
        // The twist grows with length, not with point number: a twist of 90 has turned 45 degrees
        // halfway along. The ribs below use the untwisted angle, so they spiral with it.
        double th = 2 * kPi * j / seg + twist * len[k] / total;
        double r = pts[k].r * (1 + ribDepth * std::cos(ribs * 2 * kPi * j / seg));
        return pts[k].c + (nrm[k] * std::cos(th) + bin[k] * std::sin(th)) * r;
    };
    // one ring of vertices per point (two at a crease); a pole has one vertex per column
    int group = mb.NewGroup();
    std::vector<std::vector<uint32_t>> lower(n), upper(n); // rings used below / above the point
    for (size_t k = 0; k < n; ++k)
    {
        double t = 1 - len[k] / total; // first point at the bottom of the rectangle
        // A ring has seg + 1 entries. The last repeats the position of column 0 with u = 1 instead
        // of 0; sharing one vertex would run the whole texture backwards through the last column.
        auto makeRing = [&](int g) {
            std::vector<uint32_t> ring;
            // The pole's vertices share position and group, hence one normal, but each takes the u
            // of its column's middle.
            if (pts[k].r == 0)
            {
                for (int j = 0; j < seg; ++j)
                    ring.push_back(mb.Vertex(pts[k].c, uv.At((j + 0.5) / seg, t), g));
                ring.push_back(ring.back()); // column j meets the pole at vertex j
            }
            else
                for (int j = 0; j <= seg; ++j)
                    ring.push_back(mb.Vertex(ringPoint(k, j % seg), uv.At(static_cast<double>(j) / seg, t), g));
            return ring;
        };
        // The lower ring must be made before the group changes. It then closes the old group and
        // the upper ring opens the new one, so Finish does not smooth across the crease. End
        // points have faces on one side only, so a crease there has no effect.
        lower[k] = makeRing(group);
        if (pts[k].crease && k > 0 && k + 1 < n)
            group = mb.NewGroup();
        upper[k] = pts[k].crease && k > 0 && k + 1 < n ? makeRing(group) : lower[k];
    }
    for (size_t k = 0; k + 1 < n; ++k)
    {
        const auto& r0 = upper[k];
        const auto& r1 = lower[k + 1];
        for (int j = 0; j < seg; ++j)
        {
            // r0 column j..j+1, r1 column j+1..j: clockwise seen from outside
            uint32_t a = r0[j], b = r0[j + 1], c = r1[j + 1], d = r1[j];
            // Next to a pole a column is one triangle, not two, and uses pole vertex j for its own
            // u. Between two poles the triangle has no area and Finish drops it.
            if (pts[k].r == 0)
            {
                a = b = r0[j];
                mb.Triangle(a, c, d);
            }
            else if (pts[k + 1].r == 0)
            {
                c = d = r1[j];
                mb.Triangle(a, b, c);
            }
            else
            {
                mb.Triangle(a, b, c);
                mb.Triangle(a, c, d);
            }
        }
    }
    if (s.Find("caps"))
    {
        UvRect cuv = Uv(s, "cap_uv");
        // Caps reuse ringPoint, so their rims follow ribs and twist without gaps. Their flat
        // triangles have their own normals, which keeps the edge to the side sharp.
        for (size_t k : {size_t(0), n - 1})
        {
            if (pts[k].r == 0)
                continue;
            // The first tangent points into the tube, so the bottom cap faces the other way.
            Vec3 out = k == 0 ? -tangent[k] : tangent[k];
            std::array<double, 2> mid = cuv.At(0.5, 0.5);
            for (int j = 0; j < seg; ++j)
            {
                double a0 = 2 * kPi * j / seg, a1 = 2 * kPi * (j + 1) / seg;
                mb.FlatTriangle(pts[k].c, ringPoint(k, j), ringPoint(k, (j + 1) % seg), mid,
                                cuv.At(0.5 + 0.5 * std::cos(a0), 0.5 + 0.5 * std::sin(a0)),
                                cuv.At(0.5 + 0.5 * std::cos(a1), 0.5 + 0.5 * std::sin(a1)), out);
            }
        }
    }
}

// A faceted stone: a jittered icosahedron, scaled, turned and set on the ground.
void Rock(const Section& s, MeshBuilder& mb)
{
    s.Allow({"material", "center", "size", "jitter", "seed", "yaw", "detail", "uv", "floor"});
    Vec3 centre = NeedXyz(s, "center");
    Vec3 size = NeedXyz(s, "size");
    double jitter = s.NumberOr("jitter", 0.15);
    auto seed = static_cast<uint32_t>(s.NumberOr("seed", 1));
    double yaw = s.NumberOr("yaw", 0);
    int detail = static_cast<int>(s.NumberOr("detail", 0));
    double floorY = s.NumberOr("floor", 0);
    UvRect uv = Uv(s);

    const double t = (1 + std::sqrt(5.0)) / 2;
    std::vector<Vec3> v = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                           {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    std::vector<std::array<int, 3>> f = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                         {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                         {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                         {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    // Puts the corners on the unit sphere, so size acts as a radius: a size of 1 makes a stone
    // about 2 across, where a box would be 1 wide.
    for (auto& p : v)
        p = Normalize(p);
    // Each pass turns a triangle into four: 20, 80 or 320 faces for detail 0, 1 or 2.
    for (int d = 0; d < std::clamp(detail, 0, 2); ++d)
    {
        std::map<std::pair<int, int>, int> mids;
        auto mid = [&](int a, int b) {
            // Sorting the ends lets both triangles at an edge find the same midpoint: (9, 3) and
            // (3, 9) both look up (3, 9). Separate midpoints would be jittered apart and open
            // cracks.
            auto k = std::minmax(a, b);
            auto it = mids.find(k);
            if (it != mids.end())
                return it->second;
            v.push_back(Normalize(v[a] + v[b]));
            return mids[k] = static_cast<int>(v.size() - 1);
        };
        std::vector<std::array<int, 3>> nf;
        for (auto& tri : f)
        {
            int ab = mid(tri[0], tri[1]), bc = mid(tri[1], tri[2]), ca = mid(tri[2], tri[0]);
            nf.push_back({tri[0], ab, ca});
            nf.push_back({tri[1], bc, ab});
            nf.push_back({tri[2], ca, bc});
            nf.push_back({ab, bc, ca});
        }
        f = nf;
    }
    std::vector<Vec3> world(v.size());
    std::vector<std::array<double, 2>> tex(v.size());
    for (size_t i = 0; i < v.size(); ++i)
    {
        // The jitter depends only on the corner's index and the seed, so a recipe gives the same
        // stone each time, and faces that share a corner stay joined.
        Rng r(Hash(static_cast<int32_t>(i), 0, seed));
        double k = 1 + jitter * (2 * r.Uniform() - 1);
        Vec3 p{v[i].x * size.x * k, v[i].y * size.y * k, v[i].z * size.z * k};
        // Scaling comes before the turn, so size applies to the stone's own axes; the floor comes
        // last, in final coordinates, and flattens what would lie below it.
        p = RotateY(p, yaw) + centre;
        p.y = std::max(p.y, floorY);
        world[i] = p;
        // Projected along z from the corner before jitter and scaling, so front and back show the
        // same part of the texture.
        tex[i] = uv.At(0.5 + 0.5 * v[i].x, 0.5 - 0.5 * v[i].y);
    }
    for (auto& tri : f)
    {
        // The direction from the centre to the face's middle tells FlatTriangle which side is out,
        // so the order in the table above need not be right.
        Vec3 mid = (world[tri[0]] + world[tri[1]] + world[tri[2]]) * (1.0 / 3);
        mb.FlatTriangle(world[tri[0]], world[tri[1]], world[tri[2]], tex[tri[0]], tex[tri[1]], tex[tri[2]],
                        mid - centre);
    }
}

// A flat disc facing up, mapped onto its rectangle from above.
void Disc(const Section& s, MeshBuilder& mb)
{
    s.Allow({"material", "center", "radius", "segments", "uv", "jitter", "seed"});
    Vec3 c = NeedXyz(s, "center");
    double r = s.NumberOr("radius", 0.5);
    int seg = static_cast<int>(s.NumberOr("segments", 12));
    if (seg < 3 || seg > 256)
        s.head.Fail("segments from 3 to 256");
    double jitter = s.NumberOr("jitter", 0);
    auto seed = static_cast<uint32_t>(s.NumberOr("seed", 1));
    UvRect uv = Uv(s);
    std::vector<double> rad(seg);
    // One radius per corner, drawn before any vertex is made; jitter 0 leaves a regular polygon.
    for (int j = 0; j < seg; ++j)
        rad[j] = r * (1 + jitter * (2 * Rng(Hash(j, 0, seed)).Uniform() - 1));
    int g = mb.NewGroup();
    uint32_t centre = mb.Vertex(c, uv.At(0.5, 0.5), g);
    std::vector<uint32_t> rim;
    for (int j = 0; j < seg; ++j)
    {
        double a = 2 * kPi * j / seg;
        Vec3 p{c.x + std::sin(a) * rad[j], c.y, c.z + std::cos(a) * rad[j]};
        // seen from above, +x to the right and +z up the picture
        rim.push_back(
            mb.Vertex(p, uv.At(0.5 + 0.5 * std::sin(a) * rad[j] / r, 0.5 - 0.5 * std::cos(a) * rad[j] / r), g));
    }
    // The rim closes by wrapping to vertex 0. No doubled seam is needed as in Tube, because the
    // texture follows position, not the way round.
    for (int j = 0; j < seg; ++j)
        mb.Triangle(centre, rim[j], rim[(j + 1) % seg], {0, 1, 0});
}

// A box with flat sides, each side mapped onto the whole rectangle.
void Box(const Section& s, MeshBuilder& mb)
{
    s.Allow({"material", "center", "size", "yaw", "uv"});
    Vec3 c = NeedXyz(s, "center");
    // Half the size, as the corners below run from -1 to 1 on each axis.
    Vec3 h = NeedXyz(s, "size") * 0.5;
    double yaw = s.NumberOr("yaw", 0);
    UvRect uv = Uv(s);
    const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int a = 0; a < 3; ++a)
        for (int sign : {-1, 1})
        {
            Vec3 n = axes[a] * sign;
            // The next two axes in turn span the side, and texture u runs along the first: along y
            // on the x sides, but along x on the z sides.
            Vec3 u = axes[(a + 1) % 3], w = axes[(a + 2) % 3];
            auto corner = [&](double su, double sw) {
                Vec3 p = n + u * su + w * sw;
                return RotateY(Vec3{p.x * h.x, p.y * h.y, p.z * h.z}, yaw) + c;
            };
            // The outward direction has to turn with the corners. It also sets the winding, as the
            // same corner order faces opposite ways for sign -1 and 1.
            Vec3 out = RotateY(n, yaw);
            Vec3 p00 = corner(-1, -1), p10 = corner(1, -1), p11 = corner(1, 1), p01 = corner(-1, 1);
            mb.FlatTriangle(p00, p10, p11, uv.At(0, 1), uv.At(1, 1), uv.At(1, 0), out);
            mb.FlatTriangle(p00, p11, p01, uv.At(0, 1), uv.At(1, 0), uv.At(0, 0), out);
        }
}

} // namespace

bool IsShapeKey(const std::string& key)
{
    // Has to list the same keys as BuildShape, which fails on others.
    return key == "tube" || key == "rock" || key == "disc" || key == "box";
}

void BuildShape(const Section& s, MeshBuilder& mb)
{
    const std::string& k = s.head.key;
    if (k == "tube")
        Tube(s, mb);
    else if (k == "rock")
        Rock(s, mb);
    else if (k == "disc")
        Disc(s, mb);
    else if (k == "box")
        Box(s, mb);
    else
        s.head.Fail("not a shape");
}

} // namespace ag

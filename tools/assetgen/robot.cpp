/*
 * Writes the animated robot model and paints its skins. RobotText builds the frame tree with
 * Frame, Arm and Leg, then WriteSets samples the pose functions into keys. Rest ties the two
 * together: its joints give both the frame matrices and the list of animated tracks, so a new
 * joint needs the same name in the tree and in Rest. The atlas rectangles link the boxes to Paint
 * in the same way. The robot faces -z, its right side is at -x, and it stands on y = 0.
 */
#include "robot.h"

#include "image.h"
#include "meshbuild.h"
#include "noise.h"
#include "recipe.h"
#include "xfile.h"

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>

namespace ag
{

namespace
{

// ---- the atlas every skin shares: one region per kind of surface

const UvRect kPlate{0.0, 0.0, 0.5, 0.5};     // hull plates
// Paint treats the far edges as outside, so regions may touch without claiming a pixel twice. v
// grows downward, as the image rows do.
const UvRect kShoulder{0.5, 0.0, 1.0, 0.25}; // team colour
const UvRect kLimb{0.5, 0.25, 1.0, 0.5};     // arms and legs
const UvRect kHead{0.0, 0.5, 0.25, 0.75};
const UvRect kGun{0.25, 0.5, 0.5, 0.75};
const UvRect kJoint{0.5, 0.5, 0.75, 0.75};  // feet, pelvis, joints
const UvRect kEmblem{0.75, 0.5, 1.0, 0.75}; // chest front: the type's mark
const UvRect kVisor{0.0, 0.75, 0.25, 1.0};

// A box whose top may be narrower or wider than its bottom. Each side shows
// the whole rectangle; `front` replaces it on the -z side.
void Block(MeshBuilder& mb, Vec3 c, Vec3 bottomHalf, Vec3 topHalf, const UvRect& uv, const UvRect* front = nullptr)
{
    // Turns three signs into a corner. x and z come from the half size of the matching end; the
    // height uses bottomHalf.y for both ends, so topHalf.y has no effect.
    auto corner = [&](int sx, int sy, int sz) {
        const Vec3& h = sy > 0 ? topHalf : bottomHalf;
        return Vec3{c.x + sx * h.x, c.y + sy * bottomHalf.y, c.z + sz * h.z};
    };
    struct Side
    {
        Vec3 out;
        int a[4][3];
    };
    // The -z side must stay first, because the loop gives the front rectangle to index 0. Each row
    // starts with the two corners that take the rectangle's lower edge (v = 1), so pictures stand
    // upright on the four walls.
    const Side sides[6] = {
        {{0, 0, -1}, {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}}},
        {{0, 0, 1}, {{1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}, {1, 1, 1}}},
        {{-1, 0, 0}, {{-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}, {-1, 1, 1}}},
        {{1, 0, 0}, {{1, -1, -1}, {1, -1, 1}, {1, 1, 1}, {1, 1, -1}}},
        {{0, 1, 0}, {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}}},
        {{0, -1, 0}, {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}}},
    };
    for (int s = 0; s < 6; ++s)
    {
        const UvRect& r = (s == 0 && front) ? *front : uv;
        Vec3 p[4];
        for (int k = 0; k < 4; ++k)
            p[k] = corner(sides[s].a[k][0], sides[s].a[k][1], sides[s].a[k][2]);
        mb.FlatTriangle(p[0], p[1], p[2], r.At(0, 1), r.At(1, 1), r.At(1, 0), sides[s].out);
        mb.FlatTriangle(p[0], p[2], p[3], r.At(0, 1), r.At(1, 0), r.At(0, 0), sides[s].out);
    }
}

void Box(MeshBuilder& mb, Vec3 c, Vec3 size, const UvRect& uv, const UvRect* front = nullptr)
{
    Block(mb, c, size * 0.5, size * 0.5, uv, front);
}

// ---- poses: per frame a rotation (degrees about x, then y, then z) and a translation

struct Local
{
    Vec3 euler;
    Vec3 t;
};
using Pose = std::map<std::string, Local>;

struct Quat
{
    double w = 1, x = 0, y = 0, z = 0;
};
// The product turns by b first and by a second, so swapping the arguments changes the pose.
Quat Mul(const Quat& a, const Quat& b)
{
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}
Quat Axis(double deg, int axis)
{
    const double h = Radians(deg) * 0.5;
    Quat q{std::cos(h), 0, 0, 0};
    (axis == 0 ? q.x : axis == 1 ? q.y : q.z) = std::sin(h);
    return q;
}
// Turned about x first, then y, then z.
Quat FromEuler(Vec3 e)
{
    return Mul(Axis(e.z, 2), Mul(Axis(e.y, 1), Axis(e.x, 0)));
}

// Row-vector matrix: the rotation, then the translation.
std::array<double, 16> Matrix(const Local& l)
{
    // A positive turn about x swings a hanging limb forward: at 90 degrees row 1 becomes (0, 0,
    // 1), so the point (0, -1, 0) lands on (0, 0, -1).
    const Quat q = FromEuler(l.euler);
    const double xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const double xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z, wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    // Column-vector rotation, written transposed.
    const double c[3][3] = {{1 - 2 * (yy + zz), 2 * (xy - wz), 2 * (xz + wy)},
                            {2 * (xy + wz), 1 - 2 * (xx + zz), 2 * (yz - wx)},
                            {2 * (xz - wy), 2 * (yz + wx), 1 - 2 * (xx + yy)}};
    std::array<double, 16> m{};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            m[r * 4 + k] = c[k][r];
    m[12] = l.t.x;
    m[13] = l.t.y;
    m[14] = l.t.z;
    m[15] = 1;
    return m;
}

// Where each joint sits in its parent, standing still.
const Pose& Rest()
{
    // Offsets are relative to the parent and add up along a chain: the ankle stands at 1.9 - 0.15
    // - 0.85 - 0.75 = 0.15. The map's order by name is also the order of the tracks in the file.
    static const Pose rest = {
        {"Hips", {{0, 0, 0}, {0, 1.9, 0}}},       {"Torso", {{0, 0, 0}, {0, 0.25, 0}}},
        {"Head", {{0, 0, 0}, {0, 1.45, -0.05}}},  {"ShoulderR", {{15, 0, 0}, {-0.8, 1.15, 0}}},
        {"ForearmR", {{60, 0, 0}, {0, -0.7, 0}}}, {"ShoulderL", {{10, 0, -4}, {0.8, 1.15, 0}}},
        {"ForearmL", {{35, 0, 0}, {0, -0.7, 0}}}, {"LegL", {{0, 0, 0}, {0.42, -0.15, 0}}},
        {"ShinL", {{0, 0, 0}, {0, -0.85, 0}}},    {"FootL", {{0, 0, 0}, {0, -0.75, 0}}},
        {"LegR", {{0, 0, 0}, {-0.42, -0.15, 0}}}, {"ShinR", {{0, 0, 0}, {0, -0.85, 0}}},
        {"FootR", {{0, 0, 0}, {0, -0.75, 0}}},
    };
    return rest;
}

// The right arm level with the shoulder, pointing ahead: the muzzle at
// (-0.72, 3.052, -1.547).
Pose Aim()
{
    Pose p = Rest();
    // The shoulder is at height 1.9 + 0.25 + 1.15 = 3.3. At 90 degrees the gun's z offset of 0.248
    // turns into a drop, 3.3 - 0.248 = 3.052, and the lengths along the arm, 0.7 + 0.35 + 0.497 =
    // 1.547, turn into reach towards -z.
    p["ShoulderR"].euler = {90, 0, 0};
    p["ForearmR"].euler = {0, 0, 0};
    p["ShoulderL"].euler = {55, 0, -10};
    p["ForearmL"].euler = {40, 0, 0};
    return p;
}

Pose Blend(const Pose& a, const Pose& b, double s)
{
    // Mixes the angles as plain numbers, not along the shortest turn, so a knee going from 0 to
    // -165 passes -82.5. Both poses need the same joints, or at() throws; starting every pose from
    // Rest ensures that.
    Pose out = a;
    for (auto& [name, l] : out)
    {
        const Local& o = b.at(name);
        l.euler = l.euler * (1 - s) + o.euler * s;
        l.t = l.t * (1 - s) + o.t * s;
    }
    return out;
}

const double kLeg = 1.6; // thigh pivot to ankle

// One cell (2 units) per second: each foot is planted for half the cycle
// and slides back 1 unit under the moving body.
Pose Walk(double t)
{
    Pose p = Rest();
    double lowest = 0;
    for (int side = 0; side < 2; ++side)
    {
        const std::string s = side == 0 ? "L" : "R";
        // The right leg runs half a cycle behind the left, so one foot is planted at any time.
        // fmod maps t = 1 back to phase 0, which lets the loop close.
        double ph = std::fmod(t + (side == 0 ? 0.0 : 0.5), 1.0);
        double footZ, knee = 0;
        if (ph < 0.5)
            footZ = -0.5 + 2.0 * ph; // planted
        else
        {
            // The swing brings the foot from 0.5 behind to 0.5 ahead, meeting the planted half at
            // both ends. The knee bend is 0 there and -55 degrees at phase 0.75.
            const double u = Smoothstep(0, 1, (ph - 0.5) / 0.5);
            footZ = 0.5 - u;
            knee = -55 * std::sin(kPi * (ph - 0.5) / 0.5);
        }
        // At footZ = -0.5 the thigh leans asin(0.5 / 1.6), about 18.2 degrees, forward. The knee
        // term swings it further while the shin folds back.
        const double thigh = std::asin(std::clamp(-footZ / kLeg, -1.0, 1.0)) * 180 / kPi - knee * 0.45;
        p["Leg" + s].euler = {thigh, 0, 0};
        p["Shin" + s].euler = {knee, 0, 0};
        // All three turns are about x, so this cancels the other two and keeps the sole level with
        // the hips.
        p["Foot" + s].euler = {-(thigh + knee), 0, 0};
        // A slanted leg reaches less far down: 18.2 degrees costs 1.6 * (1 - cos) = 0.08. The hips
        // sink by that amount below, otherwise the planted foot would hang in the air at the ends
        // of its step.
        if (ph < 0.5)
            lowest = std::max(lowest, kLeg * (1 - std::cos(Radians(thigh))));
    }
    p["Hips"].t.y -= lowest;
    const double sway = std::sin(2 * kPi * t);
    p["Hips"].euler = {0, 4 * sway, 2 * sway};
    p["Torso"].euler = {4, -6 * sway, -2 * sway};
    p["ShoulderL"].euler.x += 18 * sway;
    p["ShoulderR"].euler.x -= 5 * sway;
    p["Head"].euler = {-4, 3 * sway, 0};
    return p;
}

Pose Crouch(double depth) // 0 standing, 1 deep
{
    Pose p = Rest();
    p["Hips"].t.y -= 0.38 * depth;
    for (const char* s : {"L", "R"})
    {
        // 38 - 76 + 38 = 0, so the soles stay level with the hips at every depth.
        p[std::string("Leg") + s].euler = {38 * depth, 0, 0};
        p[std::string("Shin") + s].euler = {-76 * depth, 0, 0};
        p[std::string("Foot") + s].euler = {38 * depth, 0, 0};
    }
    p["Torso"].euler = {10 * depth, 0, 0};
    return p;
}

// A hop that ends where it starts, so it loops as a victory jump.
Pose Jump(double t)
{
    // Four stretches: down until 0.12, up until 0.3, into the landing crouch until 0.46 and back
    // to Rest at 0.6, the period RobotText gives this set.
    if (t < 0.12)
        return Crouch(Smoothstep(0, 0.12, t));
    if (t < 0.3)
    {
        const double s = Smoothstep(0.12, 0.3, t);
        Pose up = Rest();
        up["Hips"].t.y += 0.75;
        up["ShoulderL"].euler = {-40, 0, -25};
        up["ShoulderR"].euler = {-20, 0, 20};
        up["ForearmR"].euler = {30, 0, 0};
        for (const char* f : {"FootL", "FootR"})
            up[f].euler = {-25, 0, 0};
        return Blend(Crouch(1), up, s);
    }
    // Asks the branch above for its top pose, so the call nests only once. The argument must stay
    // below that branch's limit: with 0.3 here the function would call itself without end.
    Pose up = Jump(0.2999);
    if (t < 0.46)
        return Blend(up, Crouch(0.7), Smoothstep(0.3, 0.46, t));
    return Blend(Crouch(0.7), Rest(), Smoothstep(0.46, 0.6, t));
}

Pose Raise(double t)
{
    // Aim is reached at 0.3 and held to the end of the 0.55 second set, so Shoot, which begins in
    // Aim, can follow without a jump.
    return Blend(Rest(), Aim(), Smoothstep(0.0, 0.3, t));
}
Pose Lower(double t)
{
    return Blend(Aim(), Rest(), Smoothstep(0.0, 0.35, t));
}

// Held aim with a kick at each shot.
Pose Shoot(double t)
{
    Pose p = Aim();
    double kick = 0;
    // Each kick starts at 1 and fades over 0.12 seconds; at t = 0.46 it is 0.5, which takes 4.5
    // degrees off the shoulder. Shots are 0.15 apart, so kicks do not overlap.
    for (double at : {0.4, 0.55, 0.7})
        if (t >= at && t < at + 0.12)
            kick = std::max(kick, 1.0 - (t - at) / 0.12);
    p["ShoulderR"].euler.x -= 9 * kick;
    p["Torso"].euler.x -= 3 * kick;
    p["Hips"].t.z += 0.06 * kick;
    return p;
}

// Staggers, drops to its knees and slumps over; the last pose is held.
Pose Dead(double t)
{
    Pose hit = Rest();
    hit["Torso"].euler = {-14, 10, 0};
    hit["Head"].euler = {-20, 0, 8};
    hit["ShoulderR"].euler = {-10, 0, 20};
    hit["ShoulderL"].euler = {-15, 0, -20};
    Pose kneel = Rest();
    kneel["Hips"].t = {0, 0.62, 0.05};
    kneel["Hips"].euler = {-15, 0, 0};
    for (const char* s : {"L", "R"})
    {
        // With the hips at -15 the angles add up to 75 at the thigh and 75 - 165 = -90 at the
        // shin, which lays the shin level and pointing back.
        kneel[std::string("Leg") + s].euler = {90, 0, 0};
        kneel[std::string("Shin") + s].euler = {-165, 0, 0};
        kneel[std::string("Foot") + s].euler = {75, 0, 0};
    }
    kneel["ShoulderR"].euler = {-5, 0, 15};
    kneel["ShoulderL"].euler = {-5, 0, -15};
    Pose slump = kneel;
    slump["Hips"].t = {0.15, 0.5, 0.1};
    slump["Hips"].euler = {-25, 10, 28};
    slump["Torso"].euler = {-55, 0, 0};
    slump["Head"].euler = {-35, 0, 25};
    slump["ShoulderR"].euler = {30, 0, 35};
    slump["ForearmR"].euler = {20, 0, 0};
    slump["ShoulderL"].euler = {10, 0, -50};
    slump["ForearmL"].euler = {10, 0, 0};
    if (t < 0.25)
        return Blend(Rest(), hit, Smoothstep(0, 0.25, t));
    if (t < 0.85)
        return Blend(hit, kneel, Smoothstep(0.25, 0.85, t));
    // The blend ends at 1.25, so the keys from there to the set's end at 1.6 repeat the slump.
    return Blend(kneel, slump, Smoothstep(0.85, 1.25, t));
}

struct SetDef
{
    const char* name;
    double period;
    std::function<Pose(double)> pose;
};

const double kTicks = 4800;
const int kKeysPerSecond = 30;

void WriteSets(std::ostream& o, const std::vector<SetDef>& sets)
{
    o << "AnimTicksPerSecond {\n " << static_cast<int>(kTicks) << ";\n}\n\n";
    for (const SetDef& set : sets)
    {
        // Rounds up so that keys are at most 1/30 second apart, then adds the closing key: 0.55 *
        // 30 = 16.5 gives 17 steps and 18 keys, the last at tick 2640. The minimum of 2 keeps n -
        // 1 from being zero in the division below.
        const int n = std::max(2, static_cast<int>(std::ceil(set.period * kKeysPerSecond)) + 1);
        std::vector<Pose> poses;
        std::vector<long> ticks;
        for (int k = 0; k < n; ++k)
        {
            const double t = set.period * k / (n - 1);
            poses.push_back(set.pose(t));
            ticks.push_back(std::lround(t * kTicks));
        }
        o << "AnimationSet " << set.name << " {\n";
        // Takes the tracks from Rest, so every set drives all 13 joints, even those that hold
        // still. Gun and Muzzle are not among them and ride on the forearm.
        for (const auto& [frame, unused] : Rest())
        {
            (void)unused;
            o << " Animation {\n  { " << frame << " }\n";
            // The file keeps the conjugate of the rotation the frame turns by.
            o << "  AnimationKey {\n   0;\n   " << n << ";\n";
            for (int k = 0; k < n; ++k)
            {
                const Quat q = FromEuler(poses[k].at(frame).euler);
                o << "   " << ticks[k] << ";4;" << Num(q.w) << "," << Num(-q.x) << "," << Num(-q.y) << "," << Num(-q.z)
                  << ";;" << (k + 1 < n ? "," : ";") << "\n";
            }
            // Key type 2 is a position with three values; type 0 above is a rotation with four, w
            // first. A comma follows each key but the last, which takes a semicolon.
            o << "  }\n  AnimationKey {\n   2;\n   " << n << ";\n";
            for (int k = 0; k < n; ++k)
            {
                const Vec3 t = poses[k].at(frame).t;
                o << "   " << ticks[k] << ";3;" << Num(t.x) << "," << Num(t.y) << "," << Num(t.z) << ";;"
                  << (k + 1 < n ? "," : ";") << "\n";
            }
            o << "  }\n }\n";
        }
        o << "}\n\n";
    }
}

XMesh Part(const std::string& name, const std::function<void(MeshBuilder&)>& build, const XMaterial& m)
{
    MeshBuilder mb;
    build(mb);
    XMesh mesh = mb.Finish(name, 0);
    mesh.materials = {m};
    mesh.Check();
    return mesh;
}

XFrame Frame(const std::string& name, const XMaterial& m, const std::function<void(MeshBuilder&)>& build)
{
    XFrame f;
    f.name = name;
    // The name must be a joint of Rest, or at() throws. The mesh is built around the joint, so its
    // pivot is the local origin.
    f.matrix = Matrix(Rest().at(name));
    if (build)
        f.meshes.push_back(Part(name + "Mesh", build, m));
    return f;
}

XFrame Arm(bool right, const XMaterial& m)
{
    const double sx = right ? -1 : 1;
    XFrame shoulder = Frame(right ? "ShoulderR" : "ShoulderL", m, [&](MeshBuilder& mb) {
        Block(mb, {sx * 0.08, 0.1, 0}, {0.27, 0.2, 0.36}, {0.22, 0.2, 0.3}, kShoulder);
        Box(mb, {sx * 0.08, 0.33, 0}, {0.34, 0.06, 0.5}, kShoulder);
        Box(mb, {0, -0.36, 0}, {0.3, 0.66, 0.32}, kLimb);
        Box(mb, {0, -0.7, 0}, {0.34, 0.16, 0.34}, kJoint);
    });
    XFrame forearm = Frame(right ? "ForearmR" : "ForearmL", m, [&](MeshBuilder& mb) {
        Block(mb, {0, -0.3, 0}, {0.16, 0.3, 0.18}, {0.2, 0.3, 0.22}, kLimb);
        if (!right) // a clamp hand
        {
            Box(mb, {0.08, -0.68, 0}, {0.1, 0.2, 0.28}, kJoint);
            Box(mb, {-0.08, -0.68, 0}, {0.1, 0.2, 0.28}, kJoint);
        }
    });
    if (right)
    {
        XFrame gun;
        gun.name = "Gun";
        // The gun gets its matrix by hand, because Frame looks names up in Rest and this one is
        // not there. The muzzle position in Aim depends on these offsets.
        Local at{{0, 0, 0}, {0.08, -0.35, 0.248}};
        gun.matrix = Matrix(at);
        gun.meshes.push_back(Part(
            "GunMesh",
            [](MeshBuilder& mb) {
                Box(mb, {0, -0.08, 0}, {0.26, 0.56, 0.3}, kGun);
                Box(mb, {0, -0.08, 0.2}, {0.14, 0.3, 0.14}, kGun);  // magazine
                Box(mb, {0, -0.345, 0}, {0.12, 0.304, 0.12}, kGun); // barrel to y -0.497
                Box(mb, {0, -0.46, 0}, {0.16, 0.07, 0.16}, kJoint);
            },
            m));
        XFrame muzzle;
        muzzle.name = "Muzzle";
        // A frame without a mesh that marks the barrel's end: -0.345 - 0.304 / 2 = -0.497. Change
        // both together.
        muzzle.matrix = Matrix(Local{{0, 0, 0}, {0, -0.497, 0}});
        gun.children.push_back(muzzle);
        forearm.children.push_back(gun);
    }
    shoulder.children.push_back(forearm);
    return shoulder;
}

XFrame Leg(bool right, const XMaterial& m)
{
    const std::string s = right ? "R" : "L";
    XFrame leg = Frame("Leg" + s, m, [](MeshBuilder& mb) {
        // Both legs share this geometry: each box is centred on x = 0, so none needs mirroring.
        // Only the offsets in Rest set left and right apart.
        Box(mb, {0, 0, 0}, {0.42, 0.3, 0.42}, kJoint);
        Block(mb, {0, -0.45, 0}, {0.17, 0.4, 0.2}, {0.22, 0.4, 0.25}, kLimb);
    });
    XFrame shin = Frame("Shin" + s, m, [](MeshBuilder& mb) {
        Box(mb, {0, 0, 0}, {0.36, 0.24, 0.36}, kJoint);
        Block(mb, {0, -0.38, 0.02}, {0.18, 0.36, 0.2}, {0.24, 0.36, 0.27}, kLimb);
        Box(mb, {0, -0.05, -0.22}, {0.3, 0.34, 0.1}, kPlate); // knee plate
    });
    XFrame foot = Frame("Foot" + s, m, [](MeshBuilder& mb) {
        Box(mb, {0, 0.02, 0}, {0.26, 0.2, 0.26}, kJoint);
        // Reaches down to -0.07 - 0.08 = -0.15, exactly the height of the ankle in the rest pose,
        // which puts the sole on y = 0.
        Block(mb, {0, -0.07, -0.12}, {0.25, 0.08, 0.42}, {0.2, 0.08, 0.34}, kJoint);
        Box(mb, {0, -0.06, -0.5}, {0.36, 0.18, 0.14}, kPlate); // toe cap
    });
    shin.children.push_back(foot);
    leg.children.push_back(shin);
    return leg;
}

std::string RobotText()
{
    XMaterial m;
    m.name = "RobotSkin";
    m.diffuse = {1, 1, 1};
    m.specular = {1, 1, 1};
    m.power = 60;

    XFrame hips = Frame("Hips", m, [](MeshBuilder& mb) {
        Block(mb, {0, -0.06, 0}, {0.42, 0.2, 0.32}, {0.5, 0.2, 0.36}, kJoint);
        Box(mb, {0, 0.17, 0}, {0.8, 0.12, 0.6}, kLimb);
        Box(mb, {0, -0.1, -0.36}, {0.44, 0.3, 0.08}, kPlate); // codpiece plate
    });
    XFrame torso = Frame("Torso", m, [](MeshBuilder& mb) {
        Block(mb, {0, 0.7, 0}, {0.5, 0.7, 0.4}, {0.72, 0.7, 0.5}, kPlate, &kEmblem);
        Box(mb, {0, 0.85, 0.62}, {0.9, 0.9, 0.36}, kLimb);   // power pack
        Box(mb, {0.3, 1.45, 0.66}, {0.12, 0.3, 0.12}, kGun); // exhausts
        Box(mb, {-0.3, 1.45, 0.66}, {0.12, 0.3, 0.12}, kGun);
        Box(mb, {0, 1.38, 0}, {1.2, 0.12, 0.7}, kJoint); // collar
    });
    XFrame head = Frame("Head", m, [](MeshBuilder& mb) {
        Block(mb, {0, 0.22, 0}, {0.26, 0.22, 0.3}, {0.22, 0.22, 0.26}, kHead);
        Box(mb, {0, 0.27, -0.3}, {0.42, 0.11, 0.05}, kVisor, &kVisor);
        Box(mb, {0.16, 0.62, 0.12}, {0.04, 0.4, 0.04}, kGun); // antenna
    });
    // push_back stores a copy, so each frame must have all its children before it is added to its
    // parent. Anything hung on torso after it went into hips would be lost.
    torso.children.push_back(head);
    torso.children.push_back(Arm(true, m));
    torso.children.push_back(Arm(false, m));
    hips.children.push_back(torso);
    hips.children.push_back(Leg(false, m));
    hips.children.push_back(Leg(true, m));

    XFrame root;
    root.name = "Robot";
    root.children.push_back(hips);
    XFile x;
    x.frames.push_back(root);

    std::ostringstream o;
    o << WriteXText(x) << "\n";
    // NoAnimation first: a fresh robot shows the rest pose until its first cross-fade.
    WriteSets(o, {
                     {"NoAnimation", 1.0, [](double) { return Rest(); }},
                     {"Walk", 1.0, Walk},
                     {"Raise_Gun", 0.55, Raise},
                     {"Shoot", 1.2, Shoot},
                     {"Lower_Gun", 0.55, Lower},
                     {"Jump", 0.6, Jump},
                     {"Dead", 1.6, Dead},
                 });
    return o.str();
}

// ---- skins

struct Skin
{
    std::string file;
    Color base, shoulder, accent;
    // Picks the mark in Paint; a name Paint does not know gives the plain band, without an error.
    std::string emblem;
};

Color Grime(Color c, double g)
{
    // The weights add up to 1, so g = 1 mixes in 35 percent brown. Paint passes at most 0.8, that
    // is 28 percent.
    return c * (1.0 - 0.35 * g) + Color{0.28, 0.2, 0.14} * (0.35 * g);
}

Image Paint(const Skin& s, uint32_t seed)
{
    const int n = 256;
    Image img(n, n);
    // Fills lu and lv, the position inside the region from 0 to 1, only when it returns true.
    auto inRect = [&](const UvRect& r, double u, double v, double* lu, double* lv) {
        if (u < r.u0 || u >= r.u1 || v < r.v0 || v >= r.v1)
            return false;
        *lu = (u - r.u0) / (r.u1 - r.u0);
        *lv = (v - r.v0) / (r.v1 - r.v0);
        return true;
    };
    const Color steel{0.55, 0.56, 0.58}, dark{0.2, 0.2, 0.22}, gunmetal{0.3, 0.31, 0.33};
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            const double u = (x + 0.5) / n, v = (y + 0.5) / n;
            const double grain = Fbm2(u * 24, v * 24, seed, 4);
            const double rust = Smoothstep(0.25, 0.75, Fbm2(u * 9, v * 9, seed + 7, 4));
            double lu, lv;
            Color c = dark;
            const auto edge = [](double a, double b) {
                return std::min({a, b, 1 - a, 1 - b}); // distance to the region's border
            };
            if (inRect(kPlate, u, v, &lu, &lv))
            {
                c = s.base;
                // Panel seams and rivets.
                const double gx = std::fmod(lu * 3, 1.0), gy = std::fmod(lv * 3, 1.0);
                // The plate region is 128 pixels wide and holds 3 by 3 panels of about 43, so a
                // seam of 0.03 is just over one pixel; a much thinner one would fall between
                // samples.
                if (gx < 0.03 || gy < 0.03)
                    c = c * 0.55;
                if (std::hypot(gx - 0.12, gy - 0.12) < 0.035)
                    c = c * 1.3;
                if (edge(lu, lv) < 0.04)
                    c = steel;
            }
            else if (inRect(kEmblem, u, v, &lu, &lv))
            {
                c = s.base;
                // These run from -0.5 to 0.5, with cy growing downward. The chevron follows cy =
                // 1.2 * |cx| - 0.15: its tip is at -0.15 and at cx = 0.3 the arm is down at 0.21,
                // so it points up.
                const double cx = lu - 0.5, cy = lv - 0.5;
                bool mark = false;
                if (s.emblem == "chevron")
                    mark = std::fabs(std::fabs(cx) * 1.2 - (cy + 0.15)) < 0.09 && cy > -0.35 && cy < 0.3;
                else if (s.emblem == "fist")
                    mark = std::fabs(cx) < 0.22 && std::fabs(cy) < 0.16 && std::fmod(lu * 8, 1.0) > 0.15;
                else if (s.emblem == "hazard")
                    mark = std::fmod(lu + lv, 0.25) < 0.12 && std::fabs(cy) < 0.3;
                else if (s.emblem == "flame")
                    mark = cy > -0.35 + 0.25 * std::fabs(std::sin(cx * 14)) && cy < 0.35 && std::fabs(cx) < 0.35;
                else if (s.emblem == "cross")
                    mark =
                        (std::fabs(cx) < 0.08 && std::fabs(cy) < 0.3) || (std::fabs(cy) < 0.08 && std::fabs(cx) < 0.3);
                else if (s.emblem == "ring")
                    mark = std::fabs(std::hypot(cx, cy) - 0.24) < 0.07 || std::hypot(cx, cy) < 0.06;
                else if (s.emblem == "star")
                {
                    // cos(5a) peaks five times a turn, so the radius swings between 0.32 at the
                    // tips and 0.04 between them.
                    const double a = std::atan2(cy, cx), r = std::hypot(cx, cy);
                    mark = r < 0.18 + 0.14 * std::cos(5 * a);
                }
                else if (s.emblem == "sash")
                    mark = std::fabs(cx - cy) < 0.12;
                else // band
                    mark = std::fabs(cy) < 0.08;
                if (mark)
                    c = s.accent;
                if (edge(lu, lv) < 0.04)
                    c = steel;
            }
            else if (inRect(kShoulder, u, v, &lu, &lv))
            {
                c = s.shoulder;
                if (std::fmod(lu * 4, 1.0) < 0.06)
                    c = c * 0.6;
                if (lv > 0.75 && lv < 0.88)
                    c = s.accent;
            }
            else if (inRect(kLimb, u, v, &lu, &lv))
            {
                c = Mix(s.base, steel, 0.45) * 0.8;
                if (std::fmod(lv * 6, 1.0) < 0.08)
                    c = dark;
            }
            else if (inRect(kHead, u, v, &lu, &lv))
            {
                c = Mix(s.base, steel, 0.3);
                // v = 0 is the upper edge of each wall in Block, so this becomes a band round the
                // top of the head.
                if (lv < 0.1)
                    c = s.accent;
            }
            else if (inRect(kGun, u, v, &lu, &lv))
            {
                c = gunmetal;
                if (std::fmod(lu * 5, 1.0) < 0.1)
                    c = dark;
            }
            else if (inRect(kJoint, u, v, &lu, &lv))
                c = dark * 1.2;
            else if (inRect(kVisor, u, v, &lu, &lv))
                c = Color{1.0, 0.75, 0.25} * (0.75 + 0.25 * std::sin(lu * 20));
            // Grain shifts the brightness before the dirt goes on. Rivets and grain can push a
            // channel past 1, hence the clamp on the next line.
            c = Grime(c * (1.0 + 0.12 * grain), rust * 0.8);
            img.Set(x, y, {Clamp01(c.r), Clamp01(c.g), Clamp01(c.b)});
        }
    return img;
}

std::vector<Skin> ReadSkins(const fs::path& file)
{
    Recipe r = Recipe::Load(file, {"skin"});
    std::vector<Skin> skins;
    for (const Section& s : r.sections)
    {
        s.Allow({"base", "shoulder", "accent", "emblem"});
        s.head.Expect(1, 1);
        Skin k;
        k.file = s.head.Word(0);
        k.base = s.Need("base").Rgb(0);
        k.shoulder = s.Need("shoulder").Rgb(0);
        k.accent = s.Need("accent").Rgb(0);
        k.emblem = s.Need("emblem").Word(0);
        skins.push_back(k);
    }
    if (skins.size() != 16)
        throw Error(file.string() + ": the robots need 16 skins, found " + std::to_string(skins.size()));
    return skins;
}

} // namespace

std::vector<std::string> BuildRobot(const fs::path& artDir, const fs::path& gameDir)
{
    std::vector<std::string> written;
    WriteFileIfChanged(gameDir / "robot.x", RobotText());
    written.push_back("robot.x");
    // Each skin's seed follows from its place in the list, so moving a skin in skins.txt changes
    // the grain and rust of every skin that shifts.
    uint32_t seed = 41;
    for (const Skin& s : ReadSkins(artDir / "robot" / "skins.txt"))
    {
        fs::create_directories(gameDir / "Textures");
        WriteFileIfChanged(gameDir / "Textures" / s.file, EncodeBmp(Paint(s, seed++), 5));
        written.push_back("Textures/" + s.file);
    }
    return written;
}

} // namespace ag

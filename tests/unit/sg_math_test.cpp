/*
 * Pins down the conventions of the scene graph's math types: which side matrices multiply on, the
 * sign of plane distances, and how bounding spheres merge, fit, move and compare with a plane.
 * D3DX uses row vectors and Matrix3 column vectors, so rotations built by D3DX are transposed
 * before they are compared. Expected results are small enough to check by hand, and several sit
 * exactly on a boundary, where a changed comparison would show.
 */
#include "Scene Graph/Math/Matrix3.h"
#include "Scene Graph/Math/Plane.h"
#include "Scene Graph/Math/SpatialBound.h"
#include "Scene Graph/Support/Color.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
void ExpectVecNear(const D3DXVECTOR3& expected, const D3DXVECTOR3& actual, float eps = 1e-5f)
{
    EXPECT_NEAR(expected.x, actual.x, eps);
    EXPECT_NEAR(expected.y, actual.y, eps);
    EXPECT_NEAR(expected.z, actual.z, eps);
}

// The column-vector matrix of the same rotation as a D3DX (row-vector) one.
Matrix3 FromD3DX(const D3DXMATRIX& m)
{
    // Each D3DX column becomes a row, which transposes the rotation; the translation row _41 to
    // _43 is dropped.
    return Matrix3(m._11, m._21, m._31, m._12, m._22, m._32, m._13, m._23, m._33);
}

SpatialBound Sphere(float x, float y, float z, float r)
{
    SpatialBound b;
    b.m_vCenter = D3DXVECTOR3(x, y, z);
    b.m_fRadius = r;
    return b;
}

Plane MakePlane(const D3DXVECTOR3& normal, float constant)
{
    Plane p;
    // Both accessors return references, so a plane is filled in by assigning through them.
    p.GetNormal() = normal;
    p.GetConstant() = constant;
    return p;
}
} // namespace

TEST(SgMath, Matrix3ComposesRightToLeftUnlikeD3DX)
{
    D3DXMATRIX dx, dy;
    D3DXMatrixRotationX(&dx, 0.3f);
    D3DXMatrixRotationY(&dy, 0.7f);
    const Matrix3 mx = FromD3DX(dx), my = FromD3DX(dy);
    const D3DXVECTOR3 v(1.0f, 2.0f, 3.0f);

    // Column vectors: (X.Y) v applies Y first. Row vectors: v x Y x X does the same.
    D3DXVECTOR3 expected;
    D3DXMATRIX yThenX = dy * dx;
    D3DXVec3TransformNormal(&expected, &v, &yThenX);
    ExpectVecNear(expected, (mx * my).MultiplyVector(v));
    ExpectVecNear(mx.MultiplyVector(my.MultiplyVector(v)), (mx * my).MultiplyVector(v));

    // And the other order differs.
    const D3DXVECTOR3 other = (my * mx).MultiplyVector(v);
    // Guards the checks above: if the two orders agreed for these angles, a swapped product would
    // go unnoticed.
    EXPECT_GT(std::fabs(other.x - expected.x) + std::fabs(other.z - expected.z), 1e-3f);

    // Entry (r, c) is element 3r + c; the product is the textbook one.
    const Matrix3 a(1, 2, 3, 4, 5, 6, 7, 8, 9), b(9, 8, 7, 6, 5, 4, 3, 2, 1);
    const Matrix3 c = a * b;
    // Row times column: 1*9 + 2*6 + 3*3 = 30, and for entry (2, 0) below 7*9 + 8*6 + 9*3 = 138.
    EXPECT_FLOAT_EQ(30.0f, c(0, 0));
    EXPECT_FLOAT_EQ(24.0f, c(0, 1));
    EXPECT_FLOAT_EQ(138.0f, c(2, 0));
    EXPECT_FLOAT_EQ(90.0f, c(2, 2));
    EXPECT_FLOAT_EQ(2.0f, a(0, 1)); // operands unchanged

    const Matrix3 ai = a * Matrix3::IDENTITY, ia = Matrix3::IDENTITY * a;
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
        {
            // Exact comparison is fine here, since products of small whole numbers with 0 and 1
            // have no rounding.
            EXPECT_EQ(a(r, col), ai(r, col));
            EXPECT_EQ(a(r, col), ia(r, col));
            EXPECT_EQ(0.0f, (a * Matrix3::ZERO)(r, col));
        }
    EXPECT_EQ(v, Matrix3::IDENTITY.MultiplyVector(v));
    // The rows are dotted with v = (1, 2, 3): 1+4+9 = 14, 4+10+18 = 32 and 7+16+27 = 50.
    EXPECT_EQ(D3DXVECTOR3(14, 32, 50), a.MultiplyVector(v));
}

TEST(SgMath, ColourAndPlaneBasics)
{
    EXPECT_EQ(0.0f, Color::BLACK.r + Color::BLACK.g + Color::BLACK.b);
    EXPECT_EQ(3.0f, Color::WHITE.r + Color::WHITE.g + Color::WHITE.b);
    Plane p;
    EXPECT_EQ(D3DXVECTOR3(0, 0, 0), p.GetNormal());
    EXPECT_EQ(0.0f, p.GetConstant());
    p = MakePlane({0, 2, 0}, 4); // not unit: distances scale with the normal
    // The distance is normal . point - constant = 2*3 - 4 = 2, although the point is only 1 unit
    // from the plane y = 2. The origin gives 0 - 4.
    EXPECT_FLOAT_EQ(2.0f, p.SignedDistance({5, 3, -1}));
    EXPECT_FLOAT_EQ(-4.0f, p.SignedDistance({0, 0, 0}));
}

TEST(SgMath, MergeSphere)
{
    // Worked cases: the disjoint spheres span x from -1 to 5, hence centre 2 and radius 3; the
    // unequal pair spans y from -1 to 4, hence 1.5 and 2.5. A sphere touching from inside has a
    // centre distance equal to the difference of the radii, and the larger sphere must come back
    // unchanged.
    struct Case
    {
        const char* name;
        SpatialBound a, b;
        D3DXVECTOR3 center;
        float radius;
    } cases[] = {
        {"disjoint", Sphere(0, 0, 0, 1), Sphere(4, 0, 0, 1), {2, 0, 0}, 3},
        {"other contains this", Sphere(0, 0, 0, 1), Sphere(0, 0, 0, 2), {0, 0, 0}, 2},
        {"this contains other", Sphere(0, 0, 0, 2), Sphere(0, 0, 0, 1), {0, 0, 0}, 2},
        {"touching inside counts as contained", Sphere(1, 0, 0, 1), Sphere(0, 0, 0, 2), {0, 0, 0}, 2},
        {"this touching inside other's", Sphere(0, 0, 0, 2), Sphere(1, 0, 0, 1), {0, 0, 0}, 2},
        {"overlapping, unequal", Sphere(0, 0, 0, 1), Sphere(0, 2, 0, 2), {0, 1.5f, 0}, 2.5f},
        {"equal spheres nearly concentric", Sphere(0, 0, 0, 1), Sphere(5e-7f, 0, 0, 1), {0, 0, 0}, 1 + 2.5e-7f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // MergeSphere changes the object it is called on, so it works on a copy of the const case.
        SpatialBound a = c.a;
        SpatialBound& result = a.MergeSphere(c.b);
        EXPECT_EQ(&a, &result);
        ExpectVecNear(c.center, a.m_vCenter, 1e-6f);
        EXPECT_NEAR(c.radius, a.m_fRadius, 1e-6f);
    }
}

TEST(SgMath, FitPointsUsesTheBoxCentre)
{
    const D3DXVECTOR3 corners[] = {{0, 0, 0}, {2, 0, 0}, {0, 0, 2}, {2, 0, 2}};
    SpatialBound b;
    b.FitPoints(4, corners);
    ExpectVecNear({1, 0, 1}, b.m_vCenter);
    // The extent is half the box size on each axis, and the radius is the distance from the box
    // centre to the farthest point.
    ExpectVecNear({1, 0, 1}, b.m_vExtent);
    EXPECT_NEAR(std::sqrt(2.0f), b.m_fRadius, 1e-6f);

    // Not the smallest sphere: a lopsided set keeps the box centre.
    const D3DXVECTOR3 lopsided[] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {4, 0, 0}, {1, 1, 0}};
    b.FitPoints(5, lopsided);
    ExpectVecNear({2, 0.5f, 0}, b.m_vCenter);
    EXPECT_NEAR(std::sqrt(4.25f), b.m_fRadius, 1e-6f);

    const D3DXVECTOR3 one[] = {{3, -1, 7}};
    b.FitPoints(1, one);
    ExpectVecNear(one[0], b.m_vCenter);
    EXPECT_EQ(0.0f, b.m_fRadius);

    // A marker value: an empty set resets the centre and radius but must leave the extent alone.
    b.m_vExtent = D3DXVECTOR3(9, 9, 9);
    b.FitPoints(0, nullptr);
    ExpectVecNear({0, 0, 0}, b.m_vCenter);
    EXPECT_EQ(0.0f, b.m_fRadius);
    EXPECT_EQ(D3DXVECTOR3(9, 9, 9), b.m_vExtent); // untouched
}

TEST(SgMath, TransformedAndCopySphere)
{
    const SpatialBound b = Sphere(1, 0, 0, 2);
    // Centre 1 * 2 + 5 = 7 and radius 2 * 2 = 4: the scale applies to both, the translation to the
    // centre only.
    const SpatialBound t = b.Transformed(Matrix3::IDENTITY, D3DXVECTOR3(5, 0, 0), 2.0f);
    ExpectVecNear({7, 0, 0}, t.m_vCenter);
    EXPECT_FLOAT_EQ(4.0f, t.m_fRadius);
    ExpectVecNear({1, 0, 0}, b.m_vCenter);

    // Scale after rotation, before translation.
    D3DXMATRIX ry;
    D3DXMatrixRotationY(&ry, D3DX_PI / 2);
    // The quarter turn takes (1, 0, 0) to (0, 0, -1), scaling by 3 gives (0, 0, -3), and the
    // translation then adds 1 to y unscaled.
    const SpatialBound r = b.Transformed(FromD3DX(ry), D3DXVECTOR3(0, 1, 0), 3.0f);
    ExpectVecNear({0, 1, -3}, r.m_vCenter);

    SpatialBound c;
    // Extent and axis get values of their own, to show that CopySphere takes only the centre and
    // radius.
    c.m_vExtent = D3DXVECTOR3(1, 2, 3);
    c.m_avAxis[0] = D3DXVECTOR3(0, 1, 0);
    c.CopySphere(t);
    EXPECT_EQ(t.m_vCenter, c.m_vCenter);
    EXPECT_EQ(4.0f, c.m_fRadius);
    EXPECT_EQ(D3DXVECTOR3(1, 2, 3), c.m_vExtent);
    EXPECT_EQ(D3DXVECTOR3(0, 1, 0), c.m_avAxis[0]);
}

TEST(SgMath, SideOfPlaneTestsTheNegativeSideFirst)
{
    const D3DXVECTOR3 up(0, 1, 0);
    struct Case
    {
        SpatialBound bound;
        float constant;
        // 2 is the negative side, 1 the positive side and 0 straddling. The distance is the
        // centre's y minus the constant, and touching counts as being on a side. A zero radius at
        // distance 0 meets both side conditions, so the answer 2 shows which is tested first.
        int side;
    } cases[] = {
        {Sphere(0, 0, 0, 1), 1.0f, 2},  // touches the plane from below
        {Sphere(0, 0, 0, 1), 0.5f, 0},  // straddles
        {Sphere(0, 0, 0, 1), -1.0f, 1}, // touches from above
        {Sphere(0, 0, 0, 1), -3.0f, 1}, {Sphere(0, 0, 0, 1), 3.0f, 2},
        {Sphere(0, 2, 0, 0), 2.0f, 2}, // a point exactly on the plane
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.side, c.bound.SideOfPlane(MakePlane(up, c.constant))) << "constant " << c.constant;
}

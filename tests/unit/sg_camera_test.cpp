/*
 * Checks the camera's frustum, matrices, world planes and culling mask against values worked out
 * by hand or by D3DX. A screen size fixes the projection and frustum, while location and
 * orientation place the view and the six planes in the world. A recording device shows which calls
 * each change sends, and in what order. The culling test depends on state: IsBoundCulled clears
 * bits in the active plane mask, so the mask is set again between cases that need all planes.
 */
#include "Scene Graph/Camera.h"
#include "Scene Graph/D3DCamera.h"
#include "core/database.h"
#include "support/recording_device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// Only the centre and radius are filled in; the other fields keep their constructed values.
SpatialBound Sphere(float x, float y, float z, float r)
{
    SpatialBound b;
    b.m_vCenter = D3DXVECTOR3(x, y, z);
    b.m_fRadius = r;
    return b;
}

void ExpectMatrixNear(const D3DMATRIX& expected, const D3DMATRIX& actual, float eps = 1e-5f)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(expected.m[r][c], actual.m[r][c], eps) << r << "," << c;
}

// A database exists for the whole test body. Cameras are locals of that body, so they are
// destroyed before TearDown deletes it.
class SgCameraTest : public ::testing::Test
{
protected:
    void SetUp() override { g_pDatabase = new Database; }
    void TearDown() override
    {
        delete g_pDatabase;
        g_pDatabase = nullptr;
    }
};
} // namespace

TEST_F(SgCameraTest, ConstructionValues)
{
    CD3DCamera camera;
    EXPECT_EQ(D3DXVECTOR3(0, 0, -5), camera.GetLocation());
    EXPECT_EQ(D3DXVECTOR3(-1, 0, 0), camera.GetLeftAxis());
    EXPECT_EQ(D3DXVECTOR3(0, 1, 0), camera.GetUpAxis());
    EXPECT_EQ(D3DXVECTOR3(0, 0, 1), camera.GetDirection());
    // With -1 every bit of the mask is set, so all six planes start out active.
    EXPECT_EQ(-1, camera.GetActivePlanes());
    EXPECT_EQ(1.0f, camera.GetNear());
    EXPECT_EQ(1000.0f, camera.GetFar());
    EXPECT_NE(0, camera.GetObjectId());

    Camera base;
    // The far distance of 1000 belongs to the derived camera; the base class starts at 2.
    EXPECT_EQ(2.0f, base.GetFar());
}

TEST_F(SgCameraTest, ScreenSizeSendsProjectionViewportAndView)
{
    RecordingDevice device;
    CD3DCamera camera;
    EXPECT_EQ(0, camera.SetDevice(&device));
    // Attaching a device sends nothing by itself; the first calls come with the screen size.
    EXPECT_TRUE(device.log.empty());
    EXPECT_EQ(0, camera.SetScreenSize(640, 480));
    EXPECT_EQ((std::vector<std::string>{"SetTransform(D3DTS_PROJECTION)", "SetViewport(0,0,640,480)",
                                        "SetTransform(D3DTS_VIEW)"}),
              device.log);
    EXPECT_FLOAT_EQ(0.0f, device.state.viewport.MinZ);
    EXPECT_FLOAT_EQ(1.0f, device.state.viewport.MaxZ);

    float l, r, t, b;
    camera.GetFrustum(l, r, t, b);
    // The top edge is near * tan(fov / 2) = 1 * tan(22.5 degrees) = 0.41421, and the right edge is
    // that times 640 / 480, or 0.55228.
    EXPECT_NEAR(0.41421f, t, 1e-5f);
    EXPECT_NEAR(-0.41421f, b, 1e-5f);
    EXPECT_NEAR(0.55228f, r, 1e-5f);
    EXPECT_NEAR(-0.55228f, l, 1e-5f);

    D3DXMATRIX proj, view;
    D3DXMatrixPerspectiveFovLH(&proj, D3DX_PI / 4, 640.0f / 480.0f, 1.0f, 1000.0f);
    ExpectMatrixNear(proj, camera.m_mProjection);
    ExpectMatrixNear(proj, device.state.Transform(D3DTS_PROJECTION));
    // The look-at point is the eye plus the starting direction (0, 0, 1).
    const D3DXVECTOR3 eye(0, 0, -5), at(0, 0, -4), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    ExpectMatrixNear(view, camera.m_mView);
    ExpectMatrixNear(view, device.state.Transform(D3DTS_VIEW));
}

TEST_F(SgCameraTest, SetLocationMovesThePlanesAndTheViewOnly)
{
    RecordingDevice device;
    CD3DCamera camera;
    camera.SetDevice(&device);
    camera.SetScreenSize(800, 600);
    float before[6];
    for (int i = 0; i < 6; ++i)
        before[i] = camera.GetWorldPlane(i).GetConstant();
    // Drops the calls made during setup, so the log holds only what SetLocation sends.
    device.ClearLog();
    camera.SetLocation(D3DXVECTOR3(3, 4, 10));
    EXPECT_EQ((std::vector<std::string>{"SetTransform(D3DTS_VIEW)"}), device.log);
    for (int i = 0; i < 6; ++i)
        EXPECT_NE(before[i], camera.GetWorldPlane(i).GetConstant()) << "plane " << i;
    EXPECT_FLOAT_EQ(-10.0f, camera.m_mView._43); // -(direction . eye)
    // The near plane's constant is direction . eye + near = 10 + 1. The far plane's normal points
    // back at the eye, so its constant is -(10 + 1000).
    EXPECT_FLOAT_EQ(11.0f, camera.GetWorldPlane(Camera::CAM_NEAR_PLANE).GetConstant());
    EXPECT_FLOAT_EQ(-1010.0f, camera.GetWorldPlane(Camera::CAM_FAR_PLANE).GetConstant());
}

TEST_F(SgCameraTest, PlanesPointInwardAndPassThroughTheFrustumEdges)
{
    CD3DCamera camera;
    // No device is attached here: the frustum and the planes are worked out without one.
    camera.SetScreenSize(640, 480);
    // Looking along +x from (10, 0, 0), up +y, left +z (left-handed).
    camera.SetLocation(D3DXVECTOR3(10, 0, 0));
    camera.SetOrientation(D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(1, 0, 0));
    float l, r, t, b;
    camera.GetFrustum(l, r, t, b);

    const D3DXVECTOR3 E(10, 0, 0), L(0, 0, 1), U(0, 1, 0), D(1, 0, 0);
    // On the view axis, between near at 1 and far at 1000, so it must lie on the positive side of
    // all six planes.
    const D3DXVECTOR3 ahead = E + 50.0f * D;
    for (int i = 0; i < 6; ++i)
    {
        const Plane& p = camera.GetWorldPlane(i);
        // Culling compares signed distances with a radius, which only works with normals of unit
        // length.
        EXPECT_NEAR(1.0f, D3DXVec3Length(&p.GetNormal()), 1e-5f) << i;
        EXPECT_GT(p.SignedDistance(ahead), 0.0f) << i;
    }
    // The four corners of the near rectangle lie on two side planes each.
    const D3DXVECTOR3 nearCentre = E + D;
    // L points left, so the right edge lies at minus r * L. The frustum is symmetric, so r serves
    // for the left edge too.
    const D3DXVECTOR3 rightEdge = nearCentre - r * L, leftEdge = nearCentre + r * L;
    const D3DXVECTOR3 topEdge = nearCentre + t * U, bottomEdge = nearCentre - t * U;
    EXPECT_NEAR(0.0f, camera.GetWorldPlane(2).SignedDistance(rightEdge), 1e-5f);
    EXPECT_NEAR(0.0f, camera.GetWorldPlane(3).SignedDistance(leftEdge), 1e-5f);
    EXPECT_NEAR(0.0f, camera.GetWorldPlane(4).SignedDistance(bottomEdge), 1e-5f);
    EXPECT_NEAR(0.0f, camera.GetWorldPlane(5).SignedDistance(topEdge), 1e-5f);
    EXPECT_NEAR(0.0f, camera.GetWorldPlane(0).SignedDistance(nearCentre), 1e-5f);
    // Looser than the others, because neighbouring floats near 1010 are already about 6e-5 apart.
    EXPECT_NEAR(0.0f, camera.GetWorldPlane(1).SignedDistance(E + 1000.0f * D), 1e-3f);
    // Just outside each side.
    EXPECT_LT(camera.GetWorldPlane(2).SignedDistance(rightEdge - 0.01f * L), 0.0f);
    EXPECT_LT(camera.GetWorldPlane(3).SignedDistance(leftEdge + 0.01f * L), 0.0f);
    EXPECT_LT(camera.GetWorldPlane(4).SignedDistance(bottomEdge - 0.01f * U), 0.0f);
    EXPECT_LT(camera.GetWorldPlane(5).SignedDistance(topEdge + 0.01f * U), 0.0f);
}

TEST_F(SgCameraTest, IsBoundCulledClearsThePlanesTheBoundIsInside)
{
    CD3DCamera camera;
    camera.SetScreenSize(640, 480); // eye (0, 0, -5) looking along +z

    // Behind the eye: culled by the near plane, mask untouched.
    EXPECT_TRUE(camera.IsBoundCulled(Sphere(0, 0, -20, 1)));
    EXPECT_EQ(-1, camera.GetActivePlanes());

    // Wholly inside: all six bits cleared.
    EXPECT_FALSE(camera.IsBoundCulled(Sphere(0, 0, 50, 1)));
    EXPECT_EQ(-1 & ~0x3F, camera.GetActivePlanes());
    // With no planes left to test, even a bound behind the eye passes.
    EXPECT_FALSE(camera.IsBoundCulled(Sphere(0, 0, -20, 1)));

    // Straddling the far plane alone leaves only bit 1 of the six.
    camera.SetActivePlanes(-1);
    // The far plane is at z = -5 + 1000 = 995, right through the centre, while the sphere lies
    // wholly inside the other five.
    EXPECT_FALSE(camera.IsBoundCulled(Sphere(0, 0, 995, 10)));
    EXPECT_EQ(0x2, camera.GetActivePlanes() & 0x3F);

    // A bound touching the near plane from behind (distance = -radius) is culled.
    camera.SetActivePlanes(-1);
    // The near plane is at z = -4, so the distance is -1, equal to minus the radius: the test is
    // "at or below", not "below".
    EXPECT_TRUE(camera.IsBoundCulled(Sphere(0, 0, -5, 1)));
    // Only masked planes are tested: with bit 0 clear it is not culled by the near plane.
    camera.SetActivePlanes(-1 & ~0x1);
    // This sphere lies 0.5 behind the near plane with a radius of 0.25, so bit 0 would have culled
    // it. It straddles the side planes: the top one is about 0.19 away.
    EXPECT_FALSE(camera.IsBoundCulled(Sphere(0, 0, -4.5f, 0.25f)));
    // Culling stops at the first outside plane: later bits stay as they were.
    camera.SetActivePlanes(-1);
    // The near plane is passed and loses its bit; the far plane at 995 then culls, leaving bits 1
    // to 5 set.
    EXPECT_TRUE(camera.IsBoundCulled(Sphere(0, 0, 2000, 1)));
    EXPECT_EQ(-1 & ~0x1, camera.GetActivePlanes());
}

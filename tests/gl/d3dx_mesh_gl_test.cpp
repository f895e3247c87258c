// A loaded mesh on the real device: each subset draws its own pixels, and
// the mesh keeps drawing after a device reset.
#include "support/device_testing.h"

#include <d3d9.h>
#include <d3dx9.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{

// Width and height of the back buffer alike. The probe points below are worked out from it.
constexpr int kSize = 32;

// The fixture is built anew for each test, so each gets its own window and device.
class D3DXMeshOnDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the bodies can use device_
        // without checking it.
        ASSERT_TRUE(gpu_.OpenWindow(kSize, kSize)) << "no window: is DISPLAY set?";
        ASSERT_EQ(gpu_.CreateDevice(), D3D_OK);
        device_ = gpu_.device;
    }

    // Draws the given subsets of the mesh (identity transforms, unlit) and
    // reads the picture back.
    std::vector<uint32_t> Draw(ID3DXMesh* mesh, std::vector<DWORD> subsets)
    {
        std::vector<uint32_t> pixels;
        // Opaque black is the background the probes expect wherever no subset has drawn.
        EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
        EXPECT_EQ(device_->BeginScene(), D3D_OK);
        // Set on every call because a device reset turns lighting back on.
        device_->SetRenderState(D3DRS_LIGHTING, FALSE);
        for (DWORD s : subsets)
            EXPECT_EQ(mesh->DrawSubset(s), D3D_OK);
        // The picture is read before Present, since the back buffer's contents cannot be relied on
        // after it.
        int w = 0, h = 0;
        EXPECT_TRUE(ReadBackBuffer(device_, pixels, w, h));
        EXPECT_EQ(device_->EndScene(), D3D_OK);
        device_->Present(nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(w, kSize);
        EXPECT_EQ(h, kSize);
        return pixels;
    }

    static uint32_t At(const std::vector<uint32_t>& p, int x, int y)
    {
        // Alpha is masked off, leaving 0xRRGGBB. The checked at() throws on a picture that is too
        // short, for instance after a failed read back.
        return p.at(static_cast<size_t>(y) * kSize + x) & 0xFFFFFF;
    }

    TestDevice gpu_;
    IDirect3DDevice9* device_ = nullptr;
};

TEST_F(D3DXMeshOnDevice, EachSubsetDrawsItsHalfAndSurvivesAReset)
{
    const std::string path = std::string(IV_SOURCE_DIR) + "/tests/fixtures/d3dx/halves.x";
    ID3DXMesh* mesh = nullptr;
    ID3DXBuffer* adjacency = nullptr;
    DWORD count = 0;
    ASSERT_EQ(D3DXLoadMeshFromX(path.c_str(), 0, device_, &adjacency, nullptr, nullptr, &count, &mesh), D3D_OK);
    ASSERT_EQ(count, 2u);
    // The optimizer needs the loader's adjacency, three DWORDs a face. Sorting by attribute moves
    // the faces of a subset together, so the old adjacency no longer fits the new face order and
    // is released.
    ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE,
                                    static_cast<DWORD*>(adjacency->GetBufferPointer()), nullptr, nullptr, nullptr),
              D3D_OK);
    adjacency->Release();

    // Each round ends with a reset, so the second one draws the very same mesh object on a device
    // that has been reset.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round == 0 ? "before the reset" : "after the reset");
        const std::vector<uint32_t> left = Draw(mesh, {0});
        // The probes are at x = 8 and x = 24 on row 16, the middle of each half. Black on the
        // other side shows that the other subset stayed out.
        EXPECT_EQ(At(left, kSize / 4, kSize / 2), 0xFF0000u);
        EXPECT_EQ(At(left, 3 * kSize / 4, kSize / 2), 0x000000u);
        const std::vector<uint32_t> right = Draw(mesh, {1});
        EXPECT_EQ(At(right, kSize / 4, kSize / 2), 0x000000u);
        EXPECT_EQ(At(right, 3 * kSize / 4, kSize / 2), 0x00FF00u);
        const std::vector<uint32_t> both = Draw(mesh, {0, 1});
        // Drawn together, the halves must reach almost into opposite corners, (1,1) and (30,30).
        EXPECT_EQ(At(both, 1, 1), 0xFF0000u);
        EXPECT_EQ(At(both, kSize - 2, kSize - 2), 0x00FF00u);

        // The mesh's buffers are managed: they do not stand in the way.
        D3DPRESENT_PARAMETERS pp = TestPresentParams();
        ASSERT_EQ(device_->Reset(&pp), D3D_OK);
    }
    mesh->Release();
}

// The same quad over the left half, as the outside world writes X files:
// every encoding, vertex data in a DeclData block, no material list.
TEST_F(D3DXMeshOnDevice, EveryEncodingOfAQuadDrawsIt)
{
    for (const char* file : {"quad.x", "quad_bin.x", "quad_bin64.x", "quad_bin_frame.x", "quad_tzip.x", "quad_bzip.x",
                             "quad_decl.x", "quad_nomaterial.x", "quad_winpath.x"})
    {
        SCOPED_TRACE(file);
        const std::string path = std::string(IV_SOURCE_DIR) + "/tests/fixtures/d3dx/" + file;
        ID3DXMesh* mesh = nullptr;
        ID3DXBuffer* materials = nullptr;
        DWORD count = 0;
        // No adjacency is asked for here, but the materials are. Every file must report one
        // material, the one without a material list included.
        ASSERT_EQ(D3DXLoadMeshFromX(path.c_str(), 0, device_, nullptr, &materials, nullptr, &count, &mesh), D3D_OK);
        ASSERT_EQ(count, 1u);
        // This refers into the buffer's own memory, so the buffer is released only after the
        // checks.
        const D3DXMATERIAL& m = *static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer());
        EXPECT_FLOAT_EQ(m.MatD3D.Diffuse.r, 1.0f);
        EXPECT_FLOAT_EQ(m.MatD3D.Diffuse.a, 1.0f);
        EXPECT_EQ(mesh->GetNumFaces(), 2u);
        const std::vector<uint32_t> picture = Draw(mesh, {0});
        // Rows 2, 8, 14, 20 and 26 are probed at x = 4, 13 and 19. The last two lie three pixels
        // to either side of the edge at 16, so a shifted or missing triangle shows.
        for (int y = 2; y < kSize; y += 6)
        {
            EXPECT_EQ(At(picture, 4, y), 0xFFFFFFu) << "left, row " << y;
            EXPECT_EQ(At(picture, kSize / 2 - 3, y), 0xFFFFFFu) << "left, row " << y;
            EXPECT_EQ(At(picture, kSize / 2 + 3, y), 0x000000u) << "right, row " << y;
        }
        materials->Release();
        mesh->Release();
    }
}

} // namespace

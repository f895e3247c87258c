// The framework's X-file mesh on the recording device.
#include "d3dfile.h"
#include "dxutil.h"
#include "support/recording_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{

// Loads small X files into CD3DMesh on a RecordingDevice, then checks the geometry, the materials
// and the calls the device logged. LoadFromFile reads the file and also creates the device
// buffers, so a mesh can be drawn straight after it; ReleaseDeviceMesh and CreateDeviceMesh later
// drop and rebuild just the buffers. The device's log and draw list keep growing until ClearLog,
// which is why the tests clear them before the part they measure. Fixture paths start from
// IV_SOURCE_DIR, so the working directory does not matter.
std::string Fixture(const char* name)
{
    return std::string(IV_SOURCE_DIR) + "/tests/fixtures/framework/" + name;
}

// Looks for the vertex anywhere in the list, so the tests do not depend on vertex order. The
// tolerance absorbs rounding from the matrix products.
bool HasVertex(const std::vector<CD3DMesh::Vertex>& vs, float x, float y, float z, float u, float v)
{
    return std::any_of(vs.begin(), vs.end(), [&](const CD3DMesh::Vertex& p) {
        return std::fabs(p.x - x) < 1e-5f && std::fabs(p.y - y) < 1e-5f && std::fabs(p.z - z) < 1e-5f &&
               std::fabs(p.u - u) < 1e-5f && std::fabs(p.v - v) < 1e-5f;
    });
}

// Keeps the log lines that begin with one of three prefixes; rfind with position 0 matches at the
// start alone. Other state calls are dropped so that they cannot shift the indexes the tests use.
std::vector<std::string> DrawLog(const RecordingDevice& device)
{
    std::vector<std::string> out;
    for (const std::string& line : device.log)
        if (line.rfind("SetTexture", 0) == 0 || line.rfind("SetMaterial", 0) == 0 || line.rfind("DrawIndexed", 0) == 0)
            out.push_back(line);
    return out;
}

} // namespace

TEST(FrameworkMesh, CollapsesFramesOneSubsetPerMaterial)
{
    RecordingDevice device;
    CD3DMesh mesh;
    ASSERT_EQ(mesh.LoadFromFile(&device, Fixture("fw_panel.x").c_str()), S_OK);
    ASSERT_EQ(mesh.GetNumSubsets(), 2u);
    EXPECT_EQ(mesh.GetSubsetFaceCount(0), 2u) << "the quad, in two triangles";
    EXPECT_EQ(mesh.GetSubsetFaceCount(1), 1u);

    // Inner frame (scale 2, up 5) then outer (10 along x), as the file's
    // row-vector matrices compose; z and v exactly as written in the file.
    const auto& vs = mesh.GetVertices();
    // Four corners of the quad and three of the triangle: vertices at the same place are not
    // merged.
    EXPECT_EQ(vs.size(), 7u);
    EXPECT_TRUE(HasVertex(vs, 10, 5, 0, 0, 0));
    EXPECT_TRUE(HasVertex(vs, 12, 5, 0, 1, 0));
    // One unit along x and y in the file becomes 1 * 2 + 10 = 12 and 1 * 2 + 5 = 7. Composing in
    // the other order would scale the 10 as well and give 22.
    EXPECT_TRUE(HasVertex(vs, 12, 7, 0, 1, 1));
    EXPECT_TRUE(HasVertex(vs, 10, 7, 0, 0, 1));
    EXPECT_TRUE(HasVertex(vs, 10, 5, 2, 0, 0));
    EXPECT_TRUE(HasVertex(vs, 12, 5, 2, 1, 0));
    EXPECT_TRUE(HasVertex(vs, 10, 7, 2, 0, 1));

    const D3DMATERIAL9* first = mesh.GetMaterial(0);
    const D3DMATERIAL9* second = mesh.GetMaterial(1);
    ASSERT_TRUE(first && second);
    EXPECT_FLOAT_EQ(first->Power, 8.0f);
    EXPECT_FLOAT_EQ(first->Specular.r, 0.5f);
    EXPECT_FLOAT_EQ(first->Ambient.r, 0.0f);
    EXPECT_FLOAT_EQ(second->Diffuse.b, 1.0f);
    // This alpha below 1 is what puts the second subset in the translucent pass in the drawing
    // test.
    EXPECT_FLOAT_EQ(second->Diffuse.a, 0.5f);

    // The first material's texture is found beside the mesh, top row first;
    // the second names a file that does not exist and stays untextured.
    auto* texture = dynamic_cast<RecordingTexture*>(mesh.GetTexture(0));
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(texture->levels.size(), 1u);
    EXPECT_EQ(texture->levels[0].width, 2u);
    const std::vector<uint8_t>& texels = texture->levels[0].bytes;
    // Checked before the iterators below step four bytes in. At two texels of four bytes per row,
    // 16 bytes make two rows.
    ASSERT_GE(texels.size(), 16u);
    EXPECT_EQ(std::vector<uint8_t>(texels.begin(), texels.begin() + 4), (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(mesh.GetTexture(1), nullptr);
}

TEST(FrameworkMesh, DrawsSubsetsInOrderWithTheirTextures)
{
    RecordingDevice device;
    CD3DMesh mesh;
    mesh.UseMeshMaterials(false);
    ASSERT_EQ(mesh.LoadFromFile(&device, Fixture("fw_panel.x").c_str()), S_OK);
    const std::string tex = RecordingDevice::NameOf(mesh.GetTexture(0));

    // Materials off: everything in the opaque pass, no material set.
    device.ClearLog();
    ASSERT_EQ(mesh.DrawSubsets(&device, true, false), S_OK);
    std::vector<std::string> drawn = DrawLog(device);
    // A texture and a draw for each of the two subsets; a material call would have added lines
    // here.
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(drawn[0], "SetTexture(0," + tex + ")");
    EXPECT_EQ(drawn[1].rfind("DrawIndexedPrimitive(D3DPT_TRIANGLELIST,", 0), 0u);
    EXPECT_EQ(device.draws[0].primitiveCount, 2u);
    // The untextured subset clears the stage explicitly, otherwise it would be drawn with the
    // texture of the subset before it.
    EXPECT_EQ(drawn[2], "SetTexture(0,null)");
    EXPECT_EQ(device.draws[1].primitiveCount, 1u);
    EXPECT_FALSE(device.Contains("SetMaterial"));
    EXPECT_TRUE(device.Contains("SetFVF(0x112)"));

    device.ClearLog();
    // The first flag asks for the opaque subsets, the second for the translucent ones.
    mesh.DrawSubsets(&device, false, true);
    EXPECT_TRUE(device.draws.empty()) << "nothing is translucent with materials off";

    // Materials on: the half-transparent subset waits for the alpha pass.
    mesh.UseMeshMaterials(true);
    device.ClearLog();
    mesh.DrawSubsets(&device, true, false);
    drawn = DrawLog(device);
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].primitiveCount, 2u);
    EXPECT_EQ(drawn[0], "SetMaterial");
    device.ClearLog();
    mesh.DrawSubsets(&device, false, true);
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].primitiveCount, 1u);
}

TEST(FrameworkMesh, SurvivesAResetAndLetsEverythingGo)
{
    RecordingDevice device;
    CD3DMesh mesh;
    ASSERT_EQ(mesh.LoadFromFile(&device, Fixture("fw_panel.x").c_str()), S_OK);
    const size_t withBuffers = device.LiveResources();
    // One texture for two materials, since the second material's file does not exist.
    EXPECT_EQ(withBuffers, 3u) << "a texture, a vertex and an index buffer";

    mesh.ReleaseDeviceMesh();
    // The buffers go but the texture stays, and so does the loaded geometry, from which
    // CreateDeviceMesh rebuilds the buffers without reading the file again.
    EXPECT_EQ(device.LiveResources(), 1u);
    device.ClearLog();
    // Drawing without buffers succeeds and does nothing, so a frame drawn between release and
    // rebuild is not an error.
    EXPECT_EQ(mesh.DrawSubsets(&device, true, true), S_OK);
    EXPECT_TRUE(device.draws.empty());

    ASSERT_EQ(mesh.CreateDeviceMesh(&device), S_OK);
    device.ClearLog();
    mesh.DrawSubsets(&device, true, true);
    EXPECT_EQ(device.draws.size(), 2u);

    mesh.Unload();
    // The device keeps what is bound to it, as Direct3D does.
    device.SetStreamSource(0, nullptr, 0, 0);
    device.SetIndices(nullptr);
    device.SetTexture(0, nullptr);
    // Reached only once the three bindings above are cleared, because a bound resource is still
    // referenced by the device after the mesh lets go.
    EXPECT_EQ(device.LiveResources(), 0u);
    EXPECT_EQ(mesh.GetNumSubsets(), 0u);
    device.ClearLog();
    mesh.DrawSubsets(&device, true, true);
    EXPECT_TRUE(device.draws.empty());
}

TEST(FrameworkMesh, MissingOrBrokenFilesFailCleanly)
{
    RecordingDevice device;
    struct Case
    {
        const char* what;
        std::string path;
    };
    const Case cases[] = {
        {"missing", Fixture("no_such_mesh.x")},
        {"cut short", Fixture("fw_broken.x")},
        {"not a mesh", Fixture("fw_garbage.x")},
        {"a picture", Fixture("fw_checker.bmp")},
    };
    for (const Case& c : cases)
    {
        CD3DMesh mesh;
        HRESULT hr = mesh.LoadFromFile(&device, c.path.c_str());
        EXPECT_TRUE(FAILED(hr)) << c.what;
        EXPECT_FALSE(mesh.IsLoaded()) << c.what;
        // The failed mesh is still alive at this point, so the load itself must have given back
        // whatever it had created, not the destructor.
        EXPECT_EQ(device.LiveResources(), 0u) << c.what;
        EXPECT_EQ(mesh.DrawSubsets(&device, true, true), S_OK) << c.what;
    }
    CD3DMesh mesh;
    EXPECT_EQ(mesh.LoadFromFile(&device, Fixture("no_such_mesh.x").c_str()), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    // The file is a good one here, so the error can come from the null device alone.
    EXPECT_EQ(mesh.LoadFromFile(nullptr, Fixture("fw_panel.x").c_str()), E_INVALIDARG);
}

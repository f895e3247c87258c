// The resource cache on a recording device, in a scratch game folder: one
// object per name, fonts sized for the screen, failed loads retried, and a
// device reset that gives every entry its device object back.
#include "Scene Graph/Support/ResourceManager.h"
#include "Scene Graph/Support/Sprite.h"
#include "Scene Graph/Support/StaticObject.h"
#include "battle/SceneryManager.h"
#include "platform/text/text_raster.h"
#include "support/core_services.h"
#include "support/recording_device.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// A 24-bit bottom-up BMP of one colour.
void WriteBmp(const fs::path& path, int w, int h, uint8_t r, uint8_t g, uint8_t b)
{
    // BMP rows are padded to a multiple of four bytes: 5 pixels take 15 bytes, and (15 + 3) & ~3
    // gives 16. The 20 pixels used here take 60 and need no padding.
    const int stride = (w * 3 + 3) & ~3;
    // The 54 bytes are the 14-byte file header and the 40-byte info header; a 20 by 10 picture
    // makes 54 + 600 = 654 bytes.
    const uint32_t size = 54 + static_cast<uint32_t>(stride * h);
    std::vector<uint8_t> f(size, 0);
    // BMP fields are little-endian, so the bytes are written lowest first whatever the host's
    // order.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            f[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    f[0] = 'B', f[1] = 'M';
    put32(2, size);
    // Offset 10 holds where the pixels begin and offset 14 the size of the info header. Fields not
    // written stay zero, which for the compression field means plain pixels.
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    // A positive height is what marks the rows as bottom-up.
    put32(22, static_cast<uint32_t>(h));
    // One plane and 24 bits per pixel; both are 16-bit fields whose high byte is already zero.
    f[26] = 1, f[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // Rows are addressed by stride, not by width, and a pixel is stored blue, green, red.
            uint8_t* p = &f[54 + static_cast<size_t>(y) * stride + x * 3];
            p[0] = b, p[1] = g, p[2] = r;
        }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), f.size());
}

// Each test gets its own game folder with a few real assets and makes it the working directory,
// because the cache looks names up in Textures, Sprites and Static Meshes below it. The recording
// device lets a test count the calls a load makes.
class CacheFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        old = fs::current_path();
        // Process id and test name together keep tests running in parallel out of each other's
        // folders.
        root = fs::temp_directory_path() / ("iv_cache_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an interrupted run with the same name would otherwise make copy_file
        // fail on files that exist.
        fs::remove_all(root);
        fs::create_directories(root / "Textures");
        fs::create_directories(root / "Sprites");
        fs::create_directories(root / "Static Meshes");
        const fs::path game = IV_GAME_DIR;
        fs::copy_file(game / "Textures" / "tiles_desert.png", root / "Textures" / "atlas.png");
        fs::copy_file(game / "Textures" / "prop_cactus_s.png", root / "Textures" / "prop_cactus_s.png");
        fs::copy_file(game / "Static Meshes" / "cactus_s.x", root / "Static Meshes" / "cactus_s.x");
        fs::copy_file(fs::path(IV_SOURCE_DIR) / "tests/fixtures/d3dx/halves.x", root / "Static Meshes" / "plain.x");
        WriteBmp(root / "Sprites" / "badge.bmp", 20, 10, 200, 40, 40);
        fs::current_path(root);
        // Device and height come before the first request, since loading needs the one and font
        // sizes depend on the other.
        cache.SetDevice(&device);
        cache.SetScreenHeight(480);
    }
    void TearDown() override
    {
        // Leave the scratch folder before deleting it, so that the process is not left in a
        // directory that is gone.
        fs::current_path(old);
        fs::remove_all(root);
    }

    size_t Count(const std::string& prefix) const { return device.Matching(prefix).size(); }

    // Members are destroyed in reverse order, so the cache goes while the device it loaded from
    // still exists, and the core services outlast both.
    TestCoreServices core;
    RecordingDevice device;
    CResourceManager cache;
    fs::path old, root;
};

TEST_F(CacheFixture, OneObjectPerName)
{
    void* pFirst = cache.Get(RESOURCE_Texture, "atlas.png");
    ASSERT_NE(nullptr, pFirst);
    // Counted after the first load, so an equal count later shows that neither the second Get nor
    // Find created a texture.
    const size_t loads = Count("CreateTexture(");
    EXPECT_EQ(pFirst, cache.Get(RESOURCE_Texture, "atlas.png"));
    EXPECT_EQ(pFirst, cache.Find("atlas.png"));
    EXPECT_EQ(loads, Count("CreateTexture("));

    // The 20 by 10 badge becomes 32 by 16, which puts its pivot at (16, 8).
    CSprite* pSprite = cache.GetSprite("badge.bmp");
    ASSERT_NE(nullptr, pSprite);
    EXPECT_EQ(pSprite, cache.GetSprite("badge.bmp"));
    // The picture is rounded up to powers of two; the pivot is its middle in pixels.
    EXPECT_EQ(32u, pSprite->GetWidth());
    EXPECT_EQ(16u, pSprite->GetHeight());
    EXPECT_FLOAT_EQ(16.0f, pSprite->GetCentre().x);
    EXPECT_FLOAT_EQ(8.0f, pSprite->GetCentre().y);
    // Find looks at what is cached and loads nothing.
    EXPECT_EQ(nullptr, cache.Find("never asked.png"));
}

TEST_F(CacheFixture, ANameAskedUnderAnotherKindGetsNothing)
{
    // With a file of this name in Sprites too, the refusal below must come from the kind of the
    // entry and not from a missing file.
    fs::copy_file("Textures/atlas.png", "Sprites/atlas.png");
    void* pTexture = cache.Get(RESOURCE_Texture, "atlas.png");
    ASSERT_NE(nullptr, pTexture);
    CSprite* pSprite = cache.GetSprite("badge.bmp");
    ASSERT_NE(nullptr, pSprite);
    const size_t loads = Count("CreateTexture(");
    for (ResourceType eOther : {RESOURCE_Sprite, RESOURCE_StaticMesh, RESOURCE_Font})
        EXPECT_EQ(nullptr, cache.Get(eOther, "atlas.png")) << eOther;
    for (ResourceType eOther : {RESOURCE_Texture, RESOURCE_StaticMesh, RESOURCE_Font})
        EXPECT_EQ(nullptr, cache.Get(eOther, "badge.bmp")) << eOther;
    EXPECT_EQ(loads, Count("CreateTexture(")) << "nothing loaded under the other kind";
    EXPECT_EQ(pTexture, cache.GetTexture("atlas.png"));
    EXPECT_EQ(pSprite, cache.GetSprite("badge.bmp"));

    // An entry without its object (a failed load, or between a release and
    // an acquisition) keeps its kind too, and its own kind still reloads it.
    EXPECT_EQ(nullptr, cache.GetTexture("late.png"));
    // The failed load above left an entry that still counts as a texture, so a sprite of that name
    // is refused although nothing is loaded.
    EXPECT_EQ(nullptr, cache.Get(RESOURCE_Sprite, "late.png"));
    fs::copy_file("Textures/atlas.png", "Textures/late.png");
    EXPECT_NE(nullptr, cache.GetTexture("late.png"));
    cache.ReleaseVideoResources();
    EXPECT_EQ(nullptr, cache.Get(RESOURCE_Sprite, "atlas.png"));
    cache.AcquireVideoResources();
    EXPECT_NE(nullptr, cache.GetTexture("atlas.png"));
}

TEST_F(CacheFixture, SceneTexturesHaveOneLevelAndSpritesTheirChain)
{
    // The scene samples its textures without a mip filter; sprites with one.
    auto* pAtlas = static_cast<IDirect3DTexture9*>(cache.Get(RESOURCE_Texture, "atlas.png"));
    ASSERT_NE(nullptr, pAtlas);
    EXPECT_EQ(1u, pAtlas->GetLevelCount());
    D3DSURFACE_DESC desc;
    ASSERT_EQ(D3D_OK, pAtlas->GetLevelDesc(0, &desc));
    EXPECT_EQ(1024u, desc.Width);
    EXPECT_EQ(1024u, desc.Height);
    CSprite* pSprite = cache.GetSprite("badge.bmp");
    ASSERT_NE(nullptr, pSprite);
    ASSERT_NE(nullptr, pSprite->GetTexture());
    // Both sides halve until they reach one: 32x16, 16x8, 8x4, 4x2, 2x1, 1x1.
    EXPECT_EQ(6u, pSprite->GetTexture()->GetLevelCount()); // 32x16 down to 1x1
}

TEST_F(CacheFixture, FontNamesGiveFaceAndSizeScaledToTheScreen)
{
    struct Case
    {
        const char* name;
        int screenHeight;
        const char* face;
        int height; // em pixels, negative as GDI takes them
    };
    // The heights follow points * screen height / 360, rounded to the nearest pixel: 25 at 480 is
    // 33.3 and gives 33, 8 at 480 is 10.7 and gives 11, and 25 at 960 is 66.7 and gives 67.
    const Case cases[] = {
        {"Bookman Old Style_8", 480, "Bookman Old Style", -11},
        {"Bookman Old Style_25", 480, "Bookman Old Style", -33},
        {"Bookman Old Style_30", 480, "Bookman Old Style", -40},
        {"Bookman Old Style_25", 960, "Bookman Old Style", -67},
        {"Bookman Old Style Bold Italic_150", 480, "Bookman Old Style Bold Italic", -200},
        {"Bookman Old Style_10", 600, "Bookman Old Style", -17},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.screenHeight));
        // A new cache for each case, because a cached font keeps its size: the second request for
        // the 25-point name would get the font made for 480 lines.
        CResourceManager fresh;
        fresh.SetDevice(&device);
        fresh.SetScreenHeight(c.screenHeight);
        ID3DXFont* pFont = fresh.GetFont(c.name);
        ASSERT_NE(nullptr, pFont);
        D3DXFONT_DESCA desc;
        ASSERT_EQ(D3D_OK, pFont->GetDescA(&desc));
        EXPECT_STREQ(c.face, desc.FaceName);
        EXPECT_EQ(c.height, desc.Height);
        // Weight and italic flag are the same for each case; "Bold Italic" stays part of the face
        // name.
        EXPECT_EQ(700u, desc.Weight);
        EXPECT_FALSE(desc.Italic);
    }

    std::string face;
    int points = 0;
    EXPECT_TRUE(CResourceManager::ParseFontName("Arial_12345", &face, &points));
    EXPECT_EQ("Arial", face);
    EXPECT_EQ(12345, points);
    // The name is split at the first underscore. What follows here does not start with a digit, so
    // the size is 0, yet the parse succeeds.
    EXPECT_TRUE(CResourceManager::ParseFontName("Odd_Name_9", &face, &points));
    EXPECT_EQ("Odd", face);
    EXPECT_EQ(0, points);
    // Without an underscore there is no size to read, and the cache then gives no font.
    EXPECT_FALSE(CResourceManager::ParseFontName("No size", &face, &points));
    EXPECT_EQ(nullptr, cache.Get(RESOURCE_Font, "No size"));
}

TEST_F(CacheFixture, FontFacesResolveToInstalledFiles)
{
    struct Case
    {
        const char* face;
        const char* file; // part of the file name fontconfig picks
    };
    // The dot in "URWBookman-Demi." matters: without it the upright case would also accept the
    // DemiItalic file. The test relies on these fonts being installed.
    const Case cases[] = {{"Bookman Old Style", "URWBookman-Demi."},
                          {"Bookman Old Style Bold Italic", "URWBookman-DemiItalic"},
                          {"Arial", "LiberationSans-Bold"}};
    for (const Case& c : cases)
    {
        std::string path;
        int index = 0;
        // The flags are the same for all three faces, so the italic file of the second is chosen
        // through its name.
        ASSERT_TRUE(ivtext::FindFontFile(c.face, true, false, &path, &index)) << c.face;
        EXPECT_NE(std::string::npos, path.find(c.file)) << c.face << " -> " << path;
    }
    // A face nobody has still gives a font that draws.
    ID3DXFont* pFont = cache.GetFont("No Such Face Qwerty_20");
    ASSERT_NE(nullptr, pFont);
    RECT rect = {0, 0, 200, 100};
    // DT_CALCRECT measures the text without drawing it; the return value is the text's height.
    EXPECT_GT(pFont->DrawTextA(nullptr, "Ready", -1, &rect, DT_CALCRECT, 0xFFFFFFFF), 0);
    EXPECT_GT(rect.right, 0);
}

TEST_F(CacheFixture, FontFollowsTheBackBufferAfterAReset)
{
    D3DXFONT_DESCA desc;
    ASSERT_NE(nullptr, cache.GetFont("Bookman Old Style_25"));
    cache.GetFont("Bookman Old Style_25")->GetDescA(&desc);
    EXPECT_EQ(-33, desc.Height);

    cache.ReleaseVideoResources();
    EXPECT_EQ(nullptr, cache.Find("Bookman Old Style_25"));
    // The new height has to be set between release and acquisition, because the acquisition makes
    // the fonts again at the height then in force.
    cache.SetScreenHeight(960);
    cache.AcquireVideoResources();
    // Find, not GetFont, shows that the acquisition itself rebuilt the font and not a later
    // request.
    ID3DXFont* pFont = static_cast<ID3DXFont*>(cache.Find("Bookman Old Style_25"));
    ASSERT_NE(nullptr, pFont);
    pFont->GetDescA(&desc);
    EXPECT_EQ(-67, desc.Height);
}

TEST_F(CacheFixture, FailedLoadsLeaveEmptyEntriesThatAreTriedAgain)
{
    // A failed load is not remembered as final: once the file exists, the same request succeeds.
    EXPECT_EQ(nullptr, cache.Get(RESOURCE_Texture, "late.png"));
    EXPECT_EQ(nullptr, cache.Find("late.png"));
    fs::copy_file("Textures/atlas.png", "Textures/late.png");
    EXPECT_NE(nullptr, cache.Get(RESOURCE_Texture, "late.png"));

    // A file that is not a picture.
    std::ofstream("Textures/junk.png") << "not a picture";
    EXPECT_EQ(nullptr, cache.GetTexture("junk.png"));

    // A sprite without its picture is an empty sprite, its pivot still a fraction.
    CSprite* pSprite = cache.GetSprite("missing.bmp");
    ASSERT_NE(nullptr, pSprite);
    EXPECT_EQ(nullptr, pSprite->GetTexture());
    EXPECT_EQ(0u, pSprite->GetWidth());
    // The fraction becomes pixels when a picture gives it a size: 0.5 of a width of 32 is 16.
    EXPECT_FLOAT_EQ(0.5f, pSprite->GetCentre().x);

    // A mesh that cannot be read leaves an object without mesh, which the props skip.
    std::ofstream("Static Meshes/broken.x") << "xof 0303txt 0032\nMesh {";
    for (const char* psz : {"broken.x", "nowhere.x"})
    {
        CStaticObject* pObject = cache.GetStaticMesh(psz);
        ASSERT_NE(nullptr, pObject) << psz;
        EXPECT_EQ(nullptr, pObject->GetMesh()) << psz;
    }

    // A name too long for a path is refused, not cut.
    EXPECT_EQ(nullptr, cache.GetTexture(std::string(300, 'a') + ".png"));
}

TEST_F(CacheFixture, StaticMeshTakesItsFirstMaterialAndFirstTexture)
{
    CStaticObject* pPlain = cache.GetStaticMesh("plain.x");
    ASSERT_NE(nullptr, pPlain);
    ASSERT_NE(nullptr, pPlain->GetMesh());
    // Two subsets but one material and one texture for the object: the first of each is used for
    // the whole mesh.
    EXPECT_EQ(2, pPlain->GetNumSubsets());
    EXPECT_EQ(nullptr, pPlain->GetTexture());
    EXPECT_FLOAT_EQ(1.0f, pPlain->GetMaterial().Diffuse.r);

    CStaticObject* pCactus = cache.GetStaticMesh("cactus_s.x");
    ASSERT_NE(nullptr, pCactus);
    ASSERT_NE(nullptr, pCactus->GetMesh());
    ASSERT_NE(nullptr, pCactus->GetTexture());
    // Loading the mesh put its texture into the cache under its own name, so the mesh and any
    // other user of that name share one texture.
    EXPECT_EQ(pCactus->GetTexture(), cache.Find("prop_cactus_s.png"));

    // The props reach the cache through their source interface.
    CSceneryManager scenery;
    scenery.LoadModels(&cache);
    // This shows that an object arrived; as with a missing file, it could still be one without a
    // mesh.
    EXPECT_NE(nullptr, scenery.GetModel(1));
}

// Models from elsewhere: a texture named where it lay on the artist's
// machine is found by its bare name; a model without a material list draws
// its one subset in white.
TEST_F(CacheFixture, OutsideModelsFindTheirTexturesAndDrawWithoutMaterials)
{
    const fs::path fixtures = fs::path(IV_SOURCE_DIR) / "tests/fixtures/d3dx";
    fs::copy_file(fixtures / "quad_winpath.x", "Static Meshes/winpath.x");
    fs::copy_file(fixtures / "quad_nomaterial.x", "Static Meshes/bare.x");
    // The copy holds PNG data under a .bmp name, so the load also depends on pictures being
    // recognised by content and not by extension.
    fs::copy_file("Textures/atlas.png", "Textures/quad_skin.bmp");

    CStaticObject* pWinPath = cache.GetStaticMesh("winpath.x");
    ASSERT_NE(nullptr, pWinPath);
    ASSERT_NE(nullptr, pWinPath->GetMesh());
    EXPECT_NE(nullptr, pWinPath->GetTexture());

    CStaticObject* pBare = cache.GetStaticMesh("bare.x");
    ASSERT_NE(nullptr, pBare);
    ASSERT_NE(nullptr, pBare->GetMesh());
    // Without a material list the whole mesh counts as one subset, and the default colour is
    // opaque, with alpha at 1.
    EXPECT_EQ(1, pBare->GetNumSubsets());
    EXPECT_EQ(nullptr, pBare->GetTexture());
    EXPECT_FLOAT_EQ(1.0f, pBare->GetMaterial().Diffuse.g);
    EXPECT_FLOAT_EQ(1.0f, pBare->GetMaterial().Diffuse.a);
}

TEST_F(CacheFixture, ResetGivesEveryEntryItsDeviceObjectBack)
{
    // The sprite and mesh pointers are kept across the reset to compare them afterwards. The
    // texture is itself a device object, so its old pointer is not used again.
    IDirect3DTexture9* pTexture = cache.GetTexture("atlas.png");
    CSprite* pSprite = cache.GetSprite("badge.bmp");
    CStaticObject* pMesh = cache.GetStaticMesh("cactus_s.x");
    ASSERT_NE(nullptr, cache.GetFont("Bookman Old Style_15"));
    ASSERT_NE(nullptr, pTexture);
    ASSERT_NE(nullptr, pSprite->GetTexture());
    ASSERT_NE(nullptr, pMesh->GetMesh());

    EXPECT_EQ(S_OK, cache.ReleaseVideoResources());
    EXPECT_EQ(nullptr, cache.Find("atlas.png"));
    EXPECT_EQ(nullptr, cache.Find("Bookman Old Style_15"));
    // The sprite and mesh objects outlive the release and lose just their device parts, so
    // pointers to them stay usable while their texture and mesh read as null.
    EXPECT_EQ(nullptr, pSprite->GetTexture());
    EXPECT_EQ(nullptr, pMesh->GetMesh());

    EXPECT_EQ(S_OK, cache.AcquireVideoResources());
    // Nothing has been requested since the release, so what Find returns was restored by the
    // acquisition.
    EXPECT_NE(nullptr, cache.Find("atlas.png"));
    EXPECT_NE(nullptr, cache.Find("Bookman Old Style_15"));
    // Sprites and meshes are the same objects with their device parts again.
    EXPECT_EQ(pSprite, cache.GetSprite("badge.bmp"));
    ASSERT_NE(nullptr, pSprite->GetTexture());
    EXPECT_EQ(32u, pSprite->GetWidth());
    // The pivot must not be scaled a second time on reload: multiplying 16 by the width of 32
    // again would give 512.
    EXPECT_FLOAT_EQ(16.0f, pSprite->GetCentre().x);
    EXPECT_FLOAT_EQ(8.0f, pSprite->GetCentre().y);
    EXPECT_EQ(pMesh, cache.GetStaticMesh("cactus_s.x"));
    ASSERT_NE(nullptr, pMesh->GetMesh());
    // The mesh must hold the texture now in the cache, not the one released. The null check after
    // it is needed because two null pointers would also compare equal.
    EXPECT_EQ(pMesh->GetTexture(), cache.Find("prop_cactus_s.png"));
    EXPECT_NE(nullptr, pMesh->GetTexture());
}

} // namespace

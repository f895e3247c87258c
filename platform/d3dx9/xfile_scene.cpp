/*
 * Loads a model file through Assimp once its bytes have passed a check, and flattens the node tree
 * into mesh pieces with their accumulated transforms. The scene belongs to the caller's importer,
 * and the pieces point at meshes inside it, so the importer must outlive both.
 */
#include "internal/xfile_scene.h"

#include "d3dx9core.h"
#include "internal/xfile_check.h"

#include <assimp/postprocess.h>

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

namespace ivd3dx
{
namespace
{

constexpr size_t kMaxFileBytes = size_t(64) << 20;

bool ReadWholeFile(const char* path, std::vector<uint8_t>* bytes, HRESULT* failure)
{
    FILE* f = CrtOpenFile(path, "rb");
    if (!f)
    {
        *failure = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        return false;
    }
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
    {
        // Tested before the chunk is added, so the buffer never exceeds the limit; a file of
        // exactly 64 MiB still passes.
        if (bytes->size() + n > kMaxFileBytes)
        {
            std::fclose(f);
            *failure = D3DXERR_INVALIDDATA;
            return false;
        }
        bytes->insert(bytes->end(), chunk, chunk + n);
    }
    std::fclose(f);
    return true;
}

void CollectNode(const aiScene* scene, const aiNode* node, const aiMatrix4x4& parent, std::vector<XFilePiece>* out,
                 int depth)
{
    // The root is at depth 0. Nodes below depth 256 are dropped without an error, which bounds the
    // recursion.
    if (!node || depth > 256)
        return;
    // The parent goes on the left, so a vertex takes the node's own transform first. A mesh named
    // by several nodes yields one piece for each, with different transforms.
    const aiMatrix4x4 global = parent * node->mTransformation;
    for (unsigned i = 0; i < node->mNumMeshes; ++i)
    {
        const unsigned index = node->mMeshes[i];
        if (index < scene->mNumMeshes && scene->mMeshes[index])
            out->push_back({scene->mMeshes[index], global});
    }
    for (unsigned i = 0; i < node->mNumChildren; ++i)
        CollectNode(scene, node->mChildren[i], global, out, depth + 1);
}

// Once per file and run: a file is loaded again after every device reset.
void SayRefused(const char* path, const std::string& why)
{
    static std::mutex s_mutex;
    static std::set<std::string> s_said;
    std::lock_guard<std::mutex> lock(s_mutex);
    if (s_said.size() < 1000 && s_said.insert(path).second)
        std::fprintf(stderr, "the model \"%s\" was not loaded: %s\n", path, why.c_str());
}

} // namespace

const aiScene* ReadCheckedXFile(Assimp::Importer& importer, const char* path, unsigned flags, HRESULT* failure)
{
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, &bytes, failure))
        return nullptr;
    // assimp trusts the indices in a file; look at it first.
    std::vector<uint8_t> unpacked;
    std::string why;
    if (!CheckXFile(bytes.data(), bytes.size(), &unpacked, &why))
    {
        SayRefused(path, why);
        *failure = D3DXERR_INVALIDDATA;
        return nullptr;
    }
    // An empty unpacked buffer means the bytes read from disk are used as they are.
    const std::vector<uint8_t>& readable = unpacked.empty() ? bytes : unpacked;
    // Data in memory has no file name, so "x" tells Assimp the format.
    const aiScene* scene =
        importer.ReadFileFromMemory(readable.data(), readable.size(), flags | aiProcess_ConvertToLeftHanded, "x");
    if (!scene || !scene->mRootNode || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE))
    {
        SayRefused(path, "the model reader could not follow it");
        *failure = D3DXERR_INVALIDDATA;
        return nullptr;
    }
    return scene;
}

// A null scene gives an empty list. Pieces come in depth-first order, a node's own meshes before
// its children's.
std::vector<XFilePiece> CollectXFilePieces(const aiScene* scene)
{
    std::vector<XFilePiece> pieces;
    if (scene)
        CollectNode(scene, scene->mRootNode, aiMatrix4x4(), &pieces, 0);
    return pieces;
}

} // namespace ivd3dx

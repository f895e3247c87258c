/*
 * Implements a D3DX mesh object on Direct3D 9 vertex and index buffers, plus helpers for raw
 * buffers, face adjacency and smooth normals. The mesh keeps its geometry in device buffers and
 * one attribute per face in system memory; whole-mesh operations copy the geometry out with Read,
 * work on vectors with 32-bit indices, and store the result with Write. Drawing goes through
 * ranges of consecutive faces with equal attributes, taken from the attribute table after a
 * sorting optimize, or else from a cached run list rebuilt on demand. Edits to indices or
 * attributes must invalidate that cache, because its vertex ranges come from both.
 */
#include "d3dx9mesh.h"

#include "internal/d3dx9mesh_internal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{

// Marks an edge without an adjacent face. OptimizeInplace also uses it for a vertex that has no
// new number yet, which works because the size limits in Create keep vertex numbers far below it.
constexpr DWORD kNoNeighbour = 0xFFFFFFFF;

// The size is fixed at construction and the bytes start as zero, so the pointer handed out stays
// valid as long as the object does. A zero-sized buffer reports a null pointer.
class Buffer final : public CRefCounted<ID3DXBuffer>
{
public:
    explicit Buffer(DWORD size) : bytes_(size, 0) {}

    LPVOID GetBufferPointer() override { return bytes_.empty() ? nullptr : bytes_.data(); }
    DWORD GetBufferSize() override { return static_cast<DWORD>(bytes_.size()); }

private:
    std::vector<uint8_t> bytes_;
};

// Where each element sits in a vertex of an FVF code; -1 when absent.
struct Layout
{
    int position = -1, positionBytes = 0;
    int normal = -1;
    int psize = -1;
    int diffuse = -1;
    int specular = -1;
    int texcoord[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int texcoordBytes[8] = {};
    UINT stride = 0;
};

// Walks the elements in the fixed order in which an FVF vertex stores them, so the order of these
// tests is the memory layout. XYZ with a normal and one two-float texture set gives position 0,
// normal 12, texcoord 24 and a stride of 32.
Layout LayoutOf(DWORD fvf)
{
    Layout l;
    int at = 0;
    switch (fvf & D3DFVF_POSITION_MASK)
    {
    case D3DFVF_XYZ:
        l.position = 0;
        l.positionBytes = 12;
        break;
    case D3DFVF_XYZRHW:
        l.position = 0;
        l.positionBytes = 16;
        break;
    // Other position types leave position at -1 with zero bytes, so callers have to check the
    // position type themselves before relying on the offsets.
    default: break;
    }
    at = l.positionBytes;
    if (fvf & D3DFVF_NORMAL)
    {
        l.normal = at;
        at += 12;
    }
    if (fvf & D3DFVF_PSIZE)
    {
        l.psize = at;
        at += 4;
    }
    if (fvf & D3DFVF_DIFFUSE)
    {
        l.diffuse = at;
        at += 4;
    }
    if (fvf & D3DFVF_SPECULAR)
    {
        l.specular = at;
        at += 4;
    }
    // The count field can hold values up to 15 while the arrays have eight slots, hence the clamp.
    const UINT sets = std::min<UINT>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT, 8);
    for (UINT i = 0; i < sets; ++i)
    {
        l.texcoord[i] = at;
        l.texcoordBytes[i] = static_cast<int>(4 * D3DFVFTexCoordFloats(fvf, i));
        at += l.texcoordBytes[i];
    }
    l.stride = static_cast<UINT>(at);
    return l;
}

// Only what a fixed-function mesh can hold: an untransformed position and
// the per-vertex elements after it.
bool IsMeshFVF(DWORD fvf)
{
    // The second test matters because LayoutOf clamps the set count: a code with more than eight
    // sets would get a stride that doesn't match its FVF.
    return (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZ && ((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT) <= 8;
}

struct Vec3
{
    float x, y, z;
};

Vec3 ReadVec3(const uint8_t* p)
{
    Vec3 v;
    // Copying avoids any alignment assumption about a float at an arbitrary offset in raw vertex
    // bytes.
    std::memcpy(&v, p, sizeof v);
    return v;
}

class Mesh final : public CRefCounted<ID3DXMesh>
{
public:
    // Validates, sizes and allocates in one place; both CreateMesh and CloneMeshFVF come through
    // here. On failure *out stays null, and on success the caller owns the reference.
    static HRESULT Create(DWORD faces, DWORD vertices, DWORD options, DWORD fvf, IDirect3DDevice9* device, Mesh** out)
    {
        *out = nullptr;
        if (!device || faces == 0 || vertices == 0 || !IsMeshFVF(fvf))
            return D3DERR_INVALIDCALL;
        const bool wide = (options & D3DXMESH_32BIT) != 0;
        // A 16-bit index buffer can't address more vertices than this, so larger meshes must ask
        // for D3DXMESH_32BIT.
        if (!wide && vertices > 0xFFFF)
            return D3DERR_INVALIDCALL;
        const Layout layout = LayoutOf(fvf);
        // The sizes are computed in 64 bits so the limit check sees the true value. Once it
        // passes, the 32-bit multiplication in CreateVertexBuffer and the cast for the index
        // buffer can't overflow.
        const uint64_t vbBytes = static_cast<uint64_t>(vertices) * layout.stride;
        const uint64_t ibBytes = static_cast<uint64_t>(faces) * 3 * (wide ? 4 : 2);
        if (vbBytes > 0x7FFFFFFF || ibBytes > 0x7FFFFFFF)
            return E_OUTOFMEMORY;
        Mesh* mesh = new Mesh(device, options, fvf, layout, faces, vertices);
        HRESULT hr = mesh->CreateVertexBuffer(vertices, &mesh->vb_);
        if (SUCCEEDED(hr))
            hr = device->CreateIndexBuffer(static_cast<UINT>(ibBytes), 0, wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                                           (options & D3DXMESH_IB_SYSTEMMEM) ? D3DPOOL_SYSTEMMEM : D3DPOOL_MANAGED,
                                           &mesh->ib_, nullptr);
        if (FAILED(hr) || !mesh->vb_ || !mesh->ib_)
        {
            // The object may hold neither, one or both buffers at this point; the destructor skips
            // the null ones.
            mesh->Release();
            return FAILED(hr) ? hr : E_FAIL;
        }
        *out = mesh;
        return D3D_OK;
    }

    // Draws the ranges whose attribute matches. An attribute may occur in several separate runs
    // when the faces aren't sorted, so the loop doesn't stop at the first match. If no face has
    // the attribute, the call succeeds without touching the device state.
    HRESULT DrawSubset(DWORD attribId) override
    {
        const std::vector<D3DXATTRIBUTERANGE>* ranges = &table_;
        if (table_.empty())
        {
            // The runs are built at the first draw after a change, so a series of edits costs a
            // single rebuild.
            if (!runsValid_)
            {
                HRESULT hr = BuildRuns();
                if (FAILED(hr))
                    return hr;
            }
            ranges = &runs_;
        }
        bool bound = false;
        for (const D3DXATTRIBUTERANGE& r : *ranges)
        {
            if (r.AttribId != attribId || r.FaceCount == 0)
                continue;
            // Stream, indices and FVF are set once, just before the first matching range, and
            // reused for the rest.
            if (!bound)
            {
                device_->SetFVF(fvf_);
                device_->SetStreamSource(0, vb_, 0, layout_.stride);
                device_->SetIndices(ib_);
                bound = true;
            }
            // Ranges count faces while the draw call wants a first index, so FaceStart 2 becomes
            // index 6. The base vertex is 0 because the stored indices are already relative to the
            // whole buffer.
            HRESULT hr = device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, r.VertexStart, r.VertexCount,
                                                       r.FaceStart * 3, r.FaceCount);
            if (FAILED(hr))
                return hr;
        }
        return D3D_OK;
    }
    DWORD GetNumFaces() override { return numFaces_; }
    DWORD GetNumVertices() override { return numVertices_; }
    DWORD GetFVF() override { return fvf_; }
    DWORD GetNumBytesPerVertex() override { return layout_.stride; }
    DWORD GetOptions() override { return options_; }
    HRESULT GetDevice(LPDIRECT3DDEVICE9* ppDevice) override
    {
        if (!ppDevice)
            return D3DERR_INVALIDCALL;
        // The caller receives its own reference and must release it.
        device_->AddRef();
        *ppDevice = device_;
        return D3D_OK;
    }

    // Rebuilds the geometry in another vertex format, index width or device. Vertex and face order
    // are unchanged, so attributes and the attribute table carry over as they are. Asking for
    // 16-bit indices with more than 0xFFFF vertices fails inside Create.
    HRESULT CloneMeshFVF(DWORD options, DWORD fvf, LPDIRECT3DDEVICE9 device, LPD3DXMESH* ppClone) override
    {
        if (!ppClone)
            return D3DERR_INVALIDCALL;
        *ppClone = nullptr;
        if (!device || !IsMeshFVF(fvf))
            return D3DERR_INVALIDCALL;
        std::vector<uint8_t> vertices;
        std::vector<uint32_t> indices;
        HRESULT hr = Read(&vertices, &indices);
        if (FAILED(hr))
            return hr;
        Mesh* clone = nullptr;
        hr = Create(numFaces_, numVertices_, options, fvf, device, &clone);
        if (FAILED(hr))
            return hr;
        const Layout& to = clone->layout_;
        // Zero-filled, so an element the source format lacks, such as a new normal, reads as zero
        // in the clone.
        std::vector<uint8_t> converted(static_cast<size_t>(numVertices_) * to.stride, 0);
        for (DWORD v = 0; v < numVertices_; ++v)
        {
            const uint8_t* s = &vertices[static_cast<size_t>(v) * layout_.stride];
            uint8_t* d = &converted[static_cast<size_t>(v) * to.stride];
            // Copies an element only when both formats have it; anything dropped from the new
            // format is simply not copied.
            auto copy = [&](int from, int into, int bytes) {
                if (from >= 0 && into >= 0)
                    std::memcpy(d + into, s + from, static_cast<size_t>(bytes));
            };
            // Twelve bytes are enough because IsMeshFVF restricts both formats to an untransformed
            // XYZ position.
            copy(layout_.position, to.position, 12);
            copy(layout_.normal, to.normal, 12);
            copy(layout_.psize, to.psize, 4);
            copy(layout_.diffuse, to.diffuse, 4);
            copy(layout_.specular, to.specular, 4);
            // A set may have a different number of floats in each format. Going from three floats
            // to two copies 8 bytes and drops the third; going from two to three leaves the third
            // at zero.
            for (int i = 0; i < 8; ++i)
                copy(layout_.texcoord[i], to.texcoord[i], std::min(layout_.texcoordBytes[i], to.texcoordBytes[i]));
        }
        hr = clone->Write(&converted, &indices);
        if (FAILED(hr))
        {
            clone->Release();
            return hr;
        }
        clone->attributes_ = attributes_;
        clone->table_ = table_;
        *ppClone = clone;
        return D3D_OK;
    }

    HRESULT LockVertexBuffer(DWORD flags, LPVOID* ppData) override
    {
        if (!ppData)
            return D3DERR_INVALIDCALL;
        return vb_->Lock(0, 0, ppData, flags);
    }
    HRESULT UnlockVertexBuffer() override { return vb_->Unlock(); }
    HRESULT LockIndexBuffer(DWORD flags, LPVOID* ppData) override
    {
        if (!ppData)
            return D3DERR_INVALIDCALL;
        HRESULT hr = ib_->Lock(0, 0, ppData, flags);
        // Cached runs hold the lowest vertex and the vertex count of their faces, which a write to
        // the indices can change. A read-only lock keeps the cache.
        if (SUCCEEDED(hr) && !(flags & D3DLOCK_READONLY))
            runsValid_ = false;
        return hr;
    }
    HRESULT UnlockIndexBuffer() override { return ib_->Unlock(); }

    // Call with a null pTable to learn the entry count, then again with an array of at least that
    // size: *pSize is only written, never read as a capacity. The count is 0 while no table
    // exists.
    HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* pTable, DWORD* pSize) override
    {
        if (!pSize)
            return D3DERR_INVALIDCALL;
        if (pTable)
            std::copy(table_.begin(), table_.end(), pTable);
        *pSize = static_cast<DWORD>(table_.size());
        return D3D_OK;
    }
    // Hands out the live attribute array, one DWORD per face, and not a copy. Only one lock can be
    // held at a time; a second one is refused.
    HRESULT LockAttributeBuffer(DWORD flags, DWORD** ppData) override
    {
        if (!ppData || attributesLocked_)
            return D3DERR_INVALIDCALL;
        attributesLocked_ = true;
        attributesReadOnly_ = (flags & D3DLOCK_READONLY) != 0;
        *ppData = attributes_.data();
        return D3D_OK;
    }
    HRESULT UnlockAttributeBuffer() override
    {
        if (!attributesLocked_)
            return D3DERR_INVALIDCALL;
        attributesLocked_ = false;
        // The table and the runs both group faces by attribute, so a writable lock drops them even
        // if nothing was changed. The next DrawSubset then falls back to freshly built runs.
        if (!attributesReadOnly_)
        {
            table_.clear();
            runsValid_ = false;
        }
        return D3D_OK;
    }

    // Reorders faces by attribute, then vertices by first use, and writes the result back into
    // this mesh. Everything is prepared in vectors first, so a failed read or remap allocation
    // leaves the mesh as it was. The remap outputs map new to old: entry i is the former number of
    // face or vertex i.
    HRESULT OptimizeInplace(DWORD flags, const DWORD* pAdjacencyIn, DWORD* pAdjacencyOut, DWORD* pFaceRemap,
                            LPD3DXBUFFER* ppVertexRemap) override
    {
        if (ppVertexRemap)
            *ppVertexRemap = nullptr;
        std::vector<uint8_t> vertices;
        std::vector<uint32_t> indices;
        HRESULT hr = Read(&vertices, &indices);
        if (FAILED(hr))
            return hr;

        // Each of these three flags selects the same sort by attribute.
        const bool sort = (flags & (D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_STRIPREORDER)) != 0;
        std::vector<DWORD> faceOrder(numFaces_); // new face -> old face
        for (DWORD f = 0; f < numFaces_; ++f)
            faceOrder[f] = f;
        // Stability keeps the original order within an attribute. Attributes 2, 0, 2, 1 give the
        // face order 1, 3, 0, 2.
        if (sort)
            std::stable_sort(faceOrder.begin(), faceOrder.end(),
                             [&](DWORD a, DWORD b) { return attributes_[a] < attributes_[b]; });

        std::vector<uint32_t> newIndices(indices.size());
        std::vector<DWORD> newAttributes(numFaces_);
        for (DWORD f = 0; f < numFaces_; ++f)
        {
            for (int k = 0; k < 3; ++k)
                newIndices[f * 3 + k] = indices[faceOrder[f] * 3 + k];
            newAttributes[f] = attributes_[faceOrder[f]];
        }

        // Vertices in the order the faces first use them.
        const bool renumber = !(flags & D3DXMESHOPT_IGNOREVERTS) && (sort || (flags & D3DXMESHOPT_COMPACT));
        // Renumbering follows the already reordered faces. Indices 5, 2, 7, 2, 5, 9 produce the
        // vertex order 5, 2, 7, 9 and are rewritten to 0, 1, 2, 1, 0, 3.
        std::vector<DWORD> vertexOrder; // new vertex -> old vertex
        if (renumber)
        {
            std::vector<DWORD> oldToNew(numVertices_, kNoNeighbour);
            for (uint32_t& i : newIndices)
            {
                if (oldToNew[i] == kNoNeighbour)
                {
                    oldToNew[i] = static_cast<DWORD>(vertexOrder.size());
                    vertexOrder.push_back(i);
                }
                i = oldToNew[i];
            }
            // Without the compact flag, unused vertices are kept and moved to the end, so the
            // vertex count doesn't change. With it they are left out and the buffer shrinks.
            if (!(flags & D3DXMESHOPT_COMPACT))
                for (DWORD v = 0; v < numVertices_; ++v)
                    if (oldToNew[v] == kNoNeighbour)
                        vertexOrder.push_back(v);
        }
        else
        {
            vertexOrder.resize(numVertices_);
            for (DWORD v = 0; v < numVertices_; ++v)
                vertexOrder[v] = v;
        }
        std::vector<uint8_t> newVertices(vertexOrder.size() * layout_.stride);
        for (size_t v = 0; v < vertexOrder.size(); ++v)
            std::memcpy(&newVertices[v * layout_.stride],
                        &vertices[static_cast<size_t>(vertexOrder[v]) * layout_.stride], layout_.stride);

        // Allocated before the mesh is modified. From here until it is handed over at the end,
        // each failing return has to release it.
        LPD3DXBUFFER vertexRemap = nullptr;
        if (ppVertexRemap)
        {
            hr = ivd3dx::CreateBuffer(static_cast<DWORD>(vertexOrder.size() * sizeof(DWORD)), &vertexRemap);
            if (FAILED(hr))
                return hr;
            if (!vertexOrder.empty())
                std::memcpy(vertexRemap->GetBufferPointer(), vertexOrder.data(), vertexOrder.size() * sizeof(DWORD));
        }

        // Only compaction can change the count, and only downwards. The replacement is created
        // before the old buffer is released, so a failed allocation keeps the old one in place.
        // numVertices_ has to be updated before Write, which uses it to limit its copy.
        if (vertexOrder.size() != numVertices_)
        {
            IDirect3DVertexBuffer9* vb = nullptr;
            hr = CreateVertexBuffer(static_cast<DWORD>(vertexOrder.size()), &vb);
            if (FAILED(hr) || !vb)
            {
                if (vertexRemap)
                    vertexRemap->Release();
                return FAILED(hr) ? hr : E_FAIL;
            }
            vb_->Release();
            vb_ = vb;
            numVertices_ = static_cast<DWORD>(vertexOrder.size());
        }
        hr = Write(&newVertices, &newIndices);
        if (FAILED(hr))
        {
            if (vertexRemap)
                vertexRemap->Release();
            return hr;
        }
        // Has to happen before BuildRuns, which pairs these attributes with the indices that Write
        // just stored.
        attributes_ = std::move(newAttributes);
        runsValid_ = false;
        table_.clear();
        if (sort)
        {
            hr = BuildRuns();
            if (FAILED(hr))
            {
                if (vertexRemap)
                    vertexRemap->Release();
                return hr;
            }
            // After the sort each attribute forms exactly one run, so the runs can serve directly
            // as the attribute table. Without a sort the table stays empty.
            table_ = runs_;
        }

        if (pAdjacencyOut)
        {
            // Built in a separate vector, so pAdjacencyIn and pAdjacencyOut may be the same array.
            std::vector<DWORD> adjacency;
            if (pAdjacencyIn)
            {
                // faceOrder maps new to old, but neighbour entries name old faces and need the
                // inverse. With order 1, 3, 0, 2, old face 3 becomes new face 1.
                std::vector<DWORD> oldToNewFace(numFaces_);
                for (DWORD f = 0; f < numFaces_; ++f)
                    oldToNewFace[faceOrder[f]] = f;
                adjacency.resize(static_cast<size_t>(numFaces_) * 3);
                for (DWORD f = 0; f < numFaces_; ++f)
                    for (int k = 0; k < 3; ++k)
                    {
                        // Two translations: the row is fetched from the face's old position, and
                        // the neighbour stored there is renamed. An entry outside the face range,
                        // including the no-neighbour mark, comes out as no neighbour.
                        const DWORD n = pAdjacencyIn[faceOrder[f] * 3 + k];
                        adjacency[f * 3 + k] = n < numFaces_ ? oldToNewFace[n] : kNoNeighbour;
                    }
            }
            else
                adjacency = ivd3dx::ComputeAdjacency(newVertices.data(), layout_.stride, numVertices_, newIndices);
            std::copy(adjacency.begin(), adjacency.end(), pAdjacencyOut);
        }
        if (pFaceRemap)
            std::copy(faceOrder.begin(), faceOrder.end(), pFaceRemap);
        if (ppVertexRemap)
            *ppVertexRemap = vertexRemap;
        return D3D_OK;
    }

    // Whole contents, indices widened to 32 bits.
    HRESULT Read(std::vector<uint8_t>* vertices, std::vector<uint32_t>* indices)
    {
        void* data = nullptr;
        // Locks the buffers directly and read-only, so reading doesn't invalidate the runs;
        // BuildRuns depends on that.
        HRESULT hr = vb_->Lock(0, 0, &data, D3DLOCK_READONLY);
        if (FAILED(hr))
            return hr;
        if (!data)
        {
            vb_->Unlock();
            return E_FAIL;
        }
        const uint8_t* v = static_cast<const uint8_t*>(data);
        vertices->assign(v, v + static_cast<size_t>(numVertices_) * layout_.stride);
        vb_->Unlock();
        hr = ib_->Lock(0, 0, &data, D3DLOCK_READONLY);
        if (FAILED(hr))
            return hr;
        if (!data)
        {
            ib_->Unlock();
            return E_FAIL;
        }
        indices->resize(static_cast<size_t>(numFaces_) * 3);
        for (size_t i = 0; i < indices->size(); ++i)
        {
            uint32_t value;
            if (Wide())
                std::memcpy(&value, static_cast<const uint8_t*>(data) + i * 4, 4);
            else
            {
                uint16_t narrow;
                std::memcpy(&narrow, static_cast<const uint8_t*>(data) + i * 2, 2);
                value = narrow;
            }
            // Indices past the vertices would be read out of bounds by the
            // passes that walk them.
            if (value >= numVertices_)
                value = 0;
            (*indices)[i] = value;
        }
        ib_->Unlock();
        return D3D_OK;
    }

    // Counterpart of Read: narrows indices again when the mesh is 16-bit, which loses nothing
    // because Create limits such a mesh to 0xFFFF vertices. Copies are limited to what the buffers
    // hold according to numVertices_ and numFaces_.
    HRESULT Write(const std::vector<uint8_t>* vertices, const std::vector<uint32_t>* indices)
    {
        void* data = nullptr;
        HRESULT hr = vb_->Lock(0, 0, &data, 0);
        if (FAILED(hr))
            return hr;
        if (!data)
        {
            vb_->Unlock();
            return E_FAIL;
        }
        std::memcpy(data, vertices->data(),
                    std::min(vertices->size(), static_cast<size_t>(numVertices_) * layout_.stride));
        vb_->Unlock();
        hr = ib_->Lock(0, 0, &data, 0);
        if (FAILED(hr))
            return hr;
        if (!data)
        {
            ib_->Unlock();
            return E_FAIL;
        }
        const size_t n = std::min(indices->size(), static_cast<size_t>(numFaces_) * 3);
        for (size_t i = 0; i < n; ++i)
        {
            if (Wide())
                std::memcpy(static_cast<uint8_t*>(data) + i * 4, &(*indices)[i], 4);
            else
            {
                const uint16_t narrow = static_cast<uint16_t>((*indices)[i]);
                std::memcpy(static_cast<uint8_t*>(data) + i * 2, &narrow, 2);
            }
        }
        ib_->Unlock();
        runsValid_ = false;
        return D3D_OK;
    }

    std::vector<DWORD>& Attributes() { return attributes_; }

private:
    // Takes a device reference that the destructor gives back, so the device outlives the buffers
    // made from it. All faces start with attribute 0.
    Mesh(IDirect3DDevice9* device, DWORD options, DWORD fvf, const Layout& layout, DWORD faces, DWORD vertices)
        : device_(device), options_(options), fvf_(fvf), layout_(layout), numFaces_(faces), numVertices_(vertices),
          attributes_(faces, 0)
    {
        device_->AddRef();
    }
    ~Mesh() override
    {
        if (vb_)
            vb_->Release();
        if (ib_)
            ib_->Release();
        device_->Release();
    }
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    bool Wide() const { return (options_ & D3DXMESH_32BIT) != 0; }

    HRESULT CreateVertexBuffer(DWORD vertices, IDirect3DVertexBuffer9** out)
    {
        return device_->CreateVertexBuffer(vertices * layout_.stride, 0, fvf_,
                                           (options_ & D3DXMESH_VB_SYSTEMMEM) ? D3DPOOL_SYSTEMMEM : D3DPOOL_MANAGED,
                                           out, nullptr);
    }

    // Each run of faces with one attribute, with the vertices it uses.
    HRESULT BuildRuns()
    {
        std::vector<uint8_t> vertices;
        std::vector<uint32_t> indices;
        HRESULT hr = Read(&vertices, &indices);
        if (FAILED(hr))
            return hr;
        runs_.clear();
        for (DWORD f = 0; f < numFaces_;)
        {
            // VertexStart begins at the largest value so that the first index replaces it.
            // Attributes 0, 0, 1 yield two runs: faces 0 to 1 and face 2.
            D3DXATTRIBUTERANGE r{attributes_[f], f, 0, 0xFFFFFFFF, 0};
            DWORD last = 0;
            while (f < numFaces_ && attributes_[f] == r.AttribId)
            {
                for (int k = 0; k < 3; ++k)
                {
                    r.VertexStart = std::min<DWORD>(r.VertexStart, indices[f * 3 + k]);
                    last = std::max<DWORD>(last, indices[f * 3 + k]);
                }
                ++r.FaceCount;
                ++f;
            }
            // The range is inclusive at both ends and covers any unused vertices in between:
            // indices 4, 7, 5 give start 4 and count 4.
            r.VertexCount = last - r.VertexStart + 1;
            runs_.push_back(r);
        }
        runsValid_ = true;
        return D3D_OK;
    }

    IDirect3DDevice9* device_;
    DWORD options_;
    DWORD fvf_;
    Layout layout_;
    DWORD numFaces_;
    DWORD numVertices_;
    IDirect3DVertexBuffer9* vb_ = nullptr;
    IDirect3DIndexBuffer9* ib_ = nullptr;
    std::vector<DWORD> attributes_;
    // Filled by a sorting optimize or copied from the source of a clone; DrawSubset prefers it
    // when it isn't empty.
    std::vector<D3DXATTRIBUTERANGE> table_;
    // Meaningful only while runsValid_ is true.
    std::vector<D3DXATTRIBUTERANGE> runs_;
    bool runsValid_ = false;
    bool attributesLocked_ = false;
    bool attributesReadOnly_ = false;
};

} // namespace

namespace ivd3dx
{

// The caller owns the returned buffer and must release it.
HRESULT CreateBuffer(DWORD Size, ID3DXBuffer** ppBuffer)
{
    if (!ppBuffer)
        return D3DERR_INVALIDCALL;
    *ppBuffer = new Buffer(Size);
    return D3D_OK;
}

HRESULT CreateMesh(DWORD NumFaces, DWORD NumVertices, DWORD Options, DWORD FVF, IDirect3DDevice9* pDevice,
                   ID3DXMesh** ppMesh)
{
    if (!ppMesh)
        return D3DERR_INVALIDCALL;
    Mesh* mesh = nullptr;
    // Create nulls its output before checking anything, so *ppMesh is null whenever this fails.
    HRESULT hr = Mesh::Create(NumFaces, NumVertices, Options, FVF, pDevice, &mesh);
    *ppMesh = mesh;
    return hr;
}

// Returns three entries per face, where entry k belongs to the edge from corner k to the next
// corner, wrapping at the end. Edges are matched by position, not index, so faces still count as
// neighbours across duplicated vertices, such as at a texture seam. The indices must be below
// numVertices.
std::vector<DWORD> ComputeAdjacency(const uint8_t* vertices, DWORD stride, DWORD numVertices,
                                    const std::vector<uint32_t>& indices)
{
    // One representative per position; NaN positions stay on their own.
    std::vector<uint32_t> rep(numVertices);
    std::map<std::array<float, 3>, uint32_t> seen;
    for (DWORD v = 0; v < numVertices; ++v)
    {
        const Vec3 p = ReadVec3(vertices + static_cast<size_t>(v) * stride);
        // NaN has no consistent order under the less-than comparison of the map, so such a key
        // would break its lookups.
        if (std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z))
        {
            rep[v] = v;
            continue;
        }
        // emplace keeps an existing entry, so the first vertex at a position represents all later
        // ones. Positions must be equal in value, with no tolerance, though 0.0 and -0.0 count as
        // equal.
        rep[v] = seen.emplace(std::array<float, 3>{p.x, p.y, p.z}, v).first->second;
    }
    const size_t faces = indices.size() / 3;
    // Ordering the two ends makes the key independent of direction, since neighbouring faces
    // usually run along a shared edge in opposite ways: 7 to 3 and 3 to 7 both give 3 in the high
    // half and 7 in the low half.
    auto key = [](uint32_t a, uint32_t b) { return (static_cast<uint64_t>(std::min(a, b)) << 32) | std::max(a, b); };
    std::unordered_map<uint64_t, std::vector<DWORD>> edges;
    for (size_t f = 0; f < faces; ++f)
        for (int k = 0; k < 3; ++k)
        {
            const uint32_t a = rep[indices[f * 3 + k]], b = rep[indices[f * 3 + (k + 1) % 3]];
            // An edge whose ends share a position has no length and can't join faces; it keeps the
            // no-neighbour mark.
            if (a != b)
                edges[key(a, b)].push_back(static_cast<DWORD>(f));
        }
    std::vector<DWORD> adjacency(faces * 3, kNoNeighbour);
    for (size_t f = 0; f < faces; ++f)
        for (int k = 0; k < 3; ++k)
        {
            const uint32_t a = rep[indices[f * 3 + k]], b = rep[indices[f * 3 + (k + 1) % 3]];
            if (a == b)
                continue;
            // Faces were added in ascending order, so when more than two share an edge, the
            // lowest-numbered other face wins. The test against f also skips a degenerate face
            // that lists the same edge twice.
            for (DWORD g : edges[key(a, b)])
                if (g != f)
                {
                    adjacency[f * 3 + k] = g;
                    break;
                }
        }
    return adjacency;
}

} // namespace ivd3dx

// Replaces every vertex normal with the normalized, area-weighted sum of the faces around it. Of
// pAdjacency only its presence matters: if it isn't null, vertices at equal positions share one
// normal, otherwise each vertex sums just the faces that index it. It works through the public
// mesh interface and reads the indices itself.
HRESULT D3DXComputeNormals(LPD3DXMESH pMesh, const DWORD* pAdjacency)
{
    if (!pMesh)
        return D3DERR_INVALIDCALL;
    const DWORD fvf = pMesh->GetFVF();
    if (!(fvf & D3DFVF_NORMAL) || (fvf & D3DFVF_POSITION_MASK) != D3DFVF_XYZ)
        return D3DERR_INVALIDCALL;
    const Layout layout = LayoutOf(fvf);
    const DWORD stride = pMesh->GetNumBytesPerVertex();
    const DWORD numVertices = pMesh->GetNumVertices();
    const DWORD numFaces = pMesh->GetNumFaces();
    // The mesh reports its own stride, which is used for stepping through vertices; it must at
    // least cover the elements whose offsets come from the FVF.
    if (stride < layout.stride)
        return D3DERR_INVALIDCALL;

    std::vector<uint32_t> indices(static_cast<size_t>(numFaces) * 3);
    void* data = nullptr;
    HRESULT hr = pMesh->LockIndexBuffer(D3DLOCK_READONLY, &data);
    if (FAILED(hr))
        return hr;
    if (!data)
    {
        pMesh->UnlockIndexBuffer();
        return E_FAIL;
    }
    const bool wide = (pMesh->GetOptions() & D3DXMESH_32BIT) != 0;
    for (size_t i = 0; i < indices.size(); ++i)
    {
        uint32_t value = 0;
        if (wide)
            std::memcpy(&value, static_cast<const uint8_t*>(data) + i * 4, 4);
        else
        {
            uint16_t narrow;
            std::memcpy(&narrow, static_cast<const uint8_t*>(data) + i * 2, 2);
            value = narrow;
        }
        // An out-of-range index is redirected to vertex 0, as in Mesh::Read, to keep the vertex
        // accesses below inside the buffer.
        indices[i] = value < numVertices ? value : 0;
    }
    pMesh->UnlockIndexBuffer();

    // Locked for writing, because positions are read and normals stored through the same pointer.
    hr = pMesh->LockVertexBuffer(0, &data);
    if (FAILED(hr))
        return hr;
    if (!data)
    {
        pMesh->UnlockVertexBuffer();
        return E_FAIL;
    }
    uint8_t* vertices = static_cast<uint8_t*>(data);

    // Vertices that share a normal: with adjacency, all those at one position.
    std::vector<uint32_t> group(numVertices);
    // Each vertex starts as its own group, and one with a NaN position stays that way.
    for (DWORD v = 0; v < numVertices; ++v)
        group[v] = v;
    if (pAdjacency)
    {
        std::map<std::array<float, 3>, uint32_t> seen;
        for (DWORD v = 0; v < numVertices; ++v)
        {
            const Vec3 p = ReadVec3(vertices + static_cast<size_t>(v) * stride);
            if (!std::isnan(p.x) && !std::isnan(p.y) && !std::isnan(p.z))
                group[v] = seen.emplace(std::array<float, 3>{p.x, p.y, p.z}, v).first->second;
        }
    }
    // The cross product's length is twice the face's area: the weight.
    std::vector<Vec3> sum(numVertices, Vec3{0, 0, 0});
    // For corners (0,0,0), (2,0,0) and (0,2,0) the cross product is (0,0,4), with the face's area
    // being 2. Leaving it unnormalized lets large faces count for more, and a degenerate face adds
    // nothing.
    for (DWORD f = 0; f < numFaces; ++f)
    {
        const Vec3 a = ReadVec3(vertices + static_cast<size_t>(indices[f * 3]) * stride);
        const Vec3 b = ReadVec3(vertices + static_cast<size_t>(indices[f * 3 + 1]) * stride);
        const Vec3 c = ReadVec3(vertices + static_cast<size_t>(indices[f * 3 + 2]) * stride);
        const Vec3 e1{b.x - a.x, b.y - a.y, b.z - a.z}, e2{c.x - a.x, c.y - a.y, c.z - a.z};
        const Vec3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
        for (int k = 0; k < 3; ++k)
        {
            // Sums collect at the group's representative, so the normals can only be written once
            // all faces are done.
            Vec3& s = sum[group[indices[f * 3 + k]]];
            s.x += n.x;
            s.y += n.y;
            s.z += n.z;
        }
    }
    for (DWORD v = 0; v < numVertices; ++v)
    {
        Vec3 n = sum[group[v]];
        const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        // A vertex without faces, or whose faces cancel out, has length zero; an overflowing or
        // NaN sum isn't finite. Both get a zero normal instead of a division that would spread
        // NaN.
        if (length > 0.0f && std::isfinite(length))
            n = Vec3{n.x / length, n.y / length, n.z / length};
        else
            n = Vec3{0, 0, 0};
        std::memcpy(vertices + static_cast<size_t>(v) * stride + layout.normal, &n, sizeof n);
    }
    return pMesh->UnlockVertexBuffer();
}

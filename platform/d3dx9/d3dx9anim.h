// Frame hierarchies with their meshes, keyframed animation sets and the
// animation controller that plays them onto the frames, as D3DX keeps them.
#pragma once

#include "d3dx9core.h"
#include "d3dx9math.h"
#include "d3dx9mesh.h"

#include <d3d9.h>
#include <windows.h>

struct ID3DXSkinInfo;
typedef ID3DXSkinInfo* LPD3DXSKININFO;
struct D3DXEFFECTINSTANCE;
struct ID3DXLoadUserData;
typedef ID3DXLoadUserData* LPD3DXLOADUSERDATA;
struct ID3DXAnimationCallbackHandler;
typedef ID3DXAnimationCallbackHandler* LPD3DXANIMATIONCALLBACKHANDLER;

struct D3DXMESHCONTAINER;
typedef D3DXMESHCONTAINER* LPD3DXMESHCONTAINER;

struct D3DXFRAME
{
    LPSTR Name;
    D3DXMATRIX TransformationMatrix;
    LPD3DXMESHCONTAINER pMeshContainer;
    D3DXFRAME* pFrameSibling;
    D3DXFRAME* pFrameFirstChild;
};
typedef D3DXFRAME* LPD3DXFRAME;

enum D3DXMESHDATATYPE
{
    D3DXMESHTYPE_MESH = 1,
    D3DXMESHTYPE_PMESH = 2,
    D3DXMESHTYPE_PATCHMESH = 3,
};

struct D3DXMESHDATA
{
    D3DXMESHDATATYPE Type;
    LPD3DXMESH pMesh;
};

struct D3DXMESHCONTAINER
{
    LPSTR Name;
    D3DXMESHDATA MeshData;
    LPD3DXMATERIAL pMaterials;
    D3DXEFFECTINSTANCE* pEffects;
    DWORD NumMaterials;
    DWORD* pAdjacency;
    LPD3DXSKININFO pSkinInfo;
    LPD3DXMESHCONTAINER pNextMeshContainer;
};

// The caller's allocator: the loader builds every frame and mesh container
// through it, and D3DXFrameDestroy gives them back the same way.
struct ID3DXAllocateHierarchy
{
    virtual HRESULT CreateFrame(LPCSTR Name, LPD3DXFRAME* ppNewFrame) = 0;
    virtual HRESULT CreateMeshContainer(LPCSTR Name, const D3DXMESHDATA* pMeshData, const D3DXMATERIAL* pMaterials,
                                        const D3DXEFFECTINSTANCE* pEffectInstances, DWORD NumMaterials,
                                        const DWORD* pAdjacency, LPD3DXSKININFO pSkinInfo,
                                        LPD3DXMESHCONTAINER* ppNewMeshContainer) = 0;
    virtual HRESULT DestroyFrame(LPD3DXFRAME pFrameToFree) = 0;
    virtual HRESULT DestroyMeshContainer(LPD3DXMESHCONTAINER pMeshContainerToFree) = 0;
};
typedef ID3DXAllocateHierarchy* LPD3DXALLOCATEHIERARCHY;

enum D3DXPRIORITY_TYPE
{
    D3DXPRIORITY_LOW = 0,
    D3DXPRIORITY_HIGH = 1,
};

enum D3DXTRANSITION_TYPE
{
    D3DXTRANSITION_LINEAR = 0,
    D3DXTRANSITION_EASEINEASEOUT = 1,
};

struct D3DXTRACK_DESC
{
    D3DXPRIORITY_TYPE Priority;
    FLOAT Weight;
    FLOAT Speed;
    double Position;
    BOOL Enable;
};

typedef DWORD D3DXEVENTHANDLE;

// Keyframes of named outputs (frames), sampled at a position in seconds.
struct ID3DXAnimationSet : IUnknown
{
    virtual LPCSTR GetName() = 0;
    // Seconds from 0 to the last key.
    virtual double GetPeriod() = 0;
    // Positions past the period wrap around: sets loop.
    virtual double GetPeriodicPosition(double Position) = 0;
    virtual UINT GetNumAnimations() = 0;
    virtual HRESULT GetAnimationNameByIndex(UINT Index, LPCSTR* ppName) = 0;
    virtual HRESULT GetAnimationIndexByName(LPCSTR pName, UINT* pIndex) = 0;
    // Interpolated scale, rotation and translation of one animation; a part
    // without keys is left as the caller filled it.
    virtual HRESULT GetSRT(double PeriodicPosition, UINT Animation, D3DXVECTOR3* pScale, D3DXQUATERNION* pRotation,
                           D3DXVECTOR3* pTranslation) = 0;
};
typedef ID3DXAnimationSet* LPD3DXANIMATIONSET;

struct ID3DXAnimationController;
typedef ID3DXAnimationController* LPD3DXANIMATIONCONTROLLER;

// Plays animation sets on weighted tracks onto the registered outputs. Every
// track has the low priority; the enabled tracks' weights are taken relative
// to their sum, so two tracks in a cross-fade never add up to a doubled
// pose. Track events change a track's speed or weight over a time span, or switch
// it on or off, in the controller's global time.
struct ID3DXAnimationController : IUnknown
{
    virtual UINT GetMaxNumAnimationOutputs() = 0;
    virtual UINT GetMaxNumAnimationSets() = 0;
    virtual UINT GetMaxNumTracks() = 0;
    virtual UINT GetMaxNumEvents() = 0;

    // The matrix is written at every AdvanceTime: from the enabled tracks'
    // sets that animate it, or with its rest value when none does.
    virtual HRESULT RegisterAnimationOutput(LPCSTR pName, D3DXMATRIX* pMatrix) = 0;
    virtual HRESULT RegisterAnimationSet(LPD3DXANIMATIONSET pAnimSet) = 0;
    virtual UINT GetNumAnimationSets() = 0;
    // The set with one more reference.
    virtual HRESULT GetAnimationSet(UINT Index, LPD3DXANIMATIONSET* ppAnimationSet) = 0;
    virtual HRESULT GetAnimationSetByName(LPCSTR pName, LPD3DXANIMATIONSET* ppAnimationSet) = 0;

    // No callback keys: the handler is ignored.
    virtual HRESULT AdvanceTime(double TimeDelta, LPD3DXANIMATIONCALLBACKHANDLER pCallbackHandler) = 0;
    // Global time back to 0; pending events move with it, tracks keep their positions.
    virtual HRESULT ResetTime() = 0;
    virtual double GetTime() = 0;

    virtual HRESULT SetTrackAnimationSet(UINT Track, LPD3DXANIMATIONSET pAnimSet) = 0;
    virtual HRESULT GetTrackAnimationSet(UINT Track, LPD3DXANIMATIONSET* ppAnimSet) = 0;
    virtual HRESULT SetTrackSpeed(UINT Track, FLOAT Speed) = 0;
    virtual HRESULT SetTrackWeight(UINT Track, FLOAT Weight) = 0;
    virtual HRESULT SetTrackPosition(UINT Track, double Position) = 0;
    virtual HRESULT SetTrackEnable(UINT Track, BOOL Enable) = 0;
    virtual HRESULT GetTrackDesc(UINT Track, D3DXTRACK_DESC* pDesc) = 0;

    // Events return 0 when the track is out of range or no room is left.
    virtual D3DXEVENTHANDLE KeyTrackSpeed(UINT Track, FLOAT NewSpeed, double StartTime, double Duration,
                                          D3DXTRANSITION_TYPE Transition) = 0;
    virtual D3DXEVENTHANDLE KeyTrackWeight(UINT Track, FLOAT NewWeight, double StartTime, double Duration,
                                           D3DXTRANSITION_TYPE Transition) = 0;
    virtual D3DXEVENTHANDLE KeyTrackEnable(UINT Track, BOOL NewEnable, double StartTime) = 0;
    virtual HRESULT UnkeyAllTrackEvents(UINT Track) = 0;

    // Own time, tracks and events; the sets and the outputs are shared.
    virtual HRESULT CloneAnimationController(UINT MaxNumAnimationOutputs, UINT MaxNumAnimationSets, UINT MaxNumTracks,
                                             UINT MaxNumEvents, LPD3DXANIMATIONCONTROLLER* ppAnimController) = 0;
};

// One key of each kind, times in ticks.
struct D3DXKEY_VECTOR3
{
    FLOAT Time;
    D3DXVECTOR3 Value;
};
struct D3DXKEY_QUATERNION
{
    FLOAT Time;
    D3DXQUATERNION Value;
};

// A set from keys: one animation per output name; keys are sorted by time,
// keys with a time that is not a finite number are dropped.
HRESULT D3DXCreateKeyframedAnimationSet(LPCSTR pName, double TicksPerSecond, LPD3DXANIMATIONSET* ppAnimationSet);
HRESULT D3DXKeyframedAnimationSetAdd(LPD3DXANIMATIONSET pSet, LPCSTR pOutputName, const D3DXKEY_VECTOR3* pScaleKeys,
                                     UINT NumScaleKeys, const D3DXKEY_QUATERNION* pRotationKeys, UINT NumRotationKeys,
                                     const D3DXKEY_VECTOR3* pTranslationKeys, UINT NumTranslationKeys);

HRESULT D3DXCreateAnimationController(UINT MaxNumAnimationOutputs, UINT MaxNumAnimationSets, UINT MaxNumTracks,
                                      UINT MaxNumEvents, LPD3DXANIMATIONCONTROLLER* ppAnimController);

// Every frame made through the allocator (children and siblings in file
// order), every mesh of a frame in one container with an attribute id per
// material, and a controller bound to the frames by name; a file without
// animation gives a null controller. Skin information is not read. A frame
// without a name gets a null name. On failure whatever was made is given
// back to the allocator. The user-data loader is not supported (must be null).
HRESULT D3DXLoadMeshHierarchyFromXA(LPCSTR pFilename, DWORD MeshOptions, LPDIRECT3DDEVICE9 pD3DDevice,
                                    LPD3DXALLOCATEHIERARCHY pAlloc, LPD3DXLOADUSERDATA pUserDataLoader,
                                    LPD3DXFRAME* ppFrameHierarchy, LPD3DXANIMATIONCONTROLLER* ppAnimController);
#define D3DXLoadMeshHierarchyFromX D3DXLoadMeshHierarchyFromXA

// Every mesh container and frame below and beside pFrameRoot, to the allocator.
HRESULT D3DXFrameDestroy(LPD3DXFRAME pFrameRoot, LPD3DXALLOCATEHIERARCHY pAlloc);

/*
 * Adapters that put the robot manager in front of three existing interfaces: the script's
 * performer, the battle services and the frame passes. Each one answers the robot calls from the
 * manager and hands the others unchanged to the next object in the chain. CAMechHookup owns one of
 * each and installs the first two itself, while the caller has to fetch the frame passes with
 * GetFramePasses. The manager, the queue and the objects behind the adapters are held by reference
 * or pointer, so they must outlive the hookup.
 */
#pragma once

#include <map>
#include <string>

#include <windows.h>

#include <d3d9.h>

#include "battle/AMechManager.h"
#include "battle/LevelManagerLogic.h"
#include "battle/LevelScript.h"
#include "core/FramePasses.h"

// Where the robot manager meets its callers: the queue's robot commands, the
// frame's robot calls and the battle's snap and victory-jump calls go to the
// manager; everything else goes on to whatever was there before.
class CAMechPerformer : public CLevelScriptPerformer
{
public:
    // Neither object is owned. pNext must not be null, since the forwarding methods use it
    // unchecked.
    CAMechPerformer(CAMechManager& manager, CLevelScriptPerformer* pNext) : m_Manager(manager), m_pNext(pNext) {}

    // The manager completes iId itself if no robot has that name, so no check is needed here,
    // unlike in MoveTo.
    void PlayAnimationOn(MechAnimation eAnimation, const char* pszName, int iId, bool bHold,
                         CLevelScript* pQueue) override
    {
        m_Manager.PlayAnimationOn(eAnimation, pszName, iId, bHold, pQueue);
    }
    void MoveTo(const char* pszName, int iId, CLevelMap* pMap, int iColumn, int iRow, CLevelScript* pQueue) override;
    // Ends the walk on its last tile; a name without a robot is ignored.
    void FinishMove(const char* pszName, CLevelMap* pMap) override { m_Manager.FinishMove(pszName, pMap); }
    // The pending animation id is dropped without being completed.
    void StopAnimationOn(const char* pszName) override { m_Manager.StopAnimationOn(pszName); }
    void PlaceRobot(const char* pszName, const D3DXVECTOR3& vPosition) override;

    // From here on nothing concerns robots. A new performer method needs a forward here as well,
    // or the call would stop at this adapter and never reach the next one.
    void PlaySound(const char* a, const char* b) override { m_pNext->PlaySound(a, b); }
    void CreateEmitter(const char* pszScript, const D3DXVECTOR3& vPosition, const D3DXVECTOR3& vDirection,
                       const D3DXVECTOR3& vVelocity, const D3DXVECTOR3& vAcceleration, float fLifetime,
                       bool bUsePointForces, bool bUseWind, int iId, CLevelScript* pQueue) override
    {
        // The id and the queue go along untouched, so reporting the end is up to the next
        // performer.
        m_pNext->CreateEmitter(pszScript, vPosition, vDirection, vVelocity, vAcceleration, fLifetime, bUsePointForces,
                               bUseWind, iId, pQueue);
    }
    void AddPointForce(const D3DXVECTOR3& vPosition, float fStrength, float fDuration, int iId,
                       CLevelScript* pQueue) override
    {
        m_pNext->AddPointForce(vPosition, fStrength, fDuration, iId, pQueue);
    }
    void FocusCameraOn(CTeamMember* pMember, CLevelMap* pMap) override { m_pNext->FocusCameraOn(pMember, pMap); }
    void StartCameraRotation(int iDirection, float fAngle) override { m_pNext->StartCameraRotation(iDirection, fAngle); }
    void ShowWinScreen() override { m_pNext->ShowWinScreen(); }
    void ShowLoseScreen() override { m_pNext->ShowLoseScreen(); }
    void ShowTextBox(const char* pszText, int iBoxPosition, int iPortrait, int iId, CLevelScript* pQueue) override
    {
        m_pNext->ShowTextBox(pszText, iBoxPosition, iPortrait, iId, pQueue);
    }
    void SetStoryMode(bool bOn) override { m_pNext->SetStoryMode(bOn); }
    void AddPopup(unsigned int uiValue, int iColumn, int iRow, float fHeight, int iId, int iRed, int iGreen, int iBlue,
                  int iAlpha, CLevelScript* pQueue) override
    {
        m_pNext->AddPopup(uiValue, iColumn, iRow, fHeight, iId, iRed, iGreen, iBlue, iAlpha, pQueue);
    }

private:
    CAMechManager& m_Manager;
    CLevelScriptPerformer* m_pNext; // never null
};

// Handles the two battle calls that touch robots and passes on the others. It is installed through
// the global g_pBattleLogicServices, so it has to stay alive for as long as that points to it.
class CAMechBattleServices : public IBattleLogicServices
{
public:
    // pNext must not be null; the hookup supplies a default object when no services were set.
    CAMechBattleServices(CAMechManager& manager, IBattleLogicServices* pNext) : m_Manager(manager), m_pNext(pNext) {}

    void SnapToGrid(const char* pszName, CLevelMap* pMap) override { m_Manager.SnapToGrid(pszName, pMap); }
    // Carries no id, so the caller is not told when the animation ends.
    void PlayAnimationOnLiving(MechAnimation eAnimation, bool bHold, CLevelScript* pQueue) override
    {
        m_Manager.PlayAnimationOnLiving(eAnimation, bHold, pQueue);
    }

    // The queue comes from the next services, not from the hookup's own m_Queue.
    CLevelScript* GetCommandQueue() override { return m_pNext->GetCommandQueue(); }
    std::pair<int, int> PickCell(float fX, float fY, CLevelMap* pMap) override { return m_pNext->PickCell(fX, fY, pMap); }
    void FocusCameraOn(CTeamMember* pMember, CLevelMap* pMap) override { m_pNext->FocusCameraOn(pMember, pMap); }
    void PlaySound(const char* a, const char* b) override { m_pNext->PlaySound(a, b); }
    float GetBackBufferAspect() override { return m_pNext->GetBackBufferAspect(); }
    void PrepareComputerTurn(CLevelManagerLogic& logic) override { m_pNext->PrepareComputerTurn(logic); }
    bool HandleState(CLevelManagerLogic& logic, int iEvent, GameMessage* pMessage, int iState) override
    {
        return m_pNext->HandleState(logic, iEvent, pMessage, iState);
    }

private:
    CAMechManager& m_Manager;
    IBattleLogicServices* m_pNext; // never null
};

// Serves the frame loop: robots are addressed by index from 0 to GetMechCount() - 1, and an index
// outside that range does nothing or gives a null unit or a zero position. Besides forwarding, it
// keeps a cache of skins that the next passes could not supply.
class CAMechFramePasses : public IFramePasses
{
public:
    CAMechFramePasses(CAMechManager& manager, IFramePasses* pNext) : m_Manager(manager), m_pNext(pNext) {}
    // Releases the remaining skins, so destroy this object while their device still exists.
    ~CAMechFramePasses() override { ReleaseSkins(); }

    // The count changes when the manager rebuilds its roster, so don't keep it across a level
    // load.
    int GetMechCount() override { return m_Manager.GetMechCount(); }
    CTeamMember* GetMechUnit(int iIndex) override;
    D3DXVECTOR3 GetMechPosition(int iIndex) override;
    void SetMechWorldMatrix(int iIndex, const D3DXMATRIX& mWorld) override;
    // Takes one robot per call, whereas UpdateMechMovement moves all of them in a single call;
    // calling the latter once per robot would make them walk too fast.
    void UpdateMechAnimation(float fTime, int iIndex, CLevelScript& queue) override
    {
        m_Manager.UpdateAnimation(fTime, iIndex, &queue);
    }
    void UpdateMechMovement(float fFrameTime, CLevelScript& queue, CLevelMap* pMap) override
    {
        m_Manager.UpdateMovement(fFrameTime, &queue, pMap);
    }
    void RenderMech(int iIndex) override;

    // The resource cache's texture, or else the skin loaded here from "Textures".
    IDirect3DTexture9* GetTexture(const char* pszFileName) override;
    // Before the device goes.
    void ReleaseSkins();
    // Only stores the pointer. ReleaseSkins has to be called first, as CAMechHookup::SetDevice
    // does, or skins of the old device would be handed out with the new one.
    void SetDevice(IDirect3DDevice9* pDevice) { m_pDevice = pDevice; }

    // Camera, highlight, particle, sprite and screen calls pass straight through, results
    // included.
    void StartRotation(int d, float a) override { m_pNext->StartRotation(d, a); }
    void StartPitch(int d) override { m_pNext->StartPitch(d); }
    void StartZoom(int d) override { m_pNext->StartZoom(d); }
    void UpdateCamera(float t, bool b) override { m_pNext->UpdateCamera(t, b); }
    void UpdateLevel() override { m_pNext->UpdateLevel(); }
    void PollFrontEndInput() override { m_pNext->PollFrontEndInput(); }
    void ScanHighlightKinds() override { m_pNext->ScanHighlightKinds(); }
    void ClearHighlights() override { m_pNext->ClearHighlights(); }
    void RebuildTileBatches() override { m_pNext->RebuildTileBatches(); }
    void UpdateDamagePopups(float t, CLevelScript& q) override { m_pNext->UpdateDamagePopups(t, q); }
    void RenderDamagePopups() override { m_pNext->RenderDamagePopups(); }
    void UpdateParticles(float t, CLevelScript& q) override { m_pNext->UpdateParticles(t, q); }
    void RenderParticles() override { m_pNext->RenderParticles(); }
    // The next passes' HRESULT is returned as it is, so a failure there reaches the caller.
    HRESULT RenderBuckets(bool b) override { return m_pNext->RenderBuckets(b); }
    void BeginSprites(bool s, bool w) override { m_pNext->BeginSprites(s, w); }
    void DrawWorldSprite(CSprite* p, const D3DXVECTOR3& v, float w, float h, D3DCOLOR c) override
    {
        m_pNext->DrawWorldSprite(p, v, w, h, c);
    }
    void EndSprites() override { m_pNext->EndSprites(); }
    CSprite* GetSprite(const char* psz) override { return m_pNext->GetSprite(psz); }
    void RenderHUDSprites() override { m_pNext->RenderHUDSprites(); }
    void RenderHUDText() override { m_pNext->RenderHUDText(); }
    void RenderFrontEnd() override { m_pNext->RenderFrontEnd(); }
    void RenderFrontEndText() override { m_pNext->RenderFrontEndText(); }

private:
    CAMechManager& m_Manager;
    IFramePasses* m_pNext; // never null
    // Not owned. While null, no skins are loaded and GetTexture can return only what the next
    // passes have.
    IDirect3DDevice9* m_pDevice = NULL;
    // Keyed by the file name as given, so two spellings of one file make two entries. Holds one
    // reference per non-null texture.
    std::map<std::string, IDirect3DTexture9*> m_Skins; // null: tried and not there
};

// The three adapters above, put in front of what the queue, the frame and
// the battle had when it was made; the destructor puts those back.
class CAMechHookup
{
public:
    // Takes effect at once for the queue and the battle services; pPasses must not be null.
    CAMechHookup(CAMechManager& manager, CLevelScript& queue, IFramePasses* pPasses);
    ~CAMechHookup();

    // Points into this object, so it must not be used after the hookup is gone.
    IFramePasses* GetFramePasses() { return &m_Passes; }
    // The device the skins are loaded on; null releases them.
    void SetDevice(IDirect3DDevice9* pDevice);
    // After every device acquisition: each robot walks on the spot, held.
    void PlayWalkOnAll();

    // A copy would not be the object that the queue and the global point to, and its destructor
    // would work on the same saved pointers.
    CAMechHookup(const CAMechHookup&) = delete;
    CAMechHookup& operator=(const CAMechHookup&) = delete;

private:
    CAMechManager& m_Manager;
    CLevelScript& m_Queue;
    // What was installed before, kept for the destructor; it may be null for the services.
    CLevelScriptPerformer* m_pPreviousPerformer;
    IBattleLogicServices* m_pPreviousServices;
    // Declared ahead of m_Services, which may be given its address; members are built in this
    // order and destroyed in reverse.
    IBattleLogicServices m_NoServices;
    CAMechPerformer m_Performer;
    CAMechBattleServices m_Services;
    // Not installed anywhere by the hookup. Being the last member it is destroyed first, and its
    // skins go with it.
    CAMechFramePasses m_Passes;
};

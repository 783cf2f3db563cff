/*
 * Loads the sequences from a level's resource dictionary and hands play, pause, stop and tick
 * calls to the one at mCurrent. mState mirrors that sequence's state after Play and after a tick,
 * but a pause exists only here, because CSequence has no paused state. Init has to succeed before
 * there is anything to play, and End, which the destructor also calls, takes down what Init built.
 * The render hint is saved when a sequence starts and written back when it stops or runs out.
 */
#include "scene/cutscenes/CCutScenesMgr.h"

#include "entity/CEntityImpl.h"
#include "utils/DataReaders.h"
#include "scene/CHUD.h"
#include "scene/CVehicle.h"
#include "scene/cutscenes/CSequence.h"
#include "scene/cutscenes/ICutsceneLevel.h"
#include "VdlExt/vdlEngine/vdlEngine.h"
#include "gfx/CAPI.h"
#include "krt/stats/Stats.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"

namespace vdl {
namespace GR4 {
namespace {

uint32_t RenderHint() {
    // The entry is looked up on the first call only; later reads and writes reuse its index.
    static const uint32_t hint = krt::Stats_FindOrCreate<bool>("RenderService_Hints", "EnableContribution");
    return hint;
}

gfxGui EngineGui(vdlEngine* engine) {
    return gfxGui(engine != nullptr && engine->mGraphics.Get() != nullptr ? engine->mGraphics.Get()->GetGui() : nullptr);
}

}  // namespace

bool CCutScenesMgr::ReadRenderHint() { return krt::stat_get<bool>(RenderHint()); }
void CCutScenesMgr::WriteRenderHint(bool value) { krt::stat_set<bool>(RenderHint(), value); }

CCutScenesMgr::~CCutScenesMgr() { End(); }

bool CCutScenesMgr::Init(ICutsceneLevel* level, const resFileId& file) {
    vdlEngine* engine = level != nullptr ? level->GetCutsceneEngine() : nullptr;
    if (engine == nullptr || file.IsEmpty() || !IsSafeContentReference(file)) {
        // An unusable level, engine or file goes on with an empty lock, so the failure takes the
        // same path through End as a bad root does.
        return Init(level, res::CResLock());
    }
    const res::CResRef ref = res::CResIdQNT<res::CBinRes>(file, &engine->mResManager).Load();
    return Init(level, res::CResLock(ref));
}

bool CCutScenesMgr::Init(ICutsceneLevel* level, const res::CResLock& root) {
    // Set before the checks because End returns at once while this is false, and the failure path
    // below needs End to release the layer, batch and sequences.
    mInitialised = true;
    mLevel = level;
    vdlEngine* engine = level != nullptr ? level->GetCutsceneEngine() : nullptr;
    gfxGui gui = EngineGui(engine);
    // The batch must exist before LoadCutScenes, which hands it to each new sequence. A batch kept
    // from an earlier Init is used again.
    if (mTextBatch.IsEmpty() && !gui.IsEmpty()) {
        mTextLayer = gui.CreateLayer(TStr("CutsceneMgrTextLayer"), false);
        mTextBatch = gui.CreateSpriteBatchObj(TStr("CutsceneMgrText"));
        mTextLayer.AddObj(mTextBatch);
    }
    if (mLevel == nullptr || root.Type() != res::eDict || !LoadCutScenes(root(TStr("cutscenes")))) {
        End();
        return false;
    }
    mState = eStopped;
    return true;
}

bool CCutScenesMgr::LoadCutScenes(const res::CResLock& list) {
    if (list.Type() != res::eArray || mLevel == nullptr) {
        return false;
    }
    for (uint32_t i = 0; i < list.Size(); ++i) {
        CSequence* sequence = new CSequence(*mLevel, mTextBatch);
        // Only the failing entry is deleted here. Those loaded before it stay in mSequences until
        // Init calls End.
        if (!sequence->Load(list[i])) {
            delete sequence;
            return false;
        }
        mSequences.push_back(sequence);
    }
    return true;
}

int32_t CCutScenesMgr::Find(const TStr& name) const {
    for (uint32_t i = 0; i < mSequences.size(); ++i) {
        // The first match wins. PlayNextSequence and Update turn an index into a name that is
        // looked up here again, so stepping through the list relies on unique names.
        if (mSequences[i]->GetName() == name) {
            return int32_t(i);
        }
    }
    return -1;
}

void CCutScenesMgr::RestoreHint() const {
    if (mHintSaved) {
        WriteRenderHint(mSavedHint);
    }
}

void CCutScenesMgr::PlaySequence(const TStr& name, bool fadeIn) {
    if (mLevel != nullptr) {
        if (CEntityImpl* player = mLevel->GetCutscenePlayer()) {
            const CVehicle* vehicle = SceneVehicle(player->mState.GetVehicle());
            // Life is refilled when no vehicle is found or the vehicle is static; in a moving one
            // it stays as it is.
            if (vehicle == nullptr || vehicle->mStatic) {
                player->mState.SetLife(player->mState.GetMaxLife());
            }
        }
    }
    mHintSaved = false;
    Stop();
    const bool hint = ReadRenderHint();
    WriteRenderHint(false);
    mSavedHint = hint;
    mHintSaved = true;
    if (fadeIn && mLevel != nullptr) {
        if (CHUD* hud = mLevel->GetCutsceneHud()) {
            hud->Fades().Fade(GVec3<float>(0.0f, 0.0f, 0.0f), 1.0f, 0.0f, 1.0f, 0.0f);
        }
    }
    // Has to follow Stop, which resets mCurrent to -1 while a cutscene holds the level. An unknown
    // name gives -1 and starts nothing.
    mCurrent = Find(name);
    if (mCurrent >= 0) {
        CSequence& sequence = *mSequences[uint32_t(mCurrent)];
        sequence.Play();
        // Copied rather than set to ePlaying, since a sequence without shots stops itself inside
        // Play. The copy relies on both enums using 1 for playing and 2 for stopped.
        mState = sequence.GetState();
    }
}

int32_t CCutScenesMgr::Update(float seconds) {
    if (mState != ePlaying || mCurrent < 0) {
        return mState;
    }
    CSequence& sequence = *mSequences[uint32_t(mCurrent)];
    sequence.Update(seconds);
    mState = sequence.GetState();
    if (mState == eStopped) {
        RestoreHint();
        if (mPlayAll) {
            // mCurrent still names the finished sequence here. With three sequences, the end of
            // index 1 starts index 2, and the end of index 2 fails 3 < 3 and ends the run.
            if (uint32_t(mCurrent) + 1 < mSequences.size()) {
                PlaySequence(mSequences[uint32_t(mCurrent) + 1]->GetName(), false);
            } else {
                mPlayAll = false;
            }
        }
    }
    return mState;
}

void CCutScenesMgr::OnUpdate() {
    if (mCurrent >= 0) {
        mSequences[uint32_t(mCurrent)]->OnUpdate();
    }
}

void CCutScenesMgr::Stop() {
    RestoreHint();
    if (IsHolding()) {
        if (mCurrent >= 0) {
            mSequences[uint32_t(mCurrent)]->Stop();
        }
        mState = eStopped;
        mCurrent = -1;
    }
}

void CCutScenesMgr::PlayNextSequence() {
    // Kept before Stop, which may reset mCurrent. With nothing current this is -1, so the first
    // sequence plays.
    const int32_t i = mCurrent;
    Stop();
    if (i + 1 < 0 || uint32_t(i + 1) >= mSequences.size()) {
        mPlayAll = false;
        return;
    }
    PlaySequence(mSequences[uint32_t(i + 1)]->GetName(), false);
}

void CCutScenesMgr::PlayAllSequences() {
    if (mSequences.empty()) {
        return;
    }
    mPlayAll = true;
    PlaySequence(mSequences.front()->GetName(), false);
}

void CCutScenesMgr::Pause() {
    if (mState != ePlaying) {
        return;
    }
    // This alone keeps Update from ticking the sequence, whose own state still says playing.
    mState = ePaused;
    if (mCurrent >= 0) {
        mSequences[uint32_t(mCurrent)]->Pause();
    }
}

void CCutScenesMgr::UnPause() {
    if (mState != ePaused || mCurrent < 0) {
        return;
    }
    mState = ePlaying;
    mSequences[uint32_t(mCurrent)]->UnPause();
}

void CCutScenesMgr::UnloadSequence(const TStr& name) {
    const int32_t index = Find(name);
    if (index < 0) {
        return;
    }
    // The entry keeps its index and name, so it can still be played; CSequence::Play loads its
    // shots again.
    mSequences[uint32_t(index)]->Unload();
}

CCutScenesMgr::TStr CCutScenesMgr::GetCurrentPlayingSequence() const {
    return mCurrent >= 0 ? mSequences[uint32_t(mCurrent)]->GetName() : TStr("UnknownCutscene");
}

bool CCutScenesMgr::GetCurrentCameraPosition(GVec3<float>& out) const {
    return mCurrent >= 0 && mSequences[uint32_t(mCurrent)]->GetCurrentCameraPosition(out);
}

void CCutScenesMgr::End() {
    if (!mInitialised) {
        return;
    }
    // A level ending inside a cutscene gets its render hint back.
    if (IsHolding()) {
        Stop();
    }
    vdlEngine* engine = mLevel != nullptr ? mLevel->GetCutsceneEngine() : nullptr;
    if (!mTextBatch.IsEmpty()) {
        mTextLayer.RemoveObj(mTextBatch);
        mTextBatch = gfxGuiSpriteBatchObj();
    }
    if (!mTextLayer.IsEmpty()) {
        EngineGui(engine).RemoveLayer(mTextLayer);
        mTextLayer = gfxGuiLayer();
    }
    // The destructors take their groups out of the level's scene, so the level must still be alive
    // when End runs.
    for (CSequence* sequence : mSequences) {
        delete sequence;
    }
    mSequences.clear();
    mCurrent = -1;
    mLevel = nullptr;
    mInitialised = false;
}

}  // namespace GR4
}  // namespace vdl

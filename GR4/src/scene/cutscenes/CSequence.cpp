/*
 * Loads one cutscene from its dictionary and plays its shots by binding each clip to the shot's
 * scene group and camera and pointing the scene drawer at that camera. The picture's time is read
 * from the group's animation instead of being counted: Update turns it into timeline seconds for
 * the subtitles and moves to the next shot when the clip is done. PlayShot makes the switch for
 * Play, for Update and for the sound correction in OnUpdate, while Stop also ends sound, bars and
 * text. Each shot keeps its source data, so it can be loaded late or again after Unload.
 */
#include "scene/cutscenes/CSequence.h"

#include <cmath>

#include "core/CSingleton.h"
#include "sound/CSoundManager.h"
#include "utils/DataReaders.h"
#include "scene/CHUD.h"
#include "scene/cutscenes/ICutsceneLevel.h"
#include "VdlExt/game/GameUtils.h"
#include "VdlExt/util/ResReaders.h"
#include "VdlExt/vdlEngine/vdlEngine.h"
#include "anm/CAnimPlayer.h"
#include "anm/CAnimRes.h"
#include "anm/CManager.h"
#include "gfx/CManager.h"
#include "gfx/CScnAnim.h"
#include "gfx/CScnCam.h"
#include "gfx/gfxScnFrame.h"
#include "krt/ptable/CPropTable.h"
#include "res/CResManager.h"
#include "sal/display/ReferenceResolution.h"

namespace vdl {
namespace GR4 {
namespace {

using TStr = CSequence::TStr;

constexpr float kNearPlane = 0.075f;
constexpr float kFarPlane = 1024.0f;

template <class T>
void SetDrawerParam(CPropTable& params, const char* key, const T& value) {
    // The lookup is by name and type together; a drawer without such a parameter is left
    // unchanged.
    const uint32_t index = params.Find(TStr(key), CPropTypeBuilder<T>::Type());
    if (index != CPropTable::INVALID_PROPERTY) {
        params.SetValue(index, value);
    }
}

float DisplayRatio() {
    const float ratio = sal::ReferenceResolution::GetDisplayRatio();
    // Zero, negative and NaN ratios all fail this test and give 1.5.
    return ratio > 0.0f ? ratio : 1.5f;
}

void SetPlanes(gfx::CScnCam& camera, float zNear, float zFar) {
    // The projection is rebuilt only when a plane differs, and keeps its field of view, axis and
    // aspect.
    if (camera.GetNear() != zNear || camera.GetFar() != zFar) {
        camera.SetProjectionFOV(camera.GetFOV(camera.IsVertical()), camera.GetAspect(), zNear, zFar,
                                camera.IsVertical());
    }
}

bool IsWord(const res::CResLock& cell) { return cell.Type() == res::eId || cell.Type() == res::eString; }

}  // namespace

// Used in a chain: the sequence's fog falls back to the level's, then a shot's fog falls back to
// the sequence's. The word "level" lets a shot skip the sequence's setting.
void ParseFogParams(const res::CResLock& value, TFogPair& out, const TFogPair& def, const TFogPair& level) {
    if (!value.IsOk()) {
        out = def;
        return;
    }
    if (IsWord(value)) {
        const TStr word = ReadStrId(value, TStr());
        if (word == TStr("disabled")) {
            // Only the switch changes, so `out` keeps whatever parameters it held.
            out.first = false;
        } else if (word == TStr("level")) {
            out = level;
        } else {
            out = def;
        }
        return;
    }
    if (value.Type() != res::eDict) {
        out = def;
        return;
    }
    out.first = true;
    out.second.mMode = 1;
    const GVec4<float> colour = ReadFiniteVec4(value(TStr("color")), GVec4<float>(128.0f, 255.0f, 128.0f, 255.0f));
    // Brings colours from 0..255 to 0..1: the default red of 128 becomes about 0.502 and an alpha
    // of 255 becomes 1.
    const float scale = 1.0f / 255.0f;
    out.second.mColor[0] = colour.x * scale;
    out.second.mColor[1] = colour.y * scale;
    out.second.mColor[2] = colour.z * scale;
    out.second.mColor[3] = colour.w * scale;
    out.second.mStart = ReadFiniteReal(value(TStr("start")), 0.6f);
    out.second.mEnd = ReadFiniteReal(value(TStr("end")), 1.0f);
    out.second.mDensity = ReadFiniteReal(value(TStr("density")), 0.03f);
}

CSequence::CSequence(ICutsceneLevel& level, const gfxGuiSpriteBatchObj& textBatch)
    : mLevel(level), mTextBatch(textBatch) {
    // The level's fog is read once, here. Load and LoadShot use this copy, so a later change in
    // the level does not reach the sequence.
    mLevelFog.first = mLevel.GetLevelFog(mLevelFog.second);
}

CSequence::~CSequence() {
    if (mSoundTrack != kNone) {
        CSoundManager& sound = CSingleton<CSoundManager>::Get();
        // The playing instance is stopped before the sound it came from is unregistered.
        if (mPlayingSound != kNone) {
            sound.StopSound(mPlayingSound);
        }
        sound.UnregisterSound(mSoundTrack);
    }
    for (TShot& shot : mShots) {
        ReleaseGroup(shot);
    }
}

// On false the object stays partly filled. The caller is expected to delete it, and the destructor
// then releases the groups of the shots already loaded.
bool CSequence::Load(const res::CResLock& dict) {
    if (dict.Type() != res::eDict) {
        return false;
    }
    mName = ReadStrId(dict(TStr("name")), TStr());
    if (mName.IsEmpty()) {
        return false;
    }
    // Camera name, scene switch and fog must be read before the shots, because LoadShot takes them
    // as defaults.
    mCameraName = ReadStrId(dict(TStr("camera")), TStr());
    mShowScene = ReadBool(dict(TStr("showscene")), false);
    ParseFogParams(dict(TStr("fog")), mFog, mLevelFog, mLevelFog);
    const bool preloaded = ReadBool(dict(TStr("preloaded")), true);
    const res::CResLock shots = dict(TStr("shots"));
    if (shots.Type() != res::eArray || shots.Size() > kMaxShots) {
        return false;
    }
    mShots.reserve(shots.Size());
    for (uint32_t i = 0; i < shots.Size(); ++i) {
        mShots.emplace_back();
        // Kept whether or not the shot is loaded now. With "preloaded" false the content of a shot
        // is first looked at in Play.
        mShots.back().data = shots[i];
        if (preloaded && !LoadShot(mShots.back())) {
            return false;
        }
    }
    // Subtitles and sound track are optional: neither loader reports failure, so a bad file does
    // not refuse the sequence.
    const res::CResLock subtitles = dict(TStr("subtitles"));
    if (subtitles.IsOk()) {
        LoadSubtitles(subtitles);
    }
    const res::CResLock soundtrack = dict(TStr("soundtrack"));
    if (soundtrack.IsOk()) {
        LoadSoundTrack(soundtrack);
    }
    mState = eStopped;
    return true;
}

void CSequence::ReleaseGroup(TShot& shot) {
    if (shot.group.IsEmpty()) {
        return;
    }
    // The animations are let go before the group leaves the scene. The handle is then emptied,
    // which makes a second call do nothing.
    shot.group.GetHierarchyAnim().ReleaseAnimation();
    shot.group.GetPropAnim().ReleaseAnimation();
    mLevel.GetCutsceneScene().RemoveGroup(shot.group);
    shot.group = gfxScnGrp();
}

bool CSequence::LoadShot(TShot& shot) {
    const res::CResLock& data = shot.data;
    if (data.Type() != res::eDict) {
        return false;
    }
    const res::CResLock scene = data(TStr("scene"));
    if (scene.IsOk()) {
        const resFileId file = ReadContentFile(scene, "cutscene scene");
        gfx::CManager* manager = mLevel.GetCutsceneGfxManager();
        const res::CResRef desc = !file.IsEmpty() && manager != nullptr ? manager->GetDesc(file) : res::CResRef();
        // A scene that is named but cannot be had fails the shot, whereas a shot without a "scene"
        // entry carries on with an empty group.
        if (desc.IsNull()) {
            return false;
        }
        // A shot loaded again does not leave its old group behind.
        ReleaseGroup(shot);
        shot.group = mLevel.GetCutsceneScene().CreateGroup(mName, desc, true);
        // Hidden until PlayShot shows it; otherwise all preloaded shots would be visible at once.
        shot.group.SetVisible(false);
        shot.group.SetCullable(false);
    }
    const res::CResLock cameraCell = data(TStr("camera"));
    const TStr cameraName = cameraCell.IsOk() ? ReadStrId(cameraCell, TStr()) : mCameraName;
    shot.camera = gfxScnCam();
    const gfxScnFrame found =
        shot.group.IsEmpty() ? gfxScnFrame() : shot.group.GetFrame().FindChild(cameraName, true);
    // The cast below is valid only for a frame of camera type. A camera from the scene file keeps
    // its own view and only gets the planes; a missing name, or a frame of another type, leads to
    // a new camera with a fixed view.
    if (found.GetType() == gfx::CScnFrame::eCamera) {
        shot.camera = gfxScnCam(static_cast<gfx::CScnCam*>(found.Get()));
        if (gfx::CScnCam* camera = shot.camera.Get()) {
            SetPlanes(*camera, kNearPlane, kFarPlane);
        }
    } else if (!shot.group.IsEmpty()) {
        shot.camera = shot.group.CreateCamera(cameraName);
        if (gfx::CScnCam* camera = shot.camera.Get()) {
            camera->SetProjectionFOV(0.6f, DisplayRatio(), kNearPlane, kFarPlane, true);
            camera->SetView(GVec3<float>(50.0f, -60.0f, 40.0f), GVec3<float>(0.0f, 0.0f, 0.0f),
                            GVec3<float>(0.0f, 0.0f, 1.0f));
        }
    }
    // -1 stands for "not given". PlayShot accepts only values above 0, so 0 or a negative number
    // also ends up as 0.075 or 1024.
    shot.nearPlane = ReadFiniteReal(data(TStr("near_plane")), -1.0f);
    shot.farPlane = ReadFiniteReal(data(TStr("far_plane")), -1.0f);
    const res::CResLock animation = data(TStr("animation"));
    if (animation.IsOk()) {
        const resFileId file = ReadContentFile(animation, "cutscene animation");
        const res::CResRef ref = file.IsEmpty() ? res::CResRef() : anmManager::GetAnim(file);
        const anm::CAnimRes* clip = ref.IsNull() ? nullptr : anm::AsAnimRes(ref.GetRes());
        if (clip == nullptr || !clip->mValid) {
            return false;
        }
        shot.animation = ref;
        // Milliseconds to seconds: a clip of 2500 ms gives a shot of 2.5 s. A shot that never had
        // a clip keeps duration 0 and adds nothing to the timeline.
        shot.duration = float(clip->mLengthMs) * 0.001f;
    }
    shot.showScene = ReadBool(data(TStr("showscene")), mShowScene);
    shot.hideEntities = ReadBool(data(TStr("hideentities")), true);
    ParseFogParams(data(TStr("fog")), shot.fog, mFog, mLevelFog);
    return true;
}

void CSequence::Play() {
    if (mPlayingSound != kNone) {
        CSingleton<CSoundManager>::Get().StopSound(mPlayingSound);
        mPlayingSound = kNone;
    }
    // The first shot's group stands for them all: it is empty after Unload or when the sequence
    // was not preloaded, and then every shot is loaded.
    if (!mShots.empty() && mShots.front().group.IsEmpty()) {
        for (TShot& shot : mShots) {
            LoadShot(shot);
        }
    }
    // Moves the index off -1, at which UpdateSubtitles draws nothing, and rewinds it for a replay.
    mCurrentSubtitle = 0;
    PlayShot(0, 0.0f);
    // The sound is not started here; OnUpdate does it once the picture has reached the track's
    // delay.
    mRestartSound = true;
    if (CHUD* hud = mLevel.GetCutsceneHud()) {
        hud->Fades().CutsceneBars(true);
    }
}

// Nothing is switched off: every frame in the group gets an ambient colour of 0.5 in all four
// channels, objects directly and other frames through their hierarchy.
void CSequence::DisableAmbientColor(const TShot& shot) {
    const gal::TColor grey(0.5f, 0.5f, 0.5f, 0.5f);
    for (gfxScnFrame frame = shot.group.FirstFrame(); frame.Get() != nullptr; frame = shot.group.NextFrame(frame)) {
        if (frame.GetType() == gfx::CScnFrame::eObject) {
            SetObjAmbientColor(gfxScnObj(static_cast<gfx::CScnObj*>(frame.Get())), grey);
        } else {
            SetHierarchyAmbientColor(frame, grey);
        }
    }
}

void CSequence::PlayShot(uint32_t index, float seconds) {
    // This is also the normal end: after the last of three shots Update asks for index 3, and the
    // resulting eStopped is what the manager sees.
    if (index >= mShots.size()) {
        Stop();
        return;
    }
    // Must run while mCurrentShot still names the old shot, which it hides. It also shows scene
    // and entities again and sets eStopped, so this shot's visibility and ePlaying have to be set
    // after it.
    _Stop();
    TShot& shot = mShots[index];
    shot.group.SetVisible(true);
    shot.group.SetCullable(false);
    DisableAmbientColor(shot);
    anmSourceInfo source;
    // The start is a fraction of the clip: 1.5 s into a 6 s shot gives 0.25. A zero duration or
    // non-finite time starts at 0.
    source.start = shot.duration > 0.0f && std::isfinite(seconds) ? seconds / shot.duration : 0.0f;
    source.speed = 1.0f;
    source.loop = false;
    source.smooth = false;
    // Group and camera get the same clip and source, so they start at the same point.
    shot.group.GetHierarchyAnim().SetAnimation(shot.animation, source);
    shot.group.GetPropAnim().SetAnimation(shot.animation, source);
    vdlEngine* engine = mLevel.GetCutsceneEngine();
    if (gfx::CScnCam* camera = shot.camera.Get()) {
        shot.camera.SetVerticalFovAnimation(false);
        shot.camera.GetHierarchyAnim().SetAnimation(shot.animation, source);
        shot.camera.GetPropAnim().SetAnimation(shot.animation, source);
        SetPlanes(*camera, shot.nearPlane > 0.0f ? shot.nearPlane : kNearPlane,
                  shot.farPlane > 0.0f ? shot.farPlane : kFarPlane);
        if (engine != nullptr) {
            engine->mSceneDrawer.SetCamera(shot.camera);
            engine->mSceneDrawer.SetRenderCamera(shot.camera);
            engine->mDebugText.SetCamera(shot.camera);
        }
    }
    // The second argument says whether entities are shown, hence the negation.
    mLevel.SetCutsceneVisibility(shot.showScene, !shot.hideEntities);
    if (engine != nullptr) {
        CPropTable params = engine->mSceneDrawer.GetParams();
        SetDrawerParam(params, "FogEnabled", shot.fog.first);
        if (shot.fog.first) {
            SetDrawerParam(params, "FogParams", shot.fog.second);
        }
    }
    mState = ePlaying;
    mCurrentShot = int32_t(index);
}

float CSequence::ShotProgress(const TShot& shot) const {
    if (shot.group.IsEmpty()) {
        return 0.0f;
    }
    const float progress = shot.group.GetHierarchyAnim().GetAnimState().GetAnimAverage();
    // A non-finite average counts as 0, so it can neither end the shot nor spoil the timeline sum.
    return std::isfinite(progress) ? progress : 0.0f;
}

bool CSequence::Update(float seconds) {
    if (mState == ePlaying && mCurrentShot >= 0 && uint32_t(mCurrentShot) < mShots.size()) {
        const TShot& shot = mShots[uint32_t(mCurrentShot)];
        const float progress = ShotProgress(shot);
        // Comes before a possible switch, so the text matches the shot whose progress was just
        // read.
        UpdateSubtitles(GetShotAbsoluteTime(mCurrentShot));
        if (progress >= 1.0f) {
            const float dt = std::isfinite(seconds) ? seconds : 0.0f;
            // Time the tick ran past the shot's end, measured from the previous progress. For a 4
            // s shot last seen at 0.99 and a tick of 0.1 s: 0.1 + 3.96 - 4 = 0.06, so the next
            // shot starts 0.06 s in.
            const float overshoot = dt + shot.duration * mPreviousProgress - shot.duration;
            PlayShot(uint32_t(mCurrentShot) + 1, overshoot > 0.0f ? overshoot : 0.0f);
        }
        mPreviousProgress = progress;
    }
    // The result is true in every case; callers learn of the end through GetState.
    return true;
}

float CSequence::GetShotAbsoluteTime(int32_t index) const {
    if (index < 0 || uint32_t(index) >= mShots.size()) {
        return 0.0f;
    }
    float time = 0.0f;
    for (int32_t i = 0; i < index; ++i) {
        time += mShots[uint32_t(i)].duration;
    }
    const TShot& shot = mShots[uint32_t(index)];
    // With shots of 3 s and 4 s and the second half done, the time is 3 + 0.5 * 4 = 5 s.
    return time + ShotProgress(shot) * shot.duration;
}

CSequence::TShotTime CSequence::ShotAtTime(const std::vector<float>& durations, float seconds) {
    float rest = seconds;
    for (uint32_t k = 0; k < durations.size(); ++k) {
        // With shots of 3 s and 4 s, 5 s gives shot 1 at 2 s. Exactly 3 s still belongs to shot 0,
        // at its end. A time past the total leaves the loop and gives shot 0 at 0.
        if (!(durations[k] < rest)) {
            return TShotTime{k, rest};
        }
        rest -= durations[k];
    }
    return TShotTime{0, 0.0f};
}

CSequence::TShotTime CSequence::GetShotFromAbsoluteTime(float seconds) const {
    std::vector<float> durations;
    durations.reserve(mShots.size());
    for (const TShot& shot : mShots) {
        durations.push_back(shot.duration);
    }
    return ShotAtTime(durations, seconds);
}

void CSequence::Stop() {
    if (mPlayingSound != kNone) {
        CSoundManager& sound = CSingleton<CSoundManager>::Get();
        // A sound held by Pause is resumed before it is stopped.
        sound.ResumeSound(mPlayingSound);
        sound.StopSound(mPlayingSound);
        mPlayingSound = kNone;
    }
    if (CHUD* hud = mLevel.GetCutsceneHud()) {
        hud->Fades().CutsceneBars(false);
    }
    // No further update clears the batch once the sequence has stopped, so the last line would
    // stay on screen.
    mTextBatch.Clear();
    _Stop();
}

// Ends only the current shot, leaving sound, bars and text alone so that PlayShot can use it
// between shots. mCurrentShot is kept. Without a current shot the state does not change, but the
// level's scene and entities are shown either way.
void CSequence::_Stop() {
    if (mCurrentShot >= 0 && uint32_t(mCurrentShot) < mShots.size()) {
        TShot& shot = mShots[uint32_t(mCurrentShot)];
        shot.group.SetVisible(false);
        shot.group.GetHierarchyAnim().ReleaseAnimation();
        mState = eStopped;
    }
    mLevel.SetCutsceneVisibility(true, true);
}

// mState stays as it is; the manager holds the ticks back. The cleared text returns with the first
// Update after the pause.
void CSequence::Pause() {
    if (mPlayingSound != kNone) {
        CSingleton<CSoundManager>::Get().PauseSound(mPlayingSound);
    }
    mTextBatch.Clear();
}

void CSequence::UnPause() {
    if (mPlayingSound != kNone) {
        CSingleton<CSoundManager>::Get().ResumeSound(mPlayingSound);
        // Makes OnUpdate stop the resumed sound and play it again from the picture's current time.
        mRestartSound = true;
    }
}

// Leaves `data` in each shot, and the emptied groups are what tells Play to load again.
void CSequence::Unload() {
    for (TShot& shot : mShots) {
        ReleaseGroup(shot);
        shot.animation = res::CResRef();
        shot.camera = gfxScnCam();
    }
    if (vdlEngine* engine = mLevel.GetCutsceneEngine()) {
        engine->Garbage();
    }
}

bool CSequence::GetCurrentCameraPosition(GVec3<float>& out) const {
    if (mCurrentShot < 0 || uint32_t(mCurrentShot) >= mShots.size()) {
        return false;
    }
    // The shot index survives a stop, so a finished sequence still reports its last camera until
    // that is unloaded. `out` is written only on success.
    const TShot& shot = mShots[uint32_t(mCurrentShot)];
    if (shot.camera.IsEmpty()) {
        return false;
    }
    out = gfxScnFrame(shot.camera.Get()).GetPos();
    return true;
}

}  // namespace GR4
}  // namespace vdl

// One cutscene: shots played one after the other on a common timeline, each
// a scene group with its animation and camera, with fog and the level's
// scene and entities shown or hidden per shot, timed subtitles drawn into
// the cutscene manager's sprite batch and a sound track the picture follows.
// Files may come from user packages: every file reference must stay inside
// the content, non-finite reals read as their defaults and counts are bounded.
// Main thread only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "gal/CStateManagerBase.h"
#include "gfx/CScene.h"
#include "gfx/CScnGrp.h"
#include "gfx/gfxGuiSpriteBatchObj.h"
#include "gfx/gfxScnCam.h"
#include "krt/strings/HashString.h"
#include "numeric/GVec3.h"
#include "res/CResLock.h"
#include "res/CResRef.h"

namespace vdl {
namespace GR4 {

class ICutsceneLevel;

// A fog switch with its parameters.
using TFogPair = std::pair<bool, gal::TFogParams>;

// Fills `out` from a fog value: absent or of another kind gives `def`,
// "disabled" switches the fog off (parameters kept), "level" gives `level`,
// a dictionary linear fog from "color" (0..255), "start", "end", "density".
void ParseFogParams(const res::CResLock& value, TFogPair& out, const TFogPair& def, const TFogPair& level);

class CSequence {
public:
    using TStr = krt::HashString<krt::CHStrMgrNS>;
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    // More shots or subtitles than this refuse the sequence / are dropped.
    static constexpr uint32_t kMaxShots = 256;
    static constexpr uint32_t kMaxSubtitles = 1024;
    enum EState : int32_t { eConstructed = 0, ePlaying = 1, eStopped = 2 };

    struct TShot {
        gfxScnGrp group;
        res::CResRef animation;
        gfxScnCam camera;
        bool showScene = false;
        bool hideEntities = false;
        TFogPair fog{false, gal::TFogParams()};
        float duration = 0.0f;
        res::CResLock data;
        float nearPlane = -1.0f;
        float farPlane = -1.0f;
    };
    struct TSubtitle {
        uint32_t start = 0;
        uint32_t duration = 0;
        TStr message;
        gfxGuiSpriteDesc sprite;
    };
    // A position on the timeline: the shot and the seconds within it.
    struct TShotTime {
        uint32_t shot = 0;
        float time = 0.0f;
    };

    CSequence(ICutsceneLevel& level, const gfxGuiSpriteBatchObj& textBatch);
    ~CSequence();
    CSequence(const CSequence&) = delete;
    CSequence& operator=(const CSequence&) = delete;

    bool Load(const res::CResLock& dict);
    bool LoadShot(TShot& shot);
    void Play();
    // Past the last shot the sequence stops.
    void PlayShot(uint32_t index, float seconds);
    bool Update(float seconds);
    // The sound track's start and the picture's drift correction.
    void OnUpdate();
    float GetShotAbsoluteTime(int32_t index) const;
    TShotTime GetShotFromAbsoluteTime(float seconds) const;
    // The same walk over a list of shot durations.
    static TShotTime ShotAtTime(const std::vector<float>& durations, float seconds);
    void Stop();
    void Pause();
    void UnPause();
    // Frees every shot's group, animation and camera; the next Play loads
    // them again.
    void Unload();
    bool GetCurrentCameraPosition(GVec3<float>& out) const;

    // Subtitles and sound track.
    void LoadSubtitles(const res::CResLock& value);
    void LoadSoundTrack(const res::CResLock& value);
    void UpdateSubtitles(float seconds);
    bool CreateText(const char* text, gfxGuiSpriteDesc& desc) const;

    const TStr& GetName() const { return mName; }
    int32_t GetState() const { return mState; }

    // Its tests read the fields no caller needs through CSequenceProbe.
    friend struct CSequenceProbe;

private:
    void _Stop();
    static void DisableAmbientColor(const TShot& shot);
    float ShotProgress(const TShot& shot) const;
    // Takes the shot's group out of the level's scene and releases it.
    void ReleaseGroup(TShot& shot);

    ICutsceneLevel& mLevel;
    TStr mName;
    TStr mCameraName;
    bool mShowScene = false;
    TFogPair mFog{false, gal::TFogParams()};
    TFogPair mLevelFog{false, gal::TFogParams()};
    std::vector<TSubtitle> mSubtitles;
    gfxGuiSpriteBatchObj mTextBatch;
    std::vector<TShot> mShots;
    int32_t mCurrentShot = -1;
    int32_t mCurrentSubtitle = -1;
    uint32_t mSoundTrack = kNone;
    uint32_t mPlayingSound = kNone;
    int32_t mState = eConstructed;
    float mTimeDelay = 0.0f;
    bool mRestartSound = false;
    float mPreviousProgress = 0.0f;
};

}  // namespace GR4
}  // namespace vdl

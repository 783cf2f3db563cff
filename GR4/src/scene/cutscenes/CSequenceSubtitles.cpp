// The sequence's subtitles (a file of timed lines, drawn one at a time) and
// its sound track (started at its delay, the picture kept within half a
// second of it).
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "core/CSingleton.h"
#include "sound/CSoundManager.h"
#include "utils/DataReaders.h"
#include "scene/cutscenes/CSequence.h"
#include "scene/cutscenes/ICutsceneLevel.h"
#include "VdlExt/game/GameGlobals.h"
#include "VdlExt/util/ResReaders.h"
#include "VdlExt/vdlEngine/vdlEngine.h"
#include "gui/CContext.h"
#include "gui/GuiConvert.h"
#include "gui/CTextProvider.h"
#include "gui/CTranslate.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"

namespace vdl {
namespace GR4 {
namespace {

using TStr = CSequence::TStr;

// Seconds to milliseconds in single precision, truncated; below 0 (and
// NaN) 0, saturated at 2^32 - 1.
uint32_t ToMs(float seconds) { return gui::SaturateToUnsigned(seconds * 1000.0f); }

}  // namespace

void CSequence::LoadSubtitles(const res::CResLock& value) {
    const resFileId file = ReadContentFile(value, "cutscene subtitles");
    vdlEngine* engine = mLevel.GetCutsceneEngine();
    // Each early return leaves mSubtitles empty, and the sequence then plays without text.
    if (file.IsEmpty() || engine == nullptr) {
        return;
    }
    const res::CResRef ref = res::CResIdQNT<res::CBinRes>(file, &engine->mResManager).Load();
    const res::CResLock root(ref);
    const res::CResLock list = root.Type() == res::eDict ? root(TStr("subtitles")) : res::CResLock();
    if (list.Type() != res::eArray) {
        return;
    }
    const uint32_t count = list.Size() < kMaxSubtitles ? list.Size() : kMaxSubtitles;
    mSubtitles.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const res::CResLock line = list[i];
        mSubtitles.emplace_back();
        TSubtitle& subtitle = mSubtitles.back();
        const float start = ReadFiniteReal(line(TStr("start")), 0.0f);
        // A line without an end lasts two seconds.
        const float end = ReadFiniteReal(line(TStr("end")), start + 2.0f);
        subtitle.start = ToMs(start);
        // A line from 1.5 s to 4 s is stored as start 1500 and duration 2500. An end before the
        // start gives duration 0, and such a line is never drawn.
        subtitle.duration = ToMs(end - start);
        subtitle.message = ReadStrId(line(TStr("message")), TStr());
    }
}

void CSequence::LoadSoundTrack(const res::CResLock& value) {
    resFileId file;
    float delay = 0.0f;
    // The value is either a file reference alone, with no delay, or a dictionary that can add
    // "time_delay" in seconds.
    if (value.Type() == res::eDict) {
        file = ReadContentFile(value(TStr("file")), "cutscene sound track");
        delay = ReadFiniteReal(value(TStr("time_delay")), 0.0f);
    } else {
        file = ReadContentFile(value, "cutscene sound track");
    }
    if (file.IsEmpty()) {
        return;
    }
    CSoundManager& sound = CSingleton<CSoundManager>::Get();
    // Loading a second track drops the registration of the first, whose id is about to be
    // overwritten.
    if (mSoundTrack != kNone) {
        sound.UnregisterSound(mSoundTrack);
    }
    file = SpokenSoundFile(file);
    mSoundTrack = sound.RegisterSound(file);
    mTimeDelay = delay;
    std::printf("cutscene %s: sound track %s\n", mName.GetText(), file.GetFullNameNoCopy());
}

bool CSequence::CreateText(const char* text, gfxGuiSpriteDesc& desc) const {
    vdlEngine* engine = mLevel.GetCutsceneEngine();
    gui::CContext* context = engine != nullptr ? engine->mGuiContext : nullptr;
    if (text == nullptr || context == nullptr || context->mTextProvider == nullptr) {
        // Without text or a text provider `desc` is left untouched, and the result tells whether
        // it already had a texture.
        return bool(desc.mTexture);
    }
    gui::CTextProvider& provider = *context->mTextProvider;
    provider.SetFont(0);
    const GVec2<int> box = gIpadVersion ? GVec2<int>(840, 120) : GVec2<int>(420, 60);
    const gui::CTextGen generator =
        provider.CreateTextGen(text, box, gui::eTextAlignCenter, gui::eTextEffectStroke, nullptr);
    desc = generator.CreateSprite(context, false);
    return bool(desc.mTexture);
}

void CSequence::UpdateSubtitles(float seconds) {
    // The batch is rebuilt on each call with at most one sprite, so every early return below means
    // no text on screen.
    mTextBatch.Clear();
    mTextBatch.SetMode(gfxGuiSpriteBatchObj::eBlendAlpha, false);
    if (mCurrentSubtitle < 0 || uint32_t(mCurrentSubtitle) >= mSubtitles.size()) {
        return;
    }
    const uint64_t now = ToMs(std::isfinite(seconds) ? seconds : 0.0f);
    for (uint32_t i = uint32_t(mCurrentSubtitle); i < mSubtitles.size(); ++i) {
        // Steps the index once for each line that has ended, which finds the right line only if
        // the file lists them in time order. With ends at 2000 and 4000 and now at 3000, one line
        // is counted and the index goes from 0 to 1. It never moves back until Play resets it. The
        // sum is 64-bit because start plus duration can exceed 32 bits.
        if (uint64_t(mSubtitles[i].start) + mSubtitles[i].duration < now) {
            ++mCurrentSubtitle;
        }
    }
    if (uint32_t(mCurrentSubtitle) >= mSubtitles.size()) {
        return;
    }
    TSubtitle& subtitle = mSubtitles[uint32_t(mCurrentSubtitle)];
    // The start is included and the end is not: start 1500 with duration 2500 is drawn from 1500
    // to 3999.
    if (now < subtitle.start || now >= uint64_t(subtitle.start) + subtitle.duration) {
        return;
    }
    // The sprite is built when its line is first due and reused on later calls. The previous
    // line's sprite is released at that point.
    if (!subtitle.sprite.mTexture) {
        vdlEngine* engine = mLevel.GetCutsceneEngine();
        const char* text = engine != nullptr && engine->mTranslate != nullptr && !subtitle.message.IsEmpty()
                               ? engine->mTranslate->Translate(subtitle.message)
                               : nullptr;
        CreateText(text, subtitle.sprite);
        if (mCurrentSubtitle > 0) {
            mSubtitles[uint32_t(mCurrentSubtitle) - 1].sprite = gfxGuiSpriteDesc();
        }
        if (!subtitle.sprite.mTexture) {
            return;
        }
    }
    // Centres the text on 295 but keeps its top at 270 or below: a height of 40 gives 275, while
    // 60 would give 265 and is held at 270. On the iPad layout 275 becomes 660.
    float y = 295.0f - 0.5f * subtitle.sprite.mHeight;
    if (y < 270.0f) {
        y = 270.0f;
    }
    const GVec2<float> position = gIpadVersion ? GVec2<float>(64.0f, 2.4f * y) : GVec2<float>(30.0f, y);
    gfxGuiSprite sprite = mTextBatch.CreateSprite();
    if (sprite.IsEmpty()) {
        return;
    }
    sprite.Init(position, subtitle.sprite, 0.0f, GVec4<float>(1.0f, 1.0f, 1.0f, 1.0f), GVec2<float>(1.0f, 1.0f));
    mTextBatch.Add(sprite, false);
}

void CSequence::OnUpdate() {
    CSoundManager& sound = CSingleton<CSoundManager>::Get();
    const bool validShot = mCurrentShot >= 0 && uint32_t(mCurrentShot) < mShots.size();
    // The picture's time on the sound's clock: 5 s into the timeline with a delay of 2 s is 3 s
    // into the track. It is negative until the delay has passed.
    const float t = validShot ? GetShotAbsoluteTime(mCurrentShot) - mTimeDelay : 0.0f;
    if (mPlayingSound != kNone) {
        const float s = sound.GetSoundCurrentTime(mPlayingSound);
        // The picture follows the sound. At t = 3.0 and s = 3.8 with a delay of 2 s, the gap of
        // 0.8 moves the picture to 5.8 s on the timeline; gaps up to 0.5 s are left alone.
        if (std::isfinite(s) && std::fabs(t - s) > 0.5f) {
            const TShotTime at = GetShotFromAbsoluteTime(s + mTimeDelay);
            // The jump needs a sound that is really running and never goes to an earlier shot,
            // though it may move back within the current one.
            if (sound.IsSoundPlaying(mPlayingSound) && s > 0.0f && validShot &&
                int64_t(at.shot) >= int64_t(mCurrentShot)) {
                PlayShot(at.shot, at.time);
            }
        }
    }
    if (mRestartSound) {
        // After UnPause the old instance is still there and has to end before a new one starts at
        // t.
        if (mPlayingSound != kNone) {
            sound.StopSound(mPlayingSound);
        }
        mPlayingSound = kNone;
        if (mSoundTrack == kNone) {
            // Nothing to start.
            mRestartSound = false;
            return;
        }
    } else if (mPlayingSound != kNone || mSoundTrack == kNone) {
        return;
    }
    // mRestartSound stays set here, so a later call starts the track once the delay is over.
    if (t < 0.0f) {
        return;
    }
    // Starting at t and not at 0 keeps a track that begins late, or after a pause, in step with
    // the picture.
    mPlayingSound = sound.PlaySound(mSoundTrack, TStr("cutscene"), TStr(), t);
    if (mPlayingSound != kNone) {
        sound.SetSoundVolume(mPlayingSound, 1.0f);
        sound.SetSoundLoop(mPlayingSound, false);
        std::printf("cutscene %s: sound track started at %.3f s\n", mName.GetText(), double(t));
    }
    // Cleared even when PlaySound gave kNone. The next call then tries again, because there is a
    // track but no playing sound.
    mRestartSound = false;
}

}  // namespace GR4
}  // namespace vdl

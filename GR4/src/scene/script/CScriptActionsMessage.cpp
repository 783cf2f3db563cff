/*
 * Shows radio messages with their voice lines, asks the player a question through a message box,
 * and runs a countdown on the HUD. Load turns the script's dictionary into strings, sounds and
 * tick counts; Update then moves the action on by one tick per call until it sets eCompleted. The
 * message action registers its voice files in Load, plays them in Update and gives both back
 * through ReleaseSound, on completion or in the destructor. The question passes text and answer
 * through the level's settings, so it can poll for the answer without blocking.
 */
#include "scene/script/CScriptActionsMessage.h"

#include <cctype>
#include <string>

#include "core/CSingleton.h"
#include "entity/CEntityState.h"
#include "utils/DataReaders.h"
#include "scene/CHUD.h"
#include "scene/script/IScriptLevel.h"
#include "VdlExt/game/GameGlobals.h"
#include "VdlExt/util/ResReaders.h"
#include "krt/io/CFileId.h"
#include "krt/io/CFileSystem.h"
#include "sound/CSoundManager.h"

namespace vdl {
namespace GR4 {
namespace {

constexpr uint32_t kNoSound = CSoundManager::kNone;

// Clamps to the range of int32_t, because casting a float outside it is undefined. The negated
// comparison also catches NaN, which then fails the test below zero and gives 0. Fractions are cut
// toward zero, so a time under one tick becomes 0, which ShowMsg reads as no wait.
int32_t Ticks(float seconds) {
    const float ticks = seconds * float(TICKS_PER_SECOND);
    if (!(ticks > -2147483648.0f)) {
        return ticks < 0.0f ? INT32_MIN : 0;
    }
    return ticks < 2147483647.0f ? int32_t(ticks) : INT32_MAX;
}

// Zero, negatives and NaN give 0, which Update takes as no threshold. The fraction is dropped:
// 25.9 becomes 25, and 0.5 becomes 0 and so sets no threshold either.
uint32_t Threshold(float life) {
    if (!(life > 0.0f)) {
        return 0u;
    }
    return life < 4294967295.0f ? uint32_t(life) : 0xFFFFFFFFu;
}

// The voice file when the file system has it with some bytes (in the current
// language's folder when it has one there); empty otherwise.
resFileId VoiceFile(const resFileId& given, const CScriptAction::TStr& key) {
    resFileId file = given;
    if (file.IsEmpty()) {
        // Without a given sound the text key names the file: key "Ally_01" gives
        // "sounds_ally/ally_01.wav".
        std::string path = std::string("sounds_ally/") + key.GetText() + ".wav";
        for (char& c : path) {
            c = char(std::tolower(static_cast<unsigned char>(c)));
        }
        file = resFileId(path.c_str());
    }
    krt::io::CFileSystem* files = krt::io::CFileSystem::GetInstance();
    if (file.IsEmpty() || !IsSafeContentReference(file) || files == nullptr ||
        files->GetFileSize(krt::io::CFileId(file.GetFullNameNoCopy())) == 0) {
        return resFileId();
    }
    return SpokenSoundFile(file);
}

}  // namespace

// The playing instance goes before the registered sound it plays. Both ids end at -1, so a second
// call does nothing.
void CScriptAction_ShowMsg::TMessage::ReleaseSound() {
    CSoundManager* sounds = CSingleton<CSoundManager>::GetPointer();
    if (sounds != nullptr) {
        if (instance != -1) {
            sounds->RemoveSound(uint32_t(instance));
        }
        if (sound != -1) {
            sounds->UnregisterSound(uint32_t(sound));
        }
    }
    instance = -1;
    sound = -1;
}

CScriptAction_ShowMsg::~CScriptAction_ShowMsg() {
    for (TMessage& message : mMessages) {
        message.ReleaseSound();
    }
}

bool CScriptAction_ShowMsg::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                 IScriptLevel& level) {
    if (!CScriptAction::Load(name, type, dict, level)) {
        return false;
    }
    const res::CResLock ally = dict(TStr("ally"));
    mSpeaker = IsName(ally) ? ReadStrId(ally, TStr()) : TStr();
    const bool skippable = ReadBool(dict(TStr("Skippable")), false);
    const resFileId sound = ReadResFileId(dict(TStr("sound")), resFileId());
    const res::CResLock msg = dict(TStr("msg"));
    if (IsName(msg)) {
        TMessage message;
        message.text = ReadStrId(msg, TStr());
        mMessages.push_back(message);
    } else if (msg.Type() == res::eArray) {
        const res::CResLock waits = dict(TStr("wait"));
        const res::CResLock lives = dict(TStr("ally_life"));
        const uint32_t count = msg.Size();
        mMessages.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            TMessage message;
            message.text = ReadStrId(msg[i], TStr());
            // "wait" and "ally_life" are matched to "msg" by position and may be shorter; a
            // message past the end of both keeps 0 and 0 and is due at once.
            if (waits.Type() == res::eArray && i < waits.Size()) {
                message.waitTick = Ticks(ReadReal(waits[i], 0.0f));
            }
            if (lives.Type() == res::eArray && i < lives.Size()) {
                message.lifeThreshold = Threshold(ReadReal(lives[i], 0.0f));
            }
            mMessages.push_back(message);
        }
    }
    for (TMessage& message : mMessages) {
        message.skippable = skippable;
        const resFileId voice = VoiceFile(sound, message.text);
        if (voice.IsEmpty()) {
            continue;
        }
        const uint32_t id = CSingleton<CSoundManager>::Get().RegisterSound(voice);
        if (id == kNoSound) {
            continue;
        }
        message.sound = int32_t(id);
        message.voice = voice;
        const res::CResLock tag = dict(TStr("tag"));
        message.soundTag = IsName(tag) ? ReadStrId(tag, TStr("ally_chatter")) : TStr("ally_chatter");
    }
    return true;
}

void CScriptAction_ShowMsg::Update() {
    IScriptLevel& level = *GetLevel();
    const CEntity speaker = !mSpeaker.IsEmpty() ? level.FindEntity(mSpeaker) : level.GetAllyEntity();
    // Stays 0 without a speaker, so a message with a life threshold is then due at once.
    float life = 0.0f;
    GVec3<float> position(0.0f, 0.0f, 0.0f);
    if (speaker) {
        life = speaker.GetState().GetLife();
        position = speaker.GetState().GetPhyPosQuat().mPos;
    } else if (const CEntity player = level.GetPlayerEntity()) {
        position = player.GetState().GetPhyPosQuat().mPos;
    }
    CSoundManager* sounds = CSingleton<CSoundManager>::GetPointer();
    bool waiting = false;
    for (TMessage& message : mMessages) {
        // A shown message just needs its voice kept at the speaker's position, and released as
        // soon as it has played out.
        if (message.shown) {
            if (message.instance != -1 && sounds != nullptr) {
                if (sounds->IsSoundPlaying(uint32_t(message.instance))) {
                    sounds->SetSoundPosition(uint32_t(message.instance), position);
                } else {
                    message.ReleaseSound();
                }
            }
            continue;
        }
        // mTicks starts at 0 and grows by one in each call, so the equality cannot be stepped
        // over: a waitTick of 60 matches in the 61st call.
        const bool timed = message.waitTick != 0 && uint32_t(message.waitTick) == mTicks;
        const bool hurt = message.lifeThreshold != 0 && life <= float(message.lifeThreshold);
        // With both conditions set, the first to be met shows the message.
        const bool due = (message.waitTick == 0 && message.lifeThreshold == 0) || timed || hurt;
        if (!due) {
            waiting = true;
            continue;
        }
        const int32_t shownFor =
            level.GetHud().Messages().Add(message.skippable, message.text, message.duration, CHUDMessages::eMessageAlly,
                                          0);
        // Compared with what is left of the earlier display time: with 40 ticks left, 100 raises
        // it to 100 and 30 changes nothing.
        if (shownFor > 0 && uint32_t(shownFor) > mDisplayTicks) {
            mDisplayTicks = uint32_t(shownFor);
        }
        if (message.sound != -1) {
            CSoundManager& manager = CSingleton<CSoundManager>::Get();
            const uint32_t instance = manager.PlaySound(uint32_t(message.sound), message.soundTag, TStr(), 0.0f);
            if (instance != kNoSound) {
                message.instance = int32_t(instance);
                manager.SetSoundVolume(instance, 1.0f);
                manager.SetSoundPosition(instance, position);
                level.OnVoiceLinePlayed(message.voice.GetFullNameNoCopy());
            }
        }
        message.shown = true;
    }
    ++mTicks;
    if (mDisplayTicks != 0) {
        --mDisplayTicks;
        CHUD& hud = level.GetHud();
        // A tap ends the display time, not the action: a message still waiting keeps it running.
        if (hud.Messages().TakeTap()) {
            mDisplayTicks = 0;
        }
        if (mDisplayTicks != 0) {
            return;
        }
    }
    if (!waiting) {
        for (TMessage& message : mMessages) {
            message.ReleaseSound();
        }
        SetState(eCompleted);
    }
}

bool CScriptAction_PlayerChoice::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                      IScriptLevel& level) {
    if (!CScriptAction::Load(name, type, dict, level)) {
        return false;
    }
    mMessage = ReadStrId(dict(TStr("message")), TStr());
    mTitle = ReadStrId(dict(TStr("title")), TStr());
    mSetting = ReadStrId(dict(TStr("setting")), TStr());
    return true;
}

void CScriptAction_PlayerChoice::Update() {
    IScriptLevel& level = *GetLevel();
    if (!mRaised) {
        if (GetState() != eActive) {
            return;
        }
        level.SetSettingString(TStr("msgbox_text"), mMessage.GetText());
        level.SetSettingString(TStr("msgbox_title"), mTitle.GetText());
        // Must be reset before the box is raised, since the answer is read further down in the
        // same call and an old one would count.
        level.SetSettingReal(TStr("msgbox_result"), -1.0f);
        mRaised = level.RaiseGuiAction("msgbox");
        if (!mRaised) {
            return;
        }
    }
    const float answer = level.GetSettingReal(TStr("msgbox_result"));
    // Negated so that NaN also counts as no answer yet; the box is then raised again in each call.
    if (!(answer >= 0.0f)) {
        level.RaiseGuiAction("msgbox");
        return;
    }
    if (!mSetting.IsEmpty()) {
        level.SetSettingReal(mSetting, answer);
    }
    mRaised = false;
    SetState(eCompleted);
}

bool CScriptAction_Countdown::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                   IScriptLevel& level) {
    if (!CScriptAction::Load(name, type, dict, level)) {
        return false;
    }
    mTotal = Ticks(ReadReal(dict(TStr("time")), 0.0f));
    mRemaining = mTotal;
    return true;
}

// With 2 ticks the calls show 2, 1, 0 and then -1, and the fourth completes. A time of 0 takes two
// calls, a negative one a single call.
void CScriptAction_Countdown::Update() {
    GetLevel()->GetHud().SetCountdown(mRemaining);
    if (mRemaining < 0) {
        mRemaining = 0;
        SetState(eCompleted);
    } else {
        --mRemaining;
    }
}

}  // namespace GR4
}  // namespace vdl

/*
 * Runs the mission-flow script actions: each one reads its parameters from its dictionary in Load
 * and acts on the level in a later Update. A false from Load refuses the action, so Update can
 * rely on the values Load insisted on. Update normally ends the action through SetState, but a
 * loop leaves its own state alone and a setting check may stay open over many updates. Settings
 * are written and tested through the level under the same names.
 */
#include "scene/script/CScriptActionsGameFlow.h"
#include "ids/GIDs.h"

#include "VdlExt/game/GameGlobals.h"
#include "core/CSingleton.h"
#include "progress/CAchievementsProvider.h"
#include "scene/script/CScriptMgr.h"
#include "scene/script/IScriptLevel.h"
#include "telemetry/Telemetry.h"
#include "utils/DataReaders.h"
#include "VdlExt/util/ResReaders.h"

namespace vdl {
namespace GR4 {
namespace {

// Compared with GetType() only; kTextKind of the log action has the same number but is unrelated.
constexpr EScriptActionType kVictory = 15;

}  // namespace

// Needs no Load of its own, since the type alone decides the outcome: every type other than
// kVictory fails the mission.
void CScriptAction_EndGame::Update() {
    if (GetType() == kVictory) {
        GetLevel()->OnMissionVictory();
        GetLevel()->QueueGuiAction("victory");
    } else {
        GetLevel()->OnMissionFailed();
    }
    SetState(eCompleted);
}

bool CScriptAction_Checkpoint::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                    IScriptLevel& level) {
    if (!CScriptAction::Load(name, type, dict, level)) {
        return false;
    }
    // A missing number reads as -1, and -1 refuses the action. 0 is a valid checkpoint.
    mNumber = IntFromReal(ReadReal(dict(TStr("checkpoint")), -1.0f), -1);
    return mNumber != -1;
}

void CScriptAction_Checkpoint::Update() {
    // The flag is false for checkpoint 0 alone: 0 passes (0, false), 3 passes (3, true).
    GetLevel()->SetCurrentCheckPoint(mNumber, mNumber != 0);
    SetState(eCompleted);
}

bool CScriptAction_Achievement::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                     IScriptLevel& level) {
    if (!CScriptAction::Load(name, type, dict, level)) {
        return false;
    }
    // -1 means that no achievement matched. Load refuses it, so the cast to unsigned in Update
    // never sees a negative index.
    mAchievement = CAchievementsProvider::GetAchievementByName(ReadStrId(dict(TStr("name")), TStr()));
    return mAchievement != -1;
}

void CScriptAction_Achievement::Update() {
    CSingleton<CAchievementsProvider>::Get().AchievementReached(uint32_t(mAchievement));
    SetState(eCompleted);
}

bool CScriptAction_Loop::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                              IScriptLevel& level) {
    if (!CScriptAction::Load(name, type, dict, level)) {
        return false;
    }
    const res::CResLock actions = dict(TStr("actions"));
    if (actions.Type() != res::eArray) {
        return false;
    }
    for (uint32_t i = 0; i < actions.Size(); ++i) {
        mActions.push_back(ReadStrId(actions[i], TStr()));
    }
    // Seconds become ticks here, so Update can count whole steps. At 30 ticks a second a "delay"
    // of 2 gives 60; without one it is 5 seconds.
    mDelay = IntFromReal(double(ReadReal(dict(TStr("delay")), 5.0f)) * TICKS_PER_SECOND, 5 * TICKS_PER_SECOND);
    mCountdown = mDelay;
    return true;
}

// The countdown moves only in updates that find every listed action completed; if one is running
// again, it keeps its value and goes on later. A delay of 3 goes 3, 2, 1 and relaunches in the
// third such update, while 0 or 1 relaunches in the first. The names are looked up in the script
// this action belongs to.
void CScriptAction_Loop::Update() {
    CScriptMgr& scripts = GetLevel()->GetScriptMgr();
    if (!scripts.CheckAllActionsCompleted(GetScriptIndex(), mActions)) {
        return;
    }
    if (mCountdown >= 2) {
        --mCountdown;
        return;
    }
    for (const TStr& name : mActions) {
        scripts.RelaunchAction(GetScriptIndex(), name);
    }
    mCountdown = mDelay;
}

bool CScriptAction_ChangeSetting::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                       IScriptLevel& level) {
    // The fields are read even when the base Load fails, and only its result is returned: a
    // missing "setting" or "value" does not refuse the action.
    const bool ok = CScriptAction::Load(name, type, dict, level);
    mSetting = ReadStrId(dict(TStr("setting")), TStr());
    mValue = ReadReal(dict(TStr("value")), 1.0f);
    mTemporary = ReadBool(dict(TStr("temporary")), false);
    mRestore = ReadBool(dict(TStr("restore")), false);
    return ok;
}

void CScriptAction_ChangeSetting::Update() {
    // "restore" is tested first, so it wins when "temporary" is set too, and mValue is then
    // ignored.
    if (mRestore) {
        GetLevel()->ReleaseSetting(mSetting);
    } else if (mTemporary) {
        GetLevel()->HoldSetting(mSetting, mValue);
    } else {
        GetLevel()->SetSettingReal(mSetting, mValue);
    }
    // Comes after all three branches, because the level has to take over the setting once it has
    // changed.
    GetLevel()->UpdateFromSettings();
    SetState(eCompleted);
}

bool CScriptAction_CheckSetting::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                      IScriptLevel& level) {
    const bool ok = CScriptAction::Load(name, type, dict, level);
    mSetting = ReadStrId(dict(TStr("setting")), TStr());
    mValue = ReadReal(dict(TStr("value")), 1.0f);
    // The order must match ECompare, because the index found is stored as the comparison: "less"
    // is at 3, which is eLess.
    static const TGID kWords[] = {TGID("equal"), TGID("distinct"),         TGID("greater"),
                                  TGID("less"),  TGID("greater_or_equal"), TGID("less_or_equal")};
    const TStr word = ReadStrId(dict(TStr("condition")), TStr("equal"));
    // Stays in place for an unknown word, so that the test never holds. A missing "condition"
    // reads as "equal" instead.
    mCompare = eNever;
    for (int32_t i = 0; i < 6; ++i) {
        if (word == kWords[i]) {
            mCompare = i;
        }
    }
    mCancelIfNot = ReadBool(dict(TStr("cancel_if_not")), true);
    return ok;
}

void CScriptAction_CheckSetting::Update() {
    float current = 0.0f;
    // "bullets" is not looked up as a setting: it is the player's magazine plus spare rounds, so
    // 12 and 30 compare as 42. When no count is available the value is 0, and "less" than 10 then
    // holds.
    if (mSetting == TStr("bullets")) {
        uint32_t magazine = 0, spare = 0;
        if (GetLevel()->GetPlayerBullets(&magazine, &spare)) {
            current = float(magazine) + float(spare);
        }
    } else {
        current = GetLevel()->GetSettingReal(mSetting);
    }
    bool holds = false;
    switch (mCompare) {
        case eEqual: holds = current == mValue; break;
        case eDistinct: holds = current != mValue; break;
        case eGreater: holds = current > mValue; break;
        case eLess: holds = current < mValue; break;
        case eGreaterOrEqual: holds = current >= mValue; break;
        case eLessOrEqual: holds = current <= mValue; break;
        default: break;
    }
    // With "cancel_if_not" false a failed test sets no state, so the action waits and tests again
    // at the next update. Otherwise the first failed test cancels it.
    if (holds) {
        SetState(eCompleted);
    } else if (mCancelIfNot) {
        SetState(eCancelled);
    }
}

bool CScriptAction_LogQXEvent::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                    IScriptLevel& level) {
    const bool ok = CScriptAction::Load(name, type, dict, level);
    mEvent = ReadUint32(dict(TStr("EventID")), 0u);
    mParam1 = ReadStrId(dict(TStr("param1")), TStr());
    mParam2 = ReadStrId(dict(TStr("param2")), TStr());
    return ok;
}

void CScriptAction_LogQXEvent::Update() {
    // Each text follows its own kind, so kind and text must stay in pairs.
    LogQXServer(int32_t(mEvent), kTextKind, mParam1.GetText(), kTextKind, mParam2.GetText());
    SetState(eCompleted);
}

}  // namespace GR4
}  // namespace vdl

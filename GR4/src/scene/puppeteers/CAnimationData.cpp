/*
 * Turns one dictionary entry of animation settings into links between animations, clips and
 * settings per mode, and actions timed by frame, then answers questions about them during play.
 * LoadFrom applies the entry's overrides first and its other keys second, merging into what the
 * object already holds; Inherit then fills gaps from a parent. Clip, stance and move physics are
 * kept per mode, and the lookups ask the animator which modes are set, falling back to the default
 * mode. For actions, NextDueFrame tells when something next falls due, and the trigger methods
 * pass due actions to the intention or the animator.
 */
#include <algorithm>
#include "ids/GIDs.h"
#include <cmath>
#include <cstring>
#include <strings.h>

#include "entity/CEntityIntention.h"
#include "entity/IAnimator.h"
#include "scene/CAnimationsTable.h"
#include "VdlExt/game/GameUtils.h"
#include "VdlExt/util/ResReaders.h"
#include "anm/CAnimRes.h"
#include "anm/CManager.h"

namespace vdl {
namespace GR4 {

namespace {

// The mode that receives values written without a mode and that lookups fall back to. The
// function-local static gives one lasting object, so callers may hold the reference.
const TEntityName& DefaultMode() {
    static const TGID kDefault("default");
    return kDefault;
}

// A cell that is not an identifier gives a default name instead of an error, so callers can
// compare the result with keywords without checking the type first.
TEntityName Word(const res::CResLock& cell) {
    return cell.Type() == res::eId ? cell.AsStrId(TEntityName()) : TEntityName();
}

// "others" stands for "default".
TEntityName ModeName(const res::CResLock& key) {
    // A dictionary holding both "others" and "default" therefore writes twice to the same
    // settings, in key order.
    static const TGID kOthers("others");
    const TEntityName name = Word(key);
    return name == kOthers ? DefaultMode() : name;
}

// A whole number read as unsigned: truncated, negatives 0, saturated.
uint32_t ReadFrame(const res::CResLock& cell) {
    // Worked values: the integer -5 gives 0, the real 12.9 gives 12, and the real 5e9 gives
    // 0xFFFFFFFF.
    switch (cell.Type()) {
        case res::eUInt:
            return cell.AsUnsigned(0);
        case res::eInt: {
            const int32_t v = cell.AsInt(0);
            return v < 0 ? 0u : uint32_t(v);
        }
        default: {
            const float v = ReadReal(cell, 0.0f);
            // The negated test also sends NaN to 0. As a float the upper bound is 2^32, so
            // whatever passes both tests fits the cast, which would otherwise be undefined.
            return !(v > 0.0f) ? 0u : (v >= 4294967295.0f ? 0xFFFFFFFFu : uint32_t(v));
        }
    }
}

// Merges into the links already present: a name seen before gets the new rule and other names
// stay. A cell that is not a dictionary changes nothing; emptying the set first is ParseOverride's
// job.
void ReadRules(const res::CResLock& dict, CAnimationData::TLinks& links) {
    if (dict.Type() != res::eDict) {
        return;
    }
    for (uint32_t i = 0; i < dict.Size(); ++i) {
        const res::CResLock key = dict.DictKey(i);
        if (key.Type() != res::eId) {
            continue;
        }
        const TEntityName name = Word(key);
        links[name] = CAnimationLink(name, dict.DictVal(i));
    }
}

// Ignores case. A text shorter than the prefix does not match, because the comparison meets its
// terminator first.
bool HasPrefix(const char* text, const char* prefix) {
    return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

// Keeps both the file id and the manager's reference to the animation. A cell of another type
// gives a default clip, which ParseFiles drops from lists and dictionaries through IsEmpty.
TAnimClip TAnimClip::FromCell(const res::CResLock& cell) {
    TAnimClip clip;
    if (cell.Type() == res::eFile) {
        clip.mFile = cell.AsFile(resFileId());
        clip.mRef = anmManager::GetAnim(clip.mFile);
    }
    return clip;
}

// Gives 0 when the reference does not lead to an animation resource, so callers must be ready for
// a length of zero.
uint32_t TAnimClip::GetFrameCount() const {
    const anm::CAnimRes* anim = anm::AsAnimRes(mRef.GetRes());
    return anim != nullptr ? anim->mDuration : 0u;
}

// A non-zero selector makes the choice from a random list repeatable, while 0 draws from the
// generator. With three clips, selector 7 gives index 1 and selector 3 gives index 0. Without the
// list flag the selector is ignored and the first clip is used.
TAnimClip CAnimationData::TModeSettings::GetAnimationFile(uint32_t selector, numeric::CAdditiveRandom& random) const {
    if (mFiles.empty()) {
        return TAnimClip();
    }
    if ((mFlags & eRandomList) != 0) {
        const uint32_t n = uint32_t(mFiles.size());
        const uint32_t index = selector != 0 ? selector % n : RandomUnsigned(random, 0, n - 1);
        // The bound check keeps the access inside the list whatever the generator returns.
        return mFiles[index < n ? index : 0];
    }
    return mFiles.front();
}

// Lets one setting be written either once or per mode. A dictionary is split into one call per
// identifier key; anything else, arrays included, goes whole to the default mode. That is how a
// [start, end] pair reaches ParseMovePhysics in one piece.
template <class F>
void CAnimationData::ForEachMode(const res::CResLock& cell, F&& apply) {
    if (cell.Type() != res::eDict) {
        apply(FindOrCreateModeSettings(DefaultMode()), cell);
        return;
    }
    for (uint32_t i = 0; i < cell.Size(); ++i) {
        if (cell.DictKey(i).Type() == res::eId) {
            apply(FindOrCreateModeSettings(ModeName(cell.DictKey(i))), cell.DictVal(i));
        }
    }
}

CAnimationData::TModeSettings& CAnimationData::FindOrCreateModeSettings(const TEntityName& mode) {
    // Most entries hold one mode: no tree walk for it.
    if (mModeSettings.size() == 1 && mModeSettings.begin()->first == mode) {
        return mModeSettings.begin()->second;
    }
    // Adds fresh settings when the mode is missing, so even a lookup can grow the map. The getters
    // that come through here cannot be const for that reason.
    return mModeSettings[mode];
}

// Empties the named group so that later keys start afresh instead of merging. "all" empties every
// group listed here but leaves single values such as the next link, the loop flag and the blend as
// they are. An unknown word does nothing.
void CAnimationData::ParseOverride(const TEntityName& word) {
    static const TGID kLinks("links"), kIf("if"), kIfNot("ifnot"), kEnter("enter"), kLeave("leave"),
        kActions("actions"), kMarks("marks"), kFile("file"), kAll("all");
    const bool all = word == kAll;
    if (all || word == kLinks) mLinks.clear();
    if (all || word == kIf) mIfLinks.clear();
    if (all || word == kIfNot) mIfNotLinks.clear();
    if (all || word == kEnter) mEnterLinks.clear();
    if (all || word == kLeave) mLeaveLinks.clear();
    if (all || word == kActions) mActions.clear();
    if (all || word == kMarks) mMarks.clear();
    if (all || word == kFile) {
        // The modes themselves stay, because they also carry stance and move physics. Just the
        // clips, their order and the two flags that describe the clips are reset; -1 stands for
        // "no order given".
        for (auto& mode : mModeSettings) {
            mode.second.mPriority = -1;
            mode.second.mFiles.clear();
            mode.second.mFlags &= uint8_t(~(eSingleClip | eRandomList));
        }
    }
}

void CAnimationData::ParseFiles(const res::CResLock& cell) {
    // Unlike links, files replace: clips from an earlier load go away in every mode, even in modes
    // the new value does not mention.
    ParseOverride(TEntityName("file"));
    if (cell.Type() == res::eFile) {
        TModeSettings& mode = FindOrCreateModeSettings(DefaultMode());
        mode.mFiles.push_back(TAnimClip::FromCell(cell));
        mode.mFlags |= eSingleClip;
    } else if (cell.Type() == res::eArray) {
        TModeSettings& mode = FindOrCreateModeSettings(DefaultMode());
        for (uint32_t i = 0; i < cell.Size(); ++i) {
            const TAnimClip clip = TAnimClip::FromCell(cell[i]);
            if (!clip.IsEmpty()) {
                mode.mFiles.push_back(clip);
            }
        }
        // Set even when no clip was usable. GetAnimationFile checks for an empty list before it
        // looks at the flag, so the modulo by the list size is not reached with zero.
        mode.mFlags |= eRandomList;
    } else if (cell.Type() == res::eDict) {
        for (uint32_t i = 0; i < cell.Size(); ++i) {
            const res::CResLock key = cell.DictKey(i);
            if (key.Type() != res::eId) {
                continue;
            }
            TModeSettings& mode = FindOrCreateModeSettings(ModeName(key));
            const TAnimClip clip = TAnimClip::FromCell(cell.DictVal(i));
            if (!clip.IsEmpty()) {
                mode.mFiles.push_back(clip);
            }
            mode.mFlags |= eSingleClip;
            // The key's position in the dictionary becomes its rank. For {aim: A, crouch: B}, aim
            // gets 0 and crouch 1, and the rank is consulted when the animator has both modes set.
            mode.mPriority = int32_t(i);
        }
    }
}

// Accepts three forms: an array [start, end] that turns physics on for that span, one of two words
// that also turn on cover orientation, or a plain boolean. The last two reset the span to 0 to 1.
void CAnimationData::ParseMovePhysics(const res::CResLock& cell) {
    static const TGID kCover("use_cover_orientation"), kObstacles("over_obstacles");
    auto one = [](TModeSettings& mode, const res::CResLock& value) {
        // Records that the mode states its physics at all, even when the value is false.
        // FindSetMode looks for this flag, so an explicit "off" in a set mode wins over the
        // default mode.
        mode.mFlags |= ePhysicsGiven;
        if (value.Type() == res::eArray) {
            mode.mMovePhysics = true;
            // A missing or unreadable number keeps the bound the mode already had: [0.2] moves the
            // start and leaves the end alone.
            if (value.Size() > 0) mode.mPhysicsStart = ReadReal(value[0u], mode.mPhysicsStart);
            if (value.Size() > 1) mode.mPhysicsEnd = ReadReal(value[1u], mode.mPhysicsEnd);
            return;
        }
        const TEntityName word = Word(value);
        mode.mPhysicsStart = 0.0f;
        mode.mPhysicsEnd = 1.0f;
        if (word == kCover || word == kObstacles) {
            mode.mMovePhysics = true;
            mode.mUseCoverOrientation = true;
            mode.mOverObstacles = word == kObstacles;
        } else {
            mode.mMovePhysics = ReadBool(value, false);
        }
    };
    ForEachMode(cell, one);
}

// Stand and partial are recognised by word; "crouch", "true" and other words end in the crouch
// branch. The flag is set in each case so that FindSetMode can find the mode.
void CAnimationData::ParseCrouchMode(const res::CResLock& cell) {
    static const TGID kCrouch("crouch"), kTrue("true"), kStand("stand"), kFalse("false"),
        kPartial("partial");
    auto one = [&](TModeSettings& mode, const res::CResLock& value) {
        const TEntityName word = Word(value);
        mode.mFlags |= eStanceGiven;
        if (word == kStand || word == kFalse) {
            mode.mCrouchMode = eCrouchModeStand;
        } else if (word == kPartial) {
            mode.mCrouchMode = eCrouchModePartial;
        } else {
            mode.mCrouchMode = eCrouchModeCrouch;
        }
    };
    ForEachMode(cell, one);
}

// The mode is made of two bits, 1 for blending in and 16 for blending out, so 17 is both. A word
// chooses the bits and keeps the current time, and an unknown word changes nothing. A number sets
// the time and turns both on.
void CAnimationData::ParseBlendOptions(const res::CResLock& cell) {
    static const TGID kNone("none"), kIn("in"), kOut("out"), kAlways("always");
    if (cell.Type() == res::eId) {
        const TEntityName word = Word(cell);
        if (word == kNone) mBlendMode = 0;
        else if (word == kIn) mBlendMode = 1;
        else if (word == kOut) mBlendMode = 16;
        else if (word == kAlways) mBlendMode = 17;
        return;
    }
    mBlendMode = 17;
    const float time = ReadReal(cell, 0.2f);
    // An infinite or NaN time falls back to the same 0.2 that stands in for an unreadable one.
    mBlendTime = std::isfinite(time) ? time : 0.2f;
}

void CAnimationData::ParseMarks(const res::CResLock& cell) {
    if (cell.Type() != res::eArray) {
        return;
    }
    for (uint32_t i = 0; i < cell.Size(); ++i) {
        if (cell[i].Type() == res::eId) {
            // Appends without looking for duplicates, which is harmless because GetHasMark just
            // tests for presence.
            mMarks.push_back(Word(cell[i]));
        }
    }
}

// Builds one action from its key and description, and returns false for an unknown key, whose
// action the caller must then drop. The key decides what happens, the description when and with
// which values.
bool CAnimationData::ParseAction(const TEntityName& key, const res::CResLock& description, TAction& action) const {
    struct TKey {
        const char* mKey;
        EActionClass mClass;
        int32_t mType;
    };
    // The order matters: the prefix matches below refer to entries 11 (setweapon) and 15
    // (fx_local) by index, so a new row must go at the end or those indices must change with it.
    static const TKey kKeys[] = {
        {"shoot", eActionClassIntention, eActionShoot},
        {"reload", eActionClassIntention, eActionReload},
        {"setanimation", eActionClassIntention, eActionSetAnimation},
        {"setfov", eActionClassIntention, eActionSetFov},
        {"setthirdperson", eActionClassIntention, eActionSetThirdPerson},
        {"setcameraoffset", eActionClassIntention, eActionSetCameraOffset},
        {"pickup_weapon", eActionClassIntention, eActionPickupWeapon},
        {"pickup_vehicle", eActionClassIntention, eActionPickupVehicle},
        {"swap_weapon", eActionClassIntention, eActionSwapWeapon},
        {"alert_next_stage", eActionClassIntention, eActionAlertNextStage},
        {"physics_radius", eActionClassIntention, eActionPhysicsRadius},
        {"setweapon", eActionClassIntention, eActionSetWeapon},
        {"show_destroyed_mesh", eActionClassDestroyedMesh, eActionInvalid},
        {"scope", eActionClassScope, eActionInvalid},
        {"fx_global", eActionClassGlobalEffect, eActionInvalid},
        {"fx_local", eActionClassLocalEffect, eActionInvalid},
    };
    const TKey* found = nullptr;
    for (const TKey& k : kKeys) {
        if (key == TEntityName(k.mKey)) {
            found = &k;
            break;
        }
    }
    if (found == nullptr) {
        // Reached after no exact match. A key such as "setweapon2" acts as setweapon, and one such
        // as "sound_step" acts as a local effect.
        if (HasPrefix(key.GetText(), "sound")) {
            found = &kKeys[15];
        } else if (HasPrefix(key.GetText(), "setweapon")) {
            found = &kKeys[11];
        } else {
            return false;
        }
    }
    // Clears whatever the caller's object held, so fields the description omits have their
    // defaults.
    action = TAction();
    action.mClass = found->mClass;
    action.mType = found->mType;
    const res::CResLock value = description(TEntityName("value"));
    // These two words stand for values that belong to the current weapon. Changing the class
    // postpones the lookup until the action fires, when TriggerDueActions asks the animator.
    if (action.mType == eActionSetFov && value.Type() == res::eId) {
        const TEntityName word = Word(value);
        if (word == TEntityName("weaponFOV_idle")) {
            action.mClass = eActionClassWeaponFovIdle;
        } else if (word == TEntityName("weaponFOV_aim")) {
            action.mClass = eActionClassWeaponFovAim;
        }
    }
    action.mValue = ReadReal(value, 0.0f);
    action.mPoint = ReadVec3(description(TEntityName("point")), GVec3<float>{0.0f, 0.0f, 0.0f});
    action.mName = ReadStrId(description(TEntityName("name")), TEntityName());
    const TEntityName weapon = ReadStrId(description(TEntityName("weapon")), TEntityName());
    // -1 means that no slot was named; TriggerDueActions then takes the weapon from the numeric
    // value.
    action.mWeaponSlot = weapon == TEntityName("MainWeapon")        ? 0
                         : weapon == TEntityName("SpecialWeapon")   ? 1
                         : weapon == TEntityName("PreviousWeapon")  ? 2
                                                                    : -1;
    const res::CResLock frame = description(TEntityName("frame"));
    const res::CResLock frames = description(TEntityName("frames"));
    const res::CResLock each = description(TEntityName("each"));
    // One trigger is kept, with "frame" ahead of "frames" and "frames" ahead of "each" when
    // several are present.
    if (frame.IsOk()) {
        action.mTrigger = eTriggerFrame;
        action.mTriggerFrame = ReadFrame(frame);
    } else if (frames.IsOk()) {
        action.mTrigger = eTriggerFrames;
        for (uint32_t i = 0; i < frames.Size(); ++i) {
            action.mTriggerFrames.push_back(ReadFrame(frames[i]));
        }
    } else if (each.IsOk()) {
        // The period is not known here; it is handed in as firePeriod when due frames are worked
        // out.
        if (Word(each) == TEntityName("weaponfirerate")) {
            action.mTrigger = eTriggerFireRate;
        } else {
            action.mTrigger = eTriggerEach;
            // For this trigger the field holds a period, not a frame number: "each" 10 means every
            // tenth frame.
            action.mTriggerFrame = ReadFrame(each);
        }
    }
    return true;
}

void CAnimationData::ParseActions(const res::CResLock& cell) {
    if (cell.Type() != res::eDict) {
        return;
    }
    for (uint32_t i = 0; i < cell.Size(); ++i) {
        const res::CResLock key = cell.DictKey(i);
        TAction action;
        if (key.Type() == res::eId && ParseAction(Word(key), cell.DictVal(i), action)) {
            // The dictionary's order is kept, and actions due on the same frame run in it.
            mActions.push_back(std::move(action));
        }
    }
}

void CAnimationData::LoadFrom(const res::CResLock& entry) {
    if (entry.Type() != res::eDict) {
        return;
    }
    static const TGID kOverride("override"), kFile("file"), kLinks("links"), kIf("if"), kIfNot("ifnot"),
        kEnter("enter"), kLeave("leave"), kNext("next"), kInherits("inherits"), kLoop("loop"), kPhysics("physics"),
        kTargetOffset("targetOffset"), kActions("actions"), kBlend("blend"), kCrouch("crouch"), kFrames("frames"),
        kMarks("marks"), kAutoTorso("autotorso"), kAutoWeaponAim("autoweaponaim"), kAutoHead("autohead"),
        kSyncRoots("sync_roots");
    // Overrides need a pass of their own. Handled in key order, an "override" standing after
    // "links" would wipe the links this same entry had just supplied.
    const uint32_t size = entry.Size();
    for (uint32_t i = 0; i < size; ++i) {
        if (Word(entry.DictKey(i)) != kOverride) {
            continue;
        }
        const res::CResLock words = entry.DictVal(i);
        if (words.Type() == res::eArray) {
            for (uint32_t w = 0; w < words.Size(); ++w) {
                if (words[w].Type() == res::eId) {
                    ParseOverride(Word(words[w]));
                }
            }
        } else if (words.Type() == res::eId) {
            ParseOverride(Word(words));
        }
    }
    for (uint32_t i = 0; i < size; ++i) {
        const res::CResLock keyCell = entry.DictKey(i);
        const res::CResLock value = entry.DictVal(i);
        if (keyCell.Type() == res::eId) {
            const TEntityName key = Word(keyCell);
            if (key == kFile) {
                ParseFiles(value);
            } else if (key == kLinks) {
                ReadRules(value, mLinks);
                // A "next" rule inside "links" fills the next link if none is set yet, whereas the
                // entry's own "next" key below assigns it outright. The direct key thus wins in
                // whichever order the two appear.
                if (mNextLink.IsEmpty()) {
                    const auto next = mLinks.find(kNext);
                    if (next != mLinks.end()) {
                        mNextLink = next->second;
                    }
                }
            } else if (key == kIf) {
                ReadRules(value, mIfLinks);
            } else if (key == kIfNot) {
                ReadRules(value, mIfNotLinks);
            } else if (key == kEnter) {
                ReadRules(value, mEnterLinks);
            } else if (key == kLeave) {
                ReadRules(value, mLeaveLinks);
            } else if (key == kNext) {
                mNextLink = CAnimationLink(kNext, value);
            } else if (key == kInherits) {
                if (value.Type() == res::eId) {
                    mInherits = Word(value);
                }
            } else if (key == kLoop) {
                mLoop = ReadBool(value, false);
            } else if (key == kPhysics) {
                ParseMovePhysics(value);
            } else if (key == kTargetOffset) {
                mTargetOffset = ReadVec3(value, GVec3<float>{0.0f, 0.0f, 0.0f});
            } else if (key == kActions) {
                ParseActions(value);
            } else if (key == kBlend) {
                ParseBlendOptions(value);
            } else if (key == kCrouch) {
                ParseCrouchMode(value);
            } else if (key == kFrames) {
                mFrames = ReadFrame(value);
            } else if (key == kMarks) {
                ParseMarks(value);
            } else if (key == kAutoTorso) {
                mAutoTorso = ReadBool(value, false);
            } else if (key == kAutoWeaponAim) {
                mAutoWeaponAim = ReadBool(value, false);
            } else if (key == kAutoHead) {
                mAutoHead = ReadBool(value, false);
            } else if (key == kSyncRoots) {
                mSyncRoots = ReadBool(value, false);
            }
        }
        // After the first key at least one mode exists, so an entry with any content has a mode to
        // list in FillAvailableModes.
        if (mModeSettings.empty()) {
            FindOrCreateModeSettings(DefaultMode());
        }
    }
}

// Copies ordinary, enter and leave links from the parent; the if and ifnot links, actions, clips
// and other settings are not inherited. The parent should have its own inherited links by then,
// since just what it holds at this moment is copied.
void CAnimationData::Inherit(const CAnimationData* parent) {
    if (parent != nullptr && parent != this) {
        for (TLinks CAnimationData::*links : {&CAnimationData::mLinks, &CAnimationData::mEnterLinks,
                                              &CAnimationData::mLeaveLinks}) {
            // Inserting does not replace an existing key, so a link the child defines itself wins
            // over the parent's.
            for (const auto& link : parent->*links) {
                (this->*links).insert(link);
            }
        }
    }
    // Cleared even when there was no parent, which marks the inheritance as dealt with.
    mInherits = TEntityName();
}

// Appends to the caller's list without clearing it or removing duplicates, so a name can occur
// more than once.
void CAnimationData::FillAvailableModes(std::vector<TEntityName>* modes) const {
    if (modes == nullptr) {
        return;
    }
    for (const auto& link : mEnterLinks) modes->push_back(link.first);
    for (const auto& link : mLeaveLinks) modes->push_back(link.first);
    for (const auto& mode : mModeSettings) modes->push_back(mode.first);
}

// With one mode or none the animator is not asked. Otherwise the set modes are walked in map
// order: a random list or an unranked single clip ends the search at once, while ranked clips
// compete until the end. If no set mode offers clips, the default mode answers.
TAnimClip CAnimationData::GetAnimationFile(const IAnimator& animator, uint32_t selector,
                                           numeric::CAdditiveRandom& random) {
    if (mModeSettings.size() <= 1) {
        return FindOrCreateModeSettings(DefaultMode()).GetAnimationFile(selector, random);
    }
    const TModeSettings* best = nullptr;
    for (const auto& entry : mModeSettings) {
        const TModeSettings& mode = entry.second;
        if (!animator.IsModeSet(entry.first)) {
            continue;
        }
        if ((mode.mFlags & eRandomList) != 0) {
            return mode.GetAnimationFile(selector, random);
        }
        if ((mode.mFlags & eSingleClip) != 0) {
            // A negative priority means the clip did not come from a dictionary of modes, so there
            // is no rank to compare.
            if (mode.mPriority < 0) {
                return mode.GetAnimationFile(selector, random);
            }
            if (best == nullptr || TModeSettings::SortByPriorityLevel(&mode, best)) {
                best = &mode;
            }
        }
    }
    if (best != nullptr) {
        return best->GetAnimationFile(selector, random);
    }
    return FindOrCreateModeSettings(DefaultMode()).GetAnimationFile(selector, random);
}

// Finds the first mode, in map order, that both states the wanted setting and is set on the
// animator. Without an animator, or with a single mode, the default settings are used directly.
CAnimationData::TModeSettings& CAnimationData::FindSetMode(const IAnimator* animator, uint8_t flag) {
    const TEntityName& fallback = DefaultMode();
    if (mModeSettings.size() > 1 && animator != nullptr) {
        TModeSettings* found = nullptr;
        for (auto& entry : mModeSettings) {
            if ((entry.second.mFlags & flag) != 0 && animator->IsModeSet(entry.first)) {
                return entry.second;
            }
            if (entry.first == fallback) {
                // Remembers the default mode in passing, which saves a second search when no mode
                // matches.
                found = &entry.second;
            }
        }
        if (found != nullptr) {
            return *found;
        }
    }
    return FindOrCreateModeSettings(fallback);
}

ECrouchMode CAnimationData::GetCrouchMode(const IAnimator* animator) {
    return FindSetMode(animator, eStanceGiven).mCrouchMode;
}

// Each output pointer may be null. The outputs are written even when the result is false, so the
// caller must check the result before using the span.
bool CAnimationData::GetMovePhysics(const IAnimator* animator, float* start, float* end, bool* useCoverOrientation,
                                    bool* overObstacles) {
    const TModeSettings& mode = FindSetMode(animator, ePhysicsGiven);
    if (start != nullptr) *start = mode.mPhysicsStart;
    if (end != nullptr) *end = mode.mPhysicsEnd;
    if (useCoverOrientation != nullptr) *useCoverOrientation = mode.mUseCoverOrientation;
    if (overObstacles != nullptr) *overObstacles = mode.mOverObstacles;
    return mode.mMovePhysics;
}

bool CAnimationData::GetHasMark(const TEntityName& mark) const {
    return std::find(mMarks.begin(), mMarks.end(), mark) != mMarks.end();
}

// Compares the exact frame and does not fold it into a loop; the eTriggerFrames case of
// NextDueFrame treats the list the same way.
bool CAnimationData::TAction::IsDueInFrames(uint32_t frame) const {
    return std::find(mTriggerFrames.begin(), mTriggerFrames.end(), frame) != mTriggerFrames.end();
}

// Gives the first due frame strictly after the given one. "None" is 2^32, one past the largest
// 32-bit frame, and the 64-bit result keeps sums near that limit from wrapping.
uint64_t CAnimationData::TAction::NextDueFrame(uint32_t frame, uint32_t loopLength, uint32_t firePeriod) const {
    constexpr uint64_t kNone = uint64_t{1} << 32;
    // The first multiple of `period` past the frame.
    const auto nextMultiple = [frame](uint32_t period) {
        // With a period of 5, frame 12 gives (2 + 1) * 5 = 15 and frame 15 gives 20. A period of 0
        // is never due, which also avoids the division by zero.
        return period != 0 ? (uint64_t(frame) / period + 1u) * period : kNone;
    };
    switch (mTrigger) {
        case eTriggerFrame: {
            if (loopLength == 0) {
                return mTriggerFrame > frame ? uint64_t(mTriggerFrame) : kNone;
            }
            // The position within the loop stays below its length, so such a trigger is never
            // reached.
            if (mTriggerFrame >= loopLength) {
                return kNone;
            }
            const uint32_t phase = frame % loopLength;
            // Loop 30, trigger 10, frame 45: the phase is 15, the trigger has passed, so 10 + 30 -
            // 15 = 25 frames remain and the result is 70. With the phase exactly on the trigger, a
            // full loop is added.
            const uint32_t ahead = mTriggerFrame > phase ? mTriggerFrame - phase : mTriggerFrame + loopLength - phase;
            return uint64_t(frame) + ahead;
        }
        case eTriggerEach:
            return nextMultiple(mTriggerFrame);
        case eTriggerFrames: {
            uint64_t next = kNone;
            // The list is in the order it was written, not sorted, so it has to be scanned to the
            // end.
            for (uint32_t f : mTriggerFrames) {
                if (f > frame && f < next) next = f;
            }
            return next;
        }
        case eTriggerFireRate:
            return nextMultiple(firePeriod);
        default:
            return kNone;
    }
}

uint32_t CAnimationData::NextDueFrame(uint32_t frame, uint32_t loopLength, uint32_t firePeriod) const {
    // Starting from the largest 32-bit value caps the 2^32 of "none", so the cast at the end loses
    // nothing. The caller reads 0xFFFFFFFF as nothing due.
    uint64_t next = 0xFFFFFFFFu;
    for (const TAction& action : mActions) {
        next = std::min(next, action.NextDueFrame(frame, loopLength, firePeriod));
    }
    return uint32_t(next);
}

void CAnimationData::TriggerActions(IAnimator& animator, uint32_t frame, uint32_t loopLength,
                                    CEntityIntention& intention) const {
    // Leaves before the animator is asked for the fire period, which an animation without actions
    // does not need.
    if (mActions.empty()) {
        return;
    }
    // No action changes the weapon's fire period.
    TriggerActions(animator, frame, loopLength, animator.GetWeaponFirePeriod(), intention);
}

// Expects the caller to have found the action at `first` due already: that one runs without a
// test, and those after it are tested one by one.
void CAnimationData::TriggerDueActions(IAnimator& animator, size_t first, uint32_t frame, uint32_t loopLength,
                                       uint32_t firePeriod, CEntityIntention& intention) const {
    for (size_t i = first; i < mActions.size(); ++i) {
        const TAction& action = mActions[i];
        if (i != first && !action.IsDue(frame, loopLength, firePeriod)) {
            continue;
        }
        switch (action.mClass) {
            case eActionClassIntention: {
                const EActionType type = EActionType(action.mType);
                // Read the aim before AddAction can move the action list.
                const GVec3<float>* aim = intention.GetAction(eActionAimAt).Get<GVec3<float>>();
                const GVec3<float>* look = intention.GetAction(eActionLookAt).Get<GVec3<float>>();
                const bool hasPoint = aim != nullptr || look != nullptr;
                // Copied by value because the two pointers lead into the intention's actions. Aim
                // is preferred over look when both exist.
                const GVec3<float> point = aim != nullptr ? *aim : (look != nullptr ? *look : GVec3<float>{});
                ::vdl::GR4::TAction& added = intention.AddAction(type);
                switch (type) {
                    case eActionPhysicsRadius:
                    case eActionSetFov:
                    case eActionSetThirdPerson:
                        added.mPayload = action.mValue;
                        break;
                    case eActionSetCameraOffset:
                        added.mPayload = action.mPoint;
                        break;
                    case eActionShoot:
                        // With neither aim nor look, the shot is added without a point rather than
                        // with a made-up origin.
                        if (hasPoint) {
                            added.mPayload = point;
                        }
                        break;
                    case eActionSetWeapon: {
                        TWeaponSet set;
                        // The two sources are told apart by mSlotGiven: true goes with the number
                        // from the description, false with 0, 1 or 2 from a named weapon.
                        if (action.mWeaponSlot == -1) {
                            set.mSlotGiven = true;
                            const float v = action.mValue;
                            // Infinity and NaN become 0 and large values saturate: 3e9 gives
                            // 2147483647. The upper bound is 2^31 as a float, hence >=, since that
                            // value itself would not fit the cast.
                            set.mValue = !std::isfinite(v) ? 0
                                         : v >= 2147483647.0f  ? 2147483647
                                         : v <= -2147483648.0f ? int32_t(-2147483647 - 1)
                                                               : int32_t(v);
                        } else {
                            set.mSlotGiven = false;
                            set.mValue = action.mWeaponSlot;
                        }
                        added.mPayload = set;
                        break;
                    }
                    case eActionSetAnimation:
                        added.mPayload = action.mName;
                        break;
                    // The remaining types, such as reload or swap_weapon, carry no payload of
                    // their own; adding the action is the whole effect.
                    default:
                        break;
                }
                break;
            }
            case eActionClassLocalEffect:
                animator.StartLocalEffect(action.mName);
                break;
            case eActionClassGlobalEffect:
                animator.StartGlobalEffect(action.mName);
                break;
            case eActionClassDestroyedMesh:
                animator.ShowDestroyedMesh();
                break;
            case eActionClassScope:
                animator.SetScopeView(action.mValue > 0.0f);
                break;
            case eActionClassWeaponFovIdle:
                // Asked for at the moment of firing, so the value follows the animator's state
                // then and not the state at load time.
                intention.AddAction(eActionSetFov).mPayload = animator.GetWeaponFovIdle();
                break;
            case eActionClassWeaponFovAim:
                intention.AddAction(eActionSetFov).mPayload = animator.GetWeaponFovAim();
                break;
        }
    }
}

}  // namespace GR4
}  // namespace vdl

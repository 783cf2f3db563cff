/*
 * Moves the player through the campaign by rewriting reals in the settings store, and reports
 * outcomes as actions through a callback. No copy of the position is kept, so each call reads the
 * store afresh and sees changes made elsewhere. Operations write their settings before raising an
 * action, so its handler finds the new position. Level indexes come from the slider rule, while
 * checkpoints and counters are truncated to integers.
 */
#include "progress/CCampaign.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "ids/GIDs.h"
#include "VdlExt/gui/CSliderChooser.h"
#include "gui/CSettings.h"

namespace vdl {
namespace GR4 {

namespace {

// Actions of the campaign operations that the shared table does not hold.
TGID gid_SetFirstLevel_done("SetFirstLevel_done");
TGID gid_SetNextLevel_done("SetNextLevel_done");
TGID gid_SetNextSubLevel_done("SetNextSubLevel_done");
TGID gid_EndOfLite("EndOfLite");
TGID gid_EndOfGame("EndOfGame");
TGID gid_FIRST_TIME("FIRST_TIME");
TGID gid_ONGOING("ONGOING");
TGID gid_NEW_MISSION("NEW_MISSION");

// The integer part of a setting, held in the 32-bit range (NaN gives 0).
int64_t IntegerPart(float value) {
    if (std::isnan(value)) return 0;
    // As a float this limit rounds up to 2147483648; the two clamps also catch the infinities, so
    // the final cast stays in range.
    if (value >= 2147483647.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return int64_t(value);
}

TGID gid_play_caption("play_caption");
// CheckCampaignStatus compares captions by address, so PlayCaption must return these very pointers
// and not copies of the text.
constexpr const char* kPlayCaption = "menu.play";
constexpr const char* kContinueCaption = "menu.continue";

}  // namespace

CCampaign::CCampaign(gui::CSettings& settings, TRaise raise, TSave save)
    : mSettings(settings), mRaise(std::move(raise)), mSave(std::move(save)) {}

float CCampaign::Get(const TStr& key) const { return mSettings.GetTReal(key); }

void CCampaign::Set(const TStr& key, float value) { mSettings.SetTReal(key, value); }

void CCampaign::Raise(const TStr& action) const {
    // An empty callback is allowed; the action is then dropped.
    if (mRaise) mRaise(action);
}

void CCampaign::SetFirstLevel() {
    Set(gid_checkpoint, -1.0f);
    Set(gid_current_level, 0.0f);
    Set(gid_current_sublevel, 0.0f);
    Raise(gid_SetFirstLevel_done);
}

void CCampaign::SetNextLevel(uint32_t levelCount, bool lite) {
    const float current = Get(gid_current_level);
    Set(gid_last_level, current);
    const uint32_t index = gui::CSliderChooser::PositionToIndex(current, levelCount);
    // The zero test comes first because levelCount - 1 would wrap to 4294967295; with no levels
    // the call ends as after the last level.
    if (levelCount > 0 && index < levelCount - 1) {
        Set(gid_checkpoint, -1.0f);
        Set(gid_current_sublevel, 0.0f);
        Set(gid_current_level, current + 1.0f);
        const uint32_t next = GetCurrentLevelIndex(levelCount);
        // Only ever raises the mark, so replaying an early level does not lock later ones again.
        if (IntegerPart(Get(gid_max_level_played)) < int64_t(next)) Set(gid_max_level_played, float(next));
        Raise(gid_SetNextLevel_done);
    } else if (lite) {
        Raise(gid_EndOfLite);
    } else {
        Raise(gid_SetNextLevel_done);
        Raise(gid_EndOfGame);
    }
    // Comes after the actions, so settings changed by their handlers during the call are already
    // in place when saving.
    if (mSave) mSave();
}

void CCampaign::SetNextSubLevel() {
    Set(gid_checkpoint, -1.0f);
    Set(gid_current_sublevel, Get(gid_current_sublevel) + 1.0f);
    Raise(gid_SetNextSubLevel_done);
}

void CCampaign::SelectValidLevel(uint32_t levelCount) {
    const int64_t index = GetCurrentLevelIndex(levelCount);
    const int64_t played = IntegerPart(Get(gid_max_level_played));
    // If 6.25 has index 6 and the highest level played is 4, this subtracts 2 and stores 4.25.
    if (played < index) Set(gid_current_level, Get(gid_current_level) - float(index - played));
    Raise(gid_Done);
}

void CCampaign::UnlockLevels() {
    // A toggle: 5 becomes 0, and the next call makes it 99.
    Set(gid_max_level_played, Get(gid_max_level_played) == 0.0f ? 99.0f : 0.0f);
}

void CCampaign::CheckCampaignStatus(uint32_t levelCount) {
    const uint32_t index = GetCurrentLevelIndex(levelCount);
    const int64_t sublevel = IntegerPart(Get(gid_current_sublevel));
    const int64_t checkpoint = IntegerPart(Get(gid_checkpoint));
    const int64_t shots = IntegerPart(Get(gid_stat_sp_shoots));
    bool ongoing = true;
    // Only an untouched start can be a first time. With checkpoint -1 and no level completed the
    // result is "FIRST_TIME"; with 3 completed it counts as ongoing and becomes "NEW_MISSION"
    // below.
    if (index == 0 && sublevel == 0 && (checkpoint == -1 || checkpoint == 0) && shots == 0) {
        const int64_t completed = IntegerPart(Get(gid_max_level_completed));
        ongoing = !(checkpoint == -1 && completed == 0);
    }
    // A mission not begun (no checkpoint of its own to restore) is started
    // anew from its briefing, as the campaign's first one is.
    if (ongoing && sublevel == 0 && PlayCaption() != kContinueCaption) {
        Raise(gid_NEW_MISSION);
        return;
    }
    Raise(ongoing ? gid_ONGOING : gid_FIRST_TIME);
}

uint32_t CCampaign::GetCurrentLevelIndex(uint32_t levelCount) const {
    return gui::CSliderChooser::PositionToIndex(Get(gid_current_level), levelCount);
}

const char* CCampaign::PlayCaption() const {
    // As the level's load chooses the checkpoint to restore: the stored one
    // when it belongs to the current level and sub-level (both truncated).
    const int64_t checkpoint = IntegerPart(Get(gid_checkpoint));
    const bool sameLevel = IntegerPart(Get(gid_checkpoint_level)) == IntegerPart(Get(gid_current_level)) &&
                           IntegerPart(Get(gid_checkpoint_sublevel)) == IntegerPart(Get(gid_current_sublevel));
    // Checkpoint 0 counts as stored; only negative values mean there is none.
    return checkpoint >= 0 && sameLevel ? kContinueCaption : kPlayCaption;
}

void CCampaign::UpdatePlayCaption() {
    const char* caption = PlayCaption();
    if (std::strcmp(mSettings.GetString(gid_play_caption), caption) != 0) mSettings.SetString(gid_play_caption, caption);
}

}  // namespace GR4
}  // namespace vdl

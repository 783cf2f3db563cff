// The player's place in the campaign, kept as reals in the settings store:
// "current_level" (a slider position; its index is the slider rule over the
// number of campaign levels), "current_sublevel", "checkpoint" (-1: from the
// start), "last_level", "max_level_played". The front end's GUI triggers call
// these operations; each changes settings and raises the action the state
// data maps to the next state. Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "krt/strings/HashString.h"

namespace vdl {
namespace gui {
class CSettings;
}
namespace GR4 {

class CCampaign {
public:
    using TStr = krt::HashString<krt::CHStrMgrNS>;
    using TRaise = std::function<void(const TStr& action)>;
    using TSave = std::function<void()>;

    // Neither is owned; `raise` gets each action in order, `save` writes the
    // game data at once. The settings must outlive the object.
    CCampaign(gui::CSettings& settings, TRaise raise, TSave save);

    // "checkpoint" -1, "current_level" 0, "current_sublevel" 0; raises
    // "SetFirstLevel_done".
    void SetFirstLevel();
    // To the next of `levelCount` levels, opening it in "max_level_played",
    // and raises "SetNextLevel_done"; after the last level raises "EndOfLite"
    // in the lite edition, else "SetNextLevel_done" then "EndOfGame", and the
    // level stays. Stores the old "current_level" in "last_level" and saves
    // in every case.
    void SetNextLevel(uint32_t levelCount, bool lite);
    // "checkpoint" -1, "current_sublevel" + 1; raises "SetNextSubLevel_done".
    void SetNextSubLevel();
    // Pulls "current_level" back to the highest level played, keeping its
    // fraction; raises "Done".
    void SelectValidLevel(uint32_t levelCount);
    // "max_level_played" 99 when it is exactly 0, else 0; raises nothing.
    void UnlockLevels();
    // Raises "FIRST_TIME" when the campaign was never started, "NEW_MISSION"
    // when its current mission has not begun (no checkpoint of its own, on
    // its first sub-level), else "ONGOING".
    void CheckCampaignStatus(uint32_t levelCount);
    // The index of "current_level" over `levelCount` levels.
    uint32_t GetCurrentLevelIndex(uint32_t levelCount) const;
    // The main menu's Play caption, a translation key: "menu.continue" while
    // a mission is under way (a checkpoint stored for the current level and
    // sub-level, which the level's load restores), else "menu.play".
    const char* PlayCaption() const;
    // Keeps the option "play_caption" (the Play button's caption) at
    // PlayCaption(), writing it only when it changes.
    void UpdatePlayCaption();

private:
    float Get(const TStr& key) const;
    void Set(const TStr& key, float value);
    void Raise(const TStr& action) const;

    gui::CSettings& mSettings;
    TRaise mRaise;
    TSave mSave;
};

}  // namespace GR4
}  // namespace vdl

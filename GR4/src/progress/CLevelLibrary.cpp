/*
 * Holds the campaign and multiplayer levels as lists of resource files, one inner list per level,
 * and offers both to the GUI as registered lists. Load fills them from a resource. CheckSettings
 * then takes the highest level played from the settings and writes back the index of the current
 * level, which depends on how many levels were loaded. Sub-levels can also be addressed by one
 * running number across all campaign levels.
 */
#include "progress/CLevelLibrary.h"

#include <cmath>
#include <cstdio>

#include "ids/GIDs.h"
#include "VdlExt/game/GameGlobals.h"
#include "VdlExt/gui/CSliderChooser.h"
#include "VdlExt/util/ResReaders.h"
#include "gui/CSettings.h"
#include "res/CResLock.h"

namespace vdl {
namespace GR4 {

int32_t CLevelsList::GetTimeStamp() { return mLibrary.GetSettingsTimeStamp(); }

const char* CLevelsList::GetText(uint32_t index) {
    // One buffer serves every list and call, so the text must be used or copied before the next
    // call. Index 0 gives "LEVEL_01", or "LEVEL_LITE_01" in the lite edition.
    static char text[32];
    std::snprintf(text, sizeof text, gLiteVersion ? "LEVEL_LITE_%02u" : "LEVEL_%02u", index + 1);
    return text;
}

const char* CLevelsList::GetDescription(uint32_t index) {
    static char text[32];
    // Unlike the title key, the number is not padded: index 0 gives "DESC-LVL1".
    std::snprintf(text, sizeof text, gLiteVersion ? "DESC-LVL_LITE%u" : "DESC-LVL%u", index + 1);
    return text;
}

uint32_t CLevelsSingleList::GetCount() { return uint32_t(mLibrary.GetSingleLevels().size()); }

resFileId CLevelsSingleList::GetIcon(uint32_t index) {
    static char name[64];
    // The iPad test comes first, so a lite edition on iPad uses the iPad name without "lite".
    const char* format = gIpadVersion  ? "gui/tex/gr4_loading_mission_%u_image_IPAD.tex"
                         : gLiteVersion ? "gui/tex/gr4_loading_mission_lite_%u_image.tex"
                                        : "gui/tex/gr4_loading_mission_%u_image.tex";
    std::snprintf(name, sizeof name, format, index + 1);
    return resFileId(name);
}

// The highest level played is itself open, so with 0 the first level can still be chosen.
bool CLevelsSingleList::GetLocked(uint32_t index) { return index > mLibrary.GetMaxLevelPlayed(); }

uint32_t CLevelsMultiplayerList::GetCount() { return uint32_t(mLibrary.GetMultiplayerLevels().size()); }

resFileId CLevelsMultiplayerList::GetIcon(uint32_t index) {
    static char name[64];
    // Numbers have two digits here, so index 0 asks for map 01.
    std::snprintf(name, sizeof name,
                  gIpadVersion ? "gui/tex/gr4_multiplayer_mapSelection_%02u_IPAD.tex"
                               : "gui/tex/gr4_multiplayer_mapSelection_%02u.tex",
                  index + 1);
    return resFileId(name);
}

// The lists are registered before any level is loaded.
CLevelLibrary::CLevelLibrary() {
    mSingleList = new CLevelsSingleList(*this);
    gui::IListProvider::Register(Key(gid_levels), mSingleList);
    mMultiplayerList = new CLevelsMultiplayerList(*this);
    gui::IListProvider::Register(Key(gid_multiplayer_levels), mMultiplayerList);
}

CLevelLibrary::~CLevelLibrary() {
    // Only take back what is still ours: another list may have replaced a name.
    if (gui::IListProvider::GetProvider(Key(gid_levels)) == mSingleList) {
        gui::IListProvider::Unregister(Key(gid_levels));
    }
    if (gui::IListProvider::GetProvider(Key(gid_multiplayer_levels)) == mMultiplayerList) {
        gui::IListProvider::Unregister(Key(gid_multiplayer_levels));
    }
    // Deleted after the names are released, so the registry keeps no pointer to them.
    delete mSingleList;
    delete mMultiplayerList;
}

void CLevelLibrary::Load(const res::CResLock& root) {
    LoadLevels(root(Key(gid_levels_single)), &mSingleLevels);
    LoadLevels(root(Key(gid_levels_multi)), &mMultiplayerLevels);
}

// Appends to what the list holds; a missing or non-array value adds nothing. An element may be a
// single file or an array of sub-levels: [A, [B, C]] gives one level with A and one with B and C.
void CLevelLibrary::LoadLevels(const res::CResLock& array, TLevels* out) {
    if (out == nullptr || array.Type() != res::eArray) return;
    const uint32_t count = array.Size();
    out->reserve(out->size() + count);
    for (uint32_t i = 0; i < count; ++i) {
        const res::CResLock element = array[i];
        out->emplace_back();
        std::vector<resFileId>& parts = out->back();
        if (element.Type() != res::eArray) {
            parts.push_back(ReadResFileId(element, resFileId()));
            continue;
        }
        parts.reserve(element.Size());
        for (uint32_t j = 0; j < element.Size(); ++j) parts.push_back(ReadResFileId(element[j], resFileId()));
    }
}

void CLevelLibrary::CheckSettings(gui::CSettings* settings) {
    if (settings == nullptr) return;
    // Skips the work when nothing it depends on has changed. The level count belongs to the test
    // because loading levels can change the index for the same position.
    if (settings == mCheckedSettings && settings->GetRevision() == mCheckedRevision &&
        mSingleLevels.size() == mCheckedLevelCount) {
        return;
    }
    const float played = settings->GetTReal(Key(gid_max_level_played));
    // The float limit rounds to 2^32, so every value below it fits the cast; negative values and
    // NaN give 0.
    mMaxLevelPlayed = played > 0.0f ? (played >= 4294967295.0f ? 0xFFFFFFFFu : uint32_t(played)) : 0u;
    const float position = settings->GetTReal(Key(gid_current_level));
    const float stored = settings->GetTReal(Key(gid_current_level_index));
    const uint32_t index = gui::CSliderChooser::PositionToIndex(position, uint32_t(mSingleLevels.size()));
    // Written as a negated equality so that a stored NaN, which equals nothing, is also replaced.
    if (!(stored == float(index))) settings->SetTReal(Key(gid_current_level_index), float(index));
    mSettingsTimeStamp = settings->GetTimeStampValue();
    mCheckedSettings = settings;
    // Read after the write above, so that this method's own change does not count as a new
    // revision next time.
    mCheckedRevision = settings->GetRevision();
    mCheckedLevelCount = mSingleLevels.size();
}

uint32_t CLevelLibrary::GetNumSubLevels() const {
    uint32_t total = 0;
    for (const std::vector<resFileId>& level : mSingleLevels) total += uint32_t(level.size());
    return total;
}

// With levels of 2 and 3 parts, n = 3 skips the first level, becomes 1 and finds the second part
// of the second level. The pointer leads into the level table, so loading more levels may
// invalidate it.
const resFileId* CLevelLibrary::FindSubLevel(uint32_t n) const {
    for (const std::vector<resFileId>& level : mSingleLevels) {
        if (n < level.size()) return &level[n];
        n -= uint32_t(level.size());
    }
    return nullptr;
}

// A number past the last sub-level gives an empty name.
resFileId::TStr CLevelLibrary::GetSubLevelName(uint32_t n) const {
    const resFileId* file = FindSubLevel(n);
    return file != nullptr ? file->mName : resFileId::TStr();
}

resFileId CLevelLibrary::GetSubLevelFile(uint32_t n) const {
    const resFileId* file = FindSubLevel(n);
    return file != nullptr ? *file : resFileId();
}

}  // namespace GR4
}  // namespace vdl

// The found-games table ("hosts_list") and the game service name that carries
// a hosted game's settings. The name is seven tab-separated fields: host
// name, maximum players, level, time limit index, kills limit index, auto
// target, game type; browsers on the local network read the settings from it
// before they connect, so every name they find is outside input.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "VdlExt/gui/ITableProvider.h"
#include "krt/net/krtNetService.h"

namespace vdl {
namespace gui {
class CSettings;
class CTranslate;
}  // namespace gui
namespace GR4 {

class CHostsList : public gui::ITableProvider {
public:
    // Longest published service name in bytes: a DNS-SD instance label.
    static constexpr uint32_t kMaxServiceNameBytes = 63;
    static constexpr uint32_t kColumnCount = 7;

    struct TGame {
        // The full service name as found; the table shows its first field.
        std::string name;
        // Players in the game as last learned from the host.
        int32_t players = 0;
        int32_t maxPlayers = 0;
        int32_t level = 0;
        int32_t killsLimit = 0;
        int32_t timeLimit = 0;
        int32_t autoTarget = 0;
        int32_t gameType = 0;
        // Low 32 bits of the browser's service id; rows sort by it.
        int32_t serviceId = 0;
        // What joining connects to.
        krtNetServiceDesc service;
    };

    // Null settings and translations: the front end's (none without one).
    explicit CHostsList(gui::CSettings* settings = nullptr, gui::CTranslate* translate = nullptr);

    // The service name for a hosted game: the host name with bytes 0x80 to
    // 0xFF removed and tabs and other control bytes turned into spaces, cut
    // so the whole name fits kMaxServiceNameBytes, then the maximum and the
    // settings "current_multiplayer_level", "time_limit", "kills_limit",
    // "multiplayer_auto_target", "multiplayer_game_type" truncated toward
    // zero. Null settings: the front end's (all zero without one). The text
    // lives in one static buffer until the next call.
    static const char* GetNewGameName(int32_t maxPlayers, const char* hostName, const gui::CSettings* settings);
    // Fills the six numeric fields of `game` from a service name; missing
    // fields read 0. The name, players, id and service stay as they were.
    static void ParseGameName(const char* name, TGame& game);

    // Replaces the rows by copies of `count` records, sorted by service id,
    // and forces the selection onto the row of the game that the setting
    // "host" selected before (-1 when it is gone or none was selected).
    void UpdateData(const TGame* games, uint32_t count);
    const std::vector<TGame>& GetGames() const { return mGames; }

    uint32_t GetColumnCount() override { return kColumnCount; }
    uint32_t GetRowCount() override { return uint32_t(mGames.size()); }
    int32_t GetTimeStamp() override { return mTimeStamp; }
    uint32_t GetRowHeight(uint32_t row) override;
    uint32_t GetColumnWidth(uint32_t column) override;
    int32_t GetColumnYOffset(uint32_t column) override;
    gui::ETextAlignment GetColumnAlignment(uint32_t column) override;
    // Valid until the next call on this table.
    const char* GetCellText(uint32_t row, uint32_t column) override;
    resFileId GetCellIcon(uint32_t row, uint32_t column) override;
    gal::TColor GetCellColor(uint32_t row, uint32_t column) override;
    bool IsForcedSelectedOption() const override { return mForcedSelection; }
    int32_t GetForcedSelectedOption() const override { return mForcedSelectedOption; }
    void ResetForcedSelectedOption() override { mForcedSelection = false; }

private:
    gui::CSettings* Settings() const;
    const char* Translate(const char* key) const;

    std::vector<TGame> mGames;
    int32_t mTimeStamp = 0;
    bool mForcedSelection = false;
    int32_t mForcedSelectedOption = -1;
    gui::CSettings* mSettings;
    gui::CTranslate* mTranslate;
    char mText[32] = {};
};

}  // namespace GR4
}  // namespace vdl

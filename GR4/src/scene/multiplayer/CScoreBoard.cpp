/*
 * Holds one line per added player and sorts the lines again after each change, so the readers can
 * take a rank straight from the index: the first line is the winner and has the most kills. Init
 * points the three table providers at this board, and they read the lines through it whenever a
 * table is drawn. End stops adds, removals and kills, while SetPlayerScore goes on working.
 * FillNetUserScores copies the results to a singleton, where GetNetUserScore finds them without
 * the board.
 */
#include "scene/multiplayer/CScoreBoard.h"

#include <algorithm>

#include "core/CSingleton.h"
#include "scene/multiplayer/CMatchConfig.h"
#include "VdlExt/gui/CTableView.h"

namespace vdl {
namespace GR4 {

CScoreBoard::CScoreBoard() = default;

CScoreBoard::~CScoreBoard() {
    if (!mProvidersRegistered) return;
    // The registry borrows the providers: take them out before they go.
    const char* const names[] = {"scoreboard", "scoreboard_teama", "scoreboard_teamb"};
    for (int i = 0; i < 3; ++i) {
        gui::CTableView::UnregisterProvider(gui::CTableView::TName(names[i]), &mProviders[i]);
    }
}

void CScoreBoard::Init(const comGameSession& session) {
    mSession = session;
    // Provider 0 lists everyone under a title row; 1 and 2 list one team each without a title. The
    // destructor pairs names with providers by index, so its name list must keep this order.
    mProviders[0].Init(this, true, -1);
    mProviders[1].Init(this, false, 0);
    mProviders[2].Init(this, false, 1);
    // A later Init only resets the providers in place; the registry already holds their addresses,
    // so registering happens once per board.
    if (!mProvidersRegistered) {
        gui::CTableView::RegisterProvider(gui::CTableView::TName("scoreboard"), &mProviders[0]);
        gui::CTableView::RegisterProvider(gui::CTableView::TName("scoreboard_teama"), &mProviders[1]);
        gui::CTableView::RegisterProvider(gui::CTableView::TName("scoreboard_teamb"), &mProviders[2]);
        mProvidersRegistered = true;
    }
    mEnded = false;
    mScores.clear();
}

void CScoreBoard::End() { mEnded = true; }

// Works as a strict less-than for the heap calls: 5 kills and 2 deaths rank before 5 and 3, which
// rank before 4 and 0.
bool CScoreBoard::SortByScore(const TScore& a, const TScore& b) {
    if (a.kills != b.kills) return a.kills > b.kills;
    if (a.deaths != b.deaths) return a.deaths < b.deaths;
    // Every device orders a tie alike (its lines were added in its own order).
    return a.id < b.id;
}

void CScoreBoard::Sort() {
    if (mScores.size() < 2) return;
    // The heap keeps the last-ranking line at its root; sort_heap moves each
    // root behind the unsorted part, so the board ends best first.
    std::make_heap(mScores.begin(), mScores.end(), &CScoreBoard::SortByScore);
    std::sort_heap(mScores.begin(), mScores.end(), &CScoreBoard::SortByScore);
}

void CScoreBoard::AddPlayer(const krtNetInt64& id, int32_t team) {
    if (mEnded) return;
    TScore line = {0, 0, id, team, krt::HashString<krt::CHStrMgrCS>()};
    // The name is looked up only here. Without a valid session, or when the session does not list
    // the id, the line is still added with the default name.
    if (mSession.IsOk()) {
        for (const comPlayerInfo& player : mSession.Players()) {
            if (player.mPlayerId == id) {
                line.name = krt::HashString<krt::CHStrMgrCS>(player.mName);
                break;
            }
        }
    }
    mScores.push_back(line);
    Sort();
}

void CScoreBoard::RemovePlayer(const krtNetInt64& id) {
    if (mEnded) return;
    auto found = std::find_if(mScores.begin(), mScores.end(), [&](const TScore& line) { return line.id == id; });
    if (found == mScores.end()) return;
    mScores.erase(found);
    Sort();
}

void CScoreBoard::NotifyPlayerKilled(const krtNetInt64& killer, const krtNetInt64& victim) {
    if (mEnded) return;
    // Both pointers must be fetched and used before Sort, which moves lines to other places in the
    // vector. Either may be null: a killer without a line still leaves the victim his death.
    TScore* killerLine = GetPlayerScore(killer);
    TScore* victimLine = GetPlayerScore(victim);
    if (killerLine != nullptr && killer != victim) ++killerLine->kills;
    if (victimLine != nullptr) ++victimLine->deaths;
    if (killerLine != nullptr || victimLine != nullptr) Sort();
}

void CScoreBoard::SetPlayerScore(const krtNetInt64& id, uint32_t kills, uint32_t deaths) {
    // There is no test of mEnded here, so a score that arrives after End still lands and reorders
    // the board.
    TScore* line = GetPlayerScore(id);
    if (line == nullptr) return;
    line->kills = kills;
    line->deaths = deaths;
    Sort();
}

const CScoreBoard::TScore* CScoreBoard::GetPlayerScore(const krtNetInt64& id) const {
    for (const TScore& line : mScores) {
        if (line.id == id) return &line;
    }
    return nullptr;
}

CScoreBoard::TScore* CScoreBoard::GetPlayerScore(const krtNetInt64& id) {
    // The cast is sound because this object is not const. A caller who changes kills or deaths
    // through the result does not trigger a sort.
    return const_cast<TScore*>(static_cast<const CScoreBoard*>(this)->GetPlayerScore(id));
}

uint32_t CScoreBoard::GetPlayerKills(const krtNetInt64& id) const {
    const TScore* line = GetPlayerScore(id);
    return line != nullptr ? line->kills : 0;
}

const CScoreBoard::TScore* CScoreBoard::GetPlayerScore(uint32_t position, int32_t team) const {
    if (team == -1) return position < mScores.size() ? &mScores[position] : nullptr;
    uint32_t seen = 0;
    for (const TScore& line : mScores) {
        if (line.team != team) continue;
        // Positions count only the team's own lines: with teams 0, 1, 0 on the board, position 1
        // of team 0 is the third line.
        if (seen == position) return &line;
        ++seen;
    }
    return nullptr;
}

uint32_t CScoreBoard::GetPlayerCount(int32_t team) const {
    if (team == -1) return uint32_t(mScores.size());
    return uint32_t(std::count_if(mScores.begin(), mScores.end(), [&](const TScore& line) { return line.team == team; }));
}

const CScoreBoard::TScore* CScoreBoard::GetPlayerScoreByPos(uint32_t position) const {
    return position >= 1 && position <= mScores.size() ? &mScores[position - 1] : nullptr;
}

uint32_t CScoreBoard::GetPlayerPosition(const krtNetInt64& id) const {
    for (size_t index = 0; index < mScores.size(); ++index) {
        if (mScores[index].id == id) return uint32_t(index + 1);
    }
    return 0;
}

int32_t CScoreBoard::GetPlayerOffset(const krtNetInt64& id) const {
    if (mScores.size() < 2) return 0;
    const uint32_t position = GetPlayerPosition(id);
    if (position == 0) return 0;
    const uint32_t kills = mScores[position - 1].kills;
    const uint32_t other = position == 1 ? mScores[1].kills : mScores[0].kills;
    // The subtraction wraps in unsigned and turns negative in the conversion. With 12, 9 and 4
    // kills the offsets are 3, -3 and -8.
    return int32_t(kills - other);
}

uint32_t CScoreBoard::GetTotalKills() const {
    uint32_t total = 0;
    for (const TScore& line : mScores) total += line.kills;
    return total;
}

uint32_t CScoreBoard::GetTeamTotalKills(int32_t team) const {
    uint32_t total = 0;
    for (const TScore& line : mScores) total += line.team == team ? line.kills : 0u;
    return total;
}

// Lines with team -1 belong to neither sum, so a match without teams gives 0 here.
uint32_t CScoreBoard::GetTeamMaxKills() const { return std::max(GetTeamTotalKills(0), GetTeamTotalKills(1)); }

uint32_t CScoreBoard::GetMaxKills() const { return mScores.empty() ? 0u : mScores[0].kills; }

krtNetInt64 CScoreBoard::GetWinner() const { return mScores.empty() ? comPlayerIdInvalid : mScores[0].id; }

int32_t CScoreBoard::OnlineScore(const TScore& line) {
    // In 64 bits, then saturated: counts set from the wire reach 2^14 - 1
    // only, but SetPlayerScore takes any.
    const int64_t score = 10 * int64_t(line.kills) - int64_t(line.deaths);
    // One kill is worth at least 5 points: 1 kill and 8 deaths make 2, raised to 5. No kills and 3
    // deaths make -3, raised to 0, so a line's score never collides with the -1 returned for an
    // absent player.
    const int64_t floor = line.kills != 0 ? 5 : 0;
    return int32_t(std::min<int64_t>(std::max(score, floor), INT32_MAX));
}

int32_t CScoreBoard::GetPlayerOnlineScore(const krtNetInt64& id) const {
    const TScore* line = GetPlayerScore(id);
    return line != nullptr ? OnlineScore(*line) : -1;
}

void CScoreBoard::FillNetUserScores() const {
    CNetUserScores& scores = CSingleton<CNetUserScores>::Get();
    // Emptied first, so that players of an earlier match leave no scores behind.
    scores.Clear();
    for (const TScore& line : mScores) scores[line.id] = OnlineScore(line);
}

}  // namespace GR4
}  // namespace vdl

extern "C" int GetNetUserScore(int user) {
    vdl::krtNetInt64 key;
    key.Set(int64_t(user));
    return vdl::GR4::CSingleton<vdl::GR4::CNetUserScores>::Get()[key];
}

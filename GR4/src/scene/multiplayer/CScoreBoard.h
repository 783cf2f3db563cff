// The match score board: every player's kills and deaths, best first (more
// kills, then fewer deaths), on every device of a match. Each match owns its
// own (CLevelMatch, and a test's match world); the match logic calls Init
// when the match begins and End when it is over. It owns the three score
// tables, registers them with the table view at its first Init and takes
// them out when it goes. At the end of a match FillNetUserScores hands each
// player's online score to CNetUserScores, which the online layer reads
// through GetNetUserScore. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/multiplayer/CScoreProvider.h"
#include "com/comGameSession.h"
#include "dtl/map.h"
#include "krt/net/krtNetInt64.h"
#include "krt/strings/HashString.h"

namespace vdl {
namespace GR4 {

class CScoreBoard {
public:
    struct TScore {
        uint32_t kills;
        uint32_t deaths;
        krtNetInt64 id;
        int32_t team;  // 0 or 1 in a team game, else -1
        krt::HashString<krt::CHStrMgrCS> name;  // as typed: case kept
    };

    CScoreBoard();
    ~CScoreBoard();
    CScoreBoard(const CScoreBoard&) = delete;
    CScoreBoard& operator=(const CScoreBoard&) = delete;

    // Empties the board for a new match on this session.
    void Init(const comGameSession& session);
    // Freezes adds, removals and kills; the lines stay readable, and score
    // messages still apply through SetPlayerScore.
    void End();

    // A second line for an id already on the board is not refused. `team`:
    // 0 or 1 in a team match (the lobby's configuration says), else -1.
    void AddPlayer(const krtNetInt64& id, int32_t team = -1);
    void RemovePlayer(const krtNetInt64& id);
    // A suicide (killer == victim) scores a death and no kill.
    void NotifyPlayerKilled(const krtNetInt64& killer, const krtNetInt64& victim);
    void SetPlayerScore(const krtNetInt64& id, uint32_t kills, uint32_t deaths);

    const TScore* GetPlayerScore(const krtNetInt64& id) const;
    TScore* GetPlayerScore(const krtNetInt64& id);
    uint32_t GetPlayerKills(const krtNetInt64& id) const;
    // 0-based position, among all lines (team -1) or among that team's.
    const TScore* GetPlayerScore(uint32_t position, int32_t team) const;
    uint32_t GetPlayerCount(int32_t team) const;
    // 1-based; null for 0 or past the end.
    const TScore* GetPlayerScoreByPos(uint32_t position) const;
    // 1-based; 0 when absent.
    uint32_t GetPlayerPosition(const krtNetInt64& id) const;
    // The leader: its lead over the second; another: its kills less the
    // leader's. 0 with fewer than 2 lines or when absent.
    int32_t GetPlayerOffset(const krtNetInt64& id) const;
    uint32_t GetTotalKills() const;
    uint32_t GetTeamTotalKills(int32_t team) const;
    uint32_t GetTeamMaxKills() const;
    uint32_t GetMaxKills() const;
    // The first line's id; comPlayerIdInvalid for an empty board.
    krtNetInt64 GetWinner() const;
    // max(10 × kills − deaths, 5 with a kill, else 0); -1 when absent.
    int32_t GetPlayerOnlineScore(const krtNetInt64& id) const;
    void FillNetUserScores() const;

    const comGameSession& GetSession() const { return mSession; }

    // True when a ranks before b: more kills, then fewer deaths, then the
    // session ids' own order, so that the order is total and the same on
    // every device.
    static bool SortByScore(const TScore& a, const TScore& b);

private:
    friend struct CScoreBoardProbe;
    void Sort();
    static int32_t OnlineScore(const TScore& line);

    bool mEnded = false;
    std::vector<TScore> mScores;
    CScoreProvider mProviders[3];
    comGameSession mSession;
    bool mProvidersRegistered = false;
};

// The last match's online score per session id, for the online layer.
// A game singleton ("CNetUserScores").
class CNetUserScores {
public:
    static constexpr const char* kSingletonName = "CNetUserScores";

    void Clear() { mScores.destroyall(); }
    // The entry of the id, inserted as 0 when absent.
    int32_t& operator[](const krtNetInt64& id) { return mScores[id]; }

private:
    friend struct CNetUserScoresProbe;
    // Sorted by the ids' less-than.
    dtl::map<krtNetInt64, int32_t> mScores;
};

}  // namespace GR4
}  // namespace vdl

// The score of the session id whose value is `user` sign-extended to 64
// bits; an unknown user reads 0 (and gets an entry of 0).
extern "C" int GetNetUserScore(int user);

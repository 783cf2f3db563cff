// The statistics' event reports over the news module itself: each scenario's
// events as Python's sqlite3 reads them back from the module's store, in the
// order they were logged.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "level/CLevel.h"
#include "progress/CStatsProvider.h"
#include "core/CSingleton.h"
#include "scene/CWeaponLibrary.h"
#include "scene/CWeapon.h"
#include "GuiResFixture.h"
#include "QXMTX_Controller.h"
#include "QXMTX_Globals.h"
#include "TestPaths.h"
#include "telemetry/tests/RealModuleFixture.h"
#include "tests/ProgressRecorders.h"

namespace {

using namespace vdl::GR4;
using TStr = CStatsProvider::TStr;
using TMatch = CStatsProvider::TMatch;

// Each test reads events through Logged, which returns just the rows added since the previous
// call. A test therefore calls it once before its first scenario to drop whatever the setup has
// logged, and again wherever a batch of events must stay out of the next comparison.
class StatsReports : public gr4test::RealModuleFixture {
protected:
    // Rows logged since the last call: "type key1 value1 key2 value2", one a line.
    std::string Logged() {
        // Events sit in the controller's buffer until flushed; Python reads the store from a
        // separate process and would miss those still held here.
        qxmtx::gMtx.controller->FlushEventBuffer();
        const std::string path = qxmtx::gMtx.controller->store.Path();
        // The script reaches the shell inside single quotes, so it uses double quotes alone, and
        // the store's path must contain neither kind. Its last line prints "#" and the highest
        // rowid; "or 0" covers an empty table, whose max is None.
        const std::string script =
            "import sqlite3\n"
            "c = sqlite3.connect(\"" + path + "\")\n"
            "for r in c.execute(\"select eventType, eventKeyType01, eventValue01, eventKeyType02, eventValue02 "
            "from trackingdb where rowid > " + std::to_string(mSeen) + " order by session, step\"): "
            "print(\" \".join(str(v) for v in r))\n"
            "print(\"#\", c.execute(\"select max(rowid) from trackingdb\").fetchone()[0] or 0)\n";
        FILE* pipe = popen((std::string(VDL_PYTHON3) + " -c '" + script + "'").c_str(), "r");
        EXPECT_NE(pipe, nullptr);
        std::string output;
        // c is an int so that EOF stays distinct from every byte value. After a failed popen the
        // loop ends at once with empty output; a fatal ASSERT cannot be used here because the
        // method returns a string.
        for (int c; pipe != nullptr && (c = std::fgetc(pipe)) != EOF;) output.push_back(char(c));
        if (pipe != nullptr) {
            EXPECT_EQ(pclose(pipe), 0) << output;
        }
        // rfind picks the script's own closing mark even if a logged value contains "# ". With no
        // mark at all, the raw output goes back to the caller and mSeen stays as it was, so the
        // same rows are read again next time.
        const size_t mark = output.rfind("# ");
        if (mark == std::string::npos) return output;
        mSeen = std::stol(output.substr(mark + 2));
        return output.substr(0, mark);
    }
    // Highest rowid already returned. SQLite numbers rows from 1 by default, so starting at 0
    // makes the first call read them all.
    uint32_t mSeen = 0;
};

TEST_F(StatsReports, MissionStartsAndEnds) {
    Start();
    ASSERT_NE(qxmtx::gMtx.controller, nullptr);
    progresstest::StatsBinding binding;
    CStatsProvider& stats = binding.Stats();
    Logged();
    // The 30031 row ends in the mission's length in whole seconds, at 30 ticks a second with the
    // remainder dropped: 95 ticks give 3, 3600 give 120 and 29 give 0. The last value of a 30029
    // row is the checkpoint set in the loop, 2.
    struct TCase {
        const char* what;
        int32_t loadType;
        float difficulty;
        int result;  // 0 none, 1 won, 2 lost
        uint32_t ticks;
        const char* logged;
    };
    const TCase cases[] = {
        {"a new game quit without result after 95 ticks", eLoadNewGame, 2.0f, 0, 95,
         "30025 15 jungle 15 Hard\n30029 15 jungle 15 2\n30031 15 jungle 7 3\n"},
        {"a continued game won", eLoadContinue, 0.0f, 1, 3600,
         "30028 15 jungle 15 Easy\n30030 15 jungle 15 Won Game\n30031 15 jungle 7 120\n"},
        {"a restarted level lost", eRestartLevel, 1.0f, 2, 29,
         "30026 15 jungle 15 Medium\n30030 15 jungle 15 Lost Game\n30031 15 jungle 7 0\n"},
        {"the next sublevel sends no start event but its end report", eLoadNextSubLevel, 5.0f, 0, 60,
         "30029 15 jungle 15 2\n30031 15 jungle 7 2\n"},
        {"a restart from a checkpoint neither", eRestartFromCheckPoint, 5.0f, 0, 0,
         "30029 15 jungle 15 2\n30031 15 jungle 7 0\n"},
        {"the next level as a new game; no difficulty text", eLoadNextLevel, 7.0f, 0, 30,
         "30025 15 jungle 15 \n30029 15 jungle 15 2\n30031 15 jungle 7 1\n"},
    };
    // One provider runs through all the cases, so a result left over from an earlier one would
    // show: the fourth case follows a loss and must still report 30029 rather than 30030.
    for (const TCase& c : cases) {
        binding.Set("difficulty", c.difficulty);
        binding.Set("checkpoint", 2.0f);
        stats.OnMissionStart(c.loadType, TStr("jungle"));
        if (c.result == 1) stats.OnMissionVictory(c.ticks);
        if (c.result == 2) stats.OnPlayerDeath(c.ticks);
        stats.ProcessTrackingData(c.ticks);
        EXPECT_EQ(Logged(), c.logged) << c.what;
    }
}

TEST_F(StatsReports, MatchStartsAndEnds) {
    Start();
    ASSERT_NE(qxmtx::gMtx.controller, nullptr);
    progresstest::StatsBinding binding;
    CStatsProvider& stats = binding.Stats();
    Logged();

    // The session and team fields keep their defaults, which the rows show as Wifi and DeathMatch.
    TMatch wifi;
    wifi.mTimeLimitSeconds = -1;
    wifi.mKillsLimit = 25;
    // A setting of -1 is expected as Yes in row 1057, while the 0.5 of the online match below
    // reads No in 1271.
    binding.Set("multiplayer_auto_target", -1.0f);
    stats.OnMissionStart(eLoadMultiplayer, TStr("arena"), &wifi);
    EXPECT_EQ(Logged(),
              "1055 15 No 0 \n1056 15 25 0 \n1057 15 Yes 0 \n30037 15 DeathMatch 15 \n1054 15 arena 0 \n"
              "30038 15 DeathMatch 15 Wifi\n")
        << "no time limit reads No; no character for this player";
    // Two deaths by one class come out as a single row with the count 2, and the death row (1051)
    // precedes the kill row (1052). The 300 ticks become the 10 seconds in 30042.
    stats.OnMPPlayerDeath(eWeaponClassSniper, 0);
    stats.OnMPPlayerDeath(eWeaponClassSniper, 0);
    stats.OnMPPlayerKill(eWeaponClassKnife, -1, false);
    stats.OnMPConnectionError();
    stats.ProcessTrackingData(300);
    EXPECT_EQ(Logged(),
              "30040 15 DeathMatch 15 Wifi\n30042 7 10 15 Wifi\n1051 15 sniper 8 2\n1052 15 knife 8 1\n")
        << "cut by a connection error; classes with no count send nothing";

    // The kill limit is left at its default here, which reads No in row 1270, where the 25 above
    // was printed as a number.
    TMatch online;
    online.mSession = TMatch::eOnline;
    online.mTeam = true;
    online.mTimeLimitSeconds = 600;
    binding.Set("multiplayer_auto_target", 0.5f);
    stats.OnMissionStart(eLoadMultiplayer, TStr("arena"), &online);
    EXPECT_EQ(Logged(),
              "1269 15 600 0 \n1270 15 No 0 \n1271 15 No 0 \n30037 15 TeamDeathMatch 15 \n1268 15 arena 0 \n"
              "30038 15 TeamDeathMatch 15 GameCenter\n");
    stats.OnMPPlayerKill(eWeaponClassShotgun, -1, false);
    stats.OnMPConnectionError();
    stats.OnMPLevelEnd(CStatsProvider::eMPLost);
    stats.ProcessTrackingData(95);
    EXPECT_EQ(Logged(),
              "30041 15 TeamDeathMatch 15 GameCenter\n30042 7 3 15 GameCenter\n1265 8 1 15 shotgun\n")
        << "a result beats the connection error; an online match puts the number first";

    // Nothing is read between start and end, so a stray start event would break the comparison
    // too. Mode and session come out as empty texts, hence the double space, and neither the
    // session nor the shotgun kill of the previous match carries over.
    stats.OnMissionStart(eLoadMultiplayer, TStr("arena"), nullptr);
    stats.ProcessTrackingData(0);
    EXPECT_EQ(Logged(), "30039 15  15 \n30042 7 0 15 \n") << "no configuration: no start events";
}

// Shots counted since the start, per weapon of the library: single-player
// weapons in a mission's end report, multiplayer ones in a match's.
TEST_F(StatsReports, WeaponShotsSinceTheStart) {
    Start();
    ASSERT_NE(qxmtx::gMtx.controller, nullptr);
    guitest::TextRes table("{ .weapons { .beretta { .class pistol } .dragunov { .class sniper } "
                           ".knife { .class knife } .ump45_mp { .class assault .multiplayer true } } }");
    CWeaponLibrary library(false);
    library.Load(table.Root());
    progresstest::StatsBinding binding({}, &library);
    CStatsProvider& stats = binding.Stats();
    const auto weapon = [&](const char* name) { return library.GetWeaponTemplateIndex(TEntityName(name)); };
    Logged();

    binding.Set("stat_weapon_knife", 5.0f);
    // This load type logs no start event, so the comparison below holds the end report alone.
    stats.OnMissionStart(eLoadNextSubLevel, TStr("jungle"));
    // The dragunov fires first yet is expected after the beretta, which shows that rows do not
    // follow the order of the shots.
    for (int i = 0; i < 3; ++i) stats.OnPlayerShootResult(weapon("dragunov"), 0, eWeaponClassSniper, 0);
    stats.OnPlayerShootResult(weapon("beretta"), 0, eWeaponClassPistol, 0);
    stats.OnPlayerShootResult(weapon("ump45_mp"), 0, eWeaponClassAssault, 0);
    stats.ProcessTrackingData(30);
    EXPECT_EQ(Logged(),
              "30029 15 jungle 15 0\n30031 15 jungle 7 1\n1049 15 beretta 8 1\n1049 15 dragunov 8 3\n")
        << "in the library's order; the knife's count from before the start is gone; no multiplayer weapon";

    TMatch online;
    online.mSession = TMatch::eOnline;
    stats.OnMissionStart(eLoadMultiplayer, TStr("arena"), &online);
    // Discards the match's start events so that the next read holds its end report only.
    Logged();
    stats.OnPlayerShootResult(weapon("ump45_mp"), 0, eWeaponClassAssault, 0);
    // A single-player weapon fired during a match must leave no 1264 row.
    stats.OnPlayerShootResult(weapon("dragunov"), 0, eWeaponClassSniper, 0);
    stats.ProcessTrackingData(0);
    EXPECT_EQ(Logged(), "30039 15 DeathMatch 15 GameCenter\n30042 7 0 15 GameCenter\n1264 8 1 15 ump45_mp\n")
        << "only multiplayer weapons, the number first online";
    library.Clear();
}

}  // namespace

// The match's player rows on their own: game player ids handed out, the ids
// of the entities a device makes, and the own row kept right as rows come
// and go.
#include <gtest/gtest.h>

#include <vector>

#include "scene/multiplayer/CMatchRoster.h"

namespace {

using namespace vdl::GR4;
using vdl::krtNetInt64;

TMatchPlayer Row(uint32_t session, uint8_t gamePlayerId) {
    TMatchPlayer row;
    row.id = krtNetInt64(int64_t(session));
    row.entityId = uint32_t(gamePlayerId) << 28;
    row.entity = 100 + session;
    return row;
}

TEST(MatchRoster, TheLowestFreeGamePlayerIdIsHandedOut) {
    struct TCase {
        std::vector<uint8_t> held;
        uint32_t next;
    };
    std::vector<uint8_t> all;
    for (uint8_t id = 1; id <= 15; ++id) all.push_back(id);
    const TCase cases[] = {
        {{}, 1u << 28},
        {{1, 2}, 3u << 28},
        {{2, 3}, 1u << 28},  // a player who left frees his id
        {{1, 3}, 2u << 28},
        {all, 0},  // all 15 held
    };
    for (const TCase& c : cases) {
        CMatchRoster roster;
        uint32_t session = 1;
        for (uint8_t id : c.held) roster.Add(Row(session++, id));
        EXPECT_EQ(roster.NextPlayerEntityId(), c.next) << c.held.size() << " held";
    }
}

TEST(MatchRoster, TheOwnRowStaysRightAsRowsAreAddedAndRemoved) {
    CMatchRoster roster;
    const krtNetInt64 own(int64_t(1));
    roster.Add(Row(1, 1));
    ASSERT_NE(roster.Own(own), nullptr);
    // Enough rows to move the storage: the own row found before is not kept.
    for (uint32_t session = 2; session < 40; ++session) roster.Add(Row(session, uint8_t(session % 15 + 1)));
    EXPECT_EQ(roster.Own(own), &roster.Players()[0]);
    roster.Add(Row(50, 9));
    EXPECT_TRUE(roster.Remove(krtNetInt64(int64_t(2))));
    EXPECT_EQ(roster.Own(own), &roster.Players()[0]);
    EXPECT_FALSE(roster.Remove(krtNetInt64(int64_t(99))));
    EXPECT_TRUE(roster.Remove(own));
    EXPECT_EQ(roster.Own(own), nullptr);
}

TEST(MatchRoster, EntitiesMadeHereTakeTheOwnGamePlayerIdAndAnUnusedSequence) {
    CMatchRoster roster;
    const krtNetInt64 own(int64_t(1));
    // Without an own row nothing is handed out and no sequence is spent.
    EXPECT_EQ(roster.NextOwnEntityId(own), 0u);
    roster.Add(Row(1, 3));
    EXPECT_EQ(roster.NextOwnEntityId(own), 0x30000001u);
    EXPECT_EQ(roster.NextOwnEntityId(own), 0x30000002u);
    // Rows cleared at the end of a match: the sequence runs on, so an entity
    // of the earlier match is never named again.
    roster.Clear();
    EXPECT_EQ(roster.Own(own), nullptr);
    roster.Add(Row(1, 5));
    EXPECT_EQ(roster.NextOwnEntityId(own), 0x50000003u);
}

}  // namespace

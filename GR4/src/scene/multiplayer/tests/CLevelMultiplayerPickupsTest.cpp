// Pick-up grants and grenade throw-backs on the engine's real session host
// and clients on loopback: one grant per pick-up, the grant timer, ammunition
// requests, one throw-back per grenade, and requests in another's name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GR4/scene/multiplayer/CLevelMultiplayer.h"
#include "MatchFixture.h"

namespace {

using namespace vdl::GR4;
using gr4test::Listener;
using gr4test::MatchDevice;
using gr4test::RecordingMatchWorld;
using gr4test::Rogue;

constexpr uint32_t kPickup = 0x00000007u;
constexpr uint32_t kEmptyPickup = 0x00000008u;
constexpr uint32_t kGrenade = 0x20000003u;  // client 0's

class MatchPickups : public gr4test::MatchFixture {
protected:
    // The level's pick-ups and client 0's grenade on every device.
    void PlaceObjects() {
        for (MatchDevice* device : Matches()) {
            RecordingMatchWorld& world = device->World();
            world.mPickups[kPickup] = TMatchPickup{true, 10, 0};
            world.mPickups[kEmptyPickup] = TMatchPickup{true, 0, 2};
            world.AddLevelEntity(kPickup);
            world.AddLevelEntity(kEmptyPickup);
            world.AddLevelEntity(kGrenade);
        }
    }
    void RequestPickup(MatchDevice& device, uint32_t pickup, bool ammunitionOnly) {
        const CLevelMultiplayer::TPlayerInfo* own = device.Match().GetMyPlayerInfo();
        ASSERT_NE(own, nullptr);
        device.Match().ProcessPickupEntityRequest(own->entity, pickup, ammunitionOnly);
    }
    // `device` asks for the grenade; its answer once it came ("" for none).
    std::string AskForGrenade(MatchDevice& device, uint32_t grenade) {
        const size_t before = device.Own()->actions.size();
        device.Match().ProcessGrenadeEntityRequest(grenade);
        if (!Wait([&] { return device.Own()->actions.size() == before + 1; })) return "";
        return device.Own()->actions.back();
    }
    static int Count(const std::vector<std::string>& actions, const std::string& action) {
        int count = 0;
        for (const std::string& made : actions) count += made == action ? 1 : 0;
        return count;
    }
};

TEST_F(MatchPickups, OfTwoRequestsForOnePickupOnlyOneIsGrantedAndAnUntakenGrantLapsesAfterFourSeconds) {
    ASSERT_TRUE(OpenMatch(2));
    PlaceObjects();
    ASSERT_TRUE(LoadAll());
    RequestPickup(mClientMatch[0], kPickup, false);
    RequestPickup(mClientMatch[1], kPickup, false);
    RequestPickup(mClientMatch[1], kPickup, false);  // unanswered: not asked again
    auto answered = [&](MatchDevice& device) { return !device.Own()->actions.empty(); };
    ASSERT_TRUE(Wait([&] { return answered(mClientMatch[0]) && answered(mClientMatch[1]); }));
    const std::string granted = "granted " + RecordingMatchWorld::Hex(kPickup);
    const std::string refused = "refused " + RecordingMatchWorld::Hex(kPickup);
    int grants = 0;
    MatchDevice* winner = nullptr;
    for (MatchDevice* device : {&mClientMatch[0], &mClientMatch[1]}) {
        const std::vector<std::string>& actions = device->Own()->actions;
        ASSERT_EQ(actions.size(), 1u) << "one answer per request sent";
        grants += Count(actions, granted);
        if (Count(actions, granted) == 1) winner = device;
        else EXPECT_EQ(actions[0], refused);
    }
    ASSERT_EQ(grants, 1) << "of two requests one is granted";
    EXPECT_EQ(winner->World().Count("stats picked up 0"), 1);
    EXPECT_FALSE(mServerMatch.World().mPickups[kPickup].active);
    EXPECT_FALSE(winner->World().mPickups[kPickup].active);

    // Never taken: after 120 ticks the server offers it again.
    for (uint32_t tick = 1; tick < CLevelMultiplayer::kPickupMaxDisabledTicks; ++tick) Tick();
    EXPECT_FALSE(mServerMatch.World().mPickups[kPickup].active);
    Tick();
    EXPECT_TRUE(mServerMatch.World().mPickups[kPickup].active);
    EXPECT_TRUE(mServerMatch.Match().GetDisabledPickups().empty());

    // Ammunition from empty weapons is refused, to everyone; the weapon is not.
    RecordingMatchWorld& asker = mClientMatch[0].World();
    const size_t before = mClientMatch[0].Own()->actions.size();
    RequestPickup(mClientMatch[0], kEmptyPickup, true);
    ASSERT_TRUE(Wait([&] { return mClientMatch[0].Own()->actions.size() == before + 1; }));
    EXPECT_EQ(mClientMatch[0].Own()->actions.back(), "refused " + RecordingMatchWorld::Hex(kEmptyPickup) + " ammunition");
    RequestPickup(mClientMatch[0], kEmptyPickup, false);
    ASSERT_TRUE(Wait([&] { return mClientMatch[0].Own()->actions.size() == before + 2; }));
    EXPECT_EQ(mClientMatch[0].Own()->actions.back(), "granted " + RecordingMatchWorld::Hex(kEmptyPickup));
    EXPECT_EQ(asker.Count("stats picked up 2"), 1);
}

TEST_F(MatchPickups, AGrenadeThrowBackIsGrantedOnceByTheThrowersDevice) {
    ASSERT_TRUE(OpenMatch(2));
    PlaceObjects();
    ASSERT_TRUE(LoadAll());
    // The host and client 1 ask for client 0's grenade in the same tick.
    mServerMatch.Match().ProcessGrenadeEntityRequest(kGrenade);
    mClientMatch[1].Match().ProcessGrenadeEntityRequest(kGrenade);
    auto answered = [&](MatchDevice& device) { return !device.Own()->actions.empty(); };
    ASSERT_TRUE(Wait([&] { return answered(mServerMatch) && answered(mClientMatch[1]); }));
    const std::string yes = "throw back " + RecordingMatchWorld::Hex(kGrenade);
    const std::string no = "no throw back " + RecordingMatchWorld::Hex(kGrenade);
    MatchDevice* winner = nullptr;
    MatchDevice* loser = nullptr;
    for (MatchDevice* device : {&mServerMatch, &mClientMatch[1]}) {
        ASSERT_EQ(device->Own()->actions.size(), 1u);
        if (device->Own()->actions[0] == yes) winner = device;
        if (device->Own()->actions[0] == no) loser = device;
    }
    ASSERT_TRUE(winner != nullptr && loser != nullptr) << "one grant, one refusal";
    const std::string removal = "remove " + RecordingMatchWorld::Hex(kGrenade);
    EXPECT_EQ(mClientMatch[0].World().Count(removal), 1) << "it leaves the thrower's world";
    ASSERT_TRUE(Wait([&] { return loser->World().Count(removal) == 1; })) << "and the other players'";
    EXPECT_EQ(winner->World().Count(removal), 0) << "the winner throws his own copy";

    // Asked again, and for the thrower's own player: refused.
    EXPECT_EQ(AskForGrenade(*loser, kGrenade), no);
    EXPECT_EQ(AskForGrenade(*loser, 0x20000000u), "no throw back 20000000");

    // The thrower throws back his own grenade: it stays in his world, and no
    // one gets it after him.
    const uint32_t second = 0x20000004u;
    for (MatchDevice* device : Matches()) device->World().AddLevelEntity(second);
    mClientMatch[0].Match().ProcessGrenadeEntityRequest(second);
    EXPECT_EQ(mClientMatch[0].Own()->actions, (std::vector<std::string>{"throw back 20000004"}));
    EXPECT_TRUE(mClientMatch[0].World().IsEntityLive(second));
    EXPECT_EQ(AskForGrenade(mServerMatch, second), "no throw back 20000004");
}

TEST_F(MatchPickups, RequestsAndAnswersInAnotherPlayersNameChangeNothingAnywhere) {
    ASSERT_TRUE(OpenMatch(2));
    PlaceObjects();
    for (MatchDevice* device : Matches()) device->World().AddLevelEntity(0x30000001u);
    ASSERT_TRUE(LoadAll());
    Rogue rogue;  // client 0, game player id 2
    rogue.Attach(mClients[0]);
    Listener bystander;
    bystander.Attach(mClients[1]);
    TPickupInfo request;
    request.player = 3;
    request.entity = kPickup;
    rogue.Broadcast(kMsgPickupRequest, EncodePickupRequest(request));
    request.player = 2;
    request.granted = true;
    rogue.Broadcast(kMsgPickupResponse, EncodePickupResponse(request));
    TGrenadeInfo grenade;
    grenade.player = 3;
    grenade.grenade = kGrenade;
    rogue.Broadcast(kMsgReturnGrenadeRequest, EncodeReturnGrenadeRequest(grenade));
    grenade.player = 2;
    grenade.granted = true;
    grenade.grenade = 0x30000001u;  // client 1's
    rogue.Broadcast(kMsgReturnGrenadeResponse, EncodeReturnGrenadeResponse(grenade));
    // Its own movement last: once client 1 has it, the host has read all.
    rogue.BroadcastBytes(kMsgPOWMove, {0x02, 0x04, 0x01, 0x00, 0x3E});
    ASSERT_TRUE(Wait([&] { return bystander.mLog.Count(kMsgPOWMove) == 1; }));
    EXPECT_EQ(bystander.mLog.mEntries.size(), 1u) << "nothing but the sender's own movement reached client 1";
    EXPECT_EQ(mServerMatch.Match().GetRefusedCount(), 4u);
    for (MatchDevice* device : Matches()) {
        RecordingMatchWorld& world = device->World();
        EXPECT_TRUE(world.mPickups[kPickup].active);
        EXPECT_TRUE(world.IsEntityLive(kGrenade));
        EXPECT_TRUE(world.IsEntityLive(0x30000001u));
        EXPECT_EQ(world.CountPrefix("remove "), 0);
        for (const auto& entry : world.mEntities) EXPECT_TRUE(entry.second.actions.empty());
    }
}

}  // namespace

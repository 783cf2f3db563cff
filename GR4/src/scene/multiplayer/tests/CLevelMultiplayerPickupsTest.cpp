// Pick-up grants and grenade throw-backs on the engine's real session host
// and clients on loopback: one grant per pick-up, the grant timer, ammunition
// requests, one throw-back per grenade, and requests in another's name.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "scene/multiplayer/CLevelMultiplayer.h"
#include "MatchFixture.h"
#include "TestProbes.h"

namespace {

using namespace vdl::GR4;
using gr4test::Listener;
using gr4test::MatchDevice;
using gr4test::RecordedEntity;
using gr4test::RecordingMatchWorld;
using gr4test::Rogue;

// Plays a host and up to two clients through pick-up grants, weapon exchanges, grenade throw-backs
// and projectiles, with a separate recording world for each device. A test calls a device's match
// object, lets the records travel, and then reads the outcome as strings from the players' actions
// and the worlds' logs. The order is open the match, place the objects, load: the spawn areas and
// the objects have to be in the worlds before the players appear. Forged records go out through a
// client's own session, followed by a genuine movement record that marks the point where the host
// has read them all.
constexpr uint32_t kPickup = 0x00000007u;
constexpr uint32_t kEmptyPickup = 0x00000008u;
// The top four bits of an id name the owning game player and the low 28 bits are a sequence:
// 0x20000F03 >> 28 is 2, which is client 0, and the sequence is 0xF03 = 3843. The level's own
// pick-ups, 7 and 8, have 0 in the top bits.
constexpr uint32_t kGrenade = 0x20000F03u;  // client 0's, beyond the sequences the tests use

class MatchPickups : public gr4test::MatchFixture {
protected:
    // The level's pick-ups and client 0's grenade on every device, the
    // players spawning within reach of the pick-ups (at the origin).
    void PlaceObjects() {
        // The worlds share nothing, so the objects are added to each of them under the same ids.
        // Records name an object by its id alone, and a device without that id could not act on
        // them.
        for (MatchDevice* device : Matches()) {
            RecordingMatchWorld& world = device->World();
            world.mAreas = {At(0), At(2)};
            world.mPickups[kPickup] = Pickup(0, 4, 6);
            // Weapon 2 with neither loaded nor spare rounds. This is what separates the two kinds
            // of request: there is no ammunition to give, but the weapon itself can still be
            // granted.
            world.mPickups[kEmptyPickup] = Pickup(2, 0, 0);
            world.AddLevelEntity(kPickup);
            world.AddLevelEntity(kEmptyPickup);
            world.AddLevelEntity(kGrenade);
        }
    }
    // The total in rounds is loaded plus spare, so Pickup(0, 4, 6) holds 10. Only the first weapon
    // slot is filled; a test that needs a second weapon sets weapons[1] itself.
    static TMatchPickup Pickup(int32_t weapon, uint16_t loaded, uint16_t spare) {
        TMatchPickup pickup;
        pickup.active = true;
        pickup.weapon = weapon;
        pickup.rounds = uint32_t(loaded) + spare;
        pickup.weapons[0] = {weapon, loaded, spare};
        return pickup;
    }
    // `device` asks for the pick-up's weapon and waits for the answer.
    bool Grant(MatchDevice& device, uint32_t pickup) {
        // The count is taken before the request goes out, so that an answer recorded during the
        // call is seen as well. The wait asks for exactly one more action, and the text is
        // compared afterwards, so a refusal ends the wait too and makes the result false.
        const size_t before = device.Own()->actions.size();
        RequestPickup(device, pickup, false);
        return Wait([&] { return device.Own()->actions.size() == before + 1; }) &&
               device.Own()->actions.back() == "granted " + RecordingMatchWorld::Hex(pickup);
    }
    // The remote player's entity on `device` (null for none).
    RecordedEntity* Remote(MatchDevice& device, uint32_t entityId) { return device.World().ById(entityId); }
    // Returns nothing because a fatal gtest assertion can only stand in a void function. If it
    // fails, only this helper is left and the caller goes on. The player is named by his entity
    // key on this device, the pick-up by the id shared between devices.
    void RequestPickup(MatchDevice& device, uint32_t pickup, bool ammunitionOnly) {
        const TMatchPlayer* own = device.Match().GetMyPlayerInfo();
        ASSERT_NE(own, nullptr);
        device.Match().ProcessPickupEntityRequest(own->entity, pickup, ammunitionOnly);
    }
    // `device` asks for the grenade; its answer once it came ("" for none).
    std::string AskForGrenade(MatchDevice& device, uint32_t grenade) {
        // Counted before the call because a device asked for its own player's grenade answers
        // within the call. Reading the count afterwards would miss that answer and wait for a
        // second one.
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

// Which client wins depends on whose request the host handles first, so the test finds the winner
// from the answers and does not assume one. The second half moves the clock to the exact tick at
// which an unused grant ends.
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
        // Client 1 called twice but has one action, since its second call came while the first was
        // unanswered and sent nothing. Two actions here would mean that the repeated request had
        // gone out.
        ASSERT_EQ(actions.size(), 1u) << "one answer per request sent";
        grants += Count(actions, granted);
        if (Count(actions, granted) == 1) winner = device;
        else EXPECT_EQ(actions[0], refused);
    }
    ASSERT_EQ(grants, 1) << "of two requests one is granted";
    // The number at the end is the weapon of the pick-up: 0 for kPickup, and 2 for kEmptyPickup
    // further down.
    EXPECT_EQ(winner->World().Count("stats picked up 0"), 1);
    EXPECT_FALSE(mServerMatch.World().mPickups[kPickup].active);
    EXPECT_FALSE(winner->World().mPickups[kPickup].active);

    // Never taken: after 120 ticks the server offers it again.
    for (uint32_t tick = 1; tick < CMatchPickups::kMaxDisabledTicks; ++tick) Tick();
    EXPECT_FALSE(mServerMatch.World().mPickups[kPickup].active);
    Tick();
    EXPECT_TRUE(mServerMatch.World().mPickups[kPickup].active);
    // The active flag lives in the world and the timer entry in the match, so both are checked:
    // the pick-up is back and nothing is left counting down for it.
    EXPECT_TRUE(CMatchPickupsProbe(mServerMatch.Match().Pickups()).GetDisabledPickups().empty());

    // Ammunition from empty weapons is refused, to everyone; the weapon is not.
    RecordingMatchWorld& asker = mClientMatch[0].World();
    // Client 0 already holds its answer from the first race, so from here on an answer shows as
    // growth of the list and no longer as a list that is not empty.
    const size_t before = mClientMatch[0].Own()->actions.size();
    RequestPickup(mClientMatch[0], kEmptyPickup, true);
    ASSERT_TRUE(Wait([&] { return mClientMatch[0].Own()->actions.size() == before + 1; }));
    // The answer to an ammunition request ends in " ammunition", which keeps it apart from the
    // refusal of the weapon itself.
    EXPECT_EQ(mClientMatch[0].Own()->actions.back(), "refused " + RecordingMatchWorld::Hex(kEmptyPickup) + " ammunition");
    RequestPickup(mClientMatch[0], kEmptyPickup, false);
    ASSERT_TRUE(Wait([&] { return mClientMatch[0].Own()->actions.size() == before + 2; }));
    EXPECT_EQ(mClientMatch[0].Own()->actions.back(), "granted " + RecordingMatchWorld::Hex(kEmptyPickup));
    EXPECT_EQ(asker.Count("stats picked up 2"), 1);
}

// The same pick-up is asked for three times: from too far, from beside it by a dead player, and
// from beside it by a living one. The first two must leave it active, or the last could not be
// granted.
TEST_F(MatchPickups, TheHostGrantsAPickupOnlyToALivingPlayerWithinItsReach) {
    ASSERT_TRUE(OpenMatch(2));
    PlaceObjects();
    ASSERT_TRUE(LoadAll());
    // The pick-up lies 30 m away on every device: a device's own puppeteer
    // offers it only within 3 m, a forged request comes from anywhere.
    for (MatchDevice* device : Matches()) device->World().mPickups[kPickup].pose = At(30.0f);
    // Two metres short of the pick-up at 30 m and so inside the 3 m, whereas the spawns at 0 and 2
    // m lie 30 and 28 m away.
    const vdl::GVec3<float> beside(28.0f, 0.0f, 0.0f);
    const std::string hex = RecordingMatchWorld::Hex(kPickup);
    // Gives back the text of the answer, where Grant only tells yes from no, because this test
    // expects refusals. An empty string means that no answer came.
    auto ask = [&](MatchDevice& device) {
        const size_t before = device.Own()->actions.size();
        RequestPickup(device, kPickup, false);
        return Wait([&] { return device.Own()->actions.size() == before + 1; }) ? device.Own()->actions.back() : "";
    };
    // The host logs a refusal with the sender's session name and the reason. Matching the whole
    // line shows that a request failed for the expected reason and not for another one.
    auto refusals = [&](const char* who, const char* reason) {
        return mServerMatch.World().Count(std::string("refused MsgId_PickupRequest from \"") + who + "\": " + reason);
    };
    // From his spawn, 28 m or more away.
    EXPECT_EQ(ask(mClientMatch[0]), "refused " + hex);
    EXPECT_EQ(refusals("Client0", "out of its reach"), 1);
    EXPECT_TRUE(mServerMatch.World().mPickups[kPickup].active);
    // Beside it, killed by the host.
    Walk(mClientMatch[1], beside);
    Hit(mServerMatch, mClientMatch[1], 0, 100.0f, 0.0f);
    // The wait watches the life on the victim's own device, since a device applies the hits on its
    // own player. The test is written as not greater than zero, so any life at or below zero
    // counts as dead.
    ASSERT_TRUE(TickUntil([&] { return !(mClientMatch[1].Own()->info.life > 0.0f); }));
    EXPECT_EQ(ask(mClientMatch[1]), "refused " + hex);
    EXPECT_EQ(refusals("Client1", "a player who is dead"), 1);
    EXPECT_TRUE(mServerMatch.World().mPickups[kPickup].active);
    // Beside it, alive: granted.
    Walk(mClientMatch[0], beside);
    EXPECT_EQ(ask(mClientMatch[0]), "granted " + hex);
    EXPECT_FALSE(mServerMatch.World().mPickups[kPickup].active);
    EXPECT_EQ(mServerMatch.World().CountPrefix("refused MsgId_PickupRequest"), 2);
}

// The owner in the grenade's id decides who answers: 0x20000F03 belongs to client 0, so its device
// makes the grant even when the host is one of those asking. Taking the grenade out of its own
// world goes with granting it to another player.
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
    // Each device has exactly one action, so finding both a winner and a loser proves one grant
    // and one refusal. Two grants would leave loser null, two refusals winner.
    ASSERT_TRUE(winner != nullptr && loser != nullptr) << "one grant, one refusal";
    const std::string removal = "remove " + RecordingMatchWorld::Hex(kGrenade);
    // Checked without waiting, because the thrower's device has removed the grenade by the time
    // its answers have reached the others. The loser hears of the removal by a separate record and
    // may need more time, hence the wait below.
    EXPECT_EQ(mClientMatch[0].World().Count(removal), 1) << "it leaves the thrower's world";
    ASSERT_TRUE(Wait([&] { return loser->World().Count(removal) == 1; })) << "and the other players'";
    EXPECT_EQ(winner->World().Count(removal), 0) << "the winner throws his own copy";

    // Asked again, and for the thrower's own player: refused.
    EXPECT_EQ(AskForGrenade(*loser, kGrenade), no);
    // Sequence 0 in a player's id space is the player himself, so 0x20000000 is client 0's own
    // entity and not something that can be thrown.
    EXPECT_EQ(AskForGrenade(*loser, 0x20000000u), "no throw back 20000000");

    // The thrower throws back his own grenade: it stays in his world, and no
    // one gets it after him.
    const uint32_t second = 0x20000004u;
    for (MatchDevice* device : Matches()) device->World().AddLevelEntity(second);
    mClientMatch[0].Match().ProcessGrenadeEntityRequest(second);
    // No wait is needed, as the owner's device answers its own player within the call. The
    // comparison with the whole list also shows that the answers to the other players' requests
    // were not recorded on the thrower.
    EXPECT_EQ(mClientMatch[0].Own()->actions, (std::vector<std::string>{"throw back 20000004"}));
    EXPECT_TRUE(mClientMatch[0].World().IsEntityLive(second));
    // The grenade is still live in the thrower's world, as checked just above, so this refusal
    // cannot come from a missing entity. The grant itself has to be remembered.
    EXPECT_EQ(AskForGrenade(mServerMatch, second), "no throw back 20000004");
}

TEST_F(MatchPickups, ADeadPlayersThrowBackRequestReachesNoOne) {
    ASSERT_TRUE(OpenMatch(2));
    PlaceObjects();
    ASSERT_TRUE(LoadAll());
    // The host kills client 1; dead, he asks for client 0's grenade.
    Hit(mServerMatch, mClientMatch[1], 0, 100.0f, 0.0f);
    ASSERT_TRUE(TickUntil([&] { return !(mClientMatch[1].Own()->info.life > 0.0f); }));
    // A copy is kept because being hit may already have left actions on the player; what matters
    // is that the request adds none.
    const std::vector<std::string> before = mClientMatch[1].Own()->actions;
    mClientMatch[1].Match().ProcessGrenadeEntityRequest(kGrenade);
    const std::string refusal = "refused MsgId_ReturnGrenadeRequest from \"Client1\": a player who is dead";
    // There is no answer to wait for, so a fixed ten ticks give a wrongly forwarded request time
    // to reach the thrower and come back.
    for (int tick = 0; tick < 10; ++tick) Tick();
    EXPECT_TRUE(mClientMatch[0].World().IsEntityLive(kGrenade)) << "the thrower granted nothing";
    EXPECT_EQ(mClientMatch[1].Own()->actions, before) << "no answer";
    EXPECT_EQ(mServerMatch.World().Count(refusal), 1);
    // Alive, client 0's grenade goes to the host who asks.
    EXPECT_EQ(AskForGrenade(mServerMatch, kGrenade), "throw back " + RecordingMatchWorld::Hex(kGrenade));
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
    // Now client 0 uses its own id, 2, but sends the answer instead of the request, granting
    // itself the pick-up. That is the host's decision, so the right name does not help.
    request.player = 2;
    request.granted = true;
    rogue.Broadcast(kMsgPickupResponse, EncodePickupResponse(request));
    TGrenadeInfo grenade;
    grenade.player = 3;
    grenade.grenade = kGrenade;
    rogue.Broadcast(kMsgReturnGrenadeRequest, EncodeReturnGrenadeRequest(grenade));
    grenade.player = 2;
    grenade.granted = true;
    // The answer names client 0 as the one who gets the grenade, yet 0x30000001 lies in client 1's
    // id space, and only the owner's device may grant it.
    grenade.grenade = 0x30000001u;  // client 1's
    rogue.Broadcast(kMsgReturnGrenadeResponse, EncodeReturnGrenadeResponse(grenade));
    // Its own movement last: once client 1 has it, the host has read all.
    rogue.BroadcastBytes(kMsgPOWMove, Nudge(mClientMatch[0]));
    ASSERT_TRUE(Wait([&] { return bystander.mLog.Count(kMsgPOWMove) == 1; }));
    EXPECT_EQ(bystander.mLog.mEntries.size(), 1u) << "nothing but the sender's own movement reached client 1";
    // One refusal for each of the four forged records: pick-up request, pick-up answer, grenade
    // request, grenade answer.
    EXPECT_EQ(mServerMatch.Probe().GetRefusedCount(), 4u);
    for (MatchDevice* device : Matches()) {
        RecordingMatchWorld& world = device->World();
        EXPECT_TRUE(world.mPickups[kPickup].active);
        EXPECT_TRUE(world.IsEntityLive(kGrenade));
        EXPECT_TRUE(world.IsEntityLive(0x30000001u));
        EXPECT_EQ(world.CountPrefix("remove "), 0);
        for (const auto& entry : world.mEntities) EXPECT_TRUE(entry.second.actions.empty());
    }
}

// A negative secondary leaves the flag and the second weapon unset; zero or more sets both. That
// lets a test send a weapon number the game does not accept, such as 99, in an otherwise
// well-formed record.
std::vector<uint8_t> PickupWeaponBytes(uint32_t id, uint8_t weapon, float x = 1.0f, int secondary = -1) {
    TPickupWeaponRecord record;
    record.pose.mPos = vdl::GVec3<float>(x, 2.0f, 0.0f);
    record.entity = id;
    record.weapon = weapon;
    record.rounds = 3;
    record.spare = 9;
    if (secondary >= 0) {
        record.flags = 1;
        record.secondaryWeapon = uint8_t(secondary);
    }
    // The record's length depends on its optional fields. It is encoded into a buffer of the
    // largest size, which is then cut to the length the encoder returns; otherwise unused bytes
    // would go out with it.
    std::vector<uint8_t> bytes(kPickupWeaponMaxSize);
    bytes.resize(EncodeCreatePickupWeapon(record, bytes.data()));
    return bytes;
}

// With left at 0 the taker had a free hand and the record says nothing of a pick-up left behind.
// Any other id sets the flag and adds that id with 5 loaded and 7 spare rounds.
std::vector<uint8_t> PickedUpBytes(uint8_t player, uint32_t taken, uint32_t left = 0) {
    TWeaponPickedUpInfo info;
    info.player = player;
    info.taken = taken;
    if (left != 0) {
        info.flags = 1;
        info.left = left;
        info.rounds = 5;
        info.spare = 7;
    }
    std::vector<uint8_t> bytes(kWeaponPickedUpMaxSize);
    bytes.resize(EncodeWeaponPickedUp(info, bytes.data()));
    return bytes;
}

// An exchange happens in two steps on the other devices. The record first stores what was left and
// marks the taker's pick-up as pending; when his entity there performs the exchange, the stored id
// and rounds go to the local copy and both entries disappear.
TEST_F(MatchPickups, ATakenPickupAndTheOneLeftInExchangeAreTheSameOnEveryDevice) {
    ASSERT_TRUE(OpenMatch(2));
    PlaceObjects();
    ASSERT_TRUE(LoadAll());
    ASSERT_TRUE(Grant(mClientMatch[0], kPickup));
    // Client 0 takes it with both hands full: he leaves his shotgun, 5 + 7.
    TMatchPickup given = Pickup(2, 5, 7);
    given.weapons[1] = {4, 1, 2};
    const vdl::GR4::TMatchEntity left = mClientMatch[0].World().AddLoosePickup(given);
    // The first argument is true when the device's own player makes the exchange and false when
    // its copy of a remote player does. The call also gives the loose pick-up its id, which is why
    // leftId is read only after it.
    mClientMatch[0].Match().NotifyWeaponPickedUp(true, 0x20000000u, kPickup, left);
    const uint32_t leftId = mClientMatch[0].World().mEntities[left].info.id;
    EXPECT_EQ(leftId & 0xF0000000u, 0x20000000u) << "the pick-up left is in the taker's id space";
    EXPECT_NE(leftId & 0x0FFFFFFFu, 0u);
    EXPECT_TRUE(CMatchPickupsProbe(mClientMatch[0].Match().Pickups()).GetDisabledPickups().empty())
        << "taken: never re-enabled";

    const std::string granted = "granted " + RecordingMatchWorld::Hex(kPickup);
    for (MatchDevice* device : {&mServerMatch, &mClientMatch[1]}) {
        ASSERT_TRUE(Wait([&] {
            RecordedEntity* taker = Remote(*device, 0x20000000u);
            return taker != nullptr && Count(taker->actions, granted) == 1;
        })) << "the taker's entity performs the exchange on every device";
        // The drops are kept under the id of the pick-up that was taken, the pending exchanges
        // under the taker's game player id, here 2.
        const auto& drops = CMatchPickupsProbe(device->Match().Pickups()).GetWeaponDrops();
        ASSERT_EQ(drops.count(kPickup), 1u);
        EXPECT_EQ(drops.at(kPickup).id, leftId);
        EXPECT_EQ(drops.at(kPickup).rounds[0], 5u);
        // The rounds lie in pairs of loaded and spare, one pair per weapon: 5 and 7 for the first,
        // 1 and 2 for the second, so index 3 is the spare count of weapons[1].
        EXPECT_EQ(drops.at(kPickup).rounds[3], 2u);
        EXPECT_EQ(CMatchPickupsProbe(device->Match().Pickups()).GetPendingRemotePickups().at(2), kPickup);
        // His entity there performs it: what it leaves takes his id and rounds.
        const vdl::GR4::TMatchEntity copy = device->World().AddLoosePickup(Pickup(2, 8, 8));
        device->Match().NotifyWeaponPickedUp(false, 0x20000000u, kPickup, copy);
        EXPECT_EQ(device->World().mEntities[copy].info.id, leftId);
        EXPECT_EQ(device->World().mPickups[leftId].weapons[0].loaded, 5u);
        EXPECT_EQ(device->World().mPickups[leftId].weapons[0].spare, 7u);
        EXPECT_TRUE(CMatchPickupsProbe(device->Match().Pickups()).GetWeaponDrops().empty());
        EXPECT_TRUE(CMatchPickupsProbe(device->Match().Pickups()).GetPendingRemotePickups().empty());
    }

    // The grant is used: the same record again is not believed.
    Rogue again;
    again.Attach(mClients[0]);
    const uint32_t refused = mServerMatch.Probe().GetRefusedCount();
    // The id left behind is a new one in the sender's own space, so nothing in the record is wrong
    // except that its grant has been used up.
    again.BroadcastBytes(kMsgWeaponPickedUp, PickedUpBytes(2, kPickup, leftId + 1));
    ASSERT_TRUE(Wait([&] { return mServerMatch.Probe().GetRefusedCount() == refused + 1; }));
}

TEST_F(MatchPickups, PickupRecordsInAnotherPlayersNameOrWithBadFieldsChangeNothingAnywhere) {
    ASSERT_TRUE(OpenMatch(2));
    PlaceObjects();
    ASSERT_TRUE(LoadAll());
    ASSERT_TRUE(Grant(mClientMatch[0], kPickup));       // game player 2
    // The rogue needs a real grant of his own. With it, the rows that take kEmptyPickup fail
    // because of the id they leave behind and not because the pick-up was never granted.
    ASSERT_TRUE(Grant(mClientMatch[1], kEmptyPickup));  // game player 3, the rogue
    constexpr uint32_t kTaken = 0x30000004u;  // an id of his already in use
    for (MatchDevice* device : Matches()) device->World().AddLevelEntity(kTaken);
    Rogue rogue;
    rogue.Attach(mClients[1]);
    Listener bystander;
    bystander.Attach(mClients[0]);
    const std::vector<uint8_t> notFinite = PickupWeaponBytes(0x30000005u, 0, std::nanf(""));
    std::vector<uint8_t> cut = PickupWeaponBytes(0x30000005u, 0);
    // At 34 bytes it is even shorter than the 36-byte record that marks a pick-up as taken, so it
    // cannot pass for one of those either.
    cut.resize(34);
    std::vector<uint8_t> takenWord(kTakenPickupSize);
    EncodeTakenPickup(kPickup, takenWord.data());
    // The rows with bad fields use 0x30000005, a free id in the rogue's own space, so that the
    // field is the only thing wrong with them. A row that broke two rules would not show which one
    // was enforced.
    const struct {
        const char* what;
        const char* message;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"taken in his own name, granted to another", kMsgWeaponPickedUp, PickedUpBytes(3, kPickup)},
        {"taken in another's name", kMsgWeaponPickedUp, PickedUpBytes(2, kPickup)},
        {"taken, never granted", kMsgWeaponPickedUp, PickedUpBytes(3, 0x00000009u)},
        {"left one in another's id space", kMsgWeaponPickedUp, PickedUpBytes(3, kEmptyPickup, 0x20000009u)},
        {"left one with no sequence", kMsgWeaponPickedUp, PickedUpBytes(3, kEmptyPickup, 0x30000000u)},
        {"dropped in another's name", kMsgCreatePickupWeapon, PickupWeaponBytes(0x20000005u, 0)},
        {"dropped as a level pick-up", kMsgCreatePickupWeapon, PickupWeaponBytes(0x00000009u, 0)},
        {"dropped as his player", kMsgCreatePickupWeapon, PickupWeaponBytes(0x30000000u, 0)},
        {"dropped under an id in use", kMsgCreatePickupWeapon, PickupWeaponBytes(kTaken, 0)},
        {"weapon 200", kMsgCreatePickupWeapon, PickupWeaponBytes(0x30000005u, 200)},
        {"secondary weapon 99", kMsgCreatePickupWeapon, PickupWeaponBytes(0x30000005u, 0, 1.0f, 99)},
        {"NaN position", kMsgCreatePickupWeapon, notFinite},
        {"no weapon", kMsgCreatePickupWeapon, cut},
        {"a level pick-up said taken, from a client", kMsgCreatePickupWeapon, takenWord},
    };
    const uint32_t before = mServerMatch.Probe().GetRefusedCount();
    for (const auto& hostile : cases) rogue.BroadcastBytes(hostile.message, hostile.bytes);
    // Its own movement last: once client 0 has it, the host has read all.
    rogue.BroadcastBytes(kMsgPOWMove, Nudge(mClientMatch[1]));
    ASSERT_TRUE(Wait([&] { return bystander.mLog.Count(kMsgPOWMove) == 1; }));
    EXPECT_EQ(bystander.mLog.mEntries.size(), 1u) << "nothing but the sender's own movement reached client 0";
    // The expected number comes from the table itself, 14 rows at present, so a new row is counted
    // without a change here.
    EXPECT_EQ(mServerMatch.Probe().GetRefusedCount(), before + uint32_t(sizeof cases / sizeof cases[0]))
        << "each hostile record refused";
    for (MatchDevice* device : Matches()) {
        RecordingMatchWorld& world = device->World();
        EXPECT_EQ(world.CountPrefix("create pickup"), 0);
        EXPECT_EQ(world.CountPrefix("remove "), 0);
        EXPECT_TRUE(CMatchPickupsProbe(device->Match().Pickups()).GetWeaponDrops().empty());
        EXPECT_TRUE(CMatchPickupsProbe(device->Match().Pickups()).GetPendingRemotePickups().empty());
        for (const auto& entry : world.mEntities) {
            // A device's own player is left out because the two grants at the start put an answer
            // on the grantees' own entities. Entities of remote players must have no actions at
            // all.
            if (!entry.second.local) {
                EXPECT_TRUE(entry.second.actions.empty()) << "no exchange for a remote player";
            }
        }
    }
    // Had a forged record been believed, it would have used up one of the grants and its entry
    // would be gone from the host's list.
    EXPECT_TRUE(CMatchPickupsProbe(mServerMatch.Match().Pickups()).GetDisabledPickups().size() == 2u)
        << "both grants stand";
}

// Each player's drops are limited to two lying at a time, so the third makes his first disappear.
// The level's pick-ups stay out of that count, which the single removal on each device confirms.
TEST_F(MatchPickups, ADeadPlayersWeaponLiesEverywhereAndHisThirdDropRemovesHisFirst) {
    ASSERT_TRUE(OpenMatch(2));
    PlaceObjects();
    ASSERT_TRUE(LoadAll());
    mClientMatch[0].Own()->info.weapons[0] = 2;
    std::vector<uint32_t> drops;
    for (int drop = 0; drop < 3; ++drop) {
        const size_t before = mClientMatch[0].World().mPickups.size();
        mClientMatch[0].Match().DropWeapon();
        ASSERT_EQ(mClientMatch[0].World().mPickups.size(), before + 1);
        // The newest drop is the last key of the ordered map: client 0's ids begin at 0x20000000,
        // far above the level's 7 and 8, and their sequence rises with each drop.
        drops.push_back(mClientMatch[0].World().mPickups.rbegin()->first);
        const std::string made = "create pickup " + RecordingMatchWorld::Hex(drops.back()) + " weapon 2 12/24";
        for (MatchDevice* device : {&mServerMatch, &mClientMatch[1]}) {
            ASSERT_TRUE(Wait([&] { return device->World().Count(made) == 1; })) << made;
        }
    }
    EXPECT_EQ(drops[0] >> 28, 2u);
    EXPECT_LT(drops[0], drops[1]);
    const std::string removal = "remove " + RecordingMatchWorld::Hex(drops[0]);
    for (MatchDevice* device : Matches()) {
        ASSERT_TRUE(Wait([&] { return device->World().Count(removal) == 1; })) << "the oldest goes everywhere";
        EXPECT_EQ(device->World().CountPrefix("remove "), 1) << "two stay, level pick-ups never count";
        EXPECT_TRUE(device->World().IsEntityLive(drops[1]) && device->World().IsEntityLive(drops[2]));
    }
    // Without a weapon nothing drops.
    mClientMatch[0].Own()->info.weapons[0] = -1;
    const size_t now = mClientMatch[0].World().mPickups.size();
    mClientMatch[0].Match().DropWeapon();
    EXPECT_EQ(mClientMatch[0].World().mPickups.size(), now);
}

// Both clients hold a grant when they die, but only client 1 has reported taking his. The kill
// therefore has to finish one exchange and cancel the other, and mixing up the two would either
// lose a weapon or offer it twice.
TEST_F(MatchPickups, AtAKillThePendingExchangeHappensAndAnUntakenGrantLapsesAtOnce) {
    ASSERT_TRUE(OpenMatch(2));
    PlaceObjects();
    ASSERT_TRUE(LoadAll());
    ASSERT_TRUE(Grant(mClientMatch[0], kPickup));
    ASSERT_TRUE(Grant(mClientMatch[1], kEmptyPickup));
    // Client 1 takes his; client 0 never takes his.
    mClientMatch[1].Match().NotifyWeaponPickedUp(true, 0x30000000u, kEmptyPickup, 0);
    // Both other devices must have the exchange pending before the hits are sent. Otherwise the
    // kill could find nothing to complete, and the test would not reach the case it is for.
    ASSERT_TRUE(Wait([&] {
        return CMatchPickupsProbe(mServerMatch.Match().Pickups()).GetPendingRemotePickups().count(3) == 1 &&
               CMatchPickupsProbe(mClientMatch[0].Match().Pickups()).GetPendingRemotePickups().count(3) == 1;
    }));
    // The host kills both before either exchange happened on his device.
    Hit(mServerMatch, mClientMatch[0], 0, 100.0f, 0.0f);
    Hit(mServerMatch, mClientMatch[1], 0, 100.0f, 0.0f);
    const std::string take = "take " + RecordingMatchWorld::Hex(kEmptyPickup);
    for (MatchDevice* device : {&mServerMatch, &mClientMatch[0]}) {
        // The action is "take" and not "granted": with the taker dead, his entity can no longer
        // play out the exchange, so it is carried out directly. Afterwards nothing may be pending
        // for him.
        ASSERT_TRUE(TickUntil([&] { return Count(Remote(*device, 0x30000000u)->actions, take) == 1; }))
            << "the killed taker's exchange happens at the kill";
        EXPECT_TRUE(CMatchPickupsProbe(device->Match().Pickups()).GetPendingRemotePickups().empty());
    }
    for (MatchDevice* device : {&mServerMatch, &mClientMatch[0]}) {
        ASSERT_TRUE(Wait([&] { return device->World().mPickups[kPickup].active; }))
            << "the dead grantee's pick-up is offered again at once";
        const CMatchPickupsProbe pickups(device->Match().Pickups());
        // The timer entry has to go together with the reactivation, since one left behind would go
        // on counting for a pick-up that is already on offer.
        for (const CMatchPickups::TDisabledPickup& entry : pickups.GetDisabledPickups()) {
            EXPECT_NE(entry.id, kPickup);
        }
    }
    EXPECT_FALSE(mServerMatch.World().mPickups[kEmptyPickup].active) << "a taken pick-up is not offered again";
    // Offered again, it is granted to the next who asks (and lives).
    ASSERT_TRUE(Grant(mServerMatch, kPickup));
}

}  // namespace

namespace {

using namespace vdl::GR4;
using gr4test::Listener;
using gr4test::MatchDevice;
using gr4test::RecordingMatchWorld;
using gr4test::Rogue;

// Builds on the pick-up fixture for its objects and helpers. The tests of the base are not run
// again, since gtest ties each test to the fixture it names.
class MatchProjectiles : public MatchPickups {
protected:
    // Two clients' match with the objects placed: the host and client 0 in
    // it, client 1 yet to load.
    bool OpenWithoutClientOne() {
        if (!OpenMatch(2)) return false;
        PlaceObjects();
        mServerMatch.Match().NotifyLevelLoaded();
        // The client reports its level as loaded only once the match messages have their ids on
        // its connection. The tests that bring in client 1 later keep to the same order.
        if (!WaitForMatchIds(0)) return false;
        mClientMatch[0].Match().NotifyLevelLoaded();
        return Wait([&] { return mClientMatch[0].Probe().GetPlayers().size() == 2; });
    }
    // `device` fires weapon 3 from `dx` metres beside its player; its
    // projectile's id once the host knows it.
    uint32_t Fire(MatchDevice& device, float dx) {
        RecordingMatchWorld& world = device.World();
        // The test makes the entity itself under a fresh key, as the engine would for a real shot.
        // Its id is assigned by the notification, so it is read only afterwards.
        const TMatchEntity key = world.mNextKey++;
        const vdl::GVec3<float> at = device.Own()->info.pose.mPos;
        world.mEntities[key].info.pose = At(at.x + dx, at.y + 1.0f, at.z + 1.0f);
        device.Match().NotifyProjectileCreated(3, key, vdl::GVec3<float>(0.5f, 0.0f, 0.0f), false);
        const uint32_t id = world.mEntities[key].info.id;
        const bool known = Wait([&] {
            for (const TMatchProjectile& flying : mServerMatch.Probe().GetActiveProjectiles()) {
                if (flying.id == id) return true;
            }
            return false;
        });
        // Zero can stand for failure because a projectile's id carries its owner's player id in
        // the top bits and so cannot be 0.
        return known ? id : 0;
    }
    static TProjectileInfo Projectile(uint8_t player, uint32_t id) {
        TProjectileInfo info;
        info.player = player;
        info.projectile = id;
        info.velocity[0] = 0.25f;
        return info;
    }
};

TEST_F(MatchProjectiles, ALateJoinerGetsTheProjectilesInFlightAndEveryPickupWithItsTimer) {
    ASSERT_TRUE(OpenWithoutClientOne());
    const uint32_t flying = Fire(mClientMatch[0], 3.0f);
    const uint32_t exploded = Fire(mClientMatch[0], 4.0f);
    ASSERT_NE(flying, 0u);
    ASSERT_NE(exploded, 0u);
    mClientMatch[0].Match().NotifyProjectileExplosion(exploded, At(mClientMatch[0].Own()->info.pose.mPos.x + 4.0f));
    ASSERT_TRUE(Wait([&] { return mServerMatch.Probe().GetActiveProjectiles().size() == 1; }));
    // The host's copy of it, where it flew to.
    mServerMatch.World().AddLevelEntity(flying);
    // The values differ from those of the shot on purpose. Client 0 spawns at x 0 or 2 and fires
    // from 3 m beside him, so x 3 or 5 and no z velocity would betray the launch data; x 6 and
    // -0.25 can only come from the host's copy.
    mServerMatch.World().mProjectiles[flying] = {At(6.0f, 1.0f, 2.0f), vdl::GVec3<float>(0.5f, 0.0f, -0.25f)};
    mClientMatch[0].Own()->info.weapons[0] = 2;
    mClientMatch[0].Match().DropWeapon();
    const uint32_t drop = mClientMatch[0].World().mPickups.rbegin()->first;
    ASSERT_TRUE(Wait([&] { return mServerMatch.World().mPickups.count(drop) == 1; }));
    ASSERT_TRUE(Grant(mClientMatch[0], kPickup));
    // Uses up 20 of the grant's 120 ticks, so that a remaining time of 100 can be told from a
    // timer started afresh for the joiner.
    for (int tick = 0; tick < 20; ++tick) Tick();

    Listener joiner;
    // Attached before the level is reported as loaded, because that report brings the records for
    // a late joiner, and a later listener would miss some of them.
    joiner.Attach(mClients[1]);
    ASSERT_TRUE(WaitForMatchIds(1));
    mClientMatch[1].Match().NotifyLevelLoaded();
    ASSERT_TRUE(Wait([&] { return mClientMatch[1].World().Count("create pickup " + RecordingMatchWorld::Hex(drop) +
                                                                 " weapon 2 12/24") == 1; }));
    std::vector<std::string> projectiles;
    std::map<uint32_t, int> ticks;
    for (const nettest::MessageLog::TEntry& entry : joiner.mLog.mEntries) {
        if (entry.mName == kMsgPlayerCreateProjectile) {
            TProjectileInfo info;
            ASSERT_TRUE(DecodeCreateProjectile(entry.mBytes.data(), uint32_t(entry.mBytes.size()), info));
            projectiles.push_back(RecordingMatchWorld::Hex(info.projectile) + " " + std::to_string(info.player) + " w" +
                                  std::to_string(info.weapon) + " x" + std::to_string(int(info.pose.mPos.x)) + " vz" +
                                  std::to_string(info.velocity[2]) + (info.launched ? " launched" : ""));
        } else if (entry.mName == kMsgCreatePickupWeapon) {
            TPickupWeaponRecord record;
            uint32_t fields = 0;
            ASSERT_TRUE(DecodeCreatePickupWeapon(entry.mBytes.data(), uint32_t(entry.mBytes.size()), record, fields));
            ticks[record.entity] = record.disabledTicks;
        }
    }
    EXPECT_EQ(projectiles, (std::vector<std::string>{RecordingMatchWorld::Hex(flying) + " 2 w3 x6 vz-0.250000"}))
        << "the one in flight, as the host sees it, not launched";
    // The granted pick-up has 120 - 20 = 100 ticks left. The other two are under no grant and
    // carry 255 in place of a remaining time.
    const std::map<uint32_t, int> expected = {{kPickup, 100}, {kEmptyPickup, 255}, {drop, 255}};
    EXPECT_EQ(ticks, expected) << "every pick-up, a granted one with its remaining ticks";
    // The joiner's level pick-ups are not made twice; the granted one waits.
    RecordingMatchWorld& world = mClientMatch[1].World();
    // Only the dropped weapon is made new. The joiner's own level already has 7 and 8, and their
    // records only bring these up to date: 7 becomes inactive with its timer running, 8 stays
    // active.
    EXPECT_EQ(world.CountPrefix("create pickup"), 1);
    EXPECT_FALSE(world.mPickups[kPickup].active);
    ASSERT_EQ(CMatchPickupsProbe(mClientMatch[1].Match().Pickups()).GetDisabledPickups().size(), 1u);
    EXPECT_EQ(CMatchPickupsProbe(mClientMatch[1].Match().Pickups()).GetDisabledPickups()[0].ticks, 100u);
    EXPECT_TRUE(world.mPickups[kEmptyPickup].active);
}

TEST_F(MatchProjectiles, ALateJoinerLosesTheLevelPickupsTakenBeforeItJoined) {
    ASSERT_TRUE(OpenWithoutClientOne());
    // Client 0 takes one level pick-up, the host's own player the other;
    // each takes it into a free hand, leaving nothing.
    ASSERT_TRUE(Grant(mClientMatch[0], kPickup));
    // The recording world does not take the pick-up away by itself, so the test does it before
    // reporting the exchange. The host's copy is removed in the same way below, once the host has
    // heard of the exchange.
    mClientMatch[0].World().RemoveEntityById(kPickup);
    mClientMatch[0].Match().NotifyWeaponPickedUp(true, 0x20000000u, kPickup, 0);
    RecordedEntity* taker = nullptr;
    const std::string granted = "granted " + RecordingMatchWorld::Hex(kPickup);
    ASSERT_TRUE(Wait([&] {
        taker = Remote(mServerMatch, 0x20000000u);
        return taker != nullptr && Count(taker->actions, granted) == 1;
    }));
    // The host's copy of the taker performs the exchange there.
    mServerMatch.World().RemoveEntityById(kPickup);
    mServerMatch.Match().NotifyWeaponPickedUp(false, 0x20000000u, kPickup, 0);
    ASSERT_TRUE(Grant(mServerMatch, kEmptyPickup));
    mServerMatch.World().RemoveEntityById(kEmptyPickup);
    mServerMatch.Match().NotifyWeaponPickedUp(true, 0x10000000u, kEmptyPickup, 0);

    Listener joiner;
    joiner.Attach(mClients[1]);
    ASSERT_TRUE(WaitForMatchIds(1));
    RecordingMatchWorld& world = mClientMatch[1].World();
    // The joiner's fresh level still contains the pick-up at this point, so its disappearance
    // later must come from the host's records.
    ASSERT_TRUE(world.IsEntityLive(kPickup));
    mClientMatch[1].Match().NotifyLevelLoaded();
    ASSERT_TRUE(Wait([&] { return joiner.mLog.Count(kMsgElapsedMatchTicks) == 1; }));
    ASSERT_TRUE(Wait([&] { return !world.IsEntityLive(kPickup) && !world.IsEntityLive(kEmptyPickup); }))
        << "both taken pick-ups leave the joiner's level";
    std::vector<std::string> records;
    for (const nettest::MessageLog::TEntry& entry : joiner.mLog.mEntries) {
        if (entry.mName != kMsgCreatePickupWeapon) continue;
        TPickupWeaponRecord record;
        // Set to a value that differs from the expected 0, so that a decoder which left it
        // untouched would be noticed.
        uint32_t fields = 99;
        ASSERT_TRUE(DecodeCreatePickupWeapon(entry.mBytes.data(), uint32_t(entry.mBytes.size()), record, fields));
        records.push_back(RecordingMatchWorld::Hex(record.entity) + " " + std::to_string(entry.mBytes.size()) +
                          " bytes, " + std::to_string(fields) + " fields, ticks " +
                          std::to_string(record.disabledTicks));
    }
    EXPECT_EQ(records, (std::vector<std::string>{RecordingMatchWorld::Hex(kPickup) + " 36 bytes, 0 fields, ticks 0",
                                                 RecordingMatchWorld::Hex(kEmptyPickup) +
                                                     " 36 bytes, 0 fields, ticks 0"}))
        << "each taken one once, without weapon fields, and never as a pick-up with a timer";
    EXPECT_EQ(world.CountPrefix("create pickup"), 0);
    EXPECT_TRUE(CMatchPickupsProbe(mClientMatch[1].Match().Pickups()).GetDisabledPickups().empty());
    EXPECT_EQ(mClientMatch[1].Probe().GetRefusedCount(), 0u);
}

// Once a genuine bounce has shown that the path works, three forged ones follow: a projectile
// never fired, a wrong player, and a projectile that has already exploded.
TEST_F(MatchProjectiles, ABounceReachesEveryDeviceOnlyForTheSendersProjectileInFlight) {
    ASSERT_TRUE(OpenMatch(2));
    PlaceObjects();
    ASSERT_TRUE(LoadAll());
    const uint32_t flying = Fire(mClientMatch[0], 3.0f);
    ASSERT_NE(flying, 0u);
    Listener bystander;
    bystander.Attach(mClients[1]);
    const float x = mClientMatch[0].Own()->info.pose.mPos.x + 5.0f;
    const vdl::GPosQuat<float> pose = At(x);
    mClientMatch[0].Match().NotifyProjectileCollision(flying, pose, vdl::GVec3<float>(0.0f, 0.0f, 0.75f));
    ASSERT_TRUE(Wait([&] { return bystander.mLog.Count(kMsgPlayerProjectileCollision) == 1; }));
    TProjectileInfo heard;
    const std::vector<uint8_t>& bytes = bystander.mLog.mEntries.back().mBytes;
    ASSERT_TRUE(DecodeProjectileState(bytes.data(), uint32_t(bytes.size()), heard));
    EXPECT_EQ(heard.player, 2u);
    EXPECT_EQ(heard.projectile, flying);
    EXPECT_EQ(heard.pose.mPos.x, x);
    EXPECT_EQ(heard.velocity[2], 0.75f);

    Rogue rogue;
    rogue.Attach(mClients[0]);
    const uint32_t before = mServerMatch.Probe().GetRefusedCount();
    // The id lies in the sender's own space and the player matches, so the only thing wrong is
    // that no such projectile is in flight.
    rogue.Broadcast(kMsgPlayerProjectileCollision, EncodeProjectileState(Projectile(2, 0x20000077u)));
    rogue.Broadcast(kMsgPlayerProjectileCollision, EncodeProjectileState(Projectile(3, flying)));
    // The real explosion goes between the forged bounces on the same connection, so the host
    // handles it before the last one. That last record would have been accepted a moment earlier;
    // only the explosion makes it invalid.
    mClientMatch[0].Match().NotifyProjectileExplosion(flying, pose);
    rogue.Broadcast(kMsgPlayerProjectileCollision, EncodeProjectileState(Projectile(2, flying)));
    rogue.BroadcastBytes(kMsgPOWMove, Nudge(mClientMatch[0]));
    ASSERT_TRUE(Wait([&] { return bystander.mLog.Count(kMsgPOWMove) == 1; }));
    EXPECT_EQ(bystander.mLog.Count(kMsgPlayerProjectileCollision), 1)
        << "no bounce of a projectile never fired, another's, or one that exploded";
    EXPECT_EQ(mServerMatch.Probe().GetRefusedCount(), before + 3);
}

}  // namespace

// The player's weapons: swaps to empty and ammunition-less slots and their
// 30-tick retry, no swap away from an aimed rocket, the automatic switch and
// reload, ammunition areas refilling once per entry, and pick-ups that take
// only the ammunition of a weapon already carried.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "PlayerControllerFixture.h"
#include "TestProbes.h"

namespace {

using namespace vdl::GR4;
using gr4test::PlayerFixture;
using vdl::GVec3;

// Start leaves the controller alerted with one tick already run, so weapons given before it have
// been through a tick when the test acts. The tests then set the input by hand and read the result
// from the tick's text, the pending swap slot or the calls the host recorded.
class PlayerWeapons : public PlayerFixture {
protected:
    void Start() {
        State().SetHeading(gr4test::kHeadingNorth);
        Alert();
        Tick();
    }
    // Raises only the change flag and leaves selectedWeapon alone; a test that wants a certain
    // slot sets that itself.
    void PressSwap() {
        Input().mCommand.weaponChanged = true;
    }
    // Counts exact matches over all the calls recorded so far, so the result is a running total
    // and not the count of the last tick.
    int Count(const std::string& call) const { return static_cast<int>(std::count(host.mCalls.begin(), host.mCalls.end(), call)); }
};

TEST_F(PlayerWeapons, SwapToAnEmptySlotClearsThePendingRequest) {
    GiveWeapon(0, "rifle", 30, 60, true);
    Start();
    // An older request for slot 3 is planted, along with a display offset of 40, to show that the
    // failed swap clears both. The selection also falls back from slot 1 to the rifle's slot 0,
    // and no action 40 goes out.
    controller->mPendingSwapSlot = 3;
    hud.Icons().SetAmmoInfoDrawOffset(40);
    Input().mCommand.selectedWeapon = 1;
    PressSwap();
    const std::string line = Tick();
    EXPECT_EQ(controller->mPendingSwapSlot, -1);
    EXPECT_EQ(hud.Icons().mAmmoDrawOffset, 0.0f);
    EXPECT_EQ(Input().mCommand.selectedWeapon, 0);
    EXPECT_EQ(line.find("40:"), std::string::npos) << line;
}

// The swap key through the controller sends the HUD's ammunition display
// off the screen on the side it leaned to.
TEST_F(PlayerWeapons, TheSwapKeyMovesTheHudsAmmoDisplayOffTheSideItLeansTo) {
    // Only a positive offset leaves to the positive side; zero goes with the negative ones.
    const struct {
        int32_t before;
        float after;
    } cases[] = {{40, 200.0f}, {-30, -200.0f}, {0, -200.0f}};
    Start();
    for (const auto& c : cases) {
        hud.Icons().SetAmmoInfoDrawOffset(c.before);
        vdl::krt::input::TKeyboardEvent key{};
        key.mType = vdl::krt::input::INPUT_EVENT_KEYBOARD;
        // The swap acts on the release of the key, and straight from ProcessInput: no tick runs
        // between the event and the check.
        key.mKind = vdl::krt::input::KEYBOARD_EVENT_RELEASED;
        key.mKeyCode = CPlayerInput::eKeyWeaponSwap;
        controller->ProcessInput(vdl::krt::input::TInputEvent(key));
        EXPECT_EQ(hud.Icons().mAmmoDrawOffset, c.after) << c.before;
    }
}

// The press is handled on tick 1, so the retries fall on ticks 31 and 61. The pistol gets its
// rounds on tick 45, between the two, and the swap still waits for 61. Until then the slot stays
// pending and no mode change is sent.
TEST_F(PlayerWeapons, ASwapToAWeaponWithoutRoundsIsRetriedEveryThirtyTicks) {
    GiveWeapon(0, "rifle", 30, 60, true);
    CWeapon* pistol = GiveWeapon(1, "pistol", 0, 0, false);
    Start();
    PressSwap();
    std::string requests;
    for (int tick = 1; tick <= 70; ++tick) {
        if (tick == 45) pistol->mLoadedBullets = 12;  // ammunition arrives
        const std::string line = Tick();
        if (line.find("40:{mode_weapon2,off}") != std::string::npos) requests += std::to_string(tick) + " ";
        if (tick < 61) {
            EXPECT_EQ(controller->mPendingSwapSlot, 1) << tick;
        }
    }
    EXPECT_EQ(requests, "61 ") << "asked again on the retries at 31 and 61, granted at 61";
    EXPECT_EQ(Awareness().GetSwapWeaponSlot(), 1);
    // The entity swaps: the next retry confirms and clears the request.
    State().SelectWeapon(1);
    // The retries go on at 30-tick steps, so after the 70 ticks above the next one is due at 91,
    // within these thirty. The slot is cleared there because the selected weapon is by now the one
    // asked for.
    for (int tick = 0; tick < 30; ++tick) Tick();
    EXPECT_EQ(controller->mPendingSwapSlot, -1);
}

TEST_F(PlayerWeapons, AnAimedRocketIsNotPutAway) {
    CWeapon* rocket = GiveWeapon(0, "launcher", 1, 3, true);
    rocket->mKind = rocket->mClass = eWeaponClassRocket;
    GiveWeapon(1, "pistol", 12, 24, false);
    Start();
    Input().mCommand.aim = true;
    PressSwap();
    Tick();
    // The press made while aiming is dropped, not held back until the aim ends, which is why the
    // swap is pressed again below.
    EXPECT_EQ(controller->mPendingSwapSlot, -1);
    Input().mCommand.aim = false;
    PressSwap();
    Tick();
    EXPECT_EQ(controller->mPendingSwapSlot, 1) << "not aiming: it goes";
}

// With no spare rounds the player is sent to the other primary slot: 0 goes to 1, while 1 and 3 go
// to 0. With spare rounds the weapon stays in hand, and is reloaded only if its mAutoReload is
// set.
TEST_F(PlayerWeapons, AnEmptyWeaponSwitchesToTheOtherPrimaryOrReloadsItself) {
    struct Case {
        int slot;
        uint32_t spare;
        bool autoReload;
        const char* action;  // "" none
    } cases[] = {
        {0, 0, false, "21:slot 1"},
        {1, 0, false, "21:slot 0"},
        {3, 0, false, "21:slot 0"},
        {0, 30, true, "39:reload"},
        {0, 30, false, ""},
    };
    for (const Case& c : cases) {
        CWeapon* w = GiveWeapon(c.slot, "rifle", 0, c.spare, true);
        w->mAutoReload = c.autoReload;
        Start();
        const std::string line = Tick();
        if (*c.action != 0) {
            EXPECT_NE(line.find(c.action), std::string::npos) << line;
        } else {
            EXPECT_EQ(line.find("21:"), std::string::npos) << line;
            EXPECT_EQ(line.find("39:"), std::string::npos) << line;
        }
        // Empties the slot again, so that the next case starts without this weapon.
        State().SetWeapon(c.slot, nullptr);
    }
}

TEST_F(PlayerWeapons, AnAmmunitionAreaRefillsOncePerEntry) {
    CWeapon* rifle = GiveWeapon(0, "rifle", 3, 0, true);
    CWeapon* knife = GiveWeapon(2, "knife", 0, 0, false);
    CWeapon* grenade = GiveWeapon(7, "grenade", 0, 0, false);
    Start();
    TArea ammo;
    ammo.type = AREA_AMMO_BOX;
    // Walks in, stays, leaves and walks in again. Only the two steps that enter refill, and the
    // two weapons counted are the rifle and the grenade. The checks use only whether the number is
    // above zero.
    const struct {
        bool inside;
        int reloads;
    } steps[] = {{true, 2}, {true, 0}, {false, 0}, {true, 2}};
    int plays = 0;
    for (const auto& s : steps) {
        Awareness().GetCurrentAreas().clear();
        if (s.inside) {
            Awareness().GetCurrentAreas().push_back(&ammo);
        }
        // Takes the rifle down again before each step, so a refill on entry shows as 3 becoming
        // 30. Without this the second entry would find it full from the first.
        rifle->mLoadedBullets = 3;
        const std::string line = Tick();
        // One action 20 is pending per type: the refill counts its weapons.
        EXPECT_EQ(line.find("20:") != std::string::npos, s.reloads > 0) << line;
        if (s.reloads > 0) {
            EXPECT_EQ(rifle->mLoadedBullets, 30u);
            // The clip holds 30 and four spare clips are allowed, hence 120.
            EXPECT_EQ(rifle->mSpareBullets, 120u) << "clip x max spare clips";
            EXPECT_EQ(grenade->mLoadedBullets, 30u);
            EXPECT_EQ(knife->mLoadedBullets, 0u) << "the knife is never refilled";
            ++plays;
        }
        EXPECT_EQ(Count("PlaySound 7 player_ammobox_reload"), plays);
    }
    // With the grenade control off the grenade is left alone.
    Input().SetControlEnabled(CPlayerInput::eControlHandGrenade, false);
    grenade->mLoadedBullets = 0;
    // Called directly, so neither an area nor a fresh entry is needed, and the grenade's count
    // shows the effect of the control alone.
    controller->RefillWeapons(Awareness(), Intention());
    EXPECT_EQ(grenade->mLoadedBullets, 0u);
    Intention().AllDone();
}

// For a carried weapon the ammunition is asked for without any button, but only below the maximum
// of 120 spare rounds. A weapon not carried shows the button first, and the query for the weapon
// itself goes out on the tick that sees the tap.
TEST_F(PlayerWeapons, APickUpOfACarriedWeaponGivesOnlyItsAmmunitionWhileSpareIsShort) {
    struct Case {
        const char* offered;
        uint32_t mySpare;
        const char* query;  // "" none
        bool icon;
    } cases[] = {
        {"rifle", 30, "35:{5,ammo}", false},
        {"rifle", 120, "", false},  // at the maximum: nothing
        {"shotgun", 30, "", true},  // not carried: the button, no query before a tap
    };
    for (const Case& c : cases) {
        GiveWeapon(0, "rifle", 30, c.mySpare, true);
        Start();
        level.mPickupId = 5;
        // Stands in for the level's answer about pick-up 5: one weapon with the case's name and 30
        // loaded rounds. Its sprite number 17 is what the HUD must show later.
        level.mPickup = [&](TPickupWeaponInfo& info) {
            CWeapon* w = new CWeapon();
            w->mName = TEntityName(c.offered);
            w->mLoadedBullets = 30;
            w->mPickupSprite = 17;
            info.mWeapons[0] = w;
        };
        Awareness().SetPickupWeaponId(5);
        const std::string line = Tick();
        if (*c.query != 0) {
            EXPECT_NE(line.find(c.query), std::string::npos) << line;
        } else {
            EXPECT_EQ(line.find("35:"), std::string::npos) << line;
        }
        EXPECT_EQ(CPlayerControllerProbe(*controller).IsPickUpIconEnabled(), c.icon) << c.offered;
        if (c.icon) {
            EXPECT_EQ(hud.PlayerState().mPickupSprite, 17);
            Input().mCommand.contextTapped = true;
            EXPECT_NE(Tick().find("35:{5,weapon}"), std::string::npos);
        }
        // Withdraws the offer, because Start in the next case runs a tick and would otherwise act
        // on it.
        Awareness().SetPickupWeaponId(-1);
    }
}

// A reload needs both room in the clip and spare rounds: 10 loaded with 30 spare qualifies, a full
// 30 does not, nor does 10 with no spare.
TEST_F(PlayerWeapons, ReloadButtonReloadsANonFullWeaponWithSpareRounds) {
    struct Case {
        uint32_t loaded, spare;
        bool reload;
    } cases[] = {{10, 30, true}, {30, 30, false}, {10, 0, false}};
    for (const Case& c : cases) {
        GiveWeapon(0, "rifle", c.loaded, c.spare, true);
        Start();
        Input().mCommand.reload = 1;
        Input().mCommand.reloadChanged = true;
        const std::string line = Tick();
        EXPECT_EQ(line.find("39:reload") != std::string::npos, c.reload) << line;
        // The button is consumed and mReloading is set in all three cases, even where no reload
        // action is sent, so mReloading alone does not tell that a reload began.
        EXPECT_EQ(Input().mCommand.reload, 0);
        EXPECT_TRUE(Input().mReloading);
    }
}

}  // namespace

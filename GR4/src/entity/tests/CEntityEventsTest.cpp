// The event step of an entity: shots (dropped without a weapon, too soon,
// overheated; the knife; network players), reloads and their animation
// modes, weapon sets and swaps, pick-up answers, boarding without a vehicle,
// crouch, state values, stage alerts. One table, each row a fresh entity.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "EntityFakes.h"
#include "core/CSingleton.h"
#include "data/LevelLoadType.h"
#include "entity/CEntityImpl.h"
#include "progress/CStatsProvider.h"
#include "scene/CWeaponLibrary.h"
#include "GuiResFixture.h"
#include "ProgressRecorders.h"
#include "scene/puppeteers/CModeAnimator.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;

// A level that offers pick-ups by id and notes stage alerts.
struct EventLevel : gr4test::FakeEntityLevel {
    // The lambda keeps a pointer to this level, so the level must stay in place for as long as the
    // entity may ask it about pick-ups.
    EventLevel() {
        mStandInPickups.mWeaponInfo = [this](uint32_t id, CEntity asker, TPickupWeaponInfo* out) {
            for (const CEntity& pickup : mPickups) {
                // A pick-up already marked for destruction counts as gone even though its handle
                // is still in the list. The answer is then the same false as for an unknown id.
                if (pickup.GetId() == id && !pickup.GetIntention().HasAction(eActionDestroy)) {
                    pickup.GetState().GetPickupWeaponInfo(asker.GetImpl(), *out);
                    return true;
                }
            }
            return false;
        };
    }
    // Keeps the stages in call order. The check compares the whole list, so a second alert or a
    // wrong stage fails as surely as a missing one.
    struct AlertedStages final : IEntityStages {
        void Alert(int32_t stage) override { mAlerted.push_back(stage); }
        std::vector<int32_t> mAlerted;
    };
    IEntityStages& GetStages() override { return mStages; }
    // Each first noted as "KIND NAME CONCERNS".
    struct NotedFirsts final : ILevelFirsts {
        void Note(EFirst kind, const TEntityName& name, int32_t concerns) override {
            mNoted.push_back(std::string(GetFirstName(kind)) + ' ' + name.GetText() + ' ' + GetEntityTypeName(concerns));
        }
        std::vector<std::string> mNoted;
    };
    ILevelFirsts& GetFirsts() override { return mFirsts; }
    // Filled by a row's set-up and emptied of its entities by the test loop, which deletes each
    // one after the check. A set-up that creates a pick-up must put it here.
    std::vector<CEntity> mPickups;
    AlertedStages mStages;
    NotedFirsts mFirsts;
};

// With 3 bullets a shot and room for 30, one shot takes a full clip to 27 and a clip of 2 to 0.
// The rows below count on these numbers. The name matters too: the ammunition rows differ in
// whether the offered weapon is also called "rifle".
dtl::CRefPtr<CWeapon> Rifle(uint32_t loaded, uint32_t spare) {
    dtl::CRefPtr<CWeapon> weapon(new CWeapon());
    weapon->mName = TEntityName("rifle");
    weapon->mClass = eWeaponClassAssault;
    weapon->mCartridgeCapacity = 30;
    weapon->mMaxCartridges = 4;
    weapon->mLoadedBullets = loaded;
    weapon->mSpareBullets = spare;
    weapon->mBulletsPerShoot = 3;
    return weapon;
}

// The entity, its rifle at 30 + 10, is granted the rounds of a pick-up of
// the template holding the offered weapon.
void AnswerAmmunition(CEntity e, EventLevel& level, const char* pickupTemplate, dtl::CRefPtr<CWeapon> offered) {
    // Replaces the 30 + 60 rifle the test loop has already put in this slot. The low reserve of 10
    // makes the rounds that arrive easy to tell from those already there.
    e.GetState().SetWeapon(eWeaponPrimary0, Rifle(30, 10).Get());
    CEntity gun = CEntity::New();
    gun.SetType(eEntityPickupItem);
    gun.GetImpl()->mTemplateName = TEntityName(pickupTemplate);
    gun.GetState().SetWeapon(eWeaponPrimary0, offered.Get());
    level.mPickups.push_back(gun);
    // The third field is the id the level looks up. The second is true here and false in the
    // weapon rows below, which makes this an answer about ammunition. The last is true in the rows
    // that ask for an animation.
    e.GetIntention().AddAction(eActionPickupWeaponAnswer).mPayload =
        TPickupWeaponQuery{true, true, int32_t(gun.GetId()), false};
}

// The animation modes posted, "name+" or "name-", in order.
std::string Modes(const CEntityIntention& intention) {
    // Animation modes are the one kind of action that can be pending several times at once, so
    // they are read by index, oldest first. Turning cartridge_empty on and then no_ammo on gives
    // "cartridge_empty+ no_ammo+", and a change of order fails the comparison.
    std::string text;
    for (uint32_t i = 0; i < intention.GetActionCount(eActionSetAnimationMode); ++i) {
        const TAnimationMode* mode = intention.GetAction(eActionSetAnimationMode, i).Get<TAnimationMode>();
        text += std::string(text.empty() ? "" : " ") + mode->mMode.GetText() + (mode->mOn ? "+" : "-");
    }
    return text;
}

// The set-up runs on an entity that already has its level, its animator and a selected rifle at 30
// + 60. The check runs after a single event step, before anything is deleted.
struct Row {
    const char* what;
    std::function<void(CEntity, EventLevel&)> setUp;
    std::function<void(CEntity, EventLevel&)> check;
};

TEST(EntityEvents, EachStepTakesItsActions) {
    const Row rows[] = {
        {"a shot without a weapon is dropped",
         [](CEntity e, EventLevel&) {
             // The loop fills the first primary slot only, so selecting the second leaves the
             // entity with no weapon in hand.
             e.GetState().SelectWeapon(eWeaponPrimary1);
             e.GetIntention().AddAction(eActionShoot);
         },
         [](CEntity e, EventLevel&) {
             // The action is consumed although nothing was fired. Were it left pending, the shot
             // could still go off in a later step.
             EXPECT_FALSE(e.GetIntention().HasAction(eActionShoot));
             EXPECT_EQ(e.GetAwareness().GetLastShotResult(), 0);
         }},
        {"a shot too soon after the last is dropped",
         [](CEntity e, EventLevel&) {
             CWeapon* rifle = SceneWeapon(e.GetState().GetCurrentWeapon());
             rifle->mFireInterval = 5;
             // Two ticks have passed of the five required, so the shot is refused. The same step
             // still advances the counter, which is why the check finds 3.
             rifle->mTicksSinceShot = 2;
             e.GetIntention().AddAction(eActionShoot);
             // The aim is posted along with the shot to tell a refused shot from a fired one: here
             // it stays pending, while the row with the fired shot expects it to be consumed.
             e.GetIntention().AddAction(eActionAimAt).mPayload = GVec3<float>(1, 0, 0);
         },
         [](CEntity e, EventLevel&) {
             EXPECT_FALSE(e.GetIntention().HasAction(eActionShoot));
             EXPECT_TRUE(e.GetIntention().HasAction(eActionAimAt)) << "no shot, the aim stays";
             EXPECT_EQ(e.GetAwareness().GetLastShotResult(), 0);
             EXPECT_EQ(e.GetState().GetCurrentWeapon()->mLoadedBullets, 30u);
             EXPECT_EQ(SceneWeapon(e.GetState().GetCurrentWeapon())->mTicksSinceShot, 3u) << "cooled down one tick";
         }},
        {"an overheated weapon does not fire",
         [](CEntity e, EventLevel&) {
             CWeapon* rifle = SceneWeapon(e.GetState().GetCurrentWeapon());
             rifle->mHeatIncrement = 1;
             rifle->mHeatDecrement = 1;
             rifle->mHeatLimit = 4;
             // The heat stands at its limit and the overheated mark is set, so the shot is
             // refused. The step then cools by the decrement, 4 - 1 = 3. Had the weapon fired, the
             // increment would have worked against that.
             rifle->mHeat = 4;
             rifle->mOverheated = true;
             e.GetIntention().AddAction(eActionShoot);
         },
         [](CEntity e, EventLevel&) {
             EXPECT_EQ(e.GetAwareness().GetLastShotResult(), 0);
             EXPECT_EQ(SceneWeapon(e.GetState().GetCurrentWeapon())->mHeat, 3u);
         }},
        {"a shot fires, uses its bullets and is a miss",
         [](CEntity e, EventLevel&) {
             e.GetIntention().AddAction(eActionShoot).mPayload = GVec3<float>(9, 0, 0);
             e.GetIntention().AddAction(eActionAimAt).mPayload = GVec3<float>(9, 0, 0);
         },
         [](CEntity e, EventLevel&) {
             // A result of 1 means that the weapon fired, even where nothing was hit. The refused
             // shots above leave 0.
             EXPECT_EQ(e.GetAwareness().GetLastShotResult(), 1);
             EXPECT_EQ(e.GetState().GetCurrentWeapon()->mLoadedBullets, 27u);
             EXPECT_EQ(SceneWeapon(e.GetState().GetCurrentWeapon())->mTicksSinceShot, 0u);
             EXPECT_FALSE(e.GetIntention().HasAction(eActionAimAt));
             // Going from 30 to 27 ends the full state and nothing else. The clip is not empty and
             // there is a reserve, so no other mode is posted.
             EXPECT_EQ(Modes(e.GetIntention()), "mode_ammo_full-");
         }},
        {"the last bullets empty the cartridge and leave no ammunition",
         [](CEntity e, EventLevel&) {
             // Two bullets are fewer than the three a shot uses. The shot still goes off and the
             // unsigned count must stop at 0 instead of wrapping around.
             e.GetState().SetWeapon(eWeaponPrimary0, Rifle(2, 0).Get());
             e.GetIntention().AddAction(eActionShoot);
         },
         [](CEntity e, EventLevel&) {
             EXPECT_EQ(e.GetState().GetCurrentWeapon()->mLoadedBullets, 0u);
             // The order is part of the expectation: the full mode goes off first, then the empty
             // clip is reported, and last the missing reserve, as the spare count is 0 too.
             EXPECT_EQ(Modes(e.GetIntention()), "mode_ammo_full- mode_cartridge_empty+ mode_no_ammo+");
         }},
        {"the knife fires without bullets",
         [](CEntity e, EventLevel&) {
             dtl::CRefPtr<CWeapon> knife(new CWeapon());
             // No rounds are given to this weapon, so its class is what lets the shot through. It
             // goes into the secondary slot and has to be selected, or the rifle would fire
             // instead.
             knife->mClass = eWeaponClassKnife;
             e.GetState().SetWeapon(eWeaponSecondary, knife.Get());
             e.GetState().SelectWeapon(eWeaponSecondary);
             e.GetIntention().AddAction(eActionShoot);
         },
         [](CEntity e, EventLevel&) { EXPECT_EQ(e.GetAwareness().GetLastShotResult(), 1); }},
        {"a network player's shot uses no ammunition",
         [](CEntity e, EventLevel&) {
             // Set after the loop made the entity a player. The rifle is the same as in the row
             // with the fired shot, but its clip stays at 30 where the player's drops to 27.
             e.SetType(eEntityNetworkPlayer);
             e.GetIntention().AddAction(eActionShoot);
         },
         [](CEntity e, EventLevel&) {
             EXPECT_EQ(e.GetAwareness().GetLastShotResult(), 1);
             EXPECT_EQ(e.GetState().GetCurrentWeapon()->mLoadedBullets, 30u);
         }},
        {"a reload fills the cartridge and switches the modes",
         [](CEntity e, EventLevel&) {
             e.GetState().SetWeapon(eWeaponPrimary0, Rifle(0, 50).Get());
             e.GetIntention().AddAction(eActionReload);
         },
         [](CEntity e, EventLevel&) {
             // The clip takes the 30 it lacks from the reserve of 50, which leaves 20. No rounds
             // are made or lost on the way.
             EXPECT_EQ(e.GetState().GetCurrentWeapon()->mLoadedBullets, 30u);
             EXPECT_EQ(e.GetState().GetCurrentWeapon()->mSpareBullets, 20u);
             // The reverse of the emptying row: the missing ammunition and the empty clip are
             // switched off before the full clip is switched on.
             EXPECT_EQ(Modes(e.GetIntention()), "mode_no_ammo- mode_cartridge_empty- mode_ammo_full+");
         }},
        {"code 1 with the last primary slot 1 selects slot 8",
         [](CEntity e, EventLevel&) {
             e.GetState().SetWeapon(eWeaponPrimary1, Rifle(30, 0).Get());
             // The code's meaning depends on the slot in use, so the second primary slot is filled
             // and selected first. The number 1 in the request is a code, not the slot to end up
             // in.
             e.GetState().SelectWeapon(eWeaponPrimary1);
             e.GetIntention().AddAction(eActionSetWeapon).mPayload = TWeaponSet{false, 1};
         },
         [](CEntity e, EventLevel&) {
             EXPECT_EQ(e.GetState().GetCurrentSlot(), eWeaponUnderslung1);
             EXPECT_EQ(e.GetIntention().GetAction(eActionSetAnimation).Get<TEntityName>()->GetText(),
                       std::string("start"));
         }},
        {"a swap selects the awareness's swap slot",
         [](CEntity e, EventLevel&) {
             // The swap action carries no slot of its own; the target is read from the awareness,
             // so it has to be set before the step runs. No weapon is put in that slot here, and
             // the selection moves there all the same.
             e.GetAwareness().SetSwapWeaponSlot(eWeaponHandGrenade);
             e.GetIntention().AddAction(eActionSwapWeapon);
         },
         [](CEntity e, EventLevel&) { EXPECT_EQ(e.GetState().GetCurrentSlot(), eWeaponHandGrenade); }},
        {"a granted ammunition answer refills the spare bullets: the pick-up is taken",
         [](CEntity e, EventLevel& level) { AnswerAmmunition(e, level, "pickup_rifle", Rifle(30, 30)); },
         [](CEntity e, EventLevel& level) {
             // The offered weapon gives up its loaded rounds as well as its spare ones: 10 + 30 +
             // 30 = 70.
             EXPECT_EQ(e.GetState().GetCurrentWeapon()->mSpareBullets, 70u);
             // The note names the pick-up's template, not its weapon, and the type of the entity
             // that took it. In these rows it is the sign that the pick-up was really taken.
             EXPECT_EQ(level.mFirsts.mNoted, std::vector<std::string>{"pickup pickup_rifle player"});
         }},
        {"an ammunition answer from a pick-up of another weapon moves nothing and takes nothing",
         [](CEntity e, EventLevel& level) {
             dtl::CRefPtr<CWeapon> shotgun = Rifle(8, 16);
             // The new name is what makes this another weapon, as the helper otherwise builds the
             // same rifle. Its 24 rounds must not reach the reserve, which stays at 10.
             shotgun->mName = TEntityName("shotgun");
             AnswerAmmunition(e, level, "pickup_shotgun", shotgun);
         },
         [](CEntity e, EventLevel& level) {
             EXPECT_EQ(e.GetState().GetCurrentWeapon()->mSpareBullets, 10u);
             EXPECT_TRUE(level.mFirsts.mNoted.empty());
         }},
        {"a granted weapon answer plays the pick-up animation",
         [](CEntity e, EventLevel& level) {
             CEntity gun = CEntity::New();
             gun.SetType(eEntityPickupItem);
             // The pick-up must be in the level's list before the step, because the answer carries
             // just its id and the level is asked to find it.
             level.mPickups.push_back(gun);
             e.GetIntention().AddAction(eActionPickupWeaponAnswer).mPayload =
                 TPickupWeaponQuery{true, false, int32_t(gun.GetId()), true};
         },
         [](CEntity e, EventLevel& level) {
             // The awareness remembers which pick-up the animation belongs to. The row with the
             // gone pick-up shows -1 in the same place.
             EXPECT_EQ(e.GetAwareness().GetPickupSourceId(), int32_t(level.mPickups[0].GetId()));
             EXPECT_STREQ(e.GetIntention().GetAction(eActionPlayAnimation).Get<TEntityName>()->GetText(), "fp_pickup")
                 << "the player's own";
         }},
        {"an answer without animation tags the pick-up",
         [](CEntity e, EventLevel& level) {
             CEntity gun = CEntity::New();
             gun.SetType(eEntityPickupItem);
             level.mPickups.push_back(gun);
             // Differs from the row before in the last flag alone. With it false, an animation tag
             // is set instead of an animation being played.
             e.GetIntention().AddAction(eActionPickupWeaponAnswer).mPayload =
                 TPickupWeaponQuery{true, false, int32_t(gun.GetId()), false};
         },
         [](CEntity e, EventLevel&) {
             EXPECT_STREQ(e.GetIntention().GetAction(eActionSetAnimation).Get<TEntityName>()->GetText(),
                          "pickup_weapon");
         }},
        {"a refused answer or a gone pick-up does nothing",
         [](CEntity e, EventLevel&) {
             // The list of pick-ups is empty in this row, so the level cannot find 999 and answers
             // false.
             e.GetIntention().AddAction(eActionPickupWeaponAnswer).mPayload = TPickupWeaponQuery{true, false, 999, true};
         },
         [](CEntity e, EventLevel&) {
             // The answer is used up although nothing came of it, so it is not tried again on a
             // later step.
             EXPECT_FALSE(e.GetIntention().HasAction(eActionPickupWeaponAnswer));
             EXPECT_FALSE(e.GetIntention().HasAction(eActionPlayAnimation));
             EXPECT_EQ(e.GetAwareness().GetPickupSourceId(), -1);
         }},
        {"boarding without a vehicle stays pending",
         [](CEntity e, EventLevel&) {
             e.SetType(eEntityEnemy);
             e.GetIntention().AddAction(eActionPickupVehicle);
         },
         [](CEntity e, EventLevel&) { EXPECT_TRUE(e.GetIntention().HasAction(eActionPickupVehicle)); }},
        {"state value, crouch and the next stage's alert",
         [](CEntity e, EventLevel&) {
             // The alert goes to the stage after the entity's own, so 2 here gives the single
             // alert for 3.
             e.GetImpl()->mStage = 2;
             e.GetIntention().AddAction(eActionSetStateValue).mPayload = 7u;
             e.GetIntention().AddAction(eActionSetCrouch).mPayload = 0.75f;
             e.GetIntention().AddAction(eActionAlertNextStage);
         },
         [](CEntity e, EventLevel& level) {
             EXPECT_EQ(e.GetState().GetStateValue(), 7u);
             EXPECT_FLOAT_EQ(e.GetState().GetCrouch(), 0.75f);
             EXPECT_EQ(level.mStages.mAlerted, std::vector<int32_t>{3});
             // One test of the mask covers all three actions: each has its own bit, and the result
             // is 0 only if none is pending. The shifted one must be 64 bits wide, as action
             // numbers go past 31.
             EXPECT_EQ(e.GetIntention().GetMask() & ((1ull << eActionSetStateValue) | (1ull << eActionSetCrouch) |
                                                     (1ull << eActionAlertNextStage)),
                       0u);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Declared before the entity and so destroyed after it, since the entity holds a pointer
        // to the level.
        EventLevel level;
        CEntity e = CEntity::New();
        e.SetType(eEntityPlayer);
        e.SetLevel(&level);
        e.AddPuppeteer(new CModeAnimator());
        e.GetState().SetWeapon(eWeaponPrimary0, Rifle(30, 60).Get());
        e.GetState().SelectWeapon(eWeaponPrimary0);
        row.setUp(e, level);
        // Exactly one step for each row. The expected values, such as one tick of cooling, would
        // be off with a second.
        e.GetImpl()->GenerateEvents();
        row.check(e, level);
        // Deleted after the check, because a check may still read a pick-up's id.
        for (CEntity& pickup : level.mPickups) {
            pickup.Delete();
        }
        e.Delete();
    }
}

// The player's reloads that move rounds count under the weapon's template in
// the statistics; a full clip, an empty reserve or another entity's reload
// counts nothing.
TEST(EntityEvents, ThePlayersReloadsCountInTheWeaponsStatistics) {
    guitest::TextRes table("{ .weapons { .pistol { .class pistol } .rifle { .class assault } } }");
    CWeaponLibrary library(false);
    library.Load(table.Root());
    progresstest::StatsBinding stats({}, &library);
    // The mission starts once, ahead of the loop, so the totals carry over from case to case.
    stats.Stats().OnMissionStart(eLoadNewGame, CStatsProvider::TStr("reloads"));
    const struct {
        const char* what;
        EEntityType type;
        uint32_t loaded, spare;
        // A running total, not the count of the one case, so the order of the rows matters. The
        // first reload moves 20 rounds and makes it 1. The next three leave it there: no room, no
        // reserve, not the player. The last moves 30 and makes it 2.
        float count;
    } cases[] = {
        {"the player's half-empty clip", eEntityPlayer, 10, 60, 1.0f},
        {"the player's full clip", eEntityPlayer, 30, 60, 1.0f},
        {"the player's empty reserve", eEntityPlayer, 10, 0, 1.0f},
        {"an enemy's half-empty clip", eEntityEnemy, 10, 60, 1.0f},
        {"the player's empty clip", eEntityPlayer, 0, 60, 2.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EventLevel level;
        CEntity e = CEntity::New();
        e.SetType(c.type);
        e.SetLevel(&level);
        e.AddPuppeteer(new CModeAnimator());
        dtl::CRefPtr<CWeapon> rifle = Rifle(c.loaded, c.spare);
        // The rifle is built by hand, so it has to be tied to its template in the library. The
        // statistic is kept under that template's name.
        rifle->mTemplateIndex = library.GetWeaponTemplateIndex(TEntityName("rifle"));
        e.GetState().SetWeapon(eWeaponPrimary0, rifle.Get());
        e.GetState().SelectWeapon(eWeaponPrimary0);
        e.GetIntention().AddAction(eActionReload);
        e.GetImpl()->GenerateEvents();
        EXPECT_EQ(stats.Real("stat_weapon_reload_rifle"), c.count) << "the rifle's reloads so far";
        EXPECT_EQ(stats.Real("stat_weapon_reload_pistol"), 0.0f) << "no other weapon's";
        e.Delete();
    }
    library.Clear();
}

}  // namespace

// The item, message, HUD and effect actions of a mission script run by a
// real level on the null GL table: weapons handed over and taken, damage
// scaled, the fire filter, pick-ups switched and collectibles counted; radio
// messages on the HUD with their voice lines, countdowns; icons, controls,
// aim and highlights; effects at points, on entities and in effect areas,
// triggers and the ambient sound; and what a checkpoint restore re-applies.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestProbes.h"
#include "core/CSingleton.h"
#include "data/TGameParams.h"
#include "entity/CEntityImpl.h"
#include "level/CLevelImpl.h"
#include "progress/CStatsProvider.h"
#include "scene/CFXLibrary.h"
#include "scene/CFXManager.h"
#include "scene/CHUD.h"
#include "scene/CWeaponLibrary.h"
#include "scene/controllers/CPlayerController.h"
#include "scene/puppeteers/CItemPuppeteer.h"
#include "scene/script/CScriptAction.h"
#include "scene/script/CScriptActionsHUD.h"
#include "scene/script/CScriptActionsMessage.h"
#include "scene/CWeapon.h"
#include "gui/CControl.h"
#include "gui/CGuiSystem.h"
#include "gui/CStateManager.h"
#include "gui/CTextLabel.h"
#include "krt/io/CFileId.h"
#include "level/tests/LevelFixture.h"
#include "sound/CSoundManager.h"
#include "tests/ProgressRecorders.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;
using TStr = CScriptAction::TStr;
using V3 = GVec3<float>;

// The tests count on these numbers: the hero's life of 100 is the base for the damage lost, and
// the ally's 80 lies above the message threshold of 50. The crate is the pick-up that gets
// switched, and the hero's rifle is what the rocket filter must block.
const char* const kEntities =
    "{ .entities ["
    " { .name hero .type player .life 100 .weapon rifle .position <1. 2. 0.> .geometry { .radius 0.3 .height 1.8 } }"
    " { .name mate .type ally .life 80 .position <4. 2. 0.> .geometry { .radius 0.3 .height 1.8 } }"
    " { .name crate .type pickup_item .position <3. 0. 0.> } ] }";

// Tests call Level() for a fresh level, Run() to start a script in it, then Ticks() or the script
// manager's Update() to advance it. The states are compared as numbers: 1 is active, 2 completed,
// 3 cancelled. The helpers read the fixture's current level, so pointers taken from them must not
// be used after the next Level().
class ScriptActionsInLevel : public leveltest::LevelFixture {
public:
    // Loads the entities anew on every call, so a test can loop over cases without one changing
    // the next. The ally is set by hand for the messages that name no speaker, and one tick passes
    // before any script starts.
    CLevelImpl& Level() {
        CLevelImpl& level = Loaded(kEntities);
        CLevelImplProbe(level).SetAllyEntity(level.GetEntities().Find(TEntityName("mate")).GetImpl());
        level.OnTick();
        return level;
    }
    // Starts the actions as the level's main script (one activation pass).
    void Run(const std::string& actions) {
        // The text is held in a member so that it lives on after this returns, until the next
        // Run() replaces it.
        mScript.reset(new guitest::TextRes("{ .actions { " + actions + " } }"));
        // A failed ASSERT leaves only this helper and not the calling test, which goes on with
        // whatever script the level then has.
        ASSERT_TRUE(mLevel->GetScriptMgr().Init(&CLevelImplProbe(*mLevel).GetScriptHost(), mScript->Root()));
    }
    // Returns null both when the level has no main script and when loading refused the action.
    // Tests use the second meaning to check that bad keys drop an action.
    const CScriptAction* Action(const char* name) const {
        const CScriptMgr& scripts = mLevel->GetScriptMgr();
        const CScriptMgr::TScript* script = scripts.GetScript(scripts.GetMainScript());
        // Without a script the loop runs over an empty list and falls through to null.
        for (const CScriptAction* action : script != nullptr ? script->all : CScriptAction::TList()) {
            if (action->GetName() == TStr(name)) return action;
        }
        return nullptr;
    }
    // The action's state; -9 when the script has no such action.
    int State(const char* name) const {
        const CScriptAction* action = Action(name);
        return action != nullptr ? int(action->GetState()) : -9;
    }
    // A tick of the logic followed by a frame of 33 ms, about 1/30 s. Both are needed: the script
    // advances in OnTick, but some results, such as the switch of a pick-up, are taken over in the
    // visual update. Tests that call the script manager's Update() step the script alone.
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) {
            mLevel->OnTick();
            mLevel->OnFrame(33, 1.0f);
        }
    }
    CEntity Get(const char* name) const { return mLevel->GetEntities().Find(TEntityName(name)); }
    // Needs a player entity in the level. The cast gives null when its controller is of another
    // type.
    CPlayerController* Controller() const {
        return dynamic_cast<CPlayerController*>(mLevel->GetPlayerEntity()->mController);
    }
    CHUD& Hud() const { return *mLevel->GetWorldServices().mHud; }
    CLevelImpl& Current() const { return *mLevel; }
    // Goes through the effect ids handed out so far, which start at 1 and end before the next id.
    // Ids without a live effect give null and are passed over.
    bool HasEffect(const char* name) const {
        const CFXManager& fx = *mLevel->GetFX();
        for (uint32_t id = 1; id < CFXManagerProbe(fx).GetNextId(); ++id) {
            const CFXManager::TActiveEffect* effect = CFXManagerProbe(fx).GetEffect(id);
            if (effect != nullptr && effect->mName == TStr(name)) return true;
        }
        return false;
    }
    // An empty slot reads "-", so that a row of slots can be written and compared as one string.
    static std::string WeaponIn(CEntity entity, int32_t slot) {
        const dtl::CRefPtr<CWeapon> weapon = SceneWeapon(entity.GetState().GetWeapon(slot));
        return weapon ? weapon->mName.GetText() : "-";
    }
    // Picks the calls that begin with the prefix, in order. The match is at the start of the call,
    // so "RegisterSound" does not pick up "UnregisterSound".
    static std::string Join(const std::deque<std::string>& calls, const char* prefix) {
        std::string text;
        for (const std::string& call : calls) {
            if (call.compare(0, std::strlen(prefix), prefix) == 0) text += (text.empty() ? "" : "; ") + call;
        }
        return text;
    }

    std::unique_ptr<guitest::TextRes> mScript;
    // Weapons texts loaded into a level's table; kept until the fixture's
    // teardown has ended the last level.
    std::vector<std::unique_ptr<guitest::TextRes>> mExtraWeapons;
    // Points to the statistics of the running restore case, so that its check can reach them
    // through the fixture; null outside that loop.
    progresstest::StatsBinding* mStats = nullptr;
};

// Each weapon case names the weapons in slots 0, 1, 3 and 8 of the hero
// afterwards and its hand grenades' bullets (magazine + spare).
TEST_F(ScriptActionsInLevel, GiveWeaponHandsThePickupOverOrCancelsWithoutChangingAnything) {
    // A launcher put into slot 1 also clears the marker in slot 8, while a rifle put into slot 0
    // leaves it and brings its grenade launcher into slot 3. Removing the current weapons empties
    // the hand grenades but keeps the weapon itself. In the last row the removal is asked for and
    // still must not happen, because the weapon is unknown.
    const struct {
        const char* name;
        const char* action;
        int state;
        const char* slots;
        uint32_t grenades;
    } cases[] = {
        {"to a free hand", ".give { .type give_weapon .entity_name hero .weapon rocket_launcher }", 2,
         "rifle rocket_launcher - -", 3},
        {"with its secondary, after the current ones went",
         ".give { .type give_weapon .entity_name hero .weapon rifle_gl .remove_current_weapons true }", 2,
         "rifle_gl - grenade_launcher marker", 0},
        {"to nobody", ".give { .type give_weapon .entity_name nobody .weapon rocket_launcher }", 3,
         "rifle - - marker", 3},
        {"a weapon the table lacks",
         ".give { .type give_weapon .entity_name hero .weapon laser .remove_current_weapons true }", 3,
         "rifle - - marker", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CLevelImpl& level = Level();
        // The table keeps its templates' text locked until the level ends.
        mExtraWeapons.emplace_back(new guitest::TextRes(
            "{ .weapons { .rifle_gl { .class assault .cartridge_capacity 20 .max_cartridges 1"
            " .secondary grenade_launcher } } }"));
        // Adds "rifle_gl" to the weapons that the level already knows, and has to come before the
        // script asks for it.
        level.GetWeaponTable()->Load(mExtraWeapons.back()->Root());
        CEntity hero = Get("hero");
        // A knife renamed "marker" sits in the last slot, so that the comparison shows whether the
        // action touched that slot.
        hero.GetState().SetWeapon(eWeaponUnderslung1, level.GetWeaponTable()->CreateWeapon(TEntityName("knife")).Get());
        hero.GetState().GetWeapon(eWeaponUnderslung1)->mName = TEntityName("marker");
        // Counted before the script starts: the weapon is handed over by way of a pick-up entity,
        // and that must not remain in the level.
        const uint32_t entities = level.GetEntityCount();
        Run(c.action);
        Ticks(3);
        EXPECT_EQ(State("give"), c.state);
        const std::string slots = WeaponIn(hero, eWeaponPrimary0) + " " + WeaponIn(hero, eWeaponPrimary1) + " " +
                                  WeaponIn(hero, eWeaponUnderslung0) + " " + WeaponIn(hero, eWeaponUnderslung1);
        EXPECT_EQ(slots, c.slots);
        const dtl::CRefPtr<CWeapon> grenades = SceneWeapon(hero.GetState().GetWeapon(eWeaponHandGrenade));
        ASSERT_TRUE(grenades) << "the hand grenades stay";
        // Loaded and spare rounds are added up, so the check does not depend on how they are
        // split.
        EXPECT_EQ(grenades->mLoadedBullets + grenades->mSpareBullets, c.grenades);
        EXPECT_EQ(level.GetEntityCount(), entities) << "the pick-up went once taken; none made when cancelled";
    }
}

// The multiplier scales the hostile damage from then on; exactly -1 drops
// the action, so the damage stays whole.
TEST_F(ScriptActionsInLevel, DamageMultiplierScalesTheDamageTaken) {
    // Starts the action in a fresh level, deals the hero 40 points of hostile damage and returns
    // the life lost from 100. The tick in between is needed for the multiplier to be in force
    // before the damage arrives.
    const auto lost = [this](const char* multiplier, bool loads) {
        Level();
        Run(std::string(".d { .type set_damage_multiplier .entity hero .damage_multiplier ") + multiplier + " }");
        EXPECT_EQ(Action("d") != nullptr, loads) << multiplier;
        Ticks(1);
        mLevel->GetPlayerEntity()->mState.AddDamage(1, eEntityEnemy, 40.0f, V3(), V3(), nullptr, false, false);
        return 100.0f - Get("hero").GetState().GetLife();
    };
    // The refused -1 leaves the damage unscaled and so provides the base for the other cases. It
    // is measured and not taken as 40, so the comparison holds whatever the hit really costs.
    const float whole = lost("-1", false);
    EXPECT_GT(whole, 0.0f);
    EXPECT_FLOAT_EQ(lost("0", true), 0.0f);
    EXPECT_FLOAT_EQ(lost("0.5", true), whole / 2.0f);
    // Another negative value is accepted and stored as it is; only the multiplier is checked here,
    // not the life lost.
    lost("-0.5", true);
    EXPECT_EQ(CEntityStateProbe(Get("hero").GetState()).GetDamageMultiplier(), -0.5f);
}

// The filter lets the player fire only weapons of its class; "none" lifts
// it; a word that is no class drops the action; without a local player the
// action is cancelled.
TEST_F(ScriptActionsInLevel, WeaponFilterRestrictsTheFireInput) {
    Level();
    // "g" waits for "f", so the filter is on after the first tick and lifted after the second.
    // Each state can then be checked in between.
    Run(".f { .type set_weapon_filter .weapon rocket }"
        " .g { .type set_weapon_filter .weapon none .conditions [ f ] }"
        " .bad { .type set_weapon_filter .weapon pistol_of_doom }");
    EXPECT_EQ(Action("bad"), nullptr);
    ASSERT_NE(Controller(), nullptr);
    Ticks(1);
    EXPECT_EQ(Controller()->mAllowedWeaponKind, CWeapon::GetClassFromName(TEntityName("rocket")));
    CEntityImpl& hero = *mLevel->GetPlayerEntity();
    // The hero still holds the rifle, which is not of the rocket class, so the fire check must
    // refuse it.
    EXPECT_FALSE(Controller()->CheckFireIntention(hero.mIntention, hero.mAwareness)) << "a rifle fires nothing";
    Ticks(1);
    EXPECT_EQ(Controller()->mAllowedWeaponKind, -1);

    Run(".f { .type set_weapon_filter .weapon rocket }");
    // The hero stays in the level and is only no longer its player, so the reference taken above
    // can be set back. The tick without a player must neither cancel nor complete the action.
    mLevel->SetPlayerEntity(nullptr);
    mLevel->OnTick();
    mLevel->SetPlayerEntity(&hero);
    mLevel->OnTick();
    EXPECT_EQ(State("f"), 2) << "the script waits while there is no player, then applies";
}

// The item's puppeteer takes the switch at its visual update; the
// collectible reaches the statistics once per index.
TEST_F(ScriptActionsInLevel, PickupSwitchAndCollectiblesReachTheLevelAndTheStatistics) {
    CLevelImpl& level = Level();
    progresstest::StatsBinding stats;
    // The mission start has to reach the statistics before the script runs, since the counts
    // checked below belong to that mission.
    stats.Stats().OnMissionStart(level.GetLoadType(), level.GetName());
    Run(".off { .type set_pickup_enabled .name crate .enabled false }"
        " .on { .type set_pickup_enabled .name crate .enabled true .conditions [ off ] }"
        " .nothing { .type set_pickup_enabled .name ghost .enabled true }"
        " .tag3 { .type pickup_collected .collectible dogtag .index 3 }"
        " .tag3again { .type pickup_collected .collectible dogtag .index 3 .conditions [ tag3 ] }"
        " .bogus { .type pickup_collected .collectible medal .index 1 }");
    EXPECT_EQ(Action("bogus"), nullptr);
    CEntityImpl* crate = Get("crate").GetImpl();
    // Answers true when the crate has no item puppeteer, which would hide a failure; the assertion
    // after it makes sure that there is one.
    const auto enabled = [&] {
        const auto puppeteer = crate->GetPuppeteerByType(ePuppeteerItem);
        return puppeteer ? static_cast<const CItemPuppeteer*>(puppeteer.Get())->mEnabled : true;
    };
    ASSERT_TRUE(crate->GetPuppeteerByType(ePuppeteerItem));
    Ticks(1);
    EXPECT_FALSE(enabled());
    // A name that no entity has cancels the action instead of dropping it at load time.
    EXPECT_EQ(State("nothing"), 3);
    Ticks(1);
    EXPECT_TRUE(enabled());
    // The second pick-up of index 3 completes like the first, so a script that waits for it goes
    // on, but it must not be counted again.
    EXPECT_EQ(State("tag3again"), 2);
    EXPECT_EQ(stats.Real("level_dogtag_count"), 1.0f) << "counted once";
    // Index n sets bit n, so index 3 gives 1 << 3 = 8.
    EXPECT_EQ(stats.Real("test_dogtag_bitflags"), 8.0f) << "bit 3";
}

// A radio message of the ally shows on the HUD and plays its voice line at
// the ally; the action ends with the display time and releases the line.
TEST_F(ScriptActionsInLevel, RadioMessageShowsOnTheHudAndPlaysItsVoiceLine) {
    Level();
    CSoundManager& sounds = CSingleton<CSoundManager>::Get();
    // Drops the calls made while the level was loading, so that the ones found below come from
    // this script.
    CSoundManagerProbe(sounds).ClearCalls();
    Run(".radio { .type show_msg .msg RADIO_INTRO }");
    // Checked before any tick: the voice line is registered when the script loads and not when the
    // message shows. Its file name is the message id in lower case.
    const std::string registered = Join(CSoundManagerProbe(sounds).GetCalls(), "RegisterSound");
    EXPECT_NE(registered.find("RegisterSound sounds_ally/radio_intro.wav -> "), std::string::npos) << registered;
    testing::internal::CaptureStdout();
    Ticks(1);
    const std::string played = testing::internal::GetCapturedStdout();
    // The expected line uses the tick the level has just finished, so the sound must have started
    // on the action's very first update.
    const std::string line =
        "script: voice line sounds_ally/radio_intro.wav played at tick " + std::to_string(mLevel->GetElapsedTicks());
    EXPECT_NE(played.find(line), std::string::npos) << "the level logs the line it played: " << played;
    bool shown = false;
    for (const CHUDMessages::TMessage& message : Hud().Messages().mList) {
        shown = shown || (message.mTextId == TStr("RADIO_INTRO") && message.mKind == CHUDMessages::eMessageAlly);
    }
    EXPECT_TRUE(shown);
    EXPECT_NE(Join(CSoundManagerProbe(sounds).GetCalls(), "PlaySound").find(" ally_chatter -> "), std::string::npos);
    EXPECT_EQ(State("radio"), 1);
    // Starts at 1 for the tick already run. The limit of 2000 keeps the test from hanging if the
    // action never ends.
    int ticks = 1;
    // A second capture begins after the line was played, so finding "voice line" in it would mean
    // that it was played again.
    testing::internal::CaptureStdout();
    for (; ticks < 2000 && State("radio") == 1; ++ticks) Ticks(1);
    const std::string ended = testing::internal::GetCapturedStdout();
    EXPECT_EQ(State("radio"), 2);
    // The loop stops right after the tick that ended the action, so the level's tick count is the
    // one the log must show.
    EXPECT_NE(ended.find("script: action radio completed at tick " + std::to_string(mLevel->GetElapsedTicks())),
              std::string::npos)
        << ended;
    EXPECT_EQ(ended.find("script: voice line"), std::string::npos) << "played once: " << ended;
    EXPECT_GT(ticks, 30) << "it waits for the display time";
    // Both calls are expected: the playing sound is stopped, and the file registered at load time
    // is given up.
    EXPECT_NE(Join(CSoundManagerProbe(sounds).GetCalls(), "RemoveSound").size(), 0u)
        << "the voice line stops with the action";
    EXPECT_NE(Join(CSoundManagerProbe(sounds).GetCalls(), "UnregisterSound").size(), 0u);
}

// A skippable message tapped away ends its action at the next update and
// the tap is taken; one that is not skippable waits out its display time.
TEST_F(ScriptActionsInLevel, ASkippedMessageEndsItsAction) {
    const struct {
        const char* skippable;
        int state;
    } cases[] = {{"true", 2}, {"false", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.skippable);
        Level();
        Run(std::string(".radio { .type show_msg .msg RADIO_CONTACT .Skippable ") + c.skippable + " }");
        // Updates the script alone, so the message is shown without the HUD's own tick running
        // before the tap is in place.
        mLevel->GetScriptMgr().Update();
        ASSERT_EQ(State("radio"), 1);
        // The player taps the message area; the HUD's tick closes a
        // skippable message and raises its flag.
        ASSERT_EQ(Hud().GetPlayerInput(), &Controller()->mInput);
        Controller()->mInput.mMessageAreaTapped = true;
        // The order matters: the HUD turns the tap into a flag in its tick, and the script's
        // update after it reads that flag.
        Hud().OnTick();
        mLevel->GetScriptMgr().Update();
        EXPECT_EQ(State("radio"), c.state);
        // Holds in both cases, so no leftover tap can close a message that comes later.
        EXPECT_FALSE(CHUDMessagesProbe(Hud().Messages()).Tapped());
    }
}

// Messages with waits show at their tick, even while an earlier one is
// displayed; one whose wait is negative never shows and holds the action; a
// life threshold shows once the speaker is hurt enough; a message without a
// voice file is silent.
TEST_F(ScriptActionsInLevel, MessagesShowAtTheirTickOrLifeThreshold) {
    Level();
    CSoundManager& sounds = CSingleton<CSoundManager>::Get();
    // Waits are in seconds, so 2 means 60 ticks. The first update counts as tick 0, which puts the
    // second message on the 61st update.
    Run(".two { .type show_msg .msg [ RADIO_INTRO RADIO_CONTACT ] .wait [ 0 2 ] }"
        " .never { .type show_msg .msg [ RADIO_CONTACT ] .wait [ -1 ] }"
        " .hurt { .type show_msg .ally mate .msg [ NO_SUCH_LINE ] .ally_life [ 50 ] }");
    const auto* two = static_cast<const CScriptAction_ShowMsg*>(Action("two"));
    const auto* hurt = static_cast<const CScriptAction_ShowMsg*>(Action("hurt"));
    ASSERT_NE(two, nullptr);
    ASSERT_NE(hurt, nullptr);
    // No sound file matches this message id; -1 stands for no sound, and the message itself must
    // still show.
    EXPECT_EQ(CScriptAction_ShowMsgProbe(*hurt).GetMessages()[0].sound, -1) << "no file: silent";
    Ticks(60);
    EXPECT_TRUE(CScriptAction_ShowMsgProbe(*two).GetMessages()[0].shown);
    EXPECT_FALSE(CScriptAction_ShowMsgProbe(*two).GetMessages()[1].shown) << "60 updates: tick counts 0 to 59";
    Ticks(1);
    EXPECT_TRUE(CScriptAction_ShowMsgProbe(*two).GetMessages()[1].shown) << "the 61st update";
    EXPECT_FALSE(CScriptAction_ShowMsgProbe(*hurt).GetMessages()[0].shown) << "the ally's life is 80";
    // Exactly the threshold: a life of 50 is enough, it need not fall below.
    Get("mate").GetState().SetLife(50.0f);
    Ticks(1);
    EXPECT_TRUE(CScriptAction_ShowMsgProbe(*hurt).GetMessages()[0].shown);
    // 20 seconds, enough for both messages of "two" to run out, so that only the one that is never
    // due remains active.
    Ticks(600);
    EXPECT_EQ(State("two"), 2);
    EXPECT_EQ(State("never"), 1) << "a message that is never due holds its action";
    CSoundManagerProbe(sounds).ClearCalls();
}

// The countdown writes T, T-1, ..., 0 into the HUD, then -1 and completes.
TEST_F(ScriptActionsInLevel, CountdownShowsOnTheHudAndEnds) {
    // The countdown runs in ticks: 0.1 s is 3, shown as 3, 2, 1, 0. The closing -1 takes the
    // number off the HUD in the same tick that completes the action, which is why it is still
    // collected.
    const struct {
        const char* time;
        std::vector<int32_t> shown;
    } cases[] = {{"0", {0, -1}}, {"0.1", {3, 2, 1, 0, -1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        Level();
        Run(std::string(".c { .type countdown .time ") + c.time + " }");
        std::vector<int32_t> shown;
        // Ends as soon as the action leaves the active state; ten rounds are twice what the longer
        // case needs.
        for (int i = 0; i < 10 && State("c") == 1; ++i) {
            Ticks(1);
            shown.push_back(CHUDProbe(Hud()).GetCountdown());
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(State("c"), 2);
    }
    Level();
    Run(".c { .type countdown .time 1.5 }");
    Ticks(1);
    // 1.5 s at 30 ticks a second is 45, and the first tick shows the full value before any of it
    // has been counted down.
    EXPECT_EQ(CHUDProbe(Hud()).GetCountdown(), 45) << "1.50 s";
}

// One unknown icon name refuses the whole action, even with valid names around it, and so does a
// missing list. An empty list is accepted and completes without effect.
TEST_F(ScriptActionsInLevel, IconActionsReachTheHud) {
    Level();
    Run(".dim { .type set_icon_alpha .icons [ all ] .value 0.25 }"
        " .tint { .type set_icon_color .icons [ ammo health ] .value [ 1. 0. 0.5 ] }"
        " .hide { .type set_icon_visible .icons [ pause ] .visible false }"
        " .show { .type set_icon_visible .icons [ pause ] .conditions [ hide ] }"
        " .typo { .type set_icon_alpha .icons [ ammo leave health ] }"
        " .none { .type set_icon_color }"
        " .empty { .type set_icon_visible .icons [ ] }");
    EXPECT_EQ(Action("typo"), nullptr);
    EXPECT_EQ(Action("none"), nullptr);
    // A single update runs every action without conditions. "show" waits for "hide" and is left
    // for the second update, so the hidden state can be seen in between.
    mLevel->GetScriptMgr().Update();
    for (int32_t icon = 0; icon < CHUDIcons::eIconCount; ++icon) {
        EXPECT_EQ(Hud().Icons().mIconAlpha[icon], 0.25f) << "\"all\" is icons 0 to 25: " << icon;
    }
    EXPECT_EQ(Hud().Icons().mIconColor[CHUDIcons::eIconAmmo], V3(1.0f, 0.0f, 0.5f));
    EXPECT_EQ(Hud().Icons().mIconColor[CHUDIcons::eIconHealth], V3(1.0f, 0.0f, 0.5f));
    // The pause icon was not in the tint's list and must keep its plain white.
    EXPECT_EQ(Hud().Icons().mIconColor[CHUDIcons::eIconPause], V3(1.0f, 1.0f, 1.0f));
    EXPECT_FALSE(Hud().Icons().IsPauseVisible()) << "hidden";
    EXPECT_EQ(State("empty"), 2);
    // "show" gives no .visible, which means visible.
    mLevel->GetScriptMgr().Update();
    EXPECT_TRUE(Hud().Icons().IsPauseVisible()) << "shown again";
}

// The disabled-controls mask after each action, in order; the pick-up
// controls take the blinking of highlighted pick-ups with them.
TEST_F(ScriptActionsInLevel, ControlsAimArrowAndDistance) {
    Level();
    // Without .enabled the listed controls are disabled. The three actions form a chain, one per
    // tick, and the mask adds up: fire and aim give 48, the pick-up adds 128 for 176, and enabling
    // "all" clears it to 0.
    Run(".lock { .type set_control_enabled .controls [ fire aim ] }"
        " .nopick { .type set_control_enabled .controls [ pickup_weapon ] .conditions [ lock ] }"
        " .unlock { .type set_control_enabled .controls [ all ] .enabled true .conditions [ nopick ] }"
        " .aim { .type set_aim_mode .enabled true }"
        " .arrow { .type set_arrow_visible .visible false }"
        " .far { .type set_objective_visibility_distance .distance 80 }"
        " .bad { .type set_control_enabled .controls [ fire jump ] }");
    EXPECT_EQ(Action("bad"), nullptr);
    CPlayerInput& input = Controller()->mInput;
    CFXManager& fx = *mLevel->GetFX();
    std::vector<int> masks;
    std::vector<bool> blinking;
    // Mask and blinking are sampled after every tick, because the final state alone would not show
    // the steps between.
    for (int i = 0; i < 3; ++i) {
        Ticks(1);
        masks.push_back(input.mDisabled);
        blinking.push_back(fx.mHighlightBlinking);
    }
    EXPECT_EQ(masks, (std::vector<int>{48, 176, 0}));
    EXPECT_EQ(blinking, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(input.mCommand.aim);
    EXPECT_FALSE(CHUDProbe(Hud()).IsArrowVisible());
    EXPECT_EQ(CHUDMarkersProbe(Hud().Markers()).ObjectiveVisibilityDistance(), 80.0f);
    Hud().SetArrowVisible(true);

    // Update() is called directly because the level's own tick makes a script wait while there is
    // no player, and the actions would not be reached.
    mLevel->SetPlayerEntity(nullptr);
    Run(".aim { .type set_aim_mode .enabled true } .lock { .type set_control_enabled .controls [ fire ] }");
    mLevel->GetScriptMgr().Update();
    EXPECT_EQ(State("aim"), 3) << "no player: cancelled";
    EXPECT_EQ(State("lock"), 2) << "no player: completed without effect";
}

// The distance a level's script sets for the objectives' markers is that
// level's: the next level shows them within the game's default again.
TEST_F(ScriptActionsInLevel, AScriptsObjectiveDistanceEndsWithItsLevel) {
    Level();
    Run(".far { .type set_objective_visibility_distance .distance 80 }");
    Ticks(1);
    ASSERT_EQ(CHUDMarkersProbe(Hud().Markers()).ObjectiveVisibilityDistance(), 80.0f);
    // Loads the next level, which has to start from the default distance although the script
    // before it set 80.
    Level();
    EXPECT_EQ(CHUDMarkersProbe(Hud().Markers()).ObjectiveVisibilityDistance(),
              CSingleton<TGameParams>::Get().mDefaultObjectiveVisibilityDistance);
    // Guards the check above: if the default happened to be 80, a distance carried over could not
    // be told from a fresh one.
    EXPECT_NE(CHUDMarkersProbe(Hud().Markers()).ObjectiveVisibilityDistance(), 80.0f);
}

// Two highlights at once: cancelling one, and the other's running out,
// remove only their own; loading refuses an unknown control or mode.
TEST_F(ScriptActionsInLevel, HighlightsStopOnlyTheirOwn) {
    Level();
    // "look" has no time and runs until it is cancelled; "ammo" runs 0.1 s, which is 3 ticks. The
    // mode word is "fade", and "pulse" is refused although the HUD's own constant for this mode is
    // called eHighlightPulse.
    Run(".look { .type highlight_control .control lookat .mode fade .alpha [ 0.2 0.9 ] }"
        " .ammo { .type highlight_control .control reload .time 0.1 .color [ 1. 0.5 0. ] }"
        " .gate { .type change_setting .setting script_gate .value 1 .conditions [ ammo ] }"
        " .pulse { .type highlight_control .control fire .mode pulse }"
        " .jump { .type highlight_control .control jump }");
    EXPECT_EQ(Action("pulse"), nullptr);
    EXPECT_EQ(Action("jump"), nullptr);
    // Lists the ids of the running highlights in the HUD's order, so one comparison shows both
    // which are left and that no other was added.
    const auto ids = [&] {
        std::vector<int32_t> out;
        for (const CHUDIcons::THighlight& h : Hud().Icons().mHighlights) out.push_back(h.mId);
        return out;
    };
    Ticks(1);
    const auto* look = static_cast<const CScriptAction_HighlightControl*>(Action("look"));
    const auto* ammo = static_cast<const CScriptAction_HighlightControl*>(Action("ammo"));
    // An id of -1 means that no highlight was started; the ids compared below would then prove
    // nothing.
    ASSERT_NE(CScriptAction_HighlightControlProbe(*look).GetHighlightId(), -1);
    ASSERT_NE(CScriptAction_HighlightControlProbe(*ammo).GetHighlightId(), -1);
    const int32_t lookId = CScriptAction_HighlightControlProbe(*look).GetHighlightId();
    EXPECT_EQ(ids(), (std::vector<int32_t>{lookId, CScriptAction_HighlightControlProbe(*ammo).GetHighlightId()}));
    EXPECT_EQ(Hud().Icons().mHighlights[0].mMode, CHUDIcons::eHighlightPulse);
    // The "reload" control has no icon of its own in this check: its highlight lands on the ammo
    // icon.
    EXPECT_EQ(Hud().Icons().mHighlights[1].mIcon, CHUDIcons::eIconAmmo);
    Ticks(2);
    EXPECT_EQ(State("ammo"), 2) << "3 ticks: its 3rd update";
    EXPECT_EQ(ids(), (std::vector<int32_t>{lookId})) << "the other highlight stays";
    EXPECT_EQ(Hud().Icons().mIconAlpha[CHUDIcons::eIconAmmo], 1.0f) << "a stopped blink gives the icon back";

    // Cancelled while another action's highlight runs.
    const_cast<CScriptAction*>(Action("look"))->SetState(CScriptAction::eCancelled);
    EXPECT_TRUE(ids().empty());
}

// Effects can start at a position, on an entity or in named areas of the scene. An entity wins
// over a position given beside it, and a missing position means the origin. Unknown entities and
// areas still complete the action, but an area action without any name is cancelled.
TEST_F(ScriptActionsInLevel, EffectsAtPointsOnEntitiesAndInEffectAreas) {
    // The long life keeps the effects from ending before they are counted. The table is declared
    // before the level is loaded and has to stay alive while the level uses it.
    guitest::TextRes table("{ .fire { .timeToLive 100000 } .smoke { .timeToLive 100000 } }");
    // Has to come before Level(), because the table is handed over when the next level loads.
    mNextLevelEffects.push_back(table.Root());
    CLevelImpl& level = Level();
    // Every box is a name with its x and y. The trigger "Gate_A" starts the three numbered "Gate"
    // areas, while "FX_Lone" belongs to no trigger and is started by name. The effect to play
    // stands in the brackets of an area's name.
    ParseSceneBoxes(level, {{"FX_Trigger_Gate_A", 0, 10},
                            {"FX_Gate_01(fire)", 3, 10},
                            {"FX_Gate_02(smoke)", 4, 10},
                            {"FX_Gate_03(fire)", 5, 10},
                            {"FX_Lone(smoke)", 9, 9}});
    CFXManager& fx = *level.GetFX();
    // Writes the live effects as "name@x,y " in the order of their ids, with "(entity)" after the
    // name for those attached to one. The space at the end closes each entry, so a search for
    // "fire@0,0 " cannot match a longer number.
    const auto live = [&] {
        std::string text;
        for (uint32_t id = 1; id < CFXManagerProbe(fx).GetNextId(); ++id) {
            if (const CFXManager::TActiveEffect* effect = CFXManagerProbe(fx).GetEffect(id)) {
                char line[96];
                std::snprintf(line, sizeof(line), "%s%s@%g,%g ", effect->mName.GetText(),
                              effect->mEntity != nullptr ? "(entity)" : "", double(effect->mPosition.x),
                              double(effect->mPosition.y));
                text += line;
            }
        }
        return text;
    };
    Run(".origin { .type launch_effect .name fire }"
        " .point { .type launch_effect .name smoke .position <7. 8. 0.> }"
        " .onmate { .type launch_effect .name fire .entity mate .position <50. 50. 0.> }"
        " .ghost { .type launch_effect .name fire .entity ghost }"
        " .gate { .type launch_effect_box .name FX_Trigger_Gate_A .names [ 'FX_Lone(smoke)' ] }"
        " .lone { .type launch_effect_box .names 'FX_Lone(smoke)' }"
        " .nowhere { .type launch_effect_box .name [ FX_Nowhere ] }"
        " .nobox { .type launch_effect_box }");
    // Effects that are already alive must not count, so the check below uses the difference.
    const uint32_t before = CFXManagerProbe(fx).GetLiveCount();
    mLevel->GetScriptMgr().Update();
    EXPECT_EQ(State("ghost"), 2) << "nothing started, still completed";
    EXPECT_EQ(State("nowhere"), 2);
    EXPECT_EQ(State("nobox"), 3);
    const std::string effects = live();
    EXPECT_NE(effects.find("fire@0,0 "), std::string::npos) << effects;
    EXPECT_NE(effects.find("smoke@7,8 "), std::string::npos) << effects;
    EXPECT_NE(effects.find("fire(entity)@"), std::string::npos) << "on the ally, not at the position: " << effects;
    // Found as one piece, which shows that the three areas started one after the other with
    // nothing in between.
    EXPECT_NE(effects.find("fire@3,10 smoke@4,10 fire@5,10 "), std::string::npos) << "three areas: " << effects;
    EXPECT_NE(effects.find("smoke@9,9 "), std::string::npos) << effects;
    // Three from "origin", "point" and "onmate", three from the trigger's areas and one from
    // "lone" make 7. The "FX_Lone" that "gate" lists in .names beside its .name adds none.
    EXPECT_EQ(CFXManagerProbe(fx).GetLiveCount() - before, 7u) << effects;
}

// Triggers switched by name (unknown and missing names cancel); the ambient
// sound, as a file or a dictionary, reaches the effects manager.
TEST_F(ScriptActionsInLevel, TriggersAndAmbientSound) {
    CLevelImpl& level = Level();
    ParseSceneBoxes(level, {{"FX_Trigger_Gate_A", 0, 10}, {"FX_Gate_01(fire)", 3, 10}});
    // Two chains run side by side, so each of the three updates moves both on: the trigger goes
    // off and on again, and the sound goes from rain to wind to an action without a sound.
    Run(".off { .type enable_fx_trigger .name FX_Trigger_Gate_A .enable false }"
        " .on { .type enable_fx_trigger .name FX_Trigger_Gate_A .conditions [ off ] }"
        " .unknown { .type enable_fx_trigger .name FX_Trigger_Nowhere }"
        " .unnamed { .type enable_fx_trigger }"
        " .rain { .type set_ambient_sound .sound @\"sounds/fx/step_wood.wav\" }"
        " .wind { .type set_ambient_sound .sound { .file @\"sounds/fx/step_stone.wav\" .volume 0.5 }"
        " .conditions [ rain ] }"
        " .silence { .type set_ambient_sound .conditions [ wind ] }");
    // The only trigger among the boxes, so it is the first in the list. The reference follows the
    // level's own entry and shows each switch.
    const CLogicMap::TFXTriggerArea& trigger = level.GetLogicMap().mFXTriggerAreas.front();
    CFXManager& fx = *level.GetFX();
    CSoundManager& sounds = CSingleton<CSoundManager>::Get();
    mLevel->GetScriptMgr().Update();
    EXPECT_FALSE(trigger.enabled);
    EXPECT_EQ(State("unknown"), 3);
    EXPECT_EQ(State("unnamed"), 3);
    EXPECT_EQ(State("rain"), 2);
    ASSERT_NE(CFXManagerProbe(fx).GetAmbientSound(), CSoundManager::kNone) << "a bare file reference";
    // Kept because the next update replaces it, and the new sound can only be recognised by
    // differing from this one.
    const uint32_t rain = CFXManagerProbe(fx).GetAmbientSound();
    // "on" leaves out .enable, which switches the trigger on. "wind" gives its sound as a
    // dictionary and thereby also sets the volume.
    mLevel->GetScriptMgr().Update();
    EXPECT_TRUE(trigger.enabled);
    EXPECT_NE(CFXManagerProbe(fx).GetAmbientSound(), rain);
    EXPECT_EQ(CFXManagerProbe(fx).GetAmbientVolume(), 0.5f);
    const uint32_t wind = CFXManagerProbe(fx).GetAmbientSound();
    mLevel->GetScriptMgr().Update();
    EXPECT_EQ(State("silence"), 2);
    EXPECT_EQ(CFXManagerProbe(fx).GetAmbientSound(), wind) << "no sound: unchanged";
    // An action without a sound must not release the one that is playing either.
    EXPECT_TRUE(CSoundManagerProbe(sounds).IsRegistered(wind));
}

// A restore to checkpoint 1 replays every action before it by its
// fast-forward: lasting effects come back, events do not happen.
TEST_F(ScriptActionsInLevel, ARestoreReappliesLastingEffectsOnly) {
    guitest::TextRes table("{ .smoke { .timeToLive 100000 } }");
    // "applied" looks for the action's effect in the level and is asked before and after the
    // restore; "reapplied" is the answer expected afterwards. Similar actions can differ: an
    // effect at a position comes back but one on an entity does not, and a hidden icon stays
    // hidden while a hidden arrow does not.
    const struct {
        const char* action;
        std::function<bool(ScriptActionsInLevel&)> applied;
        bool reapplied;
    } cases[] = {
        {".a { .type give_weapon .entity_name hero .weapon rocket_launcher }",
         [](ScriptActionsInLevel& t) { return WeaponIn(t.Get("hero"), eWeaponPrimary1) == "rocket_launcher"; },
         true},
        {".a { .type pickup_collected .collectible radio .index 2 }",
         [](ScriptActionsInLevel& t) { return t.mStats->Real("level_radio_count") > 0.0f; },
         false},
        {".a { .type set_pickup_enabled .name crate }",
         [](ScriptActionsInLevel& t) {
             // The action leaves out .enabled, which switches the pick-up off.
             return !static_cast<const CItemPuppeteer*>(
                         t.Get("crate").GetImpl()->GetPuppeteerByType(ePuppeteerItem).Get())
                         ->mEnabled;
         },
         true},
        {".a { .type set_weapon_filter .weapon knife }",
         [](ScriptActionsInLevel& t) { return t.Controller()->mAllowedWeaponKind != -1; }, true},
        {".a { .type set_damage_multiplier .entity hero .damage_multiplier 3 }",
         [](ScriptActionsInLevel& t) {
             return CEntityStateProbe(t.Get("hero").GetState()).GetDamageMultiplier() == 3.0f;
         },
         true},
        {".a { .type set_icon_alpha .icons [ pause ] .value 0.1 }",
         [](ScriptActionsInLevel& t) { return t.Hud().Icons().mIconAlpha[CHUDIcons::eIconPause] == 0.1f; }, true},
        {".a { .type set_icon_color .icons [ pause ] .value [ 0. 0. 0. ] }",
         [](ScriptActionsInLevel& t) { return t.Hud().Icons().mIconColor[CHUDIcons::eIconPause] == V3(0.0f, 0.0f, 0.0f); },
         true},
        {".a { .type set_icon_visible .icons [ pause ] .visible false }",
         [](ScriptActionsInLevel& t) { return !t.Hud().Icons().IsPauseVisible(); }, true},
        {".a { .type set_arrow_visible .visible false }",
         [](ScriptActionsInLevel& t) { return !CHUDProbe(t.Hud()).IsArrowVisible(); }, false},
        {".a { .type set_objective_visibility_distance .distance 7 }",
         [](ScriptActionsInLevel& t) {
             return CHUDMarkersProbe(t.Hud().Markers()).ObjectiveVisibilityDistance() == 7.0f;
         },
         false},
        {".a { .type highlight_control .control fire }",
         [](ScriptActionsInLevel& t) { return !t.Hud().Icons().mHighlights.empty(); }, false},
        {".a { .type set_control_enabled .controls [ move ] }",
         [](ScriptActionsInLevel& t) { return t.Controller()->mInput.mDisabled != 0; }, true},
        {".a { .type set_aim_mode .enabled true }",
         [](ScriptActionsInLevel& t) { return t.Controller()->mInput.mCommand.aim; }, true},
        {".a { .type show_msg .msg RADIO_INTRO }",
         [](ScriptActionsInLevel& t) { return !t.Hud().Messages().mList.empty(); }, false},
        {".a { .type countdown .time 2 }",
         [](ScriptActionsInLevel& t) { return CHUDProbe(t.Hud()).GetCountdown() >= 0; }, false},
        {".a { .type launch_effect .name smoke .position <1. 1. 0.> }",
         [](ScriptActionsInLevel& t) { return t.HasEffect("smoke"); }, true},
        {".a { .type launch_effect .name smoke .entity mate }",
         [](ScriptActionsInLevel& t) { return t.HasEffect("smoke"); }, false},
        {".a { .type launch_effect_box .name 'FX_Lone(smoke)' }",
         [](ScriptActionsInLevel& t) { return t.HasEffect("smoke"); }, false},
        {".a { .type enable_fx_trigger .name FX_Trigger_Gate_A .enable false }",
         [](ScriptActionsInLevel& t) { return !t.Current().GetLogicMap().mFXTriggerAreas.front().enabled; }, false},
        {".a { .type set_ambient_sound .sound @\"sounds/fx/step_wood.wav\" }",
         [](ScriptActionsInLevel& t) {
             return CFXManagerProbe(*t.Current().GetFX()).GetAmbientSound() != CSoundManager::kNone;
         },
         true},
    };
    // A fresh level for every row, so that an effect left by one action cannot pass for the work
    // of the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        CLevelImpl& level = Level();
        // The level's effects go with each level.
        level.GetEffectsLibrary().ParseEffectsTable(table.Root(), nullptr);
        progresstest::StatsBinding stats;
        stats.Stats().OnMissionStart(level.GetLoadType(), level.GetName());
        // Lets the row's check read these statistics; it is cleared again at the end of the round,
        // before the object goes.
        mStats = &stats;
        ParseSceneBoxes(level, {{"FX_Trigger_Gate_A", 0, 10}, {"FX_Gate_01(smoke)", 3, 10}, {"FX_Lone(smoke)", 9, 9}});
        // Clears what earlier rows changed on the HUD, which would otherwise make a check true
        // before its action has run.
        Hud().Reset();
        // The checkpoint waits for "a", which places the tested action before it and so among
        // those that the restore replays.
        Run(std::string(c.action) + " .b { .type checkpoint .checkpoint 1 .conditions [ a ] }");
        // Starting the script must not apply anything yet; otherwise the result after the restore
        // would say nothing about the replay.
        ASSERT_FALSE(c.applied(*this)) << "not before";
        level.GetScriptMgr().RequestRestore(1);
        // One tick carries out the restore, including the visual update that some of the checks
        // depend on.
        Ticks(1);
        EXPECT_EQ(c.applied(*this), c.reapplied);
        // Complete whether or not the effect came back, so the rest of the script goes on after a
        // restore.
        EXPECT_EQ(State("a"), 2);
        mStats = nullptr;
    }
}

// The packaged front end answers "msgbox" over the game with its pop-up,
// whose buttons store the answer and close it.
TEST_F(ScriptActionsInLevel, PlayerChoiceAsksThroughTheGamesMessageBox) {
    // The button's name is also the action raised in the front end, and the answer is the number
    // stored for it: 1 for yes, 0 for no.
    const struct {
        const char* button;
        float answer;
    } cases[] = {{"yes", 1.0f}, {"no", 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        Level();
        gui::CStateManager& states = *mEngine->mStateManager;
        states.Load(krt::io::CFileId("gui/game.states.bin"));
        // The box opens over the current state and returns to it when closed, so the front end has
        // to be in the game first; both are checked below.
        states.SetState(TStr("InGame"));
        ASSERT_EQ(states.GetCurrentStateName(), TStr("InGame"));
        Run(".ask { .type player_choice .message choice_text .title choice_title .setting script_choice }");
        Ticks(1);
        EXPECT_EQ(states.GetCurrentStateName(), TStr("MsgBox"));
        // The box is given the text ids of the script; the labels turn them into the words checked
        // further down.
        EXPECT_EQ(Text("msgbox_text"), "choice_text");
        EXPECT_EQ(Text("msgbox_title"), "choice_title");
        // The labels take over the new texts in the GUI's update, so they are read only after it.
        mEngine->mGuiSystem->Update();
        // Returns the words a label shows. A control that is not found gives "(none)", so the
        // comparison fails with a readable message and not on a null pointer.
        const auto shown = [this](const char* control) -> std::string {
            const gui::CControl* label = mEngine->mGuiSystem->FindControl(gui::CStateManager::TStr(control));
            return label != nullptr ? label->GetPropertyTextId(gui::CTextLabel::PROP_TEXT).GetText() : "(none)";
        };
        EXPECT_EQ(shown("title"), "Orders");
        EXPECT_EQ(shown("text"), "Push through the gate now?");
        EXPECT_EQ(shown("yes_caption"), "Yes");
        // Without an answer the action must stay active, however many ticks go by.
        Ticks(3);
        EXPECT_EQ(State("ask"), 1) << "waiting for the player";
        // Raising the action stores the answer at once, but the box closes only in the PostUpdate
        // after it. Its answer reaches the script's own setting on the level's next tick.
        EXPECT_TRUE(states.RaiseAction(TStr(c.button)));
        EXPECT_EQ(Real("msgbox_result"), c.answer);
        states.PostUpdate(0);
        EXPECT_EQ(states.GetCurrentStateName(), TStr("InGame")) << "the box closed";
        Ticks(1);
        EXPECT_EQ(State("ask"), 2);
        EXPECT_EQ(Real("script_choice"), c.answer);
    }
}

}  // namespace

/*
 * Checks which effects start and stop as the player and other entities move through named areas.
 * The fixture loads a level, adds the areas as boxes and plugs in a recording effects manager; At
 * then places the player, runs one effect update and returns the log of that frame, so a test
 * reads as a list of positions and expected entries. Ids count up within a test, which lets an
 * entry such as "-1" be matched to the start that caused it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CSingleton.h"
#include "entity/CEntityImpl.h"
#include "level/CLevelImpl.h"
#include "logic/CLogicMap.h"
#include "level/tests/LevelFixture.h"
#include "TestProbes.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;
using V3 = GVec3<float>;

// Logs "+name#id" for each effect started and "-id" for each stopped; every
// effect started by a trigger has one child, id + 100.
class RecordingEffects : public CFXManager {
public:
    uint32_t AddLocalEffect(const V3&, const TEntityName& name) override { return Add(name); }
    // The overload with a direction also keeps the direction, so a test can check which way an
    // effect faces.
    uint32_t AddLocalEffect(const V3&, const V3& direction, const TEntityName& name) override {
        mDirections.push_back(direction);
        return Add(name);
    }
    void RemoveEffect(uint32_t id) override { mLog.push_back("-" + std::to_string(id)); }
    void GetChildEffects(uint32_t id, std::vector<uint32_t>& out) override { out.push_back(id + 100); }
    void UpdateTraceOrigins() override { ++mTraceUpdates; }
    void OnFrame(uint32_t) override { ++mFrames; }
    // Joins the entries with spaces and empties the log, so the next call returns just what
    // happened since this one.
    std::string Take() {
        std::string text;
        for (const std::string& entry : mLog) {
            text += (text.empty() ? "" : " ") + entry;
        }
        mLog.clear();
        return text;
    }

    std::vector<std::string> mLog;
    std::vector<V3> mDirections;
    int mTraceUpdates = 0;
    int mFrames = 0;

private:
    // The counter is raised before use, so the first id is 1 and 0 is never handed out; an area
    // with effectId 0 has nothing playing.
    uint32_t Add(const TEntityName& name) {
        mLog.push_back("+" + std::string(name.GetText()) + "#" + std::to_string(++mNext));
        return mNext;
    }
    uint32_t mNext = 0;
};

// Three cases of the launch limit: one launch, no limit given, and a limit of 0, which also counts
// as none.
const char* const kEffects = "{ .fire { .maxlaunchtimes 1. } .smoke { } .steam { .maxlaunchtimes 0. } }";

class LevelEffectsTest : public leveltest::LevelFixture {
protected:
    void SetUp() override {
        LevelFixture::SetUp();
        mTable.reset(new guitest::TextRes(kEffects));
        // The effect table has to be queued before Loaded runs. mTable keeps the parsed text alive
        // for as long as the fixture.
        mNextLevelEffects.push_back(mTable->Root());
        const std::string body = " .geometry { .radius 0.3 .height 1.8 } }";
        CLevelImpl& level = Loaded("{ .entities [ { .name me .type player .position <50. 50. 0.>" + body +
                                   " { .name guard .type enemy .position <50. 50. 0.>" + body + " ] }");
        // The entries are name, x and y. The two river boxes overlap: x = 0.75 lies in both, -0.5
        // in the first alone and 2 in the second alone. An effect's name stands in brackets, and
        // the word after "FX_" ties it to its triggers.
        ParseSceneBoxes(level, {
            {"AmbientSound_river1", 0, 0}, {"AmbientSound_river2", 1.5f, 0}, {"AmbientSound_wind", 20, 0},
            {"FX_Trigger_Gate_A", 0, 10}, {"FX_Gate_01(fire)", 3, 10}, {"FX_Gate_02(smoke)", 4, 10},
            {"FX_Trigger_Vent_A", 0, 20}, {"FX_Trigger_Vent_B", 10, 20}, {"FX_Vent_1(steam)", 3, 20},
            {"FX_LogicTrigger_Pit_A", 0, 30}, {"FX_Pit_1(smoke)", 3, 30},
        });
        TWorldServices services;
        services.mFX = &mFX;
        CLevelImplProbe(level).SetWorldServices(services);
    }
    void TearDown() override {
        // mLevel may be null if set-up did not get as far as a level. The services are reset while
        // the level and mFX both still exist.
        if (mLevel != nullptr) {
            CLevelImplProbe(*mLevel).SetWorldServices(TWorldServices());
        }
        LevelFixture::TearDown();
    }
    void Place(const char* name, float x, float y) {
        CEntityImpl* entity = mLevel->GetEntities().Find(TEntityName(name)).GetImpl();
        GPosQuat<float> pose = entity->mState.GetPhyPosQuat();
        pose.mPos = V3(x, y, 1.0f);
        entity->mState.SetPhyPosQuat(pose);
    }
    bool EnableTriggers(const TLevelStr& name, bool enable) {
        return CLevelImplProbe(*mLevel).GetAreaEffects().EnableTriggers(mLevel->GetLogicMap(), name, enable);
    }
    // Places the player and runs one frame's effect update.
    std::string At(float x, float y) {
        // The player must be moved before the update, and the log taken after it, for the text to
        // describe this one frame.
        Place("me", x, y);
        mLevel->UpdateFXManager();
        return mFX.Take();
    }

    const CLogicMap::TFXArea* Effect(const char* name) const {
        for (const CLogicMap::TFXArea& effect : mLevel->GetLogicMap().mFXAreas) {
            if (effect.area->name == TLevelStr(name)) {
                return &effect;
            }
        }
        // A missing name is reported as a failure, and the first area is returned so that the
        // caller can still dereference the result. This needs at least one effect area in the map.
        ADD_FAILURE() << name;
        return &mLevel->GetLogicMap().mFXAreas.front();
    }

    RecordingEffects mFX;
    std::unique_ptr<guitest::TextRes> mTable;
};

TEST_F(LevelEffectsTest, AmbientEffectsPlayWhileThePlayerStandsInTheirArea) {
    EXPECT_EQ(At(-0.5f, 0), "+AmbientSound_river#1") << "named up to the first digit";
    EXPECT_EQ(At(-0.5f, 0), "") << "kept while inside";
    EXPECT_EQ(At(0.75f, 0), "+AmbientSound_river#2") << "river2 entered while still in river1";
    EXPECT_EQ(At(2.0f, 0), "-1") << "leaving river1 stops only its effect";
    // The river2 effect is left; the entry for river1 went when its effect was stopped.
    EXPECT_EQ(CLevelAreaEffectsProbe(CLevelImplProbe(*mLevel).GetAreaEffects()).GetAmbientEffects().size(), 1u);
    EXPECT_EQ(At(20, 0), "-2 +AmbientSound_wind#3") << "leaving is handled before entering";
    // Five calls of At have run five frames, including the one that started nothing.
    EXPECT_EQ(mFX.mFrames, 5);
    EXPECT_EQ(mFX.mTraceUpdates, 5);
}

TEST_F(LevelEffectsTest, TriggersStartTheirGroupOnceAndStopItOnLeaving) {
    EXPECT_EQ(At(0, 10), "+fire#1 +smoke#2") << "the group FX_Gate, each once";
    ASSERT_EQ(mFX.mDirections.size(), 2u);
    EXPECT_NEAR(mFX.mDirections[0].x, 1.0f, 1e-6f) << "facing the area's first axis";
    EXPECT_EQ(At(0, 10), "") << "occupied twice in a row starts nothing more";
    EXPECT_EQ(At(0, 15), "-1 -101 -2 -102") << "each effect, then its children";
    // fire may launch once: the second entry marks it launched and plays nothing.
    EXPECT_EQ(At(0, 10), "+smoke#3");
    // The reference points into the level's own map, so the checks after the next frame see the
    // updated area.
    const CLogicMap::TFXArea& fire = *Effect("FX_Gate_01(fire)");
    EXPECT_TRUE(fire.launched);
    EXPECT_EQ(fire.effectId, 0);
    EXPECT_EQ(At(0, 15), "-3 -103");
    EXPECT_FALSE(fire.launched) << "unmarked on leaving";
    // The second entry did not count as a launch: the total is still the 1 from the first.
    EXPECT_EQ(fire.launchCount, 1u);
}

TEST_F(LevelEffectsTest, SwitchingTriggersByName) {
    EXPECT_FALSE(EnableTriggers(TLevelStr("FX_Trigger_nowhere"), false));
    EXPECT_TRUE(EnableTriggers(TLevelStr("fx_trigger_vent_a"), false)) << "names ignore case";
    EXPECT_EQ(At(0, 20), "") << "a disabled trigger does not react";
    // Enabling sets the trigger free but leaves the start to the next update, which is why the log
    // is read once before the player's frame and once after.
    EXPECT_TRUE(EnableTriggers(TLevelStr("FX_Trigger_Vent_A"), true));
    EXPECT_EQ(mFX.Take(), "") << "enabling starts nothing at once";
    EXPECT_EQ(At(0, 20), "+steam#1") << "the next frame does; a limit of 0 is none";
    EXPECT_TRUE(EnableTriggers(TLevelStr("FX_Trigger_Vent_A"), false));
    EXPECT_EQ(mFX.Take(), "-1 -101") << "disabling an active trigger stops its effects";
    for (const CLogicMap::TFXTriggerArea& trigger : mLevel->GetLogicMap().mFXTriggerAreas) {
        EXPECT_FALSE(trigger.active) << trigger.area->name.GetText();
    }
}

TEST_F(LevelEffectsTest, EntityTriggersNeedALivingEntityInside) {
    EXPECT_EQ(At(40, 40), "") << "nobody in the pit";
    // The player stays at (40, 40), away from the pit, so the guard alone can set off this
    // trigger.
    Place("guard", 0, 30);
    EXPECT_EQ(At(40, 40), "+smoke#1") << "any living entity occupies an entity trigger";
    // The guard has not moved. Losing his life is enough to make the area count as left at the
    // next update.
    mLevel->GetEntities().Find(TEntityName("guard")).GetImpl()->mState.SetLife(0.0f);
    EXPECT_EQ(At(40, 40), "-1 -101") << "the dead do not";
    EXPECT_FALSE(EnableTriggers(TLevelStr("FX_LogicTrigger_Pit_A"), false))
        << "entity triggers are never switched by name";
}

}  // namespace

// The effects library: templates read from tables as the table cases say,
// the set-aside entries, level templates hiding global ones, the sound order,
// and the bounds that keep a table from the user's folder harmless.
#include "TestProbes.h"
#include "sound/CSoundManager.h"
#include "scene/CFXLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/CSingleton.h"
#include "utils/DataReaders.h"
#include "GuiResFixture.h"
#include "ResourcePatch.h"
#include "VdlExt/game/GameUtils.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;
using TName = CFXLibrary::TName;
using TEffect = CFXLibrary::TKnownEffect;

// One table of a single effect "e" with these keys.
struct TCase {
    // The label is shown by SCOPED_TRACE when a check fails.
    const char* what;
    // Just the body of the effect: the loop below wraps it in the braces and the name.
    const char* keys;
    std::function<void(const TEffect&)> check;
};

TEST(FXLibrary, EffectKeysReadAsTheTableSays) {
    const std::vector<TCase> cases = {
        {"defaults", "", [](const TEffect& e) {
             // These hold when the keys are absent. The vibration distance is kept squared, so 25
             // stands for a distance of 5.
             EXPECT_EQ(e.mLifeTime, 400u);
             EXPECT_EQ(e.mMaxLaunchTimes, -1);
             EXPECT_FLOAT_EQ(e.mDispersion, 0.1f);
             EXPECT_TRUE(e.mRemovable);
             EXPECT_FALSE(e.mFadeScreen);
             EXPECT_FLOAT_EQ(e.mVibrationDistanceSq, 25.0f);
             EXPECT_TRUE(e.mSounds.empty());
             EXPECT_TRUE(e.mSoundTag.IsEmpty()) << "no sounds, no tag read";
         }},
        {"timeToLive 0 is unlimited", ".timeToLive 0", [](const TEffect& e) { EXPECT_EQ(e.mLifeTime, 0u); }},
        {"maxlaunchtimes 0 is stored as -1", ".maxlaunchtimes 0", [](const TEffect& e) {
             EXPECT_EQ(e.mMaxLaunchTimes, -1);
         }},
        {"maxlaunchtimes 3", ".maxlaunchtimes 3.", [](const TEffect& e) { EXPECT_EQ(e.mMaxLaunchTimes, 3); }},
        {"start_alpha 1.7 is 1, end_alpha -0.2 is 0",
         ".fade_screen { .start_alpha 1.7 .end_alpha -0.2 .color [ 0.5 0. 1. ] }", [](const TEffect& e) {
             // The presence of the fade_screen dictionary turns the fade on; there is no separate
             // switch in the keys.
             EXPECT_TRUE(e.mFadeScreen);
             EXPECT_FLOAT_EQ(e.mFadeStartAlpha, 1.0f);
             EXPECT_FLOAT_EQ(e.mFadeEndAlpha, 0.0f);
             EXPECT_FLOAT_EQ(e.mFadeTime, 1.0f) << "time defaults to a second";
             EXPECT_FLOAT_EQ(e.mFadeColor.x, 0.5f);
         }},
        {"a one-element child holds its minimum and 0",
         ".childs { .a [ 300 ] .b 250 .c { .count 0 .time [ 10 20 ] } .d { .time 70 } }", [](const TEffect& e) {
             // Children keep the order of the table, so the indices below stand for a, b, c and d.
             // The size is asserted first because indexing a shorter list would be undefined.
             ASSERT_EQ(e.mChildren.size(), 4u);
             EXPECT_EQ(e.mChildren[0].mMinDelay, 300u);
             // A list of one gives 300 and 0, while the bare number 250 fills both ends of the
             // delay. The two spellings are not interchangeable.
             EXPECT_EQ(e.mChildren[0].mMaxDelay, 0u);
             EXPECT_EQ(e.mChildren[1].mMinDelay, 250u);
             EXPECT_EQ(e.mChildren[1].mMaxDelay, 250u);
             EXPECT_EQ(e.mChildren[1].mCount, 1u);
             EXPECT_EQ(e.mChildren[2].mCount, 0u) << "0 is unlimited";
             EXPECT_EQ(e.mChildren[2].mMaxDelay, 20u);
             EXPECT_EQ(e.mChildren[3].mMinDelay, 70u);
             EXPECT_EQ(e.mChildren[3].mMaxDelay, 70u);
             EXPECT_EQ(e.mChildren[3].mCount, 1u);
         }},
        {"vibration_distance 4 is stored as 16", ".vibrate true .vibration_distance 4", [](const TEffect& e) {
             EXPECT_TRUE(e.mVibrate);
             EXPECT_FLOAT_EQ(e.mVibrationDistanceSq, 16.0f);
         }},
        {"a tag given as a string is general", ".sound @\"sounds/fx/impact_stone.wav\" .tag \"player_shoot\"",
         [](const TEffect& e) { EXPECT_STREQ(e.mSoundTag.GetText(), "general"); }},
        {"an identifier tag stays", ".sound @\"sounds/fx/impact_stone.wav\" .tag ambient2", [](const TEffect& e) {
             EXPECT_STREQ(e.mSoundTag.GetText(), "ambient2");
         }},
        {"a dictionary sound loops", ".sound { .file @\"sounds/fx/alarm.wav\" .loop true } .volume 0.5",
         [](const TEffect& e) {
             EXPECT_EQ(e.mSounds.size(), 1u);
             EXPECT_TRUE(e.mSoundLoop);
             EXPECT_FLOAT_EQ(e.mVolume, 0.5f);
         }},
        {"\"sounds\" when \"sound\" is absent", ".sounds [ @\"sounds/fx/impact_stone.wav\" @\"sounds/fx/step_wood.wav\" ]",
         [](const TEffect& e) { EXPECT_EQ(e.mSounds.size(), 2u); }},
        {"area damage of the template's weapon, source kind 8",
         ".area_damage { .damage 50. .damage_player 10. .distance 2. .max_distance 6. }", [](const TEffect& e) {
             // A failed ASSERT inside a check returns from that lambda alone, so the loop still
             // goes on to the remaining cases.
             ASSERT_NE(e.mAreaDamage, nullptr);
             const TAreaDamage& blast = e.mAreaDamage->mDamage;
             EXPECT_EQ(blast.attackerType, eEntityExplosive);
             EXPECT_EQ(blast.attackerId, 0xFFFFFFFFu) << "no source entity";
             EXPECT_FLOAT_EQ(blast.innerRadius, 2.0f);
             EXPECT_FLOAT_EQ(blast.outerRadius, 6.0f);
             EXPECT_FLOAT_EQ(blast.damage, 50.0f);
             EXPECT_FLOAT_EQ(blast.playerDamage, 10.0f);
             EXPECT_EQ(e.mAreaDamage->mWeapon, -1) << "no weapons table holds \"handgrenadeExplosion\" here";
         }},
        {"script words, helper, global, position",
         ".script [ shake_camera '3' hide_mesh door ] .helper_node fire .global true .position [ 1. 2. 3. ]",
         [](const TEffect& e) {
             // The words are shake_camera, 3, hide_mesh and door. The quoted 3 is kept as text
             // like the others.
             ASSERT_EQ(e.mScript.size(), 4u);
             EXPECT_STREQ(e.mScript[1].GetText(), "3");
             EXPECT_STREQ(e.mHelperNode.GetText(), "fire");
             EXPECT_TRUE(e.mGlobal);
             EXPECT_TRUE(e.mHasPosition);
             EXPECT_FLOAT_EQ(e.mPosition.z, 3.0f);
         }},
        {"descriptors are owned, the particle one named after the effect",
         ".particle_params { .max_particles 4 } .trace { .max_traces 2 } .particle_trace { .max_particles 3 }",
         [](const TEffect& e) {
             ASSERT_NE(e.mParticles, nullptr);
             EXPECT_STREQ(e.mParticles->name.GetText(), "e");
             EXPECT_EQ(e.mParticles->maxParticles, 4);
             ASSERT_NE(e.mTrace, nullptr);
             EXPECT_EQ(e.mTrace->max_traces, 2);
             ASSERT_NE(e.mSmoke, nullptr);
             EXPECT_EQ(e.mSmoke->maxParticles, 3);
         }},
        // Tables may come from the user's folder.
        {"negative counts and radii take their defaults",
         ".timeToLive -5. .maxCount -2 .area_damage { .distance -1. .max_distance -4. } .vibration_distance -3.",
         [](const TEffect& e) {
             // The fallback is 400 and not 0, because a stored 0 would mean an unlimited lifetime.
             EXPECT_EQ(e.mLifeTime, 400u);
             EXPECT_EQ(e.mMaxCount, 0u);
             ASSERT_NE(e.mAreaDamage, nullptr);
             EXPECT_FLOAT_EQ(e.mAreaDamage->mDamage.innerRadius, 0.0f);
             EXPECT_FLOAT_EQ(e.mAreaDamage->mDamage.outerRadius, 0.0f);
             // Squaring -3 would give a plausible 9, so the sign has to be tested before the
             // square is taken.
             EXPECT_FLOAT_EQ(e.mVibrationDistanceSq, 25.0f);
         }},
        {"a lifetime past 32 bits saturates", ".timeToLive 1000000000000.", [](const TEffect& e) {
             // The value is far above 4294967295, the largest a 32-bit count holds, and it stops
             // there instead of wrapping to a smaller number.
             EXPECT_EQ(e.mLifeTime, 0xFFFFFFFFu);
         }},
        {"references leaving the content are dropped",
         ".sounds [ @\"../secret.wav\" @\"/etc/passwd\" @\"sounds/fx/debris.wav\" ] "
         ".particle_params { .max_particles 2 .texture @\"../../outside.bin\" }",
         [](const TEffect& e) {
             // The path that climbs out and the absolute path are removed from the list, leaving
             // no empty slots behind.
             EXPECT_EQ(e.mSounds.size(), 1u) << "only the packaged sound";
             ASSERT_NE(e.mParticles, nullptr);
             // A refused texture leaves its field empty but does not cost the effect its particle
             // descriptor.
             EXPECT_TRUE(e.mParticles->texture.IsEmpty());
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        guitest::TextRes table(std::string("{ .e { ") + c.keys + " } }");
        // Each case gets its own library, so no template from an earlier row can answer for this
        // one.
        CFXLibrary library;
        library.ParseEffectsTable(table.Root(), nullptr);
        const TEffect* effect = library.GetEffect(TName("e"));
        // Here the ASSERT sits in the test body, so a template that was not read ends the whole
        // test.
        ASSERT_NE(effect, nullptr);
        c.check(*effect);
    }
}

TEST(FXLibrary, TablesReplaceHideAndSetAside) {
    // The global side: a is replaced by the second table, b is hidden by the level, and later is
    // set aside by load_on_demand.
    guitest::TextRes first("{ .a { .timeToLive 10 } .b { .timeToLive 20 } .later { .load_on_demand true } }");
    guitest::TextRes second("{ .a { .timeToLive 11 } }");
    guitest::TextRes level("{ .b { .timeToLive 99 } .c { } }");
    CFXLibrary library;
    library.ParseEffectsTable(first.Root(), nullptr);
    library.ParseEffectsTable(second.Root(), nullptr);
    EXPECT_EQ(library.GetEffect(TName("a"))->mLifeTime, 11u) << "the later table's template is in force";
    EXPECT_EQ(library.GetEffect(TName("later")), nullptr) << "a set-aside entry is not found";
    // A set-aside entry is handed out as its table node, not as a parsed template.
    EXPECT_TRUE(library.GetOnDemandEffect(TName("later")).IsOk());
    {
        guitest::TextRes levelLater("{ .later { .load_on_demand true .timeToLive 5 } .own { .load_on_demand true } }");
        // The level library is built over the game's one and finds the global templates through
        // it. The inner scope destroys it first, which lets the lines after the brace check that
        // the global state comes back.
        CFXLibrary levels(library);
        levels.ParseEffectsTable(level.Root(), nullptr);
        levels.ParseEffectsTable(levelLater.Root(), nullptr);
        // The table writes b in lower case and the lookup uses a capital, so names match without
        // regard to case.
        EXPECT_EQ(levels.GetEffect(TName("B"))->mLifeTime, 99u) << "the level's template hides the global one";
        EXPECT_EQ(levels.GetEffect(TName("a"))->mLifeTime, 11u) << "the global ones are found through the level's";
        EXPECT_NE(levels.GetEffect(TName("c")), nullptr);
        EXPECT_EQ(library.GetEffect(TName("c")), nullptr) << "the game's library holds no level template";
        // Asked directly, the game's library still answers with its own 20 while the level's 99 is
        // in force.
        EXPECT_EQ(library.GetEffect(TName("b"))->mLifeTime, 20u);
        const CFXLibrary::TEntry* begin = nullptr;
        const CFXLibrary::TEntry* end = nullptr;
        levels.GetEffects(&begin, &end);
        // The names are a, b and c. The b that exists on both sides takes one entry, and the
        // set-aside entries take none.
        EXPECT_EQ(end - begin, 3) << "one map entry a name";
        // The level count of 2 covers b and c and leaves out the set-aside entries. By the same
        // rule the 3 here is b and both templates named a, so the replaced one is still counted.
        EXPECT_EQ(CFXLibraryProbe(levels).GetGlobalCount(), 3u);
        EXPECT_EQ(CFXLibraryProbe(levels).GetLevelCount(), 2u);
        EXPECT_TRUE(levels.GetOnDemandEffect(TName("own")).IsOk());
        // The level's entry holds timeToLive 5 and the global one has no such key, so the value
        // tells which of the two was returned. The fallback 0 would betray the global one.
        EXPECT_EQ(ReadCount(levels.GetOnDemandEffect(TName("later"))(TName("timeToLive")), 0), 5u)
            << "the level's set-aside entry first";
    }
    EXPECT_EQ(library.GetEffect(TName("b"))->mLifeTime, 20u) << "the global one again";
    EXPECT_EQ(library.GetEffect(TName("c")), nullptr);
    EXPECT_FALSE(library.GetOnDemandEffect(TName("own")).IsOk()) << "the level's set-aside entries went with it";
    // The missing key is the sign that the global entry is back, since the level's had one.
    EXPECT_FALSE(library.GetOnDemandEffect(TName("later"))(TName("timeToLive")).IsOk()) << "the global one again";
    EXPECT_EQ(CFXLibraryProbe(library).GetLevelCount(), 0u);
}

TEST(FXLibrary, SequentialSoundsGoRoundInListOrder) {
    guitest::TextRes table(
        "{ .e { .random false .sounds [ @\"sounds/fx/impact_stone.wav\" @\"sounds/fx/impact_wood.wav\" "
        "@\"sounds/fx/debris.wav\" ] } .r { .sounds [ @\"sounds/fx/impact_stone.wav\" @\"sounds/fx/debris.wav\" ] } "
        ".none { } }");
    CFXLibrary library;
    library.ParseEffectsTable(table.Root(), nullptr);
    // Taken by non-const reference because GetSound moves on through the list from call to call.
    TEffect& e = *library.GetEffect(TName("e"));
    ASSERT_EQ(e.mSounds.size(), 3u);
    vdl::numeric::CRandomStream random(3u);
    // A braced list evaluates its elements from left to right, so the four calls happen in the
    // order written. Arguments of an ordinary function call would not promise that.
    const std::vector<uint32_t> order = {e.GetSound(random), e.GetSound(random), e.GetSound(random),
                                         e.GetSound(random)};
    // With three sounds, the fourth call comes round to the first one again.
    EXPECT_EQ(order, (std::vector<uint32_t>{e.mSounds[0], e.mSounds[1], e.mSounds[2], e.mSounds[0]}));
    EXPECT_EQ(library.GetEffect(TName("none"))->GetSound(random), CFXLibrary::kNoSound);
    // This effect leaves out the random key, so it checks that picking at random is the default.
    TEffect& r = *library.GetEffect(TName("r"));
    std::vector<uint32_t> picked;
    for (int i = 0; i < 20; ++i) {
        const uint32_t sound = r.GetSound(random);
        EXPECT_TRUE(sound == r.mSounds[0] || sound == r.mSounds[1]);
        picked.push_back(sound);
    }
    // A second stream starts from the same seed, although the first was already passed to the
    // calls on e and on none. The sequences match only if a sequential pick and an empty list take
    // no draw from the stream.
    vdl::numeric::CRandomStream again(3u);
    std::vector<uint32_t> replayed;
    // Both bounds are included, so 0 to 1 covers the two sounds, with one draw for each pick.
    for (int i = 0; i < 20; ++i) replayed.push_back(r.mSounds[RandomUnsigned(again, 0, 1)]);
    EXPECT_EQ(picked, replayed) << "the random picks are the stream's draws";
    // Two separate effects get the same id for the same file, so an id must not be taken as
    // belonging to one effect.
    EXPECT_EQ(e.mSounds[0], r.mSounds[0]) << "the same file is one registered sound";
}

TEST(FXLibrary, TemplatesGiveTheirSoundsBack) {
    // The sound manager is a process-wide singleton that outlives the library, so it can still be
    // asked after the library is gone.
    CSoundManager& sounds = CSingleton<CSoundManager>::Get();
    guitest::TextRes table("{ .e { .sound @\"sounds/radio/squelch_c.wav\" } }");
    // Held by pointer so that the test can choose the moment of destruction.
    std::unique_ptr<CFXLibrary> library(new CFXLibrary());
    library->ParseEffectsTable(table.Root(), nullptr);
    // The id is copied out now because the template it comes from dies with the library. With no
    // sound registered, at() throws and fails the test instead of reading past the end.
    const uint32_t id = library->GetEffect(TName("e"))->mSounds.at(0);
    EXPECT_TRUE(CSoundManagerProbe(sounds).IsRegistered(id));
    // Parsing has already made calls of its own. Clearing them leaves the record to the
    // destruction alone.
    CSoundManagerProbe(sounds).ClearCalls();
    library.reset();
    EXPECT_FALSE(CSoundManagerProbe(sounds).IsRegistered(id)) << "destroying the template unregisters its sound";
    // Exactly one call is expected: the sound is given back once, and nothing else is asked of the
    // manager.
    ASSERT_EQ(CSoundManagerProbe(sounds).GetCalls().size(), 1u);
    EXPECT_EQ(CSoundManagerProbe(sounds).GetCalls()[0], "UnregisterSound " + std::to_string(id));
}

// Reals the text form cannot write: infinities and not-a-number in counts,
// times and radii take their defaults.
TEST(FXLibrary, NonFiniteRealsTakeTheirDefaults) {
    // 7777.5 and 8888.5 are placeholders to be patched. Both are exact in a float, so they can be
    // found by comparing for equality.
    guitest::TextRes table(
        "{ .e { .timeToLive 7777.5 .maxCount 7777.5 .dispersion 7777.5 .vibration_distance 7777.5 "
        ".fade_screen { .time 7777.5 .start_alpha 7777.5 } "
        ".area_damage { .distance 7777.5 .max_distance 7777.5 .damage 7777.5 } } "
        "  .f { .timeToLive 8888.5 .area_damage { .distance 8888.5 .max_distance 8888.5 } } }");
    // The counts match the placeholders in the text: four plain keys, two in fade_screen and three
    // in area_damage make 9. A key added to the table must be added here too, or an unpatched
    // ordinary number could slip into the test.
    EXPECT_EQ(gr4test::ReplaceReal(table, 7777.5f, std::nanf("")), 9);
    EXPECT_EQ(gr4test::ReplaceReal(table, 8888.5f, INFINITY), 3);
    // Parsing has to come after the patching, because this is where the values are read.
    CFXLibrary library;
    library.ParseEffectsTable(table.Root(), nullptr);
    const TEffect& e = *library.GetEffect(TName("e"));
    // Comparisons with not-a-number are false, so a test such as "less than zero" lets it through.
    // These fields need a check for finiteness besides the range check.
    EXPECT_EQ(e.mLifeTime, 400u);
    EXPECT_EQ(e.mMaxCount, 0u);
    EXPECT_FLOAT_EQ(e.mDispersion, 0.1f);
    EXPECT_FLOAT_EQ(e.mVibrationDistanceSq, 25.0f);
    EXPECT_FLOAT_EQ(e.mFadeTime, 1.0f);
    EXPECT_FLOAT_EQ(e.mFadeStartAlpha, 0.0f);
    EXPECT_FLOAT_EQ(e.mAreaDamage->mDamage.innerRadius, 0.0f);
    EXPECT_FLOAT_EQ(e.mAreaDamage->mDamage.outerRadius, 0.0f);
    EXPECT_FLOAT_EQ(e.mAreaDamage->mDamage.damage, 0.0f);
    const TEffect& f = *library.GetEffect(TName("f"));
    // This differs from a huge finite lifetime, which saturates at the largest count; infinity
    // falls back to 400.
    EXPECT_EQ(f.mLifeTime, 400u) << "an infinite lifetime is no lifetime";
    EXPECT_FLOAT_EQ(f.mAreaDamage->mDamage.outerRadius, 0.0f) << "an infinite radius reaches nobody";
}

TEST(FXLibrary, BoundsOfOneEffect) {
    std::string children, sounds, script;
    // Forty entries must be no fewer than the limits they test. If a limit is raised past the
    // number written here, the sizes below will no longer equal it and the loops have to grow.
    for (int i = 0; i < 40; ++i) {
        // The names are distinct and none has a template, so the children are counted without
        // needing to exist as effects.
        children += " .c" + std::to_string(i) + " 10";
        script += " w" + std::to_string(i);
    }
    for (int i = 0; i < 40; ++i) {
        sounds += " @\"sounds/fx/s" + std::to_string(i) + ".wav\"";
    }
    // The script text goes in twice and gives 80 words, so repeated words count separately towards
    // the limit.
    guitest::TextRes table("{ .e { .childs {" + children + " } .sounds [" + sounds + " ] .script [" + script + script +
                           " ] .max_instances 100000 } }");
    CFXLibrary library;
    library.ParseEffectsTable(table.Root(), nullptr);
    const TEffect& e = *library.GetEffect(TName("e"));
    EXPECT_EQ(e.mChildren.size(), CFXLibrary::kMaxChildren);
    EXPECT_EQ(e.mSounds.size(), CFXLibrary::kMaxSounds);
    EXPECT_EQ(e.mScript.size(), CFXLibrary::kMaxScriptWords);
    // A count that is too large is cut to the limit; it does not fall back to a default as a
    // negative one does.
    EXPECT_EQ(e.mParticleInstances, CFXLibrary::kMaxParticleInstances);
}

// A child whose own children lead back to its holder never spawns; a chain
// that does not come back is left alone.
TEST(FXLibrary, ChildrenThatLeadBackAreMarked) {
    // The links are self to self, a to b to c to a, and chain into that loop at a. The leaf
    // children lead nowhere, and missing has no template at all.
    guitest::TextRes table(
        "{ .self { .childs { .self 0 .leaf 0 } } .a { .childs { .b 0 } } .b { .childs { .c 0 .leaf 0 } } "
        ".c { .childs { .a 10 } } .chain { .childs { .a 0 .leaf 0 .missing 0 } } .leaf { } }");
    CFXLibrary library;
    library.ParseEffectsTable(table.Root(), nullptr);
    // Returns one digit for each child in list order, 1 where it is marked. It looks the effect up
    // in the game's library on every call, so later calls see marks that have changed since.
    auto marks = [&](const char* name) {
        std::string out;
        for (const CFXLibrary::TEffectChild& child : library.GetEffect(TName(name))->mChildren) {
            out += child.mLeadsBack ? "1" : "0";
        }
        return out;
    };
    EXPECT_EQ(marks("self"), "10") << "an effect that is its own child";
    EXPECT_EQ(marks("a"), "1") << "a -> b -> c -> a";
    // The marks belong to single children: c leads back to b, while leaf beside it can still
    // spawn.
    EXPECT_EQ(marks("b"), "10");
    // The link from c to a has a delay of 10 where the others have 0, so a delay does not keep a
    // loop from being marked.
    EXPECT_EQ(marks("c"), "1");
    // The third digit shows that a child without a template is left unmarked.
    EXPECT_EQ(marks("chain"), "000") << "chain reaches the loop but nothing leads back to chain";
    guitest::TextRes level("{ .c { } }");
    {
        CFXLibrary levels(library);
        levels.ParseEffectsTable(level.Root(), nullptr);
        // The template of a still belongs to the game's library, yet its mark changed. Parsing a
        // level table works the marks out again over the templates now in force, where c has no
        // children, so the path a, b, c ends there.
        EXPECT_EQ(marks("a"), "0") << "the level's c breaks the loop";
    }
    // Destroying the level library brings the global c back, and the marks have to be worked out
    // once more or a would spawn its loop.
    EXPECT_EQ(marks("a"), "1") << "the global map's marks once the level's library goes";
}

}  // namespace

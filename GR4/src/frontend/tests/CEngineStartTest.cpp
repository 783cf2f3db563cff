// The front end's start-up on temporary folders: the start event, the
// settings defaults, the device language and the order of the singletons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FrontEndFixture.h"
#include "core/CSingleton.h"
#include "TestProbes.h"

namespace {

using FrontEndStart = frontendtest::FrontEndFixture;
using vdl::GR4::CEngine;
using vdl::GR4::CEngineProbe;

// The fixture gives the test fresh temporary folders and bundle version "1.1" with subversion "7",
// so no settings are stored yet and the start has to count as the first.
TEST_F(FrontEndStart, FirstStartWritesVersionsDefaultsAndTheDeviceLanguage) {
    // Assigns through the reference that the engine's language source reads. It comes before
    // Start() because the language is expected in the settings as soon as Start() returns.
    frontendtest::DeviceLanguage() = "fr";
    CEngine& engine = Start();
    EXPECT_EQ(CEngineProbe(engine).GetStartEvent(), CEngine::eStartFirst);
    EXPECT_EQ(Text("version"), "1.1");
    EXPECT_EQ(Text("subversion"), "7");
    EXPECT_EQ(Text("user_language_selected"), "fr");
    struct TDefault {
        const char* mKey = "";
        float mValue = 0.0f;
    };
    const TDefault defaults[] = {
        {"turning_speed", 50.0f}, {"music_volume", 100.0f}, {"fx_volume", 100.0f},
        {"camera_inertia", 90.0f}, {"target_assist", 1.0f},
        {"difficulty", 1.0f}, {"current_level", 0.5f}, {"checkpoint", -1.0f},
        {"checkpoint_level", -1.0f}, {"checkpoint_sublevel", -1.0f}, {"docked_weapon_icons", 1.5f},
        {"controls_at_bottom", 1.5f}, {"time_limit", 3.0f}, {"player_time_limit", 3.0f},
    };
    for (const TDefault& entry : defaults) {
        EXPECT_EQ(Real(entry.mKey), entry.mValue) << entry.mKey;
    }
}

TEST_F(FrontEndStart, LaterStartsKeepStoredValuesAndTellAnUpdate) {
    frontendtest::DeviceLanguage() = "fr";
    Bundle("1.0");
    Start();
    SetReal("current_level", 3.0f);
    SetReal("turning_speed", 20.0f);
    // Saving must come before Stop(), which destroys the engine: the later starts can know 3 and
    // 20 only from the file.
    ASSERT_TRUE(mEngine->SaveGameData());
    Stop();

    struct TCase {
        const char* mBundle = "";
        int32_t mEvent = 0;
    };
    // The rows build on each other, since the event depends on the version saved last. "1.0" is
    // already stored by the start above, so the first two rows are plain; "2.0" then differs from
    // the stored "1.0" and is an update; the last row finds "2.0" stored and is plain again.
    const TCase cases[] = {
        {"1.0", CEngine::eStartPlain},
        {"1.0", CEngine::eStartPlain},
        {"2.0", CEngine::eStartUpdated},
        {"2.0", CEngine::eStartPlain},
    };
    // Differs from the stored "fr", so a start that took the device language again would show up
    // in the loop.
    frontendtest::DeviceLanguage() = "en";
    for (const TCase& row : cases) {
        Bundle(row.mBundle);
        CEngine& engine = Start();
        EXPECT_EQ(CEngineProbe(engine).GetStartEvent(), row.mEvent) << "bundle " << row.mBundle;
        EXPECT_EQ(Text("version"), row.mBundle) << "the bundle's version is stored";
        EXPECT_EQ(Real("current_level"), 3.0f) << "a stored value is not replaced by its default";
        EXPECT_EQ(Real("turning_speed"), 20.0f);
        EXPECT_EQ(Real("camera_inertia"), 90.0f) << "an absent key gets its default";
        EXPECT_EQ(Real("music_volume"), 100.0f) << "the volumes too, whether a sound device opened or not";
        EXPECT_EQ(Real("fx_volume"), 100.0f);
        EXPECT_EQ(Text("user_language_selected"), "fr") << "a stored language is kept";
        // Stores this row's version, which the next row's start is compared with.
        ASSERT_TRUE(engine.SaveGameData());
        Stop();
    }
}

TEST_F(FrontEndStart, SingletonsComeInStartUpOrder) {
    // The repository is shared by the whole process; emptying it first makes index 0 the first
    // singleton of this start.
    vdl::GR4::CSingletonRepository::GetInstance().DestroyAll();
    Start();
    const vdl::GR4::CSingletonRepository& repository = vdl::GR4::CSingletonRepository::GetInstance();
    std::vector<std::string> names;
    for (int32_t i = 0; i < vdl::GR4::CSingletonRepositoryProbe(repository).GetCount(); ++i) {
        names.push_back(repository.GetName(i));
    }
    const std::vector<std::string> expected = {
        "CSoundManager", "CMaterialLibrary", "CFXLibrary", "CAILibrary",
        "CDifficultySettings", "CAchievementsProvider", "CPlayerProfileProvider", "CGameManager",
        "TGameParams", "CLevelLibrary", "CCharacterLibrary", "CStatsProvider",
    };
    // Comparing whole vectors checks the number of singletons as well as their order.
    EXPECT_EQ(names, expected);
}

}  // namespace

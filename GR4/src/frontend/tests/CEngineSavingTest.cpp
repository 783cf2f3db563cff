// Saving "settings.dat": the autosave 2000 ms after the last change, saving
// on focus loss, and a failed save that keeps the change and tries again.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "FrontEndFixture.h"
#include "sal/event/events.h"
#include "vdltest/TempDir.h"
#include "TestProbes.h"

namespace {

using vdl::GR4::CEngine;
using vdltest::Exists;

class FrontEndSaving : public frontendtest::FrontEndFixture {
protected:
    void SetUp() override {
        FrontEndFixture::SetUp();
        vdl::sal::FlushEvents(true);
        Start();
        // The first frame enters the title, whose animation sets the menu's
        // first option: the cases' changes come after it.
        FrameAt(0);
        std::remove(SettingsPath().c_str());
    }
    void TearDown() override {
        vdl::sal::FlushEvents(true);
        FrontEndFixture::TearDown();
    }
    void FrameAt(uint32_t milliseconds) {
        AdvanceTo(milliseconds);
        mEngine->Update(milliseconds / 1000.0);
    }
    // Whether the frame at `milliseconds` wrote the file; an earlier file is
    // kept aside meanwhile and put back when the frame wrote none.
    bool SavedBy(uint32_t milliseconds) {
        const std::string previous = SettingsPath() + ".previous";
        std::rename(SettingsPath().c_str(), previous.c_str());
        FrameAt(milliseconds);
        const bool saved = Exists(SettingsPath());
        if (saved) {
            std::remove(previous.c_str());
        } else {
            std::rename(previous.c_str(), SettingsPath().c_str());
        }
        return saved;
    }
    // The value the file holds, read by a new front end.
    float StoredReal(const char* key) {
        Stop();
        Start();
        return Real(key);
    }
};

TEST_F(FrontEndSaving, AChangeIsSavedByTheFirstFrameMoreThan2000MsLater) {
    FrameAt(500);
    AdvanceTo(1000);
    SetReal("turning_speed", 70.0f);
    EXPECT_FALSE(SavedBy(2000));
    EXPECT_FALSE(SavedBy(3000)) << "exactly 2000 ms is not yet more";
    EXPECT_TRUE(SavedBy(3001));
    EXPECT_FALSE(SavedBy(6000)) << "saved once until the next change";
    EXPECT_EQ(StoredReal("turning_speed"), 70.0f);
}

TEST_F(FrontEndSaving, ChangesEverySecondPostponeTheSave) {
    for (uint32_t t = 1000; t <= 5000; t += 1000) {
        AdvanceTo(t);
        SetReal("turning_speed", float(t / 100));
        EXPECT_FALSE(SavedBy(t + 500)) << "a change came less than 2000 ms ago at " << t + 500;
    }
    EXPECT_FALSE(SavedBy(7000));
    EXPECT_TRUE(SavedBy(7001)) << "the changes stopped at 5000";
    EXPECT_EQ(StoredReal("turning_speed"), 50.0f);
}

TEST_F(FrontEndSaving, LosingTheFocusSavesAtOnceAndMarksTheSettingsSaved) {
    AdvanceTo(1000);
    SetReal("camera_inertia", 10.0f);
    vdl::sal::SendAppFocusSignal(false);
    vdl::sal::FlushEvents(false);
    EXPECT_TRUE(SavedBy(1100)) << "within the 2000 ms window";
    EXPECT_FALSE(SavedBy(4000)) << "the background save counts as the save of that change";
    EXPECT_EQ(StoredReal("camera_inertia"), 10.0f);
}

TEST_F(FrontEndSaving, AFailedSaveKeepsTheChangeAndTriesAgainAfter2000Ms) {
    const std::string folder = mWrite.Path();
    const std::string away = folder.substr(0, folder.size() - 1) + ".away";
    AdvanceTo(1000);
    SetReal("turning_speed", 33.0f);
    ASSERT_EQ(std::rename(folder.c_str(), away.c_str()), 0);
    FrameAt(3500);  // the save fails: the folder is gone
    const int32_t stamp = vdl::GR4::CEngineProbe(*mEngine).GetSaveStamp();
    EXPECT_LT(stamp, 1000) << "a failed save does not mark the change as saved";
    ASSERT_EQ(std::rename(away.c_str(), folder.c_str()), 0);
    EXPECT_FALSE(SavedBy(5000)) << "the next try waits 2000 ms";
    EXPECT_TRUE(SavedBy(5500)) << "tried again 2000 ms after the failure";
    EXPECT_EQ(StoredReal("turning_speed"), 33.0f) << "nothing of the change is lost";
}

}  // namespace

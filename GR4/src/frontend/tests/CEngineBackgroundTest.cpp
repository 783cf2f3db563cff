// The application's background and foreground as the front end passes them
// to the local multiplayer module: the search for local games stops while the
// game is in the background and goes on when it comes back.
#include <gtest/gtest.h>

#include "FrontEndFixture.h"
#include "multiplayer/CGR4MultiplayerGameModule.h"
#include "krt/net/krtNetMsg.h"
#include "krt/time/KernelQueueManager.h"
#include "sal/event/events.h"
#include "sal/net/CNetZeroConfMemory.h"

namespace {

using vdl::GR4::CGR4MultiplayerGameModule;

// Runs the whole front end on an in-memory network whose count of open browses shows whether a
// search is running. Focus changes go through the real event queue and a frame of the engine, not
// straight to the module.
class FrontEndBackground : public frontendtest::FrontEndFixture {
protected:
    void SetUp() override {
        FrontEndFixture::SetUp();
        ASSERT_TRUE(vdl::krt::QueueManagerInit());
        ASSERT_TRUE(vdl::krt::NetCoreInit());
        vdl::sal::SetNetZeroConfBackend(&mNetwork);
        vdl::sal::FlushEvents(true);
        Start();
        FrameAt(0);
    }
    void TearDown() override {
        vdl::sal::FlushEvents(true);
        // The front end goes first, while the backend and the network core its module uses still
        // exist. The backend is then unset before mNetwork, a member of this fixture, is
        // destroyed.
        FrontEndFixture::TearDown();
        vdl::sal::SetNetZeroConfBackend(nullptr);
        vdl::krt::NetCoreEnd();
        vdl::krt::QueueManagerEnd();
    }
    void FrameAt(uint32_t milliseconds) {
        AdvanceTo(milliseconds);
        // The clock is set in milliseconds but Update takes seconds: 100 becomes 0.1.
        mEngine->Update(milliseconds / 1000.0);
    }
    void Focus(bool focused, uint32_t milliseconds) {
        vdl::sal::SendAppFocusSignal(focused);
        // Makes the queued signal current, so that the frame below handles it.
        vdl::sal::FlushEvents(false);
        FrameAt(milliseconds);
    }

    vdl::sal::CNetZeroConfMemory mNetwork;
};

TEST_F(FrontEndBackground, TheLocalGamesSearchStopsInTheBackgroundAndGoesOnInTheForeground) {
    CGR4MultiplayerGameModule* module = mEngine->GetMultiplayerModule();
    ASSERT_NE(module, nullptr) << "the front end made the local multiplayer module";
    module->OnEnter();
    module->OnBeginHostsSearch();
    ASSERT_EQ(mNetwork.Browses(), 1) << "the games list searches";
    Focus(false, 100);
    EXPECT_EQ(mNetwork.Browses(), 0) << "no search while in the background";
    Focus(true, 200);
    EXPECT_EQ(mNetwork.Browses(), 1) << "the search goes on in the foreground";
    // Stopped before the focus is lost, so the return to the foreground has to tell a search it
    // paused itself from one that was already over.
    module->OnStopHostsSearch();
    Focus(false, 300);
    Focus(true, 400);
    EXPECT_EQ(mNetwork.Browses(), 0) << "a search stopped by the player stays stopped";
    module->OnLeave();
}

}  // namespace

// The hub on the SDK allocator: everything it makes comes back at shutdown
// and the heap stays sound.
#include "VexorOS/VexorAllocator.h"

#include "VexorSDK/vexorhub.h"

#include "HubTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A function-local static, because the callback is a plain function pointer and can carry no state
// of its own.
std::vector<std::string>& Leaks() {
    static std::vector<std::string> texts;
    return texts;
}

void CollectLeak(const char* text, void*) { Leaks().push_back(text); }

}  // namespace

TEST(HubOnVexorAllocator, ShutdownLeavesAnEmptyListingAndASoundHeap) {
    VexorOS::VexorAllocator allocator;
    VexorTest::HubFixtureBase environment;
    std::vector<std::string> log;
    Vexor::VexorHub::InitParameters params = VexorTest::HubFixtureBase::Params();
    params.UserCount = 2;
    Vexor::VexorHub* hub = nullptr;
    ASSERT_EQ(Vexor::VexorHub::initialize(&hub, params, &allocator, &VexorTest::CaptureHubLog, &log), Vexor::ERR_OK);
    hub->idle();
    // CollectLeak only appends, so the list is emptied before each listing.
    Leaks().clear();
    // Taken while the hub is alive: without blocks here, the empty listing after shutdown would
    // prove nothing.
    allocator.TraceAllocatedMemory(&CollectLeak);
    EXPECT_FALSE(Leaks().empty()) << "the hub lives on the SDK allocator";
    bool labelled = false;
    for (const std::string& text : Leaks())
        labelled = labelled || text.find("name: \"VexorSDK TestApps\"") != std::string::npos;
    EXPECT_TRUE(labelled) << "the connections' SSL records come through the network library's hooks";

    Vexor::VexorHub::shutdown(hub);
    Leaks().clear();
    allocator.TraceAllocatedMemory(&CollectLeak);
    // The streamed text is evaluated only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(Leaks().empty()) << Leaks().front();
    EXPECT_TRUE(allocator.ValidateHeap());
    // The allocator is local to this test; the default and group 0 must not keep pointing at it.
    Vexor::Allocator::setAllocator(nullptr);
}

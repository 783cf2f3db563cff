/*
 * Tests the SDK allocator: which flags reach its heap, what its leak listing says, that the
 * network library's blocks go through it, and what its heap checks catch. Listings arrive through
 * a callback that appends to a static list, and Listing empties that list before each pass. Tests
 * that register the allocator globally unregister it before it goes out of scope. Deliberate
 * misuse runs in a child process, because the checks end the process that fails them.
 */
#include "VexorOS/VexorAllocator.h"

#include "VexorOS/TestFramework/tavvysockhelper.h"
#include "VexorSDK/allocator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using DebugHeap = QX::Allocator::GeneralAllocatorDebug;

std::vector<std::string>& Listed() {
    static std::vector<std::string> texts;
    return texts;
}

// The listing was started without user data, so the pointer has to arrive as null.
void Collect(const char* text, void* data) {
    EXPECT_EQ(data, nullptr);
    Listed().push_back(text);
}

std::vector<std::string> Listing(VexorOS::VexorAllocator& allocator) {
    Listed().clear();
    allocator.TraceAllocatedMemory(&Collect);
    return Listed();
}

// Gives -1 when the heap has no flags item for the block, which keeps "not recorded" apart from a
// recorded 0.
int32_t RecordedFlags(VexorOS::VexorAllocator& allocator, void* block) {
    int32_t flags = -1;
    size_t length = 0;
    allocator.getHeap().GetDebugData(block, DebugHeap::kRecordFlags, &flags, sizeof(flags), &length);
    return length == sizeof(flags) ? flags : -1;
}

}  // namespace

TEST(VexorAllocator, OnlyBitZeroOfTheFlagsReachesTheHeap) {
    VexorOS::VexorAllocator allocator;
    EXPECT_EQ(allocator.getHeap().GetDefaultDebugDataFlags(), 0xE4u) << "size, name, place and call stack";
    // The flags item is not among the default ones, so its bit is added before the first
    // allocation; RecordedFlags has nothing to read otherwise.
    allocator.getHeap().SetDefaultDebugDataFlags(0xE4u | (1u << DebugHeap::kRecordFlags));
    struct Case {
        uint32_t flags;
        // The flags with all but bit 0 masked off: 3 becomes 1, and 0xFFFFFFFE becomes 0.
        int32_t heapFlags;
    } cases[] = {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {0xFFFFFFFEu, 0}};
    for (const Case& c : cases) {
        void* plain = allocator.Alloc(16, "plain", c.flags);
        void* aligned = allocator.Alloc(16, "aligned", c.flags, 64, 0);
        QX::Allocator::ICoreAllocator::DebugParams params{"debug", "file.cpp", 7};
        void* debug = allocator.AllocDebug(16, params, c.flags);
        // Alignment 32 with offset 16 aligns the address 16 bytes into the block, so the block
        // itself starts at 16 modulo 32.
        void* debugAligned = allocator.AllocDebug(16, params, c.flags, 32, 16);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 64, 0u);
        EXPECT_EQ((reinterpret_cast<uintptr_t>(debugAligned) + 16) % 32, 0u) << "address plus offset is aligned";
        for (void* block : {plain, aligned, debug, debugAligned}) {
            ASSERT_NE(block, nullptr);
            // The heap records its flags item only for non-zero flags.
            EXPECT_EQ(RecordedFlags(allocator, block), c.heapFlags ? c.heapFlags : -1) << "flags " << c.flags;
            // The size does not match the 16 bytes asked for; the heap check at the end shows that
            // a wrong size leaves the heap sound.
            allocator.Free(block, 999);
        }
    }
    allocator.Free(nullptr, 0);
    EXPECT_TRUE(allocator.ValidateHeap());
}

TEST(VexorAllocator, LeakListingNamesSizeAndPlace) {
    VexorOS::VexorAllocator allocator;
    EXPECT_TRUE(Listing(allocator).empty()) << "an empty heap calls the callback no time";

    QX::Allocator::ICoreAllocator::DebugParams params{"ProtoFire::SendBuffer", "protofire.cpp", 42};
    void* first = allocator.AllocDebug(100, params, 1);
    void* second = allocator.Alloc(7, "job", 0);
    // A null name is listed as an empty one, and a block from plain Alloc has no place, which
    // prints as an empty file and line -1.
    void* third = allocator.Alloc(33, nullptr, 1, 16, 0);
    std::vector<std::string> texts = Listing(allocator);
    ASSERT_EQ(texts.size(), 3u);
    std::vector<std::string> expected = {
        "name: \"ProtoFire::SendBuffer\" bytesLost: 100\n  allocLocation: protofire.cpp:42\n",
        "name: \"job\" bytesLost: 7\n  allocLocation: :-1\n",
        "name: \"\" bytesLost: 33\n  allocLocation: :-1\n",
    };
    // The heap may list the blocks in any order, so each expected text is ticked off where it
    // turns up; only the numbering must follow the listing.
    std::vector<bool> seen(3, false);
    for (size_t i = 0; i < texts.size(); ++i) {
        std::string prefix = "[leak #" + std::to_string(i + 1) + "]: ";
        ASSERT_EQ(texts[i].compare(0, prefix.size(), prefix), 0) << "numbered from 1 in listing order: " << texts[i];
        for (size_t e = 0; e < expected.size(); ++e)
            if (texts[i].substr(prefix.size()) == expected[e])
                seen[e] = true;
    }
    for (size_t e = 0; e < expected.size(); ++e)
        EXPECT_TRUE(seen[e]) << expected[e];

    uint64_t blocks = 0;
    uint64_t bytes = 0;
    allocator.GetHeapAllocationInfo(blocks, bytes);
    EXPECT_EQ(blocks, 3u);
    // The sizes asked for add up to 100 + 7 + 33 = 140; the heap may count its own overhead on
    // top.
    EXPECT_GE(bytes, 140u);
    allocator.Free(first, 0);
    allocator.Free(second, 0);
    allocator.Free(third, 0);
    EXPECT_TRUE(Listing(allocator).empty());
    EXPECT_TRUE(allocator.ValidateHeap());
}

// Modules that the network library creates during the harness's start-up
// live on the SDK allocator, labelled as such, and go away at shutdown.
TEST(VexorAllocator, NetworkLibraryBlocksCarryTheSdkLabel) {
    VexorOS::VexorAllocator allocator;
    // Both registrations come before the start-up, so that blocks made during it already land on
    // this allocator.
    Vexor::Allocator::setAllocator(&allocator);
    Vexor::Allocator::setAllocator(Vexor::MEM_GROUP_FRAMEWORK, &allocator);
    ASSERT_EQ(VexorOS::TavvySockStartup(), 0);
    std::vector<std::string> texts = Listing(allocator);
    EXPECT_FALSE(texts.empty()) << "the socket layer's state lives on the SDK allocator";
    for (const std::string& text : texts)
        EXPECT_NE(text.find("name: \"VexorSDK TestApps\""), std::string::npos) << text;
    // Shutdown has to run while the allocator is still registered, since the blocks go back to it.
    VexorOS::TavvySockShutdown();
    EXPECT_TRUE(Listing(allocator).empty()) << Listing(allocator).front();
    EXPECT_TRUE(allocator.ValidateHeap());
    Vexor::Allocator::setAllocator(Vexor::MEM_GROUP_FRAMEWORK, nullptr);
    Vexor::Allocator::setAllocator(nullptr);
}

// With the checks on, a write into a freed block is found when the block
// leaves the delayed list, a write past a block's end when it is freed, and
// either ends the process with the heap's report.
TEST(VexorAllocator, ChecksEndTheProcessAtAWriteAfterAFreeOrPastTheEnd) {
    // In this style the child process runs the test program afresh instead of continuing from a
    // fork, which is dependable when threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        void (*misuse)(VexorOS::VexorAllocator& allocator);
        const char* report;
    };
    const Case cases[] = {
        {"a write after the free",
         [](VexorOS::VexorAllocator& allocator) {
             unsigned char* block = static_cast<unsigned char*>(allocator.Alloc(64, "freed", 0));
             allocator.Free(block, 0);
             block[40] = 0x5A;
             // A freed block waits in the delayed list with a fill pattern; emptying the list
             // makes the heap compare the pattern and find the changed byte 40.
             allocator.getHeap().ClearDelayedFreeList();
         },
         "VerifyDelayedFreeFill"},
        {"a write past the end",
         [](VexorOS::VexorAllocator& allocator) {
             unsigned char* block = static_cast<unsigned char*>(allocator.Alloc(24, "overrun", 0));
             // Bytes 24 to 27 lie just behind the 24 asked for, in the guard that Free verifies.
             std::memset(block + 24, 0x5A, 4);
             allocator.Free(block, 0);
         },
         "VerifyGuardFill"},
    };
    for (const Case& c : cases) {
        // The allocator is built inside the statement, so the damaged heap exists only in the
        // child.
        EXPECT_DEATH(
            {
                VexorOS::VexorAllocator allocator(true);
                c.misuse(allocator);
            },
            std::string("heap check failed: .*") + c.report)
            << c.name;
    }
    // The same blocks used rightly pass the checks, through many validations.
    VexorOS::VexorAllocator allocator(true);
    for (int round = 0; round < 3 * VexorOS::VexorAllocator::kValidationPeriod; ++round) {
        unsigned char* block = static_cast<unsigned char*>(allocator.Alloc(24 + round % 100, "used", 0));
        // Fills the block to its last byte, for sizes from 24 to 123, which shows that the guard
        // starts no earlier than the end.
        std::memset(block, 0x33, 24 + round % 100);
        allocator.Free(block, 0);
    }
    EXPECT_TRUE(allocator.ValidateHeap());
}

TEST(VexorAllocator, ChecksAreOnOnlyWhenTheEnvironmentSaysOne) {
    const char* saved = std::getenv("VDL_SDK_HEAP_CHECKS");
    // Copied at once, because the setenv calls below may invalidate the pointer from getenv.
    const std::string kept = saved != nullptr ? saved : "";
    for (const char* value : {"1", "0", "yes", ""}) {
        setenv("VDL_SDK_HEAP_CHECKS", value, 1);
        EXPECT_EQ(VexorOS::VexorAllocator::ChecksFromEnvironment(), std::string(value) == "1") << value;
    }
    unsetenv("VDL_SDK_HEAP_CHECKS");
    EXPECT_FALSE(VexorOS::VexorAllocator::ChecksFromEnvironment());
    // A variable that was not set at the start simply stays unset.
    if (saved != nullptr)
        setenv("VDL_SDK_HEAP_CHECKS", kept.c_str(), 1);
}

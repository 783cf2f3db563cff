#include "Heapster/AllocationRecorder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <unistd.h>

using QX::Allocator::AllocationRecorder;
using QX::Allocator::GeneralAllocator;

TEST(AllocationRecorder, RecordLineFormats) {
    AllocationRecorder rec;
    char line[128];
    struct Case { int kind; uintptr_t a, b; size_t s1, s2, s3; int flags; const char* expected; };
    const Case cases[] = {
        {0, 0xa0, 0, 32, 0, 0, 0, "m a0 32\n"},
        {0, 0xa0, 0, 32, 0, 0, 0x200, "m a0 32 200\n"},
        {0, 0xff0, 0, 64, 16, 0, 0, "a ff0 64 16\n"},
        {0, 0xff0, 0, 64, 16, 4, 1, "o ff0 64 16 4 1\n"},
        {1, 0x10, 0, 3, 7, 0, 0, "c 10 3 7\n"},
        {2, 0x20, 0x10, 100, 0, 0, 0, "r 20 10 100\n"},
        {3, 0, 0, 0, 0, 0, 0, "f 0\n"},
    };
    for (const Case& c : cases) {
        switch (c.kind) {
            case 0: rec.RecordMalloc(reinterpret_cast<void*>(c.a), c.s1, c.s2, c.s3, c.flags, line); break;
            case 1: rec.RecordCalloc(reinterpret_cast<void*>(c.a), c.s1, c.s2, c.flags, line); break;
            case 2: rec.RecordRealloc(reinterpret_cast<void*>(c.a), reinterpret_cast<void*>(c.b), c.s1, c.flags, line); break;
            default: rec.RecordFree(reinterpret_cast<void*>(c.a), line); break;
        }
        EXPECT_STREQ(line, c.expected);
    }
    EXPECT_EQ(rec.GetCurrentEventCount(), 7u);
    rec.RecordFree(nullptr);  // no file, no buffer: nothing
    EXPECT_EQ(rec.GetCurrentEventCount(), 7u);
}

TEST(AllocationRecorder, NumberToString) {
    char buffer[80];
    char* end = nullptr;
    EXPECT_STREQ(QX::Allocator::AR_SizeToString(255, buffer, 16, &end), "ff");
    EXPECT_EQ(end, buffer + 2);
    EXPECT_STREQ(QX::Allocator::AR_SizeToString(255, buffer, 1, nullptr), "");
    EXPECT_STREQ(QX::Allocator::AR_SizeToString(0, buffer, 10, nullptr), "0");
    EXPECT_STREQ(QX::Allocator::AR_SizeToString(5, buffer, 2, nullptr), "101");
}

TEST(AllocationRecorder, PlaybackLinesAndEdgeCases) {
    AllocationRecorder rec;
    ASSERT_TRUE(rec.InitData(AllocationRecorder::kModePlayback, "", 0, AllocationRecorder::kPlaybackAllocatorTypeMalloc));
    char type = 1;
    EXPECT_TRUE(rec.PlaybackStep("m a0 16", &type));
    EXPECT_EQ(type, 'm');
    EXPECT_EQ(rec.GetLiveBlockCount(), 1u);
    EXPECT_TRUE(rec.PlaybackStep("f a0", &type));
    EXPECT_EQ(rec.GetLiveBlockCount(), 0u);
    EXPECT_TRUE(rec.PlaybackStep("f 1234", &type)) << "unknown address: nothing";
    EXPECT_FALSE(rec.PlaybackStep("x 1 2", &type));
    EXPECT_EQ(type, 0);
    EXPECT_TRUE(rec.PlaybackStep("; comment", &type));
    EXPECT_TRUE(rec.PlaybackStep("", &type));
    EXPECT_FALSE(rec.PlaybackStep("m a0", &type)) << "too few fields";
    // Sizes from the recording are capped: huge or wrapping values allocate nothing.
    EXPECT_TRUE(rec.PlaybackStep("m b0 99999999999999999999999", &type));
    EXPECT_TRUE(rec.PlaybackStep("m b0 4294967296000", &type));
    EXPECT_TRUE(rec.PlaybackStep("c b0 4294967296 4294967296", &type));
    EXPECT_TRUE(rec.PlaybackStep("o b0 16 99999999999 0", &type));
    EXPECT_EQ(rec.GetLiveBlockCount(), 0u);
    EXPECT_TRUE(rec.PlaybackStep("m c0 32 200", &type)) << "hexadecimal flags";
    EXPECT_TRUE(rec.PlaybackStep("r d0 c0 64", &type));
    EXPECT_TRUE(rec.PlaybackStep("r e0 0 64", &type)) << "resize of null allocates";
    EXPECT_EQ(rec.GetLiveBlockCount(), 2u);
    testing::internal::CaptureStdout();
    rec.Shutdown();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("f 000000d0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("f 000000e0\n"), std::string::npos) << out;
}

TEST(AllocationRecorder, MemorySourceSkipsBlankLinesAndRefusesLongLines) {
    const std::string data = "m 10 8\n\n\nf 10\n; note\n";
    AllocationRecorder rec;
    ASSERT_TRUE(rec.InitData(AllocationRecorder::kModePlayback, data.data(), data.size(),
                             AllocationRecorder::kPlaybackAllocatorTypeGeneral));
    EXPECT_FALSE(rec.InitData(AllocationRecorder::kModePlayback, data.data(), data.size())) << "not idle";
    EXPECT_TRUE(rec.Playback(3)) << "the trailing comment ends the buffer: true";
    EXPECT_EQ(rec.GetCurrentEventCount(), 2u);
    EXPECT_EQ(rec.GetLiveBlockCount(), 0u);
    EXPECT_FALSE(rec.PlaybackStep()) << "exhausted";
    rec.Shutdown();

    const std::string longLine = "m 10 8 " + std::string(300, '0') + "\n";
    ASSERT_TRUE(rec.InitData(AllocationRecorder::kModePlayback, longLine.data(), longLine.size()));
    EXPECT_FALSE(rec.PlaybackStep());
    rec.Shutdown();
}

// A recording made from a random event sequence plays back the same live set on every playback type.
TEST(AllocationRecorder, RecordedSequencePlaysBackOnEveryType) {
    char path[] = "/tmp/heapster_recXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    std::map<uintptr_t, size_t> live;
    {
        AllocationRecorder rec;
        ASSERT_TRUE(rec.InitFile(AllocationRecorder::kModeRecord, path));
        std::mt19937 rng(21);
        uintptr_t nextAddress = 0x1000;
        for (int i = 0; i < 600; ++i) {
            const unsigned op = rng() % 4;
            if (live.empty() || op == 0) {
                const size_t n = 1 + rng() % 5000;
                const uintptr_t a = nextAddress += 0x10000;
                if (rng() & 1)
                    rec.RecordMalloc(reinterpret_cast<void*>(a), n, (rng() & 1) ? 64 : 0, 0, 0);
                else
                    rec.RecordCalloc(reinterpret_cast<void*>(a), n % 50 + 1, 8, 0);
                live[a] = n;
            } else {
                auto it = live.begin();
                std::advance(it, rng() % live.size());
                if (op == 1) {
                    const uintptr_t a = nextAddress += 0x10000;
                    rec.RecordRealloc(reinterpret_cast<void*>(a), reinterpret_cast<void*>(it->first), 1 + rng() % 9000, 0);
                    live.erase(it);
                    live[a] = 1;
                } else {
                    rec.RecordFree(reinterpret_cast<void*>(it->first));
                    live.erase(it);
                }
            }
        }
        rec.Shutdown();
    }
    size_t size = 0, lines = 0;
    char* data = AllocationRecorder::ReadFileIntoData(path, &size, &lines);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(lines, 600u);
    for (int type = 0; type <= 4; ++type) {
        AllocationRecorder rec;
        const auto t = static_cast<AllocationRecorder::PlaybackAllocatorType>(type);
        if (type % 2) {
            ASSERT_TRUE(rec.InitFile(AllocationRecorder::kModePlayback, path, t));
        } else {
            ASSERT_TRUE(rec.InitData(AllocationRecorder::kModePlayback, data, size, t));
        }
        EXPECT_FALSE(rec.Playback(10000)) << "ends at the end of the recording";
        EXPECT_EQ(rec.GetCurrentEventCount(), 600u) << type;
        EXPECT_EQ(rec.GetLiveBlockCount(), live.size()) << type;
        if (type >= 3) {
            EXPECT_TRUE(rec.GetPlaybackAllocator()->ValidateHeap(GeneralAllocator::kValidateFull));
        }
        testing::internal::CaptureStdout();
        rec.Shutdown();
        testing::internal::GetCapturedStdout();
    }
    delete[] data;
    unlink(path);
}

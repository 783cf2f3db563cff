/*
 * Checks data blocks, 64-bit ids and time-outs by calling them directly, with no connection
 * between peers. The block and id tests stand alone and need no set-up. The time-out tests share a
 * fixture that starts the queue manager, moves time by hand and collects the ids handed to
 * callbacks. A polled time-out advances when it is asked, while a started task needs Pump to run
 * the updates it waits for.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "NetTestSupport.h"
#include "krt/net/krtNetData.h"
#include "krt/net/krtNetInt64.h"
#include "krt/net/krtNetTimeOut.h"
#include "vdltest/NotifyCapture.h"

namespace {

using vdl::krtNetData;
using vdl::krtNetInt64;

TEST(NetData, BlocksCountItemsAndKeepTheirArea) {
    krtNetData empty(vdl::dtl::TypeId<int>(), 0);
    EXPECT_EQ(empty.ItemsCount(), 0) << "item size 0 has no items";
    krtNetData block(vdl::dtl::TypeId<int>(), 4);
    EXPECT_EQ(block.State(), 0);
    // The item count is turned into bytes here: 3 items of 4 bytes give a data size of 12, and the
    // state goes from 0 to 2. The handle made without a type stays in state 1 and refuses the same
    // call.
    ASSERT_TRUE(block.BeginWriting(3));
    EXPECT_EQ(block.ItemsCount(), 3);
    EXPECT_EQ(block.DataSize(), 12);
    EXPECT_EQ(block.State(), 2);
    const uint8_t* area = block.DataPtr();
    ASSERT_TRUE(block.WriteRaw("abcd", 4));
    // Four of the 12 bytes are already written, so the 12-byte write below fits only because this
    // second call sets the written count back to 0.
    ASSERT_TRUE(block.BeginWriting(3));
    EXPECT_EQ(block.DataPtr(), area) << "the same total size keeps the data area";
    EXPECT_TRUE(block.WriteRaw("0123456789ab", 12)) << "the written count was reset";
    EXPECT_FALSE(block.WriteRaw("x", 1)) << "nothing past the capacity";
    EXPECT_FALSE(block.Alloc(0));
    EXPECT_TRUE(block.Alloc(8));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.DataPtr()), 12), "0123456789ab")
        << "Alloc below the capacity keeps the bytes";
    EXPECT_FALSE(block.BeginWriting(-1)) << "a negative count is refused";

    krtNetData none;
    EXPECT_EQ(none.State(), 1);
    EXPECT_FALSE(none.BeginWriting(1));
    EXPECT_EQ(none.DataPtr(), nullptr);
}

// Small areas lie in the block itself, larger ones on the heap; a block that
// changes size moves between the two and keeps its bytes readable in place.
TEST(NetData, AreasOnEitherSideOfTheInlineSizeHoldTheirBytes) {
    krtNetData block(vdl::dtl::TypeId<unsigned char>(), 1);
    const int sizes[] = {1, 64, 65, 16, 4096, 64, 0, 200, 3};
    for (int size : sizes) {
        ASSERT_TRUE(block.BeginWriting(size)) << "size " << size;
        EXPECT_EQ(block.DataSize(), size);
        std::string bytes(size_t(size), '\0');
        // The size shifts the pattern, so bytes left over from the previous size would not match.
        // Size 3 gives the offsets 3, 10 and 17, the text "dkr".
        for (int index = 0; index < size; ++index) bytes[size_t(index)] = char('a' + (index * 7 + size) % 26);
        EXPECT_TRUE(block.WriteRaw(bytes.data(), size)) << "size " << size;
        if (size > 0) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block.DataPtr()) % 16, 0u) << "size " << size << " is aligned";
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.DataPtr()), size_t(size)), bytes)
                << "size " << size;
        }
    }
    EXPECT_TRUE(block.Alloc(100)) << "growing a small area onto the heap";
    EXPECT_EQ(block.DataSize(), 100);
}

TEST(NetData, HandlesShareTheBlock) {
    krtNetData first(vdl::dtl::TypeId<int>(), 4);
    krtNetData second = first;
    vdl::krt::CNetData* block = first.Get();
    EXPECT_EQ(block->GetRefCount(), 2u);
    // The raw pointer holds no reference of its own. Reading the count after this assignment is
    // valid only because `second` still owns the block.
    first = krtNetData();
    EXPECT_EQ(block->GetRefCount(), 1u) << "the copy keeps the block alive";
}

// The larger id sorts first. High words settle it unless they are equal, and then the low words
// are compared as signed numbers. For 0 and 0xFFFFFFFF both high words are 0 and the low words
// read as 0 and -1, so 0 is the larger and comes first.
TEST(NetData, IdsOrderFromTheLargerDownAndPrintInHex) {
    const krtNetInt64 five(5), seven(7);
    EXPECT_FALSE(five < seven);
    EXPECT_TRUE(seven < five);
    EXPECT_TRUE(krtNetInt64(int64_t(1) << 32) < krtNetInt64(0)) << "high words decide first";
    EXPECT_TRUE(krtNetInt64(0) < krtNetInt64(0xFFFFFFFFll))
        << "low words compare signed: 0xffffffff is -1, below 0";
    char text[32];
    EXPECT_STREQ(krtNetInt64().ToStr(text, sizeof text), "0xffffffffffffffff");
    krtNetInt64 carry(0xFFFFFFFFll);
    // The low word wraps from 0xFFFFFFFF to 0 and the carry raises the high word from 0 to 1.
    ++carry;
    EXPECT_EQ(carry.mHigh, 1u);
    EXPECT_EQ(carry.mLow, 0u);
    EXPECT_EQ(krtNetInt64(0x0102030405060708ll).mLow, 0x05060708u) << "the low word comes first";
}

TEST(NetData, UniqueIdsAreConsecutiveAndConnectionIdsRandom) {
    const krtNetInt64 first = vdl::krtNetCreateUnicId();
    const krtNetInt64 second = vdl::krtNetCreateUnicId();
    EXPECT_EQ(second.Get(), first.Get() + 1);
    std::set<int64_t> seen;
    for (int draw = 0; draw < 64; ++draw) {
        const krtNetInt64 id = vdl::krtNetCreateRandomId();
        EXPECT_NE(id, vdl::krtNetConnectionIdInvalid);
        seen.insert(id.Get());
    }
    EXPECT_EQ(seen.size(), 64u) << "64 random 64-bit ids do not repeat";
}

class NetTimeOut : public ::testing::Test {
public:
    // The delegate holds this fixture's address, so no task may fire after the fixture is gone;
    // TearDown ends the queue manager while it still exists.
    void Fired(vdl::krtNetInt64 id) { mFired.push_back(id); }

protected:
    void SetUp() override { ASSERT_TRUE(vdl::krt::QueueManagerInit()); }
    void TearDown() override { vdl::krt::QueueManagerEnd(); }

    nettest::HandClock mClock;
    std::vector<krtNetInt64> mFired;
};

// Both conditions must hold: the 20th check and more than 2000 ms. The first round has time to
// spare but too few checks; the second has 25 checks behind it, so time alone decides.
TEST_F(NetTimeOut, PolledNeedsTimeAndChecks) {
    vdl::krtNetTimeOut timeOut;
    timeOut.Set(2000, 20);
    for (int check = 1; check < 20; ++check) {
        nettest::HandClock::Advance(1000);
        EXPECT_FALSE(timeOut.IsReached()) << "check " << check << " is before the 20th";
    }
    EXPECT_TRUE(timeOut.IsReached()) << "the 20th check, long after 2000 ms";
    timeOut.Set(2000, 20);
    for (int check = 0; check < 25; ++check) EXPECT_FALSE(timeOut.IsReached()) << "no time has passed";
    nettest::HandClock::Advance(2000);
    EXPECT_FALSE(timeOut.IsReached()) << "exactly 2000 ms is not more than 2000";
    nettest::HandClock::Advance(1);
    EXPECT_TRUE(timeOut.IsReached());
}

TEST_F(NetTimeOut, TasksFireAtThe122ndUpdateAndTheEleventhIsRefused) {
    const vdl::dtl::delegate<void(krtNetInt64)> callback(this, &NetTimeOut::Fired);
    const krtNetInt64 zero = vdl::krtNetTimeOut_Start(callback, 0);
    ASSERT_NE(zero, vdl::krtNetTimeOutIdInvalid);
    std::vector<krtNetInt64> started = {zero};
    // Starts at 1 because the zero-length task already holds a place; the loop fills the rest of
    // the pool, so the next Start must fail.
    for (int index = 1; index < vdl::MAX_TIMEOUT_TASKS; ++index) {
        started.push_back(vdl::krtNetTimeOut_Start(callback, 5000));
    }
    {
        vdltest::NotifyCapture notes;
        EXPECT_EQ(vdl::krtNetTimeOut_Start(callback, 10), vdl::krtNetTimeOutIdInvalid);
        EXPECT_EQ(notes.Count(), 1u);
        EXPECT_TRUE(notes.Contains("MAX_TIMEOUT_TASKS")) << "the pool's report names its size";
    }
    vdl::krtNetTimeOut_Cancel(started[1]);
    vdl::krtNetTimeOut_Cancel(vdl::krtNetTimeOutIdInvalid);
    nettest::Pump(121);
    EXPECT_TRUE(mFired.empty()) << "121 updates are not enough";
    nettest::Pump(1);
    ASSERT_EQ(mFired.size(), 1u);
    EXPECT_EQ(mFired[0], zero) << "the callback gets the id Start returned";
    // 200 updates of 50 ms make 10000 ms, past both the 5000 ms and the 122 updates the remaining
    // tasks need.
    nettest::Pump(200, 50);
    EXPECT_EQ(mFired.size(), size_t(vdl::MAX_TIMEOUT_TASKS) - 1) << "all but the cancelled one fired";
    for (const krtNetInt64& id : mFired) EXPECT_NE(id, started[1]) << "a cancelled time-out never fires";
}

}  // namespace

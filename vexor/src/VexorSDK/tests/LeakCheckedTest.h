// A test fixture whose default allocator counts: every block the SDK takes
// during the test must be given back by its end.
#pragma once

#include "RecordsTestSupport.h"

#include <gtest/gtest.h>

namespace VexorTest {

class LeakCheckedTest : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_EQ(mAllocator.live(), 0u) << "every record, alternative, element and block is freed";
        EXPECT_EQ(mAllocator.mBadFrees, 0) << "nothing is freed that was not allocated";
    }
    CountingAllocator mAllocator;
    ScopedDefaultAllocator mScope{&mAllocator};
};

}  // namespace VexorTest

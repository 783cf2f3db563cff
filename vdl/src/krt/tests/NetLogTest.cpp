#include <gtest/gtest.h>

#include "krt/net/NetLog.h"
#include "krt/net/krtNet.h"

namespace {

using TName = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;

TEST(NetLog, MessageFilterListsEachNameOnce) {
    EXPECT_TRUE(vdl::krt::NetLogIsMsgIdWritten(TName("Join"))) << "an empty list lets everything through";
    vdl::krt::NetLogAddMsgIdFilter(TName("Join"));
    vdl::krt::NetLogAddMsgIdFilter(TName("JOIN"));  // the same case-insensitive name
    vdl::krt::NetLogAddMsgIdFilter(TName("Leave"));
    EXPECT_EQ(vdl::krt::NetLogGetMsgIdFilterCount(), 2u);
    EXPECT_TRUE(vdl::krt::NetLogIsMsgIdWritten(TName("join")));
    EXPECT_TRUE(vdl::krt::NetLogIsMsgIdWritten(TName("Leave")));
    EXPECT_FALSE(vdl::krt::NetLogIsMsgIdWritten(TName("Chat"))) << "names off the list are filtered out";
    vdl::krtNetEnd();
    EXPECT_EQ(vdl::krt::NetLogGetMsgIdFilterCount(), 0u) << "the network end empties the list";
}

}  // namespace

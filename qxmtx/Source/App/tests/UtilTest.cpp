#include <gtest/gtest.h>
#include "QXMTX_Util.h"
TEST(Base64, Placeholder) { EXPECT_EQ(qxmtx::Base64Encode("f"), "Zg=="); }

#include "RecordsTestSupport.h"

#include <gtest/gtest.h>

TEST(Allocator, Placeholder) {}

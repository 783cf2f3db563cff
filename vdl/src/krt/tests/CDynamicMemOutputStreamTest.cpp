/*
 * Appends pieces of 1 to 13 bytes to a growing memory stream alongside a string and compares the
 * two, then checks that clearing starts the contents afresh and a null buffer adds nothing.
 */
#include "krt/streams/CDynamicMemOutputStream.h"

#include <gtest/gtest.h>

#include <string>

TEST(CDynamicMemOutputStream, GrowsByDoublingAndKeepsEveryByte) {
    vdl::krt::CDynamicMemOutputStream out(4);
    std::string expected;
    for (int i = 0; i < 100; ++i) {
        const std::string piece(size_t(i % 13 + 1), char('a' + i % 26));
        ASSERT_EQ(out.Write(piece.data(), unsigned(piece.size())), piece.size());
        expected += piece;
    }
    ASSERT_EQ(out.GetSize(), expected.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize()), expected);
    // Clearing the lowest set bit leaves zero for a power of two.
    EXPECT_EQ(out.GetCapacity() & (out.GetCapacity() - 1), 0u) << "capacity doubles from 4";
    out.Clear();
    EXPECT_EQ(out.GetSize(), 0u);
    EXPECT_EQ(out.Write("xy", 2), 2u);
    EXPECT_EQ(out.Write(nullptr, 5), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize()), "xy");
}

/*
 * Follows one variant through a chain of assignments and copies, while Counted tracks how many
 * objects are alive. Each check depends on the state left by the statements before it.
 */
#include "dtl/variant.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Counted {
    static int sAlive;
    int mValue;
    explicit Counted(int v = 0) : mValue(v) { ++sAlive; }
    Counted(const Counted& o) : mValue(o.mValue) { ++sAlive; }
    ~Counted() { --sAlive; }
};
int Counted::sAlive = 0;

using TVar = vdl::dtl::variant<int, Counted, std::string>;

}  // namespace

TEST(variant, HoldsOneAlternativeAndDestroysTheOldOnChange) {
    {
        TVar v;
        EXPECT_TRUE(v.empty()) << "a new variant holds nothing";
        // An empty variant reports the number of alternatives as its index, here 3, one past the
        // last valid index 2.
        EXPECT_EQ(v.index(), 3u);
        v = Counted(5);
        EXPECT_EQ(v.index(), 1u);
        EXPECT_EQ(Counted::sAlive, 1) << "the temporary is gone, the held copy lives";
        v = std::string("text");
        EXPECT_EQ(Counted::sAlive, 0) << "assigning another alternative destroys the held one";
        ASSERT_NE(v.get_if<std::string>(), nullptr);
        EXPECT_EQ(*v.get_if<std::string>(), "text");
        EXPECT_EQ(v.get_if<int>(), nullptr);
        TVar copy(v);
        v = 7;
        EXPECT_EQ(*copy.get_if<std::string>(), "text") << "copies are independent";
        EXPECT_EQ(v.get<int>(), 7);
        v = Counted(9);
        copy = v;
        // One Counted is held by v and the other by copy, which gave up its string for it.
        EXPECT_EQ(Counted::sAlive, 2);
        // Destroying the held value before reading the source would lose it here, since both are
        // the same object.
        copy = copy;
        EXPECT_EQ(copy.get<Counted>().mValue, 9) << "self-assignment keeps the value";
    }
    EXPECT_EQ(Counted::sAlive, 0) << "destruction destroys the held alternative";
    // Seven floats take 28 bytes and the index 4, which makes 32 without padding.
    EXPECT_EQ(sizeof(vdl::dtl::variant<float[7]>), 8 * sizeof(float)) << "storage, then the 32-bit index";
}

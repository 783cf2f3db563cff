/*
 * Binds delegates to member functions and to free functions, then checks what a call reaches and
 * when two delegates compare equal. The small class hierarchies provide the harder cases: virtual
 * dispatch and a base that does not sit at the start of the object. Calls on empty delegates are
 * observed through a capture of the notifications they raise.
 */
#include "dtl/delegate.h"

#include <gtest/gtest.h>

#include "vdltest/NotifyCapture.h"

namespace {

using vdl::dtl::delegate;
using vdl::dtl::static_delegate;

struct Adder {
    int mBase = 0;
    int Add(int x) { return mBase + x; }
    int Twice(int x) { return 2 * (mBase + x); }
    int Peek(int x) const { return mBase - x; }
};

struct Animal {
    virtual ~Animal() = default;
    virtual int Sound(int x) { return x; }
};
struct Dog : Animal {
    int Sound(int x) override { return 100 + x; }
};

struct First {
    int mA = 1;
    int GetA(int x) { return mA + x; }
};
struct Second {
    int mB = 20;
    int GetB(int x) { return mB + x; }
};
// Second is laid out behind First, so reaching it from a Both pointer requires moving the address.
struct Both : First, Second {};

int gFreeCalls = 0;
int FreeTriple(int x) {
    ++gFreeCalls;
    return 3 * x;
}
int FreeNegate(int x) { return -x; }

TEST(delegate, CallsBoundMemberFunction) {
    Adder adder;
    adder.mBase = 5;
    delegate<int(int)> add(&adder, &Adder::Add);
    EXPECT_EQ(add(2), 7);
    adder.mBase = 10;
    EXPECT_EQ(add(2), 12) << "the delegate holds the object, not a copy";
    // Binds a const object to a const member function; with the base now 10, the call gives 10 - 4
    // = 6.
    delegate<int(int)> peek(static_cast<const Adder*>(&adder), &Adder::Peek);
    EXPECT_EQ(peek(4), 6);
}

TEST(delegate, VirtualDispatchAndAdjustment) {
    Dog dog;
    delegate<int(int)> sound(static_cast<Animal*>(&dog), &Animal::Sound);
    EXPECT_EQ(sound(1), 101) << "virtual functions dispatch on the object";

    Both both;
    // A member of the second base named through the derived class carries an
    // adjustment of the object pointer.
    int (Both::*getB)(int) = &Both::GetB;
    delegate<int(int)> viaDerived(&both, getB);
    // 20 + 1 = 21. If the adjustment were dropped, GetB would read `mA` instead and return 2.
    EXPECT_EQ(viaDerived(1), 21);
    delegate<int(int)> viaBase(static_cast<Second*>(&both), &Second::GetB);
    EXPECT_EQ(viaBase(1), 21);
}

TEST(delegate, Equality) {
    Adder a, b;
    const delegate<int(int)> aAdd(&a, &Adder::Add);
    struct Case {
        delegate<int(int)> other;
        bool equal;
        const char* what;
    } cases[] = {
        {delegate<int(int)>(&a, &Adder::Add), true, "same object and function"},
        {delegate<int(int)>(&b, &Adder::Add), false, "other object"},
        {delegate<int(int)>(&a, &Adder::Twice), false, "other function"},
        {delegate<int(int)>(), false, "empty"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(aAdd == c.other, c.equal) << c.what;
        // Checked separately, so that operator!= cannot drift away from operator==.
        EXPECT_EQ(aAdd != c.other, !c.equal) << c.what;
    }
    EXPECT_TRUE(delegate<int(int)>() == delegate<int(int)>()) << "two empty delegates";
    EXPECT_TRUE(delegate<int(int)>().empty());
    EXPECT_FALSE(aAdd.empty());
}

TEST(delegate, AdjustmentMattersOnlyWithAFunction) {
    using vdl::dtl::impl::BitsToMethod;
    using vdl::dtl::impl::MethodToBits;
    using Method = int (Both::*)(int);
    Both both;
    Method getA = &Both::GetA;
    vdl::dtl::impl::TMethodBits bits = MethodToBits(getA);
    vdl::dtl::impl::TMethodBits shifted = bits;
    // The shifted method is only compared, never called: with this adjustment it would run on an
    // address past the object's members.
    shifted.mAdjustment += 8;
    EXPECT_FALSE(delegate<int(int)>(&both, getA) ==
                 delegate<int(int)>(&both, BitsToMethod<Method>(shifted)))
        << "same function, other adjustment";

    // Function bits of zero with two different adjustments; both must count as the same null
    // function.
    const vdl::dtl::impl::TMethodBits nullA = {0, 0}, nullB = {0, 16};
    EXPECT_TRUE(delegate<int(int)>(&both, BitsToMethod<Method>(nullA)) ==
                delegate<int(int)>(&both, BitsToMethod<Method>(nullB)))
        << "null functions are equal whatever their adjustment";
}

TEST(delegate, EmptyCallIsReportedNotCrashing) {
    // Has to exist before the empty calls, since it is what receives their reports.
    vdltest::NotifyCapture capture;
    delegate<int(int)> empty;
    EXPECT_EQ(empty(3), 0);
    EXPECT_TRUE(capture.Contains("empty delegate"));
    delegate<void()> emptyVoid;
    emptyVoid();
    // One report from the int call and one from the void call.
    EXPECT_EQ(capture.Count(), 2u);
}

TEST(delegate, StaticDelegateCallsFreeFunction) {
    // The counter is global, so it is reset here to make the expected count of 1 hold when the
    // test is repeated in one process.
    gFreeCalls = 0;
    delegate<int(int)> triple = static_delegate<int(int), &FreeTriple>();
    EXPECT_EQ(triple(4), 12);
    EXPECT_EQ(gFreeCalls, 1);
    // Built separately from `triple`, so equality has to come from the function named and not from
    // a shared delegate object.
    delegate<int(int)> again = static_delegate<int(int), &FreeTriple>();
    delegate<int(int)> negate = static_delegate<int(int), &FreeNegate>();
    EXPECT_TRUE(triple == again);
    EXPECT_FALSE(triple == negate);
    EXPECT_EQ(negate(4), -4);
}

}  // namespace

// Bound callbacks: an object and a member function of its class, called like a
// function. Two delegates are equal when their objects are equal and their
// member functions are equal: same function and either the same this-adjustment
// or no function at all.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "krt/dbg/Notify.h"

namespace vdl {
namespace dtl {

namespace impl {

// A member-function pointer as this ABI lays it out: the function (or, for a
// virtual function, its vtable offset + 1) and the adjustment added to the
// object pointer before the call. Null has mFunction == 0.
struct TMethodBits {
    uintptr_t mFunction;
    intptr_t mAdjustment;
};

template <class M>
inline TMethodBits MethodToBits(M method) {
    static_assert(std::is_member_function_pointer<M>::value, "member-function pointer expected");
    static_assert(sizeof(M) == sizeof(TMethodBits), "member-function pointers are two words here");
    TMethodBits bits;
    std::memcpy(&bits, &method, sizeof bits);
    return bits;
}

template <class M>
inline M BitsToMethod(const TMethodBits& bits) {
    M method;
    std::memcpy(&method, &bits, sizeof method);
    return method;
}

// Stores object and member function unchanged (the object as an untyped
// pointer, the function as its bits).
template <class X, class M>
inline void simplify_method(X* object, M method, void*& outObject, TMethodBits& outMethod) {
    outObject = const_cast<void*>(static_cast<const void*>(object));
    outMethod = MethodToBits(method);
}

}  // namespace impl

template <class Signature>
class delegate;

template <class R, class... Args>
class delegate<R(Args...)> {
public:
    // Empty: no object, no function.
    delegate() : mObject(nullptr), mMethod{0, 0}, mInvoke(nullptr) {}

    // `object` may be of a class derived from the method's class.
    template <class X, class Y>
    delegate(Y* object, R (X::*method)(Args...)) : delegate() {
        static_assert(std::is_convertible<Y*, X*>::value, "object is not of the method's class");
        impl::simplify_method(static_cast<X*>(object), method, mObject, mMethod);
        mInvoke = &InvokeMutable<X>;
    }

    template <class X, class Y>
    delegate(const Y* object, R (X::*method)(Args...) const) : delegate() {
        static_assert(std::is_convertible<const Y*, const X*>::value,
                      "object is not of the method's class");
        impl::simplify_method(static_cast<const X*>(object), method, mObject, mMethod);
        mInvoke = &InvokeConst<X>;
    }

    bool empty() const { return mObject == nullptr && mMethod.mFunction == 0; }

    // Calls the function on the object. A delegate without object or function
    // reports and returns a value-initialised R.
    R operator()(Args... args) const {
        if (mObject == nullptr || mMethod.mFunction == 0 || mInvoke == nullptr) {
            VDL_NOTIFY(::vdl::krt::dbg::LIB_DTL, "call through an empty delegate");
            return R();
        }
        return mInvoke(mObject, mMethod, std::forward<Args>(args)...);
    }

    bool operator==(const delegate& other) const {
        return mObject == other.mObject && mMethod.mFunction == other.mMethod.mFunction &&
               (mMethod.mAdjustment == other.mMethod.mAdjustment || mMethod.mFunction == 0);
    }
    bool operator!=(const delegate& other) const { return !(*this == other); }

    void* object() const { return mObject; }

private:
    using TInvoke = R (*)(void*, const impl::TMethodBits&, Args&&...);

    // Never inlined: reached only through mInvoke, and inlining lets the compiler
    // warn about the virtual-call path on non-polymorphic objects.
    template <class X>
    __attribute__((noinline)) static R InvokeMutable(void* object, const impl::TMethodBits& bits, Args&&... args) {
        auto method = impl::BitsToMethod<R (X::*)(Args...)>(bits);
        return (static_cast<X*>(object)->*method)(std::forward<Args>(args)...);
    }

    template <class X>
    __attribute__((noinline)) static R InvokeConst(void* object, const impl::TMethodBits& bits, Args&&... args) {
        auto method = impl::BitsToMethod<R (X::*)(Args...) const>(bits);
        return (static_cast<const X*>(object)->*method)(std::forward<Args>(args)...);
    }

    void* mObject;
    impl::TMethodBits mMethod;
    // Restores the object's class and the function's type; not compared.
    TInvoke mInvoke;
};

// Turns a free function into a delegate: the object is a static dummy of this
// instantiation, the function its call operator. Converts implicitly:
//   delegate<void(int)> d = static_delegate<void(int), &OnValue>();
template <class Signature, Signature* Function>
class static_delegate;

template <class R, class... Args, R (*Function)(Args...)>
class static_delegate<R(Args...), Function> {
public:
    static const static_delegate* get_dummy_obj() {
        static const static_delegate sDummy{};
        return &sDummy;
    }

    R operator()(Args... args) const { return Function(std::forward<Args>(args)...); }

    operator delegate<R(Args...)>() const {
        return delegate<R(Args...)>(get_dummy_obj(), &static_delegate::operator());
    }
};

}  // namespace dtl
}  // namespace vdl

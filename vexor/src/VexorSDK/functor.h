// Callback values: an object and one of its member functions, or a free
// function. Copied freely; calling an empty functor does nothing.
#pragma once

#include <cstdint>
#include <cstring>

namespace Vexor {

// Holds one of three forms: empty (all zero), a free function (its pointer in mStorage, no
// executor), or a member function (executor, object and the method pointer's bytes). The types are
// erased here; FunctorN restores them for the call.
class FunctorBase {
public:
    typedef void (*UntypedFunction)();
    enum { kStorageSize = 16 };

    FunctorBase() { clear(); }
    // The executor stays null, which is how the call operator tells a free function from a method.
    explicit FunctorBase(UntypedFunction function) {
        clear();
        std::memcpy(mStorage, &function, sizeof(function));
    }
    // The size cap only bounds the copy: a method pointer above 16 bytes already fails to compile
    // in getMemberFunction.
    FunctorBase(UntypedFunction executor, void* object, const void* memberFunction, uint32_t size) {
        clear();
        mExecutor = executor;
        mObject = object;
        std::memcpy(mStorage, memberFunction, size <= uint32_t(kStorageSize) ? size : uint32_t(kStorageSize));
    }

    void clear() {
        mExecutor = nullptr;
        mObject = nullptr;
        // Equality compares all 16 bytes, so the tail behind a shorter pointer must be zero: an
        // 8-byte function pointer leaves 8 zero bytes.
        std::memset(mStorage, 0, sizeof(mStorage));
    }
    bool isValid() const { return mExecutor != nullptr || getFunction() != nullptr; }
    // The executor is not compared: equal object and function bytes name the same callback.
    bool operator==(const FunctorBase& other) const {
        return mObject == other.mObject && std::memcmp(mStorage, other.mStorage, sizeof(mStorage)) == 0;
    }
    bool operator!=(const FunctorBase& other) const { return !(*this == other); }

    void* getObject() const { return mObject; }
    UntypedFunction getExecuteFunc() const { return mExecutor; }
    // Meaningful only while the executor is null; for a method these are merely the leading bytes
    // of its pointer.
    UntypedFunction getFunction() const {
        UntypedFunction function;
        std::memcpy(&function, mStorage, sizeof(function));
        return function;
    }
    // MemberFunction must be the very type the constructor stored, since the bytes are copied back
    // unchecked.
    template <typename MemberFunction>
    MemberFunction getMemberFunction() const {
        static_assert(sizeof(MemberFunction) <= kStorageSize, "member-function pointer fits the storage");
        MemberFunction function;
        std::memcpy(&function, mStorage, sizeof(function));
        return function;
    }

private:
    UntypedFunction mExecutor;
    // Not owned: only the address is kept, so the object must outlive every copy of the functor
    // that may still be called.
    void* mObject;
    alignas(8) unsigned char mStorage[kStorageSize];
};

struct FunctorProbe {
    void method() {}
};
static_assert(sizeof(&FunctorProbe::method) <= FunctorBase::kStorageSize,
              "the platform's member-function pointer fits the functor storage");

// One template serves every arity; Functor to Functor4 name its instances.
template <typename... Args>
class FunctorN : public FunctorBase {
public:
    typedef void (*FreeFunction)(Args...);

    FunctorN() = default;
    FunctorN(FreeFunction function) : FunctorBase(reinterpret_cast<UntypedFunction>(function)) {}
    // The address of the ExecuteFunction instance is the one place that still knows C and the
    // method's signature.
    template <typename C>
    FunctorN(C* object, void (C::*method)(Args...))
        : FunctorBase(reinterpret_cast<UntypedFunction>(&ExecuteFunction<C, void (C::*)(Args...)>),
                      const_cast<void*>(static_cast<const void*>(object)), &method, sizeof(method)) {}
    // Instantiating with const C gives the object its const back before the call, so the
    // const_cast only serves storage.
    template <typename C>
    FunctorN(const C* object, void (C::*method)(Args...) const)
        : FunctorBase(reinterpret_cast<UntypedFunction>(&ExecuteFunction<const C, void (C::*)(Args...) const>),
                      const_cast<void*>(static_cast<const void*>(object)), &method, sizeof(method)) {}

    void operator()(Args... args) const {
        // The executor must be tested first, because a method's storage is non-zero too and would
        // otherwise be called as a free function. An empty functor fails both tests and returns.
        if (UntypedFunction executor = getExecuteFunc()) {
            reinterpret_cast<void (*)(const FunctorBase&, Args...)>(executor)(*this, args...);
        } else if (UntypedFunction function = getFunction()) {
            reinterpret_cast<FreeFunction>(function)(args...);
        }
    }

    // Called through the exact type it was stored with.
    template <typename C, typename MemberFunction>
    static void ExecuteFunction(const FunctorBase& functor, Args... args) {
        C* object = static_cast<C*>(functor.getObject());
        MemberFunction method = functor.getMemberFunction<MemberFunction>();
        (object->*method)(args...);
    }
};

typedef FunctorN<> Functor;
template <typename A1>
using Functor1 = FunctorN<A1>;
template <typename A1, typename A2>
using Functor2 = FunctorN<A1, A2>;
template <typename A1, typename A2, typename A3>
using Functor3 = FunctorN<A1, A2, A3>;
template <typename A1, typename A2, typename A3, typename A4>
using Functor4 = FunctorN<A1, A2, A3, A4>;
template <typename A1, typename A2, typename A3, typename A4, typename A5>
using Functor5 = FunctorN<A1, A2, A3, A4, A5>;
template <typename A1, typename A2, typename A3, typename A4, typename A5, typename A6>
using Functor6 = FunctorN<A1, A2, A3, A4, A5, A6>;
template <typename A1, typename A2, typename A3, typename A4, typename A5, typename A6, typename A7>
using Functor7 = FunctorN<A1, A2, A3, A4, A5, A6, A7>;

// Deduces the signature from the method: MakeFunctor(&waiting, &Waiting::onLists) yields a functor
// taking that method's three parameters. C is deduced from both arguments, so the pointer's static
// type must be the class that declares the method.
template <typename C, typename... Args>
FunctorN<Args...> MakeFunctor(C* object, void (C::*method)(Args...)) {
    return FunctorN<Args...>(object, method);
}
template <typename C, typename... Args>
FunctorN<Args...> MakeFunctor(const C* object, void (C::*method)(Args...) const) {
    return FunctorN<Args...>(object, method);
}

}  // namespace Vexor

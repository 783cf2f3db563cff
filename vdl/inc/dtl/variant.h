// Tagged union over a fixed list of alternatives: storage for the largest,
// then a 32-bit index of the alternative held. Index sizeof...(Ts) means
// empty (the state of a default-constructed variant). Assigning another
// alternative destroys the held one and copy-constructs the new one.
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>

namespace vdl {
namespace dtl {

namespace variant_detail {

// Position of T in the list, counted by recursion: for T = C in A, B, C it is 1 + 1 + 0 = 2. This
// primary template has no definition, so asking for a type outside the list fails to compile.
template <class T, class... Ts>
struct index_of;
// Preferred over the form below when the head matches, so a type listed twice gives its first
// position.
template <class T, class... Ts>
struct index_of<T, T, Ts...> : std::integral_constant<uint32_t, 0> {};
template <class T, class U, class... Ts>
struct index_of<T, U, Ts...> : std::integral_constant<uint32_t, 1 + index_of<T, Ts...>::value> {};

template <class... Ts>
struct max_of;
// Ends the recursion; size 1 keeps the storage array legal for an empty list.
template <>
struct max_of<> {
    static constexpr std::size_t size = 1;
    static constexpr std::size_t align = 1;
};
// Size and alignment are maximised separately and may come from different alternatives. Sizes 4,
// 16, 8 fold from the right: 8, 16, 16.
template <class T, class... Ts>
struct max_of<T, Ts...> {
    static constexpr std::size_t size = sizeof(T) > max_of<Ts...>::size ? sizeof(T) : max_of<Ts...>::size;
    static constexpr std::size_t align =
        alignof(T) > max_of<Ts...>::align ? alignof(T) : max_of<Ts...>::align;
};

// Gives each alternative's destructor the same signature, so that a table can hold them by index.
template <class T>
void destroy_as(void* p) {
    static_cast<T*>(p)->~T();
}
template <class T>
void copy_as(void* dst, const void* src) {
    new (dst) T(*static_cast<const T*>(src));
}

}  // namespace variant_detail

template <class... Ts>
class variant {
public:
    // One past the last valid index: with three alternatives, 0 to 2 are held values and 3 is
    // empty.
    static constexpr uint32_t npos = uint32_t(sizeof...(Ts));

    template <class T>
    static constexpr uint32_t index_of() {
        return variant_detail::index_of<T, Ts...>::value;
    }

    variant() : mIndex(npos) {}
    variant(const variant& other) : mIndex(npos) { CopyFrom(other); }
    template <class T, class = typename std::enable_if<!std::is_same<typename std::decay<T>::type, variant>::value>::type>
    variant(const T& value) : mIndex(npos) {
        assign(value);
    }
    ~variant() { reset(); }

    variant& operator=(const variant& other) {
        // Without this test, self-assignment would destroy the value before copying it.
        if (this != &other) {
            reset();
            CopyFrom(other);
        }
        return *this;
    }
    template <class T, class = typename std::enable_if<!std::is_same<typename std::decay<T>::type, variant>::value>::type>
    variant& operator=(const T& value) {
        assign(value);
        return *this;
    }

    template <class T>
    void assign(const T& value) {
        // Copy first: `value` may live inside this variant.
        const T copy(value);
        reset();
        new (mStorage) T(copy);
        // Set last: if the copy constructor throws, the index is still npos from reset() and no
        // unbuilt value gets destroyed.
        mIndex = index_of<T>();
    }

    void reset() {
        // The test keeps the null last entry of the table from being called, and makes a repeated
        // reset harmless.
        if (mIndex < npos) kDestroy[mIndex](mStorage);
        mIndex = npos;
    }

    uint32_t index() const { return mIndex; }
    bool empty() const { return mIndex >= npos; }

    template <class T>
    bool is() const {
        return mIndex == index_of<T>();
    }
    template <class T>
    T* get_if() {
        return is<T>() ? reinterpret_cast<T*>(mStorage) : nullptr;
    }
    template <class T>
    const T* get_if() const {
        return is<T>() ? reinterpret_cast<const T*>(mStorage) : nullptr;
    }
    // Unchecked: the caller knows the alternative held.
    template <class T>
    T& get() {
        return *reinterpret_cast<T*>(mStorage);
    }
    template <class T>
    const T& get() const {
        return *reinterpret_cast<const T*>(mStorage);
    }

private:
    // Requires this variant to be empty, since it overwrites the storage without destroying
    // anything. An empty source leaves it empty.
    void CopyFrom(const variant& other) {
        if (other.mIndex < npos) {
            kCopy[other.mIndex](mStorage, other.mStorage);
            mIndex = other.mIndex;
        }
    }

    using TDestroy = void (*)(void*);
    using TCopy = void (*)(void*, const void*);
    // Both tables follow the order of Ts, so mIndex selects the matching function; the extra null
    // entry keeps them non-empty for an empty list.
    static constexpr TDestroy kDestroy[sizeof...(Ts) + 1] = {&variant_detail::destroy_as<Ts>..., nullptr};
    static constexpr TCopy kCopy[sizeof...(Ts) + 1] = {&variant_detail::copy_as<Ts>..., nullptr};

    // Raw bytes, so no alternative is constructed until one is placed here.
    alignas(variant_detail::max_of<Ts...>::align) unsigned char mStorage[variant_detail::max_of<Ts...>::size];
    uint32_t mIndex;
};

// Before C++17, indexing the tables at run time needs these definitions outside the class.
template <class... Ts>
constexpr typename variant<Ts...>::TDestroy variant<Ts...>::kDestroy[sizeof...(Ts) + 1];
template <class... Ts>
constexpr typename variant<Ts...>::TCopy variant<Ts...>::kCopy[sizeof...(Ts) + 1];

}  // namespace dtl
}  // namespace vdl

// Texture and mesh resources for tests, described as a tree of values
// (unsigned numbers, identifiers, typed arrays, dictionaries, arrays) and laid
// out as resource cells with the resource tests' builder.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ResTestBuilder.h"
#include "res/CUnmanagedRes.h"

namespace galtest {

// Describes a resource as a tree of values and writes it into builder cells. The static makers
// fill only the members their kind uses, so a reader must look at the kind first. BuildResource
// reserves one cell for the root and hands the tree to LayValue, which fills a cell and recurses
// into the children of containers.
struct RV {
    enum EKind { UINT, ID, TYPED, DICT, ARRAY } kind = UINT;
    uint32_t number = 0;
    std::string text;
    std::vector<uint8_t> bytes;
    uint32_t elemSize = 0;
    std::vector<std::pair<std::string, RV>> entries;
    std::vector<RV> items;

    static RV U(uint32_t value) {
        RV v;
        v.number = value;
        return v;
    }
    static RV Id(const std::string& text) {
        RV v;
        v.kind = ID;
        v.text = text;
        return v;
    }
    // Elements of `elemSize` bytes (the element field); bytes.size() / elemSize of them.
    static RV Typed(std::vector<uint8_t> bytes, uint32_t elemSize) {
        RV v;
        v.kind = TYPED;
        v.bytes = std::move(bytes);
        v.elemSize = elemSize;
        return v;
    }
    template <class T>
    static RV Of(const std::vector<T>& values, uint32_t elemSize = sizeof(T)) {
        std::vector<uint8_t> raw(values.size() * sizeof(T));
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!raw.empty()) std::memcpy(raw.data(), values.data(), raw.size());
        return Typed(std::move(raw), elemSize);
    }
    static RV Dict(std::vector<std::pair<std::string, RV>> entries) {
        RV v;
        v.kind = DICT;
        v.entries = std::move(entries);
        return v;
    }
    static RV Array(std::vector<RV> items) {
        RV v;
        v.kind = ARRAY;
        v.items = std::move(items);
        return v;
    }
};

// Cell `at` must be reserved by the caller beforehand; only cells for children are reserved here.
inline void LayValue(restest::ResBuilder& b, const RV& v, uint32_t at) {
    using namespace vdl::res;
    switch (v.kind) {
        case RV::UINT: b.Set(at, eUInt, 0, 0, v.number); break;
        case RV::ID: b.Set(at, eId, 0, 0, b.Id(v.text)); break;
        case RV::TYPED: {
            // An element size of 0 gives count 0 instead of a division by zero. Twelve bytes of
            // size 4 count 3.
            const uint32_t count = v.elemSize != 0 ? uint32_t(v.bytes.size() / v.elemSize) : 0u;
            b.Set(at, eArray, count, v.elemSize, b.Data(v.bytes.data(), uint32_t(v.bytes.size())));
            break;
        }
        case RV::DICT: {
            const uint32_t n = uint32_t(v.entries.size());
            // Children need consecutive cells, so the whole run is reserved before recursion lets
            // nested containers reserve theirs. With `first` 5, entry 1 has its key in cell 7 and
            // its value in cell 8.
            const uint32_t first = b.Reserve(2 * n);
            b.SetContainer(at, eDict, n, first);
            for (uint32_t i = 0; i < n; ++i) {
                b.Set(first + 2 * i, eId, 0, 0, b.Id(v.entries[i].first));
                LayValue(b, v.entries[i].second, first + 2 * i + 1);
            }
            break;
        }
        case RV::ARRAY: {
            const uint32_t n = uint32_t(v.items.size());
            const uint32_t first = b.Reserve(n);
            b.SetContainer(at, eArray, n, first);
            for (uint32_t i = 0; i < n; ++i) LayValue(b, v.items[i], first + i);
            break;
        }
    }
}

inline std::unique_ptr<vdl::res::CUnmanagedRes> BuildResource(const RV& root) {
    restest::ResBuilder b;
    // The root must be the first reservation, because it is laid at cell 0.
    b.Reserve(1);
    LayValue(b, root, 0);
    auto res = std::make_unique<vdl::res::CUnmanagedRes>();
    b.Build(*res);
    return res;
}

}  // namespace galtest

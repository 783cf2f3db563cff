// Builds binary resources cell by cell for tests, independently of the file
// reader and writer: cells, data items, strings and context tables are given
// by hand and laid out in the in-memory block form.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "res/CRes.h"
#include "res/CResContext.h"
#include "res/CResData.h"

namespace restest {

using vdl::res::CResData;
using vdl::res::EType;

struct ResBuilder {
    std::vector<CResData> cells;
    std::vector<std::vector<uint8_t>> items;  // data items, each 4-aligned in the blob
    std::vector<std::string> strings;
    std::vector<std::string> ids;
    std::vector<std::string> files;  // full names
    std::vector<std::string> fns;

    uint32_t Cell(EType type, uint32_t count = 0, uint32_t aux = 0, uint32_t value = 0) {
        cells.push_back(CResData{CResData::MakeHeader(type, count, aux), value});
        return uint32_t(cells.size() - 1);
    }
    // Reserves `n` cells and returns the first index.
    uint32_t Reserve(uint32_t n) {
        const uint32_t first = uint32_t(cells.size());
        for (uint32_t i = 0; i < n; ++i) Cell(vdl::res::eNull);
        return first;
    }
    void Set(uint32_t at, EType type, uint32_t count = 0, uint32_t aux = 0, uint32_t value = 0) {
        cells[at] = CResData{CResData::MakeHeader(type, count, aux), value};
    }
    // Container cell at `at` whose first child is `first`.
    void SetContainer(uint32_t at, EType type, uint32_t count, uint32_t first, uint32_t aux = 0) {
        Set(at, type, count, aux, count != 0 ? uint32_t(int32_t(first) - int32_t(at)) : 0u);
    }
    void SetRef(uint32_t at, uint32_t target) { Set(at, vdl::res::eRef, 0, 0, uint32_t(int32_t(target) - int32_t(at))); }

    uint32_t Data(const void* bytes, uint32_t size) {
        const uint8_t* p = static_cast<const uint8_t*>(bytes);
        items.emplace_back(p, p + size);
        return uint32_t(items.size() - 1);
    }
    template <class T>
    uint32_t Vector(const std::vector<T>& values) {
        return Data(values.data(), uint32_t(values.size() * sizeof(T)));
    }
    uint32_t Str(const std::string& text) {
        strings.push_back(text);
        return uint32_t(strings.size() - 1);
    }
    uint32_t Id(const std::string& text) {
        ids.push_back(text);
        return uint32_t(ids.size() - 1);
    }
    uint32_t File(const std::string& fullName) {
        files.push_back(fullName);
        return uint32_t(files.size() - 1);
    }
    uint32_t Fn(const std::string& name) {
        fns.push_back(name);
        return uint32_t(fns.size() - 1);
    }

    // Fills `res` (whose block and context must be empty) with the layout.
    void Build(vdl::res::CRes& res) const {
        std::vector<uint32_t> dataOffsets, stringOffsets;
        uint32_t dataBytes = 0, stringBytes = 0;
        for (const auto& item : items) {
            dataOffsets.push_back(dataBytes);
            dataBytes += uint32_t((item.size() + 3) & ~size_t(3));
        }
        for (const auto& text : strings) {
            stringOffsets.push_back(stringBytes);
            stringBytes += uint32_t(text.size() + 1);
        }
        const uint32_t c = uint32_t(cells.size()), d = uint32_t(items.size()), t = uint32_t(strings.size());
        void* block = vdl::res::CRes::NewBlock(c, d, t, dataBytes, stringBytes);
        std::memset(block, 0, size_t(vdl::res::CRes::BlockSize(c, d, t, dataBytes, stringBytes)));
        res.AttachBlock(block, c, d, t, dataBytes, stringBytes);
        if (c != 0) std::memcpy(res.CellsOf(), cells.data(), c * sizeof(CResData));
        uint8_t** dataTable = static_cast<uint8_t**>(block);
        for (uint32_t i = 0; i < d; ++i) {
            dataTable[i] = res.DataBlobOf() + dataOffsets[i];
            if (!items[i].empty()) std::memcpy(dataTable[i], items[i].data(), items[i].size());
        }
        for (uint32_t i = 0; i < t; ++i) {
            res.mStringTable[i] = res.StringBlobOf() + stringOffsets[i];
            std::memcpy(res.mStringTable[i], strings[i].c_str(), strings[i].size() + 1);
        }
        auto* context = new vdl::res::CResContext();
        context->AddRef();
        for (const auto& id : ids) context->mIds.push_back(vdl::krt::HashString<vdl::krt::CHStrMgrNS>(id.c_str()));
        for (const auto& file : files) context->mFiles.push_back(vdl::resFileId(file.c_str()));
        for (const auto& fn : fns) context->mFns.push_back(vdl::res::FnHnd(fn.c_str()));
        res.mContext = context;
    }
};

inline uint32_t FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Plain vector types for the vector reads.
struct Vec2 {
    float x, y;
};
struct Vec3 {
    float x, y, z;
};
struct Vec4 {
    float x, y, z, w;
};

// A fresh folder whose path has no upper-case letters (resource files are
// opened by lower-cased names); removed with its content.
struct LowerTempDir {
    LowerTempDir() {
        static int counter = 0;
        path = "/tmp/vdlres-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "/";
        std::filesystem::create_directories(path);
    }
    ~LowerTempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    LowerTempDir(const LowerTempDir&) = delete;
    LowerTempDir& operator=(const LowerTempDir&) = delete;
    std::string path;
};

}  // namespace restest

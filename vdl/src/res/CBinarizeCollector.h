// Walk callback that gathers an editable subtree for binarizing, and the
// layout pass that writes the binary resource. Internal to EditResRef::Binarize.
#pragma once

#include <cstdint>

#include "dtl/pair.h"
#include "dtl/svector.h"
#include "res/EditRes.h"

namespace vdl {
namespace res {

class CRes;

class CBinarizeCollector : public EditResRef::IEnumerate {
public:
    explicit CBinarizeCollector(bool inlineRefs);
    ~CBinarizeCollector() override;

    bool OnOpen(const EditResRef& root) override;
    bool OnRefOpen(const EditResRef& cell) override;
    bool OnRefClose(const EditResRef& cell) override;
    bool OnKey(const EditResRef& cell) override;
    bool OnVal(const EditResRef& cell) override;
    bool OnClose() override;

    // Records one cell in layout order. False refuses the tree: a count, an
    // element size or a table index wider than its field in the binary cell,
    // or a reference that cannot be inlined.
    bool OnData(const EditResRef& cell);

    // First string-table index holding the pool offset, or -1.
    int FindStr(uint32_t offset);
    uint32_t FindBinArray(uint32_t blob) const;
    uint32_t FindTypedArray(uint32_t word) const;

    // Writes the gathered tree into `res` (its former block and context are
    // released). False leaves `res` without data.
    bool Layout(const EditRes& tree, CRes& res);

    // Editable cell index per binary cell, in layout order.
    const dtl::svector<uint32_t>& GetOrder() const { return mOrder; }

private:
    using TIndexPair = dtl::pair<uint32_t, uint32_t>;
    static uint32_t FindPair(const dtl::svector<TIndexPair>& pairs, uint32_t key);

    uint32_t mDataBytes;
    uint32_t mStringBytes;
    dtl::svector<uint32_t> mDataOffsets;
    dtl::svector<uint32_t> mStringOffsets;
    dtl::svector<uint32_t> mStringCells;
    dtl::svector<TIndexPair> mBinArrays;
    dtl::svector<TIndexPair> mWordArrays;
    dtl::svector<uint32_t> mCellMap;
    dtl::svector<uint32_t> mOrder;
    bool mInlineRefs;
    dtl::svector<uint8_t> mUsedIds;
    dtl::svector<uint8_t> mUsedFiles;
    dtl::svector<uint8_t> mUsedFns;
    // (pool offset, string index), sorted; built on the first FindStr.
    dtl::svector<TIndexPair> mStringIndex;
    bool mStringIndexBuilt;
};

}  // namespace res
}  // namespace vdl

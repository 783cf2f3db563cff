// Binarizing: an editable subtree becomes the block and context of a binary
// resource. One parent-first walk records the cells in layout order (each
// container's children as one run) and gathers the data items and strings;
// the layout pass then writes the cells, tables and blobs into one block.
#include "res/CBinarizeCollector.h"

#include <cstring>

#include "dtl/sort.h"
#include "krt/mem/Mem.h"
#include "res/CRes.h"
#include "res/CResContext.h"
#include "res/EditResUtil.h"

namespace vdl {
namespace res {

using __impl::TEditCell;

namespace {

// FindPair also returns this value for a key that is absent, so it can never serve as a real cell
// position or item index.
constexpr uint32_t kCellNotLaidOut = UINT32_MAX;
constexpr uint32_t kMaxCellCount = CResData::kCountMask;  // 21-bit count field
constexpr uint32_t kMaxCellAux = CResData::kAuxMask;      // 7-bit element field

template <class T>
void GrowCollectorList(dtl::svector<T>& v, uint32_t n) {
    // Lists only grow and keep their contents. New entries are zero, which reads as unused in the
    // mUsed lists.
    if (v.size() < n) util::AppendZeros(v, n - v.size());
}

}  // namespace

CBinarizeCollector::CBinarizeCollector(bool inlineRefs)
    : mDataBytes(0), mStringBytes(0), mInlineRefs(inlineRefs), mStringIndexBuilt(false) {}

CBinarizeCollector::~CBinarizeCollector() {}

// Sizes the lookup lists for the tree before recording the root. Inlining a reference starts
// another walk with this same collector, so what was gathered earlier has to survive a further
// call.
bool CBinarizeCollector::OnOpen(const EditResRef& root) {
    const EditRes& res = *root.GetRes();
    const uint32_t cells = res.GetCellCount();
    mDataOffsets.reserve(cells / 4);
    mStringOffsets.reserve(cells / 4);
    mStringCells.reserve(cells / 4);
    mBinArrays.reserve(cells / 4);
    mWordArrays.reserve(cells / 4);
    mOrder.reserve(cells);
    if (mCellMap.size() < cells) {
        const uint32_t from = mCellMap.size();
        GrowCollectorList(mCellMap, cells);
        // Zero is a valid layout position, so new map entries need the explicit marker. Entries
        // below `from` may already hold positions and are left alone.
        for (uint32_t i = from; i < cells; ++i) mCellMap[i] = kCellNotLaidOut;
    }
    GrowCollectorList(mUsedIds, res.GetContext().mIds.size());
    GrowCollectorList(mUsedFiles, res.GetContext().mFiles.size());
    GrowCollectorList(mUsedFns, res.GetContext().mFns.size());
    return OnData(root);
}

bool CBinarizeCollector::OnKey(const EditResRef& cell) { return OnData(cell); }
bool CBinarizeCollector::OnVal(const EditResRef& cell) { return OnData(cell); }

// With inlining the answer is false, because OnData has already dealt with the target. Otherwise
// it is true only while the given cell has no place in the layout, which keeps shared targets and
// cycles from being recorded again.
bool CBinarizeCollector::OnRefOpen(const EditResRef& cell) {
    if (mInlineRefs) return false;
    return mCellMap[cell.GetCell()] == kCellNotLaidOut;
}

bool CBinarizeCollector::OnRefClose(const EditResRef&) { return true; }

// FindPair searches by halves, so both lists must be sorted by key before Layout runs. Sorting
// loses nothing, since each pair carries its own item index.
bool CBinarizeCollector::OnClose() {
    dtl::__heapsort(mBinArrays.data(), mBinArrays.size(), dtl::TSortFirst());
    dtl::__heapsort(mWordArrays.data(), mWordArrays.size(), dtl::TSortFirst());
    return true;
}

bool CBinarizeCollector::OnData(const EditResRef& handle) {
    const EditRes& res = *handle.GetRes();
    const uint32_t index = handle.GetCell();
    const TEditCell& c = res.Cell(index);
    switch (c.mType) {
        case eString: {
            const uint32_t length = util::TextLength(res, c);
            // The sum is taken in 64 bits so that it cannot wrap before the comparison. The extra
            // byte is the terminator: strings of 3 and 5 characters get offsets 0 and 4 and bring
            // mStringBytes to 10.
            if (length > kMaxCellCount || uint64_t(mStringBytes) + length + 1 > UINT32_MAX) return false;
            mStringCells.push_back(c.mValue);
            mStringOffsets.push_back(mStringBytes);
            mStringBytes += length + 1;
            break;
        }
        case eId:
            // Layout indexes its remap tables with these values unchecked, so an index outside the
            // context table has to be refused here.
            if (c.mValue >= mUsedIds.size()) return false;
            mUsedIds[c.mValue] = 1;
            break;
        case eFile:
            if (c.mValue >= mUsedFiles.size()) return false;
            mUsedFiles[c.mValue] = 1;
            break;
        case eFnHnd:
            // mAux is not held to the 7-bit limit yet, because only the index left after unused
            // functions are dropped goes into the binary cell. Layout checks that one.
            if (c.mAux >= mUsedFns.size() || c.mCount > kMaxCellCount) return false;
            mUsedFns[c.mAux] = 1;
            break;
        case eRef:
            if (mInlineRefs) {
                bool ok = true;
                const uint32_t target = res.Resolve(index, true, &ok);
                if (!ok) return false;
                const TEditCell& t = res.Cell(target);
                // Only leaves can stand in for a reference: a container copy
                // would break its parent's run of children.
                if (t.mType == eDict || t.mType == eArray || t.mType == eFnHnd || t.mType == eRef) return false;
                // Returning here skips the recording at the end, so the reference cell itself gets
                // no position; the nested walk records the target instead.
                return EditResRef(handle.GetRes(), target).Enumerate(*this, false);
            }
            break;
        case eDict:
        case eArray:
            if (c.mCount > kMaxCellCount) return false;
            // A non-zero mAux marks a binary array: mCount elements of mAux bytes, held in the
            // blob numbered mValue. With mAux 0 the array has child cells and needs no data item.
            if (c.mType == eArray && c.mAux != 0) {
                const uint64_t bytes = uint64_t(c.mCount) * c.mAux;
                if (c.mAux > kMaxCellAux || c.mValue >= res.GetBlobs().size() ||
                    res.GetBlobs()[c.mValue].size() < bytes || uint64_t(mDataBytes) + bytes + 3 > UINT32_MAX) {
                    return false;
                }
                // Each push to either array list goes with one push to mDataOffsets, so the two
                // sizes together give the index of the new item. After two binary arrays and one
                // typed array, the next item is number 3.
                mBinArrays.push_back(TIndexPair{c.mValue, mBinArrays.size() + mWordArrays.size()});
                mDataOffsets.push_back(mDataBytes);
                // Rounding up to a multiple of four keeps the following item aligned: five
                // elements of 3 bytes take 15 bytes and move the total from 0 to 16.
                mDataBytes = static_cast<uint32_t>((mDataBytes + bytes + 3) & ~uint64_t(3));
            }
            break;
        case eUInt:
        case eInt:
        case eFloat:
            // A non-zero count means a vector of 4-byte words starting at mValue in the word pool.
            // Its size is a multiple of four already, so no padding is needed. A scalar keeps its
            // value in the cell.
            if (c.mCount != 0) {
                const uint64_t bytes = uint64_t(c.mCount) * 4;
                if (c.mCount > kMaxCellCount || uint64_t(c.mValue) + c.mCount > res.GetWords().size() ||
                    uint64_t(mDataBytes) + bytes > UINT32_MAX) {
                    return false;
                }
                mWordArrays.push_back(TIndexPair{c.mValue, mBinArrays.size() + mWordArrays.size()});
                mDataOffsets.push_back(mDataBytes);
                mDataBytes += static_cast<uint32_t>(bytes);
            }
            break;
        default:
            break;
    }
    // The next free position becomes this cell's place. mOrder leads from binary position to
    // editable cell and mCellMap the other way, so both must be updated together.
    mCellMap[index] = mOrder.size();
    mOrder.push_back(index);
    return true;
}

// Finds the first pair whose key is not below the wanted one, so among equal keys the frontmost
// wins. For keys 2, 5, 5, 9 and key 5 the range shrinks to 0..2, 0..1 and 1..1, giving entry 1.
uint32_t CBinarizeCollector::FindPair(const dtl::svector<TIndexPair>& pairs, uint32_t key) {
    uint32_t low = 0, high = pairs.size();
    while (low < high) {
        const uint32_t mid = low + (high - low) / 2;
        if (pairs[mid].first < key) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low < pairs.size() && pairs[low].first == key ? pairs[low].second : kCellNotLaidOut;
}

// The result is an index into mDataOffsets, not a place in the sorted list.
uint32_t CBinarizeCollector::FindBinArray(uint32_t blob) const { return FindPair(mBinArrays, blob); }
uint32_t CBinarizeCollector::FindTypedArray(uint32_t word) const { return FindPair(mWordArrays, word); }

int CBinarizeCollector::FindStr(uint32_t offset) {
    // The first string-table index holding this pool offset, through an index
    // sorted by (offset, string index): the same answer as a scan of
    // mStringCells from the front, without its quadratic cost.
    if (!mStringIndexBuilt) {
        // The index is built once from the strings known at this moment, so FindStr must not be
        // called until the walk has finished.
        mStringIndex.reserve(mStringCells.size());
        for (uint32_t i = 0; i < mStringCells.size(); ++i) {
            mStringIndex.push_back(TIndexPair{mStringCells[i], i});
        }
        struct TLess {
            bool operator()(const TIndexPair& a, const TIndexPair& b) const {
                // Heapsort does not keep equal keys in order, so the string index breaks ties. If
                // strings 1 and 4 share an offset, the search returns 1.
                return a.first != b.first ? a.first < b.first : a.second < b.second;
            }
        };
        dtl::__heapsort(mStringIndex.data(), mStringIndex.size(), TLess());
        mStringIndexBuilt = true;
    }
    const uint32_t found = FindPair(mStringIndex, offset);
    return found == kCellNotLaidOut ? -1 : static_cast<int>(found);
}

namespace {

// Remap of one context table: entry j moves to j minus the unused entries before it.
template <class T>
void AddUsedEntries(const dtl::svector<T>& table, const dtl::svector<uint8_t>& used, dtl::svector<uint32_t>& remap,
             CResContext& context, int (CResContext::*add)(const T&)) {
    uint32_t unused = 0;
    for (uint32_t j = 0; j < table.size(); ++j) {
        // With used flags 1, 0, 1 the remap becomes 0, 1, 1, and the third entry moves to slot 1.
        // The unused entry gets a number as well, but no recorded cell refers to it, since OnData
        // flags each index it accepts.
        remap.push_back(j - unused);
        if (j < used.size() && used[j] != 0) {
            (context.*add)(table[j]);
        } else {
            ++unused;
        }
    }
}

// Leaves the resource with no block and zero counts, so a half-written layout is never visible.
// The context is not touched.
void DropBinarizedData(CRes& res) {
    krt::mem::Free(res.mBlock);
    res.AttachBlock(nullptr, 0, 0, 0, 0, 0);
}

}  // namespace

// Needs a finished walk, with the array lists sorted by OnClose, and the same tree that was
// walked. Cells are written last because they depend on the remaps, the offsets and the complete
// mCellMap.
bool CBinarizeCollector::Layout(const EditRes& tree, CRes& res) {
    const uint32_t e = mOrder.size();
    const uint32_t g = mDataOffsets.size();
    const uint32_t d = mStringOffsets.size();
    void* block = CRes::NewBlock(e, g, d, mDataBytes, mStringBytes);
    krt::mem::Free(res.mBlock);
    // The old block is gone even if the allocation failed; zero counts then keep the resource
    // consistent with its null block.
    res.AttachBlock(block, block != nullptr ? e : 0, block != nullptr ? g : 0, block != nullptr ? d : 0,
                    block != nullptr ? mDataBytes : 0, block != nullptr ? mStringBytes : 0);
    if (block == nullptr) return false;

    CResContext* context = new CResContext();
    if (context == nullptr) {
        DropBinarizedData(res);
        return false;
    }
    // This reference passes to `res` when the context is stored below, in place of the one
    // released on the former context.
    context->AddRef();
    dtl::svector<uint32_t> idMap, fileMap, fnMap;
    const CResContext& source = tree.GetContext();
    AddUsedEntries(source.mIds, mUsedIds, idMap, *context, &CResContext::AddID);
    AddUsedEntries(source.mFiles, mUsedFiles, fileMap, *context, &CResContext::AddFile);
    AddUsedEntries(source.mFns, mUsedFns, fnMap, *context, &CResContext::AddFn);
    if (res.mContext != nullptr) res.mContext->Release();
    res.mContext = context;

    uint8_t* dataBlob = res.DataBlobOf();
    char* stringBlob = res.StringBlobOf();
    // Padding and string places that no cell fills stay zero.
    if (mDataBytes != 0) std::memset(dataBlob, 0, mDataBytes);
    if (mStringBytes != 0) std::memset(stringBlob, 0, mStringBytes);
    // The block begins with the table of data pointers. They point into the same block, as do the
    // string pointers.
    uint8_t** dataTable = static_cast<uint8_t**>(block);
    for (uint32_t j = 0; j < g; ++j) dataTable[j] = dataBlob + mDataOffsets[j];
    for (uint32_t k = 0; k < d; ++k) res.mStringTable[k] = stringBlob + mStringOffsets[k];

    // A container's value: its first child's laid-out cell relative to its own
    // cell `i`, left alone when it has no children; false when that child was
    // not laid out.
    auto firstChildOffset = [this](const TEditCell& c, uint32_t i, uint32_t& value) {
        if (c.mCount == 0) return true;
        const uint32_t first = mCellMap[c.mChildren[0]];
        if (first == kCellNotLaidOut) return false;
        // The children form one run, so the first one's distance is enough to reach them all. A
        // container at position 2 whose first child is at 5 stores 3.
        value = first - i;
        return true;
    };
    CResData* cells = res.CellsOf();
    for (uint32_t i = 0; i < e; ++i) {
        const uint32_t v = mOrder[i];
        const TEditCell& c = tree.Cell(v);
        uint32_t count = 0, aux = 0, value = 0;
        switch (c.mType) {
            case eUInt:
            case eInt:
            case eFloat:
                if (c.mCount == 0) {
                    // An empty vector (mAux 4) has no binary form but the scalar 0.
                    value = c.mAux == 0 ? c.mValue : 0;
                } else {
                    const uint32_t item = FindTypedArray(c.mValue);
                    if (item == kCellNotLaidOut) {
                        DropBinarizedData(res);
                        return false;
                    }
                    count = c.mCount;
                    aux = 4;
                    value = item;
                    std::memcpy(dataBlob + mDataOffsets[item], tree.GetWords().data() + c.mValue,
                                size_t(c.mCount) * 4);
                }
                break;
            case eArray:
                if (c.mAux != 0) {
                    const uint32_t item = FindBinArray(c.mValue);
                    if (item == kCellNotLaidOut) {
                        DropBinarizedData(res);
                        return false;
                    }
                    count = c.mCount;
                    aux = c.mAux;
                    value = item;
                    const size_t bytes = size_t(c.mCount) * c.mAux;
                    if (bytes != 0) std::memcpy(dataBlob + mDataOffsets[item], tree.GetBlobs()[c.mValue].data(), bytes);
                    break;
                }
                // A plain array is laid out like a dictionary.
                [[fallthrough]];
            case eDict:
                // A dictionary with a non-zero mAux is written as an empty one, with count and
                // value left at 0.
                if (c.mType == eDict && c.mAux != 0) break;
                count = c.mCount;
                if (!firstChildOffset(c, i, value)) {
                    DropBinarizedData(res);
                    return false;
                }
                break;
            case eString: {
                const int index = FindStr(c.mValue);
                const uint32_t length = util::TextLength(tree, c);
                if (index < 0) {
                    DropBinarizedData(res);
                    return false;
                }
                // Cells that share a pool offset all get the first string index. The places
                // reserved for the later ones keep their zero bytes.
                value = static_cast<uint32_t>(index);
                count = length;
                if (length != 0) std::memcpy(stringBlob + mStringOffsets[index], tree.GetChars().data() + c.mValue, length);
                stringBlob[mStringOffsets[index] + length] = 0;
                break;
            }
            case eId:
                // OnData accepted only indices inside the context table, and the remap has an
                // entry for each of those.
                value = idMap[c.mValue];
                break;
            case eFile:
                value = fileMap[c.mValue];
                break;
            case eFnHnd:
                count = c.mCount;
                aux = fnMap[c.mAux];
                // Checked after remapping: function 200 with 150 unused ones before it becomes 50
                // and fits the 7-bit limit of 127.
                if (aux > kMaxCellAux) {
                    DropBinarizedData(res);
                    return false;
                }
                if (!firstChildOffset(c, i, value)) {
                    DropBinarizedData(res);
                    return false;
                }
                break;
            case eRef: {
                bool ok = true;
                const uint32_t target = tree.Resolve(v, true, &ok);
                if (!ok || mCellMap[target] == kCellNotLaidOut) {
                    DropBinarizedData(res);
                    return false;
                }
                // The target may lie before the reference, in which case the unsigned difference
                // wraps. From position 6 to target 2 it is 0xFFFFFFFC, and adding 6 in 32 bits
                // gives 2 again.
                value = mCellMap[target] - i;
                break;
            }
            default:
                break;
        }
        cells[i].mHeader = CResData::MakeHeader(c.mType, count, aux);
        cells[i].mValue = value;
    }
    return true;
}

bool EditResRef::Binarize(CRes& res, bool inlineRefs) const {
    if (mRes == nullptr || mCell >= mRes->GetCellCount()) return false;
    CBinarizeCollector collector(inlineRefs);
    // A tree refused during the walk leaves `res` as it was, whereas a failure inside Layout
    // leaves it without data.
    if (!Enumerate(collector, false)) return false;
    return collector.Layout(*mRes, res);
}

bool EditRes::Binarize(CRes& res) const {
    // An empty tree has no root cell to start from. References are kept as references here, not
    // inlined.
    if (mCells.size() == 0) return false;
    return GetRoot().Binarize(res, false);
}

}  // namespace res
}  // namespace vdl

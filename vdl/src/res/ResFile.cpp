#include "res/ResFile.h"

#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "krt/dbg/Notify.h"
#include "krt/io/CFileSystem.h"
#include "krt/mem/Mem.h"
#include "krt/streams/CBufferedInputStream.h"
#include "krt/streams/CCompressedInputStream.h"
#include "krt/streams/CCompressedOutputStream.h"
#include "krt/streams/CDynamicMemOutputStream.h"
#include "krt/streams/CMD5OutputStream.h"
#include "krt/streams/Streams.h"
#include "res/CRes.h"
#include "res/CResContext.h"
#include "res/IOReader.h"
#include "res/IOWriter.h"
#include "res/resFileId.h"

namespace vdl {
namespace res {

namespace {

constexpr uint64_t kTableEntry = sizeof(void*);
// Blocks up to this size are read with one read; larger ones grow as their
// bytes arrive, so a lying header cannot make the reader allocate far more
// than the stream holds.
constexpr uint32_t kOneReadLimit = 16u << 20;
constexpr uint32_t kMaxBlock = 0xFFFFFFF0u;
constexpr uint32_t kCompressionBlockLimit = 1048576;
constexpr uint64_t kDirectWriteSize = 32ull << 20;
constexpr uint16_t kOnStack = 0xFFFF;

bool Refuse(const char* reason) {
    VDL_NOTIFY(krt::dbg::LIB_RES, "Binary resource refused: %s", reason);
    return false;
}

uint32_t LoadWordLE(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
           (uint32_t(bytes[3]) << 24);
}

// Counts the bytes written; takes everything.
class CCountingStream : public krt::IOutputStream {
public:
    unsigned Write(const void*, unsigned length) override {
        mSize += length;
        return length;
    }
    uint64_t mSize = 0;
};

// Forwards to a target and remembers whether any write fell short.
class CCheckedStream : public krt::IOutputStream {
public:
    explicit CCheckedStream(krt::IOutputStream* target) : mTarget(target) {}
    unsigned Write(const void* data, unsigned length) override {
        const unsigned written = mTarget->Write(data, length);
        if (written != length) mOk = false;
        return written;
    }
    krt::IOutputStream* mTarget;
    bool mOk = true;
};

// Everything the cell checks need to know about one block.
struct TBlockView {
    const CResData* mCells;
    uint32_t mCellCount;
    uint8_t* const* mDataTable;
    uint32_t mDataEntries;
    const uint8_t* mDataBlob;
    uint32_t mDataBytes;
    char* const* mStringTable;
    uint32_t mStringEntries;
    const char* mStringBlob;
    uint32_t mStringBytes;
    uint32_t mIds;
    uint32_t mFiles;
    uint32_t mFns;
};

bool DataItemFits(const TBlockView& view, uint32_t index, uint64_t bytes) {
    if (index >= view.mDataEntries) return false;
    const uint64_t offset = uint64_t(view.mDataTable[index] - view.mDataBlob);
    return offset + bytes <= view.mDataBytes;
}

// The child range of a container cell (dictionaries: 2n cells), or false for
// a cell without children.
bool ChildRange(const CResData& cell, uint32_t& count) {
    switch (cell.Type()) {
        case eDict: count = 2 * cell.Count(); return count != 0;
        case eArray: count = cell.Aux() == 0 ? cell.Count() : 0; return count != 0;
        case eFnHnd: count = cell.Count(); return count != 0;
        default: return false;
    }
}

constexpr uint32_t kNoParent = 0xFFFFFFFFu;

// What CheckCells learnt of the cell graph.
struct TCellShape {
    // No reference and every child after its container: then the cells form
    // a forest that the walk takes root by root, with no cycle and no cell
    // visited twice.
    bool mForward = true;
    // With mForward: some cell lies more than kMaxDepth levels deep.
    bool mTooDeep = false;
};

// `container` as the parent of `count` cells from `first`, four marks at a
// time (two without SSE2).
inline void SetParent(uint32_t* parent, uint32_t first, uint32_t count, uint32_t container) {
    uint32_t* marks = parent + first;
    uint32_t k = 0;
#if defined(__SSE2__)
    const __m128i four = _mm_set1_epi32(int32_t(container));
    for (; k + 4 <= count; k += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(marks + k), four);
#endif
    const uint64_t both = (uint64_t(container) << 32) | container;
    for (; k + 2 <= count; k += 2) std::memcpy(marks + k, &both, sizeof both);
    if (k < count) marks[k] = container;
}

// True when none of `count` cells from `first` has a parent yet; then they
// all get `container`. The marks are tested and written two at a time:
// kNoParent has every bit set, so the AND of the marks keeps it only when each
// mark is kNoParent.
inline bool ClaimChildren(uint32_t* parent, uint32_t first, uint32_t count, uint32_t container) {
    uint32_t* marks = parent + first;
    const uint32_t pairs = count / 2;
    uint64_t all = ~0ull;
    for (uint32_t k = 0; k < pairs; ++k) {
        uint64_t two;
        std::memcpy(&two, marks + 2 * k, sizeof two);
        all &= two;
    }
    if ((count & 1) != 0) all &= 0xFFFFFFFF00000000ull | marks[count - 1];
    if (all != ~0ull) return false;
    SetParent(parent, first, count, container);
    return true;
}

inline void MarkNoParent(uint32_t* parent, uint32_t first, uint32_t end) {
    if (end > first) std::memset(parent + first, 0xFF, size_t(end - first) * 4);
}

// Cells from `first` that need no check beyond their header and value: a
// number held in the cell (eUInt, eInt or eFloat with count 0) or an
// identifier whose index lies below `ids`. Returns the first cell from
// `first` that is not of these two kinds (or `cells`), testing four cells at
// a time and stopping at the first group that holds another kind.
inline uint32_t SkipPlainCells(const CResData* cellData, uint32_t first, uint32_t cells, uint32_t ids) {
    uint32_t i = first;
#if defined(__SSE2__)
    const __m128i numberMask = _mm_set1_epi32(int32_t(CResData::kTypeMask | CResData::kCountMask));
    const __m128i typeMask = _mm_set1_epi32(int32_t(CResData::kTypeMask));
    const __m128i intType = _mm_set1_epi32(int32_t(eInt));
    const __m128i floatType = _mm_set1_epi32(int32_t(eFloat));
    const __m128i idType = _mm_set1_epi32(int32_t(eId));
    // Unsigned comparison through the signed one: both sides flipped at the top bit.
    const __m128i flip = _mm_set1_epi32(int32_t(0x80000000u));
    const __m128i idLimit = _mm_xor_si128(_mm_set1_epi32(int32_t(ids)), flip);
    for (; i + 4 <= cells; i += 4) {
        const __m128 low = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cellData + i)));
        const __m128 high = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cellData + i + 2)));
        const __m128i headers = _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i values = _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
        const __m128i number = _mm_and_si128(headers, numberMask);
        const __m128i inCell = _mm_or_si128(
            _mm_cmpeq_epi32(number, _mm_setzero_si128()),
            _mm_or_si128(_mm_cmpeq_epi32(number, intType), _mm_cmpeq_epi32(number, floatType)));
        const __m128i id = _mm_and_si128(_mm_cmpeq_epi32(_mm_and_si128(headers, typeMask), idType),
                                         _mm_cmplt_epi32(_mm_xor_si128(values, flip), idLimit));
        if (_mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(inCell, id))) != 0xF) break;
    }
#else
    // Without SSE2 the caller's loop takes every cell.
    (void)cellData;
    (void)cells;
    (void)ids;
#endif
    return i;
}

// Indices, items, strings and child ranges of every cell; each cell may be the
// child of one container only, which `parent` records (kNoParent for none;
// `parent` comes uninitialised and is all written on success). While the
// cells stay forward, `level` gets the level of each container with children
// (1 for a root): a parent comes before its children, so its level is known
// when they are reached.
//
// The marks are written up to `marked` only. While each child range starts at
// or past the end of the ranges before it (the writer's layout), it overlaps
// none of them: it is claimed without reading marks, the cells skipped before
// it marked parentless. The first range that starts lower marks the rest of
// the cells parentless, and from there on every claim reads the marks.
const char* CheckCells(const TBlockView& view, uint32_t* parent, uint32_t* level, TCellShape& shape) {
    const uint32_t cells = view.mCellCount;
    const CResData* const cellData = view.mCells;
    bool forward = true;
    uint32_t deepest = 0;
    uint32_t marked = 0;  // parent[0, marked) is written
    bool inOrder = true;  // the claims so far end at `marked`, in order
    // Runs of the commonest cells, numbers held in the cell itself (eUInt,
    // eInt and eFloat, count 0) and identifiers, are passed over four at a
    // time; they change none of the state below.
    uint32_t plainFrom = 0;
    for (uint32_t i = 0; i < cells; ++i) {
        if (i >= plainFrom) {
            i = SkipPlainCells(cellData, i, cells, view.mIds);
            if (i == cells) break;
            // The group at `i` holds another kind; its cells are taken one by one.
            plainFrom = i + 4;
        }
        const CResData& cell = cellData[i];
        // The same cells, one at a time, ahead of the switch.
        const uint32_t header = cell.mHeader;
        if (header < uint32_t(eDict) && (header & CResData::kCountMask) == 0) continue;
        if ((header & CResData::kTypeMask) == eId) {
            if (cell.mValue >= view.mIds) return "identifier index past the context";
            continue;
        }
        const uint32_t count = cell.Count();
        uint32_t children = 0;
        switch (cell.Type()) {
            case eUInt:
            case eInt:
            case eFloat:
                if (count != 0 && !DataItemFits(view, cell.mValue, 4ull * count)) return "numeric vector outside the data blob";
                break;
            case eDict:
                children = 2 * count;
                break;
            case eArray:
                if (cell.Aux() == 0) {
                    children = count;
                } else if (count != 0 && !DataItemFits(view, cell.mValue, uint64_t(cell.Aux()) * count)) {
                    return "typed array outside the data blob";
                }
                break;
            case eString: {
                if (cell.mValue >= view.mStringEntries) return "string index past the string table";
                const uint64_t offset = uint64_t(view.mStringTable[cell.mValue] - view.mStringBlob);
                if (offset + count + 1 > view.mStringBytes) return "string outside the string blob";
                if (view.mStringBlob[offset + count] != '\0') return "string without its zero byte";
                break;
            }
            case eFile:
                if (cell.mValue >= view.mFiles) return "file index past the context";
                break;
            case eFnHnd:
                if (cell.Aux() >= view.mFns) return "function index past the context";
                children = count;
                break;
            case eRef: {
                const int64_t target = int64_t(i) + cell.Offset();
                if (target < 0 || target >= int64_t(cells)) return "reference outside the cells";
                forward = false;
                break;
            }
            default:
                break;  // eNull and unused codes hold nothing to check
        }
        if (children != 0) {
            // Only containers with children get a level: no other cell is
            // anyone's parent, and the deepest cell is a child one level
            // below its container (or a root, level 1).
            if (forward) {
                const uint32_t above = i < marked ? parent[i] : kNoParent;
                const uint32_t depth = above == kNoParent ? 1u : level[above] + 1u;
                level[i] = depth;
                if (depth + 1 > deepest) deepest = depth + 1;
            }
            const int64_t first = int64_t(i) + cell.Offset();
            if (first < 0 || first + int64_t(children) > int64_t(cells)) return "children outside the cells";
            if (first <= int64_t(i)) forward = false;
            if (inOrder && uint32_t(first) >= marked) {
                MarkNoParent(parent, marked, uint32_t(first));
                SetParent(parent, uint32_t(first), children, i);
                marked = uint32_t(first) + children;
            } else {
                if (inOrder) {
                    MarkNoParent(parent, marked, cells);
                    marked = cells;
                    inOrder = false;
                }
                if (!ClaimChildren(parent, uint32_t(first), children, i)) return "cell shared by two containers";
            }
        }
    }
    MarkNoParent(parent, marked, cells);
    shape.mForward = forward;
    shape.mTooDeep = deepest > kMaxDepth;
    return nullptr;
}

// True when `target` contains `cell` through child links (the walk reports a
// reference to such a cell without following it).
bool IsAncestor(const uint32_t* parent, uint32_t target, uint32_t cell) {
    uint32_t at = parent[cell];
    for (uint32_t steps = 0; at != kNoParent && steps <= kMaxDepth; ++steps) {
        if (at == target) return true;
        at = parent[at];
    }
    return false;
}

// Walk edges: the children, and the target of a reference unless it is an
// ancestor of the reference.
uint32_t EdgeCount(const CResData* cells, const uint32_t* parent, uint32_t at) {
    const CResData& cell = cells[at];
    if (cell.Type() == eRef) {
        const uint32_t target = uint32_t(int64_t(at) + cell.Offset());
        return IsAncestor(parent, target, at) ? 0 : 1;
    }
    uint32_t children;
    return ChildRange(cell, children) ? children : 0;
}

uint32_t EdgeTarget(const CResData* cells, uint32_t at, uint32_t edge) {
    return uint32_t(int64_t(at) + cells[at].Offset() + edge);
}

// No cycle through children and references (a reference to an ancestor is no
// cycle: walks do not follow it), nesting at most kMaxDepth, and no cell whose
// full walk visits more than the walk budget.
const char* CheckGraph(const TBlockView& view, const uint32_t* parent, uint16_t* depth, uint32_t* weight) {
    struct TFrame {
        uint32_t mCell;
        uint32_t mNext;
        uint32_t mEdges;  // EdgeCount of mCell, taken once when pushed
    };
    static TFrame sStack[kMaxDepth + 1];
    const uint32_t cells = view.mCellCount;
    uint64_t budget = uint64_t(kWalkFactor) * (uint64_t(cells) + 1024);
    if (budget > 0xFFFFFFFEu) budget = 0xFFFFFFFEu;
    const CResData* c = view.mCells;
    for (uint32_t start = 0; start < cells; ++start) {
        if (depth[start] != 0) continue;
        uint32_t top = 0;
        sStack[top++] = TFrame{start, 0, EdgeCount(c, parent, start)};
        depth[start] = kOnStack;
        while (top != 0) {
            TFrame& frame = sStack[top - 1];
            if (frame.mNext < frame.mEdges) {
                const uint32_t next = EdgeTarget(c, frame.mCell, frame.mNext++);
                if (depth[next] == kOnStack) return "cycle through children or references";
                if (depth[next] == 0) {
                    if (top > kMaxDepth) return "nesting too deep";
                    depth[next] = kOnStack;
                    sStack[top++] = TFrame{next, 0, EdgeCount(c, parent, next)};
                }
                continue;
            }
            uint32_t d = 1;
            uint64_t w = 1;
            for (uint32_t e = 0; e < frame.mEdges; ++e) {
                const uint32_t child = EdgeTarget(c, frame.mCell, e);
                if (uint32_t(depth[child]) + 1 > d) d = uint32_t(depth[child]) + 1;
                w += weight[child];
                if (w > budget) return "tree too large to walk";
            }
            if (d > kMaxDepth) return "nesting too deep";
            depth[frame.mCell] = uint16_t(d);
            weight[frame.mCell] = uint32_t(w);
            --top;
        }
    }
    return nullptr;
}

const char* CheckTree(const TBlockView& view) {
    const uint32_t cells = view.mCellCount;
    if (cells == 0) return nullptr;
    // 10 bytes of work per cell: walk sizes, parents and depths.
    uint8_t* work = static_cast<uint8_t*>(krt::mem::Alloc(size_t(cells) * 10u, krt::mem::POOL_DEFAULT));
    if (work == nullptr) return "no memory to check the cells";
    // Nothing needs clearing up front: CheckCells writes every parent, and the
    // weights double as its levels, each written before it is read, by
    // CheckCells and by the walk alike. The depths are cleared only for the
    // walk.
    uint32_t* weight = reinterpret_cast<uint32_t*>(work);
    uint32_t* parent = reinterpret_cast<uint32_t*>(work + size_t(cells) * 4);
    uint16_t* depth = reinterpret_cast<uint16_t*>(work + size_t(cells) * 8);
    TCellShape shape;
    const char* problem = CheckCells(view, parent, weight, shape);
    if (problem == nullptr) {
        // A forest passes the walk unless it is too deep: no cycle, and its
        // walk visits every cell once, below the budget. Anything else walks.
        if (shape.mForward) {
            problem = shape.mTooDeep ? "nesting too deep" : nullptr;
        } else {
            std::memset(depth, 0, size_t(cells) * 2);
            problem = CheckGraph(view, parent, depth, weight);
        }
    }
    krt::mem::Free(work);
    return problem;
}

// Reads `fileBytes` to `lead` bytes into a new block of lead + fileBytes bytes.
void* ReadBlock(krt::IInputStream* stream, uint32_t lead, uint32_t fileBytes) {
    const uint32_t total = lead + fileBytes;
    if (fileBytes <= kOneReadLimit) {
        void* block = krt::mem::Alloc(total != 0 ? total : 16u, krt::mem::POOL_DEFAULT);
        if (block == nullptr) return nullptr;
        if (fileBytes != 0 && stream->Read(static_cast<uint8_t*>(block) + lead, fileBytes) != fileBytes) {
            krt::mem::Free(block);
            return nullptr;
        }
        return block;
    }
    void* block = nullptr;
    uint32_t have = 0;
    while (have < fileBytes) {
        const uint64_t doubled = uint64_t(have) * 2;
        uint32_t want = doubled < kOneReadLimit ? kOneReadLimit : doubled > fileBytes ? fileBytes : uint32_t(doubled);
        if (want > fileBytes) want = fileBytes;
        void* grown = krt::mem::Realloc(block, want, krt::mem::POOL_DEFAULT);
        if (grown == nullptr) break;
        block = grown;
        const uint32_t chunk = want - have;
        if (stream->Read(static_cast<uint8_t*>(block) + have, chunk) != chunk) break;
        have = want;
    }
    // The lead is sized from the header's counts: it is added only once the
    // data is all there, so a damaged header cannot demand memory the file
    // does not back.
    void* whole = have == fileBytes ? krt::mem::Realloc(block, lead + fileBytes, krt::mem::POOL_DEFAULT) : nullptr;
    if (whole == nullptr) {
        krt::mem::Free(block);
        return nullptr;
    }
    std::memmove(static_cast<uint8_t*>(whole) + lead, whole, fileBytes);
    return whole;
}

// Turns the file's 32-bit offsets (at `lead`) into pointer entries in place,
// front to back; false when an offset leaves its blob or the first entry of a
// table does not start its blob.
bool WidenTables(uint8_t* block, uint32_t lead, uint32_t dataEntries, uint32_t stringEntries,
                 uint8_t* dataBlob, uint32_t dataBytes, uint8_t* stringBlob, uint32_t stringBytes) {
    const uint32_t entries = dataEntries + stringEntries;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint32_t offset = LoadWordLE(block + lead + 4ull * i);
        const bool isData = i < dataEntries;
        const uint32_t limit = isData ? dataBytes : stringBytes;
        const bool first = isData ? i == 0 : i == dataEntries;
        if (offset > limit || (first && offset != 0)) return false;
        uint8_t* pointer = (isData ? dataBlob : stringBlob) + offset;
        std::memcpy(block + kTableEntry * i, &pointer, sizeof(pointer));
    }
    return true;
}

bool LoadBody(krt::IInputStream* body, CRes& res) {
    CResContext* context = new CResContext();
    if (context == nullptr) return false;
    context->AddRef();
    IOReader reader{body};
    if (!reader.LoadContext(*context)) {
        context->Release();
        return Refuse("bad or truncated context block");
    }
    uint32_t header[6];
    for (uint32_t& word : header) {
        if (!reader.ReadWord(word)) {
            context->Release();
            return Refuse("truncated data header");
        }
    }
    if (header[0] != kTagData) {
        context->Release();
        return Refuse("no data block");
    }
    const uint32_t cells = header[1], dataEntries = header[2], stringEntries = header[3];
    const uint32_t dataBytes = header[4], stringBytes = header[5];
    const uint64_t fileBytes = 4ull * (uint64_t(dataEntries) + stringEntries) + 8ull * cells + dataBytes + stringBytes;
    const uint64_t memBytes = CRes::BlockSize(cells, dataEntries, stringEntries, dataBytes, stringBytes);
    if (memBytes > kMaxBlock) {
        context->Release();
        return Refuse("data block too large");
    }
    const uint32_t lead = uint32_t(memBytes - fileBytes);
    uint8_t* block = static_cast<uint8_t*>(ReadBlock(body, lead, uint32_t(fileBytes)));
    if (block == nullptr) {
        context->Release();
        return Refuse("truncated data block");
    }
    const uint64_t tables = kTableEntry * (uint64_t(dataEntries) + stringEntries);
    uint8_t* dataBlob = block + tables + 8ull * cells;
    uint8_t* stringBlob = dataBlob + dataBytes;
    const char* problem = nullptr;
    if (!WidenTables(block, lead, dataEntries, stringEntries, dataBlob, dataBytes, stringBlob, stringBytes)) {
        problem = "table offset outside its blob";
    } else {
        const TBlockView view{reinterpret_cast<const CResData*>(block + tables),
                              cells,
                              reinterpret_cast<uint8_t* const*>(block),
                              dataEntries,
                              dataBlob,
                              dataBytes,
                              reinterpret_cast<char* const*>(block + kTableEntry * dataEntries),
                              stringEntries,
                              reinterpret_cast<const char*>(stringBlob),
                              stringBytes,
                              context->mIds.size(),
                              context->mFiles.size(),
                              context->mFns.size()};
        problem = CheckTree(view);
    }
    if (problem != nullptr) {
        krt::mem::Free(block);
        context->Release();
        return Refuse(problem);
    }
    krt::mem::Free(res.mBlock);
    CResContext* former = res.mContext;
    res.mContext = context;
    if (former != nullptr) former->Release();
    res.AttachBlock(block, cells, dataEntries, stringEntries, dataBytes, stringBytes);
    return true;
}

// Reads the magic and the compression word; a first word other than the magic
// means an uncompressed body from byte 4 on.
bool ReadHeader(krt::IInputStream* stream, uint32_t& compression) {
    IOReader reader{stream};
    uint32_t magic;
    if (!reader.ReadWord(magic)) return false;
    compression = eCompressionNone;
    if (magic == kTagMagic && !reader.ReadWord(compression)) return false;
    return true;
}

bool WriteWords(IOWriter& writer, const uint32_t* words, uint32_t count) {
    uint8_t buffer[1024];
    uint32_t used = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t w = words[i];
        buffer[used++] = uint8_t(w);
        buffer[used++] = uint8_t(w >> 8);
        buffer[used++] = uint8_t(w >> 16);
        buffer[used++] = uint8_t(w >> 24);
        if (used == sizeof(buffer)) {
            if (!writer.WriteBytes(buffer, used)) return false;
            used = 0;
        }
    }
    return writer.WriteBytes(buffer, used);
}

// Offsets of `count` table entries from the first entry (the blob's start).
template <class T>
bool WriteTable(IOWriter& writer, T* const* table, uint32_t count) {
    uint32_t offsets[256];
    uint32_t used = 0;
    for (uint32_t i = 0; i < count; ++i) {
        offsets[used++] = uint32_t(table[i] - table[0]);
        if (used == 256) {
            if (!WriteWords(writer, offsets, used)) return false;
            used = 0;
        }
    }
    return WriteWords(writer, offsets, used);
}

bool WriteDataBlock(IOWriter& writer, const CRes& res) {
    const uint32_t cells = res.mCellCount, dataEntries = res.mDataTableSize, stringEntries = res.mStringTableSize;
    if (cells != 0 && res.mRoot == nullptr) return false;
    if ((dataEntries != 0 || stringEntries != 0 || res.mDataBlobSize != 0 || res.mStringBlobSize != 0) &&
        res.mBlock == nullptr) {
        return false;
    }
    const uint32_t header[6] = {kTagData, cells, dataEntries, stringEntries, res.mDataBlobSize, res.mStringBlobSize};
    if (!WriteWords(writer, header, 6)) return false;
    uint8_t* const* dataTable = static_cast<uint8_t* const*>(res.mBlock);
    if (!WriteTable(writer, dataTable, dataEntries) || !WriteTable(writer, res.mStringTable, stringEntries)) {
        return false;
    }
    if (!writer.WriteBytes(res.mRoot, cells * uint32_t(sizeof(CResData)))) return false;
    const uint8_t* data = dataEntries != 0 ? dataTable[0] : res.GetDataBlob();
    const char* strings = stringEntries != 0 ? res.mStringTable[0] : res.GetStringBlob();
    return writer.WriteBytes(data, res.mDataBlobSize) && writer.WriteBytes(strings, res.mStringBlobSize);
}

bool WriteBody(krt::IOutputStream* out, const CRes& res) {
    IOWriter writer{out};
    return writer.SaveContext(res.mContext) && WriteDataBlock(writer, res);
}

uint32_t CompressionBlock(uint64_t bodySize) {
    const uint64_t size = bodySize + 8;
    return size < kCompressionBlockLimit ? uint32_t(size) : kCompressionBlockLimit;
}

// The full name of `file`, lower-cased, into `buffer`; false when empty or
// longer than the buffer holds.
bool LowerFullName(const resFileId& file, char (&buffer)[resFileId::kMaxFullName + 1]) {
    if (file.IsEmpty()) return false;
    const uint64_t length = uint64_t(file.mPath.GetLength()) + file.mName.GetLength() +
                            (file.mExt.IsEmpty() ? 0 : 1 + file.mExt.GetLength());
    if (length > resFileId::kMaxFullName) return false;
    std::memcpy(buffer, file.GetFullNameNoCopy(), size_t(length) + 1);
    for (uint64_t i = 0; i < length; ++i) {
        if (buffer[i] >= 'A' && buffer[i] <= 'Z') buffer[i] = char(buffer[i] - 'A' + 'a');
    }
    return true;
}

}  // namespace

bool LoadRes(krt::IInputStream* stream, CRes& res) {
    if (stream == nullptr) return false;
    uint32_t compression;
    if (!ReadHeader(stream, compression)) return Refuse("truncated header");
    if (compression == eCompressionNone) return LoadBody(stream, res);
    if (compression == eCompressionZlib) {
        krt::CCompressedInputStream inflated(stream);
        if (!inflated.IsOk()) return Refuse("bad compressed body");
        return LoadBody(&inflated, res);
    }
    return Refuse(compression == eCompressionLzma ? "LZMA bodies are not supported" : "unknown compression");
}

bool LoadRes(const resFileId& file, CRes& res) {
    char name[resFileId::kMaxFullName + 1];
    if (!LowerFullName(file, name)) return false;
    krt::io::CFileSystem* fileSystem = krt::io::CFileSystem::GetInstance();
    if (fileSystem == nullptr) return false;
    krt::IInputStream* stream = fileSystem->OpenInputStream(krt::io::CFileId(name));
    if (stream == nullptr) return false;
    // The context is read in words and short records: read the file in blocks.
    krt::CBufferedInputStream* buffered = new (std::nothrow) krt::CBufferedInputStream(stream);
    const bool ok = buffered != nullptr ? LoadRes(buffered, res) : LoadRes(stream, res);
    delete buffered;
    fileSystem->Close(stream);
    return ok;
}

bool LoadContext(krt::IInputStream* stream, CResContext& context) {
    if (stream == nullptr) return false;
    uint32_t compression;
    if (!ReadHeader(stream, compression)) return false;
    CResContext loaded;
    bool ok = false;
    if (compression == eCompressionNone) {
        IOReader reader{stream};
        ok = reader.LoadContext(loaded);
    } else if (compression == eCompressionZlib) {
        krt::CCompressedInputStream inflated(stream);
        IOReader reader{&inflated};
        ok = inflated.IsOk() && reader.LoadContext(loaded);
    }
    if (ok) context = loaded;
    return ok;
}

bool LoadContext(const resFileId& file, CResContext& context) {
    krt::io::CFileSystem* fileSystem = krt::io::CFileSystem::GetInstance();
    if (fileSystem == nullptr) return false;
    krt::IInputStream* stream = fileSystem->OpenInputStream(krt::io::CFileId(file));
    if (stream == nullptr) return false;
    const bool ok = LoadContext(stream, context);
    fileSystem->Close(stream);
    return ok;
}

bool SaveRes(krt::IOutputStream* stream, const CRes& res, ECompressionType compression, bool fast) {
    if (stream == nullptr) return false;
    CCheckedStream checked(stream);
    krt::CMD5OutputStream md5(&checked);
    IOWriter header{&md5};
    if (!header.WriteWord(kTagMagic) || !header.WriteWord(compression)) return false;
    if (compression == eCompressionNone) {
        if (!WriteBody(&md5, res)) return false;
    } else if (compression == eCompressionZlib) {
        CCountingStream counter;
        if (!WriteBody(&counter, res)) return false;
        krt::CCompressedOutputStream deflated(&md5, CompressionBlock(counter.mSize), fast);
        if (!WriteBody(&deflated, res)) return false;
        deflated.Reset(nullptr, fast);
    } else {
        return false;
    }
    if (!checked.mOk) return false;
    krt::THashValue<4> digest;
    md5.GetHash(digest);
    return stream->Write(digest.GetBytes(), 16) == 16;
}

bool SaveRes(const resFileId& file, const CRes& res, ECompressionType compression, bool fast) {
    char name[resFileId::kMaxFullName + 1];
    if (!LowerFullName(file, name)) return false;
    CCountingStream counter;
    if (!WriteBody(&counter, res)) return false;
    const uint64_t size = counter.mSize + 8;
    krt::io::CFileSystem* fileSystem = krt::io::CFileSystem::GetInstance();
    if (fileSystem == nullptr) return false;
    const krt::io::CFileId target(name);
    if (size < kDirectWriteSize) {
        // The whole file is composed first: a failed save opens nothing.
        krt::CDynamicMemOutputStream memory(uint32_t(size) + 16);
        if (!SaveRes(&memory, res, compression, fast)) return false;
        krt::IOutputStream* out = fileSystem->OpenOutputStream(target, krt::io::OPEN_WRITE);
        if (out == nullptr) return false;
        const bool ok = out->Write(memory.GetData(), memory.GetSize()) == memory.GetSize();
        fileSystem->Close(out);
        return ok;
    }
    krt::IOutputStream* out = fileSystem->OpenOutputStream(target, krt::io::OPEN_WRITE);
    if (out == nullptr) return false;
    const bool ok = SaveRes(out, res, eCompressionNone, true);
    fileSystem->Close(out);
    return ok;
}

bool SaveContext(krt::IOutputStream* stream, const CResContext& context, ECompressionType compression,
                 bool fast) {
    if (stream == nullptr) return false;
    CCheckedStream checked(stream);
    IOWriter writer{&checked};
    if (!writer.WriteWord(kTagMagic) || !writer.WriteWord(compression)) return false;
    if (compression == eCompressionNone) return writer.SaveContext(&context) && checked.mOk;
    if (compression != eCompressionZlib) return false;
    CCountingStream counter;
    IOWriter counting{&counter};
    if (!counting.SaveContext(&context)) return false;
    krt::CCompressedOutputStream deflated(&checked, CompressionBlock(counter.mSize), fast);
    IOWriter packed{&deflated};
    if (!packed.SaveContext(&context)) return false;
    deflated.Reset(nullptr, fast);
    return checked.mOk;
}

}  // namespace res
}  // namespace vdl

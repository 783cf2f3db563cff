#include "res/IOReader.h"

#include <cstring>

#include "krt/streams/Streams.h"
#include "res/CResContext.h"
#include "res/ResFile.h"

namespace vdl {
namespace res {

namespace {

// Identifier texts are read into this buffer (main thread only).
char gIdText[kMaxIdLength + 1];

uint32_t LoadWordLE(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
           (uint32_t(bytes[3]) << 24);
}

// Reads a zero-ended text of at most kMaxIdLength bytes into gIdText.
bool ReadZeroEnded(IOReader& reader) {
    for (uint32_t i = 0; i <= kMaxIdLength; ++i) {
        if (!reader.ReadBytes(&gIdText[i], 1)) return false;
        if (gIdText[i] == '\0') return true;
    }
    return false;
}

template <class I>
bool ReadIndex(IOReader& reader, uint32_t& index) {
    uint8_t bytes[sizeof(I)];
    if (!reader.ReadBytes(bytes, sizeof(I))) return false;
    index = 0;
    for (uint32_t i = 0; i < sizeof(I); ++i) index |= uint32_t(bytes[i]) << (8 * i);
    return true;
}

template <class I>
bool ReadFns(IOReader& reader, CResContext& context, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t index;
        if (!ReadIndex<I>(reader, index) || index >= context.mIds.size()) return false;
        if (context.mFns.push_back(FnHnd(context.mIds[index])) == nullptr) return false;
    }
    return true;
}

// Index width for N entries: 'CTX3' switches below 256 and 65536, the older
// versions at 256 and 65536 inclusive.
uint32_t IndexWidth(uint32_t entries, bool version3) {
    if (version3) return entries < 256 ? 1 : entries < 65536 ? 2 : 4;
    return entries <= 256 ? 1 : entries <= 65536 ? 2 : 4;
}

bool ReadFileRecords(IOReader& reader, CResContext& context, uint32_t count, uint32_t width) {
    switch (width) {
        case 1: return reader.ReadFileIDs<uint8_t>(context, context.mFiles, count);
        case 2: return reader.ReadFileIDs<uint16_t>(context, context.mFiles, count);
        default: return reader.ReadFileIDs<uint32_t>(context, context.mFiles, count);
    }
}

bool ReadFnRecords(IOReader& reader, CResContext& context, uint32_t count, uint32_t width) {
    switch (width) {
        case 1: return ReadFns<uint8_t>(reader, context, count);
        case 2: return ReadFns<uint16_t>(reader, context, count);
        default: return ReadFns<uint32_t>(reader, context, count);
    }
}

// Vector room taken up front for the identifier table; a larger count grows
// as entries arrive, so a lying count cannot reserve much.
constexpr uint32_t kIdReserveLimit = 1u << 16;

constexpr uint32_t kIdEntryHead = 8;      // check word and length
constexpr uint32_t kIdEntryMinimum = 9;   // head and zero byte, no text
constexpr uint32_t kIdBlock = 8192;       // bytes read at a time at most

// `entries` identifier entries appended to `ids`, read in blocks. A block
// never reaches past the entries: the entries still to come take at least
// 9 bytes each, and once an entry's head is at hand its full size is known.
// Adds the entries' sizes to `entryBytes`; false on a short read or a length
// above kMaxIdLength.
bool ReadIdEntries(IOReader& reader, dtl::vector<IOReader::TStr>& ids, uint32_t entries,
                   uint64_t& entryBytes) {
    // Room for a block plus the largest entry, so a started entry always fits.
    uint8_t block[kIdBlock + kIdEntryMinimum + kMaxIdLength];
    uint32_t begin = 0;  // first unparsed byte of block
    uint32_t end = 0;    // bytes of block filled
    uint32_t left = entries;
    uint64_t parsed = 0;  // bytes of the entries taken
    krt::CHStrMgr& strings = krt::CHStrMgr::Holder();
    while (left != 0) {
        // The entries wholly at hand.
        uint32_t length = 0;  // of the entry whose head is at hand, else 0
        while (end - begin >= kIdEntryHead) {
            length = LoadWordLE(block + begin + 4);
            if (length > kMaxIdLength) return false;
            const uint32_t size = kIdEntryMinimum + length;
            if (end - begin < size) break;
            const char* text = reinterpret_cast<const char*>(block + begin + kIdEntryHead);
            // The whole entry is in the block: its text may be read to its count.
            IOReader::TStr::TItem* item = strings.GetItemOfSpan(text, length, krt::CHStrMgrNS::kCaseSensitive);
            if (ids.emplace_back(item) == nullptr) return false;
            parsed += size;
            begin += size;
            length = 0;
            if (--left == 0) break;
        }
        if (left == 0) break;
        const uint32_t have = end - begin;
        // Bytes of the entries still to come, at least.
        const uint64_t owed = uint64_t(kIdEntryMinimum) * left + length;
        // Keep the unparsed bytes and read on, no further than the entries go.
        std::memmove(block, block + begin, have);
        begin = 0;
        end = have;
        uint64_t want = owed - have;
        if (want > kIdBlock) want = kIdBlock;
        if (!reader.ReadBytes(block + end, uint32_t(want))) return false;
        end += uint32_t(want);
    }
    entryBytes += parsed;
    return true;
}

bool LoadLegacyContext(IOReader& reader, CResContext& context) {
    uint32_t ids, files;
    if (!reader.ReadWord(ids) || !reader.ReadWord(files)) return false;
    for (uint32_t i = 0; i < ids; ++i) {
        if (!ReadZeroEnded(reader)) return false;
        if (context.mIds.push_back(IOReader::TStr(gIdText)) == nullptr) return false;
    }
    for (uint32_t i = 0; i < files; ++i) {
        if (!ReadZeroEnded(reader)) return false;
        if (context.mFiles.push_back(resFileId(gIdText)) == nullptr) return false;
    }
    return context.mIds.size() == ids && context.mFiles.size() == files;
}

}  // namespace

bool IOReader::ReadBytes(void* data, uint32_t length) {
    return length == 0 || (mStream != nullptr && mStream->Read(data, length) == length);
}

bool IOReader::ReadWord(uint32_t& word) {
    uint8_t bytes[4];
    if (!ReadBytes(bytes, 4)) return false;
    word = LoadWordLE(bytes);
    return true;
}

uint32_t IOReader::ReadID(dtl::vector<TStr>& ids) {
    // The check word and the length in one read.
    uint8_t words[8];
    if (!ReadBytes(words, 8)) return 0;
    const uint32_t length = LoadWordLE(words + 4);
    if (length > kMaxIdLength) return 0;
    if (!ReadBytes(gIdText, length + 1)) return 0;
    if (ids.push_back(TStr(gIdText, length)) == nullptr) return 0;
    return 9 + length;
}

template <class I>
bool IOReader::ReadFileIDs(const CResContext& context, dtl::vector<resFileId>& files, uint32_t count) {
    const uint32_t entries = context.mIds.size();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t path, name, ext;
        if (!ReadIndex<I>(*this, path) || !ReadIndex<I>(*this, name) || !ReadIndex<I>(*this, ext)) return false;
        if (path >= entries || name >= entries || ext >= entries) return false;
        if (files.push_back(resFileId(context.mIds[path].GetText(), context.mIds[name].GetText(),
                                      context.mIds[ext].GetText())) == nullptr) {
            return false;
        }
    }
    return true;
}

template bool IOReader::ReadFileIDs<uint8_t>(const CResContext&, dtl::vector<resFileId>&, uint32_t);
template bool IOReader::ReadFileIDs<uint16_t>(const CResContext&, dtl::vector<resFileId>&, uint32_t);
template bool IOReader::ReadFileIDs<uint32_t>(const CResContext&, dtl::vector<resFileId>&, uint32_t);

bool IOReader::LoadContext(CResContext& context) {
    uint32_t tag;
    if (!ReadWord(tag)) return false;
    if (tag == kTagCntx) return LoadLegacyContext(*this, context);
    if (tag != kTagCtx3 && tag != kTagCtx2 && tag != kTagCtx1) return false;
    const bool version3 = tag == kTagCtx3;
    uint32_t ids, files, fns = 0, entries;
    if (!ReadWord(ids) || !ReadWord(files)) return false;
    if (tag != kTagCtx1 && !ReadWord(fns)) return false;
    if (!ReadWord(entries)) return false;
    // The identifiers are the first A entries; more than N cannot be stored.
    if (ids > entries) return false;
    if (!context.mIds.empty() || !context.mFiles.empty() || !context.mFns.empty()) return false;
    uint64_t entryBytes = 0;
    if (!context.mIds.reserve(entries < kIdReserveLimit ? entries : kIdReserveLimit)) return false;
    if (!ReadIdEntries(*this, context.mIds, entries, entryBytes)) return false;
    if (context.mIds.size() != entries) return false;
    if (version3) {
        uint8_t padding[3];
        if (!ReadBytes(padding, uint32_t(entryBytes % 4))) return false;
    }
    const uint32_t width = IndexWidth(entries, version3);
    if (files != 0 && !ReadFileRecords(*this, context, files, width)) return false;
    if (fns != 0 && !ReadFnRecords(*this, context, fns, width)) return false;
    if (context.mIds.size() > ids) context.mIds.erase(context.mIds.begin() + ids, context.mIds.end());
    return true;
}

}  // namespace res
}  // namespace vdl

/*
 * Saves a resource context as a little-endian stream: header, identifier entries, padding, then
 * the file and function records as indices into those entries. The entry table starts as a copy of
 * the context's identifiers and grows by names that only files or functions use, so it must be
 * complete before the header, which carries its size, can be written. Errors travel up as false or
 * a zero size, and what was written before them stays in the stream.
 */
#include "res/IOWriter.h"

#include "dtl/svector.h"
#include "krt/streams/Streams.h"
#include "krt/strings/CHStrMgr.h"
#include "res/CResContext.h"
#include "res/ResFile.h"

namespace vdl {
namespace res {

namespace {

// Returns the first match among the leading size entries, or -1.
int FindEntry(const dtl::vector<IOWriter::TStr>& table, uint32_t size, const IOWriter::TStr& id) {
    for (uint32_t i = 0; i < size; ++i) {
        if (table[i] == id) return int(i);
    }
    return -1;
}

// The index of `id` among the first `before` entries, else appended.
bool EntryIndex(dtl::vector<IOWriter::TStr>& table, uint32_t before, const IOWriter::TStr& id,
                uint32_t& index) {
    const int found = FindEntry(table, before, id);
    if (found >= 0) {
        index = uint32_t(found);
        return true;
    }
    if (table.push_back(id) == nullptr) return false;
    index = table.size() - 1;
    return true;
}

// Writes the low width bytes, lowest first: index 300 at width 2 becomes 0x2C 0x01.
bool WriteIndex(IOWriter& writer, uint32_t index, uint32_t width) {
    const uint8_t bytes[4] = {uint8_t(index), uint8_t(index >> 8), uint8_t(index >> 16), uint8_t(index >> 24)};
    return writer.WriteBytes(bytes, width);
}

}  // namespace

// A short write counts as failure. Zero bytes succeed even without a stream.
bool IOWriter::WriteBytes(const void* data, uint32_t length) {
    return length == 0 || (mStream != nullptr && mStream->Write(data, length) == length);
}

bool IOWriter::WriteWord(uint32_t word) {
    const uint8_t bytes[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
    return WriteBytes(bytes, 4);
}

// Returns the bytes written: two words, the text and its NUL, so "Ab" gives 11. The smallest entry
// is 9, which leaves 0 free to mean failure.
uint32_t IOWriter::SaveID(const TStr& id) {
    const uint32_t length = id.GetLength();
    if (length > kMaxIdLength) return 0;
    char text[kMaxIdLength + 1];
    const char* source = id.GetText();
    for (uint32_t i = 0; i < length; ++i) {
        const char c = source[i];
        // Only ASCII capitals are folded, and before the checksum, so the check word matches the
        // text as stored.
        text[i] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    text[length] = '\0';
    uint32_t hashed = 0;
    const uint32_t check = krt::CHStrMgr::ComputeCRC32CS(text, text + length, hashed) + length;
    if (!WriteWord(check) || !WriteWord(length) || !WriteBytes(text, length + 1)) return 0;
    return 9 + length;
}

bool IOWriter::SaveContext(const CResContext* context) {
    if (context == nullptr) return false;
    const uint32_t ids = context->mIds.size();
    const uint32_t files = context->mFiles.size();
    const uint32_t fns = context->mFns.size();

    dtl::vector<TStr> table;
    table = context->mIds;
    dtl::vector<uint32_t> fileIndices, fnIndices;
    for (uint32_t i = 0; i < files; ++i) {
        const resFileId& file = context->mFiles[i];
        // Taken once per file: the searches see only entries that were there before it. A new name
        // used as both path and name of one file is thus stored twice, while the next file finds
        // the first copy.
        const uint32_t before = table.size();
        uint32_t path, name, ext;
        if (!EntryIndex(table, before, file.mPath, path) || !EntryIndex(table, before, file.mName, name) ||
            !EntryIndex(table, before, file.mExt, ext)) {
            return false;
        }
        if (fileIndices.push_back(path) == nullptr || fileIndices.push_back(name) == nullptr ||
            fileIndices.push_back(ext) == nullptr) {
            return false;
        }
    }
    for (uint32_t i = 0; i < fns; ++i) {
        uint32_t index;
        // Here the whole table is searched, so functions sharing a new name share one entry.
        if (!EntryIndex(table, table.size(), context->mFns[i].mName, index)) return false;
        if (fnIndices.push_back(index) == nullptr) return false;
    }

    const uint32_t entries = table.size();
    if (!WriteWord(kTagCtx3) || !WriteWord(ids) || !WriteWord(files) || !WriteWord(fns) || !WriteWord(entries)) {
        return false;
    }
    uint64_t entryBytes = 0;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint32_t size = SaveID(table[i]);
        if (size == 0) return false;
        entryBytes += size;
    }
    const uint8_t zeros[3] = {0, 0, 0};
    // Writes as many zeros as the remainder itself, which is what IOReader::LoadContext skips: 21
    // entry bytes are followed by 1 zero.
    if (!WriteBytes(zeros, uint32_t(entryBytes % 4))) return false;
    // Must match the reader's IndexWidth for this tag: 255 entries use 1 byte, 256 already use 2.
    const uint32_t width = entries < 256 ? 1 : entries < 65536 ? 2 : 4;
    for (uint32_t i = 0; i < fileIndices.size(); ++i) {
        if (!WriteIndex(*this, fileIndices[i], width)) return false;
    }
    for (uint32_t i = 0; i < fnIndices.size(); ++i) {
        if (!WriteIndex(*this, fnIndices[i], width)) return false;
    }
    return true;
}

}  // namespace res
}  // namespace vdl

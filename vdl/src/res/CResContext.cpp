/*
 * Keeps three tables, of identifiers, files and function handles, that cells point into by number.
 * AddID, AddFile and AddFn search first and append only what is new, so equal entries share an
 * index, and appending leaves earlier indices valid. Because cells store those numbers, order
 * matters: comparison goes position by position. Clear empties the tables and voids the indices
 * given out before.
 */
#include "res/CResContext.h"

namespace vdl {
namespace res {

namespace {
template <class T>
void EraseAll(dtl::svector<T>& table) {
    if (!table.empty()) table.erase(table.begin(), table.end());
}
}  // namespace

CResContext::~CResContext() = default;

// Linear search from the front, so the lowest index wins when AddContext has brought in
// duplicates.
int CResContext::FindID(const TStr& id) const {
    const uint32_t count = mIds.size();
    for (uint32_t i = 0; i < count; ++i) {
        if (mIds[i] == id) return int(i);
    }
    return -1;
}

int CResContext::FindFn(const FnHnd& fn) const {
    const uint32_t count = mFns.size();
    for (uint32_t i = 0; i < count; ++i) {
        if (mFns[i] == fn) return int(i);
    }
    return -1;
}

int CResContext::FindFile(const resFileId& file) const {
    const uint32_t count = mFiles.size();
    for (uint32_t i = 0; i < count; ++i) {
        if (mFiles[i].SameFile(file)) return int(i);
    }
    return -1;
}

int CResContext::AddID(const TStr& id) {
    const int found = FindID(id);
    if (found >= 0) return found;
    // A null from push_back becomes -1. Otherwise the new entry is the last: growing from 3 to 4
    // entries gives index 3.
    return mIds.push_back(id) != nullptr ? int(mIds.size() - 1) : -1;
}

int CResContext::AddFile(const resFileId& file) {
    const int found = FindFile(file);
    if (found >= 0) return found;
    return mFiles.push_back(file) != nullptr ? int(mFiles.size() - 1) : -1;
}

int CResContext::AddFn(const FnHnd& fn) {
    const int found = FindFn(fn);
    if (found >= 0) return found;
    return mFns.push_back(fn) != nullptr ? int(mFns.size() - 1) : -1;
}

// Appends without looking for duplicates. Entry i of the other context lands at this table's
// former size plus i: with 3 identifiers here, its identifier 1 becomes 4.
bool CResContext::AddContext(const CResContext* other, dtl::vector<uint32_t>& idMap,
                             dtl::vector<uint32_t>& fileMap, dtl::vector<uint32_t>& fnMap) {
    EraseAll(idMap);
    EraseAll(fileMap);
    EraseAll(fnMap);
    if (other == nullptr) return true;
    if (other == this) {
        // Appending a table to itself: copy first, the source would grow.
        CResContext copy(*other);
        // The copy is a different object, so the recursion goes one level deep.
        return AddContext(&copy, idMap, fileMap, fnMap);
    }
    bool ok = true;
    // The insertion stands left of the && so that it runs even after an earlier table failed. A
    // false result can therefore leave some tables extended.
    if (!other->mIds.empty()) ok = mIds.insert_array(mIds.end(), other->mIds.size(), other->mIds.data()) != nullptr && ok;
    if (!other->mFiles.empty())
        ok = mFiles.insert_array(mFiles.end(), other->mFiles.size(), other->mFiles.data()) != nullptr && ok;
    if (!other->mFns.empty()) ok = mFns.insert_array(mFns.end(), other->mFns.size(), other->mFns.data()) != nullptr && ok;
    return ok;
}

void CResContext::Clear() {
    EraseAll(mIds);
    EraseAll(mFiles);
    EraseAll(mFns);
}

CResContext& CResContext::operator=(const CResContext& other) {
    if (this == &other) return *this;
    mIds = other.mIds;
    mFiles = other.mFiles;
    mFns = other.mFns;
    return *this;
}

bool CResContext::operator==(const CResContext& other) const {
    if (this == &other) return true;
    // With equal sizes, one bound serves both sides in the loops below.
    if (mIds.size() != other.mIds.size() || mFiles.size() != other.mFiles.size() ||
        mFns.size() != other.mFns.size()) {
        return false;
    }
    for (uint32_t i = 0; i < mIds.size(); ++i) {
        if (mIds[i] != other.mIds[i]) return false;
    }
    for (uint32_t i = 0; i < mFiles.size(); ++i) {
        if (!mFiles[i].SameFile(other.mFiles[i])) return false;
    }
    for (uint32_t i = 0; i < mFns.size(); ++i) {
        if (mFns[i] != other.mFns[i]) return false;
    }
    return true;
}

}  // namespace res
}  // namespace vdl

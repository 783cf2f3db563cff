/*
 * Keeps a file's identity in two forms: a CFileId and three hashed strings for path, name and
 * extension. The constructors and SetFileId fill the CFileId first and then derive the strings
 * from it, so that order matters. The text getters work from the strings alone, joining them in
 * bounded buffers that cut what is too long. Conversion back to CFileId returns the stored one,
 * and builds it from the strings only when it is empty.
 */
#include "res/resFileId.h"

#include <cstring>

namespace vdl {

namespace {

// One buffer serves all objects: the next GetFullNameNoCopy call on any of them overwrites the
// text, so a caller that keeps it must copy it first.
char gFullName[resFileId::kMaxFullName + 1];

// Appends `text` at `length` within a buffer of `capacity` bytes (terminator
// included); cuts what does not fit.
void AppendBounded(char* buffer, uint32_t capacity, uint32_t& length, const char* text, uint32_t count) {
    // One byte is always held back for the terminator. With capacity 8, length 5 and count 6, room
    // is 2, so two bytes are copied, length becomes 7 and the terminator lands in the last byte.
    if (length + 1 >= capacity) return;
    const uint32_t room = capacity - 1 - length;
    const uint32_t take = count < room ? count : room;
    std::memcpy(buffer + length, text, take);
    length += take;
    buffer[length] = '\0';
}

// Path, name and ".ext" into `buffer`; returns the length.
uint32_t ComposeFullName(const resFileId& id, char* buffer, uint32_t capacity) {
    uint32_t length = 0;
    buffer[0] = '\0';
    // No separator is put between path and name, so the path must carry its own: "a/", "b" and "c"
    // give "a/b.c".
    AppendBounded(buffer, capacity, length, id.mPath.GetText(), id.mPath.GetLength());
    AppendBounded(buffer, capacity, length, id.mName.GetText(), id.mName.GetLength());
    if (!id.mExt.IsEmpty()) {
        AppendBounded(buffer, capacity, length, ".", 1);
        AppendBounded(buffer, capacity, length, id.mExt.GetText(), id.mExt.GetLength());
    }
    return length;
}

}  // namespace

resFileId::resFileId(const char* fullName) {
    mFileId.SetFullName(fullName != nullptr ? fullName : "");
    DeriveParts();
}

resFileId::resFileId(const char* folder, const char* name, const char* extension) {
    mFileId.mPath.Set(folder != nullptr ? folder : "", true);
    mFileId.mFileName = krt::io::CFileName(name != nullptr ? name : "", extension != nullptr ? extension : "");
    DeriveParts();
}

resFileId::resFileId(const krt::io::CFileId& fileId) { SetFileId(fileId); }

void resFileId::SetFileId(const krt::io::CFileId& fileId) {
    mFileId = fileId;
    DeriveParts();
}

void resFileId::DeriveParts() {
    mPath = TStr(mFileId.mPath.GetText());
    mName = TStr(mFileId.mFileName.mName.GetText());
    mExt = TStr(mFileId.mFileName.mExtension.GetText());
}

const char* resFileId::GetFullNameNoCopy() const {
    ComposeFullName(*this, gFullName, sizeof(gFullName));
    return gFullName;
}

resFileId::TStr resFileId::GetFileName() const {
    // Built in a local buffer, so a pointer obtained from GetFullNameNoCopy keeps its text.
    char buffer[kMaxFullName + 1];
    uint32_t length = 0;
    buffer[0] = '\0';
    AppendBounded(buffer, sizeof(buffer), length, mName.GetText(), mName.GetLength());
    if (!mExt.IsEmpty()) {
        AppendBounded(buffer, sizeof(buffer), length, ".", 1);
        AppendBounded(buffer, sizeof(buffer), length, mExt.GetText(), mExt.GetLength());
    }
    return TStr(buffer);
}

resFileId::operator krt::io::CFileId() const {
    // Both empty means the id was never filled, although the strings may have been set directly.
    // The name is then composed, its ASCII capitals are lowered and the result is stored, so later
    // calls return it without looking at the strings again.
    if (mFileId.mPath.IsEmpty() && mFileId.mFileName.IsEmpty()) {
        char buffer[kMaxFullName + 1];
        const uint32_t length = ComposeFullName(*this, buffer, sizeof(buffer));
        for (uint32_t i = 0; i < length; ++i) {
            if (buffer[i] >= 'A' && buffer[i] <= 'Z') buffer[i] = char(buffer[i] - 'A' + 'a');
        }
        mFileId.SetFullName(buffer);
    }
    return mFileId;
}

}  // namespace vdl

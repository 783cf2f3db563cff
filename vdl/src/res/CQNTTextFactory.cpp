/*
 * Reads and writes resources in text form, with CTextParser doing the conversion. Descriptors are
 * ordered by the parts of their file name, while files are opened through a file-system id that is
 * filled in on first use. Both directions need a file-system instance and fail without one.
 */
#include "res/CQNTTextFactory.h"

#include <cstring>

#include "krt/io/CFileSystem.h"
#include "res/CResLock.h"
#include "res/CTextParser.h"

namespace vdl {
namespace res {

namespace {

// The file-system id of the descriptor's file, made once from the lower-cased
// full name when the file id has none yet.
const krt::io::CFileId& FileIdOf(const resFileId& file) {
    if (file.mFileId.mPath.IsEmpty() && file.mFileId.mFileName.IsEmpty()) {
        char name[1024];
        std::strncpy(name, file.GetFullNameNoCopy(), sizeof name);
        // strncpy adds no terminator when the name fills the buffer, so longer names are cut to
        // 1023 characters.
        name[sizeof name - 1] = '\0';
        for (char* c = name; *c != '\0'; ++c) {
            if (*c >= 'A' && *c <= 'Z') *c = char(*c - 'A' + 'a');
        }
        file.mFileId.SetFullName(name);
    }
    return file.mFileId;
}

}  // namespace

const char* CQNTTextDesc::GetSourceInfo() const {
    // The terminator is stored too, so even an empty name leaves the list non-empty and it is
    // filled only once.
    if (mSourceInfo.size() == 0) {
        const char* name = mResFileId.GetFullNameNoCopy();
        mSourceInfo.insert_array(mSourceInfo.end(), uint32_t(std::strlen(name) + 1), name);
    }
    return mSourceInfo.data();
}

bool CQNTTextDesc::operator<(const CQNTTextDesc& other) const {
    const resFileId& a = mResFileId;
    const resFileId& b = other.mResFileId;
    // Path decides first, then name, then extension; descriptors equal in all three count as the
    // same key.
    if (a.mPath != b.mPath) return a.mPath < b.mPath;
    if (a.mName != b.mName) return a.mName < b.mName;
    return a.mExt < b.mExt;
}

bool CQNTTextFactory::LoadRaw(const CQNTTextDesc& desc, CRawRes& raw) {
    krt::io::CFileSystem* fileSystem = krt::io::CFileSystem::GetInstance();
    if (fileSystem == nullptr || desc.mResFileId.IsEmpty()) return false;
    krt::IInputStream* stream = fileSystem->OpenInputStream(FileIdOf(desc.mResFileId));
    const bool loaded = stream != nullptr && CTextParser::Load(stream, raw);
    fileSystem->Close(stream);
    return loaded;
}

bool CQNTTextFactory::Save(const TKey* key, CRes* res) {
    krt::io::CFileSystem* fileSystem = krt::io::CFileSystem::GetInstance();
    if (key == nullptr || res == nullptr || fileSystem == nullptr) return false;
    krt::IOutputStream* stream =
        fileSystem->OpenOutputStream(FileIdOf(key->second.mResFileId), krt::io::OPEN_WRITE);
    if (stream == nullptr) return false;
    bool saved;
    {
        // The inner scope ends the lock before the stream is closed.
        const CResLock lock(res);
        saved = CTextParser::Save(stream, lock);
    }
    fileSystem->Close(stream);
    return saved;
}

}  // namespace res
}  // namespace vdl

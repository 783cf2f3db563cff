/*
 * Loads and saves binary resource files by the file id inside the descriptor's unique id, so both
 * directions reach the same file.
 */
#include "res/CQNTFactory.h"

#include "res/ResFile.h"
#include "res/resFileId.h"

namespace vdl {
namespace res {

namespace {
resFileId FileOf(const CQNTDesc& desc) {
    const krt::io::CFileId& file = desc.mUniqueId.mFileId;
    return resFileId(file.mPath.GetText(), file.mFileName.mName.GetText(), file.mFileName.mExtension.GetText());
}
}  // namespace

bool CQNTFactory::LoadRaw(const CQNTDesc& desc, CRawRes& raw) { return LoadRes(FileOf(desc), raw); }

bool CQNTFactory::Save(const TKey* key, CRes* res) {
    if (key == nullptr || res == nullptr) return false;
    // Saving is uncompressed and needs a descriptor, since the file name comes from the key.
    return SaveRes(FileOf(key->second), *res, eCompressionNone, true);
}

}  // namespace res
}  // namespace vdl

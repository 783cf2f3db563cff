#pragma once

namespace vdl {
namespace krt {
namespace io {
class CFileId;
}
namespace utils {

// There is no file dialog on this platform: both report failure and leave the id untouched.
bool CreateOpenFileDlg(io::CFileId& fileId, const char* filter);
bool CreateSaveFileDlg(io::CFileId& fileId, const char* filter);

}  // namespace utils
}  // namespace krt
}  // namespace vdl

#include "krt/utils/OpenFileDlg.h"

namespace vdl {
namespace krt {
namespace utils {

bool CreateOpenFileDlg(io::CFileId&, const char*) { return false; }
bool CreateSaveFileDlg(io::CFileId&, const char*) { return false; }

}  // namespace utils
}  // namespace krt
}  // namespace vdl

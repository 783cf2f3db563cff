#include "sal/dbg/OnNotify.h"

namespace vdl {
namespace sal {
namespace dbg {

void sDefaultNotifyCallback(bool*, int, int, unsigned, const char*, int, const char*, const char*) {}

}  // namespace dbg
}  // namespace sal
}  // namespace vdl

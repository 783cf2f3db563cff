// The colours the desktop's controls share.
#pragma once

#include "krt/dbg/dsk/ICtrl.h"

namespace vdl {
namespace krt {
namespace dbg {
namespace dsk {

inline ICtrl::TColor DskBlack() { return ICtrl::TColor(0.0f, 0.0f, 0.0f, 1.0f); }
inline ICtrl::TColor DskWhite() { return ICtrl::TColor(1.0f, 1.0f, 1.0f, 1.0f); }
inline ICtrl::TColor DskClear() { return ICtrl::TColor(0.0f, 0.0f, 0.0f, 0.0f); }

}  // namespace dsk
}  // namespace dbg
}  // namespace krt
}  // namespace vdl

// The one Mesa display of a test binary: a surfaceless OpenGL ES 1.1 context
// behind a headless EGL layer (phone profile, 320 x 480), opened on first use
// and kept until the process ends.
#pragma once

namespace vdl {
namespace host {
class CEglHeadlessLayer;
}
namespace sal {
class CDisplay;
}
}  // namespace vdl

namespace vdltest {

// Null when no surfaceless context can be had.
vdl::host::CEglHeadlessLayer* MesaLayer();
vdl::sal::CDisplay* MesaDisplay();

}  // namespace vdltest

#include "sal/platform/CAudioOut.h"

namespace vdl {
namespace sal {

CAudioOut* gAudioOut = nullptr;

}  // namespace sal
}  // namespace vdl

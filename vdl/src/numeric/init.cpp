#include "numeric/init.h"

namespace vdl {
namespace numeric {

bool init_tables() {
    ReciprocalSquareRoot30_Init();
    return true;
}

}  // namespace numeric
}  // namespace vdl

#include "sal/app/MainParams.h"

namespace vdl {
namespace sal {
namespace app {

void GetMainParams(int& count, char**& vector) {
    static char sDummy[] = "DummyParam";
    static char* sVector[] = {sDummy};
    count = 1;
    vector = sVector;
}

}  // namespace app
}  // namespace sal
}  // namespace vdl

// An engine on the null GL table with the built content package, for one
// benchmark: what the level and effects benchmarks start from.
#pragma once

#include "TestPaths.h"
#include "tests/PackagedEngine.h"

namespace vdl {
namespace GR4 {

class CLevelBench : public gr4test::PackagedEngine {
public:
    CLevelBench() : PackagedEngine(VDL_CONTENT_DIR) {}
};

}  // namespace GR4
}  // namespace vdl

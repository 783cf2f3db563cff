// Kernel services the scene library needs for the whole test binary: the
// property registry (shader parameters, animated properties) and statistics.
#include <gtest/gtest.h>

#include "krt/ptable/CPropHolder.h"
#include "krt/stats/Stats.h"

namespace {

class CGfxKernelEnvironment : public testing::Environment {
public:
    void SetUp() override {
        vdl::krt::PropRegistryInit();
        vdl::krt::Stats_Init();
    }
};

const bool sGfxEnvironment = (testing::AddGlobalTestEnvironment(new CGfxKernelEnvironment), true);

}  // namespace

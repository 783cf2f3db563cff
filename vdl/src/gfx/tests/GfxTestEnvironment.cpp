// Kernel services the scene library's shaders and statistics need, once for
// the whole test binary.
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

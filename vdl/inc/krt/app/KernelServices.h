// Services the kernel start-up, frame and end call in a fixed order. Each entry
// is filled by the library that provides the service; an entry that is still
// null is skipped (its call reports success). The application base and
// vdl::krt::Init/Update/End call nothing else, so a test can observe the whole
// order by installing its own table.
#pragma once

#include <cstdint>

namespace vdl {
namespace krt {

class CApplicationBase;

struct TKernelServices {
    // vdl::krt::Init / End
    bool (*PropRegistryInit)();
    void (*PropRegistryEnd)();
    bool (*StatsInit)();
    void (*StatsEnd)();
    bool (*QueueManagerInit)();
    void (*QueueManagerUpdate)();
    void (*QueueManagerEnd)();
    // CApplicationBase::Init / Update / End
    bool (*FileSystemInit)(const char* dataPath);
    void (*FileSystemEnd)();
    bool (*SchedulerInit)();
    void (*SchedulerUpdate)();
    void (*SchedulerEnd)();
    uint32_t (*CurrentMilli)();
    void (*GatherInput)(uint32_t milliseconds);
    void (*FlushEvents)(bool both);
};

// The table in force. Starts with the kernel's own defaults.
TKernelServices& KernelServices();
// The kernel's defaults, for restoring after a test.
TKernelServices DefaultKernelServices();

}  // namespace krt
}  // namespace vdl

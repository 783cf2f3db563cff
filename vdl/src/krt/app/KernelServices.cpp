/*
 * Builds the table of kernel functions that the application calls through, filled with the
 * engine's own functions by default. KernelServices() hands out one shared table by reference, so
 * an entry changed there affects later calls by its users.
 */
#include "krt/app/KernelServices.h"

#include "krt/input/input.h"
#include "krt/io/FileSystemServices.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/stats/Stats.h"
#include "krt/time/CScheduler.h"
#include "krt/time/Clock.h"
#include "krt/time/KernelQueueManager.h"
#include "sal/event/events.h"

namespace vdl {
namespace krt {

// These wrappers turn scheduler member calls into plain functions, whose addresses the table can
// hold.
static bool StartEngineScheduler() { return time::GetEngineScheduler().Init(); }
static void UpdateEngineScheduler() { time::GetEngineScheduler().Update(); }
static void EndEngineScheduler() { time::GetEngineScheduler().End(); }

TKernelServices DefaultKernelServices() {
    // The empty braces null each entry that is not assigned below; callers test for that.
    TKernelServices services = {};
    services.PropRegistryInit = &PropRegistryInit;
    services.PropRegistryEnd = &PropRegistryEnd;
    services.StatsInit = &Stats_Init;
    services.StatsEnd = &Stats_End;
    services.QueueManagerInit = &QueueManagerInit;
    services.QueueManagerUpdate = &QueueManagerUpdate;
    services.QueueManagerEnd = &QueueManagerEnd;
    services.FileSystemInit = &io::FileSystemInit;
    services.FileSystemEnd = &io::FileSystemEnd;
    services.SchedulerInit = &StartEngineScheduler;
    services.SchedulerUpdate = &UpdateEngineScheduler;
    services.SchedulerEnd = &EndEngineScheduler;
    services.CurrentMilli = &time::GetCurrentMili;
    services.GatherInput = &input::GatherPendingEvents;
    services.FlushEvents = &sal::FlushEvents;
    return services;
}

TKernelServices& KernelServices() {
    // Built on the first call; later calls return the same object.
    static TKernelServices sServices = DefaultKernelServices();
    return sServices;
}

}  // namespace krt
}  // namespace vdl

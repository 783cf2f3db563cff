/*
 * Starts, ticks and stops the kernel through the function table that KernelServices() returns,
 * testing each optional entry for null before the call. Init brings up the kernel, application
 * parameters, file system, loggers and scheduler in that order, and End takes them down in
 * reverse, after flushing events.
 */
#include "krt/app/CApplicationBase.h"

#include "krt/app/KernelServices.h"
#include "krt/dbg/Debug.h"
#include "krt/krt.h"
#include "numeric/init.h"
#include "sal/app/MainParams.h"

namespace vdl {
namespace krt {

const char* gCommandLine = nullptr;

bool CApplicationBase::Init() {
    const TKernelServices& services = KernelServices();
    bool result = krt::Init(this);
    if (result) {
        int count = 0;
        char** vector = nullptr;
        sal::app::GetMainParams(count, vector);
        result = mAppParams.Init(count, vector);
    }
    if (result) {
        // A null FileSystemInit counts as success, so a table without a file system can still
        // start.
        result = services.FileSystemInit ? services.FileSystemInit(GetDataPath()) : true;
    }
    // Runs before the failure check, so the loggers are added on the failure return too.
    AddLoggers();
    if (!result) {
        return false;
    }
    // Both results are stored before they are joined, so the tables are set up even if the
    // scheduler fails.
    const bool schedulerOk = services.SchedulerInit ? services.SchedulerInit() : true;
    const bool tablesOk = numeric::init_tables();
    return schedulerOk && tablesOk;
}

bool CApplicationBase::Update() {
    const TKernelServices& services = KernelServices();
    krt::Update();
    if (services.GatherInput) {
        services.GatherInput(services.CurrentMilli ? services.CurrentMilli() : 0);
    }
    if (services.SchedulerUpdate) {
        services.SchedulerUpdate();
    }
    return true;
}

void CApplicationBase::End() {
    const TKernelServices& services = KernelServices();
    if (services.FlushEvents) {
        services.FlushEvents(true);
    }
    if (services.SchedulerEnd) {
        services.SchedulerEnd();
    }
    RemoveLoggers();
    if (services.FileSystemEnd) {
        services.FileSystemEnd();
    }
    mAppParams.End();
    krt::End();
}

const char* CApplicationBase::GetCommandLine() const { return gCommandLine ? gCommandLine : ""; }

void CApplicationBase::LogProfileData(dbg::TProfilerBlock* block) { dbg::LogProfileData(block); }

}  // namespace krt
}  // namespace vdl

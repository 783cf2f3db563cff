// Engine base of the game's application class. The game overrides Init, Update
// and End and calls these versions from them.
#pragma once

#include "krt/app/CAppParams.h"
#include "krt/app/IApplication.h"

namespace vdl {
namespace krt {

namespace dbg {
struct TProfilerBlock;
}
namespace time {
class CScheduler;
CScheduler& GetEngineScheduler();
}  // namespace time

class CApplicationBase : public app::IApplication {
public:
    CApplicationBase() = default;
    ~CApplicationBase() override = default;

    // Kernel, main parameters, file system rooted at GetDataPath, loggers (added
    // in every case), then scheduler and numeric tables. False when the
    // parameters, the file system or the scheduler fail; the scheduler is left
    // alone when an earlier step failed.
    bool Init() override;
    // Task queues, input gathered with the current millisecond, scheduler. Always true.
    bool Update() override;
    // Events flushed, scheduler, loggers, file system, parameters, kernel.
    void End() override;
    const char* GetApplicationName() const override { return "Vdl_Application"; }

    // The folder the virtual file system is rooted at.
    virtual const char* GetDataPath() const = 0;
    virtual void AddLoggers() {}
    virtual void RemoveLoggers() {}

    // Never null; nothing sets the command line on this platform.
    const char* GetCommandLine() const;
    void LogMemoryData(unsigned) {}
    void LogProfileData(dbg::TProfilerBlock* block);

    const CAppParams& GetAppParams() const { return mAppParams; }
    // The engine scheduler that Init, Update and End run through the kernel
    // services; one per process.
    time::CScheduler& GetScheduler() { return time::GetEngineScheduler(); }

private:
    CAppParams mAppParams;
};

extern const char* gCommandLine;

}  // namespace krt
}  // namespace vdl

// The watches service: the latest value shown under each name is kept in a
// property table and, at most every 500 ms while a client may receive, sent
// as text in "DebugWatchMsg" messages; the table is then emptied. DoShow walks
// the registry of running services, so with none it costs one test.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <vector>

#include "krt/dbg/CDebugMgr.h"
#include "krt/ptable/CPropTable.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "krt/time/CTask.h"

namespace vdl {
namespace krt {
namespace dbg {

enum : int { kDebugWatchHeaderSize = 20, kWatchNameSize = 2048, kWatchValueSize = 512 };

class CDebugService_Watches : public CDebugService {
public:
    using TUpdater = dtl::delegate<void()>;
    enum : uint32_t { kSnapshotPeriodMs = 500 };

    ~CDebugService_Watches() override;
    void End() override;
    bool Init(CDebugMgr* manager);
    void AddWatchUpdater(const TUpdater& updater);
    void RemoveWatchUpdater(const TUpdater& updater);
    krtTask::EState UpdateTask(int count, krtTask task, dtl::any_ptr& userData);
    // Keeps `value` (of property type `type`) as the latest under `name`.
    void Show(const TName& name, const CPropType* type, const void* value);
    const CPropTable& Table() const { return mTable; }

private:
    CPropTable mTable;
    krtTask mTask;
    void* mWatchId = nullptr;
    uint32_t mLastSnapshot = 0;
    std::vector<TUpdater> mUpdaters;
};

extern std::vector<CDebugService_Watches*> sWatchesVector;

void AddWatcher(CDebugService_Watches* service);
void RemoveWatcher(CDebugService_Watches* service);
// Formats into a static 2048-character buffer that the next call overwrites.
const char* WatchFormatText(const char* format, va_list arguments);
// The "DebugWatchMsg" bytes: 20 + name and value sizes with terminators. The
// colour components (0 to 1) are scaled by 255 and truncated.
std::vector<uint8_t> FillDebugWatchMsg(const HashString<CHStrMgrNS>& name, const char* value,
                                       const float color[3]);
void ShowWatch(const char* format, va_list arguments, const CPropType* type, const void* value);
// ShowWatch with the format's arguments.
void ShowWatchFormatted(const CPropType* type, const void* value, const char* format, ...);

// The first four arguments are accepted and not used. Inline up to the one
// test, so that a show costs that test while no console runs.
template <class T, class... TArguments>
inline void DoShow(const char* file, int line, unsigned library, unsigned type, const T& value,
                   const char* format, TArguments... arguments) {
    (void)file;
    (void)line;
    (void)library;
    (void)type;
    if (sWatchesVector.empty()) {
        return;
    }
    ShowWatchFormatted(CPropTypeBuilder<T>::Type(), &value, format, arguments...);
}

// On every running watches service; nothing without one.
void AddWatchUpdater(const CDebugService_Watches::TUpdater& updater);
void RemoveWatchUpdater(const CDebugService_Watches::TUpdater& updater);

}  // namespace dbg
}  // namespace krt
}  // namespace vdl

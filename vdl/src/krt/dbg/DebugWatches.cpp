#include <algorithm>
#include <cstring>

#include "krt/dbg/CDebugService_Watches.h"
#include "krt/ptable/CPropDef.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/time/CQueueManager.h"
#include "krt/time/Clock.h"
#include "sal/libc/libc.h"

namespace vdl {
namespace krt {
namespace dbg {

std::vector<CDebugService_Watches*> sWatchesVector;

void AddWatcher(CDebugService_Watches* service) { sWatchesVector.push_back(service); }

void RemoveWatcher(CDebugService_Watches* service) {
    sWatchesVector.erase(std::remove(sWatchesVector.begin(), sWatchesVector.end(), service), sWatchesVector.end());
    if (sWatchesVector.empty()) {
        sWatchesVector.shrink_to_fit();
    }
}

const char* WatchFormatText(const char* format, va_list arguments) {
    static char sText[kWatchNameSize];
    va_list copy;
    va_copy(copy, arguments);
    sal::VSPrintf(sText, sizeof sText, format != nullptr ? format : "", &copy);
    va_end(copy);
    sText[Utf8CutLength(sText, sizeof sText - 1)] = 0;
    return sText;
}

std::vector<uint8_t> FillDebugWatchMsg(const HashString<CHStrMgrNS>& name, const char* value, const float color[3]) {
    const char* text = value != nullptr ? value : "";
    const uint32_t nameSize = name.GetLength() + 1;
    const uint32_t valueSize = uint32_t(std::strlen(text)) + 1;
    std::vector<uint8_t> bytes(kDebugWatchHeaderSize, 0);
    for (int component = 0; component < 3; ++component) {
        const float scaled = color[component] * 255.0f;
        bytes[size_t(component)] = scaled <= 0.0f ? 0 : scaled >= 255.0f ? 255 : uint8_t(scaled);
    }
    const uint32_t words[4] = {0, nameSize, nameSize, valueSize};
    for (int word = 0; word < 4; ++word) {
        for (int byte = 0; byte < 4; ++byte) bytes[size_t(4 + word * 4 + byte)] = uint8_t(words[word] >> (8 * byte));
    }
    bytes.insert(bytes.end(), name.GetText(), name.GetText() + nameSize);
    bytes.insert(bytes.end(), text, text + valueSize);
    return bytes;
}

void ShowWatch(const char* format, va_list arguments, const CPropType* type, const void* value) {
    if (sWatchesVector.empty()) {
        return;
    }
    const HashString<CHStrMgrNS> name(WatchFormatText(format, arguments));
    for (CDebugService_Watches* service : sWatchesVector) {
        service->Show(name, type, value);
    }
}

void ShowWatchFormatted(const CPropType* type, const void* value, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    ShowWatch(format, arguments, type, value);
    va_end(arguments);
}

void AddWatchUpdater(const CDebugService_Watches::TUpdater& updater) {
    for (CDebugService_Watches* service : sWatchesVector) service->AddWatchUpdater(updater);
}

void RemoveWatchUpdater(const CDebugService_Watches::TUpdater& updater) {
    for (CDebugService_Watches* service : sWatchesVector) service->RemoveWatchUpdater(updater);
}

CDebugService_Watches::~CDebugService_Watches() {
    CDebugService_Watches::End();
    mUpdaters.clear();
    mTable = CPropTable();
}

void CDebugService_Watches::End() {
    if (!mInitialised) {
        return;
    }
    RemoveWatcher(this);
    if (mTask.IsOk()) {
        krtQueueManager::DefaultAsyncQueueRemoveTask(mTask);
    }
    mTask = krtTask();
    mWatchId = nullptr;
    CDebugService::End();
}

bool CDebugService_Watches::Init(CDebugMgr* manager) {
    End();
    if (!CDebugService::Init(manager, TName("Watches"), false)) {
        End();
        return false;
    }
    mTask = krtQueueManager::DefaultAsyncQueueAddTask(
        krtQueueManager::eIdle, krtTask::TDelegate(this, &CDebugService_Watches::UpdateTask), dtl::any_ptr(),
        TName("CDebugService_Watches"));
    mWatchId = CreateMsgId("DebugWatchMsg");
    mLastSnapshot = time::GetCurrentMili();
    AddWatcher(this);
    return true;
}

void CDebugService_Watches::AddWatchUpdater(const TUpdater& updater) {
    if (!updater.empty()) {
        mUpdaters.push_back(updater);
    }
}

void CDebugService_Watches::RemoveWatchUpdater(const TUpdater& updater) {
    mUpdaters.erase(std::remove(mUpdaters.begin(), mUpdaters.end(), updater), mUpdaters.end());
}

void CDebugService_Watches::Show(const TName& name, const CPropType* type, const void* value) {
    if (CPropDef::mHolder == nullptr || type == nullptr) {
        return;
    }
    const uint32_t found = mTable.Find(name, type);
    if (found != CPropTableConst::INVALID_PROPERTY) {
        mTable.Remove(found, found + 1);
    }
    if (!mTable.EnsureTable()) {
        return;
    }
    uint16_t id = CPropDef::mHolder->FindByName(name, type);
    if (id == 0) {
        id = CPropDef::mHolder->Register(name, type);
    }
    if (id != 0) {
        mTable.Insert(mTable.GetSize(), CPropDef(id), value);
    }
}

krtTask::EState CDebugService_Watches::UpdateTask(int, krtTask, dtl::any_ptr&) {
    const uint32_t now = time::GetCurrentMili();
    if (now - mLastSnapshot <= kSnapshotPeriodMs || !ConnectedClients()) {
        return krtTask::eRunning;
    }
    const std::vector<TUpdater> updaters = mUpdaters;
    for (const TUpdater& updater : updaters) {
        updater();
    }
    mLastSnapshot = now;
    static const float kBlack[3] = {0, 0, 0};
    char text[kWatchValueSize];
    for (uint32_t index = 0; index < mTable.GetSize(); ++index) {
        text[0] = 0;
        const CPropType* type = mTable.GetType(index);
        if (type != nullptr) {
            type->ToStr(text, sizeof text, mTable.GetValuePtr(index));
        }
        text[sizeof text - 1] = 0;
        const std::vector<uint8_t> bytes =
            FillDebugWatchMsg(CPropDef::mHolder->GetName(mTable.GetDef(index).GetId()), text, kBlack);
        Send(mWatchId, bytes.data(), int(bytes.size()));
    }
    if (mTable.GetSize() > 0) {
        mTable.Remove(0, mTable.GetSize());
    }
    return krtTask::eRunning;
}

}  // namespace dbg
}  // namespace krt
}  // namespace vdl

/*
 * Runs one piece of queued work a step at a time. Update calls the delegate with a call count, a
 * handle to the task itself and the user data, and turns the answer into the task's state. The
 * queue reads that state to decide whether to call again, stop at the task or drop it. The pointer
 * back to the queue is cleared by the queue when the task leaves it.
 */
#include "krt/time/CTask.h"

#include "krt/dbg/Debug.h"
#include "krt/dbg/Notify.h"
#include "krt/time/CTaskQueue.h"
#include "krt/dbg/IGuiDebugObj.h"
#include "sal/libc/libc.h"

namespace vdl {

krtTaskQueue krtTask::GetTaskQueue() const {
    return mTask ? krtTaskQueue(mTask->GetQueue()) : krtTaskQueue();
}

namespace krt {

namespace {

const dbg::IGuiDebugObj::TColor lTaksFrameColor = {0.0f, 0.0f, 1.0f, 1.0f};
const dbg::IGuiDebugObj::TColor lTaskBGColor = {0.5f, 0.5f, 0.5f, 1.0f};
const dbg::IGuiDebugObj::TColor lTaskBarColor = {0.0f, 0.0f, 0.75f, 1.0f};

}  // namespace

CTask::CTask(const krtTask::TDelegate& callback, const dtl::any_ptr& userData,
             const HashString<CHStrMgrNS>& name, CTaskQueue* queue)
    : mUpdateCount(0),
      mState(krtTask::eRunning),
      mDelegate(callback),
      mUserData(userData),
      mName(name),
      mProgress(0.0f),
      mQueue(queue),
      mRemoved(false),
      mIdle(false) {}

CTask::~CTask() = default;

CTask::EState CTask::Update() {
    // Removal from the queue or the loss of the last outside handle during the
    // call must not end the task before the call returns.
    dtl::CRefPtr<CTask> keepAlive(this);
    const uint32_t count = mUpdateCount;
    // Raised before the call; the delegate gets the earlier value, so the first call sees 0.
    mUpdateCount = count + 1;
    mIdle = false;
    EState result;
    if (mDelegate.empty()) {
        VDL_NOTIFY(dbg::LIB_KRT, "task '%s' has no callback", mName.GetText());
        result = krtTask::eError;
    } else {
        result = mDelegate(static_cast<int>(count), krtTask(this), mUserData);
        // The range test relies on eRunning being the lowest state and eError the highest. A value
        // outside becomes an error, which stops the queue at this task.
        if (static_cast<int32_t>(result) < krtTask::eRunning || static_cast<int32_t>(result) > krtTask::eError) {
            VDL_NOTIFY(dbg::LIB_KRT, "task '%s' returned the unknown state %d", mName.GetText(),
                       static_cast<int>(result));
            result = krtTask::eError;
        }
    }
    // The delegate may have removed its own task, which sets eFinished. Taking an eRunning answer
    // after that would bring a removed task back to life.
    if (mState == krtTask::eRunning) {
        mState = result;
    }
    return mState;
}

const char* CTask::GetStateLabel(EState state) {
    switch (state) {
        case krtTask::eRunning: return "[running ]";
        case krtTask::ePaused: return "[ paused ]";
        case krtTask::eFinished: return "[finished]";
        case krtTask::eError: return "[ error  ]";
    }
    return "[unknown]";
}

void CTask::DrawDebugInfo(int* y, int lineHeight) const {
    dbg::IGuiDebugObj* gui = dbg::GetFirstGuiDebugObj();
    if (gui != nullptr) {
        const float top = float(*y + lineHeight + 2);
        const float bottom = float(*y + lineHeight + 8);
        gui->DrawBox2D({30.0f, top}, {130.0f, bottom}, lTaksFrameColor, lTaskBGColor);
        // The bar grows from x = 30 by 100 units at full progress: 0.25 ends it at x = 55.
        gui->DrawBox2D({30.0f, top}, {30.0f + mProgress * 100.0f, bottom}, lTaksFrameColor,
                       lTaskBarColor);
        char text[256];
        sal::SPrintf(text, sizeof text, "          %s %s", GetStateLabel(mState), mName.GetText());
        const float scale = 1.0f;
        gui->DrawText({30.0f, float(*y)}, text, false, lTaskBarColor, scale);
    }
    *y += lineHeight;
}

}  // namespace krt
}  // namespace vdl

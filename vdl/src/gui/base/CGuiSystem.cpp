#include "gui/CGuiSystem.h"

#include "gui/CCanvas.h"
#include "gui/CGameDataManager.h"
#include "gui/CTranslate.h"
#include "gui/guiGID.h"

namespace vdl {
namespace gui {

CGuiSystem::CGuiSystem() {
    mContext.mGuiSystem = this;
    mFactory.Init();
}

CGuiSystem::~CGuiSystem() {
    for (CCanvas* canvas : mCanvases) {
        delete canvas;
    }
}

CCanvas* CGuiSystem::GetNewCanvas() {
    mCanvases.push_back(new CCanvas());
    return mCanvases.back();
}

void CGuiSystem::ReleaseCanvas(CCanvas* canvas) {
    for (size_t i = 0; i < mCanvases.size(); ++i) {
        if (mCanvases[i] == canvas) {
            delete canvas;
            mCanvases.erase(mCanvases.begin() + long(i));
            return;
        }
    }
}

void CGuiSystem::LayoutFocusNext() { ++mFocusNextCount; }

void CGuiSystem::LayoutFocusBack() { ++mFocusBackCount; }

CTranslate* CGuiSystem::GetTranslations() const {
    if (mGameDataManager == nullptr) {
        return nullptr;
    }
    return dynamic_cast<CTranslate*>(mGameDataManager->FindProvider(Key(gid_translate)));
}

uint32_t CGuiSystem::AddActionListener(TActionListener listener) {
    const uint32_t id = mNextListenerId++;
    mListeners.push_back(TListener{id, std::move(listener)});
    return id;
}

void CGuiSystem::RemoveActionListener(uint32_t id) {
    for (TListener& listener : mListeners) {
        if (listener.mId == id) {
            listener.mCall = nullptr;  // compacted after delivery
        }
    }
}

void CGuiSystem::RaiseAction(const TStr& action) {
    // Delivery walks by index over the listeners present when it began, so a
    // listener removed meanwhile is skipped and one added is not called.
    const size_t count = mListeners.size();
    for (size_t i = 0; i < count && i < mListeners.size(); ++i) {
        if (mListeners[i].mCall) {
            TActionListener call = mListeners[i].mCall;
            call(action);
        }
    }
    size_t kept = 0;
    for (size_t i = 0; i < mListeners.size(); ++i) {
        if (mListeners[i].mCall) {
            if (kept != i) mListeners[kept] = std::move(mListeners[i]);
            ++kept;
        }
    }
    mListeners.resize(kept);
}

}  // namespace gui
}  // namespace vdl

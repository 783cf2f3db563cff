// The HUD's messages.
#include "scene/CHUDMessages.h"

#include <algorithm>
#include <cstring>

#include "core/CGameEngine.h"
#include "core/CSingleton.h"
#include "data/TGameParams.h"
#include "gui/CTranslate.h"
#include "scene/CHUD.h"
#include "scene/IHudControls.h"
#include "scene/THUDLayout.h"

namespace vdl {
namespace GR4 {
namespace {

bool IsObjective(const CHUDMessages::TMessage& message) {
    return message.mKind == CHUDMessages::eMessageObjective ||
           message.mKind == CHUDMessages::eMessageObjectiveCompleted;
}

}  // namespace

int32_t CHUDMessages::Add(bool tapToClose, const TName& textId, int32_t ticks, EMessage kind, uint32_t value) {
    TMessage* message = nullptr;
    for (TMessage& listed : mList) {
        if (listed.mTextId == textId) {
            message = &listed;
            break;
        }
    }
    if (message == nullptr) {
        if (!mHud->Texts().CanLayOut()) {
            return 0;
        }
        mList.emplace_back();
        message = &mList.back();
        message->mTextId = textId;
        message->mKind = kind;
        CGameEngine* engine = CGameEngine::Existing();
        if (engine != nullptr && engine->mTranslate != nullptr) {
            const char* text = engine->mTranslate->Translate(textId);
            GVec2<int> box(0, 0);
            switch (kind) {
                case eMessageAlly:
                    message->mIcon = mHud->GetAllyIcon(textId);
                    box = mHud->Layout().radioTextBox;
                    break;
                case eMessageInfo:
                    message->mIcon = mHud->Sprites().Desc(38);
                    box = mHud->Layout().radioTextBox;
                    break;
                case eMessageObjective:
                case eMessageObjectiveCompleted:
                    message->mIcon = gfxGuiSpriteDesc();
                    box = mHud->Layout().objectiveTextBox;
                    break;
                default: break;
            }
            mHud->Texts().Create(&message->mText, 5, text, box);
            if (ticks == 0) {
                const size_t bytes = std::strlen(text);
                ticks = bytes > 0x7FFFFFFFu / 3u ? 0x7FFFFFFF : int32_t(bytes * 3u);
            }
        }
    }
    int32_t total = ticks != 0 ? ticks : 90;
    message->mKind = kind;
    message->mValue = value;
    message->mTapToClose = tapToClose;
    if (kind == eMessageObjective || kind == eMessageObjectiveCompleted) {
        const TGameParams* params = CSingleton<TGameParams>::GetPointer();
        const int32_t extra = params != nullptr ? params->mObjectiveMessageTime : 60;
        total = total > 0x7FFFFFFF - extra ? 0x7FFFFFFF : total + extra;
    }
    message->mTicks = total;
    if (tapToClose) {
        mTapped = false;
        if (IHudControls* input = mHud->GetPlayerInput()) {
            input->MessageAreaTapped();
        }
    }
    return total;
}

bool CHUDMessages::ListsObjectives() const { return std::any_of(mList.begin(), mList.end(), IsObjective); }

void CHUDMessages::ClearObjectives() {
    mList.erase(std::remove_if(mList.begin(), mList.end(), IsObjective), mList.end());
}

void CHUDMessages::Update() {
    mObjectiveShown = std::any_of(mList.begin(), mList.end(), [](const TMessage& m) {
        return m.mTicks >= 1 && m.mKind == eMessageObjectiveCompleted;
    });
    IHudControls* input = mHud->GetPlayerInput();
    for (size_t i = 0; i < mList.size();) {
        TMessage& message = mList[i];
        if (message.mTapToClose && input != nullptr && input->MessageAreaTapped()) {
            message.mTicks = 1;
            mTapped = true;
        }
        if (message.mTicks < 1) {
            ++i;
            continue;
        }
        message.mBlink.Update(33);
        if (!(message.mKind == eMessageObjective && mObjectiveShown)) {
            --message.mTicks;
        }
        if (message.mTicks == 0) {
            mList.erase(mList.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
}

void CHUDMessages::Clear() {
    mList.clear();
    mObjectiveShown = false;
    mTapped = false;
}

}  // namespace GR4
}  // namespace vdl

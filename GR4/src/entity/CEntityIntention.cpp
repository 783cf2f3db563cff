/*
 * Keeps a list of pending actions in step with a bitmask of their types, so that most questions
 * are answered without a scan. Adding an action sets its bit, and a removal clears it once no
 * action of that type is left. References handed out point into the list, so a later add or
 * removal can leave them dangling.
 */
#include "entity/CEntityIntention.h"

#include "entity/IEntityController.h"

namespace vdl {
namespace GR4 {

const TAction gInvalidAction{};

CEntityIntention::CEntityIntention() { mActions.reserve(8); }

TAction& CEntityIntention::AddAction(EActionType t) {
    if (!InRange(t)) {
        mScratch = TAction{};
        return mScratch;
    }
    // The mask spares the search for a type that is not pending. An action found here still holds
    // its old payload until the caller assigns a new one.
    if (t != eActionSetAnimationMode && (mMask & Bit(t)) != 0) {
        for (TAction& action : mActions) {
            if (action.mType == t) {
                return action;
            }
        }
    }
    mMask |= Bit(t);
    // Grows by half when full, so from 8 to 12 and then 18.
    if (mActions.size() == mActions.capacity()) {
        mActions.reserve(mActions.size() + mActions.size() / 2);
    }
    mActions.emplace_back();
    mActions.back().mType = t;
    return mActions.back();
}

const TAction& CEntityIntention::GetExistingAction(EActionType t) const {
    for (const TAction& action : mActions) {
        if (action.mType == t) {
            return action;
        }
    }
    return gInvalidAction;
}

const TAction& CEntityIntention::FindAction(EActionType t, uint32_t index) const {
    for (const TAction& action : mActions) {
        if (action.mType == t) {
            if (index == 0) {
                return action;
            }
            --index;
        }
    }
    return gInvalidAction;
}

uint32_t CEntityIntention::CountActions(EActionType t) const {
    uint32_t count = 0;
    for (const TAction& action : mActions) {
        count += action.mType == t ? 1u : 0u;
    }
    return count;
}

bool CEntityIntention::Done(EActionType t) {
    if (!HasAction(t)) {
        return false;
    }
    const size_t before = mActions.size();
    for (size_t i = 0; i < mActions.size();) {
        if (mActions[i].mType == t) {
            mActions.erase(mActions.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            // Moves on only when nothing was erased, since erasing brings the next action to index
            // i.
            ++i;
        }
    }
    if (mActions.size() == before) {
        return false;
    }
    mMask &= ~Bit(t);
    return true;
}

bool CEntityIntention::Done(const TAction& action) {
    // The type is copied first because the reference may point at the very element erased below.
    const EActionType t = action.mType;
    bool metSameType = false;
    for (size_t i = 0; i < mActions.size(); ++i) {
        if (&mActions[i] == &action) {
            mActions.erase(mActions.begin() + static_cast<std::ptrdiff_t>(i));
            bool stillPending = false;
            for (const TAction& other : mActions) {
                stillPending = stillPending || other.mType == t;
            }
            if (!stillPending) {
                mMask &= ~Bit(t);
            }
            return true;
        }
        metSameType = metSameType || mActions[i].mType == t;
    }
    if (!metSameType && InRange(t)) {
        mMask &= ~Bit(t);
    }
    return false;
}

void CEntityIntention::AllDone() {
    mMask = 0;
    mActions.clear();
}

void CEntityIntention::RequestController(IEntityController* controller) {
    TAction& action = AddAction(eActionSetController);
    // A new action has the empty payload, so Get gives null and nothing is deleted. Asking again
    // for the same controller keeps it alive.
    if (IEntityController** pending = action.Get<IEntityController*>()) {
        if (*pending != controller) delete *pending;
    }
    action.mPayload = controller;
}

void CEntityIntention::DropControllerRequest(const IEntityController* taken) {
    if (!HasAction(eActionSetController)) return;
    // Deletion comes before Done, which discards the payload holding the only pointer used here.
    if (const IEntityController* const* pending = GetAction(eActionSetController).Get<IEntityController*>()) {
        if (*pending != taken) delete *pending;
    }
    Done(eActionSetController);
}

}  // namespace GR4
}  // namespace vdl

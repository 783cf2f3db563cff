#include "ai/CAILibrary.h"

#include <algorithm>

#include "ai/AIData.h"
#include "utils/DataReaders.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"

namespace vdl {
namespace GR4 {

namespace {

bool ByName(const std::pair<TEntityName, res::CResLock>& a, const TEntityName& name) { return a.first < name; }

}  // namespace

bool CAILibrary::Load(const res::CResLock& table, res::CResManager* resources) {
    if (resources == nullptr || table.GetRes() == nullptr) {
        return false;
    }
    if (table.Type() != res::eDict) {
        return true;
    }
    CAIReportPlace place("AI table", "");
    for (uint32_t i = 0; i < table.Size(); ++i) {
        const TEntityName name = table.DictKey(i).AsStrId(TEntityName());
        const resFileId file = table.DictVal(i).AsFile(resFileId());
        if (file.IsEmpty()) {
            continue;
        }
        if (name.IsEmpty() || !IsSafeContentReference(file)) {
            AIReport("the behaviour \"%s\" names a file outside the content; left out", name.GetText());
            continue;
        }
        const res::CResLock root(res::CResIdQNT<res::CBinRes>(file, resources).Load());
        if (root.Type() != res::eDict) {
            AIReport("the behaviour \"%s\" file does not load as a dictionary; left out", name.GetText());
            continue;
        }
        AddBehaviour(name, root);
    }
    return true;
}

void CAILibrary::AddBehaviour(const TEntityName& name, const res::CResLock& file) {
    const auto at = std::lower_bound(mBehaviours.begin(), mBehaviours.end(), name, ByName);
    const size_t index = size_t(at - mBehaviours.begin());
    if (at != mBehaviours.end() && at->first == name) {
        at->second = file;
        mStoreBytes[index] = 0;
    } else {
        mBehaviours.emplace(at, name, file);
        mStoreBytes.insert(mStoreBytes.begin() + std::ptrdiff_t(index), 0);
    }
}

const res::CResLock* CAILibrary::FindBehaviour(const TEntityName& name) const {
    const auto at = std::lower_bound(mBehaviours.begin(), mBehaviours.end(), name, ByName);
    return at != mBehaviours.end() && at->first == name ? &at->second : nullptr;
}

CBehaviour* CAILibrary::CreateBehaviour(const TEntityName& name, CEntity entity, int32_t type,
                                        CTargetingSystem* targeting, TNavInfo* navigation) const {
    const res::CResLock* file = FindBehaviour(name);
    if (file == nullptr) {
        AIReport("no behaviour \"%s\" in the AI table", name.GetText());
        return nullptr;
    }
    const auto at = std::lower_bound(mBehaviours.begin(), mBehaviours.end(), name, ByName);
    size_t& storeBytes = mStoreBytes[size_t(at - mBehaviours.begin())];
    CBehaviour* behaviour = CBehaviour::New(name, storeBytes);
    if (behaviour != nullptr && !behaviour->Load(*file, entity, type, targeting, navigation)) {
        CBehaviour::Delete(behaviour);
        return nullptr;
    }
    if (behaviour != nullptr) {
        storeBytes = behaviour->GetStoreBytes();
    }
    return behaviour;
}

}  // namespace GR4
}  // namespace vdl

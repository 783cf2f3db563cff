/*
 * Holds the behaviour files of the AI table by name and builds behaviours from them on request.
 * Load reads the files and hands them to AddBehaviour, which keeps the entries sorted so that Find
 * can search by halves. An entry also remembers how much store its last successfully built
 * behaviour took, and CreateBehaviour passes that on to the next one.
 */
#include "ai/CAILibrary.h"

#include <algorithm>

#include "ai/AIData.h"
#include "utils/DataReaders.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"

namespace vdl {
namespace GR4 {

bool CAILibrary::Load(const res::CResLock& table, res::CResManager* resources) {
    if (resources == nullptr || table.GetRes() == nullptr) {
        return false;
    }
    if (table.Type() != res::eDict) {
        // A table that is no dictionary counts as loaded and adds nothing. Inside a dictionary a
        // bad entry is skipped and the rest still load.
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
    if (at != mBehaviours.end() && at->name == name) {
        // A name added again replaces its file. The remembered size belonged to the old file, so
        // it goes back to 0.
        at->file = file;
        at->storeBytes = 0;
    } else {
        mBehaviours.insert(at, TEntry{name, file, 0});
    }
}

const CAILibrary::TEntry* CAILibrary::Find(const TEntityName& name) const {
    const auto at = std::lower_bound(mBehaviours.begin(), mBehaviours.end(), name, ByName);
    return at != mBehaviours.end() && at->name == name ? &*at : nullptr;
}

// The caller gets a loaded behaviour or null; one that fails to load is deleted here and leaves
// the remembered size unchanged. The first creation passes 0 bytes to New, later ones the size
// measured before.
CBehaviour* CAILibrary::CreateBehaviour(const TEntityName& name, CEntity entity, int32_t type,
                                        CTargetingSystem* targeting, TNavInfo* navigation) const {
    const TEntry* entry = Find(name);
    if (entry == nullptr) {
        AIReport("no behaviour \"%s\" in the AI table", name.GetText());
        return nullptr;
    }
    CBehaviour* behaviour = CBehaviour::New(name, entry->storeBytes);
    if (behaviour != nullptr && !behaviour->Load(entry->file, entity, type, targeting, navigation)) {
        CBehaviour::Delete(behaviour);
        return nullptr;
    }
    if (behaviour != nullptr) {
        entry->storeBytes = behaviour->GetStoreBytes();
    }
    return behaviour;
}

}  // namespace GR4
}  // namespace vdl

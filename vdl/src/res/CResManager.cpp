/*
 * Tracks resources and the factories for each type key, and collects resources that are no longer
 * referenced or locked. Init prepares the tables, AddFactory and Register fill them, and Done
 * empties both, after which Init can start over. mGeneration goes up on Init, on Done, when a
 * factory is added and when resources are collected.
 */
#include "res/CResManager.h"

#include "krt/mem/Mem.h"
#include "res/CRes.h"
#include "res/IResFactory.h"

namespace vdl {
namespace res {

bool CResManager::Init() {
    if (mInitialised) Done();
    ++mGeneration;
    mResources.reserve(2048);
    mFactories.reserve(4);
    mInitialised = true;
    return true;
}

IResFactory* CResManager::AddFactory(dtl::TTypeId key, IResFactory* factory) {
    if (factory != nullptr) factory->mManager = this;
    ++mGeneration;
    // FindFactory returns the first match, so a second factory under the same key is stored but
    // not found.
    mFactories.push_back(dtl::pair<dtl::TTypeId, IResFactory*>{key, factory});
    return factory;
}

IResFactory* CResManager::FindFactory(dtl::TTypeId key) const {
    for (const auto& entry : mFactories) {
        if (entry.first == key) return entry.second;
    }
    return nullptr;
}

int CResManager::Register(CRes* res) {
    mResources.push_back(res);
    return int(mResources.size());
}

int CResManager::Garbage(int pass) {
    if (pass == 0) return 0;
    uint32_t index = 0;
    int collected = 0;
    while (index < mResources.size()) {
        CRes* res = mResources[index];
        if (res == nullptr || res->mRefCount != 0 || res->mLockCount != 0 || !res->Collect()) {
            ++index;
            continue;
        }
        // The resource destroyed itself; the last entry takes its slot and is tested next.
        const uint32_t last = mResources.size() - 1;
        mResources[index] = mResources[last];
        mResources.erase(mResources.begin() + last);
        ++collected;
    }
    if (collected != 0) ++mGeneration;
    return collected;
}

void CResManager::Done() {
    if (!mInitialised) return;
    mInitialised = false;
    ++mGeneration;
    if (!mResources.empty()) {
        // Destroying one resource can drop the last reference to another, so passes repeat until
        // one collects nothing.
        while (Garbage(-1) != 0) {
        }
    }
    mResources.destroyall();
    for (auto& entry : mFactories) {
        if (entry.second != nullptr) {
            // Destructor and Free run separately, so a factory must be built in memory that came
            // from krt::mem.
            entry.second->~IResFactory();
            krt::mem::Free(entry.second);
        }
    }
    mFactories.destroyall();
}

}  // namespace res
}  // namespace vdl

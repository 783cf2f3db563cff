/*
 * Forwards the public animation calls to the one library instance in anm::CAPI::sInstance: its
 * manager loads resources and its property registry answers lookups. With no instance, callers get
 * an empty reference, 0, nullptr or false. Animations and descriptions go through the same
 * resource manager but load as different resource types.
 */
#include "anm/CManager.h"

#include "anm/CAPI.h"
#include "anm/CAnimRes.h"
#include "anm/CPropRegistry.h"
#include "res/CQNTFactory.h"
#include "res/resFileId.h"

namespace vdl {
namespace anm {

res::CResRef CManager::GetAnim(const resFileId& file) {
    if (file.IsEmpty()) return res::CResRef();
    res::CResIdQNT<CAnimRes> id(file, mResManager);
    // The parameter holds the address of the caller's id, not a copy, so the id must stay alive
    // until Load returns.
    id.mParams = dtl::any_ptr(const_cast<resFileId*>(&file));
    return id.Load();
}

res::CResRef CManager::GetDesc(const resFileId& file) {
    res::CResIdQNT<res::CBinRes> id(file, mResManager);
    return id.Load();
}

}  // namespace anm

res::CResRef anmManager::GetAnim(const resFileId& file) {
    return anm::CAPI::sInstance != nullptr ? anm::CAPI::sInstance->mManager->GetAnim(file) : res::CResRef();
}

res::CResRef anmManager::GetDesc(const resFileId& file) {
    return anm::CAPI::sInstance != nullptr ? anm::CAPI::sInstance->mManager->GetDesc(file) : res::CResRef();
}

uint32_t anmPropRegistry::Count() {
    return anm::CAPI::sInstance != nullptr ? anm::CAPI::sInstance->mPropRegistry->RecordCount() : 0u;
}

const dtl::TTypeInfo* anmPropRegistry::GetTypeInfo(uint32_t index) {
    if (anm::CAPI::sInstance == nullptr) return nullptr;
    const anm::CPropRegistry::TTypeData* type = anm::CAPI::sInstance->mPropRegistry->TypeOfRecord(index);
    return type != nullptr ? type->type : nullptr;
}

uint32_t anmPropRegistry::FindByName(const TName& name) {
    return anm::CAPI::sInstance != nullptr ? anm::CAPI::sInstance->mPropRegistry->FindByName(name) : 0u;
}

bool anmPropRegistry::Supports(const CPropType* type) {
    if (anm::CAPI::sInstance == nullptr) return false;
    const anm::CPropRegistry* registry = anm::CAPI::sInstance->mPropRegistry;
    // FindType gives an index; one at or past TypeCount() means the type is not registered.
    return registry->FindType(type) < registry->TypeCount();
}

bool anmPropRegistry::Add(const TName& name, const CPropType* type) {
    return anm::CAPI::sInstance != nullptr && anm::CAPI::sInstance->mPropRegistry->Add(name, type);
}

}  // namespace vdl

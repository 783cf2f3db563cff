#include "res/CEditResFactory.h"

#include <cstring>

#include "res/EditRes.h"

namespace vdl {
namespace res {

CEditResDesc::CEditResDesc(const EditRes* tree, uint32_t id, const char* name) : mTree(tree), mId(id) {
    if (name != nullptr && name[0] != '\0') mName.insert_array(mName.end(), uint32_t(std::strlen(name) + 1), name);
}

const char* CEditResDesc::GetSourceInfo() const { return mName.size() != 0 ? mName.data() : "From EditRes"; }

bool CEditResFactory::LoadRaw(const CEditResDesc& desc, CRawRes& raw) {
    return desc.mTree != nullptr && desc.mTree->Binarize(raw);
}

bool CEditResFactory::Save(const TKey* key, CRes* res) {
    if (key == nullptr || res == nullptr || key->second.mTree == nullptr) return false;
    EditRes content(*res);
    // The descriptor names its tree as constant; saving replaces it all the same.
    *const_cast<EditRes*>(key->second.mTree) = content;
    return true;
}

}  // namespace res
}  // namespace vdl
